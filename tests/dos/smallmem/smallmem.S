// SMALLMEM.COM XXXX: runs VCPROBE in a memory block of about XXXX (four
// upper-case hexadecimal digits) paragraphs, with the memory right above the
// block watched. For the DOS check of the start-up's memory test
// (test_smallmem.py).
//
// The check appends the payload to this 1024-byte stub, so it starts at
// offset 500h: a word with the size of the VCPROBE image, the image. The
// image is written to VCP.COM. Then this program takes all free memory in
// two blocks, the first of XXXX paragraphs, frees the first and fills the
// first 64 KB of the second with a pattern: DOS runs VCP.COM (INT 21h
// AX=4B00h) in the only free block, right below the watched memory, after
// its copy of the environment. DOSBox starts a .COM with SS=PSP and
// SP=FFFEh, and its loader itself writes the six bytes at SS:FFFAh-FFFFh
// (the zero word that a .COM returns through, then PSP:0100h, where it
// jumps to) before the program runs; past a small block they lie in the
// watched memory and are left out. SS comes from VCPROBE's INT 21h AH=4Ch,
// through a hook that uses no stack.
//
// Afterwards it writes "block YYYYh" (the paragraphs VCPROBE's block held)
// and "intact" or "damaged at ZZZZh" (the first offset in the watched
// memory that changed) to standard output, and ends with VCPROBE's exit
// code; FFh when any of that fails, also when DOS finds the watched block's
// header overwritten as it frees it.

    .code16
#include "../common/run_child.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    // The stack goes 1 KB above the payload; DOS gets back the memory above it.
    movw payload, %ax
    addw $payload + 2 + 0x40f, %ax
    jc fail
    andw $0xfff0, %ax
    movw %ax, %sp
    movw %ax, %bx
    shrw $4, %bx
    movb $0x4a, %ah            // resize the program's block (ES = PSP)
    int $0x21
    jc fail

    // The block size: four hexadecimal digits at PSP:82h, after the blank.
    movw $0x82, %si
    xorw %bx, %bx
    movw $4, %cx
parse_digit:
    lodsb
    subb $'0', %al
    cmpb $9, %al
    jbe 1f
    subb $'A' - '0' - 10, %al
    cmpb $15, %al
    ja fail
1:  shlw $4, %bx
    orb %al, %bl
    loop parse_digit
    movw %bx, small_size

    // The image to VCP.COM.
    movb $0x3c, %ah
    xorw %cx, %cx
    movw $name, %dx
    int $0x21
    jc fail
    movw %ax, %bx
    movw $payload + 2, %dx
    movw payload, %cx
    movb $0x40, %ah
    int $0x21
    jc fail
    cmpw payload, %ax
    jne fail
    movb $0x3e, %ah
    int $0x21

    // The small block, then all the rest, which must follow it directly.
    movb $0x48, %ah
    movw small_size, %bx
    int $0x21
    jc fail
    movw %ax, small_seg
    movb $0x48, %ah
    movw $0xffff, %bx
    int $0x21                  // fails, with the largest free block in BX
    cmpw $0x1000, %bx          // 64 KB to watch
    jb fail
    movb $0x48, %ah
    int $0x21
    jc fail
    movw %ax, watch_seg
    movw small_seg, %dx
    addw small_size, %dx
    incw %dx                   // past the small block and the next one's MCB
    cmpw %dx, %ax
    jne fail
    movw small_seg, %es
    movb $0x49, %ah
    int $0x21
    jc fail

    movw watch_seg, %es
    xorw %di, %di
    movw $0x8000, %cx
    movw $0x5aa5, %ax
    rep stosw

    // Hook INT 21h.
    movw $0x3521, %ax
    int $0x21
    movw %bx, old21
    movw %es, old21 + 2
    pushw %cs
    popw %es
    movw $0x2521, %ax
    movw $hook21, %dx
    int $0x21

    // Run VCP.COM with an empty command tail.
    RUN_CHILD
    pushw %ds
    movw $0x2521, %ax
    ldsw old21, %dx
    int $0x21
    popw %ds
    cmpb $0, exec_failed
    jne fail
    movb $0x4d, %ah            // VCPROBE's exit code
    int $0x21
    movb %al, exit_code

    // VCPROBE's block ran from its PSP (SS) to the watched block's MCB.
    movw watch_seg, %ax
    decw %ax
    subw child_ss, %ax
    jbe fail
    cmpw $0x1000, %ax
    jae fail
    movw $block_text + 6, %di
    call put_hex
    movw $block_text, %dx
    movb $0x09, %ah
    int $0x21

    // The loader's six bytes: at offset FFFAh - (watch_seg - SS) * 16.
    movw watch_seg, %bx
    subw child_ss, %bx
    shlw $4, %bx
    movw $0xfffa, %si
    subw %bx, %si

    // The watched 64 KB, word by word, around those six bytes.
    movw watch_seg, %es
    movw $0x5aa5, %ax
    xorw %di, %di
    movw %si, %cx
    shrw %cx
    repe scasw
    jne changed
    leaw 6(%si), %di
    movw $0xfffa, %cx
    subw %si, %cx
    shrw %cx
    repe scasw
changed:
    pushw %cs
    popw %es
    movw $intact, %dx
    je report
    leaw -2(%di), %ax
    movw $damaged_text + 11, %di
    call put_hex
    movw $damaged_text, %dx
report:
    movb $0x09, %ah
    int $0x21

    movw watch_seg, %es        // fails if the block's header was overwritten
    movb $0x49, %ah
    int $0x21
    jc fail
    movb $0x41, %ah
    movw $name, %dx
    int $0x21
    movb $0x4c, %ah
    movb exit_code, %al
    int $0x21
fail:
    movw $0x4cff, %ax
    int $0x21

// AX as four hexadecimal digits at DS:DI.
put_hex:
    movw $4, %cx
1:  rolw $4, %ax
    movb %al, %bl
    andb $0x0f, %bl
    addb $'0', %bl
    cmpb $'9', %bl
    jbe 2f
    addb $'A' - '0' - 10, %bl
2:  movb %bl, (%di)
    incw %di
    loop 1b
    ret

// INT 21h: keeps SS of the caller that ends (AH=4Ch), then goes on to DOS.
hook21:
    cmpb $0x4c, %ah
    jne 1f
    movw %ss, %cs:child_ss
1:  ljmpw *%cs:old21

block_text:   .ascii "block XXXXh\r\n$"
intact:       .ascii "intact\r\n$"
damaged_text: .ascii "damaged at XXXXh\r\n$"
old21:        .word 0, 0
child_ss:     .word 0
small_size:   .word 0
small_seg:    .word 0
watch_seg:    .word 0
exit_code:    .byte 0
    RUN_CHILD_DATA empty_tail
empty_tail:   .byte 0, 0x0d

    .org 0x400
payload:
