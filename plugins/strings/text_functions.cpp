/*
 * Implements the byte-string searches and edits declared in the header, with 1-based positions
 * where 0 means not found. Functions taking a CString walk the terminated text only as far as they
 * need, using LengthUpTo, strchr or a byte loop, while View inputs use their known sizes. Edits
 * first work out the exact result length, ask Output::Request for that many bytes, and then fill
 * the buffer through Put, memset or Splice; a null buffer becomes NoMemory. A bad start or size is
 * reported before the output is touched. Find uses an SSE2 scan on x86 when the processor reports
 * support for it, checked once at static initialization, and std::string_view::find otherwise.
 */
#include "text_functions.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace Text {
namespace {

constexpr char QuoteChar = '"';

// Returns the byte just after the copy, so calls can be chained; the empty check keeps memcpy from
// being given the data pointer of an empty view, which may be null.
char* Put(char* at, View text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Source before index, then `gap` spaces, then insert, then source from index + removed.
Status Splice(View source, size_t index, uint64_t gap, size_t removed, View insert, Output& out) {
    // Summed in 64 bits because gap can come from an int start far past the end; Request then
    // rejects a total that does not fit size_t. Example: source "abc", index 3, gap 2, insert
    // "xy", removed 0 gives 3+2+2+0 = 7 bytes, "abc  xy".
    const uint64_t length = uint64_t(index) + gap + insert.size() + (source.size() - index - removed);
    char* p = out.Request(length);
    if (!p) return Status::NoMemory;
    p = Put(p, source.substr(0, index));
    // This runs only after Request succeeded, so gap, which is part of that length, fits size_t.
    std::memset(p, ' ', static_cast<size_t>(gap));
    p = Put(p + gap, insert);
    Put(p, source.substr(index + removed));
    return Status::Ok;
}

// The number of bytes before the terminator, looking at no more than `max` of them.
size_t LengthUpTo(const char* s, size_t max) {
    // Callers use this to learn whether a text has at least `max` bytes without measuring all of
    // it. Example: "abc" with max 5 gives 3; with max 2 it gives 2.
    size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}

// Whether `needle` (no 0 bytes in it) starts at s; stops at s's terminator.
bool StartsWith(const char* s, View needle) {
    // s[k] is read only while the earlier bytes matched, so with no 0 byte in the needle the loop
    // stops at s's terminator at the latest.
    for (size_t k = 0; k < needle.size(); ++k)
        if (s[k] != needle[k]) return false;
    return true;
}

#if defined(__i386__) || defined(__x86_64__)
// Compares 16 start positions at once with the needle's first and last bytes; only where
// both agree are the bytes between compared. Every load stays inside the text.
__attribute__((target("sse2"))) size_t FindSse2(View text, View needle, size_t from) {
    const size_t n = needle.size();
    const char* base = text.data();
    // Find makes sure that n >= 1 and that at least n bytes remain from `from`, so this cannot
    // underflow.
    const size_t lastStart = text.size() - n;
    const __m128i first = _mm_set1_epi8(needle[0]), last = _mm_set1_epi8(needle[n - 1]);
    size_t i = from;
    // A block runs only when all 16 starts i ... i+15 are at most lastStart, so load b ends
    // exactly at the last byte. Example: 20 bytes with a 3-byte needle gives lastStart 17; the
    // block at 0 runs, the block at 16 does not.
    for (; i <= lastStart && lastStart - i >= 15; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + n - 1));
        // Each set bit marks a start whose first and last bytes both match.
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            const char* candidate = base + i + bit;
            size_t k = 1;
            while (k + 1 < n && candidate[k] == needle[k]) ++k;
            if (k + 1 >= n) return i + bit;
            // Clears the lowest set bit, moving on to the next candidate.
            mask &= mask - 1;
        }
    }
    // The fewer than 16 starts that remain, or all of them when `from` is too near the end for one
    // block, are left to the library search.
    return text.find(needle, i);
}

bool HasSse2() {
    // __builtin_cpu_init must run before __builtin_cpu_supports when the call can happen during
    // static initialization.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}
const bool hasSse2 = HasSse2();
#endif

// A capture-free lambda plus a context pointer lets the same loop strip whitespace or a CharSet.
// The right-end loop stops at begin, so an all-stripped text gives an empty view.
View Trimmed(View s, Ends ends, bool (*strip)(unsigned char, const void*), const void* context) {
    size_t begin = 0, end = s.size();
    if (ends != Ends::Right)
        while (begin < end && strip(static_cast<unsigned char>(s[begin]), context)) ++begin;
    if (ends != Ends::Left)
        while (end > begin && strip(static_cast<unsigned char>(s[end - 1]), context)) --end;
    return s.substr(begin, end - begin);
}

} // namespace

char* Output::Request(uint64_t length) {
    requested_ = length;
    // requested_ is set before the check so that a rejected length can still be reported.
    if (length >= std::numeric_limits<size_t>::max()) return nullptr;
    return Allocate(static_cast<size_t>(length));
}

Status Output::Assign(View text) {
    char* p = Request(text.size());
    if (!p) return Status::NoMemory;
    Put(p, text);
    return Status::Ok;
}

// Byte b goes to bit b & 31 of word b >> 5; for example 'A' (65) is bit 1 of word 2. Duplicate
// members have no extra effect.
CharSet::CharSet(View members) {
    for (char c : members) {
        const auto b = static_cast<unsigned char>(c);
        bits_[b >> 5] |= 1u << (b & 31);
    }
}

bool IsSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

size_t Find(View text, View needle, size_t from) {
    // These early returns guarantee the non-empty needle and the room for it that FindSse2 relies
    // on.
    if (needle.empty() || from > text.size() || text.size() - from < needle.size()) return View::npos;
#if defined(__i386__) || defined(__x86_64__)
    if (hasSse2) return FindSse2(text, needle, from);
#endif
    return text.find(needle, from);
}

Status Instr(CString source, View search, int start, int& position) {
    position = 0;
    if (start < 1) return Status::BadStart;
    const char* s = source.get();
    // A start on the terminator or past it gives 0 with Ok, as does an empty search.
    if (search.empty() || LengthUpTo(s, size_t(start)) < size_t(start)) return Status::Ok;
    // strchr jumps to the next copy of the first byte; after a failed match the scan goes on one
    // byte further.
    for (const char* p = s + (start - 1); (p = std::strchr(p, search[0])) != nullptr; ++p)
        if (StartsWith(p, search)) {
            position = static_cast<int>(p - s + 1);
            break;
        }
    return Status::Ok;
}

int LastInstr(View source, View search) {
    if (source.empty() || search.empty()) return 0;
    // Example: "abab" and "ab" give rfind 2, returned as position 3.
    const size_t at = source.rfind(search);
    return at == View::npos ? 0 : static_cast<int>(at + 1);
}

int CountString(View source, View search) {
    int count = 0;
    // Matches are counted without overlap, because each search resumes after the previous match;
    // "aaaa" and "aa" give 2. An empty search counts 0.
    for (size_t at = Find(source, search, 0); at != View::npos; at = Find(source, search, at + search.size())) ++count;
    return count;
}

int Compare(CString first, CString second) {
    const char *a = first.get(), *b = second.get();
    while (*a && *a == *b) ++a, ++b;
    // The terminator takes part in the comparison as the byte 0.
    const auto x = static_cast<signed char>(*a), y = static_cast<signed char>(*b);
    // A byte of 128 or more is taken as negative, so it compares below both the ASCII bytes and
    // the terminator.
    return x < y ? -1 : x > y ? 1 : 0;
}

Status FindChar(CString source, View searchCharacters, int start, uint32_t& position) {
    position = 0;
    if (start < 1) return Status::BadStart;
    const char* s = source.get();
    if (searchCharacters.empty() || LengthUpTo(s, size_t(start)) < size_t(start)) return Status::Ok;
    // Built once, so that testing each byte is a single bit lookup.
    const CharSet set(searchCharacters);
    for (const char* p = s + (start - 1); *p; ++p)
        if (set.Has(static_cast<unsigned char>(*p))) {
            position = static_cast<uint32_t>(p - s + 1);
            break;
        }
    return Status::Ok;
}

Status FindAscii(CString source, int ascii, int start, int& position) {
    position = 0;
    if (start < 1) return Status::BadStart;
    const char wanted = static_cast<char>(ascii & 0xFF);
    const char* s = source.get();
    // Only the low byte of ascii is searched, so 321 finds 'A'; a value whose low byte is 0 finds
    // nothing.
    if (ascii == 0 || wanted == 0 || LengthUpTo(s, size_t(start)) < size_t(start)) return Status::Ok;
    if (const char* p = std::strchr(s + (start - 1), wanted)) position = static_cast<int>(p - s + 1);
    return Status::Ok;
}

Status MidAscii(CString source, int start, int& value) {
    value = 0;
    if (start < 1) return Status::BadStart;
    const char* s = source.get();
    // LengthUpTo returns start exactly when the text has at least start bytes; the byte is given
    // as 0 ... 255.
    if (LengthUpTo(s, size_t(start)) == size_t(start)) value = static_cast<unsigned char>(s[start - 1]);
    return Status::Ok;
}

Status Mid(CString source, int start, int size, Output& out) {
    if (start < 1) return Status::BadStart;
    if (size < 0) return Status::BadSize;
    const char* s = source.get();
    if (LengthUpTo(s, size_t(start)) < size_t(start)) return out.Assign({});
    const char* rest = s + (start - 1);
    // A size of 0 takes the rest of the text; any other size takes at most that many bytes.
    // Example: "hello" with start 2 and size 10 gives "ello".
    return out.Assign(View(rest, size == 0 ? std::strlen(rest) : LengthUpTo(rest, size_t(size))));
}

Status TrimSpace(View source, Ends ends, Output& out) {
    return out.Assign(Trimmed(source, ends, [](unsigned char c, const void*) { return IsSpace(c); }, nullptr));
}

Status TrimSet(View source, View paddingChars, Ends ends, Output& out) {
    // An empty padding set gives an empty result, not the source.
    if (source.empty() || paddingChars.empty()) return out.Assign({});
    const CharSet set(paddingChars);
    return out.Assign(Trimmed(
        source, ends, [](unsigned char c, const void* s) { return static_cast<const CharSet*>(s)->Has(c); }, &set));
}

Status Pad(View source, View paddingChar, int size, Ends side, Output& out) {
    if (size < 0) return Status::BadSize;
    // A source that is already long enough is returned whole, not cut.
    if (source.size() >= size_t(size)) return out.Assign(source);
    // Only the first byte of paddingChar is used.
    const char fill = paddingChar.empty() ? ' ' : paddingChar[0];
    char* p = out.Request(size_t(size));
    if (!p) return Status::NoMemory;
    // Example: "ab" with size 5 gives 3 fill bytes, placed before the text for Left and after it
    // otherwise.
    const size_t fillCount = size_t(size) - source.size();
    if (side == Ends::Left) {
        std::memset(p, fill, fillCount);
        Put(p + fillCount, source);
    } else {
        std::memset(Put(p, source), fill, fillCount);
    }
    return Status::Ok;
}

Status RemoveSection(View source, int start, int size, Output& out) {
    if (start < 1) return Status::BadStart;
    if (size < 0) return Status::BadSize;
    const size_t index = size_t(start) - 1;
    if (index >= source.size()) return out.Assign(source);
    const size_t rest = source.size() - index;
    // A size of 0 removes to the end; a larger size is clamped. Example: "abcdef" with start 3 and
    // size 10 removes 4 bytes, leaving "ab".
    const size_t removed = size == 0 ? rest : std::min(rest, size_t(size));
    return Splice(source, index, 0, removed, {}, out);
}

Status Insert(View source, int position, View insert, Output& out) {
    // With size 0 nothing is removed, and a position past the end pads the gap with spaces.
    return ReplaceSection(source, position, 0, insert, out);
}

Status ReplaceSection(View source, int start, int size, View insert, Output& out) {
    if (start < 1) return Status::BadStart;
    if (size < 0) return Status::BadSize;
    const uint64_t index = uint64_t(start) - 1;
    // Example: "abc" with start 6 and insert "x" gives a gap of 2 and the result "abc  x".
    if (index > source.size()) return Splice(source, source.size(), index - source.size(), 0, insert, out);
    // Unlike RemoveSection, a size of 0 here removes nothing.
    const size_t removed = std::min(source.size() - size_t(index), size_t(size));
    return Splice(source, size_t(index), 0, removed, insert, out);
}

Status ReplaceFirst(View source, View search, View insert, Output& out) {
    if (source.empty()) return out.Assign({});
    // An empty search makes Find return npos, so the source comes back unchanged.
    const size_t at = Find(source, search, 0);
    if (at == View::npos) return out.Assign(source);
    return Splice(source, at, 0, search.size(), insert, out);
}

Status ReplaceAll(View source, View search, View insert, Output& out) {
    if (source.empty()) return out.Assign({});
    if (search.empty()) return out.Assign(source);
    // A counting pass sizes the result, which a second pass fills: no list of matches,
    // which for a long text with many of them could need more memory than the result.
    const uint64_t count = uint64_t(CountString(source, search));
    if (count == 0) return out.Assign(source);
    // Example: "a.b.c" with "." replaced by "--" gives count 2 and 5 - 2 + 4 = 7 bytes, "a--b--c".
    const uint64_t length = source.size() - count * search.size() + count * insert.size();
    char* p = out.Request(length);
    if (!p) return Status::NoMemory;
    size_t from = 0;
    // This is the same non-overlapping walk as CountString, so it visits exactly the counted
    // matches.
    for (size_t at = Find(source, search, 0); at != View::npos; at = Find(source, search, at + search.size())) {
        p = Put(p, source.substr(from, at - from));
        p = Put(p, insert);
        from = at + search.size();
    }
    Put(p, source.substr(from));
    return Status::Ok;
}

Status Quote(View source, Output& out) {
    // Added in 64 bits, so the two quote bytes cannot wrap the length.
    char* p = out.Request(uint64_t(source.size()) + 2);
    if (!p) return Status::NoMemory;
    *p = QuoteChar;
    *Put(p + 1, source) = QuoteChar;
    return Status::Ok;
}

// A lone '"' has matching front and back bytes and unquotes to empty.
Status Unquote(View source, Output& out) {
    if (!source.empty() && source.front() == QuoteChar && source.back() == QuoteChar)
        return out.Assign(source.size() < 2 ? View() : source.substr(1, source.size() - 2));
    return out.Assign(source);
}

Status FastLeft(CString source, int size, Output& out) {
    if (size < 0) return Status::BadSize;
    // At most size bytes of the terminated text are read.
    return out.Assign(View(source.get(), LengthUpTo(source.get(), size_t(size))));
}

Status FastRight(View source, int size, Output& out) {
    if (size < 0) return Status::BadSize;
    // A size larger than the text gives the whole text.
    const size_t n = std::min(source.size(), size_t(size));
    return out.Assign(source.substr(source.size() - n));
}

Status ChangeCase(View source, bool upper, Output& out) {
    char* p = out.Request(source.size());
    if (!p) return Status::NoMemory;
    const char from = upper ? 'a' : 'A', to = upper ? 'A' : 'a';
    // Only the 26 ASCII letters change; every other byte is copied as it is.
    for (char c : source) *p++ = (c >= from && c <= from + 25) ? static_cast<char>(c - from + to) : c;
    return Status::Ok;
}

Status DelimitCsv(View source, bool force, Output& out) {
    // An empty field is written as two quotes only when forced.
    if (source.empty()) return out.Assign(force ? View("\"\"") : View());
    const size_t quotes = static_cast<size_t>(std::count(source.begin(), source.end(), QuoteChar));
    const bool needed = force || IsSpace(static_cast<unsigned char>(source.front())) || source.front() == '=' ||
                        quotes != 0 || source.find(',') != View::npos ||
                        IsSpace(static_cast<unsigned char>(source.back()));
    if (!needed) return out.Assign(source);
    // Each inner quote is doubled, so `a"b` becomes `"a""b"`, 3 + 1 + 2 = 6 bytes.
    char* p = out.Request(uint64_t(source.size()) + quotes + 2);
    if (!p) return Status::NoMemory;
    *p++ = QuoteChar;
    for (char c : source) {
        *p++ = c;
        if (c == QuoteChar) *p++ = QuoteChar;
    }
    *p = QuoteChar;
    return Status::Ok;
}

} // namespace Text
