// Calling a plug-in export the way a compiled BASIC program does, through an assembly
// thunk, and checking what the call left behind: the result registers for its type
// letter, EBX, ESI, EDI and EBP preserved, ESP where the caller's clean-up expects it, the
// x87 register stack empty (ST0 alone for a double float) and the control word unchanged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace StandIn {

#pragma pack(push, 1)
struct AbiFrame {
    void* target;              // 0
    uint32_t words;            // 4
    uint32_t arg[16];          // 8
    uint32_t eax, edx;         // 72, 76
    uint32_t ebx, esi, edi, ebp;  // 80 ... 92
    uint32_t espBefore;        // 96: at the call, the arguments pushed
    uint32_t espAfter;         // 100: right after the return
    uint16_t controlBefore;    // 104
    uint16_t controlAfter;     // 106
    uint32_t environment[7];   // 108: FNSTENV after the call
    uint8_t st0[10];           // 136: ST0 as it was, when the stack held anything
    uint16_t pad;              // 146
    uint32_t st0Present;       // 148
};
#pragma pack(pop)
static_assert(offsetof(AbiFrame, eax) == 72 && offsetof(AbiFrame, controlBefore) == 104 &&
                  offsetof(AbiFrame, st0) == 136 && offsetof(AbiFrame, st0Present) == 148,
              "the thunk's offsets");

extern "C" void AbiCall(AbiFrame* frame);

// The argument words in push order's reverse: the first parameter first.
class AbiArgs {
public:
    AbiArgs& L(int32_t v) { return Word(static_cast<uint32_t>(v)); }
    AbiArgs& D(uint32_t v) { return Word(v); }
    AbiArgs& F(float v);
    AbiArgs& FBits(uint32_t bits) { return Word(bits); }
    AbiArgs& O(double v);
    AbiArgs& R(int64_t v) { return Word(static_cast<uint32_t>(v)).Word(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32)); }
    AbiArgs& S(const char* s) { return Word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s))); }
    AbiArgs& Word(uint32_t w) {
        words_.push_back(w);
        return *this;
    }
    const std::vector<uint32_t>& Words() const { return words_; }

private:
    std::vector<uint32_t> words_;
};

struct AbiResult {
    uint32_t eax = 0, edx = 0;
    bool st0Present = false;
    long double st0 = 0;
    // What the call did wrong ("" for nothing), one finding per line.
    std::string problems;

    int32_t L() const { return static_cast<int32_t>(eax); }
    uint32_t D() const { return eax; }
    float F() const;
    uint32_t FBits() const { return eax; }
    int64_t R() const { return static_cast<int64_t>((static_cast<uint64_t>(edx) << 32) | eax); }
    double O() const { return static_cast<double>(st0); }
    char* S() const { return reinterpret_cast<char*>(static_cast<uintptr_t>(eax)); }
};

// Calls target with the words; `result` is the command's result letter (0 for a command):
// 'O' must leave ST0 alone, holding a double, every other letter an empty stack.
AbiResult CallExport(void* target, const AbiArgs& args, char result);

// The x87 control word in force, and setting it (for running the same cases with the
// precision control at 53 and at 64 bits).
uint16_t ControlWord();
void SetControlWord(uint16_t control);
constexpr uint16_t PrecisionMask = 0x0300, Precision53 = 0x0200, Precision64 = 0x0300;

} // namespace StandIn
