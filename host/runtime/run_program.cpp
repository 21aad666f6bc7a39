// Runs a test program again as a child process, for cases that end the process.
#include <windows.h>

#include "host_runtime.h"

namespace StandIn {

int RunProgram(std::string commandLine, std::string& output, const char* folder) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return -1;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = writeEnd;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    // CreateProcessA may write into the command line, so it is given the buffer of this function's
    // own copy.
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, folder, &si, &pi)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return -1;
    }
    // The parent's copy of the write end is closed here. Otherwise ReadFile would never see the
    // pipe end when the child exits, and the loop would block.
    CloseHandle(writeEnd);
    char buffer[512];
    DWORD n;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n)
        for (DWORD i = 0; i < n; ++i)
            if (buffer[i] != '\r') output += buffer[i];
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(readEnd);
    // Returns -1 when the pipe or the process could not be made; otherwise returns the child's
    // exit code.
    return static_cast<int>(code);
}

std::string ThisProgram() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was truncated, so an empty string is returned, as it is
    // on failure (length 0).
    return std::string(path, n < MAX_PATH ? n : 0);
}

} // namespace StandIn
