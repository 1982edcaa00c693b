"""The register dump of VCPROBE.COM on an emulated PC. DOSBox's controller is
not of the family, so "VCPROBE -f > file" writes the port-clock layout: CR LF
line ends, every header and column-label line as the program defines it,
one line of values under each, the grid rows labelled 00- to 0F-, nothing on
the screen, exit code 0. The values DOSBox answers in text mode 3 are a
standard VGA's: the attribute and CRTC registers of mode 3. Afterwards the
display is on: a small probe reads the attribute index register, whose bit 5
is the display enable."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

MACHINES = ["svga_s3", "vgaonly", "svga_et4000"]

# The lines of the port-clock layout; an int n stands for a line of n values.
HEADERS = [
    b"3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /-- 43_ --\\ /----- 3X5 (Shadow) -----\\ MODE",
    b"C2 CC C3 D8 D9 XA DB E8 C6.C7.C8.C9 C6.C7.C8.C9.00.03.04.05.06.07.10.11.16  ||",
    "port row",
    b"/---------------------- 3C0(Attribute) ----------------------\\",
    b"00.01.02.03.04.05.06.07.08.09.0A.0B.0C.0D.0E.0F.10.11.12.13.14",
    21,
    b"/----------------------------------- 3C5 -----------------------------------\\",
    b"00.01.02.03.04.08.09.0B.0C.D0.D1.E0.E1.0F.10.11.12.13.14.15.80.81.82.83.84.85",
    26,
    b"/----------------------------------- 3C5 -----------------------------------\\",
    b"86.87.88.89.8A.8B.8C.8D.8E.8F.90.91.92.93.94.95.96.97.98.99.9A.9B.9C.9D.9E.9F",
    26,
    b"/------------------------------ 83C6(LUTDAC) -------------------------------\\",
    b"00.04.30.31.32.33.34.35.36.37.38.50.51.52.53.54.55.56.57.60.61.62.63.64.65.66",
    26,
    b"/------------------------------ 3CF(Graphics) ------------------------------\\",
    b"00.01.02.03.04.05.06.07.08.E0.E1.0F.20.21.22.23.24.25.26.27.28.29.2A.2B.2C.2F",
    26,
    b"/------------------------------ 3CF(Graphics) ------------------------------\\",
    b"30.31.32.33.34.40.41.42.43.44.45.46.47.48.50.51.52.53.54.55.5A.5B.5C.5D.5E.5F",
    26,
    b"/----------------------- 3CF(Graphics) ----------------------\\",
    b"60.61.62.63.64.65.66.67.68.69.6A.6B.6C.6D.6F.70.71.72.73.74.75",
    21,
    b"   /-------------------- 3X5 --------------------\\",
    b"   00.01.02.03.04.05.06.07.08.09.0A.0B.0C.0D.0E.0F",
] + ["grid %02X" % r for r in range(16)]

# A VGA's attribute registers in text mode 3.
MODE3_ATTRIBUTES = b"00 01 02 03 04 05 14 07 38 39 3A 3B 3C 3D 3E 3F 0C 00 0F 08 00"
# Its CRTC registers 00h-0Bh and 10h-18h in mode 3 (8x16 font, cursor lines 0Dh-0Eh).
MODE3_CRTC_00 = b"5F 4F 50 82 55 81 BF 1F 00 4F 0D 0E"
MODE3_CRTC_10 = b"9C 8E 8F 28 1F 96 B9 A3 FF"
SHADOW_INDEXES = [0x00, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x16]

# Probes of the display enable, bit 5 of the attribute index register (3C0h
# reads back the index): each resets the flip-flop by reading 3DAh and ends
# with the byte read from 3C0h as its exit code. BLANK first writes index 00h
# with bit 5 clear, which blanks the display.
PASCHK = bytes([0xBA, 0xDA, 0x03,   # mov dx,03DAh
                0xEC,               # in al,dx
                0xB2, 0xC0,         # mov dl,0C0h
                0xEC,               # in al,dx
                0xB4, 0x4C,         # mov ah,4Ch
                0xCD, 0x21])        # int 21h
BLANK = bytes([0xBA, 0xDA, 0x03,    # mov dx,03DAh
               0xEC,                # in al,dx
               0xB2, 0xC0,          # mov dl,0C0h
               0x30, 0xC0,          # xor al,al
               0xEE,                # out dx,al
               0xEC,                # in al,dx
               0xB4, 0x4C,          # mov ah,4Ch
               0xCD, 0x21])         # int 21h


def value_line(count):
    return re.compile(rb"^[0-9A-F]{2}( [0-9A-F]{2}){%d}$" % (count - 1))


PORT_ROW = re.compile(rb"^[0-9A-F]{2}( [0-9A-F]{2}){24}  ([0-9A-F]{2}|FF[89A-F][0-9A-F])$")


def exit_ladder(n):
    return [b"IF ERRORLEVEL %d ECHO %d >>E%d.TXT" % (level, level, n) for level in range(1, 256)]


def display_session(machine):
    """One DOSBox session: the probe on a fresh screen, BLANK, VCPROBE -f, the
    probe again. Returns the four exit codes."""
    com = os.environ["VCPROBE_COM"]
    dosbox = os.environ.get("VCPROBE_DOSBOX", "dosbox")
    with tempfile.TemporaryDirectory(prefix="vcprobe-dump-") as tmp:
        drive = os.path.join(tmp, "c")
        os.mkdir(drive)
        shutil.copyfile(com, os.path.join(drive, "VCPROBE.COM"))
        for name, code in (("PASCHK.COM", PASCHK), ("BLANK.COM", BLANK)):
            with open(os.path.join(drive, name), "wb") as f:
                f.write(code)
        lines = [b"@echo off", b"CLS"]
        for n, command in enumerate([b"PASCHK", b"BLANK", b"VCPROBE -f > DUMP.TXT", b"PASCHK"]):
            lines.append(command)
            lines.extend(exit_ladder(n))
        lines.append(b"exit")
        with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in lines))
        conf = os.path.join(tmp, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(dosrun.DOSBOX_CONF.format(machine=machine, drive=drive))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=tmp)
        proc = subprocess.Popen([dosbox, "-conf", conf, "-noconsole", "-exit"], cwd=tmp, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        try:
            proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            raise dosrun.DosRunError("DOSBox did not finish the display-enable session within 60 s")
        codes = []
        for n in range(4):
            path = os.path.join(drive, "E%d.TXT" % n)
            with open(path, "rb") if os.path.exists(path) else open(os.devnull, "rb") as f:
                codes.append(f.read().count(b"\n"))
        if not os.path.exists(os.path.join(drive, "DUMP.TXT")):
            raise dosrun.DosRunError("the display-enable session did not run VCPROBE -f")
        return codes


def setUpModule():
    global RESULTS
    cases = []
    for machine in MACHINES:
        cases.append(dosrun.Case("f_" + machine, "-f", machine=machine))
        cases.append(dosrun.Case("F_" + machine, "-F", machine=machine))
    RESULTS = dosrun.run(cases)


class RegisterDump(unittest.TestCase):
    def lines(self, key):
        out = RESULTS[key].stdout
        self.assertTrue(out.endswith(b"\r\n"), key)
        # CR LF line ends only: no CR or LF on its own.
        self.assertNotIn(b"\r", out.replace(b"\r\n", b""), key)
        self.assertNotIn(b"\n", out.replace(b"\r\n", b""), key)
        return out[:-2].split(b"\r\n")

    def test_port_clock_layout_line_by_line(self):
        for machine in MACHINES:
            for option in ("f_", "F_"):
                key = option + machine
                self.assertEqual(RESULTS[key].exit_code, 0, key)
                lines = self.lines(key)
                self.assertEqual(len(lines), len(HEADERS), (key, lines))
                for n, (line, want) in enumerate(zip(lines, HEADERS)):
                    if isinstance(want, bytes):
                        self.assertEqual(line, want, (key, n))
                    elif isinstance(want, int):
                        self.assertRegex(line, value_line(want), (key, n))
                    elif want == "port row":
                        self.assertRegex(line, PORT_ROW, (key, n))
                    else:
                        row = int(want.split()[1], 16)
                        self.assertEqual(line[:3], b"%02X-" % row, (key, n))
                        self.assertRegex(line[3:], value_line(16), (key, n))

    def test_registers_of_text_mode_3(self):
        for machine in MACHINES:
            lines = self.lines("f_" + machine)
            # CLS left mode 3: the mode column of the port row.
            self.assertTrue(lines[2].endswith(b"  03"), (machine, lines[2]))
            self.assertEqual(lines[5], MODE3_ATTRIBUTES, machine)
            self.assertEqual(lines[26][3:3 + len(MODE3_CRTC_00)], MODE3_CRTC_00, machine)
            self.assertEqual(lines[27][3:3 + len(MODE3_CRTC_10)], MODE3_CRTC_10, machine)
            # A VGA has no shadow view: graphics 30h bit 6 changes nothing,
            # and the shadow columns repeat the CRTC registers.
            grid = b" ".join(line[3:] for line in lines[26:42]).split(b" ")
            shadow = lines[2].split(b" ")[16:25]
            self.assertEqual(shadow, [grid[i] for i in SHADOW_INDEXES], machine)
            # No clock ports and no LUTDAC at 43C6h-43C9h and 83C6h/83C8h: the bus reads FFh.
            self.assertEqual(lines[2].split(b" ")[12:16], [b"FF"] * 4, machine)
            self.assertEqual(lines[14], b" ".join([b"FF"] * 26), machine)

    def test_nothing_on_the_screen(self):
        for machine in MACHINES:
            screen = RESULTS["f_" + machine].screen
            self.assertEqual(screen.text(), "", machine)
            self.assertEqual(screen.runs(0x0E), [], machine)

    def test_display_on_after_the_dump(self):
        for machine in ("svga_s3", "vgaonly"):
            fresh, blanked, vcprobe, after = display_session(machine)
            self.assertTrue(fresh & 0x20, (machine, fresh))
            self.assertFalse(blanked & 0x20, (machine, blanked))   # the probe sees a blank display
            self.assertEqual(vcprobe, 0, machine)
            self.assertTrue(after & 0x20, (machine, after))


if __name__ == "__main__":
    unittest.main()
