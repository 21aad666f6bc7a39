# CallForEachObject(function, numbers, count): calls a function of the BASIC program once
# for each number, passing the number as ten 32-bit arguments. After each call the stack
# pointer is put back whatever the function removed, and whatever it left on the
# floating-point stack (a double result in ST0) is dropped, so that the stack never fills.
# The function may change any register but EBP, so the loop keeps its state in the frame.

    .text
    .globl _CallForEachObject
    .def _CallForEachObject; .scl 2; .type 32; .endef
_CallForEachObject:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    fnstsw %ax
    andl $0x3800, %eax
    pushl %eax                  # -16(%ebp): the floating-point stack top we came with
    pushl $0                    # -20(%ebp): index of the next number
1:  movl -20(%ebp), %ecx
    cmpl 16(%ebp), %ecx
    jae 3f
    movl 12(%ebp), %edx
    movl (%edx,%ecx,4), %eax
    incl %ecx
    movl %ecx, -20(%ebp)
    .rept 10
    pushl %eax
    .endr
    call *8(%ebp)
    leal -20(%ebp), %esp
2:  fnstsw %ax
    andl $0x3800, %eax
    cmpl -16(%ebp), %eax
    je 1b
    fstp %st(0)
    jmp 2b
3:  leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
