"""The DOS build refuses floating point: a one-line program with a double
division compiles with the DOS flags into a call of libgcc's __divdf3,
which the DOS link (no library) refuses; the same line with integers links.
An x87 instruction written in assembly links, and com_check.py then fails
the build on it and removes the .COM.

Run: no_float_check.py --cxx G++ --objdump OBJDUMP --objcopy OBJCOPY
     --com-check COM_CHECK.PY --work DIR
     --cxxflags FLAGS... --asmflags FLAGS... --ldflags FLAGS..."""
import os
import shutil
import subprocess
import sys
import unittest

OPTIONS = {"--cxx", "--objdump", "--objcopy", "--com-check", "--work"}
LISTS = {"--cxxflags", "--asmflags", "--ldflags"}


def parse(argv):
    """Single options take the next word; a list takes every word up to the
    next list's name (its flags start with "-" too)."""
    args, current, i = {name: [] for name in LISTS}, None, 0
    while i < len(argv):
        word = argv[i]
        if word in OPTIONS:
            args[word] = argv[i + 1]
            i += 2
            continue
        if word in LISTS:
            current = word
        elif current:
            args[current].append(word)
        else:
            raise SystemExit(f"unexpected argument {word}")
        i += 1
    return args


ARGS = parse(sys.argv[1:])
WORK = ARGS["--work"]

# The entry the linker script starts from keeps the line from --gc-sections.
FLOAT_SOURCE = "volatile double a = 1.0, b = 3.0, c;\nextern \"C\" void _start() { c = a / b; }\n"
INT_SOURCE = "volatile int a = 1, b = 3, c;\nextern \"C\" void _start() { c = a / b; }\n"
X87_SOURCE = "    .code16\n    .text\n    .globl _start\n_start:\n    fninit\n    fldz\n    ret\n"


def write(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def run(command):
    return subprocess.run(command, capture_output=True, text=True, cwd=WORK)


def compile_and_link(name, source, flags):
    """Compiles (must succeed) and links; returns the link's result and the ELF."""
    src = write(name, source)
    obj, elf = src + ".o", src + ".elf"
    compiled = run([ARGS["--cxx"], *flags, "-c", src, "-o", obj])
    if compiled.returncode != 0:
        raise AssertionError(f"{name} does not compile: {compiled.stderr}")
    return run([ARGS["--cxx"], *ARGS["--ldflags"], "-Wl,--defsym=STACK_SIZE=0", "-o", elf, obj]), elf


def com_check(elf):
    """com_check.py on the ELF and its .COM, as the build runs it."""
    com = elf[:-4] + ".COM"
    subprocess.run([ARGS["--objcopy"], "-O", "binary", elf, com], check=True)
    result = run([sys.executable, ARGS["--com-check"], "--com", com, "--elf", elf, "--max-bytes", "49152",
                  "--stack-bytes", "4096", "--objects-dir", WORK, "--objdump", ARGS["--objdump"]])
    return result, os.path.exists(com)


class NoFloatingPoint(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)

    def test_a_double_division_fails_the_link(self):
        linked, _ = compile_and_link("float.cpp", FLOAT_SOURCE, ARGS["--cxxflags"])
        self.assertNotEqual(linked.returncode, 0)
        self.assertIn("__divdf3", linked.stderr)

    def test_the_same_line_in_integers_links_and_passes_the_check(self):
        linked, elf = compile_and_link("int.cpp", INT_SOURCE, ARGS["--cxxflags"])
        self.assertEqual(linked.returncode, 0, linked.stderr)
        checked, kept = com_check(elf)
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertIn("no x87 instruction", checked.stdout)
        self.assertTrue(kept)

    def test_an_x87_instruction_fails_the_check(self):
        linked, elf = compile_and_link("x87.S", X87_SOURCE, ARGS["--asmflags"])
        self.assertEqual(linked.returncode, 0, linked.stderr)
        checked, kept = com_check(elf)
        self.assertNotEqual(checked.returncode, 0)
        self.assertIn("fninit", checked.stderr)
        self.assertIn("fldz", checked.stderr)
        self.assertFalse(kept)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
