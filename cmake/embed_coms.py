#!/usr/bin/env python3
"""Writes the C++ source that embeds the DOS programs in vcprobe: each .COM's
bytes and, from its ELF file's symbol table, where its BIOS buffers lie in
the segment and how long they are.
Usage: embed_coms.py OUT.cpp NM [NAME COM ELF]...
"""
import subprocess
import sys

# The buffers the programs hand to the video BIOS (ES:DI, ES:BP).
BUFFERS = ("out_buf", "edid_buf", "bios_list")

# The buffers each program must have: the simulated BIOS checks a call's
# buffer only against the ones listed, so a missing one fails the build.
NEEDED = {
    "VCPROBE.COM": ("out_buf", "edid_buf", "bios_list"),
    "VCSNAP.COM": ("edid_buf", "bios_list"),
}


def buffers(nm, elf):
    found = []
    out = subprocess.run([nm, "-C", "-S", "--defined-only", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split(maxsplit=3)
        name = parts[-1].split("::")[-1]  # a buffer may be in an unnamed namespace
        if len(parts) == 4 and parts[2] in "bBdD" and name in BUFFERS:
            found.append((name, int(parts[0], 16), int(parts[1], 16)))
    return sorted(found, key=lambda b: b[1])


def main():
    out, nm, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
    lines = ["// Made by cmake/embed_coms.py at build time: the DOS programs as this build",
             "// made them, and where their BIOS buffers lie.",
             '#include "host/embedded.h"', "", "namespace host {", "", "namespace {", ""]
    entries = []
    for i in range(0, len(rest), 3):
        name, com, elf = rest[i:i + 3]
        data = open(com, "rb").read()
        lines.append(f"const unsigned char com_{i // 3}[] = {{")
        for at in range(0, len(data), 16):
            lines.append("    " + ", ".join(f"0x{b:02X}" for b in data[at:at + 16]) + ",")
        lines.append("};")
        found = buffers(nm, elf)
        missing = [b for b in NEEDED.get(name, BUFFERS) if b not in [n for n, _, _ in found]]
        if missing:
            sys.exit(f"embed_coms.py: {elf} has no symbol {', '.join(missing)}, a buffer {name} hands the BIOS")
        lines.append(f"const ComBuffer buffers_{i // 3}[] = {{")
        lines += [f'    {{"{n}", 0x{v:04X}, {s}}},' for n, v, s in found] or ['    {"", 0, 0},']
        lines.append("};")
        entries.append(f'    {{"{name}", com_{i // 3}, sizeof com_{i // 3}, buffers_{i // 3}, {len(found)}}},')
    lines += ["", "}  // namespace", "", "const EmbeddedCom embedded_coms[] = {"]
    lines += entries or ['    {"", nullptr, 0, nullptr, 0},']
    lines += ["};", f"const int embedded_com_count = {len(entries)};", "", "}  // namespace host", ""]
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
