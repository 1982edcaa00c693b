"""The status report of VCPROBE.COM on the QEMU PCs (their BIOS answers:
test_bios.py). Run without arguments it goes through every section to the
end with exit code 0, also where the refresh figure means nothing (QEMU's
VGA flips the retrace bit of 3DAh at every read), and shows the lines
these PCs imply: text mode 3, DDC support and a monitor that answers the
EDID read, a PCI BIOS without a board of vendor 1023h. Values stand in
yellow, labels in grey; the console shows the labels that standard output
gets, in the same order."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemurun  # noqa: E402

LABELS = qemurun.dos_check("test_report").LABELS
YELLOW = 0x0E
GREY = 0x07

# (row text, [(column, value in yellow)]) of the lines every PC here implies.
FIXED_ROWS = [
    ("BIOS DDC support: Yes    DDC Monitor: Yes", [(17, " Yes"), (37, " Yes")]),
    ("PCI Mother Board: YES     PCI Video Board: NO", [(17, " YES"), (42, " NO")]),
]

# The interlace word of the mode line: bit 2 of CRTC 1Eh, which the std VGA
# does not have (it reads 00h) and the Cirrus VGA answers with FFh (see the
# grid of their -f dumps).
MODE_LINES = {
    "pc_std": "Current Mode: 3, TEXT, 80X25-16, Non-Interlaced",
    "pc_cirrus": "Current Mode: 3, TEXT, 80X25-16, Interlaced",
    "isapc": "Current Mode: 3, TEXT, 80X25-16, Interlaced",
}


def setUpModule():
    global RESULTS
    RESULTS = qemurun.run([qemurun.Case(pc, "", **kw) for pc, kw in qemurun.PCS.items()])


def row_of(screen, start):
    rows = [r for r in range(qemurun.ROWS) if screen.rows[r].startswith(start)]
    if len(rows) != 1:
        raise AssertionError(f"{len(rows)} rows start with {start!r}:\n{screen.text()}")
    return rows[0]


class StatusReport(unittest.TestCase):
    def test_runs_to_the_end(self):
        for pc in qemurun.PCS:
            with self.subTest(pc=pc):
                r = RESULTS[pc]
                self.assertEqual((r.fault, r.exit_code), (None, 0))
                at = 0
                for label in LABELS:
                    found = r.stdout.find(label, at)
                    self.assertGreaterEqual(found, 0, (label, r.stdout))
                    at = found + len(label)
                # Nothing after the PCI line: no board, so no ID lines.
                self.assertTrue(r.stdout.endswith(b"\r\nPCI Mother Board:     PCI Video Board:"), r.stdout)
                self.assertEqual(r.scrolled, [])

    def test_console_shows_standard_output(self):
        # Taking the values out of the rows leaves the labels as written.
        for pc in qemurun.PCS:
            with self.subTest(pc=pc):
                r = RESULTS[pc]
                rows = ["".join(c for c, a in zip(text, attrs) if a != YELLOW).rstrip()
                        for text, attrs in zip(r.screen.rows, r.screen.attrs)]
                last = row_of(r.screen, "PCI Mother Board:")
                written = [line.rstrip().decode("cp437") for line in r.stdout.split(b"\r\n")]
                self.assertEqual(rows[:last + 1], written)
                self.assertEqual(rows[last + 1:], [""] * (qemurun.ROWS - last - 1))
                # The cursor stands right behind the last value.
                self.assertEqual(r.screen.cursor, (last, len(r.screen.rows[last].rstrip())))

    def test_lines_these_pcs_imply(self):
        for pc in qemurun.PCS:
            with self.subTest(pc=pc):
                screen = RESULTS[pc].screen
                for text, values in FIXED_ROWS + [(MODE_LINES[pc], [(14, MODE_LINES[pc][14:] + " ")])]:
                    row = row_of(screen, text.split(":")[0] + ":")
                    self.assertEqual(screen.rows[row].rstrip(), text)
                    self.assertEqual([(c, t) for r, c, t in screen.runs(YELLOW) if r == row], values)
                    labels = [screen.attrs[row][c] for c in range(len(text))
                              if not any(col <= c < col + len(t) for col, t in values)]
                    self.assertEqual(set(labels), {GREY}, text)

    def test_refresh_figure_in_its_form(self):
        for pc in qemurun.PCS:
            with self.subTest(pc=pc):
                screen = RESULTS[pc].screen
                row = screen.rows[row_of(screen, "Current refresh rate: ")]
                self.assertRegex(row, r"^Current refresh rate: (\d+\.\d\dHz|N/A|N/A \(no retrace\))  Ceilling:")
                figure = re.match(r"Current refresh rate: (\S+)", row)[1]
                self.assertIn((row_of(screen, "Current refresh rate: "), 22, figure), screen.runs(YELLOW))


if __name__ == "__main__":
    unittest.main()
