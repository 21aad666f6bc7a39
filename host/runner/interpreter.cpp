/*
 * Runs a compiled Program statement by statement. runMain and runFunction build a Frame sized from
 * a Unit, and steps walks that Unit's code with a program counter. integer, real and string
 * evaluate expression trees recursively, each in its own value domain. Each expression's global
 * flag chooses between the frame and the shared globals_ frame. Calls to exports and to script
 * functions go through the Machine, whose host error afterCall checks. Errors and END throw Unwind
 * back to runMain or runFunction, stopping_ keeps the first exit code, and string results handed
 * to the host are tracked in handedOut_ until they are taken or released.
 */
#include "interpreter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace Runner {

namespace {

// Deeper GOSUB nesting is a RETURN that never came.
constexpr size_t MaxGosubs = 100000;
// The most elements of one array; more would not fit in the 32-bit host anyway.
constexpr int64_t MaxElements = int64_t{1} << 26;

// The type comes from the last character: "A$" is String, "x#" is Float, and anything else (an
// empty name too) is Integer; runFunction and callFunction use this to place FUNCTION parameters.
Type SuffixType(const std::string& name) {
    const char last = name.empty() ? 0 : name.back();
    return last == '$' ? Type::String : last == '#' ? Type::Float : Type::Integer;
}

// An integral value held in 64 bits as its type has it: integers sign-extended, dwords
// zero-extended, arithmetic wrapping as 32-bit code wraps.
int64_t Normalize(Type type, int64_t v) {
    // For example, an Integer of 0x80000000 becomes -2147483648, and a Dword of -1 becomes
    // 4294967295.
    switch (type) {
    case Type::Dword: return static_cast<uint32_t>(v);
    case Type::DoubleInteger: return v;
    default: return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
}

// Towards zero, as BASIC converts; out-of-range values stop at the type's bounds.
int64_t RealToInteger(double v, Type type) {
    // NaN becomes 0 because it has no place between the bounds. For a Dword, a negative value such
    // as -1.0 passes the clamp and wraps to 4294967295; for an Integer, 3e9 stops at 2147483647
    // and -2.7 gives -2.
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    switch (type) {
    case Type::Dword:
        v = std::clamp(v, -2147483648.0, 4294967295.0);
        return static_cast<uint32_t>(static_cast<int64_t>(v));
    case Type::DoubleInteger:
        // The bounds are tested before the cast because a double at or beyond 2^63 has no int64
        // value; 9223372036854775807.0 is itself 2^63 as a double.
        if (v >= 9223372036854775807.0) return INT64_MAX;
        if (v <= -9223372036854775808.0) return INT64_MIN;
        return static_cast<int64_t>(v);
    default: return static_cast<int64_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    }
}

// A Float result is narrowed so that it carries only single precision, while other real types stay
// full doubles.
double Round(Type type, double v) { return type == Type::Float ? NarrowFloat(v) : v; }

// A Float result travels in eax as its raw bits, so the value is copied bit for bit rather than
// converted.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A DoubleInteger joins edx:eax, so edx = 1 and eax = 0 give 4294967296. A Dword is zero-extended
// and an Integer is sign-extended from eax.
int64_t IntegerOf(const Registers& r, Type type) {
    switch (type) {
    case Type::Dword: return r.eax;
    case Type::DoubleInteger: return static_cast<int64_t>(uint64_t{r.edx} << 32 | r.eax);
    default: return static_cast<int32_t>(r.eax);
    }
}

// A Float is read from eax's bits. Other reals come from st0, and NaN stands for a call that left
// st0 unloaded.
double RealOf(const Registers& r, Type type) {
    if (type == Type::Float) return BitsFloat(r.eax);
    return r.st0Loaded ? r.st0 : std::nan("");
}

// With a negative exponent, only bases 1 and -1 give a nonzero integer: 2^-1 is 0, and (-1)^-3 is
// -1 because -3 % 2 is nonzero. Otherwise the loop squares and multiplies in unsigned 64 bits so
// that overflow wraps. For 3^5, e = 5 takes 3 and squares b to 9, then to 81; at e = 1 the result
// is 3 * 81 = 243.
int64_t IntegerPower(int64_t base, int64_t exponent) {
    if (exponent < 0) {
        if (base == 1) return 1;
        if (base == -1) return exponent % 2 ? -1 : 1;
        return 0;
    }
    uint64_t result = 1, b = static_cast<uint64_t>(base);
    for (uint64_t e = static_cast<uint64_t>(exponent); e; e >>= 1) {
        if (e & 1) result *= b;
        b *= b;
    }
    return static_cast<int64_t>(result);
}

// The number a text begins with (after blanks); 0 when it begins with none.
double ParseNumber(const std::string& s) {
    // "  -12.5abc" gives -12.5, and "abc" gives 0. The sign is taken before the digit check, so
    // "-x" gives 0. from_chars stops at the first character that is not part of the number and
    // leaves v at 0 when nothing parses.
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    double v = 0;
    const char* first = s.data() + i;
    if (first == s.data() + s.size() || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.')) return 0;
    std::from_chars(first, s.data() + s.size(), v);
    return negative ? -v : v;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// c is the sign of a comparison. '#' means not equal, 'l' means less or equal, and any other
// letter ('g') means greater or equal.
bool Compare(char op, int c) {
    switch (op) {
    case '=': return c == 0;
    case '#': return c != 0;
    case '<': return c < 0;
    case '>': return c > 0;
    case 'l': return c <= 0;
    default: return c >= 0;
    }
}

// The same letters are used on doubles directly, so any comparison with a NaN is false except '#'.
bool CompareReal(char op, double a, double b) {
    switch (op) {
    case '=': return a == b;
    case '#': return a != b;
    case '<': return a < b;
    case '>': return a > b;
    case 'l': return a <= b;
    default: return a >= b;
    }
}

} // namespace

std::string FormatInteger(Type, int64_t value) { return std::to_string(value); }

// Floats get 7 significant digits and other reals 15, and general format drops trailing zeros: a
// float 0.1, held as 0.100000001490116, prints as "0.1", while 1e20 prints as "1e+20".
std::string FormatReal(double v, Type type) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
    char buffer[64];
    const int digits = type == Type::Float ? 7 : 15;
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, digits);
    return std::string(buffer, r.ptr);
}

// globals_ is a Frame used only for its slot vectors, sized from the program's counts and shared
// by every unit.
Interpreter::Interpreter(const Program& program, const std::string& source, Machine& machine)
    : program_(program), source_(source), machine_(machine) {
    globals_.integers.resize(program.integers);
    globals_.floats.resize(program.floats);
    globals_.strings.resize(program.strings);
    globals_.arrays.resize(program.arrays);
}

Interpreter::~Interpreter() = default;

// Frees the strings that functions returned and nobody took, but only those the machine still
// reports as host strings.
void Interpreter::releaseHandedOut() {
    for (char* text : handedOut_)
        if (machine_.isHostString(text)) machine_.freeHostString(text);
    handedOut_.clear();
}

// run indexes these vectors by slot, so a frame must be prepared for its unit before its code
// runs.
void Interpreter::prepare(Frame& f, const Unit& unit) const {
    f.unit = &unit;
    f.integers.resize(unit.integers);
    f.floats.resize(unit.floats);
    f.strings.resize(unit.strings);
    f.arrays.resize(unit.arrays);
    f.loops.resize(unit.loops);
}

// The statement index is clamped to the last statement so that any frame reports a line; a unit
// without code reports its own position.
int Interpreter::line(const Frame& f) const {
    const std::vector<Stmt>& code = f.unit->code;
    if (code.empty()) return LineOf(source_, f.unit->position);
    const size_t i = std::min(static_cast<size_t>(f.statement), code.size() - 1);
    return LineOf(source_, code[i].position);
}

// Only the first stop records its code. Each call throws, so nothing after it in the statement
// runs.
void Interpreter::stop(int code) {
    if (!stopping_) {
        stopping_ = true;
        exitCode_ = code;
    }
    throw Unwind{};
}

// An error during an unwinding that is already under way shows nothing, so only the first error is
// reported.
void Interpreter::error(const Frame& f, const std::string& message) {
    if (!stopping_) machine_.showError(line(f), message);
    stop(1);
}

// A stop that happened during the call, such as an error in a nested script FUNCTION, is passed
// on. Otherwise a nonzero host error is shown at the current line and ends the run with 1.
void Interpreter::afterCall(const Frame& f) {
    if (stopping_) throw Unwind{};
    if (machine_.hostError() != 0) {
        machine_.showHostError(line(f));
        stop(1);
    }
}

// Unit 0 is the main program. Unwind is how both END and errors arrive here, and other library
// exceptions are reported by failed.
int Interpreter::runMain() {
    try {
        Frame f;
        prepare(f, program_.units[0]);
        run(f);
    } catch (const Unwind&) {
    } catch (const std::exception& e) {
        failed(e);
    }
    return exitCode_;
}

// What the library threw (no memory for a string or an array): the run ends there.
void Interpreter::failed(const std::exception& e) {
    if (!stopping_)
        machine_.showError(0, dynamic_cast<const std::bad_alloc*>(&e) ? "Not enough memory" : std::string(e.what()));
    stopping_ = true;
    exitCode_ = 1;
}

// The machine calls this when compiled code calls a script FUNCTION. out is cleared first so that
// a stopped run gives empty registers. Parameters are placed by suffix, each type counting its own
// slots: for F(a, b$, c), a goes to integer slot 0, b$ to string slot 0 and c to integer slot 1,
// and null text becomes "". No exception leaves this method back into the machine.
void Interpreter::runFunction(int32_t unit, const Arg* args, uintptr_t framePointer, const void* callSite,
                              Registers& out) {
    out = Registers{};
    if (stopping_) return;
    try {
        Frame f;
        prepare(f, program_.units[unit]);
        f.framePointer = framePointer;
        f.callSite = callSite;
        const Unit& u = *f.unit;
        if (machine_.stackLow())
            error(f, "Stack overflow: too many FUNCTION calls inside each other (calling " + u.name + ")");
        int32_t integers = 0, floats = 0, strings = 0;
        for (size_t i = 0; i < u.parameters.size(); ++i) {
            switch (SuffixType(u.parameters[i])) {
            case Type::String: f.strings[strings++] = args[i].text ? args[i].text : ""; break;
            case Type::Float: f.floats[floats++] = static_cast<float>(args[i].real); break;
            default: f.integers[integers++] = static_cast<int32_t>(args[i].integer); break;
            }
        }
        run(f);
        out = f.result;
    } catch (const Unwind&) {
        out = Registers{};
    } catch (const std::exception& e) {
        failed(e);
        out = Registers{};
    }
}

// ---- Statements ----

void Interpreter::run(Frame& f) {
    // Growth failures anywhere in the statements become script errors reported at this frame's
    // current line.
    try {
        steps(f);
    } catch (const std::bad_alloc&) {
        error(f, "Not enough memory");
    } catch (const std::length_error&) {
        error(f, "String too long");
    }
}

// pc indexes the unit's code, and every jump target is a statement index. f.statement follows pc
// so that errors and line() report the statement being run.
void Interpreter::steps(Frame& f) {
    const std::vector<Stmt>& code = f.unit->code;
    const int32_t n = static_cast<int32_t>(code.size());
    int32_t pc = 0;
    while (pc < n) {
        const Stmt& st = code[pc];
        f.statement = pc;
        switch (st.kind) {
        case Stmt::Nothing: ++pc; break;
        case Stmt::Print:
            print(st, f);
            ++pc;
            break;
        case Stmt::Assign:
            assign(st, f);
            ++pc;
            break;
        case Stmt::Command:
            invoke(*st.form, st.args, f, nullptr);
            ++pc;
            break;
        case Stmt::CallFunction: {
            const Expr& call = *st.args[0];
            Registers r = callFunction(call, f);
            if (call.type == Type::String) take(r.text, f, program_.units[call.slot].name);
            ++pc;
            break;
        }
        case Stmt::Dim:
            dim(st, f);
            ++pc;
            break;
        // A false condition jumps to st.jump, and a true one falls through to the next statement.
        case Stmt::JumpIfFalse: pc = truth(*st.args[0], f) ? pc + 1 : st.jump; break;
        case Stmt::Jump: pc = st.jump; break;
        // The limit and step are evaluated once, here, and kept in the loop's slot. The body is
        // skipped at once when the start is already past the limit: FOR i = 5 TO 1 jumps straight
        // to st.jump. A step of 0 counts as upward.
        case Stmt::ForStart: {
            const Expr& v = *st.target;
            Loop& loop = f.loops[st.loop];
            bool done;
            if (v.type == Type::Float) {
                const double from = real(*st.args[0], f), to = real(*st.args[1], f);
                const double step = st.args.size() > 2 ? real(*st.args[2], f) : 1.0;
                (v.global ? globals_ : f).floats[v.slot] = static_cast<float>(from);
                loop.realLimit = to;
                loop.realStep = step;
                done = step >= 0 ? from > to : from < to;
            } else {
                const int64_t from = integer(*st.args[0], f), to = integer(*st.args[1], f);
                const int64_t step = st.args.size() > 2 ? integer(*st.args[2], f) : 1;
                (v.global ? globals_ : f).integers[v.slot] = static_cast<int32_t>(from);
                loop.limit = to;
                loop.step = step;
                done = step >= 0 ? from > to : from < to;
            }
            pc = done ? st.jump : pc + 1;
            break;
        }
        case Stmt::ForNext: {
            const Expr& v = *st.target;
            const Loop& loop = f.loops[st.loop];
            bool again;
            if (v.type == Type::Float) {
                float& x = (v.global ? globals_ : f).floats[v.slot];
                // The sum is narrowed before it is compared, so the test sees the value the
                // variable actually holds.
                x = NarrowFloat(double(x) + loop.realStep);
                again = loop.realStep >= 0 ? x <= loop.realLimit : x >= loop.realLimit;
            } else {
                int32_t& x = (v.global ? globals_ : f).integers[v.slot];
                // In 64 bits, so that a loop up to the largest integer still ends.
                const int64_t next = int64_t{x} + loop.step;
                // For FOR i = 2147483646 TO 2147483647, next reaches 2147483648, which is above
                // the limit, so the loop ends even though x wraps to -2147483648.
                x = static_cast<int32_t>(static_cast<uint32_t>(next));
                again = loop.step >= 0 ? next <= loop.limit : next >= loop.limit;
            }
            // When the loop goes on, st.jump leads back into the body; when it is done, execution
            // falls through past the NEXT.
            pc = again ? st.jump : pc + 1;
            break;
        }
        // The return point is the statement after the GOSUB. The stack belongs to the frame, so a
        // RETURN inside a FUNCTION cannot reach a GOSUB made by its caller.
        case Stmt::Gosub:
            if (f.gosubs.size() >= MaxGosubs) error(f, "GOSUB nested too deeply: a RETURN is missing");
            f.gosubs.push_back(pc + 1);
            pc = st.jump;
            break;
        case Stmt::Return:
            if (f.gosubs.empty()) error(f, "RETURN without GOSUB");
            pc = f.gosubs.back();
            f.gosubs.pop_back();
            break;
        // stop always throws, so this case never falls into the next one.
        case Stmt::End: stop(0);
        // A bare return, or running off the end of the code, leaves f.result as it is. A String
        // result is copied into a host string that is recorded in handedOut_, with its pointer in
        // eax. Integral results fill edx:eax, so -1 gives 0xFFFFFFFF in both.
        case Stmt::FunctionReturn: {
            if (st.args.empty()) return;
            const Expr& value = *st.args[0];
            Registers& r = f.result;
            switch (f.unit->result) {
            case Type::String: {
                const std::string text = string(value, f);
                r.text = machine_.makeHostString(text);
                if (r.text) handedOut_.insert(r.text);
                r.eax = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.text));
                break;
            }
            case Type::Float: r.eax = FloatBits(static_cast<float>(real(value, f))); break;
            case Type::DoubleFloat:
                r.st0 = real(value, f);
                r.st0Loaded = true;
                break;
            default: {
                const int64_t v = integer(value, f);
                r.eax = static_cast<uint32_t>(v);
                r.edx = static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32);
                break;
            }
            }
            return;
        }
        }
    }
}

// As the host prints: each item once it is evaluated (so an item that moves the text
// cursor, or prints itself, acts between the items around it), the line break with the last.
void Interpreter::print(const Stmt& st, Frame& f) {
    // With no items, only the newline flag reaches the machine.
    if (st.args.empty()) {
        machine_.print(nullptr, st.newline);
        return;
    }
    for (size_t i = 0; i < st.args.size(); ++i) {
        const std::string text = format(*st.args[i], f);
        machine_.print(text.c_str(), st.newline && i + 1 == st.args.size());
    }
}

// The formatting is chosen by the expression's static type, not by its value.
std::string Interpreter::format(const Expr& e, Frame& f) {
    if (e.type == Type::String) return string(e, f);
    if (IsReal(e.type)) return FormatReal(real(e, f), e.type);
    return FormatInteger(e.type, integer(e, f));
}

// Callers pass the value that matches the target's type, and the other value is ignored.
void Interpreter::setNumber(const Expr& t, Frame& f, int64_t integerValue, double realValue) {
    Frame& where = t.global ? globals_ : f;
    if (t.kind == Expr::Variable) {
        if (t.type == Type::Float) where.floats[t.slot] = static_cast<float>(realValue);
        else where.integers[t.slot] = static_cast<int32_t>(integerValue);
        return;
    }
    Array* a;
    const size_t i = element(t, f, a);
    if (t.type == Type::Float) a->floats[i] = static_cast<float>(realValue);
    else a->integers[i] = static_cast<int32_t>(integerValue);
}

// The value is evaluated before the target's element index, so in A$(i) = F$() the call runs
// first.
void Interpreter::assign(const Stmt& st, Frame& f) {
    const Expr& t = *st.target;
    const Expr& v = *st.args[0];
    if (t.type == Type::String) {
        std::string value;
        if (v.kind == Expr::Call && v.form->builtin < 0 && t.kind == Expr::Variable) {
            // The variable's string is the old string the export releases, as in
            // compiled code.
            const std::string& old = (t.global ? globals_ : f).strings[t.slot];
            Registers r = callExport(v, f, &old);
            value = take(r.text, f, v.name);
        } else {
            value = string(v, f);
        }
        if (t.kind == Expr::Variable) {
            (t.global ? globals_ : f).strings[t.slot] = std::move(value);
        } else {
            Array* a;
            const size_t i = element(t, f, a);
            a->strings[i] = std::move(value);
        }
        return;
    }
    // real or integer runs as an argument, before setNumber computes any element index.
    if (t.type == Type::Float) setNumber(t, f, 0, real(v, f));
    else setNumber(t, f, integer(v, f), 0);
}

Array& Interpreter::array(const Expr& e, Frame& f) { return e.global ? globals_.arrays[e.slot] : f.arrays[e.slot]; }

// The index is row-major over up to three dimensions: with sizes {3, 4}, the element (2, 1) is 2 *
// 4 + 1 = 9.
size_t Interpreter::element(const Expr& e, Frame& f, Array*& a) {
    int64_t at[3];
    const size_t n = e.args.size();
    // The indexes first: computing one may DIM the array anew.
    for (size_t d = 0; d < n; ++d) at[d] = integer(*e.args[d], f);
    Array& arr = array(e, f);
    if (arr.type == Type::None) error(f, "Array " + e.name + "() is used before its DIM");
    if (static_cast<int32_t>(n) != arr.dimensions)
        error(f, "Array " + e.name + "() has " + std::to_string(arr.dimensions) + " dimension" +
                     (arr.dimensions == 1 ? "" : "s") + ", not " + std::to_string(n));
    size_t index = 0;
    for (size_t d = 0; d < n; ++d) {
        if (at[d] < 0 || at[d] >= arr.size[d])
            error(f, "Array index " + std::to_string(at[d]) + (n > 1 ? " in dimension " + std::to_string(d + 1) : "") +
                         " of " + e.name + "() is outside 0 to " + std::to_string(arr.size[d] - 1));
        index = index * static_cast<size_t>(arr.size[d]) + static_cast<size_t>(at[d]);
    }
    a = &arr;
    return index;
}

// Each bound is the last index, so DIM A(9) makes 10 elements. Dimensions that are not given keep
// size 1, so the copy loops below work for fewer than three. Because total is checked after each
// factor and no size exceeds MaxElements, the product stays within int64.
void Interpreter::dim(const Stmt& st, Frame& f) {
    const Expr& t = *st.target;
    const size_t n = t.args.size();
    int32_t size[3] = {1, 1, 1};
    int64_t total = 1;
    for (size_t d = 0; d < n; ++d) {
        const int64_t last = integer(*t.args[d], f);
        if (last < 0) error(f, "DIM " + t.name + "(): a size cannot be negative (" + std::to_string(last) + ")");
        if (last >= MaxElements) error(f, "DIM " + t.name + "(): too many elements");
        size[d] = static_cast<int32_t>(last + 1);
        total *= size[d];
        if (total > MaxElements) error(f, "DIM " + t.name + "(): too many elements");
    }
    Array& old = array(t, f);
    Array fresh;
    fresh.type = t.type;
    fresh.dimensions = static_cast<int32_t>(n);
    std::copy(size, size + 3, fresh.size);
    try {
        switch (t.type) {
        case Type::String: fresh.strings.resize(static_cast<size_t>(total)); break;
        case Type::Float: fresh.floats.resize(static_cast<size_t>(total)); break;
        default: fresh.integers.resize(static_cast<size_t>(total)); break;
        }
        // DIM of an array that exists keeps the elements whose indexes are still there.
        if (old.type != Type::None && old.dimensions == fresh.dimensions) {
            const int32_t a = std::min(old.size[0], size[0]), b = std::min(old.size[1], size[1]),
                          c = std::min(old.size[2], size[2]);
            for (int32_t i = 0; i < a; ++i)
                for (int32_t j = 0; j < b; ++j)
                    for (int32_t k = 0; k < c; ++k) {
                        // Each index is computed with its own array's sizes, because the row
                        // lengths differ between the old shape and the new one.
                        const size_t from = (size_t(i) * old.size[1] + j) * old.size[2] + k;
                        const size_t to = (size_t(i) * size[1] + j) * size[2] + k;
                        switch (t.type) {
                        case Type::String: fresh.strings[to] = std::move(old.strings[from]); break;
                        case Type::Float: fresh.floats[to] = old.floats[from]; break;
                        default: fresh.integers[to] = old.integers[from]; break;
                        }
                    }
        }
    } catch (const std::bad_alloc&) {
        error(f, "DIM " + t.name + "(): not enough memory for " + std::to_string(total) + " elements");
    }
    // The old array is replaced only here, after everything else succeeded, so a failed DIM stops
    // the run with the old contents still in place.
    old = std::move(fresh);
}

// ---- Calls ----

void Interpreter::argument(const Expr& e, char letter, Frame& f, Arg& arg, std::vector<std::string>& keep,
                           size_t count) {
    arg.integer = 0;
    arg.real = 0;
    arg.text = nullptr;
    if (letter == 'X') letter = e.type == Type::Any ? 'D' : LetterOf(e.type);
    arg.letter = letter;
    switch (letter) {
    case 'F':
    case 'O': arg.real = real(e, f); break;
    case 'S':
        if (e.kind == Expr::Text) {
            arg.text = e.name.empty() ? nullptr : e.name.c_str();
        } else if (e.kind == Expr::Variable) {
            // The variable's own text, as compiled code passes it.
            const std::string& text = (e.global ? globals_ : f).strings[e.slot];
            arg.text = text.empty() ? nullptr : text.c_str();
        } else {
            // Kept until the call returns; never moved, as the room is made at once.
            if (keep.empty()) keep.reserve(count);
            keep.push_back(string(e, f));
            arg.text = keep.back().empty() ? nullptr : keep.back().c_str();
        }
        break;
    default: arg.integer = integer(e, f); break;
    }
}

Registers Interpreter::callExport(const Expr& e, Frame& f, const std::string* oldValue) {
    return invoke(*e.form, e.args, f, oldValue);
}

// All arguments are evaluated before the call. The old string is copied into a host string only
// when it is non-empty. If the run stops after the call, a string result is freed before
// unwinding, since export results are never recorded in handedOut_.
Registers Interpreter::invoke(const Signature& form, const std::vector<ExprPtr>& list, Frame& f,
                              const std::string* oldValue) {
    const size_t n = list.size();
    ArgBuffer args(n);
    std::vector<std::string> keep;
    for (size_t i = 0; i < n; ++i) argument(*list[i], form.parameters[i], f, args.data()[i], keep, n);
    char* old = oldValue && !oldValue->empty() ? machine_.makeHostString(*oldValue) : nullptr;
    Registers r;
    machine_.callExport(form, args.data(), n, old, f, r);
    try {
        afterCall(f);
    } catch (const Unwind&) {
        if (form.result == 'S' && r.text && machine_.isHostString(r.text)) machine_.freeHostString(r.text);
        throw;
    }
    return r;
}

// The parameter letters come from the FUNCTION's parameter suffixes, which is the same rule
// runFunction uses to read them. When unwinding, a string result is removed from handedOut_ and
// freed.
Registers Interpreter::callFunction(const Expr& e, Frame& f) {
    const Unit& u = program_.units[e.slot];
    const size_t n = e.args.size();
    ArgBuffer args(n);
    std::vector<std::string> keep;
    for (size_t i = 0; i < n; ++i)
        argument(*e.args[i], LetterOf(SuffixType(u.parameters[i])), f, args.data()[i], keep, n);
    Registers r;
    machine_.callFunction(e.slot, args.data(), n, f, r);
    try {
        afterCall(f);
    } catch (const Unwind&) {
        if (u.result == Type::String && r.text && machine_.isHostString(r.text)) {
            handedOut_.erase(r.text);
            machine_.freeHostString(r.text);
        }
        throw;
    }
    return r;
}

// A string result: copied, and the host string released.
std::string Interpreter::take(char* text, const Frame& f, const std::string& source) {
    if (!text) return "";
    if (!machine_.isHostString(text)) error(f, source + " gave a string that is not a live host string");
    std::string s = text;
    handedOut_.erase(text);
    machine_.freeHostString(text);
    return s;
}

// ---- Evaluation ----

bool Interpreter::truth(const Expr& e, Frame& f) {
    // Real expressions are tested as doubles, so 0.5 is true rather than truncated to 0.
    if (IsReal(e.type)) return real(e, f) != 0;
    return integer(e, f) != 0;
}

int64_t Interpreter::integer(const Expr& e, Frame& f) {
    switch (e.kind) {
    case Expr::Number: return e.integer;
    case Expr::Variable: return (e.global ? globals_ : f).integers[e.slot];
    case Expr::Element: {
        Array* a;
        const size_t i = element(e, f, a);
        return a->integers[i];
    }
    case Expr::Call:
        if (e.form->builtin >= 0) return builtinInteger(e, f);
        return IntegerOf(callExport(e, f), e.type);
    case Expr::ScriptCall: return IntegerOf(callFunction(e, f), e.type);
    case Expr::Unary:
        // '!' is logical NOT. Negation runs in unsigned arithmetic and is then normalized, so
        // -(-2147483648) as an Integer stays -2147483648.
        if (e.op == '!') return truth(*e.args[0], f) ? 0 : 1;
        return Normalize(e.type, static_cast<int64_t>(0 - static_cast<uint64_t>(integer(*e.args[0], f))));
    case Expr::Binary: {
        const Expr& l = *e.args[0];
        const Expr& r = *e.args[1];
        switch (e.op) {
        case '&': {
            // Both sides are always evaluated, left first, with no short-circuit, so calls on the
            // right run even when the left already decides the result.
            const bool a = truth(l, f);
            return (truth(r, f) && a) ? 1 : 0;
        }
        case '|': {
            const bool a = truth(l, f);
            return (truth(r, f) || a) ? 1 : 0;
        }
        case '=':
        case '#':
        case '<':
        case '>':
        case 'l':
        case 'g':
            // Strings compare bytewise with std::string::compare: "a" < "b", and "ab" > "a".
            if (l.type == Type::String) {
                const std::string a = string(l, f);
                return Compare(e.op, a.compare(string(r, f))) ? 1 : 0;
            }
            if (IsReal(l.type)) {
                const double a = real(l, f);
                return CompareReal(e.op, a, real(r, f)) ? 1 : 0;
            } else {
                const int64_t a = integer(l, f), b = integer(r, f);
                return Compare(e.op, a < b ? -1 : a > b ? 1 : 0) ? 1 : 0;
            }
        default: break;
        }
        // Arithmetic runs in uint64 so that overflow wraps without undefined behaviour, and
        // Normalize then reduces the result to the expression's type.
        const int64_t a = integer(l, f), b = integer(r, f);
        const uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
        int64_t v = 0;
        switch (e.op) {
        case '+': v = static_cast<int64_t>(ua + ub); break;
        case '-': v = static_cast<int64_t>(ua - ub); break;
        case '*': v = static_cast<int64_t>(ua * ub); break;
        case '/':
            if (b == 0) error(f, "Division by zero");
            // Dividing by -1 is done as a negation so that INT64_MIN / -1 wraps; likewise, MOD -1
            // is always 0.
            v = b == -1 ? static_cast<int64_t>(0 - ua) : a / b;
            break;
        case '%':
            if (b == 0) error(f, "Division by zero (MOD 0)");
            v = b == -1 ? 0 : a % b;
            break;
        case '^': v = IntegerPower(a, b); break;
        }
        return Normalize(e.type, v);
    }
    case Expr::Convert: {
        const Expr& from = *e.args[0];
        // An Any-typed source is an export whose registers are read only now, as the target type.
        if (from.type == Type::Any) return IntegerOf(callExport(from, f), e.type);
        if (IsReal(from.type)) return RealToInteger(real(from, f), e.type);
        return Normalize(e.type, integer(from, f));
    }
    default: return 0;
    }
}

double Interpreter::real(const Expr& e, Frame& f) {
    switch (e.kind) {
    case Expr::Real: return e.real;
    case Expr::Variable: return (e.global ? globals_ : f).floats[e.slot];
    case Expr::Element: {
        Array* a;
        const size_t i = element(e, f, a);
        return a->floats[i];
    }
    case Expr::Call:
        if (e.form->builtin >= 0) return builtinReal(e, f);
        return RealOf(callExport(e, f), e.type);
    case Expr::ScriptCall: return RealOf(callFunction(e, f), e.type);
    // Unary in the real domain is only negation.
    case Expr::Unary: return -real(*e.args[0], f);
    case Expr::Binary: {
        const double a = real(*e.args[0], f), b = real(*e.args[1], f);
        double v = 0;
        switch (e.op) {
        case '+': v = a + b; break;
        case '-': v = a - b; break;
        case '*': v = a * b; break;
        // Unlike integer division, a real division by zero stops nothing: it gives an infinity or
        // NaN. fmod takes the sign of a.
        case '/': v = a / b; break;
        case '%': v = std::fmod(a, b); break;
        case '^': v = std::pow(a, b); break;
        }
        return Round(e.type, v);
    }
    case Expr::Convert: {
        const Expr& from = *e.args[0];
        if (from.type == Type::Any) return RealOf(callExport(from, f), e.type);
        if (IsReal(from.type)) return Round(e.type, real(from, f));
        return Round(e.type, static_cast<double>(integer(from, f)));
    }
    default: return 0;
    }
}

std::string Interpreter::string(const Expr& e, Frame& f) {
    switch (e.kind) {
    case Expr::Text: return e.name;
    case Expr::Variable: return (e.global ? globals_ : f).strings[e.slot];
    case Expr::Element: {
        Array* a;
        const size_t i = element(e, f, a);
        return a->strings[i];
    }
    case Expr::Call:
        if (e.form->builtin >= 0) return builtinString(e, f);
        return take(callExport(e, f).text, f, e.name);
    case Expr::ScriptCall: return take(callFunction(e, f).text, f, program_.units[e.slot].name);
    case Expr::Binary: {
        // The only binary string operator is concatenation, and the left side is evaluated first.
        std::string a = string(*e.args[0], f);
        return a += string(*e.args[1], f);
    }
    case Expr::Convert: {
        const Expr& from = *e.args[0];
        // A conversion to string can only come from an Any-typed export, whose eax is taken as
        // host text.
        return take(callExport(from, f).text, f, from.name);
    }
    default: return "";
    }
}

// ---- Built-in functions ----

int64_t Interpreter::builtinInteger(const Expr& e, Frame& f) {
    // TIMER takes no argument, so it is handled before args.front() is read.
    if (BuiltinOf(*e.form) == Builtin::Timer) return static_cast<int32_t>(machine_.milliseconds());
    const Expr& a = *e.args.front();
    switch (BuiltinOf(*e.form)) {
    case Builtin::Len: return static_cast<int32_t>(string(a, f).size());
    case Builtin::Asc: {
        const std::string s = string(a, f);
        return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
    }
    case Builtin::Int:
        // An integral argument passes straight through; a real one is truncated towards zero into
        // Integer range.
        if (!IsReal(a.type)) return integer(a, f);
        return RealToInteger(real(a, f), Type::Integer);
    case Builtin::Abs: {
        const int64_t v = integer(a, f);
        // Negation runs in unsigned arithmetic, so ABS(-2147483648) as an Integer stays
        // -2147483648.
        return Normalize(e.type, v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v);
    }
    case Builtin::Rnd: {
        const int64_t range = integer(a, f);
        // random_ is stepped by three shift-and-xor operations, even when range is 0 or less, and
        // is then scaled into 0 to range by a multiply and shift: with range 9 and random_
        // 0x80000000, 10 * 2^31 >> 32 = 5.
        random_ ^= random_ << 13;
        random_ ^= random_ >> 17;
        random_ ^= random_ << 5;
        return range <= 0 ? 0 : static_cast<int64_t>((uint64_t{random_} * uint64_t(range + 1)) >> 32);
    }
    default: return 0;
    }
}

double Interpreter::builtinReal(const Expr& e, Frame& f) {
    const Expr& a = *e.args.front();
    switch (BuiltinOf(*e.form)) {
    // VAL reads only the number the text begins with, so VAL("12abc") is 12, and text without a
    // leading number is 0.
    case Builtin::Val: return ParseNumber(string(a, f));
    case Builtin::Abs: return std::fabs(real(a, f));
    default: return 0;
    }
}

std::string Interpreter::builtinString(const Expr& e, Frame& f) {
    const Expr& a = *e.args.front();
    switch (BuiltinOf(*e.form)) {
    case Builtin::Str: return format(a, f);
    case Builtin::Chr: {
        // Only the low byte is used, so CHR$(321) is "A", and byte 0 gives an empty string.
        const char c = static_cast<char>(integer(a, f) & 0xFF);
        return c ? std::string(1, c) : std::string();
    }
    case Builtin::Left:
    case Builtin::Right: {
        std::string s = string(a, f);
        const int64_t n = integer(*e.args[1], f);
        // A count of 0 or less gives "", and a count at or beyond the length gives the whole
        // string: RIGHT$("hello", 2) is "lo", and LEFT$("hi", 5) is "hi".
        if (n <= 0) return "";
        if (static_cast<uint64_t>(n) >= s.size()) return s;
        return BuiltinOf(*e.form) == Builtin::Left ? s.substr(0, static_cast<size_t>(n))
                                                   : s.substr(s.size() - static_cast<size_t>(n));
    }
    case Builtin::Upper: return Upper(string(a, f));
    case Builtin::Lower: return Lower(string(a, f));
    default: return "";
    }
}

} // namespace Runner
