#!/usr/bin/env python3
"""Checks the include graph of src/ against the layers of the design: data
flows down, answers flow up, and no layer includes a layer above it.

Every #include "..." of every file under src/ is an edge from the file's
layer to the included file's layer; an edge the table below does not allow
fails the check, as does a file in no known layer. The one edge that runs
up is the start-ups' (src/start) to the program's entry, as a C runtime's
start-up calls main. Program code (everything
above src/platform) may include only the freestanding C headers and no
inline assembly, so that it compiles unchanged for DOS and for the host.
Run: check_layers.py SRC_DIR
"""
import os
import re
import sys

# Layer of a file by its path under src/, most specific first.
LAYERS = [
    ("start/dos/", "start-dos"),
    ("start/sim/", "start-sim"),
    ("start/", "start"),
    ("platform/dos/", "platform-dos"),
    ("platform/sim/", "platform-sim"),
    ("platform/", "platform"),
    ("driver/", "driver"),
    ("report/", "report"),
    ("dump/", "dump"),
    ("modes/", "modes"),
    ("ddc/", "ddc"),
    ("snap/", "snap"),
    ("console/", "console"),
    ("hw/", "hw"),
    ("pc/", "pc"),
    ("sim/", "sim"),
    ("cpu/", "cpu"),
    ("linuxpc/", "linuxpc"),
    ("host/", "host"),
]

ACTIONS = {"report", "dump", "modes", "ddc"}
PROGRAM = ACTIONS | {"driver", "snap", "console", "hw"}

# Layers each layer may include (besides itself).
ALLOWED = {
    "driver": ACTIONS | {"console", "hw", "platform"},
    "report": {"console", "hw", "platform"},
    "dump": {"console", "hw", "platform"},
    "modes": {"console", "hw", "platform"},
    "ddc": {"console", "hw", "platform"},
    "snap": {"console", "hw", "platform"},
    "console": {"platform"},
    "hw": {"platform"},
    "platform": set(),
    "platform-dos": {"platform"},
    "platform-sim": {"platform", "sim", "pc"},
    "pc": set(),
    "sim": {"pc"},
    "cpu": {"pc"},
    "linuxpc": {"pc"},
    "host": {"pc", "sim", "platform-sim", "cpu", "linuxpc"},
    "start": set(),
    "start-dos": {"start", "platform"},
    "start-sim": {"start", "platform", "platform-sim"},
}

# The crt0-style exception: the start-ups of VCPROBE.COM, VCSNAP.COM and the
# Linux build call the program's entry, and reach that one header of the
# program each, nothing else of it.
EXCEPTIONS = {
    ("start-dos", "driver/entry.h"),
    ("start-dos", "snap/snap.h"),
    ("start-sim", "driver/entry.h"),
}

FREESTANDING = {"stdint.h", "stddef.h", "stdarg.h"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def layer_of(rel):
    for prefix, name in LAYERS:
        if rel.startswith(prefix):
            return name
    return None


def problems(src):
    found = []
    for root, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            layer = layer_of(rel)
            if layer is None:
                found.append(f"{rel}: in no layer")
                continue
            text = open(path, encoding="utf-8").read()
            if layer in PROGRAM and re.search(r"\b(asm|__asm__)\b", text):
                found.append(f"{rel}: inline assembly above src/platform")
            for kind, target in INCLUDE.findall(text):
                if kind == "<":
                    if layer in PROGRAM and target not in FREESTANDING:
                        found.append(f"{rel}: includes <{target}>, not a freestanding header")
                    continue
                if not os.path.exists(os.path.join(src, target)):
                    found.append(f"{rel}: includes \"{target}\", which is not under src/")
                    continue
                to = layer_of(target)
                if to == layer or to in ALLOWED[layer] or (layer, target) in EXCEPTIONS:
                    continue
                found.append(f"{rel}: {layer} may not include {to} (\"{target}\")")
    return found


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "src")
    found = problems(src)
    for line in found:
        print(line)
    print(f"{len(found)} include edges against the layers")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
