/*
 * Type-checks a parsed Program against the catalogue of host commands and functions, and assigns
 * storage slots. Compile runs the Compiler's passes in a fixed order. Script function names are
 * indexed and checked first, then global and array names are gathered. Next each function's result
 * type is inferred over repeated rounds, and only then is each unit compiled in its own Scope, so
 * every call already sees every function's result type. Compiling resolves variables and arrays to
 * slots for each type, types each expression, folds or wraps conversions and picks the catalogue
 * Signature for each call. Any error leaves as a SourceError thrown by fail.
 */
#include "compiler.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

namespace Runner {

// The parser's view of the catalogue: only the command and function names, without their
// signatures.
Names Catalogue::names() const {
    Names n;
    for (const auto& entry : commands) n.commands.insert(entry.first);
    for (const auto& entry : functions) n.functions.insert(entry.first);
    return n;
}

namespace {

std::string Article(Type type) {
    const char* name = TypeName(type);
    // Puts "an " before a type name that starts with a or i and "a " before any other, for error
    // messages.
    return std::string(name[0] == 'a' || name[0] == 'i' ? "an " : "a ") + name;
}

Type SuffixType(const std::string& name) {
    // An empty name counts as Integer; otherwise a last character of $ or # picks String or Float.
    const char last = name.empty() ? 0 : name.back();
    return last == '$' ? Type::String : last == '#' ? Type::Float : Type::Integer;
}

Type LiteralType(const Expr& e) {
    // Reals within FLT_MAX are Float and larger ones DoubleFloat. Integers take the narrowest fit:
    // -5 is Integer, 3000000000 is Dword and 5000000000 is DoubleInteger.
    if (e.kind == Expr::Real) return std::fabs(e.real) <= FLT_MAX ? Type::Float : Type::DoubleFloat;
    if (e.integer >= INT32_MIN && e.integer <= INT32_MAX) return Type::Integer;
    if (e.integer >= 0 && e.integer <= int64_t{UINT32_MAX}) return Type::Dword;
    return Type::DoubleInteger;
}

// The type two numbers are computed in: real beats integral, wider beats narrower.
Type Promote(Type a, Type b) {
    // Any counts as Integer. Example: Float with DoubleInteger gives DoubleFloat, and Dword with
    // Integer gives Dword.
    if (a == Type::Any) a = Type::Integer;
    if (b == Type::Any) b = Type::Integer;
    if (a == Type::DoubleFloat || b == Type::DoubleFloat) return Type::DoubleFloat;
    if (a == Type::Float || b == Type::Float)
        return a == Type::DoubleInteger || b == Type::DoubleInteger ? Type::DoubleFloat : Type::Float;
    if (a == Type::DoubleInteger || b == Type::DoubleInteger) return Type::DoubleInteger;
    if (a == Type::Dword || b == Type::Dword) return Type::Dword;
    return Type::Integer;
}

const char* OperatorName(char op) {
    // Maps the parser's one-character operator codes back to their source spelling for messages.
    // Unknown codes give "?".
    switch (op) {
    case '+': return "+";
    case '-': return "-";
    case '*': return "*";
    case '/': return "/";
    case '^': return "^";
    case '%': return "MOD";
    case '=': return "=";
    case '#': return "<>";
    case '<': return "<";
    case '>': return ">";
    case 'l': return "<=";
    case 'g': return ">=";
    case '&': return "AND";
    case '|': return "OR";
    case '!': return "NOT";
    }
    return "?";
}

bool IsComparison(char op) { return op == '=' || op == '#' || op == '<' || op == '>' || op == 'l' || op == 'g'; }

std::string ConstantText(const Expr& e) {
    if (e.kind == Expr::Number) return std::to_string(e.integer);
    char buffer[32];
    // Reals print with %g, so 1e40 shows as 1e+40.
    std::snprintf(buffer, sizeof buffer, "%g", e.real);
    return buffer;
}

// One unit's names while it is compiled.
struct Scope {
    // Valid only while unit() compiles this unit; scope_ points at it during that time.
    Unit& unit;
    std::map<std::string, int32_t> variables;  // local variable -> slot
    std::set<std::string> declaredLocal;       // parameters and LOCAL variables
    std::map<std::string, int32_t> arrays;     // LOCAL DIM arrays -> slot
};

class Compiler {
public:
    Compiler(Program& program, const Catalogue& catalogue) : p_(program), catalogue_(catalogue) {}

    // Order matters. functions() fills functionIndex_, which arrays() and infer read, and
    // resultTypes() must finish before unit() types calls to script functions.
    void run() {
        functions();
        // Names the parser recorded as global. variable() treats a name as global only when it is
        // here and is not declared local in the current unit.
        for (const auto& [name, position] : p_.globals) declaredGlobal_.insert(name);
        arrays();
        resultTypes();
        for (size_t i = 0; i < p_.units.size(); ++i) unit(p_.units[i]);
    }

private:
    Program& p_;
    const Catalogue& catalogue_;
    std::map<std::string, int32_t> functionIndex_;  // lower case name -> unit
    std::set<std::string> declaredGlobal_;
    // Global variable -> slot, shared by all units.
    std::map<std::string, int32_t> globalVariables_;
    // Global DIM arrays -> slot, in the order of their first DIM.
    std::map<std::string, int32_t> globalArrays_;
    std::map<std::string, int32_t> localArrayNames_;  // for inference only: any unit's LOCAL DIM
    Scope* scope_ = nullptr;

    // Every compile error leaves through this throw, which ends the whole run.
    [[noreturn]] static void fail(int32_t position, const std::string& message) { throw SourceError{position, message}; }

    static std::string Lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    static std::string Upper(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    void functions() {
        // Unit 0, the main program, is skipped. A clash with a command is tested in upper case and
        // a duplicate in lower case, so MyFunc and MYFUNC count as the same function.
        for (size_t i = 1; i < p_.units.size(); ++i) {
            const Unit& u = p_.units[i];
            const std::string upper = Upper(u.name);
            if (catalogue_.functions.count(upper) || catalogue_.commands.count(upper))
                fail(u.position, "FUNCTION " + u.name + " has the name of a command");
            if (!functionIndex_.emplace(Lower(u.name), static_cast<int32_t>(i)).second)
                fail(u.position, "FUNCTION " + u.name + " is defined twice");
            if (u.parameters.size() > MaxArguments)
                fail(u.position, "FUNCTION " + u.name + " has more than " + std::to_string(MaxArguments) + " parameters");
        }
    }

    void arrays() {
        for (Unit& u : p_.units)
            for (const Stmt& st : u.code) {
                if (st.kind != Stmt::Dim) continue;
                const std::string& name = st.target->name;
                if (st.local) {
                    localArrayNames_.emplace(name, 0);
                } else if (globalArrays_.emplace(name, p_.arrays).second) {
                    p_.arrayNames.push_back(name);
                    ++p_.arrays;
                }
                if (functionIndex_.count(name))
                    fail(st.target->position, name + " is the name of a FUNCTION and cannot name an array");
            }
    }

    const Unit* functionNamed(const std::string& name) const {
        const auto it = functionIndex_.find(name);
        // Null when no script function has this key.
        return it == functionIndex_.end() ? nullptr : &p_.units[it->second];
    }

    std::vector<const Signature*> forms(const std::map<std::string, std::vector<Signature>>& table,
                                        const std::string& name) const {
        // Pointers into the catalogue's vectors, valid while the catalogue lives. The list is
        // empty for an unknown name.
        std::vector<const Signature*> list;
        const auto it = table.find(name);
        if (it != table.end())
            for (const Signature& s : it->second) list.push_back(&s);
        return list;
    }

    // ---- Result types of the script functions ----

    // An expression's type without compiling it, for the types of the functions, which
    // may call each other before their own types are known.
    Type infer(const Expr& e) const {
        switch (e.kind) {
        case Expr::Number:
        case Expr::Real: return LiteralType(e);
        case Expr::Text: return Type::String;
        case Expr::Variable: return SuffixType(e.name);
        case Expr::Index: {
            // An element takes its type from its suffix. A function call takes the function's
            // current result, or Integer while that result is None or no function has the name.
            if (globalArrays_.count(e.name) || localArrayNames_.count(e.name)) return SuffixType(e.name);
            const Unit* f = functionNamed(e.name);
            return f && f->result != Type::None ? f->result : Type::Integer;
        }
        case Expr::Call: {
            std::vector<Type> types;
            for (const ExprPtr& a : e.args) types.push_back(infer(*a));
            // Chooses the same way call() does, but from inferred argument types. With no matching
            // form the call counts as Integer.
            const Signature* form = ChooseForm(forms(catalogue_.functions, e.name), types);
            return form ? TypeOfLetter(form->result) : Type::Integer;
        }
        // NOT always gives Integer. Negation promotes its operand with Integer, so an Any operand
        // becomes Integer.
        case Expr::Unary: return e.op == '!' ? Type::Integer : Promote(infer(*e.args[0]), Type::Integer);
        case Expr::Binary: {
            const Type a = infer(*e.args[0]), b = infer(*e.args[1]);
            // Comparisons and AND/OR give Integer, and + with a string operand gives String. In
            // other arithmetic a string side is counted as Integer.
            if (IsComparison(e.op) || e.op == '&' || e.op == '|') return Type::Integer;
            if (e.op == '+' && (a == Type::String || b == Type::String)) return Type::String;
            return Promote(a == Type::String ? Type::Integer : a, b == Type::String ? Type::Integer : b);
        }
        // Other kinds keep the type already on the node.
        default: return e.type;
        }
    }

    static const Stmt* EndOf(const Unit& u) {
        // The unit's ENDFUNCTION is the first FunctionReturn marked isEnd; its value, if any,
        // fixes the function's type.
        for (const Stmt& st : u.code)
            if (st.kind == Stmt::FunctionReturn && st.isEnd) return &st;
        return nullptr;
    }

    void resultTypes() {
        // Functions calling each other settle in a few rounds; the bound stops a pair
        // whose types chase each other.
        for (size_t round = 0; round < p_.units.size() + 2; ++round) {
            bool changed = false;
            for (size_t i = 1; i < p_.units.size(); ++i) {
                Unit& u = p_.units[i];
                const Stmt* end = EndOf(u);
                Type t = end && !end->args.empty() ? infer(*end->args[0]) : Type::None;
                // An ENDFUNCTION value of type Any makes the function Integer.
                if (t == Type::Any) t = Type::Integer;
                if (t != u.result) {
                    u.result = t;
                    changed = true;
                }
            }
            if (!changed) break;
        }
    }

    // ---- Names ----

    int32_t& counter(Type type, bool global) {
        Unit& u = scope_->unit;
        // The counter a new variable of this type draws its slot from. String and Float have their
        // own counters and every other type shares the integer one; global counters live in the
        // Program, local ones in the unit.
        switch (type) {
        case Type::String: return global ? p_.strings : u.strings;
        case Type::Float: return global ? p_.floats : u.floats;
        default: return global ? p_.integers : u.integers;
        }
    }

    void variable(Expr& e) {
        e.type = SuffixType(e.name);
        // A parameter or LOCAL name shadows a global of the same name, and a name declared nowhere
        // is local.
        const bool global = !scope_->declaredLocal.count(e.name) && declaredGlobal_.count(e.name);
        auto& table = global ? globalVariables_ : scope_->variables;
        auto it = table.find(e.name);
        // A name's first use takes the counter's next value and later uses reuse it. Example:
        // local a, b#, c get integer slots 0 and 1 and float slot 0.
        if (it == table.end()) it = table.emplace(e.name, counter(e.type, global)++).first;
        e.slot = it->second;
        e.global = global;
    }

    // ---- Expressions ----

    using Mismatch = std::function<std::string(Type from)>;

    static Mismatch Expected(Type to) {
        // The common mismatch message: "expected a string" or "expected a number", followed by the
        // article and name of the type found.
        return [to](Type from) {
            return std::string("expected ") + (to == Type::String ? "a string" : "a number") + ", found " + Article(from);
        };
    }

    // e as a value of type `to`: constants are checked and converted now, other values
    // get a conversion. Strings and numbers do not convert into each other.
    ExprPtr convert(ExprPtr e, Type to, const Mismatch& mismatch) {
        const Type from = e->type;
        // A target of Any accepts every value, and a value of type Any passes the string/number
        // check for any target.
        if (from == to || to == Type::Any) return e;
        if ((from == Type::String) != (to == Type::String) && from != Type::Any) fail(e->position, mismatch(from));
        // Constants are rewritten in place, so no Convert node is left for them.
        if (e->kind == Expr::Number || e->kind == Expr::Real) {
            constant(*e, to);
            return e;
        }
        // Any other value is wrapped in a Convert node that carries the target type.
        auto c = std::make_unique<Expr>();
        c->kind = Expr::Convert;
        c->type = to;
        c->position = e->position;
        c->args.push_back(std::move(e));
        return c;
    }

    // A constant too large for its type is refused rather than wrapped.
    void constant(Expr& e, Type to) {
        const auto tooLarge = [&] { fail(e.position, "constant " + ConstantText(e) + " is too large for " + Article(to)); };
        // Integer constants become reals first. For Float the value is range-checked and then
        // rounded to single precision.
        if (IsReal(to)) {
            if (e.kind == Expr::Number) {
                e.kind = Expr::Real;
                e.real = static_cast<double>(e.integer);
            }
            if (to == Type::Float) {
                if (std::fabs(e.real) > FLT_MAX) tooLarge();
                e.real = static_cast<float>(e.real);
            }
        } else {
            if (e.kind == Expr::Real) {
                // Reals truncate toward zero, so 2.9 gives 2 and -2.9 gives -2. The negated range
                // test also sends NaN to tooLarge.
                const double t = std::trunc(e.real);
                if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) tooLarge();
                e.kind = Expr::Number;
                e.integer = static_cast<int64_t>(t);
            }
            if (to == Type::Integer && (e.integer < INT32_MIN || e.integer > INT32_MAX)) tooLarge();
            if (to == Type::Dword) {
                // Dword accepts -2147483648 to 4294967295 and stores negatives wrapped, so -1
                // becomes 4294967295. DoubleInteger has no check beyond the 64-bit range.
                if (e.integer < INT32_MIN || e.integer > int64_t{UINT32_MAX}) tooLarge();
                e.integer = static_cast<uint32_t>(e.integer);
            }
        }
        e.type = to;
    }

    void compile(ExprPtr& e, bool allowNone = false) {
        switch (e->kind) {
        case Expr::Number:
        case Expr::Real:
            e->type = LiteralType(*e);
            // Float literals are rounded to single precision now, so the node holds exactly the
            // Float value.
            if (e->type == Type::Float) e->real = static_cast<float>(e->real);
            return;
        case Expr::Text: e->type = Type::String; return;
        case Expr::Variable: variable(*e); return;
        // allowNone reaches only script calls, letting a statement call a function that gives no
        // value.
        case Expr::Index: index(*e, allowNone); return;
        case Expr::Call: call(*e); return;
        case Expr::Unary: unaryOperation(*e); return;
        case Expr::Binary: binaryOperation(*e); return;
        default: return;
        }
    }

    void index(Expr& e, bool allowNone) {
        const auto local = scope_->arrays.find(e.name);
        const auto global = globalArrays_.find(e.name);
        if (local != scope_->arrays.end() || global != globalArrays_.end()) {
            e.kind = Expr::Element;
            // A LOCAL array shadows a global one of the same name; global is true only when no
            // local array exists.
            e.global = local == scope_->arrays.end();
            e.slot = e.global ? global->second : local->second;
            e.type = SuffixType(e.name);
            if (e.args.empty() || e.args.size() > 3) fail(e.position, "an array element has one to three indexes");
            for (ExprPtr& a : e.args) {
                compile(a);
                a = convert(std::move(a), Type::Integer, [&](Type) { return "an index of " + e.name + "() must be a number"; });
            }
            return;
        }
        // Anything that is not an array must be a script function, called with exactly its
        // parameter count. Each argument is converted to the type its parameter's suffix names.
        const auto f = functionIndex_.find(e.name);
        if (f == functionIndex_.end()) fail(e.position, "unknown function or array: " + e.name);
        const Unit& u = p_.units[f->second];
        e.kind = Expr::ScriptCall;
        e.slot = f->second;
        e.type = u.result;
        if (e.type == Type::None && !allowNone)
            fail(e.position, "FUNCTION " + u.name + " gives no value (its ENDFUNCTION has none)");
        if (e.args.size() != u.parameters.size())
            fail(e.position, "FUNCTION " + u.name + " takes " + std::to_string(u.parameters.size()) + " argument" +
                                 (u.parameters.size() == 1 ? "" : "s") + ", not " + std::to_string(e.args.size()));
        for (size_t i = 0; i < e.args.size(); ++i) {
            compile(e.args[i]);
            const std::string& param = u.parameters[i];
            e.args[i] = convert(std::move(e.args[i]), SuffixType(param), [&](Type from) {
                return "argument " + std::to_string(i + 1) + " of " + u.name + " is " + param + ", not " + Article(from);
            });
        }
    }

    void arguments(Expr& e, std::vector<ExprPtr>& args, const Signature& form) {
        for (size_t i = 0; i < args.size(); ++i) {
            const char letter = form.parameters[i];
            // Each argument is converted to the type of its parameter letter in the chosen form.
            args[i] = convert(std::move(args[i]), TypeOfLetter(letter), [&](Type from) {
                return "argument " + std::to_string(i + 1) + " of " + Describe(form) + " cannot be " + Article(from);
            });
        }
        (void)e;
    }

    const Signature* choose(const std::map<std::string, std::vector<Signature>>& table, const std::string& name,
                            std::vector<ExprPtr>& args, int32_t position) {
        // More than MaxArguments fails before anything is compiled. The arguments are then
        // compiled so that their types drive ChooseForm, and when no form matches, the message is
        // built from the name, the types and the candidate forms.
        if (args.size() > MaxArguments)
            fail(position, name + " is given more than " + std::to_string(MaxArguments) + " arguments");
        std::vector<Type> types;
        for (ExprPtr& a : args) {
            compile(a);
            types.push_back(a->type);
        }
        const std::vector<const Signature*> list = forms(table, name);
        const Signature* form = ChooseForm(list, types);
        if (!form) fail(position, NoFormMessage(name, types, list));
        return form;
    }

    void call(Expr& e) {
        e.form = choose(catalogue_.functions, e.name, e.args, e.position);
        arguments(e, e.args, *e.form);
        // The call's type comes from the form's result letter.
        e.type = TypeOfLetter(e.form->result);
    }

    void unaryOperation(Expr& e) {
        compile(e.args[0]);
        const Type t = e.args[0]->type;
        if (t == Type::String) fail(e.position, std::string("cannot use ") + OperatorName(e.op) + " on a string");
        // NOT gives Integer and leaves its operand unconverted.
        if (e.op == '!') {
            e.type = Type::Integer;
            return;
        }
        // Negation keeps its operand's type, except that Any becomes Integer and the operand is
        // converted to it.
        e.type = t == Type::Any ? Type::Integer : t;
        e.args[0] = convert(std::move(e.args[0]), e.type, Expected(e.type));
    }

    void binaryOperation(Expr& e) {
        compile(e.args[0]);
        compile(e.args[1]);
        const Type a = e.args[0]->type, b = e.args[1]->type;
        const bool strings = a == Type::String || b == Type::String;
        // A mix of string and number first gets the specific message for + or a comparison. Any
        // other operator on a mix fails at the string-operator check below.
        if (strings && a != b) {
            if (e.op == '+') fail(e.position, "cannot join a string and a number: make the number a string with STR$()");
            if (IsComparison(e.op)) fail(e.position, "cannot compare a string with a number");
        }
        // AND and OR take numbers of any type, without converting them, and give Integer.
        if (e.op == '&' || e.op == '|') {
            if (strings) fail(e.position, std::string(OperatorName(e.op)) + " takes numbers, not strings");
            e.type = Type::Integer;
            return;
        }
        if (strings && e.op != '+' && !IsComparison(e.op))
            fail(e.position, std::string("cannot use ") + OperatorName(e.op) + " on strings");
        // Both sides are converted to the common type, so 1 + 2.5 is computed in Float with 1
        // folded to 1.0. A comparison then gives Integer.
        const Type common = strings ? Type::String : Promote(a, b);
        e.args[0] = convert(std::move(e.args[0]), common, Expected(common));
        e.args[1] = convert(std::move(e.args[1]), common, Expected(common));
        e.type = IsComparison(e.op) ? Type::Integer : common;
    }

    // ---- Statements ----

    void condition(ExprPtr& e) {
        compile(e);
        // Any numeric type is accepted as a condition, without conversion.
        if (e->type == Type::String) fail(e->position, "a condition must be a number, not a string");
    }

    void target(Expr& t) {
        if (t.kind == Expr::Variable) {
            variable(t);
            return;
        }
        // An element target must be a DIMmed array, and a function name gets its own message.
        if (!scope_->arrays.count(t.name) && !globalArrays_.count(t.name)) {
            if (functionIndex_.count(t.name)) fail(t.position, t.name + " is a FUNCTION, not an array");
            fail(t.position, t.name + "() is not an array: DIM it first");
        }
        index(t, false);
    }

    void statement(Stmt& st) {
        switch (st.kind) {
        case Stmt::Print:
            // PRINT items are compiled but keep their own types.
            for (ExprPtr& item : st.args) compile(item);
            return;
        case Stmt::Assign: {
            target(*st.target);
            compile(st.args[0]);
            const std::string& name = st.target->name;
            // The value is converted to the target's type, so the constant 3.7 assigned to an
            // integer variable folds to 3.
            st.args[0] = convert(std::move(st.args[0]), st.target->type,
                                 [&](Type from) { return "cannot assign " + Article(from) + " to " + name; });
            return;
        }
        case Stmt::Command:
            // Chosen and converted the same way as a function call, but from the commands table.
            st.form = choose(catalogue_.commands, st.name, st.args, st.position);
            for (size_t i = 0; i < st.args.size(); ++i) {
                const Signature& form = *st.form;
                st.args[i] = convert(std::move(st.args[i]), TypeOfLetter(form.parameters[i]), [&](Type from) {
                    return "argument " + std::to_string(i + 1) + " of " + Describe(form) + " cannot be " + Article(from);
                });
            }
            return;
        case Stmt::CallFunction: {
            Expr& call = *st.args[0];
            // A statement call to an array name is refused, and allowNone lets a FUNCTION without
            // a value stand here.
            if (scope_->arrays.count(call.name) || globalArrays_.count(call.name))
                fail(call.position, call.name + "() is an array element, not a statement");
            compile(st.args[0], true);
            return;
        }
        case Stmt::Dim: {
            Expr& array = *st.target;
            if (st.local) {
                // unit()'s prepass has normally entered this array already, in which case its slot
                // is kept.
                if (!scope_->arrays.count(array.name)) {
                    scope_->arrays.emplace(array.name, scope_->unit.arrays++);
                    scope_->unit.arrayNames.push_back(array.name);
                }
                array.slot = scope_->arrays[array.name];
            } else {
                // A name given a LOCAL DIM in this unit cannot also be DIMmed globally here. The
                // global slot comes from arrays().
                if (scope_->arrays.count(array.name))
                    fail(array.position, array.name + "() is a LOCAL array here: DIM it with LOCAL DIM");
                array.slot = globalArrays_.at(array.name);
                array.global = true;
            }
            array.type = SuffixType(array.name);
            // Each dimension size is converted to Integer.
            for (ExprPtr& size : array.args) {
                compile(size);
                size = convert(std::move(size), Type::Integer, [&](Type) { return "the size of an array must be a number"; });
            }
            return;
        }
        case Stmt::JumpIfFalse: condition(st.args[0]); return;
        case Stmt::ForStart: {
            variable(*st.target);
            // Every expression of the FOR is converted to the loop variable's type.
            for (ExprPtr& a : st.args) {
                compile(a);
                a = convert(std::move(a), st.target->type, Expected(st.target->type));
            }
            return;
        }
        case Stmt::ForNext: variable(*st.target); return;
        case Stmt::FunctionReturn: {
            const Unit& u = scope_->unit;
            // An EXITFUNCTION without a value is allowed only in a function that gives none. One
            // with a value must convert to the result inferred from ENDFUNCTION.
            if (st.args.empty()) {
                if (u.result != Type::None)
                    fail(st.position, "EXITFUNCTION needs a value: FUNCTION " + u.name + " gives " + Article(u.result));
                return;
            }
            if (u.result == Type::None)
                fail(st.position, "EXITFUNCTION gives a value, but the ENDFUNCTION of " + u.name + " gives none");
            compile(st.args[0]);
            st.args[0] = convert(std::move(st.args[0]), u.result, [&](Type from) {
                return "FUNCTION " + u.name + " gives " + Article(u.result) + ", not " + Article(from);
            });
            return;
        }
        default: return;
        }
    }

    void unit(Unit& u) {
        Scope scope{u, {}, {}, {}};
        scope_ = &scope;
        // Counters restart for each unit, so its local slots number from 0.
        u.integers = u.floats = u.strings = u.arrays = 0;
        // Parameters take the first slots, in order, so the entry can fill them.
        for (const std::string& param : u.parameters) scope.declaredLocal.insert(param);
        // Declared before any variable() call, so parameters and LOCAL names never resolve to
        // globals.
        for (const auto& [name, position] : u.locals) scope.declaredLocal.insert(name);
        for (const std::string& param : u.parameters) {
            Expr e;
            e.name = param;
            variable(e);
        }
        // LOCAL DIM arrays are known from their DIM on, wherever it stands.
        for (Stmt& st : u.code)
            if (st.kind == Stmt::Dim && st.local && !scope.arrays.count(st.target->name)) {
                scope.arrays.emplace(st.target->name, u.arrays++);
                u.arrayNames.push_back(st.target->name);
            }
        for (Stmt& st : u.code) statement(st);
        // Cleared because the Scope dies when this method returns.
        scope_ = nullptr;
    }
};

} // namespace

bool Compile(Program& program, const Catalogue& catalogue, SourceError& error) {
    // The program is updated in place, and error is passed to Checked together with the run.
    return Checked(error, [&] { Compiler(program, catalogue).run(); });
}

} // namespace Runner
