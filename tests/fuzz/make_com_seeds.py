#!/usr/bin/env python3
"""Writes the hand-made inputs of fuzz_com to regressions/fuzz_com/: a few
bytes of machine code each, one for every way a .COM can try to break the
emulated CPU or outgrow the simulated PC. An input is two header bytes (the
action, with bit 7 for standard output redirected, and the adapter in name
order) and the image, loaded at 100h."""
import os
import sys

DEFAULT_ADAPTER = 3  # adapters/default.json in name order
REDIRECT = 0x80

INT20 = bytes([0xCD, 0x20])  # INT 20h: the program ends

# name: (header action byte, image)
SEEDS = {
    # AAM 0: divides by its immediate base
    "aam-zero": (0, bytes([0xD4, 0x00]) + INT20),
    # IDIV BX with DX:AX = 80000000h and BX = FFFFh
    "idiv16-most-negative": (0, bytes([0xBA, 0x00, 0x80, 0x31, 0xC0, 0xBB, 0xFF, 0xFF, 0xF7, 0xFB]) + INT20),
    # IDIV WORD [SI] with DX:AX = 80000000h, the word at SI FFFFh
    "idiv16-most-negative-memory": (0, bytes([0xBA, 0x00, 0x80, 0x31, 0xC0, 0xBE, 0x10, 0x01, 0xF7, 0x3C])
                                    + INT20 + bytes(4) + bytes([0xFF, 0xFF])),
    # IDIV EBX with EDX:EAX = 8000000000000000h and EBX = FFFFFFFFh
    "idiv32-most-negative": (0, bytes([0x66, 0xBA, 0x00, 0x00, 0x00, 0x80, 0x66, 0x31, 0xC0,
                                       0x66, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0xF7, 0xFB]) + INT20),
    # IDIV DWORD [SI] with EDX:EAX = 8000000000000000h, the dword at SI FFFFFFFFh
    "idiv32-most-negative-memory": (0, bytes([0x66, 0xBA, 0x00, 0x00, 0x00, 0x80, 0x66, 0x31, 0xC0,
                                              0xBE, 0x20, 0x01, 0x66, 0xF7, 0x3C]) + INT20
                                    + bytes(15) + bytes([0xFF] * 4)),
    # IDIV BL with AX = 8000h and BL = FFh: a quotient that does not fit AL
    "idiv8-most-negative": (0, bytes([0xB8, 0x00, 0x80, 0xB3, 0xFF, 0xF6, 0xFB]) + INT20),
    # 1000 LOCK prefixes, then NOP
    "prefixes-1000": (0, bytes([0xF0] * 1000) + bytes([0x90]) + INT20),
    # 14 operand-size prefixes before NOP (15 bytes: allowed), then 15 before NOP (16: #GP)
    "prefixes-at-limit": (0, bytes([0x66] * 14) + bytes([0x90]) + bytes([0x66] * 15) + bytes([0x90]) + INT20),
    # REP STOSB with ECX = FFFFFFFFh under an address-size prefix, from EDI = 0
    "rep-stosb-a32-4g": (0, bytes([0x66, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0x31, 0xFF, 0x67, 0xF3, 0xAA]) + INT20),
    # REP MOVSD with ECX = 3FFFFFFFh under an address-size prefix
    "rep-movsd-a32-4g": (0, bytes([0x66, 0xB9, 0xFF, 0xFF, 0xFF, 0x3F, 0x66, 0x31, 0xFF, 0x66, 0x31, 0xF6,
                                   0x67, 0xF3, 0x66, 0xA5]) + INT20),
    # REP INSB from the input status port, CX = FFFFh
    "rep-insb-status": (0, bytes([0xBA, 0xDA, 0x03, 0xB9, 0xFF, 0xFF, 0x31, 0xFF, 0xF3, 0x6C]) + INT20),
    # REPE CMPSB over two equal zeroed regions, ECX = FFFFFFFFh, address size 32
    "repe-cmpsb-a32-4g": (0, bytes([0x66, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0xBE, 0x00, 0x10, 0x00, 0x00,
                                    0x66, 0xBF, 0x00, 0x20, 0x00, 0x00, 0x67, 0xF3, 0xA6]) + INT20),
    # JMP $
    "jmp-self": (0, bytes([0xEB, 0xFE])),
    # a near jump with a 32-bit offset past the code segment's 64 KB
    "jmp32-past-segment": (0, bytes([0x66, 0xE9, 0x00, 0x00, 0x01, 0x00])),
    # a far jump into the system BIOS's segment, to whatever is there
    "jmp-far-f000": (0, bytes([0xEA, 0x00, 0x00, 0x00, 0xF0])),
    # PUSH AX forever: the stack wraps over the code
    "push-forever": (0, bytes([0x50, 0xEB, 0xFD])),
    # IN AL,DX on the input status port forever
    "poll-status-forever": (0, bytes([0xBA, 0xDA, 0x03, 0xEC, 0xEB, 0xFD])),
    # HLT
    "halt": (0, bytes([0xF4])),
    # MOV AX,0E0Ah; INT 10h; JMP back: line feeds that scroll the screen forever
    "scroll-forever": (0, bytes([0xB8, 0x0A, 0x0E, 0xCD, 0x10, 0xEB, 0xF9])),
    # INT 21h AH=09h at DS:DX = 0200h, where no "$" ends the text
    "write-no-dollar": (0, bytes([0xB4, 0x09, 0xBA, 0x00, 0x02, 0xCD, 0x21]) + INT20),
    # the same forever
    "write-no-dollar-forever": (0, bytes([0xB4, 0x09, 0xBA, 0x00, 0x02, 0xCD, 0x21, 0xEB, 0xF7])),
    # INT 21h AH=40h of FFFFh bytes to handle 1, redirected to a file, forever
    "redirected-write-forever": (REDIRECT, bytes([0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0xFF, 0xFF, 0x31, 0xD2,
                                                  0xCD, 0x21, 0xEB, 0xF2])),
    # the same to the console, which scrolls
    "console-write-forever": (0, bytes([0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0xFF, 0xFF, 0x31, 0xD2,
                                        0xCD, 0x21, 0xEB, 0xF2])),
    # INT 10h AH=13h (write string) of FFFFh characters from ES:BP = PSP:0, forever
    "write-string-forever": (0, bytes([0xB8, 0x01, 0x13, 0xBB, 0x07, 0x00, 0xB9, 0xFF, 0xFF, 0x31, 0xD2,
                                       0x31, 0xED, 0xCD, 0x10, 0xEB, 0xEF])),
    # WRMSR of 0 to MSR 10h, the time-stamp counter the emulator counts instructions in, forever
    "wrmsr-tsc-forever": (0, bytes([0x66, 0x31, 0xC0, 0x66, 0x31, 0xD2, 0x66, 0xB9, 0x10, 0x00, 0x00, 0x00,
                                    0x0F, 0x30, 0xEB, 0xFC])),
    # RDMSR of MSR FFFFFFFFh
    "rdmsr-out-of-range": (0, bytes([0x66, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x32]) + INT20),
    # CPUID with EAX = 0, RDTSC: instructions a 386 does not have
    "cpuid-rdtsc": (0, bytes([0x66, 0x31, 0xC0, 0x0F, 0xA2, 0x0F, 0x31]) + INT20),
    # CR0.PE set, then MOV DS of selector 1234h with the reset GDT
    "protected-mode-ds": (0, bytes([0x0F, 0x20, 0xC0, 0x0C, 0x01, 0x0F, 0x22, 0xC0, 0xB8, 0x34, 0x12, 0x8E, 0xD8])
                          + INT20),
    # LGDT of a flat 4 GB 32-bit code segment, CR0.PE set, a far jump into it, then JMP $ there
    "protected-mode-flat-code": (0, bytes([0x0F, 0x01, 0x16, 0x18, 0x01, 0x0F, 0x20, 0xC0, 0x0C, 0x01,
                                           0x0F, 0x22, 0xC0, 0x66, 0xEA, 0x15, 0x01, 0x01, 0x00, 0x08, 0x00,
                                           0xEB, 0xFE, 0x00, 0x0F, 0x00, 0x20, 0x01, 0x01, 0x00, 0x00, 0x00]
                                          + [0x00] * 8 + [0xFF, 0xFF, 0x00, 0x00, 0x00, 0x9A, 0xCF, 0x00])),
    # BOUND AX with AX = 5 outside the bounds 0 and 1 at 0110h
    "bound-range": (0, bytes([0xB8, 0x05, 0x00, 0x62, 0x06, 0x10, 0x01]) + INT20 + bytes(7)
                    + bytes([0x00, 0x00, 0x01, 0x00])),
    # the trap flag set by POPF, then NOPs
    "trap-flag": (0, bytes([0x9C, 0x58, 0x0D, 0x00, 0x01, 0x50, 0x9D, 0x90, 0x90]) + INT20),
    # FLD1: a coprocessor instruction
    "x87-fld1": (0, bytes([0xD9, 0xE8]) + INT20),
    # PUSH AX with SP = 1: the word at SS:FFFFh
    "push-at-sp-1": (0, bytes([0xBC, 0x01, 0x00, 0x50]) + INT20),
    # MOV AX,[BX] with BX = FFFFh: a word across the segment's end
    "word-at-ffff": (0, bytes([0xBB, 0xFF, 0xFF, 0x8B, 0x07]) + INT20),
    # IRET from a zeroed stack: to 0000:0000, the vector table
    "iret-to-zero": (0, bytes([0xBC, 0x00, 0x80, 0xCF])),
    # INT 13h: no service of this PC
    "int13-unserved": (0, bytes([0xCD, 0x13]) + INT20),
    # INT 21h AH=3Dh: a DOS function not served
    "dos-open-unserved": (0, bytes([0xB4, 0x3D, 0xCD, 0x21]) + INT20),
    # INT 21h AH=4Ch with AL = 7: the program's own exit code
    "exit-7": (0, bytes([0xB8, 0x07, 0x4C, 0xCD, 0x21])),
}


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "regressions", "fuzz_com")
    os.makedirs(out, exist_ok=True)
    for name, (action, image) in SEEDS.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(bytes([action, DEFAULT_ADAPTER]) + image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
