// The -d family's command: DDC test, mode set, DDC level, and by the option
// letter the report, the block dump or the VDIF message.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "ddc/ddc.h"
#include "ddc_fixture.h"
#include "hw/startup.h"
#include "hw/vbios.h"

namespace {

// The three texts are screen rows as texts() returns them, with trailing blanks stripped and no
// line ends. Tests of redirected output write the CR LF pairs out themselves.
const std::string not_ddc = "Your monitor is not a DDC monitor!";
const std::string ddc2 = "This monitor is DDC2 monitor.";
const std::string ruler = "    0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
const std::string rule = "---------------------------------------------------";

// Counts the lines that match, not the matches: a line that fits both alternatives of a pattern
// still adds one. The search is unanchored, so patterns that must start at the beginning of a line
// carry their own ^.
int count_matching(const std::vector<std::string>& trace, const std::string& pattern) {
    std::regex re(pattern);
    int n = 0;
    for (const std::string& line : trace)
        if (std::regex_search(line, re)) ++n;
    return n;
}

// Covers both ways a mode is set: function 00h with the mode in AL, or AX=1200h with BL=14h and
// the mode in BH. The two dots stand for BH, so bx=5F14 matches as mode 5Fh.
const char* const mode_set = "^int10 ax=00|^int10 ax=1200 bx=..14";
// BL=01h is the block read. The capability call has BL=00h and is not matched, so a count of 0
// still allows that call.
const char* const edid_read = "^int10 ax=4F15 bx=0001";

// Block b of a test monitor: byte i is b + i, so every block differs.
EdidBlock numbered_block(int b) {
    EdidBlock blk;
    for (int i = 0; i < 128; ++i) blk[i] = (uint8_t)(b + i);
    return blk;
}

// The rows a dump of blk shows, in the dump's own layout: a row label of
// the row number and a 0, two blanks, then "xx " per byte.
std::vector<std::string> dump_rows(int number, const EdidBlock& blk) {
    std::vector<std::string> rows = {"EDID BLOCK " + std::to_string(number) + ":", "", ruler, rule};
    const char* hex = "0123456789abcdef";
    for (int r = 0; r < 8; ++r) {
        std::string row = std::string(1, "01234567"[r]) + "0  ";
        for (int c = 0; c < 16; ++c) {
            uint8_t v = blk[16 * r + c];
            row += hex[v >> 4];
            row += hex[v & 15];
            row += ' ';
        }
        row.pop_back();  // the row ends in the grey blank
        rows.push_back(row);
    }
    rows.push_back(rule);
    return rows;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& rows) {
    to.insert(to.end(), rows.begin(), rows.end());
}

}  // namespace

// Each path breaks one condition and leaves the other two good. The monitor holds a valid block 0,
// so only the failed check can keep the program from reading it.
TEST(DdcCommand, WithoutUsableDdcOnlyTheMessage) {
    struct Path {
        const char* name;
        bool vbe;
        uint8_t al, ah;
    };
    const Path paths[] = {
        {"BIOS without VBE/DDC", false, 0x4F, 0x00},
        {"AL other than 4Fh", true, 0x00, 0x00},
        {"capability call fails", true, 0x4F, 0x01},
    };
    for (const Path& p : paths)
        for (const char* arg : {"-d", "-D", "-de", "-DE", "-dv", "-dvx", "-dx", "-d\xE9"}) {
            sim::Profile prof = monitor_profile({header_only_block()});
            prof.vbe_ddc = p.vbe;
            prof.ddc_al = p.al;
            prof.ddc_ah = p.ah;
            DdcRun run = run_ddc(prof, {arg});
            // The command line is still on the first row because no mode set has cleared the
            // screen. Where DDC is found, the expected rows begin with an empty one instead.
            std::vector<std::string> want = {std::string("C:\\>VCPROBE ") + arg, "", not_ddc};
            EXPECT_EQ(run.texts(), want) << p.name << " " << arg;
            EXPECT_EQ(count_matching(run.trace, mode_set), 0) << p.name << " " << arg;
            EXPECT_EQ(count_matching(run.trace, edid_read), 0) << p.name << " " << arg;
        }
}

TEST(DdcCommand, NotDdcMessageEndsInANewline) {
    sim::Profile prof = monitor_profile({});
    prof.ddc_ah = 0x01;
    EXPECT_EQ(run_ddc_redirected(prof, {"-d"}), "\r\nYour monitor is not a DDC monitor!\r\n");
}

TEST(DdcCommand, DdcLevelFromTheCapabilityBits) {
    struct Level {
        uint8_t bl;
        const char* line;
    };
    // The expected line follows bit 1 of BL alone: 03h and FEh have it and give DDC2, while 00h
    // and 01h lack it and give DDC1.
    const Level levels[] = {
        {0x00, "This monitor is DDC1 monitor."},  // success without level bits
        {0x01, "This monitor is DDC1 monitor."}, {0x02, "This monitor is DDC2 monitor."},
        {0x03, "This monitor is DDC2 monitor."}, {0xFE, "This monitor is DDC2 monitor."},
    };
    for (const Level& l : levels) {
        sim::Profile prof = monitor_profile({header_only_block()});
        prof.ddc_bl = l.bl;
        DdcRun run = run_ddc(prof, {"-dx"});
        // The mode set clears the screen: the command line is gone.
        EXPECT_EQ(run.texts(), (std::vector<std::string>{"", l.line})) << (int)l.bl;
    }
}

TEST(DdcCommand, SetsTheCurrentModeAgainBeforeReading) {
    struct Mode {
        uint8_t mode;
        const char* call;
    };
    // Mode 5Fh is set through AX=1200h with the mode in BH, the other two through function 00h
    // with the mode in AL.
    const Mode modes[] = {
        {0x03, "^int10 ax=0003 "}, {0x12, "^int10 ax=0012 "}, {0x5F, "^int10 ax=1200 bx=5F14 cx=0000"}};
    for (const Mode& md : modes) {
        sim::Profile prof = monitor_profile({header_only_block()});
        prof.bda_mode = md.mode;
        prof.modes[0x5F].set_ok = true;
        DdcRun run = run_ddc(prof, {"-d"});
        // Each index keeps the first matching trace line, or -1 if there is none. The chained
        // comparison below therefore also fails when a call is missing: without a mode set, caps <
        // set is false.
        int caps = -1, set = -1, read = -1;
        for (size_t i = 0; i < run.trace.size(); ++i) {
            const std::string& line = run.trace[i];
            if (caps < 0 && std::regex_search(line, std::regex("^int10 ax=4F15 bx=0000 cx=0000"))) caps = (int)i;
            if (set < 0 && std::regex_search(line, std::regex(md.call))) set = (int)i;
            if (read < 0 && std::regex_search(line, std::regex("^int10 ax=4F15 bx=0001 cx=0000 dx=0000")))
                read = (int)i;
        }
        EXPECT_TRUE(caps >= 0 && caps < set && set < read) << std::hex << (int)md.mode;
        EXPECT_EQ(count_matching(run.trace, mode_set), 1);
    }
}

// With no blocks in the profile the first read fails. The level line has no newline of its own, so
// the failure message follows on the same row, and no total is printed.
TEST(DdcCommand, BlockZeroFails) {
    for (const char* arg : {"-d", "-de"}) {
        DdcRun run = run_ddc(monitor_profile({}), {arg});
        EXPECT_EQ(run.texts(), (std::vector<std::string>{"", ddc2 + "Read EDID block 0 failed !"})) << arg;
    }
    EXPECT_EQ(run_ddc_redirected(monitor_profile({}), {"-d"}),
              "\r\nThis monitor is DDC2 monitor.Read EDID block 0 failed !");
}

TEST(DdcCommand, VdifIsNotImplemented) {
    struct Case {
        const char* arg;
        std::string shown;  // what stands after "-dv"
    };
    // The letter is shown as a small v whatever was typed, followed by exactly one character of
    // the argument: -dvxyz shows x. The NUL cases need the counted string constructor, since a
    // plain literal would end before the NUL and compare as empty.
    const Case cases[] = {
        {"-dv", std::string(1, '\0')},  // the NUL after the letter is written as it is
        {"-dV", std::string(1, '\0')},
        {"-DV", std::string(1, '\0')},
        {"-dvx", "x"},
        {"-dVx", "x"},
        {"-dv\xE9", "\xE9"},
        {"-dvxyz", "x"},
    };
    for (const Case& c : cases) {
        sim::Profile prof = monitor_profile({header_only_block()});
        std::string want = "\r\nThis monitor is DDC2 monitor.\r\nVCPROBE -dv" + c.shown +
                           " -- This function has not been implemented .\r\n";
        EXPECT_EQ(run_ddc_redirected(prof, {c.arg}), want) << c.arg;
        DdcRun run = run_ddc(prof, {c.arg});
        EXPECT_EQ(count_matching(run.trace, edid_read), 0) << c.arg;
        EXPECT_EQ(run.text(1), ddc2);
        // A NUL takes up a screen cell like any other character, and text() strips only blanks at
        // the end, so it stays inside the row and can be compared.
        std::string row = run.text(2);
        EXPECT_EQ(row, "VCPROBE -dv" + c.shown + " -- This function has not been implemented .") << c.arg;
    }
}

TEST(DdcCommand, OtherLettersShowOnlyTheLevel) {
    // Only the character right after the d chooses the action, so -dxe does not dump. The bytes
    // from 80h up are negative where char is signed.
    for (const char* arg : {"-dx", "-d1", "-d\x80", "-d\xE9", "-d\xFF", "-dd", "-d-", "-dxe"}) {
        DdcRun run = run_ddc(monitor_profile({header_only_block()}), {arg});
        EXPECT_EQ(run.texts(), (std::vector<std::string>{"", ddc2})) << arg;
        EXPECT_EQ(count_matching(run.trace, edid_read), 0) << arg;
    }
}

TEST(DdcCommand, DumpOfOneBlock) {
    EdidBlock b0 = header_only_block();
    // The two marked bytes pin the layout: offset 10h must open row 10 and offset 7Fh must close
    // row 70. Byte 7Eh stays 0, so the total is one block.
    b0[0x10] = 0xAB;
    b0[0x7F] = 0x5A;
    for (const char* arg : {"-de", "-dE", "-De", "-DE", "-dez"}) {
        DdcRun run = run_ddc(monitor_profile({b0}), {arg});
        std::vector<std::string> want = {
            "",
            ddc2,
            "EDID BLOCK 0:",
            "",
            "    0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F",
            "---------------------------------------------------",
            "00  00 ff ff ff ff ff ff 00 00 00 00 00 00 00 00 00",
            "10  ab 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            "20  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            "30  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            "40  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            "50  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            "60  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            "70  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 5a",
            "---------------------------------------------------",
            "Total 1 EDID block.",
        };
        EXPECT_EQ(run.texts(), want) << arg;
    }
}

TEST(DdcCommand, DumpHighlightsEveryByteUnderItsRulerDigit) {
    EdidBlock b0 = numbered_block(0x40);
    // Without this the byte would be 40h + 7Eh = BEh, announcing 190 extension blocks.
    b0[0x7E] = 0;
    DdcRun run = run_ddc(monitor_profile({b0}), {"-de"});
    int ruler_row = run.find(ruler);
    ASSERT_GE(ruler_row, 0);
    for (int r = 0; r < 8; ++r) {
        // Skips the ruler and the rule below it to reach data row r.
        size_t row = (size_t)ruler_row + 2 + (size_t)r;
        // The label is not highlighted; the 16 bytes are, as one run, with
        // the grey blank behind the last.
        std::vector<std::string> runs = run.yellow(row);
        ASSERT_EQ(runs.size(), 1u) << r;
        // Sixteen bytes of three cells each, two digits and a blank, fill columns 4 to 51. Column
        // 52 is the first one back in attribute 07h.
        EXPECT_EQ(runs[0].size(), 48u);
        EXPECT_EQ(run.rows[row][3].attr, 0x07);
        EXPECT_EQ(run.rows[row][4].attr, 0x0E);
        EXPECT_EQ(run.rows[row][52].attr, 0x07);
        for (int c = 0; c < 16; ++c)
            EXPECT_EQ(run.rows[(size_t)ruler_row][(size_t)(4 + 3 * c)].ch, (uint8_t) "0123456789ABCDEF"[c]);
    }
}

TEST(DdcCommand, DumpOfExtensionBlocks) {
    EdidBlock b0 = numbered_block(0), b1 = numbered_block(1), b2 = numbered_block(2), b3 = numbered_block(3);
    // The total is this count plus one for block 0, whether or not each block could be read.
    b0[0x7E] = 1;
    b1[0x7E] = 5;  // extension counts in later blocks are not looked at
    {
        DdcRun run = run_ddc(monitor_profile({b0, b1}), {"-de"});
        // The expected rows number 30, more than the 25 on screen, so the comparison relies on
        // run.rows holding the scrolled-off rows too.
        std::vector<std::string> want = {"", ddc2};
        append(want, dump_rows(0, b0));
        want.push_back("");
        append(want, dump_rows(1, b1));
        want.push_back("Total 2 EDID block.");
        EXPECT_EQ(run.texts(), want);
    }
    b0[0x7E] = 3;
    {
        sim::Profile prof = monitor_profile({b0, b1, b2, b3});
        prof.edid_unreadable = {2};
        DdcRun run = run_ddc(prof, {"-de"});
        std::vector<std::string> want = {"", ddc2};
        append(want, dump_rows(0, b0));
        want.push_back("");
        append(want, dump_rows(1, b1));
        // The failure message has no newline. The one that opens the next dump only ends this row,
        // so no blank row stands before block 3.
        want.push_back("Read EDID block 2 failed !");
        append(want, dump_rows(3, b3));
        want.push_back("Total 4 EDID block.");
        EXPECT_EQ(run.texts(), want);
        EXPECT_EQ(count_matching(run.trace, "^int10 ax=4F15 bx=0001 cx=0000 dx=0002"), 1);  // no retry
    }
    b0[0x7E] = 2;
    {
        DdcRun run = run_ddc(monitor_profile({b0}), {"-de"});
        std::vector<std::string> want = {"", ddc2};
        append(want, dump_rows(0, b0));
        // Nothing is dumped between the two failures, so both messages and the total share one
        // row: 26 + 26 + 19 = 71 characters, which fits in 80 columns.
        want.push_back("Read EDID block 1 failed !Read EDID block 2 failed !Total 3 EDID block.");
        EXPECT_EQ(run.texts(), want);
    }
}

TEST(DdcCommand, DumpEndsWithoutNewline) {
    EdidBlock b0 = header_only_block();
    std::string out = run_ddc_redirected(monitor_profile({b0}), {"-de"});
    std::string tail = "\r\n---------------------------------------------------\r\nTotal 1 EDID block.";
    // Stops the test when the output is too short, because the unsigned subtraction below would
    // wrap around.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST(DdcCommand, SetsTheModeCurrentWhenItRunsNotTheStartUpOne) {
    OnMachine t(monitor_profile({header_only_block()}));
    take_snapshot();    // bda_mode = 3
    vb_set_mode(0x12);  // the mode changes after the snapshot
    // Drops what the setup traced, so the counts below cover ddc_command alone and not the mode
    // change made above.
    t.m.run().trace.clear();
    ddc_command('x', 0);
    EXPECT_EQ(count_matching(t.m.run().trace.lines(), "^int10 ax=0012 "), 1);
    EXPECT_EQ(count_matching(t.m.run().trace.lines(), "^int10 ax=0003 "), 0);
    EXPECT_EQ(t.m.run().console.video_mode(), 0x12);
}
