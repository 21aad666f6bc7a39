#include "x86_decoder.h"

namespace {

// One-byte opcodes: M = has a ModRM byte; immediate: B = 1 byte, W = 2, Z = 2 or 4
// (operand size), A = 2 or 4 (address size), P = far pointer (4 or 6), E = ENTER (3).
// Entries of 0 are refused (prefixes are handled before the table is consulted).
enum : uint8_t {
    X = 0,        // refused
    N = 1,        // no operands beyond the opcode
    M = 2,        // ModRM
    MB = 3,       // ModRM + imm8
    MZ = 4,       // ModRM + imm16/32
    B = 5,        // imm8
    W = 6,        // imm16
    Z = 7,        // imm16/32
    A = 8,        // moffs16/32
    P = 9,        // ptr16:16/32
    E = 10,       // imm16 + imm8
    GRP3B = 11,   // F6: ModRM, imm8 for TEST
    GRP3Z = 12,   // F7: ModRM, imm16/32 for TEST
};

// clang-format off
constexpr uint8_t OneByte[256] = {
    //0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    M, M, M, M, B, Z, N, N, M, M, M, M, B, Z, N, X,  // 0x (0F: escape)
    M, M, M, M, B, Z, N, N, M, M, M, M, B, Z, N, N,  // 1x
    M, M, M, M, B, Z, X, N, M, M, M, M, B, Z, X, N,  // 2x (26, 2E: prefixes)
    M, M, M, M, B, Z, X, N, M, M, M, M, B, Z, X, N,  // 3x (36, 3E: prefixes)
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 4x
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 5x
    N, N, M, M, X, X, X, X, Z, MZ, B, MB, N, N, N, N, // 6x (64-67: prefixes)
    B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,  // 7x Jcc rel8
    MB, MZ, MB, MB, M, M, M, M, M, M, M, M, M, M, M, M, // 8x
    N, N, N, N, N, N, N, N, N, N, P, N, N, N, N, N,  // 9x
    A, A, A, A, N, N, N, N, B, Z, N, N, N, N, N, N,  // Ax
    B, B, B, B, B, B, B, B, Z, Z, Z, Z, Z, Z, Z, Z,  // Bx
    MB, MB, W, N, M, M, MB, MZ, E, N, W, N, N, B, N, N, // Cx
    M, M, M, M, B, B, X, N, M, M, M, M, M, M, M, M,  // Dx
    B, B, B, B, B, B, B, B, Z, Z, P, B, N, N, N, N,  // Ex
    X, N, X, X, N, N, GRP3B, GRP3Z, N, N, N, N, N, N, M, M, // Fx (F0, F2, F3: prefixes)
};

// Two-byte opcodes (0F xx), same codes; 0F 38 and 0F 3A are handled apart.
constexpr uint8_t TwoByte[256] = {
    //0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    M, M, M, M, X, N, N, N, N, N, X, N, X, M, N, X,  // 0x (0F 0F: 3DNow!, refused)
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,  // 1x
    M, M, M, M, X, X, X, X, M, M, M, M, M, M, M, M,  // 2x
    N, N, N, N, N, N, X, N, X, X, X, X, X, X, X, X,  // 3x (38, 3A: three-byte)
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,  // 4x
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,  // 5x
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,  // 6x
    MB, MB, MB, MB, M, M, M, N, M, M, X, X, M, M, M, M, // 7x
    Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z,  // 8x Jcc rel32
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,  // 9x
    N, N, N, M, MB, M, X, X, N, N, N, M, MB, M, M, M, // Ax
    M, M, M, M, M, M, M, M, M, M, MB, M, M, M, M, M, // Bx
    M, M, MB, M, MB, MB, MB, M, N, N, N, N, N, N, N, N, // Cx
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,  // Dx
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,  // Ex
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,  // Fx
};
// clang-format on

bool IsPrefix(uint8_t b) {
    switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:  // segments
    case 0x66: case 0x67:                                               // sizes
    case 0xF0: case 0xF2: case 0xF3:                                    // lock, rep
        return true;
    default:
        return false;
    }
}

class Reader {
public:
    Reader(const uint8_t* code, size_t available) : code_(code), limit_(available < 15 ? available : 15) {}
    bool Next(uint8_t& b) {
        if (at_ >= limit_) return false;
        b = code_[at_++];
        return true;
    }
    bool Peek(uint8_t& b) const {
        if (at_ >= limit_) return false;
        b = code_[at_];
        return true;
    }
    bool Skip(size_t n) {
        if (n > limit_ - at_) return false;
        at_ += n;
        return true;
    }
    size_t at() const { return at_; }

private:
    const uint8_t* code_;
    size_t limit_;
    size_t at_ = 0;
};

// The ModRM byte and what follows it for addressing (SIB, displacement).
bool SkipModRm(Reader& r, bool addressSize16, uint8_t& modrm) {
    if (!r.Next(modrm)) return false;
    const uint8_t mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3) return true;
    if (addressSize16) {
        if (mod == 0) return rm == 6 ? r.Skip(2) : true;
        return r.Skip(mod == 1 ? 1 : 2);
    }
    if (rm == 4) {
        uint8_t sib;
        if (!r.Next(sib)) return false;
        if (mod == 0 && (sib & 7) == 5) return r.Skip(4);
    }
    if (mod == 0) return rm == 5 ? r.Skip(4) : true;
    return r.Skip(mod == 1 ? 1 : 4);
}

} // namespace

bool DecodeX86(const uint8_t* code, size_t available, X86Instruction& out) {
    out = X86Instruction{};
    Reader r(code, available);
    bool operandSize16 = false, addressSize16 = false, repne = false;
    uint8_t op;
    for (;;) {
        if (!r.Next(op)) return false;
        if (!IsPrefix(op)) break;
        if (op == 0x66) operandSize16 = true;
        if (op == 0x67) addressSize16 = true;
        if (op == 0xF2) repne = true;
    }
    // FWAIT before an x87 instruction is read as one instruction with it (FSTSW, FINIT,
    // but also FADD and the rest), as objdump shows them; elsewhere it stands alone.
    if (op == 0x9B) {
        uint8_t x87;
        if (r.Peek(x87) && x87 >= 0xD8 && x87 <= 0xDF && available > r.at() + 1 && r.at() + 1 < 15) {
            r.Skip(1);
            op = x87;
        }
    }
    const size_t z = operandSize16 ? 2 : 4;
    uint8_t kind;
    uint8_t modrm = 0;
    bool twoByte = false;

    if (op == 0x0F) {
        twoByte = true;
        if (!r.Next(op)) return false;
        if (op == 0x38 || op == 0x3A) {
            uint8_t third;
            if (!r.Next(third)) return false;
            if (!SkipModRm(r, addressSize16, modrm)) return false;
            if (op == 0x3A && !r.Skip(1)) return false;
            out.length = static_cast<uint8_t>(r.at());
            return true;
        }
        kind = TwoByte[op];
        // MOV to or from a control or debug register: the ModRM always names registers.
        if (op >= 0x20 && op <= 0x23) {
            if (!r.Skip(1)) return false;
            out.length = static_cast<uint8_t>(r.at());
            return true;
        }
    } else {
        kind = OneByte[op];
        // LES/LDS with a register operand are VEX prefixes, BOUND with one EVEX: refused.
        uint8_t next;
        if ((op == 0xC4 || op == 0xC5 || op == 0x62) && r.Peek(next) && (next >> 6) == 3) return false;
    }
    if (kind == X) return false;

    switch (kind) {
    case N: break;
    case M: if (!SkipModRm(r, addressSize16, modrm)) return false; break;
    case MB: if (!SkipModRm(r, addressSize16, modrm) || !r.Skip(1)) return false; break;
    case MZ: if (!SkipModRm(r, addressSize16, modrm) || !r.Skip(z)) return false; break;
    case B: if (!r.Skip(1)) return false; break;
    case W: if (!r.Skip(2)) return false; break;
    case Z: if (!r.Skip(z)) return false; break;
    case A: if (!r.Skip(addressSize16 ? 2 : 4)) return false; break;
    case P: if (!r.Skip(z + 2)) return false; break;
    case E: if (!r.Skip(3)) return false; break;
    case GRP3B:
    case GRP3Z:
        if (!SkipModRm(r, addressSize16, modrm)) return false;
        if (((modrm >> 3) & 7) <= 1 && !r.Skip(kind == GRP3B ? 1 : z)) return false;
        break;
    default: return false;
    }
    // EXTRQ / INSERTQ (66 or F2, 0F 78) carry two immediate bytes after the ModRM.
    if (twoByte && op == 0x78 && (operandSize16 || repne) && !r.Skip(2)) return false;
    out.length = static_cast<uint8_t>(r.at());
    auto relative = [&](X86Instruction::Flow flow, uint8_t size) {
        out.flow = flow;
        out.relativeSize = size;
        out.relativeOffset = static_cast<uint8_t>(out.length - size);
    };

    if (twoByte) {
        if (op >= 0x80 && op <= 0x8F) {
            if (operandSize16) return false;  // a 16-bit target: not worth moving
            relative(X86Instruction::Flow::ConditionalJump, 4);
        } else if (op == 0x0B || op == 0xB9 || op == 0xFF) {
            out.flow = X86Instruction::Flow::Leaves;  // UD2, UD1, UD0
        }
        return true;
    }
    switch (op) {
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F:
        relative(X86Instruction::Flow::ConditionalJump, 1);
        break;
    case 0xE0: case 0xE1: case 0xE2: case 0xE3:
        relative(X86Instruction::Flow::LoopJump, 1);
        break;
    case 0xE8:
    case 0xE9:
        if (operandSize16) return false;
        relative(op == 0xE8 ? X86Instruction::Flow::Call : X86Instruction::Flow::Jump, 4);
        break;
    case 0xEB: relative(X86Instruction::Flow::Jump, 1); break;
    case 0xC2: case 0xC3: case 0xCA: case 0xCB: case 0xCF: out.flow = X86Instruction::Flow::Return; break;
    case 0xEA: case 0xF4: out.flow = X86Instruction::Flow::Leaves; break;
    case 0xFF: {
        const uint8_t reg = (modrm >> 3) & 7;
        if (reg == 4 || reg == 5) out.flow = X86Instruction::Flow::Leaves;  // JMP r/m, JMP FAR
        if (reg == 7) return false;                                         // undefined
        break;
    }
    case 0xFE:
        if (((modrm >> 3) & 7) > 1) return false;  // only INC and DEC exist
        break;
    case 0xC6:
    case 0xC7:
        if (modrm == 0xF8) return false;  // XABORT / XBEGIN: a relative target in an odd place
        if (((modrm >> 3) & 7) != 0) return false;
        break;
    case 0x8F:
        if (((modrm >> 3) & 7) != 0) return false;  // XOP prefix in another life
        break;
    default: break;
    }
    return true;
}

size_t X86FillerLength(const uint8_t* code, size_t available) {
    if (available == 0) return 0;
    if (code[0] == 0xCC || code[0] == 0x90) return 1;
    X86Instruction in;
    if (!DecodeX86(code, available, in) || in.flow != X86Instruction::Flow::Next) return 0;
    size_t at = 0;
    while (at < in.length && (code[at] == 0x66 || code[at] == 0x2E || code[at] == 0x3E)) ++at;
    const size_t rest = in.length - at;
    const uint8_t* op = code + at;
    if (rest == 1 && op[0] == 0x90) return in.length;                      // xchg ax, ax
    if (rest >= 3 && op[0] == 0x0F && op[1] == 0x1F && ((op[2] >> 3) & 7) == 0) return in.length;  // nopl
    if (rest == 2 && (op[0] == 0x89 || op[0] == 0x8B) && op[1] == 0xF6) return in.length;  // mov esi, esi
    if (op[0] != 0x8D || rest < 2) return 0;
    // lea r, [r + 0]: the register loads its own value.
    const uint8_t modrm = op[1], mod = modrm >> 6, reg = (modrm >> 3) & 7;
    uint8_t base = modrm & 7;
    size_t displacement = 2;
    if (mod == 3) return 0;
    if (base == 4) {
        const uint8_t sib = op[2];
        if (((sib >> 3) & 7) != 4) return 0;  // an index register takes part
        base = sib & 7;
        displacement = 3;
    }
    if (mod == 0 && base == 5) return 0;  // an absolute address, no base register
    if (base != reg) return 0;
    for (size_t i = displacement; i < rest; ++i)
        if (op[i] != 0) return 0;
    return in.length;
}
