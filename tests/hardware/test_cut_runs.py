"""A run of vcprobe --hardware cut short by a signal leaves the board as a
run that ended leaves it: after each cut, vcprobe --hardware -- -f prints
what it prints after a -m that ran to its end (masked: the refresh digits,
input status 1 and the cursor location). The moments are reproducible: the
planted build (planted.cpp) raises the signal at the k-th access to the
hardware's ports, k from MOMENTS, which covers each phase of each action
(before, inside and after a mode set, VCSNAP's probes, the dump, the status
report). The cut run ends by its signal (the shell sees 128 + N), prints
what it had shown and names the cause. A program that set mode 13h and is
cut, or ends by a fault of its own, has mode 3 set again, as the board's
registers show. The same cuts with
the signal's default action (no clean-up) must fail the comparison. A PC
whose board is in a VBE mode, or driven by a framebuffer driver, which a
cut run could not give back, is refused before the run (--force runs).
Two boots per PC and two of the compressed kernel, all in parallel."""
import concurrent.futures
import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hwtest  # noqa: E402
from hwtest import guest  # noqa: E402

SIGNALS = {"INT": signal.SIGINT, "TERM": signal.SIGTERM, "HUP": signal.SIGHUP, "QUIT": signal.SIGQUIT}

# The moments of each action, as accesses to the hardware's ports, from
# --trace of each in the guest (std VGA; the Cirrus one is alike): -m makes
# 7 accesses before its mode set and the rest of its 1,135 inside it (the
# DAC, the font, the attribute controller), none after (its mode queries
# make none); a signal at the mode set's last access stops the run right
# after the call. -d the same, then the DDC read, a BIOS call that makes no
# port access on QEMU's VGAs: the cut before it is the one at the mode
# set's last access. -f 1,017 over the register banks; the status report
# 59 (identification, the frame measurement, the gate probe at 50, then
# the DDC); VCSNAP 2,565, its register probes up to about 2,240, then its
# timer and mode set.
MOMENTS = {
    "-m": [("before", 3), ("mode set: start", 40), ("mode set: DAC", 200), ("mode set: DAC late", 700),
           ("mode set: font and attributes", 1050), ("mode set: its last access", 1135)],
    "-d": [("before", 5), ("mode set", 500), ("mode set's last access, before the DDC read", 1135)],
    "-f": [("sequencer", 30), ("graphics and CRTC", 500), ("last rows", 1010)],
    "": [("identification", 10), ("frame measurement", 35), ("the gate probe", 50)],
    "VCSNAP": [("sequencer probes", 300), ("CRTC probes", 1800), ("timer and mode set", 2400)],
}

# MOV AX,0013h / INT 10h / MOV DX,3CCh / L: IN AL,DX / JMP L: mode 13h set,
# then a loop the planted signal cuts.
MODE_13H_THEN_LOOP = bytes([0xB8, 0x13, 0x00, 0xCD, 0x10, 0xBA, 0xCC, 0x03, 0xEC, 0xEB, 0xFD])
MODE_13H_CUT_AT = 3000

# Mode 13h set, then an end by the program's own fault, no signal: IN AL,64h
# (the keyboard controller, refused before the access), or XOR CX,CX / DIV
# CX (a divide error).
MODE_13H_THEN_FAULT = {
    "mode13_refused": bytes([0xB8, 0x13, 0x00, 0xCD, 0x10, 0xE4, 0x64]),
    "mode13_divide_error": bytes([0xB8, 0x13, 0x00, 0xCD, 0x10, 0x31, 0xC9, 0xF7, 0xF1]),
}


def action_args(action):
    if action == "VCSNAP":
        return ["--com", "VCSNAP.COM"]
    return ["--", action] if action else []


def cut_plan(pc):
    """(case name, planted fault, action) of each cut: every signal at every
    moment of -m, each action's moments through the signals in turn."""
    plan = []
    turn = 0
    for action, moments in MOMENTS.items():
        if pc != "pc_std" and action not in ("-m", "-f"):
            continue
        for phase, k in moments:
            names = list(SIGNALS) if action == "-m" else [list(SIGNALS)[turn % len(SIGNALS)]]
            turn += 1
            for sig in names:
                plan.append((f"cut{action or '_status'}@{k}:{sig}", f"cut:{sig}:{k}", action, phase))
    return plan


# Moments of -m without the clean-up (the signal's default action) that
# the board must show: the DAC's write index mid-way through its 256
# entries, or (std VGA, whose mode set makes fewer accesses) the attribute
# and graphics controllers in the mode set's last writes. Once the DAC is
# loaded, what such a cut leaves may read as after a whole run.
DAC_KILLS = [("-m", 40, "QUIT"), ("-m", 200, "INT"), ("-m", 700, "TERM")]
KILLS = {"pc_std": DAC_KILLS + [("-m", 1134, "HUP")], "pc_cirrus": DAC_KILLS}


# A second signal while the clean-up runs (its mode set makes some 1,080
# accesses after those of the run) does not cut it.
SECOND_SIGNAL = [("again-m@200:INT", "cut:INT:200,1500", "-m"), ("again-f@30:TERM", "cut:TERM:30,60", "-f")]


def check_case(name):
    return guest.Case(name, guest.hardware("--redirect", "/tmp/f", "--", "-f"), files=["/tmp/f"])


def boot_cases(pc, part):
    cases = [guest.Case("run_dir", ["mkdir", "-p", "/run"]),
             guest.Case("reference_m", guest.hardware("--redirect", "/tmp/m", "--", "-m")),
             check_case("reference_f")]
    plan = cut_plan(pc)
    mine = plan[0::2] if part == 0 else plan[1::2]
    for name, plant, action, _ in mine:
        cases.append(guest.Case(name, guest.hardware("--render", "plain", "--redirect", "/tmp/out",
                                                     *action_args(action), command=["/planted", plant]),
                                files=["/tmp/out"]))
        cases.append(check_case(name + "/f"))
    if pc == "pc_std":
        for name, plant, action in SECOND_SIGNAL[part::2]:
            cases.append(guest.Case(name, guest.hardware("--redirect", "/tmp/out", *action_args(action),
                                                         command=["/planted", plant])))
            cases.append(check_case(name + "/f"))
    if part == 0:
        cases.append(guest.Case("mode13", guest.hardware("--com", "/mode13.com",
                                                         command=["/planted", f"cut:TERM:{MODE_13H_CUT_AT}"])))
        cases.append(check_case("mode13/f"))
        cases.append(guest.Case("mode13_kill", guest.hardware("--com", "/mode13.com",
                                                              command=["/planted", f"kill:TERM:{MODE_13H_CUT_AT}"])))
        cases.append(check_case("mode13_kill/f"))
        cases.append(guest.Case("mode13_kill/repair", guest.hardware("--", "-m")))
    else:
        if pc == "pc_std":
            for name in MODE_13H_THEN_FAULT:
                cases.append(guest.Case(name, guest.hardware("--com", f"/{name}.com")))
                cases.append(check_case(name + "/f"))
        for action, k, sig in KILLS[pc]:
            name = f"kill{action}@{k}:{sig}"
            cases.append(guest.Case(name, guest.hardware("--redirect", "/tmp/out", *action_args(action),
                                                         command=["/planted", f"kill:{sig}:{k}"])))
            cases.append(check_case(name + "/f"))
            cases.append(guest.Case(name + "/repair", guest.hardware("--", "-m")))
    return cases


PCS = {"pc_std": "std", "pc_cirrus": "cirrus"}
BOOTS = {}

# A PC whose board the kernel's real-mode set-up left in VBE mode 111h
# (vga=0x311: the compressed kernel, which QEMU boots through that code):
# with vesafb on it, and with vesafb kept from starting, the mode alone.
FOUND = {
    "vesafb": "vga=0x311",
    "vbe_mode": "vga=0x311 initcall_blacklist=vesafb_driver_init",
}
FOUND_CASES = [guest.Case("run_dir", ["mkdir", "-p", "/run"]),
               guest.Case("status", guest.hardware()),
               guest.Case("forced_help", guest.hardware("--force", "--", "-?"))]
FOUND_BOOTS = {}


def boot(pc, part):
    return guest.boot(hwtest.kit(), boot_cases(pc, part), hwtest.BINARIES, machine="pc", vga=PCS[pc],
                      data={"/mode13.com": MODE_13H_THEN_LOOP,
                            **{f"/{name}.com": code for name, code in MODE_13H_THEN_FAULT.items()}},
                      timeout_s=200)


def setUpModule():
    with concurrent.futures.ThreadPoolExecutor(2 * len(PCS) + len(FOUND)) as pool:
        futures = {(pc, part): pool.submit(boot, pc, part) for pc in PCS for part in (0, 1)}
        found = {n: pool.submit(guest.boot, hwtest.kit(), FOUND_CASES, hwtest.BINARIES, kernel="bz", vga="std",
                                append=append, timeout_s=200) for n, append in FOUND.items()}
        for key, f in futures.items():
            BOOTS[key] = f.result()
        for n, f in found.items():
            FOUND_BOOTS[n] = f.result()


def result(pc, name):
    for part in (0, 1):
        r = BOOTS[(pc, part)].results
        if name in r:
            return r[name]
    raise KeyError(name)


def dump(r):
    return hwtest.masked_stdout(r.files["/tmp/f"], "-f")


class CutRuns(unittest.TestCase):
    def same_as_after_a_whole_run(self, pc, name):
        """The -f after case name shows what it shows after a whole -m."""
        want = result(pc, "reference_f")
        self.assertEqual((want.exit_code, want.stderr), (0, b""))
        got = result(pc, name + "/f")
        self.assertEqual((got.exit_code, got.stderr), (0, b""))
        return dump(got) == dump(want)

    def test_references_ran_to_their_ends(self):
        for pc in PCS:
            r = result(pc, "reference_m")
            self.assertEqual((r.exit_code, r.stderr), (0, b""), pc)

    def test_each_cut_leaves_the_board_as_a_run_that_ended(self):
        for pc in PCS:
            for name, _, action, phase in cut_plan(pc):
                with self.subTest(pc=pc, cut=name, phase=phase):
                    self.assertTrue(self.same_as_after_a_whole_run(pc, name), "the -f after the cut differs")

    def test_a_cut_run_ends_by_its_signal_and_says_so(self):
        for pc in PCS:
            for name, _, action, phase in cut_plan(pc):
                with self.subTest(pc=pc, cut=name):
                    sig = name.rsplit(":", 1)[1]
                    r = result(pc, name)
                    self.assertEqual(r.exit_code, 128 + SIGNALS[sig], r.stderr)
                    err = r.stderr.decode()
                    self.assertIn("the program was cut", err)
                    self.assertIn("SIG" + sig, err)
                    self.assertNotIn("could not", err)
                    # What the run had shown: the page, and the command line it was
                    # typed as, unless the program's own mode set cleared it.
                    shown = r.stdout.decode("cp437")
                    self.assertGreaterEqual(shown.count("\n"), 25)
                    if action in ("", "-f") or phase == "before":
                        self.assertIn("VCPROBE", shown)

    def test_a_second_signal_does_not_cut_the_clean_up(self):
        for name, plant, _ in SECOND_SIGNAL:
            with self.subTest(cut=name):
                r = result("pc_std", name)
                self.assertEqual(r.exit_code, 128 + SIGNALS[plant.split(":")[1]], r.stderr)
                self.assertNotIn("could not", r.stderr.decode())
                self.assertTrue(self.same_as_after_a_whole_run("pc_std", name))

    def test_the_mode_the_pc_was_in_is_set_again_on_the_board(self):
        r = result("pc_std", "mode13")
        self.assertEqual(r.exit_code, 128 + signal.SIGTERM, r.stderr)
        self.assertIn("mode 03h set again", r.stderr.decode())
        self.assertTrue(self.same_as_after_a_whole_run("pc_std", "mode13"))
        # Without the clean-up the board stays in mode 13h, which -f shows.
        self.assertFalse(self.same_as_after_a_whole_run("pc_std", "mode13_kill"))

    def test_the_mode_is_set_again_after_a_run_its_own_fault_ended(self):
        for name in MODE_13H_THEN_FAULT:
            with self.subTest(case=name):
                r = result("pc_std", name)
                self.assertEqual(r.exit_code, 3, r.stderr)
                self.assertIn("mode 03h set again", r.stderr.decode())
                self.assertTrue(self.same_as_after_a_whole_run("pc_std", name), "the board is not in mode 3")

    def test_cuts_without_the_clean_up_fail_the_comparison(self):
        for pc in PCS:
            for action, k, sig in KILLS[pc]:
                name = f"kill{action}@{k}:{sig}"
                with self.subTest(pc=pc, cut=name):
                    self.assertEqual(result(pc, name).exit_code, 128 + SIGNALS[sig])
                    self.assertFalse(self.same_as_after_a_whole_run(pc, name),
                                     "a cut with no clean-up compares equal")

    def test_timings(self):
        for key, b in BOOTS.items():
            cut = [r.seconds for n, r in b.results.items() if n.startswith("cut")]
            print(f"{key}: {len(b.results)} cases, cut runs {sum(cut):.1f} s in all, the boot {b.seconds:.1f} s")


class FoundInAStateACutRunCannotGiveBack(unittest.TestCase):
    def test_a_framebuffer_driver_on_the_board(self):
        r = FOUND_BOOTS["vesafb"].results
        hwtest.assert_refused(self, r["status"], "framebuffer driver vesafb", "--force")
        self.assertEqual((r["forced_help"].exit_code, r["forced_help"].stderr), (0, b""))

    def test_a_vbe_mode(self):
        r = FOUND_BOOTS["vbe_mode"].results
        hwtest.assert_refused(self, r["status"], "VBE mode 111h", "--force")
        self.assertEqual((r["forced_help"].exit_code, r["forced_help"].stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()
