"""VCPROBE.COM before and instead of any action, on the QEMU PCs: -?, -Help
and a word that is no option print a usage text and end with exit code 0;
a memory block too small for the program ends in "Not enough memory" with
exit code 1. The console shows what standard output gets: each line of the
text on its own row, nothing highlighted, the cursor at the start of the
row after the last."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemurun  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from usage_texts import LONG_USAGE, SHORT_USAGE  # noqa: E402

# (name, command tail, standard output)
USAGE = [
    ("question", "-?", SHORT_USAGE),
    ("help", "-Help", LONG_USAGE),
    ("unknown_word", "probe", SHORT_USAGE),
]

NO_MEMORY = b"Not enough memory\r\n"


def image_paragraphs():
    """Paragraphs of VCPROBE.COM's memory (PSP, image, BSS, stack), from the
    linker's symbol __image_paragraphs, which counts from offset 0 of the PSP."""
    out = subprocess.run([os.environ.get("VCPROBE_NM", "nm"), os.environ["VCPROBE_ELF"]],
                         check=True, stdout=subprocess.PIPE, text=True).stdout
    for line in out.splitlines():
        value, _, name = line.split()
        if name == "__image_paragraphs":
            return int(value, 16)
    raise AssertionError("no __image_paragraphs in " + os.environ["VCPROBE_ELF"])


def setUpModule():
    global RESULTS, NEEDED
    NEEDED = image_paragraphs()
    cases = [qemurun.Case(f"{name}_{pc}", args, **kw)
             for pc, kw in qemurun.PCS.items() for name, args, _ in USAGE]
    cases += [qemurun.Case("memory_short", "-?", memory=NEEDED - 1),
              qemurun.Case("memory_enough", "-?", memory=NEEDED)]
    RESULTS = qemurun.run(cases)


class Usage(unittest.TestCase):
    def test_texts_on_standard_output_and_screen(self):
        for pc in qemurun.PCS:
            for name, args, text in USAGE:
                with self.subTest(pc=pc, args=args):
                    r = RESULTS[f"{name}_{pc}"]
                    self.assertIsNone(r.fault)
                    self.assertEqual(r.exit_code, 0)
                    self.assertEqual(r.stdout, text)
                    lines = text.decode("ascii").split("\r\n")
                    self.assertEqual([row.rstrip() for row in r.screen.rows[:len(lines)]], lines)
                    self.assertEqual(r.screen.text(), "\n".join(lines).strip("\n"))
                    self.assertEqual(r.screen.runs(0x0E), [])
                    self.assertEqual(r.screen.cursor, (len(lines) - 1, 0))


class MemoryBlock(unittest.TestCase):
    def test_one_paragraph_short(self):
        r = RESULTS["memory_short"]
        self.assertEqual((r.fault, r.exit_code, r.stdout), (None, 1, NO_MEMORY))
        self.assertEqual(r.screen.text(), "Not enough memory")
        self.assertEqual(r.screen.cursor, (1, 0))

    def test_just_enough(self):
        r = RESULTS["memory_enough"]
        self.assertEqual((r.fault, r.exit_code, r.stdout), (None, 0, SHORT_USAGE))


if __name__ == "__main__":
    unittest.main()
