"""The Debian package vcprobe_VERSION_ARCH.deb: its control fields, its
files with their owners and modes, that each file is what the build made,
the machine-readable copyright file and the changelog, that the vcprobe in
it runs, and that lintian finds no error or warning in it."""
import datetime
import email.utils
import gzip
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402

MAINTAINER = "VCPROBE authors <vcprobe@example.org>"

# The package's files and folders with their modes, every one owned by root.
FILES = {
    "./": 0o755,
    "./usr/": 0o755,
    "./usr/bin/": 0o755,
    "./usr/bin/vcprobe": 0o755,
    "./usr/share/": 0o755,
    "./usr/share/doc/": 0o755,
    "./usr/share/doc/vcprobe/": 0o755,
    "./usr/share/doc/vcprobe/README.md.gz": 0o644,
    "./usr/share/doc/vcprobe/VCPROBE.TXT.gz": 0o644,
    "./usr/share/doc/vcprobe/adapter-profile.md.gz": 0o644,
    "./usr/share/doc/vcprobe/capture.md.gz": 0o644,
    "./usr/share/doc/vcprobe/changelog.gz": 0o644,
    "./usr/share/doc/vcprobe/copyright": 0o644,
    "./usr/share/man/": 0o755,
    "./usr/share/man/man1/": 0o755,
    "./usr/share/man/man1/vcprobe.1.gz": 0o644,
}

# Files of the package and where their bytes come from (gzipped ones
# compared unpacked).
SOURCES = [
    ("usr/share/doc/vcprobe/README.md.gz", os.path.join(rf.SOURCE, "README.md")),
    ("usr/share/doc/vcprobe/adapter-profile.md.gz", os.path.join(rf.SOURCE, "docs", "adapter-profile.md")),
    ("usr/share/doc/vcprobe/capture.md.gz", os.path.join(rf.SOURCE, "docs", "capture.md")),
    ("usr/share/doc/vcprobe/changelog.gz", os.path.join(rf.SOURCE, "docs", "changelog")),
    ("usr/share/doc/vcprobe/VCPROBE.TXT.gz", os.path.join(rf.TEXTS, "VCPROBE.TXT")),
    ("usr/share/doc/vcprobe/copyright", os.path.join(rf.TEXTS, "copyright")),
    ("usr/share/man/man1/vcprobe.1.gz", os.path.join(rf.TEXTS, "vcprobe.1")),
]

# The libraries vcprobe calls, each with the least version it needs; the
# emulated CPU (libx86emu, patched) is linked in, so no libx86emu3.
DEPENDS = {"libc6", "libgcc-s1", "libpng16-16", "libstdc++6"}

COPYRIGHT_FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"

# What lintian may still say, as "tag text": the spelling of two of
# VCPROBE's own texts, which it prints exactly as they stand.
LINTIAN_ALLOWED = {
    "spelling-error-in-binary Seperate Separate [usr/bin/vcprobe]",
    "spelling-error-in-binary devided divided [usr/bin/vcprobe]",
}


def field(name):
    return subprocess.run(["dpkg-deb", "--field", rf.deb_path(), name], capture_output=True, text=True,
                          check=True).stdout.rstrip("\n")


def paragraphs(text):
    """The paragraphs of a deb822 file as [{field: value}], continuation
    lines joined with their line ends."""
    found = []
    for block in text.strip("\n").split("\n\n"):
        fields, last = {}, None
        for line in block.split("\n"):
            if line.startswith(" ") and last:
                fields[last] += "\n" + line
                continue
            name, sep, value = line.partition(":")
            assert sep, f"not a field: {line!r}"
            fields[name] = value.strip()
            last = name
        found.append(fields)
    return found


class Deb(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="vcprobe-deb-")
        cls.root = cls.tmp.name
        subprocess.run(["dpkg-deb", "--extract", rf.deb_path(), cls.root], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def read(self, name):
        with open(os.path.join(self.root, name), "rb") as f:
            data = f.read()
        return gzip.decompress(data) if name.endswith(".gz") else data

    def test_fields(self):
        expected = [
            ("Package", "vcprobe"),
            ("Version", rf.version()),
            ("Architecture", rf.DEB_ARCH),
            ("Maintainer", MAINTAINER),
            ("Section", "utils"),
            ("Priority", "optional"),
        ]
        for name, value in expected:
            with self.subTest(field=name):
                self.assertEqual(field(name), value)
        description = field("Description").split("\n")
        self.assertEqual(description[0], "diagnostic for VGA/SVGA controllers, run on a simulated PC")
        self.assertIn("VGA/SVGA graphics controllers", description[1])
        self.assertIn(" PNG", field("Description"))

    def test_depends_from_the_binary(self):
        depends = [d.strip() for d in field("Depends").split(",")]
        names = {re.match(r"[a-z0-9.+-]+", d).group(0) for d in depends}
        self.assertEqual(names, DEPENDS)
        for d in depends:
            with self.subTest(depends=d):
                self.assertRegex(d, r"^[a-z0-9.+-]+ \(>= [0-9][^)]*\)$")

    def test_built_using_the_font_and_emulator_packages(self):
        # The binary carries console-data's font and libx86emu's code built
        # from Debian's source package 3.5-1: the archive keeps their sources.
        installed = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "console-data"], capture_output=True,
                                   text=True, check=True).stdout
        self.assertEqual(field("Built-Using"), f"console-data (= {installed}), libx86emu (= 3.5-1)")

    def test_installed_size(self):
        kib = sum((os.path.getsize(os.path.join(d, n)) + 1023) // 1024
                  for d, _, names in os.walk(self.root) for n in names)
        self.assertGreaterEqual(int(field("Installed-Size")), kib)
        self.assertLess(int(field("Installed-Size")), kib + 20)

    def test_files_owners_and_modes(self):
        listing = subprocess.run(["dpkg-deb", "--contents", rf.deb_path()], capture_output=True, text=True,
                                 check=True).stdout
        found = {}
        for line in listing.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            found[path] = (mode, owner)
        self.assertEqual(set(found), set(FILES))
        for path, mode in FILES.items():
            with self.subTest(path=path):
                kind = "d" if path.endswith("/") else "-"
                want = kind + "".join(c if mode >> (8 - i) & 1 else "-" for i, c in enumerate("rwxrwxrwx"))
                self.assertEqual(found[path], (want, "root/root"))

    def test_files_are_what_the_build_made(self):
        for name, source in SOURCES:
            with self.subTest(name=name), open(source, "rb") as f:
                self.assertEqual(self.read(name), f.read())

    def test_its_vcprobe_runs(self):
        binary = os.path.join(self.root, "usr", "bin", "vcprobe")
        run = subprocess.run([binary, "--version"], capture_output=True, text=True)
        self.assertEqual(run.stdout, f"vcprobe {rf.version()}\n")
        run = subprocess.run([binary, "--render", "plain"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Chip Version: GX49", run.stdout)

    def test_copyright_is_machine_readable(self):
        parts = paragraphs(self.read("usr/share/doc/vcprobe/copyright").decode("utf-8"))
        self.assertEqual(parts[0]["Format"], COPYRIGHT_FORMAT)
        files = {p["Files"]: p for p in parts if "Files" in p}
        licences = {p["License"].split("\n")[0]: p["License"] for p in parts if "Files" not in p and "License" in p}
        self.assertEqual(files["*"]["License"], "MIT")
        self.assertEqual(files["*"]["Copyright"], "2026 the VCPROBE authors")
        self.assertEqual(files["default8x16.psf.gz"]["License"], "GPL-2")
        self.assertEqual(files["libx86emu/*"]["License"], "BSD-Style")
        self.assertEqual(set(licences), {"MIT", "GPL-2", "BSD-Style"})
        # The BSD-style text is libx86emu's LICENSE, from "Permission" on.
        with open(os.path.join(rf.BUILD, "x86emu", "src", "LICENSE")) as f:
            bsd = f.read()
        text = "\n".join("" if line == " ." else line[1:] for line in licences["BSD-Style"].split("\n")[1:])
        self.assertEqual(text, bsd[bsd.index("Permission"):].strip())
        # The MIT text is LICENSE's, from "Permission" on.
        with open(os.path.join(rf.SOURCE, "LICENSE")) as f:
            mit = f.read()
        text = "\n".join("" if line == " ." else line[1:] for line in licences["MIT"].split("\n")[1:])
        self.assertEqual(text, mit[mit.index("Permission"):].strip())
        self.assertIn('"/usr/share/common-licenses/GPL-2"', licences["GPL-2"])

    def test_changelog(self):
        day = datetime.datetime.fromisoformat(rf.RELEASE_DATE).replace(tzinfo=datetime.timezone.utc)
        expected = [
            ("Source", "vcprobe"),
            ("Version", rf.version()),
            ("Maintainer", MAINTAINER),
            ("Date", email.utils.format_datetime(day)),
        ]
        with tempfile.NamedTemporaryFile(prefix="vcprobe-changelog-") as plain:
            plain.write(self.read("usr/share/doc/vcprobe/changelog.gz"))
            plain.flush()
            for name, value in expected:
                with self.subTest(field=name):
                    got = subprocess.run(["dpkg-parsechangelog", "-l", plain.name, "-S", name],
                                         capture_output=True, text=True, check=True).stdout.strip()
                    self.assertEqual(got, value)

    def test_lintian(self):
        run = subprocess.run(["lintian", "--display-info", "--pedantic", rf.deb_path()], capture_output=True,
                             text=True)
        tags = [line for line in run.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
        errors = [t for t in tags if t.startswith(("E:", "W:"))]
        self.assertEqual(errors, [], run.stdout)
        others = {t.split(": ", 2)[2] for t in tags if not t.startswith(("E:", "W:"))}
        self.assertLessEqual(others, LINTIAN_ALLOWED, run.stdout)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main()
