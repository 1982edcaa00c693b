"""The three release artefacts as a user receives them: the FreeDOS package
VCPROBE.ZIP, the floppy image VCPROBE.IMG and the Linux tarball. Their
layout and names, the LSM entry, the DOS form of every text, the version
and the release date in each, and that each holds the files the build
made."""
import datetime
import os
import re
import stat
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402

# The FreeDOS layout: {name in the zip: the file the build made}.
PACKAGE = {
    "APPINFO/VCPROBE.LSM": "VCPROBE.LSM",
    "BIN/VCPROBE.COM": "VCPROBE.COM",
    "DOC/VCPROBE/VCPROBE.TXT": "VCPROBE.TXT",
    "DOC/VCPROBE/LICENSE.TXT": "LICENSE.TXT",
}
FLOPPY = {"VCPROBE.COM", "VCPROBE.TXT"}
if rf.VCSNAP_COM:
    PACKAGE["BIN/VCSNAP.COM"] = "VCSNAP.COM"
    FLOPPY.add("VCSNAP.COM")

# A DOS name: 1-8 characters, optionally a dot and 1-3 more, upper case.
NAME_8_3 = re.compile(r"[A-Z0-9_$~!#%&{}@'()-]{1,8}(\.[A-Z0-9_$~!#%&{}@'()-]{1,3})?")

# Fields an LSM entry must have, and what some of them must say.
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author",
              "Maintained-by", "Platforms", "Copying-policy"]

RELEASE_DAY = datetime.date.fromisoformat(rf.RELEASE_DATE)
RELEASE_EPOCH = int(datetime.datetime(RELEASE_DAY.year, RELEASE_DAY.month, RELEASE_DAY.day,
                                      tzinfo=datetime.timezone.utc).timestamp())


def lsm_fields(data: bytes) -> dict:
    """{field: value} of an LSM entry, continuation lines joined with blanks."""
    lines = data.decode("ascii").split("\r\n")
    assert lines[0] == "Begin3", f"first line {lines[0]!r}, not Begin3"
    assert lines[-2:] == ["End", ""], f"last line {lines[-2]!r}, not End followed by CR LF"
    fields, last = {}, None
    for line in lines[1:-2]:
        if line[:1] in (" ", "\t") and last:
            fields[last] += " " + line.strip()
            continue
        name, sep, value = line.partition(":")
        assert sep and name not in fields, f"LSM line {line!r}: not a new field"
        fields[name] = value.strip()
        last = name
    return fields


def text_faults(name: str, data: bytes) -> list:
    """What keeps a text from reading well in DOS: line ends other than CR LF,
    lines over 79 columns, characters outside printable ASCII."""
    faults = []
    if not data.endswith(b"\r\n"):
        faults.append(f"{name}: the last line does not end in CR LF")
    for n, line in enumerate(data.split(b"\r\n"), 1):
        if b"\n" in line or b"\r" in line:
            faults.append(f"{name}:{n}: a line end other than CR LF")
        if len(line) > 79:
            faults.append(f"{name}:{n}: {len(line)} columns")
        if any(not 0x20 <= b <= 0x7E for b in line.replace(b"\r", b"").replace(b"\n", b"")):
            faults.append(f"{name}:{n}: not printable ASCII: {line!r}")
    return faults


class Package(unittest.TestCase):
    def test_layout(self):
        self.assertEqual(set(rf.zip_files()), set(PACKAGE))

    def test_names_are_8_3_upper_case(self):
        names = [("VCPROBE.ZIP", n.rstrip("/")) for n in rf.zip_files()]
        names += [("VCPROBE.IMG", n) for n in rf.floppy_files()]
        for where, path in names:
            for part in path.split("/"):
                with self.subTest(where=where, path=path):
                    self.assertTrue(NAME_8_3.fullmatch(part), f"{part!r} is no upper-case 8.3 name")

    def test_files_are_what_the_build_made(self):
        packed = rf.zip_files()
        for name, source in PACKAGE.items():
            with self.subTest(name=name):
                self.assertEqual(packed[name], rf.built(source))

    def test_vcprobe_embeds_the_dos_programs_of_the_release(self):
        # vcprobe --com VCPROBE.COM runs the bytes the release ships: both
        # programs of BIN/ lie in the Linux program, byte for byte, and so in
        # the tarball's copy of it.
        packed = rf.zip_files()
        with open(rf.VCPROBE_BIN, "rb") as f:
            program = f.read()
        for name in ("BIN/VCPROBE.COM", "BIN/VCSNAP.COM"):
            if name not in packed:
                continue
            with self.subTest(name=name):
                self.assertGreater(len(packed[name]), 1000)
                self.assertIn(packed[name], program)

    def test_lsm_entry(self):
        fields = lsm_fields(rf.zip_files()["APPINFO/VCPROBE.LSM"])
        for name in LSM_FIELDS:
            with self.subTest(field=name):
                self.assertTrue(fields.get(name), f"LSM field {name} missing or empty")
        expected = [
            ("Title", "VCPROBE"),
            ("Version", rf.version()),
            ("Entered-date", rf.RELEASE_DATE),
            ("Copying-policy", "MIT"),
        ]
        for name, value in expected:
            with self.subTest(field=name):
                self.assertEqual(fields.get(name), value)
        self.assertIn("386, no coprocessor needed", fields.get("Platforms", ""))

    def test_texts_are_dos_texts(self):
        texts = {f"VCPROBE.ZIP:{n}": d for n, d in rf.zip_files().items() if not n.endswith(".COM")}
        texts.update({f"VCPROBE.IMG:{n}": d for n, d in rf.floppy_files().items() if not n.endswith(".COM")})
        self.assertTrue(texts)
        for name, data in texts.items():
            with self.subTest(name=name):
                self.assertEqual(text_faults(name, data), [])

    def test_licence(self):
        with open(os.path.join(rf.SOURCE, "LICENSE"), "rb") as f:
            licence = f.read()
        self.assertTrue(licence.startswith(b"MIT License\n"), licence[:40])
        self.assertIn(b"Copyright (c) ", licence)
        self.assertIn(b" the VCPROBE authors\n", licence)
        crlf = licence.replace(b"\n", b"\r\n")
        self.assertEqual(rf.zip_files()["DOC/VCPROBE/LICENSE.TXT"], crlf)
        # The floppy has no licence file: its manual ends with the licence.
        self.assertTrue(rf.floppy_files()["VCPROBE.TXT"].endswith(crlf))


class Floppy(unittest.TestCase):
    def test_a_144_mb_fat12_floppy(self):
        with open(rf.floppy(), "rb") as f:
            image = f.read()
        self.assertEqual(len(image), 1474560)
        bytes_per_sector, sectors_per_cluster, reserved, fats, root_entries, sectors, media, \
            sectors_per_fat, sectors_per_track, heads = struct.unpack_from("<HBHBHHBHHH", image, 11)
        self.assertEqual((bytes_per_sector, sectors, media, sectors_per_track, heads),
                         (512, 2880, 0xF0, 18, 2))
        self.assertEqual(image[54:62], b"FAT12   ")
        self.assertEqual(image[510:512], b"\x55\xAA")

    def test_files_at_the_root(self):
        files = rf.floppy_files()
        self.assertEqual(set(files), FLOPPY)
        for name in FLOPPY:
            with self.subTest(name=name):
                self.assertEqual(files[name], rf.built(name))


class Dates(unittest.TestCase):
    """Every date in the release is the release date, never the build's."""

    def test_zip_file_times(self):
        for info in rf.zip_infos():
            with self.subTest(name=info.filename):
                self.assertEqual(info.date_time, (RELEASE_DAY.year, RELEASE_DAY.month, RELEASE_DAY.day, 0, 0, 0))

    def test_floppy_file_times(self):
        listing = rf.mtools("mdir", "::/")
        for name in FLOPPY:
            base, ext = name.split(".")
            with self.subTest(name=name):
                self.assertRegex(listing, rf"{base} +{ext} +\d+ {rf.RELEASE_DATE} +0:00")

    def test_tarball_times(self):
        for name, member in rf.tar_members().items():
            with self.subTest(name=name):
                self.assertEqual(member.mtime, RELEASE_EPOCH)


class Version(unittest.TestCase):
    """The version of vcprobe --version, and the release date, in every text
    that states them."""

    def test_texts_show_version_and_date(self):
        v, d = rf.version(), rf.RELEASE_DATE
        manual_head = rf.built("VCPROBE.TXT").decode("ascii").split("\r\n")[1]
        man_page = rf.built("vcprobe.1").decode("ascii")
        cases = [
            ("VCPROBE.TXT", manual_head, f"version {v}, {d}"),
            ("VCPROBE.TXT tarball", rf.built("VCPROBE.TXT").decode("ascii"), f"vcprobe-{v}-linux-x86_64.tar.gz"),
            ("vcprobe.1", man_page, f'.TH VCPROBE 1 {d} "vcprobe {v}"'),
        ]
        for name, text, wanted in cases:
            with self.subTest(name=name):
                self.assertIn(wanted, text)


class Tarball(unittest.TestCase):
    def test_layout_is_the_install_tree(self):
        top = rf.tarball_name()
        members = rf.tar_members()
        files = {name[len(top) + 1:] for name, m in members.items() if m.isfile()}
        self.assertEqual(files, rf.INSTALLED)
        for name, m in members.items():
            with self.subTest(name=name):
                self.assertTrue(name == top or name.startswith(top + "/"))
                self.assertEqual((m.uid, m.gid), (0, 0))
        self.assertTrue(members[f"{top}/bin/vcprobe"].mode & stat.S_IXOTH)

    def test_its_vcprobe_runs(self):
        with tempfile.TemporaryDirectory(prefix="vcprobe-tarball-") as tmp:
            path = os.path.join(tmp, "vcprobe")
            with open(path, "wb") as f:
                f.write(rf.tar_file(f"{rf.tarball_name()}/bin/vcprobe"))
            os.chmod(path, 0o755)
            out = subprocess.run([path, "--render", "plain"], capture_output=True, text=True)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn("Chip Version: GX49", out.stdout)


if __name__ == "__main__":
    unittest.main()
