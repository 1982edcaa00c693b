"""The floppy image as DOS sees it: DOSBox mounts VCPROBE.IMG as drive A:,
VCPROBE runs from it and prints the short usage text, and every file copies
off it unchanged."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402

sys.path.insert(0, os.path.join(rf.HERE, "..", "common"))
from usage_texts import SHORT_USAGE  # noqa: E402

left = {}


def setUpModule():
    left.update(rf.run_dos_with_floppy([
        "A:\\VCPROBE -? > C:\\USAGE.TXT",
        "MD C:\\COPY",
        "COPY A:\\*.* C:\\COPY > NUL",
    ]))


class FloppyInDos(unittest.TestCase):
    def test_vcprobe_runs_from_a(self):
        self.assertIn("USAGE.TXT", left, f"VCPROBE did not run; DOSBox said: {left.get('MOUNT.LOG', b'')!r}")
        self.assertEqual(left["USAGE.TXT"], SHORT_USAGE)

    def test_files_copy_off_unchanged(self):
        copied = {name[len("COPY/"):]: data for name, data in left.items() if name.startswith("COPY/")}
        self.assertEqual(copied, rf.floppy_files())


if __name__ == "__main__":
    unittest.main()
