"""What a VGA shows for a text page, worked out here from the font file
itself, apart from vcprobe's own table: the reference the screenshot
checks compare each cell with.

The glyph of a code is found through the font's Unicode table: Python's
cp437 codec names the character of 20h-7Eh and 80h-FFh; 01h-1Fh and 7Fh,
which the codec takes for control characters, are typed below from code
page 437's graphic forms; 00h is the blank the VGA's ROM font has."""
import gzip
import os
import struct

FONT = os.environ.get("VCPROBE_CONSOLE_FONT", "/usr/share/consolefonts/default8x16.psf.gz")
COLS, ROWS, CELL_W, CELL_H = 80, 25, 9, 16

# The VGA's default text palette.
COLOUR = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
          0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
# Mode 7 on a monochrome display: black, normal and bright.
BLACK, NORMAL, BRIGHT = 0x000000, 0xAAAAAA, 0xFFFFFF
MONO = [BLACK] + [NORMAL] * 7 + [BLACK] + [BRIGHT] * 7

# Code page 437, 01h-1Fh and 7Fh: ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ and ⌂.
CP437_LOW = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
            "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"
CP437_7F = "\u2302"

CURSOR_LINES = (13, 14)  # the BIOS's cursor in a 16-line cell
UNDERLINE_LINE = 15  # mode 7's underline, for foreground 1 on background 0


def character(code):
    if 0x01 <= code <= 0x1F:
        return CP437_LOW[code - 1]
    if code == 0x7F:
        return CP437_7F
    return bytes([code]).decode("cp437")


def font_glyphs():
    """[16 bytes] for each code 00h-FFh, looked up in the PSF font file."""
    data = gzip.open(FONT).read()
    assert data[:2] == b"\x36\x04" and data[3] == 16 and data[2] & 2, "not a PSF1 8x16 font with a table"
    count = 512 if data[2] & 1 else 256
    bitmaps = [data[4 + 16 * i:4 + 16 * (i + 1)] for i in range(count)]
    table = struct.unpack_from(f"<{(len(data) - 4 - 16 * count) // 2}H", data, 4 + 16 * count)
    owner, glyph, sequence = {}, 0, False
    for value in table:
        if value == 0xFFFF:
            glyph, sequence = glyph + 1, False
        elif value == 0xFFFE:
            sequence = True
        elif not sequence:
            owner.setdefault(chr(value), glyph)
    glyphs = [bytes(16)]
    for code in range(1, 256):
        glyphs.append(bitmaps[owner[character(code)]])
    return glyphs


GLYPHS = font_glyphs()


def cell_picture(code, attr, cursor=False, mono=False):
    """16 lines of 9 colours: the cell as the VGA draws it, blink bit 7 in
    its visible phase."""
    palette = MONO if mono else COLOUR
    fg, bg = palette[attr & 0x0F], palette[(attr >> 4) & 0x07]
    lines = []
    for y in range(CELL_H):
        bits = [GLYPHS[code][y] >> (7 - x) & 1 for x in range(8)]
        # The ninth dot repeats the eighth for the line graphics C0h-DFh.
        bits.append(bits[7] if 0xC0 <= code <= 0xDF else 0)
        if cursor and y in CURSOR_LINES:
            bits = [1] * 9
        if mono and attr & 0x77 == 0x01 and y == UNDERLINE_LINE:
            bits = [1] * 9
        lines.append([fg if b else bg for b in bits])
    return lines


def cell_of(rows, row, col):
    """The 16 lines of 9 colours of one cell of a decoded 720x400 picture."""
    return [rows[row * CELL_H + y][col * CELL_W:(col + 1) * CELL_W] for y in range(CELL_H)]


def faults(rows, cells, cursor, mono):
    """The cells of a decoded picture that differ from what the VGA shows:
    cells is [[(code, attr)] * 80] * 25, cursor (row, col) or None."""
    found = []
    for row in range(ROWS):
        for col in range(COLS):
            code, attr = cells[row][col]
            want = cell_picture(code, attr, cursor == (row, col), mono)
            if cell_of(rows, row, col) != want:
                found.append(f"row {row} col {col}: code {code:02X}h attribute {attr:02X}h"
                             f"{' under the cursor' if cursor == (row, col) else ''}")
    return found
