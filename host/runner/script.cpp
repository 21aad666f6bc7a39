/*
 * Parses a BASIC-like script into a Program of units, each a flat list of Stmt with jump targets
 * given as statement indices. Unit 0 is the main program, and each FUNCTION appends a unit that
 * receives statements until its ENDFUNCTION. The Parser walks the source one line at a time, using
 * character positions. A statement begins with a keyword, an assignment, a plug-in command matched
 * as the longest known multi-word name, or a call to a script function. Open blocks wait on a
 * stack until their closing word aims their pending jumps, and GOTO and GOSUB targets are resolved
 * once their unit's labels are all known. Each error is a SourceError carrying a character
 * position, which Where turns into a line and a column.
 */
#include "script.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

namespace Runner {

namespace {

constexpr size_t npos = std::string::npos;
// Deeper nesting than this is surely a mistake; the limit keeps the parser's and the
// evaluator's recursion within the stack.
constexpr int MaxDepth = 100;

// '\r' counts as a blank, so a CRLF line ends at its '\n' with the '\r' skipped as white space.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c); }
// A name may end in one of these characters; FOR refuses a '$' name for its loop variable.
bool IsSuffix(char c) { return c == '$' || c == '#'; }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string UpperCase(std::string s) {
    for (char& c : s) c = Upper(c);
    return s;
}

// keywordHere takes the first entry that matches as a whole word. Because a keyword may not run on
// into further name characters, "ENDIF" never matches "END", so at most one entry can match and
// the order does not matter.
const char* const Keywords[] = {
    "AND", "DIM", "DO", "ELSE", "ELSEIF", "END", "ENDFUNCTION", "ENDIF", "ENDWHILE", "EXIT", "EXITFUNCTION",
    "FOR", "FUNCTION", "GLOBAL", "GOSUB", "GOTO", "IF", "LOCAL", "LOOP", "MOD", "NEXT", "NOT", "OR", "PRINT",
    "REM", "REMEND", "REMSTART", "REPEAT", "RETURN", "STEP", "THEN", "TO", "UNTIL", "WHILE",
};

// The names of one table, found by their first word.
class NameIndex {
public:
    // Names are keyed by the text before their first space, so "A B" is filed under "A"; empty
    // names and names starting with '!' are left out and can never be matched in script text.
    explicit NameIndex(const std::set<std::string>& names) {
        for (const std::string& name : names) {
            if (name.empty() || name[0] == '!') continue;
            byFirstWord_[name.substr(0, name.find(' '))].push_back(name);
        }
    }
    // Null when no name begins with that word; the vector returned lives as long as the index.
    const std::vector<std::string>* startingWith(const std::string& word) const {
        const auto it = byFirstWord_.find(word);
        return it == byFirstWord_.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<std::string, std::vector<std::string>> byFirstWord_;
};

// One open block on the parser's stack. Fields ending in start, pendingTest, toEnd and forStart
// hold statement indices in the current unit, not source positions.
struct Block {
    enum Kind { If, For, While, Repeat, Do } kind;
    Block(Kind k, int32_t at) : kind(k), position(at) {}
    // Source position of the opening keyword, used only in error messages.
    int32_t position;
    int32_t pendingTest = -1;      // If: the JumpIfFalse still to be aimed
    std::vector<int32_t> toEnd;    // jumps to the end: If branches, EXITs of a loop
    int32_t start = -1;            // loops: the first statement of the body
    // Set by ELSE so that a later ELSEIF or ELSE is refused.
    bool sawElse = false;
    std::string variable;          // For
    int32_t forStart = -1;         // For: its ForStart statement
};

const char* BlockName(Block::Kind kind) {
    switch (kind) {
    case Block::If: return "IF";
    case Block::For: return "FOR";
    case Block::While: return "WHILE";
    case Block::Repeat: return "REPEAT";
    case Block::Do: return "DO";
    }
    return "?";
}

const char* BlockEnd(Block::Kind kind) {
    switch (kind) {
    case Block::If: return "ENDIF";
    case Block::For: return "NEXT";
    case Block::While: return "ENDWHILE";
    case Block::Repeat: return "UNTIL";
    case Block::Do: return "LOOP";
    }
    return "?";
}

// The edits (a character put in, left out or changed) that make one text the other.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // A deletion, an insertion, or a match or substitution.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// For a name that is not known: the known names nearest to the words written (each
// compared with as many of the words as it has), and those words. Nothing when no name
// is within a few edits: one for a short name, one in four of its characters otherwise.
struct Suggestion {
    std::string written, names;
};
// Multi-word names are compared with the same number of leading words; an exact match (d == 0) is
// skipped. The limit is max(1, size/4), so "CLS" allows 1 edit and a 10-character name allows 2. A
// smaller distance replaces the list, equal ones are appended, and `written` keeps the words of
// the first best match.
Suggestion NearestNames(const std::vector<std::string>& words, const std::set<std::string>& names) {
    size_t best = SIZE_MAX;
    std::vector<std::string> nearest;
    std::string written;
    for (const std::string& name : names) {
        if (name.empty() || name[0] == '!') continue;
        // The number of words in the name is its spaces plus one.
        const size_t count = static_cast<size_t>(std::count(name.begin(), name.end(), ' ')) + 1;
        if (count > words.size()) continue;
        std::string typed;
        for (size_t i = 0; i < count; ++i) typed += (i ? " " : "") + words[i];
        const size_t d = EditDistance(typed, name);
        if (d == 0 || d > std::max<size_t>(1, name.size() / 4) || d > best) continue;
        if (d < best) {
            best = d;
            nearest.clear();
            written = typed;
        }
        nearest.push_back(name);
    }
    Suggestion s;
    if (nearest.empty()) return s;
    s.written = written;
    for (size_t i = 0; i < nearest.size() && i < 3; ++i)
        s.names += (i == 0 ? "" : i + 1 == std::min<size_t>(nearest.size(), 3) ? " or " : ", ") + nearest[i];
    return s;
}

// The words at the start of a text, as a name is written: letters, digits and suffixes,
// separated by blanks, in capitals.
std::vector<std::string> LeadingWords(const std::string& text) {
    // Reading stops at the first character that is neither blank nor part of a word, so "PRNT TEXT
    // 1,2" gives PRNT, TEXT and 1.
    std::vector<std::string> words;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::string word;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' ||
                                   text[i] == '$' || text[i] == '#'))
            word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
        if (word.empty()) return words;
        words.push_back(word);
    }
}

// Holds references to the source and the Names, so both must outlive the parse. pos_ is the
// cursor, unit_ is the unit receiving statements, blocks_ holds the open blocks and labelUses_
// holds the jumps still waiting for their labels.
class Parser {
public:
    Parser(const std::string& source, const Names& names, Program& program)
        : s_(source), names_(names), commands_(names.commands), functions_(names.functions), program_(program) {}

    // Unit 0 is created first so that statements outside any FUNCTION land in the main program.
    void program() {
        program_.units.clear();
        program_.globals.clear();
        program_.units.emplace_back();
        unit_ = 0;
        // Three leading marker bytes are skipped when present, so positions after them stay
        // offsets into the whole source.
        if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
        while (pos_ < s_.size()) line();
        // An open FUNCTION at the end is an error. Each function unit is finished at its
        // ENDFUNCTION, so only unit 0 is finished here.
        if (unit_ != 0) {
            const Unit& u = program_.units[unit_];
            throw SourceError{u.position, "FUNCTION " + u.name + " has no ENDFUNCTION"};
        }
        finishUnit();
    }

private:
    const std::string& s_;
    const Names& names_;
    NameIndex commands_, functions_;
    Program& program_;
    size_t pos_ = 0;
    size_t unit_ = 0;
    std::vector<Block> blocks_;
    // Keyed by unit, because a unit's labels are known only when the unit ends and forward GOTOs
    // are common.
    std::map<size_t, std::vector<std::pair<int32_t, int32_t>>> labelUses_;  // unit -> statement, position
    int depth_ = 0;
    // While this counter is above zero, ELSE ends a statement and block statements are refused.
    int lineIf_ = 0;  // inside a one-line IF

    Unit& unit() { return program_.units[unit_]; }
    std::vector<Stmt>& code() { return unit().code; }
    int32_t here() const { return static_cast<int32_t>(pos_); }
    // The index the next emitted statement will get; jumps are aimed at it before that statement
    // exists.
    int32_t next() { return static_cast<int32_t>(code().size()); }

    [[noreturn]] void fail(const std::string& message, size_t at = npos) const {
        throw SourceError{static_cast<int32_t>(at == npos ? pos_ : at), message};
    }
    // Blanks are skipped first so that the message names the next token rather than white space.
    [[noreturn]] void expected(const std::string& what) {
        skipBlanks();
        fail("expected " + what + ", found " + found());
    }

    // ---- Characters and words ----

    void skipBlanks() {
        while (pos_ < s_.size() && IsBlank(s_[pos_])) ++pos_;
    }
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    // '`' and '\'' begin comments, so they end the line's statements; line() then skips to the
    // newline.
    bool atLineEnd() {
        skipBlanks();
        return pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '`' || s_[pos_] == '\'';
    }
    bool atStatementEnd() { return atLineEnd() || s_[pos_] == ':' || (lineIf_ > 0 && peekWord("ELSE")); }
    bool take(char c) {
        skipBlanks();
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    void need(char c, const char* what) {
        if (!take(c)) expected(what);
    }
    // What stands at pos_, for messages.
    std::string found() const {
        if (pos_ >= s_.size()) return "end of script";
        if (s_[pos_] == '\n' || s_[pos_] == '`' || s_[pos_] == '\'') return "end of line";
        size_t e = pos_;
        if (IsNameChar(s_[e])) {
            while (e < s_.size() && IsNameChar(s_[e])) ++e;
            if (e < s_.size() && IsSuffix(s_[e])) ++e;
        } else if (s_[e] == '"') {
            e = s_.find_first_of("\"\n", e + 1);
            e = e == npos || s_[e] == '\n' ? std::min(s_.size(), pos_ + 20) : e + 1;
        } else {
            ++e;
        }
        e = std::min(e, pos_ + 30);
        std::string text = s_.substr(pos_, e - pos_);
        return text[0] == '"' ? text : "\"" + text + "\"";
    }
    // Where a keyword written at pos_ ends (any case, whole word); npos when it is not.
    size_t keywordEnd(const char* word) const {
        // The word must be written in capitals, since only the source character is put in upper
        // case. The check after the loop stops "TOTAL" from matching TO and "END$" from matching
        // END.
        size_t i = pos_;
        for (const char* w = word; *w; ++w, ++i)
            if (i >= s_.size() || Upper(s_[i]) != *w) return npos;
        if (i < s_.size() && (IsNameChar(s_[i]) || IsSuffix(s_[i]))) return npos;
        return i;
    }
    bool peekWord(const char* word) {
        skipBlanks();
        return keywordEnd(word) != npos;
    }
    bool word(const char* w) {
        skipBlanks();
        const size_t e = keywordEnd(w);
        if (e == npos) return false;
        pos_ = e;
        return true;
    }
    // The keyword at pos_, or "".
    std::string keywordHere() const {
        for (const char* k : Keywords)
            if (keywordEnd(k) != npos) return k;
        return "";
    }

    // Where `name` ends when the text at pos_ spells it: any case, any run of blanks
    // between its words, and not running on into a longer name.
    size_t nameEnd(const std::string& name) const {
        // A space in the name matches a run of one or more blanks or tabs, so "A B" matches "a
        // b". The run-on check applies only when the name ends in a letter or digit, so a name
        // ending in '$' may be followed by anything.
        size_t i = pos_;
        for (const char c : name) {
            if (c == ' ') {
                if (i >= s_.size() || (s_[i] != ' ' && s_[i] != '\t')) return npos;
                while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t')) ++i;
            } else if (i < s_.size() && Upper(s_[i]) == c) {
                ++i;
            } else {
                return npos;
            }
        }
        if (IsNameChar(name.back()) && i < s_.size() && (IsNameChar(s_[i]) || IsSuffix(s_[i]))) return npos;
        return i;
    }
    // The longest name of the index written at pos_, and where it ends; "" when none is.
    std::pair<std::string, size_t> longest(const NameIndex& index) const {
        // The first word is looked up both as written and with a following suffix, since index
        // keys can end in one. Among the names that match, the longest wins: with "A" and "A B"
        // indexed, "a b 1" gives "A B".
        std::pair<std::string, size_t> best{"", npos};
        size_t e = pos_;
        while (e < s_.size() && IsNameChar(s_[e])) ++e;
        if (e == pos_) return best;
        std::string first = UpperCase(s_.substr(pos_, e - pos_));
        for (int withSuffix = 0; withSuffix < 2; ++withSuffix) {
            if (withSuffix) {
                if (e >= s_.size() || !IsSuffix(s_[e])) break;
                first += s_[e];
            }
            if (const std::vector<std::string>* names = index.startingWith(first))
                for (const std::string& name : *names) {
                    const size_t end = nameEnd(name);
                    if (end != npos && name.size() > best.first.size()) best = {name, end};
                }
        }
        return best;
    }
    // A variable-like name at pos_: lower case with its suffix; "" when there is none.
    std::string identifier(bool suffix = true) {
        skipBlanks();
        if (!IsLetter(peek())) return "";
        std::string name;
        while (pos_ < s_.size() && IsNameChar(s_[pos_])) name += Lower(s_[pos_++]);
        if (suffix && pos_ < s_.size() && IsSuffix(s_[pos_])) name += s_[pos_++];
        return name;
    }
    // A name for a variable, array, label or function; keywords are refused.
    std::string newName(const char* what, bool suffix = true) {
        // The keyword check comes first, because identifier() would read a keyword as an ordinary
        // name.
        skipBlanks();
        const size_t at = pos_;
        const std::string keyword = keywordHere();
        if (!keyword.empty()) fail(keyword + " is a word of the language, not " + what, at);
        const std::string name = identifier(suffix);
        if (name.empty()) expected(what);
        return name;
    }

    // The returned reference lasts only until the next emit, so callers that go on parsing keep
    // the index and look the statement up again.
    Stmt& emit(Stmt::Kind kind, int32_t position) {
        code().emplace_back();
        Stmt& st = code().back();
        st.kind = kind;
        st.position = position;
        return st;
    }

    // ---- Lines and statements ----

    void line() {
        // A label is a name directly followed by ':' at the start of a line; with a blank before
        // the ':', it is parsed as a statement instead.
        skipBlanks();
        // A label: a name and ":" at the start of a line.
        const size_t start = pos_;
        if (IsLetter(peek()) && keywordHere().empty()) {
            const std::string name = identifier(false);
            const bool command = longest(commands_).second != npos && longest(commands_).first == UpperCase(name);
            if (peek() == ':' && !command) {
                ++pos_;
                // The label names the index of the next statement emitted in this unit, even when
                // that statement is on a later line; a second definition fails at the label.
                if (!unit().labels.emplace(name, next()).second)
                    fail("label " + name + " is defined twice", start);
            } else {
                pos_ = start;
            }
        }
        // Statements on one line are separated by ':'; anything other than ':' or the line end
        // after a statement is an error.
        while (!atLineEnd()) {
            statement();
            if (atLineEnd()) break;
            if (!take(':')) expected("end of statement");
        }
        // Whatever remains, a comment or a REM's text, is skipped up to and past the newline.
        const size_t eol = s_.find('\n', pos_);
        pos_ = eol == npos ? s_.size() : eol + 1;
    }

    void endOfStatement() {
        if (!atStatementEnd()) expected("end of statement");
    }

    void statement() {
        skipBlanks();
        const int32_t at = here();
        if (peek() == ':') return;  // an empty statement
        const std::string keyword = keywordHere();
        const auto [command, commandEnd] = longest(commands_);
        // A plug-in command wins over a word of the language only with a longer name
        // ("PRINT TEXT").
        if (!keyword.empty() && command.size() <= keyword.size()) {
            pos_ = keywordEnd(keyword.c_str());
            keywordStatement(keyword, at);
            return;
        }
        // Assignment is tried before commands, so "x = 1" assigns even when x is also the name of
        // a command.
        if (keyword.empty() && assignment(at)) return;
        if (!command.empty()) {
            pos_ = commandEnd;
            Stmt& st = emit(Stmt::Command, at);
            st.name = command;
            commandArguments(st.args);
            return;
        }
        const auto [function, functionEnd] = longest(functions_);
        // A known function name in statement position is refused rather than called.
        if (!function.empty()) fail(function + " is a function, not a command", at);
        if (IsLetter(peek())) {
            const size_t start = pos_;
            identifier(false);
            if (take('(')) {  // a script function called for what it does
                pos_ = start;
                ExprPtr call = primary();
                // Only a name with parentheses (an Index node) becomes a CallFunction statement;
                // anything else falls through to the unknown-command message.
                if (call->kind == Expr::Index) {
                    endOfStatement();
                    emit(Stmt::CallFunction, at).args.push_back(std::move(call));
                    return;
                }
            }
            pos_ = start;
            // The message quotes the rest of the statement up to ':' or a comment, with trailing
            // blanks trimmed, and suggests command names near its leading words.
            size_t e = pos_;
            while (e < s_.size() && s_[e] != '\n' && s_[e] != ':' && s_[e] != '`' && s_[e] != '\'') ++e;
            std::string text = s_.substr(pos_, e - pos_);
            while (!text.empty() && IsBlank(text.back())) text.pop_back();
            const Suggestion near = NearestNames(LeadingWords(text), names_.commands);
            if (!near.names.empty()) fail("unknown command: " + near.written + "; did you mean " + near.names + "?", at);
            fail("unknown command: " + text, at);
        }
        expected("a statement");
    }

    // name [(index)] = value, or false (and nothing consumed) when the statement is none.
    bool assignment(int32_t at) {
        // Any error in the target, or a missing '=', restores pos_ and reports "not an assignment"
        // by returning false. Errors in the value after '=' still propagate.
        const size_t start = pos_;
        if (!IsLetter(peek())) return false;
        ExprPtr target;
        try {
            target = assignable();
        } catch (const SourceError&) {
            pos_ = start;
            return false;
        }
        if (!take('=')) {
            pos_ = start;
            return false;
        }
        Stmt& st = emit(Stmt::Assign, at);
        st.target = std::move(target);
        st.args.push_back(expression());
        endOfStatement();
        return true;
    }

    // A variable or an array element.
    ExprPtr assignable() {
        skipBlanks();
        auto e = node(Expr::Variable);
        e->name = newName("a variable");
        if (take('(')) {
            e->kind = Expr::Index;
            e->args = arguments();
        }
        return e;
    }

    void commandArguments(std::vector<ExprPtr>& args) {
        // "CMD (a) + b, c" resets after the failed reading as a list and gives two arguments,
        // (a)+b and c. "CMD(a, b)" ends right after ")" and keeps the list.
        if (atStatementEnd()) return;
        // "CMD(a, b)" as well as "CMD a, b"; "(a) + b" is an expression.
        const size_t start = pos_;
        if (take('(')) {
            try {
                std::vector<ExprPtr> list = arguments();
                if (atStatementEnd()) {
                    args = std::move(list);
                    return;
                }
            } catch (const SourceError&) {
            }
            // An error inside the parenthesized reading is dropped; the comma-list reading then
            // reports its own error if there is one.
            pos_ = start;
        }
        do args.push_back(expression());
        while (take(','));
        endOfStatement();
    }

    void keywordStatement(const std::string& k, int32_t at) {
        if (k == "REM") {
            const size_t eol = s_.find('\n', pos_);
            // pos_ is left at the newline so that line() ends the line.
            pos_ = eol == npos ? s_.size() : eol;
        } else if (k == "REMSTART") {
            remStart(at);
        } else if (k == "REMEND") {
            fail("REMEND without REMSTART", at);
        } else if (k == "PRINT") {
            print(at);
        } else if (k == "IF") {
            ifStatement(at);
        } else if (k == "ELSEIF" || k == "ELSE" || k == "ENDIF") {
            ifPart(k, at);
        } else if (k == "FOR") {
            forStatement(at);
        } else if (k == "NEXT") {
            nextStatement(at);
        } else if (k == "WHILE") {
            // WHILE's start is its own test, so ENDWHILE jumps back and tests again. The test's
            // JumpIfFalse sits in toEnd, which aims it past ENDWHILE together with any EXITs.
            blockOnly(k, at);
            Block b{Block::While, at};
            b.start = next();
            b.toEnd.push_back(next());
            emit(Stmt::JumpIfFalse, at).args.push_back(expression());
            blocks_.push_back(std::move(b));
        } else if (k == "REPEAT" || k == "DO") {
            blockOnly(k, at);
            Block b{k == "DO" ? Block::Do : Block::Repeat, at};
            // REPEAT and DO have no test at the top; start is the first statement of the body.
            b.start = next();
            blocks_.push_back(std::move(b));
        } else if (k == "ENDWHILE" || k == "LOOP") {
            Block b = close(k == "LOOP" ? Block::Do : Block::While, k, at);
            // The backward jump comes first, and the exits are aimed after it, so they leave the
            // loop; a DO loop is left only by a jump such as EXIT.
            emit(Stmt::Jump, at).jump = b.start;
            aim(b.toEnd, next());
        } else if (k == "UNTIL") {
            Block b = close(Block::Repeat, k, at);
            // The loop jumps back while the condition is false, so a true condition falls through.
            Stmt& st = emit(Stmt::JumpIfFalse, at);
            st.args.push_back(expression());
            st.jump = b.start;
            aim(b.toEnd, next());
        } else if (k == "EXIT") {
            // The innermost loop is taken with IF blocks passed over; its jump is aimed when that
            // loop closes, past the ForNext for a FOR loop.
            auto loop = std::find_if(blocks_.rbegin(), blocks_.rend(), [](const Block& b) { return b.kind != Block::If; });
            if (loop == blocks_.rend()) fail("EXIT outside a loop", at);
            loop->toEnd.push_back(next());
            emit(Stmt::Jump, at);
        } else if (k == "GOTO" || k == "GOSUB") {
            Stmt& st = emit(k == "GOTO" ? Stmt::Jump : Stmt::Gosub, at);
            st.name = newName("a label", false);
            // The index of the statement just emitted is stored with the source position for a
            // "not found" message. It is resolved only against the labels of the current unit.
            labelUses_[unit_].emplace_back(next() - 1, at);
        } else if (k == "RETURN") {
            emit(Stmt::Return, at);
        } else if (k == "END") {
            emit(Stmt::End, at);
        } else if (k == "FUNCTION") {
            function(at);
        } else if (k == "ENDFUNCTION" || k == "EXITFUNCTION") {
            functionReturn(k == "ENDFUNCTION", at);
        } else if (k == "DIM") {
            dim(false, at);
        } else if (k == "GLOBAL" || k == "LOCAL") {
            declaration(k == "GLOBAL", at);
        } else {
            fail(k + " cannot begin a statement", at);
        }
        // IF is excluded because both forms end themselves: a block IF at the line end, and a
        // one-line IF after its branches and any ELSE.
        if (k != "IF" && k != "REM") endOfStatement();
    }

    void remStart(int32_t at) {
        // A candidate must begin with 'R' or 'r' with no name character before it; keywordEnd
        // works from pos_, which is restored after each miss. The text after REMEND on the same
        // line is then parsed as statements.
        for (size_t i = pos_; i < s_.size(); ++i) {
            if (Upper(s_[i]) != 'R' || (i > 0 && IsNameChar(s_[i - 1]))) continue;
            const size_t save = pos_;
            pos_ = i;
            const size_t e = keywordEnd("REMEND");
            if (e != npos) {
                pos_ = e;
                return;
            }
            pos_ = save;
        }
        fail("REMSTART without REMEND", at);
    }

    void print(int32_t at) {
        // Items are separated by ';' or ','. A separator with nothing after it clears newline, so
        // "PRINT a;" prints without ending the line.
        emit(Stmt::Print, at);
        const size_t index = code().size() - 1;
        std::vector<ExprPtr> items;
        bool newline = true;
        while (!atStatementEnd()) {
            items.push_back(expression());
            if (!take(';') && !take(',')) break;
            if (atStatementEnd()) newline = false;
        }
        code()[index].args = std::move(items);
        code()[index].newline = newline;
    }

    // Block statements cannot share a line with a one-line IF: the line would hold half a block.
    void blockOnly(const std::string& k, int32_t at) {
        if (lineIf_ > 0) fail(k + " cannot be part of a one-line IF; write an IF block", at);
    }

    void aim(const std::vector<int32_t>& jumps, int32_t target) {
        for (int32_t j : jumps) code()[j].jump = target;
    }

    // Takes the innermost block, which must be of `kind`.
    Block close(Block::Kind kind, const std::string& k, int32_t at) {
        // Closing words cannot appear in a one-line IF, just as opening ones cannot.
        blockOnly(k, at);
        if (blocks_.empty() || blocks_.back().kind != kind) {
            std::string message = k + " without " + BlockName(kind);
            if (!blocks_.empty())
                message += " (the " + std::string(BlockName(blocks_.back().kind)) + " of " +
                           Where(s_, blocks_.back().position) + " needs " + BlockEnd(blocks_.back().kind) + " first)";
            fail(message, at);
        }
        Block b = std::move(blocks_.back());
        blocks_.pop_back();
        return b;
    }

    void ifStatement(int32_t at) {
        // Depth also guards this recursion, because each branch of a one-line IF may hold another
        // IF.
        Depth d(*this);  // one-line IFs nest by recursion
        ExprPtr condition = expression();
        const bool then = word("THEN");
        // With nothing after the condition (THEN optional) the IF opens a block, and its test is
        // aimed later by ELSEIF, ELSE or ENDIF.
        if (atLineEnd()) {  // a block
            blockOnly("an IF block", at);
            Block b{Block::If, at};
            b.pendingTest = next();
            emit(Stmt::JumpIfFalse, at).args.push_back(std::move(condition));
            blocks_.push_back(std::move(b));
            return;
        }
        if (!then) expected("THEN or the end of the line");
        const int32_t test = next();
        // For "IF c THEN A ELSE B" the code is 0 JumpIfFalse to 3, 1 A, 2 Jump to 4, 3 B. Without
        // ELSE, the test jumps just past the THEN branch.
        emit(Stmt::JumpIfFalse, at).args.push_back(std::move(condition));
        ++lineIf_;
        lineStatements();
        // A nested one-line IF consumes the ELSE first, because the inner lineStatements stops at
        // ELSE and the inner IF takes it; ELSE therefore binds to the innermost IF.
        if (word("ELSE")) {
            const int32_t skip = next();
            emit(Stmt::Jump, at);
            code()[test].jump = next();
            lineStatements();
            code()[skip].jump = next();
        } else {
            code()[test].jump = next();
        }
        --lineIf_;
    }

    // The statements of one branch of a one-line IF.
    void lineStatements() {
        // An empty branch, such as "IF c THEN" followed by ELSE, is refused.
        if (atLineEnd() || peekWord("ELSE")) expected("a statement");
        for (;;) {
            statement();
            if (atLineEnd() || peekWord("ELSE")) return;
            if (!take(':')) expected("end of statement");
            if (atLineEnd() || peekWord("ELSE")) return;
        }
    }

    void ifPart(const std::string& k, int32_t at) {
        blockOnly(k, at);
        // When the innermost block is not an IF, close() fails with its message, so the code below
        // always has an IF.
        if (blocks_.empty() || blocks_.back().kind != Block::If) close(Block::If, k, at);
        Block& b = blocks_.back();
        if (k == "ENDIF") {
            // Without ELSE the last test is still pending, and it is aimed at the end together
            // with every branch-ending jump.
            if (b.pendingTest >= 0) code()[b.pendingTest].jump = next();
            const Block done = close(Block::If, k, at);
            aim(done.toEnd, next());
            return;
        }
        if (b.sawElse) fail(k + " after ELSE", at);
        // For "IF a, X, ELSEIF b, Y, ENDIF" the code is 0 JumpIfFalse a, 1 X, 2 Jump, 3
        // JumpIfFalse b, 4 Y. Statement 0 is aimed at 3 here, and statements 2 and 3 are aimed at
        // 5 by ENDIF.
        b.toEnd.push_back(next());
        emit(Stmt::Jump, at);
        code()[b.pendingTest].jump = next();
        b.pendingTest = -1;
        if (k == "ELSE") {
            b.sawElse = true;
            return;
        }
        b.pendingTest = next();
        emit(Stmt::JumpIfFalse, at).args.push_back(expression());
        // THEN is optional after ELSEIF.
        word("THEN");
    }

    void forStatement(int32_t at) {
        blockOnly("FOR", at);
        Block b{Block::For, at};
        b.forStart = next();
        // ForStart is emitted before its parts are parsed, so its index is known; its args are
        // from, to and an optional step.
        emit(Stmt::ForStart, at);
        const size_t index = code().size() - 1;
        skipBlanks();
        ExprPtr variable = node(Expr::Variable);
        variable->name = newName("a loop variable");
        // Only a '$' name is refused; a name with the other suffix is accepted.
        if (variable->name.back() == '$') fail("a FOR loop needs a number variable, not a string", variable->position);
        need('=', "\"=\"");
        ExprPtr from = expression();
        if (!word("TO")) expected("TO");
        ExprPtr to = expression();
        Stmt& s = code()[index];
        s.args.push_back(std::move(from));
        s.args.push_back(std::move(to));
        if (word("STEP")) s.args.push_back(expression());
        b.variable = variable->name;
        s.target = std::move(variable);
        // Each FOR gets its own slot number within the unit, shared by its ForStart and ForNext.
        s.loop = unit().loops++;
        b.start = next();
        blocks_.push_back(std::move(b));
    }

    void nextStatement(int32_t at) {
        Block b = close(Block::For, "NEXT", at);
        // NEXT may name its variable, which must be the one its FOR opened.
        if (!atStatementEnd()) {
            const size_t named = pos_;
            const std::string name = newName("a loop variable");
            if (name != b.variable)
                fail("NEXT " + name + " does not close the FOR " + b.variable + " of " + Where(s_, b.position), named);
        }
        // ForStart owns its target, so ForNext gets a copy of the loop variable node (kind,
        // position and name only).
        ExprPtr variable = Copy(*code()[b.forStart].target);
        const int32_t loop = code()[b.forStart].loop;
        Stmt& st = emit(Stmt::ForNext, at);
        st.target = std::move(variable);
        st.loop = loop;
        st.jump = b.start;
        // ForStart's jump is aimed just past the ForNext, where loop EXITs land too.
        code()[b.forStart].jump = next();
        aim(b.toEnd, next());
    }

    static ExprPtr Copy(const Expr& e) {
        auto c = std::make_unique<Expr>();
        c->kind = e.kind;
        c->position = e.position;
        c->name = e.name;
        return c;
    }

    void function(int32_t at) {
        // FUNCTION is allowed only at the top level of the main program, outside any block or
        // one-line IF.
        if (unit_ != 0) fail("FUNCTION inside FUNCTION " + unit().name + " (it needs ENDFUNCTION first)", at);
        if (!blocks_.empty())
            fail("FUNCTION inside the " + std::string(BlockName(blocks_.back().kind)) + " of " +
                     Where(s_, blocks_.back().position),
                 at);
        if (lineIf_ > 0) fail("FUNCTION cannot be part of a one-line IF", at);
        skipBlanks();
        const size_t nameAt = pos_;
        const std::string keyword = keywordHere();
        if (!keyword.empty()) fail(keyword + " is a word of the language, not a function name", nameAt);
        if (!IsLetter(peek())) expected("a function name");
        std::string name;
        while (pos_ < s_.size() && IsNameChar(s_[pos_])) name += s_[pos_++];
        if (IsSuffix(peek())) fail("a function name has no type suffix: the value after ENDFUNCTION gives its type");
        Unit u;
        u.name = name;
        u.position = at;
        need('(', "\"(\" after the function name");
        if (!take(')')) {
            do {
                const size_t paramAt = (skipBlanks(), pos_);
                // Parameters go through newName: keywords are refused and the names are
                // lower-cased with their suffix.
                const std::string param = newName("a parameter name");
                if (std::find(u.parameters.begin(), u.parameters.end(), param) != u.parameters.end())
                    fail("parameter " + param + " is named twice", paramAt);
                u.parameters.push_back(param);
            } while (take(','));
            need(')', "\",\" or \")\"");
        }
        // The new unit becomes current, so the following statements go into the function until
        // ENDFUNCTION.
        program_.units.push_back(std::move(u));
        unit_ = program_.units.size() - 1;
    }

    void functionReturn(bool isEnd, int32_t at) {
        const char* k = isEnd ? "ENDFUNCTION" : "EXITFUNCTION";
        // EXITFUNCTION may appear inside blocks; ENDFUNCTION must close the function's last open
        // block first.
        if (unit_ == 0) fail(std::string(k) + " outside a FUNCTION", at);
        if (isEnd) {
            blockOnly(k, at);
            if (!blocks_.empty())
                fail("ENDFUNCTION before the end of the " + std::string(BlockName(blocks_.back().kind)) + " of " +
                         Where(s_, blocks_.back().position),
                     at);
        }
        Stmt& st = emit(Stmt::FunctionReturn, at);
        st.isEnd = isEnd;
        const size_t index = code().size() - 1;
        // A return value is parsed only when something follows before the statement ends.
        if (!atStatementEnd()) code()[index].args.push_back(expression());
        if (isEnd) {
            endOfStatement();
            finishUnit();
            // After ENDFUNCTION, statements go back to the main program.
            unit_ = 0;
        }
    }

    void dim(bool local, int32_t at) {
        // Each array in the list gets its own Dim statement; sizes are arbitrary expressions, and
        // empty parentheses pass the count check.
        do {
            skipBlanks();
            emit(Stmt::Dim, at);
            const size_t index = code().size() - 1;
            ExprPtr array = node(Expr::Index);
            array->name = newName("an array name");
            need('(', "\"(\" and the array's sizes");
            array->args = arguments();
            if (array->args.size() > 3) fail("an array has one to three dimensions", array->position);
            code()[index].target = std::move(array);
            code()[index].local = local;
        } while (take(','));
    }

    void declaration(bool global, int32_t at) {
        if (word("DIM")) {
            // "GLOBAL DIM" and "LOCAL DIM" declare arrays; the local flag is the opposite of
            // global.
            dim(!global, at);
            return;
        }
        do {
            skipBlanks();
            const int32_t nameAt = here();
            ExprPtr variable = node(Expr::Variable);
            variable->name = newName("a variable name");
            if (peek() == '(') fail("an array is declared with DIM: " + std::string(global ? "GLOBAL" : "LOCAL") + " DIM");
            (global ? program_.globals : unit().locals).emplace_back(variable->name, nameAt);
            if (take('=')) {
                // An initializer becomes an ordinary Assign at the name's position, at the place
                // in the code where the declaration stands.
                emit(Stmt::Assign, nameAt);
                const size_t index = code().size() - 1;
                ExprPtr value = expression();
                code()[index].target = std::move(variable);
                code()[index].args.push_back(std::move(value));
            }
        } while (take(','));
    }

    // Aims the jumps to labels and checks the unit's blocks are closed.
    void finishUnit() {
        // Only the innermost unclosed block is reported, at the position of its opening keyword.
        if (!blocks_.empty()) {
            const Block& b = blocks_.back();
            fail(std::string(BlockName(b.kind)) + " without " + BlockEnd(b.kind), b.position);
        }
        // Labels are looked up in this unit only, so a GOTO or GOSUB cannot reach a label in
        // another unit.
        for (const auto& [index, position] : labelUses_[unit_]) {
            Stmt& st = code()[index];
            const auto it = unit().labels.find(st.name);
            if (it == unit().labels.end())
                fail("label " + st.name + " not found" + (unit_ ? " in FUNCTION " + unit().name : ""), position);
            st.jump = it->second;
        }
        labelUses_.erase(unit_);
    }

    // ---- Expressions ----

    ExprPtr node(Expr::Kind kind) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        // Callers skip blanks first, so the position points at the token itself.
        e->position = here();
        return e;
    }

    struct Depth {
        Parser& p;
        explicit Depth(Parser& parser) : p(parser) {
            // The check runs before the increment, and a constructor that throws has no destructor
            // run, so depth_ stays balanced on failure.
            if (p.depth_ >= MaxDepth) p.fail("nested too deeply");
            ++p.depth_;
        }
        ~Depth() { --p.depth_; }
    };

    // A node over its arguments: long chains of operators make deep trees too.
    ExprPtr over(ExprPtr e) {
        // Depth is one more than the deepest argument. Chains such as a+b+c+... build left-leaning
        // trees without parser recursion, and this check catches those trees.
        for (const ExprPtr& a : e->args) e->depth = std::max(e->depth, a->depth + 1);
        if (e->depth > MaxDepth) fail("expression nested too deeply", static_cast<size_t>(e->position));
        return e;
    }

    ExprPtr binary(char op, ExprPtr left, ExprPtr right, int32_t at) {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Binary;
        e->op = op;
        e->position = at;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return over(std::move(e));
    }

    ExprPtr expression() {
        skipBlanks();
        // An early check gives "expected an expression" rather than a message from deep in the
        // precedence chain.
        if (atStatementEnd() || peek() == ')' || peek() == ',') expected("an expression");
        return orExpression();
    }

    ExprPtr orExpression() { return chain("OR", '|', &Parser::andExpression); }
    ExprPtr andExpression() { return chain("AND", '&', &Parser::notExpression); }

    // operand { keyword operand }, left to right.
    ExprPtr chain(const char* keyword, char op, ExprPtr (Parser::*operand)()) {
        // Left to right: "a OR b OR c" is (a OR b) OR c, stored with op '|', or '&' for AND.
        ExprPtr left = (this->*operand)();
        for (;;) {
            skipBlanks();
            const int32_t at = here();
            if (!word(keyword)) return left;
            left = binary(op, std::move(left), (this->*operand)(), at);
        }
    }

    ExprPtr notExpression() {
        Depth d(*this);
        skipBlanks();
        const int32_t at = here();
        // NOT binds more loosely than comparisons: "NOT a = b" is NOT (a = b). Repeated NOTs
        // recurse.
        if (!word("NOT")) return comparison();
        auto e = node(Expr::Unary);
        e->position = at;
        e->op = '!';
        e->args.push_back(notExpression());
        return over(std::move(e));
    }

    ExprPtr comparison() {
        ExprPtr left = sum();
        for (;;) {
            skipBlanks();
            const int32_t at = here();
            char op;
            // The two-character operators are tested before '<' and '>'; <>, <= and >= are stored
            // as '#', 'l' and 'g'. Comparisons chain left to right, so a < b < c is (a < b) < c.
            if (take('=')) op = '=';
            else if (s_.compare(pos_, 2, "<>") == 0) op = '#', pos_ += 2;
            else if (s_.compare(pos_, 2, "<=") == 0) op = 'l', pos_ += 2;
            else if (s_.compare(pos_, 2, ">=") == 0) op = 'g', pos_ += 2;
            else if (take('<')) op = '<';
            else if (take('>')) op = '>';
            else return left;
            left = binary(op, std::move(left), sum(), at);
        }
    }

    ExprPtr sum() {
        ExprPtr left = product();
        for (;;) {
            skipBlanks();
            const int32_t at = here();
            const char c = peek();
            if (c != '+' && c != '-') return left;
            ++pos_;
            left = binary(c, std::move(left), product(), at);
        }
    }

    ExprPtr product() {
        ExprPtr left = unary();
        for (;;) {
            skipBlanks();
            const int32_t at = here();
            char op = peek();
            // '*' and '/' are taken by peek; MOD needs a whole word and is stored as '%'.
            if (op == '*' || op == '/') ++pos_;
            else if (word("MOD")) op = '%';
            else return left;
            left = binary(op, std::move(left), unary(), at);
        }
    }

    ExprPtr unary() {
        Depth d(*this);
        skipBlanks();
        const int32_t at = here();
        // A leading '+' is dropped without a node.
        if (take('+')) return unary();
        if (!take('-')) return power();
        ExprPtr operand = unary();
        // A negative constant is a constant: -2147483648 is an integer.
        if (operand->kind == Expr::Number || operand->kind == Expr::Real) {
            operand->integer = -operand->integer;
            operand->real = -operand->real;
            operand->position = at;
            return operand;
        }
        auto e = node(Expr::Unary);
        e->position = at;
        e->op = '-';
        e->args.push_back(std::move(operand));
        return over(std::move(e));
    }

    ExprPtr power() {
        ExprPtr left = primary();
        skipBlanks();
        const int32_t at = here();
        if (!take('^')) return left;
        // The right side is unary(), so "2^-1" parses and "2^3^2" groups as 2^(3^2).
        return binary('^', std::move(left), unary(), at);
    }

    ExprPtr primary() {
        Depth d(*this);
        skipBlanks();
        const char c = peek();
        if (c == '"') return text();
        if (IsDigit(c) || c == '.') return number();
        if (c == '(') {
            ++pos_;
            // Parentheses add no node; the inner expression is returned as it is.
            ExprPtr inner = expression();
            need(')', "\")\"");
            return inner;
        }
        if (!IsLetter(c)) expected("an expression");
        return named();
    }

    ExprPtr text() {
        auto e = node(Expr::Text);
        // No escapes: a string ends at the next quote and cannot run past the line's end; its text
        // goes in `name`.
        const size_t close = s_.find_first_of("\"\n", pos_ + 1);
        if (close == npos || s_[close] == '\n') fail("unterminated string");
        e->name = s_.substr(pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
        return e;
    }

    // An integer ("12") or a real ("2.5", ".5", "3.", "1.5e-3": a real has a ".").
    ExprPtr number() {
        const size_t start = pos_, n = s_.size();
        size_t i = pos_, digits = 0;
        // digits counts the digits on both sides of the dot. An exponent is read only after a dot,
        // so "1e5" stops at 'e' and fails as malformed.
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
        // A number running into a name character, a suffix, a second dot or a quote is refused:
        // "12ab" and "1.2.3" both fail.
        if (digits == 0 || (i < n && (IsNameChar(s_[i]) || IsSuffix(s_[i]) || s_[i] == '.' || s_[i] == '"')))
            fail("malformed number", start);
        auto e = node(dot ? Expr::Real : Expr::Number);
        const char* first = s_.data() + start;
        const char* last = s_.data() + i;
        std::from_chars_result r;
        if (dot) {
            r = std::from_chars(first, last, e->real);
        } else {
            uint64_t value = 0;
            r = std::from_chars(first, last, value);
            // Integers are read unsigned and capped at INT64_MAX, so 9223372036854775807 is
            // accepted and the next value up is out of range.
            if (r.ec == std::errc() && value > uint64_t(INT64_MAX)) r.ec = std::errc::result_out_of_range;
            e->integer = static_cast<int64_t>(value);
        }
        if (r.ec == std::errc::result_out_of_range) fail("number out of range", start);
        if (r.ec != std::errc() || r.ptr != last) fail("malformed number", start);
        pos_ = i;
        return e;
    }

    // After the "(" of a call or an index: "a, b)" or ")".
    std::vector<ExprPtr> arguments() {
        std::vector<ExprPtr> args;
        if (take(')')) return args;
        do args.push_back(expression());
        while (take(','));
        if (!take(')')) {
            // A list cut off at the line end gets its own "missing )" message.
            if (atLineEnd()) fail("missing \")\"");
            expected("\",\" or \")\"");
        }
        return args;
    }

    ExprPtr named() {
        const size_t start = pos_;
        // The order: a function name with "(" is a Call, and a function name without "(" falls
        // back to a variable; a command name with "(" is an error; a keyword cannot start a
        // variable.
        const auto [function, functionEnd] = longest(functions_);
        if (!function.empty()) {
            pos_ = functionEnd;
            if (take('(')) {
                auto e = node(Expr::Call);
                e->position = static_cast<int32_t>(start);
                e->name = function;
                e->args = arguments();
                return over(std::move(e));
            }
            pos_ = start;
        }
        const auto [command, commandEnd] = longest(commands_);
        if (!command.empty()) {
            pos_ = commandEnd;
            const bool call = take('(');
            pos_ = start;
            if (call) fail(command + " is a command, not a function");
        }
        const std::string keyword = keywordHere();
        if (!keyword.empty()) expected("an expression");
        auto e = node(Expr::Variable);
        e->name = identifier();
        if (take('(')) {
            e->kind = Expr::Index;
            e->args = arguments();
            return over(std::move(e));
        }
        // Words and a "(" that are no known function's name.
        size_t i = pos_;
        bool words = false;
        for (;;) {
            while (i < s_.size() && IsBlank(s_[i])) ++i;
            const size_t w = i;
            while (i < s_.size() && (IsNameChar(s_[i]) || IsSuffix(s_[i]))) ++i;
            if (i == w) break;
            const size_t save = pos_;
            pos_ = w;
            const bool isKeyword = !keywordHere().empty();
            pos_ = save;
            if (isKeyword) return e;
            words = true;
        }
        if (words && i < s_.size() && s_[i] == '(') {
            std::string written;
            // Upper case, with each run of blanks reduced to one space and trailing spaces
            // removed.
            for (size_t k = start; k < i; ++k) {
                if (!IsBlank(s_[k])) written += Upper(s_[k]);
                else if (written.back() != ' ') written += ' ';
            }
            while (written.back() == ' ') written.pop_back();
            const Suggestion near = NearestNames(LeadingWords(written), names_.functions);
            fail("unknown function: " + written + (near.names.empty() ? "" : "; did you mean " + near.names + "?"), start);
        }
        return e;
    }
};

} // namespace

bool IsKeyword(const std::string& word) {
    // An exact, case-sensitive match, so the word must already be in capitals.
    return std::any_of(std::begin(Keywords), std::end(Keywords), [&](const char* k) { return word == k; });
}

int LineOf(const std::string& source, int32_t position) {
    const size_t end = std::min(source.size(), static_cast<size_t>(std::max(position, 0)));
    return 1 + static_cast<int>(std::count(source.begin(), source.begin() + end, '\n'));
}

std::string Where(const std::string& source, int32_t position) {
    const size_t end = std::min(source.size(), static_cast<size_t>(std::max(position, 0)));
    const size_t lineStart = end == 0 ? npos : source.rfind('\n', end - 1);
    const size_t column = lineStart == npos ? end + 1 : end - lineStart;
    return "line " + std::to_string(LineOf(source, position)) + ", column " + std::to_string(column);
}

bool ParseProgram(const std::string& source, const Names& names, Program& program, SourceError& error) {
    // A Parser lives only for this call. program() clears program before filling it, so a failed
    // parse can leave it partly built.
    return Checked(error, [&] { Parser(source, names, program).program(); });
}

} // namespace Runner
