"""The -d family of VCPROBE.COM on an emulated PC. DOSBox's video BIOS has
VBE (function 4F00h answers 004Fh on svga_s3) but does not answer the
VBE/DDC capability call AX=4F15h BL=00h with AL=4Fh, and the plain VGA
machine (vgaonly) has no VBE at all: on both, every -d variant shows only
the message that the monitor is not a DDC monitor, leaves the video mode
alone and ends with exit code 0.

With a DDC2 monitor (DDCMON.COM hooks INT 10h AX=4F15h and answers with
an EDID test file), the report, the block dump and the VDIF message of
VCPROBE.COM are byte for byte what vcprobe shows for the same EDID on the
simulated PC: standard output as DOS wrote it, and the final screen with
its attributes."""
import os
import struct
import subprocess
import sys
import tempfile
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


HERE = os.path.dirname(os.path.abspath(__file__))
EDID = os.path.join(HERE, "..", "data", "edid", "monitors", "wide24-2011.bin")
MONITOR_VARIANTS = [b"-d", b"-de", b"-DE", b"-dv", b"-dvx", b"-dx"]


def monitor_com(tmp):
    """DDCMON.COM with the EDID and VCPROBE.COM appended."""
    with open(os.environ["VCPROBE_DDCMON"], "rb") as f:
        stub = f.read()
    with open(os.environ["VCPROBE_COM"], "rb") as f:
        image = f.read()
    with open(EDID, "rb") as f:
        edid = f.read()
    if len(stub) != 0x400:
        raise AssertionError("DDCMON.COM is %d bytes, its payload starts at 400h" % len(stub))
    path = os.path.join(tmp, "MONITOR.COM")
    with open(path, "wb") as f:
        f.write(stub + struct.pack("<HH", len(edid) // 128, len(image)) + edid + image)
    return path


def simulated(args, tmp, n):
    """vcprobe with the same EDID: standard output redirected to a file as
    DOS writes it, and the final page of a run without the redirection as
    25 (characters, attributes) pairs."""
    bin_, arg = os.environ["VCPROBE_BIN"], args.decode("latin-1")
    out = os.path.join(tmp, "sim%d.txt" % n)
    subprocess.run([bin_, "--edid", EDID, "--redirect", out, "--", arg], check=True, stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        stdout = f.read()
    cells = subprocess.run([bin_, "--edid", EDID, "--render", "cells", "--", arg], check=True,
                           stdout=subprocess.PIPE).stdout
    page = cells.split(b"\n")[:-1][-2 * dosrun.ROWS:]
    rows = [(page[2 * r][2:], bytes.fromhex(page[2 * r + 1][2:].decode())) for r in range(dosrun.ROWS)]
    return stdout, rows


class DdcWithMonitor(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="vcprobe-ddc-")
        cases = []
        for i, args in enumerate(MONITOR_VARIANTS):
            cases.append(dosrun.Case("file_%d" % i, args))
            cases.append(dosrun.Case("screen_%d" % i, args, redirect=False))
        cls.results = dosrun.run(cases, com=monitor_com(cls.tmp.name))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_standard_output_as_on_the_simulated_pc(self):
        for i, args in enumerate(MONITOR_VARIANTS):
            r = self.results["file_%d" % i]
            self.assertEqual(r.exit_code, 0, args)
            want, _ = simulated(args, self.tmp.name, i)
            self.assertEqual(r.stdout, want, args)

    def test_screen_as_on_the_simulated_pc(self):
        for i, args in enumerate(MONITOR_VARIANTS):
            r = self.results["screen_%d" % i]
            self.assertEqual(r.exit_code, 0, args)
            _, rows = simulated(args, self.tmp.name, i)
            chars = r.screen.raw[0:dosrun.SCREEN_BYTES:2]
            for row in range(dosrun.ROWS):
                got = (chars[row * 80:(row + 1) * 80], r.screen.attrs[row])
                self.assertEqual(got, rows[row], (args, row))

    def test_the_level_is_ddc2(self):
        self.assertIn("This monitor is DDC2 monitor.", self.results["screen_5"].screen.text())


if __name__ == "__main__":
    unittest.main()
