#include "script.h"

#include <cctype>
#include <charconv>
#include <utility>

namespace Runner {

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Integer: return "integer";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    }
    return "?";
}

namespace {

constexpr size_t npos = std::string::npos;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c); }
bool IsSuffix(char c) { return c == '$' || c == '#'; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    return a == npos ? std::string() : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

struct Failure {
    std::string message;
};

class Parser {
public:
    Parser(const std::string& line, const Names& names) : s_(line), names_(names) {}

    Statement statement() {
        Statement st;
        if (atEnd() || s_[pos_] == '\'' || s_[pos_] == '`' || match("REM") != npos) return st;
        const size_t start = pos_;
        const std::string variable = variableName();
        if (!variable.empty() && take('=')) {
            st.type = Statement::Assign;
            st.target = Variable(variable);
            st.value = item();
            end();
            return st;
        }
        pos_ = start;
        const auto [command, commandEnd] = longest(names_.commands);
        const size_t printEnd = match("PRINT");
        // A plug-in command only wins over PRINT when its name is longer ("PRINT TEXT").
        if (printEnd != npos && command.size() <= 5) {
            pos_ = printEnd;
            return print();
        }
        if (!command.empty()) {
            pos_ = commandEnd;
            st.type = Statement::Command;
            st.command = command;
            st.args = commandArguments();
            return st;
        }
        const std::string function = longest(names_.functions).first;
        if (!function.empty()) throw Failure{function + " is a function, not a command"};
        if (IsLetter(s_[pos_])) throw Failure{"unknown command: " + Trimmed(s_)};
        fail();
    }

private:
    const std::string& s_;
    const Names& names_;
    size_t pos_ = 0;

    [[noreturn]] void fail(const std::string& reason = "") const {
        throw Failure{"cannot parse: " + Trimmed(s_) + (reason.empty() ? "" : " (" + reason + ")")};
    }
    void skipSpace() {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    }
    bool atEnd() {
        skipSpace();
        return pos_ >= s_.size();
    }
    bool take(char c) {
        if (atEnd() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    void end() {
        if (!atEnd()) fail();
    }

    static Operand Variable(const std::string& name) {
        Operand o;
        o.isVariable = true;
        o.name = name;
        o.kind = name.back() == '$' ? Kind::String : name.back() == '#' ? Kind::Float : Kind::Integer;
        return o;
    }

    // Where `name` ends when the text at pos_ spells it: any case, any run of blanks
    // between its words, and not running on into a longer name.
    size_t match(const std::string& name) const {
        size_t i = pos_;
        for (const char c : name) {
            if (c == ' ') {
                if (i >= s_.size() || !IsSpace(s_[i])) return npos;
                while (i < s_.size() && IsSpace(s_[i])) ++i;
            } else if (i < s_.size() && Upper(s_[i]) == c) {
                ++i;
            } else {
                return npos;
            }
        }
        if (!name.empty() && IsNameChar(name.back()) && i < s_.size() && (IsNameChar(s_[i]) || IsSuffix(s_[i])))
            return npos;
        return i;
    }

    // The longest of the names written at pos_, and where it ends; "" when none is.
    std::pair<std::string, size_t> longest(const std::set<std::string>& names) const {
        std::pair<std::string, size_t> best{"", npos};
        for (const std::string& name : names) {
            const size_t e = match(name);
            if (e != npos && name.size() > best.first.size()) best = {name, e};
        }
        return best;
    }

    // A variable name at pos_ in lower case with its suffix; "" when there is none.
    std::string variableName() {
        if (atEnd() || !IsLetter(s_[pos_])) return "";
        std::string name;
        while (pos_ < s_.size() && IsNameChar(s_[pos_])) name += Lower(s_[pos_++]);
        if (pos_ < s_.size() && IsSuffix(s_[pos_])) name += s_[pos_++];
        return name;
    }

    Operand operand() {
        if (atEnd()) fail();
        const char c = s_[pos_];
        if (c == '"') {
            const size_t close = s_.find('"', pos_ + 1);
            if (close == npos) fail("unterminated string");
            Operand o;
            o.kind = Kind::String;
            o.text = s_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            return o;
        }
        if (IsDigit(c) || c == '-' || c == '.') return number();
        const std::string name = variableName();
        if (name.empty()) fail();
        return Variable(name);
    }

    // An integer ("-12") or a float ("2.5", ".5", "-3.", "1.5e-3": a float has a ".").
    Operand number() {
        const size_t start = pos_, n = s_.size();
        size_t i = pos_, digits = 0;
        if (s_[i] == '-') ++i;
        for (; i < n && IsDigit(s_[i]); ++i) ++digits;
        const bool dot = i < n && s_[i] == '.';
        if (dot)
            for (++i; i < n && IsDigit(s_[i]); ++i) ++digits;
        if (dot && i < n && (s_[i] == 'e' || s_[i] == 'E')) {
            size_t j = i + 1;
            if (j < n && (s_[j] == '+' || s_[j] == '-')) ++j;
            if (j < n && IsDigit(s_[j])) {
                while (j < n && IsDigit(s_[j])) ++j;
                i = j;
            }
        }
        if (digits == 0 || (i < n && (IsNameChar(s_[i]) || IsSuffix(s_[i]) || s_[i] == '.' || s_[i] == '"'))) fail();
        pos_ = i;
        Operand o;
        const char* first = s_.data() + start;
        const char* last = s_.data() + i;
        const std::from_chars_result r = dot ? std::from_chars(first, last, o.real) : std::from_chars(first, last, o.integer);
        if (r.ec == std::errc::result_out_of_range) fail("number out of range");
        if (r.ec != std::errc() || r.ptr != last) fail();
        o.kind = dot ? Kind::Float : Kind::Integer;
        return o;
    }

    Item item() {
        Item it;
        if (!atEnd() && IsLetter(s_[pos_])) {
            const size_t start = pos_;
            const auto [function, functionEnd] = longest(names_.functions);
            if (!function.empty()) {
                pos_ = functionEnd;
                if (take('(')) {
                    it.isCall = true;
                    it.function = function;
                    it.args = callArguments();
                    return it;
                }
                pos_ = start;
            }
            // Words and a "(" that are no known function's name.
            size_t i = pos_;
            while (i < s_.size() && (IsNameChar(s_[i]) || IsSuffix(s_[i]) || IsSpace(s_[i]))) ++i;
            if (i < s_.size() && s_[i] == '(') {
                const std::string command = longest(names_.commands).first;
                if (!command.empty()) throw Failure{command + " is a command, not a function"};
                std::string written = Trimmed(s_.substr(pos_, i - pos_));
                for (char& c : written) c = Upper(c);
                throw Failure{"unknown function: " + written};
            }
        }
        it.operand = operand();
        return it;
    }

    // After the "(" of a call: "arg, arg)" or ")".
    std::vector<Operand> callArguments() {
        std::vector<Operand> args;
        if (take(')')) return args;
        for (;;) {
            args.push_back(operand());
            if (take(',')) continue;
            if (take(')')) return args;
            fail(atEnd() ? "missing \")\"" : "");
        }
    }

    std::vector<Operand> commandArguments() {
        std::vector<Operand> args;
        if (atEnd()) return args;
        for (;;) {
            args.push_back(operand());
            if (take(',')) continue;
            end();
            return args;
        }
    }

    Statement print() {
        Statement st;
        st.type = Statement::Print;
        if (atEnd()) return st;
        for (;;) {
            st.items.push_back(item());
            if (!take(';')) break;
            if (atEnd()) {
                st.newline = false;
                break;
            }
        }
        end();
        return st;
    }
};

} // namespace

bool ParseStatement(const std::string& line, const Names& names, Statement& statement, std::string& error) {
    try {
        statement = Parser(line, names).statement();
        return true;
    } catch (const Failure& failure) {
        error = failure.message;
        return false;
    }
}

} // namespace Runner
