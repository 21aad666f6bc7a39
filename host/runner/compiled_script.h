// The compiled BASIC program the script runs in: the program's own library functions,
// then a machine-code entry for each script FUNCTION, named in "_virtual.dat", so that
// the function-pointer plug-in finds, calls and runs them as compiled functions.
//
// An entry begins with the compiler's function start, reads its arguments above the
// return address through its frame pointer, runs the function's body in the
// interpreter and returns the result in EAX, EDX:EAX or ST0 by the function's type.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "call.h"
#include "compiled_program.h"
#include "interpreter.h"

namespace Runner {

// Where an entry finds its function's result: EAX, EDX, and ST0 for a double float.
struct EntryResult {
    uint32_t eax;
    uint32_t edx;
    double st0;
};

class CompiledScript {
public:
    // Writes the code and the name file and points the core record at them; the entries
    // run in `interpreter`. One at a time.
    CompiledScript(const Program& program, Interpreter& interpreter);
    ~CompiledScript();
    CompiledScript(const CompiledScript&) = delete;
    CompiledScript& operator=(const CompiledScript&) = delete;

    const void* entry(int32_t unit) const;
    // The spot in the entry's code from which the function calls out.
    const void* callSite(int32_t unit) const;
    Type resultType(int32_t unit) const { return program_.units[unit].result; }

    // The function behind an entry (called by the entries' code).
    void enter(int32_t unit, uintptr_t framePointer, EntryResult* out) const;

private:
    const Program& program_;
    Interpreter& interpreter_;
    StandIn::CompiledProgram code_;
    std::vector<uint32_t> entries_;  // by unit; 0 for the main program
    std::string folder_;
};

// The program's library functions, in address order before the script's own: Answer() =
// 42, Add(a, b) = a + b, Triple(a) = 3 * a, Half() = 0.5 as a double float, and when the
// host's 3D objects module is in the core record, RemoveObject(n), which deletes object n.

// A script ready to run in this process: parsed, compiled, its functions given their
// entries, its interpreter working through the host.
class PreparedScript {
public:
    // False with the fault in `error` when the script does not parse or compile.
    bool prepare(std::string source, const Catalogue& catalogue, SourceError& error);
    bool ready() const { return compiled_ != nullptr; }
    const std::string& source() const { return source_; }
    const Program& program() const { return program_; }
    Interpreter& interpreter() { return *interpreter_; }
    const CompiledScript& compiled() const { return *compiled_; }

private:
    std::string source_;
    Program program_;
    HostMachine machine_;
    std::unique_ptr<Interpreter> interpreter_;
    std::unique_ptr<CompiledScript> compiled_;
};

} // namespace Runner
