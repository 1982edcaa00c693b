"""The release is the same bytes when it is made again later: no artefact
takes a date, an owner or an order from the build's machine or clock.
Runs alone (RUN_SERIAL), since it makes the release again in place."""
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402


def artefacts():
    out = {}
    for name in sorted(os.listdir(rf.RELEASE)):
        with open(os.path.join(rf.RELEASE, name), "rb") as f:
            out[name] = f.read()
    return out


class Reproducible(unittest.TestCase):
    def test_made_again_gives_the_same_bytes(self):
        before = artefacts()
        self.assertEqual(len(before), 4, sorted(before))
        # Later by more than the 2-second step of DOS file times.
        time.sleep(2.5)
        shutil.rmtree(rf.RELEASE)
        shutil.rmtree(os.path.join(rf.BUILD, "release-stage"))
        subprocess.run([os.environ.get("VCPROBE_CMAKE", "cmake"), "--build", rf.BUILD, "--target", "release"],
                       check=True, stdout=subprocess.DEVNULL)
        after = artefacts()
        self.assertEqual(sorted(after), sorted(before))
        for name in before:
            with self.subTest(name=name):
                self.assertTrue(after[name] == before[name], f"{name} differs when made again")


if __name__ == "__main__":
    unittest.main()
