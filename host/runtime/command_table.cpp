/*
 * Reads a plug-in's command table from its RT_STRING resources. ReadCommandTable enumerates string
 * blocks and their languages, sorts them by block and decodes each block's 16 counted UTF-16
 * strings. It passes each non-empty string to ParseCommandEntry; a malformed one is still kept,
 * with its reason added to the error text.
 */
#include <windows.h>

#include <algorithm>
#include <cctype>

#include "host_runtime.h"

namespace StandIn {
namespace {

// Blocks in any other language are reported, not read.
constexpr WORD TableLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);

struct Bundle {
    unsigned block;  // resource name: (id / 16) + 1
    LANGID language;
};

// The name is the block's integer id, because AddBundle passes only integer names. A block present
// in two languages yields two bundles.
BOOL CALLBACK AddLanguage(HMODULE, LPCSTR, LPCSTR name, WORD language, LONG_PTR param) {
    reinterpret_cast<std::vector<Bundle>*>(param)->push_back({static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)), language});
    return TRUE;
}

BOOL CALLBACK AddBundle(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    // Blocks named by strings are skipped.
    if (IS_INTRESOURCE(name)) EnumResourceLanguagesA(module, type, name, AddLanguage, param);
    return TRUE;
}

const char* const Letters = "LDFSORXAH*0";

} // namespace

std::string CommandEntry::parameterTypes() const {
    // A function's first letter is its result. For example, function "SL" gives "L", and command
    // "0" gives "".
    std::string p = isFunction ? types.substr(types.empty() ? 0 : 1) : types;
    return p == "0" ? std::string() : p;
}

// Splits at the first three '%'. For example, "CHECKLIST VALUE A[%LL%ChecklistValueA%Item" gives a
// function named "CHECKLIST VALUE A" with types "LL", export "ChecklistValueA" and help "Item".
// Any later '%' stays in the help.
bool ParseCommandEntry(const std::string& text, CommandEntry& entry, std::string& error) {
    entry = CommandEntry{};
    entry.text = text;
    const size_t a = text.find('%');
    const size_t b = a == std::string::npos ? a : text.find('%', a + 1);
    // Also catches a missing first '%', because the search for b then starts from npos.
    if (b == std::string::npos) {
        error = "entry has fewer than three fields";
        return false;
    }
    const size_t c = text.find('%', b + 1);
    entry.name = text.substr(0, a);
    entry.types = text.substr(a + 1, b - a - 1);
    // Without a third '%', the export takes the rest and the help stays empty.
    entry.exportName = text.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    if (c != std::string::npos) entry.help = text.substr(c + 1);
    if (!entry.name.empty() && entry.name.back() == '[') {
        entry.isFunction = true;
        entry.name.pop_back();
    }
    if (entry.name.empty()) {
        error = "empty command name";
        return false;
    }
    // Only lower-case letters are refused; digits, spaces and '$' pass.
    for (char ch : entry.name)
        if (std::islower(static_cast<unsigned char>(ch))) {
            error = "command name is not in capitals";
            return false;
        }
    if (entry.types.empty() || entry.types.find_first_not_of(Letters) != std::string::npos) {
        error = "bad type letters '" + entry.types + "'";
        return false;
    }
    if (entry.isFunction && entry.types == "0") {
        error = "function without a result type";
        return false;
    }
    if (entry.exportName.empty()) {
        error = "no export name";
        return false;
    }
    return true;
}

std::vector<CommandEntry> ReadCommandTable(HINSTANCE__* module, std::string& error) {
    std::vector<Bundle> bundles;
    EnumResourceNamesA(module, reinterpret_cast<LPCSTR>(RT_STRING), AddBundle, reinterpret_cast<LONG_PTR>(&bundles));
    // Sorting by block puts the entries in id order.
    std::sort(bundles.begin(), bundles.end(), [](const Bundle& x, const Bundle& y) { return x.block < y.block; });
    std::vector<CommandEntry> entries;
    for (const Bundle& bundle : bundles) {
        if (bundle.language != TableLanguage) {
            error += "string block " + std::to_string(bundle.block) + " is not English (United Kingdom); ";
            continue;
        }
        HRSRC info = FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_STRING),
                                     MAKEINTRESOURCEA(bundle.block), bundle.language);
        HGLOBAL data = info ? LoadResource(module, info) : nullptr;
        const auto* p = static_cast<const WCHAR*>(data ? LockResource(data) : nullptr);
        if (!p) continue;
        // A block holds 16 counted UTF-16 strings, ids (block - 1) * 16 ... + 15.
        for (unsigned i = 0; i < 16; ++i) {
            // Each string is prefixed by its length in UTF-16 units and has no terminator. An
            // empty slot is only the length word.
            const unsigned length = *p++;
            if (length) {
                // Two bytes per unit covers the ANSI code page's widest characters. A failed
                // conversion leaves an empty text, which then fails to parse.
                std::string text(length * 2, '\0');
                const int n = WideCharToMultiByte(CP_ACP, 0, p, static_cast<int>(length), &text[0],
                                                  static_cast<int>(text.size()), nullptr, nullptr);
                text.resize(n > 0 ? n : 0);
                CommandEntry entry;
                std::string why;
                if (!ParseCommandEntry(text, entry, why))
                    error += "string " + std::to_string((bundle.block - 1) * 16 + i) + ": " + why + "; ";
                // For example, block 2 and slot 3 give id 19. The id is set even for an entry that
                // failed to parse.
                entry.id = (bundle.block - 1) * 16 + i;
                entries.push_back(std::move(entry));
            }
            p += length;
        }
    }
    return entries;
}

} // namespace StandIn
