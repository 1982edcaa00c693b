"""Capture and replay on QEMU: VCPROBE.COM run under the QEMU loader on a PC,
and vcprobe run on the capture VCSNAP.COM made of that PC, must show the
same for every option: the bytes written to standard output byte for byte
(vcprobe's with --redirect, as the program cannot tell where its handle 1
goes), and the screen cell for cell, character and attribute (vcprobe's
without --redirect, as the loader's console is the screen).

Masked, and only this: the measured refresh rate, the whole number (its
width too, with the attributes of its cells), and in -f the input status 1
value (column XA) and, in standard output, CRTC 0Eh/0Fh, the cursor location
(see capture.mask_dump): under the loader standard output is the console, so
the cursor moves with the dump in standard output as on the screen, while in
vcprobe's file it stays where the run started. On the screen the simulated
BIOS moves the cursor location as QEMU's does, unmasked.
QEMU's VGA flips the retrace and display-enable bits of 3DAh on every read
(our reading of its VGA model, which the captures' frame of some 25 us
bears out), so the "frame" is two reads long and its length is whatever
the emulated CPU's speed makes it."""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402
import qemurun  # noqa: E402

OPTIONS = ["", "-f", "-d", "-de", "-dv", "-m", "-ms", "-md", "-mc", "-mr", "-?", "-Help"]
RATE = re.compile(r"\d+\.\d\d(?=Hz)")

QEMU = {}


def case_name(pc, args):
    return f"{pc}{args or '_none'}"


def setUpModule():
    cases = [qemurun.Case(case_name(pc, a), a, **capture.QEMU_PCS[pc]) for pc in capture.QEMU_PCS for a in OPTIONS]
    QEMU.update(qemurun.run(cases, timeout_s=120))


def masked_row(text, attrs, args):
    """A screen row with the refresh rate as one cell "#" (the attribute of
    its first digit) and, in -f, the dump's varying values as "##". A rate
    of another width leaves another number of blanks at the row's end, so
    that row ends at its last character that is not a blank."""
    m = RATE.search(text)
    if m:
        text = (text[:m.start()] + "#" + text[m.end():]).rstrip(" ")
        attrs = (attrs[:m.start() + 1] + attrs[m.end():])[:len(text)]
    return (capture.mask_dump(text, False) if args == "-f" else text), attrs


def masked_stdout(data, args):
    text = RATE.sub("#", data.decode("cp437"))
    return capture.mask_dump(text, True) if args == "-f" else text


class QemuReplay(unittest.TestCase):
    def check(self, pc, args):
        pc_run = QEMU[case_name(pc, args)]
        self.assertIsNone(pc_run.fault)
        profile = capture.capture_path(pc)
        code, err, stdout, _ = capture.run_vcprobe(profile, args, True)
        self.assertEqual((code, err), (pc_run.exit_code, ""))
        self.assertEqual(masked_stdout(stdout, args), masked_stdout(pc_run.stdout, args))
        code, err, _, rows = capture.run_vcprobe(profile, args, False)
        self.assertEqual((code, err), (pc_run.exit_code, ""))
        for n, (got, want) in enumerate(zip(rows, zip(pc_run.screen.rows, pc_run.screen.attrs))):
            got, want = masked_row(*got, args), masked_row(*want, args)
            self.assertEqual(got[0], want[0], f"row {n} text")
            self.assertEqual(got[1].hex(), want[1].hex(), f"row {n} attributes")

    def test_every_option_on_every_pc(self):
        for pc in capture.QEMU_PCS:
            for args in OPTIONS:
                with self.subTest(pc=pc, args=args or "(none)"):
                    self.check(pc, args)


if __name__ == "__main__":
    unittest.main()
