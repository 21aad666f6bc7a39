// Strings made from nothing: control characters, GUIDs, random strings and the
// environment.
#include <windows.h>
#include <rpc.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <random>

#include "random_draw.h"
#include "string_result.h"

namespace {

const char DefaultAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Seeded once, when the library is loaded, from the tick count; never reseeded.
std::mt19937 generator(GetTickCount());

char* Constant(char* old, const char* text) {
    FreeHostString(old);
    return MakeHostString(text);
}

} // namespace

extern "C" {

char* Tab(char* old) { return Constant(old, "\t"); }
char* LF(char* old) { return Constant(old, "\n"); }
char* CR(char* old) { return Constant(old, "\r"); }
char* CRLF(char* old) { return Constant(old, "\r\n"); }
char* Quote(char* old) { return Constant(old, "\""); }

char* GenerateGuid(char* old) {
    UUID uuid;
    RPC_CSTR text = nullptr;
    Text::View guid;
    // Only outright failure counts; a UUID unique to this computer is still a UUID.
    if (UuidCreate(&uuid) != -1 && UuidToStringA(&uuid, &text) == RPC_S_OK && text)
        guid = reinterpret_cast<const char*>(text);
    char* result = FinishText(old, guid);
    if (text) RpcStringFreeA(&text);
    return result;
}

char* GenerateSequenceFromList(char* old, const char* sourceChars, uint32_t size) {
    const Text::View chars = Arg(sourceChars);
    HostOutput out;
    char* p = chars.empty() ? nullptr : out.Allocate(size);
    // Nothing to draw from, or a size that cannot be had: the empty string.
    if (!p) return FinishText(old, Text::View());
    const uint32_t last = static_cast<uint32_t>(chars.size() - 1);
    for (uint32_t i = 0; i < size; ++i) p[i] = chars[DrawIndex(generator, 0, last)];
    return Finish(old, Text::Status::Ok, out);
}

char* GenerateSequence(char* old, uint32_t size) { return GenerateSequenceFromList(old, DefaultAlphabet, size); }

char* ExpandEnv(char* old, const char* source) {
    const char* text = ArgText(source);
    return Build(old, [&](HostOutput& out) {
        const DWORD needed = ExpandEnvironmentStringsA(text, nullptr, 0);  // counts the terminator
        // When not even this buffer can be had, the call fails like any result too long
        // for the memory left: a bad_alloc leaving the export would end the program.
        std::unique_ptr<char[]> expanded(new (std::nothrow) char[size_t(needed) + 2]());
        if (!expanded) return out.Unavailable(needed ? needed - 1 : 0);
        const DWORD written = needed ? ExpandEnvironmentStringsA(text, expanded.get(), needed + 1) : 0;
        return out.Assign(written && written <= needed + 1 ? Text::View(expanded.get()) : Text::View());
    });
}

} // extern "C"
