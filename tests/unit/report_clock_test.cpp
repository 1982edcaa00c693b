// The clock section of the status report: memory and pixel clocks from the
// PLL registers (ports 43C6h-43C9h or sequencer 16h-19h, two layouts) or
// from the fixed clock table, the divisor, sync polarity and FIFO lines.
#include <cstdio>

#include "report/report.h"
#include "report_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// E3h keeps both PLLs in the ports; CRTC CFh picks the layout of each.
sim::Profile port_pll(uint8_t layout, uint8_t mlow, uint8_t mhigh, uint8_t vlow, uint8_t vhigh) {
    sim::Profile p = report_profile();
    p.chip_id = 0xE3;
    p.chip_rev = 0x02;
    p.crtc[0xCF] = layout;
    p.clock_ports = {mlow, mhigh, vlow, vhigh};
    return p;
}

// D3h revision 00h or 50h keeps both PLLs in sequencer 16h-19h.
sim::Profile sequencer_pll(uint8_t layout, uint8_t mlow, uint8_t mhigh, uint8_t vlow, uint8_t vhigh) {
    sim::Profile p = report_profile();
    p.chip_rev = 0x50;
    p.crtc[0xCF] = layout;
    p.sequencer_pll[0x16] = mlow;
    p.sequencer_pll[0x17] = mhigh;
    p.sequencer_pll[0x18] = vlow;
    p.sequencer_pll[0x19] = vhigh;
    return p;
}

// f = (N + 8) * ref / ((M + 2) * D), shown as "%-6.2f MHz ".
TEST(ClockReport, PllFrequencyFromNMAndD) {
    struct Case {
        uint8_t n, m, d_bits;
        bool crystal_17;
        const char* value;
    };
    const Case cases[] = {
        {100, 10, 1, false, "64.43  MHz "},  // D = 2
        {0, 0, 0, false, "57.27  MHz "},    {58, 12, 0, false, "67.50  MHz "},
        {255, 63, 3, false, "7.24   MHz "},                                  // D = 8
        {255, 0, 0, false, "1882.84 MHz "}, {0, 0, 0, true, "70.93  MHz "},  // 17.7315 MHz crystal
        {100, 10, 1, true, "79.79  MHz "},
    };
    for (const Case& c : cases) {
        sim::Profile p = port_pll(0x03, c.n, (uint8_t)(c.d_bits << 6 | c.m), 0, 0);
        if (c.crystal_17) p.crtc[0xC0] = 0x80;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, "DRAM Clock: "), c.value) << (int)c.n << " " << (int)c.m;
    }
}

TEST(ClockReport, PackedLayoutsThroughPortsAndSequencer) {
    struct Case {
        uint8_t low, high;
        const char* memory;  // N from low bits 3-7 and high bit 0, M low bits 0-2, D high bit 1
        const char* pixel;   // N low bits 0-6, M high bits 0-3 and low bit 7, D high bit 4
    };
    const Case cases[] = {
        {0x00, 0x01, "515.45 MHz ", "28.64  MHz "},  // memory N = 64, M = 0; pixel N = 0, M = 2
        {0xFF, 0xFE, "55.68  MHz ", "31.18  MHz "},  // memory N = 62, M = 7, D = 2; pixel N = 127, M = 29, D = 2
        {0x6D, 0x0C, "69.55  MHz ", "64.43  MHz "},  // memory N = 26, M = 5; pixel N = 109, M = 24
        {0x64, 0x15, "229.09 MHz ", "64.43  MHz "},  // memory N = 88, M = 4; pixel N = 100, M = 10, D = 2
        {0x80, 0x10, "286.36 MHz ", "19.09  MHz "},  // memory N = 32, M = 0; pixel N = 0, M = 1, D = 2
    };
    for (const Case& c : cases) {
        auto ports = report_on(port_pll(0x00, c.low, c.high, c.low, c.high));
        EXPECT_EQ(yellow_after(*ports, "DRAM Clock: "), c.memory) << std::hex << (int)c.low << " " << (int)c.high;
        EXPECT_EQ(yellow_after(*ports, " Pixel Clock: "), c.pixel) << std::hex << (int)c.low << " " << (int)c.high;
        auto seq = report_on(sequencer_pll(0x00, c.low, c.high, c.low, c.high));
        EXPECT_EQ(yellow_after(*seq, "DRAM Clock: "), c.memory) << std::hex << (int)c.low << " " << (int)c.high;
        EXPECT_EQ(yellow_after(*seq, " Pixel Clock: "), c.pixel) << std::hex << (int)c.low << " " << (int)c.high;
    }
}

// The PLL registers as the trace shows them read: "43C6".. for the ports,
// "16".. for the sequencer indexes written before each read.
Lines pll_reads(const sim::Machine& m) {
    Lines v;
    char name[8];
    for (const pc::TraceEntry& e : m.run().trace.entries()) {
        if (e.width != 1) continue;
        if (e.kind == pc::TraceKind::port_in && e.port >= 0x43C6 && e.port <= 0x43C9) {
            std::snprintf(name, sizeof name, "%04X", e.port);
            v.push_back(name);
        }
        if (e.kind == pc::TraceKind::port_out && e.port == 0x3C4 && e.value >= 0x16 && e.value <= 0x19) {
            std::snprintf(name, sizeof name, "%02X", e.value);
            v.push_back(name);
        }
    }
    return v;
}

TEST(ClockReport, PllRegistersReadOneFieldAtATimeInOrder) {
    struct Case {
        const char* what;
        sim::Profile profile;
        Lines reads;
    };
    const Case cases[] = {
        {"packed, ports", port_pll(0x00, 0, 0, 0, 0), {"43C7", "43C6", "43C6", "43C7", "43C9", "43C9", "43C8", "43C8"}},
        {"packed, sequencer", sequencer_pll(0x00, 0, 0, 0, 0), {"17", "16", "17", "16", "19", "19", "18", "18"}},
        {"byte-wide, ports", port_pll(0x03, 0, 0, 0, 0), {"43C7", "43C7", "43C6", "43C9", "43C9", "43C8"}},
        {"byte-wide, sequencer", sequencer_pll(0x03, 0, 0, 0, 0), {"17", "17", "16", "19", "19", "18"}},
        {"memory byte-wide, pixel packed",
         port_pll(0x02, 0, 0, 0, 0),
         {"43C7", "43C7", "43C6", "43C9", "43C9", "43C8", "43C8"}},
    };
    for (const Case& c : cases) {
        auto m = report_on(c.profile);
        EXPECT_EQ(pll_reads(*m), c.reads) << c.what;
    }
}

// The layout selector CRTC CFh is read after the registers are opened: the
// last sequencer write before each read of it is the gate (0Eh, bit 7 set)
// or the unlock value (11h = 92h). Reads of closed registers would show up
// as discipline violations.
TEST(ClockReport, LayoutSelectorReadWhileTheRegistersAreOpen) {
    for (bool ports : {true, false}) {
        auto m = report_on(ports ? port_pll(0x03, 0, 0, 0, 0) : sequencer_pll(0x03, 0, 0, 0, 0));
        int selectors = 0;
        uint32_t index = 0, written_index = 0, written = 0;  // the last sequencer write
        for (const pc::TraceEntry& e : m->run().trace.entries()) {
            if (e.kind != pc::TraceKind::port_out || e.width != 1) continue;
            if (e.port == 0x3C4) index = e.value;
            if (e.port == 0x3C5) {
                written_index = index;
                written = e.value;
            }
            if (e.port != 0x3D4 || e.value != 0xCF) continue;
            ++selectors;
            if (ports) {
                ASSERT_EQ(written_index, 0x0Eu) << written;
                EXPECT_TRUE(written & 0x80) << written;
            } else {
                EXPECT_EQ(written_index, 0x11u);
                EXPECT_EQ(written, 0x92u);
            }
        }
        EXPECT_EQ(selectors, 2);
    }
}

// Which way each clock is read: "ports", "sequencer" or "" (no PLL).
struct Paths {
    std::string memory, pixel;
    bool operator==(const Paths& o) const { return memory == o.memory && pixel == o.pixel; }
};
std::ostream& operator<<(std::ostream& os, const Paths& p) { return os << p.memory << "/" << p.pixel; }

Paths paths_of(const sim::Machine& m) {
    Paths p;
    for (const std::string& r : pll_reads(m)) {
        if (r == "43C6" || r == "43C7") p.memory = "ports";
        if (r == "16" || r == "17") p.memory = "sequencer";
        if (r == "43C8" || r == "43C9") p.pixel = "ports";
        if (r == "18" || r == "19") p.pixel = "sequencer";
    }
    return p;
}

TEST(ClockReport, ControllerAndRevisionChooseThePllPath) {
    struct Case {
        uint8_t id, rev, misc;
        Paths paths;
    };
    const Case cases[] = {
        {0xD3, 0x00, 0x6B, {"sequencer", "sequencer"}},
        {0xD3, 0x01, 0x6B, {"ports", "ports"}},
        {0xD3, 0x20, 0x6B, {"ports", "ports"}},
        {0xD3, 0x47, 0x6B, {"ports", "ports"}},
        {0xD3, 0x48, 0x6B, {"sequencer", "ports"}},  // the split at 48h-4Fh
        {0xD3, 0x4F, 0x6B, {"sequencer", "ports"}},
        {0xD3, 0x50, 0x6B, {"sequencer", "sequencer"}},
        {0xD3, 0xFF, 0x6B, {"sequencer", "sequencer"}},
        {0xE3, 0x00, 0x6B, {"ports", "ports"}},
        {0xE3, 0x82, 0x6B, {"ports", "ports"}},
        {0xF3, 0x00, 0x6B, {"sequencer", "sequencer"}},
        {0xF3, 0x48, 0x6B, {"sequencer", "sequencer"}},
        // Clock select other than 10b: the pixel clock is a fixed one.
        {0xD3, 0x20, 0x67, {"ports", ""}},
        {0xD3, 0x48, 0x63, {"sequencer", ""}},
        {0xF3, 0x00, 0x6F, {"sequencer", ""}},
        {0xE3, 0x00, 0x67, {"ports", ""}},
        // Every other controller reads no PLL.
        {0xC3, 0x00, 0x6B, {"", ""}},
        {0xA3, 0x00, 0x6B, {"", ""}},
        {0x23, 0x00, 0x6B, {"", ""}},
        {0xB3, 0x48, 0x6B, {"", ""}},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.id;
        p.chip_rev = c.rev;
        p.misc = c.misc;
        auto m = report_on(p);
        EXPECT_EQ(paths_of(*m), c.paths) << std::hex << (int)c.id << "/" << (int)c.rev << " misc " << (int)c.misc;
    }
}

TEST(ClockReport, FixedPixelClockByClockIndex) {
    struct Case {
        uint8_t id, misc, sr0d_new, sr0e_old;
        const char* value;
    };
    const Case cases[] = {
        {0x23, 0x67, 0x41, 0x00, "77 MHz "},  // 1 + 4 + 8 = 13
        {0x23, 0x67, 0x41, 0x10, "77 MHz "},  // sequencer 0Eh (old) does not count on 23h
        {0x23, 0x63, 0x00, 0x00, "25.175 MHz "},
        {0x23, 0x67, 0x00, 0x00, "28.322 MHz "},
        {0x23, 0x6B, 0x00, 0x00, "44.9 MHz "},
        {0x23, 0x6F, 0x00, 0x00, "36 MHz "},
        {0x23, 0x63, 0x01, 0x00, "57.272 MHz "},
        {0x23, 0x67, 0x01, 0x00, "65 MHz "},
        {0x43, 0x63, 0x40, 0x00, "88 MHz "},
        {0x63, 0x6F, 0x01, 0x00, "40 MHz "},
        {0x63, 0x6F, 0x40, 0x00, "108 MHz "},
        {0x04, 0x63, 0x00, 0x10, "88 MHz "},
        {0x13, 0x67, 0x01, 0x10, "77 MHz "},
        {0x33, 0x6F, 0x01, 0x10, "75 MHz "},
        {0x53, 0x6B, 0x00, 0x10, "118.8 MHz "},
        {0x73, 0x63, 0x40, 0x00, "25.175 MHz "},  // bit 6 counts only on 23h, 43h, 63h
        {0x73, 0x67, 0x00, 0x10, "98 MHz "},
        {0x83, 0x63, 0x00, 0x10, "25.175 MHz "},  // neither extra bit counts on 83h
        {0x93, 0x67, 0x00, 0x10, "98 MHz "},
        {0xA3, 0x6B, 0x01, 0x10, "80 MHz "},
        {0x02, 0x6F, 0x41, 0x10, "40 MHz "},
        {0x03, 0x6B, 0x01, 0x00, "50.35 MHz "},
        {0xD3, 0x63, 0x01, 0x10, "72 MHz "},  // a PLL controller with clock select 00b
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.id;
        p.misc = c.misc;
        p.seq[0x0D] = c.sr0d_new;
        p.seq_old[0x0E] = c.sr0e_old;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, " Pixel Clock: "), c.value) << std::hex << (int)c.id << " " << (int)c.misc;
    }
}

TEST(ClockReport, DivisorLabels) {
    struct Case {
        uint8_t id, misc, sr0d_new;
        const char* line;
    };
    const Case cases[] = {
        {0x23, 0x67, 0x41, " Pixel Clock: 77 MHz"},
        {0x23, 0x67, 0x43, " Pixel Clock: 77 MHz  devided by 2"},
        {0x23, 0x67, 0x45, " Pixel Clock: 77 MHz  devided by 4"},
        {0x23, 0x67, 0x47, " Pixel Clock: 77 MHz  devided by 1.5"},
        {0xD3, 0x6B, 0x02, " Pixel Clock: 28.33  MHz  devided by 2"},
        {0xD3, 0x6B, 0xF9, " Pixel Clock: 28.33  MHz"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.id;
        p.misc = c.misc;
        p.seq[0x0D] = c.sr0d_new;
        auto m = report_on(p);
        EXPECT_EQ(line_from(*m, " Pixel Clock: "), c.line);
    }
}

TEST(ClockReport, DramClockOnOrOffWithoutAPll) {
    struct Case {
        uint8_t id, sr0d_old;
        const char* value;
    };
    for (Case c : {Case{0x23, 0x20, "ON"}, Case{0x23, 0xDF, "OFF"}, Case{0xC3, 0x20, "ON"}, Case{0xA3, 0x00, "OFF"},
                   Case{0xB3, 0xFF, "ON"}}) {
        sim::Profile p = report_profile();
        p.chip_id = c.id;
        p.seq_old[0x0D] = c.sr0d_old;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, "DRAM Clock: "), c.value) << std::hex << (int)c.id;
    }
}

TEST(ClockReport, SyncPolarityAndFifo) {
    struct Case {
        uint8_t id, misc, crtc_20;
        const char* line;
    };
    const Case cases[] = {
        {0xD3, 0x2B, 0x2D, "Sync Polarity:  Vertical: + Horizontal: +      FIFO: ON (2D)"},
        {0xD3, 0xEB, 0x0D, "Sync Polarity:  Vertical: - Horizontal: -      FIFO: OFF (D)"},
        {0xD3, 0x6B, 0xFF, "Sync Polarity:  Vertical: + Horizontal: -      FIFO: ON (FF)"},
        {0xD3, 0xAB, 0x00, "Sync Polarity:  Vertical: - Horizontal: +      FIFO: OFF (0)"},
        {0x23, 0xEB, 0x2D, "Sync Polarity:  Vertical: - Horizontal: -"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.id;
        p.misc = c.misc;
        p.crtc[0x20] = c.crtc_20;
        auto m = report_on(p);
        EXPECT_EQ(line_from(*m, "Sync Polarity:"), c.line);
        // CRTC 20h is read twice for the FIFO line, and only for it.
        EXPECT_EQ(trace_lines(*m, "out8 03D4 20").size(), c.id == 0x23 ? 0u : 2u);
    }
}

}  // namespace
