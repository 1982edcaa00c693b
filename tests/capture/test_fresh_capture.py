"""A fresh capture of each DOSBox machine equals the committed one, except
for the measured frame and retrace, which vary from run to run by the
timing of the emulation: the frame must lie within 1% of the committed
value, the retrace (some 75 timer ticks, polled in steps of a few ticks by
the emulated CPU) within 20%.
VCSNAP ends with exit code 0 and leaves the screen as it found it."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402

# Measured fields and their tolerance, as a fraction of the committed value.
MEASURED = {"frame_us": 0.01, "retrace_us": 0.20}
FRESH = {}


def setUpModule():
    FRESH.update(capture.capture_in_dosbox(capture.MACHINES))


class FreshCapture(unittest.TestCase):
    def test_equals_the_committed_capture(self):
        for machine in capture.MACHINES:
            with self.subTest(machine):
                profile, code, _ = FRESH[machine]
                self.assertEqual(code, 0)
                fresh = json.loads(profile.decode("latin-1"))
                with open(capture.capture_path(machine), "rb") as f:
                    kept = json.loads(f.read().decode("latin-1"))
                for field, tolerance in MEASURED.items():
                    want = kept.pop(field)
                    self.assertAlmostEqual(fresh.pop(field), want, delta=want * tolerance, msg=field)
                self.assertEqual(sorted(fresh), sorted(kept))
                for field in kept:
                    self.assertEqual(fresh[field], kept[field], field)

    def test_screen_left_as_found(self):
        # The batch file clears the screen before VCSNAP runs: blank, the
        # cursor home, whatever VCSNAP showed meanwhile put back.
        for machine in capture.MACHINES:
            with self.subTest(machine):
                screen = FRESH[machine][2]
                self.assertEqual(screen.text(), "")
                self.assertEqual(set(b"".join(screen.attrs)), {0x07})
                self.assertEqual(screen.cursor, (0, 0))


if __name__ == "__main__":
    unittest.main()
