// The runner's BASIC: its value types, the forms of the commands it can call (plug-in
// exports and built-ins) and the choice among a command's forms. Portable: no Windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Runner {

// The types a value can have. Variables are Integer (no suffix), Float ("#") or String
// ("$"); the others come from constants and from what commands return. Any is a result
// of type letter X: the raw result registers, read as the context needs them.
enum class Type : uint8_t { None, Integer, Dword, DoubleInteger, Float, DoubleFloat, String, Any };

// The most arguments a call can have (CALL FUNCTION PTR has ten).
constexpr size_t MaxArguments = 40;

// Coarser than Type: what the overload choice and the error messages talk about.
enum class Kind : uint8_t { Integer, Float, String };

const char* TypeName(Type type);  // "integer", "double float", ...
Type TypeOfLetter(char letter);   // L D R F O S X; None for others
char LetterOf(Type type);
Kind KindOf(Type type);
inline bool IsReal(Type t) { return t == Type::Float || t == Type::DoubleFloat; }
inline bool IsNumber(Type t) { return t != Type::None && t != Type::String; }
const char* KindName(Kind kind);

// One form of a command or function: a plug-in's command-table entry or a built-in.
struct Signature {
    std::string name;        // upper case, single blanks between words
    std::string parameters;  // type letters, "" for none
    char result = 0;         // the result letter; 0 for a command
    std::string help;
    std::string library;     // the plug-in's file name; "" for a built-in
    std::string exportName;
    void* address = nullptr;  // the export, null when the library lacks it
    int builtin = -1;         // which built-in, -1 for a plug-in export
    bool callable = true;     // false for entries a script cannot call (print lists, arrays)
};

// "NAME(integer, string) -> integer" for a function, "NAME integer, string" for a command.
std::string Describe(const Signature& form);
// The parameter letter's type in words: "integer", "any", "print list", ...
std::string LetterName(char letter);

// Whether a parameter of this letter takes a value of this type, converting numbers.
bool Accepts(char letter, Type type);

// The form whose parameters take the argument types: among several, the one with the
// most arguments of exactly the parameter's type, then the most of the same kind; the
// earlier form on a tie (plug-in forms come before built-ins). Null when none fits.
const Signature* ChooseForm(const std::vector<const Signature*>& forms, const std::vector<Type>& types);

// "no form of NAME takes (types); forms: ..."
std::string NoFormMessage(const std::string& name, const std::vector<Type>& types,
                          const std::vector<const Signature*>& forms);

// Float narrowing as the host does it: values beyond the float range become infinite.
float NarrowFloat(double value);

} // namespace Runner
