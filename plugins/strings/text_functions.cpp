#include "text_functions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace Text {
namespace {

constexpr char QuoteChar = '"';

// A result length computed in 64 bits; one that cannot be a string is NoMemory.
char* AllocateChecked(Output& out, uint64_t length) {
    if (length >= std::numeric_limits<size_t>::max()) return nullptr;
    return out.Allocate(static_cast<size_t>(length));
}

char* Put(char* at, View text) {
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// Source before index, then `gap` spaces, then insert, then source from index + removed.
Status Splice(View source, size_t index, uint64_t gap, size_t removed, View insert, Output& out) {
    const uint64_t length = uint64_t(index) + gap + insert.size() + (source.size() - index - removed);
    char* p = AllocateChecked(out, length);
    if (!p) return Status::NoMemory;
    p = Put(p, source.substr(0, index));
    std::memset(p, ' ', static_cast<size_t>(gap));
    p = Put(p + gap, insert);
    Put(p, source.substr(index + removed));
    return Status::Ok;
}

View Trimmed(View s, Ends ends, bool (*strip)(unsigned char, const void*), const void* context) {
    size_t begin = 0, end = s.size();
    if (ends != Ends::Right)
        while (begin < end && strip(static_cast<unsigned char>(s[begin]), context)) ++begin;
    if (ends != Ends::Left)
        while (end > begin && strip(static_cast<unsigned char>(s[end - 1]), context)) --end;
    return s.substr(begin, end - begin);
}

} // namespace

Status Output::Assign(View text) {
    char* p = Allocate(text.size());
    if (!p) return Status::NoMemory;
    Put(p, text);
    return Status::Ok;
}

CharSet::CharSet(View members) {
    for (char c : members) {
        const auto b = static_cast<unsigned char>(c);
        bits_[b >> 5] |= 1u << (b & 31);
    }
}

bool IsSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

Status Instr(View source, View search, int start, int& position) {
    position = 0;
    if (start < 1) return Status::BadStart;
    if (source.empty() || search.empty() || size_t(start) > source.size()) return Status::Ok;
    const size_t at = source.find(search, size_t(start) - 1);
    if (at != View::npos) position = static_cast<int>(at + 1);
    return Status::Ok;
}

int LastInstr(View source, View search) {
    if (source.empty() || search.empty()) return 0;
    const size_t at = source.rfind(search);
    return at == View::npos ? 0 : static_cast<int>(at + 1);
}

int CountString(View source, View search) {
    if (source.empty() || search.empty()) return 0;
    int count = 0;
    for (size_t at = source.find(search); at != View::npos; at = source.find(search, at + search.size())) ++count;
    return count;
}

int Compare(View first, View second) {
    const size_t n = std::min(first.size(), second.size());
    size_t i = 0;
    while (i < n && first[i] == second[i]) ++i;
    // The terminator takes part in the comparison as the byte 0.
    const auto a = static_cast<signed char>(i < first.size() ? first[i] : 0);
    const auto b = static_cast<signed char>(i < second.size() ? second[i] : 0);
    return a < b ? -1 : a > b ? 1 : 0;
}

Status FindChar(View source, View searchCharacters, int start, uint32_t& position) {
    position = 0;
    if (start < 1) return Status::BadStart;
    if (source.empty() || searchCharacters.empty()) return Status::Ok;
    const CharSet set(searchCharacters);
    for (size_t i = size_t(start) - 1; i < source.size(); ++i)
        if (set.Has(static_cast<unsigned char>(source[i]))) {
            position = static_cast<uint32_t>(i + 1);
            break;
        }
    return Status::Ok;
}

Status FindAscii(View source, int ascii, int start, int& position) {
    position = 0;
    if (start < 1) return Status::BadStart;
    const char wanted = static_cast<char>(ascii & 0xFF);
    if (source.empty() || ascii == 0 || size_t(start) > source.size()) return Status::Ok;
    const size_t at = source.find(wanted, size_t(start) - 1);
    if (at != View::npos) position = static_cast<int>(at + 1);
    return Status::Ok;
}

Status MidAscii(View source, int start, int& value) {
    value = 0;
    if (start < 1) return Status::BadStart;
    if (size_t(start) <= source.size()) value = static_cast<unsigned char>(source[size_t(start) - 1]);
    return Status::Ok;
}

Status Mid(View source, int start, int size, Output& out) {
    if (start < 1) return Status::BadStart;
    if (size < 0) return Status::BadSize;
    if (size_t(start) > source.size()) return out.Assign({});
    View rest = source.substr(size_t(start) - 1);
    return out.Assign(size == 0 ? rest : rest.substr(0, size_t(size)));
}

Status TrimSpace(View source, Ends ends, Output& out) {
    return out.Assign(Trimmed(source, ends, [](unsigned char c, const void*) { return IsSpace(c); }, nullptr));
}

Status TrimSet(View source, View paddingChars, Ends ends, Output& out) {
    if (source.empty() || paddingChars.empty()) return out.Assign({});
    const CharSet set(paddingChars);
    return out.Assign(Trimmed(
        source, ends, [](unsigned char c, const void* s) { return static_cast<const CharSet*>(s)->Has(c); }, &set));
}

Status Pad(View source, View paddingChar, int size, Ends side, Output& out) {
    if (size < 0) return Status::BadSize;
    if (source.size() >= size_t(size)) return out.Assign(source);
    const char fill = paddingChar.empty() ? ' ' : paddingChar[0];
    char* p = AllocateChecked(out, size_t(size));
    if (!p) return Status::NoMemory;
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
    const size_t removed = size == 0 ? rest : std::min(rest, size_t(size));
    return Splice(source, index, 0, removed, {}, out);
}

Status Insert(View source, int position, View insert, Output& out) {
    return ReplaceSection(source, position, 0, insert, out);
}

Status ReplaceSection(View source, int start, int size, View insert, Output& out) {
    if (start < 1) return Status::BadStart;
    if (size < 0) return Status::BadSize;
    const uint64_t index = uint64_t(start) - 1;
    if (index > source.size()) return Splice(source, source.size(), index - source.size(), 0, insert, out);
    const size_t removed = std::min(source.size() - size_t(index), size_t(size));
    return Splice(source, size_t(index), 0, removed, insert, out);
}

Status ReplaceFirst(View source, View search, View insert, Output& out) {
    if (source.empty()) return out.Assign({});
    const size_t at = search.empty() ? View::npos : source.find(search);
    if (at == View::npos) return out.Assign(source);
    return Splice(source, at, 0, search.size(), insert, out);
}

Status ReplaceAll(View source, View search, View insert, Output& out) {
    if (source.empty()) return out.Assign({});
    if (search.empty()) return out.Assign(source);
    // Sizing pass, which also notes where the matches are, then one filling pass into a
    // result of exactly the needed length.
    std::vector<size_t> matches;
    for (size_t at = source.find(search); at != View::npos; at = source.find(search, at + search.size()))
        matches.push_back(at);
    const uint64_t length = source.size() - uint64_t(matches.size()) * search.size() + uint64_t(matches.size()) * insert.size();
    char* p = AllocateChecked(out, length);
    if (!p) return Status::NoMemory;
    size_t from = 0;
    for (size_t at : matches) {
        p = Put(p, source.substr(from, at - from));
        p = Put(p, insert);
        from = at + search.size();
    }
    Put(p, source.substr(from));
    return Status::Ok;
}

Status Quote(View source, Output& out) {
    char* p = AllocateChecked(out, uint64_t(source.size()) + 2);
    if (!p) return Status::NoMemory;
    *p = QuoteChar;
    *Put(p + 1, source) = QuoteChar;
    return Status::Ok;
}

Status Unquote(View source, Output& out) {
    if (!source.empty() && source.front() == QuoteChar && source.back() == QuoteChar)
        return out.Assign(source.size() < 2 ? View() : source.substr(1, source.size() - 2));
    return out.Assign(source);
}

Status FastLeft(View source, int size, Output& out) {
    if (size < 0) return Status::BadSize;
    return out.Assign(source.substr(0, std::min(source.size(), size_t(size))));
}

Status FastRight(View source, int size, Output& out) {
    if (size < 0) return Status::BadSize;
    const size_t n = std::min(source.size(), size_t(size));
    return out.Assign(source.substr(source.size() - n));
}

Status ChangeCase(View source, bool upper, Output& out) {
    char* p = AllocateChecked(out, source.size());
    if (!p) return Status::NoMemory;
    const char from = upper ? 'a' : 'A', to = upper ? 'A' : 'a';
    for (char c : source) *p++ = (c >= from && c <= from + 25) ? static_cast<char>(c - from + to) : c;
    return Status::Ok;
}

Status DelimitCsv(View source, bool force, Output& out) {
    if (source.empty()) return out.Assign(force ? View("\"\"") : View());
    const size_t quotes = static_cast<size_t>(std::count(source.begin(), source.end(), QuoteChar));
    const bool needed = force || IsSpace(static_cast<unsigned char>(source.front())) || source.front() == '=' ||
                        quotes != 0 || source.find(',') != View::npos ||
                        IsSpace(static_cast<unsigned char>(source.back()));
    if (!needed) return out.Assign(source);
    char* p = AllocateChecked(out, uint64_t(source.size()) + quotes + 2);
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
