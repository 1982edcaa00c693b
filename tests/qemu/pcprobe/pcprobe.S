// PCPROBE.COM: what a .COM finds on the PC. Writes to standard output, in
// one write, a line for its start state and a line per BIOS call that
// VCPROBE's status report and -d rely on, each made with every other
// register zero as VCPROBE loads them:
//   start CS=.... DS=.... ES=.... SS=.... SP=.... WORD=.... FLAGS=....
//         EAX=........ EBX=........ ECX=........ EDX=........ ESI=........
//         EDI=........ EBP=........ PSP0=.... TOP=....  (one line: the
//         registers at entry, the word at SS:SP, the words at PSP:00h, 02h)
//   pci AX=.... BX=.... CX=.... EDX=........ CF=.   INT 1Ah AX=B101h
//   vbe AX=.... SIG=.... VER=....                   INT 10h AX=4F00h, ES:DI = 512 bytes
//   ddc AX=.... BX=.... CF=.                        INT 10h AX=4F15h BL=00h
//   edid0 AX=.... <128 bytes in hex>                INT 10h AX=4F15h BL=01h DX=0000h
//   edid1 AX=.... <128 bytes in hex>                the same, DX=0001h
//   oem AX=.... BX=....                             INT 10h AX=1201h BX=0314h (the
//                                                   OEM refresh list of mode 3)
// Exit code 0.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    // The start state first, through CS: DS is one of the things to see.
    movw %sp, %cs:start_sp
    movw %ds, %cs:start_ds
    movw %es, %cs:start_es
    movw %ss, %cs:start_ss
    pushfw
    popw %cs:start_flags
    movl %eax, %cs:start_regs
    movl %ebx, %cs:start_regs + 4
    movl %ecx, %cs:start_regs + 8
    movl %edx, %cs:start_regs + 12
    movl %esi, %cs:start_regs + 16
    movl %edi, %cs:start_regs + 20
    movl %ebp, %cs:start_regs + 24
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    movw $out, %di

    movw $t_start, %si
    call put_str
    movw %cs, %ax
    call put_hex16
    movw $t_ds, %si
    call put_str
    movw start_ds, %ax
    call put_hex16
    movw $t_es, %si
    call put_str
    movw start_es, %ax
    call put_hex16
    movw $t_ss, %si
    call put_str
    movw start_ss, %ax
    call put_hex16
    movw $t_sp, %si
    call put_str
    movw start_sp, %ax
    call put_hex16
    movw $t_word, %si
    call put_str
    pushw %es
    movw start_ss, %es
    movw start_sp, %bx
    movw %es:(%bx), %ax
    popw %es
    call put_hex16
    movw $t_flags, %si
    call put_str
    movw start_flags, %ax
    call put_hex16
    movw $t_regs, %si                // " EAX=", " EBX=", ... one after the other
    movw $start_regs, %bx
1:  call put_str
    movl (%bx), %eax
    call put_hex32
    addw $4, %bx
    cmpb $0, (%si)
    jne 1b
    movw $t_psp0, %si
    call put_str
    movw 0, %ax
    call put_hex16
    movw $t_top, %si
    call put_str
    movw 2, %ax
    call put_hex16
    call put_newline

    movw $t_pci, %si
    call put_str
    call zero_regs
    movw $0xB101, %ax
    int $0x1a
    setc carry
    call reload_di
    call put_ax_bx
    movw $t_cx, %si
    call put_str
    movw %cx, %ax
    call put_hex16
    movw $t_edx, %si
    call put_str
    movl %edx, %eax
    call put_hex32
    call put_cf

    movw $t_vbe, %si
    call put_str
    call zero_regs
    movw $info, %di
    movw $0x4F00, %ax
    int $0x10
    call reload_di
    call put_ax
    movw $t_sig, %si
    call put_str
    movl info, %eax
    stosl
    movw $t_ver, %si
    call put_str
    movw info + 4, %ax
    call put_hex16
    call put_newline

    movw $t_ddc, %si
    call put_str
    call zero_regs
    pushw %es
    movw %bx, %es                   // ES:DI = 0000:0000
    movw $0x4F15, %ax
    int $0x10
    popw %es
    setc carry
    call reload_di
    call put_ax_bx
    call put_cf

    xorw %dx, %dx
    call edid_line
    movw $1, %dx
    call edid_line

    movw $t_oem, %si
    call put_str
    call zero_regs
    movw $0x1201, %ax
    movw $0x0314, %bx
    int $0x10
    call reload_di
    call put_ax_bx
    call put_newline

    // The whole text: INT 21h AH=40h to handle 1.
    movw $out, %dx
    movw %di, %cx
    subw %dx, %cx
    movw $1, %bx
    movb $0x40, %ah
    int $0x21
    movw $0x4C00, %ax
    int $0x21

// "edidN AX=.... " and block DX in hex.
edid_line:
    movw $t_edid, %si
    call put_str
    movb %dl, %al
    addb $'0', %al
    stosb
    movb $' ', %al
    stosb
    pushw %dx
    call zero_regs
    popw %dx
    movw $block, %di
    movw $0x4F15, %ax
    movb $0x01, %bl
    int $0x10
    call reload_di
    call put_ax
    movb $' ', %al
    stosb
    movw $block, %si
    movw $128, %cx
1:  lodsb
    call put_hex8
    loop 1b
    jmp put_newline

// Every register but AX and DX zero for the next call; the write point
// (DI) is kept in out_end.
zero_regs:
    movw %di, out_end
    xorl %ebx, %ebx
    xorl %ecx, %ecx
    xorl %esi, %esi
    xorl %edi, %edi
    xorl %ebp, %ebp
    xorl %edx, %edx
    ret

reload_di:
    movw out_end, %di
    ret

put_ax_bx:
    call put_ax
    movw $t_bx, %si
    call put_str
    movw %bx, %ax
    jmp put_hex16

put_ax:
    pushw %ax
    movw $t_ax, %si
    call put_str
    popw %ax
    jmp put_hex16

put_cf:
    movw $t_cf, %si
    call put_str
    movb carry, %al
    addb $'0', %al
    stosb
put_newline:
    movw $0x0A0D, %ax
    stosw
    ret

// The text at SI to DI.
put_str:
1:  lodsb
    testb %al, %al
    jz 2f
    stosb
    jmp 1b
2:  ret

put_hex32:
    rorl $16, %eax
    call put_hex16
    rorl $16, %eax
put_hex16:
    pushw %ax
    movb %ah, %al
    call put_hex8
    popw %ax
put_hex8:
    pushw %ax
    shrb $4, %al
    call put_digit
    popw %ax
    andb $0x0F, %al
put_digit:
    addb $'0', %al
    cmpb $'9', %al
    jbe 1f
    addb $'A' - '0' - 10, %al
1:  stosb
    ret

t_start: .asciz "start CS="
t_ds:   .asciz " DS="
t_es:   .asciz " ES="
t_ss:   .asciz " SS="
t_sp:   .asciz " SP="
t_word: .asciz " WORD="
t_flags: .asciz " FLAGS="
t_regs: .asciz " EAX="
        .asciz " EBX="
        .asciz " ECX="
        .asciz " EDX="
        .asciz " ESI="
        .asciz " EDI="
        .asciz " EBP="
        .byte 0
t_psp0: .asciz " PSP0="
t_top:  .asciz " TOP="
t_pci:  .asciz "pci "
t_vbe:  .asciz "vbe "
t_ddc:  .asciz "ddc "
t_edid: .asciz "edid"
t_oem:  .asciz "oem "
t_ax:   .asciz "AX="
t_bx:   .asciz " BX="
t_cx:   .asciz " CX="
t_edx:  .asciz " EDX="
t_cf:   .asciz " CF="
t_sig:  .asciz " SIG="
t_ver:  .asciz " VER="

start_sp:    .word 0
start_ds:    .word 0
start_es:    .word 0
start_ss:    .word 0
start_flags: .word 0
start_regs:  .long 0, 0, 0, 0, 0, 0, 0

    .bss
out_end: .skip 2
carry:   .skip 1
info:    .skip 512
block:   .skip 128
out:     .skip 1024
