"""The status report of VCPROBE.COM on an emulated PC: run without
arguments it goes through every section to the end, names DOSBox's text
mode, measures DOSBox's refresh (mode 3 runs at about 70.09 Hz) with the
interval timer, shows every value in yellow and ends with exit code 0."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

YELLOW = 0x0E
MACHINES = ["svga_s3", "vgaonly"]

# The labels of every section, in the order they reach standard output.
LABELS = [b"\r\nCurrent Mode: ", b"\r\nCurrent refresh rate: ", b"  Ceilling:",
          b"\r\nBIOS DDC support:", b"    DDC Monitor:", b"\r\nChip Version: ",
          b"\r\nMemory Configuration: ", b", BIOS Test result: ", b"\r\nDRAM Clock: ",
          b" Pixel Clock: ", b"\r\nSync Polarity:  Vertical: ", b" Horizontal: "]


def setUpModule():
    global RESULTS
    cases = []
    for machine in MACHINES:
        cases.append(dosrun.Case("file_" + machine, "", machine=machine))
        cases.append(dosrun.Case("screen_" + machine, "", machine=machine, redirect=False))
    RESULTS = dosrun.run(cases)


class StatusReport(unittest.TestCase):
    def test_runs_to_the_end_with_exit_code_zero(self):
        for machine in MACHINES:
            for kind in ("file_", "screen_"):
                self.assertEqual(RESULTS[kind + machine].exit_code, 0, kind + machine)
            out = RESULTS["file_" + machine].stdout
            at = 0
            for label in LABELS:
                found = out.find(label, at)
                self.assertGreaterEqual(found, 0, (machine, label, out))
                at = found + len(label)

    def test_mode_line_names_text_mode_3(self):
        for machine in MACHINES:
            text = RESULTS["screen_" + machine].screen.text()
            self.assertIn("Current Mode: 3, TEXT, 80X25-16, Non-Interlaced", text, machine)

    def test_values_are_yellow_and_labels_are_not(self):
        for machine in MACHINES:
            screen = RESULTS["screen_" + machine].screen
            runs = [text for _, _, text in screen.runs(YELLOW)]
            self.assertEqual(runs[0], "3, TEXT, 80X25-16, Non-Interlaced ", machine)
            self.assertRegex(runs[1], r"^\d+\.\d\dHz$", machine)
            row = next(r for r in range(dosrun.ROWS) if screen.rows[r].startswith("Current Mode: "))
            for col in range(len("Current Mode: ")):
                self.assertEqual(screen.cell(row, col)[1], 0x07, (machine, col))

    def test_refresh_is_measured_at_the_mode_3_rate(self):
        for machine in MACHINES:
            text = RESULTS["screen_" + machine].screen.text()
            m = re.search(r"Current refresh rate: (\d+\.\d\d)Hz", text)
            self.assertIsNotNone(m, text)
            self.assertGreaterEqual(float(m.group(1)), 69.5, machine)
            self.assertLessEqual(float(m.group(1)), 70.7, machine)


if __name__ == "__main__":
    unittest.main()
