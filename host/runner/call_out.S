# RunnerCallOut: how the runner calls a plug-in export or a script function's entry, as
# compiled code calls: the argument words on the stack (the first at the lowest address,
# directly above the return address), the callee leaving them there, results in EAX,
# EDX:EAX or ST0. In assembly because the call may have to be made from inside a script
# function's own code, with its frame pointer, so that what is called (GET PTR TO THIS
# FUNCTION, OPEN ARGLIST) sees itself called from that function.
#
# void RunnerCallOut(const uint32_t* words, uint32_t count, const void* target,
#                    uintptr_t framePointer, const void* callSite, CallRegisters* out)
#
# callSite: null for a plain call; otherwise the spot in a script function's code that
# holds "call *%ebx; jmp *%esi", reached with EBP = framePointer.
# CallRegisters: EAX at 0, EDX at 4, ST0 at 8 (a double; 0.0 when none), and at 16
# whether ST0 was loaded (1) or the floating-point stack was left empty (0).

    .text
    .globl _RunnerCallOut
    .def _RunnerCallOut; .scl 2; .type 32; .endef
_RunnerCallOut:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 12(%ebp), %ecx
    leal 0(,%ecx,4), %eax
    subl %eax, %esp
    andl $-16, %esp
    movl %esp, %edi
    movl 8(%ebp), %esi
    cld
    rep movsl
    movl 16(%ebp), %ebx
    movl 24(%ebp), %eax
    testl %eax, %eax
    jz 1f
    # ESI and EDI are preserved by the callee: ESI brings the call site back here, EDI
    # keeps our own frame pointer while EBP is the script function's.
    movl $2f, %esi
    movl %ebp, %edi
    movl 20(%ebp), %ebp
    jmp *%eax
2:  movl %edi, %ebp
    jmp 3f
1:  call *%ebx
3:  movl 28(%ebp), %ecx
    movl %eax, (%ecx)
    movl %edx, 4(%ecx)
    # The floating-point stack is empty at the call (the C convention), so a stack top
    # other than 0 means the callee left a value in ST0.
    fnstsw %ax
    testw $0x3800, %ax
    jz 4f
    fstpl 8(%ecx)
    movl $1, 16(%ecx)
    jmp 5f
4:  movl $0, 8(%ecx)
    movl $0, 12(%ecx)
    movl $0, 16(%ecx)
5:  leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
