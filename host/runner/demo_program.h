// The compiled BASIC program that the runner's scripts live in: a few functions with
// names, so that commands looking into the program's code have something to find.
#pragma once
#include <string>

#include "compiled_program.h"

struct HINSTANCE__;

namespace Runner {

// Functions, in address order: Answer() = 42, Add(a, b) = a + b, Triple(a) = 3 * a,
// Half() = 0.5 (a double float), and with the 3D objects module RemoveObject(n), which
// deletes object n.
class DemoProgram {
public:
    explicit DemoProgram(HINSTANCE__* objectModule);
    ~DemoProgram();

private:
    StandIn::CompiledProgram program_;
    std::string folder_;
};

} // namespace Runner
