"""The -d family of VCPROBE.COM on an emulated PC. DOSBox's video BIOS has
VBE (function 4F00h answers 004Fh on svga_s3) but does not answer the
VBE/DDC capability call AX=4F15h BL=00h with AL=4Fh, and the plain VGA
machine (vgaonly) has no VBE at all: on both, every -d variant shows only
the message that the monitor is not a DDC monitor, leaves the video mode
alone and ends with exit code 0."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

MACHINES = ["svga_s3", "vgaonly"]
VARIANTS = [b"-d", b"-D", b"-de", b"-DE", b"-dv", b"-dV", b"-dvx", b"-dx", b"-d\xe9"]
MESSAGE = "Your monitor is not a DDC monitor!"


def setUpModule():
    global RESULTS
    cases = []
    for machine in MACHINES:
        for i, args in enumerate(VARIANTS):
            cases.append(dosrun.Case("file_%s_%d" % (machine, i), args, machine=machine))
            cases.append(dosrun.Case("screen_%s_%d" % (machine, i), args, machine=machine, redirect=False))
        # Without a clear screen before it: a mode set would wipe what the
        # run before it left.
        cases.append(dosrun.Case("first_" + machine, "-d", machine=machine, redirect=False))
        cases.append(dosrun.Case("kept_" + machine, "-de", machine=machine, redirect=False, cls=False))
    RESULTS = dosrun.run(cases)


class DdcOnDosbox(unittest.TestCase):
    def test_only_the_message_on_standard_output(self):
        for machine in MACHINES:
            for i, args in enumerate(VARIANTS):
                r = RESULTS["file_%s_%d" % (machine, i)]
                self.assertEqual(r.exit_code, 0, (machine, args))
                self.assertEqual(r.stdout, b"\r\n" + MESSAGE.encode() + b"\r\n", (machine, args))

    def test_only_the_message_on_the_screen(self):
        for machine in MACHINES:
            for i, args in enumerate(VARIANTS):
                r = RESULTS["screen_%s_%d" % (machine, i)]
                self.assertEqual(r.exit_code, 0, (machine, args))
                lines = [line for line in r.screen.text().split("\n") if line.strip()]
                self.assertEqual(lines[-1], MESSAGE, (machine, args, r.screen.text()))
                self.assertEqual(r.screen.runs(0x0E), [], (machine, args))   # no value was shown

    def test_the_mode_is_not_set_again(self):
        for machine in MACHINES:
            text = RESULTS["kept_" + machine].screen.text()
            self.assertEqual(text.count(MESSAGE), 2, (machine, text))


if __name__ == "__main__":
    unittest.main()
