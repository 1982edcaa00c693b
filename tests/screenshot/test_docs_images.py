"""The README's pictures in docs/ still show what the program draws: the
screenshots target's recipe (cmake/screenshots.cmake) is run again into a
scratch folder, and each picture's dots are compared with the committed
one's, decoded (the PNG bytes may differ with libpng's version). When the
drawing or a report changes, "cmake --build build --target screenshots"
makes them again."""
import glob
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vga_text as vga  # noqa: E402
from pngread import read_png  # noqa: E402

SOURCE = os.environ["VCPROBE_SOURCE_DIR"]
DOCS = os.path.join(SOURCE, "docs")
CMAKE = os.environ.get("VCPROBE_CMAKE", "cmake")

# The pictures the README shows.
README_PICTURES = {"vcprobe-status.png", "vcprobe-modes.png"}


def differing_cells(got, want):
    return [(r, c) for r in range(vga.ROWS) for c in range(vga.COLS)
            if vga.cell_of(got, r, c) != vga.cell_of(want, r, c)]


class DocsImages(unittest.TestCase):
    def test_pictures_match_the_program(self):
        with tempfile.TemporaryDirectory(prefix="vcprobe-docs-") as tmp:
            subprocess.run([CMAKE, f"-DVCPROBE={os.environ['VCPROBE_BIN']}", f"-DOUT={tmp}", "-P",
                            os.path.join(SOURCE, "cmake", "screenshots.cmake")], check=True)
            made = {os.path.basename(p) for p in glob.glob(os.path.join(tmp, "*.png"))}
            committed = {os.path.basename(p) for p in glob.glob(os.path.join(DOCS, "vcprobe-*.png"))}
            self.assertEqual(made, README_PICTURES)
            self.assertEqual(committed, README_PICTURES)
            for name in sorted(made):
                with self.subTest(picture=name):
                    _, _, got = read_png(os.path.join(tmp, name))
                    _, _, want = read_png(os.path.join(DOCS, name))
                    cells = differing_cells(got, want)
                    self.assertEqual(cells[:10], [], f"docs/{name}: {len(cells)} cells differ from what vcprobe "
                                     "draws now; cmake --build build --target screenshots makes it again")

    def test_readme_shows_them(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        for name in sorted(README_PICTURES):
            with self.subTest(picture=name):
                self.assertIn(f"](docs/{name})", readme)


if __name__ == "__main__":
    unittest.main()
