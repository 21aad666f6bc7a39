/*
 * Maps each value type to its parameter letter and its name, describes a command's forms for
 * messages, and chooses among a command's forms for given argument types. ChooseForm rules forms
 * out with Accepts and scores the rest with Closeness. The highest score wins, and an earlier form
 * keeps a tie. When nothing fits, NoFormMessage lists every form through Describe.
 */
#include "language.h"

#include <cfloat>
#include <cmath>

namespace Runner {

const char* TypeName(Type type) {
    switch (type) {
    case Type::None: return "nothing";
    case Type::Integer: return "integer";
    case Type::Dword: return "dword";
    case Type::DoubleInteger: return "double integer";
    case Type::Float: return "float";
    case Type::DoubleFloat: return "double float";
    case Type::String: return "string";
    case Type::Any: return "any";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

Type TypeOfLetter(char letter) {
    switch (letter) {
    case 'L': return Type::Integer;
    case 'D': return Type::Dword;
    case 'R': return Type::DoubleInteger;
    case 'F': return Type::Float;
    case 'O': return Type::DoubleFloat;
    case 'S': return Type::String;
    case 'X': return Type::Any;
    default: return Type::None;
    }
}

char LetterOf(Type type) {
    switch (type) {
    case Type::Integer: return 'L';
    case Type::Dword: return 'D';
    case Type::DoubleInteger: return 'R';
    case Type::Float: return 'F';
    case Type::DoubleFloat: return 'O';
    case Type::String: return 'S';
    case Type::Any: return 'X';
    case Type::None: break;
    }
    // None gives 0, as does any value outside the enumerators.
    return 0;
}

Kind KindOf(Type type) {
    if (type == Type::String) return Kind::String;
    return IsReal(type) ? Kind::Float : Kind::Integer;
}

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    }
    return "?";
}

std::string LetterName(char letter) {
    switch (letter) {
    case 'A': return "print list";
    case 'H': return "array";
    default: {
        // A letter with no type, such as 'Q', is named by the letter itself.
        const Type type = TypeOfLetter(letter);
        return type == Type::None ? std::string(1, letter) : TypeName(type);
    }
    }
}

std::string Describe(const Signature& form) {
    std::string list;
    for (size_t i = 0; i < form.parameters.size(); ++i) {
        // The star is skipped, so parameters "H*" read as "array" alone.
        if (form.parameters[i] == '*') continue;  // part of "H*"
        if (!list.empty()) list += ", ";
        list += LetterName(form.parameters[i]);
    }
    if (form.result) return form.name + "(" + list + ") -> " + LetterName(form.result);
    // A command without parameters is described by its bare name.
    return list.empty() ? form.name : form.name + " " + list;
}

bool Accepts(char letter, Type type) {
    if (type == Type::None) return false;
    if (letter == 'X') return true;
    if (letter == 'S') return type == Type::String;
    const Type wanted = TypeOfLetter(letter);
    // Any number fits any number letter; it is converted, and the score of Closeness tells the
    // cost.
    return wanted != Type::None && IsNumber(type);
}

namespace {

// 2: the parameter's own type; 1: the same kind, or a parameter of any type; 0: converted.
int Closeness(char letter, Type type) {
    if (letter == LetterOf(type)) return 2;
    if (letter == 'X') return 1;
    // For example, 'F' with DoubleFloat scores 1, since both are Float kind, while 'L' with Float
    // scores 0.
    return KindOf(TypeOfLetter(letter)) == KindOf(type) ? 1 : 0;
}

} // namespace

const Signature* ChooseForm(const std::vector<const Signature*>& forms, const std::vector<Type>& types) {
    const Signature* best = nullptr;
    int bestScore = -1;
    for (const Signature* form : forms) {
        // A form that cannot be called, or that has another parameter count, is never chosen.
        if (!form->callable || form->parameters.size() != types.size()) continue;
        int score = 0;
        bool fits = true;
        for (size_t i = 0; i < types.size() && fits; ++i) {
            fits = Accepts(form->parameters[i], types[i]);
            score += fits ? Closeness(form->parameters[i], types[i]) : 0;
        }
        // Only a strictly higher score replaces the best, so ties keep the earlier form. For
        // example, with types (Integer, Float), "LF" scores 4, "LO" 3 and "LL" 2, so "LF" wins.
        if (fits && score > bestScore) {
            best = form;
            bestScore = score;
        }
    }
    return best;
}

std::string NoFormMessage(const std::string& name, const std::vector<Type>& types,
                          const std::vector<const Signature*>& forms) {
    std::string text = "no form of " + name + " takes (";
    for (size_t i = 0; i < types.size(); ++i) text += (i ? ", " : "") + std::string(TypeName(types[i]));
    text += "); forms: ";
    for (size_t i = 0; i < forms.size(); ++i) text += (i ? ", " : "") + Describe(*forms[i]);
    return text;
}

float NarrowFloat(double value) {
    // 1e39 becomes INFINITY. NaN fails both comparisons and goes to the cast.
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

} // namespace Runner
