# The call path of "CALL FUNCTION PTR" / "CALL FUNCTION NAME" and the numeric RETURNED
# commands. In assembly because the callee's frame is built from raw words of our own
# arguments, and all three result registers (EAX, EDX, ST0) must reach the caller.

    .text

# CallFunctionPtr(address, X...) / CallFunctionName(name, X...): both resolve their first
# argument to a target, then share the call.
    .macro call_entry name, resolve
    .globl _\name
    .def _\name; .scl 2; .type 32; .endef
_\name:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    pushl 8(%ebp)
    call _\resolve
    addl $4, %esp
    jmp CallTarget
    .endm

    call_entry CallFunctionPtr, ResolveAddressTarget
    call_entry CallFunctionName, ResolveNameTarget

# eax: the target, or 0 for a zero result. The frame: saved ebp at 0(%ebp), our return
# address at 4, the address or name at 8, the first X argument at 12.
CallTarget:
    testl %eax, %eax
    jz ZeroResult
    movl %eax, %ebx
    movl _bufferWords, %ecx
    testl %ecx, %ecx
    jz 2f
1:  pushl $0
    decl %ecx
    jnz 1b
2:  movl _argumentWords, %ecx
    leal 0(,%ecx,4), %eax
    subl %eax, %esp
    testl %ecx, %ecx
    jz 5f
4:  movl 8(%ebp,%ecx,4), %eax
    movl %eax, -4(%esp,%ecx,4)
    decl %ecx
    jnz 4b
5:
    xorl %eax, %eax
    xorl %edx, %edx
    call *%ebx
    leal -12(%ebp), %esp            # our stack, whatever the callee removed
    movl %eax, _sharedResult
    movl %edx, _sharedResult+4
    # ST0 as the double: the x87 indefinite NaN when the stack is empty. Compiled code
    # pushes and pops, so the top tells the depth, except that top 0 is also where eight
    # values bring it: then a ninth overflows (FXAM would tell too, but takes a slow
    # microcode path on an empty register). Popping here changes nothing: the
    # floating-point unit is reset before we return.
    fnstsw %ax
    testw $0x3800, %ax
    jnz 6f
    call ProbeFullStack
    jnz 6f
    movl $0, _sharedResult+8
    movl $0xFFF80000, _sharedResult+12
    jmp StoreForCoroutine
6:  fstpl _sharedResult+8
    jmp StoreForCoroutine

ZeroResult:
    xorl %eax, %eax
    movl %eax, _sharedResult
    movl %eax, _sharedResult+4
    movl %eax, _sharedResult+8
    movl %eax, _sharedResult+12

StoreForCoroutine:
    call _RunningCoroutineResult
    testl %eax, %eax
    jz 3f
    movl _sharedResult, %ecx
    movl %ecx, (%eax)
    movl _sharedResult+4, %ecx
    movl %ecx, 4(%eax)
    movl _sharedResult+8, %ecx
    movl %ecx, 8(%eax)
    movl _sharedResult+12, %ecx
    movl %ecx, 12(%eax)
3:  popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    jmp HandBack

# ReturnResult_general(): the last result of the running coroutine (or the shared one),
# in all three registers; the command's declared type picks the one the host reads.
    .globl _ReturnResult_general
    .def _ReturnResult_general; .scl 2; .type 32; .endef
_ReturnResult_general:
    call _RunningCoroutineResult
    testl %eax, %eax
    jz HandBack
    movl (%eax), %ecx
    movl %ecx, _sharedResult
    movl 4(%eax), %ecx
    movl %ecx, _sharedResult+4
    movl 8(%eax), %ecx
    movl %ecx, _sharedResult+8
    movl 12(%eax), %ecx
    movl %ecx, _sharedResult+12

# Hands back EAX, EDX and ST0 from sharedResult, with the floating-point unit as FNINIT
# leaves it. FNINIT costs more than the rest of a call, so it is skipped when the unit
# is in that state already: an empty stack, no exception flags, the default control
# word. Top 0 alone does not make the stack empty: eight values bring it back there.
HandBack:
    fnstsw %ax
    testw $0x38FF, %ax
    jnz 7f
    subl $4, %esp
    fnstcw (%esp)
    cmpw $0x037F, (%esp)
    leal 4(%esp), %esp
    jne 7f
    call ProbeFullStack
    jz 8f
7:  fninit
8:  movl _sharedResult, %eax
    movl _sharedResult+4, %edx
    fldl _sharedResult+8
    ret

# CallCoroutineEntry(entry): a coroutine's entry function, called without arguments as
# the call path calls: EBX, ESI, EDI kept and the stack put back whatever the callee
# removed (library functions may be stdcall). A double the function left in ST0 is
# dropped, so that an entry run again and again does not fill the x87 stack.
    .globl _CallCoroutineEntry
    .def _CallCoroutineEntry; .scl 2; .type 32; .endef
_CallCoroutineEntry:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    call *8(%ebp)
    leal -12(%ebp), %esp
1:  fnstsw %ax
    testw $0x3800, %ax
    jz 2f
    fstp %st(0)
    jmp 1b
2:  popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret

# OpenArglist(): the list begins at the first parameter of the BASIC function that made
# the call, which lies 8 bytes above that function's frame pointer. EBP still holds that
# frame pointer when this export is entered.
    .globl _OpenArglist
    .def _OpenArglist; .scl 2; .type 32; .endef
_OpenArglist:
    leal 8(%ebp), %eax
    pushl %eax
    call _OpenArglistAt
    addl $4, %esp
    ret

# With the stack top at 0: ZF clear when all eight registers hold values. One more value
# then overflows (setting the stack-fault flag, and the invalid-operation flag that
# makes the unit be reset); otherwise it comes and goes without a trace. ST0 is kept.
ProbeFullStack:
    fldz
    fnstsw %ax
    fstp %st(0)
    testb $0x40, %al
    ret
