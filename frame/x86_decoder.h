// Length and branch shape of one 32-bit x86 instruction, enough to move whole
// instructions from a function's entry into a trampoline. Plain bytes in; never reads
// more than `available` bytes (nor more than 15).
#pragma once
#include <cstddef>
#include <cstdint>

struct X86Instruction {
    // What the instruction does to the flow of control.
    enum class Flow : uint8_t {
        Next,             // goes on with the next instruction
        Jump,             // unconditional relative jump
        ConditionalJump,  // Jcc
        Call,             // relative call
        LoopJump,         // LOOP, LOOPE, LOOPNE, JECXZ: 8-bit displacement only
        Return,           // RET, RETF, IRET
        Leaves,           // indirect or far jump, or an instruction that does not come back
    };
    uint8_t length = 0;              // 1 ... 15
    Flow flow = Flow::Next;
    uint8_t relativeOffset = 0;      // where a relative displacement starts, for Jump,
    uint8_t relativeSize = 0;        // ConditionalJump, Call and LoopJump: 1 or 4 bytes
    // Relative displacement that would have to change with the instruction's address.
    bool isRelative() const { return relativeSize != 0; }
};

// Decodes the instruction at code. False (a refusal) for bytes it does not know well
// enough to move safely, and when the instruction would need more than `available`
// bytes or more than 15.
bool DecodeX86(const uint8_t* code, size_t available, X86Instruction& instruction);

// The length of the filler instruction at code, or 0 when it is not one: int3, nop and
// the multi-byte forms compilers put between functions for alignment (xchg ax, ax,
// nopl, lea of a register into itself with no displacement, mov esi, esi), with their
// operand-size and segment prefixes. Such bytes after a function's last instruction
// are never run. mov edi, edi is left out: it begins hot-patchable functions.
size_t X86FillerLength(const uint8_t* code, size_t available);
