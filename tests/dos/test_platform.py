"""The DOS platform layer on an emulated PC, through PLATCHK.COM (platchk/):
the start-up (command tail split, stack, BSS), the BIOS register stubs, the
buffer hand-over as ES:DI and ES:BP, memory peeks, ports in every width,
standard output with CR LF line ends, the runtime routines and the exit code.
Expected values are what a VGA BIOS in text mode 3 and DOS answer."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

# Lines of PLATCHK.COM's report and what each must read.
EXPECTED = {
    "argv_end": "0",
    "bss_nonzero": "0000",
    # INT 10h AH=0Fh: AL=03h (mode), AH=50h (columns), BH=00h (page); the
    # rest of every register, high halves included, comes back unchanged.
    "eax": "12345003",
    "ebx": "A5A500A5",
    "ecx": "89ABCDEF",
    "edx": "FEDCBA98",
    "esi": "13579BDF",
    "edi": "2468ACE0",
    "ebp": "0F1E2D3C",
    "es": "1234",
    "carry_rtc": "0",
    "carry_pci": "1",
    # CRTC index and data at 3D4h/3D5h; 3D6h/3D7h read FFh.
    "in8": "0F",
    "in16": "340F",
    "in32": "FFFF560E",
    "vbe_ax": "004F",
    "vbe_sig": "VESA",
    "rom0": "55",
    "rom1": "AA",
    "bda_mode": "03",
    "bda_columns": "50",
    "reset_vector": "EA",
    "memmove_up": "0101234589",
    "memmove_down": "2345676789",
    "memcpy_ret": "1",
    "memcpy": "abcdefghij",
    "memset_ret": "1",
    "memset": "AAAAA",
    "memcmp_lt": "FF",
    "memcmp_hi": "01",
    "memcmp_n0": "00",
    "strlen0": "0000",
    "strlen": "0028",
    "strncmp_prefix": "00",
    "strncmp_short": "FF",
    "strncmp_hi": "01",
    "strncmp_end": "00",
}

# (name, command tail, words the start-up must hand over after argv[0])
SPLIT_CASES = [
    ("blanks_and_tabs", "  a\t\tb  ", [b"a", b"b"]),
    ("high_bytes", b"\xe9 \x80x\xff", [b"\xe9", b"\x80x\xff"]),
    ("most_words", " ".join(["w"] * 63), [b"w"] * 63),
    ("word_of_120", "z" * 120, [b"z" * 120]),
    ("lone_dash", "-", [b"-"]),
    ("only_blanks", " \t ", []),
]

# Every line of text is written in one call; each ends in CR LF.
TEXT = b"".join(bytes(ord("a") + i % 26 for i in range(n)) + b"\r\n" for n in range(70))

results = {}


def report(name):
    """{line name: value} of one run, and the text that followed "text"."""
    out = results[name].stdout
    head, _, rest = out.partition(b"text\r\n")
    values = {}
    for line in head.split(b"\r\n"):
        key, _, value = line.partition(b" ")
        if key:
            values[key.decode("ascii")] = value
    return values, rest


def setUpModule():
    cases = [dosrun.Case("filled", "exit"), dosrun.Case("after_filled", "run")]
    cases += [dosrun.Case(name, tail) for name, tail, _ in SPLIT_CASES]
    platchk = os.environ.get("VCPROBE_PLATCHK")
    if not platchk:
        raise dosrun.DosRunError("VCPROBE_PLATCHK: (unset)")
    results.update(dosrun.run(cases, com=platchk))


class Platform(unittest.TestCase):
    def test_report(self):
        # The second run finds its BSS zero although the first filled it.
        for name in ("filled", "after_filled"):
            values, _ = report(name)
            for key, expected in EXPECTED.items():
                with self.subTest(run=name, line=key):
                    self.assertEqual(values.get(key, b"(missing)").decode("latin-1"), expected)

    def test_stack(self):
        values, _ = report("filled")
        esp, bottom, top = (int(values[k], 16) for k in ("esp", "stack_bottom", "stack_top"))
        self.assertLess(bottom, esp)
        self.assertLess(esp, top)
        self.assertLessEqual(top, 0xFFF0)

    def test_standard_output_line_ends(self):
        _, rest = report("filled")
        self.assertEqual(rest, TEXT + b"end")

    def test_string_at_es_bp(self):
        screen = results["filled"].screen
        self.assertEqual(screen.runs(0x1E), [(20, 10, "HELLO")])
        self.assertEqual(screen.cursor, (20, 15))

    def test_exit_code(self):
        self.assertEqual(results["filled"].exit_code, 0xA5)
        self.assertEqual(results["after_filled"].exit_code, 0)

    def test_command_tail_split(self):
        for name, tail, words in SPLIT_CASES:
            with self.subTest(case=name, tail=tail):
                values, _ = report(name)
                self.assertEqual(values["args"], b"".join(b"[" + w + b"]" for w in [b"VCPROBE"] + words))
                self.assertEqual(values["argv_end"], b"0")


if __name__ == "__main__":
    unittest.main()
