// The -f register dump on the simulated PC: which layout each controller
// gets, whole dumps of both layouts from an adapter whose every register
// holds a value of its own, the banked columns, monochrome addressing, the
// shadow CRTC row, the mode byte and the controller state left behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "dump_expect.h"
#include "sim_fixture.h"

using dump_expect::Fixture;
using Lines = std::vector<std::string>;

namespace {

sim::RegFile reg_file(const dump_expect::File& f) {
    sim::RegFile r;
    for (int i = 0; i < 256; ++i) r[i] = f[i];
    return r;
}

sim::Profile to_profile(const Fixture& f) {
    sim::Profile p;
    p.chip_id = f.chip_id;
    p.chip_rev = f.chip_rev;
    p.misc = f.misc;
    p.bda_mode = f.bda_mode;
    p.retrace_stuck = f.status1 & 0x08 ? 1 : 0;
    p.seq = reg_file(f.seq);
    p.seq_old = reg_file(f.seq_old);
    p.graphics = reg_file(f.graphics);
    p.graphics_old = reg_file(f.graphics_old);
    p.crtc = reg_file(f.crtc);
    p.crtc_shadow = reg_file(f.crtc_shadow);
    p.attribute = reg_file(f.attribute);
    p.lutdac = reg_file(f.lutdac);
    p.sequencer_pll = reg_file(f.seq_pll);
    for (int i = 0; i < 4; ++i) p.clock_ports[i] = f.clock_ports[i];
    p.ports = f.ports;
    p.rom.assign(65536, 0);
    return p;
}

Fixture distinct(uint8_t chip_id, uint8_t chip_rev) {
    Fixture f = dump_expect::distinct_fixture();
    f.chip_id = chip_id;
    f.chip_rev = chip_rev;
    return f;
}

struct Dump {
    std::string text;  // standard output with the CR LF turned back into "\n"
    std::string raw;   // standard output as DOS wrote it
    Lines ports;       // the port accesses of the run
    std::vector<std::string> violations;
    int exit_code = -1;
};

Dump run_dump(const sim::Profile& p, const std::string& option = "-f") {
    sim::Machine m(p);
    m.run().trace.on = true;
    m.run().console.redirect_stdout = true;
    Dump d;
    d.exit_code = sim::run_program(m, {option});
    d.raw = m.run().console.redirected;
    for (size_t i = 0; i < d.raw.size(); ++i)
        if (!(d.raw[i] == '\r' && i + 1 < d.raw.size() && d.raw[i + 1] == '\n')) d.text += d.raw[i];
    d.ports = port_trace(m);
    d.violations = m.discipline_violations();
    return d;
}

Dump run_dump(const Fixture& f) { return run_dump(to_profile(f)); }

Lines lines_of(const std::string& text) {
    Lines v;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        v.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

// The port accesses of the run after the first `skip` of them.
Lines accesses_after(const Lines& ports, size_t skip) {
    return Lines(ports.begin() + (long)std::min(skip, ports.size()), ports.end());
}

bool contains_run(const Lines& haystack, const Lines& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

const char* const kPortClockHeader =
    "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /-- 43_ --\\ /----- 3X5 (Shadow) -----\\ MODE";
const char* const kSeqClockHeader = "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /3C5old\\ /----- 3X5 (Shadow) -----\\ MODE";

}  // namespace

TEST(RegisterDump, LayoutFollowsIdentificationAndRevision) {
    struct Case {
        uint8_t id, rev;
        bool seq_clock;
    };
    const Case cases[] = {
        {0xF3, 0x00, true},  {0xF3, 0x25, true},  {0xF3, 0xFF, true},  {0xD3, 0x00, true},
        {0xD3, 0x50, true},  {0xD3, 0x53, true},  {0xD3, 0xFF, true},  {0xD3, 0x01, false},
        {0xD3, 0x20, false}, {0xD3, 0x4F, false}, {0xE3, 0x00, false}, {0xE3, 0x50, false},
        {0xC3, 0x00, false}, {0xB3, 0x00, false}, {0x00, 0x00, false}, {0xFF, 0x50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("chip " + dump_expect::hex2(c.id) + " rev " + dump_expect::hex2(c.rev));
        Dump d = run_dump(distinct(c.id, c.rev));
        Lines lines = lines_of(d.text);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.seq_clock ? kSeqClockHeader : kPortClockHeader);
    }
}

TEST(RegisterDump, WholeDumpsOfBothLayouts) {
    struct Case {
        uint8_t id, rev, misc;
        bool seq_clock;
    };
    const Case cases[] = {
        {0xD3, 0x20, 0x63, false},  // colour addressing
        {0xE3, 0x01, 0x62, false},  // monochrome addressing
        {0xF3, 0x00, 0x63, true},
        {0xD3, 0x50, 0x62, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("chip " + dump_expect::hex2(c.id) + " rev " + dump_expect::hex2(c.rev) + " misc " +
                     dump_expect::hex2(c.misc));
        Fixture f = distinct(c.id, c.rev);
        f.misc = c.misc;
        Dump d = run_dump(f);
        std::string want = c.seq_clock ? dump_expect::seq_clock_dump(f) : dump_expect::port_clock_dump(f);
        EXPECT_EQ(d.text, want);
        EXPECT_EQ(d.raw, dump_expect::crlf(want));
        EXPECT_EQ(d.exit_code, 0);
        EXPECT_EQ(d.violations, std::vector<std::string>{});
    }
}

// The expectation builder checked against lines worked out by hand from the
// distinct adapter's register values.
TEST(RegisterDump, CellsShowWhichRegisterTheyCameFrom) {
    Lines port_clock = lines_of(run_dump(distinct(0xD3, 0x20)).text);
    ASSERT_GE(port_clock.size(), 15u);
    EXPECT_EQ(port_clock[1], "C2 CC C3 D8 D9 XA DB E8 C6.C7.C8.C9 C6.C7.C8.C9.00.03.04.05.06.07.10.11.16  ||");
    EXPECT_EQ(port_clock[2], "12 63 23 34 45 09 56 67 78 89 9A AB 4A 4B 4C 4D 69 6A 6D 6C 6F 6E 79 78 7F  03");
    EXPECT_EQ(port_clock[5], "E7 E6 E5 E4 E3 E2 E1 E0 EF EE ED EC EB EA E9 E8 F7 F6 F5 F4 F3");
    EXPECT_EQ(port_clock[6], "/----------------------------------- 3C5 -----------------------------------\\");
    // D0/D1: 0Dh in the old and new bank; E0/E1: 0Eh likewise; 09h, 0Bh:
    // revision and identification.
    EXPECT_EQ(port_clock[8], "24 25 26 27 20 2C 20 D3 28 CE 29 CD 2A CC 34 35 36 37 30 31 A4 A5 A6 A7 A0 A1");
    EXPECT_EQ(port_clock[11], "A2 A3 AC AD AE AF A8 A9 AA AB B4 B5 B6 B7 B0 B1 B2 B3 BC BD BE BF B8 B9 BA BB");
    EXPECT_EQ(port_clock[14], "7E 7A 4E 4F 4C 4D 4A 4B 48 49 46 2E 2F 2C 2D 2A 2B 28 29 1E 1F 1C 1D 1A 1B 18");
    auto find = [](const Lines& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    long g1 = find(port_clock, "00.01.02.03.04.05.06.07.08.E0.E1.0F.20.21.22.23.24.25.26.27.28.29.2A.2B.2C.2F");
    ASSERT_LT((size_t)g1 + 1, port_clock.size());
    // E0: graphics 0Eh in the old bank (98h), E1: in the new bank (32h).
    EXPECT_EQ(port_clock[(size_t)g1 + 1],
              "3C 3D 3E 3F 38 39 3A 3B 34 98 32 33 1C 1D 1E 1F 18 19 1A 1B 14 15 16 17 10 13");

    Lines seq_clock = lines_of(run_dump(distinct(0xF3, 0x00)).text);
    ASSERT_GE(seq_clock.size(), 3u);
    EXPECT_EQ(seq_clock[1], "C2 CC C3 D8 D9 XA DB E8 C6.C7.C8.C9 0C.0D.0E 00.03.04.05.06.07.10.11.16  ||");
    // 0Ch unbanked, 0Dh/0Eh from the old bank.
    EXPECT_EQ(seq_clock[2], "12 63 23 34 45 09 56 67 78 89 9A AB 28 CE CD 69 6A 6D 6C 6F 6E 79 78 7F  03");
    long grid = find(seq_clock, "   /-------------------- 3C5 --------------------\\");
    ASSERT_LT((size_t)grid + 3, seq_clock.size());
    // 09h revision 00h, 0Bh F3h, 0Eh as clock_ports_off wrote it: (2Ah AND 7Fh) XOR 02h.
    EXPECT_EQ(seq_clock[(size_t)grid + 2], "00-24 25 26 27 20 21 22 23 2C 00 2E F3 28 29 28 2B");
    // 11h from before the unlock (35h, not 92h); 16h-19h the clock registers.
    EXPECT_EQ(seq_clock[(size_t)grid + 3], "01-34 35 36 37 30 31 AE AF A0 A1 3E 3F 38 39 3A 3B");
}

TEST(RegisterDump, LineStructure) {
    for (bool seq_clock : {false, true}) {
        SCOPED_TRACE(seq_clock ? "sequencer-clock layout" : "port-clock layout");
        std::string text = run_dump(distinct(seq_clock ? 0xF3 : 0xD3, 0x20)).text;
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        Lines lines = lines_of(text);
        int blank = 0;
        for (const std::string& l : lines) blank += l.empty();
        EXPECT_EQ(blank, seq_clock ? 1 : 0);
        // Grid rows are labelled by their number.
        int rows = 0;
        for (const std::string& l : lines)
            for (int r = 0; r < 16; ++r)
                if (l.rfind(dump_expect::hex2((unsigned)r) + "-", 0) == 0) ++rows;
        EXPECT_EQ(rows, seq_clock ? 32 : 16);
    }
}

TEST(RegisterDump, MonochromeAddressingUsesTheMonochromeCrtcAndStatusPorts) {
    for (uint8_t id : {0xD3, 0xF3}) {
        SCOPED_TRACE("chip " + dump_expect::hex2(id));
        Fixture f = distinct(id, id == 0xD3 ? 0x20 : 0x00);
        f.misc = 0x62;
        Dump d = run_dump(f);
        Lines dump_ports = accesses_after(d.ports, 7);  // the start-up snapshot comes first
        int mono = 0, colour = 0, legacy = 0;
        for (const std::string& l : dump_ports) {
            std::string port = l.substr(5, 4);
            mono += port == "03B4" || port == "03B5" || port == "03BA";
            colour += port == "03D4" || port == "03D5" || port == "03DA";
            legacy += port == "03D8" || port == "03D9" || port == "03DB";
        }
        EXPECT_EQ(colour, 0);
        EXPECT_EQ(legacy, 3);
        // Shadow row (9 x 2), attribute flip-flop resets (22), CRTC grid (256 x 2), port row (1).
        EXPECT_EQ(mono, 18 + 22 + 512 + 1);
        Lines lines = lines_of(d.text);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2].substr(0, 26), "12 62 23 34 45 09 56 67 78");
    }
}

// The shadow values come with graphics 30h bit 6 set, the CRTC grid with it
// clear, whatever the bit was before; 30h goes back as it was.
TEST(RegisterDump, ShadowRowAndCrtcGridWhateverGraphics30hHeld) {
    for (uint8_t gr30 : {0x00, 0x0C, 0x40, 0x4C, 0xBF, 0xFF}) {
        for (bool seq_clock : {false, true}) {
            SCOPED_TRACE("graphics 30h " + dump_expect::hex2(gr30) + (seq_clock ? " F3h" : " D3h"));
            Fixture f = distinct(seq_clock ? 0xF3 : 0xD3, 0x20);
            f.graphics[0x30] = gr30;
            Dump d = run_dump(f);
            EXPECT_EQ(d.text, seq_clock ? dump_expect::seq_clock_dump(f) : dump_expect::port_clock_dump(f));
            EXPECT_EQ(d.violations, std::vector<std::string>{});
            uint8_t shadow_on = (uint8_t)(gr30 | 0x40), shadow_off = (uint8_t)(gr30 & 0xBF);
            EXPECT_TRUE(contains_run(d.ports, {"out8 03CE 30", "in8  03CF = " + dump_expect::hex2(gr30),
                                               "out8 03CF " + dump_expect::hex2(shadow_on), "out8 03D4 00"}));
            EXPECT_TRUE(contains_run(d.ports, {"out8 03CE 30", "in8  03CF = " + dump_expect::hex2(gr30),
                                               "out8 03CF " + dump_expect::hex2(shadow_off), "out8 03D4 00"}));
        }
    }
}

TEST(RegisterDump, ModeByteIsPrintedAsASignedByte) {
    struct Case {
        uint8_t mode;
        const char* text;
    };
    const Case cases[] = {{0x00, "  00"},   {0x03, "  03"},   {0x7F, "  7F"},
                          {0x80, "  FF80"}, {0x83, "  FF83"}, {0xFF, "  FFFF"}};
    for (const Case& c : cases)
        for (uint8_t id : {0xD3, 0xF3}) {
            SCOPED_TRACE(c.text);
            Fixture f = distinct(id, 0x20);
            f.bda_mode = c.mode;
            Lines lines = lines_of(run_dump(f).text);
            ASSERT_GE(lines.size(), 3u);
            const std::string& row = lines[2];
            // After the last shadow value, 16h XOR 69h = 7Fh.
            std::string want = std::string("7F") + c.text;
            ASSERT_GT(row.size(), want.size());
            EXPECT_EQ(row.substr(row.size() - want.size()), want);
        }
}

// Access order of the sections whose sequences matter to the hardware.
TEST(RegisterDump, PortAccessOrder) {
    Dump pc = run_dump(distinct(0xD3, 0x20));
    Lines after = accesses_after(pc.ports, 7);
    // Port row, then clock_ports_on and the clock ports.
    Lines row = {"in8  03C2 = 12", "in8  03CC = 63", "in8  03C3 = 23", "in8  03D8 = 34", "in8  03D9 = 45",
                 "in8  03DA = 09", "in8  03DB = 56", "in8  46E8 = 67", "in8  03C6 = 78", "in8  03C7 = 89",
                 "in8  03C8 = 9A", "in8  03C9 = AB", "out8 03C4 0B",   "in8  03C5 = D3", "out8 03C4 0E",
                 "in8  03C5 = 2A", "out8 03C5 A8",   "in8  43C6 = 4A", "in8  43C7 = 4B", "in8  43C8 = 4C",
                 "in8  43C9 = 4D", "out8 03CE 30",   "in8  03CF = 0C", "out8 03CF 4C",   "out8 03D4 00",
                 "in8  03D5 = 69"};
    ASSERT_GE(after.size(), row.size());
    EXPECT_EQ(Lines(after.begin(), after.begin() + (long)row.size()), row);
    // Attribute section: flip-flop reset, index with bit 5 clear, data read;
    // then index 20h turns the display on, and the clock ports close.
    Lines attr = {"out8 03CE 30", "out8 03CF 0C", "in8  03CC = 63"};
    for (int i = 0; i <= 0x14; ++i) {
        attr.push_back("in8  03DA = 09");
        attr.push_back("out8 03C0 " + dump_expect::hex2((unsigned)i));
        attr.push_back("in8  03C1 = " + dump_expect::hex2((unsigned)(i ^ dump_expect::kAttribute)));
    }
    for (const char* l : {"in8  03DA = 09", "out8 03C0 20", "out8 03C4 0B", "in8  03C5 = D3", "out8 03C4 0E",
                          "in8  03C5 = A8", "out8 03C5 2A"})
        attr.push_back(l);
    EXPECT_TRUE(contains_run(pc.ports, attr));
    // Banked sequencer: C, D0, D1, E0, E1, F.
    EXPECT_TRUE(contains_run(
        pc.ports,
        {"out8 03C4 0B", "out8 03C5 00",   "out8 03C4 0C", "in8  03C5 = 28", "out8 03C4 0B", "out8 03C5 00",
         "out8 03C4 0D", "in8  03C5 = CE", "out8 03C4 0B", "in8  03C5 = D3", "out8 03C4 0D", "in8  03C5 = 29",
         "out8 03C4 0B", "out8 03C5 00",   "out8 03C4 0E", "in8  03C5 = CD", "out8 03C4 0B", "in8  03C5 = D3",
         "out8 03C4 0E", "in8  03C5 = 2A", "out8 03C4 0B", "out8 03C5 00",   "out8 03C4 0F", "in8  03C5 = CC"}));
    // The last banked entry leaves the old bank for the high section.
    EXPECT_TRUE(contains_run(pc.ports, {"out8 03C4 0B", "out8 03C5 00", "out8 03C4 85", "in8  03C5 = A1",
                                        "out8 03C4 86", "in8  03C5 = A2"}));
    // LUTDAC behind clock_ports_on.
    EXPECT_TRUE(contains_run(pc.ports, {"in8  03C5 = 2A", "out8 03C5 A8", "out8 83C8 00", "in8  83C6 = 7E",
                                        "out8 83C8 04", "in8  83C6 = 7A"}));
    // Graphics: old bank first; E0 in the old bank, E1 through the new one.
    EXPECT_TRUE(contains_run(pc.ports, {"out8 83C8 66", "in8  83C6 = 18", "out8 03C4 0B", "out8 03C5 00",
                                        "out8 03CE 00", "in8  03CF = 3C"}));
    EXPECT_TRUE(
        contains_run(pc.ports, {"out8 03CE 0E", "in8  03CF = 98", "out8 03C4 0B", "in8  03C5 = D3", "out8 03CE 0E",
                                "in8  03CF = 32", "out8 03C4 0B", "out8 03C5 00", "out8 03CE 0F", "in8  03CF = 33"}));
    // CRTC grid, then the final clock_ports_off.
    Lines end = {"out8 03CE 30", "in8  03CF = 0C", "out8 03CF 0C", "out8 03D4 00", "in8  03D5 = A5"};
    EXPECT_TRUE(contains_run(pc.ports, end));
    Lines tail = {"out8 03D4 FF",   "in8  03D5 = 5A", "out8 03CE 30",   "out8 03CF 0C", "out8 03C4 0B",
                  "in8  03C5 = D3", "out8 03C4 0E",   "in8  03C5 = A8", "out8 03C5 2A"};
    ASSERT_GE(pc.ports.size(), tail.size());
    EXPECT_EQ(Lines(pc.ports.end() - (long)tail.size(), pc.ports.end()), tail);

    Dump sc = run_dump(distinct(0xF3, 0x00));
    Lines sc_after = accesses_after(sc.ports, 7);
    // After the port row: unlock, old bank, 0Ch-0Eh, new bank, shadow.
    Lines sc_row = {"in8  03C9 = AB", "out8 03C4 11",   "in8  03C5 = 35", "out8 03C5 92",   "out8 03C4 0B",
                    "out8 03C5 00",   "out8 03C4 0C",   "in8  03C5 = 28", "out8 03C4 0D",   "in8  03C5 = CE",
                    "out8 03C4 0E",   "in8  03C5 = CD", "out8 03C4 0B",   "in8  03C5 = F3", "out8 03CE 30"};
    ASSERT_GE(sc_after.size(), 11 + sc_row.size());
    EXPECT_EQ(Lines(sc_after.begin() + 11, sc_after.begin() + 11 + (long)sc_row.size()), sc_row);
    // The sequencer grid: new bank, then 11h read relocked, then unlocked again.
    EXPECT_TRUE(contains_run(sc.ports, {"out8 03CE 30", "out8 03CF 0C", "out8 03C4 0B", "in8  03C5 = F3",
                                        "out8 03C4 00", "in8  03C5 = 24"}));
    EXPECT_TRUE(contains_run(
        sc.ports, {"out8 03C4 10", "in8  03C5 = 34", "out8 03C4 11", "out8 03C5 35", "out8 03C4 11", "in8  03C5 = 35",
                   "out8 03C4 11", "in8  03C5 = 35", "out8 03C5 92", "out8 03C4 12", "in8  03C5 = 36"}));
    Lines sc_tail = {"out8 03C4 FF", "in8  03C5 = DB", "out8 03C4 11", "out8 03C5 35"};
    ASSERT_GE(sc.ports.size(), sc_tail.size());
    EXPECT_EQ(Lines(sc.ports.end() - (long)sc_tail.size(), sc.ports.end()), sc_tail);
    // No clock port, no LUTDAC in this layout.
    for (const std::string& l : sc.ports) {
        EXPECT_EQ(l.find(" 43C"), std::string::npos) << l;
        EXPECT_EQ(l.find(" 83C"), std::string::npos) << l;
    }
}

// Whatever the registers hold, the dump leaves the new bank selected, the
// clock ports closed, sequencer 11h and graphics 30h as before and the
// display on.
TEST(RegisterDump, ControllerStateAfterTheDump) {
    struct Case {
        const char* what;
        void (*change)(sim::Profile&);
    };
    const Case cases[] = {
        {"distinct registers", [](sim::Profile&) {}},
        {"every register absent",
         [](sim::Profile& p) {
             p = sim::Profile();
             p.rom.assign(65536, 0);
             p.seq[0x11] = 0x00;  // the lock register itself is always there
         }},
        {"clock ports open at the start", [](sim::Profile& p) { p.seq[0x0E] = 0xFF; }},
        {"sequencer 0Eh zero", [](sim::Profile& p) { p.seq[0x0E] = 0x00; }},
        {"sequencer 11h already unlocked", [](sim::Profile& p) { p.seq[0x11] = 0x92; }},
        {"sequencer 11h zero", [](sim::Profile& p) { p.seq[0x11] = 0x00; }},
        {"graphics 30h absent", [](sim::Profile& p) { p.graphics[0x30] = -1; }},
        {"graphics 30h all ones", [](sim::Profile& p) { p.graphics[0x30] = 0xFF; }},
        {"monochrome, nothing in the plain ports",
         [](sim::Profile& p) {
             p.misc = 0x00;
             p.ports.clear();
         }},
        {"all registers zero",
         [](sim::Profile& p) {
             for (sim::RegFile* r : {&p.seq, &p.seq_old, &p.graphics, &p.graphics_old, &p.crtc, &p.crtc_shadow,
                                     &p.attribute, &p.lutdac, &p.sequencer_pll})
                 r->fill(0);
             p.misc = 0x00;
         }},
        {"all registers FFh",
         [](sim::Profile& p) {
             for (sim::RegFile* r : {&p.seq, &p.seq_old, &p.graphics, &p.graphics_old, &p.crtc, &p.crtc_shadow,
                                     &p.attribute, &p.lutdac, &p.sequencer_pll})
                 r->fill(0xFF);
             p.misc = 0xFF;
             p.bda_mode = 0xFF;
         }},
    };
    for (const Case& c : cases)
        for (uint8_t id : {0xD3, 0xF3}) {
            SCOPED_TRACE(std::string(c.what) + (id == 0xF3 ? ", F3h" : ", D3h"));
            sim::Profile p = to_profile(distinct(id, 0x20));
            c.change(p);
            p.chip_id = id;
            sim::Machine m(p);
            uint8_t sr11 = m.seq_reg(0x11), gr30 = m.graphics_reg(0x30);
            m.run().console.redirect_stdout = true;
            EXPECT_EQ(sim::run_program(m, {"-f"}), 0);
            EXPECT_EQ(m.discipline_violations(), std::vector<std::string>{});
            EXPECT_TRUE(m.new_bank());
            EXPECT_FALSE(m.clock_ports_open());
            EXPECT_TRUE(m.display_on());
            EXPECT_EQ(m.seq_reg(0x11), sr11);
            EXPECT_EQ(m.graphics_reg(0x30), gr30);
            EXPECT_FALSE(m.run().console.redirected.empty());
        }
}

// -F and prefixes such as -fx run the same dump.
TEST(RegisterDump, OptionSpellings) {
    sim::Profile p = to_profile(distinct(0xD3, 0x20));
    std::string want = run_dump(p, "-f").raw;
    for (const char* option : {"-F", "-fx", "-f>"}) EXPECT_EQ(run_dump(p, option).raw, want) << option;
}
