"""Runs VCPROBE.COM inside DOSBox and hands back what an emulated PC saw.

Use it from a DOS check (a test_*.py file in this folder is registered with
CTest under the label "dos" and runs with VCPROBE_COM, VCPROBE_SCRSAVE and
VCPROBE_DOSBOX set in its environment):

    import dosrun

    results = dosrun.run([
        dosrun.Case("long_usage", "-Help"),
        dosrun.Case("dump", "-f", machine="vgaonly"),
        dosrun.Case("status", "", redirect=False),   # labels to the screen too
        dosrun.Case("high_bytes", b"\\xe9t\\xe9"),     # bytes as DOS gets them
    ])
    r = results["long_usage"]
    r.stdout          # bytes that VCPROBE wrote to standard output, redirected
                      # to a file ("VCPROBE args > OUTn.TXT"); None with
                      # redirect=False
    r.exit_code       # 0-255, read back through ERRORLEVEL
    r.screen.rows     # 25 strings of 80 characters (code page 437)
    r.screen.attrs    # 25 bytes objects of 80 attributes
    r.screen.cursor   # (row, column) of page 0 right after the run
    r.screen.cell(row, col)     # (character, attribute)
    r.screen.runs(0x0E)         # [(row, col, text)]: the highlighted values
    r.screen.text()             # the rows joined by "\\n", blanks cut at the ends

Each case runs on a cleared screen (CLS, which sets mode 3, unless
cls=False) and its screen is saved by SCRSAVE.COM right after VCPROBE ends,
before anything else can write to it. Cases with the same DOSBox settings
(machine: svga_s3, the default, vgaonly, svga_et4000, ...) share one DOSBox
session; sessions run side by side. A session that does not finish within
its timeout is killed and raises DosRunError naming the case that hung.

Arguments are handed to the DOS shell unchanged, except that "%" is doubled
for the batch file; ">", "<", "|", CR, LF and NUL cannot be passed, and the
command tail is limited to 126 characters as in DOS.
"""
import dataclasses
import os
import shutil
import signal
import subprocess
import tempfile
import threading
from typing import Dict, List, Optional, Tuple, Union

COLUMNS = 80
ROWS = 25
SCREEN_BYTES = COLUMNS * ROWS * 2
TAIL_MAX = 126

# Settings DOSBox runs with besides the machine: fast, silent, no devices
# that could talk to the host.
DOSBOX_CONF = """\
[sdl]
fullscreen=false
output=surface
[dosbox]
machine={machine}
memsize=16
[render]
frameskip=0
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[ipx]
ipx=false
[dos]
xms=true
ems=true
umb=true
keyboardlayout=none
[autoexec]
mount c "{drive}"
c:
RUN.BAT
"""


class DosRunError(Exception):
    """DOSBox could not be run, a case cannot be expressed, or a run hung."""


@dataclasses.dataclass
class Case:
    name: str
    args: Union[str, bytes] = ""
    machine: str = "svga_s3"
    redirect: bool = True
    cls: bool = True


@dataclasses.dataclass
class Screen:
    raw: bytes  # 4000 bytes of the text page, then cursor row and column

    @property
    def rows(self) -> List[str]:
        chars = self.raw[0:SCREEN_BYTES:2]
        return [chars[r * COLUMNS:(r + 1) * COLUMNS].decode("cp437") for r in range(ROWS)]

    @property
    def attrs(self) -> List[bytes]:
        attrs = self.raw[1:SCREEN_BYTES:2]
        return [attrs[r * COLUMNS:(r + 1) * COLUMNS] for r in range(ROWS)]

    @property
    def cursor(self) -> Tuple[int, int]:
        return self.raw[SCREEN_BYTES], self.raw[SCREEN_BYTES + 1]

    def cell(self, row: int, col: int) -> Tuple[str, int]:
        return self.rows[row][col], self.attrs[row][col]

    def runs(self, attr: int) -> List[Tuple[int, int, str]]:
        """Stretches of cells in one attribute: (row, first column, text)."""
        found = []
        for r, (text, attrs) in enumerate(zip(self.rows, self.attrs)):
            c = 0
            while c < COLUMNS:
                if attrs[c] != attr:
                    c += 1
                    continue
                start = c
                while c < COLUMNS and attrs[c] == attr:
                    c += 1
                found.append((r, start, text[start:c]))
        return found

    def text(self) -> str:
        return "\n".join(row.rstrip() for row in self.rows).strip("\n")


@dataclasses.dataclass
class Result:
    case: Case
    stdout: Optional[bytes]
    screen: Screen
    exit_code: int


def _tail_bytes(args: Union[str, bytes]) -> bytes:
    raw = args.encode("cp437") if isinstance(args, str) else bytes(args)
    for bad in b"<>|\r\n\0":
        if bad in raw:
            raise DosRunError(f"argument string {raw!r}: {chr(bad)!r} cannot be passed through the DOS shell")
    if len(raw) + 1 > TAIL_MAX:
        raise DosRunError(f"argument string {raw!r}: DOS command tails hold {TAIL_MAX} characters")
    return raw.replace(b"%", b"%%")


def _batch(cases: List[Case]) -> bytes:
    """One batch file for the session: each case runs VCPROBE, records the
    exit code and saves the screen. The shell opens a redirection before it
    looks at the IF, so every rung appends: file n ends up holding one line
    per level reached, that is exit-code lines."""
    lines = [b"@echo off"]
    for n, case in enumerate(cases):
        if case.cls:
            lines.append(b"CLS")
        command = b"VCPROBE" + (b" " + _tail_bytes(case.args) if case.args else b"")
        if case.redirect:
            command += b" > O%d.TXT" % n
        lines.append(command)
        lines.extend(b"IF ERRORLEVEL %d ECHO %d >>E%d.TXT" % (level, level, n) for level in range(1, 256))
        lines.append(b"SCRSAVE S%d.BIN" % n)
    lines.append(b"exit")
    return b"".join(line + b"\r\n" for line in lines)


def _tool(env_name: str, given: Optional[str], default: str = "") -> str:
    path = given or os.environ.get(env_name, default)
    if not path or not os.path.exists(path) and not shutil.which(path):
        raise DosRunError(f"{env_name}: {path or '(unset)'} not found")
    return path


def _session(cases: List[Case], com: str, scrsave: str, dosbox: str, timeout_s: float) -> List[Result]:
    with tempfile.TemporaryDirectory(prefix="vcprobe-dos-") as tmp:
        drive = os.path.join(tmp, "c")
        os.mkdir(drive)
        shutil.copyfile(com, os.path.join(drive, "VCPROBE.COM"))
        shutil.copyfile(scrsave, os.path.join(drive, "SCRSAVE.COM"))
        with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
            f.write(_batch(cases))
        conf = os.path.join(tmp, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(DOSBOX_CONF.format(machine=cases[0].machine, drive=drive))
        # HOME is the scratch folder: DOSBox writes its own settings file there.
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=tmp)
        log_path = os.path.join(tmp, "dosbox.log")
        with open(log_path, "wb") as log:
            proc = subprocess.Popen([dosbox, "-conf", conf, "-noconsole", "-exit"], cwd=tmp, env=env,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
            try:
                proc.wait(timeout=timeout_s)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                done = sum(os.path.exists(os.path.join(drive, f"S{n}.BIN")) for n in range(len(cases)))
                name = cases[done].name if done < len(cases) else "(after the last case)"
                raise DosRunError(f"DOSBox did not finish within {timeout_s} s; hung in case {name}")
        results = []
        for n, case in enumerate(cases):
            try:
                with open(os.path.join(drive, f"S{n}.BIN"), "rb") as f:
                    screen = Screen(f.read())
                with open(os.path.join(drive, f"E{n}.TXT"), "rb") as f:
                    exit_code = f.read().count(b"\n")
                stdout = None
                if case.redirect:
                    with open(os.path.join(drive, f"O{n}.TXT"), "rb") as f:
                        stdout = f.read()
            except OSError as e:
                with open(log_path, "rb") as f:
                    log_text = f.read().decode("latin-1")[-2000:]
                raise DosRunError(f"case {case.name}: {e}; DOSBox said:\n{log_text}") from e
            if len(screen.raw) != SCREEN_BYTES + 2:
                raise DosRunError(f"case {case.name}: screen file of {len(screen.raw)} bytes")
            results.append(Result(case, stdout, screen, exit_code))
        return results


def run(cases: List[Case], com: Optional[str] = None, timeout_s: Optional[float] = None) -> Dict[str, Result]:
    """Runs every case, one DOSBox session per machine; returns {name: Result}.
    com is the program run as VCPROBE (default: $VCPROBE_COM); timeout_s
    bounds each session (default: 30 s plus 2 s a case)."""
    names = [c.name for c in cases]
    if len(set(names)) != len(names):
        raise DosRunError("case names must be unique")
    com = _tool("VCPROBE_COM", com)
    scrsave = _tool("VCPROBE_SCRSAVE", None)
    dosbox = _tool("VCPROBE_DOSBOX", None, "dosbox")
    groups: Dict[str, List[Case]] = {}
    for case in cases:
        groups.setdefault(case.machine, []).append(case)
    outcome: Dict[str, object] = {}

    def one(machine: str, group: List[Case]) -> None:
        try:
            outcome[machine] = _session(group, com, scrsave, dosbox, timeout_s or 30 + 2 * len(group))
        except Exception as e:  # handed to the caller below
            outcome[machine] = e

    threads = [threading.Thread(target=one, args=item) for item in groups.items()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    results: Dict[str, Result] = {}
    for machine in groups:
        got = outcome[machine]
        if isinstance(got, Exception):
            raise got
        for r in got:
            results[r.case.name] = r
    return {name: results[name] for name in names}
