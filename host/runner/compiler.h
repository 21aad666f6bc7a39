// From the parsed script to what the interpreter runs: every value gets its type, every
// name its variable, array or function, every call its form, and numbers their
// conversions, all before the first statement runs. Portable: no Windows.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "language.h"
#include "script.h"

namespace Runner {

// Every form the script can call, by name: the plug-ins' forms in load order, then the
// built-ins. Pointers to the forms stay valid while nothing is added.
struct Catalogue {
    std::map<std::string, std::vector<Signature>> commands, functions;
    Names names() const;
};

// The runtime's own functions that no plug-in offers (LEN, STR$, RND, ...).
enum class Builtin {
    Len, Val, Str, Chr, Asc, Left, Right, Upper, Lower, Int, Abs, Rnd, Timer,
};
void AddBuiltins(Catalogue& catalogue);
Builtin BuiltinOf(const Signature& form);

bool Compile(Program& program, const Catalogue& catalogue, SourceError& error);

} // namespace Runner
