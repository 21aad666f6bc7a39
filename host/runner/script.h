// The runner's script language: one BASIC statement per line. Plug-in command and
// function names are known only at run time, so the parser is given them.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Runner {

enum class Kind { Integer, Float, String };
const char* KindName(Kind kind);

// A literal or a variable: what arguments and plain values are made of.
struct Operand {
    bool isVariable = false;
    Kind kind = Kind::Integer;
    std::string name;   // a variable's name in lower case, with its "$" or "#"
    std::string text;   // a string literal
    int64_t integer = 0;
    double real = 0;
};

// A value to print or assign: an operand or a function call.
struct Item {
    bool isCall = false;
    Operand operand;
    std::string function;  // as in the command table: upper case, single spaces
    std::vector<Operand> args;
};

struct Statement {
    enum Type { Nothing, Print, Assign, Command } type = Nothing;
    std::vector<Item> items;    // Print
    bool newline = true;        // Print: false after a trailing ";"
    Operand target;             // Assign: the variable
    Item value;                 // Assign
    std::string command;        // Command
    std::vector<Operand> args;  // Command
};

// The callable names, upper case with words separated by one space.
struct Names {
    std::set<std::string> commands, functions;
};

// Parses one line. On failure `error` holds the message without the line number:
// "cannot parse: <text>[ (reason)]", "unknown command: ...", "unknown function: ...".
bool ParseStatement(const std::string& line, const Names& names, Statement& statement, std::string& error);

} // namespace Runner
