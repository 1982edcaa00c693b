"""The DOS harness itself: the checks rely on it reading exit codes and
stopping a program that never ends. Runs tiny hand-assembled .COM files in
place of VCPROBE.COM."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

# MOV AL,[82h] / MOV AH,4Ch / INT 21h: terminates with the first character
# of the command tail (after its blank) as the return code.
EXIT_WITH_FIRST_CHAR = bytes([0xA0, 0x82, 0x00, 0xB4, 0x4C, 0xCD, 0x21])

# MOV AH,40h / MOV BX,1 / MOV CX,3 / MOV DX,112h / INT 21h / MOV AX,4C00h /
# INT 21h: writes the three bytes "A\r\n" at 112h to standard output.
WRITE_A = bytes([0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x03, 0x00, 0xBA, 0x12, 0x01,
                 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21]) + b"A\r\n"

# MOV AL,[80h] / TEST AL,AL / JNZ $ / MOV AX,4C00h / INT 21h: ends at once
# with an empty command tail, never ends with any argument.
HANG_WITH_ARGS = bytes([0xA0, 0x80, 0x00, 0x84, 0xC0, 0x75, 0xFE, 0xB8, 0x00, 0x4C, 0xCD, 0x21])


def run_com(code, cases, **kw):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "T.COM")
        with open(path, "wb") as f:
            f.write(code)
        return dosrun.run(cases, com=path, **kw)


class Harness(unittest.TestCase):
    def test_exit_codes(self):
        cases = [dosrun.Case(f"c{code}", bytes([code])) for code in (0x21, 0x41, 0x80, 0xC8, 0xFF)]
        for name, r in run_com(EXIT_WITH_FIRST_CHAR, cases).items():
            with self.subTest(case=name):
                self.assertEqual(r.exit_code, r.case.args[0])

    def test_redirected_output_and_screen(self):
        r = run_com(WRITE_A, [dosrun.Case("file"), dosrun.Case("screen", redirect=False)])
        self.assertEqual(r["file"].stdout, b"A\r\n")
        self.assertEqual(r["file"].screen.text(), "")
        self.assertEqual(r["file"].exit_code, 0)
        self.assertEqual(r["screen"].stdout, None)
        self.assertEqual(r["screen"].screen.cell(0, 0), ("A", 0x07))
        self.assertEqual(r["screen"].screen.cursor, (1, 0))

    def test_hang_is_stopped(self):
        with self.assertRaisesRegex(dosrun.DosRunError, "hung in case second"):
            run_com(HANG_WITH_ARGS, [dosrun.Case("first"), dosrun.Case("second", "y")], timeout_s=6)

    def test_unpassable_arguments_rejected(self):
        for args in ("a>b", "a|b", "x" * 126):
            with self.subTest(args=args):
                with self.assertRaises(dosrun.DosRunError):
                    run_com(WRITE_A, [dosrun.Case("c", args)])


if __name__ == "__main__":
    unittest.main()
