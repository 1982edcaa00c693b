"""cmake --install into a scratch prefix: vcprobe in bin/, its manual page
where man finds it, the docs in share/doc/vcprobe/, and nothing else."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402

# Installed docs and where their bytes come from: the sources, or the build.
DOCS = [
    ("share/doc/vcprobe/README.md", os.path.join(rf.SOURCE, "README.md")),
    ("share/doc/vcprobe/adapter-profile.md", os.path.join(rf.SOURCE, "docs", "adapter-profile.md")),
    ("share/doc/vcprobe/capture.md", os.path.join(rf.SOURCE, "docs", "capture.md")),
    ("share/doc/vcprobe/LICENSE", os.path.join(rf.SOURCE, "LICENSE")),
    ("share/doc/vcprobe/VCPROBE.TXT", os.path.join(rf.TEXTS, "VCPROBE.TXT")),
    ("share/doc/vcprobe/copyright", os.path.join(rf.TEXTS, "copyright")),
    ("share/man/man1/vcprobe.1", os.path.join(rf.TEXTS, "vcprobe.1")),
]


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="vcprobe-install-")
        cls.prefix = os.path.join(cls.tmp.name, "usr")
        cls.install = subprocess.run([os.environ.get("VCPROBE_CMAKE", "cmake"), "--install", rf.BUILD,
                                  "--prefix", cls.prefix], capture_output=True, text=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.prefix, name)

    def test_installs_the_files_and_nothing_else(self):
        self.assertEqual(self.install.returncode, 0, self.install.stderr)
        installed = {os.path.relpath(os.path.join(root, name), self.prefix)
                     for root, _, names in os.walk(self.prefix) for name in names}
        self.assertEqual(installed, rf.INSTALLED)

    def test_docs_are_their_sources(self):
        for name, source in DOCS:
            with self.subTest(name=name):
                with open(self.path(name), "rb") as got, open(source, "rb") as want:
                    self.assertEqual(got.read(), want.read())

    def test_installed_vcprobe_runs(self):
        run = subprocess.run([self.path("bin/vcprobe"), "--version"], capture_output=True, text=True)
        self.assertEqual(run.stdout, f"vcprobe {rf.version()}\n")

    def test_man_finds_the_page(self):
        run = subprocess.run(["man", "-M", self.path("share/man"), "vcprobe"], capture_output=True, text=True,
                             env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("vcprobe - run the VCPROBE video diagnostic", run.stdout)


if __name__ == "__main__":
    unittest.main()
