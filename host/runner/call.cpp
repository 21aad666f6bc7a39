#include "call.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Runner {

namespace {

bool IsExact(char letter, Kind kind) {
    switch (kind) {
    case Kind::String: return letter == 'S';
    case Kind::Integer: return letter == 'L' || letter == 'D' || letter == 'R';
    case Kind::Float: return letter == 'F' || letter == 'O';
    }
    return false;
}

const char* LetterName(char letter) {
    switch (letter) {
    case 'L': return "integer";
    case 'D': return "dword";
    case 'F': return "float";
    case 'S': return "string";
    case 'O': return "double float";
    case 'R': return "double integer";
    case 'X': return "any";
    default: return nullptr;
    }
}

std::string Describe(const StandIn::CommandEntry& entry) {
    std::string list;
    for (const char letter : entry.parameterTypes()) {
        if (!list.empty()) list += ", ";
        const char* name = LetterName(letter);
        list += name ? name : std::string(1, letter);
    }
    if (entry.isFunction) return entry.name + "(" + list + ")";
    return list.empty() ? entry.name : entry.name + " " + list;
}

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

bool Fits32(int64_t v) { return v >= INT32_MIN && v <= int64_t{UINT32_MAX}; }

// Enough words for any command in the pack. Under the i386 C calling convention a
// structure argument is copied onto the stack as it lies in memory, so word[0] is where
// the export reads its first parameter; the words it does not use are removed by us.
constexpr size_t WordCount = 32;
struct Words {
    uint32_t word[WordCount];
};

} // namespace

float NarrowFloat(double value) {
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

bool Accepts(char letter, Kind kind) {
    if (IsExact(letter, kind)) return true;
    switch (kind) {
    case Kind::Integer: return letter == 'F' || letter == 'O' || letter == 'X';
    case Kind::Float: return letter == 'X';
    case Kind::String: return false;
    }
    return false;
}

const Form* ChooseForm(const std::vector<Form>& forms, const std::vector<Kind>& kinds) {
    const Form* best = nullptr;
    int bestExact = -1;
    for (const Form& form : forms) {
        const std::string letters = form.entry.parameterTypes();
        if (letters.size() != kinds.size()) continue;
        int exact = 0;
        bool fits = true;
        for (size_t i = 0; i < kinds.size() && fits; ++i) {
            fits = Accepts(letters[i], kinds[i]);
            exact += IsExact(letters[i], kinds[i]) ? 1 : 0;
        }
        if (fits && exact > bestExact) {
            best = &form;
            bestExact = exact;
        }
    }
    return best;
}

std::string NoFormMessage(const std::string& name, const std::vector<Kind>& kinds, const std::vector<Form>& forms) {
    std::string text = "no form of " + name + " takes (";
    for (size_t i = 0; i < kinds.size(); ++i) text += (i ? ", " : "") + std::string(KindName(kinds[i]));
    text += "); forms: ";
    for (size_t i = 0; i < forms.size(); ++i) text += (i ? ", " : "") + Describe(forms[i].entry);
    return text;
}

// Exports that hand back all three result registers (EAX, EDX and ST0) leave ST0 loaded
// when the caller reads another; compiled code drops what it does not read.
void DropUnreadFloat() {
    uint16_t status;
    __asm__ volatile("fxam\n\tfnstsw %0" : "=a"(status));
    const bool empty = (status & 0x4500) == 0x4100;
    if (!empty) __asm__ volatile("fstp %st(0)");
}

bool CallForm(const Form& form, const std::vector<Arg>& args, char* oldString, Result& result, std::string& error) {
    const std::string letters = form.entry.parameterTypes();
    const char type = form.entry.resultType();
    if (!form.address) {
        error = "the library has no export " + form.entry.exportName + " for " + Describe(form.entry);
        return false;
    }
    if (letters.size() != args.size()) {
        error = "wrong number of arguments for " + Describe(form.entry);
        return false;
    }
    Words words{};
    size_t n = 0;
    auto push = [&](uint32_t word) {
        if (n < WordCount) words.word[n] = word;
        ++n;
    };
    auto push64 = [&](uint64_t value) {
        push(static_cast<uint32_t>(value));
        push(static_cast<uint32_t>(value >> 32));
    };
    if (type == 'S') push(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(oldString)));
    for (size_t i = 0; i < args.size(); ++i) {
        const Arg& a = args[i];
        const char letter = letters[i];
        if (!Accepts(letter, a.kind)) {
            error = "argument " + std::to_string(i + 1) + " of " + Describe(form.entry) + " cannot be " +
                    (a.kind == Kind::Integer ? "an " : "a ") + KindName(a.kind);
            return false;
        }
        const double real = a.kind == Kind::Integer ? static_cast<double>(a.integer) : a.real;
        if (letter == 'S') {
            push(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a.text)));
        } else if (letter == 'F' || (letter == 'X' && a.kind == Kind::Float)) {
            push(FloatBits(NarrowFloat(real)));
        } else if (letter == 'O') {
            uint64_t bits;
            std::memcpy(&bits, &real, sizeof bits);
            push64(bits);
        } else if (letter == 'R') {
            push64(static_cast<uint64_t>(a.integer));
        } else if (Fits32(a.integer)) {  // L, D, X
            push(static_cast<uint32_t>(a.integer));
        } else {
            error = std::to_string(a.integer) + " does not fit in 32 bits";
            return false;
        }
    }
    if (n > WordCount) {
        error = "too many arguments for " + Describe(form.entry);
        return false;
    }

    result = Result{};
    result.type = type;
    switch (type) {
    case 0:
        reinterpret_cast<void (*)(Words)>(form.address)(words);
        DropUnreadFloat();
        break;
    case 'O':  // in ST0
        result.real = reinterpret_cast<double (*)(Words)>(form.address)(words);
        break;
    case 'R':  // in EDX:EAX
        result.integer = static_cast<int64_t>(reinterpret_cast<uint64_t (*)(Words)>(form.address)(words));
        DropUnreadFloat();
        break;
    default: {  // in EAX, a float as its bits
        const uint32_t eax = reinterpret_cast<uint32_t (*)(Words)>(form.address)(words);
        DropUnreadFloat();
        if (type == 'S') {
            result.text = reinterpret_cast<char*>(static_cast<uintptr_t>(eax));
        } else if (type == 'F') {
            float f;
            std::memcpy(&f, &eax, sizeof f);
            result.real = f;
        } else if (type == 'D') {
            result.integer = eax;
        } else {
            result.integer = static_cast<int32_t>(eax);
        }
    }
    }
    return true;
}

} // namespace Runner
