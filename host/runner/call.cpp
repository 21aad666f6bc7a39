/*
 * Implements the interpreter's Machine for the host process. Calls from a script to plug-in
 * exports and to script functions' machine-code entries are flattened into 32-bit stack words by
 * ArgumentWords and made through RunnerCallOut. Their register results are copied into Registers,
 * with EAX also read as a text pointer when the result is a string. The other methods send errors,
 * printing, host string allocation, a stack-depth check and a millisecond clock to the core
 * record, DBProCore.dll or the Windows API.
 */
#include "call.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiled_script.h"
#include "host_runtime.h"

namespace Runner {

namespace {

// Truncates a pointer to one stack word, since every argument and address here is passed as a
// 32-bit word.
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Low word first, then high word, so the 64-bit value lies on the stack in little-endian memory
// order.
void Put64(uint32_t* words, size_t& n, uint64_t value) {
    words[n++] = static_cast<uint32_t>(value);
    words[n++] = static_cast<uint32_t>(value >> 32);
}

// A script function needs this much stack besides what its own statements use: the
// exports it calls and their callees run on the same stack.
constexpr size_t StackReserve = 32 * 1024;

} // namespace

// Each argument takes one word, except 'O' (a double float) and 'R' (a 64-bit integer), which take
// two. With the old string in front, the count is at most 2 * count + 1. Example: result 'S' with
// arguments L 7 and O 1.5 gives the old string, then 7, then the double's low and high words, so 4
// words.
size_t ArgumentWords(const Signature& form, const Arg* args, size_t count, char* oldString, uint32_t* words) {
    size_t n = 0;
    if (form.result == 'S') words[n++] = Word(oldString);
    for (size_t i = 0; i < count; ++i) {
        const Arg& a = args[i];
        switch (a.letter) {
        case 'S': words[n++] = Word(a.text); break;
        // A float parameter gets the single-precision bits of the value, which is held as a
        // double.
        case 'F': words[n++] = FloatBits(static_cast<float>(a.real)); break;
        case 'O': {
            uint64_t bits;
            std::memcpy(&bits, &a.real, sizeof bits);
            Put64(words, n, bits);
            break;
        }
        case 'R': Put64(words, n, static_cast<uint64_t>(a.integer)); break;
        default: words[n++] = static_cast<uint32_t>(a.integer); break;  // L, D
        }
    }
    return n;
}

void HostMachine::callExport(const Signature& form, const Arg* args, size_t count, char* oldString, const Frame& from,
                             Registers& out) {
    // Sized for ArgumentWords' worst case.
    uint32_t words[2 * MaxArguments + 1];
    const size_t n = ArgumentWords(form, args, count, oldString, words);
    CallRegisters r;
    RunnerCallOut(words, static_cast<uint32_t>(n), form.address, from.framePointer, from.callSite, &r);
    // Cleared first, so fields the call does not set, such as text, keep their defaults.
    out = Registers{};
    out.eax = r.eax;
    out.edx = r.edx;
    out.st0 = r.st0;
    out.st0Loaded = r.st0Loaded != 0;
    // Only 'S' and 'X' results expose EAX as a text pointer.
    if (form.result == 'S' || form.result == 'X') out.text = reinterpret_cast<char*>(static_cast<uintptr_t>(r.eax));
}

void HostMachine::callFunction(int32_t unit, const Arg* args, size_t count, const Frame& from, Registers& out) {
    Signature form;  // script functions take one word per parameter and no old string
    uint32_t words[2 * MaxArguments + 1];
    const size_t n = ArgumentWords(form, args, count, nullptr, words);
    CallRegisters r;
    // The target is the unit's entry in the compiled code, which comes back into the interpreter
    // through RunnerEnterFunction.
    RunnerCallOut(words, static_cast<uint32_t>(n), script_->entry(unit), from.framePointer, from.callSite, &r);
    out = Registers{};
    out.eax = r.eax;
    out.edx = r.edx;
    out.st0 = r.st0;
    out.st0Loaded = r.st0Loaded != 0;
    if (script_->resultType(unit) == Type::String) out.text = reinterpret_cast<char*>(static_cast<uintptr_t>(r.eax));
}

// error_ points into the core's error record, so hostError reads the current code on every call.
// print_ is looked up by its exported name and stays null when the lookup fails, a case that print
// handles.
HostMachine::HostMachine()
    : error_(&StandIn_Core()->errorRecord->code),
      print_(reinterpret_cast<void (*)(char*, bool)>(
          GetProcAddress(GetModuleHandleA("DBProCore.dll"), "?PrintSomething@@YAXPAD_N@Z"))) {}

int32_t HostMachine::hostError() { return *error_; }

void HostMachine::showHostError(int line) { StandIn::ShowRuntimeError(line); }

void HostMachine::showError(int line, const std::string& message) {
    std::string text = "Runtime Error - " + message;
    if (line > 0) text += " at line " + std::to_string(line);
    // Through this executable's import of MessageBoxA, as the host shows its own errors.
    MessageBoxA(static_cast<HWND>(StandIn_Core()->mainWindow), text.c_str(), "Error", MB_OK | MB_ICONERROR);
}

void HostMachine::print(const char* text, bool lineBreak) {
    if (print_) {
        print_(const_cast<char*>(text), lineBreak);
        return;
    }
    // Without the core's print routine, text goes to standard output and is flushed at once.
    if (text) std::fputs(text, stdout);
    if (lineBreak) std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool HostMachine::isHostString(const char* text) { return StandIn_IsLiveString(text) != 0; }

char* HostMachine::makeHostString(const std::string& text) {
    char* s = nullptr;
    // Asks for text.size() + 1 bytes so that the terminator is copied too. When no buffer comes
    // back, the result is null.
    StandIn_Core()->createDeleteString(&s, static_cast<uint32_t>(text.size() + 1));
    if (s) std::memcpy(s, text.c_str(), text.size() + 1);
    return s;
}

void HostMachine::freeHostString(char* text) {
    // Passes a size of 0 to the same core routine that makeHostString allocates with. A null
    // pointer is skipped.
    if (text) StandIn_Core()->createDeleteString(&text, 0);
}

size_t StackRoom() {
    // The lowest address of the running stack, thread or fiber: the thread block's
    // DeallocationStack, which a fiber switch exchanges with the stack.
    const char* bottom;
    __asm__("movl %%fs:0xE0C, %0" : "=r"(bottom));
    const char* at = static_cast<const char*>(__builtin_frame_address(0));
    // Returns SIZE_MAX when the bottom is unknown or the frame is not above it, so stackLow then
    // reports false.
    return bottom && at > bottom ? static_cast<size_t>(at - bottom) : SIZE_MAX;
}

// True when fewer than 32 KiB remain below the current frame.
bool HostMachine::stackLow() { return StackRoom() < StackReserve; }

// To the millisecond: the tick count moves in steps of 16 ms here.
uint32_t HostMachine::milliseconds() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Counter ticks are divided by ticks per millisecond, with a divisor of at least 1 so it is
    // never zero. Example: a frequency of 10,000,000 gives 10,000 ticks per ms, so a counter of
    // 50,000,000 is 5,000 ms. Truncation to 32 bits makes the value wrap after 2^32 ms.
    return static_cast<uint32_t>(counter.QuadPart / std::max<LONGLONG>(frequency.QuadPart / 1000, 1));
}

} // namespace Runner
