"""Shared by the guest checks: the kit, the programs put in the guest, the
cells of a vcprobe screen, and the masks of what legitimately differs
between two runs on one PC (those of the capture checks)."""
import concurrent.futures
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "capture"))
sys.path.insert(0, os.path.join(HERE, "..", "qemu"))
import capture  # noqa: E402
import guest  # noqa: E402
import qemurun  # noqa: E402
import test_qemu_replay  # noqa: E402

KIT_DIR = os.environ.get("VCPROBE_GUEST_KIT", "build/tests/hardware/guest-kit")
VCPROBE_BIN = os.environ.get("VCPROBE_BIN", "build/vcprobe")
PLANTED_BIN = os.environ.get("VCPROBE_PLANTED", "build/tests/hardware/vcprobe_planted")
BINARIES = {"/vcprobe": VCPROBE_BIN, "/planted": PLANTED_BIN}

# Every option of VCPROBE, as the capture checks run them.
OPTIONS = test_qemu_replay.OPTIONS
# The QEMU PCs: qemurun.Case keyword arguments, and the guest's -vga.
PCS = qemurun.PCS
GUEST_VGA = {"pc_std": "std", "pc_cirrus": "cirrus", "isapc": None, "pc_vmware": "vmware"}


OVMF_CODE = "/usr/share/OVMF/OVMF_CODE.fd"
OVMF_VARS = "/usr/share/OVMF/OVMF_VARS.fd"
_OVMF_SCRATCH = tempfile.TemporaryDirectory(prefix="vcprobe-ovmf-")


def have_ovmf():
    return os.path.exists(OVMF_CODE) and os.path.exists(OVMF_VARS)


def uefi_pc(vga, devices=()):
    """guest.boot keyword arguments of q35 booted through OVMF (Debian's
    ovmf), the kernel through its EFI stub, the firmware's variables a copy
    of their own, with vga and QEMU's devices."""
    fd, variables = tempfile.mkstemp(suffix=".fd", dir=_OVMF_SCRATCH.name)
    os.close(fd)
    shutil.copyfile(OVMF_VARS, variables)
    return dict(machine="q35", vga=vga, kernel="bz",
                qemu_args=["-drive", f"if=pflash,format=raw,readonly=on,file={OVMF_CODE}",
                           "-drive", f"if=pflash,format=raw,file={variables}", "-m", "512", *devices])


def boot_side_by_side(boots, timeout_s, meanwhile=None):
    """Boots each of boots (guest.boot keyword arguments, its cases among
    them, by name) in a guest of its own, all side by side, while
    meanwhile() runs (the loader's runs of VCPROBE.COM); the boots by name."""
    k = kit()
    with concurrent.futures.ThreadPoolExecutor(len(boots)) as pool:
        futures = {n: pool.submit(guest.boot, k, binaries=BINARIES, timeout_s=timeout_s, **kw)
                   for n, kw in boots.items()}
        if meanwhile:
            meanwhile()
        return {n: f.result() for n, f in futures.items()}


def kit(arch="amd64"):
    return guest.prepare(KIT_DIR, arch)


def cells(out: bytes):
    """The rows of a --render cells screen: (text, attribute bytes)."""
    lines = out.split(b"\n")
    rows = []
    for t, a in zip(lines[0::2], lines[1::2]):
        assert t.startswith(b"T|") and a.startswith(b"A|"), (t, a)
        rows.append((t[2:].decode("cp437"), bytes.fromhex(a[2:].decode())))
    return rows


def page(rows, trace: bytes):
    """The page as the QEMU loader's screen holds it: after a mode set the
    last 25 rows, else the rows below the command line vcprobe echoes."""
    cleared = capture.mode_set_in(trace.decode())
    return rows[-qemurun.ROWS:] if cleared else capture.page_as_dos_shows_it(rows)


def masked_row(text, attrs, args):
    """A screen row masked as the capture checks mask it and, in -f, also
    the cursor location: the text calls draw on vcprobe's screen, so the
    board's cursor stays where it was."""
    text, attrs = test_qemu_replay.masked_row(text, attrs, args)
    return (capture.mask_dump(text, True) if args == "-f" else text), attrs


def masked_stdout(data, args):
    return test_qemu_replay.masked_stdout(data, args)


def name(kind, args):
    """A guest case's name: kind and VCPROBE's arguments."""
    return f"{kind}{args or '_none'}"


def boot_beside_the_loader(pcs, boot_pc, boots, loader):
    """Boots each of pcs (qemurun.Case keyword arguments by name) with
    boot_pc(pc) into boots, side by side, while VCPROBE.COM runs every
    option under the QEMU loader on the same PCs into loader."""
    with concurrent.futures.ThreadPoolExecutor(len(pcs)) as pool:
        futures = {pc: pool.submit(boot_pc, pc) for pc in pcs}
        cases = [qemurun.Case(name(pc, a), a, **kw) for pc, kw in pcs.items() for a in OPTIONS]
        loader.update(qemurun.run(cases, timeout_s=120, workers=2))
        for pc, f in futures.items():
            boots[pc] = f.result()


def option_cases(args, before=()):
    """The two guest cases that show VCPROBE with args (one argument or
    none), vcprobe's options before first: "screen..." the screen (with
    the trace) and "redirect..." the redirected output."""
    tail = ["--", args] if args else []
    return [guest.Case(name("screen", args), guest.hardware(*before, "--render", "cells", "--trace", "/tmp/trace",
                                                            *tail), files=["/tmp/trace"]),
            guest.Case(name("redirect", args), guest.hardware(*before, "--redirect", "/tmp/out", *tail),
                       files=["/tmp/out"])]


def assert_as_on_the_loader(test, want, args, screen, redirect, stderr=b""):
    """Asserts that a screen run and a redirected run in the guest show
    what VCPROBE.COM showed under the loader (want, a qemurun result),
    vcprobe saying stderr besides."""
    test.assertIsNone(want.fault)
    test.assertEqual((redirect.exit_code, redirect.stderr), (want.exit_code, stderr))
    test.assertEqual(masked_stdout(redirect.files["/tmp/out"], args), masked_stdout(want.stdout, args))
    test.assertEqual((screen.exit_code, screen.stderr), (want.exit_code, stderr))
    rows = page(cells(screen.stdout), screen.files["/tmp/trace"])
    for n, (got, exp) in enumerate(zip(rows, zip(want.screen.rows, want.screen.attrs))):
        got, exp = masked_row(*got, args), masked_row(*exp, args)
        test.assertEqual(got[0], exp[0], f"row {n} text")
        test.assertEqual(got[1].hex(), exp[1].hex(), f"row {n} attributes")


def assert_refused(test, result, *causes):
    """A refusal: exit code 2 and every cause named on standard error."""
    test.assertEqual(result.exit_code, 2, result.stderr)
    for cause in causes:
        test.assertIn(cause, result.stderr.decode())
