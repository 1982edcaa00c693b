// Start-up code of VCPROBE.COM. DOS loads a .COM image at offset 100h of a
// fresh PSP segment, sets CS=DS=ES=SS to that segment and jumps to 100h.
// The compiled program is 16-bit code that addresses through 32-bit
// registers, so ESP and every pointer must keep a zero high half.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld

    // The word at PSP:02h is the first segment past the memory block DOS
    // gave the program; code, data, BSS and stack must fit below it.
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $__image_paragraphs, %ax
    jb no_memory

    movl $__stack_top, %esp

    // DOS does not clear the memory past the file image.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    calll dos_start

    // The stack DOS set up may lie past the block (DOSBox sets SP=FFFEh
    // whatever the block's size), and INT 21h pushes FLAGS, CS and IP on
    // the caller's stack (DOS may save registers there too before it
    // switches to a stack of its own), as a hardware interrupt does: SP goes
    // to the block's top first. The block holds fewer than __image_paragraphs
    // paragraphs, below 1000h, so its size in bytes fits SP. We rely on DOS
    // having loaded the whole file into the block: the pushes then land in
    // it, at worst over the image's last bytes, which this path does not use.
no_memory:
    shlw $4, %ax
    movw %ax, %sp
    movw $no_memory_text, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4c01, %ax
    int $0x21

no_memory_text:
    .ascii "Not enough memory\r\n$"

// BIOS call stubs: void dos_intNN(Regs* r). Called from 16-bit gcc code with
// a 32-bit return address and the argument at 4(%esp). They load every
// register of the block (all 32 bits, ES), clear the carry (the block of a
// call is zeroed, so the Linux build passes it clear too), issue the
// interrupt and store every register and the flags back. BP is clobbered by calls that take
// ES:BP; DS, ES and the callee-saved registers are put back for gcc.
    .section .note.GNU-stack, "", @progbits

    .macro BIOS_STUB name, vector
    .text
    .globl \name
\name:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movl 24(%esp), %ebx
    pushl %ebx
    movw 28(%bx), %es
    movl 0(%bx), %eax
    movl 8(%bx), %ecx
    movl 12(%bx), %edx
    movl 16(%bx), %esi
    movl 20(%bx), %edi
    movl 24(%bx), %ebp
    movl 4(%bx), %ebx
    clc
    int $\vector
    pushfw
    pushl %ebx
    pushw %ss
    popw %ds
    movl 6(%esp), %ebx
    movl %eax, 0(%bx)
    movl %ecx, 8(%bx)
    movl %edx, 12(%bx)
    movl %esi, 16(%bx)
    movl %edi, 20(%bx)
    movl %ebp, 24(%bx)
    movw %es, 28(%bx)
    popl %eax
    movl %eax, 4(%bx)
    popw %ax
    movw %ax, 30(%bx)
    popl %eax
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    cld
    retl
    .endm

    BIOS_STUB dos_int10, 0x10
    BIOS_STUB dos_int1a, 0x1a
