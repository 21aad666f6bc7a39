// Choosing among the forms of a command or function, and calling a plug-in export the way
// a compiled BASIC program does.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "script.h"

namespace Runner {

// A callable command-table entry and its export (null when the library lacks it).
struct Form {
    StandIn::CommandEntry entry;
    void* address = nullptr;
};

// An argument as it is passed; a string by address (null reads as empty).
struct Arg {
    Kind kind = Kind::Integer;
    int64_t integer = 0;
    double real = 0;
    const char* text = nullptr;
};

// What an export returned, by its result letter (0 for a command). L, D and R keep their
// numeric value in `integer`, F and O in `real`; an S result is a host string that the
// caller owns from now on.
struct Result {
    char type = 0;
    int64_t integer = 0;
    double real = 0;
    char* text = nullptr;
};

// Whether a parameter of this letter takes an argument of this kind.
bool Accepts(char letter, Kind kind);

// The form whose parameters take the arguments in number and kind; among several, the one
// with the most exact kinds (an earlier entry on a tie). Null when none does.
const Form* ChooseForm(const std::vector<Form>& forms, const std::vector<Kind>& kinds);

// "no form of NAME takes (kinds); forms: ..."
std::string NoFormMessage(const std::string& name, const std::vector<Kind>& kinds, const std::vector<Form>& forms);

// Calls the export. For a string result, oldString goes first: the string the result
// replaces, which the export frees. False with the reason when an argument does not fit
// its parameter or there is no export; then nothing was called.
bool CallForm(const Form& form, const std::vector<Arg>& args, char* oldString, Result& result, std::string& error);

// A double narrowed to a float, out-of-range values to infinity.
float NarrowFloat(double value);

} // namespace Runner
