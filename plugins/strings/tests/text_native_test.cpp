// The text functions natively, case by case, with results checked byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "random_draw.h"
#include "split_result.h"
#include "text_functions.h"

namespace {

using Text::Ends;
using Text::Status;

// Collects a result in a std::string. The buffer is filled with byte 0x7f, so any byte a function
// fails to write shows up when the text is compared. The allocated flag lets RunEdits check that a
// failed call asked for no memory.
struct StringOutput : Text::Output {
    std::string text;
    // Set by every Allocate call and never reset, so each case needs a fresh StringOutput.
    bool allocated = false;
    char* Allocate(size_t length) override {
        allocated = true;
        // 0x7f appears in none of the expected results, so a result with unwritten bytes can never
        // compare equal.
        text.assign(length, '\x7f');
        return &text[0];
    }
};

// Refuses anything longer than a limit, as a host out of memory would.
struct SmallOutput : StringOutput {
    // Returns nullptr above 64 bytes, as a host out of memory would. Up to 64 bytes it behaves
    // like StringOutput, so only results that are really too long fail.
    char* Allocate(size_t length) override { return length > 64 ? nullptr : StringOutput::Allocate(length); }
};

// Builds a text from byte values, so bytes above 127 and lone quote bytes can be written without
// escapes. Each int is narrowed to char, so B({200}) holds the single byte 200.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// One edit call with its expected outcome. The run closure gets the output to write into, and
// result is only compared when status is Ok.
struct EditCase {
    const char* what;
    std::function<Status(Text::Output&)> run;
    Status status;
    std::string result;
};

// Each case gets a new StringOutput, so allocated tells only about that case. On an error status,
// the test requires that no result was allocated at all.
void RunEdits(const std::vector<EditCase>& cases) {
    for (const EditCase& c : cases) {
        // Labels any failure below with the case's name, since all cases share the same EXPECT
        // lines.
        SCOPED_TRACE(c.what);
        StringOutput out;
        EXPECT_EQ(c.run(out), c.status);
        if (c.status == Status::Ok) {
            EXPECT_EQ(out.text, c.result);
        } else {
            // On an error, a function must return before calling Allocate.
            EXPECT_FALSE(out.allocated) << "an error builds no result";
        }
    }
}

// Instr gives a 1-based position, with 0 for no match. A start of 0 or below gives BadStart. A
// start past the end is Ok and finds nothing: "hello" with start 6 gives 0, and so does
// 0x7FFFFFFF. "abab" searched for "ab" from 2 skips the first match and gives 3.
TEST(TextSearch, Positions) {
    struct Case {
        const char* source;
        const char* search;
        int start;
        Status status;
        int position;
    } cases[] = {
        {"hello", "l", 1, Status::Ok, 3},    {"hello", "l", 4, Status::Ok, 4},  {"hello", "l", 6, Status::Ok, 0},
        {"hello", "l", 0, Status::BadStart, 0}, {"hello", "l", -5, Status::BadStart, 0},
        {"", "a", 1, Status::Ok, 0},         {"a", "", 1, Status::Ok, 0},       {"hello", "lo", 1, Status::Ok, 4},
        {"hello", "lox", 1, Status::Ok, 0},  {"hello", "hello!", 1, Status::Ok, 0}, {"abab", "ab", 2, Status::Ok, 3},
        {"hello", "o", 5, Status::Ok, 5},    {"hello", "o", 0x7FFFFFFF, Status::Ok, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so the check sees that Instr writes 0 even when it returns BadStart.
        int position = -1;
        EXPECT_EQ(Text::Instr(c.source, c.search, c.start, position), c.status) << c.source << "/" << c.search;
        EXPECT_EQ(position, c.position) << c.source << "/" << c.search << " from " << c.start;
    }
}

// The search looks at 16 starts at a time: needles at every offset, also across and at
// the end of a block, and near misses whose first and last bytes agree.
TEST(TextSearch, FindAtEveryOffset) {
    // Needles of 1 to 5 bytes at every offset of a 70-byte text. That covers four full 16-start
    // blocks and a partial fifth, so matches fall inside a block, across a block edge and at the
    // tail.
    for (size_t length = 1; length <= 5; ++length) {
        const std::string needle = std::string("abcde").substr(0, length);
        for (size_t at = 0; at + length <= 70; ++at) {
            std::string text(70, 'x');
            text.replace(at, length, needle);
            EXPECT_EQ(Text::Find(text, needle, 0), at) << needle << " at " << at;
            EXPECT_EQ(Text::Find(text, needle, at), at);
            // Only one copy of the needle exists, so any start after it must give npos.
            EXPECT_EQ(Text::Find(text, needle, at + 1), std::string_view::npos);
        }
    }
    // The filler of 'a's and the decoy "abXba" both share the needle's first and last byte 'a'.
    // Only the middle bytes tell them apart, and the real match sits at 40 + 5 = 45.
    EXPECT_EQ(Text::Find(std::string(40, 'a') + "abXba" + "abcba", "abcba", 0), 45u);
    // An empty needle gives npos, not 0 as std::string_view::find would.
    EXPECT_EQ(Text::Find("abc", "", 0), std::string_view::npos);
    EXPECT_EQ(Text::Find("abc", "abcd", 0), std::string_view::npos);
    // A start beyond the text's size is allowed and finds nothing.
    EXPECT_EQ(Text::Find("abc", "c", 4), std::string_view::npos);
}

TEST(TextSearch, LastMatchCountAndCompare) {
    // LastInstr gives the 1-based start of the last match: "abcabc" has "bc" at 0-based 1 and 4,
    // so 5. Matches may overlap: "aaaa" with "aa" ends at 0-based 2, giving 3.
    EXPECT_EQ(Text::LastInstr("abcabc", "bc"), 5);
    EXPECT_EQ(Text::LastInstr("aaaa", "aa"), 3);
    EXPECT_EQ(Text::LastInstr("aaaa", ""), 0);
    EXPECT_EQ(Text::LastInstr("", "a"), 0);
    EXPECT_EQ(Text::LastInstr("abc", "abcd"), 0);
    // CountString does not count overlapping matches: "aaaa" holds "aa" twice and "aaaaa" also
    // only twice.
    EXPECT_EQ(Text::CountString("aaaa", "aa"), 2);
    EXPECT_EQ(Text::CountString("aaaaa", "aa"), 2);
    EXPECT_EQ(Text::CountString("a-b-c", "-"), 2);
    EXPECT_EQ(Text::CountString("abc", ""), 0);
    EXPECT_EQ(Text::CountString("", "a"), 0);
    // Compare returns -1, 0 or 1, and a proper prefix sorts first. The byte cases expect signed
    // bytes: 200 is below 'a' and below 1, while 255 is above 128.
    struct Case {
        std::string a, b;
        int result;
    } cases[] = {
        {"a", "ab", -1}, {"ab", "a", 1}, {"b", "a", 1},  {"a", "b", -1},  {"", "", 0},
        {"abc", "abc", 0}, {B({200}), "a", -1}, {"a", B({200}), 1}, {B({200}), B({1}), -1}, {B({255}), B({128}), 1},
    };
    // The stream output names the pair, since the case table has no labels.
    for (const Case& c : cases) EXPECT_EQ(Text::Compare(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(TextSearch, CharactersAndBytes) {
    // The 99 sentinel shows whether a call that finds nothing really writes 0.
    uint32_t u = 99;
    // FindChar gives the 1-based position of the first byte from start that is any member of the
    // set. "hello world" with "ow" from 1 finds 'o' at 5, and from 6 it finds 'w' at 7.
    EXPECT_EQ(Text::FindChar("hello world", "ow", 1, u), Status::Ok);
    EXPECT_EQ(u, 5u);
    EXPECT_EQ(Text::FindChar("hello world", "ow", 6, u), Status::Ok);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(Text::FindChar("hello", "xyz", 1, u), Status::Ok);
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(Text::FindChar("hello", "", 1, u), Status::Ok);
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(Text::FindChar("", "h", 1, u), Status::Ok);
    EXPECT_EQ(u, 0u);
    // Start 0 is rejected here too. A start past the end, as with 99 below, is Ok with 0.
    EXPECT_EQ(Text::FindChar("hello", "h", 0, u), Status::BadStart);
    EXPECT_EQ(Text::FindChar(B({'a', 250, 'b'}), B({250}), 1, u), Status::Ok);
    EXPECT_EQ(u, 2u) << "bytes above 127 are members like any other";
    EXPECT_EQ(Text::FindChar("hello", "o", 99, u), Status::Ok);
    EXPECT_EQ(u, 0u);

    int i = 99;
    // FindAscii searches for one byte code: 108 is 'l', found at 3. Adding 256 leaves the low 8
    // bits, and so the result, unchanged.
    EXPECT_EQ(Text::FindAscii("hello", 108, 1, i), Status::Ok);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(Text::FindAscii("hello", 108 + 256, 1, i), Status::Ok);
    EXPECT_EQ(i, 3) << "only the low 8 bits count";
    EXPECT_EQ(Text::FindAscii("hello", 108, 5, i), Status::Ok);
    EXPECT_EQ(i, 0);
    // Code 0 never matches, since the texts hold no 0 byte.
    EXPECT_EQ(Text::FindAscii("hello", 0, 1, i), Status::Ok);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Text::FindAscii("hello", 108, 0, i), Status::BadStart);
    // MidAscii gives the byte at a 1-based position, or 0 past the end. Byte 200 comes back as
    // 200, so here the byte is read unsigned, unlike in Compare.
    EXPECT_EQ(Text::MidAscii("A", 1, i), Status::Ok);
    EXPECT_EQ(i, 65);
    EXPECT_EQ(Text::MidAscii("A", 2, i), Status::Ok);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(Text::MidAscii(B({200}), 1, i), Status::Ok);
    EXPECT_EQ(i, 200);
    EXPECT_EQ(Text::MidAscii("A", 0, i), Status::BadStart);
}

// Mid takes a 1-based start and a size. Size 0 means up to the end, so ("hello", 2, 0) gives
// "ello". A size past the end is cut. The start is checked before the size, so (0, -1) gives
// BadStart. TrimSpace removes only ASCII white space; byte 160 stays. Pad never shortens and uses
// only the first pad byte, with a space when none is given.
TEST(TextEdit, MidTrimPad) {
    RunEdits({
        {"mid", [](auto& o) { return Text::Mid("hello", 2, 3, o); }, Status::Ok, "ell"},
        {"mid size 0", [](auto& o) { return Text::Mid("hello", 2, 0, o); }, Status::Ok, "ello"},
        {"mid past end", [](auto& o) { return Text::Mid("hello", 6, 1, o); }, Status::Ok, ""},
        {"mid long size", [](auto& o) { return Text::Mid("hello", 4, 0x7FFFFFFF, o); }, Status::Ok, "lo"},
        {"mid start 0", [](auto& o) { return Text::Mid("hello", 0, 1, o); }, Status::BadStart, ""},
        {"mid bad start and size", [](auto& o) { return Text::Mid("hello", 0, -1, o); }, Status::BadStart, ""},
        {"mid negative size", [](auto& o) { return Text::Mid("hello", 1, -1, o); }, Status::BadSize, ""},
        {"mid empty", [](auto& o) { return Text::Mid("", 1, 1, o); }, Status::Ok, ""},
        {"trim", [](auto& o) { return Text::TrimSpace("  a b  ", Ends::Both, o); }, Status::Ok, "a b"},
        {"trim left", [](auto& o) { return Text::TrimSpace(" \t\r\na ", Ends::Left, o); }, Status::Ok, "a "},
        {"trim right", [](auto& o) { return Text::TrimSpace(" a\v\f ", Ends::Right, o); }, Status::Ok, " a"},
        {"trim all space", [](auto& o) { return Text::TrimSpace(" \t ", Ends::Both, o); }, Status::Ok, ""},
        {"trim keeps high bytes", [](auto& o) { return Text::TrimSpace(B({160, 'a', 160}), Ends::Both, o); },
         Status::Ok, B({160, 'a', 160})},
        {"trim set", [](auto& o) { return Text::TrimSet("xxaxx", "x", Ends::Both, o); }, Status::Ok, "a"},
        {"trim set left", [](auto& o) { return Text::TrimSet("xyaxy", "yx", Ends::Left, o); }, Status::Ok, "axy"},
        {"trim set right", [](auto& o) { return Text::TrimSet("xyaxy", "yx", Ends::Right, o); }, Status::Ok, "xya"},
        {"trim empty set", [](auto& o) { return Text::TrimSet("abc", "", Ends::Left, o); }, Status::Ok, ""},
        {"trim set only", [](auto& o) { return Text::TrimSet("xxx", "x", Ends::Both, o); }, Status::Ok, ""},
        {"pad left", [](auto& o) { return Text::Pad("7", "0", 3, Ends::Left, o); }, Status::Ok, "007"},
        {"pad right never cuts", [](auto& o) { return Text::Pad("abcdef", " ", 3, Ends::Right, o); }, Status::Ok, "abcdef"},
        {"pad empty", [](auto& o) { return Text::Pad("", "-", 4, Ends::Left, o); }, Status::Ok, "----"},
        {"pad first char", [](auto& o) { return Text::Pad("a", "xy", 3, Ends::Right, o); }, Status::Ok, "axx"},
        {"pad no char", [](auto& o) { return Text::Pad("a", "", 3, Ends::Left, o); }, Status::Ok, "  a"},
        {"pad negative", [](auto& o) { return Text::Pad("a", " ", -1, Ends::Left, o); }, Status::BadSize, ""},
    });
}

// RemoveSection with size 0 removes to the end, and a start past the end leaves the text as is.
// Insert past the end fills with spaces: "abc" at 6 gives "abc" + 2 spaces + "X", so X lands at
// position 6. ReplaceSection with size 0 inserts. ReplaceAll replaces matches left to right
// without overlap: "aaaaa" gives "bba".
TEST(TextEdit, RemoveInsertReplace) {
    RunEdits({
        {"remove", [](auto& o) { return Text::RemoveSection("hello", 2, 2, o); }, Status::Ok, "hlo"},
        {"remove size 0", [](auto& o) { return Text::RemoveSection("hello", 2, 0, o); }, Status::Ok, "h"},
        {"remove past end", [](auto& o) { return Text::RemoveSection("hello", 9, 1, o); }, Status::Ok, "hello"},
        {"remove to end", [](auto& o) { return Text::RemoveSection("hello", 4, 99, o); }, Status::Ok, "hel"},
        {"remove start 0", [](auto& o) { return Text::RemoveSection("hello", 0, 1, o); }, Status::BadStart, ""},
        {"remove negative", [](auto& o) { return Text::RemoveSection("hello", 1, -2, o); }, Status::BadSize, ""},
        {"remove empty", [](auto& o) { return Text::RemoveSection("", 1, 1, o); }, Status::Ok, ""},
        {"insert", [](auto& o) { return Text::Insert("abc", 2, "X", o); }, Status::Ok, "aXbc"},
        {"insert at end", [](auto& o) { return Text::Insert("abc", 4, "X", o); }, Status::Ok, "abcX"},
        {"insert with gap", [](auto& o) { return Text::Insert("abc", 6, "X", o); }, Status::Ok, "abc  X"},
        {"insert at 1", [](auto& o) { return Text::Insert("abc", 1, "X", o); }, Status::Ok, "Xabc"},
        {"insert in empty", [](auto& o) { return Text::Insert("", 3, "X", o); }, Status::Ok, "  X"},
        {"insert position 0", [](auto& o) { return Text::Insert("abc", 0, "X", o); }, Status::BadStart, ""},
        {"replace section", [](auto& o) { return Text::ReplaceSection("hello", 2, 3, "XY", o); }, Status::Ok, "hXYo"},
        {"replace size 0 inserts", [](auto& o) { return Text::ReplaceSection("hello", 2, 0, "XY", o); }, Status::Ok, "hXYello"},
        {"replace past end", [](auto& o) { return Text::ReplaceSection("hello", 7, 1, "X", o); }, Status::Ok, "hello X"},
        {"replace over end", [](auto& o) { return Text::ReplaceSection("hello", 4, 9, "X", o); }, Status::Ok, "helX"},
        {"replace start 0", [](auto& o) { return Text::ReplaceSection("hello", 0, -1, "X", o); }, Status::BadStart, ""},
        {"replace negative", [](auto& o) { return Text::ReplaceSection("hello", 1, -1, "X", o); }, Status::BadSize, ""},
        {"replace first", [](auto& o) { return Text::ReplaceFirst("a-b-c", "-", "+", o); }, Status::Ok, "a+b-c"},
        {"replace first none", [](auto& o) { return Text::ReplaceFirst("abc", "x", "+", o); }, Status::Ok, "abc"},
        {"replace first empty search", [](auto& o) { return Text::ReplaceFirst("abc", "", "+", o); }, Status::Ok, "abc"},
        {"replace first empty source", [](auto& o) { return Text::ReplaceFirst("", "", "+", o); }, Status::Ok, ""},
        {"replace all growing", [](auto& o) { return Text::ReplaceAll("aaa", "a", "aa", o); }, Status::Ok, "aaaaaa"},
        {"remove all", [](auto& o) { return Text::ReplaceAll("a-b-c", "-", "", o); }, Status::Ok, "abc"},
        {"replace all no overlap", [](auto& o) { return Text::ReplaceAll("aaaa", "aa", "b", o); }, Status::Ok, "bb"},
        {"replace all odd", [](auto& o) { return Text::ReplaceAll("aaaaa", "aa", "b", o); }, Status::Ok, "bba"},
        {"replace all whole", [](auto& o) { return Text::ReplaceAll("abc", "abc", "", o); }, Status::Ok, ""},
        {"replace all none", [](auto& o) { return Text::ReplaceAll("abc", "x", "y", o); }, Status::Ok, "abc"},
        {"replace all empty search", [](auto& o) { return Text::ReplaceAll("abc", "", "y", o); }, Status::Ok, "abc"},
    });
}

// aqb is captured by reference, so it must outlive the RunEdits call, which it does here. Quote
// adds one quote at each end without doubling inner quotes. Unquote removes a quote from each end
// only when both ends have one, and leaves doubled quotes inside as they are. ChangeCase touches
// only ASCII letters: the neighbours '{', '`', '[' and '@' and the bytes 228 and 196 stay.
// DelimitCsv quotes a field with a comma, a quote, a leading '=', or a leading or trailing space
// or tab, and doubles inner quotes.
TEST(TextEdit, QuotesCaseAndFast) {
    const std::string aqb = B({'a', '"', 'b'});
    RunEdits({
        {"quote", [&](auto& o) { return Text::Quote(aqb, o); }, Status::Ok, B({'"', 'a', '"', 'b', '"'})},
        {"quote empty", [](auto& o) { return Text::Quote("", o); }, Status::Ok, "\"\""},
        {"unquote", [](auto& o) { return Text::Unquote(B({'"', 'a', '"', 'b', '"'}), o); }, Status::Ok, B({'a', '"', 'b'})},
        {"unquote lone quote", [](auto& o) { return Text::Unquote("\"", o); }, Status::Ok, ""},
        {"unquote two quotes", [](auto& o) { return Text::Unquote("\"\"", o); }, Status::Ok, ""},
        {"unquote one side", [](auto& o) { return Text::Unquote("\"abc", o); }, Status::Ok, "\"abc"},
        {"unquote doubled kept", [](auto& o) { return Text::Unquote("\"a\"\"b\"", o); }, Status::Ok, "a\"\"b"},
        {"upper", [](auto& o) { return Text::ChangeCase(B({'a', 'z', '{', '`', 228, 'M'}), true, o); }, Status::Ok,
         B({'A', 'Z', '{', '`', 228, 'M'})},
        {"lower", [](auto& o) { return Text::ChangeCase(B({'A', 'Z', '[', '@', 196, 'm'}), false, o); }, Status::Ok,
         B({'a', 'z', '[', '@', 196, 'm'})},
        {"left", [](auto& o) { return Text::FastLeft("hello", 2, o); }, Status::Ok, "he"},
        {"left long", [](auto& o) { return Text::FastLeft("hello", 10, o); }, Status::Ok, "hello"},
        {"left 0", [](auto& o) { return Text::FastLeft("hello", 0, o); }, Status::Ok, ""},
        {"left negative", [](auto& o) { return Text::FastLeft("hello", -1, o); }, Status::BadSize, ""},
        {"right", [](auto& o) { return Text::FastRight("hello", 2, o); }, Status::Ok, "lo"},
        {"right long", [](auto& o) { return Text::FastRight("hello", 10, o); }, Status::Ok, "hello"},
        {"right negative", [](auto& o) { return Text::FastRight("hello", -3, o); }, Status::BadSize, ""},
        {"csv plain", [](auto& o) { return Text::DelimitCsv("abc", false, o); }, Status::Ok, "abc"},
        {"csv comma", [](auto& o) { return Text::DelimitCsv("a,b", false, o); }, Status::Ok, "\"a,b\""},
        {"csv quotes", [](auto& o) { return Text::DelimitCsv("say \"hi\"", false, o); }, Status::Ok, "\"say \"\"hi\"\"\""},
        {"csv equals", [](auto& o) { return Text::DelimitCsv("=1", false, o); }, Status::Ok, "\"=1\""},
        {"csv leading space", [](auto& o) { return Text::DelimitCsv(" x", false, o); }, Status::Ok, "\" x\""},
        {"csv trailing tab", [](auto& o) { return Text::DelimitCsv("x\t", false, o); }, Status::Ok, "\"x\t\""},
        {"csv inner line break", [](auto& o) { return Text::DelimitCsv("a\nb", false, o); }, Status::Ok, "a\nb"},
        {"csv other separator", [](auto& o) { return Text::DelimitCsv("a;b", false, o); }, Status::Ok, "a;b"},
        {"csv empty", [](auto& o) { return Text::DelimitCsv("", false, o); }, Status::Ok, ""},
        {"csv empty forced", [](auto& o) { return Text::DelimitCsv("", true, o); }, Status::Ok, "\"\""},
        {"csv forced", [](auto& o) { return Text::DelimitCsv("abc", true, o); }, Status::Ok, "\"abc\""},
    });
}

// Each call would need more than SmallOutput's 64 bytes. Mid with size 0 on 100 bytes wants all
// 100, and the others want about 2^31. Each must report NoMemory rather than write anything.
TEST(TextEdit, ResultsThatCannotBeHadGiveNoMemory) {
    struct Case {
        const char* what;
        std::function<Status(Text::Output&)> run;
    } cases[] = {
        {"pad", [](auto& o) { return Text::Pad("a", " ", 0x7FFFFFFF, Ends::Left, o); }},
        {"insert far", [](auto& o) { return Text::Insert("abc", 0x7FFFFFFF, "X", o); }},
        {"replace far", [](auto& o) { return Text::ReplaceSection("abc", 0x7FFFFFFF, 5, "X", o); }},
        {"mid long source", [](auto& o) { return Text::Mid(std::string(100, 'a'), 1, 0, o); }},
    };
    for (const Case& c : cases) {
        SmallOutput out;
        EXPECT_EQ(c.run(out), Status::NoMemory) << c.what;
    }
}

// A plain copy of one SplitResult entry, so whole splits can be compared as vectors.
struct Word {
    std::string text;
    char delimiter;
    size_t position;
};

// SplitResult entries are numbered from 1 to Count(), and each Word is copied into an owned
// std::string.
std::vector<Word> Words(const SplitResult& r) {
    std::vector<Word> words;
    for (size_t n = 1; n <= r.Count(); ++n) words.push_back({std::string(r.Word(n)), r.Delimiter(n), r.Position(n)});
    return words;
}

// Lets EXPECT_EQ compare vectors of Word.
bool operator==(const Word& a, const Word& b) {
    return a.text == b.text && a.delimiter == b.delimiter && a.position == b.position;
}
// The delimiter is printed as a number, since it may be 0 or a byte above 127.
std::ostream& operator<<(std::ostream& os, const Word& w) {
    return os << "'" << w.text << "' ended by " << int(w.delimiter) << " at " << w.position;
}

// SplitWords treats every byte of the second text as a delimiter. Each word records the byte that
// ended it (0 for the last word) and its 1-based start. In "a,b;;c", "b" starts at 3, the empty
// word between the semicolons at 5, and "c" at 6.
TEST(Split, Words) {
    SplitResult r;
    r.SplitWords("a,b;;c", ",;");
    EXPECT_EQ(Words(r), (std::vector<Word>{{"a", ',', 1}, {"b", ';', 3}, {"", ';', 5}, {"c", 0, 6}}));
    r.SplitWords("abc", "");
    EXPECT_EQ(Words(r), (std::vector<Word>{{"abc", 0, 1}}));
    // Delimiters at both ends give empty first and last words, so ",a," splits into three words.
    r.SplitWords(",a,", ",");
    EXPECT_EQ(Words(r), (std::vector<Word>{{"", ',', 1}, {"a", ',', 2}, {"", 0, 4}}));
    r.SplitWords(B({'a', 200, 'b'}), B({200}));
    EXPECT_EQ(Words(r), (std::vector<Word>{{"a", char(200), 1}, {"b", 0, 3}}));
    // An empty source gives no words at all, not one empty word.
    r.SplitWords("", ",");
    EXPECT_EQ(r.Count(), 0u);
}

// SplitCsv trims spaces around unquoted fields and keeps them inside quotes. A doubled quote
// inside quotes becomes one quote, and an unclosed quote runs to the end. Text between a closing
// quote and the separator is dropped. A quote character of '\0' turns quoting off.
TEST(Split, CsvFields) {
    struct Case {
        const char* what;
        std::string line;
        char separator, quote;
        std::vector<std::string> fields;
    } cases[] = {
        {"quoted separator", "a,\"b,c\", d", ',', '"', {"a", "b,c", "d"}},
        {"doubled quote", "\"x\"\"y\"", ',', '"', {"x\"y"}},
        {"no closing quote", "\"a,b", ',', '"', {"a,b"}},
        {"trailing separator", "a,", ',', '"', {"a", ""}},
        {"quoted then separator", "\"a\",", ',', '"', {"a"}},
        {"spaces", " a , b ", ',', '"', {"a", "b"}},
        {"no quote character", "a\"b,\"c\"", ',', '\0', {"a\"b", "\"c\""}},
        {"other separator", "a,b;c", ';', '"', {"a,b", "c"}},
        {"empty fields", "a,,b", ',', '"', {"a", "", "b"}},
        {"text after closing quote dropped", "\"a\" x,b", ',', '"', {"a", "b"}},
        {"reopened quote", "\"a\"b\"c\",d", ',', '"', {"abc", "d"}},
        {"quoted keeps inner spaces", "\" a \",b", ',', '"', {" a ", "b"}},
        {"tab separator keeps empty fields", "a\t\tb", '\t', '"', {"a", "", "b"}},
        {"space only", "   ", ',', '"', {}},
        {"empty", "", ',', '"', {}},
    };
    // One SplitResult is reused, so each SplitCsv call must replace the previous fields.
    SplitResult r;
    for (const Case& c : cases) {
        r.SplitCsv(c.line, c.separator, c.quote);
        std::vector<std::string> fields;
        for (size_t n = 1; n <= r.Count(); ++n) fields.emplace_back(r.Word(n));
        EXPECT_EQ(fields, c.fields) << c.what;
    }
}

// In "  \"ab\",cd, e", the content "ab" begins at 0-based 3, which becomes position 1. "cd" begins
// at 7, so 7 - 3 + 1 = 5, and "e" begins at 11, giving 9.
TEST(Split, CsvDelimitersAndPositions) {
    SplitResult r;
    r.SplitCsv("  \"ab\",cd, e", ',', '"');
    // Positions count from the first field's content: leading space and quote shift them.
    EXPECT_EQ(Words(r), (std::vector<Word>{{"ab", ',', 1}, {"cd", ',', 5}, {"e", 0, 9}}));
}

// A generator that plays back given numbers and counts how many were drawn.
struct Scripted {
    // Numbers handed out in order. at() throws if DrawIndex draws more than the case supplies, so
    // an extra draw fails the test.
    std::vector<uint32_t> numbers;
    size_t drawn = 0;
    // drawn counts the calls, so a case can also check how many numbers were used.
    uint32_t operator()() { return numbers.at(drawn++); }
};

// For n = hi - lo + 1 indexes, the cases expect a bucket width of 2^32 / n, rounded down, with any
// draw landing past the last full bucket drawn again. For 0..2 the width is 0x55555555, so
// 0xFFFFFFFF gives bucket 3 and is drawn again. For 10..11 the width is 0x80000000, so 0x7FFFFFFF
// still falls in the first bucket.
TEST(DrawIndex, EqualBucketsAndRedrawsPastTheLast) {
    struct Case {
        uint32_t lo, hi;
        std::vector<uint32_t> numbers;
        uint32_t index;
        size_t drawn;
    } cases[] = {
        {5, 5, {}, 5, 0},                                    // one index: nothing drawn
        {0, 2, {0x55555554u}, 0, 1},                         // bucket 0x55555555
        {0, 2, {0x55555555u}, 1, 1},
        {0, 2, {0xFFFFFFFEu}, 2, 1},
        {0, 2, {0xFFFFFFFFu, 7}, 0, 2},                      // past the last bucket: drawn again
        {10, 11, {0x7FFFFFFFu, 0x80000000u}, 10, 1},         // 2^32 - 1 = 2 * bucket + 1: bucket + 1
        {10, 11, {0x80000000u}, 11, 1},
        {0, 0xFFFFFFFEu, {0xFFFFFFFFu, 0xFFFFFFFEu}, 0xFFFFFFFEu, 2},
    };
    // Each case starts a new generator, so drawn counts only that case's draws.
    for (const Case& c : cases) {
        Scripted engine{c.numbers};
        EXPECT_EQ(DrawIndex(engine, c.lo, c.hi), c.index) << c.lo << ".." << c.hi;
        EXPECT_EQ(engine.drawn, c.drawn) << c.lo << ".." << c.hi;
    }
}

} // namespace
