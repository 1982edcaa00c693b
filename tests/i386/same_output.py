#!/usr/bin/env python3
"""The i386 vcprobe against the amd64 one: the same bytes out (standard
output and error) and the same exit code on every built-in adapter, test
profile and capture with every action of VCPROBE, on the EDID fixtures, and
through --com. Usage: same_output.py AMD64_VCPROBE I386_VCPROBE"""
import concurrent.futures
import glob
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Every option of VCPROBE's usage, none, and one it does not know.
ACTIONS = [[], ["-?"], ["-Help"], ["-f"], ["-d"], ["-de"], ["-dv"], ["-m"], ["-ms"], ["-md"], ["-mc"], ["-mr"],
           ["-x"]]
COM_ACTIONS = [[], ["-f"], ["-d"], ["-m"], ["-mr"]]


def run(binary, args):
    """What one run gives: exit code, standard output, standard error."""
    p = subprocess.run([binary, "--render", "plain"] + args, capture_output=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def cases(amd64):
    """Every command line the differential compares."""
    names = subprocess.run([amd64, "--list-adapters"], capture_output=True, text=True, check=True).stdout
    adapters = [line.split()[0] for line in names.splitlines() if line.strip()]
    adapters += sorted(glob.glob(os.path.join(ROOT, "tests/data/adapters/*.json")))
    adapters += sorted(glob.glob(os.path.join(ROOT, "tests/data/captures/*.json")))
    adapters += sorted(glob.glob(os.path.join(ROOT, "tests/data/host/*.json")))
    out = [["--adapter", a, "--"] + act for a in adapters for act in ACTIONS]
    edids = sorted(glob.glob(os.path.join(ROOT, "tests/data/edid/*/*.bin")))
    out += [["--edid", e, "--"] + act for e in edids for act in (["-d"], ["-de"], ["-dv"], [])]
    out += [["--com", "VCPROBE.COM", "--adapter", a, "--"] + act for a in adapters[:3] for act in COM_ACTIONS]
    out += [["--com", "VCSNAP.COM"]]
    return out


def main():
    amd64, i386 = sys.argv[1], sys.argv[2]
    todo = cases(amd64)
    bad = 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        results = pool.map(lambda args: (args, run(amd64, args), run(i386, args)), todo)
        for args, a, b in results:
            if a != b:
                bad += 1
                print(f"differs: vcprobe {' '.join(args)}: exit {a[0]} / {b[0]}", file=sys.stderr)
    print(f"same_output: {len(todo) - bad} of {len(todo)} command lines the same")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
