// VCSNAP's own code run on the simulated PC of every built-in adapter and
// every test profile, and VCPROBE run on the profile it wrote: for every
// option VCPROBE must show on the capture what it shows on the original,
// standard output byte for byte and the screen cell for cell. A difference
// is a field VCSNAP does not record, or a simulated PC that does not answer
// as the PC it models.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <streambuf>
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
    m.run().console.redirect_stdout = redirect;
    std::vector<std::string> args;
    if (*option) args.push_back(option);
    int code = sim::run_program(m, args);
    return {code, m.run().console.redirected,
            host::render_rows(host::transcript(m.run().console), host::Render::cells)};
}

// VCSNAP > CAPTURE on the simulated PC m: the profile text, with
// the exit code 0 and the access discipline kept checked on the way.
std::string vcsnap(sim::Machine& m) {
    m.run().console.redirect_stdout = true;
    EXPECT_EQ(sim::run_entry(m, "VCSNAP", {}, vcsnap_entry), 0);
    for (const std::string& v : m.discipline_violations()) ADD_FAILURE() << "discipline: " << v;
    return m.run().console.redirected;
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
        found.run().console.show_command_line("C:\\>VCSNAP");
        sim::Machine m(profile);
        vcsnap(m);
        EXPECT_EQ(m.run().console.video_mode(), profile.bda_mode);
        if (profile.bda_mode > 0x03 && profile.bda_mode != 0x07) continue;
        EXPECT_EQ(host::render_rows(host::transcript(m.run().console), host::Render::cells),
                  host::render_rows(host::transcript(found.run().console), host::Render::cells));
        EXPECT_EQ(m.run().console.cursor_row(), 1);
        EXPECT_EQ(m.run().console.cursor_col(), 0);
    }
}

// VCSNAP records which kind of sequencer 0Bh the PC has. For a model of the
// family it writes nothing but the old-bank select's 00h there; outside the
// family it tells a plain register (a Cirrus's VCLK0 numerator) from a bank
// switch, and leaves the register as found (the discipline check).
TEST(SnapRoundTrip, RecordsTheKindOfSequencer0B) {
    struct Case {
        const char* what;
        uint8_t chip_id;
        bool plain;
        bool probed;  // 0Bh written with other values than 00h
    };
    const Case cases[] = {
        {"D3h, a model of the family", 0xD3, false, false},
        {"4Ah, a plain register outside the family", 0x4A, true, true},
        {"00h, a plain register holding 00h", 0x00, true, true},
        {"05h, a bank switch outside the family", 0x05, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Profile profile = sim::default_profile();
        profile.chip_id = c.chip_id;
        profile.seq_0b_plain = c.plain;
        sim::Machine m(profile);
        m.run().trace.on = true;
        sim::Profile captured = sim::load_profile_text(vcsnap(m), "capture", ".");
        EXPECT_EQ(captured.seq_0b_plain, c.plain);
        EXPECT_EQ(captured.chip_id, c.chip_id);
        // Writes to sequencer 0Bh other than 00h, as the index port last said.
        bool other_writes = false;
        uint8_t index = 0;
        for (const pc::TraceEntry& e : m.run().trace.entries()) {
            if (e.kind != pc::TraceKind::port_out) continue;
            uint8_t data = 0;
            bool to_data = false;
            if (e.port == 0x3C4) {
                index = (uint8_t)e.value;
                to_data = e.width == 2;
                data = (uint8_t)(e.value >> 8);
            } else if (e.port == 0x3C5 && e.width == 1) {
                to_data = true;
                data = (uint8_t)e.value;
            }
            if (to_data && index == 0x0B && data != 0x00) other_writes = true;
        }
        EXPECT_EQ(other_writes, c.probed);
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

// The host (an emulator's) or an interrupt (a real PC's) takes the CPU away
// for 5 ms in the middle of one of the sixteen timings: the frame and the
// retrace recorded are still the board's, not stretched by a sixteenth of
// the loss, and the retrace stays shorter than the frame.
TEST(SnapRoundTrip, OneStretchedTimingLeavesTheFrameAsItIs) {
    // A trace sink that, when timer 2's gate opens for the given time (port
    // 61h written with bit 0 set), moves the machine's clock on as a host
    // that ran something else meanwhile would.
    struct Stall : std::streambuf {
        sim::Machine* m = nullptr;
        int opened = 0, at = 0;
        std::string line;
        int overflow(int c) override {
            if (c != '\n') {
                line += (char)c;
                return c;
            }
            std::string access = line.substr(line.find(' ', line.find_first_not_of(' ')) + 1);  // after the time
            bool gate_opens = access.rfind("out8 0061 ", 0) == 0 && (std::stoi(access.substr(10), nullptr, 16) & 1);
            if (gate_opens && ++opened == at) m->clock.now_ns += 5'000'000;
            line.clear();
            return c;
        }
    };
    sim::Profile profile = sim::default_profile();
    for (int at : {3, 4}) {  // a frame, then a retrace
        SCOPED_TRACE(at);
        sim::Machine m(profile);
        Stall stall;
        stall.m = &m;
        stall.at = at;
        std::ostream sink(&stall);
        m.run().trace.on = true;
        m.run().trace.sink = &sink;
        sim::Profile captured = sim::load_profile_text(vcsnap(m), "capture", ".");
        EXPECT_GT(stall.opened, at);
        EXPECT_NEAR(captured.frame_us, profile.frame_us, 1.0);
        EXPECT_NEAR(captured.retrace_us, profile.retrace_us, 1.0);
    }
}

}  // namespace
