"""VCPROBE.TXT, the DOS user's manual, against the program: every example
in it is what VCPROBE shows (the simulated default board, through
vcprobe), every option of the long usage text has one, and its contents
list names its chapters.

An example is framed in the manual as

    ==== C:\\>VCPROBE ARGS =====...       the screen after VCPROBE ARGS
    ==== FILE after C:\\>VCPROBE ARGS > FILE ====...   what FILE holds
    lines, where a line "[...]" stands for lines left out
    ==========...
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402

sys.path.insert(0, os.path.join(rf.HERE, "..", "common"))
from usage_texts import LONG_USAGE  # noqa: E402

CAPTION = re.compile(r"==== (?:(?P<file>\S+) after )?C:\\>VCPROBE(?P<args>( [^ >]+)*)(?: > (?P<redirect>\S+))? =+")
GAP = "[...]"


def manual_lines():
    return rf.built("VCPROBE.TXT").decode("ascii").split("\r\n")


def examples():
    """[(caption, args, redirected file or None, body lines)] of the manual."""
    found, current = [], None
    for line in manual_lines():
        if current is None:
            m = CAPTION.fullmatch(line)
            if line.startswith("==== "):
                assert m, f"example caption {line!r} not understood"
                current = (line, m["args"].split(), m["redirect"], [])
                assert m["file"] == m["redirect"], f"{line!r}: names two files"
        elif re.fullmatch(r"=+", line):
            found.append(current)
            current = None
        else:
            current[3].append(line.rstrip())
    assert current is None, f"example {current[0]!r} has no closing line"
    return found


def run_vcprobe(args, redirect):
    """The lines VCPROBE leaves: on the screen, or in the redirected file."""
    with tempfile.TemporaryDirectory(prefix="vcprobe-manual-") as tmp:
        cmd = [rf.VCPROBE_BIN, "--render", "plain"]
        if redirect:
            out_file = os.path.join(tmp, redirect)
            cmd += ["--redirect", out_file]
        run = subprocess.run(cmd + ["--"] + args, capture_output=True)
        assert run.returncode == 0 and not run.stderr, run.stderr
        if not redirect:
            return [line.rstrip() for line in run.stdout.decode("cp437").split("\n")]
        with open(out_file, "rb") as f:
            return [line.rstrip() for line in f.read().decode("cp437").split("\r\n")]


def missing_part(body, shown):
    """The first stretch of body (stretches split at "[...]") that does not
    follow the previous one in shown, or None when all do."""
    while body and not body[0]:
        body = body[1:]
    while body and not body[-1]:
        body = body[:-1]
    stretches, stretch = [], []
    for line in body + [GAP]:
        if line == GAP:
            stretches.append(stretch)
            stretch = []
        else:
            stretch.append(line)
    at = 0
    for stretch in stretches:
        n = len(stretch)
        starts = [i for i in range(at, len(shown) - n + 1) if shown[i:i + n] == stretch]
        if not starts:
            return stretch
        at = starts[0] + n
    return None


class Manual(unittest.TestCase):
    def test_examples_are_what_vcprobe_shows(self):
        found = examples()
        self.assertGreater(len(found), 10)
        for caption, args, redirect, body in found:
            with self.subTest(example=caption):
                self.assertIsNone(missing_part(body, run_vcprobe(args, redirect)))

    def test_every_option_has_an_example(self):
        options = set(re.findall(rb"\r\n {8}(-[a-z?]+)", LONG_USAGE)) | {b"-Help"}
        shown = {" ".join(args) for caption, args, redirect, body in examples() if not redirect}
        self.assertIn("", shown, "no example of the status report")
        for option in sorted(options):
            with self.subTest(option=option):
                self.assertIn(option.decode(), shown)

    def test_contents_list_its_chapters(self):
        lines = manual_lines()
        chapters = [line for n, line in enumerate(lines[:-1])
                    if re.fullmatch(r"\d+\. .*", line) and re.fullmatch(r"-+", lines[n + 1])]
        first = lines.index(chapters[0]) if chapters else len(lines)
        contents = [line.strip() for line in lines[:first] if re.fullmatch(r" ?\d+\. .*", line)]
        self.assertEqual(contents, chapters)
        for n, line in enumerate(lines[:-1]):
            if line in chapters and n >= first:
                with self.subTest(chapter=line):
                    self.assertEqual(len(lines[n + 1]), len(line), "underline length")


if __name__ == "__main__":
    unittest.main()
