"""vcprobe --hardware -m on more of QEMU's PCs than the three the full
comparison uses: VGAs whose BIOS drives the display interface at 1CEh/1CFh
(VMware's, QXL, virtio's, the ISA VGA of -M isapc with no PCI at all, the
standard VGA on q35) and ATI's, whose BIOS reaches its own I/O BAR. Each
mode set must end as VCPROBE.COM's does under the QEMU loader (exit 0, the
same standard output), the board's BIOS reaching the ports outside the VGA
range that its trace names as the firmware's. In the same boots: pairs of
runs started together (one runs, the other is refused at once, naming the
first's process), the virtio PCI transport bound to the VGA (refused, but
not as a graphics driver), and ports read FFh, which the comparison of a
status report must catch. One boot per PC, side by side."""
import concurrent.futures
import os
import re
import shlex
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hwtest  # noqa: E402
from hwtest import guest, qemurun  # noqa: E402

# The guest's QEMU options by PC, and the loader's PC that shows what
# VCPROBE.COM shows there: the same VGA where the loader can boot it
# (it takes a -vga only), else the standard VGA on -M pc.
PCS = {
    "pc_qxl": dict(machine="pc", vga="qxl"),
    "pc_virtio": dict(machine="pc", vga="virtio"),
    "pc_ati": dict(machine="pc", vga="none", qemu_args=["-device", "ati-vga"]),
    "isapc_isa_vga": dict(machine="isapc", vga="none", qemu_args=["-device", "isa-vga"]),
    "q35_std": dict(machine="q35", vga="std"),
}
LOADER_PC = {"pc_qxl": dict(machine="pc", vga="qxl"), "pc_virtio": dict(machine="pc", vga="virtio"),
             "pc_std": dict(machine="pc", vga="std")}
# The PCs the loader boots as they are: their status reports compare too
# (-m lists the same modes on any board not of the family; the status
# report shows the board's own registers).
STATUS_PCS = ("pc_qxl", "pc_virtio")
COMPARED_WITH = {"pc_qxl": "pc_qxl", "pc_virtio": "pc_virtio", "pc_ati": "pc_std", "isapc_isa_vga": "pc_std",
                 "q35_std": "pc_std"}
# The ports outside the VGA range that each board's BIOS reaches in a mode
# set (the display interface's index and data, the debug console at 402h,
# ATI's I/O BAR), as measured with --trace; the program's code reaches none.
DISPLAY_INTERFACE = {"01CEh", "01CFh"}
FIRMWARE_PORTS = {"pc_qxl": DISPLAY_INTERFACE, "pc_virtio": DISPLAY_INTERFACE, "isapc_isa_vga": DISPLAY_INTERFACE,
                  "q35_std": DISPLAY_INTERFACE, "pc_ati": set()}
PAIRS = 5
BOOTS = {}
LOADER = {}


def pairs_script():
    """PAIRS times, two -m runs started together; a line a pair: "PAIR
    pid-a rc-a pid-b rc-b", then each run's standard error."""
    run = [shlex.join(guest.hardware("--redirect", f"/tmp/o{n}", "--", "-m")) + f" >/dev/null 2>/tmp/e{n}"
           for n in (1, 2)]
    return (f"for i in $(seq {PAIRS}); do {run[0]} & a=$!; {run[1]} & b=$!; "
            "wait $a; ra=$?; wait $b; rb=$?; echo \"PAIR $a $ra $b $rb\"; "
            "echo \"ERR1 $(cat /tmp/e1)\"; echo \"ERR2 $(cat /tmp/e2)\"; done")


def guest_cases(pc):
    cases = [guest.Case("modes", guest.hardware("--trace", "/tmp/trace", "--redirect", "/tmp/out", "--", "-m"),
                        files=["/tmp/trace", "/tmp/out"])]
    if pc in STATUS_PCS:
        cases.append(guest.Case("status", guest.hardware("--redirect", "/tmp/out"), files=["/tmp/out"]))
    if pc == "pc_qxl":
        cases.append(guest.Case("ports-ff", guest.hardware("--redirect", "/tmp/out", command=["/planted", "ports-ff"]),
                                files=["/tmp/out"]))
    if pc == "q35_std":
        cases.append(guest.Case("pairs", ["/bin/sh", "-c", pairs_script()], timeout_s=90))
    if pc == "pc_virtio":
        cases.append(guest.Case("load_transport", guest.LOAD_MODULES))
        cases.append(guest.Case("transport_bound", guest.hardware()))
    return cases


def boot_pc(pc):
    k = hwtest.kit()
    modules = guest.module_chain(k, "virtio_pci") if pc == "pc_virtio" else None
    return guest.boot(k, guest_cases(pc), hwtest.BINARIES, modules=modules, timeout_s=170, **PCS[pc])


def setUpModule():
    with concurrent.futures.ThreadPoolExecutor(len(PCS)) as pool:
        futures = {pc: pool.submit(boot_pc, pc) for pc in PCS}
        loader = [qemurun.Case(pc, "-m", **kw) for pc, kw in LOADER_PC.items()]
        loader += [qemurun.Case(pc + "_status", "", **LOADER_PC[pc]) for pc in STATUS_PCS]
        LOADER.update(qemurun.run(loader, timeout_s=120, workers=2))
        for pc, f in futures.items():
            BOOTS[pc] = f.result()


def reached(trace: bytes, whose: str):
    """The ports the trace's closing lines name as reached by whose code."""
    ports = set()
    for line in trace.decode().splitlines():
        m = re.search(r"port (\w{4}h) reached by (.*) code$", line)
        if m and whose in m.group(2):
            ports.add(m.group(1))
    return ports


class ModeSetOnMorePcs(unittest.TestCase):
    def test_mode_set_ends_as_under_the_loader(self):
        for pc in PCS:
            with self.subTest(pc=pc):
                r = BOOTS[pc].results["modes"]
                want = LOADER[COMPARED_WITH[pc]]
                self.assertEqual((r.exit_code, r.stderr), (want.exit_code, b""))
                self.assertEqual(hwtest.masked_stdout(r.files["/tmp/out"], "-m"),
                                 hwtest.masked_stdout(want.stdout, "-m"))

    def test_the_boards_bios_reaches_its_ports_as_the_firmware(self):
        for pc, ports in FIRMWARE_PORTS.items():
            with self.subTest(pc=pc):
                trace = BOOTS[pc].results["modes"].files["/tmp/trace"]
                firmware = reached(trace, "video BIOS's")
                self.assertLessEqual(ports, firmware)
                self.assertFalse(reached(trace, "program's") & DISPLAY_INTERFACE)
                print(f"{pc}: ports outside the VGA range the video BIOS's code reached in -m: {sorted(firmware)}, "
                      f"the program's: {sorted(reached(trace, 'program'))}")

    def test_status_report_as_under_the_loader(self):
        for pc in STATUS_PCS:
            with self.subTest(pc=pc):
                r = BOOTS[pc].results["status"]
                want = LOADER[pc + "_status"]
                self.assertEqual((r.exit_code, r.stderr), (want.exit_code, b""))
                self.assertEqual(hwtest.masked_stdout(r.files["/tmp/out"], ""), hwtest.masked_stdout(want.stdout, ""))

    def test_ports_answered_ff_fail_the_comparison(self):
        r = BOOTS["pc_qxl"].results["ports-ff"]
        want = LOADER["pc_qxl_status"]
        self.assertNotEqual((r.exit_code, hwtest.masked_stdout(r.files.get("/tmp/out", b""), "")),
                            (want.exit_code, hwtest.masked_stdout(want.stdout, "")))


class OneRunAtATime(unittest.TestCase):
    def test_of_two_runs_started_together_one_is_refused_naming_the_other(self):
        out = BOOTS["q35_std"].results["pairs"].stdout.decode()
        pairs = re.findall(r"PAIR (\d+) (\d+) (\d+) (\d+)\nERR1 ([^\n]*)\nERR2 ([^\n]*)", out)
        self.assertEqual(len(pairs), PAIRS, out)
        for a, ra, b, rb, err1, err2 in pairs:
            with self.subTest(pair=(a, b)):
                self.assertEqual(sorted((ra, rb)), ["0", "2"], out)
                refused, holder = (err1, b) if ra == "2" else (err2, a)
                self.assertIn("the board is in use", refused)
                self.assertIn(f"process {holder},", refused)
                self.assertIn("/run/vcprobe.lock", refused)


class DriverWords(unittest.TestCase):
    def test_a_driver_that_is_no_graphics_driver_is_not_called_one(self):
        r = BOOTS["pc_virtio"].results
        self.assertEqual(r["load_transport"].exit_code, 0, r["load_transport"].stderr)
        hwtest.assert_refused(self, r["transport_bound"], "the kernel driver virtio-pci is bound to the VGA")
        self.assertNotIn("graphics", r["transport_bound"].stderr.decode())


if __name__ == "__main__":
    unittest.main()
