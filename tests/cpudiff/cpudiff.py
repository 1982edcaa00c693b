"""The CPU differential: small .COM programs that each run a table of
instruction sequences from a known start state and print, one line a case,
what the CPU left. They run under the QEMU loader (tests/qemu, QEMU's TCG
with SeaBIOS) and under `vcprobe --com`, and the lines are compared.

The table is cases.py: one Case a sequence, grouped by class (shifts, BCD,
bit tests, strings, faults ...). Each case gives its start state (the
general registers, EFLAGS, the segment registers relative to the scratch
segment S = CS+1000h, the memory regions and the bytes patched into them), the flags the
386 defines for it (the others are masked) and the registers it leaves
undefined. The expected line is QEMU's, except where QEMU is not a 386:
there the case carries the 386's answer (Expect, Fault386) typed by hand
with its source, and a case QEMU cannot run at all (it dies of SIGFPE on
IDIV of the most negative dividend by -1) is not run there.

A case's line:

    NAME a=EAX c=ECX d=EDX b=EBX sp=ESP bp=EBP si=ESI di=EDI f=EFLAGS m=SUM
         s=DS,ES,SS,FS,GS x=EVENTS

in hex, the registers as the sequence left them ("?" where the 386 leaves
the value undefined), EFLAGS with the case's mask applied, SUM a checksum
of the memory regions the case declares, the segment registers minus CS,
and EVENTS the interrupts and exceptions the program's own handlers saw
("-": none), each VV@CCCC:IIII/FFFF: the vector, the pushed CS minus CS,
the pushed IP (from the sequence's first byte when CS is the program's),
the pushed FLAGS masked. A fault handler skips the rest of the sequence; a
trap's handler (INT 3, INTO, INT n) returns.

The programs read no byte of their PSP; the scratch memory is the 64 KB
segments from CS+1000h on. Cases run with IF clear, and the handlers of the
exception vectors 8-0Dh (the IRQ vectors) are installed only while a case
runs.

Under vcprobe a run that ends on an exception or an interrupt it does not
serve gives the case that was running the line "NAME stopped: MESSAGE";
the program then runs again from the next case (each program has a byte a
case, patched in its image, that says whether the case runs).

qemu.txt holds QEMU's lines, made by this script and checked in: the QEMU
test (test_qemu.py) checks that QEMU still prints them; the host test
(test_host.py) compares `vcprobe --com` with them and with the 386's
answers, and needs no QEMU. A case listed in cases.EXPECTED_DIFFERENT is
known to differ today, with the reason; it must differ (a case on the list
that matches fails: "now matches; remove it from the known list"), every
other case must match.

By hand (from the source tree; the tools are found on PATH or through the
environment variables VCPROBE_BIN, VCPROBE_QLOADER, VCPROBE_QEMU,
VCPROBE_AS, VCPROBE_LD, VCPROBE_OBJCOPY; by default those of the build
folder "build" and of PATH):

    python3 tests/cpudiff/cpudiff.py host [--bin build/vcprobe] [-k GLOB]
        vcprobe --com against qemu.txt and the 386's answers: every
        difference, known or not, with QEMU's, the 386's and vcprobe's lines
    python3 tests/cpudiff/cpudiff.py qemu [-k GLOB]
        QEMU against qemu.txt
    python3 tests/cpudiff/cpudiff.py update
        runs QEMU and writes qemu.txt anew (after a change of the table)
    python3 tests/cpudiff/cpudiff.py build DIR
        writes the .COM programs and their sources to DIR

A new case goes into its class's builder in cases.py; then `update` (and
a look at QEMU's new lines: where QEMU is not a 386, the case types the
386's answer). A mend of the emulator: `host` (with -k for a class, e.g.
-k 'sar*'), and the cases it makes match leave cases.KNOWN.
"""
import argparse
import concurrent.futures
import dataclasses
import fnmatch
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from typing import Dict, List, Optional, Sequence, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
QEMU_LINES = os.path.join(HERE, "qemu.txt")
BUILD = os.path.join(HERE, "..", "..", "build")  # the default build folder, for runs by hand

# EFLAGS bits.
CF, PF, AF, ZF, SF, TF, IF, DF, OF = 0x1, 0x4, 0x10, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800
IOPL, NT, RF, VM, AC, ID = 0x3000, 0x4000, 0x10000, 0x20000, 0x40000, 0x200000
ARITH = CF | PF | AF | ZF | SF | OF
# Every bit a real-mode program can see but RF (which a fault's delivery
# may set): the status, control and system flags, and AC and ID, which a
# 386 does not have.
DEFAULT_MASK = 0xFFFEFFFF
START_FLAGS = 0x0002  # IF clear: no IRQ lands on a case's stack

REGS = ("eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi")
FIELDS = ("a", "c", "d", "b", "sp", "bp", "si", "di")  # the line's names of REGS
SEGS = ("ds", "es", "ss", "fs", "gs")
DEFAULT_REGS = {"eax": 0xA1B2C3D4, "ecx": 0x13572468, "edx": 0x2468ACE0, "ebx": 0x0F1E2D3C,
                "esp": 0x00000800, "ebp": 0x00000100, "esi": 0x00000040, "edi": 0x00000200}

SCRATCH = 0x1000      # the scratch segment S, relative to CS; L below is linear from S:0000
MEMORY = 0x20100      # the scratch bytes the model knows: S:0000 up to the straddle cases' bytes
DEFAULT_REGIONS = ((0x0000, 0x400, None, True),   # data, checksummed
                   (0x0400, 0x400, None, False))  # the stack below SP=800h, not checksummed
PATTERN_K, PATTERN_C = 0x9E3779B1, 0x7F4A7C15     # the dword at L: L*K + C
SUM_START, SUM_PRIME = 0x811C9DC5, 0x01000193    # over each checksummed region's dwords

OPT_NO_IRQ_HOOKS = 0x0001
IMAGE_MAX_BYTES = 0xC000  # code and data of one program; its stack is above
ENABLE_MARKER = b"CDIFFEN!"
CS_DATA = 0x110           # the hex digit table: fixed bytes a CS: override reads

# The vectors the program's handlers hold for the whole run (0-7 but 2, and
# two of its own) and, while a case runs, 8-0Dh. Faults (0, 5-0Dh) skip the
# rest of the sequence; traps return after the instruction.
FAULT_VECTORS = (0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D)
TRAP_VECTORS = (0x01, 0x03, 0x04, 0x60)
RUN_VECTORS = (0x00, 0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x60, 0x61)
CASE_VECTORS = (0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D)


@dataclasses.dataclass
class Expect:
    """The 386's answer where QEMU's is not: the case's line with these
    fields replaced (a, c, ... as the line names them: values, or for m the
    bytes written as [(L, bytes)], applied to the start memory), based on
    QEMU's line or, with base="start", on the start state (no QEMU line:
    the case does not run there). source: where the answer comes from."""
    source: str
    base: str = "qemu"
    fields: Dict[str, object] = dataclasses.field(default_factory=dict)
    writes: Sequence[Tuple[int, bytes]] = ()
    events: Optional[Sequence[Tuple[int, int, int, int]]] = None  # (vector, CS-CS, IP, FLAGS)


def Fault386(vector: int, source: str, at: int = 0, base: str = "start", **fields) -> Expect:
    """A fault of the first instruction: the state as it started, the
    vector's handler entered with the sequence's first CS:IP plus at and the
    start flags (filled in by line_386)."""
    return Expect(source, base, dict(fields), (), [(vector, 0, at, -1)])


@dataclasses.dataclass
class Case:
    name: str
    klass: str
    code: str                                # GNU as, AT&T syntax, 16-bit; falls into the capture
    regs: Dict[str, int] = dataclasses.field(default_factory=dict)
    flags: int = START_FLAGS
    mask: int = DEFAULT_MASK                 # EFLAGS bits the 386 defines here
    segs: Dict[str, int] = dataclasses.field(default_factory=dict)  # relative to S; "cs": the program's
    hide: Tuple[str, ...] = ()               # fields left undefined: register fields, "m"
    regions: Optional[Sequence[Tuple[int, int, Optional[int], bool]]] = None  # (L, bytes, fill or None, summed)
    patches: Sequence[Tuple[int, bytes]] = ()
    far: Optional[Tuple[int, int]] = None    # the sequence jumps to S+seg:off, (seg, off)
    hook: Optional[Tuple[int, str]] = None   # (vector, handler label) installed for the case
    irq_hooks: bool = True
    qemu: bool = True                        # False: QEMU cannot run it (x386 has base "start")
    x386: Optional[Expect] = None

    def start_regs(self) -> Dict[str, int]:
        r = dict(DEFAULT_REGS)
        r.update(self.regs)
        return r

    def start_segs(self) -> Dict[str, int]:
        s = {n: 0 for n in SEGS}
        s.update(self.segs)
        return {n: (-SCRATCH if v == "cs" else v) for n, v in s.items()}

    def region_list(self):
        return DEFAULT_REGIONS if self.regions is None else self.regions


# ---- the memory model: the start memory and checksums, as the program makes them

def start_memory(case: Case) -> bytearray:
    mem = bytearray(MEMORY)
    for start, length, fill, _ in case.region_list():
        for i in range(0, length, 4):
            v = (fill * 0x01010101) if fill is not None else ((start + i) * PATTERN_K + PATTERN_C)
            mem[start + i:start + i + 4] = struct.pack("<I", v & 0xFFFFFFFF)
    for at, data in case.patches:
        mem[at:at + len(data)] = data
    return mem


def checksum(case: Case, mem: bytearray) -> int:
    h = SUM_START
    for start, length, _, summed in case.region_list():
        if summed:
            for i in range(0, length, 4):
                h = ((h ^ struct.unpack_from("<I", mem, start + i)[0]) * SUM_PRIME) & 0xFFFFFFFF
    return h


# ---- lines

def parse_line(line: str) -> Tuple[str, Dict[str, str]]:
    name, *rest = line.split(" ")
    return name, dict(f.split("=", 1) for f in rest if "=" in f)


def format_line(name: str, fields: Dict[str, str]) -> str:
    order = FIELDS + ("f", "m", "s", "x")
    return " ".join([name] + [f"{k}={fields[k]}" for k in order])


def event_text(vector: int, cs: int, ip: int, flags: int) -> str:
    return f"{vector:02X}@{cs & 0xFFFF:04X}:{ip & 0xFFFF:04X}/{flags & 0xFFFF:04X}"


def start_fields(case: Case) -> Dict[str, str]:
    """The line of a case whose sequence changed nothing."""
    r = case.start_regs()
    f = {fld: ("?" if fld in case.hide else f"{r[reg]:08X}") for fld, reg in zip(FIELDS, REGS)}
    f["f"] = f"{case.flags & case.mask:08X}"
    f["m"] = "?" if "m" in case.hide else f"{checksum(case, start_memory(case)):08X}"
    s = case.start_segs()
    f["s"] = ",".join(f"{(s[n] + SCRATCH) & 0xFFFF:04X}" for n in SEGS)
    f["x"] = "-"
    return f


def line_386(case: Case, qemu_line: Optional[str]) -> Optional[str]:
    """The line a 386 prints: QEMU's, or the case's own answer."""
    x = case.x386
    if x is None:
        return qemu_line
    if x.base == "start":
        fields = start_fields(case)
    else:
        if qemu_line is None:
            return None
        fields = parse_line(qemu_line)[1]
    if x.events is not None:
        fields["x"] = ",".join(event_text(v, cs, ip, (case.flags if fl < 0 else fl) & case.mask)
                               for v, cs, ip, fl in x.events) or "-"
    if x.writes:
        mem = start_memory(case)
        for at, data in x.writes:
            mem[at:at + len(data)] = data
        fields["m"] = f"{checksum(case, mem):08X}"
    for k, v in x.fields.items():
        if k == "f":
            v = v & case.mask
        fields[k] = v if isinstance(v, str) else (f"{v:08X}" if k in FIELDS + ("f", "m") else f"{v:04X}")
    return format_line(case.name, fields)


# ---- the programs

def _runtime() -> str:
    """What every program has besides its cases: start, handlers,
    the case runner, the capture, the checksum and the output."""
    hexpairs = "".join(f"{i:02X}" for i in range(256))
    run_vectors = "\n".join(f"    movw $h{v:02x}, %es:{4 * v}\n    movw %cs, %es:{4 * v + 2}" for v in RUN_VECTORS)
    handlers = []
    for v in sorted(set(RUN_VECTORS + CASE_VECTORS)):
        kind = ("h_fault" if v in FAULT_VECTORS else "h_trap1" if v == 1 else "h_61" if v == 0x61
                else "h_trap")
        handlers.append(f"h{v:02x}: movb ${v}, %cs:h_vec\n    jmp {kind}")
    save_case_vectors = "\n".join(
        f"    movl %es:{4 * v}, %eax\n    movl %eax, saved_vectors+{4 * i}\n"
        f"    movw $h{v:02x}, %es:{4 * v}\n    movw %cs, %es:{4 * v + 2}" for i, v in enumerate(CASE_VECTORS))
    restore_case_vectors = "\n".join(
        f"    movl saved_vectors+{4 * i}, %eax\n    movl %eax, %es:{4 * v}" for i, v in enumerate(CASE_VECTORS))
    load_regs = "\n".join(f"    movl %cs:st_{r}, %{r}" for r in REGS if r != "esp")
    save_regs = "\n".join(f"    movl %{r}, %cs:r_{r}" for r in REGS if r != "esp")
    save_segs = "\n".join(f"    movw %{s}, %cs:r_{s}" for s in ("ds", "es", "fs", "gs"))
    put_regs = "\n".join(
        f"    movw $lbl_{f}, %si\n    call put_str\n    testw ${1 << i}, st_hide\n    jnz 1f\n"
        f"    movl r_{r}, %eax\n    call put_hex32\n    jmp 2f\n1:  call put_unknown\n2:"
        for i, (f, r) in enumerate(zip(FIELDS, REGS)))
    put_segs = "\n".join(
        f"    movw r_{s}, %ax\n    subw main_ss, %ax\n    call put_hex16"
        + ("" if s == "gs" else "\n    call put_comma")
        for s in SEGS)
    labels = "\n".join(f'lbl_{f}: .byte {len(f) + 2}\n    .ascii " {f}="' for f in FIELDS + ("f", "m", "s", "x"))
    return f"""
    .code16
    .text
    .globl _start
_start:
    jmp main
    .org 4
farret: .word after, 0              # CS:after, for sequences in other segments: ljmp *%fs:0x104
    .org {CS_DATA - 0x100}
hextab: .ascii "{hexpairs}"

main:
    cld
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, farret+2
    movw %ax, main_ss
    addw ${SCRATCH}, %ax
    movw %ax, scratch
    xorw %ax, %ax
    movw %ax, %es
    cli
{run_vectors}
    sti
    movw %cs, %ax
    movw %ax, %es
    xorw %bx, %bx
1:  cmpw $CASE_COUNT, %bx
    jae 3f
    cmpb $0, enable(%bx)
    je 2f
    movw %bx, %di
    addw %di, %di
    movw case_table(%di), %si
    pushw %bx
    call run_case
    popw %bx
2:  incw %bx
    jmp 1b
3:  movw $0x4C00, %ax
    int $0x21

# ---- the handlers: each notes the vector, CS, IP and FLAGS it was entered
# with (four at most a case, and their count); a fault's returns to the
# capture, a trap's after the instruction. Nothing is pushed but the CPU's
# frame: the case's stack holds what a 386 leaves there.
{chr(10).join(handlers)}

.macro RECORD
    movw %bp, %cs:h_bp
    movw %ax, %cs:h_ax
    movw %bx, %cs:h_bx
    movw %sp, %bp
    movw %cs:ev_count, %bx
    cmpw $4, %bx
    jae 1f
    addw %bx, %bx
    addw %bx, %bx
    addw %bx, %bx
    movb %cs:h_vec, %al
    movb %al, %cs:ev_log(%bx)
    movw 0(%bp), %ax
    movw %ax, %cs:ev_log+2(%bx)
    movw 2(%bp), %ax
    movw %ax, %cs:ev_log+4(%bx)
    movw 4(%bp), %ax
    movw %ax, %cs:ev_log+6(%bx)
1:  incw %cs:ev_count
.endm
.macro RESTORE
    movw %cs:h_bx, %bx
    movw %cs:h_ax, %ax
    movw %cs:h_bp, %bp
.endm

h_fault:
    RECORD
    movw $after, 0(%bp)
    movw %cs, 2(%bp)
    RESTORE
    iret
h_trap:
    RECORD
    RESTORE
    iret
h_trap1:                            # single step: once
    RECORD
    andw $0xFEFF, 4(%bp)
    RESTORE
    iret
h_61:                               # answers AX=6161h and CF set
    RECORD
    orw $1, 4(%bp)
    movw $0x6161, %cs:h_ax
    RESTORE
    iret
h_chain:                            # notes the call, then the vector as it was
    movw %ax, %cs:h_ax
    movb %cs:hook_vec, %al
    movb %al, %cs:h_vec
    movw %cs:h_ax, %ax
    RECORD
    RESTORE
    ljmp *%cs:old_hook

# ---- one case: SI its descriptor
run_case:
    movw %si, cur_desc
    movw $st_block, %di
    movw $DESC_BYTES, %cx
1:  movb (%si), %al
    movb %al, (%di)
    incw %si
    incw %di
    decw %cx
    jnz 1b
    movw $st_ds, %si
    movw $5, %cx                    # ds es ss fs gs
    movw main_ss, %ax
1:  addw %ax, (%si)
    addw $2, %si
    decw %cx
    jnz 1b
    addw %ax, st_far_seg
    movw $0, ev_count
    movw st_regions, %si
    call init_regions
    movw st_patches, %si
    call apply_patches
    xorw %ax, %ax
    movw %ax, %es
    cli
    movw st_hook, %bx
    testw %bx, %bx
    jz 1f
    movb %bl, hook_vec
    addw %bx, %bx
    addw %bx, %bx
    movl %es:(%bx), %eax
    movl %eax, old_hook
    movw st_hook_handler, %ax
    movw %ax, %es:(%bx)
    movw %cs, %es:2(%bx)
1:  testw ${OPT_NO_IRQ_HOOKS}, st_opts
    jnz 2f
{save_case_vectors}
2:  movl %esp, main_esp
    pushl st_eflags
    movw st_es, %es
    movw st_fs, %fs
    movw st_gs, %gs
    movw st_ds, %ds
    popfl
    movw %cs:st_ss, %ss
    movl %cs:st_esp, %esp
{load_regs}
    jmp *%cs:st_seq

after:
    movl %esp, %cs:r_esp
    movw %ss, %cs:r_ss
    movw %cs:main_ss, %ss
    movl %cs:main_esp, %esp
    pushfl
    popl %cs:r_eflags
{save_regs}
{save_segs}
    pushl $0x0002
    popfl
    movw %cs, %ax
    movw %ax, %ds
    xorw %ax, %ax
    movw %ax, %es
    testw ${OPT_NO_IRQ_HOOKS}, st_opts
    jnz 1f
{restore_case_vectors}
1:  movw st_hook, %bx
    testw %bx, %bx
    jz 1f
    addw %bx, %bx
    addw %bx, %bx
    movl old_hook, %eax
    movl %eax, %es:(%bx)
1:  movw %cs, %ax
    movw %ax, %es
    xorw %ax, %ax
    movw %ax, %fs
    movw %ax, %gs
    sti
    call put_case
    ret

# Regions at SI: a count, then each: segment (from S), offset, dwords,
# kind (0 pattern, 1 fill), first value, summed.
init_regions:
    movw (%si), %dx
    addw $2, %si
1:  testw %dx, %dx
    jz 4f
    movw (%si), %ax
    addw scratch, %ax
    movw %ax, %es
    movw 2(%si), %di
    movw 4(%si), %cx
    movl 8(%si), %eax
    movw 6(%si), %bx
2:  movl %eax, %es:(%di)
    testw %bx, %bx
    jnz 3f
    addl ${(4 * PATTERN_K) & 0xFFFFFFFF}, %eax
3:  addw $4, %di
    decw %cx
    jnz 2b
    addw $14, %si
    decw %dx
    jmp 1b
4:  movw %cs, %ax
    movw %ax, %es
    ret

# Patches at SI: a count, then each: segment (from S), offset, bytes, data.
apply_patches:
    movw (%si), %dx
    addw $2, %si
1:  testw %dx, %dx
    jz 3f
    movw (%si), %ax
    addw scratch, %ax
    movw %ax, %es
    movw 2(%si), %di
    movw 4(%si), %cx
    movw 6(%si), %bx
2:  movb (%bx), %al
    movb %al, %es:(%di)
    incw %bx
    incw %di
    decw %cx
    jnz 2b
    addw $8, %si
    decw %dx
    jmp 1b
3:  movw %cs, %ax
    movw %ax, %es
    ret

# EDX: the checksum of the summed regions of the case.
checksum:
    movl ${SUM_START}, %edx
    movw st_regions, %si
    movw (%si), %bp
    addw $2, %si
1:  testw %bp, %bp
    jz 4f
    cmpw $0, 12(%si)
    je 3f
    movw (%si), %ax
    addw scratch, %ax
    movw %ax, %es
    movw 2(%si), %di
    movw 4(%si), %cx
2:  xorl %es:(%di), %edx
    imull ${SUM_PRIME}, %edx, %edx
    addw $4, %di
    decw %cx
    jnz 2b
3:  addw $14, %si
    decw %bp
    jmp 1b
4:  movw %cs, %ax
    movw %ax, %es
    ret

# ---- the line
put_case:
    call checksum
    movl %edx, r_sum
    movw $line, %di
    movw st_name, %si
    call put_str
{put_regs}
    movw $lbl_f, %si
    call put_str
    movl r_eflags, %eax
    andl st_mask, %eax
    call put_hex32
    movw $lbl_m, %si
    call put_str
    testw $0x100, st_hide
    jnz 1f
    movl r_sum, %eax
    call put_hex32
    jmp 2f
1:  call put_unknown
2:  movw $lbl_s, %si
    call put_str
{put_segs}
    movw $lbl_x, %si
    call put_str
    call put_events
    movw $0x0A0D, (%di)
    addw $2, %di
    movw %di, %cx
    subw $line, %cx
    movw $line, %dx
    movw $1, %bx
    movb $0x40, %ah
    int $0x21
    ret

put_events:
    movw ev_count, %cx
    testw %cx, %cx
    jnz 1f
    movb $'-', (%di)
    incw %di
    ret
1:  xorw %bx, %bx
2:  movb ev_log(%bx), %al
    call put_hex8
    movb $'@', (%di)
    incw %di
    movw ev_log+4(%bx), %ax
    subw main_ss, %ax
    pushw %ax
    call put_hex16
    movb $':', (%di)
    incw %di
    movw ev_log+2(%bx), %ax
    popw %dx
    testw %dx, %dx
    jnz 3f
    subw st_seq, %ax
3:  call put_hex16
    movb $'/', (%di)
    incw %di
    movw ev_log+6(%bx), %ax
    andw st_mask, %ax
    call put_hex16
    addw $8, %bx
    cmpw $32, %bx
    je 4f
    decw %cx
    jz 5f
    movb $',', (%di)
    incw %di
    jmp 2b
4:  cmpw $4, ev_count
    je 5f
    movb $'+', (%di)
    incw %di
    movw ev_count, %ax
    call put_hex16
5:  ret

# The length-prefixed text at SI to DI.
put_str:
    movb (%si), %cl
    xorb %ch, %ch
    incw %si
1:  movb (%si), %al
    movb %al, (%di)
    incw %si
    incw %di
    decw %cx
    jnz 1b
    ret

put_unknown:
    movb $'?', (%di)
    incw %di
    ret

put_comma:
    movb $',', (%di)
    incw %di
    ret

# EAX, AX and AL in hex at DI, by the digit table (no shift or rotate).
put_hex32:
    movl %eax, hexbuf
    movb hexbuf+3, %al
    call put_hex8
    movb hexbuf+2, %al
    call put_hex8
    movb hexbuf+1, %al
    call put_hex8
    movb hexbuf, %al
    jmp put_hex8
put_hex16:
    movw %ax, hexbuf
    movb hexbuf+1, %al
    call put_hex8
    movb hexbuf, %al
put_hex8:
    pushw %bx
    movb %al, %bl
    xorb %bh, %bh
    addw %bx, %bx
    movw hextab(%bx), %ax
    movw %ax, (%di)
    addw $2, %di
    popw %bx
    ret

{labels}

    .balign 4
main_esp: .long 0
main_ss: .word 0
scratch: .word 0
cur_desc: .word 0
hook_vec: .word 0
old_hook: .long 0
saved_vectors: .fill {4 * len(CASE_VECTORS)}, 1, 0
h_ax: .word 0
h_bx: .word 0
h_bp: .word 0
h_vec: .word 0
ev_count: .word 0
ev_log: .fill 32, 1, 0
hexbuf: .long 0
r_eflags: .long 0
r_sum: .long 0
r_esp: .long 0
{chr(10).join(f"r_{r}: .long 0" for r in REGS if r != "esp")}
{chr(10).join(f"r_{s}: .word 0" for s in ("ds", "es", "ss", "fs", "gs"))}
# The descriptor of the case that runs, as the table holds it.
    .balign 4
st_block:
st_seq: .word 0
st_name: .word 0
{chr(10).join(f"st_{r}: .long 0" for r in REGS)}
st_eflags: .long 0
st_ds: .word 0
st_es: .word 0
st_ss: .word 0
st_fs: .word 0
st_gs: .word 0
st_far_off: .word 0
st_far_seg: .word 0
st_far_pad: .word 0
st_mask: .long 0
st_hide: .word 0
st_regions: .word 0
st_patches: .word 0
st_hook: .word 0
st_hook_handler: .word 0
st_opts: .word 0
    .set DESC_BYTES, . - st_block
st_far = st_far_off
line: .fill 320, 1, 0
"""


def _words(*values: int) -> str:
    return ".word " + ", ".join(f"0x{v & 0xFFFF:04X}" for v in values)


def _case_asm(i: int, case: Case) -> str:
    r = case.start_regs()
    s = case.start_segs()
    hide = 0
    for n, f in enumerate(FIELDS):
        if f in case.hide:
            hide |= 1 << n
    if "m" in case.hide:
        hide |= 0x100
    opts = 0 if case.irq_hooks else OPT_NO_IRQ_HOOKS
    regions = case.region_list()
    reg_lines = []
    for start, length, fill, summed in regions:
        if start % 4 or length % 4 or not 0 < length <= 0xFFF0 or start + length > MEMORY:
            raise ValueError(f"case {case.name}: region {start:#x}+{length:#x} is not whole dwords "
                             "in the scratch memory")
        v = (fill * 0x01010101) if fill is not None else (start * PATTERN_K + PATTERN_C)
        reg_lines.append(f"    {_words(start >> 4, start & 15, length // 4, 0 if fill is None else 1)}\n"
                         f"    .long 0x{v & 0xFFFFFFFF:08X}\n    .word {1 if summed else 0}")
    patch_lines, patch_data = [], []
    for n, (at, data) in enumerate(case.patches):
        if at + len(data) > MEMORY or not data:
            raise ValueError(f"case {case.name}: patch at {at:#x} out of the scratch memory")
        patch_lines.append(f"    {_words(at >> 4, at & 15, len(data))}, c{i}_p{n}")
        patch_data.append(f"c{i}_p{n}: .byte " + ", ".join(f"0x{b:02X}" for b in data))
    far_seg, far_off = case.far if case.far else (0, 0)
    hook_vec, hook_handler = case.hook if case.hook else (0, "0")
    name = case.name.encode("ascii")
    seq = ("    ljmp *%cs:st_far\n" if case.far else "") + case.code.strip("\n") + "\n    jmp after"
    return f"""
    .balign 2
c{i}_desc:
    .word c{i}_seq, c{i}_name
    .long {", ".join(f"0x{r[n] & 0xFFFFFFFF:08X}" for n in REGS)}
    .long 0x{case.flags & 0xFFFFFFFF:08X}
    {_words(*(s[n] + SCRATCH for n in SEGS), far_off, far_seg + SCRATCH, 0)}
    .long 0x{case.mask & 0xFFFFFFFF:08X}
    .word {hide}, c{i}_regions, c{i}_patches, {hook_vec}, {hook_handler}, {opts}
c{i}_name: .byte {len(name)}
    .ascii "{case.name}"
c{i}_regions: .word {len(regions)}
{chr(10).join(reg_lines)}
c{i}_patches: .word {len(case.patches)}
{chr(10).join(patch_lines)}
{chr(10).join(patch_data)}
c{i}_seq:
{seq}
"""


def program_source(cases: Sequence[Case], extra: str = "") -> str:
    parts = [_runtime(), extra]
    for i, case in enumerate(cases):
        parts.append(_case_asm(i, case))
    parts.append("    .balign 2\ncase_table:\n" + "\n".join(f"    .word c{i}_desc" for i in range(len(cases))))
    parts.append(f"    .set CASE_COUNT, {len(cases)}\n"
                 f"    .ascii \"{ENABLE_MARKER.decode()}\"\n    .word {len(cases)}\n"
                 f"enable: .fill {len(cases)}, 1, 1\n")
    return "\n".join(parts)


@dataclasses.dataclass
class Program:
    """One .COM: its cases in order and its bytes, every case enabled."""
    name: str
    cases: List[Case]
    image: bytes

    def with_enabled(self, enabled: Sequence[bool]) -> bytes:
        at = self.image.rindex(ENABLE_MARKER) + len(ENABLE_MARKER)
        count = struct.unpack_from("<H", self.image, at)[0]
        assert count == len(self.cases) == len(enabled)
        flags = bytes(1 if e else 0 for e in enabled)
        return self.image[:at + 2] + flags + self.image[at + 2 + count:]


def _tool(name: str, default: str) -> str:
    return os.environ.get(name) or default


def assemble(name: str, source: str, work: str) -> bytes:
    src = os.path.join(work, name + ".S")
    obj = os.path.join(work, name + ".o")
    elf = os.path.join(work, name + ".elf")
    com = os.path.join(work, name + ".COM")
    with open(src, "w") as f:
        f.write(source)
    for command in ([_tool("VCPROBE_AS", "as"), "--32", "-o", obj, src],
                    [_tool("VCPROBE_LD", "ld"), "-m", "elf_i386", "-Ttext=0x100", "-e", "_start",
                     "--no-warn-rwx-segments", "-o", elf, obj],
                    [_tool("VCPROBE_OBJCOPY", "objcopy"), "-O", "binary", "-j", ".text", elf, com]):
        p = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if p.returncode:
            raise RuntimeError(f"{' '.join(command)} failed:\n{p.stdout[-4000:]}")
    with open(com, "rb") as f:
        image = f.read()
    if len(image) > IMAGE_MAX_BYTES:
        raise RuntimeError(f"{name}.COM has {len(image)} bytes, more than {IMAGE_MAX_BYTES}: split its cases")
    return image


def build(work: str, only: Optional[str] = None) -> List[Program]:
    """Every program of the table (or only the cases whose names match the
    glob only), assembled in work."""
    sys.path.insert(0, HERE)
    import cases as table
    programs = []
    for pname, pcases in table.programs():
        if only:
            pcases = [c for c in pcases if fnmatch.fnmatchcase(c.name, only)]
        if pcases:
            programs.append(Program(pname, pcases, assemble(pname, program_source(pcases, table.EXTRA_ASM), work)))
    return programs


def check_table() -> None:
    sys.path.insert(0, HERE)
    import cases as table
    names = [c.name for _, cs in table.programs() for c in cs]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        raise ValueError(f"case names used twice: {sorted(dup)}")
    unknown = set(table.EXPECTED_DIFFERENT) - set(names)
    if unknown:
        raise ValueError(f"EXPECTED_DIFFERENT names no case: {sorted(unknown)}")
    for _, cs in table.programs():
        for c in cs:
            if not c.qemu and (c.x386 is None or c.x386.base != "start"):
                raise ValueError(f"case {c.name}: not run on QEMU, so its answer must be typed (Expect base start)")


# ---- running

def _lines(stdout: bytes) -> Dict[str, str]:
    out = {}
    for raw in stdout.decode("latin-1").split("\r\n"):
        if raw:
            out[raw.split(" ", 1)[0]] = raw
    return out


def run_vcprobe(program: Program, vcprobe: str, work: str) -> Dict[str, str]:
    """Every case's line under vcprobe --com. A run that stops (vcprobe
    ends it on an exception or an interrupt it does not serve) gives the
    case that was running the line "NAME stopped: MESSAGE", and runs again
    from the next case."""
    enabled = [True] * len(program.cases)
    result: Dict[str, str] = {}
    path = os.path.join(work, program.name + ".run.COM")
    out = os.path.join(work, program.name + ".out")
    while any(enabled):
        with open(path, "wb") as f:
            f.write(program.with_enabled(enabled))
        p = subprocess.run([vcprobe, "--render", "plain", "--redirect", out, "--com", path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
        with open(out, "rb") as f:
            got = _lines(f.read())
        result.update(got)
        pending = [i for i, c in enumerate(program.cases) if enabled[i] and c.name not in got]
        for i, c in enumerate(program.cases):
            if c.name in got:
                enabled[i] = False
        if not pending:
            break
        message = p.stderr.decode("latin-1").strip().replace("\n", " ")
        prefix = "vcprobe: the program stopped: "
        message = message[len(prefix):] if message.startswith(prefix) else message
        first = program.cases[pending[0]]
        if p.returncode == 0:
            for i in pending:
                result[program.cases[i].name] = f"{program.cases[i].name} (no line: the program ended)"
            break
        if p.returncode != 3:
            raise RuntimeError(f"vcprobe --com {path}: exit {p.returncode}: {message}")
        result[first.name] = f"{first.name} stopped: {message}"
        enabled[pending[0]] = False
    return result


def run_qemu(programs: Sequence[Program], work: str) -> Dict[str, str]:
    """Every case's line under the QEMU loader (CR0.EM set, as on a 386
    without a coprocessor), the programs two at a time; cases that do not
    run there are left out."""
    sys.path.insert(0, os.path.join(HERE, "..", "qemu"))
    import qemurun
    os.environ.setdefault("VCPROBE_QLOADER", os.path.join(BUILD, "tests", "qemu", "QLOADER.IMG"))

    def one(program: Program) -> Dict[str, str]:
        path = os.path.join(work, program.name + ".qemu.COM")
        with open(path, "wb") as f:
            f.write(program.with_enabled([c.qemu for c in program.cases]))
        r = qemurun.run([qemurun.Case(program.name, "", fpu=False)], com=path, timeout_s=120)[program.name]
        if r.fault is not None or r.exit_code != 0:
            raise RuntimeError(f"{program.name} under QEMU: exit {r.exit_code}, fault {r.fault}")
        got = _lines(r.stdout)
        want = [c.name for c in program.cases if c.qemu]
        if list(got) != want:
            missing = [n for n in want if n not in got]
            raise RuntimeError(f"{program.name} under QEMU: lines missing or out of order: {missing[:10]}")
        return got

    result: Dict[str, str] = {}
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        for got in pool.map(one, programs):
            result.update(got)
    return result


def read_qemu_lines(path: str = QEMU_LINES) -> Dict[str, str]:
    lines = {}
    with open(path, encoding="ascii") as f:
        for raw in f:
            raw = raw.rstrip("\n")
            if raw and not raw.startswith("#"):
                lines[raw.split(" ", 1)[0]] = raw
    return lines


def write_qemu_lines(programs: Sequence[Program], lines: Dict[str, str], path: str = QEMU_LINES) -> None:
    with open(path, "w", encoding="ascii") as f:
        f.write("# QEMU's lines of the CPU differential (cpudiff.py update writes them; test_qemu.py checks them)\n")
        for p in programs:
            for c in p.cases:
                if c.name in lines:
                    f.write(lines[c.name] + "\n")


# ---- comparing

def differing_fields(a: str, b: str) -> List[str]:
    na, fa = parse_line(a)
    nb, fb = parse_line(b)
    if not fa or not fb:
        return ["line"]
    return [k for k in FIELDS + ("f", "m", "s", "x") if fa.get(k) != fb.get(k)]


@dataclasses.dataclass
class Outcome:
    case: Case
    qemu: Optional[str]
    expected: Optional[str]
    got: str
    known: Optional[str]  # the reason, for a case on the known list

    @property
    def matches(self) -> bool:
        return self.expected is not None and self.got == self.expected

    def report(self) -> str:
        c = self.case
        head = f"{c.name} [{c.klass}]"
        if self.known:
            head += f" known: {self.known}"
        lines = [head]
        lines.append(f"  qemu:    {self.qemu if self.qemu is not None else '(not run on QEMU)'}")
        if c.x386 is not None:
            lines.append(f"  386:     {self.expected}")
            lines.append(f"           ({c.x386.source})")
        lines.append(f"  vcprobe: {self.got}")
        if self.expected is not None and self.got != self.expected:
            lines.append(f"  differs in: {' '.join(differing_fields(self.expected, self.got))}")
        return "\n".join(lines)


def compare(programs: Sequence[Program], qemu_lines: Dict[str, str], got: Dict[str, str]) -> List[Outcome]:
    sys.path.insert(0, HERE)
    import cases as table
    outcomes = []
    for p in programs:
        for c in p.cases:
            q = qemu_lines.get(c.name) if c.qemu else None
            outcomes.append(Outcome(c, q, line_386(c, q), got[c.name], table.EXPECTED_DIFFERENT.get(c.name)))
    return outcomes


def host_problems(outcomes: Sequence[Outcome]) -> List[str]:
    """What fails the host test: a case that differs and is not known, a
    known one that matches, a case without an expected line."""
    problems = []
    for o in outcomes:
        if o.expected is None:
            problems.append(f"{o.case.name}: no QEMU line in qemu.txt (run cpudiff.py update)")
        elif o.known and o.matches:
            problems.append(f"{o.case.name}: now matches; remove it from the known list\n{o.report()}")
        elif not o.known and not o.matches:
            problems.append(f"{o.case.name}: differs\n{o.report()}")
    return problems


def cache_problems(programs: Sequence[Program], kept: Dict[str, str]) -> List[str]:
    """qemu.txt against the table: a line for each case QEMU runs, none for
    a case it does not run or that is gone; the cases that change nothing
    print the start state as the memory model has it (the typed answers'
    checksums rest on that model)."""
    problems = []
    names = {c.name: c for p in programs for c in p.cases}
    for n in kept:
        if n not in names:
            problems.append(f"{n}: qemu.txt has a line for no case of the table (run cpudiff.py update)")
        elif not names[n].qemu:
            problems.append(f"{n}: qemu.txt has a line for a case QEMU does not run (run cpudiff.py update)")
    for c in names.values():
        if c.qemu and c.name not in kept:
            problems.append(f"{c.name}: no line in qemu.txt (run cpudiff.py update)")
        if c.klass == "base" and c.name in kept:
            model = format_line(c.name, start_fields(c))
            if kept[c.name] != model:
                problems.append(f"{c.name}: QEMU's line is not the start state the model computes\n"
                                f"  qemu:  {kept[c.name]}\n  model: {model}")
    return problems


def qemu_problems(programs: Sequence[Program], fresh: Dict[str, str], kept: Dict[str, str]) -> List[str]:
    """QEMU against qemu.txt, and each typed answer still needed: a case
    whose 386 answer QEMU now gives needs none."""
    problems = []
    for p in programs:
        for c in p.cases:
            if not c.qemu:
                continue
            if fresh.get(c.name) != kept.get(c.name):
                problems.append(f"{c.name}: QEMU's line is not the one in qemu.txt\n"
                                f"  qemu.txt: {kept.get(c.name)}\n  QEMU:     {fresh.get(c.name)}")
            elif c.x386 is not None and line_386(c, fresh[c.name]) == fresh[c.name]:
                problems.append(f"{c.name}: QEMU gives the 386's answer; the typed answer is not needed")
    return problems


def run_host(programs: Sequence[Program], vcprobe: str, work: str) -> List[Outcome]:
    got: Dict[str, str] = {}
    for p in programs:
        got.update(run_vcprobe(p, vcprobe, work))
    return compare(programs, read_qemu_lines(), got)


def summary(outcomes: Sequence[Outcome]) -> str:
    """The differences by reason (known) and the unknown ones, a line each."""
    counts: Dict[str, int] = {}
    for o in outcomes:
        if not o.matches:
            key = o.known or f"not known: {o.case.klass}"
            counts[key] = counts.get(key, 0) + 1
    return "\n".join(f"{n:5d}  {reason}" for reason, n in counts.items())


def full_report(outcomes: Sequence[Outcome]) -> str:
    return "\n\n".join(o.report() for o in outcomes if not o.matches)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=("host", "qemu", "update", "build"))
    parser.add_argument("dir", nargs="?")
    parser.add_argument("--bin", default=os.environ.get("VCPROBE_BIN", os.path.join(BUILD, "vcprobe")))
    parser.add_argument("-k", dest="only", help="only the cases whose names match this glob")
    a = parser.parse_args()
    check_table()
    start = time.monotonic()
    work = a.dir if a.command == "build" else tempfile.mkdtemp(prefix="vcprobe-cpudiff-")
    try:
        os.makedirs(work, exist_ok=True)
        programs = build(work, a.only)
        cases = sum(len(p.cases) for p in programs)
        if a.command == "build":
            print(f"{len(programs)} programs, {cases} cases in {work}")
            return 0
        if a.command == "update":
            if a.only:
                raise SystemExit("update writes every line: no -k")
            write_qemu_lines(programs, run_qemu(programs, work))
            print(f"{QEMU_LINES}: {cases} cases, {time.monotonic() - start:.1f} s")
            return 0
        if a.command == "qemu":
            problems = qemu_problems(programs, run_qemu(programs, work), read_qemu_lines())
            print("\n".join(problems))
            print(f"{cases} cases, {len(problems)} problems, {time.monotonic() - start:.1f} s")
            return 1 if problems else 0
        outcomes = run_host(programs, a.bin, work)
        print(full_report(outcomes))
        print(summary(outcomes))
        problems = host_problems(outcomes) + ([] if a.only else cache_problems(programs, read_qemu_lines()))
        print("\n".join(p.split("\n", 1)[0] for p in problems))
        differ = sum(not o.matches for o in outcomes)
        print(f"{cases} cases, {differ} differ ({sum(bool(o.known) for o in outcomes)} known), "
              f"{len(problems)} problems, {time.monotonic() - start:.1f} s")
        return 1 if problems else 0
    finally:
        if a.command != "build":
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
