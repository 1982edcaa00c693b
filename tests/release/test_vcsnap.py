"""VCSNAP.COM as it ships: run from the floppy in DOSBox, "A:\\VCSNAP >
C:\\BOARD.JSN" writes an adapter profile that vcprobe loads and runs on.
Skipped, with the reason, while the build makes no VCSNAP.COM."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402

left = {}


def setUpModule():
    left.update(rf.run_dos_with_floppy(["A:\\VCSNAP > C:\\BOARD.JSN"]))


class Capture(unittest.TestCase):
    def test_vcprobe_runs_on_the_capture(self):
        self.assertIn("BOARD.JSN", left)
        with tempfile.TemporaryDirectory(prefix="vcprobe-vcsnap-") as tmp:
            profile = os.path.join(tmp, "BOARD.JSN")
            with open(profile, "wb") as f:
                f.write(left["BOARD.JSN"])
            run = subprocess.run([rf.VCPROBE_BIN, "--adapter", profile, "--render", "plain"],
                                 capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stderr), (0, ""))
        self.assertIn("Chip Version: ", run.stdout)


if __name__ == "__main__":
    if not rf.VCSNAP_COM:
        print(f"SKIPPED: {rf.NO_VCSNAP}")
        sys.exit(rf.SKIP)
    unittest.main()
