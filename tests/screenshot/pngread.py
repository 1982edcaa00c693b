"""A small PNG reader for the screenshot checks: non-interlaced palette
(1, 2, 4 or 8 bits) and 8-bit RGB images, every chunk's CRC checked.
read_png(path) -> (width, height, rows), each row a list of 0xRRGGBB."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
PALETTE, RGB = 3, 2


def chunks(data):
    assert data[:8] == SIGNATURE, "not a PNG file"
    at = 8
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack_from(">I", data, at + 8 + length)
        assert zlib.crc32(kind + body) == crc, f"chunk {kind!r}: bad CRC"
        yield kind, body
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def unfilter(raw, stride, height, bpp):
    """The scan lines' bytes with each line's filter undone."""
    lines, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - bpp] if i >= bpp else 0
            up, corner = prev[i], prev[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 0xFF
        lines.append(line)
        prev = line
    return lines


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    header, palette, idat = None, [], b""
    for kind, body in chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [int.from_bytes(body[i:i + 3], "big") for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    assert interlace == 0, "interlaced"
    assert (colour, depth) in ((PALETTE, 1), (PALETTE, 2), (PALETTE, 4), (PALETTE, 8), (RGB, 8)), (colour, depth)
    bits = depth * (3 if colour == RGB else 1)
    stride = (width * bits + 7) // 8
    lines = unfilter(zlib.decompress(idat), stride, height, max(1, bits // 8))
    rows = []
    for line in lines:
        if colour == RGB:
            rows.append([int.from_bytes(line[3 * x:3 * x + 3], "big") for x in range(width)])
            continue
        per_byte = 8 // depth
        indices = [line[x // per_byte] >> (8 - depth * (x % per_byte + 1)) & ((1 << depth) - 1)
                   for x in range(width)]
        rows.append([palette[i] for i in indices])
    return width, height, rows
