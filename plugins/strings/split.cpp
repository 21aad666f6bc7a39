// Splitting into words and CSV fields, and making CSV fields.
#include "errors.h"
#include "split_result.h"
#include "string_result.h"

namespace {

// One result for the whole module: every split replaces it, and the count, word, delimiter and
// start exports read the latest one.
SplitResult split;

// Only the first character of a separator or quote is used; null or empty takes the default, so a
// null quote gives '\0' and quote characters become ordinary bytes.
char FirstOr(const char* s, char otherwise) { return s && s[0] ? s[0] : otherwise; }

// The split result is then empty: no words rather than some of them.
void NoMemoryToSplit(Text::View text) {
    ReportError("Not enough memory to split a text of %u characters", static_cast<unsigned>(text.size()));
}

} // namespace

extern "C" {

void SplitString(const char* source, const char* delimiters) {
    const Text::View text = Arg(source);
    // After a failed split the result has been cleared, so the count is 0.
    if (!split.SplitWords(text, Arg(delimiters))) NoMemoryToSplit(text);
}

void SplitCsvString3(const char* source, const char* separator, const char* quote) {
    const Text::View text = Arg(source);
    if (!split.SplitCsv(text, FirstOr(separator, ','), FirstOr(quote, '\0'))) NoMemoryToSplit(text);
}
void SplitCsvString2(const char* source, const char* separator) { SplitCsvString3(source, separator, "\""); }
void SplitCsvString(const char* source) { SplitCsvString3(source, ",", "\""); }

int SplitCount() { return static_cast<int>(split.Count()); }

// n counts from 1; below 1 the call fails with error 110 and still releases old, and past the last
// word it gives the empty string.
char* SplitWord(char* old, int n) {
    if (n < 1) {
        SetHostErrorCode(110);
        FreeHostString(old);
        return nullptr;
    }
    return FinishText(old, size_t(n) <= split.Count() ? split.Word(size_t(n)) : Text::View());
}

char* SplitDelimiter(char* old, int n) {
    if (n < 0) {
        SetHostErrorCode(110);
        FreeHostString(old);
        return nullptr;
    }
    char delimiter = '\0';
    // The last word has no delimiter, so n below Count() is required; n 0 is allowed and also
    // gives the empty string.
    if (n > 0 && size_t(n) < split.Count()) delimiter = split.Delimiter(size_t(n));
    return FinishText(old, delimiter ? Text::View(&delimiter, 1) : Text::View());
}

// Gives -1 past the last word and 0 with error 110 below 1; positions count from word 1, which is
// at 1.
int SplitWordStart(int n) {
    if (n < 1) {
        SetHostErrorCode(110);
        return 0;
    }
    return size_t(n) <= split.Count() ? static_cast<int>(split.Position(size_t(n))) : -1;
}

// Any nonzero force is passed as true; the tests expect a forced empty source to give a pair of
// quotes.
char* DelimitCsvForce(char* old, const char* source, int force) {
    return Build(old, [&](HostOutput& out) { return Text::DelimitCsv(Arg(source), force != 0, out); });
}
char* DelimitCsv(char* old, const char* source) { return DelimitCsvForce(old, source, 0); }

} // extern "C"
