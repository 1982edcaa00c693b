"""Runs VCPROBE.COM on a PC emulated by QEMU (SeaBIOS, a real VGA BIOS) and
hands back what it saw.

Use it from a QEMU check (a test_*.py file in this folder is registered with
CTest under the label "qemu" and runs with VCPROBE_COM, VCPROBE_QLOADER and
VCPROBE_QEMU set in its environment):

    import qemurun

    results = qemurun.run([
        qemurun.Case("status", ""),                       # -M pc -vga std
        qemurun.Case("dump", "-f", vga="cirrus"),
        qemurun.Case("isa", "-d", machine="isapc"),      # its own VGA: cirrus
        qemurun.Case("no_x87", "-m", fpu=False),         # CR0.EM set, INT 7 caught
        qemurun.Case("small", "-?", memory=0x800),       # a 32 KB memory block
        qemurun.Case("vclk0", "", vga="cirrus", seq_0b=0x4A),  # sequencer 0Bh
                                                         # set first, read at the end
    ])
    r = results["status"]
    r.stdout          # bytes the program wrote to handle 1 (AH=40h, AH=09h),
                      # byte for byte, CR LF as written
    r.stderr          # bytes written to handle 2
    r.exit_code       # 0-255 from AH=4Ch; None when the run failed
    r.fault           # None, or why the run failed: an unsupported DOS call
                      # ("INT 21h AX=3000 ... not supported, called at
                      # 1000:0123") or a CPU fault ("INT 07h (coprocessor not
                      # available) at 1000:0101")
    r.mode            # video mode at the end (INT 10h AH=0Fh)
    r.screen          # the text page at the end, as dosrun.Screen: rows,
                      # attrs, cursor (page 0), cell(), runs(attr), text()
    r.scrolled        # the rows that the console's output scrolled off the
                      # top of the page, oldest first, as (text, attrs)
    r.transcript()    # r.scrolled and then the 25 rows of r.screen
    r.log             # every line of the debug channel, for messages
    r.seq_0b          # sequencer 0Bh at the end, for a case with seq_0b

QEMU boots QLOADER.IMG (loader/), a 1 MiB hard-disk image whose sector 8
holds the run (size of the .COM, flags, command tail) and whose sectors 9
and up hold the .COM; each case gets its own copy. The loader starts the
program on a cleared mode 3 screen with DOS's start state and gives it DOS's
console: handles 1 and 2 go to the screen through the video BIOS teletype
and to the debug port E9h. The console is the screen: labels and values
both stand on it, and stdout has the labels alone.

Cases run side by side, one QEMU each, with TCG (the same on every host).
A case that does not end within its timeout is killed and raises
QemuRunError naming it; so does a run that ends without the loader's last
line (QEMU could not start, the PC reset). PCS names the three PCs of the
checks; dos_check() loads a module of tests/dos for the texts typed there.

By hand, one run with its screen, standard output and end:

    VCPROBE_COM=build/VCPROBE.COM VCPROBE_QLOADER=build/tests/qemu/QLOADER.IMG \
        python3 tests/qemu/qemurun.py [--machine isapc] [--vga cirrus] [--no-fpu] -- -d
"""
import concurrent.futures
import importlib.util
import dataclasses
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from typing import Dict, List, Optional, Tuple, Union

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos"))
from dosrun import COLUMNS, ROWS, SCREEN_BYTES, Screen  # noqa: E402,F401

TAIL_MAX = 126
SECTOR = 512
RUN_LBA = 8
COM_LBA = 9
COM_MAX_BYTES = 0xFF00
RUN_MAGIC = b"QLRUN01\0"
FLAG_NO_FPU = 0x01
FLAG_SEQ_0B = 0x02

# The VGA each machine has when QEMU is not told otherwise (QEMU 7.2: "VGA"
# on pc, "isa-cirrus-vga" on isapc); -nodefaults drops it, so it is named.
DEFAULT_VGA = {"pc": "std", "isapc": "cirrus"}

# The PCs of the checks: Case keyword arguments by name.
PCS = {
    "pc_std": {"machine": "pc", "vga": "std"},
    "pc_cirrus": {"machine": "pc", "vga": "cirrus"},
    "isapc": {"machine": "isapc"},
}

# QEMU's isa-debug-exit ends QEMU with status (value << 1) | 1; the loader
# writes 0 after an exit and 1 after a failure.
STATUS_EXIT = 1
STATUS_FAILED = 3


class QemuRunError(Exception):
    """QEMU could not be run, a case cannot be expressed, or a run hung."""


@dataclasses.dataclass
class Case:
    name: str
    args: Union[str, bytes] = ""
    machine: str = "pc"      # "pc" or "isapc"
    vga: Optional[str] = None  # "std", "cirrus" or "none"; None: the machine's own
    fpu: bool = True         # False: CR0.EM set, as on a PC without an x87
    memory: int = 0          # paragraphs of the program's block (PSP:02h -
                             # PSP); 0: all conventional memory
    seq_0b: Optional[int] = None  # written to sequencer 0Bh before the
                             # program, as a Cirrus BIOS leaves its VCLK0
                             # numerator there; None: as the BIOS left it
    qemu_args: Tuple[str, ...] = ()  # more of QEMU's options after the
                             # others: a -device and its bus (vga "none"
                             # then leaves the PC with that VGA alone)


@dataclasses.dataclass
class Result:
    case: Case
    stdout: bytes
    stderr: bytes
    exit_code: Optional[int]
    fault: Optional[str]
    mode: int
    screen: Screen
    scrolled: List[Tuple[str, bytes]]
    log: List[str]
    seq_0b: Optional[int] = None  # sequencer 0Bh at the end, with Case.seq_0b

    def transcript(self) -> List[Tuple[str, bytes]]:
        """Every row the run showed: those scrolled off, then the page."""
        return self.scrolled + list(zip(self.screen.rows, self.screen.attrs))


def dos_check(name: str):
    """The module tests/dos/NAME.py, whose texts typed for the DOSBox checks
    serve here too, loaded as dos_NAME beside this folder's own modules."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dos", name + ".py")
    location = importlib.util.spec_from_file_location("dos_" + name, path)
    module = importlib.util.module_from_spec(location)
    location.loader.exec_module(module)
    return module


def _tail(args: Union[str, bytes]) -> bytes:
    """The command tail as DOS puts it at PSP:80h: length, blank and text, CR."""
    raw = args.encode("cp437") if isinstance(args, str) else bytes(args)
    if b"\r" in raw:
        raise QemuRunError(f"argument string {raw!r}: CR ends a DOS command tail")
    text = b" " + raw if raw else b""
    if len(text) > TAIL_MAX:
        raise QemuRunError(f"argument string {raw!r}: DOS command tails hold {TAIL_MAX} characters")
    return (bytes([len(text)]) + text + b"\r").ljust(128, b"\0")


def _run_sector(com_size: int, case: Case) -> bytes:
    flags = (0 if case.fpu else FLAG_NO_FPU) | (0 if case.seq_0b is None else FLAG_SEQ_0B)
    head = RUN_MAGIC + struct.pack("<HBxHB", com_size, flags, case.memory, case.seq_0b or 0)
    return head.ljust(0x80, b"\0") + _tail(case.args) + bytes(SECTOR - 0x100)


def _tool(env_name: str, given: Optional[str], default: str = "") -> str:
    path = given or os.environ.get(env_name, default)
    if not path or not os.path.exists(path) and not shutil.which(path):
        raise QemuRunError(f"{env_name}: {path or '(unset)'} not found")
    return path


def _parse(case: Case, log_bytes: bytes, status: int, qemu_said: str) -> Result:
    lines = log_bytes.decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    stdout, stderr, scrolled = bytearray(), bytearray(), []
    exit_code = fault = mode = raw_screen = cursor = seq_0b = None
    for line in lines:
        tag, payload = line[:1], line[2:]
        if tag == "O":
            stdout += bytes.fromhex(payload)
        elif tag == "E":
            stderr += bytes.fromhex(payload)
        elif tag == "X":
            exit_code = int(payload, 16)
        elif tag == "F":
            fault = payload
        elif tag == "M":
            mode = int(payload, 16)
        elif tag == "V":
            seq_0b = int(payload, 16)
        elif tag == "C":
            cursor = bytes(int(v, 16) for v in payload.split())
        elif tag == "S":
            raw_screen = bytes.fromhex(payload)
        elif tag == "R":
            row = bytes.fromhex(payload)
            scrolled.append((row[0::2].decode("cp437"), row[1::2]))

    def broken(why: str) -> QemuRunError:
        tail = "\n".join(line[:200] for line in lines[-8:])
        return QemuRunError(f"case {case.name}: {why} (QEMU status {status}); debug channel ended with:\n"
                            f"{tail}\nQEMU said: {qemu_said[-2000:]}")

    if not lines or lines[-1] != "Q":
        raise broken("the run ended without the loader's last line")
    if (exit_code is None) == (fault is None):
        raise broken("neither an exit code nor a failure, or both")
    if status != (STATUS_EXIT if fault is None else STATUS_FAILED):
        raise broken("QEMU's status does not match the loader's report")
    if fault is not None and "L start" not in lines:
        raise broken("the loader failed before the program ran: " + fault)
    if raw_screen is None or len(raw_screen) != SCREEN_BYTES or cursor is None or len(cursor) != 2:
        raise broken("no screen at the end")
    if (case.seq_0b is None) != (seq_0b is None):
        raise broken("sequencer 0Bh reported without being asked for, or not reported")
    return Result(case, bytes(stdout), bytes(stderr), exit_code, fault, mode,
                  Screen(raw_screen + cursor), scrolled, lines, seq_0b)


def _one(case: Case, com: bytes, loader: str, qemu: str, timeout_s: float) -> Result:
    with tempfile.TemporaryDirectory(prefix="vcprobe-qemu-") as tmp:
        image = os.path.join(tmp, "disk.img")
        shutil.copyfile(loader, image)
        with open(image, "r+b") as f:
            f.seek(RUN_LBA * SECTOR)
            f.write(_run_sector(len(com), case))
            f.seek(COM_LBA * SECTOR)
            f.write(com)
        debug = os.path.join(tmp, "debug.txt")
        command = [qemu, "-M", case.machine, "-accel", "tcg", "-m", "16",
                   "-nodefaults", "-display", "none", "-no-reboot",
                   "-vga", case.vga or DEFAULT_VGA[case.machine],
                   "-drive", f"file={image},format=raw,if=ide,index=0,media=disk",
                   "-debugcon", f"file:{debug}",
                   "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04", *case.qemu_args]
        proc = subprocess.Popen(command, cwd=tmp, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
        try:
            said, _ = proc.communicate(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            with open(debug, "rb") if os.path.exists(debug) else open(os.devnull, "rb") as f:
                last = f.read().decode("latin-1").split("\n")[-3:]
            raise QemuRunError(f"QEMU did not finish within {timeout_s} s; hung in case {case.name}; "
                               f"debug channel ended with: {[line[:200] for line in last]}")
        with open(debug, "rb") if os.path.exists(debug) else open(os.devnull, "rb") as f:
            log = f.read()
        return _parse(case, log, proc.returncode, said.decode("latin-1"))


def run(cases: List[Case], com: Optional[str] = None, timeout_s: float = 30.0,
        workers: Optional[int] = None) -> Dict[str, Result]:
    """Runs every case, one QEMU each, side by side (workers at a time,
    default: the CPUs this process may use, at most 4); returns {name:
    Result}. com is the program (default: $VCPROBE_COM); timeout_s bounds
    each run, which takes a fraction of a second."""
    names = [c.name for c in cases]
    if len(set(names)) != len(names):
        raise QemuRunError("case names must be unique")
    for case in cases:
        if case.machine not in DEFAULT_VGA:
            raise QemuRunError(f"case {case.name}: machine {case.machine!r} is not one of {sorted(DEFAULT_VGA)}")
        _tail(case.args)
        if case.seq_0b is not None and not 0 <= case.seq_0b <= 0xFF:
            raise QemuRunError(f"case {case.name}: sequencer 0Bh value {case.seq_0b:#x} is no byte")
        if not 0 <= case.memory <= 0x8000:
            raise QemuRunError(f"case {case.name}: a memory block of {case.memory:#x} paragraphs: 0 to 8000h")
    with open(_tool("VCPROBE_COM", com), "rb") as f:
        image = f.read()
    if not 0 < len(image) <= COM_MAX_BYTES:
        raise QemuRunError(f"a .COM of {len(image)} bytes: it must have 1 to {COM_MAX_BYTES} bytes")
    loader = _tool("VCPROBE_QLOADER", None)
    qemu = _tool("VCPROBE_QEMU", None, "qemu-system-i386")
    workers = workers or max(1, min(len(os.sched_getaffinity(0)), 4))
    results = {}
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        futures = [pool.submit(_one, case, image, loader, qemu, timeout_s) for case in cases]
        try:
            for f in futures:
                r = f.result()
                results[r.case.name] = r
        finally:
            # After a failure only the runs already going are waited for.
            for f in futures:
                f.cancel()
    return results


def main() -> None:
    """python3 qemurun.py [--machine pc|isapc] [--vga std|cirrus] [--no-fpu]
    [-- ARGS...]: one run, its screen, standard output and end; the time it
    took."""
    import argparse
    parser = argparse.ArgumentParser(description=main.__doc__, allow_abbrev=False)
    parser.add_argument("--machine", default="pc")
    parser.add_argument("--vga")
    parser.add_argument("--no-fpu", action="store_true")
    parser.add_argument("args", nargs="*")
    a = parser.parse_args()
    start = time.monotonic()
    r = run([Case("run", " ".join(a.args), a.machine, a.vga, not a.no_fpu)])["run"]
    print(r.screen.text())
    print("--- stdout:", r.stdout)
    print("--- exit code:", r.exit_code, "fault:", r.fault, "mode: %02Xh" % r.mode,
          "cursor:", r.screen.cursor, "%.2f s" % (time.monotonic() - start))


if __name__ == "__main__":
    main()
