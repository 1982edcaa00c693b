"""The CPU differential on the host, without QEMU: every case of cases.py
run by vcprobe --com (VCPROBE_BIN), its line against QEMU's (qemu.txt) or
the 386's answer typed in the table. A case that differs must be on the
known list (cases.EXPECTED_DIFFERENT, with the reason), and a case on it
must still differ. Every difference, known or not, goes to
cpudiff-report.txt in the working folder: case, QEMU's line, the 386's,
vcprobe's, the fields that differ."""
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cpudiff  # noqa: E402

REPORT = "cpudiff-report.txt"


class CpuDifferential(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vcprobe-cpudiff-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_table(self):
        cpudiff.check_table()
        programs = cpudiff.build(self.work)
        problems = cpudiff.cache_problems(programs, cpudiff.read_qemu_lines())
        self.assertFalse(problems, "\n".join(problems))

    def test_vcprobe_com(self):
        start = time.monotonic()
        programs = cpudiff.build(self.work)
        outcomes = cpudiff.run_host(programs, os.environ.get("VCPROBE_BIN", "vcprobe"), self.work)
        with open(REPORT, "w") as f:
            f.write(cpudiff.full_report(outcomes) + "\n")
        differ = sum(not o.matches for o in outcomes)
        print(f"\n{len(outcomes)} cases, {differ} differ, {time.monotonic() - start:.1f} s; "
              f"every difference in {os.path.abspath(REPORT)}\n{cpudiff.summary(outcomes)}")
        problems = cpudiff.host_problems(outcomes)
        self.assertFalse(problems, "\n\n".join(problems))


if __name__ == "__main__":
    unittest.main()
