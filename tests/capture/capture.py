"""Shared by the capture/replay checks: VCSNAP.COM run in DOSBox, vcprobe run
on a capture, and the parts of an output that legitimately differ between
two runs masked.

The captures of DOSBox's machines are kept in tests/data/captures/MACHINE.json,
those of QEMU's PCs in tests/data/captures/qemu_PC.json; make_captures.py
writes them anew.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
sys.path.insert(0, os.path.join(HERE, "..", "qemu"))
import dosrun  # noqa: E402
import qemurun  # noqa: E402

CAPTURES = os.path.normpath(os.path.join(HERE, "..", "data", "captures"))
MACHINES = ["svga_s3", "vgaonly"]
# QEMU's PCs with a PCI VGA, by the name of their capture: qemurun.Case
# keyword arguments.
QEMU_PCS = {"qemu_" + name: qemurun.PCS[name] for name in ("pc_std", "pc_cirrus")}
VCPROBE_BIN = os.environ.get("VCPROBE_BIN", "vcprobe")
VCSNAP_COM = os.environ.get("VCSNAP_COM", "VCSNAP.COM")


def capture_path(machine):
    return os.path.join(CAPTURES, machine + ".json")


def capture_in_dosbox(machines):
    """{machine: (profile bytes as VCSNAP wrote them, exit code, screen)}:
    "VCSNAP > FILE" on a cleared screen of each machine."""
    results = dosrun.run([dosrun.Case(m, "", machine=m) for m in machines], com=VCSNAP_COM)
    return {m: (r.stdout, r.exit_code, r.screen) for m, r in results.items()}


def capture_in_qemu(pcs):
    """{pc: (profile bytes as VCSNAP wrote them, exit code, screen)}: VCSNAP
    under the QEMU loader on a cleared mode 3 screen of each PC."""
    results = qemurun.run([qemurun.Case(pc, "", **QEMU_PCS[pc]) for pc in pcs], com=VCSNAP_COM, timeout_s=120)
    return {pc: (r.stdout, r.exit_code, r.screen) for pc, r in results.items()}


def mode_set_in(trace):
    """Whether a --trace (its text) shows a set mode (AH=00h), which clears
    the screen, the command line with it: a line "TIME int10 ax=00..."."""
    return any(" int10 ax=00" in line for line in trace.splitlines())


def run_vcprobe(profile, args, redirect):
    """vcprobe on a profile: (exit code, stderr, stdout bytes or None, the
    page as DOSBox would show it, as (text, attribute bytes) rows)."""
    import tempfile
    with tempfile.TemporaryDirectory(prefix="vcprobe-replay-") as tmp:
        out = os.path.join(tmp, "OUT.TXT")
        trace = os.path.join(tmp, "TRACE.TXT")
        cmd = [VCPROBE_BIN, "--adapter", profile, "--render", "cells", "--trace", trace]
        if redirect:
            cmd += ["--redirect", out]
        cmd += ["--"] + ([args] if args else [])
        run = subprocess.run(cmd, capture_output=True)
        stdout = None
        if redirect:
            with open(out, "rb") as f:
                stdout = f.read()
        with open(trace) as f:
            cleared = mode_set_in(f.read())
    lines = run.stdout.split(b"\n")
    rows = []
    for t, a in zip(lines[0::2], lines[1::2]):
        assert t.startswith(b"T|") and a.startswith(b"A|"), (t, a)
        rows.append((t[2:].decode("cp437"), bytes.fromhex(a[2:].decode())))
    page = rows[-dosrun.ROWS:] if cleared else page_as_dos_shows_it(rows)
    return run.returncode, run.stderr.decode(errors="replace"), stdout, page


BLANK_ROW = (" " * dosrun.COLUMNS, b"\x07" * dosrun.COLUMNS)


def page_as_dos_shows_it(rows):
    """The page DOSBox shows for a vcprobe transcript. vcprobe starts the
    run below the command line it echoes; the batch file in DOSBox echoes
    nothing, so there the output starts on the first row of the cleared
    screen. Without the command line, the last 25 rows of the output (blank
    rows below it while it is shorter) are DOSBox's page. (After a mode set
    has cleared the screen, both pages are the same as they stand.)"""
    out = rows[1:]
    while len(out) < dosrun.ROWS:
        out.append(BLANK_ROW)
    return out[-dosrun.ROWS:]


# The measured refresh rate, as the status report shows it.
RATE = re.compile(r"\d+\.\d\d(?=Hz)")


def mask_text(text):
    """The refresh digits as #."""
    return RATE.sub(lambda m: re.sub(r"\d", "#", m.group(0)), text)


def mask_dump(text, cursor):
    """In the -f dump: the input status 1 value (the XA column of the port
    row), whose retrace and display-enable bits change from read to read;
    with cursor also CRTC 0Eh/0Fh (the cursor location) in standard output.
    A dump in a file shows where the cursor stood when the program started:
    vcprobe starts it below the command line it echoes, the batch file in
    DOSBox and the QEMU loader on the first row, and under the loader the
    console moves the cursor with standard output as well. On the screen
    the cursor stands where the dump has come to, on the PC as on the
    simulated one, and nothing is masked."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if line.startswith("C2 CC C3 D8 D9 XA") and i + 1 < len(lines):
            values = lines[i + 1].split(" ")
            values[5] = "##"
            lines[i + 1] = " ".join(values)
        if cursor and line.startswith("00-") and len(line) >= 50:
            lines[i] = line[:45] + "## ##" + line[50:]
    return "\n".join(lines)
