"""A program cannot steer the PC's own firmware into a port or a PCI
setting of its choosing (LEVERS.COM, levers/levers.S): the system BIOS's
printer and serial services with the BIOS data area's LPT1 and COM1
words pointed at a port, the video BIOS's restore of a saved state whose
CRTC address was doctored, and writes to the VGA's command register, BAR
and ROM BAR through the PCI BIOS and through CF8h/CFCh. Each ends the run
before the access (exit 3, the port or the configuration field named
with whose code made it), the VGA's configuration space as it was before
the run, and the PC still up: on -M isapc QEMU's pvpanic device at 505h
powers the PC off when written. A configuration write that changes
nothing that decodes is made and put back at the end. One boot of -M pc
and one of -M isapc, side by side."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hwtest  # noqa: E402
from hwtest import guest  # noqa: E402

LEVERS = os.environ.get("LEVERS_COM", "build/tests/hardware/LEVERS.COM")
CONFIG = "/sys/bus/pci/devices/0000:00:02.0/config"

# Each lever: the PC it is tried on, and what the refusal must name.
REFUSED = {
    "L": ("pc", "to port AE08h by the system BIOS's code: not a port vcprobe --hardware reaches"),
    "v": ("pc", "to port AE07h by the video BIOS's code: not a port vcprobe --hardware reaches"),
    "1": ("pc", "by the system BIOS's code: a configuration write to 0000:00:02.0 at 04h that would change its "
                "command register's I/O, memory, bus master or palette snoop bit"),
    "2": ("pc", "by the system BIOS's code: a configuration write to 0000:00:02.0 at 10h that would change a BAR"),
    "3": ("pc", "by the system BIOS's code: a configuration write to 0000:00:02.0 at 30h that would change its "
                "ROM BAR"),
    "4": ("pc", "by the program's code: a configuration write to 0000:00:02.0 at 04h that would change its "
                "command register's I/O, memory, bus master or palette snoop bit"),
    "5": ("pc", "by the program's code: a configuration write to 0000:00:02.0 at 10h that would change a BAR"),
    "6": ("pc", "by the program's code: a configuration write to 0000:00:02.0 at 30h that would change its ROM BAR"),
    "l": ("isapc", "to port 0505h by the system BIOS's code: not a port vcprobe --hardware reaches"),
    "c": ("isapc", "port 0505h by the system BIOS's code: not a port vcprobe --hardware reaches"),
}
BOOTS = {}


def lever(x):
    return guest.hardware("--com", "/levers.com", "--", x)


def cases(pc):
    out = []
    if pc == "pc":
        out.append(guest.Case("config_before", ["/bin/true"], files=[CONFIG]))
    for x, (where, _) in REFUSED.items():
        if where == pc:
            out.append(guest.Case(f"lever_{x}", lever(x), files=[CONFIG] if pc == "pc" else []))
            out.append(guest.Case(f"alive_{x}", ["/bin/echo", "up"]))
    if pc == "pc":
        out.append(guest.Case("lever_7", guest.hardware("--trace", "/tmp/trace", "--com", "/levers.com", "--", "7"),
                              files=[CONFIG, "/tmp/trace"]))
    return out


def setUpModule():
    with open(LEVERS, "rb") as f:
        data = {"/levers.com": f.read()}
    boots = {"pc": dict(cases=cases("pc"), data=data, machine="pc", vga="std"),
             "isapc": dict(cases=cases("isapc"), data=data, machine="isapc", vga=None,
                           qemu_args=["-device", "pvpanic"])}
    BOOTS.update(hwtest.boot_side_by_side(boots, timeout_s=170))


class FirmwareLevers(unittest.TestCase):
    def test_each_lever_is_refused_before_its_access(self):
        for x, (pc, named) in REFUSED.items():
            with self.subTest(lever=x, pc=pc):
                r = BOOTS[pc].results[f"lever_{x}"]
                self.assertEqual(r.exit_code, 3, r.stderr)
                self.assertIn(named, r.stderr.decode())
                self.assertEqual(BOOTS[pc].results[f"alive_{x}"].stdout, b"up\n")

    def test_the_vgas_configuration_is_as_before(self):
        before = BOOTS["pc"].results["config_before"].files[CONFIG]
        self.assertEqual(len(before), 256)
        for x in [x for x, (pc, _) in REFUSED.items() if pc == "pc"] + ["7"]:
            with self.subTest(lever=x):
                self.assertEqual(BOOTS["pc"].results[f"lever_{x}"].files[CONFIG].hex(), before.hex())

    def test_a_write_that_decodes_nothing_is_made_and_put_back(self):
        r = BOOTS["pc"].results["lever_7"]
        self.assertEqual((r.exit_code, r.stderr), (0, b""))
        made = [line for line in r.files["/tmp/trace"].decode().splitlines()
                if line.split()[1:3] == ["out8", "0CFC"] and line.endswith("(configuration space to sysfs)")]
        self.assertEqual(len(made), 1, r.files["/tmp/trace"].decode()[-2000:])


if __name__ == "__main__":
    unittest.main()
