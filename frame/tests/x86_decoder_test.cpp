// The instruction decoder on encodings whose lengths and branch shapes are known.
#include <gtest/gtest.h>

#include <vector>

#include "x86_decoder.h"

namespace {

using Flow = X86Instruction::Flow;

// One expected decoding: what labels the failure trace; flow and relativeSize give the expected
// branch shape and are not used by the Refusals test.
struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // exactly one instruction
    Flow flow;
    uint8_t relativeSize;
};

// Each case, padded with 20 NOPs, must decode to exactly its byte count with the expected flow and
// displacement size; ASSERT_TRUE ends the whole test at the first refusal. Calls through memory,
// far calls and int3 are expected as Flow::Next; only near relative calls are Flow::Call.
TEST(X86Decoder, LengthsAndBranches) {
    // Worked lengths: 8B 04 AD has rm 4, so a SIB follows, and SIB base 5 with mod 0 adds a
    // disp32, making 7 bytes; 67 A0 takes a 2-byte moffs because moffs follows the address size,
    // while 66 A1 still takes 4; F7 /0 (TEST) carries an immediate but F7 /2 (NOT) does not; 0F 20
    // 05 is 3 bytes although mod 0, rm 5 would otherwise mean a disp32.
    const Case cases[] = {
        {"push ebp", {0x55}, Flow::Next, 0},
        {"mov ebp, esp", {0x89, 0xE5}, Flow::Next, 0},
        {"mov edi, edi", {0x8B, 0xFF}, Flow::Next, 0},
        {"sub esp, imm32", {0x81, 0xEC, 1, 2, 3, 4}, Flow::Next, 0},
        {"sub esp, imm8", {0x83, 0xEC, 0x10}, Flow::Next, 0},
        {"mov eax, [esp+4]", {0x8B, 0x44, 0x24, 0x04}, Flow::Next, 0},
        {"mov eax, [disp32]", {0x8B, 0x05, 1, 2, 3, 4}, Flow::Next, 0},
        {"mov eax, [ebp*4+disp32]", {0x8B, 0x04, 0xAD, 1, 2, 3, 4}, Flow::Next, 0},
        {"mov [eax+ecx*4], 0", {0xC7, 0x04, 0x88, 0, 0, 0, 0}, Flow::Next, 0},
        {"lea esi, [esi+0] (7-byte nop)", {0x8D, 0xB4, 0x26, 0, 0, 0, 0}, Flow::Next, 0},
        {"mov ax, imm16", {0x66, 0xB8, 1, 2}, Flow::Next, 0},
        {"mov eax, imm32", {0xB8, 1, 2, 3, 4}, Flow::Next, 0},
        {"mov al, [moffs32]", {0xA0, 1, 2, 3, 4}, Flow::Next, 0},
        {"mov al, [moffs16]", {0x67, 0xA0, 1, 2}, Flow::Next, 0},
        {"mov eax, [bx+si+disp16]", {0x67, 0x8B, 0x80, 1, 2}, Flow::Next, 0},
        {"test byte [eax], imm8", {0xF6, 0x00, 7}, Flow::Next, 0},
        {"not dword [eax]", {0xF7, 0x10}, Flow::Next, 0},
        {"test dword [eax], imm32", {0xF7, 0x00, 1, 2, 3, 4}, Flow::Next, 0},
        {"enter", {0xC8, 0x10, 0, 0}, Flow::Next, 0},
        {"fld qword [disp32]", {0xDD, 0x05, 1, 2, 3, 4}, Flow::Next, 0},
        {"lock cmpxchg [ecx], edx", {0xF0, 0x0F, 0xB1, 0x11}, Flow::Next, 0},
        {"movzx eax, byte [eax]", {0x0F, 0xB6, 0x00}, Flow::Next, 0},
        {"pshufd xmm0, xmm1, 0", {0x66, 0x0F, 0x70, 0xC1, 0x00}, Flow::Next, 0},
        {"pshufb xmm0, xmm1", {0x66, 0x0F, 0x38, 0x00, 0xC1}, Flow::Next, 0},
        {"palignr xmm0, xmm1, 4", {0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x04}, Flow::Next, 0},
        {"nopl [eax+eax+0]", {0x0F, 0x1F, 0x44, 0x00, 0x00}, Flow::Next, 0},
        {"rep movsd", {0xF3, 0xA5}, Flow::Next, 0},
        {"call rel32", {0xE8, 1, 2, 3, 4}, Flow::Call, 4},
        {"jmp rel32", {0xE9, 1, 2, 3, 4}, Flow::Jump, 4},
        {"jmp rel8", {0xEB, 0x10}, Flow::Jump, 1},
        {"jz rel8", {0x74, 0x02}, Flow::ConditionalJump, 1},
        {"jnz rel32", {0x0F, 0x85, 1, 2, 3, 4}, Flow::ConditionalJump, 4},
        {"jecxz", {0xE3, 0x02}, Flow::LoopJump, 1},
        {"loop", {0xE2, 0xF7}, Flow::LoopJump, 1},
        {"ret", {0xC3}, Flow::Return, 0},
        {"ret imm16", {0xC2, 8, 0}, Flow::Return, 0},
        {"jmp [eax]", {0xFF, 0x20}, Flow::Leaves, 0},
        {"jmp [disp32]", {0xFF, 0x25, 1, 2, 3, 4}, Flow::Leaves, 0},
        {"call [eax]", {0xFF, 0x10}, Flow::Next, 0},
        {"jmp far", {0xEA, 1, 2, 3, 4, 5, 6}, Flow::Leaves, 0},
        {"int3", {0xCC}, Flow::Next, 0},
        {"ud2", {0x0F, 0x0B}, Flow::Leaves, 0},
        {"fstsw ax (with fwait)", {0x9B, 0xDF, 0xE0}, Flow::Next, 0},
        {"fadd dword [ecx] (with fwait)", {0x9B, 0xD8, 0x01}, Flow::Next, 0},
        {"fld qword [disp32] (with fwait)", {0x9B, 0xDD, 0x05, 1, 2, 3, 4}, Flow::Next, 0},
        {"fwait alone", {0x9B}, Flow::Next, 0},
        {"mov eax, cr0 (ModRM names registers)", {0x0F, 0x20, 0x05}, Flow::Next, 0},
        {"add word [eax], imm16", {0x66, 0x81, 0x00, 1, 2}, Flow::Next, 0},
        {"test ax, imm16", {0x66, 0xF7, 0xC0, 1, 2}, Flow::Next, 0},
        {"mov ax, [moffs32]", {0x66, 0xA1, 1, 2, 3, 4}, Flow::Next, 0},
        {"mov eax, [disp16]", {0x67, 0x8B, 0x06, 1, 2}, Flow::Next, 0},
        {"call far", {0x9A, 1, 2, 3, 4, 5, 6}, Flow::Next, 0},
        {"extrq xmm0, 1, 2", {0x66, 0x0F, 0x78, 0xC0, 1, 2}, Flow::Next, 0},
        {"vmread eax, ecx", {0x0F, 0x78, 0xC8}, Flow::Next, 0},
        {"cs jnz rel32", {0x2E, 0x0F, 0x85, 1, 2, 3, 4}, Flow::ConditionalJump, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> code = c.bytes;
        // Twenty bytes of padding put every case past the 15-byte instruction limit, so the reader
        // is bounded by that limit rather than by the buffer.
        code.insert(code.end(), 20, 0x90);  // what follows must not change the answer
        X86Instruction in;
        ASSERT_TRUE(DecodeX86(code.data(), code.size(), in));
        EXPECT_EQ(in.length, c.bytes.size());
        EXPECT_EQ(in.flow, c.flow);
        EXPECT_EQ(in.relativeSize, c.relativeSize);
        // The displacement ends the instruction: jnz rel32 (0F 85 and 4 bytes) has length 6,
        // relativeSize 4, relativeOffset 2.
        if (c.relativeSize) EXPECT_EQ(in.relativeOffset + in.relativeSize, in.length);
        // Cut short by one byte, it is refused rather than read past the end (an FWAIT
        // cut off from its x87 instruction is an instruction of its own).
        if (c.bytes[0] != 0x9B) EXPECT_FALSE(DecodeX86(c.bytes.data(), c.bytes.size() - 1, in));
    }
}

// Each case must be refused even with 20 NOPs after it, so the refusal comes from the bytes
// themselves and not from running short; the empty case passes 0 available, as the padding alone
// would decode as a NOP. Sixteen 66 prefixes fail because the reader stops at 15 bytes before any
// opcode; after C5 and 62 the next byte has top bits 11; a 16-bit call or jcc would carry a 2-byte
// target, which is refused.
TEST(X86Decoder, Refusals) {
    const Case cases[] = {
        {"VEX (c5 with a register operand)", {0xC5, 0xF8, 0x77}, Flow::Next, 0},
        {"EVEX (62 with a register operand)", {0x62, 0xF1, 0x7C, 0x48, 0x10, 0xC1}, Flow::Next, 0},
        {"3DNow!", {0x0F, 0x0F, 0xC1, 0x9E}, Flow::Next, 0},
        {"16-bit call", {0x66, 0xE8, 1, 2}, Flow::Next, 0},
        {"16-bit jcc", {0x66, 0x0F, 0x85, 1, 2}, Flow::Next, 0},
        {"xbegin", {0xC7, 0xF8, 1, 2, 3, 4}, Flow::Next, 0},
        {"undefined ff /7", {0xFF, 0x38}, Flow::Next, 0},
        {"undefined fe /2", {0xFE, 0x10}, Flow::Next, 0},
        {"salc", {0xD6}, Flow::Next, 0},
        {"sixteen prefixes", std::vector<uint8_t>(16, 0x66), Flow::Next, 0},
        {"empty", {}, Flow::Next, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> code = c.bytes;
        code.insert(code.end(), 20, 0x90);
        X86Instruction in;
        EXPECT_FALSE(DecodeX86(code.data(), c.bytes.empty() ? 0 : code.size(), in)) << c.what;
    }
    // LES and LDS with a memory operand are still what they are.
    const uint8_t les[] = {0xC4, 0x06, 0x90};
    X86Instruction in;
    // ModRM 06 has mod 0, not 3, so C4 here is LES eax, [esi]: two bytes, with the following 90
    // not included.
    ASSERT_TRUE(DecodeX86(les, sizeof les, in));
    EXPECT_EQ(in.length, 2);
}

// The fillers that may stand between a very short function and the next one; what
// merely looks like them changes a register or is the start of a hot-patchable function.
TEST(X86Decoder, FillersBetweenFunctions) {
    // Worked cases: in 8D B4 26 the SIB 26 has index 4 (none) and base 6, esi, matching the
    // destination, so with a zero disp32 it is a 7-byte filler; SIB 0E has index 1 (ecx) and gives
    // 0; SIB 25 with mod 0 has no base register; leading 66, 2E and 3E are skipped before
    // matching, so cs nopw counts all 10 bytes; the only mov matched is esi to itself, so mov edi,
    // edi gives 0.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t length;  // 0: not a filler
    } cases[] = {
        {"int3", {0xCC}, 1},
        {"nop", {0x90}, 1},
        {"xchg ax, ax", {0x66, 0x90}, 2},
        {"mov esi, esi", {0x89, 0xF6}, 2},
        {"mov esi, esi (8b form)", {0x8B, 0xF6}, 2},
        {"lea esi, [esi+0] (disp8)", {0x8D, 0x76, 0x00}, 3},
        {"lea esi, [esi*1+0] (sib, disp8)", {0x8D, 0x74, 0x26, 0x00}, 4},
        {"lea esi, [esi+0] (disp32)", {0x8D, 0xB6, 0, 0, 0, 0}, 6},
        {"lea esi, [esi*1+0] (sib, disp32)", {0x8D, 0xB4, 0x26, 0, 0, 0, 0}, 7},
        {"lea edi, [edi*1+0] (sib, disp32)", {0x8D, 0xBC, 0x27, 0, 0, 0, 0}, 7},
        {"cs lea esi, [esi*1+0]", {0x2E, 0x8D, 0xB4, 0x26, 0, 0, 0, 0}, 8},
        {"lea esi, [esi]", {0x8D, 0x36}, 2},
        {"nopl [eax]", {0x0F, 0x1F, 0x00}, 3},
        {"nopl [eax+0]", {0x0F, 0x1F, 0x40, 0x00}, 4},
        {"nopw [eax+eax+0]", {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00}, 6},
        {"nopl [eax+0] (disp32)", {0x0F, 0x1F, 0x80, 0, 0, 0, 0}, 7},
        {"cs nopw [eax+eax+0] (disp32)", {0x66, 0x2E, 0x0F, 0x1F, 0x84, 0x00, 0, 0, 0, 0}, 10},
        {"mov edi, edi (hot-patch start)", {0x8B, 0xFF}, 0},
        {"lea esi, [esi+4]", {0x8D, 0x76, 0x04}, 0},
        {"lea eax, [esi+0]", {0x8D, 0x46, 0x00}, 0},
        {"lea esi, [esi+ecx*1+0]", {0x8D, 0x74, 0x0E, 0x00}, 0},
        {"lea ebp, [disp32]", {0x8D, 0x2D, 0, 0, 0, 0}, 0},
        {"lea esi, [disp32] (sib, no base)", {0x8D, 0x34, 0x25, 0, 0, 0, 0}, 0},
        {"mov eax, eax", {0x89, 0xC0}, 0},
        {"push ebp", {0x55}, 0},
        {"ret", {0xC3}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> code = c.bytes;
        // 0x55 is push ebp, itself no filler per the case below, so the padding cannot lengthen a
        // filler.
        code.insert(code.end(), 8, 0x55);  // what follows must not change the answer
        EXPECT_EQ(X86FillerLength(code.data(), code.size()), c.length);
        // Cut short, it is no filler: the bytes that would complete it are not there.
        if (c.length > 1) EXPECT_EQ(X86FillerLength(c.bytes.data(), c.bytes.size() - 1), 0u);
    }
    // Zero bytes available gives 0 before code is read, so a null pointer is accepted here.
    EXPECT_EQ(X86FillerLength(nullptr, 0), 0u);
}

} // namespace
