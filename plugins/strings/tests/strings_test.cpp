// BrenvikUtil_16 under Wine, through its exports, with the stand-in host's strings: each
// case passes a previous result as the old string and checks that it is released once.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "plugin_exports.h"
#include "standin.h"

namespace {

// Loaded once, on the first call; a null module fails every test in SetUp.
HMODULE Plugin() {
    static HMODULE module = LoadLibraryA("BrenvikUtil_16.dll");
    return module;
}


using S0 = char* (*)(char*);
using S1 = char* (*)(char*, const char*);
using S1L = char* (*)(char*, const char*, int);
using S1LL = char* (*)(char*, const char*, int, int);
using S2 = char* (*)(char*, const char*, const char*);
using S2L = char* (*)(char*, const char*, const char*, int);
using S3 = char* (*)(char*, const char*, const char*, const char*);
using SL = char* (*)(char*, int);

#define EXPORT PLUGIN_EXPORT
// Each entry names an export with its pointer type; the types must match the extern "C"
// definitions in the library.
struct Exports {
    EXPORT(Instr_3, int (*)(const char*, const char*, int));
    EXPORT(Instr_2, int (*)(const char*, const char*));
    EXPORT(ReverseInstr, int (*)(const char*, const char*));
    EXPORT(Compare, int (*)(const char*, const char*));
    EXPORT(CountString, int (*)(const char*, const char*));
    EXPORT(FindChar_2, uint32_t (*)(const char*, const char*));
    EXPORT(FindChar_3, uint32_t (*)(const char*, const char*, int));
    EXPORT(FindAsc_3, int (*)(const char*, int, int));
    EXPORT(FindAsc_2, int (*)(const char*, int));
    EXPORT(MidAsc, int (*)(const char*, int));
    EXPORT(FastLen, int (*)(const char*));
    EXPORT(Mid, S1LL);
    EXPORT(TrimLeft, S1);
    EXPORT(TrimLeftChar, S2);
    EXPORT(TrimRight, S1);
    EXPORT(TrimRightChar, S2);
    EXPORT(Trim, S1);
    EXPORT(TrimChar, S2);
    EXPORT(PadLeft, S1L);
    EXPORT(PadLeftChar, S2L);
    EXPORT(PadRight, S1L);
    EXPORT(PadRightChar, S2L);
    EXPORT(RemoveSection, S1LL);
    EXPORT(RemoveString, S2);
    EXPORT(RemoveStringAll, S2);
    EXPORT(Insert, char* (*)(char*, const char*, int, const char*));
    EXPORT(ReplaceSection, char* (*)(char*, const char*, int, int, const char*));
    EXPORT(ReplaceString, S3);
    EXPORT(ReplaceStringAll, S3);
    EXPORT(QuoteString, S1);
    EXPORT(UnQuoteString, S1);
    EXPORT(FastLeft, S1L);
    EXPORT(FastRight, S1L);
    EXPORT(FastUpper, S1);
    EXPORT(FastLower, S1);
    EXPORT(SplitString, void (*)(const char*, const char*));
    EXPORT(SplitCount, int (*)());
    EXPORT(SplitWord, SL);
    EXPORT(SplitDelimiter, SL);
    EXPORT(SplitWordStart, int (*)(int));
    EXPORT(SplitCsvString, void (*)(const char*));
    EXPORT(SplitCsvString2, void (*)(const char*, const char*));
    EXPORT(SplitCsvString3, void (*)(const char*, const char*, const char*));
    EXPORT(DelimitCsv, S1);
    EXPORT(DelimitCsvForce, S1L);
    EXPORT(Tab, S0);
    EXPORT(LF, S0);
    EXPORT(CR, S0);
    EXPORT(CRLF, S0);
    EXPORT(Quote, S0);
    EXPORT(GenerateGuid, S0);
    EXPORT(GenerateSequence, char* (*)(char*, uint32_t));
    EXPORT(GenerateSequenceFromList, char* (*)(char*, const char*, uint32_t));
    EXPORT(ExpandEnv, S1);
};
#undef EXPORT

// Asks the host runtime for length plus one bytes, room for the terminator, so the library can
// release the string as one of the host's own.
char* HostString(const char* text) {
    char* s = nullptr;
    StandIn_Core()->createDeleteString(&s, static_cast<uint32_t>(strlen(text) + 1));
    strcpy(s, text);
    return s;
}
// A size of 0 releases the string; null is skipped because there is nothing to release.
void FreeHost(char* s) {
    if (s) StandIn_Core()->createDeleteString(&s, 0);
}

class Strings : public ::testing::Test {
protected:
    // The live and bad-release counts are kept as a baseline, so TearDown checks only what this
    // test changed.
    void SetUp() override {
        ASSERT_NE(Plugin(), nullptr);
        StandIn_ClearError();
        live = StandIn_LiveStrings();
        badFrees = StandIn_BadFrees();
    }
    void TearDown() override {
        StandIn_ClearError();
        EXPECT_EQ(StandIn_LiveStrings(), live) << "host strings leaked";
        EXPECT_EQ(StandIn_BadFrees(), badFrees) << "a string was released twice or was not a host string";
    }
    // Calls a string function with a previous result as the old string; returns its text
    // ("<null>" for no string) and frees it.
    std::string Call(const std::function<char*(char*)>& f) {
        // A fresh previous result each time: after the call only the result, when there is one,
        // may be live above the baseline, so an old string that was not released shows as one
        // extra.
        char* old = HostString("previous result");
        char* result = f(old);
        EXPECT_EQ(StandIn_LiveStrings(), live + (result ? 1 : 0)) << "the previous result was not released";
        std::string text = result ? std::string(result) : "<null>";
        FreeHost(result);
        return text;
    }
    Exports x;
    int live = 0, badFrees = 0;
};

// error 0 means no error number is expected; "<null>" in expected means no string at all.
struct StringCase {
    const char* what;
    std::function<char*(const Exports&, char*)> call;
    const char* expected;  // "<null>": no string
    int error;
};

TEST_F(Strings, EveryStringExportWithItsErrors) {
    // The cases pin the error numbers: 110 for a start or position below 1, 112 for a negative
    // size, and 1 with no string when a size such as 0x7FFFFFFF cannot be had. The GENERATE cases
    // expect the empty string for an empty list and for sizes too large, with no error number.
    const StringCase cases[] = {
        {"MID$", [](auto& x, char* o) { return x.Mid(o, "hello", 2, 3); }, "ell", 0},
        {"MID$ size 0", [](auto& x, char* o) { return x.Mid(o, "hello", 2, 0); }, "ello", 0},
        {"MID$ past end", [](auto& x, char* o) { return x.Mid(o, "hello", 6, 1); }, "", 0},
        {"MID$ start 0", [](auto& x, char* o) { return x.Mid(o, "hello", 0, 1); }, "<null>", 110},
        {"MID$ start and size bad", [](auto& x, char* o) { return x.Mid(o, "hello", -1, -1); }, "<null>", 110},
        {"MID$ negative size", [](auto& x, char* o) { return x.Mid(o, "hello", 1, -1); }, "<null>", 112},
        {"MID$ null source", [](auto& x, char* o) { return x.Mid(o, nullptr, 1, 1); }, "", 0},
        {"TRIMLEFT$", [](auto& x, char* o) { return x.TrimLeft(o, "  a "); }, "a ", 0},
        {"TRIMRIGHT$", [](auto& x, char* o) { return x.TrimRight(o, "  a \t"); }, "  a", 0},
        {"TRIM$", [](auto& x, char* o) { return x.Trim(o, "  a b  "); }, "a b", 0},
        {"TRIM$ null", [](auto& x, char* o) { return x.Trim(o, nullptr); }, "", 0},
        {"TRIMLEFT$ set", [](auto& x, char* o) { return x.TrimLeftChar(o, "xxaxx", "x"); }, "axx", 0},
        {"TRIMRIGHT$ set", [](auto& x, char* o) { return x.TrimRightChar(o, "xxaxx", "x"); }, "xxa", 0},
        {"TRIM$ set", [](auto& x, char* o) { return x.TrimChar(o, "xxaxx", "x"); }, "a", 0},
        {"TRIMLEFT$ empty set", [](auto& x, char* o) { return x.TrimLeftChar(o, "abc", ""); }, "", 0},
        {"TRIM$ null set", [](auto& x, char* o) { return x.TrimChar(o, "abc", nullptr); }, "", 0},
        {"PADLEFT$", [](auto& x, char* o) { return x.PadLeft(o, "ab", 4); }, "  ab", 0},
        {"PADLEFT$ char", [](auto& x, char* o) { return x.PadLeftChar(o, "7", "0", 3); }, "007", 0},
        {"PADLEFT$ empty source", [](auto& x, char* o) { return x.PadLeftChar(o, "", "-", 4); }, "----", 0},
        {"PADLEFT$ null char", [](auto& x, char* o) { return x.PadLeftChar(o, "a", nullptr, 2); }, " a", 0},
        {"PADRIGHT$", [](auto& x, char* o) { return x.PadRight(o, "abcdef", 3); }, "abcdef", 0},
        {"PADRIGHT$ char", [](auto& x, char* o) { return x.PadRightChar(o, "a", "xy", 3); }, "axx", 0},
        {"PADRIGHT$ negative", [](auto& x, char* o) { return x.PadRight(o, "a", -1); }, "<null>", 112},
        {"PADLEFT$ huge", [](auto& x, char* o) { return x.PadLeft(o, "a", 0x7FFFFFFF); }, "<null>", 1},
        {"REMOVE$ section", [](auto& x, char* o) { return x.RemoveSection(o, "hello", 2, 2); }, "hlo", 0},
        {"REMOVE$ start 9", [](auto& x, char* o) { return x.RemoveSection(o, "hello", 9, 1); }, "hello", 0},
        {"REMOVE$ start 0", [](auto& x, char* o) { return x.RemoveSection(o, "hello", 0, 1); }, "<null>", 110},
        {"REMOVE$ negative", [](auto& x, char* o) { return x.RemoveSection(o, "hello", 1, -1); }, "<null>", 112},
        {"REMOVE$ search", [](auto& x, char* o) { return x.RemoveString(o, "a-b-c", "-"); }, "ab-c", 0},
        {"REMOVE ALL$", [](auto& x, char* o) { return x.RemoveStringAll(o, "a-b-c", "-"); }, "abc", 0},
        {"INSERT$", [](auto& x, char* o) { return x.Insert(o, "abc", 6, "X"); }, "abc  X", 0},
        {"INSERT$ null insert", [](auto& x, char* o) { return x.Insert(o, "abc", 2, nullptr); }, "abc", 0},
        {"INSERT$ position 0", [](auto& x, char* o) { return x.Insert(o, "abc", 0, "X"); }, "<null>", 110},
        {"INSERT$ far", [](auto& x, char* o) { return x.Insert(o, "abc", 0x7FFFFFFF, "X"); }, "<null>", 1},
        {"REPLACE$ section", [](auto& x, char* o) { return x.ReplaceSection(o, "hello", 2, 3, "XY"); }, "hXYo", 0},
        {"REPLACE$ past end", [](auto& x, char* o) { return x.ReplaceSection(o, "hello", 7, 1, "X"); }, "hello X", 0},
        {"REPLACE$ negative", [](auto& x, char* o) { return x.ReplaceSection(o, "hello", 1, -1, "X"); }, "<null>", 112},
        {"REPLACE$ search", [](auto& x, char* o) { return x.ReplaceString(o, "a-b-c", "-", "+"); }, "a+b-c", 0},
        {"REPLACE$ null search", [](auto& x, char* o) { return x.ReplaceString(o, "abc", nullptr, "+"); }, "abc", 0},
        {"REPLACE ALL$", [](auto& x, char* o) { return x.ReplaceStringAll(o, "aaa", "a", "aa"); }, "aaaaaa", 0},
        {"QUOTE$", [](auto& x, char* o) { return x.QuoteString(o, "a\"b"); }, "\"a\"b\"", 0},
        {"UNQUOTE$", [](auto& x, char* o) { return x.UnQuoteString(o, "\"a\"b\""); }, "a\"b", 0},
        {"UNQUOTE$ lone quote", [](auto& x, char* o) { return x.UnQuoteString(o, "\""); }, "", 0},
        {"FAST LEFT$", [](auto& x, char* o) { return x.FastLeft(o, "hello", 2); }, "he", 0},
        {"FAST LEFT$ negative", [](auto& x, char* o) { return x.FastLeft(o, "hello", -2); }, "<null>", 112},
        {"FAST RIGHT$", [](auto& x, char* o) { return x.FastRight(o, "hello", 10); }, "hello", 0},
        {"FAST RIGHT$ negative", [](auto& x, char* o) { return x.FastRight(o, "hello", -1); }, "<null>", 112},
        {"FAST UPPER$", [](auto& x, char* o) { return x.FastUpper(o, "ab\xE4z"); }, "AB\xE4Z", 0},
        {"FAST LOWER$", [](auto& x, char* o) { return x.FastLower(o, "AB\xC4Z"); }, "ab\xC4z", 0},
        {"DELIMIT CSV$", [](auto& x, char* o) { return x.DelimitCsv(o, "a,b"); }, "\"a,b\"", 0},
        {"DELIMIT CSV$ quotes", [](auto& x, char* o) { return x.DelimitCsv(o, "x\"y"); }, "\"x\"\"y\"", 0},
        {"DELIMIT CSV$ forced empty", [](auto& x, char* o) { return x.DelimitCsvForce(o, nullptr, 1); }, "\"\"", 0},
        {"DELIMIT CSV$ unforced empty", [](auto& x, char* o) { return x.DelimitCsvForce(o, "", 0); }, "", 0},
        {"TAB$", [](auto& x, char* o) { return x.Tab(o); }, "\t", 0},
        {"LF$", [](auto& x, char* o) { return x.LF(o); }, "\n", 0},
        {"CR$", [](auto& x, char* o) { return x.CR(o); }, "\r", 0},
        {"CRLF$", [](auto& x, char* o) { return x.CRLF(o); }, "\r\n", 0},
        {"QUOTE$ constant", [](auto& x, char* o) { return x.Quote(o); }, "\"", 0},
        {"GENERATE STRING$ one char", [](auto& x, char* o) { return x.GenerateSequenceFromList(o, "a", 5); }, "aaaaa", 0},
        {"GENERATE STRING$ size 0", [](auto& x, char* o) { return x.GenerateSequence(o, 0); }, "", 0},
        {"GENERATE STRING$ no chars", [](auto& x, char* o) { return x.GenerateSequenceFromList(o, "", 5); }, "", 0},
        {"GENERATE STRING$ null chars", [](auto& x, char* o) { return x.GenerateSequenceFromList(o, nullptr, 5); }, "", 0},
        {"GENERATE STRING$ huge", [](auto& x, char* o) { return x.GenerateSequence(o, 0xFFFFFFFFu); }, "", 0},
        {"GENERATE STRING$ too big", [](auto& x, char* o) { return x.GenerateSequence(o, 0xFFFFFFF0u); }, "", 0},
        {"EXPAND ENVIRONMENT$ plain", [](auto& x, char* o) { return x.ExpandEnv(o, "abc"); }, "abc", 0},
        {"EXPAND ENVIRONMENT$ unknown", [](auto& x, char* o) { return x.ExpandEnv(o, "%NO_SUCH_VARIABLE%"); },
         "%NO_SUCH_VARIABLE%", 0},
        {"EXPAND ENVIRONMENT$ null", [](auto& x, char* o) { return x.ExpandEnv(o, nullptr); }, "", 0},
    };
    // The error is cleared before every case, so each case sees only the error number of its own
    // call.
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn_ClearError();
        EXPECT_EQ(Call([&](char* old) { return c.call(x, old); }), c.expected);
        EXPECT_EQ(StandIn_ErrorCode(), c.error);
    }
}

// The old string is also the source, and in PADLEFT$ the fill too, so each export must finish
// reading before it releases old: "hello" padded to 7 with its own first character gives
// "hhhello".
TEST_F(Strings, SourceMayBeTheStringBeingReplaced) {
    struct Case {
        const char* what;
        std::function<char*(const Exports&, char*)> call;
        const char* expected;
    } cases[] = {
        {"MID$", [](auto& x, char* s) { return x.Mid(s, s, 2, 3); }, "ell"},
        {"REPLACE ALL$", [](auto& x, char* s) { return x.ReplaceStringAll(s, s, "l", "LL"); }, "heLLLLo"},
        {"TRIM$", [](auto& x, char* s) { return x.TrimChar(s, s, "ho"); }, "ell"},
        {"PADLEFT$", [](auto& x, char* s) { return x.PadLeftChar(s, s, s, 7); }, "hhhello"},
        {"GENERATE STRING$", [](auto& x, char* s) { return x.GenerateSequenceFromList(s, s, 0); }, ""},
        {"FAST UPPER$", [](auto& x, char* s) { return x.FastUpper(s, s); }, "HELLO"},
    };
    for (const auto& c : cases) {
        char* s = HostString("hello");
        char* r = c.call(x, s);
        ASSERT_NE(r, nullptr) << c.what;
        EXPECT_STREQ(r, c.expected) << c.what;
        // old has been released and only the result is live, one string above the baseline.
        EXPECT_EQ(StandIn_LiveStrings(), live + 1) << c.what;
        FreeHost(r);
    }
}

// Each case gives a number and the error number it should leave; INSTR from 6 finds nothing in
// "hello" without an error, while a start of 0 fails with 110.
TEST_F(Strings, Searches) {
    struct Case {
        const char* what;
        std::function<int(const Exports&)> call;
        int result, error;
    } cases[] = {
        {"INSTR", [](auto& x) { return x.Instr_2("hello", "l"); }, 3, 0},
        {"INSTR from 4", [](auto& x) { return x.Instr_3("hello", "l", 4); }, 4, 0},
        {"INSTR from 6", [](auto& x) { return x.Instr_3("hello", "l", 6); }, 0, 0},
        {"INSTR from 0", [](auto& x) { return x.Instr_3("hello", "l", 0); }, 0, 110},
        {"INSTR null", [](auto& x) { return x.Instr_2(nullptr, "a"); }, 0, 0},
        {"LAST INSTR", [](auto& x) { return x.ReverseInstr("aaaa", "aa"); }, 3, 0},
        {"COMPARE lower", [](auto& x) { return x.Compare("a", "ab"); }, -1, 0},
        {"COMPARE higher", [](auto& x) { return x.Compare("b", "a"); }, 1, 0},
        {"COMPARE null and empty", [](auto& x) { return x.Compare(nullptr, ""); }, 0, 0},
        {"COMPARE byte 200", [](auto& x) { return x.Compare("\xC8", "a"); }, -1, 0},
        {"STRING COUNT", [](auto& x) { return x.CountString("aaaa", "aa"); }, 2, 0},
        {"FIND CHAR", [](auto& x) { return int(x.FindChar_2("hello world", "ow")); }, 5, 0},
        {"FIND CHAR from 6", [](auto& x) { return int(x.FindChar_3("hello world", "ow", 6)); }, 7, 0},
        {"FIND CHAR from 0", [](auto& x) { return int(x.FindChar_3("hello world", "ow", 0)); }, 0, 110},
        {"FIND ASCII", [](auto& x) { return x.FindAsc_2("hello", 108); }, 3, 0},
        {"FIND ASCII from 5", [](auto& x) { return x.FindAsc_3("hello", 108, 5); }, 0, 0},
        {"FIND ASCII from -1", [](auto& x) { return x.FindAsc_3("hello", 108, -1); }, 0, 110},
        {"MID ASCII", [](auto& x) { return x.MidAsc("AB", 2); }, 66, 0},
        {"MID ASCII past end", [](auto& x) { return x.MidAsc("A", 2); }, 0, 0},
        {"MID ASCII start 0", [](auto& x) { return x.MidAsc("A", 0); }, 0, 110},
        {"FAST LEN", [](auto& x) { return x.FastLen("hello"); }, 5, 0},
        {"FAST LEN null", [](auto& x) { return x.FastLen(nullptr); }, 0, 0},
    };
    for (const auto& c : cases) {
        StandIn_ClearError();
        // "\xC8" compares below "a", so the comparison uses the byte with its sign, 200 becoming
        // negative.
        EXPECT_EQ(c.call(x), c.result) << c.what;
        EXPECT_EQ(StandIn_ErrorCode(), c.error) << c.what;
    }
}

TEST_F(Strings, SplitWordsAndFields) {
    // Delimiters ",;" in "a,b;;c" give starts 0, 2, 4, 5: words "a", "b", "" and "c", each ended
    // by the byte before the next start, and positions 1, 3, 5, 6.
    x.SplitString("a,b;;c", ",;");
    ASSERT_EQ(x.SplitCount(), 4);
    const char* words[] = {"a", "b", "", "c"};
    const char* delimiters[] = {",", ";", ";", ""};
    const int positions[] = {1, 3, 5, 6};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(Call([&](char* o) { return x.SplitWord(o, n); }), words[n - 1]) << n;
        EXPECT_EQ(Call([&](char* o) { return x.SplitDelimiter(o, n); }), delimiters[n - 1]) << n;
        EXPECT_EQ(x.SplitWordStart(n), positions[n - 1]) << n;
    }
    // Past the last word: the empty string, -1 as start, and no error number.
    EXPECT_EQ(Call([&](char* o) { return x.SplitWord(o, 9); }), "");
    EXPECT_EQ(x.SplitWordStart(9), -1);
    EXPECT_EQ(Call([&](char* o) { return x.SplitDelimiter(o, 0); }), "");
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    struct Bad {
        const char* what;
        std::function<std::string()> call;
        const char* result;
    } bad[] = {
        {"word 0", [&] { return Call([&](char* o) { return x.SplitWord(o, 0); }); }, "<null>"},
        {"delimiter -1", [&] { return Call([&](char* o) { return x.SplitDelimiter(o, -1); }); }, "<null>"},
        {"position 0", [&] { return std::to_string(x.SplitWordStart(0)); }, "0"},
    };
    // Each bad index should fail with error 110.
    for (const auto& b : bad) {
        StandIn_ClearError();
        EXPECT_EQ(b.call(), b.result) << b.what;
        EXPECT_EQ(StandIn_ErrorCode(), 110) << b.what;
    }
    StandIn_ClearError();

    // The split keeps its own copy: the source may go away.
    char* source = HostString("x,\"y,z\", w");
    // The source is released right after the split, so the words must come from the split's own
    // copy.
    x.SplitCsvString(source);
    FreeHost(source);
    // The quoted field keeps its comma and loses its quotes, and the space before w is skipped: x,
    // y,z and w.
    ASSERT_EQ(x.SplitCount(), 3);
    EXPECT_EQ(Call([&](char* o) { return x.SplitWord(o, 2); }), "y,z");
    EXPECT_EQ(Call([&](char* o) { return x.SplitWord(o, 3); }), "w");
    // With ";" as separator the comma is an ordinary byte: "a" and "b,c".
    x.SplitCsvString2("a;b,c", ";");
    ASSERT_EQ(x.SplitCount(), 2);
    EXPECT_EQ(Call([&](char* o) { return x.SplitWord(o, 1); }), "a");
    // With a null quote the quotes stay in the field, as "a" shows.
    x.SplitCsvString3("\"a\",b", nullptr, nullptr);  // comma, and no quote character
    ASSERT_EQ(x.SplitCount(), 2);
    EXPECT_EQ(Call([&](char* o) { return x.SplitWord(o, 1); }), "\"a\"");
    // A null source is the empty text: no words, and no delimiter for word 1.
    x.SplitString(nullptr, ",");
    EXPECT_EQ(x.SplitCount(), 0);
    EXPECT_EQ(Call([&](char* o) { return x.SplitDelimiter(o, 1); }), "");
}

TEST_F(Strings, GeneratedStrings) {
    // Two GUIDs in a row must differ; each has 36 characters, lower-case hex digits with hyphens
    // at 8, 13, 18 and 23.
    std::string a = Call([&](char* o) { return x.GenerateGuid(o); });
    std::string b = Call([&](char* o) { return x.GenerateGuid(o); });
    ASSERT_EQ(a.size(), 36u) << a;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(a[i], '-') << a;
        else
            EXPECT_NE(std::string("0123456789abcdef").find(a[i]), std::string::npos) << a;
    }
    EXPECT_NE(a, b);

    const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string drawn = Call([&](char* o) { return x.GenerateSequence(o, 4000); });
    ASSERT_EQ(drawn.size(), 4000u);
    EXPECT_EQ(drawn.find_first_not_of(alphabet), std::string::npos);
    // A given character is missed by 4000 draws from 62 with chance (61/62)^4000, about e^-65, so
    // a missing character points to an uneven draw.
    EXPECT_EQ(std::set<char>(drawn.begin(), drawn.end()).size(), 62u) << "4000 draws should reach every character";
    std::string ab = Call([&](char* o) { return x.GenerateSequenceFromList(o, "ab", 10); });
    EXPECT_EQ(ab.size(), 10u);
    EXPECT_EQ(ab.find_first_not_of("ab"), std::string::npos);

    // 32767 characters is the largest value an environment variable can have, so PATH fits this
    // buffer.
    char path[32767];
    const DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(Call([&](char* o) { return x.ExpandEnv(o, "[%PATH%]"); }), "[" + std::string(path) + "]");
}

// Text that runs up to an unreadable page without a terminator: a function that measured
// the whole text before looking at its beginning would fault.
class TextBeforeAWall {
public:
    // Commits two pages, fills the first with 'x' after the start text and makes the second
    // unreadable, so the text has no terminator before the fault; start must be shorter than a
    // page, taken as 4096 bytes.
    explicit TextBeforeAWall(const char* start) {
        base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        std::memset(base_, 'x', page);
        std::memcpy(base_, start, std::strlen(start));
        DWORD old;
        VirtualProtect(base_ + page, page, PAGE_NOACCESS, &old);
    }
    ~TextBeforeAWall() { VirtualFree(base_, 0, MEM_RELEASE); }
    const char* text() const { return base_; }

private:
    static constexpr size_t page = 4096;
    char* base_;
};

// Each call must stop within "hello world": from 6 the next 'o' is at 8, and "help" differs at its
// fourth byte, 'l' below 'p', giving -1.
TEST_F(Strings, SearchesAndCutsReadOnlyAsFarAsTheyNeed) {
    TextBeforeAWall wall("hello world");
    const char* t = wall.text();
    EXPECT_EQ(x.Instr_2(t, "ll"), 3);
    EXPECT_EQ(x.Instr_3(t, "o", 6), 8);
    EXPECT_EQ(x.FindChar_2(t, "w"), 7u);
    EXPECT_EQ(x.FindChar_3(t, "lo", 5), 5u);
    EXPECT_EQ(x.FindAsc_2(t, 'e'), 2);
    EXPECT_EQ(x.FindAsc_3(t, 'o', 6), 8);
    EXPECT_EQ(x.MidAsc(t, 4), 'l');
    EXPECT_EQ(x.Compare(t, "help"), -1);
    EXPECT_EQ(Call([&](char* o) { return x.Mid(o, t, 7, 5); }), "world");
    EXPECT_EQ(Call([&](char* o) { return x.FastLeft(o, t, 5); }), "hello");
    EXPECT_EQ(StandIn_ErrorCode(), 0);
}

// Takes every free piece of the address space of 64 KB and more, so that no large block
// can be had while it lives.
class AddressSpaceSqueeze {
public:
    // Reserves without committing, halving from 1 GB to 64 KB and taking each size until it fails;
    // the reservations use address space but no memory, and the destructor gives all of it back.
    AddressSpaceSqueeze() {
        for (size_t size = size_t(1) << 30; size >= (64u << 10); size /= 2)
            while (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS)) blocks_.push_back(p);
    }
    ~AddressSpaceSqueeze() {
        for (void* p : blocks_) VirtualFree(p, 0, MEM_RELEASE);
    }

private:
    std::vector<void*> blocks_;
};

// Also takes every block of a page that the C runtime heap still gives, so that not even a
// buffer of a few kilobytes can be had. The blocks are chained through their first word,
// which needs no memory of its own.
class HeapSqueeze {
public:
    // Takes 4096-byte heap blocks until malloc fails, and links them through their first word so
    // the list itself needs no further memory.
    HeapSqueeze() {
        while (void* p = std::malloc(4096)) {
            *static_cast<void**>(p) = top_;
            top_ = p;
        }
    }
    ~HeapSqueeze() {
        while (top_) {
            void* next = *static_cast<void**>(top_);
            std::free(top_);
            top_ = next;
        }
    }

private:
    void* top_ = nullptr;
};

TEST_F(Strings, HugeTextsAndTextsTooBigForTheMemoryLeft) {
    // Runtime errors are read back through TakeRuntimeErrorText and checked in the expectations
    // below.
    StandIn::InstallMessageBoxRecorder(nullptr);
    // 80 MB with a match every other byte, whose result is 120 MB; 40 MB of separators.
    std::string text(80u << 20, 'a');
    // Odd indices become 'b', so the 83886080-byte text holds 41943040 matches; each "cd" adds one
    // byte, giving 125829120 characters, the number in the expected message.
    for (size_t i = 1; i < text.size(); i += 2) text[i] = 'b';
    const std::string separators(40u << 20, ',');

    // With no large block of memory to be had, each fails with its message, and the
    // program goes on.
    char* old = HostString("previous result");
    char* failed;
    {
        AddressSpaceSqueeze squeeze;
        // The squeeze ends with its scope, so memory is back before the checks run.
        failed = x.ReplaceStringAll(old, text.c_str(), "b", "cd");
    }
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(StandIn_LiveStrings(), live) << "the previous result is released";
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Not enough memory for a string of 125829120 characters");
    // A split with words beforehand, so a count of 0 afterwards shows that the failed split
    // cleared the result rather than leaving it.
    x.SplitString("a,b", ",");
    {
        AddressSpaceSqueeze squeeze;
        x.SplitString(separators.c_str(), ",");
    }
    EXPECT_EQ(x.SplitCount(), 0) << "no words rather than some";
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Not enough memory to split a text of 41943040 characters");
    x.SplitString("a,b", ",");
    {
        AddressSpaceSqueeze squeeze;
        x.SplitCsvString(separators.c_str());
    }
    EXPECT_EQ(x.SplitCount(), 0);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Not enough memory to split a text of 41943040 characters");
    // A result longer than any string can be.
    const std::string insert(1 << 16, 'i');
    // Each of the 41943040 'a's becomes 65536 bytes: 41943040 × 65536 + 41943040 = 2748821012480,
    // too long for any string, with no squeeze needed.
    EXPECT_EQ(x.ReplaceStringAll(nullptr, text.c_str(), "a", insert.c_str()), nullptr);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Not enough memory for a string of 2748821012480 characters");
    // A short text whose expansion buffer cannot be had either.
    const std::string plain(30000, 'a');
    old = HostString("previous result");
    {
        AddressSpaceSqueeze squeeze;
        HeapSqueeze heap;
        // The 30000-byte text gets its expansion buffer from the heap, so the heap squeeze is
        // needed too; the message gives the size without the terminator.
        failed = x.ExpandEnv(old, plain.c_str());
    }
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(StandIn_LiveStrings(), live) << "the previous result is released";
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Not enough memory for a string of 30000 characters");

    // With the memory there, each works.
    char* replaced = x.ReplaceStringAll(nullptr, text.c_str(), "b", "cd");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(std::strlen(replaced), 120u << 20);
    // "ab" becomes "acd", so both ends of the result repeat "acd".
    EXPECT_EQ(std::string(replaced, 9), "acdacdacd");
    EXPECT_EQ(std::string(replaced + (120u << 20) - 3), "acd");
    FreeHost(replaced);
    x.SplitString(separators.c_str(), ",");
    // 41943040 commas end as many words, plus the empty last one; word n starts at index n - 1, so
    // its position is n.
    const int words = (40 << 20) + 1;
    ASSERT_EQ(x.SplitCount(), words);
    EXPECT_EQ(Call([&](char* o) { return x.SplitWord(o, words); }), "");
    EXPECT_EQ(Call([&](char* o) { return x.SplitDelimiter(o, words - 1); }), ",");
    EXPECT_EQ(x.SplitWordStart(words), words);
    // Splitting a short text again gives back the large word list, and the count is that of the
    // new text.
    x.SplitString("a,b", ",");
    EXPECT_EQ(x.SplitCount(), 2);
    EXPECT_EQ(Call([&](char* o) { return x.ExpandEnv(o, plain.c_str()); }), plain);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    // Undoes InstallMessageBoxRecorder for the tests that follow.
    StandIn::RestoreMessageBoxImport();
}

} // namespace

// Hands the command line to the test framework and runs every test.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
