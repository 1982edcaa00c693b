#!/usr/bin/env python3
"""Checks that every writable object of the program is reset between runs.

The Linux build runs the program many times in one process; it restores the
one section that PROGRAM_STATE puts every program-wide variable in before
each run. A writable object anywhere else (a variable without the mark, a
static local) would carry one run's value into the next. This lists the
objects in writable sections of the program library's members, the
simulation's own start-up members excepted, and fails on any.
Run: check_state.py LIBRARY.a
"""
import re
import subprocess
import sys

# Members that are the Linux build's start-up and platform door, not the
# program: they hold the machine of the run and the section's first image.
HOST_MEMBERS = {"platform_sim.cpp.o", "run.cpp.o"}

SYMBOL = re.compile(r"^[0-9a-f]+ .{7} (\S+)\s+[0-9a-f]+\s+(\S+)$")


def writable(section):
    if section.startswith(".data.rel.ro"):
        return False
    return re.match(r"^\.(data|bss|tdata|tbss)(\.|$)", section) is not None


def main():
    dump = subprocess.run(["objdump", "-t", sys.argv[1]], capture_output=True, text=True, check=True).stdout
    member = None
    found = []
    for line in dump.splitlines():
        m = re.match(r"^(\S+\.o):\s+file format", line)
        if m:
            member = m.group(1)
            continue
        m = SYMBOL.match(line)
        if not m or member in HOST_MEMBERS:
            continue
        section, name = m.groups()
        if writable(section) and not name.startswith("."):
            found.append((member, section, name))
    names = subprocess.run(["c++filt"], input="\n".join(n for _, _, n in found), capture_output=True,
                           text=True).stdout.split("\n")
    for (member, section, _), name in zip(found, names):
        print(f"{member}: {name} in {section}, not reset between runs (mark it PROGRAM_STATE)")
    print(f"{len(found)} writable objects outside the program state")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
