"""VCPROBE.COM in memory blocks around the size it needs, on an emulated PC.
DOSBox loads a .COM into any block that holds the file and starts it with
SP=FFFEh even when the block ends below that. With one paragraph less than
code, data, BSS and stack need, the program says "Not enough memory" and
ends with exit code 1; with exactly enough it runs the status report. In
neither case does it write past its block. SMALLMEM.COM (smallmem/) leaves
only such a block free, right below 64 KB of memory that it fills with a
pattern, runs VCPROBE there and reports the block's size and whether the
pattern is intact."""
import os
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "cmake"))
import com_check  # noqa: E402
import dosrun  # noqa: E402

NO_MEMORY = b"Not enough memory\r\n"


def smallmem_com(tmp):
    """SMALLMEM.COM with VCPROBE.COM appended."""
    with open(os.environ["VCPROBE_SMALLMEM"], "rb") as f:
        stub = f.read()
    with open(os.environ["VCPROBE_COM"], "rb") as f:
        image = f.read()
    if len(stub) != 0x400:
        raise AssertionError("SMALLMEM.COM is %d bytes, its payload starts at 500h" % len(stub))
    path = os.path.join(tmp, "SMALLMEM.COM")
    with open(path, "wb") as f:
        f.write(stub + struct.pack("<H", len(image)) + image)
    return path, len(image)


def block_line(paragraphs):
    return b"block %04Xh\r\n" % paragraphs


class SmallBlock(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="vcprobe-smallmem-")
        com, image_bytes = smallmem_com(cls.tmp.name)
        cls.needed = com_check.elf_symbols(os.environ["VCPROBE_ELF"])["__image_paragraphs"]
        # A first run finds what DOS's copy of the environment takes from the
        # free block: a block for the file and its PSP, and 2 KB more.
        cls.free = (0x100 + image_bytes + 15) // 16 + 0x80
        cls.first = dosrun.run([dosrun.Case("first", "%04X" % cls.free)], com=com)["first"]
        got = cls.first.stdout.split(b"\r\n")
        cls.block = int(got[-3][6:10], 16) if len(got) >= 3 and got[-3].startswith(b"block ") else None
        if cls.block is None:
            raise AssertionError("SMALLMEM.COM said %r" % cls.first.stdout)
        taken = cls.free - cls.block
        cls.results = dosrun.run([dosrun.Case("short", "%04X" % (cls.needed - 1 + taken)),
                                  dosrun.Case("enough", "%04X" % (cls.needed + taken))], com=com)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_a_small_block_gets_the_message_and_nothing_past_it(self):
        self.assertLess(self.block, self.needed)
        self.assertEqual(self.first.stdout, NO_MEMORY + block_line(self.block) + b"intact\r\n")
        self.assertEqual(self.first.exit_code, 1)

    def test_one_paragraph_short(self):
        r = self.results["short"]
        self.assertEqual(r.stdout, NO_MEMORY + block_line(self.needed - 1) + b"intact\r\n")
        self.assertEqual(r.exit_code, 1)

    def test_exactly_enough_runs_the_report(self):
        r = self.results["enough"]
        self.assertTrue(r.stdout.startswith(b"\r\nCurrent Mode: "), r.stdout)
        self.assertTrue(r.stdout.endswith(block_line(self.needed) + b"intact\r\n"), r.stdout)
        self.assertEqual(r.exit_code, 0)


if __name__ == "__main__":
    unittest.main()
