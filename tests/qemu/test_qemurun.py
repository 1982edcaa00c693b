"""The QEMU harness and its loader: the checks rely on them handing over the
command tail, DOS's start state and console, every byte written, the exit
code, the rows that scrolled and the screen, and on them stopping a run that
calls for what this PC does not have or never ends. Runs tiny hand-assembled
.COM files and PCPROBE.COM in place of VCPROBE.COM."""
import os
import re
import struct
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemurun  # noqa: E402

# MOV AL,[82h] / MOV AH,4Ch / INT 21h: ends with the first character of the
# command tail (after its blank) as the exit code.
EXIT_WITH_FIRST_CHAR = bytes([0xA0, 0x82, 0x00, 0xB4, 0x4C, 0xCD, 0x21])


def write_com(data, handle=1):
    """MOV AH,40h / MOV BX,handle / MOV CX,len / MOV DX,111h / INT 21h /
    MOV AH,4Ch / INT 21h, then the data at 111h: writes the data in one call
    and ends with the low byte of the count that DOS returned in AX."""
    return (bytes([0xB4, 0x40, 0xBB]) + struct.pack("<H", handle) + b"\xB9" + struct.pack("<H", len(data))
            + bytes([0xBA, 0x11, 0x01, 0xCD, 0x21, 0xB4, 0x4C, 0xCD, 0x21]) + data)


# MOV AH,40h / MOV BX,1 / XOR CX,CX / STC / INT 21h / SETC AL / MOV AH,4Ch /
# INT 21h: ends with the carry flag that a write of no bytes leaves (0: done).
CARRY_AFTER_WRITE = bytes([0xB4, 0x40, 0xBB, 0x01, 0x00, 0x31, 0xC9, 0xF9, 0xCD, 0x21,
                           0x0F, 0x92, 0xC0, 0xB4, 0x4C, 0xCD, 0x21])

# MOV AH,09h / MOV DX,10Bh / INT 21h / MOV AH,4Ch / INT 21h, the text at
# 10Bh: ends with AL as AH=09h leaves it ("$").
PRINT_DOLLAR = bytes([0xB4, 0x09, 0xBA, 0x0B, 0x01, 0xCD, 0x21, 0xB4, 0x4C, 0xCD, 0x21]) + b"Not $ enough\r\n$tail$"

# MOV EAX,CR0 / AND AL,06h / MOV AH,4Ch / INT 21h: ends with CR0's EM and MP bits.
CR0_BITS = bytes([0x0F, 0x20, 0xC0, 0x24, 0x06, 0xB4, 0x4C, 0xCD, 0x21])
CR0_EM = 0x04

# NOP / NOP / FNINIT / MOV AX,4C00h / INT 21h: an x87 instruction at 0102h.
X87_AT_0102 = bytes([0x90, 0x90, 0xDB, 0xE3, 0xB8, 0x00, 0x4C, 0xCD, 0x21])

# JMP $: never ends.
HANG = bytes([0xEB, 0xFE])

# (name, program, how the run must fail) for runs that ask for what the PC
# does not have or fault: each ends at once with the address of the cause.
FAILING = [
    # MOV AH,30h / INT 21h: DOS version, a service the loader does not give.
    ("dos_version", bytes([0xB4, 0x30, 0xCD, 0x21]),
     "INT 21h AX=3000 BX=0000 CX=0000 DX=0000 not supported, called at 1000:0102"),
    # MOV AH,40h / MOV BX,3 / INT 21h: a handle that is no console.
    ("write_handle_3", bytes([0xB4, 0x40, 0xBB, 0x03, 0x00, 0xCD, 0x21]),
     "INT 21h AX=4000 BX=0003 CX=0000 DX=0000 not supported, called at 1000:0105"),
    # RET: to the zero word on the stack, PSP:0000, whose INT 20h is no exit here.
    ("return", bytes([0xC3]), "INT 20h (program terminate) at 1000:0002"),
    # XOR AX,AX / DIV AL.
    ("divide", bytes([0x31, 0xC0, 0xF6, 0xF0]), "INT 00h (divide error) at 1000:0102"),
    # UD2.
    ("invalid_opcode", bytes([0x0F, 0x0B]), "INT 06h (invalid opcode) at 1000:0100"),
]


def run_com(code, cases, **kw):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "T.COM")
        with open(path, "wb") as f:
            f.write(code)
        return qemurun.run(cases, com=path, **kw)


def probe_fields(stdout):
    """{line name: {field: value}} of PCPROBE.COM's output."""
    found = {}
    for line in stdout.decode("ascii").split("\r\n"):
        name, _, rest = line.partition(" ")
        if name:
            found[name] = dict(re.findall(r"(\w+)=(\w+)", rest))
    return found


class Harness(unittest.TestCase):
    def test_exit_codes_and_command_tail(self):
        cases = [qemurun.Case(f"c{code:02x}_{machine}", bytes([code]), machine=machine)
                 for code in (0x00, 0x21, 0x41, 0x80, 0xFF) for machine in ("pc", "isapc")]
        for name, r in run_com(EXIT_WITH_FIRST_CHAR, cases).items():
            with self.subTest(case=name):
                self.assertIsNone(r.fault)
                self.assertEqual(r.exit_code, r.case.args[0])

    def test_every_byte_reaches_standard_output(self):
        data = bytes(range(256)) + b"\r\n\r\r\n\n"
        r = run_com(write_com(data), [qemurun.Case("all")])["all"]
        self.assertEqual(r.stdout, data)
        self.assertEqual(r.stderr, b"")
        self.assertEqual(r.exit_code, len(data) & 0xFF)   # AX = bytes written

    def test_write_clears_the_carry(self):
        r = run_com(CARRY_AFTER_WRITE, [qemurun.Case("carry")])["carry"]
        self.assertEqual((r.fault, r.exit_code, r.stdout), (None, 0, b""))

    def test_console_on_a_cleared_screen(self):
        r = run_com(write_com(b"A\r\nBC"), [qemurun.Case("a")])["a"]
        self.assertEqual(r.stdout, b"A\r\nBC")
        self.assertEqual(r.screen.text(), "A\nBC")
        self.assertEqual(set(b"".join(r.screen.attrs)), {0x07})
        self.assertEqual(r.screen.cursor, (1, 2))
        self.assertEqual(r.mode, 0x03)
        self.assertEqual(r.scrolled, [])

    def test_handle_2(self):
        r = run_com(write_com(b"E\r\n", handle=2), [qemurun.Case("e")])["e"]
        self.assertEqual((r.stdout, r.stderr, r.exit_code), (b"", b"E\r\n", 3))
        self.assertEqual(r.screen.rows[0].rstrip(), "E")

    def test_dollar_string(self):
        r = run_com(PRINT_DOLLAR, [qemurun.Case("p")])["p"]
        self.assertEqual(r.stdout, b"Not ")
        self.assertEqual(r.exit_code, ord("$"))
        self.assertEqual(r.screen.text(), "Not")

    def test_rows_scrolled_off_the_page(self):
        # 24 lines bring the cursor to the last row; 80 characters fill it,
        # and the last of them scrolls the page once.
        lines = b"".join(b"%02d\r\n" % n for n in range(24))
        r = run_com(write_com(lines + b"x" * 80 + b"y"), [qemurun.Case("s")])["s"]
        self.assertEqual([text.rstrip() for text, _ in r.scrolled], ["00"])
        self.assertEqual(r.scrolled[0][1], bytes([0x07]) * 80)
        self.assertEqual(r.screen.rows[0].rstrip(), "01")
        self.assertEqual(r.screen.rows[23], "x" * 80)
        self.assertEqual(r.screen.rows[24].rstrip(), "y")
        self.assertEqual(r.screen.cursor, (24, 1))
        self.assertEqual([text.rstrip() for text, _ in r.transcript()][:3], ["00", "01", "02"])
        # A line feed on the last row scrolls too.
        lines = b"".join(b"%02d\r\n" % n for n in range(30))
        r = run_com(write_com(lines), [qemurun.Case("lf")])["lf"]
        self.assertEqual([text.rstrip() for text, _ in r.scrolled], ["%02d" % n for n in range(6)])
        self.assertEqual(r.screen.rows[23].rstrip(), "29")
        self.assertEqual(r.screen.cursor, (24, 0))

    def test_unsupported_calls_and_faults_end_the_run(self):
        for name, code, fault in FAILING:
            with self.subTest(case=name):
                r = run_com(code, [qemurun.Case(name)], timeout_s=20)[name]
                self.assertEqual(r.fault, fault)
                self.assertIsNone(r.exit_code)
                self.assertEqual(len(r.screen.rows), qemurun.ROWS)

    def test_no_coprocessor(self):
        cases = [qemurun.Case("x87", fpu=True), qemurun.Case("no_x87", fpu=False),
                 qemurun.Case("no_x87_isapc", machine="isapc", fpu=False)]
        r = run_com(X87_AT_0102, cases)
        self.assertEqual((r["x87"].exit_code, r["x87"].fault), (0, None))
        for name in ("no_x87", "no_x87_isapc"):
            self.assertEqual(r[name].fault, "INT 07h (coprocessor not available) at 1000:0102", name)
        r = run_com(CR0_BITS, [qemurun.Case("x87"), qemurun.Case("no_x87", fpu=False)])
        self.assertEqual(r["x87"].exit_code & CR0_EM, 0)
        self.assertEqual(r["no_x87"].exit_code, CR0_EM)   # EM set, MP clear

    def test_start_state(self):
        probe = os.environ.get("VCPROBE_PCPROBE")
        if not probe:
            raise qemurun.QemuRunError("VCPROBE_PCPROBE: (unset)")
        cases = [qemurun.Case("pc"), qemurun.Case("isapc", machine="isapc"), qemurun.Case("small", memory=0x1234)]
        results = qemurun.run(cases, com=probe)
        for name, r in results.items():
            with self.subTest(case=name):
                self.assertEqual(r.exit_code, 0)
                start = probe_fields(r.stdout)["start"]
                for seg in ("CS", "DS", "ES", "SS"):
                    self.assertEqual(start[seg], "1000")
                self.assertEqual(start["SP"], "FFFE")
                self.assertEqual(start["WORD"], "0000")
                self.assertEqual(start["PSP0"], "20CD")
                flags = int(start["FLAGS"], 16)
                self.assertTrue(flags & 0x0200)        # interrupts on
                self.assertFalse(flags & 0x0400)       # direction up
                for reg in ("EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP"):
                    self.assertEqual(start[reg], "00000000")
        # All conventional memory (SeaBIOS keeps 1 KB for its own data), or
        # the block asked for.
        self.assertEqual(probe_fields(results["pc"].stdout)["start"]["TOP"], "9FC0")
        self.assertEqual(probe_fields(results["small"].stdout)["start"]["TOP"], "2234")

    def test_hang_is_stopped(self):
        start = time.monotonic()
        with self.assertRaisesRegex(qemurun.QemuRunError, "hung in case forever"):
            run_com(HANG, [qemurun.Case("forever")], timeout_s=4)
        self.assertLess(time.monotonic() - start, 30)

    def test_unpassable_cases_rejected(self):
        for case in (qemurun.Case("cr", "a\rb"), qemurun.Case("long", "x" * 126),
                     qemurun.Case("machine", machine="q35"), qemurun.Case("memory", memory=0x9000)):
            with self.subTest(case=case.name):
                with self.assertRaises(qemurun.QemuRunError):
                    run_com(HANG, [case])


if __name__ == "__main__":
    unittest.main()
