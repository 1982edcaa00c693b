// DDCMON.COM: a PC with a DDC2 monitor for the DOS checks of -d. Hooks
// INT 10h with a VBE/DDC service (AX=4F15h) that answers from an EDID,
// runs VCPROBE with this program's own command tail, then unhooks and ends
// with VCPROBE's exit code. Every other INT 10h call goes to the BIOS.
//
// The checks append the payload to this 1024-byte stub, so it starts at
// offset 500h: a word with the number of EDID blocks, a word with the size
// of the VCPROBE image, the EDID blocks (128 bytes each), the image. The
// image is written to VCP.COM for DOS to run (INT 21h AX=4B00h) and
// removed afterwards. Exit code FFh when any of that fails.

    .code16
#include "../common/run_child.inc"
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    // The stack goes 1 KB above the payload; DOS gets back the memory above it.
    movw payload + 2, %ax
    movw payload, %bx
    shlw $7, %bx
    addw %bx, %ax
    addw $payload + 4 + 0x40f, %ax
    jc fail
    andw $0xfff0, %ax
    movw %ax, %sp
    movw %ax, %bx
    shrw $4, %bx
    movb $0x4a, %ah            // resize the program's block (ES = PSP)
    int $0x21
    jc fail

    // The image to VCP.COM.
    movb $0x3c, %ah
    xorw %cx, %cx
    movw $name, %dx
    int $0x21
    jc fail
    movw %ax, %bx
    movw payload, %dx
    shlw $7, %dx
    addw $payload + 4, %dx
    movw payload + 2, %cx
    movb $0x40, %ah
    int $0x21
    jc fail
    cmpw payload + 2, %ax
    jne fail
    movb $0x3e, %ah
    int $0x21

    // Hook INT 10h.
    movw $0x3510, %ax
    int $0x21
    movw %bx, old10
    movw %es, old10 + 2
    pushw %ds
    popw %es
    movw $0x2510, %ax
    movw $handler, %dx
    int $0x21

    // Run VCP.COM with this program's command tail and FCBs.
    RUN_CHILD

    // Unhook INT 10h and remove the image.
    pushw %ds
    movw $0x2510, %ax
    ldsw old10, %dx
    int $0x21
    popw %ds
    movb $0x41, %ah
    movw $name, %dx
    int $0x21

    cmpb $0, exec_failed
    jne fail
    movb $0x4d, %ah            // VCPROBE's exit code in AL
    int $0x21
    movb $0x4c, %ah
    int $0x21
fail:
    movw $0x4cff, %ax
    int $0x21

// INT 10h: AX=4F15h BL=00h capabilities (DDC2), BL=01h block DX to ES:DI.
handler:
    cmpw $0x4f15, %ax
    jne chain
    cmpb $0x00, %bl
    je capabilities
    cmpb $0x01, %bl
    jne refuse
    cmpw %cs:payload, %dx
    jae refuse
    pushw %cx
    pushw %si
    pushw %di
    pushw %ds
    movw %dx, %si
    shlw $7, %si
    addw $payload + 4, %si
    pushw %cs
    popw %ds
    movw $128, %cx
    cld
    rep movsb
    popw %ds
    popw %di
    popw %si
    popw %cx
    movw $0x004f, %ax
    iret
capabilities:
    movw $0x004f, %ax
    movb $0x02, %bl
    iret
refuse:
    movw $0x014f, %ax
    iret
chain:
    ljmpw *%cs:old10

old10:       .word 0, 0
    RUN_CHILD_DATA 0x80

    .org 0x400
payload:
