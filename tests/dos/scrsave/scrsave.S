// SCRSAVE.COM FILE: saves the text screen for the DOS tests. Writes to FILE
// the 80x25 text page at B800:0000 (4000 bytes: character and attribute of
// each cell, row by row) followed by the cursor row and column of page 0
// (2 bytes). Writes nothing to the screen. Exit code 0, or 1 when the file
// cannot be written.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld

    // Cursor of page 0 first: INT 10h AH=03h returns row in DH, column in DL.
    movb $0x03, %ah
    xorb %bh, %bh
    int $0x10
    movb %dh, cursor
    movb %dl, cursor + 1

    // The file name is the first word of the command tail at PSP:81h.
    movw $0x81, %si
skip_blanks:
    lodsb
    cmpb $' ', %al
    je skip_blanks
    cmpb $'\t', %al
    je skip_blanks
    cmpb $' ', %al
    jb fail
    leaw -1(%si), %dx
find_end:
    lodsb
    cmpb $' ', %al
    ja find_end
    movb $0, -1(%si)

    // INT 21h AH=3Ch: create the file (DS:DX name, CX attributes).
    movb $0x3c, %ah
    xorw %cx, %cx
    int $0x21
    jc fail
    movw %ax, %bx

    // INT 21h AH=40h: write the text page, DS:DX = B800:0000.
    pushw %ds
    movw $0xb800, %ax
    movw %ax, %ds
    xorw %dx, %dx
    movw $4000, %cx
    movb $0x40, %ah
    int $0x21
    popw %ds
    jc fail

    movw $cursor, %dx
    movw $2, %cx
    movb $0x40, %ah
    int $0x21
    jc fail

    // INT 21h AH=3Eh: close the handle in BX.
    movb $0x3e, %ah
    int $0x21
    jc fail

    movw $0x4c00, %ax
    int $0x21
fail:
    movw $0x4c01, %ax
    int $0x21

    .data
cursor:
    .byte 0, 0

    .section .note.GNU-stack, "", @progbits
