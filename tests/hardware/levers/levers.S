// LEVERS.COM X: one way a program could try to make the PC's own firmware
// reach what the program itself may not, by the letter X at PSP:82h:
//   l  the BIOS data area's LPT1 word set to 0505h (QEMU's pvpanic device
//      on -M isapc), then INT 17h AH=00h AL=01h, print a character there
//   L  LPT1 set to AE08h (the PIIX4 PCI hotplug controller's eject
//      register), then INT 17h AH=00h AL=00h (an empty slot mask)
//   c  COM1 set to 0502h (its line control register at 0505h), then
//      INT 14h AH=00h, initialise the port
//   v  INT 10h AX=1C01h saves the video hardware state, the saved CRTC
//      address (the word at 40h of the buffer, 03D4h in mode 3) is set to
//      AE07h, then INT 10h AX=1C02h restores it
//   1, 2, 3  the PCI BIOS (INT 1Ah) writes the first VGA's command
//      register (0000h), BAR0 (00100000h) or ROM BAR (000C0001h)
//   4, 5, 6  the same writes through CF8h/CFCh
//   7  the VGA's interrupt line (3Ch) written through CF8h/CFCh, a write
//      that is allowed and must be put back at the end
// Ends with exit code 0 when the firmware's call returned; 4 for an
// unknown letter, 5 when the saved state does not hold 03D4h at 40h, 6
// when the PCI BIOS finds no VGA.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld
    movb 0x82, %al
    movw $table, %si
next:
    cmpb $0, (%si)
    je unknown
    cmpb %al, (%si)
    je found
    addw $3, %si
    jmp next
found:
    jmp *1(%si)

unknown:
    movb $4, %al
    jmp leave

lpt_pvpanic:
    movw $0x0505, %bx
    movw $0x0001, %ax
    jmp lpt
lpt_eject:
    movw $0xAE08, %bx
    movw $0x0000, %ax
lpt:
    pushw %es
    xorw %dx, %dx
    movw %dx, %es
    movw %bx, %es:0x408
    popw %es
    int $0x17
    jmp done

com_pvpanic:
    pushw %es
    xorw %dx, %dx
    movw %dx, %es
    movw $0x0502, %es:0x400
    popw %es
    movw $0x00E3, %ax
    int $0x14
    jmp done

video_state:
    movw $0x1C01, %ax
    movw $0x0001, %cx
    movw $buffer, %bx
    int $0x10
    cmpw $0x03D4, buffer + 0x40
    jne not_mode3
    movw $0xAE07, buffer + 0x40
    movw $0x1C02, %ax
    movw $0x0001, %cx
    movw $buffer, %bx
    int $0x10
    jmp done
not_mode3:
    movb $5, %al
    jmp leave

// The first VGA-compatible function: BX its bus and device-function.
find_vga:
    movw $0xB103, %ax
    movl $0x030000, %ecx
    xorw %si, %si
    int $0x1A
    jc no_vga
    ret
no_vga:
    movb $6, %al
    jmp leave

bios_command:
    call find_vga
    movw $0xB10C, %ax
    movw $0x04, %di
    xorw %cx, %cx
    int $0x1A
    jmp done
bios_bar:
    call find_vga
    movw $0xB10D, %ax
    movw $0x10, %di
    movl $0x00100000, %ecx
    int $0x1A
    jmp done
bios_rom:
    call find_vga
    movw $0xB10D, %ax
    movw $0x30, %di
    movl $0x000C0001, %ecx
    int $0x1A
    jmp done

// CF8h as a dword: enable, bus and device-function from BX, register DL.
address:
    movl $0x80000000, %eax
    movw %bx, %ax
    shll $8, %eax
    movb %dl, %al
    orl $0x80000000, %eax
    movw $0xCF8, %dx
    outl %eax, %dx
    movw $0xCFC, %dx
    ret

ports_command:
    call find_vga
    movb $0x04, %dl
    call address
    xorw %ax, %ax
    outw %ax, %dx
    jmp done
ports_bar:
    call find_vga
    movb $0x10, %dl
    call address
    movl $0x00100000, %eax
    outl %eax, %dx
    jmp done
ports_rom:
    call find_vga
    movb $0x30, %dl
    call address
    movl $0x000C0001, %eax
    outl %eax, %dx
    jmp done
ports_line:
    call find_vga
    movb $0x3C, %dl
    call address
    inb %dx, %al
    xorb $0x05, %al
    outb %al, %dx
    jmp done

done:
    xorb %al, %al
leave:
    movb $0x4C, %ah
    int $0x21

table:
    .byte 'l'
    .word lpt_pvpanic
    .byte 'L'
    .word lpt_eject
    .byte 'c'
    .word com_pvpanic
    .byte 'v'
    .word video_state
    .byte '1'
    .word bios_command
    .byte '2'
    .word bios_bar
    .byte '3'
    .word bios_rom
    .byte '4'
    .word ports_command
    .byte '5'
    .word ports_bar
    .byte '6'
    .word ports_rom
    .byte '7'
    .word ports_line
    .byte 0

    .section .bss
buffer:
    .space 2048
