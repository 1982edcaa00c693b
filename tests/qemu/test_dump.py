"""The register dump of VCPROBE.COM on the QEMU PCs. Their VGAs are not of
the family (sequencer 0Bh reads 00h), so -f writes the port-clock layout,
line by line as on DOSBox (the layout and the mode 3 values of a VGA are
tests/dos/test_dump.py's): CR LF line ends, the headers and column labels,
one line of values under each, the grid rows 00- to 0F-, exit code 0. The
VGA BIOS left text mode 3, so the attribute and CRTC registers hold its
values; nothing answers at the clock ports and the LUTDAC. Every line goes
to the console too, unhighlighted: the rows of the run are the lines."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemurun  # noqa: E402

DOS = qemurun.dos_check("test_dump")


def setUpModule():
    global RESULTS
    RESULTS = qemurun.run([qemurun.Case(pc, "-f", **kw) for pc, kw in qemurun.PCS.items()])


def lines(r):
    """The lines of standard output, which ends in CR LF and has no CR or
    LF on its own."""
    out = r.stdout
    if not out.endswith(b"\r\n") or b"\r" in out.replace(b"\r\n", b"") or b"\n" in out.replace(b"\r\n", b""):
        raise AssertionError(f"line ends of {out!r}")
    return out[:-2].split(b"\r\n")


class RegisterDump(unittest.TestCase):
    def test_port_clock_layout_line_by_line(self):
        for pc in qemurun.PCS:
            r = RESULTS[pc]
            self.assertEqual((r.fault, r.exit_code), (None, 0), pc)
            got = lines(r)
            self.assertEqual(len(got), len(DOS.HEADERS), pc)
            for n, (line, want) in enumerate(zip(got, DOS.HEADERS)):
                with self.subTest(pc=pc, line=n):
                    if isinstance(want, bytes):
                        self.assertEqual(line, want)
                    elif isinstance(want, int):
                        self.assertRegex(line, DOS.value_line(want))
                    elif want == "port row":
                        self.assertRegex(line, DOS.PORT_ROW)
                    else:
                        self.assertEqual(line[:3], b"%02X-" % int(want.split()[1], 16))
                        self.assertRegex(line[3:], DOS.value_line(16))

    def test_registers_of_text_mode_3(self):
        for pc in qemurun.PCS:
            with self.subTest(pc=pc):
                got = lines(RESULTS[pc])
                port_row = got[2].split(b" ")
                self.assertEqual(port_row[-1], b"03")                   # the mode column
                self.assertEqual(got[5], DOS.MODE3_ATTRIBUTES)
                self.assertTrue(got[26][3:].startswith(DOS.MODE3_CRTC_00), got[26])
                self.assertTrue(got[27][3:].startswith(DOS.MODE3_CRTC_10), got[27])
                # No shadow view: the shadow columns repeat the CRTC registers.
                grid = b" ".join(line[3:] for line in got[26:42]).split(b" ")
                self.assertEqual(port_row[16:25], [grid[i] for i in DOS.SHADOW_INDEXES])
                # No clock ports at 43C6h-43C9h, no LUTDAC at 83C6h/83C8h: the bus reads FFh.
                self.assertEqual(port_row[12:16], [b"FF"] * 4)
                self.assertEqual(got[14], b" ".join([b"FF"] * 26))

    def test_console_rows_are_the_lines(self):
        for pc in qemurun.PCS:
            with self.subTest(pc=pc):
                r = RESULTS[pc]
                rows = [text.rstrip() for text, _ in r.transcript()]
                self.assertEqual(rows, [line.decode("ascii") for line in lines(r)] + [""])
                self.assertEqual(r.screen.cursor, (qemurun.ROWS - 1, 0))
                self.assertEqual({a for _, attrs in r.transcript() for a in attrs}, {0x07})


if __name__ == "__main__":
    unittest.main()
