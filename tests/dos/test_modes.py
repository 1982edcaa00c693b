"""The extended mode listing of VCPROBE.COM on an emulated PC. DOSBox's video
BIOS has no OEM refresh group, so no probe finds an extended mode: every
sub-option prints the header and the footer with nothing between them, sets
mode 3 again and ends with exit code 0; an unknown sub-option ends in the
short usage text. Each listing is followed by a status report run on the
same screen, whose mode line tells the mode the listing left behind."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from usage_texts import SHORT_USAGE  # noqa: E402

YELLOW = 0x0E
LISTINGS = ["-m", "-ms", "-md", "-mc", "-mr", "-MS", "-mD"]
MACHINES = ["svga_s3", "vgaonly"]

HEADER = "Supported Extended Mode and Refresh rates (* default)"
DASHES = "-" * 74
FOOTER = [
    DASHES,
    "a-80X30   b-80X43    c-80X60     d-132X25    e-132X30   f-132X43  g-132X60",
    "A-320X200 B-512X480  C-640X400   D-640X480   E-768X1024",
    "F-800X600 G-1024X768 H-1280X1024 I-1600X1200",
]

FILE_HEADER = (b"\r\nSupported Extended Mode and Refresh rates ("
               b")\r\n--------------------------------------------------------------------------\r\n")
FILE_FOOTER = (b"\r\n--------------------------------------------------------------------------"
               b"\r\na-80X30   b-80X43    c-80X60     d-132X25    e-132X30   f-132X43  g-132X60"
               b"\r\nA-320X200 B-512X480  C-640X400   D-640X480   E-768X1024"
               b"\r\nF-800X600 G-1024X768 H-1280X1024 I-1600X1200")


def key(option, machine):
    return option.replace("-", "") + "_" + machine


def setUpModule():
    global RESULTS
    cases = []
    for machine in MACHINES:
        for option in LISTINGS + ["-mx"]:
            cases.append(dosrun.Case("screen_" + key(option, machine), option, machine=machine, redirect=False))
            cases.append(dosrun.Case("after_" + key(option, machine), "", machine=machine, cls=False))
        cases.append(dosrun.Case("file_" + key("-m", machine), "-m", machine=machine))
        cases.append(dosrun.Case("file_" + key("-mx", machine), "-mx", machine=machine))
    RESULTS = dosrun.run(cases)


class ModeListing(unittest.TestCase):
    def test_header_and_footer_on_the_screen(self):
        for machine in MACHINES:
            for option in LISTINGS:
                r = RESULTS["screen_" + key(option, machine)]
                rows = [row.rstrip() for row in r.screen.rows]
                self.assertEqual(r.exit_code, 0, (option, machine))
                # The mode set after the probe cleared the screen: the header
                # starts on row 1, no mode between it and the footer.
                self.assertEqual(rows[0], "", (option, machine))
                self.assertEqual(rows[1], HEADER, (option, machine))
                self.assertEqual(rows[2], DASHES, (option, machine))
                self.assertEqual(rows[3], "", (option, machine))
                self.assertEqual(rows[4:8], FOOTER, (option, machine))
                self.assertEqual(rows[8:], [""] * 17, (option, machine))
                self.assertEqual(r.screen.runs(YELLOW), [(1, 43, "* default")], (option, machine))
                self.assertEqual(r.screen.cursor, (7, len(FOOTER[3])), (option, machine))

    def test_back_in_mode_3(self):
        for machine in MACHINES:
            for option in LISTINGS + ["-mx"]:
                r = RESULTS["after_" + key(option, machine)]
                self.assertEqual(r.exit_code, 0, (option, machine))
                values = [text for _, _, text in r.screen.runs(YELLOW)]
                mode_values = [v for v in values if v.startswith("3, TEXT, 80X25-16, Non-Interlaced")]
                self.assertEqual(len(mode_values), 1, (option, machine, values))

    def test_fixed_texts_on_standard_output(self):
        for machine in MACHINES:
            r = RESULTS["file_" + key("-m", machine)]
            self.assertEqual(r.exit_code, 0, machine)
            self.assertEqual(r.stdout, FILE_HEADER + FILE_FOOTER, machine)
            self.assertEqual(r.screen.runs(YELLOW), [(0, 0, "* default")], machine)

    def test_unknown_sub_option_prints_the_short_usage(self):
        for machine in MACHINES:
            r = RESULTS["file_" + key("-mx", machine)]
            self.assertEqual(r.exit_code, 0, machine)
            self.assertEqual(r.stdout, FILE_HEADER + SHORT_USAGE, machine)
            # The mode set before the usage cleared the highlighted text.
            self.assertEqual(r.screen.runs(YELLOW), [], machine)
            screen = RESULTS["screen_" + key("-mx", machine)]
            self.assertEqual(screen.exit_code, 0, machine)
            self.assertEqual(screen.screen.rows[1].rstrip(), " USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]")
            self.assertNotIn("Supported", screen.screen.text(), machine)


if __name__ == "__main__":
    unittest.main()
