"""Capture and replay: VCPROBE.COM run in DOSBox, and vcprobe run on the
capture VCSNAP.COM made of that DOSBox machine, must show the same for every
option: standard output redirected to a file byte for byte, and the screen
cell for cell (character and attribute), both with standard output
redirected and without. Masked: the refresh rate's digits, and in -f the
input status 1 value, which change from run to run on the same PC, and in
the file CRTC 0Eh/0Fh, the cursor location where the run started (see
capture.mask_dump)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402
import dosrun  # noqa: E402

OPTIONS = ["", "-f", "-d", "-de", "-dv", "-m", "-ms", "-md", "-mc", "-mr", "-?", "-Help"]

DOS = {}


def case_name(machine, args, redirect):
    return f"{machine}{args or '_none'}{'_file' if redirect else '_screen'}"


def setUpModule():
    cases = [dosrun.Case(case_name(m, a, r), a, machine=m, redirect=r)
             for m in capture.MACHINES for a in OPTIONS for r in (True, False)]
    DOS.update(dosrun.run(cases, timeout_s=240))


class Replay(unittest.TestCase):
    @staticmethod
    def masked(text, args, cursor):
        text = capture.mask_text(text)
        return capture.mask_dump(text, cursor) if args == "-f" else text

    def check(self, machine, args, redirect):
        dos = DOS[case_name(machine, args, redirect)]
        code, err, stdout, rows = capture.run_vcprobe(capture.capture_path(machine), args, redirect)
        self.assertEqual((code, err), (dos.exit_code, ""))
        if redirect:
            self.assertEqual(self.masked(stdout.decode("cp437"), args, True),
                             self.masked(dos.stdout.decode("cp437"), args, True))
        page = [(self.masked(t, args, False), a) for t, a in rows]
        want_page = [(self.masked(t, args, False), a) for t, a in zip(dos.screen.rows, dos.screen.attrs)]
        for n, (got_row, want_row) in enumerate(zip(page, want_page)):
            self.assertEqual(got_row[0], want_row[0], f"row {n} text")
            self.assertEqual(got_row[1].hex(), want_row[1].hex(), f"row {n} attributes")

    def test_every_option_on_every_machine(self):
        for machine in capture.MACHINES:
            for args in OPTIONS:
                for redirect in (True, False):
                    with self.subTest(machine=machine, args=args or "(none)", redirect=redirect):
                        self.check(machine, args, redirect)


if __name__ == "__main__":
    unittest.main()
