// The compiled BASIC program that the runner's scripts live in: a few functions with
// names, so that commands looking into the program's code have something to find.
#pragma once
#include <string>

#include "compiled_program.h"

namespace Runner {

// Functions, in address order: Answer() = 42, Add(a, b) = a + b, Triple(a) = 3 * a,
// Half() = 0.5 (a double float).
class DemoProgram {
public:
    DemoProgram();
    ~DemoProgram();

private:
    StandIn::CompiledProgram program_;
    std::string folder_;
};

} // namespace Runner
