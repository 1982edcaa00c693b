"""vcprobe --hardware on a board that the PC did not start, which vcprobe
starts from its own ROM under its own system BIOS:
- -M pc with the std VGA and a Cirrus behind a PCI bridge: every option on
  the Cirrus (--device) shows what VCPROBE.COM shows under the QEMU loader
  on a PC whose only VGA is that Cirrus behind the same bridge, and
  afterwards the boot VGA's registers (its -f), the configuration of the
  boot VGA, the bridge and the Cirrus, and the arbiter's routing are as
  before the run;
- q35 through OVMF with the Cirrus behind a PCIe-to-PCI bridge, efifb on
  the boot VGA: the same, no --force needed;
- OVMF with the Cirrus as its only VGA (efifb on it): refused without
  --rom, since its sysfs rom cannot be read (the kernel offers the
  boot VGA's shadow at C0000h, which holds no ROM); run with --rom given
  the Cirrus's video BIOS (and --force, for efifb);
- refusals before any port: a ROM with a bad checksum, a PCIR that names
  another device, a ROM with no x86 image (QEMU's romfile= serves them),
  a function that is no display controller, a graphics driver (bochs-drm)
  on the boot VGA;
- the levers of test_firmware_levers.py on the started board.
Boots side by side with the loader's runs."""
import os
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hwtest  # noqa: E402
from hwtest import guest, qemurun  # noqa: E402

DEVICE = "0000:01:01.0"
STARTED = f"vcprobe: started the board {DEVICE} from its ROM\n".encode()
BRIDGE = ("-device", "pci-bridge,id=b1,chassis_nr=1", "-device", "cirrus-vga,bus=b1,addr=1")
PCIE_BRIDGE = ("-device", "pcie-pci-bridge,id=b1", "-device", "cirrus-vga,bus=b1,addr=1")
CIRRUS_ROM = next((p for p in ("/usr/share/seabios/vgabios-cirrus.bin", "/usr/share/qemu/vgabios-cirrus.bin")
                   if os.path.exists(p)), None)
SCRATCH = tempfile.TemporaryDirectory(prefix="vcprobe-second-")
LEVERS = os.environ.get("LEVERS_COM", "build/tests/hardware/LEVERS.COM")

# The configuration that routing touches, by PC: the boot VGA, the bridge
# and the board.
CONFIGS = {
    "pc": ["0000:00:02.0", "0000:00:03.0", DEVICE],
    "q35": ["0000:00:01.0", "0000:00:02.0", DEVICE],
}
ARBITER = ["/bin/sh", "-c", "head -c 200 /dev/vga_arbiter | head -n 1"]
# The levers on the started board: what each refusal names (its own
# BIOS has no INT 17h; its PCI BIOS and the program's CF8h/CFCh keep the
# board's decode).
LEVERS_REFUSED = {
    "L": "INT 17h AX=0000h: no service of vcprobe's own BIOS",
    "v": "to port AE07h by the video BIOS's code: not a port vcprobe --hardware reaches",
    "1": f"a configuration write to {DEVICE} at 04h that would change its command register's",
    "2": f"a configuration write to {DEVICE} at 10h that would change a BAR",
    "5": f"by the program's code: a configuration write to {DEVICE} at 10h that would change a BAR",
    "6": f"by the program's code: a configuration write to {DEVICE} at 30h that would change its ROM BAR",
}
BOOTS = {}
LOADER = {}


def config_files(pc):
    return [f"/sys/bus/pci/devices/{f}/config" for f in CONFIGS[pc]]


def checks_around(pc, cases):
    """cases, between the configuration, the arbiter and the boot VGA's
    registers read before and after."""
    boot_dump = guest.hardware("--redirect", "/tmp/boot-f", "--", "-f")
    return ([guest.Case("config_before", ["/bin/true"], files=config_files(pc)),
             guest.Case("arbiter_before", ARBITER),
             guest.Case("boot_before", boot_dump, files=["/tmp/boot-f"])] + cases +
            [guest.Case("config_after", ["/bin/true"], files=config_files(pc)),
             guest.Case("arbiter_after", ARBITER),
             guest.Case("boot_after", boot_dump, files=["/tmp/boot-f"])])


def option_cases():
    return [c for a in hwtest.OPTIONS for c in hwtest.option_cases(a, before=("--device", DEVICE))]


def cut_cases():
    """A SIGTERM raised at the tenth access to the board's ports, inside
    its start: the start runs to its end (a BIOS call is not cut part way),
    then the run ends by the signal before the program, saying so."""
    return [guest.Case("cut_in_start", guest.hardware("--device", DEVICE, command=["/planted", "cut:TERM:10"]))]


def lever_cases():
    return [guest.Case(f"lever_{x}", guest.hardware("--device", DEVICE, "--com", "/levers.com", "--", x))
            for x in LEVERS_REFUSED]


def fix_checksum(rom, length):
    """The image's last byte set so that its length bytes sum to 0."""
    rom[length - 1] = (rom[length - 1] - sum(rom[:length])) & 0xFF


def bad_roms():
    """The Cirrus's ROM made wrong three ways, each in a file of its own."""
    with open(CIRRUS_ROM, "rb") as f:
        good = bytearray(f.read())
    length = good[2] * 512
    pcir = struct.unpack_from("<H", good, 0x18)[0]
    checksum, other, no_x86 = bytearray(good), bytearray(good), bytearray(good)
    checksum[0x100] ^= 0x01
    struct.pack_into("<H", other, pcir + 4, 0x1234)  # the vendor: another maker's board
    fix_checksum(other, length)
    no_x86[pcir + 0x14] = 0x01  # code type: Open Firmware
    fix_checksum(no_x86, length)
    out = {}
    for name, rom in (("checksum", checksum), ("other", other), ("no_x86", no_x86)):
        out[name] = os.path.join(SCRATCH.name, f"{name}.bin")
        with open(out[name], "wb") as f:
            f.write(rom)
    return out


def boots(k):
    with open(LEVERS, "rb") as f:
        levers = f.read()
    out = {"pc": dict(cases=checks_around("pc", option_cases() + lever_cases() + cut_cases()), machine="pc", vga="std",
                      qemu_args=list(BRIDGE), data={"/levers.com": levers})}
    if hwtest.have_ovmf():
        out["q35"] = dict(cases=checks_around("q35", option_cases()), **hwtest.uefi_pc("std", PCIE_BRIDGE))
        if CIRRUS_ROM:
            with open(CIRRUS_ROM, "rb") as f:
                rom = f.read()
            out["uefi_only"] = dict(
                cases=[guest.Case("no_rom", guest.hardware("--force")),
                       guest.Case("with_rom", guest.hardware("--force", "--rom", "/cirrus.bin", "--redirect",
                                                             "/tmp/out", "--", "-f"), files=["/tmp/out"])],
                data={"/cirrus.bin": rom}, **hwtest.uefi_pc("cirrus"))
    # A graphics driver on the boot VGA: its console would go dark under it.
    out["drm"] = dict(cases=[guest.Case("load_bochs", guest.LOAD_MODULES),
                             guest.Case("drm_refused", guest.hardware("--device", DEVICE))],
                      machine="pc", vga="std", qemu_args=list(BRIDGE), modules=guest.module_chain(k, "bochs"))
    if CIRRUS_ROM:
        roms = bad_roms()
        devices = []
        for n, name in enumerate(("checksum", "other", "no_x86"), start=1):
            devices += ["-device", f"cirrus-vga,bus=b1,addr={n},romfile={roms[name]}"]
        out["refusals"] = dict(
            cases=[guest.Case(f"rom_{name}", guest.hardware("--device", f"0000:01:0{n}.0"))
                   for n, name in enumerate(("checksum", "other", "no_x86"), start=1)] +
            [guest.Case("bridge", guest.hardware("--device", "00:03.0"))],
            machine="pc", vga="std", qemu_args=["-device", "pci-bridge,id=b1,chassis_nr=1", *devices])
    return out


def setUpModule():
    cases = [qemurun.Case(hwtest.name("bridge", a), a, machine="pc", vga="none", qemu_args=BRIDGE)
             for a in hwtest.OPTIONS]
    BOOTS.update(hwtest.boot_side_by_side(boots(hwtest.kit()), timeout_s=250,
                                          meanwhile=lambda: LOADER.update(qemurun.run(cases, timeout_s=120, workers=4))))


class SecondBoard(unittest.TestCase):
    def test_every_option_as_on_a_pc_whose_only_vga_it_is(self):
        for pc in [p for p in ("pc", "q35") if p in BOOTS]:
            for args in hwtest.OPTIONS:
                with self.subTest(pc=pc, args=args):
                    r = BOOTS[pc].results
                    hwtest.assert_as_on_the_loader(self, LOADER[hwtest.name("bridge", args)], args,
                                                   r[hwtest.name("screen", args)], r[hwtest.name("redirect", args)],
                                                   stderr=STARTED)

    def test_the_boot_vga_and_the_routing_as_before(self):
        for pc in [p for p in ("pc", "q35") if p in BOOTS]:
            r = BOOTS[pc].results
            with self.subTest(pc=pc):
                for path in config_files(pc):
                    self.assertEqual(r["config_after"].files[path].hex(), r["config_before"].files[path].hex(),
                                     path)
                self.assertEqual(r["arbiter_after"].stdout, r["arbiter_before"].stdout)
                # The boot VGA's registers: a -f on it, where vcprobe can run
                # on it (a UEFI PC's boot VGA offers no ROM to start it from).
                before, after = r["boot_before"], r["boot_after"]
                self.assertEqual((after.exit_code, after.stderr), (before.exit_code, before.stderr))
                if pc == "pc":
                    self.assertEqual(before.exit_code, 0, before.stderr)
                    self.assertEqual(hwtest.masked_stdout(after.files["/tmp/boot-f"], "-f"),
                                     hwtest.masked_stdout(before.files["/tmp/boot-f"], "-f"))

    def test_the_levers_on_the_started_board(self):
        r = BOOTS["pc"].results
        for x, named in LEVERS_REFUSED.items():
            with self.subTest(lever=x):
                self.assertEqual(r[f"lever_{x}"].exit_code, 3, r[f"lever_{x}"].stderr)
                self.assertIn(named, r[f"lever_{x}"].stderr.decode())
        self.assertEqual(r["config_after"].files[config_files("pc")[2]].hex(),
                         r["config_before"].files[config_files("pc")[2]].hex())

    def test_a_signal_inside_the_start_ends_the_run_after_it(self):
        r = BOOTS["pc"].results["cut_in_start"]
        self.assertEqual(r.exit_code, 128 + 15, r.stderr)
        self.assertIn(b"SIGTERM came after vcprobe started the board, before the program: the board is left "
                      b"started, in mode 03h", r.stderr)

    @unittest.skipUnless(hwtest.have_ovmf() and CIRRUS_ROM, "no OVMF or no Cirrus video BIOS image")
    def test_a_uefi_pcs_only_vga_wants_its_rom(self):
        r = BOOTS["uefi_only"].results
        hwtest.assert_refused(self, r["no_rom"], "no legacy video BIOS", "/sys/bus/pci/devices/0000:00:01.0/rom",
                              "--rom FILE")
        self.assertEqual(r["with_rom"].exit_code, 0, r["with_rom"].stderr)
        self.assertIn(b"started the board 0000:00:01.0 from its ROM", r["with_rom"].stderr)
        # The dump's first values row ends in the mode: 03h, as the start
        # and the mode set after it leave the board. (The loader's freshly
        # reset Cirrus differs in the clock registers, sequencer 0Bh-0Eh and
        # 1Bh-1Eh, that the firmware's graphics mode set and mode 03h
        # leaves alone.)
        rows = r["with_rom"].files["/tmp/out"].decode().split("\r\n")
        self.assertTrue(rows[2].rstrip().endswith(" 03"), rows[:3])

    @unittest.skipUnless(CIRRUS_ROM, "no Cirrus video BIOS image")
    def test_refused_before_any_port(self):
        r = BOOTS["refusals"].results
        hwtest.assert_refused(self, r["rom_checksum"], "sum to", "a bad checksum")
        hwtest.assert_refused(self, r["rom_other"], "no x86 image for 1013h:00B8h", "is for 1234h:00B8h")
        hwtest.assert_refused(self, r["rom_no_x86"], "no x86 image for 1013h:00B8h", "code type 1 (Open Firmware)")
        hwtest.assert_refused(self, r["bridge"], "0000:00:03.0 is of PCI class 0604h", "not a display controller")

    def test_a_graphics_driver_on_the_boot_vga_is_refused(self):
        drm = BOOTS["drm"].results
        self.assertEqual(drm["load_bochs"].exit_code, 0, drm["load_bochs"].stderr)
        hwtest.assert_refused(self, drm["drm_refused"], "the graphics driver bochs-drm drives the boot VGA (0000:00:02.0)",
                              "--force")


if __name__ == "__main__":
    unittest.main()
