"""The drawing of a text page, cell by cell: pages of chosen cells (every
code, every attribute, the line graphics' ninth dot, the cursor in and
out of the page, colour and mode 7's greys) drawn by draw_page, the code
vcprobe --screenshot draws with, and compared with the glyphs looked up in
the font file (vga_text.py)."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vga_text as vga  # noqa: E402
from pngread import read_png  # noqa: E402

DRAW_PAGE = os.environ["VCPROBE_DRAW_PAGE"]


def page(cell):
    """25 rows of 80 (code, attribute) made by cell(index of the cell)."""
    return [[cell(row * vga.COLS + col) for col in range(vga.COLS)] for row in range(vga.ROWS)]


# Pages: every code in turn, attributes stepping by 37 so that each code
# meets several (and blink, bright and dark backgrounds); every attribute on
# a full block and on a letter; the line graphics beside their neighbours.
EVERY_CODE = page(lambda i: (i % 256, (i * 37 + 0x07) % 256))
EVERY_ATTRIBUTE = page(lambda i: (0xDB if i < 1000 else 0x41, i % 256))
LINE_GRAPHICS = page(lambda i: ((0xBE, 0xBF, 0xC0, 0xC4, 0xCD, 0xDA, 0xDF, 0xE0)[i % 8], 0x1F if i % 3 else 0x70))
MONO_ATTRIBUTES = page(lambda i: ((0x41, 0xC4, 0xDB, 0x5F)[i // 256 % 4], i % 256))

# (name, cells, cursor (row, col) or None, cursor as given to draw_page, mono)
CASES = [
    ("every code, cursor on a line graphic", EVERY_CODE, (2, 36), (2, 36), False),  # code C4h
    ("every attribute, cursor top left", EVERY_ATTRIBUTE, (0, 0), (0, 0), False),
    ("line graphics, cursor bottom right", LINE_GRAPHICS, (24, 79), (24, 79), False),
    ("cursor below the page", EVERY_CODE, None, (25, 0), False),
    ("cursor right of the page", EVERY_CODE, None, (5, 80), False),
    ("mode 7: every code", EVERY_CODE, (12, 40), (12, 40), True),
    ("mode 7: every attribute, underline and cursor", MONO_ATTRIBUTES, (0, 1), (0, 1), True),
]


def draw(cells, cursor, mono, tmp):
    buffer = os.path.join(tmp, "cells.bin")
    with open(buffer, "wb") as f:
        f.write(bytes(b for row in cells for code, attr in row for b in (code, attr)))
    out = os.path.join(tmp, "page.png")
    subprocess.run([DRAW_PAGE, buffer, str(cursor[0]), str(cursor[1]), "mono" if mono else "colour", out],
                   check=True)
    return read_png(out)


class Drawing(unittest.TestCase):
    def test_each_cell_is_its_glyph(self):
        for name, cells, cursor, given, mono in CASES:
            with self.subTest(case=name), tempfile.TemporaryDirectory(prefix="vcprobe-draw-") as tmp:
                width, height, rows = draw(cells, given, mono, tmp)
                self.assertEqual((width, height), (720, 400))
                bad = vga.faults(rows, cells, cursor, mono)
                self.assertEqual(bad[:10], [], f"{len(bad)} cells differ")

    def test_the_reference_glyphs(self):
        # The font file's glyphs as code page 437 has them: 00h and 20h
        # blank, DBh the full block, C4h a line through the cell's middle.
        self.assertEqual(vga.GLYPHS[0x00], bytes(16))
        self.assertEqual(vga.GLYPHS[0x20], bytes(16))
        self.assertEqual(vga.GLYPHS[0xDB], b"\xff" * 16)
        self.assertEqual(vga.GLYPHS[0xC4].count(b"\xff"), 1)
        self.assertEqual(vga.GLYPHS[0xC4].count(b"\x00"), 15)
        self.assertNotEqual(vga.GLYPHS[0x01], vga.GLYPHS[0x02])  # ☺ and ☻, not control codes

    def test_colours_of_a_block(self):
        # A full block shows its foreground, a blank its background; bit 7
        # blinks, so the background has three bits.
        cases = [
            ("colour 1Eh", 0xDB, 0x1E, False, 0xFFFF55),
            ("colour 1Eh blank", 0x20, 0x1E, False, 0x0000AA),
            ("colour CEh blank: red behind, blinking", 0x20, 0xCE, False, 0xAA0000),
            ("colour 06h: brown", 0xDB, 0x06, False, 0xAA5500),
            ("colour 08h: dark grey", 0xDB, 0x08, False, 0x555555),
            ("mode 7 07h", 0xDB, 0x07, True, 0xAAAAAA),
            ("mode 7 0Fh", 0xDB, 0x0F, True, 0xFFFFFF),
            ("mode 7 08h", 0xDB, 0x08, True, 0x000000),
            ("mode 7 70h blank: reverse", 0x20, 0x70, True, 0xAAAAAA),
        ]
        for name, code, attr, mono, rgb in cases:
            with self.subTest(case=name), tempfile.TemporaryDirectory(prefix="vcprobe-draw-") as tmp:
                _, _, rows = draw(page(lambda i: (code, attr)), (25, 0), mono, tmp)
                # The eight dots of the cell (the ninth is background but
                # for the line graphics).
                self.assertEqual({rows[y][x] for y in range(16) for x in range(8)}, {rgb})


if __name__ == "__main__":
    unittest.main()
