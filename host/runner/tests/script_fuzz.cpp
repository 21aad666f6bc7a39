// Fuzz target: any text through the parser and, when it parses, the compiler. Neither
// may crash, read out of bounds or hang, whatever the text.
#include <cstdint>
#include <string>

#include "compiler.h"

using namespace Runner;

namespace {

// Names chosen so that some are the start of others, with every kind of form.
Catalogue MakeCatalogue() {
    Catalogue c;
    const auto add = [&c](const char* name, const char* parameters, char result) {
        Signature s;
        s.name = name;
        s.parameters = parameters;
        s.result = result;
        s.library = "fuzz.dll";
        s.exportName = "Export";
        s.address = &c;  // never called
        (result ? c.functions : c.commands)[name].push_back(s);
    };
    add("MAKE", "L", 0);
    add("MAKE PROBE", "L", 0);
    add("PRINT TEXT", "S", 0);
    add("SPLIT STRING", "SS", 0);
    add("END SCENE", "", 0);
    add("TEXT", "LS", 'L');
    add("TEXT LENGTH", "S", 'L');
    add("SPLIT WORD$", "L", 'S');
    add("SPLIT COUNT", "", 'L');
    add("MID$", "SLL", 'S');
    add("WIDE", "RO", 'R');
    for (const char* x : {"", "X", "XX", "XXX"}) {
        add("CALL FUNCTION PTR", (std::string("L") + x).c_str(), 0);
        add("CALL FUNCTION PTR", (std::string("L") + x).c_str(), 'X');
    }
    AddBuiltins(c);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Catalogue catalogue = MakeCatalogue();
    static const Names names = catalogue.names();
    const std::string source(reinterpret_cast<const char*>(data), size);
    Program program;
    SourceError error;
    if (ParseProgram(source, names, program, error)) Compile(program, catalogue, error);
    (void)Where(source, error.position);
    return 0;
}
