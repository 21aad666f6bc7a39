#include "errors.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host_link.h"
#include "import_hook.h"

namespace {

constexpr size_t MessageSize = 1024;
constexpr char Prefix[] = "Runtime Error - ";
constexpr char HostPrefix[] = "Runtime Error ";
constexpr char LineMarker[] = " at line";

char messageBuffer[MessageSize];
// The real MessageBoxA, once our filter holds the host executable's import slot.
void* savedMessageBox = nullptr;
HMODULE hostExecutable = nullptr;

// Appends src to dst (a buffer of MessageSize bytes), cutting what does not fit.
void AppendBounded(char* dst, const char* src) {
    size_t used = std::strlen(dst);
    if (used + 1 >= MessageSize) return;
    size_t n = std::strlen(src);
    if (n > MessageSize - 1 - used) n = MessageSize - 1 - used;
    std::memcpy(dst + used, src, n);
    dst[used + n] = '\0';
}

int WINAPI MessageBoxFilter(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    // Composed apart from the message buffer, so a second box cannot stack up tails.
    static char shown[MessageSize];
    if (text && std::strncmp(text, HostPrefix, sizeof HostPrefix - 1) == 0 && messageBuffer[0]) {
        std::strcpy(shown, messageBuffer);
        if (const char* tail = std::strstr(text, LineMarker)) AppendBounded(shown, tail);
        text = shown;
    }
    return reinterpret_cast<int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT)>(savedMessageBox)(owner, text, caption, style);
}

// Another plug-in's filter may hold the slot already; then we are refused and try again
// at the next report.
void InstallFilter() {
    if (savedMessageBox) return;
    if (!hostExecutable) hostExecutable = GetModuleHandleA(nullptr);
    const ImportHookEntry entry{"MessageBoxA", reinterpret_cast<void*>(&MessageBoxFilter)};
    size_t hooked = 0;
    HookImportByName(hostExecutable, "user32.dll", &entry, 1, &savedMessageBox, &hooked);
}

} // namespace

bool ReportError(const char* format, ...) {
    messageBuffer[0] = '\0';
    AppendBounded(messageBuffer, Prefix);
    char local[MessageSize];
    va_list args;
    va_start(args, format);
    // The C runtime's own formatter, so "%p" and friends print as the host's users know.
    _vsnprintf(local, MessageSize - 2, format ? format : "", args);
    va_end(args);
    local[MessageSize - 2] = '\0';
    AppendBounded(messageBuffer, local);
    InstallFilter();
    SetHostErrorCode(1);
    return false;
}

const char* LastErrorMessage() { return messageBuffer; }
