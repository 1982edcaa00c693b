"""The manual page vcprobe.1: it renders without a warning, documents every
host option that vcprobe --help lists and every option of VCPROBE's long
usage text, and its examples print what the page says they print."""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release_files as rf  # noqa: E402

sys.path.insert(0, os.path.join(rf.HERE, "..", "common"))
from usage_texts import LONG_USAGE  # noqa: E402

PAGE = os.path.join(rf.TEXTS, "vcprobe.1")
ENV = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")

# The formatters a reader's man uses, each asked for every warning.
RENDERERS = [
    ("groff", ["groff", "-ww", "-man", "-z", PAGE]),
    ("man", ["man", "--warnings", "-l", PAGE]),
]

# Roff escapes the examples use, and the characters they stand for.
UNESCAPE = [("\\-", "-"), ("\\e", "\\"), ("\\(aq", "'")]


def rendered() -> str:
    return subprocess.run(["man", "-l", PAGE], capture_output=True, text=True, env=ENV, check=True).stdout


def section(text: str, title: str) -> str:
    """The body of one section of the rendered page."""
    m = re.search(rf"^{title}\n(.*?)(?=^\S)", text, re.M | re.S)
    assert m, f"no section {title}"
    return m.group(1)


def examples():
    """[(command, lines it prints)] of the page's EXAMPLES: a line "$ CMD" in
    an .EX block, then the lines up to the next "$ " or the block's end."""
    found, block = [], None
    with open(PAGE) as f:
        for line in f.read().split("\n"):
            if line == ".EX":
                block = []
            elif line == ".EE":
                found += block
                block = None
            elif block is not None:
                for roff, char in UNESCAPE:
                    line = line.replace(roff, char)
                if line.startswith("$ "):
                    block.append((line[2:], []))
                else:
                    block[-1][1].append(line)
    return found


class ManPage(unittest.TestCase):
    def test_renders_without_warnings(self):
        for name, cmd in RENDERERS:
            with self.subTest(renderer=name):
                run = subprocess.run(cmd, capture_output=True, text=True, env=ENV)
                self.assertEqual((run.returncode, run.stderr), (0, ""))

    def test_documents_every_host_option(self):
        help_text = subprocess.run([rf.VCPROBE_BIN, "--help"], capture_output=True, text=True).stdout
        options = set(re.findall(r"^  (--[a-z-]+)", help_text, re.M))
        self.assertGreater(len(options), 5)
        documented = set(re.findall(r"^       (--[a-z-]+)", section(rendered(), "OPTIONS"), re.M))
        self.assertEqual(documented, options)

    def test_documents_every_vcprobe_option(self):
        options = {o.decode() for o in re.findall(rb"\r\n {8}(-[a-z?]+)", LONG_USAGE)} | {"-Help"}
        text = section(rendered(), "VCPROBE ARGUMENTS")
        for option in sorted(options):
            with self.subTest(option=option):
                self.assertRegex(text, rf"(?<![\w-]){re.escape(option)}(?![\w-])")

    def test_documents_the_exit_codes(self):
        help_text = subprocess.run([rf.VCPROBE_BIN, "--help"], capture_output=True, text=True).stdout
        codes = re.findall(r"\b(\d)\b", re.search(r"^Exit code: .*", help_text, re.M).group(0))
        text = section(rendered(), "EXIT STATUS")
        self.assertEqual(re.findall(r"^       (\d+) ", text, re.M), ["0"] + codes)

    def test_examples_print_what_they_show(self):
        env = dict(os.environ, PATH=os.path.dirname(rf.VCPROBE_BIN) + os.pathsep + os.environ["PATH"])
        shown = [(cmd, out) for cmd, out in examples() if out]
        self.assertTrue(shown)
        for cmd, out in shown:
            with self.subTest(command=cmd):
                run = subprocess.run(["sh", "-c", cmd], capture_output=True, text=True, env=env)
                lines = [line.rstrip() for line in run.stdout.rstrip("\n").split("\n")]
                while lines and not lines[-1]:
                    lines.pop()
                self.assertEqual((run.returncode, lines), (0, out))


if __name__ == "__main__":
    unittest.main()
