// The runner's script language, parsed once before anything runs: a small BASIC with the
// runtime's own syntax. Plug-in command and function names are known only at run time,
// so the parser is given them; it leaves types and the choice of forms to the compiler.
//
// Each unit (the main program, each FUNCTION) is parsed into a flat list of statements
// in which blocks and loops have become jumps, as compiled code has them, so that GOTO
// and EXIT need nothing more than a jump.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "language.h"

namespace Runner {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    enum Kind : uint8_t {
        Number,      // integer constant in `integer`
        Real,        // real constant in `real`
        Text,        // string constant in `name`
        Variable,    // `name`: lower case with its suffix
        Index,       // name(args): an array element or a script function call, until compiled
        Element,     // (compiled) array element
        ScriptCall,  // (compiled) call of a script function
        Call,        // a plug-in or built-in function; `name` is its upper-case name
        Unary,       // op '-' or '!' (NOT)
        Binary,      // op: + - * / ^ % (MOD) = # (<>) < > l (<=) g (>=) & (AND) | (OR)
        Convert,     // (compiled) args[0] converted to `type`
    };
    Kind kind = Number;
    char op = 0;
    Type type = Type::None;  // set by the compiler
    int32_t position = 0;    // byte offset in the source
    int32_t depth = 1;       // of the tree below, bounded so that walking it stays on the stack
    int64_t integer = 0;
    double real = 0;
    std::string name;
    std::vector<ExprPtr> args;
    // Set by the compiler: variable, array or function number; where the variable lives.
    int32_t slot = -1;
    bool global = false;
    const Signature* form = nullptr;
};

struct Stmt {
    enum Kind : uint8_t {
        Nothing,
        Print,           // args: the items
        Assign,          // target = args[0]
        Command,         // name: the command; args
        CallFunction,    // args[0]: the call of a script function, its result dropped
        Dim,             // target: an Index node whose args are the sizes
        JumpIfFalse,     // args[0]: the condition
        Jump,            // name: the label of a GOTO, "" for a jump the parser made
        ForStart,        // target = args[0] TO args[1] STEP args[2] (when present); jump: past NEXT
        ForNext,         // target; jump: the first statement of the loop body
        Gosub,           // name: the label
        Return,          // from a GOSUB
        End,
        FunctionReturn,  // args[0]: the value, when there is one
    };
    Kind kind = Nothing;
    int32_t position = 0;
    ExprPtr target;
    std::vector<ExprPtr> args;
    std::string name;
    bool newline = true;  // Print: false after a trailing ";" or ","
    bool local = false;   // Dim: LOCAL DIM
    bool isEnd = false;   // FunctionReturn: from ENDFUNCTION, whose value sets the result type
    int32_t jump = -1;
    int32_t loop = -1;    // ForStart, ForNext: the loop's own slot for its limit and step
    const Signature* form = nullptr;  // Command, chosen by the compiler
};

struct Unit {
    std::string name;  // as written; "" for the main program
    int32_t position = 0;
    std::vector<std::string> parameters;  // lower case with suffix
    std::vector<Stmt> code;
    std::map<std::string, int32_t> labels;  // lower case -> statement
    std::vector<std::pair<std::string, int32_t>> locals;  // LOCAL variables and their place
    int32_t loops = 0;  // FOR loops, each with a slot
    // Set by the compiler.
    Type result = Type::None;
    int32_t integers = 0, floats = 0, strings = 0, arrays = 0;
    std::vector<std::string> arrayNames;  // LOCAL DIM arrays by slot
};

struct Program {
    std::vector<Unit> units;  // units[0] is the main program, then the FUNCTIONs in order
    std::vector<std::pair<std::string, int32_t>> globals;  // GLOBAL variables and their place
    // Set by the compiler: the global variables and arrays (arrays are global unless
    // declared with LOCAL DIM).
    int32_t integers = 0, floats = 0, strings = 0, arrays = 0;
    std::vector<std::string> arrayNames;  // global arrays by slot
};

// The callable names, upper case with words separated by one blank.
struct Names {
    std::set<std::string> commands, functions;
};

struct SourceError {
    int32_t position = 0;
    std::string message;
};

// Runs `work`, which throws a SourceError at the first fault: false with it in `error`.
template <class Work> bool Checked(SourceError& error, Work&& work) {
    try {
        work();
        return true;
    } catch (const SourceError& fault) {
        error = fault;
        return false;
    }
}

// "line L, column C" of a byte offset (both from 1).
std::string Where(const std::string& source, int32_t position);
int LineOf(const std::string& source, int32_t position);

// Parses a whole script. On failure `error` says where and what was expected.
bool ParseProgram(const std::string& source, const Names& names, Program& program, SourceError& error);

// Words of the language that cannot be the names of variables, arrays or labels.
bool IsKeyword(const std::string& upperCaseWord);

} // namespace Runner
