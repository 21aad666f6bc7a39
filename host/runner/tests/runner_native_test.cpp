// The language on its own, built natively with the sanitizers: the edges of arithmetic,
// conversions, arrays and strings, where a slip is undefined behaviour or a bad read, and
// the ownership of strings between the interpreter and what it calls. The golden scripts
// (run_scripts.sh) cover the language with the real plug-ins under Wine.
#include <gtest/gtest.h>

#include <sstream>

#include "fake_machine.h"

using namespace Runner;

namespace {

// What one run of a script left behind: the text and errors the fake machine collected, the exit
// code (2 when parsing or compiling failed, otherwise what runMain returned), and the string
// bookkeeping that the ownership checks compare.
struct Outcome {
    std::string output, errors;
    int code = -1;
    // liveStrings is read after releaseHandedOut, so any host string still live at that point was
    // never given back. badFrees is the machine's count of frees it did not accept; both must be
    // zero in every Check.
    int liveStrings = 0, badFrees = 0;
    // Copied from the machine after the run. AStringFunctionGetsTheTargetsOldString compares it
    // with one entry per ECHO$ call, in call order.
    std::vector<std::string> oldStrings;
};

// Holds one catalogue with five test entries plus the built-ins, and a fake machine that runs
// scripts against it. last_ carries result registers from CALL BACK to LAST RESULT$ within a run.
class Script {
public:
    Script() {
        machine_.add(catalogue_, "TWICE[%LL", [](FakeMachine&, const Arg* a, size_t, Registers& r) {
            // Keeps the low 32 bits of the doubled integer. TWICE(2.9) printing 4 shows that 2.9
            // was already converted towards zero, to 2, before the call.
            r.eax = static_cast<uint32_t>(a[0].integer * 2);
        });
        machine_.add(catalogue_, "ECHO$[%SS", [](FakeMachine& m, const Arg* a, size_t, Registers& r) {
            // A null text argument is treated as "". The copy is a new host string returned in
            // r.text, which the interpreter then owns and must give back.
            r.text = m.makeHostString(a[0].text ? a[0].text : "");
        });
        machine_.add(catalogue_, "RAISE%L", [](FakeMachine& m, const Arg* a, size_t, Registers&) {
            // Only records the code in m.error and returns normally. Stopping the run is left to
            // the interpreter, which reports it as "host error 7" in the callback test.
            m.error = static_cast<int32_t>(a[0].integer);
        });
        // Calls a script function by name, as the function-pointer plug-in does, and
        // keeps its result registers for LAST RESULT$.
        machine_.add(catalogue_, "CALL BACK[%XSL", [this](FakeMachine& m, const Arg* a, size_t, Registers& r) {
            // Unit 0 is the main program (Parse reads units[0].code), so the search for a FUNCTION
            // by name starts at 1.
            const Program& p = m.interpreter->program();
            for (size_t u = 1; u < p.units.size(); ++u)
                if (p.units[u].name == a[0].text) {
                    // Builds a single L argument from the command's second parameter.
                    Arg arg{'L', a[1].integer, 0, nullptr};
                    // The script function's result lands in r, the registers this command returns,
                    // so a string result arrives in r.text as a host string.
                    m.interpreter->runFunction(static_cast<int32_t>(u), &arg, 0, nullptr, r);
                }
            // Copied even when no unit matched. In that case last_ holds whatever r held when the
            // command was entered.
            last_ = r;
        });
        machine_.add(catalogue_, "LAST RESULT$[%S", [this](FakeMachine&, const Arg*, size_t, Registers& r) {
            // Hands back the same pointer on every call without copying. After the first LAST
            // RESULT$ has been taken and released, a second one gives a string that is no longer
            // live, which is the error the fourth StringResultsAreTakenOnce case expects.
            r.text = last_.text;
        });
        // Built-ins are added after the test entries, the same order PluginFormsComeBeforeBuiltins
        // uses.
        AddBuiltins(catalogue_);
    }

    // Parses against the catalogue's names, compiles, then runs the main program. On a parse or
    // compile failure it returns code 2 with "where: message" and no output.
    Outcome run(const std::string& source) {
        Outcome result;
        Program program;
        SourceError error;
        // Compile runs only if parsing succeeded; both steps fill the same error.
        if (!ParseProgram(source, catalogue_.names(), program, error) || !Compile(program, catalogue_, error)) {
            result.errors = Where(source, error.position) + ": " + error.message;
            result.code = 2;
            return result;
        }
        {
            // The interpreter lives only in this block. machine_.interpreter points at it only
            // while it exists, so callbacks such as CALL BACK can reach it, and no pointer to it
            // survives the block.
            Interpreter interpreter(program, source, machine_);
            machine_.interpreter = &interpreter;
            result.code = interpreter.runMain();
            // Gives back results that were handed out and never taken, such as an unread CALL BACK
            // string. This must happen before the counts below are read, so that liveStrings
            // counts only real leaks.
            interpreter.releaseHandedOut();
            machine_.interpreter = nullptr;
        }
        result.output = machine_.output;
        result.errors = machine_.errors;
        // Read after the interpreter is destroyed, so anything it frees on destruction is already
        // reflected in the count.
        result.liveStrings = static_cast<int>(machine_.live.size());
        result.badFrees = machine_.badFrees;
        result.oldStrings = machine_.oldStrings;
        return result;
    }

    // Lets a test read what the machine recorded, such as the prints list.
    FakeMachine& machine() { return machine_; }

private:
    Catalogue catalogue_;
    FakeMachine machine_;
    // Because Check makes a fresh Script for each case, this never carries over between scripts.
    Registers last_;
};

// One script with the output and error-box text it must produce. The expected exit code is derived
// from errors, not stored.
struct Case {
    const char* script;
    const char* output;
    const char* errors;  // what the error box showed, "" for none
};

// Runs each case on a fresh Script. Besides output and errors, it requires no live strings and no
// bad frees, so every case also checks string ownership, including runs that stop on a runtime
// error.
void Check(const Case& c) {
    Script s;
    const Outcome r = s.run(c.script);
    EXPECT_EQ(r.output, c.output) << c.script;
    EXPECT_EQ(r.errors, c.errors) << c.script;
    // An empty errors string means exit code 0, anything else 1. A case that fails to parse or
    // compile (code 2) can never pass here.
    EXPECT_EQ(r.code, *c.errors ? 1 : 0) << c.script;
    EXPECT_EQ(r.liveStrings, 0) << c.script;
    EXPECT_EQ(r.badFrees, 0) << c.script;
}

// Worked: a = -2147483648. Then a / -1, a * -1, -a and ABS(a) all wrap back to -2147483648 instead
// of trapping, and a MOD -1 is 0. 2^31 wraps to -2147483648 and 2^32 to 0. 4294967295 * 2 prints
// 4294967294, the product reduced modulo 2^32, while 4000000000 + 1 keeps all its digits.
TEST(RunnerNative, IntegerArithmeticWrapsAsThirtyTwoBitCodeDoes) {
    const Case cases[] = {
        {"a = -2147483647 - 1\nPRINT a / -1; \" \"; a MOD -1; \" \"; a * -1; \" \"; -a; \" \"; ABS(a)",
         "-2147483648 0 -2147483648 -2147483648 -2147483648\n", ""},
        {"PRINT 9223372036854775807 + 1; \" \"; (-9223372036854775807 - 1) / -1",
         "-9223372036854775808 -9223372036854775808\n", ""},
        {"PRINT 2 ^ 31; \" \"; 2 ^ 32; \" \"; 3 ^ 40; \" \"; (-1) ^ -3; \" \"; 1 ^ -9; \" \"; 0 ^ 0", "-2147483648 0 689956897 -1 1 1\n", ""},
        {"PRINT 4000000000 + 1; \" \"; 4000000000 / 3; \" \"; 4294967295 * 2", "4000000001 1333333333 4294967294\n", ""},
        {"n = 7\nPRINT n MOD 0", "", "Division by zero (MOD 0) at line 2\n"},
    };
    // Each case prints the parts in one PRINT, so a wrong item shows up as a changed character in
    // the output line.
    for (const Case& c : cases) Check(c);
}

// Float-to-integer conversion cuts towards zero and clamps: 1e20 becomes 2147483647, -1e20 becomes
// -2147483648, NaN becomes 0, -7.9 becomes -7, and INT(-2.5) is -2. A FOR ending at 2147483647
// runs three times and stops even though i wraps to -2147483648 after the last NEXT.
TEST(RunnerNative, NumbersConvertTowardsZeroAndStopAtTheTypesBounds) {
    const Case cases[] = {
        {"f# = 1.0e20\nn = f#\nPRINT n", "2147483647\n", ""},
        {"f# = -1.0e20\nn = f#\nPRINT n", "-2147483648\n", ""},
        {"f# = 0.0 / 0\nn = f#\nPRINT f#; \" \"; n", "NaN 0\n", ""},
        {"f# = VAL(\"1.0e300\")\nPRINT f#; \" \"; -f#; \" \"; VAL(\"1.0e300\")", "Inf -Inf 1e+300\n", ""},
        {"PRINT INT(-2.5); \" \"; INT(2.99999); \" \"; INT(VAL(\"3000000000\")); \" \"; INT(7)", "-2 2 2147483647 7\n", ""},
        {"n = -7.9\nf# = 16777217\nPRINT n; \" \"; f#", "-7 1.677722e+07\n", ""},
        {"PRINT TWICE(2.9); \" \"; TWICE(-2.9)", "4 -4\n", ""},
        {"FOR i = 2147483645 TO 2147483647 : c = c + 1 : NEXT i\nPRINT c; \" \"; i", "3 -2147483648\n", ""},
        {"FOR i = -2147483646 TO -2147483647 - 1 STEP -1 : c = c + 1 : NEXT i\nPRINT c", "3\n", ""},
        {"FOR f# = 1 TO 0 STEP -0.25 : PRINT f#; \" \"; : NEXT f#", "1 0.75 0.5 0.25 0 ", ""},
    };
    // A float variable holding 16777217 prints 1.677722e+07, showing it is stored and printed at
    // single precision.
    for (const Case& c : cases) Check(c);
}

// A repeated DIM keeps the values that still fit the new bounds; a bound is the highest index, so
// DIM a(0) has one element. DIM a(100000, 100000) asks for about 10^10 elements and is refused. A
// LOCAL DIM inside a FUNCTION does not count as the global DIM.
TEST(RunnerNative, ArraysKeepTheirBoundsThroughEveryDim) {
    const Case cases[] = {
        {"DIM a(2, 2)\na(1, 2) = 12\na(2, 2) = 22\nDIM a(3, 1)\nPRINT a(1, 1); a(2, 0); a(3, 1)\nPRINT a(1, 2)", "000\n",
         "Array index 2 in dimension 2 of a() is outside 0 to 1 at line 6\n"},
        {"DIM s$(3)\ns$(3) = \"kept\"\nDIM s$(5)\nPRINT s$(3); s$(5)\nDIM s$(1)\nPRINT s$(1)\nPRINT s$(3)", "kept\n\n",
         "Array index 3 of s$() is outside 0 to 1 at line 7\n"},
        {"DIM a(0)\na(0) = 5\nPRINT a(0)\nPRINT a(-1)", "5\n", "Array index -1 of a() is outside 0 to 0 at line 4\n"},
        {"n = -1\nDIM a(n)", "", "DIM a(): a size cannot be negative (-1) at line 2\n"},
        {"DIM a(100000, 100000)", "", "DIM a(): too many elements at line 1\n"},
        {"DIM a(3)\nDIM a(2, 2)\nPRINT a(1)", "", "Array a() has 2 dimensions, not 1 at line 3\n"},
        {"x = f()\nPRINT a(0)\nFUNCTION f()\n  LOCAL DIM a(2)\n  a(2) = 1\nENDFUNCTION 0\nDIM a(0)", "",
         "Array a() is used before its DIM at line 2\n"},
    };
    // The first two cases also check that growing and shrinking a string array releases every
    // dropped string, since Check requires no live strings.
    for (const Case& c : cases) Check(c);
}

// LEFT$ with -1 gives "", and RIGHT$ with a count past the length gives the whole string.
// CHR$(321) prints "A", so only the low byte is used. VAL reads up to the first character that
// cannot continue a number: "+2.5e1x" gives 25, and leading blanks and tabs are skipped. Doubling
// "x" twelve times gives 2^12 = 4096 characters.
TEST(RunnerNative, StringFunctionsAtTheirEdges) {
    const Case cases[] = {
        {"PRINT \"[\"; LEFT$(\"abc\", -1); LEFT$(\"abc\", 2); RIGHT$(\"abc\", 2147483647); RIGHT$(\"\", 3); \"]\"",
         "[ababc]\n", ""},
        {"PRINT LEN(CHR$(0)); \" \"; CHR$(321); \" \"; ASC(CHR$(200)); \" \"; ASC(\"\")", "0 A 200 0\n", ""},
        {"PRINT VAL(\"\"); VAL(\"-\"); VAL(\"+2.5e1x\"); VAL(\".5\"); VAL(\" \t7\")", "00250.57\n", ""},
        {"a$ = \"x\"\nFOR i = 1 TO 12 : a$ = a$ + a$ : NEXT i\nPRINT LEN(a$); \" \"; UPPER$(LEFT$(a$, 3))",
         "4096 XXX\n", ""},
        {"PRINT STR$(4000000000); STR$(-0.5); STR$(5000000000 * 3); STR$(VAL(\"0.1\"))", "4000000000-0.5150000000000.1\n",
         ""},
    };
    // STR$(5000000000 * 3) prints 15000000000, so 64-bit products keep their digits through STR$.
    for (const Case& c : cases) Check(c);
}

// A label that GOSUBs to itself hits the depth limit, and a FUNCTION with no base case hits the
// call limit; both stop the run with an error rather than crashing. A GOSUB inside a FUNCTION
// returns within it: f(2) jumps to t, n becomes 10, and EXITFUNCTION returns 10.
TEST(RunnerNative, GosubAndRecursionHaveLimits) {
    const Case cases[] = {
        {"again:\nGOSUB again", "", "GOSUB nested too deeply: a RETURN is missing at line 2\n"},
        {"PRINT deep(1)\nFUNCTION deep(n)\nENDFUNCTION deep(n + 1)", "",
         "Stack overflow: too many FUNCTION calls inside each other (calling deep) at line 3\n"},
        {"GOSUB s\nPRINT \"back\"\nEND\ns:\nPRINT f(2)\nRETURN\nFUNCTION f(n)\n  GOSUB t\n  EXITFUNCTION n\n  t:\n  n = n * 5\n"
         "RETURN\nENDFUNCTION 0",
         "10\nback\n", ""},
    };
    // The third case ends with END before the label s, so the subroutine runs only through the
    // GOSUB.
    for (const Case& c : cases) Check(c);
}

// A string result belongs to whoever receives it: the interpreter copies it and gives the
// host string back, once. Taking the same result twice is an error, not a double free.
TEST(RunnerNative, StringResultsAreTakenOnce) {
    // The four cases are: a result assigned and printed; a result read later through LAST RESULT$;
    // a result never taken, which releaseHandedOut must give back; and a result taken twice, which
    // is reported at the second take.
    const Case cases[] = {
        {"s$ = CALL BACK(\"f\", 2)\nPRINT s$\nFUNCTION f(n)\nENDFUNCTION STR$(n) + \"!\"", "2!\n", ""},
        {"x = CALL BACK(\"f\", 3)\nPRINT LAST RESULT$()\nFUNCTION f(n)\nENDFUNCTION STR$(n) + \"?\"", "3?\n", ""},
        {"x = CALL BACK(\"f\", 4)\nPRINT \"untaken\"\nFUNCTION f(n)\nENDFUNCTION STR$(n)", "untaken\n", ""},
        {"x = CALL BACK(\"f\", 5)\nPRINT LAST RESULT$()\nPRINT LAST RESULT$()\nFUNCTION f(n)\nENDFUNCTION STR$(n)", "5\n",
         "LAST RESULT$ gave a string that is not a live host string at line 3\n"},
    };
    for (const Case& c : cases) Check(c);
}

// The string a string function replaces goes to it as its old string, as compiled code
// passes the target's string; the function releases it.
TEST(RunnerNative, AStringFunctionGetsTheTargetsOldString) {
    // Four ECHO$ calls. The first assigns to an empty a$ and so passes no old string. The second
    // passes a$, which holds "one". The third assigns to a new b$. The last has no target at all,
    // because it sits inside LEN.
    Script s;
    const Outcome r = s.run("a$ = ECHO$(\"one\")\na$ = ECHO$(a$ + \"+two\")\nb$ = ECHO$(a$)\nPRINT a$; \" \"; b$; LEN(ECHO$(\"\"))");
    EXPECT_EQ(r.output, "one+two one+two0\n");
    // "one" is recorded as the old string, and badFrees stays 0, so ECHO$'s release of it and the
    // interpreter's replacement of a$ do not free the same string twice.
    EXPECT_EQ(r.oldStrings, (std::vector<std::string>{"(null)", "one", "(null)", "(null)"}));
    EXPECT_EQ(r.liveStrings, 0);
    EXPECT_EQ(r.badFrees, 0);
}

// An error raised inside a script function that a command called stops the whole run:
// once, at the inner line, and what the command does afterwards runs nothing more.
TEST(RunnerNative, AnErrorInsideACallbackStopsTheRunOnce) {
    const Case cases[] = {
        {"x = CALL BACK(\"f\", 0)\nPRINT \"not reached\"\nFUNCTION f(n)\n  RAISE 7\nENDFUNCTION 1", "", "host error 7 at line 4\n"},
        {"x = CALL BACK(\"f\", 0)\nPRINT \"not reached\"\nFUNCTION f(n)\n  PRINT \"in f\"\n  END\nENDFUNCTION 1", "in f\n", ""},
        {"x = CALL BACK(\"f\", 0)\nFUNCTION f(n)\n  y = CALL BACK(\"g\", n)\n  PRINT \"not reached\"\nENDFUNCTION 1\n"
         "FUNCTION g(n)\nENDFUNCTION 1 / n",
         "", "Division by zero at line 7\n"},
    };
    for (const Case& c : cases) Check(c);
}

// PRINT hands the host's print one item at a time, as soon as it is evaluated, so that
// whatever an item does to the output (a function that prints, a plug-in that moves the
// cursor) lands between the items around it; the line break goes with the last item.
TEST(RunnerNative, PrintGivesTheHostEachItemAsItIsEvaluated) {
    using Prints = std::vector<std::pair<std::string, bool>>;
    // Each case pairs a script with the sequence of (text, line break) calls the host's print
    // should receive.
    const struct {
        const char* script;
        Prints prints;
    } cases[] = {
        {"PRINT \"a\"; f(); \"c\"\nFUNCTION f()\n  PRINT \"b\";\nENDFUNCTION 1",
         {{"a", false}, {"b", false}, {"1", false}, {"c", true}}},
        {"PRINT", {{"(null)", true}}},
        {"PRINT \"x\";", {{"x", false}}},
        {"PRINT 1, 2.5;\nPRINT \"\"", {{"1", false}, {"2.5", false}, {"", true}}},
    };
    // Uses run and the machine's prints directly instead of Check, because these cases check the
    // split into calls rather than the joined output.
    for (const auto& c : cases) {
        Script s;
        const Outcome r = s.run(c.script);
        // The error text is streamed so that a failing run shows why it failed.
        EXPECT_EQ(r.code, 0) << c.script << "\n" << r.errors;
        EXPECT_EQ(s.machine().prints, c.prints) << c.script;
    }
}

// ---- The parser: which statement a line is, and how names are recognised ----

std::string Show(const Expr& e);

// Renders an argument list as "(a, b)". The separator is added only once the string is not empty,
// so an empty list prints "()".
std::string Show(const std::vector<ExprPtr>& args) {
    std::string s;
    for (const ExprPtr& a : args) s += (s.empty() ? "" : ", ") + Show(*a);
    return "(" + s + ")";
}

// Writes an expression tree in the compact form the parser cases expect. A binary operator is
// printed as its stored character, which is why the expectations show # for <>, l for <=, & for
// AND, | for OR and % for MOD.
std::string Show(const Expr& e) {
    std::ostringstream s;
    switch (e.kind) {
    case Expr::Number: s << "int " << e.integer; break;
    case Expr::Real: s << "float " << e.real; break;
    case Expr::Text: s << "str \"" << e.name << "\""; break;
    case Expr::Variable: s << "var " << e.name; break;
    case Expr::Index: s << e.name << Show(e.args); break;
    case Expr::Call: s << e.name << Show(e.args); break;
    // Any unary operator other than '-' is shown as NOT.
    case Expr::Unary: s << "(" << (e.op == '-' ? "-" : "NOT ") << Show(*e.args[0]) << ")"; break;
    case Expr::Binary: s << "(" << Show(*e.args[0]) << " " << e.op << " " << Show(*e.args[1]) << ")"; break;
    default: s << "?"; break;
    }
    return s.str();
}

// Writes one statement. Jump targets are indices into the same unit's code list, as numbered by
// Parse.
std::string Show(const Stmt& st) {
    switch (st.kind) {
    case Stmt::Nothing: return "nothing";
    case Stmt::Print: {
        std::string s = "print";
        for (size_t i = 0; i < st.args.size(); ++i) s += (i ? "; " : " ") + Show(*st.args[i]);
        // A PRINT without a line break is marked by a trailing ';'.
        return st.newline ? s : s + ";";
    }
    case Stmt::Assign: return Show(*st.target) + " = " + Show(*st.args[0]);
    case Stmt::Command: return "command " + st.name + Show(st.args);
    case Stmt::CallFunction: return "call " + Show(*st.args[0]);
    case Stmt::Dim: return std::string(st.local ? "local " : "") + "dim " + Show(*st.target);
    case Stmt::JumpIfFalse: return "unless " + Show(*st.args[0]) + " to " + std::to_string(st.jump);
    case Stmt::Jump: return "to " + std::to_string(st.jump);
    case Stmt::ForStart: return "for " + Show(*st.target) + Show(st.args) + " else to " + std::to_string(st.jump);
    case Stmt::ForNext: return "next " + Show(*st.target) + " to " + std::to_string(st.jump);
    case Stmt::Gosub: return "gosub " + std::to_string(st.jump);
    case Stmt::Return: return "return";
    case Stmt::End: return "end";
    case Stmt::FunctionReturn: return std::string(st.isEnd ? "endfunction" : "exitfunction") + Show(st.args);
    }
    // Reached for a statement kind that none of the cases above handle.
    return "?";
}

// Names chosen so that some are the start of others.
Names TestNames() {
    // The first list holds command names and the second function names. Cases such as MAKE against
    // MAKE PROBES, PRINT against PRINT TEXT, and END against END SCENE check that a longer name
    // matches only as whole words.
    return Names{{"MAKE", "MAKE PROBE", "DELETE PROBE", "PRINT TEXT", "END SCENE"},
                 {"TEXT", "TEXT LENGTH", "ECHO STRING$", "FIND FREE PROBE", "MID$"}};
}

// The main program's statements, numbered, or "error: <where>: <message>".
std::string Parse(const std::string& source) {
    // Only parses and never compiles, so TestNames alone decides which names are known.
    Program program;
    SourceError error;
    if (!ParseProgram(source, TestNames(), program, error)) return "error: " + Where(source, error.position) + ": " + error.message;
    std::string s;
    // Lists only unit 0, the main program; FUNCTION bodies are not shown.
    for (size_t i = 0; i < program.units[0].code.size(); ++i)
        s += (i ? " | " : "") + std::to_string(i) + ": " + Show(program.units[0].code[i]);
    return s;
}

struct ParseCase {
    std::string source, expected;
};

// Shows that precedence puts ^ above unary minus (-2 ^ 2 is -(2 ^ 2)) and groups ^ from the right.
// It also shows that GLOBAL g = 5, h yields a statement only for the name that has a value, and
// that a trailing comma in PRINT behaves like a semicolon.
TEST(RunnerParser, ReadsEachKindOfStatement) {
    const ParseCase cases[] = {
        {"", ""},
        {"  \t \n\n", ""},
        {"REM PRINT \"x", ""},
        {"rem", ""},
        {"  ' x = (", ""},
        {"` anything", ""},
        {"REMSTART\nPRINT 1\nremend\nPRINT 2", "0: print int 2"},
        {"remark = 1", "0: var remark = int 1"},
        {"x = -12", "0: var x = int -12"},
        {"Big = 4294967295", "0: var big = int 4294967295"},
        {"f# = .5 : f# = -3. : f# = 1.5e-3", "0: var f# = float 0.5 | 1: var f# = float -3 | 2: var f# = float 0.0015"},
        {"a$ = \"say \"", "0: var a$ = str \"say \""},
        {"a$=b$", "0: var a$ = var b$"},
        {"a$ = echo   string$( a$ )", "0: var a$ = ECHO STRING$(var a$)"},
        {"x = MID$(\"a, b\", 1, n)", "0: var x = MID$(str \"a, b\", int 1, var n)"},
        {"PRINT", "0: print"},
        {"print \"a;b\"; 5 ,x#", "0: print str \"a;b\"; int 5; var x#"},
        {"PRINT a$;", "0: print var a$;"},
        {"PRINT a$,", "0: print var a$;"},
        {"PRINT\"joined\"", "0: print str \"joined\""},
        {"PRINT FIND FREE PROBE(5, 3); FIND  FREE\tPROBE ()", "0: print FIND FREE PROBE(int 5, int 3); FIND FREE PROBE()"},
        {"MAKE PROBE 1", "0: command MAKE PROBE(int 1)"},
        {"make probe", "0: command MAKE PROBE()"},
        {"MAKE PROBE(1, 2)", "0: command MAKE PROBE(int 1, int 2)"},
        {"MAKE PROBE (1) + 2, 3", "0: command MAKE PROBE((int 1 + int 2), int 3)"},
        {"MAKE 1, \"two\", 3.5", "0: command MAKE(int 1, str \"two\", float 3.5)"},
        {"MAKE PROBES", "0: command MAKE(var probes)"},
        {"PRINT TEXT 1", "0: command PRINT TEXT(int 1)"},
        {"PRINT TEXTS", "0: print var texts"},
        {"END SCENE", "0: command END SCENE()"},
        {"END", "0: end"},
        {"x = TEXT LENGTH(a$) + TEXT(a$) * text", "0: var x = (TEXT LENGTH(var a$) + (TEXT(var a$) * var text))"},
        {"a(i, 2) = b(1)", "0: a(var i, int 2) = b(int 1)"},
        {"show(1, \"x\")", "0: call show(int 1, str \"x\")"},
        {"x = -2 ^ 2 - -3 MOD 2", "0: var x = ((-(int 2 ^ int 2)) - (int -3 % int 2))"},
        {"x = NOT a = b AND c <> d OR e <= f", "0: var x = (((NOT (var a = var b)) & (var c # var d)) | (var e l var f))"},
        {"x = 2 ^ 3 ^ 2", "0: var x = (int 2 ^ (int 3 ^ int 2))"},
        {"x = +5 - -+2", "0: var x = (int 5 - int -2)"},
        {"DIM a(3), b$(1, 2)\nLOCAL DIM c#(4)", "0: dim a(int 3) | 1: dim b$(int 1, int 2) | 2: local dim c#(int 4)"},
        {"GLOBAL g = 5, h", "0: var g = int 5"},
        {"top:\nGOSUB sub: GOTO top\nsub: RETURN", "0: gosub 2 | 1: to 0 | 2: return"},
        {"IF a THEN b = 1 : c = 2 ELSE d = 3", "0: unless var a to 4 | 1: var b = int 1 | 2: var c = int 2 | 3: to 5 | 4: var d = int 3"},
        {"IF a\n b = 1\nELSEIF c THEN\n b = 2\nELSE\n b = 3\nENDIF",
         "0: unless var a to 3 | 1: var b = int 1 | 2: to 7 | 3: unless var c to 6 | 4: var b = int 2 | 5: to 7 | 6: var b = int 3"},
        {"FOR i = 1 TO n STEP 2\n IF i = 3 THEN EXIT\nNEXT i",
         "0: for var i(int 1, var n, int 2) else to 4 | 1: unless (var i = int 3) to 3 | 2: to 4 | 3: next var i to 1"},
        {"WHILE a : a = a - 1 : ENDWHILE", "0: unless var a to 3 | 1: var a = (var a - int 1) | 2: to 0"},
        {"REPEAT : a = a + 1 : UNTIL a > 3", "0: var a = (var a + int 1) | 1: unless (var a > int 3) to 0"},
        {"DO\n EXIT\nLOOP", "0: to 2 | 1: to 0"},
    };
    // An empty expected string means the source parsed to no statements at all.
    for (const ParseCase& c : cases) EXPECT_EQ(Parse(c.source), c.expected) << c.source;
}

// Each error gives a 1-based line and column and a message. For an unknown name that is close to a
// known one, the message suggests that name.
TEST(RunnerParser, RejectsMalformedScriptsSayingWhereAndWhat) {
    const ParseCase cases[] = {
        {"x = MID$(\"a\", 1", "line 1, column 16: missing \")\""},
        {"x = MID$(\"a\" 1)", "line 1, column 14: expected \",\" or \")\", found \"1\""},
        {"x = MID$(a$,, 1)", "line 1, column 13: expected an expression, found \",\""},
        {"x = MID$(a$, 1,)", "line 1, column 16: expected an expression, found \")\""},
        {"MAKE PROBE 1,", "line 1, column 14: expected an expression, found end of script"},
        {"MAKE PROBE ,1", "line 1, column 12: expected an expression, found \",\""},
        {"MAKE PROBE 1 2", "line 1, column 14: expected end of statement, found \"2\""},
        {"x = 99999999999999999999", "line 1, column 5: number out of range"},
        {"f# = 1.0e999", "line 1, column 6: number out of range"},
        {"x = 1.2.3", "line 1, column 5: malformed number"},
        {"x = 1e5", "line 1, column 5: malformed number"},
        {"x = .", "line 1, column 5: malformed number"},
        {"x =", "line 1, column 4: expected an expression, found end of script"},
        {"= 5", "line 1, column 1: expected a statement, found \"=\""},
        {"PRINT ;", "line 1, column 7: expected an expression, found \";\""},
        {"PRINT a$ b$", "line 1, column 10: expected end of statement, found \"b$\""},
        {std::string("x = \0", 5), "line 1, column 5: expected an expression, found \"" + std::string(1, '\0') + "\""},
        {"x = frob it(1)", "line 1, column 5: unknown function: FROB IT"},
        {"DELET PROBE 1", "line 1, column 1: unknown command: DELET PROBE; did you mean DELETE PROBE?"},
        {"x = TEXT LENGHT(\"a\")", "line 1, column 5: unknown function: TEXT LENGHT; did you mean TEXT LENGTH?"},
        {"x = FIND FRE PROBES()", "line 1, column 5: unknown function: FIND FRE PROBES; did you mean FIND FREE PROBE?"},
        {"x = MAKE PROBE(1)", "line 1, column 5: MAKE PROBE is a command, not a function"},
        {"TEXT LENGTH(\"a\")", "line 1, column 1: TEXT LENGTH is a function, not a command"},
        {"PRINT 1 +\n2", "line 1, column 10: expected an expression, found end of line"},
        {"x = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
         "((((((((1",
         "line 1, column 38: nested too deeply"},
        {"x = 1" + std::string(300, '+').replace(0, 300, [] { std::string t; for (int i = 0; i < 150; ++i) t += "+1"; return t; }()),
         "line 1, column 204: expression nested too deeply"},
        {"IF a THEN\nPRINT 1\nFOR i = 1 TO 2\nENDIF", "line 4, column 1: ENDIF without IF (the FOR of line 3, column 1 needs NEXT first)"},
        {"IF a\nELSE\nELSE\nENDIF", "line 3, column 1: ELSE after ELSE"},
        {"top:\ntop:", "line 2, column 1: label top is defined twice"},
        {"GOSUB sub\nFUNCTION f()\n sub:\nENDFUNCTION", "line 1, column 1: label sub not found"},
        {"FUNCTION f()\nFUNCTION g()", "line 2, column 1: FUNCTION inside FUNCTION f (it needs ENDFUNCTION first)"},
        {"FUNCTION f$()\nENDFUNCTION", "line 1, column 11: a function name has no type suffix: the value after ENDFUNCTION gives its type"},
        {"FUNCTION f()\nIF 1\nENDFUNCTION", "line 3, column 1: ENDFUNCTION before the end of the IF of line 2, column 1"},
        {"EXITFUNCTION", "line 1, column 1: EXITFUNCTION outside a FUNCTION"},
        {"FOR a$ = 1 TO 2", "line 1, column 5: a FOR loop needs a number variable, not a string"},
        {"GLOBAL a(3)", "line 1, column 9: an array is declared with DIM: GLOBAL DIM"},
        {"DIM a(1, 2, 3, 4)", "line 1, column 5: an array has one to three dimensions"},
        {"next = 1", "line 1, column 1: NEXT without FOR"},
        {"x = to", "line 1, column 5: expected an expression, found \"to\""},
    };
    // Every case must fail, so the prefix is added to each expectation.
    for (const ParseCase& c : cases) EXPECT_EQ(Parse(c.source), "error: " + c.expected) << c.source;
}

// ---- The choice among the forms of a command ----

std::vector<Signature> Forms(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Builds forms from (export name, type letters) pairs. The script name is the part before the
    // first '_', so ROUND_F, ROUND_L and ROUND_R share the name ROUND; a name without '_' is kept
    // whole. The first letter is the result type and the rest are the parameters.
    std::vector<Signature> forms;
    for (const auto& [exportName, letters] : entries) {
        Signature s;
        s.name = exportName.substr(0, exportName.find('_'));
        s.exportName = exportName;
        s.result = letters[0];
        s.parameters = letters.substr(1);
        forms.push_back(s);
    }
    return forms;
}

// The order is: an exact type match, then a type of the same kind, then a conversion. A tie goes
// to the form listed first.
TEST(RunnerOverloads, PrefersTheExactTypeThenTheKindThenConversions) {
    // One-letter aliases that match the letters used in the forms below.
    constexpr Type L = Type::Integer, D = Type::Dword, R = Type::DoubleInteger, F = Type::Float, O = Type::DoubleFloat,
                   S = Type::String, X = Type::Any;
    const std::vector<Signature> forms = Forms({
        {"ROUND_F", "FF"}, {"ROUND_L", "LL"}, {"ROUND_R", "RR"},
        {"WIDEN_O", "OO"},
        {"RAW_X", "LX"},
        {"PAIR_FF", "LFF"}, {"PAIR_LF", "LLF"}, {"PAIR_FL", "LFL"},
        {"NAME_S", "SS"}, {"NAME_SL", "SSL"},
    });
    struct Case {
        std::string name;
        std::vector<Type> types;
        const char* expected;  // the export chosen, or "none"
    } cases[] = {
        {"ROUND", {L}, "ROUND_L"},  // exact, though listed second
        {"ROUND", {R}, "ROUND_R"},
        {"ROUND", {D}, "ROUND_L"},  // same kind: the first of L and R
        {"ROUND", {F}, "ROUND_F"},
        {"ROUND", {O}, "ROUND_F"},
        {"ROUND", {X}, "ROUND_L"},
        {"ROUND", {S}, "none"},
        {"ROUND", {}, "none"},
        {"ROUND", {L, L}, "none"},
        {"WIDEN", {L}, "WIDEN_O"},
        {"WIDEN", {F}, "WIDEN_O"},
        {"RAW", {F}, "RAW_X"},
        {"RAW", {S}, "RAW_X"},
        {"PAIR", {L, L}, "PAIR_LF"},  // one exact beats none; the tie with PAIR_FL goes to the earlier
        {"PAIR", {F, L}, "PAIR_FL"},
        {"PAIR", {F, F}, "PAIR_FF"},
        {"PAIR", {S, L}, "none"},
        {"NAME", {S}, "NAME_S"},
        {"NAME", {S, F}, "NAME_SL"},  // a float converted to an integer parameter
        {"NAME", {L}, "none"},
    };
    // Only the forms with the case's name are passed in, as ChooseForm picks among what it is
    // given.
    for (const Case& c : cases) {
        std::vector<const Signature*> named;
        for (const Signature& f : forms)
            if (f.name == c.name) named.push_back(&f);
        const Signature* chosen = ChooseForm(named, c.types);
        // A null choice, meaning no form fits, is shown as "none".
        EXPECT_EQ(chosen ? chosen->exportName : "none", c.expected) << c.name << " with " << c.types.size();
    }
}

// A plug-in form wins over a built-in of the same name and form; a built-in that fits
// better still wins.
TEST(RunnerOverloads, PluginFormsComeBeforeBuiltins) {
    // Uses its own catalogue and fake machine, with both plug-in forms added before the built-ins.
    Catalogue c;
    FakeMachine fake;
    // Returns 99 whatever the argument, so "99" in the output proves the plug-in LEN was chosen
    // over the built-in one.
    fake.add(c, "LEN[%LS", [](FakeMachine&, const Arg*, size_t, Registers& r) { r.eax = 99; });
    // ABS(-5) with an integer still reaches the built-in (it prints 5), while ABS(-5.0) takes this
    // float form and prints 2.
    fake.add(c, "ABS[%FF", [](FakeMachine&, const Arg*, size_t, Registers& r) { r.eax = 0x40000000; });  // 2.0
    AddBuiltins(c);
    const std::string source = "PRINT LEN(\"abc\"); \" \"; ABS(-5); \" \"; ABS(-5.0)";
    Program program;
    SourceError error;
    ASSERT_TRUE(ParseProgram(source, c.names(), program, error)) << error.message;
    ASSERT_TRUE(Compile(program, c, error)) << error.message;
    Interpreter interpreter(program, source, fake);
    // Set so that the interpreter can reach the machine in the same way Script::run sets it up.
    fake.interpreter = &interpreter;
    EXPECT_EQ(interpreter.runMain(), 0);
    EXPECT_EQ(fake.output, "99 5 2\n");
}

} // namespace
