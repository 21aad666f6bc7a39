// The runner's parts: the statement parser, the overload choice and the export call.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "call.h"
#include "script.h"

using namespace Runner;

namespace {

// ---- Parser ----

std::string Show(const Operand& o) {
    if (o.isVariable) return "var " + o.name;
    std::ostringstream s;
    switch (o.kind) {
    case Kind::Integer: s << "int " << o.integer; break;
    case Kind::Float: s << "float " << o.real; break;
    case Kind::String: s << "str \"" << o.text << "\""; break;
    }
    return s.str();
}

std::string Show(const std::vector<Operand>& args) {
    std::string s;
    for (const Operand& a : args) s += (s.empty() ? "" : ", ") + Show(a);
    return "(" + s + ")";
}

std::string Show(const Item& item) { return item.isCall ? item.function + Show(item.args) : Show(item.operand); }

std::string Show(const Statement& st) {
    switch (st.type) {
    case Statement::Nothing: return "nothing";
    case Statement::Assign: return Show(st.target) + " = " + Show(st.value);
    case Statement::Command: return "command " + st.command + Show(st.args);
    case Statement::Print: {
        std::string s = "print";
        for (size_t i = 0; i < st.items.size(); ++i) s += (i ? "; " : " ") + Show(st.items[i]);
        return st.newline ? s : s + ";";
    }
    }
    return "?";
}

// Names chosen so that some are the start of others.
const Names TestNames{{"MAKE", "MAKE PROBE", "DELETE PROBE", "PRINT TEXT"},
                      {"TEXT", "TEXT LENGTH", "ECHO STRING$", "FIND FREE PROBE", "MID$"}};

// The statement as Show writes it, or "error: <message>".
std::string Parse(const std::string& line) {
    Statement st;
    std::string error;
    return ParseStatement(line, TestNames, st, error) ? Show(st) : "error: " + error;
}

struct ParseCase {
    std::string line, expected;
};

TEST(RunnerParser, ReadsEachKindOfStatement) {
    const ParseCase cases[] = {
        {"", "nothing"},
        {"  \t ", "nothing"},
        {"REM PRINT \"x", "nothing"},
        {"rem", "nothing"},
        {"  ' x = (", "nothing"},
        {"` anything", "nothing"},
        {"remark = 1", "var remark = int 1"},
        {"x = -12", "var x = int -12"},
        {"Big = 4294967295", "var big = int 4294967295"},
        {"f# = .5", "var f# = float 0.5"},
        {"f# = -3.", "var f# = float -3"},
        {"f# = 1.5e-3", "var f# = float 0.0015"},
        {"a$ = \"say \"", "var a$ = str \"say \""},
        {"a$=b$", "var a$ = var b$"},
        {"a$ = echo   string$( a$ )", "var a$ = ECHO STRING$(var a$)"},
        {"x = MID$(\"a, b\", 1, n)", "var x = MID$(str \"a, b\", int 1, var n)"},
        {"PRINT", "print"},
        {"print \"a;b\"; 5 ;x#", "print str \"a;b\"; int 5; var x#"},
        {"PRINT a$;", "print var a$;"},
        {"PRINT\"joined\"", "print str \"joined\""},
        {"PRINT FIND FREE PROBE()", "print FIND FREE PROBE()"},
        {"PRINT FIND FREE PROBE(5, 3); FIND  FREE\tPROBE ()", "print FIND FREE PROBE(int 5, int 3); FIND FREE PROBE()"},
        {"MAKE PROBE 1", "command MAKE PROBE(int 1)"},
        {"make probe", "command MAKE PROBE()"},
        {"MAKE 1, \"two\", 3.5", "command MAKE(int 1, str \"two\", float 3.5)"},
        {"MAKE PROBES", "command MAKE(var probes)"},
        {"PRINT TEXT 1", "command PRINT TEXT(int 1)"},
        {"PRINT TEXTS", "print var texts"},
        {"x = TEXT LENGTH(a$)", "var x = TEXT LENGTH(var a$)"},
        {"x = TEXT(a$)", "var x = TEXT(var a$)"},
        {"x = text", "var x = var text"},
        {"x = TEXT LENGTHS", "error: cannot parse: x = TEXT LENGTHS"},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(Parse(c.line), c.expected) << c.line;
}

TEST(RunnerParser, RejectsMalformedLines) {
    const ParseCase cases[] = {
        {"PRINT \"open", "cannot parse: PRINT \"open (unterminated string)"},
        {"x = MID$(\"a\", 1", "cannot parse: x = MID$(\"a\", 1 (missing \")\")"},
        {"x = MID$(\"a\" 1)", "cannot parse: x = MID$(\"a\" 1)"},
        {"x = MID$(a$,, 1)", "cannot parse: x = MID$(a$,, 1)"},
        {"x = MID$(a$, 1,)", "cannot parse: x = MID$(a$, 1,)"},
        {"PRINT MID$(TEXT(a$))", "cannot parse: PRINT MID$(TEXT(a$))"},
        {"MAKE PROBE 1,", "cannot parse: MAKE PROBE 1,"},
        {"MAKE PROBE ,1", "cannot parse: MAKE PROBE ,1"},
        {"MAKE PROBE 1 2", "cannot parse: MAKE PROBE 1 2"},
        {"x = 99999999999999999999", "cannot parse: x = 99999999999999999999 (number out of range)"},
        {"f# = 1.0e999", "cannot parse: f# = 1.0e999 (number out of range)"},
        {"x = 1.2.3", "cannot parse: x = 1.2.3"},
        {"x = 12abc", "cannot parse: x = 12abc"},
        {"x = 1e5", "cannot parse: x = 1e5"},
        {"x = -", "cannot parse: x = -"},
        {"x = .", "cannot parse: x = ."},
        {"x =", "cannot parse: x ="},
        {"x = 1 = 2", "cannot parse: x = 1 = 2"},
        {"= 5", "cannot parse: = 5"},
        {"PRINT ;", "cannot parse: PRINT ;"},
        {"PRINT a$ b$", "cannot parse: PRINT a$ b$"},
        {"PRINT (5)", "cannot parse: PRINT (5)"},
        {std::string("x = \0", 5), std::string("cannot parse: x = \0", 19)},
        {"FROB 1, 2", "unknown command: FROB 1, 2"},
        {"x = frob it(1)", "unknown function: FROB IT"},
        {"x = MAKE PROBE(1)", "MAKE PROBE is a command, not a function"},
        {"TEXT LENGTH(\"a\")", "TEXT LENGTH is a function, not a command"},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(Parse(c.line), "error: " + c.expected) << c.line;
}

// ---- Overload choice ----

std::vector<Form> Forms(const std::vector<std::string>& entries) {
    std::vector<Form> forms;
    for (const std::string& text : entries) {
        Form form;
        std::string error;
        EXPECT_TRUE(StandIn::ParseCommandEntry(text, form.entry, error)) << text << ": " << error;
        forms.push_back(form);
    }
    return forms;
}

TEST(RunnerOverloads, PrefersExactKindsAndFallsBackToConversions) {
    constexpr Kind I = Kind::Integer, F = Kind::Float, S = Kind::String;
    const std::vector<Form> forms = Forms({
        "ROUND[%FF%RoundFloat", "ROUND[%LL%RoundInteger",
        "WIDEN[%OO%WidenDouble",
        "RAW[%LX%RawWord",
        "PAIR[%LFF%PairFF", "PAIR[%LLF%PairLF", "PAIR[%LFL%PairFL",
        "NAME$[%SS%Name", "NAME$[%SSL%NameAt",
    });
    struct Case {
        std::string name;
        std::vector<Kind> kinds;
        const char* expected;  // the export chosen, or "none"
    } cases[] = {
        {"ROUND", {I}, "RoundInteger"},  // exact, though listed second
        {"ROUND", {F}, "RoundFloat"},
        {"ROUND", {S}, "none"},
        {"ROUND", {}, "none"},
        {"ROUND", {I, I}, "none"},
        {"WIDEN", {I}, "WidenDouble"},
        {"WIDEN", {F}, "WidenDouble"},
        {"RAW", {I}, "RawWord"},
        {"RAW", {F}, "RawWord"},
        {"RAW", {S}, "none"},
        {"PAIR", {I, I}, "PairLF"},  // one exact kind beats none; the tie with PairFL goes to the earlier
        {"PAIR", {F, I}, "PairFL"},  // two exact kinds beat one
        {"PAIR", {F, F}, "PairFF"},
        {"PAIR", {S, I}, "none"},
        {"NAME$", {S}, "Name"},
        {"NAME$", {S, I}, "NameAt"},
        {"NAME$", {I}, "none"},
    };
    for (const Case& c : cases) {
        std::vector<Form> named;
        for (const Form& f : forms)
            if (f.entry.name == c.name) named.push_back(f);
        const Form* chosen = ChooseForm(named, c.kinds);
        EXPECT_EQ(chosen ? chosen->entry.exportName : "none", c.expected) << c.name << " with " << c.kinds.size();
    }
}

TEST(RunnerOverloads, NoFormMessageListsEveryForm) {
    EXPECT_EQ(NoFormMessage("MID$", {Kind::String, Kind::String}, Forms({"MID$[%SSLL%Mid"})),
              "no form of MID$ takes (string, string); forms: MID$(string, integer, integer)");
    EXPECT_EQ(NoFormMessage("SET THING", {Kind::Float},
                            Forms({"SET THING%0%SetNothing", "SET THING%LDFSORX%SetThing"})),
              "no form of SET THING takes (float); forms: SET THING, "
              "SET THING integer, dword, float, string, double float, double integer, any");
}

// ---- The call ----

// What the last test export received.
std::string seen;
char oldText[] = "old";
char resultText[] = "result";

template <class... T> void See(const T&... values) {
    std::ostringstream s;
    s.precision(17);
    ((s << values << ' '), ...);
    seen = s.str();
    seen.pop_back();
}

extern "C" {
int32_t TakeLSD(int32_t l, const char* s, uint32_t d) {
    See(l, s ? s : "(null)", d);
    return -5;
}
uint32_t AllOnes() {
    See("none");
    return 0xFFFFFFFFu;
}
// An F result comes back in EAX as the float's bits.
uint32_t Half(float f) {
    See(f);
    const float half = f / 2;
    uint32_t bits;
    std::memcpy(&bits, &half, sizeof bits);
    return bits;
}
double Mix(double o, int64_t r, float f) {
    See(o, r, f);
    return o * 2;
}
int64_t Negate(int64_t r) {
    See(r);
    return -r;
}
char* Echo(char* old, const char* text) {
    See(old == oldText ? "old" : "other", text);
    return resultText;
}
void Raw(uint32_t a, uint32_t b) {
    std::ostringstream s;
    s << std::hex << a << ' ' << b;
    seen = s.str();
}
}

Arg I(int64_t v) {
    Arg a;
    a.integer = v;
    return a;
}
Arg F(double v) {
    Arg a;
    a.kind = Kind::Float;
    a.real = v;
    return a;
}
Arg S(const char* text) {
    Arg a;
    a.kind = Kind::String;
    a.text = text;
    return a;
}

Form MakeForm(const std::string& text, void* address) {
    Form form = Forms({text})[0];
    form.address = address;
    return form;
}

// "<letter> <value>" of a result, "none" for a command's, or "error: <message>".
std::string Call(const Form& form, const std::vector<Arg>& args) {
    Result r;
    std::string error;
    if (!CallForm(form, args, oldText, r, error)) return "error: " + error;
    std::ostringstream s;
    s.precision(17);
    if (!r.type) return "none";
    s << r.type << ' ';
    if (r.type == 'S') s << r.text;
    else if (r.type == 'F' || r.type == 'O') s << r.real;
    else s << r.integer;
    return s.str();
}

TEST(RunnerCall, PassesEachTypeWhereTheExportReadsIt) {
    struct Case {
        const char* entry;
        void* function;
        std::vector<Arg> args;
        const char* seen;    // "" when the export must not have been called
        const char* result;
    } cases[] = {
        {"TAKE[%LLSD%TakeLSD", (void*)TakeLSD, {I(-1), S("hi"), I(4294967295)}, "-1 hi 4294967295", "L -5"},
        {"TAKE[%LLSD%TakeLSD", (void*)TakeLSD, {I(7), S(nullptr), I(-1)}, "7 (null) 4294967295", "L -5"},
        {"ALL ONES[%D%AllOnes", (void*)AllOnes, {}, "none", "D 4294967295"},
        {"ALL ONES[%L%AllOnes", (void*)AllOnes, {}, "none", "L -1"},
        {"HALF[%FF%Half", (void*)Half, {F(5)}, "5", "F 2.5"},
        {"HALF[%FF%Half", (void*)Half, {I(-3)}, "-3", "F -1.5"},
        {"MIX[%OORF%Mix", (void*)Mix, {F(2.75), I(-0x123456789A), F(-1.5)}, "2.75 -78187493530 -1.5", "O 5.5"},
        {"MIX[%OORF%Mix", (void*)Mix, {I(3), I(1), I(2)}, "3 1 2", "O 6"},
        {"NEGATE[%RR%Negate", (void*)Negate, {I(0x123456789A)}, "78187493530", "R -78187493530"},
        {"ECHO$[%SS%Echo", (void*)Echo, {S("text")}, "old text", "S result"},
        {"RAW%XX%Raw", (void*)Raw, {I(-2), F(1.0)}, "fffffffe 3f800000", "none"},
        {"TAKE[%LLSD%TakeLSD", (void*)TakeLSD, {I(5000000000), S("a"), I(0)}, "",
         "error: 5000000000 does not fit in 32 bits"},
        {"TAKE[%LLSD%TakeLSD", (void*)TakeLSD, {I(1), S("a"), I(-2147483649)}, "",
         "error: -2147483649 does not fit in 32 bits"},
        {"HALF[%FF%Half", (void*)Half, {S("x")}, "", "error: argument 1 of HALF(float) cannot be a string"},
        {"HALF[%FF%Half", (void*)Half, {}, "", "error: wrong number of arguments for HALF(float)"},
        {"GONE%L%Missing", nullptr, {I(1)}, "", "error: the library has no export Missing for GONE integer"},
    };
    for (const Case& c : cases) {
        seen.clear();
        EXPECT_EQ(Call(MakeForm(c.entry, c.function), c.args), c.result) << c.entry;
        EXPECT_EQ(seen, c.seen) << c.entry;
    }
}

// A double result left on the FPU stack would spoil the ninth call and every later one.
TEST(RunnerCall, TakesDoubleResultsOffTheFpuStack) {
    const Form mix = MakeForm("MIX[%OORF%Mix", (void*)Mix);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(Call(mix, {F(i + 0.25), I(0), F(0)}), "O " + std::to_string(2 * i) + ".5") << "call " << i;
    }
}

} // namespace
