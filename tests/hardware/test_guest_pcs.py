"""vcprobe --hardware in a Linux guest on each QEMU PC (-M pc with the std,
the Cirrus and the VMware VGA, whose BIOS also drives the display interface
at 1CEh/1CFh, -M isapc) shows, for every option, what VCPROBE.COM
shows booted by the QEMU loader on the same PC: the screen cell for cell
(vcprobe's without --redirect) and standard output byte for byte (with
--redirect); masked only the refresh digits, input status 1 and the cursor
location (capture.mask_dump). VCSNAP.COM through --hardware writes a capture
that replays like that PC. Then, in the same boot, in an order that leaves
nothing behind: the refusals this boot can show (not root, a port outside
the set, VCPROBE_NO_HARDWARE, options that do not go with it), the planted
faults, which the comparison must catch, and last the kernel's DRM driver
for the VGA loaded, which must be refused by name. One boot per PC."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hwtest  # noqa: E402
from hwtest import guest, qemurun, capture, name  # noqa: E402

# IN AL,64h (the keyboard controller) / MOV AX,4C00h / INT 21h.
TOUCH_PORT_64 = bytes([0xE4, 0x64, 0xB8, 0x00, 0x4C, 0xCD, 0x21])
# XOR AX,AX / MOV ES,AX / MOV WORD [ES:68h],11Ah / MOV [ES:6Ah],CS /
# MOV AX,B101h / INT 1Ah / MOV AX,4C00h / INT 21h, and at 11Ah JMP $: the
# PCI BIOS call never returns (the vector is the program's copy's).
BIOS_NEVER_RETURNS = bytes([0x31, 0xC0, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0x68, 0x00, 0x1A, 0x01,
                            0x26, 0x8C, 0x0E, 0x6A, 0x00, 0xB8, 0x01, 0xB1, 0xCD, 0x1A,
                            0xB8, 0x00, 0x4C, 0xCD, 0x21, 0xEB, 0xFE])
# The same start with other handlers at 11Ah, which a 386 ends with an
# exception: AAM 0 (a divide error), and a REP STOSB to 2000:0000 with
# ECX=FFFFFFF0h under a 32-bit address size, which runs until EDI passes
# the segment's end (a #GP) after 64 K iterations.
BIOS_AAM_0 = BIOS_NEVER_RETURNS[:-2] + bytes([0xD4, 0x00, 0xCF])
BIOS_REP_4G = BIOS_NEVER_RETURNS[:-2] + bytes([0xB8, 0x00, 0x20, 0x8E, 0xC0, 0x66, 0xB9, 0xF0, 0xFF, 0xFF, 0xFF,
                                               0x66, 0x31, 0xFF, 0x67, 0xF3, 0xAA, 0xCF])
BIOS_CALLS = {"/loop1a.com": BIOS_NEVER_RETURNS, "/aam1a.com": BIOS_AAM_0, "/rep1a.com": BIOS_REP_4G}

# The host options of the simulated PC, which do not go with --hardware.
WITHOUT_HARDWARE = {"--adapter": ["--adapter", "default"], "--edid": ["--edid", "/touch64.com"],
                    "--no-monitor": ["--no-monitor"]}

BOOTS = {}
LOADER = {}
# The loader's three PCs, and one whose board's BIOS needs ports outside
# the VGA range.
PCS = {**qemurun.PCS, "pc_vmware": {"machine": "pc", "vga": "vmware"}}


def guest_cases(pc):
    cases = []
    for a in OPTIONS_READ_FIRST:
        cases += hwtest.option_cases(a)
    cases.append(guest.Case("vcsnap", guest.hardware("--com", "VCSNAP.COM", "--redirect", "/tmp/snap.json"),
                            files=["/tmp/snap.json"]))
    cases.append(guest.Case("not_root", guest.hardware(), user=True))
    cases.append(guest.Case("port_64", guest.hardware("--com", "/touch64.com")))
    if pc == "pc_std":
        cases.append(guest.Case("bios_never_returns", guest.hardware("--com", "/loop1a.com")))
        cases.append(guest.Case("bios_divides_by_zero", guest.hardware("--com", "/aam1a.com")))
        cases.append(guest.Case("bios_rep_over_4g", guest.hardware("--com", "/rep1a.com")))
    cases.append(guest.Case("no_hardware_set", ["env", "VCPROBE_NO_HARDWARE=1", *guest.hardware()]))
    for option in WITHOUT_HARDWARE:
        cases.append(guest.Case("with" + option, guest.hardware(*WITHOUT_HARDWARE[option])))
    for a in ["", "-f"]:
        tail = ["--", a] if a else []
        cases.append(guest.Case(name("ports-ff", a), guest.hardware("--redirect", "/tmp/out", *tail,
                                                                     command=["/planted", "ports-ff"]),
                                files=["/tmp/out"]))
    if pc != "isapc":  # no PCI VGA there
        cases.append(guest.Case("other-config", guest.hardware("--com", "VCSNAP.COM", "--redirect", "/tmp/snap.json",
                                                               command=["/planted", "other-config"]),
                                files=["/tmp/snap.json"]))
    if hwtest.GUEST_VGA[pc] in guest.DRM_MODULES:
        cases.append(guest.Case("load_drm", guest.LOAD_MODULES))
        cases.append(guest.Case("drm_bound", guest.hardware()))
        cases.append(guest.Case("drm_forced_help", guest.hardware("--force", "--", "-?")))
    return cases


# The options that only read first: the mode sets of the others could
# leave the board otherwise than the loader finds it.
OPTIONS_READ_FIRST = sorted(hwtest.OPTIONS, key=lambda a: a[:2] in ("-d", "-m"))


def boot_pc(pc):
    k = hwtest.kit()
    vga = hwtest.GUEST_VGA[pc]
    modules = guest.module_chain(k, guest.DRM_MODULES[vga]) if vga in guest.DRM_MODULES else None
    return guest.boot(k, guest_cases(pc), hwtest.BINARIES, machine=PCS_MACHINE[pc], vga=vga,
                      modules=modules, data={"/touch64.com": TOUCH_PORT_64, **BIOS_CALLS}, timeout_s=170)


PCS_MACHINE = {pc: kw["machine"] for pc, kw in PCS.items()}


def setUpModule():
    hwtest.boot_beside_the_loader(PCS, boot_pc, BOOTS, LOADER)


class SameAsOnTheLoader(unittest.TestCase):
    def compare(self, pc, args, screen, redirect):
        hwtest.assert_as_on_the_loader(self, LOADER[name(pc, args)], args, screen, redirect)

    def test_every_option_on_every_pc(self):
        for pc in PCS:
            r = BOOTS[pc].results
            for a in hwtest.OPTIONS:
                with self.subTest(pc=pc, args=a or "(none)"):
                    self.compare(pc, a, r[name("screen", a)], r[name("redirect", a)])

    def test_ports_answered_ff_fail_the_comparison(self):
        for pc in PCS:
            r = BOOTS[pc].results
            with self.subTest(pc=pc):
                caught = 0
                for a in ["", "-f"]:
                    try:
                        self.compare(pc, a, r[name("screen", a)], r[name("ports-ff", a)])
                    except AssertionError:
                        caught += 1
                self.assertEqual(caught, 2, "ports read FFh and the runs compare equal")

    def test_timings(self):
        # The figures, in the guest's own clock (the targets: a status
        # report in 2 s, a capture in 10 s); TCG on a loaded machine varies
        # too much for a bound here, so they are reported.
        for pc in PCS:
            r = BOOTS[pc].results
            print(f"{pc}: status {r['redirect_none'].seconds:.2f} s, -f {r['redirect-f'].seconds:.2f} s, "
                  f"VCSNAP {r['vcsnap'].seconds:.2f} s, the whole boot {BOOTS[pc].seconds:.1f} s")


def frame_as_a_frame(capture_bytes):
    """QEMU's VGA flips its retrace bit at every read, so VCSNAP's frame and
    retrace are each the time of two reads; in a guest a timer interrupt of
    the kernel between two reads can make the retrace the longer, which a
    profile may not have. The replay shows no figure of either (the refresh
    digits are masked), so such a retrace is taken as half the frame."""
    profile = json.loads(capture_bytes.decode("cp437"))
    if profile.get("retrace_us", 0) < profile.get("frame_us", 1):
        return capture_bytes
    profile["retrace_us"] = round(profile["frame_us"] / 2, 3)
    return json.dumps(profile).encode("cp437")


class VcsnapCapture(unittest.TestCase):
    def test_capture_replays_like_the_pc(self):
        for pc in PCS:
            snap = BOOTS[pc].results["vcsnap"]
            self.assertEqual((snap.exit_code, snap.stderr), (0, b""))
            with tempfile.TemporaryDirectory() as tmp:
                profile = os.path.join(tmp, pc + ".json")
                with open(profile, "wb") as f:
                    f.write(frame_as_a_frame(snap.files["/tmp/snap.json"]))
                loaded = subprocess.run([hwtest.VCPROBE_BIN, "--adapter", profile, "--", "-?"], capture_output=True)
                self.assertEqual((loaded.returncode, loaded.stderr), (0, b""))
                for a in hwtest.OPTIONS:
                    with self.subTest(pc=pc, args=a or "(none)"):
                        want = LOADER[name(pc, a)]
                        code, err, stdout, rows = capture.run_vcprobe(profile, a, True)
                        self.assertEqual((code, err), (want.exit_code, ""))
                        self.assertEqual(hwtest.masked_stdout(stdout, a), hwtest.masked_stdout(want.stdout, a))
                        code, err, _, rows = capture.run_vcprobe(profile, a, False)
                        for n, (got, exp) in enumerate(zip(rows, zip(want.screen.rows, want.screen.attrs))):
                            self.assertEqual(hwtest.masked_row(*got, a), hwtest.masked_row(*exp, a), f"row {n}")

    def test_pci_spaces_are_those_the_loader_captured(self):
        # VCPROBE shows no PCI space of these VGAs (none is of the family),
        # VCSNAP records them: the VGA's must be the one the loader's
        # capture of the PC holds, and another function's must not pass.
        for pc in ("pc_std", "pc_cirrus"):
            with open(capture.capture_path("qemu_" + pc), encoding="cp437") as f:
                loader_pci = json.load(f)["pci"]
            for case, same in (("vcsnap", True), ("other-config", False)):
                with self.subTest(pc=pc, case=case):
                    r = BOOTS[pc].results[case]
                    self.assertEqual((r.exit_code, r.stderr), (0, b""))
                    got = json.loads(r.files["/tmp/snap.json"].decode("cp437"))["pci"]
                    vga = [p for p in got if p["device"] == 2]
                    want = [p for p in loader_pci if p["device"] == 2]
                    self.assertEqual(vga == want, same)


class RefusalsInTheBoot(unittest.TestCase):
    def refused(self, r, *causes):
        hwtest.assert_refused(self, r, *causes)

    def test_not_root(self):
        for pc in PCS:
            with self.subTest(pc=pc):
                self.refused(BOOTS[pc].results["not_root"], "needs root")

    def test_no_hardware_variable(self):
        for pc in PCS:
            with self.subTest(pc=pc):
                self.refused(BOOTS[pc].results["no_hardware_set"], "VCPROBE_NO_HARDWARE")

    def test_options_that_do_not_go_with_it(self):
        for option in WITHOUT_HARDWARE:
            with self.subTest(option=option):
                self.refused(BOOTS["pc_std"].results["with" + option], "do not go with it", option)

    def test_port_outside_the_set_ends_the_run_before_the_access(self):
        for pc in PCS:
            with self.subTest(pc=pc):
                r = BOOTS[pc].results["port_64"]
                self.assertEqual(r.exit_code, 3)
                self.assertIn("port 0064h", r.stderr.decode())
                self.assertIn("CS:IP 1000:0100", r.stderr.decode())

    def test_bios_call_beyond_its_budget(self):
        # Exit 3, the call and where it stood named, the mode set again.
        r = BOOTS["pc_std"].results["bios_never_returns"]
        self.assertEqual(r.exit_code, 3)
        err = r.stderr.decode()
        for part in ("INT 1Ah AX=B101h called at CS:IP 1000:0113", "did not return", "CS:IP 1000:011A"):
            self.assertIn(part, err)
        self.assertNotIn("could not be set again", err)

    def test_bios_call_that_faults(self):
        # A divide error and a string instruction run past its segment end
        # as the CPU exceptions they are, the mode set again.
        for case, exception, at in (("bios_divides_by_zero", "CPU exception 00h (divide error)", "at CS:IP 1000:011A"),
                                    ("bios_rep_over_4g", "CPU exception 0Dh (general protection)", "at CS:IP 1000:0128")):
            with self.subTest(case=case):
                r = BOOTS["pc_std"].results[case]
                self.assertEqual(r.exit_code, 3)
                err = r.stderr.decode()
                self.assertIn(exception + " " + at, err)
                self.assertNotIn("could not be set again", err)

    def test_graphics_driver_bound(self):
        for pc, driver in (("pc_std", "bochs-drm"), ("pc_cirrus", "cirrus")):
            with self.subTest(pc=pc):
                r = BOOTS[pc].results
                self.assertEqual(r["load_drm"].exit_code, 0, r["load_drm"].stderr)
                self.refused(r["drm_bound"], f"the kernel driver {driver} is bound to the VGA", "a graphics driver")
                self.assertEqual(r["drm_forced_help"].exit_code, 0, r["drm_forced_help"].stderr)


if __name__ == "__main__":
    unittest.main()
