"""The -d family of VCPROBE.COM on the QEMU PCs (their BIOS answers:
test_bios.py). The std VGA of pc reads QEMU's EDID, two blocks: -d reports
it with values that agree with edid-decode's reading of the same bytes, -de
shows exactly the bytes the BIOS gave PCPROBE.COM, -dv declines; every
variant's standard output and every row it showed (those scrolled off
included, attributes too) are what vcprobe shows on the simulated PC for
the same bytes. The Cirrus VGA's BIOS (pc and isapc) finds no monitor:
each variant shows only the message. Exit code 0 everywhere."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemurun  # noqa: E402
from test_bios import edid_decode, probe_results  # noqa: E402

VARIANTS = ["-d", "-de", "-dv"]
YELLOW = 0x0E
NO_MONITOR = b"\r\nYour monitor is not a DDC monitor!\r\n"
DDC2 = b"\r\nThis monitor is DDC2 monitor."
RULER = b"\r\n    0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F"
RULE = b"\r\n" + b"-" * 51
VDIF = DDC2 + b"\r\nVCPROBE -dv\x00 -- This function has not been implemented .\r\n"


def dump_stdout(blocks):
    """Standard output of -de for a monitor with that many blocks: the
    labels; the bytes go to the screen only."""
    out = DDC2
    for n in range(blocks):
        out += b"\r\nEDID BLOCK %d:\r\n" % n + RULER + RULE
        out += b"".join(b"\r\n%X0  " % row for row in range(8)) + RULE + b"\r\n"
    return out + b"Total %d EDID block." % blocks


def yellow(row):
    text, attrs = row
    return "".join(c for c, a in zip(text, attrs) if a == YELLOW)


def value_after(rows, label, start=0):
    """The highlighted text right after the first label found from row start on."""
    for text, attrs in rows[start:]:
        at = text.find(label)
        if at < 0:
            continue
        col = at + len(label)
        end = col
        while end < len(text) and attrs[end] == YELLOW:
            end += 1
        return text[col:end]
    raise AssertionError(f"no {label!r} in the rows")


def simulated(args, edid_path, tmp):
    """vcprobe on the simulated PC with the EDID: standard output redirected
    as DOS writes it, and every row of a run without the redirection."""
    bin_ = os.environ["VCPROBE_BIN"]
    out = os.path.join(tmp, "sim.txt")
    subprocess.run([bin_, "--edid", edid_path, "--redirect", out, "--", args], check=True, stdout=subprocess.DEVNULL)
    with open(out, "rb") as f:
        stdout = f.read()
    cells = subprocess.run([bin_, "--edid", edid_path, "--render", "cells", "--", args], check=True,
                           stdout=subprocess.PIPE).stdout.split(b"\n")[:-1]
    rows = [(cells[2 * r][2:].decode("cp437"), bytes.fromhex(cells[2 * r + 1][2:].decode()))
            for r in range(len(cells) // 2)]
    return stdout, rows


def setUpModule():
    global RESULTS, EDID
    _, blocks = probe_results()["pc_std"]
    EDID = blocks["edid0"] + blocks["edid1"]
    RESULTS = qemurun.run([qemurun.Case(f"{pc}_{args}", args, **kw)
                           for pc, kw in qemurun.PCS.items() for args in VARIANTS])


class NoMonitor(unittest.TestCase):
    def test_only_the_message(self):
        for pc in ("pc_cirrus", "isapc"):
            for args in VARIANTS:
                with self.subTest(pc=pc, args=args):
                    r = RESULTS[f"{pc}_{args}"]
                    self.assertEqual((r.fault, r.exit_code), (None, 0))
                    self.assertEqual(r.stdout, NO_MONITOR)
                    self.assertEqual(r.screen.text(), "Your monitor is not a DDC monitor!")
                    self.assertEqual(r.screen.runs(YELLOW), [])
                    self.assertEqual(r.screen.cursor, (2, 0))


class QemuMonitor(unittest.TestCase):
    def test_as_on_the_simulated_pc(self):
        with tempfile.TemporaryDirectory(prefix="vcprobe-qemu-ddc-") as tmp:
            path = os.path.join(tmp, "qemu.edid")
            with open(path, "wb") as f:
                f.write(EDID)
            for args in VARIANTS:
                with self.subTest(args=args):
                    r = RESULTS["pc_std_" + args]
                    self.assertEqual((r.fault, r.exit_code), (None, 0))
                    stdout, rows = simulated(args, path, tmp)
                    self.assertEqual(r.stdout, stdout)
                    self.assertEqual(r.transcript(), rows)

    def test_dump_shows_the_bytes_of_the_bios(self):
        r = RESULTS["pc_std_-de"]
        self.assertEqual(r.stdout, dump_stdout(2))
        rows = r.transcript()
        dumped = [yellow(row) for row in rows if re.match(r"[0-7]0  ", row[0])]
        self.assertEqual(len(dumped), 16)
        self.assertEqual(bytes.fromhex("".join(dumped)), EDID)
        self.assertTrue(all(re.fullmatch(r"([0-9a-f]{2} ){16}", text) for text in dumped), dumped)

    def test_vdif_is_declined(self):
        r = RESULTS["pc_std_-dv"]
        self.assertEqual(r.stdout, VDIF)
        self.assertEqual(r.screen.rows[2].rstrip(), "VCPROBE -dv\0 -- This function has not been implemented .")
        self.assertEqual(r.screen.runs(YELLOW), [])

    def test_report_agrees_with_edid_decode(self):
        rows = RESULTS["pc_std_-d"].transcript()
        report = edid_decode(EDID)
        self.assertEqual(value_after(rows, "Manufacture: "), re.search(r"Manufacturer: (\w+)", report)[1])
        self.assertEqual(value_after(rows, "Product code: "), re.search(r"Model: (\d+)", report)[1])
        self.assertEqual(value_after(rows, "EDID Version: "), re.search(r"Version & Revision: (\S+)", report)[1])
        self.assertIn("week 42 of 2014", report)
        self.assertEqual(value_after(rows, "DATE: "), "Oct, 2014")   # weeks 39-42 are October
        width_cm, height_cm = re.search(r"Maximum image size: (\d+) cm x (\d+) cm", report).groups()
        self.assertEqual(value_after(rows, "Max Image Size: "), f"{height_cm}H X {width_cm}W (cm)")

        # Chromaticity to edid-decode's four decimals (the blue row's first
        # label is spelt "Blie").
        for name, x_label, y_label in (("Red  ", "Red   X: ", "Red   Y: "), ("Green", "Green X: ", "Green Y: "),
                                       ("Blue ", "Blie  X: ", "Blue  Y: "), ("White", "White X: ", "White Y: ")):
            x, y = map(float, re.search(name + r": ([\d.]+), ([\d.]+)", report).groups())
            shown_x, shown_y = value_after(rows, x_label), value_after(rows, y_label)
            colour = name.strip()
            self.assertAlmostEqual(float(shown_x), x, delta=1e-4, msg=colour)
            self.assertAlmostEqual(float(shown_y), y, delta=1e-4, msg=colour)

        # Established timings: the same modes at their nominal rates.
        block = report.split("Established Timings I & II:")[1].split("Standard Timings:")[0]
        decoded = {f"{w}X{h}-{round(float(hz))}Hz"
                   for w, h, hz in re.findall(r"DMT 0x\w+:\s+(\d+)x(\d+)\s+([\d.]+) Hz", block)}
        row = next(n for n, (text, _) in enumerate(rows) if text.startswith("Established Timings:"))
        self.assertEqual(set(yellow(rows[row + 1]).split()), decoded)

        # Each standard timing shown is one that edid-decode lists.
        listed = {(int(w), aspect, round(float(hz)))
                  for w, hz, aspect in re.findall(r"DMT 0x\w+:\s+(\d+)x\d+\s+([\d.]+) Hz\s+(\d+:\d+)",
                                                  report.split("Standard Timings:")[1].split("Detailed")[0])}
        shown = [(int(w), aspect, int(hz)) for w, aspect, hz in
                 (re.search(r"H Active Pixels (\d+) Image Aspect Ratio (\S+) Refresh Rate (\d+)", text).groups()
                  for text, _ in rows if text.startswith("Timing ") and "H Active Pixels" in text)]
        self.assertTrue(shown)
        self.assertLessEqual(set(shown), listed)

        # The first detailed timing.
        dtd = re.search(r"DTD 1:\s+(\d+)x(\d+)\s.*?([\d.]+) MHz \((\d+) mm x (\d+) mm\)\s+"
                        r"Hfront\s+(\d+) Hsync\s+(\d+) Hback\s+(\d+) Hpol (\w)\s+"
                        r"Vfront\s+(\d+) Vsync\s+(\d+) Vback\s+(\d+) Vpol (\w)", report)
        (h_active, v_active, clock, width_mm, height_mm, h_front, h_sync, h_back, h_pol,
         v_front, v_sync, v_back, v_pol) = dtd.groups()
        at = next(n for n, (text, _) in enumerate(rows) if text.startswith("Timing 0: Pixel Clock"))
        expected = [
            ("Pixel Clock: ", f"{int(float(clock))}MHz"),
            ("Image Size: ", f"{width_mm}W X {height_mm}H(mm)"),
            ("Input: ", "Digital Seperate, V%s, H%s" % ("+" if v_pol == "P" else "-", "+" if h_pol == "P" else "-")),
            ("Hor Active: ", h_active),
            ("Ver Active:  ", v_active),
            ("Hor Blanking: ", str(int(h_front) + int(h_sync) + int(h_back))),
            ("Ver Blanking: ", str(int(v_front) + int(v_sync) + int(v_back))),
            ("Hor Sync Offset: ", h_front),
            ("Ver Sync. Offset: ", v_front),
            ("Hor Sync Pulse Width: ", h_sync),
            ("Ver Sync Pulse Width: ", v_sync),
        ]
        for label, want in expected:
            self.assertEqual(value_after(rows, label, at), want, label)


if __name__ == "__main__":
    unittest.main()
