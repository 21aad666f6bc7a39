// command_runner: plays the host for BASIC scripts. It makes the host's window, loads the
// host's own modules and the plug-ins, reads their command tables, parses and compiles
// the whole script (as the compiler would), gives the script's functions machine-code
// entries in the stand-in compiled program, starts the plug-ins and runs the script,
// calling the exports as a compiled program does.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiled_script.h"
#include "compiler.h"
#include "host_runtime.h"
#include "interpreter.h"
#include "plugins.h"
#include "script.h"

using namespace Runner;

namespace {

constexpr char Usage[] =
    "usage: command_runner <script> <plugin.dll>... [--check-leaks]\n"
    "       command_runner --list [NAME] <plugin.dll>...\n";

bool ReadFile(const std::string& file, std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

bool EndsWithDll(const std::string& s) { return s.size() > 4 && _stricmp(s.c_str() + s.size() - 4, ".dll") == 0; }

HANDLE OpenConsoleOutput() {
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Like the host, a windowed program, the runner needs no console of its own. Wine gives a
// console program started without a terminal a console that is none (no "CONOUT$"); it
// is given up, so that a plug-in can open a real one.
bool KeepOwnConsole() {
    HANDLE console = OpenConsoleOutput();
    if (console == INVALID_HANDLE_VALUE) {
        FreeConsole();
        return false;
    }
    CloseHandle(console);
    return true;
}

// A console that a plug-in opened disappears with the process: its non-blank lines are shown.
void ShowConsoleLines() {
    HANDLE console = OpenConsoleOutput();
    if (console == INVALID_HANDLE_VALUE) return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(console, &info)) {
        std::string row(info.dwSize.X, ' ');
        for (SHORT y = 0; y < info.dwSize.Y; ++y) {
            DWORD read = 0;
            if (!ReadConsoleOutputCharacterA(console, &row[0], info.dwSize.X, COORD{0, y}, &read)) break;
            const std::string line = row.substr(0, read);
            const size_t end = line.find_last_not_of(' ');
            if (end != std::string::npos) std::printf("[console] %s\n", line.substr(0, end + 1).c_str());
        }
    }
    CloseHandle(console);
}

// What a compiled program has around the plug-ins for its whole run: its window (made
// before any plug-in is loaded), and at the end a plug-in's console shown, the checklist
// given back and the window gone, before the leak count.
class HostProgram {
public:
    HostProgram() : ownConsole_(KeepOwnConsole()) { StandIn::MakeHostWindow(); }
    ~HostProgram() {
        if (!ownConsole_) ShowConsoleLines();
        StandIn::ClearChecklist();
        StandIn::DestroyHostWindow();
    }
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

private:
    bool ownConsole_;
};

// The modules and commands a script can reach: the host's own modules and commands, the
// plug-ins with their dependencies, the built-in functions.
void LoadAll(Plugins& host, const std::vector<std::string>& plugins) {
    host.loadHostModules();
    host.addHostCommands(StandIn::ChecklistCommands());
    host.load(plugins);
    AddBuiltins(host.catalogue());
}

int Run(const std::string& file, const std::vector<std::string>& plugins) {
    std::string source;
    if (!ReadFile(file, source)) {
        std::fprintf(stderr, "cannot read script %s\n", file.c_str());
        return 2;
    }
    HostProgram program;
    Plugins host;
    LoadAll(host, plugins);
    PreparedScript script;
    SourceError error;
    if (!script.prepare(source, host.catalogue(), error)) {
        std::fprintf(stderr, "%s: %s\n", Where(source, error.position).c_str(), error.message.c_str());
        return 2;
    }
    host.start();
    // A plug-in that failed to start has said so through the host error: the program
    // ends there, as the host ends it.
    const int code = StandIn::ShowRuntimeError(0) ? 1 : script.interpreter().runMain();
    // The end of the run, as the host ends a program: the plug-ins' end-of-run hooks,
    // then what the host still holds goes back.
    host.stop();
    script.interpreter().releaseHandedOut();
    return code;
}

int List(const std::string& name, const std::vector<std::string>& plugins) {
    Plugins host;
    LoadAll(host, plugins);
    std::string text;
    if (!host.list(name, text)) {
        std::fprintf(stderr, "no command or function named %s\n", name.c_str());
        return 2;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Plain LF line ends on both streams, whatever they are connected to.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    bool checkLeaks = false, list = false;
    std::string listName;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--check-leaks") {
            checkLeaks = true;
        } else if (arg == "--list") {
            list = true;
            if (i + 1 < argc && !EndsWithDll(argv[i + 1]) && std::string(argv[i + 1]).compare(0, 2, "--") != 0)
                listName = argv[++i];
        } else if (arg.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "unknown option %s\n%s", arg.c_str(), Usage);
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() < (list ? 1u : 2u)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // No box may wait for a click; the user still sees every box's text.
    StandIn::InstallMessageBoxRecorder(stderr);
    int code;
    try {
        code = list ? List(listName, files) : Run(files[0], std::vector<std::string>(files.begin() + 1, files.end()));
    } catch (const LoadFailure& failure) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        code = 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        code = 2;
    }
    std::fflush(stdout);
    if (checkLeaks) {
        const int live = StandIn_LiveStrings(), badFrees = StandIn_BadFrees();
        std::fprintf(stderr, "live host strings: %d\n", live);
        if (badFrees) std::fprintf(stderr, "strings released twice or never made: %d\n", badFrees);
        if ((live != 0 || badFrees != 0) && code == 0) code = 3;
    }
    return code;
}
