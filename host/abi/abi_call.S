# AbiCall(AbiFrame*): pushes the frame's argument words (the first at the lowest address),
# loads marker values into EBX, ESI, EDI and EBP, calls the target, removes nothing (the
# callee must not either), and records every register and the floating-point unit's
# state as the call left them. Then the unit is emptied and its control word put back.
# Offsets are those of AbiFrame in abi_call.h.

    .data
abiFrame:    .long 0
abiSavedEsp: .long 0
abiEax:      .long 0

    .text
    .globl _AbiCall
    .def _AbiCall; .scl 2; .type 32; .endef
_AbiCall:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %eax, abiFrame
    movl %esp, abiSavedEsp
    fnstcw 104(%eax)
    movl 4(%eax), %ecx
1:  testl %ecx, %ecx
    jz 2f
    pushl 4(%eax,%ecx,4)
    decl %ecx
    jmp 1b
2:  movl %esp, 96(%eax)
    movl (%eax), %ecx
    movl $0x0EB10EB1, %ebx
    movl $0x05105105, %esi
    movl $0x0ED10ED1, %edi
    movl $0x0EB90EB9, %ebp
    call *%ecx
    movl %eax, abiEax
    movl abiFrame, %ecx
    movl %esp, 100(%ecx)
    movl abiSavedEsp, %esp
    movl abiEax, %eax
    movl %eax, 72(%ecx)
    movl %edx, 76(%ecx)
    movl %ebx, 80(%ecx)
    movl %esi, 84(%ecx)
    movl %edi, 88(%ecx)
    movl %ebp, 92(%ecx)
    fnstcw 106(%ecx)
    fnstenv 108(%ecx)
    movl $0, 148(%ecx)
    fxam
    fnstsw %ax
    andw $0x4500, %ax
    cmpw $0x4100, %ax
    je 3f
    fstpt 136(%ecx)
    movl $1, 148(%ecx)
3:  fninit
    fldcw 104(%ecx)
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
