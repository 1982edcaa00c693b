"""What the QEMU PCs answer to the BIOS calls that VCPROBE's status report
and -d make (PCPROBE.COM asks them): the facts the other checks here build
their expected lines on, so that a QEMU or SeaBIOS that answers otherwise
shows up here by name.

- The PCI BIOS (INT 1Ah AX=B101h) answers on every PC, isapc included:
  AH=00h, AL=01h (configuration mechanism #1), version 2.10, last bus 0,
  EDX = "PCI ", carry clear. No board of vendor 1023h sits on QEMU's bus, so
  the status report ends "PCI Mother Board: YES     PCI Video Board: NO".
- Every video BIOS has VBE 3.0 (AX=4F00h answers 004Fh, "VESA").
- VBE/DDC (AX=4F15h BL=00h): the std VGA on pc answers 004Fh with BX=0103h
  (DDC1 and DDC2, one second a block) and reads QEMU's EDID: block 0 and a
  CTA-861 extension. The Cirrus VGA (pc and isapc) answers 014Fh: there is
  VBE/DDC, no monitor; yet its EDID read (BL=01h) answers 004Fh with 128
  zero bytes. So its status report says "BIOS DDC support: Yes    DDC
  Monitor: Yes" and -d says "Your monitor is not a DDC monitor!".
- No video BIOS has the OEM refresh service: INT 10h AH=12h BL=14h comes
  back with AX and BX as they were, so -m finds no extended mode.

The EDID bytes are checked against edid-decode, an independent decoder: QEMU's
monitor (vendor RHT, product 1234h, "QEMU Monitor", made in week 42 of 2014:
the values QEMU's EDID generator writes), each block's checksum right."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemurun  # noqa: E402


def fields(stdout):
    """{line name: {field: value}} and {line name: trailing hex bytes} of
    PCPROBE.COM's output."""
    found, blocks = {}, {}
    for line in stdout.decode("ascii").split("\r\n"):
        name, _, rest = line.partition(" ")
        if not name:
            continue
        found[name] = dict(re.findall(r"(\w+)=(\w+)", rest))
        if name.startswith("edid"):
            blocks[name] = bytes.fromhex(rest.split()[-1])
    return found, blocks


def probe_results():
    """PCPROBE.COM's answers on every PC: {pc: (fields, EDID blocks)}."""
    probe = os.environ.get("VCPROBE_PCPROBE")
    if not probe:
        raise qemurun.QemuRunError("VCPROBE_PCPROBE: (unset)")
    results = qemurun.run([qemurun.Case(pc, **kw) for pc, kw in qemurun.PCS.items()], com=probe)
    for pc, r in results.items():
        if r.exit_code != 0:
            raise qemurun.QemuRunError(f"PCPROBE.COM on {pc}: exit code {r.exit_code}, {r.fault}")
    return {pc: fields(r.stdout) for pc, r in results.items()}


def edid_decode(edid):
    """edid-decode's report of the EDID bytes."""
    with tempfile.NamedTemporaryFile(suffix=".bin") as f:
        f.write(edid)
        f.flush()
        return subprocess.run([os.environ.get("VCPROBE_EDID_DECODE", "edid-decode"), f.name],
                              stdout=subprocess.PIPE, check=True, text=True).stdout


def setUpModule():
    global ANSWERS
    ANSWERS = probe_results()


class BiosAnswers(unittest.TestCase):
    def test_pci_bios_on_every_pc(self):
        for pc in qemurun.PCS:
            pci = ANSWERS[pc][0]["pci"]
            self.assertEqual((pci["AX"], pci["BX"], pci["CX"], pci["EDX"], pci["CF"]),
                             ("0001", "0210", "0000", "20494350", "0"), pc)

    def test_vbe_on_every_pc(self):
        for pc in qemurun.PCS:
            vbe = ANSWERS[pc][0]["vbe"]
            self.assertEqual((vbe["AX"], vbe["SIG"], vbe["VER"]), ("004F", "VESA", "0300"), pc)

    def test_ddc_monitor_only_on_the_std_vga(self):
        ddc = ANSWERS["pc_std"][0]["ddc"]
        self.assertEqual((ddc["AX"], ddc["BX"], ddc["CF"]), ("004F", "0103", "0"))
        for pc in ("pc_cirrus", "isapc"):
            found, blocks = ANSWERS[pc]
            self.assertEqual(found["ddc"]["AX"], "014F", pc)
            for block in ("edid0", "edid1"):
                self.assertEqual(found[block]["AX"], "004F", (pc, block))
                self.assertEqual(blocks[block], bytes(128), (pc, block))

    def test_no_oem_refresh_service(self):
        for pc in qemurun.PCS:
            oem = ANSWERS[pc][0]["oem"]
            self.assertEqual((oem["AX"], oem["BX"]), ("1201", "0314"), pc)

    def test_edid_of_the_std_vga_is_qemus_monitor(self):
        found, blocks = ANSWERS["pc_std"]
        edid = blocks["edid0"] + blocks["edid1"]
        for block in ("edid0", "edid1"):
            self.assertEqual(found[block]["AX"], "004F", block)
            self.assertEqual(sum(blocks[block]) % 256, 0, block)
        self.assertEqual(edid[:8], b"\x00\xff\xff\xff\xff\xff\xff\x00")
        self.assertEqual(edid[0x7E], 1)   # one extension block
        report = edid_decode(edid)
        for fact in ("Manufacturer: RHT", "Model: 4660", "Made in: week 42 of 2014",
                     "EDID Structure Version & Revision: 1.4", "Display Product Name: 'QEMU Monitor'",
                     "Block 1, CTA-861 Extension Block"):
            self.assertIn(fact, report)
        self.assertNotIn("should be", report)   # edid-decode's word for a wrong checksum


if __name__ == "__main__":
    unittest.main()
