# The typed reads and writes, the plug-in's hot path: a legal number, its block, its
# bank, the value inside the bank, then one load or store. Only eax, ecx and edx are used
# and nothing is pushed. Whatever does not pass goes, with the arguments untouched, to
# the checked routine of the same signature (typed_access.cpp), which looks again and
# reports why.
# The layout used here is asserted in typed_access.cpp: blocks of 1024 records of 16
# bytes {data, end, size, owner}, legal numbers 1 ... 131071.

    .text

# eax = the address of `width` bytes at the position, or a jump to `checked`.
# At entry: 4(%esp) bank, 8(%esp) position.
    .macro place width, checked
    movl 4(%esp), %ecx
    leal -1(%ecx), %eax
    cmpl $131070, %eax
    ja _\checked
    movl %ecx, %eax
    shrl $10, %eax
    movl _BankBlocks(,%eax,4), %eax
    testl %eax, %eax
    jz _\checked
    andl $1023, %ecx
    shll $4, %ecx
    movl 8(%eax,%ecx), %edx
    movl (%eax,%ecx), %eax
    testl %eax, %eax
    jz _\checked
    subl $\width, %edx
    jb _\checked
    movl 8(%esp), %ecx
    cmpl %ecx, %edx
    jb _\checked
    addl %ecx, %eax
    .endm

    .macro accessor name, width
    .globl _\name
    .def _\name; .scl 2; .type 32; .endef
    .p2align 4
_\name:
    place \width, \name\()Checked
    .endm

# Writes: the value is the third argument, at 12(%esp) (and 16(%esp) for 64 bits).
    accessor WriteBankBoolean, 1
    xorl %ecx, %ecx
    cmpl $0, 12(%esp)
    setne %cl
    movb %cl, (%eax)
    ret

    accessor WriteBankByte, 1
    movl 12(%esp), %ecx
    movb %cl, (%eax)
    ret

    accessor WriteBankWord, 2
    movl 12(%esp), %ecx
    movw %cx, (%eax)
    ret

    accessor WriteBankDword, 4
    movl 12(%esp), %ecx
    movl %ecx, (%eax)
    ret

# The double float is stored as it came, two words that never pass the x87 unit: the
# same routine as the double integer.
    .p2align 4
    .globl _WriteBankDoubleFloat
    .def _WriteBankDoubleFloat; .scl 2; .type 32; .endef
_WriteBankDoubleFloat:
    accessor WriteBankDoubleInteger, 8
    movl 12(%esp), %ecx
    movl 16(%esp), %edx
    movl %ecx, (%eax)
    movl %edx, 4(%eax)
    ret

# Reads: EAX, EDX:EAX for the double integer, ST0 for the double float.
    accessor ReadBankBoolean, 1
    xorl %ecx, %ecx
    cmpb $0, (%eax)
    setne %cl
    movl %ecx, %eax
    ret

    accessor ReadBankByte, 1
    movzbl (%eax), %eax
    ret

    accessor ReadBankWord, 2
    movzwl (%eax), %eax
    ret

    accessor ReadBankDword, 4
    movl (%eax), %eax
    ret

    accessor ReadBankDoubleInteger, 8
    movl 4(%eax), %edx
    movl (%eax), %eax
    ret

    accessor ReadBankDoubleFloat, 8
    fldl (%eax)
    ret
