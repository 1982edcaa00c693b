"""A fresh capture of each DOSBox machine and QEMU PC equals the committed
one, except for the measured frame and retrace, which vary from run to run
by the timing of the emulation. In DOSBox the frame must lie within 1% of
the committed value, the retrace (some 75 timer ticks, polled in steps of a
few ticks by the emulated CPU) within 20%. QEMU's VGA flips the retrace bit
on every read of 3DAh, so its "frame" is two reads long, as long as the
emulated CPU takes for them: it must stay below QEMU_FRAME_MAX_US, far
below any real frame, and the retrace below the frame.
VCSNAP ends with exit code 0 and leaves the screen as it found it."""
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402

# Measured fields and their tolerance, as a fraction of the committed value.
MEASURED = {"frame_us": 0.01, "retrace_us": 0.20}
QEMU_FRAME_MAX_US = 1000
FRESH = {}
CAPTURES = capture.MACHINES + list(capture.QEMU_PCS)


def setUpModule():
    FRESH.update(capture.capture_in_dosbox(capture.MACHINES))
    FRESH.update(capture.capture_in_qemu(capture.QEMU_PCS))


class FreshCapture(unittest.TestCase):
    def test_equals_the_committed_capture(self):
        for machine in CAPTURES:
            with self.subTest(machine):
                profile, code, _ = FRESH[machine]
                self.assertEqual(code, 0)
                fresh = json.loads(profile.decode("latin-1"))
                with open(capture.capture_path(machine), "rb") as f:
                    kept = json.loads(f.read().decode("latin-1"))
                if machine in capture.QEMU_PCS:
                    for p in (kept, fresh):
                        frame_us, retrace_us = p.pop("frame_us"), p.pop("retrace_us")
                        self.assertLess(frame_us, QEMU_FRAME_MAX_US)
                        self.assertLess(retrace_us, frame_us)
                for field, tolerance in MEASURED.items():
                    if field not in kept:
                        continue
                    want = kept.pop(field)
                    self.assertAlmostEqual(fresh.pop(field), want, delta=want * tolerance, msg=field)
                self.assertEqual(sorted(fresh), sorted(kept))
                for field in kept:
                    self.assertEqual(fresh[field], kept[field], field)

    def test_screen_left_as_found(self):
        # The batch file clears the screen before VCSNAP runs: blank, the
        # cursor home, whatever VCSNAP showed meanwhile put back.
        for machine in CAPTURES:
            with self.subTest(machine):
                screen = FRESH[machine][2]
                self.assertEqual(screen.text(), "")
                self.assertEqual(set(b"".join(screen.attrs)), {0x07})
                self.assertEqual(screen.cursor, (0, 0))


if __name__ == "__main__":
    unittest.main()
