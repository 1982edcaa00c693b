"""The refusals that need a boot of their own, each checked for the cause
its message names: the VGA text console bound (the compressed kernel,
whose console is the VGA: the status report and -f may run, -d and
VCSNAP may not, -d with --force may); no legacy video BIOS (-vga none),
even with --force; a PC booted through UEFI (OVMF on q35, the kernel
through its EFI stub), whose C000:0000 holds the firmware's VBE shim, not
a video BIOS, and whose boot VGA's ROM cannot be read for vcprobe to start
it, even with --force; kernel lockdown, when the kernel package
has the lockdown module (lockdown=integrity)."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hwtest  # noqa: E402
from hwtest import guest  # noqa: E402

BOOTS = {}


def uefi_boot():
    return dict(cases=[guest.Case("status", guest.hardware()),
                       guest.Case("forced", guest.hardware("--force", "--", "-m"))], **hwtest.uefi_pc("std"))


def boots(k):
    out = {
        "console": dict(cases=[guest.Case("status", guest.hardware("--render", "plain")),
                               guest.Case("dump", guest.hardware("--", "-f")),
                               guest.Case("ddc", guest.hardware("--", "-d")),
                               guest.Case("vcsnap", guest.hardware("--com", "VCSNAP.COM", "--redirect", "/tmp/s")),
                               guest.Case("ddc_forced", guest.hardware("--force", "--", "-d"))],
                        kernel="bz", vga="std"),
        "no_vga": dict(cases=[guest.Case("status", guest.hardware()),
                              guest.Case("forced", guest.hardware("--force", "--", "-m"))], vga="none"),
    }
    if hwtest.have_ovmf():
        out["uefi"] = uefi_boot()
    if guest.kernel_has(k, "SECURITY_LOCKDOWN_LSM"):
        out["lockdown"] = dict(cases=[guest.Case("status", guest.hardware())], vga="std",
                               append="lockdown=integrity")
    return out


def setUpModule():
    BOOTS.update(hwtest.boot_side_by_side(boots(hwtest.kit()), timeout_s=170))


class Refusals(unittest.TestCase):
    def refused(self, r, *causes):
        hwtest.assert_refused(self, r, *causes)

    def test_vga_text_console(self):
        r = BOOTS["console"].results
        self.assertEqual((r["status"].exit_code, r["status"].stderr), (0, b""))
        self.assertIn(b"Current Mode: 3", r["status"].stdout)
        self.assertEqual((r["dump"].exit_code, r["dump"].stderr), (0, b""))
        self.refused(r["ddc"], "VGA text console", "sets the video mode", "--force")
        self.refused(r["vcsnap"], "VGA text console")
        self.assertEqual((r["ddc_forced"].exit_code, r["ddc_forced"].stderr), (0, b""))

    def test_no_legacy_video_bios(self):
        r = BOOTS["no_vga"].results
        for case in ("status", "forced"):  # with no BIOS to call, --force cannot run either
            with self.subTest(case=case):
                self.refused(r[case], "no legacy video BIOS", "55h AAh at C000:0000")

    def test_uefi_without_a_legacy_video_bios(self):
        if "uefi" not in BOOTS:
            self.skipTest("no OVMF (Debian's ovmf package) on this machine")
        r = BOOTS["uefi"].results
        # vcprobe would start the board itself, but its sysfs rom cannot be
        # read (the boot VGA's shadow there): --force passes the kernel's
        # holds, not a missing ROM.
        for case in ("status", "forced"):
            with self.subTest(case=case):
                self.refused(r[case], "no legacy video BIOS", '"VESA"', "VBE shim", "55h AAh at C000:0000", "UEFI",
                             "/sys/bus/pci/devices/0000:00:01.0/rom", "--rom FILE")

    def test_kernel_lockdown(self):
        if "lockdown" not in BOOTS:
            self.skipTest("the kernel package has no lockdown module")
        self.refused(BOOTS["lockdown"].results["status"], "/dev/mem refused", "lockdown")


if __name__ == "__main__":
    unittest.main()
