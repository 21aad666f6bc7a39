// The runtime's own functions that scripts cannot do without and no plug-in offers. They
// come after the plug-ins' forms, so that a plug-in form that fits as well wins.
#include "compiler.h"

namespace Runner {

namespace {

struct BuiltinForm {
    const char* name;
    const char* letters;  // result first
    Builtin which;
    const char* help;
};

const BuiltinForm Forms[] = {
    {"LEN", "LS", Builtin::Len, "Text"},
    {"VAL", "OS", Builtin::Val, "Text"},
    {"STR$", "SL", Builtin::Str, "Value"},
    {"STR$", "SD", Builtin::Str, "Value"},
    {"STR$", "SR", Builtin::Str, "Value"},
    {"STR$", "SF", Builtin::Str, "Value"},
    {"STR$", "SO", Builtin::Str, "Value"},
    {"CHR$", "SL", Builtin::Chr, "Code"},
    {"ASC", "LS", Builtin::Asc, "Text"},
    {"LEFT$", "SSL", Builtin::Left, "Text, Count"},
    {"RIGHT$", "SSL", Builtin::Right, "Text, Count"},
    {"UPPER$", "SS", Builtin::Upper, "Text"},
    {"LOWER$", "SS", Builtin::Lower, "Text"},
    {"INT", "LL", Builtin::Int, "Value"},
    {"INT", "LF", Builtin::Int, "Value"},
    {"INT", "LO", Builtin::Int, "Value"},
    {"ABS", "LL", Builtin::Abs, "Value"},
    {"ABS", "RR", Builtin::Abs, "Value"},
    {"ABS", "FF", Builtin::Abs, "Value"},
    {"ABS", "OO", Builtin::Abs, "Value"},
    {"RND", "LL", Builtin::Rnd, "Range"},
    {"TIMER", "L", Builtin::Timer, ""},
};

} // namespace

void AddBuiltins(Catalogue& catalogue) {
    for (const BuiltinForm& b : Forms) {
        Signature s;
        s.name = b.name;
        s.result = b.letters[0];
        s.parameters = b.letters + 1;
        s.help = b.help;
        s.builtin = static_cast<int>(b.which);
        catalogue.functions[s.name].push_back(s);
    }
}

Builtin BuiltinOf(const Signature& form) { return static_cast<Builtin>(form.builtin); }

} // namespace Runner
