# Functions of a host-like module with the entries interception has to cope with, all
# with the C calling convention. Each is preceded by int3 padding, as compilers align.

    .text
    .macro entry name
    .balign 16, 0xCC
    .globl _\name
    .def _\name; .scl 2; .type 32; .endef
_\name:
    .endm

# FramePointer(a, b) = a + b: the classic frame-pointer prologue.
    entry FramePointer
    pushl %ebp
    movl %esp, %ebp
    movl 8(%ebp), %eax
    addl 12(%ebp), %eax
    popl %ebp
    ret

# HotPatch(a) = 3 * a: the two-byte hot-patch prologue (mov edi, edi).
    entry HotPatch
    .byte 0x8B, 0xFF
    pushl %ebp
    movl %esp, %ebp
    movl 8(%ebp), %eax
    leal (%eax,%eax,2), %eax
    popl %ebp
    ret

# StartsWithCall(a) = a + 100: a relative call first.
    entry StartsWithCall
    call Hundred
    addl 4(%esp), %eax
    ret
Hundred:
    movl $100, %eax
    ret

# StartsWithShortJump(a) = -a: a short jump over three bytes of int3 first.
    entry StartsWithShortJump
    jmp 1f
    .byte 0xCC, 0xCC, 0xCC
1:  movl 4(%esp), %eax
    negl %eax
    ret

# StartsWithConditionalJump(a) = a + 7: a short Jcc (always taken) among the first bytes.
    entry StartsWithConditionalJump
    xorl %eax, %eax
    jz 1f
    .byte 0xCC, 0xCC
1:  movl 4(%esp), %eax
    addl $7, %eax
    ret

# VeryShort() = 1: four bytes, then padding.
    entry VeryShort
    xorl %eax, %eax
    incl %eax
    ret

# CallsFramePointer(a, b) = FramePointer(a, b), called from inside the module.
    entry CallsFramePointer
    pushl 8(%esp)
    pushl 8(%esp)
    call _FramePointer
    addl $8, %esp
    ret

# StartsWithLoop(n) = 0: a JECXZ among the first bytes, which has no wide form.
    entry StartsWithLoop
    xorl %ecx, %ecx
    jecxz 1f
    nop
1:  xorl %eax, %eax
    ret

# TooShort() = 2, immediately followed by another function: nothing to overwrite.
    entry TooShort
    movb $2, %al
    ret
    .globl _Follows
    .def _Follows; .scl 2; .type 32; .endef
_Follows:
    movl $3, %eax
    ret

# JumpsIntoItsEntry() = 1: a branch (never taken) back to its own first byte.
    entry JumpsIntoItsEntry
1:  xorl %eax, %eax
    jnz 1b
    incl %eax
    ret
    .balign 16, 0xCC

# StartsWithNearJcc(a) = a + 2: a near Jcc with a branch-hint prefix among the first bytes.
    entry StartsWithNearJcc
    xorl %eax, %eax
    .byte 0x2E, 0x0F, 0x85          # cs jnz rel32 (never taken)
    .long 0
    movl 4(%esp), %eax
    addl $2, %eax
    ret

# StartsWithNearJump(a) = a - 1: a near jump first.
    entry StartsWithNearJump
    .byte 0xE9
    .long 3
    .byte 0xCC, 0xCC, 0xCC
    movl 4(%esp), %eax
    decl %eax
    ret

# OnlyReturns() = whatever is in EAX: a lone ret, then padding.
    entry OnlyReturns
    ret

# Straddles(a) = a * 4: the instruction at byte 4 runs past byte 5.
    entry Straddles
    nop
    nop
    nop
    nop
    movl 4(%esp), %eax
    shll $2, %eax
    ret

# FindsItself() = 0: calls the next instruction to learn its own address.
    entry FindsItself
    call 1f
1:  popl %eax
    xorl %eax, %eax
    ret
    .balign 16, 0xCC

# Very short functions followed by the multi-byte fillers GCC aligns with, which the
# redirect may cover (ShortThenLea, ShortThenNopl), and by bytes that only look like
# filler (ShortThenLeaDisp changes ESI; ShortThenHotPatch is followed by mov edi, edi).
    entry ShortThenLea
    xorl %eax, %eax
    ret
    .byte 0x8D, 0xB4, 0x26, 0, 0, 0, 0    # lea esi, [esi*1+0]

    entry ShortThenNopl
    xorl %eax, %eax
    ret
    .byte 0x66, 0x90, 0x0F, 0x1F, 0x40, 0x00    # xchg ax, ax; nopl [eax+0]

    entry ShortThenLeaDisp
    xorl %eax, %eax
    ret
    .byte 0x8D, 0x76, 0x04                # lea esi, [esi+4]

    entry ShortThenHotPatch
    xorl %eax, %eax
    ret
    .byte 0x8B, 0xFF                      # mov edi, edi
