// command_runner: plays the host for BASIC command lines. It loads plug-ins, reads their
// command tables, checks the whole script first (as the compiler would), then runs it,
// calling the exports as a compiled program does.
#include <windows.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "call.h"
#include "demo_program.h"
#include "host_runtime.h"
#include "script.h"

using namespace Runner;

namespace {

constexpr char ObjectModuleName[] = "DBProBasic3DDebug.dll";
constexpr char Usage[] = "usage: command_runner <script> <plugin.dll>... [--check-leaks]\n";

// Ends the run: the message (if any) goes to stderr, the code becomes the exit code.
struct Stop {
    int code;
    std::string message;
};

// A value on its way to PRINT or a variable; `type` is the result letter of its source.
struct Value {
    char type = 'L';
    int64_t integer = 0;
    double real = 0;
    std::string text;
    bool isReal() const { return type == 'F' || type == 'O'; }
};

std::string FormatReal(double v, int digits) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
    char buffer[64];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
    return std::string(buffer, r.ptr);
}

std::string Format(const Value& v) {
    switch (v.type) {
    case 'S': return v.text;
    case 'F': return FormatReal(v.real, 7);
    case 'O': return FormatReal(v.real, 15);
    default: return std::to_string(v.integer);
    }
}

int32_t ToInt32(const Value& v) {
    if (!v.isReal()) return static_cast<int32_t>(static_cast<uint32_t>(v.integer));
    if (std::isnan(v.real)) return 0;
    if (v.real >= 2147483647.0) return INT32_MAX;
    if (v.real <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v.real);  // towards zero, as BASIC converts
}

Kind KindOfResult(char type) {
    return type == 'S' ? Kind::String : type == 'F' || type == 'O' ? Kind::Float : Kind::Integer;
}

Host::StringAllocator Allocator() { return StandIn_Core()->createDeleteString; }

void FreeHostString(char*& s) {
    if (s) Allocator()(&s, 0);
    s = nullptr;
}

// The host's print function, through its exported entry (which a plug-in may intercept).
void HostPrint(const char* text, bool lineBreak) {
    static const auto print = reinterpret_cast<void (*)(char*, bool)>(
        GetProcAddress(GetModuleHandleA("DBProCore.dll"), "?PrintSomething@@YAXPAD_N@Z"));
    print(const_cast<char*>(text), lineBreak);
}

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

bool ReadLines(const std::string& file, std::vector<std::string>& lines) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (!lines.empty() && lines[0].compare(0, 3, "\xEF\xBB\xBF") == 0) lines[0].erase(0, 3);
    return !in.bad();
}

// A checked statement with the forms its calls use: one per item of a PRINT (null for a
// plain value), the value's for an assignment, the command's for a command.
struct Step {
    int line;
    Statement statement;
    std::vector<const Form*> forms;
};

class Interpreter {
public:
    // The end of the run, as the host ends a program: every plug-in's end-of-run hooks,
    // then the program's strings go back.
    ~Interpreter() {
        for (const char* hook : {"?PreDestructor@@YAXXZ", "?Destructor@@YAXXZ"})
            for (HMODULE module : modules_)
                if (FARPROC f = GetProcAddress(module, hook)) reinterpret_cast<void (*)()>(f)();
        for (auto& variable : strings_) FreeHostString(variable.second);
    }

    void addPlugin(const std::string& file) {
        HMODULE module = LoadLibraryA(file.c_str());
        if (!module)
            throw Stop{2, "cannot load plug-in " + file + " (Windows error " + std::to_string(GetLastError()) + ")"};
        modules_.push_back(module);
        // As the host does: the modules the plug-in depends on first, their commands too.
        std::string missing;
        for (HMODULE dependency : StandIn::LoadPluginDependencies(module, missing)) {
            char path[MAX_PATH];
            GetModuleFileNameA(dependency, path, MAX_PATH);
            addCommands(dependency, path);
        }
        if (!missing.empty()) std::fprintf(stderr, "warning: %s: cannot load %s\n", file.c_str(), missing.c_str());
        addCommands(module, file);
    }

    // A host module's own commands (the stand-in's, for scripts); it has no end-of-run hooks.
    void addHostModule(HMODULE module, const std::string& file) { addCommands(module, file); }

    // Starts the plug-ins once all are loaded, as the host does: a plug-in that loads
    // another by its bare name at start then finds the copy the host loaded.
    void start() {
        for (HMODULE module : modules_)
            if (FARPROC receive = GetProcAddress(module, "?ReceiveCoreDataPtr@@YAXPAX@Z"))
                reinterpret_cast<void (*)(void*)>(receive)(StandIn_Core());
        checkHostError();
    }

    // The stand-in vectors module, found beside the runner and loaded before the plug-ins,
    // as the host keeps its own: its handle goes into the core record, and its commands
    // read back what a plug-in set.
    void addVectorsModule() {
        const char* file = "DBProVectorsDebug.dll";
        HMODULE module = LoadLibraryA(file);
        if (!module) return;
        StandIn_Core()->vectorModule = module;
        addCommands(module, file);
    }

    // The callable entries of a module's command table; each module is read once.
    void addCommands(HMODULE module, const std::string& file) {
        if (!tablesRead_.insert(module).second) return;
        std::string problems;
        for (const StandIn::CommandEntry& entry : StandIn::ReadCommandTable(module, problems)) {
            StandIn::CommandEntry checked;
            std::string why;
            // Hidden entries and those without an export cannot be called from a script.
            if (!StandIn::ParseCommandEntry(entry.text, checked, why) || entry.name[0] == '!' || entry.exportName == "?")
                continue;
            std::string name;  // one blank between words, as the parser writes names
            std::istringstream words(entry.name);
            for (std::string word; words >> word;) name += (name.empty() ? "" : " ") + word;
            Form form{entry, reinterpret_cast<void*>(GetProcAddress(module, entry.exportName.c_str()))};
            (entry.isFunction ? functions_ : commands_)[name].push_back(form);
            (entry.isFunction ? names_.functions : names_.commands).insert(name);
        }
        if (!problems.empty()) std::fprintf(stderr, "warning: %s: command table: %s\n", file.c_str(), problems.c_str());
    }

    // Commands of the host itself, beside those of the plug-ins.
    void addBuiltins(const std::vector<StandIn::BuiltinCommand>& builtins) {
        for (const StandIn::BuiltinCommand& builtin : builtins) {
            Form form;
            std::string why;
            if (!StandIn::ParseCommandEntry(builtin.entry, form.entry, why)) throw Stop{2, "built-in: " + why};
            form.address = builtin.function;
            (form.entry.isFunction ? functions_ : commands_)[form.entry.name].push_back(form);
            (form.entry.isFunction ? names_.functions : names_.commands).insert(form.entry.name);
        }
    }

    // Parses every line and chooses every call's form before anything runs.
    void compile(const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            line_ = static_cast<int>(i + 1);
            Step step{line_, {}, {}};
            std::string error;
            if (!ParseStatement(lines[i], names_, step.statement, error)) throw Stop{2, at() + error};
            const Statement& st = step.statement;
            switch (st.type) {
            case Statement::Nothing: continue;
            case Statement::Command: step.forms.push_back(choose(commands_, st.command, st.args)); break;
            case Statement::Print:
                for (const Item& item : st.items)
                    step.forms.push_back(item.isCall ? choose(functions_, item.function, item.args) : nullptr);
                break;
            case Statement::Assign: {
                const Form* form = st.value.isCall ? choose(functions_, st.value.function, st.value.args) : nullptr;
                const Kind kind = form ? KindOfResult(form->entry.resultType()) : st.value.operand.kind;
                if ((kind == Kind::String) != (st.target.kind == Kind::String))
                    throw Stop{2, at() + "cannot assign " + (kind == Kind::Integer ? "an " : "a ") + KindName(kind) +
                                      " to " + st.target.name};
                step.forms.push_back(form);
                break;
            }
            }
            steps_.push_back(std::move(step));
        }
    }

    void run() {
        for (const Step& step : steps_) {
            line_ = step.line;
            const Statement& st = step.statement;
            if (st.type == Statement::Command) {
                call(*step.forms[0], st.args, nullptr);
                checkHostError();
            } else if (st.type == Statement::Print) {
                // As the host does: each item printed when it has been evaluated (so AT
                // inside the list moves the position of the items after it), the line
                // break asked for with the last one.
                if (st.items.empty()) HostPrint(nullptr, st.newline);
                for (size_t i = 0; i < st.items.size(); ++i) {
                    const std::string text = Format(evaluate(st.items[i], step.forms[i]));
                    HostPrint(text.c_str(), st.newline && i + 1 == st.items.size());
                }
            } else if (st.type == Statement::Assign) {
                assign(st.target, st.value, step.forms[0]);
            }
        }
    }

private:
    std::map<std::string, std::vector<Form>> commands_, functions_;
    Names names_;
    std::vector<Step> steps_;
    std::map<std::string, int32_t> integers_;
    std::map<std::string, float> floats_;
    std::map<std::string, char*> strings_;  // host strings; null is the empty string
    std::vector<HMODULE> modules_;           // loaded plug-ins, in load order
    std::set<HMODULE> tablesRead_;           // plug-ins and their dependencies
    int line_ = 0;

    std::string at() const { return "line " + std::to_string(line_) + ": "; }

    const Form* choose(const std::map<std::string, std::vector<Form>>& table, const std::string& name,
                       const std::vector<Operand>& args) const {
        std::vector<Kind> kinds;
        for (const Operand& a : args) kinds.push_back(a.kind);
        const std::vector<Form>& forms = table.at(name);
        const Form* form = ChooseForm(forms, kinds);
        if (!form) throw Stop{2, at() + NoFormMessage(name, kinds, forms)};
        return form;
    }

    void checkHostError() {
        if (StandIn_ErrorCode() == 0) return;
        StandIn::ShowRuntimeError(line_);
        throw Stop{1, ""};
    }

    template <class T> static T read(const std::map<std::string, T>& variables, const std::string& name) {
        const auto it = variables.find(name);
        return it == variables.end() ? T{} : it->second;
    }

    Result call(const Form& form, const std::vector<Operand>& operands, char* oldString) {
        std::list<std::string> copies;
        std::vector<Arg> args;
        for (const Operand& o : operands) {
            Arg a;
            a.kind = o.kind;
            if (o.kind == Kind::String) {
                a.text = o.isVariable ? read(strings_, o.name) : o.text.empty() ? nullptr : o.text.c_str();
                // The export frees the old string before it may read its arguments, so
                // "a$ = F$(a$)" passes a copy of a$.
                if (a.text && a.text == oldString) a.text = copies.emplace_back(a.text).c_str();
            } else if (o.isVariable) {
                if (o.kind == Kind::Integer) a.integer = read(integers_, o.name);
                else a.real = read(floats_, o.name);
            } else {
                a.integer = o.integer;
                a.real = o.real;
            }
            args.push_back(a);
        }
        Result result;
        std::string error;
        if (!CallForm(form, args, oldString, result, error)) throw Stop{2, at() + error};
        return result;
    }

    Value evaluate(const Item& item, const Form* form) {
        Value v;
        if (!item.isCall) {
            const Operand& o = item.operand;
            switch (o.kind) {
            case Kind::String:
                v.type = 'S';
                if (!o.isVariable) v.text = o.text;
                else if (const char* s = read(strings_, o.name)) v.text = s;
                break;
            case Kind::Float:
                v.type = 'F';
                v.real = o.isVariable ? read(floats_, o.name) : NarrowFloat(o.real);
                break;
            case Kind::Integer:
                v.type = o.isVariable ? 'L' : 'R';  // a literal may be wider than a variable
                v.integer = o.isVariable ? read(integers_, o.name) : o.integer;
                break;
            }
            return v;
        }
        Result r = call(*form, item.args, nullptr);
        v.type = r.type;
        v.integer = r.integer;
        v.real = r.real;
        if (r.text) v.text = r.text;
        FreeHostString(r.text);
        checkHostError();
        return v;
    }

    void assign(const Operand& target, const Item& value, const Form* form) {
        if (target.kind == Kind::String) {
            char*& slot = strings_[target.name];
            if (value.isCall) {
                slot = call(*form, value.args, slot).text;  // the export freed the old string
                checkHostError();
                return;
            }
            const std::string text = evaluate(value, form).text;
            FreeHostString(slot);
            Allocator()(&slot, static_cast<uint32_t>(text.size() + 1));
            if (slot) std::memcpy(slot, text.c_str(), text.size() + 1);
            return;
        }
        const Value v = evaluate(value, form);
        if (target.kind == Kind::Float) {
            floats_[target.name] = v.isReal() ? NarrowFloat(v.real) : static_cast<float>(v.integer);
        } else if (v.type == 'R' && !value.isCall && (v.integer < INT32_MIN || v.integer > int64_t{UINT32_MAX})) {
            throw Stop{2, at() + std::to_string(v.integer) + " does not fit in 32 bits"};
        } else {
            integers_[target.name] = ToInt32(v);
        }
    }
};

int Run(const std::string& script, const std::vector<std::string>& plugins, bool checkLeaks) {
    int code = 0;
    const bool ownConsole = KeepOwnConsole();
    {
        // The host's 3D objects module is there before any plug-in, named in the core record.
        HMODULE objects = LoadLibraryA(ObjectModuleName);
        StandIn_Core()->objectModule = objects;
        const DemoProgram program(objects);
        Interpreter host;
        try {
            std::vector<std::string> lines;
            if (!ReadLines(script, lines)) throw Stop{2, "cannot read script " + script};
            // The host's window, there before any plug-in is loaded, as in a compiled program.
            StandIn::MakeHostWindow();
            host.addBuiltins(StandIn::ChecklistCommands());
            host.addVectorsModule();
            if (objects) host.addHostModule(objects, ObjectModuleName);
            for (const std::string& plugin : plugins) host.addPlugin(plugin);
            host.start();
            host.compile(lines);
            host.run();
        } catch (const Stop& stop) {
            if (!stop.message.empty()) std::fprintf(stderr, "%s\n", stop.message.c_str());
            code = stop.code;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "error: %s\n", e.what());
            code = 2;
        }
    }  // the variables' strings are freed here
    if (!ownConsole) ShowConsoleLines();
    StandIn::ClearChecklist();
    StandIn::DestroyHostWindow();
    std::fflush(stdout);
    if (checkLeaks) {
        const int live = StandIn_LiveStrings(), badFrees = StandIn_BadFrees();
        std::fprintf(stderr, "live host strings: %d\n", live);
        if (badFrees) std::fprintf(stderr, "strings released twice or never made: %d\n", badFrees);
        if ((live != 0 || badFrees != 0) && code == 0) code = 3;
    }
    return code;
}

} // namespace

int main(int argc, char** argv) {
    bool checkLeaks = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--check-leaks") {
            checkLeaks = true;
        } else if (arg.compare(0, 2, "--") == 0) {
            std::fprintf(stderr, "unknown option %s\n%s", arg.c_str(), Usage);
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() < 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // No box may wait for a click; the user still sees every box's text.
    StandIn::InstallMessageBoxRecorder(stderr);
    return Run(files[0], std::vector<std::string>(files.begin() + 1, files.end()), checkLeaks);
}
