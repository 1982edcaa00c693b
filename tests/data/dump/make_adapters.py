#!/usr/bin/env python3
"""Writes the register dump's test adapters, tests/data/adapters/dump-*.json.

Every register of every bank holds its index XOR a constant of its own
register file (the same constants as tests/unit/dump_expect.h), so that each
cell of a dump shows which register, bank and view it was read from. Run it
again after changing a constant:  python3 tests/data/dump/make_adapters.py
"""
import json
import os

SEQ, SEQ_OLD, GRAPHICS, GRAPHICS_OLD = 0x24, 0xC3, 0x3C, 0x96
CRTC, CRTC_SHADOW, ATTRIBUTE, LUTDAC, SEQ_PLL = 0xA5, 0x69, 0xE7, 0x7E, 0xB8

# Plain ports; 3DAh/3BAh, 3D4h/3D5h and 3B4h/3B5h answer only when read at the
# address that the colour/monochrome bit does not select.
PORTS = {0x3C2: 0x12, 0x3C3: 0x23, 0x3D8: 0x34, 0x3D9: 0x45, 0x3DB: 0x56, 0x46E8: 0x67,
         0x3C6: 0x78, 0x3C7: 0x89, 0x3C8: 0x9A, 0x3C9: 0xAB,
         0x3DA: 0xDA, 0x3BA: 0xBA, 0x3D4: 0xD4, 0x3D5: 0xD5, 0x3B4: 0xB4, 0x3B5: 0xB5}

ADAPTERS = {
    "dump-distinct": ("D3", "20", "63",
                      "GX49 (D3h rev 20h) with a value of its own in every register of every bank, "
                      "colour addressing: each cell of the -f dump shows where it was read"),
    "dump-distinct-f3": ("F3", "00", "63",
                         "VR61 (F3h rev 00h) with a value of its own in every register of every bank: "
                         "the sequencer-clock layout of the -f dump"),
    "dump-mono": ("D3", "20", "62",
                  "GX49 (D3h rev 20h) with a value of its own in every register, monochrome addressing: "
                  "CRTC at 3B4h/3B5h, input status at 3BAh"),
}


def regs(const, lo=0x00, hi=0xFF):
    return {"%02X" % i: "%02X" % (i ^ const) for i in range(lo, hi + 1)}


def profile(chip_id, chip_rev, misc, description):
    return {
        "description": description,
        "chip_id": chip_id,
        "chip_rev": chip_rev,
        "misc": misc,
        "bda_mode": "03",
        "retrace_stuck": 1,
        # the BIOS's group stays 2, not CRTC 1Fh bits 6-4 of the distinct values
        "monitor_group": 2,
        "seq": regs(SEQ),
        "seq_old": regs(SEQ_OLD, 0x0D, 0x0F),
        "graphics": regs(GRAPHICS),
        "graphics_old": regs(GRAPHICS_OLD, 0x0E, 0x0E),
        "crtc": regs(CRTC),
        "crtc_shadow": regs(CRTC_SHADOW),
        "attribute": regs(ATTRIBUTE, 0x00, 0x1F),
        "lutdac": regs(LUTDAC),
        "sequencer_pll": regs(SEQ_PLL, 0x16, 0x19),
        "clock_ports": ["4A", "4B", "4C", "4D"],
        "ports": {"%X" % p: "%02X" % v for p, v in sorted(PORTS.items())},
    }


def dumps(value, indent=""):
    """JSON with register maps written sixteen entries a line."""
    if isinstance(value, dict) and all(isinstance(v, str) for v in value.values()):
        items = ['"%s": "%s"' % kv for kv in value.items()]
        lines = [", ".join(items[i:i + 16]) for i in range(0, len(items), 16)]
        inner = indent + "  "
        return "{\n" + ",\n".join(inner + l for l in lines) + "\n" + indent + "}"
    if isinstance(value, dict):
        inner = indent + "  "
        return "{\n" + ",\n".join(inner + json.dumps(k) + ": " + dumps(v, inner) for k, v in value.items()) + \
            "\n" + indent + "}"
    return json.dumps(value)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    for name, (chip_id, chip_rev, misc, description) in ADAPTERS.items():
        path = os.path.join(root, "adapters", name + ".json")
        with open(path, "w") as f:
            f.write(dumps(profile(chip_id, chip_rev, misc, description)) + "\n")


if __name__ == "__main__":
    main()
