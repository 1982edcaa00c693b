#!/usr/bin/env python3
"""Writes the C++ table of the 256 glyphs of code page 437, 8x16 each, that
vcprobe draws its screenshots with (src/host/font.h), from a PSF1 console
font with a Unicode table: Debian's console-data default8x16.

Each code is looked up in the font through its Unicode table, so the
glyphs follow code page 437 whatever order the font keeps them in. Python's
cp437 codec gives 20h-7Eh and 80h-FFh; it maps 01h-1Fh and 7Fh to control
characters, so those are typed below from code page 437's graphic forms.
00h is a blank, as the VGA's ROM font draws it. A code the font has no
glyph for fails the build.
Usage: embed_font.py FONT.psf.gz OUT.cpp"""
import gzip
import struct
import sys

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE512 = 0x01
PSF1_MODEHASTAB = 0x02
PSF1_SEPARATOR = 0xFFFF  # ends a glyph's list of code points
PSF1_STARTSEQ = 0xFFFE  # a sequence of code points follows, up to the separator

# 01h-1Fh of code page 437 as the screen shows them.
CONTROL_GLYPHS = {
    0x01: 0x263A, 0x02: 0x263B, 0x03: 0x2665, 0x04: 0x2666, 0x05: 0x2663, 0x06: 0x2660, 0x07: 0x2022,
    0x08: 0x25D8, 0x09: 0x25CB, 0x0A: 0x25D9, 0x0B: 0x2642, 0x0C: 0x2640, 0x0D: 0x266A, 0x0E: 0x266B,
    0x0F: 0x263C, 0x10: 0x25BA, 0x11: 0x25C4, 0x12: 0x2195, 0x13: 0x203C, 0x14: 0x00B6, 0x15: 0x00A7,
    0x16: 0x25AC, 0x17: 0x21A8, 0x18: 0x2191, 0x19: 0x2193, 0x1A: 0x2192, 0x1B: 0x2190, 0x1C: 0x221F,
    0x1D: 0x2194, 0x1E: 0x25B2, 0x1F: 0x25BC,
    0x7F: 0x2302,
}


def code_point(code):
    """The Unicode character that code page 437 shows for a byte."""
    if code == 0x00:
        return 0x0020
    if code in CONTROL_GLYPHS:
        return CONTROL_GLYPHS[code]
    return ord(bytes([code]).decode("cp437"))


def read_psf1(path):
    """(glyphs, {code point: glyph index}) of a PSF1 font with a Unicode
    table; the first glyph that lists a code point has it."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] != PSF1_MAGIC:
        sys.exit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    if height != 16 or not mode & PSF1_MODEHASTAB:
        sys.exit(f"{path}: not an 8x16 font with a Unicode table")
    count = 512 if mode & PSF1_MODE512 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = data[4 + count * height:]
    glyph, in_sequence, where = 0, False, {}
    for (value,) in struct.iter_unpack("<H", table[:len(table) // 2 * 2]):
        if value == PSF1_SEPARATOR:
            glyph, in_sequence = glyph + 1, False
        elif value == PSF1_STARTSEQ:
            in_sequence = True
        elif not in_sequence and glyph < count:
            where.setdefault(value, glyph)
    return glyphs, where


def main():
    font, out = sys.argv[1], sys.argv[2]
    glyphs, where = read_psf1(font)
    lines = [
        f"// Made by cmake/embed_font.py from {font.rsplit('/', 1)[-1]}: do not edit.",
        "#include \"host/font.h\"",
        "",
        "namespace host {",
        "",
        "const uint8_t console_font[256][kGlyphRows] = {",
    ]
    for code in range(256):
        cp = code_point(code)
        if cp not in where:
            sys.exit(f"{font}: no glyph for code {code:02X}h (U+{cp:04X})")
        rows = ", ".join(f"0x{b:02X}" for b in glyphs[where[cp]])
        lines.append(f"    {{{rows}}},  // {code:02X}h U+{cp:04X}")
    lines += ["};", "", "}  // namespace host", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
