"""vcprobe --screenshot: the page a run leaves, as a VGA shows it. Each
run's picture is decoded and compared, cell by cell, with the glyphs of the
font file for the cells the same run prints with --render cells, the
cursor where the run left it; mode 7 in greys; a graphics mode shows the
text the screen holds. A file that cannot be written: a message, exit 2."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "common"))
import vga_text as vga  # noqa: E402
from pngread import read_png  # noqa: E402
from usage_texts import SHORT_USAGE  # noqa: E402

VCPROBE = os.environ["VCPROBE_BIN"]
ROW_BYTES = len("T|") + 80 + 1 + len("A|") + 160 + 1


def page_cells(cells_output):
    """The 25 rows of the page from --render cells: [[(code, attr)] * 80]."""
    rows = []
    for at in range(0, len(cells_output), ROW_BYTES):
        text = cells_output[at + 2:at + 82]
        attrs = cells_output[at + 85:at + 245].decode("ascii")
        rows.append([(text[i], int(attrs[2 * i:2 * i + 2], 16)) for i in range(80)])
    return rows[-25:]


def after_last_value(cells):
    """Where the status report leaves the cursor: on the blank behind the
    last value, the cell after the last row's last character."""
    row = max(r for r in range(25) if any(code not in (0x00, 0x20) for code, _ in cells[r]))
    col = max(c for c in range(80) if cells[row][c][0] not in (0x00, 0x20))
    return row, col + 1


def after_usage(cells):
    # The command line and its CR LF, then the text: the cursor at column 0
    # of the row after its last CR LF.
    return 1 + SHORT_USAGE.count(b"\r\n"), 0


# (name, host options, VCPROBE's arguments, a profile of its own or None,
#  where the cursor stands, mode 7)
CASES = [
    ("status report, default adapter", [], [], None, after_last_value, False),
    ("extended modes", [], ["-m"], None, after_last_value, False),
    ("short usage", [], ["-?"], None, after_usage, False),
    ("mode 7: greys", ["--adapter", "mono-mode7"], [], None, after_last_value, True),
    ("graphics mode 12h: the text the screen holds", [], [], {"bda_mode": "12"}, after_last_value, False),
]


def run_with_screenshot(host_options, args, profile, tmp):
    if profile is not None:
        path = os.path.join(tmp, "profile.json")
        with open(path, "w") as f:
            json.dump(profile, f)
        host_options = host_options + ["--adapter", path]
    png = os.path.join(tmp, "screen.png")
    run = subprocess.run([VCPROBE, "--render", "cells", "--screenshot", png] + host_options + ["--"] + args,
                         capture_output=True)
    return run, png


class Screenshot(unittest.TestCase):
    def test_the_page_as_a_vga_shows_it(self):
        for name, options, args, profile, cursor_of, mono in CASES:
            with self.subTest(case=name), tempfile.TemporaryDirectory(prefix="vcprobe-shot-") as tmp:
                run, png = run_with_screenshot(options, args, profile, tmp)
                self.assertEqual(run.returncode, 0, run.stderr)
                cells = page_cells(run.stdout)
                width, height, rows = read_png(png)
                self.assertEqual((width, height), (720, 400))
                bad = vga.faults(rows, cells, cursor_of(cells), mono)
                self.assertEqual(bad[:10], [], f"{len(bad)} cells differ")

    def test_the_report_shows_yellow_values(self):
        # The values stand out in yellow (attribute 0Eh), the labels in grey.
        with tempfile.TemporaryDirectory(prefix="vcprobe-shot-") as tmp:
            run, png = run_with_screenshot([], [], None, tmp)
            colours = {dot for row in read_png(png)[2] for dot in row}
        self.assertEqual(colours, {0x000000, 0xAAAAAA, 0xFFFF55})

    def test_a_file_that_cannot_be_written(self):
        with tempfile.TemporaryDirectory(prefix="vcprobe-shot-") as tmp:
            cases = [
                ("no such folder", os.path.join(tmp, "none", "screen.png"),
                 "cannot be written: No such file or directory"),
                ("a folder", tmp, "cannot be written: Is a directory"),
                ("a full disk", "/dev/full", "writing failed"),
            ]
            for name, path, reason in cases:
                with self.subTest(case=name):
                    run = subprocess.run([VCPROBE, "--screenshot", path], capture_output=True, text=True)
                    self.assertEqual(run.returncode, 2)
                    self.assertEqual(run.stderr, f"vcprobe: --screenshot {path}: {reason}\n")
                    self.assertEqual(run.stdout, "")
            run = subprocess.run([VCPROBE, "--screenshot"], capture_output=True, text=True)
            self.assertEqual((run.returncode, run.stderr), (2, "vcprobe: option --screenshot needs a value\n"))


if __name__ == "__main__":
    unittest.main()
