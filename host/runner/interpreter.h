// Runs a compiled script. Portable: the process it runs in (plug-in exports, script
// functions as machine code, the host's strings and error box) is behind `Machine`.
//
// The state of one running unit (its variables, loops, GOSUB returns and place) is a
// `Frame` on the native stack of the call that runs it, never in a list of the
// interpreter's own: a script function that a plug-in calls, or that runs as a coroutine
// on a stack of its own, needs nothing else. What all units share (global variables and
// arrays, the strings handed out as results) is in the interpreter.
#pragma once
#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "compiler.h"
#include "language.h"
#include "script.h"

namespace Runner {

// The result registers of a call, as compiled code sees them.
struct Registers {
    uint32_t eax = 0, edx = 0;
    double st0 = 0;
    bool st0Loaded = false;
    char* text = nullptr;  // a string result: a host string that the receiver now owns
};

// An argument as it is passed, already of its parameter's type. For a parameter of any
// type (X) `letter` is the value's own letter (a value of type any passes as a dword).
struct Arg {
    char letter;
    int64_t integer;   // L (sign-extended), D (zero-extended), R
    double real;       // F (a float's value), O
    const char* text;  // S; null for the empty string
};

// Room for a call's arguments: on the stack for the usual few (script functions nest on
// the native stack, so each level should take little of it), on the heap for more.
class ArgBuffer {
public:
    explicit ArgBuffer(size_t count) : data_(count <= Inline ? inline_ : (heap_.resize(count), heap_.data())) {}
    Arg* data() { return data_; }

private:
    static constexpr size_t Inline = 10;
    Arg inline_[Inline];
    std::vector<Arg> heap_;
    Arg* data_;
};

struct Array {
    Type type = Type::None;  // None until DIM
    int32_t dimensions = 0;
    int32_t size[3] = {0, 0, 0};  // indexes 0 ... size - 1
    std::vector<int32_t> integers;
    std::vector<float> floats;
    std::vector<std::string> strings;
};

struct Loop {
    int64_t limit = 0, step = 0;
    double realLimit = 0, realStep = 0;
};

struct Frame {
    const Unit* unit = nullptr;
    std::vector<int32_t> integers;
    std::vector<float> floats;
    std::vector<std::string> strings;
    std::vector<Array> arrays;
    std::vector<Loop> loops;
    std::vector<int32_t> gosubs;
    int32_t statement = 0;  // the statement running, for the line of a message
    // For a script function: its machine-code entry's frame pointer and the spot in its
    // code that calls out, so that what it calls sees itself called from that function.
    uintptr_t framePointer = 0;
    const void* callSite = nullptr;
    Registers result;
};

class Machine {
public:
    virtual ~Machine() = default;
    // Calls a plug-in export. A string result's old string (or null) goes first.
    virtual void callExport(const Signature& form, const Arg* args, size_t count, char* oldString, const Frame& from,
                            Registers& out) = 0;
    // Calls a script function through its machine-code entry (or straight to RunFunction
    // where there is none).
    virtual void callFunction(int32_t unit, const Arg* args, size_t count, const Frame& from, Registers& out) = 0;
    virtual int32_t hostError() = 0;
    // The host's runtime-error box for the pending host error, which it clears.
    virtual void showHostError(int line) = 0;
    // A runtime error of the script itself, in the same box.
    virtual void showError(int line, const std::string& message) = 0;
    // One item of a PRINT list (null for a PRINT without items), a line break after it
    // when asked; the host's print function, which a plug-in may redirect.
    virtual void print(const char* text, bool lineBreak) = 0;
    virtual bool isHostString(const char* text) = 0;
    virtual char* makeHostString(const std::string& text) = 0;
    virtual void freeHostString(char* text) = 0;
    // True when the native stack has too little room left for another script function.
    virtual bool stackLow() = 0;
    virtual uint32_t milliseconds() = 0;
};

class Interpreter {
public:
    Interpreter(const Program& program, const std::string& source, Machine& machine);
    ~Interpreter();

    // Runs the main program: 0 when it ends or reaches END, 1 after a runtime error.
    int runMain();
    // Runs script function `unit` with its arguments (one per parameter, of the
    // parameter's type) and puts its result in `out`, a string as a host string. After
    // an END or a runtime error anywhere it returns at once with a zero result.
    void runFunction(int32_t unit, const Arg* args, uintptr_t framePointer, const void* callSite, Registers& out);

    bool stopping() const { return stopping_; }
    int exitCode() const { return exitCode_; }
    const Program& program() const { return program_; }
    // Frees the string results that script functions handed out and nobody took.
    void releaseHandedOut();

private:
    struct Unwind {};

    const Program& program_;
    const std::string& source_;
    Machine& machine_;
    Frame globals_;
    std::set<char*> handedOut_;  // string results of script functions not yet taken
    bool stopping_ = false;
    int exitCode_ = 0;
    uint32_t random_ = 0x2545F491u;

    void prepare(Frame& f, const Unit& unit) const;
    void run(Frame& f);
    void steps(Frame& f);
    int line(const Frame& f) const;
    [[noreturn]] void error(const Frame& f, const std::string& message);
    [[noreturn]] void stop(int code);
    void afterCall(const Frame& f);
    void failed(const std::exception& e);

    // Evaluation, by the class of the expression's type.
    int64_t integer(const Expr& e, Frame& f);
    double real(const Expr& e, Frame& f);
    std::string string(const Expr& e, Frame& f);
    bool truth(const Expr& e, Frame& f);
    std::string format(const Expr& e, Frame& f);

    Registers callExport(const Expr& e, Frame& f, const std::string* oldValue = nullptr);
    Registers invoke(const Signature& form, const std::vector<ExprPtr>& args, Frame& f, const std::string* oldValue);
    Registers callFunction(const Expr& e, Frame& f);
    void argument(const Expr& e, char letter, Frame& f, Arg& arg, std::vector<std::string>& keep, size_t count);
    std::string take(char* text, const Frame& f, const std::string& source);
    int64_t builtinInteger(const Expr& e, Frame& f);
    double builtinReal(const Expr& e, Frame& f);
    std::string builtinString(const Expr& e, Frame& f);

    Array& array(const Expr& e, Frame& f);
    size_t element(const Expr& e, Frame& f, Array*& a);
    void dim(const Stmt& st, Frame& f);
    void assign(const Stmt& st, Frame& f);
    void print(const Stmt& st, Frame& f);
    void setNumber(const Expr& target, Frame& f, int64_t integer, double real);
};

// Numbers as PRINT and STR$ write them.
std::string FormatInteger(Type type, int64_t value);
std::string FormatReal(double value, Type type);

} // namespace Runner
