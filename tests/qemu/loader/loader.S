// QLOADER: a hard-disk boot loader that runs one DOS .COM on a PC with
// SeaBIOS (QEMU) and gives it the few DOS services VCPROBE.COM calls:
// INT 21h AH=40h (write to handle 1 or 2), AH=09h (print a "$"-terminated
// string) and AH=4Ch (exit). Everything the run shows goes to the debug
// port E9h (QEMU's isa-debugcon); the run ends through QEMU's isa-debug-exit
// device at port F4h.
//
// Disk layout, 512-byte sectors by LBA:
//   0     this boot sector; SeaBIOS loads it at 0000:7C00
//   1-7   the rest of the loader, read to 0000:7E00
//   8     the run sector, written by the harness:
//           00h  8 bytes "QLRUN01" and a zero byte
//           08h  word: size of the .COM in bytes, 1 to FF00h
//           0Ah  byte: flags; bit 0 = run without a coprocessor; bit 1 =
//                write the byte at 0Eh to sequencer index 0Bh before the
//                program starts (what a Cirrus BIOS leaves there: its VCLK0
//                numerator) and report the index at the end
//           0Ch  word: size of the program's memory block in paragraphs,
//                PSP included; 0 = all conventional memory
//           0Eh  byte: the value for sequencer index 0Bh (flags bit 1)
//           80h  128 bytes: the command tail as DOS puts it at PSP:80h
//                (length byte, text, CR)
//   9-    the .COM image
//
// The debug channel carries lines of ASCII text, each ended by LF:
//   L text     what the loader did (no result)
//   O hex      the bytes of one write to standard output (AH=40h handle 1,
//              or AH=09h), two hex digits a byte
//   E hex      the bytes of one write to handle 2
//   R hex      the top row of the text page (160 bytes) just before the
//              console's output scrolls it off
//   F text     the run failed: an unsupported DOS call, a CPU fault, a disk error
//   C rr cc    row and column of the cursor of page 0 at the end
//   M hh       the video mode at the end (INT 10h AH=0Fh)
//   S hex      the 4000 bytes at B800:0000 at the end (characters and attributes)
//   V hh       sequencer index 0Bh at the end (flags bit 1 only)
//   X hh       the exit code (AH=4Ch)
//   Q          the last line
// A run ends with C, M, S (and V), then X and Q after an exit, or with F,
// C, M, S (and V) and Q after a failure (F and Q alone when the loader itself failed); the
// loader then writes 00h (exit) or 01h (failure) to port F4h, which makes
// QEMU exit with status 1 or 3.
//
// Memory: the loader at 0000:7C00-8BFF, its data after it, its stack below
// 7C00h; the PSP at 1000:0000 and the .COM at 1000:0100.

    .code16

    .set LOADER_SECTORS, 8
    .set RUN_LBA, 8
    .set COM_LBA, 9
    .set COM_MAX_BYTES, 0xFF00
    .set CHUNK_SECTORS, 32          // one INT 13h read: 16 KB
    .set PSP_SEG, 0x1000
    .set DEBUG_PORT, 0xE9
    .set EXIT_PORT, 0xF4
    .set FLAG_NO_FPU, 0x01
    .set FLAG_SEQ_0B, 0x02
    .set BDA_ACTIVE_PAGE, 0x462

// Writes a text of the loader's to the debug channel; SI is kept.
.macro DBG text
    .pushsection .rodata
dbg_text\@: .asciz "\text"
    .popsection
    pushw %si
    movw $dbg_text\@, %si
    call dbg_str
    popw %si
.endm

// Ends the run as failed with a text (no screen: the program has not run).
.macro FAIL text
    .pushsection .rodata
fail_text\@: .asciz "\text"
    .popsection
    movw $fail_text\@, %si
    jmp fail
.endm

// ---- Sector 0 ---------------------------------------------------------------
// Only this sector is in memory at first: the code that reads the rest and
// the debug output that a failed read needs.

    .section .boot, "ax"
    .globl boot
boot:
    ljmp $0, $boot_cs0              // CS:IP = 0000:7C00, whatever the BIOS used
boot_cs0:
    cli
    xorw %ax, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movw $0x7C00, %sp
    sti
    cld
    movb %dl, boot_drive            // the BIOS passes the boot drive in DL

    movl $1, %eax
    movw $LOADER_SECTORS - 1, %cx
    movw $0x07E0, %bx
    call read_sectors
    jmp main

// Reads CX sectors from LBA EAX to BX:0000 with the BIOS's extended read
// (INT 13h AH=42h), which SeaBIOS provides for hard disks.
read_sectors:
    movw %cx, dap_count
    movw %bx, dap_segment
    movl %eax, dap_lba
    movw $dap, %si
    movb boot_drive, %dl
    movb $0x42, %ah
    int $0x13
    jc 1f
    ret
1:  movw $disk_error_text, %si
    // fall through

// "F text" for the text at SI, then the end of a failed run. This sector's
// code writes its texts character by character: .rodata may not be loaded yet.
fail:
    movb $'F', %al
    call dbg_char
    movb $' ', %al
    call dbg_char
    call dbg_str
    movb $'\n', %al
    call dbg_char
    movb $1, %al
    // fall through

// Ends the run: "Q", then AL (0 exit, 1 failure) to the exit device.
quit:
    movb %al, %ah
    movb $'Q', %al
    call dbg_char
    movb $'\n', %al
    call dbg_char
    movb %ah, %al
    outb %al, $EXIT_PORT
    // Without the exit device the PC stops here, and the harness's timeout
    // ends the run.
1:  cli
    hlt
    jmp 1b

// The zero-terminated text at DS:SI to the debug port; SI ends past it.
dbg_str:
    pushw %ax
1:  lodsb
    testb %al, %al
    jz 2f
    outb %al, $DEBUG_PORT
    jmp 1b
2:  popw %ax
    ret

dbg_char:
    outb %al, $DEBUG_PORT
    ret

boot_drive:
    .byte 0x80
disk_error_text:
    .asciz "disk read failed"

// Disk address packet of INT 13h AH=42h.
    .balign 4
dap:
    .byte 0x10, 0
dap_count:
    .word 0
dap_offset:
    .word 0
dap_segment:
    .word 0
dap_lba:
    .long 0, 0

// ---- Sectors 1-7 ------------------------------------------------------------

    .text
main:
    DBG "L loader started\n"

    // The run sector.
    movl $RUN_LBA, %eax
    movw $1, %cx
    movw $run_sector, %bx
    shrw $4, %bx
    call read_sectors
    movw $run_sector, %si
    movw $run_magic, %di
    movw $8, %cx
    repe cmpsb
    je 1f
    FAIL "no run sector at LBA 8"
1:  movw run_sector + 8, %ax
    testw %ax, %ax
    jnz 1f
    FAIL "the run sector gives no .COM size"
1:  cmpw $COM_MAX_BYTES, %ax
    jbe 1f
    FAIL "the .COM is larger than FF00h bytes"

    // The .COM to PSP:0100, in chunks that stay inside one segment each.
1:  movzwl %ax, %eax
    addl $511, %eax
    shrl $9, %eax
    movw %ax, %di                   // sectors left
    movl $COM_LBA, %eax
    movw $PSP_SEG + 0x10, %bx
2:  movw %di, %cx
    cmpw $CHUNK_SECTORS, %cx
    jbe 3f
    movw $CHUNK_SECTORS, %cx
3:  pushl %eax
    pushw %cx
    pushw %bx
    call read_sectors
    popw %bx
    popw %cx
    popl %eax
    addl $CHUNK_SECTORS, %eax
    addw $CHUNK_SECTORS * 512 / 16, %bx
    subw %cx, %di
    jnz 2b

    // The PSP: INT 20h at 00h as DOS puts it there, the first segment past
    // the program's memory at 02h (all conventional memory, as DOS gives a
    // .COM, unless the run sector says less), the command tail at 80h; zero
    // elsewhere.
    movw $PSP_SEG, %ax
    movw %ax, %es
    xorw %di, %di
    xorw %ax, %ax
    movw $128, %cx
    rep stosw
    movw $0x20CD, %es:0
    int $0x12                       // conventional memory in KB
    shlw $6, %ax
    movw run_sector + 12, %bx
    testw %bx, %bx
    jz 1f
    leaw PSP_SEG(%bx), %ax          // a smaller block, as DOS gives when less is free
1:  movw %ax, %es:2
    movw %ax, memory_top
    movw $run_sector + 0x80, %si
    movw $0x80, %di
    movw $128, %cx
    rep movsb

    // Interrupt vectors: the DOS services and the CPU faults.
    xorw %ax, %ax
    movw %ax, %es
    cli
    movw $vectors, %si
    movw $VECTOR_COUNT, %cx
4:  movzbw (%si), %di
    shlw $2, %di
    movw 1(%si), %ax
    movw %ax, %es:0(%di)
    movw $0, %es:2(%di)
    addw $3, %si
    loop 4b
    sti

    // The program starts on a cleared screen in text mode 3, as after CLS
    // at a DOS prompt.
    movw $0x0003, %ax
    int $0x10
    testb $FLAG_SEQ_0B, run_sector + 10
    jz 6f
    movb $0x0B, %al
    movb run_sector + 14, %ah
    movw $0x3C4, %dx
    outw %ax, %dx
    DBG "L sequencer 0Bh set\n"
6:

    DBG "L PSP at 1000, memory block ends at "
    movw memory_top, %ax
    call dbg_hex16
    DBG ", CR0 "
    movl %cr0, %eax
    testb $FLAG_NO_FPU, run_sector + 10
    jz 5f
    // A BIOS on a PC without a coprocessor leaves CR0.EM set and CR0.MP
    // clear: every x87 instruction then raises INT 7, WAIT does not.
    orb $0x04, %al
    andb $0xFD, %al
    movl %eax, %cr0
    DBG "set for no coprocessor "
5:  movl %cr0, %eax
    rorl $16, %eax
    call dbg_hex16
    rorl $16, %eax
    call dbg_hex16
    DBG "\nL start\n"

    // The start of a .COM as DOS makes it: CS=DS=ES=SS = PSP segment,
    // SP=FFFEh with a zero word there (a RET goes to PSP:0000), IP=100h.
    // Every other register is zero.
    cli
    movw $PSP_SEG, %ax
    movw %ax, %ss
    xorl %esp, %esp
    pushw $0
    movw %ax, %ds
    movw %ax, %es
    pushw %ax
    pushw $0x100
    xorl %eax, %eax
    movw %ax, %fs
    movw %ax, %gs
    xorl %ebx, %ebx
    xorl %ecx, %ecx
    xorl %edx, %edx
    xorl %esi, %esi
    xorl %edi, %edi
    xorl %ebp, %ebp
    sti
    lret

// The vectors the loader takes over: number, offset in segment 0.
    .pushsection .rodata
vectors:
    .byte 0x00
    .word int00
    .byte 0x06
    .word int06
    .byte 0x07
    .word int07
    .byte 0x20
    .word int20
    .byte 0x21
    .word int21
    .set VECTOR_COUNT, (. - vectors) / 3
run_magic:
    .ascii "QLRUN01\0"
    .popsection

// ---- INT 21h ------------------------------------------------------------------
// Runs on the caller's stack. After the entry below, BP addresses the saved
// registers: ES 0, DS 2, EDI 4, ESI 8, EBP 12, ESP 16, EBX 20, EDX 24,
// ECX 28, EAX 32, then the caller's IP 36, CS 38, FLAGS 40. DS is 0 (the
// loader's data), ES the caller's DS (its buffers).

    .set F_EBX, 20
    .set F_ECX, 28
    .set F_EDX, 24
    .set F_EAX, 32
    .set F_IP, 36
    .set F_CS, 38
    .set F_FLAGS, 40

int21:
    sti
    pushal
    pushw %ds
    pushw %es
    movw %sp, %bp
    movw %ds, %di
    movw %di, %es
    xorw %di, %di
    movw %di, %ds
    cld
    cmpb $0x40, %ah
    je dos_write
    cmpb $0x09, %ah
    je dos_print
    cmpb $0x4C, %ah
    je dos_exit
    jmp dos_unsupported

// Back to the caller with the carry flag clear and the registers of the frame.
dos_return:
    andw $0xFFFE, F_FLAGS(%bp)
    popw %es
    popw %ds
    popal
    iret

// AH=40h: CX bytes at DS:DX to handle BX; AX = CX. Handles 1 and 2 are the
// console: the screen through the BIOS teletype, as DOS's console writes.
dos_write:
    movb $'O', %al
    cmpw $1, %bx
    je 1f
    movb $'E', %al
    cmpw $2, %bx
    jne dos_unsupported
1:  call dbg_char
    call console_write
    movw F_ECX(%bp), %ax
    movw %ax, F_EAX(%bp)
    jmp dos_return

// AH=09h: the text at DS:DX up to "$" to standard output; AL = "$".
dos_print:
    movw %dx, %di
    movw $0xFFFF, %cx               // the segment holds no longer text
2:  cmpb $'$', %es:(%di)
    je 3f
    incw %di
    loop 2b
3:  movw %di, %cx
    subw %dx, %cx
    movb $'O', %al
    call dbg_char
    call console_write
    movb $'$', F_EAX(%bp)
    jmp dos_return

// The CX bytes at ES:DX after the record letter already written: first
// the whole record (" hex", LF) to the debug channel, then the bytes to
// the screen, where a scroll may add "R" records of its own.
console_write:
    movb $' ', %al
    call dbg_char
    movw %dx, %si
    pushw %cx
    jcxz 2f
1:  movb %es:(%si), %al
    incw %si
    call dbg_hex8
    loop 1b
2:  movb $'\n', %al
    call dbg_char
    popw %cx
    movw %dx, %si
    jcxz 4f
3:  movb %es:(%si), %al
    incw %si
    call teletype
    loop 3b
4:  ret

// AH=4Ch: the end of the program with exit code AL.
dos_exit:
    call save_screen
    DBG "X "
    movb F_EAX(%bp), %al
    call dbg_hex8
    movb $'\n', %al
    call dbg_char
    xorb %al, %al
    jmp quit

// Any other function (or handle) ends the run: the program asked for a DOS
// service this PC does not have.
dos_unsupported:
    DBG "F INT 21h AX="
    movw F_EAX(%bp), %ax
    call dbg_hex16
    DBG " BX="
    movw F_EBX(%bp), %ax
    call dbg_hex16
    DBG " CX="
    movw F_ECX(%bp), %ax
    call dbg_hex16
    DBG " DX="
    movw F_EDX(%bp), %ax
    call dbg_hex16
    DBG " not supported, called at "
    movw F_CS(%bp), %ax
    call dbg_hex16
    movb $':', %al
    call dbg_char
    movw F_IP(%bp), %ax
    subw $2, %ax                    // the INT 21h instruction itself
    call dbg_hex16
    movb $'\n', %al
    call dbg_char
    call save_screen
    movb $1, %al
    jmp quit

// ---- CPU faults and INT 20h --------------------------------------------------
// Each ends the run with its name and the CS:IP the CPU pushed: for faults
// the instruction that faulted, for INT 20h the instruction after it.

int00:
    pushw $name00
    jmp stop_at
int06:
    pushw $name06
    jmp stop_at
int07:
    pushw $name07
    jmp stop_at
int20:
    pushw $name20
    jmp stop_at

// Stack: the name, then IP, CS, FLAGS of the interrupted code.
stop_at:
    movw %sp, %bp
    xorw %ax, %ax
    movw %ax, %ds
    cld
    DBG "F "
    movw 0(%bp), %si
    call dbg_str
    DBG " at "
    movw 4(%bp), %ax
    call dbg_hex16
    movb $':', %al
    call dbg_char
    movw 2(%bp), %ax
    call dbg_hex16
    movb $'\n', %al
    call dbg_char
    call save_screen
    movb $1, %al
    jmp quit

    .pushsection .rodata
name00: .asciz "INT 00h (divide error)"
name06: .asciz "INT 06h (invalid opcode)"
name07: .asciz "INT 07h (coprocessor not available)"
name20: .asciz "INT 20h (program terminate)"
    .popsection

// ---- Output helpers (DS = 0) ---------------------------------------------------

// AL to the screen through the BIOS teletype on the active page, as DOS's
// console does (INT 29h); keeps every register. When the character makes
// the teletype scroll an 80-column text page (LF on the last row, or any
// character but BEL, BS and CR in the last cell), the top row goes to the
// debug channel first: "R" and its 160 bytes in hex. (A TAB that the BIOS
// expands past the last cell scrolls unseen; the programs write none.)
    .set BDA_MODE, 0x449
    .set BDA_COLUMNS, 0x44A
    .set BDA_PAGE_START, 0x44E
    .set BDA_CURSORS, 0x450
    .set BDA_LAST_ROW, 0x484
teletype:
    pushal
    pushw %es
    movb BDA_MODE, %ah
    cmpb $0x03, %ah
    je 1f
    cmpb $0x02, %ah
    jne 5f
1:  movzbw BDA_ACTIVE_PAGE, %bx
    shlw $1, %bx
    movw BDA_CURSORS(%bx), %dx      // DL column, DH row
    cmpb BDA_LAST_ROW, %dh
    jb 5f
    cmpb $'\n', %al
    je 2f
    cmpb $'\r', %al
    je 5f
    cmpb $0x07, %al
    je 5f
    cmpb $0x08, %al
    je 5f
    movb BDA_COLUMNS, %ah
    decb %ah
    cmpb %ah, %dl
    jb 5f
2:  pushw %ax
    DBG "R "
    movw $0xB800, %ax
    movw %ax, %es
    movw BDA_PAGE_START, %si
    movw $80 * 2, %cx
3:  movb %es:(%si), %al
    incw %si
    call dbg_hex8
    loop 3b
    movb $'\n', %al
    call dbg_char
    popw %ax
5:  movb $0x0E, %ah
    movb BDA_ACTIVE_PAGE, %bh
    movb $0x07, %bl
    int $0x10
    popw %es
    popal
    ret

// AL as two hex digits; keeps AX.
dbg_hex8:
    pushw %ax
    shrb $4, %al
    call dbg_digit
    popw %ax
    pushw %ax
    andb $0x0F, %al
    call dbg_digit
    popw %ax
    ret

dbg_digit:
    addb $'0', %al
    cmpb $'9', %al
    jbe 1f
    addb $'A' - '0' - 10, %al
1:  jmp dbg_char

// AX as four hex digits; keeps AX.
dbg_hex16:
    xchgb %al, %ah
    call dbg_hex8
    xchgb %al, %ah
    jmp dbg_hex8

// The cursor of page 0, the video mode and the text page at B800:0000.
save_screen:
    pushal
    pushw %es
    DBG "C "
    movb $0x03, %ah
    xorb %bh, %bh
    int $0x10
    movb %dh, %al
    call dbg_hex8
    movb $' ', %al
    call dbg_char
    movb %dl, %al
    call dbg_hex8
    DBG "\nM "
    movb $0x0F, %ah
    int $0x10
    call dbg_hex8
    DBG "\nS "
    movw $0xB800, %ax
    movw %ax, %es
    xorw %si, %si
    movw $80 * 25 * 2, %cx
1:  movb %es:(%si), %al
    incw %si
    call dbg_hex8
    loop 1b
    movb $'\n', %al
    call dbg_char
    testb $FLAG_SEQ_0B, run_sector + 10
    jz 2f
    DBG "V "
    movw $0x3C4, %dx
    movb $0x0B, %al
    outb %al, %dx
    incw %dx
    inb %dx, %al
    call dbg_hex8
    movb $'\n', %al
    call dbg_char
2:  popw %es
    popal
    ret

    .bss
    .balign 16
run_sector:
    .skip 512
memory_top:
    .skip 2
