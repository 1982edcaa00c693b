"""The CPU differential's expectations: every case of cases.py that QEMU
runs, under the QEMU loader (CR0.EM set, as on a 386 without a
coprocessor), must print the line qemu.txt holds for it, so that the host
test compares vcprobe with what QEMU really does. A case whose 386 answer
is typed in the table must still need it: QEMU's line differs from it."""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cpudiff  # noqa: E402


class QemuLines(unittest.TestCase):
    def test_qemu_lines(self):
        start = time.monotonic()
        work = tempfile.mkdtemp(prefix="vcprobe-cpudiff-")
        self.addCleanup(shutil.rmtree, work, True)
        programs = cpudiff.build(work)
        fresh = cpudiff.run_qemu(programs, work)
        print(f"\n{len(fresh)} QEMU lines, {time.monotonic() - start:.1f} s")
        problems = cpudiff.qemu_problems(programs, fresh, cpudiff.read_qemu_lines())
        self.assertFalse(problems, "\n".join(problems))


if __name__ == "__main__":
    unittest.main()
