"""The cases of the CPU differential (cpudiff.py), by class. Each builder
returns its class's cases; programs() groups them into .COM programs.

Sources of the answers typed here where QEMU is not a 386:
  386 manual  Intel's 80386 Programmer's Reference Manual (1986): the
              instruction pages, chapter 14 (real-address mode) and its
              table of real-mode exceptions.
  as QEMU     where that manual is silent or disputed, QEMU's answer is
              taken, and the case says so.
"""
from typing import List, Sequence, Tuple

from cpudiff import AF, ARITH, CF, DEFAULT_MASK, DF, OF, PF, SF, ZF, Case, Expect, Fault386

EXTRA_ASM = ""

ALL_STATUS = 0x08D7  # OF SF ZF AF PF CF and the reserved bit 1
CLEAR = 0x0002

# Far jump back to the capture from code in another segment, through the
# pointer the program keeps at CS:0104h; FS must hold the program's CS.
BACK = bytes([0x64, 0xFF, 0x2E, 0x04, 0x01])


def b(*values: int) -> str:
    return ".byte " + ", ".join(f"0x{v & 0xFF:02X}" for v in values)


def le(value: int, n: int) -> bytes:
    return (value & ((1 << (8 * n)) - 1)).to_bytes(n, "little")


# ---- shifts and rotates ------------------------------------------------------

SHIFT_EXT = {"rol": 0, "ror": 1, "rcl": 2, "rcr": 3, "shl": 4, "shr": 5, "sar": 7}
WIDTH_VALUE = {8: 0x123456B5, 16: 0x1234C3A5, 32: 0xB4C3A5D9}
WIDTH_COUNTS = {8: (0, 1, 7, 8, 9, 31, 32, 33), 16: (0, 1, 15, 16, 17, 31, 32, 33), 32: (0, 1, 31, 32, 33)}


def shift_mask(op: str, width: int, count: int) -> int:
    """The flags the 386 defines after the shift: all for a count of 0
    (masked to 5 bits), no OF but for a count of 1, no AF after a shift,
    no CF after a shift by the width or more."""
    n = count & 31
    mask = DEFAULT_MASK
    if n == 0:
        return mask
    if n != 1:
        mask &= ~OF
    if op in ("shl", "shr", "sar"):
        mask &= ~AF
        if n >= width:
            mask &= ~CF
    return mask


def shift_code(op: str, width: int, form: str, count: int, mem: bool = False) -> str:
    ext = SHIFT_EXT[op]
    pre = [0x66] if width == 32 else []
    modrm = (ext << 3) | (0x06 if mem else 0xC0)
    disp = [0x10, 0x00] if mem else []
    base = 0 if width == 8 else 1
    if form == "one":
        code = pre + [0xD0 + base, modrm] + disp
    elif form == "cl":
        code = pre + [0xD2 + base, modrm] + disp
    else:
        code = pre + [0xC0 + base, modrm] + disp + [count]
    text = b(*code)
    if mem:
        text += "\n    movl 0x10, %edx"
    return text


def shifts() -> List[Case]:
    cases = []
    for op in SHIFT_EXT:
        for width, counts in WIDTH_COUNTS.items():
            for count in counts:
                forms = ["cl", "imm"] + (["one"] if count == 1 else [])
                for form in forms:
                    cases.append(Case(f"{op}{width}_{form}{count}", "shift", shift_code(op, width, form, count),
                                      regs={"eax": WIDTH_VALUE[width], "ecx": 0x87654300 | count},
                                      flags=ALL_STATUS, mask=shift_mask(op, width, count)))
            # A count of 1 from clear flags: OF and CF set by the shift itself.
            cases.append(Case(f"{op}{width}_one1_clear", "shift", shift_code(op, width, "one", 1),
                              regs={"eax": WIDTH_VALUE[width]}, flags=CLEAR, mask=shift_mask(op, width, 1)))
            # On memory: by 1, by CL = 33 (masked to 1) and by CL = the width.
            for form, count in (("one", 1), ("cl", 33), ("cl", width)):
                cases.append(Case(f"{op}{width}_mem_{form}{count}", "shift",
                                  shift_code(op, width, form, count, mem=True),
                                  regs={"ecx": 0x87654300 | count}, flags=ALL_STATUS,
                                  mask=shift_mask(op, width, count)))
    # SAR of a positive value: the sign fill is zero.
    for width, value in ((8, 0x12345635), (16, 0x123435A5), (32, 0x35A5B4D1)):
        for count in (1, width - 1, width, width + 1):
            cases.append(Case(f"sar{width}_pos_cl{count}", "shift", shift_code("sar", width, "cl", count),
                              regs={"eax": value, "ecx": 0x87654300 | count}, flags=ALL_STATUS,
                              mask=shift_mask("sar", width, count)))
    # SHR of a value to zero: PF of the zero result is set.
    for width, count in ((16, 16), (8, 8), (32, 31)):
        cases.append(Case(f"shr{width}_to_zero_cl{count}", "shift", shift_code("shr", width, "cl", count),
                          regs={"eax": 0x12340001 if width != 32 else 1, "ecx": count}, flags=CLEAR,
                          mask=shift_mask("shr", width, count)))
    return cases


def double_shifts() -> List[Case]:
    """SHLD and SHRD of AX/EAX with BX/EBX: counts via CL and immediate."""
    cases = []
    for op, imm_op, cl_op in (("shld", 0xA4, 0xA5), ("shrd", 0xAC, 0xAD)):
        for width, counts in ((16, WIDTH_COUNTS[16]), (32, WIDTH_COUNTS[32])):
            pre = [0x66] if width == 32 else []
            for count in counts:
                n = count & 31
                hide: Tuple[str, ...] = ()
                mask = DEFAULT_MASK
                if n:
                    mask &= ~AF
                    if n != 1:
                        mask &= ~OF
                if width == 16 and n > 16:
                    # 386 manual: a count past the operand size leaves the
                    # result and the flags undefined.
                    hide, mask = ("a",), DEFAULT_MASK & ~ARITH
                for form in ("cl", "imm"):
                    code = pre + ([0x0F, cl_op, 0xD8] if form == "cl" else [0x0F, imm_op, 0xD8, count])
                    cases.append(Case(f"{op}{width}_{form}{count}", "shift", b(*code),
                                      regs={"eax": WIDTH_VALUE[width], "ecx": 0x87654300 | count},
                                      flags=ALL_STATUS, mask=mask, hide=hide))
            for count in ((1, 16, 33) if width == 16 else (1, 31, 33)):
                n = count & 31
                mask = DEFAULT_MASK & ~AF & (~OF if n != 1 else ~0)
                code = pre + [0x0F, cl_op, 0x1E, 0x10, 0x00]
                cases.append(Case(f"{op}{width}_mem_cl{count}", "shift", b(*code) + "\n    movl 0x10, %edx",
                                  regs={"ecx": 0x87654300 | count}, flags=ALL_STATUS, mask=mask))
    return cases


# ---- BCD -----------------------------------------------------------------------

def bcd() -> List[Case]:
    cases = []
    aam_mask = DEFAULT_MASK & ~(OF | AF | CF)
    for base, values in ((10, (0x00, 0x32, 0x09, 0x0A, 0x63, 0x80, 0xFF)), (16, (0x32, 0xFF, 0x00)), (7, (0x32,))):
        for al in values:
            for flags in ((CLEAR, ALL_STATUS) if base == 10 else (CLEAR,)):
                cases.append(Case(f"aam{base}_{al:02x}_f{flags:x}", "bcd", f"aam ${base}",
                                  regs={"eax": 0x12345500 | al}, flags=flags, mask=aam_mask))
    cases.append(Case("aam0", "bcd", "aam $0", regs={"eax": 0x12345532}, mask=aam_mask))
    for base, values in ((10, (0x0000, 0x0900, 0x0105, 0x190F, 0xFFFF, 0x0A0A)), (16, (0x0F0F,)), (0, (0x1234,))):
        for ax in values:
            for flags in ((CLEAR, ALL_STATUS) if base == 10 else (CLEAR,)):
                cases.append(Case(f"aad{base}_{ax:04x}_f{flags:x}", "bcd", f"aad ${base}",
                                  regs={"eax": 0x12340000 | ax}, flags=flags, mask=aam_mask))
    # DAA and DAS with AL above 99h: the later Intel manuals' rule (the AL
    # from before the adjustment decides the high digit), as QEMU.
    for op in ("daa", "das"):
        for al in (0x00, 0x09, 0x0A, 0x99, 0x9A, 0x9F, 0xA0, 0xFA, 0xFF):
            for cf in (0, 1):
                for af in (0, 1):
                    cases.append(Case(f"{op}_{al:02x}_c{cf}a{af}", "bcd", op, regs={"eax": 0x12345500 | al},
                                      flags=CLEAR | (CF if cf else 0) | (AF if af else 0), mask=DEFAULT_MASK & ~OF))
    for op in ("aaa", "aas"):
        for al in (0x05, 0x0A, 0x0F, 0xFA):
            for af in (0, 1):
                cases.append(Case(f"{op}_{al:02x}_a{af}", "bcd", op, regs={"eax": 0x12340700 | al},
                                  flags=CLEAR | (AF if af else 0), mask=DEFAULT_MASK & ~(OF | SF | ZF | PF)))
    return cases


# ---- bit tests and scans ------------------------------------------------------

def bit_tests() -> List[Case]:
    cases = []
    mask = DEFAULT_MASK & ~(OF | SF | ZF | AF | PF)
    ops = (("bt", 0xA3, 4), ("bts", 0xAB, 5), ("btr", 0xB3, 6), ("btc", 0xBB, 7))
    offsets = {16: (0, 5, 15, 16, 31, 32, 100, -1, -16, -17, -100, 2000),
               32: (0, 5, 31, 32, 33, 100, 255, -1, -32, -33, -200, 4000)}
    for op, code, ext in ops:
        for width in (16, 32):
            pre = [0x66] if width == 32 else []
            # Memory at DS:100h with the bit offset in BX/EBX: its high bits
            # pick the word or dword, signed.
            for off in offsets[width]:
                name = f"{op}{width}_mem_{'m' if off < 0 else ''}{abs(off)}"
                cases.append(Case(name, "bt", b(*(pre + [0x0F, code, 0x1E, 0x00, 0x01])),
                                  regs={"ebx": off & 0xFFFFFFFF if width == 32 else 0x0F1E0000 | (off & 0xFFFF)},
                                  mask=mask))
            # An immediate offset is taken modulo the width.
            for off in (5, 37, 255):
                cases.append(Case(f"{op}{width}_mem_imm{off}", "bt",
                                  b(*(pre + [0x0F, 0xBA, 0x06 | (ext << 3), 0x00, 0x01, off])), mask=mask))
            # A register operand: the offset modulo the width.
            for off in (5, 33, -1):
                cases.append(Case(f"{op}{width}_reg_{'m' if off < 0 else ''}{abs(off)}", "bt",
                                  b(*(pre + [0x0F, code, 0xD8])),
                                  regs={"ebx": off & 0xFFFFFFFF}, mask=mask))
    for op, code in (("bsf", 0xBC), ("bsr", 0xBD)):
        for width, values in ((16, (0, 1, 0x8000, 0x0140, 0xFFFF)), (32, (0, 1, 0x80000000, 0x00014000, 0xFFFFFFFF))):
            pre = [0x66] if width == 32 else []
            for v in values:
                # 386 manual: a zero source sets ZF and leaves the
                # destination undefined; the other flags are undefined.
                cases.append(Case(f"{op}{width}_{v:x}", "bt", b(*(pre + [0x0F, code, 0xC3])),
                                  regs={"ebx": v if width == 32 else 0x0F1E0000 | v}, flags=ALL_STATUS,
                                  mask=DEFAULT_MASK & ~(CF | OF | SF | AF | PF), hide=("a",) if v == 0 else ()))
    return cases


# ---- LOOP, LOOPE, LOOPNE, JCXZ with and without 67h ---------------------------

def loops() -> List[Case]:
    cases = []
    skip = "\n    movb $0xEE, %bl"  # run when the jump is not taken

    def jump(name, opcode, a32, ecx, flags=CLEAR):
        code = b(*(([0x67] if a32 else []) + [opcode, 0x02])) + skip
        cases.append(Case(name, "loop", code, regs={"ecx": ecx}, flags=flags))

    for a32 in (False, True):
        w = "32" if a32 else "16"
        for ecx in (0x00010001, 0x00010000, 0x00000001, 0x00000000):
            jump(f"loop{w}_{ecx:x}", 0xE2, a32, ecx)
        for op, opcode in (("loope", 0xE1), ("loopne", 0xE0)):
            for zf in (0, 1):
                for ecx in (0x00010001, 0x00000001):
                    jump(f"{op}{w}_z{zf}_{ecx:x}", opcode, a32, ecx, CLEAR | (ZF if zf else 0))
        for ecx in (0x00010000, 0x00000000, 0x00000001):
            jump(f"{'jecxz' if a32 else 'jcxz'}_{ecx:x}", 0xE3, a32, ecx)
    # A counting loop: 67h makes it 65,539 turns, without it 3.
    for a32 in (False, True):
        loop = b(*(([0x67] if a32 else []) + [0xE2, 0xFB if a32 else 0xFC]))
        cases.append(Case(f"loop{'32' if a32 else '16'}_count", "loop", f"1:  incl %edx\n    {loop}",
                          regs={"ecx": 0x00010003, "edx": 0}))
    return cases


# ---- ENTER and LEAVE ----------------------------------------------------------

def enters() -> List[Case]:
    cases = []
    stack = ((0x0000, 0x400, None, True), (0x0400, 0x400, None, True))
    for size in (16, 32):
        pre = [0x66] if size == 32 else []
        for level in (0, 1, 2, 3, 32, 33):
            cases.append(Case(f"enter{size}_l{level}", "enter", b(*(pre + [0xC8, 0x08, 0x00, level])),
                              regs={"ebp": 0x000007F0}, regions=stack))
        # EBP's high half: the 386 manual does not say what a 16-bit stack
        # makes of it; as QEMU.
        cases.append(Case(f"enter{size}_l1_ebphigh", "enter", b(*(pre + [0xC8, 0x08, 0x00, 0x01])),
                          regs={"ebp": 0x123407F0}, regions=stack))
        cases.append(Case(f"leave{size}", "enter", b(*(pre + [0xC9])), regs={"ebp": 0x000007F0}, regions=stack))
    return cases


# ---- F3h and F2h on one string instruction --------------------------------------

def rep_pairs() -> List[Case]:
    """The last of F3h and F2h decides (the 386 manual does not define the
    pair): as QEMU and DOSBox."""
    cases = []
    regions = ((0x0000, 0x40, 0, True), (0x0100, 0x40, 0, True), (0x0200, 0x40, None, True))
    ops = {"cmpsb": (0xA6, 0x0000), "scasb": (0xAE, 0x0100), "movsb": (0xA4, 0x0200),
           "stosb": (0xAA, 0x0100), "lodsb": (0xAC, 0x0200)}
    orders = {"f3f2": [0xF3, 0xF2], "f2f3": [0xF2, 0xF3], "f3f3": [0xF3, 0xF3], "f2f2": [0xF2, 0xF2],
              "f3_26_f2": [0xF3, 0x26, 0xF2], "f2_26_f3": [0xF2, 0x26, 0xF3], "f3_66_f2": [0xF3, 0x66, 0xF2]}
    for op, (opcode, si) in ops.items():
        for oname, prefixes in orders.items():
            cases.append(Case(f"rep_{oname}_{op}", "rep-pair", b(*(prefixes + [opcode])),
                              regs={"ecx": 0x1357000A, "esi": si, "edi": 0x0100, "eax": 0xA1B2C35A},
                              regions=regions))
    return cases


# ---- LOCK ----------------------------------------------------------------------

def locks() -> List[Case]:
    """LOCK before an instruction not in the 386 manual's list, or with a
    register destination, is #UD; before one that is, it runs."""
    table = (("lock_nop", [0xF0, 0x90]), ("lock_add_reg", [0xF0, 0x01, 0xD8]),
             ("lock_add_mem", [0xF0, 0x01, 0x1E, 0x10, 0x00]), ("lock_mov_mem", [0xF0, 0x89, 0x1E, 0x10, 0x00]),
             ("lock_xchg_mem", [0xF0, 0x87, 0x1E, 0x10, 0x00]), ("lock_inc_mem", [0xF0, 0xFF, 0x06, 0x10, 0x00]),
             ("lock_bts_mem", [0xF0, 0x0F, 0xAB, 0x1E, 0x10, 0x00]), ("lock_cmpsb", [0xF0, 0xA6]),
             ("lock_not_reg", [0xF0, 0xF7, 0xD0]), ("lock_xchg_reg", [0xF0, 0x87, 0xD8]))
    ud = ("386 manual, LOCK: only BT, BTS, BTR, BTC, XCHG, ADD, OR, ADC, SBB, AND, SUB, XOR, NOT, NEG, INC "
          "and DEC with a memory destination take it; with any other instruction it is #UD, interrupt 6")
    cases = []
    for name, code in table:
        mask = DEFAULT_MASK & ~(OF | SF | ZF | AF | PF) if "bts" in name else DEFAULT_MASK
        # QEMU runs LOCK MOV and LOCK XCHG of two registers.
        x386 = Fault386(0x06, ud) if name in ("lock_mov_mem", "lock_xchg_reg") else None
        cases.append(Case(name, "lock", b(*code), mask=mask, x386=x386))
    return cases


# ---- POPF and PUSHF -------------------------------------------------------------

def flags_cases() -> List[Case]:
    no_ac_id = ("386 manual: EFLAGS has no bit above VM (17) on a 386; AC (18) and ID (21) "
                "came with later processors and read 0")
    cases = [
        Case("popf16_nt", "popf", "pushw $0x4002\n    popfw"),
        Case("popf16_iopl", "popf", "pushw $0x3002\n    popfw"),
        Case("popf16_all", "popf", "pushw $0xFCFF\n    popfw"),
        Case("popf16_nt_pushf", "popf", "pushw $0x4002\n    popfw\n    pushfw\n    popw %dx"),
        Case("popf32_nt", "popf", "pushl $0x00004002\n    popfl"),
        Case("popf32_ac", "popf", "pushl $0x00040002\n    popfl", x386=Expect(no_ac_id, fields={"f": 0x0002})),
        Case("popf32_id", "popf", "pushl $0x00200002\n    popfl", x386=Expect(no_ac_id, fields={"f": 0x0002})),
        Case("popf32_all", "popf", "pushl $0xFFFCFCFF\n    popfl", x386=Expect(no_ac_id, fields={"f": 0x7CD7})),
        Case("popf32_ac_pushf", "popf", "pushl $0x00240002\n    popfl\n    pushfl\n    popl %edx",
             x386=Expect(no_ac_id, fields={"f": 0x0002, "d": 0x00000002})),
        Case("pushf16", "popf", "pushfw\n    popw %dx", flags=0x0CD7),
        Case("pushf32", "popf", "pushfl\n    popl %edx", flags=0x0CD7),
    ]
    return cases


# ---- segment limits ------------------------------------------------------------

LIMIT_REGIONS = ((0x0000, 0x400, None, True), (0x0400, 0x400, None, False), (0xFFF0, 0x10, None, True),
                 (0x10000, 0x10, None, True))
SS_LIMIT = ("386 manual, real-address mode exceptions: an SS operand that crosses offset FFFFh "
            "(or lies past it) is #SS, interrupt 12")
GP_LIMIT = ("386 manual, real-address mode exceptions: an operand of another segment that crosses "
            "offset FFFFh (or lies past it) is #GP, interrupt 13")


def limits() -> List[Case]:
    cases = []
    faults = (
        ("ss_bp_ffff_load", "movw (%bp), %ax", {"ebp": 0xFFFF}, 0x0C),
        ("ss_bp_ffff_store", "movw %ax, (%bp)", {"ebp": 0xFFFF}, 0x0C),
        ("ss_bp_fffd_dword", "movl (%bp), %eax", {"ebp": 0xFFFD}, 0x0C),
        ("ss_ebp_10000", "addr32 movw (%ebp), %ax", {"ebp": 0x10000}, 0x0C),
        ("ss_override_si_ffff", "movw %ss:(%si), %ax", {"esi": 0xFFFF}, 0x0C),
        ("ds_si_ffff_load", "movw (%si), %ax", {"esi": 0xFFFF}, 0x0D),
        ("ds_si_ffff_store", "movw %ax, (%si)", {"esi": 0xFFFF}, 0x0D),
        ("ds_si_fffd_dword", "movl (%si), %eax", {"esi": 0xFFFD}, 0x0D),
        ("ds_esi_10000", "addr32 movb (%esi), %al", {"esi": 0x10000}, 0x0D),
        ("es_stosw_ffff", "stosw", {"edi": 0xFFFF}, 0x0D),
        ("es_movsw_ffff", "movsw", {"edi": 0xFFFF}, 0x0D),
        ("ds_lodsw_ffff", "lodsw", {"esi": 0xFFFF}, 0x0D),
    )
    for name, code, regs, vector in faults:
        cases.append(Case(name, "limit", code, regs=regs, regions=LIMIT_REGIONS,
                          x386=Fault386(vector, SS_LIMIT if vector == 0x0C else GP_LIMIT)))
    # Within the limits: no fault.
    for name, code, regs in (("ss_bp_fffe_load", "movw (%bp), %ax", {"ebp": 0xFFFE}),
                             ("ss_push_sp0", "pushw %ax", {"esp": 0x0000}),
                             ("ds_si_ffff_byte", "movb (%si), %al", {"esi": 0xFFFF}),
                             ("ds_si_fffc_dword", "movl (%si), %eax", {"esi": 0xFFFC})):
        cases.append(Case(name, "limit", code, regs=regs, regions=LIMIT_REGIONS))
    # REP STOSW from FFFBh: two whole words, then the third crosses FFFFh.
    cases.append(Case("es_rep_stosw_fffb", "limit", "rep stosw", regs={"edi": 0xFFFB, "ecx": 0x13570003},
                      regions=LIMIT_REGIONS,
                      x386=Expect(GP_LIMIT + "; a string instruction faults after its last whole iteration",
                                  base="start", fields={"c": 0x13570001, "di": 0x0000FFFF},
                                  writes=[(0xFFFB, le(0xC3D4, 2) * 2)], events=[(0x0D, 0, 0, -1)])))
    # A 67h REP STOSB that reaches offset 10000h exactly at the end of the
    # first 4,096 iterations.
    regions = ((0xF000, 0x1000, None, True), (0x10000, 0x1010, None, True))
    cases.append(Case("es_a32_rep_stosb_10000", "limit", "addr32 rep stosb", regs={"edi": 0xF000, "ecx": 0x2000},
                      regions=regions,
                      x386=Expect(GP_LIMIT + "; a string instruction faults after its last whole iteration",
                                  base="start", fields={"c": 0x00001000, "di": 0x00010000},
                                  writes=[(0xF000, bytes([0xD4]) * 0x1000)], events=[(0x0D, 0, 0, -1)])))
    return cases


# ---- BOUND ---------------------------------------------------------------------

def bounds() -> List[Case]:
    cases = []
    patches = [(0x20, le(0x0010, 2) + le(0x0050, 2)), (0x30, le(-5, 4) + le(0x10000, 4))]
    for ax in (0x0010, 0x0050, 0x0030, 0x000F, 0x0051, 0x8000):
        cases.append(Case(f"bound16_{ax:04x}", "bound", b(0x62, 0x06, 0x20, 0x00), regs={"eax": 0x12340000 | ax},
                          patches=patches))
    for eax in (-5, 0x10000, 0, -6, 0x10001):
        cases.append(Case(f"bound32_{'m' if eax < 0 else ''}{abs(eax):x}", "bound", b(0x66, 0x62, 0x06, 0x30, 0x00),
                          regs={"eax": eax & 0xFFFFFFFF}, patches=patches))
    return cases


# ---- instructions at the end of the code segment --------------------------------

def straddles() -> List[Case]:
    """Code in the scratch segment at its top, entered by a far jump; FS
    holds the program's CS for the jump back. The bytes past FFFFh are laid
    both at offset 0 (a wrapped IP) and at linear 10000h from the segment
    (an IP that does not wrap)."""
    regions = ((0x0000, 0x400, None, True), (0x0400, 0x400, None, False), (0xFFF0, 0x10, None, True),
               (0x10000, 0x10, None, True))
    gp = "386 manual, real-address mode exceptions: an instruction that runs past offset FFFFh is #GP, interrupt 13"
    cases = []
    for name, at, head, tail in (("straddle_mov16_fffe", 0xFFFE, [0xB8, 0x34], [0x12]),
                                 ("straddle_mov8_ffff", 0xFFFF, [0xB0], [0x55]),
                                 ("straddle_prefix_ffff", 0xFFFF, [0x66], [0x40]),
                                 ("straddle_jmp_fffd", 0xFFFD, list(BACK[:3]), list(BACK[3:]))):
        rest = bytes(tail) + (b"" if "jmp" in name else BACK)
        cases.append(Case(name, "straddle", "", segs={"fs": "cs"}, far=(0, at), regions=regions,
                          patches=[(at, bytes(head)), (0x0000, rest), (0x10000, rest)],
                          x386=Expect(gp, base="start", events=[(0x0D, 0x1000, at, -1)])))
    cases.append(Case("fits_fff8", "straddle", "", segs={"fs": "cs"}, far=(0, 0xFFF8), regions=regions,
                      patches=[(0xFFF8, bytes([0xB0, 0x77]) + BACK)]))
    return cases


# ---- INT 3, INTO, INT n to the program's own handlers ----------------------------

def interrupts() -> List[Case]:
    return [
        Case("int3_cc", "int", "int3"),
        Case("int3_cd03", "int", b(0xCD, 0x03)),
        Case("into_of1", "int", "into", flags=CLEAR | OF),
        Case("into_of0", "int", "into"),
        Case("int60", "int", "int $0x60"),
        Case("int61_answers", "int", "int $0x61"),
        Case("int00_soft", "int", "int $0x00"),
        Case("int1_popf_tf", "int", "pushw $0x0102\n    popfw\n    nop\n    nop"),
        # A handler of the program's own in front of a service the PC
        # answers, chaining to the vector as it found it.
        Case("int10_chained", "int", "movb $0x0F, %ah\n    int $0x10", hook=(0x10, "h_chain"), irq_hooks=False),
        Case("int21_chained", "int", "movb $0x40, %ah\n    movw $1, %bx\n    xorw %cx, %cx\n    int $0x21",
             hook=(0x21, "h_chain"), irq_hooks=False),
    ]


# ---- a REP that overwrites its own bytes ----------------------------------------

def inc_ax(eax: int, n: int) -> Tuple[int, int]:
    """EAX and the flags of CLEAR|DF-less start after n INC AX."""
    ax = (eax + n) & 0xFFFF
    before = (ax - 1) & 0xFFFF
    flags = 0x0002
    flags |= SF if ax & 0x8000 else 0
    flags |= ZF if ax == 0 else 0
    flags |= PF if bin(ax & 0xFF).count("1") % 2 == 0 else 0
    flags |= AF if (before & 0xF) == 0xF else 0
    flags |= OF if ax == 0x8000 else 0
    return (eax & 0xFFFF0000) | ax, flags


def self_overwrites() -> List[Case]:
    """A 386 that takes no interrupt runs a decoded string instruction to
    the end of its count; the bytes it wrote over itself are fetched only
    after it. The code at S:2000h is F3h and the string opcode, then NOPs
    (or the bytes the instruction writes, INC AX: 40h) up to the jump back."""
    source = ("386: a REP string instruction runs to the end of its count as decoded, "
              "its bytes are not fetched again while no interrupt comes (QEMU fetches them again)")
    cases = []
    code_at = 0x2000
    for name, count, op, df in (("selfrep_stosb_fwd_5000", 5000, 0xAA, False),
                                ("selfrep_stosb_fwd_4000", 4000, 0xAA, False),
                                ("selfrep_movsb_fwd_5000", 5000, 0xA4, False),
                                ("selfrep_stosb_back_5000", 5000, 0xAA, True)):
        eax = 0xA1B2C340
        if df:
            low = code_at + 1 - (count - 1)
            start = low & ~3
            regions = [(start, (code_at + 8 - start + 3) & ~3, 0x90, True)]
            patches = [(code_at, bytes([0xF3, op])), (code_at + 2, BACK)]
            regs = {"eax": eax, "ecx": count, "edi": code_at + 1}
            x = Expect(source, base="start",
                       fields={"c": 0, "di": (code_at + 1 - count) & 0xFFFF},
                       writes=[(low, bytes([0x40]) * count)])
        else:
            end = code_at + count
            regions = [(code_at, (count + 8 + 3) & ~3, 0x90, True)]
            patches = [(code_at, bytes([0xF3, op])), (end, BACK)]
            regs = {"eax": eax, "ecx": count, "edi": code_at}
            if op == 0xA4:
                regions.append((0x4000, (count + 3) & ~3, 0x40, False))
                regs["esi"] = 0x4000
            # After the instruction the 40h bytes it wrote from 2002h on run: INC AX each.
            a, f = inc_ax(eax, count - 2)
            fields = {"a": a, "c": 0, "di": end, "f": f}
            if op == 0xA4:
                fields["si"] = 0x4000 + count
            x = Expect(source, base="start", fields=fields, writes=[(code_at, bytes([0x40]) * count)])
        segs = {"fs": "cs", "ds": 0, "es": 0}
        cases.append(Case(name, "selfrep", "", regs=regs, flags=CLEAR | (DF if df else 0), segs=segs,
                          far=(0, code_at), regions=regions, patches=patches, x386=x))
    return cases


# ---- string instructions ---------------------------------------------------------

STRING_OPS = {  # name: opcode of the byte form
    "movs": 0xA4, "cmps": 0xA6, "stos": 0xAA, "lods": 0xAC, "scas": 0xAE}
WIDTH_SUFFIX = {1: "b", 2: "w", 4: "d"}


def string_code(prefixes: Sequence[int], op: str, width: int) -> str:
    opcode = STRING_OPS[op] + (0 if width == 1 else 1)
    return b(*(list(prefixes) + ([0x66] if width == 4 else []) + [opcode]))


def strings() -> List[Case]:
    cases = []
    src_l, dst_l = 0x0000, 0x9000  # DS = S, ES = S+900h
    segs = {"ds": 0, "es": 0x900}
    for width in (1, 2, 4):
        for count in (0, 1, 4095, 4096, 4097, 8193):
            n = max(count * width, 4)
            n = (n + 7) & ~3
            for kind in ("movs", "stos", "lods", "cmpse", "cmpsne", "scase", "scasne"):
                for df in ((False, True) if count == 4097 else (False,)):
                    op = kind[:4]
                    rep = [0xF2] if kind.endswith("ne") else [0xF3]
                    zero = kind in ("cmpse", "scase", "scasne")
                    regions = [(src_l, n, 0 if zero else None, True), (dst_l, n, 0 if zero else None, True)]
                    start = (count - 1) * width if df and count else 0
                    regs = {"ecx": 0x5A5A0000 | count, "esi": start, "edi": start,
                            "eax": 0xA1B2C300 if kind == "scase" else (0xA5A5A5A5 if kind == "scasne" else 0xC3B4A596)}
                    name = f"rep_{kind}{WIDTH_SUFFIX[width]}_{count}{'_back' if df else ''}"
                    cases.append(Case(name, "string", string_code(rep, op, width), regs=regs, segs=segs,
                                      regions=regions, flags=CLEAR | (DF if df else 0)))
        # Without REP: one iteration each, forwards and backwards.
        for op in STRING_OPS:
            for df in (False, True):
                regions = [(src_l, 0x20, None, True), (dst_l, 0x20, None, True)]
                cases.append(Case(f"one_{op}{WIDTH_SUFFIX[width]}{'_back' if df else ''}", "string",
                                  string_code([], op, width), regs={"esi": 0x10, "edi": 0x10}, segs=segs,
                                  regions=regions, flags=CLEAR | (DF if df else 0)))
    # REPE/REPNE ended by the data in the pieces after the first, or at their edges.
    for at in (4095, 4096, 4097, 8192):
        for name, prefix, op, width, src_fill, dst_fill, hit, eax in (
                ("repe_cmpsb", 0xF3, "cmps", 1, 0, 0, 0x01, 0),
                ("repe_scasw", 0xF3, "scas", 2, 0, 0, 0x01, 0xA1B20000),
                ("repne_scasb", 0xF2, "scas", 1, 0x11, 0x11, 0x22, 0xA1B2C322),
                ("repne_cmpsd", 0xF2, "cmps", 4, 0x11, 0x33, 0x11, 0)):
            n = (8193 * width + 7) & ~3
            regions = [(src_l, n, src_fill, True), (dst_l, n, dst_fill, True)]
            cases.append(Case(f"{name}_stop{at}", "string", string_code([prefix], op, width),
                              regs={"ecx": 8193, "esi": 0, "edi": 0, "eax": eax}, segs=segs, regions=regions,
                              patches=[(dst_l + at * width, bytes([hit]) * width)]))
    # The count in ECX (67h) or CX with ECX's high half set.
    for name, prefixes, width, ecx in (("a32_rep_movsb_4097", [0x67, 0xF3], 1, 4097),
                                       ("a32_rep_movsd_8193", [0x67, 0xF3], 4, 8193),
                                       ("a32_rep_stosw_4096", [0xF3, 0x67], 2, 4096),
                                       ("a16_rep_movsb_ecxhigh", [0xF3], 1, 0xABCD1001)):
        n = ((ecx & 0xFFFF) * width + 7) & ~3
        op = "stos" if "stos" in name else "movs"
        cases.append(Case(name, "string", string_code(prefixes, op, width),
                          regs={"ecx": ecx, "esi": 0, "edi": 0}, segs=segs,
                          regions=[(src_l, n, None, True), (dst_l, n, None, True)]))
    return cases


SEG_PREFIX = {"es": 0x26, "cs": 0x2E, "ss": 0x36, "ds": 0x3E, "fs": 0x64, "gs": 0x65}
SEG_LAYOUT = {"ds": 0x000, "es": 0x100, "fs": 0x200, "gs": 0x300, "ss": 0x400}
SEG_REGIONS = tuple((base * 16 + 0x100, 0x40, None, True) for base in SEG_LAYOUT.values())


def string_overrides() -> List[Case]:
    """Every segment override on every string instruction: on the source
    of MOVS, CMPS and LODS; STOS and SCAS have none (ES:DI) and ignore it.
    The five data segments are apart, CS is the program's (SI=110h: its
    table of hex digits)."""
    cases = []
    regs = {"ecx": 0x13570003, "esi": 0x0110, "edi": 0x0120, "esp": 0x0800}
    for op, width in (("movs", 1), ("movs", 4), ("cmps", 2), ("lods", 1), ("lods", 4), ("stos", 1), ("scas", 1)):
        rep = 0xF2 if op == "scas" else 0xF3
        for seg, prefix in SEG_PREFIX.items():
            orders = (("so", [prefix, rep]), ("rs", [rep, prefix])) if width == 1 and op in ("movs", "lods") or \
                op == "cmps" else (("rs", [rep, prefix]),)
            for oname, prefixes in orders:
                cases.append(Case(f"seg_{seg}_{oname}_{op}{WIDTH_SUFFIX[width]}", "string-seg",
                                  string_code(prefixes, op, width), regs=regs, segs=dict(SEG_LAYOUT),
                                  regions=SEG_REGIONS))
    return cases


def permutations(items):
    if len(items) <= 1:
        yield list(items)
        return
    for i, first in enumerate(items):
        for rest in permutations(items[:i] + items[i + 1:]):
            yield [first] + rest


def prefix_orders() -> List[Case]:
    """Each order of the prefixes on one string instruction."""
    cases = []
    regs = {"ecx": 0x00000003, "esi": 0x00000110, "edi": 0x00000120, "esp": 0x0800}
    for op, prefixes in (("movs", [0xF3, 0x64, 0x66, 0x67]), ("cmps", [0xF2, 0x65, 0x66, 0x67]),
                         ("scas", [0xF3, 0x26, 0x67]), ("lods", [0xF3, 0x2E, 0x66]),
                         ("cmps", [0xF3, 0xF2, 0x36]), ("stos", [0x26, 0xF3, 0x66])):
        for order in permutations(prefixes):
            name = "pfx_" + "_".join(f"{p:02x}" for p in order) + f"_{op}b"
            cases.append(Case(name, "string-prefix", b(*(order + [STRING_OPS[op]])), regs=regs,
                              segs=dict(SEG_LAYOUT), regions=SEG_REGIONS))
    return cases


# ---- x87 on a 386 without a coprocessor (CR0.EM set) ------------------------------

def x87() -> List[Case]:
    """CR0.EM set, as a BIOS leaves it on a 386 without a coprocessor: each
    x87 opcode is #NM (interrupt 7); WAIT (CR0.MP clear) runs on."""
    return [Case(name, "x87", b(*code)) for name, code in (
        ("x87_fninit", [0xDB, 0xE3]), ("x87_fld1", [0xD9, 0xE8]), ("x87_faddp", [0xDE, 0xC1]),
        ("x87_fnstsw_ax", [0xDF, 0xE0]), ("x87_fld_mem", [0xD9, 0x06, 0x10, 0x00]),
        ("x87_fild_66", [0x66, 0xDB, 0x06, 0x10, 0x00]), ("x87_fwait", [0x9B]))]


# ---- what a 386 does not have ------------------------------------------------------

def not_386() -> List[Case]:
    later = "386 manual: no such instruction on a 386 ({}): #UD, interrupt 6"
    table = (("cpuid", [0x0F, 0xA2], "CPUID, a later processor's", True),
             ("cmpxchg8_reg", [0x0F, 0xB0, 0xD8], "CMPXCHG came with the 486", True),
             ("cmpxchg16_reg", [0x0F, 0xB1, 0xD8], "CMPXCHG came with the 486", True),
             ("xadd16_reg", [0x0F, 0xC1, 0xD8], "XADD came with the 486", True),
             ("bswap32", [0x66, 0x0F, 0xC8], "BSWAP came with the 486", True),
             ("invd", [0x0F, 0x08], "INVD came with the 486", True),
             ("wbinvd", [0x0F, 0x09], "WBINVD came with the 486", True),
             ("invlpg", [0x0F, 0x01, 0x3E, 0x10, 0x00], "INVLPG came with the 486", True),
             ("cmpxchg8b", [0x0F, 0xC7, 0x0E, 0x10, 0x00], "CMPXCHG8B came with the Pentium", True),
             ("rdtsc", [0x0F, 0x31], "RDTSC came with the Pentium", False),
             ("rdmsr_1b", [0x0F, 0x32], "RDMSR came with the Pentium", True),
             ("cmovz16", [0x0F, 0x44, 0xC3], "CMOVcc came with the Pentium Pro", True),
             ("mov_eax_cr4", [0x0F, 0x20, 0xE0], "CR4 came with the Pentium", True))
    cases = []
    for name, code, why, on_qemu in table:
        regs = {"ecx": 0x0000001B} if name == "rdmsr_1b" else {}
        # RDTSC's answer on QEMU changes from run to run: not run there.
        cases.append(Case(name, "not386", b(*code), regs=regs, qemu=on_qemu,
                          x386=Fault386(0x06, later.format(why))))
    cases.append(Case("ud2", "not386", b(0x0F, 0x0B)))
    return cases


# ---- division and multiplication --------------------------------------------------

def divisions() -> List[Case]:
    de = "386 manual: a quotient too large for the destination is #DE, interrupt 0"
    mask = DEFAULT_MASK & ~ARITH
    cases = [
        Case("div8_zero", "div", "divb %bl", regs={"ebx": 0}, mask=mask),
        Case("div16_zero", "div", "divw %bx", regs={"ebx": 0}, mask=mask),
        Case("div32_zero", "div", "divl %ebx", regs={"ebx": 0}, mask=mask),
        Case("div8_overflow", "div", "divb %bl", regs={"eax": 0x1000, "ebx": 0x10}, mask=mask),
        Case("div16_overflow", "div", "divw %bx", regs={"eax": 0, "edx": 0x10, "ebx": 0x10}, mask=mask),
        Case("idiv8_min", "div", "idivb %bl", regs={"eax": 0x8000, "ebx": 0xFF}, mask=mask),
        Case("idiv8_m128", "div", "idivb %bl", regs={"eax": 0xFF80, "ebx": 0xFF}, mask=mask),
        Case("idiv8_m127", "div", "idivb %bl", regs={"eax": 0xFF81, "ebx": 0xFF}, mask=mask),
        Case("idiv16_m32768", "div", "idivw %bx", regs={"eax": 0x8000, "edx": 0xFFFF, "ebx": 0xFFFF}, mask=mask),
        Case("idiv32_m2p31", "div", "idivl %ebx", regs={"eax": 0x80000000, "edx": 0xFFFFFFFF, "ebx": 0xFFFFFFFF},
             mask=mask),
        # The most negative dividend by -1: QEMU 7.2 dies of SIGFPE here.
        Case("idiv16_min", "div", "idivw %bx", regs={"eax": 0, "edx": 0x8000, "ebx": 0xFFFF}, mask=mask,
             qemu=False, x386=Fault386(0x00, de)),
        Case("idiv32_min", "div", "idivl %ebx", regs={"eax": 0, "edx": 0x80000000, "ebx": 0xFFFFFFFF}, mask=mask,
             qemu=False, x386=Fault386(0x00, de)),
        Case("idiv16_mem_min", "div", "idivw 0x10", regs={"eax": 0, "edx": 0x8000}, mask=mask,
             patches=[(0x10, le(-1, 2))], qemu=False, x386=Fault386(0x00, de)),
        Case("idiv32_mem_min", "div", "idivl 0x10", regs={"eax": 0, "edx": 0x80000000}, mask=mask,
             patches=[(0x10, le(-1, 4))], qemu=False, x386=Fault386(0x00, de)),
        Case("div8", "div", "divb %bl", regs={"eax": 1000, "ebx": 7}, mask=mask),
        Case("div16", "div", "divw %bx", regs={"eax": 0x4567, "edx": 0x0123, "ebx": 0x1234}, mask=mask),
        Case("div32", "div", "divl %ebx", regs={"eax": 0x89ABCDEF, "edx": 0x01234567, "ebx": 0x12345678}, mask=mask),
        Case("idiv8_neg", "div", "idivb %bl", regs={"eax": (-100) & 0xFFFF, "ebx": 7}, mask=mask),
        Case("idiv16_neg", "div", "idivw %bx", regs={"eax": 0x4567, "edx": 0xFFF0, "ebx": 0x1234}, mask=mask),
        Case("idiv32_neg", "div", "idivl %ebx", regs={"eax": (-1000) & 0xFFFFFFFF, "edx": 0xFFFFFFFF, "ebx": 7},
             mask=mask),
    ]
    mmask = DEFAULT_MASK & ~(SF | ZF | AF | PF)
    for name, code, regs in (("mul8", "mulb %bl", {"eax": 0x40, "ebx": 0x04}),
                             ("mul8_small", "mulb %bl", {"eax": 0x10, "ebx": 0x04}),
                             ("mul16", "mulw %bx", {"eax": 0x8000, "ebx": 0x0002}),
                             ("mul32", "mull %ebx", {"eax": 0x80000000, "ebx": 0x00000003}),
                             ("imul8", "imulb %bl", {"eax": 0x80, "ebx": 0xFF}),
                             ("imul16_3op", "imulw $-3, %bx, %ax", {"ebx": 0x4000}),
                             ("imul32_2op", "imull %ebx, %eax", {"eax": 0x10000, "ebx": 0x10000}),
                             ("imul32_small", "imull %ebx, %eax", {"eax": 0xFFFFFFFF, "ebx": 0x7FFFFFFF})):
        cases.append(Case(name, "mul", code, regs=regs, mask=mmask))
    return cases


def baseline() -> List[Case]:
    """The capture itself: nothing changed, and the checksum of the start
    memory as the model computes it."""
    return [Case("nop", "base", "nop"),
            Case("nop_flags", "base", "nop", flags=0x0CD7),
            Case("nop_segments", "base", "nop", segs=dict(SEG_LAYOUT), regions=SEG_REGIONS)]


# Cases known to differ, by the reason: what vcprobe --com does where a 386
# does otherwise ({REASON: """NAME NAME ..."""}). None does today; a new
# difference found goes here with its reason until it is mended.
KNOWN = {
}
EXPECTED_DIFFERENT = {name: reason for reason, names in KNOWN.items() for name in names.split()}


def programs() -> List[Tuple[str, List[Case]]]:
    groups = (("BASE", baseline() + interrupts() + locks() + flags_cases() + limits() + bounds() + straddles()
               + self_overwrites() + x87() + not_386() + divisions() + loops() + enters()),
              ("SHIFT", shifts() + double_shifts()),
              ("BCD", bcd() + bit_tests()),
              ("STRING", rep_pairs() + strings() + string_overrides() + prefix_orders()))
    out = []
    for name, cases in groups:
        per = 320
        for i in range(0, len(cases), per):
            out.append((f"{name}{i // per + 1}", cases[i:i + per]))
    return out
