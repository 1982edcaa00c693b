"""vcprobe --hardware of the i386 build on a 32-bit PC: a Linux guest of
Debian's 686 kernel under qemu-system-i386 (a Pentium II on -M pc) with the
std and the Cirrus VGA shows, for every option, what VCPROBE.COM shows
booted by the QEMU loader on the same PC, compared as in the amd64 guests
(the screen cell for cell, standard output byte for byte, masked alike).
That kernel has no PVH entry: it boots as a bzImage through SeaBIOS's Linux
loader, and its VGA text console stays bound to the board (it is the only
console driver, so it cannot be unbound). That console programs the
attribute palette, the DAC's first entries and the cursor its own way,
which -f must show; a mode 3 set through the video BIOS (a COM program run
with --force) then gives the board the state the loader finds. The status
report, -f and the usage run as they are; the options that set the video
mode run with --force, and without it each is refused, the console named.
Ports read FFh (the planted build) must fail the comparison. One boot per
VGA, side by side."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hardware"))
import hwtest  # noqa: E402
from hwtest import guest, qemurun, name  # noqa: E402

PCS = {pc: qemurun.PCS[pc] for pc in ("pc_std", "pc_cirrus")}
# VCPROBE's options that set the video mode: the DDC reads and the mode lists.
SETS_MODE = ["-d", "-de", "-dv", "-m", "-ms", "-md", "-mc", "-mr"]
READS_ONLY = [a for a in hwtest.OPTIONS if a not in SETS_MODE]
VTCON0 = "/sys/class/vtconsole/vtcon0"
# MOV AX,0003h / INT 10h / MOV AX,4C00h / INT 21h.
MODE_3 = bytes([0xB8, 0x03, 0x00, 0xCD, 0x10, 0xB8, 0x00, 0x4C, 0xCD, 0x21])
# -f's attribute controller row as the console leaves it: palette entries
# 0-15 are 0-15 (the BIOS's mode 3 has 14h for 6 and 38h-3Fh for 8-15).
CONSOLE_ATTRIBUTES = "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0C 00 0F 08 00"
BOOTS = {}
LOADER = {}


def guest_cases():
    # The console first, after an attempt to unbind it.
    cases = [guest.Case("console", ["/bin/sh", "-c", f"echo 0 > {VTCON0}/bind; cat {VTCON0}/name {VTCON0}/bind"]),
             guest.Case("console_dump", guest.hardware("--", "-f"))]
    for a in SETS_MODE:
        cases.append(guest.Case(name("refused", a), guest.hardware("--", a)))
    cases.append(guest.Case("mode_3", guest.hardware("--force", "--com", "/mode3.com")))
    for a in READS_ONLY:
        cases += hwtest.option_cases(a)
    for a in ["", "-f"]:
        tail = ["--", a] if a else []
        cases.append(guest.Case(name("ports-ff", a), guest.hardware("--redirect", "/tmp/out", *tail,
                                                                     command=["/planted", "ports-ff"]),
                                files=["/tmp/out"]))
    for a in SETS_MODE:
        cases += hwtest.option_cases(a, before=["--force"])
    return cases


def boot_pc(pc):
    return guest.boot(hwtest.kit("i386"), guest_cases(), hwtest.BINARIES, machine=PCS[pc]["machine"],
                      vga=PCS[pc]["vga"], kernel="bz", data={"/mode3.com": MODE_3}, timeout_s=270)


def setUpModule():
    hwtest.boot_beside_the_loader(PCS, boot_pc, BOOTS, LOADER)


class On32BitPcs(unittest.TestCase):
    def test_vga_text_console_stays_bound(self):
        for pc in PCS:
            with self.subTest(pc=pc):
                r = BOOTS[pc].results["console"]
                self.assertEqual(r.stdout, b"(S) VGA+\n1\n", r.stderr)

    def test_dump_shows_the_consoles_palette(self):
        for pc in PCS:
            with self.subTest(pc=pc):
                r = BOOTS[pc].results
                self.assertEqual((r["console_dump"].exit_code, r["console_dump"].stderr), (0, b""))
                self.assertIn(CONSOLE_ATTRIBUTES, r["console_dump"].stdout.decode("cp437").splitlines())
                self.assertEqual((r["mode_3"].exit_code, r["mode_3"].stderr), (0, b""))

    def test_every_option_as_under_the_loader(self):
        for pc in PCS:
            r = BOOTS[pc].results
            for a in hwtest.OPTIONS:
                with self.subTest(pc=pc, args=a or "(none)"):
                    hwtest.assert_as_on_the_loader(self, LOADER[name(pc, a)], a, r[name("screen", a)],
                                                   r[name("redirect", a)])

    def test_mode_sets_refused_naming_the_console(self):
        for pc in PCS:
            for a in SETS_MODE:
                with self.subTest(pc=pc, args=a):
                    hwtest.assert_refused(self, BOOTS[pc].results[name("refused", a)],
                                          "the kernel's VGA text console vtcon0 ((S) VGA+) is bound to the board",
                                          "sets the video mode", "--force")

    def test_ports_answered_ff_fail_the_comparison(self):
        for pc in PCS:
            r = BOOTS[pc].results
            for a in ["", "-f"]:
                with self.subTest(pc=pc, args=a or "(none)"), self.assertRaises(AssertionError):
                    hwtest.assert_as_on_the_loader(self, LOADER[name(pc, a)], a, r[name("screen", a)],
                                                   r[name("ports-ff", a)])

    def test_timings(self):
        # Reported, not bounded: TCG on a loaded machine varies too much.
        for pc in PCS:
            r = BOOTS[pc].results
            print(f"{pc}: status {r['redirect_none'].seconds:.2f} s, -f {r['redirect-f'].seconds:.2f} s, "
                  f"-m {r['redirect-m'].seconds:.2f} s, the whole boot {BOOTS[pc].seconds:.1f} s")


if __name__ == "__main__":
    unittest.main()
