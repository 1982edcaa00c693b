"""Only the guest's /init runs vcprobe with the option that drives this
PC's own hardware: under tests/ its name stands in guest.py alone, in the
function that builds a guest case's command line; and every test ctest
starts has VCPROBE_NO_HARDWARE set, which makes vcprobe refuse it."""
import os
import re
import unittest

TESTS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
OPTION = "--" + "hardware"


class OnlyTheGuest(unittest.TestCase):
    def test_option_written_only_where_guest_cases_are_built(self):
        # The option as a string a program could pass: in quotes.
        literal = re.compile("[\"']" + re.escape(OPTION) + "[\"']")
        found = []
        for root, _, names in os.walk(TESTS):
            for n in names:
                path = os.path.join(root, n)
                try:
                    text = open(path, encoding="utf-8").read()
                except (UnicodeDecodeError, OSError):
                    continue
                found += [(os.path.relpath(path, TESTS), line.strip()) for line in text.splitlines()
                          if literal.search(line)]
        self.assertEqual(found, [("hardware/guest.py", 'return [*command, "' + OPTION + '", *args]')])

    def test_ctest_sets_the_refusal(self):
        self.assertTrue(os.environ.get("VCPROBE_NO_HARDWARE"))


if __name__ == "__main__":
    unittest.main()
