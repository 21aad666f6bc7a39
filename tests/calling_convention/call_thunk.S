# CallEntry(function, words, count): calls a command export as the compiled program
# does (count argument words pushed so that the first lies lowest, the caller removes
# them) with marker values in EBX, ESI, EDI and EBP, and records in `lastCall` what the
# export left: EAX, EDX, the four registers, ESP, and the x87 status and top of stack.
# EBP holds a marker during the call, so the thunk keeps its own state in memory.

    .data
    .globl _lastCall
_lastCall:
    .long 0, 0          # 0 eax, 4 edx
    .long 0, 0, 0, 0    # 8 ebx, 12 esi, 16 edi, 20 ebp after the call
    .long 0, 0          # 24 esp before the call, 28 esp after it
    .long 0             # 32 x87 status word after the call
    .long 0             # 36 (padding)
    .long 0, 0          # 40 ST0 as a double, when the stack was not empty
savedEbp:
    .long 0
target:
    .long 0

    .text
    .globl _CallEntry
    .def _CallEntry; .scl 2; .type 32; .endef
_CallEntry:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %eax
    movl %eax, target
    movl 12(%ebp), %edx
    movl 16(%ebp), %ecx
    leal (%edx,%ecx,4), %edx
1:  testl %ecx, %ecx
    jz 2f
    subl $4, %edx
    pushl (%edx)
    decl %ecx
    jmp 1b
2:  fninit
    movl %ebp, savedEbp
    movl %esp, _lastCall+24
    movl $0xB0B0B0B0, %ebx
    movl $0x51515151, %esi
    movl $0xD1D1D1D1, %edi
    movl $0xEBEBEBEB, %ebp
    call *target
    movl %eax, _lastCall
    movl %edx, _lastCall+4
    movl %ebx, _lastCall+8
    movl %esi, _lastCall+12
    movl %edi, _lastCall+16
    movl %ebp, _lastCall+20
    movl %esp, _lastCall+28
    movl savedEbp, %ebp
    fnstsw %ax
    movw %ax, _lastCall+32
    andw $0x3800, %ax       # top of stack 0: nothing on it (the unit was reset before)
    jz 3f
    fstl _lastCall+40
3:  fninit
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

# Exports written wrong on purpose, to show that each kind of fault is found.
    .globl _FloatInSt0, _ChangesEbx, _RemovesItsArgument, _TwoValuesInSt0, _DoubleInSt0
_FloatInSt0:            # a float result returned as a C compiler returns it
    fld1
    ret
_ChangesEbx:
    movl $1, %ebx
    ret
_RemovesItsArgument:    # the callee-cleans convention
    ret $4
_TwoValuesInSt0:
    fld1
    fld1
    ret
_DoubleInSt0:           # right, for a double result
    fld1
    ret
