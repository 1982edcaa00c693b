"""VCPROBE.COM's command line on an emulated PC: the usage texts as DOS
writes them (CR LF line ends), the split of the DOS command tail into words,
and command lines no user would type. All cases run in one DOSBox session."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosrun  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from usage_texts import LONG_USAGE, SHORT_USAGE  # noqa: E402


# (name, command tail after "VCPROBE", expected standard output)
USAGE_CASES = [
    ("long_help", "-Help", LONG_USAGE),
    ("long_helpful", "-Helpful", LONG_USAGE),
    ("short_question", "-?", SHORT_USAGE),
    ("short_h", "-h", SHORT_USAGE),
    ("short_help_lower", "-help", SHORT_USAGE),
    ("short_unknown", "x", SHORT_USAGE),
]

# How the start-up splits the tail into words, seen through option matching:
# only a word of its own that begins with -Help gives the long text.
SPLIT_CASES = [
    ("second_word", "x -Help", LONG_USAGE),
    ("tab_separates", "x\t-Help", LONG_USAGE),
    ("runs_of_blanks", "  x  \t \t -Help", LONG_USAGE),
    ("no_split_inside_word", "x-Help", SHORT_USAGE),
    ("sixty_first_word", "x " * 60 + "-Help", LONG_USAGE),
    ("high_byte_word_apart", b"\x80\xff -Help", LONG_USAGE),
    ("high_byte_kept_in_word", b"-Help\xe9", LONG_USAGE),
    ("high_byte_is_no_blank", b"x\xa0-Help", SHORT_USAGE),
]

# Command lines no user would type: each must end normally with the short
# usage text.
HOSTILE_CASES = [
    ("lone_dash", "-", SHORT_USAGE),
    ("forty_words", " ".join(["x"] * 40), SHORT_USAGE),
    ("most_words", " ".join(["x"] * 63), SHORT_USAGE),
    ("word_of_120", "y" * 120, SHORT_USAGE),
    ("long_word_with_option", "-Help" + "y" * 115, LONG_USAGE),
    ("high_bytes", bytes(range(0x80, 0x100, 3)), SHORT_USAGE),
    ("dash_high_byte", b"-\xff", SHORT_USAGE),
    ("percent_signs", "%1 %% %PATH%", SHORT_USAGE),
]

TABLES = {"usage": USAGE_CASES, "split": SPLIT_CASES, "hostile": HOSTILE_CASES}

results = {}


def setUpModule():
    cases = [dosrun.Case(f"{group}_{name}", args) for group, table in TABLES.items()
             for name, args, _ in table]
    cases.append(dosrun.Case("console_short", "-?", redirect=False))
    results.update(dosrun.run(cases))


class Redirected(unittest.TestCase):
    """With standard output redirected, the file gets the text with CR LF
    line ends, the screen stays blank and the exit code is 0."""

    def check_table(self, group):
        for name, args, expected in TABLES[group]:
            with self.subTest(case=name, args=args):
                r = results[f"{group}_{name}"]
                self.assertEqual(r.stdout, expected)
                self.assertEqual(r.exit_code, 0)
                self.assertEqual(r.screen.text(), "")

    def test_usage_texts(self):
        self.check_table("usage")

    def test_command_tail_split(self):
        self.check_table("split")

    def test_hostile_command_lines(self):
        self.check_table("hostile")


class Console(unittest.TestCase):
    """Written to the console, each line of the text stands on its own screen
    row and the cursor ends at the start of the row after the last one."""

    def test_short_usage_on_screen(self):
        r = results["console_short"]
        lines = SHORT_USAGE.decode("ascii").split("\r\n")
        self.assertEqual([row.rstrip() for row in r.screen.rows[:len(lines)]], lines)
        self.assertEqual(r.screen.text(), "\n".join(lines).strip("\n"))
        self.assertEqual(r.screen.cursor, (len(lines) - 1, 0))
        self.assertEqual(set(b"".join(r.screen.attrs)), {0x07})
        self.assertEqual(r.exit_code, 0)


if __name__ == "__main__":
    unittest.main()
