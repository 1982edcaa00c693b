"""The extended mode listing of VCPROBE.COM on the QEMU PCs. SeaBIOS's VGA
BIOS has no OEM refresh service (INT 10h AH=12h BL=14h leaves AX as it
was: test_bios.py), so no probe finds an extended mode: every sub-option writes the header and
the footer with nothing between them (texts of tests/dos/test_modes.py),
sets mode 3 again and ends with exit code 0. On the console the mode set
after the probe has cleared what came before: the header stands on row 1,
"* default" is its only highlighted text."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemurun  # noqa: E402

DOS = qemurun.dos_check("test_modes")
LISTINGS = ["-m", "-ms", "-md", "-mc", "-mr"]
YELLOW = 0x0E


def setUpModule():
    global RESULTS
    RESULTS = qemurun.run([qemurun.Case(f"{pc}_{option}", option, **kw)
                           for pc, kw in qemurun.PCS.items() for option in LISTINGS])


class ModeListing(unittest.TestCase):
    def test_fixed_texts(self):
        for pc in qemurun.PCS:
            for option in LISTINGS:
                with self.subTest(pc=pc, option=option):
                    r = RESULTS[f"{pc}_{option}"]
                    self.assertEqual((r.fault, r.exit_code, r.mode), (None, 0, 0x03))
                    self.assertEqual(r.stdout, DOS.FILE_HEADER + DOS.FILE_FOOTER)

    def test_on_the_console(self):
        for pc in qemurun.PCS:
            for option in LISTINGS:
                with self.subTest(pc=pc, option=option):
                    r = RESULTS[f"{pc}_{option}"]
                    rows = [row.rstrip() for row in r.screen.rows]
                    self.assertEqual(rows[:4], ["", DOS.HEADER, DOS.DASHES, ""])
                    self.assertEqual(rows[4:8], DOS.FOOTER)
                    self.assertEqual(rows[8:], [""] * 17)
                    self.assertEqual(r.screen.runs(YELLOW), [(1, 43, "* default")])
                    self.assertEqual(r.screen.cursor, (7, len(DOS.FOOTER[3])))
                    self.assertEqual(r.scrolled, [])


if __name__ == "__main__":
    unittest.main()
