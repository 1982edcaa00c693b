"""A Cirrus as its BIOS leaves it, under the QEMU loader: QEMU's Cirrus VGA
keeps what is written to sequencer 0Bh, as the chip's VCLK0 numerator does,
but its BIOS leaves 00h there; the loader writes 4Ah first, the 25 MHz
clock of the 640-pixel modes that a real Cirrus BIOS leaves. Such a board
is outside the family (identification 4Ah names no model), and the
old-bank select writes 00h to 0Bh: VCPROBE, for every option, and VCSNAP
must end with 4Ah there again, or the 640-pixel modes would get a wrong
clock until the next reset. VCSNAP's capture of the PC records the plain
register, and vcprobe on it shows for every option what VCPROBE showed on
the PC (masked as for the committed QEMU captures, test_qemu_replay.py):
the dump's 0B column, read right after the 00h, shows 00."""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402
import qemurun  # noqa: E402
import test_qemu_replay as replay  # noqa: E402

VCLK0 = 0x4A
PC = dict(qemurun.PCS["pc_cirrus"], seq_0b=VCLK0)
RUNS = {}


def setUpModule():
    RUNS.update(qemurun.run([qemurun.Case("vcsnap", "", **PC)], com=capture.VCSNAP_COM, timeout_s=120))
    RUNS.update(qemurun.run([qemurun.Case(replay.case_name("vclk0", a), a, **PC) for a in replay.OPTIONS],
                            timeout_s=120))


class CirrusVclk0(unittest.TestCase):
    def test_vcprobe_leaves_sequencer_0b_as_found(self):
        for args in replay.OPTIONS:
            with self.subTest(args=args or "(none)"):
                r = RUNS[replay.case_name("vclk0", args)]
                self.assertEqual((r.exit_code, r.fault), (0, None))
                self.assertEqual(r.seq_0b, VCLK0)

    def test_vcsnap_leaves_it_and_records_a_plain_register(self):
        r = RUNS["vcsnap"]
        self.assertEqual((r.exit_code, r.fault), (0, None))
        self.assertEqual(r.seq_0b, VCLK0)
        profile = json.loads(r.stdout.decode("latin-1"))
        self.assertEqual(profile["chip_id"], "4A")
        self.assertIs(profile["seq_0b_plain"], True)

    def test_replay_shows_what_the_pc_shows(self):
        with tempfile.TemporaryDirectory(prefix="vcprobe-vclk0-") as tmp:
            path = os.path.join(tmp, "cirrus_vclk0.json")
            with open(path, "wb") as f:
                f.write(RUNS["vcsnap"].stdout)
            for args in replay.OPTIONS:
                with self.subTest(args=args or "(none)"):
                    pc_run = RUNS[replay.case_name("vclk0", args)]
                    code, err, stdout, _ = capture.run_vcprobe(path, args, True)
                    self.assertEqual((code, err), (0, ""))
                    self.assertEqual(replay.masked_stdout(stdout, args), replay.masked_stdout(pc_run.stdout, args))
                    code, err, _, rows = capture.run_vcprobe(path, args, False)
                    for n, (got, want) in enumerate(zip(rows, zip(pc_run.screen.rows, pc_run.screen.attrs))):
                        got, want = replay.masked_row(*got, args), replay.masked_row(*want, args)
                        self.assertEqual(got[0], want[0], f"row {n} text")
                        self.assertEqual(got[1].hex(), want[1].hex(), f"row {n} attributes")


if __name__ == "__main__":
    unittest.main()
