"""Every signal and every failure of a run of vcprobe --hardware gets a
word, and a board that is no VGA is refused before any port is touched.
In a guest on the std VGA, with the planted build (planted.cpp): the
signals caught beside SIGINT, SIGTERM, SIGHUP and SIGQUIT cut a -m in its
mode set and the board is left as a whole run leaves it (the -f after
each shows what it shows after a whole -m); the numbers that are faults
when the process raises them, sent by another process, do the same; a
signal once the run's resources are taken but before the program starts
ends the run by it, saying that nothing on the board was changed; one
after the program's exit ends it by it after a word; SIGINT and SIGQUIT
ignored by a shell for its background job, and SIGHUP ignored as nohup
ignores it, stay ignored, and the run goes to its end; a trace or a
redirected output to a pipe whose reader is gone ends the run with the
clean-up, or (when it fails only at the end) after the run, and says so,
as does a screen printed to such a pipe. In a guest whose only display
is QEMU's bochs-display (PCI class 0380h, no VGA registers) every action
is refused naming the class, with --force too."""
import concurrent.futures
import os
import shlex
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hwtest  # noqa: E402
from hwtest import guest  # noqa: E402


def number(name):
    """The signal's number, as vcprobe names it without its SIG."""
    if name.startswith("RTMIN+"):
        return signal.SIGRTMIN + int(name[6:])
    return getattr(signal, "SIG" + name)


# Caught beside INT, TERM, HUP and QUIT: each cuts -m at its 200th access
# to the hardware's ports (the DAC, inside the mode set).
CUT_SIGNALS = ["USR1", "USR2", "ALRM", "VTALRM", "PROF", "XCPU", "XFSZ", "IO", "PWR", "STKFLT", "RTMIN+2"]
CUT_AT = 200
# Faults when the process raises them, requests when another sends them.
SENT_SIGNALS = ["SEGV", "ABRT", "BUS"]


def sh(name, script):
    return guest.Case(name, ["/bin/sh", "-c", script])


def planted(*args):
    return ["/planted", *args]


def line(*args, command=("/vcprobe",)):
    """The command line of a guest case, for a shell."""
    return shlex.join(guest.hardware(*args, command=command))


def check_case(name):
    return guest.Case(name, guest.hardware("--redirect", "/tmp/f", "--", "-f"), files=["/tmp/f"])


# A FIFO whose only reader opens it and goes without reading: every write
# of vcprobe to it fails (EPIPE, or SIGPIPE when not ignored).
GONE_READER = "rm -f /tmp/p; mkfifo /tmp/p; true < /tmp/p & exec "

# The shell's cases: what each runs. IGNORED: the signal ignored at the
# start, raised where it would cut the run.
PIPE_CASES = {
    "trace_pipe": GONE_READER + line("--trace", "/tmp/p", "--", "-m"),
    "redirect_pipe": GONE_READER + line("--com", "VCSNAP.COM", "--redirect", "/tmp/p"),
    "redirect_pipe_at_the_end": GONE_READER + line("--redirect", "/tmp/p", "--", "-m"),
    "screen_pipe": "{ " + line("--", "-m") + " 2>/tmp/err; echo $? >/tmp/rc; } | true; "
                   "cat /tmp/err >&2; exit $(cat /tmp/rc)",
}
IGNORED = {
    "background_job_sigint": line("--", "-m", command=planted(f"cut:INT:{CUT_AT}")) + " & wait $!",
    "background_job_sigquit": line("--", "-m", command=planted(f"cut:QUIT:{CUT_AT}")) + " & wait $!",
    "nohup_sighup": "trap '' HUP; exec " + line("--", "-m", command=planted(f"cut:HUP:{CUT_AT}")),
}
EARLY = ["INT", "USR1", "TERM"]
# The signal, the action, and a text of the screen it leaves.
AFTER = [("USR1", "-f", "VCPROBE -f"), ("TERM", "-m", "Supported Extended Mode"), ("ALRM", "", "Current Mode")]


def std_cases():
    cases = [guest.Case("reference_m", guest.hardware("--", "-m")), check_case("reference_f")]
    for sig in CUT_SIGNALS:
        cases.append(guest.Case(f"cut:{sig}", guest.hardware("--redirect", "/tmp/out", "--", "-m",
                                                             command=planted(f"cut:{number(sig)}:{CUT_AT}"))))
        cases.append(check_case(f"cut:{sig}/f"))
    for sig in SENT_SIGNALS:
        cases.append(guest.Case(f"sent:{sig}", guest.hardware("--redirect", "/tmp/out", "--", "-m",
                                                              command=planted(f"send:{number(sig)}:{CUT_AT}"))))
        cases.append(check_case(f"sent:{sig}/f"))
    for sig in EARLY:
        cases.append(guest.Case(f"early:{sig}", guest.hardware("--", "-m", command=planted(f"early:{number(sig)}"))))
        cases.append(check_case(f"early:{sig}/f"))
    for sig, action, _ in AFTER:
        tail = ["--", action] if action else []
        cases.append(guest.Case(f"after:{sig}", guest.hardware("--render", "plain", *tail,
                                                               command=planted(f"after:{number(sig)}"))))
    for name, script in {**PIPE_CASES, **IGNORED}.items():
        cases.append(sh(name, script))
        cases.append(check_case(name + "/f"))
    return cases


NOT_A_VGA = [guest.Case("status", guest.hardware()),
             guest.Case("modes", guest.hardware("--", "-m")),
             guest.Case("ddc", guest.hardware("--", "-d")),
             guest.Case("dump", guest.hardware("--", "-f")),
             guest.Case("forced_modes", guest.hardware("--force", "--", "-m"))]

BOOTS = {}


def setUpModule():
    k = hwtest.kit()
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        std = pool.submit(guest.boot, k, std_cases(), hwtest.BINARIES, machine="pc", vga="std", timeout_s=250)
        bochs = pool.submit(guest.boot, k, NOT_A_VGA, hwtest.BINARIES, machine="pc", vga="none",
                            qemu_args=["-device", "bochs-display"], timeout_s=150)
        BOOTS["std"] = std.result()
        BOOTS["bochs"] = bochs.result()


def result(name):
    return BOOTS["std"].results[name]


def vcprobes_lines(r):
    """vcprobe's lines on standard error, without the one the guest's shell
    adds when a command ends by a signal ("Terminated")."""
    return [n for n in r.stderr.decode().splitlines() if n.startswith("vcprobe:")]


class Signals(unittest.TestCase):
    def assert_board_as_after_a_whole_run(self, name):
        want, got = result("reference_f"), result(name + "/f")
        self.assertEqual((want.exit_code, want.stderr), (0, b""))
        self.assertEqual((got.exit_code, got.stderr), (0, b""), name)
        self.assertEqual(hwtest.masked_stdout(got.files["/tmp/f"], "-f"),
                         hwtest.masked_stdout(want.files["/tmp/f"], "-f"), f"the -f after {name} differs")

    def test_the_reference_ran_to_its_end(self):
        r = result("reference_m")
        self.assertEqual((r.exit_code, r.stderr), (0, b""))

    def test_each_signal_that_ends_the_process_cuts_the_run_with_the_clean_up(self):
        for kind, signals in (("cut", CUT_SIGNALS), ("sent", SENT_SIGNALS)):
            for sig in signals:
                name = f"{kind}:{sig}"
                with self.subTest(case=name):
                    r = result(name)
                    self.assertEqual(r.exit_code, 128 + number(sig), r.stderr)
                    err = r.stderr.decode()
                    self.assertTrue(err.startswith("vcprobe: the program was cut: "), err)
                    self.assertIn(f"(SIG{sig})", err)
                    self.assertIn("mode 03h set again", err)
                    self.assertNotIn("could not", err)
                    self.assert_board_as_after_a_whole_run(name)

    def test_a_signal_before_the_program_starts_changes_nothing(self):
        for sig in EARLY:
            with self.subTest(signal=sig):
                r = result(f"early:{sig}")
                self.assertEqual(r.exit_code, 128 + number(sig), r.stderr)
                self.assertEqual(vcprobes_lines(r), [f"vcprobe: SIG{sig} came before the program started: "
                                                     "nothing on the board was changed"])
                self.assertEqual(r.stdout, b"")
                self.assert_board_as_after_a_whole_run(f"early:{sig}")

    def test_a_signal_after_the_programs_exit_ends_the_process_after_a_word(self):
        for sig, action, shown in AFTER:
            with self.subTest(signal=sig, action=action):
                r = result(f"after:{sig}")
                self.assertEqual(r.exit_code, 128 + number(sig), r.stderr)
                self.assertEqual(vcprobes_lines(r),
                                 [f"vcprobe: SIG{sig} came after the program's exit, and cut nothing of its run"])
                self.assertIn(shown, r.stdout.decode("cp437"))

    def test_a_signal_ignored_at_the_start_stays_ignored(self):
        for name in IGNORED:
            with self.subTest(case=name):
                r = result(name)
                self.assertEqual((r.exit_code, r.stderr), (0, b""))
                self.assertIn("Supported Extended Mode", r.stdout.decode("cp437"))
                self.assert_board_as_after_a_whole_run(name)


class ClosedPipes(unittest.TestCase):
    def test_a_trace_to_a_closed_pipe_ends_the_run_with_the_clean_up(self):
        r = result("trace_pipe")
        self.assertEqual(r.exit_code, 3, r.stderr)
        err = r.stderr.decode()
        self.assertTrue(err.startswith("vcprobe: the program stopped: --trace /tmp/p: writing failed: Broken pipe "
                                       "at CS:IP "), err)
        self.assertIn("mode 03h set again", err)
        self.assertGreaterEqual(r.stdout.count(b"\n"), 25)
        Signals.assert_board_as_after_a_whole_run(self, "trace_pipe")

    def test_a_redirected_output_to_a_closed_pipe_ends_the_run_with_the_clean_up(self):
        r = result("redirect_pipe")
        self.assertEqual(r.exit_code, 3, r.stderr)
        err = r.stderr.decode()
        self.assertTrue(err.startswith("vcprobe: the program stopped: --redirect /tmp/p: writing failed: "
                                       "Broken pipe at CS:IP "), err)
        self.assertIn("mode 03h set again", err)
        Signals.assert_board_as_after_a_whole_run(self, "redirect_pipe")

    def test_a_file_that_fails_at_its_end_is_said_after_the_run(self):
        r = result("redirect_pipe_at_the_end")
        self.assertEqual(r.exit_code, 2, r.stderr)
        self.assertEqual(r.stderr.decode(), "vcprobe: --redirect /tmp/p: writing failed: Broken pipe\n")
        self.assertGreaterEqual(r.stdout.count(b"\n"), 25)
        Signals.assert_board_as_after_a_whole_run(self, "redirect_pipe_at_the_end")

    def test_a_screen_to_a_closed_pipe_is_said(self):
        r = result("screen_pipe")
        self.assertEqual(r.exit_code, 2, r.stderr)
        self.assertEqual(r.stderr.decode(), "vcprobe: standard output: writing failed: the screen is not shown whole\n")
        Signals.assert_board_as_after_a_whole_run(self, "screen_pipe")


class NotAVga(unittest.TestCase):
    def test_a_display_of_another_class_is_refused_naming_it(self):
        for name, r in BOOTS["bochs"].results.items():
            with self.subTest(case=name):
                hwtest.assert_refused(self, r, "no VGA to run on", "0000:00:02.0 is of PCI class 0380h, interface 00h",
                                      "VGA-compatible controller (class 0300h, interface 00h)")
                self.assertEqual(r.stdout, b"")


if __name__ == "__main__":
    unittest.main()
