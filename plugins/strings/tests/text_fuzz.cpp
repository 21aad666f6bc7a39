// Fuzz target: any bytes, cut into the arguments of every text function and the two
// splitters. The sanitizers catch reads and writes outside the strings; the checks below
// catch results of the wrong length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "split_result.h"
#include "text_functions.h"

namespace {

struct StringOutput : Text::Output {
    std::string text;
    char* Allocate(size_t length) override {
        if (length > (1u << 20)) return nullptr;  // what a host out of memory would say
        text.assign(length, '\0');
        return &text[0];
    }
};

void Require(bool condition) {
    if (!condition) std::abort();
}

// Takes the next piece of the input up to a 0 byte (the texts themselves never hold one).
std::string_view Piece(const uint8_t*& data, size_t& size) {
    const auto* start = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(data, 0, size);
    const size_t n = zero ? static_cast<const uint8_t*>(zero) - data : size;
    data += n;
    size -= n;
    if (size) {
        ++data;
        --size;
    }
    return std::string_view(start, n);
}

int Number(const uint8_t*& data, size_t& size) {
    int32_t n = 0;
    const size_t k = size < 4 ? size : 4;
    std::memcpy(&n, data, k);
    data += k;
    size -= k;
    return n % 300;  // small enough for results that can be built
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int a = Number(data, size), b = Number(data, size);
    const std::string_view s = Piece(data, size), t = Piece(data, size), u = Piece(data, size);
    // The functions that read a zero-terminated text only as far as they need it.
    const std::string sz(s), tz(t);
    StringOutput out;
    int i = 0;
    uint32_t d = 0;

    // The block-wise search agrees with a plain one from every start.
    for (size_t from = 0; from <= s.size() + 1; ++from)
        Require(Text::Find(s, t, from) == (t.empty() ? std::string_view::npos : s.find(t, from)));
    Text::Instr(sz, t, a, i);
    Require(i == 0 || (i >= 1 && size_t(i) + t.size() - 1 <= s.size()));
    i = Text::LastInstr(s, t);
    Require(i == 0 || s.substr(size_t(i) - 1, t.size()) == t);
    Require(Text::CountString(s, t) * t.size() <= s.size() || t.empty());
    Require(Text::Compare(sz, tz) == -Text::Compare(tz, sz));
    Text::FindChar(sz, t, a, d);
    Require(d <= s.size());
    Text::FindAscii(sz, b, a, i);
    Text::MidAscii(sz, a, i);

    if (Text::Mid(sz, a, b, out) == Text::Status::Ok) Require(out.text.size() <= s.size());
    for (auto ends : {Text::Ends::Left, Text::Ends::Right, Text::Ends::Both}) {
        if (Text::TrimSpace(s, ends, out) == Text::Status::Ok) Require(out.text.size() <= s.size());
        if (Text::TrimSet(s, t, ends, out) == Text::Status::Ok) Require(out.text.size() <= s.size());
        if (Text::Pad(s, t, b, ends, out) == Text::Status::Ok)
            Require(out.text.size() == (s.size() >= size_t(b) ? s.size() : size_t(b)));
    }
    if (Text::RemoveSection(s, a, b, out) == Text::Status::Ok) Require(out.text.size() <= s.size());
    if (Text::Insert(s, a, t, out) == Text::Status::Ok) Require(out.text.size() >= s.size() + t.size());
    if (Text::ReplaceSection(s, a, b, u, out) == Text::Status::Ok) Require(out.text.size() >= u.size());
    Text::ReplaceFirst(s, t, u, out);
    if (Text::ReplaceAll(s, t, u, out) == Text::Status::Ok && !t.empty()) {
        const size_t n = size_t(Text::CountString(s, t));
        Require(out.text.size() == s.size() - n * t.size() + n * u.size());
    }
    if (Text::Quote(s, out) == Text::Status::Ok) Require(out.text.size() == s.size() + 2);
    if (Text::Unquote(s, out) == Text::Status::Ok) Require(out.text.size() <= s.size());
    Text::FastLeft(sz, b, out);
    Text::FastRight(s, b, out);
    if (Text::ChangeCase(s, a & 1, out) == Text::Status::Ok) Require(out.text.size() == s.size());
    Text::DelimitCsv(s, b & 1, out);

    SplitResult split;
    split.SplitWords(s, t);
    size_t total = 0;
    for (size_t n = 1; n <= split.Count(); ++n) {
        Require(split.Position(n) + split.Word(n).size() - 1 <= s.size());
        total += split.Word(n).size();
    }
    Require(s.empty() || total + split.Count() - 1 == s.size());
    split.SplitCsv(s, t.empty() ? ',' : t[0], u.empty() ? '\0' : u[0]);
    for (size_t n = 1; n <= split.Count(); ++n) Require(split.Word(n).size() <= s.size());
    return 0;
}
