// The runner in the Windows process: calls of plug-in exports and of script functions'
// machine-code entries with the C convention, and the host's strings, errors and output,
// as the interpreter's `Machine`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "interpreter.h"

namespace Runner {

extern "C" {
struct CallRegisters {
    uint32_t eax;
    uint32_t edx;
    double st0;
    uint32_t st0Loaded;
};
// call_out.S
void RunnerCallOut(const uint32_t* words, uint32_t count, const void* target, uintptr_t framePointer,
                   const void* callSite, CallRegisters* out);
}

// The stack words of a call's arguments (room for 2 * MaxArguments + 1), the old string
// of a string result first; their number.
size_t ArgumentWords(const Signature& form, const Arg* args, size_t count, char* oldString, uint32_t* words);

class CompiledScript;

class HostMachine : public Machine {
public:
    HostMachine();
    void setScript(const CompiledScript* script) { script_ = script; }

    void callExport(const Signature& form, const Arg* args, size_t count, char* oldString, const Frame& from,
                    Registers& out) override;
    void callFunction(int32_t unit, const Arg* args, size_t count, const Frame& from, Registers& out) override;
    int32_t hostError() override;
    void showHostError(int line) override;
    void showError(int line, const std::string& message) override;
    void print(const char* text, bool lineBreak) override;
    bool isHostString(const char* text) override;
    char* makeHostString(const std::string& text) override;
    void freeHostString(char* text) override;
    bool stackLow() override;
    uint32_t milliseconds() override;

private:
    const CompiledScript* script_ = nullptr;
    const int32_t* error_;  // the host error code
    void (*print_)(char* text, bool lineBreak);  // DBProCore's, through its exported entry
};

// Room left on the running thread's or fiber's stack, in bytes.
size_t StackRoom();

} // namespace Runner
