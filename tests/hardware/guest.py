"""A Linux guest under QEMU (TCG) as the PC that `vcprobe --hardware` runs on
in the tests: Debian's own kernel, busybox-static and an initramfs made at
test time with the programs to run and the libraries they need. The tests
never run the program on the machine the tests run on: the guest's /init is
the only place that starts it.

    import guest

    kit = guest.prepare(cache_dir)           # downloads once, then reuses
    cases = [guest.Case("status", guest.hardware("--render", "cells")),
             guest.Case("dump", guest.hardware("--redirect", "/tmp/out", "--", "-f"),
                        files=["/tmp/out"])]
    boot = guest.boot(kit, cases, binaries={"/vcprobe": "build/vcprobe"},
                      machine="pc", vga="std")
    r = boot.results["dump"]
    r.exit_code, r.stdout, r.stderr, r.files["/tmp/out"], r.seconds

The kit (kernel package and busybox-static fetched with apt-get download,
never installed; vmlinux decompressed from vmlinuz for the PVH entry) is
kept in cache_dir, so a rerun downloads nothing. guest.prepare(cache_dir,
"i386") makes a 32-bit PC's instead (Debian's 686 kernel, i386 busybox,
qemu-system-i386 with a Pentium II), in a cache_dir of its own; that kernel
has no PVH entry, so its boots are kernel="bz". Each boot gets its own
initramfs (cpio newc, written here); /init mounts proc, sysfs and devtmpfs,
runs the cases in order as root (or as the user 1000 where a case says so)
and frames what each left on the serial console: "@@ CASE", "@@ RC",
"@@ TIME" (the guest's uptime before and after), and every stream and file
in base64 lines "@B ..." between "@@ DATA NAME" and "@@ END". Kernel
messages that fall in between are no such line and are passed over.

By hand, one command in a guest: python3 guest.py CACHE_DIR [--machine isapc]
[--vga cirrus] [--kernel bz] [--arch i386] -- COMMAND... (VCPROBE_BIN names the vcprobe
put in as /vcprobe; the default is build/vcprobe); python3 guest.py CACHE_DIR
[--arch i386] --prepare only makes the kit.
"""
import base64
import dataclasses
import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from typing import Dict, List, Optional, Sequence

XZ_MAGIC = b"\xfd7zXZ\x00"
DONE = "@@ DONE"
# The command of a case that loads the modules boot() put in /modules.
LOAD_MODULES = ["/bin/sh", "-c", "for m in /modules/*.ko; do insmod $m || exit 1; done"]

# The DRM modules of the kernel package that drive QEMU's VGAs.
DRM_MODULES = {"std": "bochs", "cirrus": "cirrus"}


def hardware(*args: str, command: Sequence[str] = ("/vcprobe",)) -> List[str]:
    """vcprobe --hardware with args (command: vcprobe's own), as a guest
    case runs it: the one place of the tests that names the option, for the
    guest's /init alone."""
    return [*command, "--hardware", *args]


class GuestError(Exception):
    """The kit could not be made, or a boot did not end with every case."""


@dataclasses.dataclass(frozen=True)
class Arch:
    kernel_meta: str      # the package that depends on the kernel package of the day
    busybox: str
    qemu: str
    cpu: Optional[str]    # QEMU's -cpu on -M pc (None: its default)
    pvh: bool             # the kernel has a PVH entry (vmlinux boots)


ARCHES = {
    "amd64": Arch("linux-image-amd64", "busybox-static", "qemu-system-x86_64", None, True),
    # Debian's 686 kernel has no PVH entry: it boots as a bzImage through
    # SeaBIOS's Linux loader, and its VGA text console is then on the board.
    "i386": Arch("linux-image-686:i386", "busybox-static:i386", "qemu-system-i386", "pentium2", False),
}


@dataclasses.dataclass
class Kit:
    vmlinux: Optional[str]  # uncompressed kernel: the PVH entry, dummy console (None: no PVH entry)
    vmlinuz: str      # the compressed kernel: the VGA text console
    busybox: str
    modules: str      # lib/modules/VERSION of the kernel package
    config: str       # the kernel's build configuration
    arch: str = "amd64"


@dataclasses.dataclass
class Case:
    name: str
    argv: List[str]
    files: List[str] = dataclasses.field(default_factory=list)  # guest files to send back
    user: bool = False      # run as user 1000, not root (argv then goes through a shell)
    timeout_s: int = 60     # the guest's own bound on the command


@dataclasses.dataclass
class Result:
    exit_code: int
    stdout: bytes
    stderr: bytes
    files: Dict[str, bytes]
    seconds: float


@dataclasses.dataclass
class Boot:
    results: Dict[str, Result]
    console: str     # everything the serial console carried
    seconds: float   # from QEMU's start to the last case's end


def _run(cmd, cwd=None):
    p = subprocess.run(cmd, cwd=cwd, capture_output=True)
    if p.returncode != 0:
        raise GuestError(f"{' '.join(cmd)}: exit {p.returncode}: {p.stderr.decode(errors='replace')[-2000:]}")
    return p.stdout.decode()


def _download(package: str, into: str) -> str:
    """The .deb of package (NAME or NAME:ARCH) in into, fetched with apt-get
    download unless it is there."""
    pattern = os.path.join(into, glob.escape(package.split(":")[0]) + "_*.deb")
    have = glob.glob(pattern)
    if have:
        return have[0]
    os.makedirs(into, exist_ok=True)
    # apt's download user may not write into a build folder of root's.
    _run(["apt-get", "download", "-q", "-o", "APT::Sandbox::User=root", package], cwd=into)
    have = glob.glob(pattern)
    if not have:
        raise GuestError(f"apt-get download {package} left no .deb in {into}")
    return have[0]


def kernel_package(meta: str = ARCHES["amd64"].kernel_meta) -> str:
    """The kernel package that meta (linux-image-amd64) depends on now
    (after apt-get update, on a machine whose package lists are not there
    yet)."""
    for attempt in range(2):
        p = subprocess.run(["apt-cache", "depends", meta], capture_output=True, text=True)
        names = re.findall(r"^\s*Depends:\s*(linux-image-\S+)", p.stdout, re.M)
        if names:
            return names[0]
        if attempt == 0:
            _run(["apt-get", "update", "-qq"])
    raise GuestError(f"apt-cache depends {meta} names no kernel package:\n{p.stdout}{p.stderr}")


def _cached_kernel_package(cache: str, meta: str) -> str:
    """The kernel package: the one already downloaded, else the one the
    archive names (so that a rerun works without asking)."""
    have = sorted(glob.glob(os.path.join(cache, "debs", "linux-image-*.deb")))
    if have:
        return os.path.basename(have[0]).split("_")[0]
    return kernel_package(meta)


def _write_vmlinux(kdir: str) -> None:
    """kdir/vmlinux: the ELF kernel of kdir's vmlinuz (for the PVH entry)."""
    vmlinuz = glob.glob(os.path.join(kdir, "boot", "vmlinuz-*"))[0]
    with open(vmlinuz, "rb") as f:
        data = f.read()
    at = data.find(XZ_MAGIC)
    if at < 0:
        raise GuestError(f"{vmlinuz}: no xz stream in it")
    # xz complains about the bytes after the stream; the kernel is whole.
    p = subprocess.run(["xz", "-dc"], input=data[at:], capture_output=True)
    if not p.stdout.startswith(b"\x7fELF"):
        raise GuestError(f"{vmlinuz}: the xz stream holds no ELF kernel: {p.stderr[-500:]!r}")
    with open(os.path.join(kdir, "vmlinux"), "wb") as f:
        f.write(p.stdout)


def prepare(cache: str, arch: str = "amd64") -> Kit:
    """The kit of arch (ARCHES) in cache, made there on the first call; a
    cache holds one arch's kit."""
    cache = os.path.abspath(cache)
    debs = os.path.join(cache, "debs")
    package = _cached_kernel_package(cache, ARCHES[arch].kernel_meta)
    kdir = os.path.join(cache, package.split(":")[0])
    stamp = os.path.join(kdir, ".extracted")
    if not os.path.exists(stamp):
        deb = _download(package, debs)
        shutil.rmtree(kdir, ignore_errors=True)
        _run(["dpkg-deb", "-x", deb, kdir])
        if ARCHES[arch].pvh:
            _write_vmlinux(kdir)
        open(stamp, "w").close()
    bdir = os.path.join(cache, "busybox")
    if not os.path.exists(os.path.join(bdir, "bin", "busybox")):
        deb = _download(ARCHES[arch].busybox, debs)
        shutil.rmtree(bdir, ignore_errors=True)
        _run(["dpkg-deb", "-x", deb, bdir])
    modules = glob.glob(os.path.join(kdir, "lib", "modules", "*"))[0]
    return Kit(vmlinux=os.path.join(kdir, "vmlinux") if ARCHES[arch].pvh else None,
               vmlinuz=glob.glob(os.path.join(kdir, "boot", "vmlinuz-*"))[0],
               busybox=os.path.join(bdir, "bin", "busybox"),
               modules=modules,
               config=glob.glob(os.path.join(kdir, "boot", "config-*"))[0],
               arch=arch)


def kernel_has(kit: Kit, option: str) -> bool:
    """True when the kernel was built with CONFIG_option=y."""
    with open(kit.config) as f:
        return f"CONFIG_{option}=y\n" in f.read()


# ---- the initramfs -----------------------------------------------------------

def _cpio_entry(name: str, mode: int, data: bytes = b"", ino: int = 0) -> bytes:
    """One cpio newc member."""
    name_bytes = name.encode() + b"\0"
    fields = [ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(name_bytes), 0]
    head = b"070701" + b"".join(b"%08X" % v for v in fields) + name_bytes
    head += b"\0" * (-len(head) % 4)
    return head + data + b"\0" * (-len(data) % 4)


def write_cpio(path: str, files: Dict[str, bytes], executable: set) -> None:
    """A cpio newc archive of files {path in the guest: bytes}, with every
    folder they need; paths in executable get mode 755."""
    dirs = set()
    for name in files:
        parts = name.strip("/").split("/")[:-1]
        for i in range(1, len(parts) + 1):
            dirs.add("/".join(parts[:i]))
    out = bytearray()
    ino = 1
    for d in sorted(dirs):
        out += _cpio_entry(d, 0o040755, ino=ino)
        ino += 1
    for name in sorted(files):
        mode = 0o100755 if name in executable else 0o100644
        out += _cpio_entry(name.strip("/"), mode, files[name], ino=ino)
        ino += 1
    out += _cpio_entry("TRAILER!!!", 0)
    with open(path, "wb") as f:
        f.write(out)


def shared_libraries(binary: str) -> List[str]:
    """The libraries the dynamic linker loads for binary (ldd's paths)."""
    out = _run(["ldd", binary])
    found = []
    for line in out.splitlines():
        m = re.search(r"(/\S+) \(0x", line)
        if m:
            found.append(m.group(1))
    return found


def module_chain(kit: Kit, name: str) -> List[str]:
    """The kernel module files that insmod must load, dependencies first,
    for the module name (from their .modinfo depends= fields)."""
    index = {}
    for path in glob.glob(os.path.join(kit.modules, "kernel", "**", "*.ko"), recursive=True):
        index[os.path.basename(path)[:-3].replace("-", "_")] = path
    order: List[str] = []

    def visit(mod):
        path = index.get(mod.replace("-", "_"))
        if path is None:
            raise GuestError(f"kernel module {mod} is not in {kit.modules}")
        if path in order:
            return
        with open(path, "rb") as f:
            m = re.search(rb"\0depends=([^\0]*)\0", f.read())
        for dep in (m.group(1).decode().split(",") if m and m.group(1) else []):
            visit(dep)
        order.append(path)

    visit(name)
    return order


INIT_HEAD = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /tmp /run
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
echo 1 > /proc/sys/kernel/printk
echo  # ends a line a firmware left unended on the console (OVMF's screen escapes)
uptime_s() { cut -d' ' -f1 /proc/uptime; }
send() {  # NAME FILE: the file in framed base64 lines
    echo "@@ DATA $1"
    [ -f "$2" ] && base64 "$2" | sed 's/^/@B /'
    echo "@@ END"
}
run_case() {  # NAME USER TIMEOUT FILES... -- ARGV...
    name=$1; user=$2; limit=$3; shift 3
    files=""
    while [ "$1" != "--" ]; do files="$files $1"; shift; done
    shift
    rm -f /tmp/case.out /tmp/case.err
    echo "@@ CASE $name"
    t0=$(uptime_s)
    if [ "$user" = 1 ]; then
        timeout "$limit" su -s /bin/sh user -c "$*" >/tmp/case.out 2>/tmp/case.err
    else
        timeout "$limit" "$@" >/tmp/case.out 2>/tmp/case.err
    fi
    rc=$?
    t1=$(uptime_s)
    echo "@@ RC $rc"
    echo "@@ TIME $t0 $t1"
    send stdout /tmp/case.out
    send stderr /tmp/case.err
    for f in $files; do send "$f" "$f"; rm -f "$f"; done
}
"""


def init_script(cases: List[Case]) -> str:
    lines = [INIT_HEAD]
    for case in cases:
        files = " ".join(shlex.quote(f) for f in case.files)
        argv = " ".join(shlex.quote(a) for a in case.argv)
        if case.user:
            argv = shlex.quote(argv)
        lines.append(f"run_case {shlex.quote(case.name)} {1 if case.user else 0} {case.timeout_s} {files} -- {argv}")
    lines.append(f"echo '{DONE}'")
    lines.append("poweroff -f")
    return "\n".join(lines) + "\n"


def make_initramfs(path: str, kit: Kit, cases: List[Case], binaries: Dict[str, str],
                   modules: Optional[List[str]] = None, data: Optional[Dict[str, bytes]] = None) -> None:
    """The initramfs for one boot: busybox, /init running cases, the
    binaries {guest path: host file} with their libraries, and the kernel
    modules (files, in load order) under /modules, and data files
    {guest path: bytes}."""
    files = {"/bin/busybox": open(kit.busybox, "rb").read(), "/etc/passwd": b"root:x:0:0::/:/bin/sh\nuser:x:1000:1000::/tmp:/bin/sh\n"}
    executable = {"/bin/busybox", "/init"}
    for guest_path, host_path in binaries.items():
        with open(host_path, "rb") as f:
            files[guest_path] = f.read()
        executable.add(guest_path)
        for lib in shared_libraries(host_path):
            with open(lib, "rb") as f:
                files[lib] = f.read()
            executable.add(lib)
    for n, mod in enumerate(modules or []):
        with open(mod, "rb") as f:
            files[f"/modules/{n:02d}-{os.path.basename(mod)}"] = f.read()
    files.update(data or {})
    files["/init"] = init_script(cases).encode()
    write_cpio(path, files, executable)


# ---- booting -----------------------------------------------------------------

def qemu_command(kit: Kit, initrd: str, machine: str, vga: Optional[str], kernel: str,
                 append: str, qemu_args: Sequence[str] = ()) -> List[str]:
    cmdline = "console=ttyS0 rdinit=/init panic=-1 quiet " + append
    if kernel == "pvh" and kit.vmlinux is None:
        raise GuestError(f"the {kit.arch} kernel has no PVH entry: boot it with kernel=\"bz\"")
    cmd = [ARCHES[kit.arch].qemu, "-accel", "tcg", "-m", "256", "-no-reboot",
           "-kernel", kit.vmlinux if kernel == "pvh" else kit.vmlinuz, "-initrd", initrd,
           "-display", "none", "-serial", "stdio", "-monitor", "none", "-nic", "none", "-M", machine]
    cpu = ARCHES[kit.arch].cpu
    if machine == "isapc":
        # Its own CPU, a 486, cannot run this kernel; it has no APIC.
        cpu = cpu or "qemu64"
        cmdline += " noapic nolapic"
    if cpu:
        cmd += ["-cpu", cpu]
    if vga:
        cmd += ["-vga", vga]
    return cmd + list(qemu_args) + ["-append", cmdline.strip()]


def parse_console(text: str) -> Dict[str, Result]:
    results: Dict[str, Result] = {}
    name = None
    stream = None
    data = b""
    rc, seconds, streams = 0, 0.0, {}
    for line in text.replace("\r", "").split("\n"):
        if line.startswith("@@ CASE "):
            name, streams = line[8:], {}
        elif name is None:
            continue
        elif line.startswith("@@ RC "):
            rc = int(line[6:])
        elif line.startswith("@@ TIME "):
            t0, t1 = line[8:].split()
            seconds = float(t1) - float(t0)
        elif line.startswith("@@ DATA "):
            stream, data = line[8:], b""
        elif line.startswith("@B ") and stream is not None:
            data += base64.b64decode(line[3:])
        elif line == "@@ END" and stream is not None:
            streams[stream] = data
            stream = None
            if "stderr" in streams and "stdout" in streams:
                results[name] = Result(rc, streams["stdout"], streams["stderr"],
                                       {k: v for k, v in streams.items() if k not in ("stdout", "stderr")},
                                       seconds)
    return results


def boot(kit: Kit, cases: List[Case], binaries: Dict[str, str], machine: str = "pc",
         vga: Optional[str] = "std", kernel: str = "pvh", append: str = "",
         modules: Optional[List[str]] = None, data: Optional[Dict[str, bytes]] = None,
         timeout_s: float = 150.0, qemu_args: Sequence[str] = ()) -> Boot:
    """Boots one guest that runs cases in order and ends; the results by
    case name. kernel "pvh" boots vmlinux (the VGA stays as the BIOS left
    it), "bz" the compressed kernel (the VGA text console takes the VGA).
    modules: kernel module files (module_chain) put in /modules in load
    order, for a case that loads them (LOAD_MODULES). qemu_args: more of
    QEMU's options (a -device, the firmware's flash), after the others."""
    with tempfile.TemporaryDirectory(prefix="vcprobe-guest-") as tmp:
        initrd = os.path.join(tmp, "initrd.cpio")
        make_initramfs(initrd, kit, cases, binaries, modules, data)
        cmd = qemu_command(kit, initrd, machine, vga, kernel, append, qemu_args)
        start = time.monotonic()
        proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, start_new_session=True)
        out = bytearray()
        timer = threading.Timer(timeout_s, lambda: os.killpg(proc.pid, signal.SIGKILL))
        timer.start()
        try:
            # isapc has no way to power off: the last marker ends the boot.
            for line in iter(proc.stdout.readline, b""):
                out += line
                if line.rstrip(b"\r\n") == DONE.encode():
                    break
        finally:
            timer.cancel()
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        seconds = time.monotonic() - start
    console = out.decode("latin-1")
    results = parse_console(console)
    missing = [c.name for c in cases if c.name not in results]
    if missing or DONE not in console:
        raise GuestError(f"guest {machine}/{vga}/{kernel}: no result for {missing} "
                         f"(within {timeout_s} s); the console ended with:\n{console[-3000:]}")
    return Boot(results, console, seconds)


def main() -> None:
    import argparse
    parser = argparse.ArgumentParser(description="one command in a guest", allow_abbrev=False)
    parser.add_argument("cache")
    parser.add_argument("--machine", default="pc")
    parser.add_argument("--vga", default="std")
    parser.add_argument("--kernel", default="pvh")
    parser.add_argument("--append", default="")
    parser.add_argument("--arch", default="amd64", choices=sorted(ARCHES))
    parser.add_argument("--prepare", action="store_true")
    parser.add_argument("argv", nargs="*")
    a = parser.parse_args()
    kit = prepare(a.cache, a.arch)
    if a.prepare:
        print(kit)
        return
    binary = os.environ.get("VCPROBE_BIN", "build/vcprobe")
    b = boot(kit, [Case("run", a.argv)], {"/vcprobe": binary}, a.machine, a.vga, a.kernel, a.append)
    r = b.results["run"]
    sys.stdout.buffer.write(r.stdout)
    sys.stdout.buffer.write(r.stderr)
    print(f"--- exit {r.exit_code}, {r.seconds:.2f} s in the guest, {b.seconds:.1f} s the boot")


if __name__ == "__main__":
    main()
