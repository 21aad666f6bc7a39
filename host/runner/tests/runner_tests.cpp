// The runner in the Windows process: exports called as compiled code calls them, script
// functions as machine-code entries (their registers, their frame, on another stack,
// re-entered), and the plug-ins loaded with their dependencies before they start.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "call.h"
#include "compiled_script.h"
#include "host_runtime.h"
#include "plugins.h"

using namespace Runner;

namespace {

// What the last test export received.
std::string seen;
char resultText[] = "result";

template <class... T> void See(const T&... values) {
    std::ostringstream s;
    s.precision(17);
    ((s << values << ' '), ...);
    seen = s.str();
    seen.pop_back();
}

extern "C" {
int32_t TakeLSD(int32_t l, const char* s, uint32_t d) {
    See(l, s ? s : "(null)", d);
    return -5;
}
// An F result comes back in EAX as the float's bits.
uint32_t Half(float f) {
    See(f);
    const float half = f / 2;
    uint32_t bits;
    std::memcpy(&bits, &half, sizeof bits);
    return bits;
}
double Mix(double o, int64_t r, float f) {
    See(o, r, f);
    return o * 2;
}
int64_t Negate(int64_t r) {
    See(r);
    return -r;
}
char* Echo(char* old, const char* text) {
    See(old ? old : "(null)", text);
    return resultText;
}
void Raw(uint32_t a, uint32_t b, uint32_t c) {
    std::ostringstream s;
    s << std::hex << a << ' ' << b << ' ' << c;
    seen = s.str();
}
int32_t Twice(int32_t n) { return 2 * n; }
}

// Exports written in assembly, for what only the machine code shows: the first argument
// word of the frame the caller's EBP points at (what OPEN ARGLIST reads), the return
// address (what GET PTR TO THIS FUNCTION uses), and a callee that removes its own four
// argument bytes.
extern "C" uint32_t FrameFirstWord();
extern "C" uint32_t ReturnAddress();
extern "C" uint32_t RemovesItsArgument(uint32_t);
__asm__(".globl _FrameFirstWord\n_FrameFirstWord:\n    movl 8(%ebp), %eax\n    ret\n"
        ".globl _ReturnAddress\n_ReturnAddress:\n    movl (%esp), %eax\n    ret\n"
        ".globl _RemovesItsArgument\n_RemovesItsArgument:\n    movl 4(%esp), %eax\n    ret $4\n");

Signature Form(const std::string& name, const std::string& letters, const void* address) {
    Signature s;
    s.name = name;
    s.exportName = name;
    s.result = letters[0] == '0' ? 0 : letters[0];
    s.parameters = letters.substr(1);
    s.library = "runner_tests.exe";
    s.address = const_cast<void*>(address);
    return s;
}

Arg I(char letter, int64_t v) { return Arg{letter, v, 0, nullptr}; }
Arg F(char letter, double v) { return Arg{letter, 0, v, nullptr}; }
Arg S(const char* text) { return Arg{'S', 0, 0, text}; }

// The result in the register the form's result type names; "none" for a command that
// left the floating-point stack empty.
std::string Call(const Signature& form, const std::vector<Arg>& args, char* old = nullptr) {
    HostMachine machine;
    Frame main;
    Registers r;
    machine.callExport(form, args.data(), args.size(), old, main, r);
    std::ostringstream s;
    s.precision(17);
    switch (form.result) {
    case 0: return r.st0Loaded ? "ST0 left loaded" : "none";
    case 'S': return r.text;
    case 'F': {
        float f;
        std::memcpy(&f, &r.eax, sizeof f);
        s << f;
        break;
    }
    case 'O':
        if (r.st0Loaded) s << r.st0;
        else s << "ST0 empty";
        break;
    case 'R': s << static_cast<int64_t>(uint64_t{r.edx} << 32 | r.eax); break;
    case 'D': s << r.eax; break;
    default: s << static_cast<int32_t>(r.eax); break;
    }
    return s.str();
}

TEST(RunnerCall, PassesEachTypeWhereTheExportReadsIt) {
    char* old = nullptr;
    StandIn_Core()->createDeleteString(&old, 4);
    std::strcpy(old, "old");
    const struct Case {
        Signature form;
        std::vector<Arg> args;
        const char* seen;
        const char* result;
    } cases[] = {
        {Form("TAKE", "LLSD", (void*)TakeLSD), {I('L', -1), S("hi"), I('D', 4294967295)}, "-1 hi 4294967295", "-5"},
        {Form("TAKE", "LLSD", (void*)TakeLSD), {I('L', 7), S(nullptr), I('D', 0)}, "7 (null) 0", "-5"},
        {Form("HALF", "FF", (void*)Half), {F('F', 5)}, "5", "2.5"},
        {Form("MIX", "OORF", (void*)Mix), {F('O', 2.75), I('R', -0x123456789A), F('F', -1.5)}, "2.75 -78187493530 -1.5",
         "5.5"},
        {Form("NEGATE", "RR", (void*)Negate), {I('R', 0x123456789A)}, "78187493530", "-78187493530"},
        {Form("RAW", "0XXX", (void*)Raw), {I('D', 0xFFFFFFFE), F('F', 1.0), S(nullptr)}, "fffffffe 3f800000 0", "none"},
    };
    for (const Case& c : cases) {
        seen.clear();
        EXPECT_EQ(Call(c.form, c.args), c.result) << c.form.name;
        EXPECT_EQ(seen, c.seen) << c.form.name;
    }
    seen.clear();
    EXPECT_EQ(Call(Form("ECHO$", "SS", (void*)Echo), {S("text")}, old), "result");
    EXPECT_EQ(seen, "old text") << "the old string goes first";
    StandIn_Core()->createDeleteString(&old, 0);
}

bool FpuStackEmpty() {
    uint16_t status;
    __asm__ volatile("fnstsw %0" : "=a"(status));
    return (status & 0x3800) == 0;
}

// A double result left on the floating-point stack would spoil the ninth call and every
// later one; a callee that removes its own arguments must not move the caller's stack.
TEST(RunnerCall, LeavesTheFpuStackEmptyAndTheStackWhereItWas) {
    const Signature mix = Form("MIX", "OORF", (void*)Mix);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Call(mix, {F('O', i + 0.25), I('R', 0), F('F', 0)}), std::to_string(2 * i) + ".5") << "call " << i;
        ASSERT_TRUE(FpuStackEmpty()) << "call " << i;
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Call(Form("REMOVES", "LL", (void*)RemovesItsArgument), {I('L', i)}), std::to_string(i));
}

// ---- Script functions as compiled functions ----

// A script parsed, compiled and given its entries in the compiled program, with the
// test's exports as its plug-in commands.
class Loaded {
public:
    explicit Loaded(const std::string& source) {
        for (const Signature& s : {Form("TWICE", "LL", (void*)Twice), Form("FRAME FIRST WORD", "D", (void*)FrameFirstWord),
                                   Form("RETURN ADDRESS", "D", (void*)ReturnAddress),
                                   Form("YIELD", "0", (void*)YieldToMain)})
            (s.result ? catalogue_.functions : catalogue_.commands)[s.name].push_back(s);
        AddBuiltins(catalogue_);
        SourceError error;
        if (!script_.prepare(source, catalogue_, error)) ADD_FAILURE() << Where(source, error.position) << ": " << error.message;
    }
    ~Loaded() {
        if (script_.ready()) script_.interpreter().releaseHandedOut();
        StandIn::TakeMessageBoxes();
    }

    int32_t unit(const std::string& name) const {
        for (size_t u = 1; u < script_.program().units.size(); ++u)
            if (script_.program().units[u].name == name) return static_cast<int32_t>(u);
        ADD_FAILURE() << "no FUNCTION " << name;
        return 0;
    }
    template <class F> F entry(const std::string& name) const {
        return reinterpret_cast<F>(script_.compiled().entry(unit(name)));
    }
    uint32_t address(const std::string& name) const {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(script_.compiled().entry(unit(name))));
    }
    Interpreter& interpreter() { return script_.interpreter(); }

    static void* mainFiber;
    static void YieldToMain() { SwitchToFiber(mainFiber); }

private:
    Catalogue catalogue_;
    PreparedScript script_;
};
void* Loaded::mainFiber = nullptr;

// The entries are called here as compiled code calls a BASIC function: arguments on the
// stack, the result in the register of its type.
TEST(RunnerScriptFunctions, EntriesTakeStackArgumentsAndReturnInTheirTypesRegister) {
    Loaded s(
        "FUNCTION add(a, b)\nENDFUNCTION a + b\n"
        "FUNCTION scale(x#, n)\nENDFUNCTION x# * n\n"
        "FUNCTION wide(n)\nENDFUNCTION 5000000000 * n\n"
        "FUNCTION precise(x#)\nENDFUNCTION VAL(\"0.1\") + x#\n"
        "FUNCTION join(a$, b$)\nENDFUNCTION a$ + \"-\" + b$\n"
        "FUNCTION calls(n)\nENDFUNCTION TWICE(add(n, 1))\n");
    EXPECT_EQ(s.entry<int32_t (*)(int32_t, int32_t)>("add")(40, 2), 42);
    float x = 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const uint32_t scaled = s.entry<uint32_t (*)(uint32_t, int32_t)>("scale")(bits, 3);
    float result;
    std::memcpy(&result, &scaled, sizeof result);
    EXPECT_EQ(result, 4.5f);
    EXPECT_EQ(s.entry<int64_t (*)(int32_t)>("wide")(-3), -15000000000);
    EXPECT_DOUBLE_EQ(s.entry<double (*)(uint32_t)>("precise")(0), 0.1);
    EXPECT_TRUE(FpuStackEmpty());
    char* joined = s.entry<char* (*)(const char*, const char*)>("join")("left", nullptr);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "left-");
    EXPECT_EQ(StandIn_IsLiveString(joined), 1) << "a string result is a host string, the receiver's from now on";
    StandIn_Core()->createDeleteString(&joined, 0);
    EXPECT_EQ(s.entry<int32_t (*)(int32_t)>("calls")(20), 42);
}

// What discovery looks for: each entry starts with the compiler's function start and lies
// before the code-end sequence.
TEST(RunnerScriptFunctions, EntriesLookLikeCompiledFunctions) {
    Loaded s("FUNCTION first()\nENDFUNCTION 1\nFUNCTION second(a$)\nENDFUNCTION a$\n");
    const uint8_t start[25] = {0x55, 0x89, 0xE5, 0x81, 0xEC, 0, 0, 0, 0, 0x89, 0xE0, 0xB9, 0, 0, 0, 0,
                               0xC7, 0x04, 0x88, 0, 0, 0, 0, 0xE2, 0xF7};
    const bool wildcard[25] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t* code = StandIn_Core()->programCode;
    ASSERT_NE(code, nullptr);
    for (const char* name : {"first", "second"}) {
        const auto* entry = reinterpret_cast<const uint8_t*>(s.address(name));
        ASSERT_GT(entry, code);
        for (int i = 0; i < 25; ++i)
            if (!wildcard[i]) {
                EXPECT_EQ(entry[i], start[i]) << name << " byte " << i;
            }
    }
    EXPECT_LT(s.address("first"), s.address("second"));
    // The code-end sequence: mov eax, [..]; cmp eax, ..; jne ..; mov ebx, ..; call ebx;
    // mov esp, [..]; popad; ret.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s.address("second"));
    while (!(p[0] == 0xA1 && p[5] == 0x3D && p[10] == 0x0F && p[11] == 0x85 && p[29] == 0x61 && p[30] == 0xC3)) ++p;
    EXPECT_GT(p, reinterpret_cast<const uint8_t*>(s.address("second")) + 25);
}

// What a script function calls sees itself called from inside that function, with its
// frame pointer: the commands that read the caller's frame or return address work on
// script functions as on compiled ones.
TEST(RunnerScriptFunctions, CallsFromAFunctionComeFromItsCodeAndFrame) {
    Loaded s(
        "FUNCTION first_argument(a, b)\nENDFUNCTION FRAME FIRST WORD()\n"
        "FUNCTION where()\nENDFUNCTION RETURN ADDRESS()\n"
        "FUNCTION after()\nENDFUNCTION 0\n");
    EXPECT_EQ(s.entry<uint32_t (*)(int32_t, int32_t)>("first_argument")(41, 2), 41u);
    const uint32_t at = s.entry<uint32_t (*)()>("where")();
    EXPECT_GT(at, s.address("where"));
    EXPECT_LT(at, s.address("after"));
}

struct FiberRun {
    uint32_t entry;
    uint32_t result = 0;
    bool done = false;
};

void CALLBACK FiberStart(void* parameter) {
    auto* run = static_cast<FiberRun*>(parameter);
    // Called without arguments, as a coroutine's entry function is.
    run->result = reinterpret_cast<uint32_t (*)()>(run->entry)();
    run->done = true;
    SwitchToFiber(Loaded::mainFiber);
}

class OnFibers : public ::testing::Test {
protected:
    void SetUp() override {
        Loaded::mainFiber = ConvertThreadToFiber(nullptr);
        ASSERT_NE(Loaded::mainFiber, nullptr);
    }
    void TearDown() override { ConvertFiberToThread(); }
};

// A script function that runs on a stack of its own (as a coroutine does) keeps its state
// there while the main flow runs other script functions, and carries on when switched to.
TEST_F(OnFibers, AFunctionOnAnotherStackKeepsItsStateAcrossSwitches) {
    Loaded s(
        "GLOBAL total\n"
        "FUNCTION worker()\n  local$ = \"w\"\n  FOR i = 1 TO 3\n    total = total + i\n    local$ = local$ + STR$(i)\n"
        "    YIELD\n  NEXT i\nENDFUNCTION LEN(local$) * 100 + total\n"
        "FUNCTION peek(n)\n  i = 99\nENDFUNCTION total * 10 + n\n");
    FiberRun run{s.address("worker")};
    void* fiber = CreateFiberEx(64 * 1024, 64 * 1024, 0, FiberStart, &run);
    ASSERT_NE(fiber, nullptr);
    int expected = 0;
    for (int round = 1; round <= 3; ++round) {
        SwitchToFiber(fiber);
        ASSERT_FALSE(run.done) << "round " << round;
        expected += round;
        EXPECT_EQ(s.entry<int32_t (*)(int32_t)>("peek")(round), expected * 10 + round) << "round " << round;
    }
    SwitchToFiber(fiber);
    EXPECT_TRUE(run.done);
    EXPECT_EQ(run.result, 4u * 100 + 6);
    DeleteFiber(fiber);
}

// Recursion deeper than a small stack holds ends in the runtime error, not in a crash.
TEST_F(OnFibers, RecursionStopsBeforeTheStackRunsOut) {
    StandIn::InstallMessageBoxRecorder(nullptr);
    StandIn::TakeMessageBoxes();
    Loaded s("FUNCTION deep()\n  d = d + 1\nENDFUNCTION deep() + 1\n");
    FiberRun run{s.address("deep")};
    void* fiber = CreateFiberEx(64 * 1024, 64 * 1024, 0, FiberStart, &run);
    ASSERT_NE(fiber, nullptr);
    SwitchToFiber(fiber);
    EXPECT_TRUE(run.done);
    EXPECT_EQ(run.result, 0u);
    EXPECT_TRUE(s.interpreter().stopping());
    const std::vector<StandIn::RecordedBox> boxes = StandIn::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Runtime Error - Stack overflow", 0), 0u) << boxes[0].text;
    DeleteFiber(fiber);
}

// ---- Loading the plug-ins ----

std::string BinFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p = path;
    return p.substr(0, p.find_last_of("\\/"));
}

std::string ModulePath(const char* name) {
    char path[MAX_PATH] = "";
    if (HMODULE m = GetModuleHandleA(name)) GetModuleFileNameA(m, path, MAX_PATH);
    return path;
}

// The modules a plug-in depends on come from its own folder, are loaded once, before any
// plug-in starts, and are the copies the plug-ins then find by name.
TEST(RunnerPlugins, LoadsDependenciesFromThePluginsFolderBeforeStarting) {
    ASSERT_EQ(GetModuleHandleA("FrameProbeA.dll"), nullptr);
    ASSERT_EQ(GetModuleHandleA("FrameProbeModule.dll"), nullptr);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "runner-plugins-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    for (const char* file : {"FrameProbeA.dll", "FrameProbeModule.dll"})
        ASSERT_TRUE(CopyFileA((BinFolder() + "\\" + file).c_str(), (folder + "\\" + file).c_str(), FALSE)) << file;

    Plugins plugins;
    plugins.load({folder + "\\FrameProbeA.dll", BinFolder() + "\\FrameProbeA.dll", folder + "\\FrameProbeA.dll"});
    EXPECT_EQ(_stricmp(ModulePath("FrameProbeA.dll").c_str(), (folder + "\\FrameProbeA.dll").c_str()), 0);
    EXPECT_EQ(_stricmp(ModulePath("FrameProbeModule.dll").c_str(), (folder + "\\FrameProbeModule.dll").c_str()), 0)
        << "from the plug-in's folder, not the runner's";
    EXPECT_EQ(plugins.catalogue().commands.at("MAKE PROBE").size(), 1u) << "one copy, one command table";

    HMODULE probe = GetModuleHandleA("FrameProbeA.dll");
    const auto entryCalls = reinterpret_cast<int (*)(int)>(GetProcAddress(probe, "EntryCalls"));
    const auto callModule = reinterpret_cast<int (*)(int)>(GetProcAddress(probe, "CallProbeModule"));
    const auto loadedHere = reinterpret_cast<int (*)()>(GetProcAddress(probe, "ProbeModuleLoadedHere"));
    ASSERT_TRUE(entryCalls && callModule && loadedHere);
    EXPECT_EQ(entryCalls(0), 0) << "nothing starts while plug-ins are still being loaded";
    plugins.start();
    EXPECT_EQ(entryCalls(0), 1);
    EXPECT_EQ(callModule(21), 42);
    EXPECT_EQ(loadedHere(), 0) << "the plug-in found the module already loaded";
    plugins.stop();
    EXPECT_EQ(entryCalls(1), 1);
    EXPECT_EQ(entryCalls(2), 1);
    plugins.stop();
    EXPECT_EQ(entryCalls(1), 1) << "the end-of-run hooks run once";
}

// The host's own modules are there before any plug-in, named in the core record where the
// plug-ins look for them, and their command tables are open to scripts beside the host's
// own commands.
TEST(RunnerPlugins, HostModulesAndCommandsComeBeforeThePlugins) {
    Plugins plugins;
    plugins.loadHostModules();
    HMODULE objects = GetModuleHandleA("DBProBasic3DDebug.dll"), vectors = GetModuleHandleA("DBProVectorsDebug.dll");
    ASSERT_NE(objects, nullptr);
    ASSERT_NE(vectors, nullptr);
    EXPECT_EQ(StandIn_Core()->objectModule, objects);
    EXPECT_EQ(StandIn_Core()->vectorModule, vectors);
    const Catalogue& c = plugins.catalogue();
    ASSERT_EQ(c.commands.count("DELETE OBJECT"), 1u);
    EXPECT_EQ(c.commands.at("DELETE OBJECT")[0].address, reinterpret_cast<void*>(GetProcAddress(objects, "DestroyObject")));
    ASSERT_EQ(c.functions.count("X VECTOR3"), 1u);
    EXPECT_EQ(c.functions.at("X VECTOR3")[0].address, reinterpret_cast<void*>(GetProcAddress(vectors, "XVector3")));

    plugins.addHostCommands(StandIn::ChecklistCommands());
    ASSERT_EQ(c.functions.count("CHECKLIST STRING$"), 1u);
    const Signature& item = c.functions.at("CHECKLIST STRING$")[0];
    EXPECT_EQ(item.parameters, "L");
    EXPECT_EQ(item.result, 'S');
    EXPECT_EQ(item.address, StandIn::ChecklistCommands()[1].function);
    EXPECT_THROW(plugins.addHostCommands({{"NO TYPES", nullptr}}), LoadFailure);
}

} // namespace
