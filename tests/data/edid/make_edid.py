#!/usr/bin/env python3
"""Writes the EDID test files of this folder: hand-made edge cases in edge/
and invented monitors laid out as real monitors' EDIDs are, in monitors/.
Every block carries a correct checksum. Run it from anywhere; it rewrites
the .bin files beside it."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


def letters(text):
    """Three manufacturer letters as the big-endian word of 5-bit codes."""
    a, b, c = (ord(ch) - 0x40 for ch in text)
    w = (a << 10) | (b << 5) | c
    return [w >> 8, w & 0xFF]


def dtd(clock_10khz, h_active, h_blank, v_active, v_blank, h_off, h_width, v_off, v_width,
        h_mm=0, v_mm=0, h_border=0, v_border=0, flags=0x18):
    """A detailed timing descriptor in the VESA EDID 1.3 layout."""
    return [
        clock_10khz & 0xFF, clock_10khz >> 8,
        h_active & 0xFF, h_blank & 0xFF, ((h_active >> 8) << 4) | (h_blank >> 8),
        v_active & 0xFF, v_blank & 0xFF, ((v_active >> 8) << 4) | (v_blank >> 8),
        h_off & 0xFF, h_width & 0xFF, ((v_off & 0x0F) << 4) | (v_width & 0x0F),
        ((h_off >> 8) << 6) | ((h_width >> 8) << 4) | ((v_off >> 4) << 2) | (v_width >> 4),
        h_mm & 0xFF, v_mm & 0xFF, ((h_mm >> 8) << 4) | (v_mm >> 8),
        h_border, v_border, flags,
    ]


def text_descriptor(tag, text):
    """A display descriptor holding up to 13 characters (name FCh, serial FFh, text FEh)."""
    body = list(text.encode("ascii"))[:13]
    if len(body) < 13:
        body += [0x0A] + [0x20] * (12 - len(body))
    return [0, 0, 0, tag, 0] + body


def range_limits(v_min, v_max, h_min_khz, h_max_khz, max_clock_mhz):
    """Display range limits, GTF secondary curve not supported."""
    return [0, 0, 0, 0xFD, 0, v_min, v_max, h_min_khz, h_max_khz, max_clock_mhz // 10,
            0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20]


def chroma(rx, ry, gx, gy, bx, by, wx, wy):
    """Ten chromaticity bytes from eight 10-bit coordinates."""
    v = [rx, ry, gx, gy, bx, by, wx, wy]
    lo1 = ((rx & 3) << 6) | ((ry & 3) << 4) | ((gx & 3) << 2) | (gy & 3)
    lo2 = ((bx & 3) << 6) | ((by & 3) << 4) | ((wx & 3) << 2) | (wy & 3)
    return [lo1, lo2] + [c >> 2 for c in v]


def block0(mfg="QZX", product=0, serial=0, week=0, year=0, version=(1, 3), video_input=0x0E,
           h_cm=0, v_cm=0, gamma=0, features=0, colours=None, established=(0, 0, 0),
           standard=None, descriptors=None, extensions=0, raw_mfg=None):
    b = [0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00]
    b += raw_mfg if raw_mfg is not None else letters(mfg)
    b += [product & 0xFF, product >> 8]
    b += [(serial >> s) & 0xFF for s in (0, 8, 16, 24)]
    b += [week, year, version[0], version[1]]
    b += [video_input, h_cm, v_cm, gamma, features]
    b += colours if colours is not None else [0] * 10
    b += list(established)
    std = list(standard or [])
    std += [(0x01, 0x01)] * (8 - len(std))
    for first, second in std:
        b += [first, second]
    desc = list(descriptors or [])
    desc += [[0] * 18] * (4 - len(desc))
    for d in desc:
        assert len(d) == 18
        b += d
    b += [extensions]
    b += [(-sum(b)) & 0xFF]
    assert len(b) == 128
    return b


def cta_block(dtds=(), tag=0x02):
    """A CTA-861 extension block with only detailed timings after its header."""
    b = [tag, 0x03, 0x04, 0x00]
    for d in dtds:
        b += d
    b += [0] * (127 - len(b))
    b += [(-sum(b)) & 0xFF]
    assert len(b) == 128
    return b


VGA_640 = dtd(2517, 640, 160, 480, 45, 16, 96, 10, 2, flags=0x18)

FILES = {
    # Manufacturer 0000h, product code 0, serial 0, week 0, year byte 0.
    "edge/ids-zero.bin": [block0(raw_mfg=[0, 0], video_input=0x00)],
    # Product code 9C40h, serial 00010000h, week 10 of 1997; image 32 x 24 cm,
    # gamma code 78h, DPMS E8h, input 0Fh, red x 643 from the low bits.
    "edge/ids-large.bin": [block0(mfg="VZJ", product=0x9C40, serial=0x00010000, week=10, year=7,
                                  video_input=0x0F, h_cm=0x20, v_cm=0x18, gamma=0x78, features=0xE8,
                                  colours=[0xC0, 0x00, 0xA0, 0x57, 0x49, 0x99, 0x26, 0x12, 0x48, 0x4C],
                                  established=(0x21, 0x08, 0x00),
                                  descriptors=[VGA_640])],
    # Week 52 and week 54 of the year, past the last whole month of weeks.
    "edge/week-52.bin": [block0(mfg="JQK", product=1, serial=1, week=52, year=20)],
    "edge/week-54.bin": [block0(mfg="JQK", product=2, serial=2, week=54, year=21)],
    # Input 60h (fourth signal level), DPMS 18h (type 3, no power saving),
    # one chromaticity coordinate (white y) 0.
    "edge/input-60.bin": [block0(mfg="KXQ", video_input=0x60, features=0x18,
                                 colours=chroma(640, 340, 316, 616, 152, 60, 320, 0))],
    # All ten chromaticity bytes 0; only byte 25h bit 7 of the established timings.
    "edge/established-25h.bin": [block0(mfg="KXQ", established=(0x00, 0x00, 0x80))],
    # All seventeen established timings; no standard timing slot in use.
    "edge/established-all.bin": [block0(mfg="KXQ", established=(0xFF, 0xFF, 0x80),
                                        standard=[(0x00, 0x00)] * 8)],
    # Standard timings: 01h 01h, 01h 68h, slots with a 0 byte, 81h 80h, D1h C0h.
    "edge/standard.bin": [block0(mfg="KXQ", version=(1, 2),
                                 standard=[(0x01, 0x01), (0x00, 0x40), (0x01, 0x68), (0x81, 0x00),
                                           (0x81, 0x80), (0x00, 0x00), (0x61, 0x40), (0xD1, 0xC0)])],
    # Descriptors: 640 x 480 at 25.17 MHz, one all 0, a monitor name, and a
    # timing whose byte 11 is 0Fh with byte 10 00h.
    "edge/descriptors.bin": [block0(mfg="KXQ",
                                    descriptors=[VGA_640, [0] * 18, text_descriptor(0xFC, "EDGE NAME"),
                                                 dtd(4000, 800, 256, 600, 100, 40, 128, 48, 48, 300, 225,
                                                     flags=0x1E)])],
    # An interlaced timing (fields of 540 lines), a timing with borders,
    # analog composite sync and a stereo flag.
    "edge/interlaced.bin": [block0(mfg="KXQ", video_input=0x0E,
                                   descriptors=[dtd(7425, 1920, 280, 540, 22, 88, 44, 2, 5, 480, 270,
                                                    flags=0x9E),
                                                dtd(3150, 624, 208, 464, 40, 16, 64, 1, 3, 320, 240,
                                                    h_border=8, v_border=8, flags=0x1C),
                                                dtd(1350, 720, 138, 240, 22, 16, 62, 4, 3, flags=0x38),
                                                dtd(3600, 800, 224, 600, 25, 24, 72, 1, 2, flags=0x02)])],
    # Week 30 (the first of August); a timing whose every field uses its high
    # bits: 3840 x 2160 at 594 MHz, 1600 x 900 mm.
    "edge/large-timing.bin": [block0(mfg="KXQ", product=0xFFFF, serial=0xFFFFFFFF, week=30, year=0xFF,
                                     version=(1, 4), video_input=0xA5, h_cm=0xFF, v_cm=0xFF, gamma=0xFE,
                                     colours=chroma(1023, 1, 512, 2, 1000, 3, 4, 1022),
                                     descriptors=[dtd(59400, 3840, 1000, 2160, 100, 300, 400, 20, 30, 1600, 900,
                                                      flags=0x1A)])],
    # One extension block (CTA-861 with a 1080p timing).
    "edge/ext-1.bin": [block0(mfg="KXQ", product=0x0101, extensions=1, descriptors=[VGA_640]),
                       cta_block([dtd(14850, 1920, 280, 1080, 45, 88, 44, 4, 5, 480, 270, flags=0x1E)])],
    # Three extension blocks; a profile beside it makes block 2 fail to read.
    "edge/ext-3.bin": [block0(mfg="KXQ", product=0x0303, extensions=3, descriptors=[VGA_640]),
                       cta_block([dtd(7425, 1280, 370, 720, 30, 110, 40, 5, 5, flags=0x1E)]),
                       cta_block([dtd(2700, 720, 138, 480, 45, 16, 62, 9, 6, flags=0x18)]),
                       cta_block([dtd(14850, 1920, 280, 1080, 45, 88, 44, 4, 5, flags=0x1E)])],
}

# Invented monitors, laid out as monitors of their kind lay out their EDID.
FILES.update({
    # A 17-inch CRT of 1998, EDID 1.1: analog, separate sync, DPMS, VGA to
    # 1280 x 1024 in the established timings, 1024 x 768 at 85 Hz preferred.
    "monitors/crt17-1998.bin": [block0(
        mfg="QZX", product=0x1775, serial=0x00012345, week=14, year=8, version=(1, 1),
        video_input=0x0E, h_cm=32, v_cm=24, gamma=0x78, features=0xE8,
        colours=chroma(643, 340, 289, 608, 154, 71, 288, 304),
        established=(0xAD, 0xCF, 0x00),
        standard=[(0x61, 0x59), (0x45, 0x59), (0x31, 0x59), (0x81, 0x80), (0x71, 0x4F)],
        descriptors=[dtd(9450, 1024, 352, 768, 40, 48, 96, 1, 3, 320, 240, flags=0x1E),
                     text_descriptor(0xFF, "7N8012345"),
                     range_limits(50, 120, 30, 70, 110),
                     text_descriptor(0xFC, "QZX 1775S")])],
    # A 19-inch LCD of 2004, EDID 1.3: analog input, 1280 x 1024 at 60 Hz native.
    "monitors/lcd19-2004.bin": [block0(
        mfg="VZJ", product=0x4C31, serial=0x3A2B1C0D, week=37, year=14,
        video_input=0x0E, h_cm=38, v_cm=30, gamma=0x78, features=0xEA,
        colours=chroma(655, 338, 297, 614, 149, 69, 320, 337),
        established=(0xBD, 0xEE, 0x80),
        standard=[(0x81, 0x80), (0x71, 0x4F), (0x61, 0x4F), (0x45, 0x4F), (0x31, 0x4F)],
        descriptors=[dtd(10800, 1280, 408, 1024, 42, 48, 112, 1, 3, 376, 301, flags=0x1E),
                     range_limits(56, 76, 30, 82, 140),
                     text_descriptor(0xFC, "VZJ L1930"),
                     text_descriptor(0xFF, "L19A2B1C0D")])],
    # A 24-inch wide LCD of 2011 with a digital input and a CTA-861 extension.
    "monitors/wide24-2011.bin": [block0(
        mfg="JQK", product=0x2401, serial=0x0000A5A5, week=45, year=21,
        video_input=0x80, h_cm=52, v_cm=32, gamma=0x78, features=0x0A,
        colours=chroma(655, 343, 322, 628, 156, 62, 320, 337),
        established=(0x21, 0x08, 0x00),
        standard=[(0xD1, 0x00), (0xB3, 0x00), (0x95, 0x00), (0x81, 0x80), (0x81, 0x00), (0x71, 0x40)],
        descriptors=[dtd(15400, 1920, 160, 1200, 35, 48, 32, 3, 6, 518, 324, flags=0x1A),
                     range_limits(49, 61, 30, 77, 170),
                     text_descriptor(0xFC, "JQK W2401"),
                     text_descriptor(0xFF, "W24000A5A5")],
        extensions=1),
        cta_block([dtd(14850, 1920, 280, 1080, 45, 88, 44, 4, 5, 518, 324, flags=0x1E),
                   dtd(7425, 1280, 370, 720, 30, 110, 40, 5, 5, 518, 324, flags=0x1E)])],
})


def main():
    for name, blocks in FILES.items():
        path = os.path.join(HERE, name)
        with open(path, "wb") as f:
            for b in blocks:
                f.write(bytes(b))


if __name__ == "__main__":
    main()
