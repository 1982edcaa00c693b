"""VCSNAP.COM on PCs that are nothing like the controller family: a
Hercules card (no VGA ports at all, no retrace at 3DAh), a CGA, an EGA and
two other SVGAs. On each it ends with exit code 0 within DOSBox's session
bound and writes a profile that vcprobe loads and runs on; where the
retrace bit never changes, the profile says it is stuck."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402

# machine: whether its retrace at 3DAh follows the frame
MACHINES = {"hercules": False, "cga": True, "ega": True, "svga_et4000": True, "svga_paradise": True}
CAPTURED = {}


def setUpModule():
    CAPTURED.update(capture.capture_in_dosbox(list(MACHINES)))


class AnyMachine(unittest.TestCase):
    def test_exit_code_zero_and_a_profile_vcprobe_runs_on(self):
        with tempfile.TemporaryDirectory(prefix="vcprobe-any-") as tmp:
            for machine, retrace in MACHINES.items():
                with self.subTest(machine):
                    profile, code, _ = CAPTURED[machine]
                    self.assertEqual(code, 0)
                    fields = json.loads(profile.decode("latin-1"))
                    self.assertEqual("retrace_stuck" not in fields, retrace)
                    path = os.path.join(tmp, machine + ".json")
                    with open(path, "wb") as f:
                        f.write(profile)
                    run = subprocess.run([capture.VCPROBE_BIN, "--adapter", path], capture_output=True, text=True)
                    self.assertEqual((run.returncode, run.stderr), (0, ""))
                    self.assertIn("Chip Version: ", run.stdout)


if __name__ == "__main__":
    unittest.main()
