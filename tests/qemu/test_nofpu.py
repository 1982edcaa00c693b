"""VCPROBE.COM on the QEMU PCs without a coprocessor: the loader sets CR0.EM
(and clears CR0.MP) as a BIOS does on a PC without an x87, so every x87
instruction raises INT 7, which ends the run with its address. Every option
must end as it does with the coprocessor: the same exit code, standard
output and rows on the console with their attributes (the refresh figure
aside: it changes from run to run on QEMU's VGA)."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemurun  # noqa: E402

OPTIONS = ["", "-f", "-d", "-de", "-dv", "-m", "-ms", "-md", "-mc", "-mr", "-?", "-Help", "probe"]
REFRESH = re.compile(r"(Current refresh rate: )(\S+)")


def without_refresh_figure(rows):
    """The rows with the refresh figure and its attributes cut out of its
    row, which then ends at its last character (the figure's width varies)."""
    cut = []
    for text, attrs in rows:
        m = REFRESH.match(text)
        if m:
            text = (text[:m.end(1)] + text[m.end(2):]).rstrip()
            attrs = (attrs[:m.end(1)] + attrs[m.end(2):])[:len(text)]
        cut.append((text, attrs))
    return cut


def setUpModule():
    global RESULTS
    RESULTS = qemurun.run([qemurun.Case(f"{pc}_{fpu}_{option}", option, fpu=fpu, **kw)
                           for pc, kw in qemurun.PCS.items() for option in OPTIONS for fpu in (True, False)])


class NoCoprocessor(unittest.TestCase):
    def check_pc(self, pc):
        for option in OPTIONS:
            with self.subTest(option=option):
                with_x87 = RESULTS[f"{pc}_True_{option}"]
                without = RESULTS[f"{pc}_False_{option}"]
                self.assertEqual((with_x87.fault, with_x87.exit_code), (None, 0))
                self.assertIsNone(without.fault)
                self.assertEqual(without.exit_code, with_x87.exit_code)
                self.assertEqual(without.stdout, with_x87.stdout)
                self.assertEqual(without_refresh_figure(without.transcript()),
                                 without_refresh_figure(with_x87.transcript()))
                self.assertEqual(without.screen.cursor, with_x87.screen.cursor)

    # An x87 instruction anywhere on an option's path would end that run at
    # INT 7 with its address.
    def test_pc_std(self):
        self.check_pc("pc_std")

    def test_pc_cirrus(self):
        self.check_pc("pc_cirrus")

    def test_isapc(self):
        self.check_pc("isapc")


if __name__ == "__main__":
    unittest.main()
