"""A capture that was cut short or edited by hand is refused whole: vcprobe
exits with code 2 and names the file and the field at fault on stderr,
and shows no screen."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture  # noqa: E402

CAPTURE = capture.capture_path("svga_s3")

# (what was done to the capture, how to do it to its text, the field named)
BROKEN = [
    ("cut in the registers", lambda t: t[:t.index('"graphics": {') + 22], "graphics.00"),
    ("cut in the modes", lambda t: t[:t.index('"6A": {') + 20], "modes.6A"),
    ("cut in the ROM", lambda t: t[:t.index('"8000": "') + 30], "rom.bytes.8000"),
    ("cut before the last brace", lambda t: t[:t.rindex("}")], "rom"),
    ("a register digit", lambda t: t.replace('"chip_rev": "00"', '"chip_rev": "0G"'), "chip_rev"),
    ("a register index", lambda t: t.replace('"crtc": {\r\n"00"', '"crtc": {\r\n"100"'), "crtc.100"),
    ("a mode answer", lambda t: t.replace('"set": false', '"set": "no"', 1), "modes.50.set"),
    ("a field renamed", lambda t: t.replace('"frame_us"', '"frame_ms"'), "frame_ms"),
    ("a ROM run too long", lambda t: t.replace('"FFC0": "', '"FFC0": "00'), "rom.bytes.FFC0"),
    ("the frame below zero", lambda t: t.replace('"frame_us": ', '"frame_us": -'), "frame_us"),
]


class BadCapture(unittest.TestCase):
    def test_refused_with_file_and_field(self):
        with open(CAPTURE, "rb") as f:
            text = f.read().decode("latin-1")
        with tempfile.TemporaryDirectory(prefix="vcprobe-bad-") as tmp:
            for what, damage, field in BROKEN:
                with self.subTest(what):
                    broken = damage(text)
                    self.assertNotEqual(broken, text)
                    path = os.path.join(tmp, "BOARD.JSN")
                    with open(path, "wb") as f:
                        f.write(broken.encode("latin-1"))
                    run = subprocess.run([capture.VCPROBE_BIN, "--adapter", path], capture_output=True, text=True)
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertEqual(run.stdout, "")
                    self.assertIn(f'{path}: field "{field}', run.stderr)

    def test_the_capture_itself_loads(self):
        run = subprocess.run([capture.VCPROBE_BIN, "--adapter", CAPTURE], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stderr), (0, ""))


if __name__ == "__main__":
    unittest.main()
