// VCSNAP's own code run on the simulated PC of every built-in adapter and
// every test profile, and VCPROBE run on the profile it wrote: for every
// option VCPROBE must show on the capture what it shows on the original,
// standard output byte for byte and the screen cell for cell. A difference
// is a field VCSNAP does not record, or a simulated PC that does not answer
// as the PC it models.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/render.h"
#include "platform/sim/bridge.h"
#include "sim/builtin_adapters.h"
#include "sim/profile_json.h"
#include "snap/snap.h"

namespace {

const char* const kOptions[] = {"", "-f", "-d", "-de", "-dv", "-m", "-ms", "-md", "-mc", "-mr", "-?", "-Help"};

int vcsnap_entry(int, char**) { return vcsnap_main(); }

// Every profile the round trip starts from: the built-in adapters by name,
// the test profiles by path.
std::vector<std::string> profiles() {
    std::vector<std::string> names;
    for (int i = 0; i < sim::builtin_adapter_count; ++i) names.push_back(sim::builtin_adapters[i].name);
    for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR "/adapters"))
        if (entry.path().extension() == ".json") names.push_back(entry.path().string());
    return names;
}

struct Shown {
    int exit_code;
    std::string stdout_bytes;  // as redirected to a file
    std::string screen;        // the transcript, character and attribute of every cell
};

Shown run_vcprobe(const sim::Profile& profile, const char* option, bool redirect) {
    sim::Machine m(profile);
    m.redirect_stdout = redirect;
    std::vector<std::string> args;
    if (*option) args.push_back(option);
    int code = sim::run_program(m, args);
    return {code, m.redirected, host::render_rows(host::transcript(m), host::Render::cells)};
}

// VCSNAP > CAPTURE on the simulated PC m: the profile text, with
// the exit code 0 and the access discipline kept checked on the way.
std::string vcsnap(sim::Machine& m) {
    m.redirect_stdout = true;
    EXPECT_EQ(sim::run_entry(m, "VCSNAP", {}, vcsnap_entry), 0);
    for (const std::string& v : m.discipline_violations()) ADD_FAILURE() << "discipline: " << v;
    return m.redirected;
}

TEST(SnapRoundTrip, CaptureShowsWhatTheOriginalShows) {
    for (const std::string& name : profiles()) {
        SCOPED_TRACE(name);
        sim::Profile original = sim::load_adapter(name);
        sim::Machine m(original);
        sim::Profile captured = sim::load_profile_text(vcsnap(m), "capture of " + name, ".");
        for (const char* option : kOptions)
            for (bool redirect : {true, false}) {
                SCOPED_TRACE(std::string("option \"") + option + (redirect ? "\" > FILE" : "\""));
                Shown want = run_vcprobe(original, option, redirect);
                Shown got = run_vcprobe(captured, option, redirect);
                EXPECT_EQ(got.exit_code, want.exit_code);
                EXPECT_EQ(got.stdout_bytes, want.stdout_bytes);
                EXPECT_EQ(got.screen, want.screen);
            }
    }
}

// VCSNAP puts the PC's mode back and, in a text mode, the screen as it found
// it: the command line typed at the prompt on the first row, the cursor
// below it, the page's other cells blank (its mode sets clear the page, its
// progress texts overwrite it). A graphics screen it does not save.
TEST(SnapRoundTrip, ScreenLeftAsFound) {
    for (const std::string& name : profiles()) {
        SCOPED_TRACE(name);
        sim::Profile profile = sim::load_adapter(name);
        sim::Machine found(profile);
        found.show_command_line("C:\\>VCSNAP");
        sim::Machine m(profile);
        vcsnap(m);
        EXPECT_EQ(m.bda_mode(), profile.bda_mode);
        if (profile.bda_mode > 0x03 && profile.bda_mode != 0x07) continue;
        EXPECT_EQ(host::render_rows(host::transcript(m), host::Render::cells),
                  host::render_rows(host::transcript(found), host::Render::cells));
        EXPECT_EQ(m.cursor_row(), 1);
        EXPECT_EQ(m.cursor_col(), 0);
    }
}

// A retrace bit that never changes costs VCSNAP 4 BIOS ticks (the tick
// count at 0040:006Ch bounds each wait), not the million reads of its
// fallback bound: the whole capture stays within a second of simulated time.
TEST(SnapRoundTrip, StuckRetraceGivesUpWithinBiosTicks) {
    for (int stuck : {0, 1}) {
        SCOPED_TRACE(stuck);
        sim::Profile profile = sim::default_profile();
        profile.retrace_stuck = stuck;
        sim::Machine m(profile);
        sim::Profile captured = sim::load_profile_text(vcsnap(m), "capture", ".");
        EXPECT_EQ(captured.retrace_stuck, stuck);
        EXPECT_LT(m.clock.now_ns, 1'000'000'000u);
    }
}

}  // namespace
