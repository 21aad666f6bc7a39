// Typed reads and writes, strings in the file's string mode, and raw transfers.
#include <cstring>
#include <string>

#include "datafile_table.h"
#include "errors.h"
#include "host_link.h"

using namespace Datafile;

namespace {

// Counts are unsigned sizes to the C runtime: a negative one would read or write up to
// 4 GB, so it is refused before anything is touched.
void RefuseNegative(int32_t count, int32_t number) {
    if (count < 0) throw Except::Exception(ReportError("Byte count %d is not valid for file number %d", count, number));
}

constexpr size_t ZeroBlock = 1024;

} // namespace

extern "C" {

uint32_t ReadBoolean(int32_t n) { return OnFile(n, 0u, [](FileRead& f) { return f.GetBoolean(); }); }
uint32_t ReadByte(int32_t n) { return OnFile(n, 0u, [](FileRead& f) { return f.GetByte(); }); }
uint32_t ReadWord(int32_t n) { return OnFile(n, 0u, [](FileRead& f) { return f.GetWord(); }); }
uint32_t ReadDword(int32_t n) { return OnFile(n, 0u, [](FileRead& f) { return f.GetDword(); }); }
int32_t ReadInteger(int32_t n) { return OnFile(n, 0, [](FileRead& f) { return static_cast<int32_t>(f.GetInteger()); }); }
int64_t ReadDoubleInteger(int32_t n) { return OnFile(n, int64_t(0), [](FileRead& f) { return f.GetDoubleInteger(); }); }
uint32_t ReadFloat(int32_t n) { return OnFile(n, 0u, [](FileRead& f) { return f.GetFloat(); }); }  // bits in EAX
double ReadDoubleFloat(int32_t n) { return OnFile(n, 0.0, [](FileRead& f) { return f.GetDoubleFloat(); }); }

char* ReadString(char* old, int32_t n) {
    FreeHostString(old);
    return OnFile(n, static_cast<char*>(nullptr), [](FileRead& f) {
        const std::string_view text = f.GetString();
        return MakeHostString(text.data(), text.size());
    });
}

int32_t ReadRaw(int32_t n, uint32_t address, int32_t maxBytes) {
    return OnFile(n, 0, [&](FileRead& f) {
        RefuseNegative(maxBytes, n);
        return static_cast<int32_t>(f.GetRaw(reinterpret_cast<void*>(address), static_cast<size_t>(maxBytes)));
    });
}

char* ReadRawString(char* old, int32_t n, int32_t maxBytes) {
    FreeHostString(old);
    return OnFile(n, static_cast<char*>(nullptr), [&](FileRead& f) -> char* {
        RefuseNegative(maxBytes, n);
        char* s = AllocHostString(static_cast<size_t>(maxBytes));
        if (!s) return nullptr;
        const size_t got = f.GetRaw(s, static_cast<size_t>(maxBytes));
        std::memset(s + got, 0, static_cast<size_t>(maxBytes) - got + 1);
        return s;
    });
}

void WriteBoolean(int32_t n, uint32_t v) { WithFile(n, [&](FileRead& f) { f.PutBoolean(v); }); }
void WriteByte(int32_t n, uint32_t v) { WithFile(n, [&](FileRead& f) { f.PutByte(v); }); }
void WriteWord(int32_t n, uint32_t v) { WithFile(n, [&](FileRead& f) { f.PutWord(v); }); }
void WriteDword(int32_t n, uint32_t v) { WithFile(n, [&](FileRead& f) { f.PutDword(v); }); }
void WriteInteger(int32_t n, int32_t v) { WithFile(n, [&](FileRead& f) { f.PutInteger(static_cast<uint32_t>(v)); }); }
void WriteDoubleInteger(int32_t n, int64_t v) { WithFile(n, [&](FileRead& f) { f.PutDoubleInteger(v); }); }
// The float arrives as its bits in one stack word, and goes to the file as they are.
void WriteFloat(int32_t n, uint32_t bits) { WithFile(n, [&](FileRead& f) { f.PutFloat(bits); }); }
// The host passes a float; it is widened and written as a double float.
void WriteDoubleFloat(int32_t n, float v) { WithFile(n, [&](FileRead& f) { f.PutDoubleFloat(static_cast<double>(v)); }); }

void WriteString(int32_t n, const char* text) { WithFile(n, [&](FileRead& f) { f.PutString(ArgText(text)); }); }

void WriteRaw(int32_t n, uint32_t address, int32_t bytes) {
    WithFile(n, [&](FileRead& f) {
        RefuseNegative(bytes, n);
        f.PutRaw(reinterpret_cast<const void*>(address), static_cast<size_t>(bytes));
    });
}

void WriteRawString(int32_t n, const char* data) {
    WithFile(n, [&](FileRead& f) {
        const char* text = ArgText(data);
        f.PutRaw(text, std::strlen(text));  // an empty text writes nothing (but is still refused on a file to read)
    });
}

// A field of exactly `bytes` bytes: the text with its terminator, cut or filled with zeros.
void WriteRawStringSize(int32_t n, const char* data, int32_t bytes) {
    WithFile(n, [&](FileRead& f) {
        RefuseNegative(bytes, n);
        const char* text = ArgText(data);
        const size_t width = static_cast<size_t>(bytes);
        const size_t withTerminator = std::strlen(text) + 1;
        const size_t k = width < withTerminator ? width : withTerminator;
        f.PutRaw(text, k);
        static const char zeros[ZeroBlock] = {};
        size_t left = width - k;
        if (left == 0) return;
        for (; left > ZeroBlock; left -= ZeroBlock) f.PutRaw(zeros, ZeroBlock);
        f.PutRaw(zeros, left);
    });
}

void SetStringMode(int32_t n, uint32_t mode) {
    WithFile(n, [&](FileRead& f) {
        if (!f.holder().SelectStringMode(mode)) throw Except::Exception(ReportError("String mode of %u is invalid", mode));
    });
}

uint32_t GetStringMode(int32_t n) { return OnFile(n, 0u, [](FileRead& f) { return f.holder().stringMode(); }); }

} // extern "C"
