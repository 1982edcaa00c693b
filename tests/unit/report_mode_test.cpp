// The first section of the status report: the mode line from the
// catalogue, the frame measured with timer channel 2 between two ends of
// vertical retrace, monitor group, refresh ceiling and DDC lines.
#include <cmath>
#include <cstdlib>

#include "hw/frame.h"
#include "hw/startup.h"
#include "platform/platform.h"
#include "report/report.h"
#include "report_fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ModeReport, ModeLineFromTheCatalogueRecord) {
    struct Case {
        uint8_t bda_mode, crtc_1e;
        const char* line;
    };
    const Case cases[] = {
        {0x03, 0x00, "Current Mode: 3, TEXT, 80X25-16, Non-Interlaced"},
        {0x07, 0x00, "Current Mode: 7, TEXT, 80X25-MONO, Non-Interlaced"},
        {0x12, 0x04, "Current Mode: 12, GRAPHIC, 640X480-16, Interlaced"},
        {0x13, 0xFB, "Current Mode: 13, GRAPHIC, 320X200-256, Non-Interlaced"},
        {0x06, 0x00, "Current Mode: 6, GRAPHIC, 640X200-2, Non-Interlaced"},
        {0x04, 0x00, "Current Mode: 4, GRAPHIC, 320X200-4, Non-Interlaced"},
        {0x50, 0x00, "Current Mode: 50, TEXT, 80X30-16, Non-Interlaced"},
        {0x5F, 0x00, "Current Mode: 5f (VESA104), GRAPHIC, 1024X768-16, Non-Interlaced"},
        {0x6E, 0x00, "Current Mode: 6e (VESA118), GRAPHIC, 1024X768-TRUE, Non-Interlaced"},
        {0x72, 0x00, "Current Mode: 72 (VESA110), GRAPHIC, 640X480-32K, Non-Interlaced"},
        {0x7F, 0x00, "Current Mode: 7f (VESA11e), GRAPHIC, 320X200-65K, Non-Interlaced"},
        // Undefined records: no VESA number, not text, 255X255, no colours.
        {0x0A, 0x00, "Current Mode: a, GRAPHIC, 255X255Non-Interlaced"},
        {0x68, 0x04, "Current Mode: 68, GRAPHIC, 255X255Interlaced"},
        // No record at all: the mode byte and UNDEFINED, nothing read past the table.
        {0x14, 0x00, "Current Mode: 14, UNDEFINED, Non-Interlaced"},
        {0x4F, 0x00, "Current Mode: 4f, UNDEFINED, Non-Interlaced"},
        {0x80, 0x00, "Current Mode: 80, UNDEFINED, Non-Interlaced"},
        {0xFF, 0x04, "Current Mode: ff, UNDEFINED, Interlaced"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.bda_mode = c.bda_mode;
        p.crtc[0x1E] = c.crtc_1e;
        auto m = report_on(p);
        EXPECT_EQ(line_from(*m, "Current Mode: "), c.line) << std::hex << (int)c.bda_mode;
    }
}

// Each part of the mode line is a value of its own, written in yellow.
TEST(ModeReport, ModeLineValuesAreSeparateYellowWrites) {
    auto m = report_on(report_profile());
    EXPECT_EQ(yellow_after(*m, "Current Mode: "), "3, TEXT, 80X25-16, Non-Interlaced ");
    Lines writes = trace_lines(*m, "int10 ax=1301");
    // "3", ", ", "TEXT, ", "80X25", "-16, ", "Non-Interlaced ".
    static const char* const lengths[] = {"cx=0001", "cx=0002", "cx=0006", "cx=0005", "cx=0005", "cx=000F"};
    ASSERT_GE(writes.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(writes[i].find(lengths[i]), std::string::npos) << writes[i];
    }
}

TEST(ModeReport, SnapshotTakesBothBanksAndEndsInTheNewOne) {
    sim::Profile p = report_profile();
    p.seq[0x0C] = 0x1C;
    p.seq[0x0D] = 0x1D;
    p.seq_old[0x0D] = 0xD0;
    p.seq_old[0x0E] = 0xE0;
    p.seq_old[0x0F] = 0xF0;
    OnMachine t(p);
    take_snapshot();
    t.m.run().trace.clear();
    ReportShared shared = {};
    mode_report(shared);
    EXPECT_EQ(shared.sr0d_new_snap, 0x1D);
    EXPECT_EQ(shared.sr0c_snap, 0x1C);
    EXPECT_EQ(shared.sr0d_old_snap, 0xD0);
    EXPECT_EQ(shared.sr0e_old_snap, 0xE0);
    EXPECT_EQ(shared.sr0f_old_snap, 0xF0);
    EXPECT_TRUE(t.m.new_bank());
    Lines seq;
    for (const std::string& line : port_trace(t.m))
        if (line.find(" 03C4") != std::string::npos || line.find(" 03C5") != std::string::npos) seq.push_back(line);
    // The snapshot is the first sequencer work of the section.
    Lines expected = {"out8 03C4 0D",   "in8  03C5 = 1D", "out8 03C4 0C",  "in8  03C5 = 1C", "out16 03C4 000B",
                      "out8 03C4 0D",   "in8  03C5 = D0", "out8 03C4 0E",  "in8  03C5 = E0", "out8 03C4 0F",
                      "in8  03C5 = F0", "out8 03C4 0B",   "in8  03C5 = D3"};
    ASSERT_GE(seq.size(), expected.size());
    EXPECT_EQ(Lines(seq.begin(), seq.begin() + (long)expected.size()), expected);
}

// Port and direction of a trace line ("in8  0061", "out8 0043 B0").
std::string access_of(const std::string& line) {
    if (line.rfind("in8  ", 0) == 0) return line.substr(0, 9);
    return line;
}

TEST(FrameMeasurement, TimerAndGateSequence) {
    OnMachine t(report_profile());
    bool measured = false;
    measure_frame_ticks(measured);
    EXPECT_TRUE(measured);
    Lines timer;
    for (const std::string& line : port_trace(t.m))
        if (line.find(" 03DA") == std::string::npos)
            timer.push_back(access_of(line));
        else
            EXPECT_EQ(line.substr(0, 9), "in8  03DA");  // the status port is only read
    ASSERT_EQ(timer.size(), 12u);
    EXPECT_EQ(timer[0], "in8  0061");
    EXPECT_EQ(timer[2], "out8 0043 B0");
    EXPECT_EQ(timer[3], "out8 0042 FF");
    EXPECT_EQ(timer[4], "out8 0042 FF");
    EXPECT_EQ(timer[5], "in8  0061");
    EXPECT_EQ(timer[7], "in8  0061");
    EXPECT_EQ(timer[9], "out8 0043 80");
    EXPECT_EQ(timer[10], "in8  0042");
    EXPECT_EQ(timer[11], "in8  0042");
    // Gate off, on, off: bit 0 of what was read, the other bits kept.
    Lines full;
    for (const std::string& line : port_trace(t.m))
        if (line.find(" 0061") != std::string::npos) full.push_back(line);
    ASSERT_EQ(full.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        unsigned read = (unsigned)std::strtoul(full[2 * i].substr(12).c_str(), nullptr, 16);
        unsigned wrote = (unsigned)std::strtoul(full[2 * i + 1].substr(10).c_str(), nullptr, 16);
        EXPECT_EQ(wrote, i == 1 ? (read | 1) : (read & 0xFE)) << full[2 * i] << " / " << full[2 * i + 1];
    }
}

// One timer tick is 1/1193182 s. The ends of retrace are seen to within one
// poll (1 us, 1.19 ticks) and the count is whole ticks, so a frame measures
// within 2.2 ticks of its length.
TEST(FrameMeasurement, TicksOfOneFrameAndAtMostTwoFrames) {
    const double frames_us[] = {14267.7, 16666.7, 11764.7, 13333.3, 50000.0};
    for (double frame_us : frames_us)
        for (int phase = 0; phase < 8; ++phase) {
            sim::Profile p = report_profile();
            p.frame_us = frame_us;
            OnMachine t(p);
            t.m.clock.now_ns = (uint64_t)(frame_us * 1000.0 * phase / 8);
            uint64_t start_ns = t.m.clock.now_ns;
            bool measured = false;
            uint16_t ticks = measure_frame_ticks(measured);
            EXPECT_TRUE(measured);
            EXPECT_NEAR(ticks, frame_us * 1.193182, 2.2) << frame_us << " phase " << phase;
            // Up to one frame to reach the end of a retrace, one frame
            // measured, and the few accesses around them.
            EXPECT_LE(t.m.clock.now_ns - start_ns, (uint64_t)(2 * frame_us * 1000.0) + 20000) << frame_us;
        }
}

// In the report on the default adapter the rate worked out from the count
// latched from timer 2 (838 ns a tick) is the profile's rate, 1e6 / 14267.7
// Hz, to within what one tick more or less changes in it.
TEST(FrameMeasurement, DefaultAdapterReportWithinOneTick) {
    auto m = report_on(report_profile());
    Lines latched = trace_lines(*m, "in8  0042 = ");
    ASSERT_EQ(latched.size(), 2u);
    unsigned low = (unsigned)std::strtoul(latched[0].substr(12).c_str(), nullptr, 16);
    unsigned high = (unsigned)std::strtoul(latched[1].substr(12).c_str(), nullptr, 16);
    double ticks = 0xFFFF - (high << 8 | low);
    double measured_hz = 1e9 / (ticks * 838.0), profile_hz = 1e6 / 14267.7;
    EXPECT_NEAR(measured_hz, profile_hz, measured_hz / ticks);
    EXPECT_EQ(yellow_after(*m, "Current refresh rate: "), "70.09Hz");
}

// One BIOS tick: 65,536 timer input clocks of 1/1193182 s.
constexpr uint64_t bios_tick_ns = 54925439;

// The count at 0040:006Ch follows the machine's time, one every 65,536
// timer input clocks, all four bytes of it.
TEST(FrameMeasurement, BiosTickCountFollowsTheClock) {
    struct Case {
        uint64_t now_ns;
        uint32_t ticks;
    };
    const Case cases[] = {
        {0, 0},
        {54925000, 0},           // 65,535.8 input clocks
        {54926000, 1},           // 65,537.0
        {1000000000, 18},        // 18.2 a second
        {3600000000000, 65543},  // an hour: 10007h, into the second byte
    };
    for (const Case& c : cases) {
        OnMachine t(report_profile());
        t.m.clock.now_ns = c.now_ns;
        uint32_t count = 0;
        for (uint16_t i = 0; i < 4; ++i) count |= (uint32_t)mem_peek8(0x0040, (uint16_t)(0x006C + i)) << (8 * i);
        EXPECT_EQ(count, c.ticks) << c.now_ns;
    }
}

// A wait gives up at the third tick it sees begin: 2 to 3 ticks after it
// started, whether the bit stays clear, stays set or the port reads FFh.
TEST(FrameMeasurement, RetraceThatNeverChangesEndsWithinThreeTicks) {
    struct Case {
        int stuck;
        uint8_t misc;  // bit 0 clear: 3DAh is not decoded and reads FFh
    };
    for (Case c : {Case{0, 0x6B}, Case{1, 0x6B}, Case{-1, 0x6A}}) {
        for (uint64_t start_ns : {(uint64_t)0, bios_tick_ns / 2, bios_tick_ns - 1000}) {
            sim::Profile p = report_profile();
            p.retrace_stuck = c.stuck;
            p.misc = c.misc;
            OnMachine t(p);
            t.m.clock.now_ns = start_ns;
            bool measured = true;
            measure_frame_ticks(measured);
            EXPECT_FALSE(measured) << c.stuck;
            EXPECT_GE(t.m.clock.now_ns - start_ns, 2 * bios_tick_ns) << c.stuck << " from " << start_ns;
            EXPECT_LE(t.m.clock.now_ns - start_ns, 3 * bios_tick_ns + 20000) << c.stuck << " from " << start_ns;
            // The count was never started, and the gate is closed.
            EXPECT_TRUE(trace_lines(t.m, "out8 0061 01").empty());
            EXPECT_EQ(t.m.in8(0x61) & 1, 0);
        }
    }
}

// The whole status report with a retrace bit stuck at 0 or at 1 takes less
// than 0.3 s of the machine's time.
TEST(FrameMeasurement, StatusReportWithAStuckRetraceEndsWithinAThirdOfASecond) {
    for (int stuck : {0, 1}) {
        sim::Profile p = report_profile();
        p.retrace_stuck = stuck;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, "Current refresh rate: "), "NONE") << stuck;
        EXPECT_LT(m->clock.now_ns, 300000000u) << stuck;
    }
}

// Frames up to two BIOS ticks are measured from any phase, their counts
// modulo 65,536; a frame of more than three ticks is not.
TEST(FrameMeasurement, FramesUpToTwoTicksAreMeasured) {
    struct Case {
        double frame_us;
        bool measured;
    };
    const Case cases[] = {{50000.0, true}, {60000.0, true}, {109000.0, true}, {170000.0, false}};
    for (const Case& c : cases)
        for (int phase = 0; phase < 8; ++phase) {
            sim::Profile p = report_profile();
            p.frame_us = c.frame_us;
            OnMachine t(p);
            t.m.clock.now_ns = (uint64_t)(c.frame_us * 1000.0 * phase / 8);
            bool measured = !c.measured;
            uint16_t ticks = measure_frame_ticks(measured);
            EXPECT_EQ(measured, c.measured) << c.frame_us << " phase " << phase;
            if (c.measured) {
                double counted = std::fmod(c.frame_us * 1.193182, 65536.0);
                EXPECT_NEAR(ticks, counted, 2.2) << c.frame_us << " phase " << phase;
            }
        }
}

TEST(FrameMeasurement, RefreshLineTexts) {
    struct Case {
        double frame_us;
        int stuck;
        uint8_t misc;
        const char* value;
    };
    const Case cases[] = {
        {14267.7, -1, 0x6B, "70.09Hz"},
        // 838 ns a tick is a little short of 1/1193182 s: rates come out
        // 0.011% high, 1e9 / (19886 * 838) and 1e9 / (14037 * 838).
        {16666.7, -1, 0x6B, "60.01Hz"},
        {11764.7, -1, 0x6B, "85.01Hz"},
        {14267.7, 1, 0x6B, "NONE"},
        {14267.7, 0, 0x6B, "NONE"},
        {14267.7, -1, 0x6A, "NONE"},
        // Exactly 65,536 ticks: counted as 0, a frame without a rate.
        {54925.0, -1, 0x6B, "N/A"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.frame_us = c.frame_us;
        p.retrace_stuck = c.stuck;
        p.misc = c.misc;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, "Current refresh rate: "), c.value) << c.frame_us << " " << c.stuck;
    }
}

// A 60 ms frame (71,591 ticks) is counted modulo 65,536 and shows too high
// a rate, about 1e9 / (6,055 * 838) Hz.
TEST(FrameMeasurement, FrameOfMoreThan65536TicksShowsTooHighARate) {
    sim::Profile p = report_profile();
    p.frame_us = 60000.0;
    auto m = report_on(p);
    std::string value = yellow_after(*m, "Current refresh rate: ");
    ASSERT_EQ(value.substr(value.size() - 2), "Hz") << value;
    double hz = std::atof(value.c_str());
    EXPECT_GT(hz, 196.9);
    EXPECT_LT(hz, 197.3);
}

TEST(ModeReport, MonitorGroupLine) {
    struct Case {
        uint8_t chip_id, crtc_1f, bios_group;
        const char* value;  // nullptr: no monitor group label at all
    };
    const Case cases[] = {
        {0xB3, 0x40, 2, nullptr},        {0xA3, 0x40, 2, nullptr},      {0xC3, 0x4F, 1, "4 (SVGA_ENH_NI)"},
        {0xC3, 0x0F, 1, "0 (VGA)"},      {0xC3, 0xF0, 1, "7 (HIFUNC)"}, {0xC3, 0x15, 1, "1 (VGA_ENH)"},
        {0xE3, 0x35, 1, "3 (57K)"},      {0xE3, 0xE0, 1, "6 (82K)"},    {0xD3, 0x70, 0, "0 (31K)"},
        {0xD3, 0x00, 6, "6 (82K)"},      {0xF3, 0x00, 7, "7 (90K)"},    {0xF3, 0x00, 8, "8 (??\?)"},
        {0xD3, 0x00, 255, "255 (??\?)"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.chip_id;
        p.crtc[0x1F] = c.crtc_1f;
        p.monitor_group = c.bios_group;
        auto m = report_on(p);
        if (!c.value) {
            EXPECT_EQ(line_from(*m, "Monitor Group"), "") << std::hex << (int)c.chip_id;
            EXPECT_NE(line_from(*m, "70.09Hz  Ceilling:"), "");
        } else {
            EXPECT_EQ(yellow_after(*m, "  Monitor Group: "), c.value) << std::hex << (int)c.chip_id;
        }
        // CRTC 1Fh answers for C3h and E3h; the BIOS call is made only for the others.
        bool asked_bios = !trace_lines(*m, "int10 ax=1206").empty();
        EXPECT_EQ(asked_bios, c.chip_id > 0xC3 && c.chip_id != 0xE3) << std::hex << (int)c.chip_id;
    }
}

TEST(ModeReport, CeilingLine) {
    struct Case {
        uint8_t chip_id, bda_mode, seq_0f, bios_code, gr_5e, gr_5f;
        const char* value;
    };
    const Case cases[] = {
        {0xD3, 0x03, 0x0C, 0x4B, 0x00, 0x00, " ON (75)"},
        {0xD3, 0x03, 0x0C, 0xD7, 0x00, 0x00, " ON (87)"},
        {0xD3, 0x03, 0x0C, 0x8C, 0x00, 0x00, " ON (140)"},
        {0xD3, 0x03, 0x0C, 0xA0, 0x00, 0x00, " ON (160)"},
        {0xD3, 0x03, 0x0C, 0xC8, 0x00, 0x00, " ON (200)"},
        {0xD3, 0x03, 0x0C, 0xE0, 0x00, 0x00, " ON (96)"},
        {0xD3, 0x03, 0x08, 0x4B, 0x00, 0x00, " OFF"},
        {0xD3, 0x03, 0xFB, 0x4B, 0x00, 0x00, " OFF"},
        // A3h: the ceiling from graphics 5Eh/5Fh, one nibble a class.
        {0xA3, 0x03, 0x0C, 0x4B, 0xFF, 0xFF, " ON (70)"},
        {0xA3, 0x5D, 0x0C, 0x4B, 0x8D, 0x00, " ON (140)"},
        {0xA3, 0x5E, 0x0C, 0x4B, 0x8D, 0x00, " ON (75)"},
        {0xA3, 0x62, 0x0C, 0x4B, 0x00, 0x41, " ON (87)"},
        {0xA3, 0x63, 0x0C, 0x4B, 0x00, 0x41, " ON (60)"},
        // No catalogue record: no class to ask about.
        {0xD3, 0x14, 0x0C, 0x4B, 0x00, 0x00, " ON (N/A)"},
        {0xD3, 0x90, 0x0C, 0x4B, 0x00, 0x00, " ON (N/A)"},
        {0xD3, 0x90, 0x08, 0x4B, 0x00, 0x00, " OFF"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.chip_id;
        p.bda_mode = c.bda_mode;
        p.seq[0x0F] = c.seq_0f;
        p.ceiling_codes.emplace().fill(c.bios_code);
        p.graphics[0x5E] = c.gr_5e;
        p.graphics[0x5F] = c.gr_5f;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, "  Ceilling:"), c.value) << std::hex << (int)c.chip_id << " " << (int)c.bda_mode;
        if (c.bda_mode == 0x14 || c.bda_mode == 0x90) {
            EXPECT_TRUE(trace_lines(*m, "int10 ax=1203").empty());
        }
    }
}

// The longest refresh line there can be, with the no-retrace text, the
// longest monitor group and a three-digit ceiling, stays on its row: 78
// columns, and the DDC line follows on the next.
TEST(ModeReport, LongestRefreshLineWithoutRetraceFitsItsRow) {
    sim::Profile p = report_profile();
    p.chip_id = 0xC3;
    p.crtc[0x1F] = 0x40;
    p.seq[0x0F] = 0x0C;
    p.ceiling_codes.emplace().fill(0x8C);
    p.retrace_stuck = 0;
    auto m = report_on(p);
    const char* line = "Current refresh rate: NONE  Monitor Group: 4 (SVGA_ENH_NI)  Ceilling: ON (140)";
    for (int r = 0; r + 1 < pc::kRows; ++r)
        if (row_text(*m, r).rfind("Current refresh rate: ", 0) == 0) {
            EXPECT_EQ(row_text(*m, r), line);
            EXPECT_EQ(row_text(*m, r + 1).rfind("BIOS DDC support:", 0), 0u) << row_text(*m, r + 1);
            return;
        }
    ADD_FAILURE() << screen_text(*m);
}

TEST(ModeReport, DdcLines) {
    struct Case {
        bool vbe_ddc;
        uint8_t ddc_ah;
        bool monitor;
        const char* line;
    };
    const Case cases[] = {
        {true, 0x00, true, "BIOS DDC support: Yes    DDC Monitor: Yes"},
        {true, 0x01, false, "BIOS DDC support: Yes    DDC Monitor: NO"},
        {true, 0x00, false, "BIOS DDC support: Yes    DDC Monitor: NO"},
        {false, 0x00, true, "BIOS DDC support: NO    DDC Monitor: NO"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.vbe_ddc = c.vbe_ddc;
        p.ddc_ah = c.ddc_ah;
        if (!c.monitor) p.edid.clear();
        auto m = report_on(p);
        EXPECT_EQ(line_from(*m, "BIOS DDC support:"), c.line);
    }
}

}  // namespace
