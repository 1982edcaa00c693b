// The -m listing on the simulated PC: the probes, the two-column layout,
// the rate columns with the default highlighted, and the mode set back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "hw/startup.h"
#include "modes/modes.h"
#include "sim_fixture.h"
#include "usage_texts.h"

namespace {

const char* const header_line = "Supported Extended Mode and Refresh rates (* default)";
const char* const dash_line = "--------------------------------------------------------------------------";
const char* const legend_lines[3] = {
    "a-80X30   b-80X43    c-80X60     d-132X25    e-132X30   f-132X43  g-132X60",
    "A-320X200 B-512X480  C-640X400   D-640X480   E-768X1024",
    "F-800X600 G-1024X768 H-1280X1024 I-1600X1200",
};

// Refresh code entries as BIOS mask bits.
constexpr uint16_t D7 = 1 << 1, E0 = 1 << 2, R56 = 1 << 3, R60 = 1 << 4, R65 = 1 << 5, R70 = 1 << 6, R72 = 1 << 7,
                   R75 = 1 << 8, R80 = 1 << 9, R85 = 1 << 10, R100 = 1 << 11, R120 = 1 << 12, R140 = 1 << 13,
                   R160 = 1 << 14, R200 = 1 << 15;

// A mode the BIOS sets, with its rate mask and default (00h: the default call fails).
sim::ModeAnswer answer(uint16_t mask, uint8_t default_code, bool set_ok = true) {
    sim::ModeAnswer a;
    a.set_ok = set_ok;
    a.rate_mask = mask;
    a.default_code = default_code;
    a.default_bl = default_code ? 0x00 : 0x01;
    return a;
}

struct Listing {
    std::unique_ptr<sim::Machine> m;
    int code = -1;
};

Listing run(const sim::Profile& p, const std::string& option, bool redirect = false) {
    Listing r;
    r.m = std::make_unique<sim::Machine>(p);
    r.m->run().trace.on = true;
    r.m->run().console.redirect_stdout = redirect;
    r.code = sim::run_program(*r.m, {option});
    return r;
}

// The highlighted (attribute 0Eh) runs of a row, joined by '|'.
std::string highlighted(const sim::Machine& m, int row) {
    std::string s;
    bool in_run = false;
    for (const pc::Cell& c : m.run().console.page(0)[row]) {
        if (c.attr == 0x0E) {
            if (!in_run && !s.empty()) s += '|';
            s += (char)c.ch;
        }
        in_run = c.attr == 0x0E;
    }
    return s;
}

// The modes the trace shows being set, in order: AH=00h with AL, or the
// OEM call AX=1200h BL=14h with BH.
std::vector<int> modes_set(const sim::Machine& m) {
    std::vector<int> v;
    for (const pc::TraceEntry& e : m.run().trace.entries()) {
        if (e.kind != pc::TraceKind::call || e.vector != 0x10) continue;
        pc::Regs r = e.before;
        unsigned ax = r.ax(), bx = r.bx();
        if ((ax >> 8) == 0x00)
            v.push_back(ax & 0x7F);
        else if (ax == 0x1200 && (bx & 0xFF) == 0x14)
            v.push_back(bx >> 8);
    }
    return v;
}

std::string pad_to(std::string s, size_t column) {
    s.resize(column, ' ');
    return s;
}

void expect_clean(const Listing& r) {
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.m->discipline_violations().empty()) << r.m->discipline_violations().front();
    EXPECT_EQ(r.m->run().console.video_mode(), 0x03);  // back in the mode of the start
}

}  // namespace

// The screen from the mode set after the probe: a blank row, the header,
// then the entries from row 3 and the footer.
TEST(ModeListing, LayoutOfNoneOneAndFiveModes) {
    struct Case {
        const char* what;
        std::map<uint8_t, sim::ModeAnswer> modes;
        std::vector<std::string> rows;  // from row 3 on
    };
    const std::string row3_five = pad_to("53 d-16   70*", 40) + "5E F-256  56 60 72 75*85";
    const Case cases[] = {
        {"none", {}, {"", dash_line, legend_lines[0], legend_lines[1], legend_lines[2], ""}},
        {"one",
         {{0x5D, answer(R60 | R72 | R75 | R85, 0x3C)}},
         {"5D D-256  60*72 75 85", "", dash_line, legend_lines[0], legend_lines[1], legend_lines[2], ""}},
        {"five",
         {{0x53, answer(R70, 0x46)},
          {0x5C, answer(R70 | R85, 0x46)},
          {0x5D, answer(R60 | R72 | R75 | R85, 0x3C)},
          {0x5E, answer(R56 | R60 | R72 | R75 | R85, 0x4B)},
          {0x62, answer(D7 | R60 | R70 | R72 | R75, 0x48)}},
         {row3_five, pad_to("5C C-256  70*85", 40) + "62 G-256  87i60 70 72*75", "5D D-256  60*72 75 85", dash_line,
          legend_lines[0], legend_lines[1], legend_lines[2], ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Profile p = spine_profile();
        p.modes = c.modes;
        Listing r = run(p, "-m");
        expect_clean(r);
        EXPECT_EQ(row_text(*r.m, 0), "");
        EXPECT_EQ(row_text(*r.m, 1), header_line);
        EXPECT_EQ(highlighted(*r.m, 1), "* default");
        EXPECT_EQ(row_text(*r.m, 2), dash_line);
        for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(row_text(*r.m, 3 + (int)i), c.rows[i]) << "row " << 3 + i;
    }
}

TEST(ModeListing, DefaultRatesAreHighlighted) {
    sim::Profile p = spine_profile();
    p.modes = {{0x53, answer(R70, 0x46)},
               {0x5C, answer(R70 | R85, 0x46)},
               {0x5D, answer(R60 | R72 | R75 | R85, 0x3C)},
               {0x5E, answer(R56 | R60 | R72 | R75 | R85, 0x4B)},
               {0x62, answer(D7 | R60 | R70 | R72 | R75, 0x48)}};
    Listing r = run(p, "-m");
    EXPECT_EQ(highlighted(*r.m, 3), "70*|75*");
    EXPECT_EQ(highlighted(*r.m, 4), "70*|72*");
    EXPECT_EQ(highlighted(*r.m, 5), "60*");
}

// One line placed directly: the list is the caller's, the default the BIOS's.
TEST(ModeEntry, RateColumns) {
    struct Case {
        std::vector<uint8_t> list;
        uint8_t default_code;
        const char* text;
        const char* yellow;
        int end_column;  // where the cursor stands after the seventh column
    };
    const Case cases[] = {
        {{0x3C, 0x48, 0x4B}, 0x4B, "5D D-256  60 72 75*", "75*", 31},
        {{0xD7, 0xE0}, 0xD7, "5D D-256  87i*96i", "87i*", 32},
        {{0xE0, 0xD7}, 0x00, "5D D-256  96i87i", "", 31},
        {{0x8C, 0xA0, 0xC8}, 0x00, "5D D-256  140 160 200", "", 34},
        {{0x8C, 0xA0, 0xC8}, 0xA0, "5D D-256  140 160*200", "160*", 34},
        {{0x8C, 0xA0, 0xC8}, 0xC8, "5D D-256  140 160 200*", "200*", 34},
        {{0xD7, 0xE0, 0x38, 0x3C, 0x41, 0x46, 0x48, 0x4B, 0x50}, 0x4B, "5D D-256  87i96i56 60 65 70 72", "", 31},
        {{0xD7, 0xE0, 0x38, 0x3C, 0x41, 0x46, 0x48, 0x4B, 0x50}, 0x48, "5D D-256  87i96i56 60 65 70 72*", "72*", 31},
        {{0x64, 0x78}, 0x78, "5D D-256  100 120*", "120*", 10 + 4 + 4 + 15},
        {{}, 0x3C, "5D D-256  UNDEFINED", "UNDEFINED", 19},
    };
    for (const Case& c : cases) {
        sim::Profile p = spine_profile();
        p.modes[0x5D] = answer(0, c.default_code);
        OnMachine t(p);
        take_snapshot();
        uint8_t list[REFRESH_LIST_SIZE] = {};
        for (size_t i = 0; i < c.list.size() && i < 16; ++i) list[i] = c.list[i];
        print_mode_entry(list, 0x5D, 0, 4);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(row_text(t.m, 4), c.text);
        EXPECT_EQ(highlighted(t.m, 4), c.yellow);
        EXPECT_EQ(t.m.run().console.cursor_row(), 4);
        EXPECT_EQ(t.m.run().console.cursor_col(), c.end_column);
        EXPECT_TRUE(t.m.discipline_violations().empty());
    }
}

TEST(ModeEntry, PlacedAtItsColumnAndRow) {
    sim::Profile p = spine_profile();
    p.modes[0x5D] = answer(0, 0x3C);
    OnMachine t(p);
    take_snapshot();
    const uint8_t list[REFRESH_LIST_SIZE] = {0x3C};
    print_mode_entry(list, 0x5D, 40, 7);
    EXPECT_EQ(row_text(t.m, 7), pad_to("", 40) + "5D D-256  60*");
    for (int row = 0; row < 25; ++row) {
        if (row == 7) continue;
        EXPECT_EQ(row_text(t.m, row), "") << row;
    }
}

// Letters by resolution and depths by colour code, a-g for text and A-I for
// graphics as the footer's legend names them.
TEST(ModeEntry, LettersAndDepths) {
    struct Case {
        int16_t mode;
        const char* text;
    };
    const Case cases[] = {
        {0x61, "61 E-16   UNDEFINED"},
        {0x70, "70 B-32K  UNDEFINED"},
        {0x5C, "5C C-256  UNDEFINED"},
        {0x5D, "5D D-256  UNDEFINED"},
        {0x50, "50 a-16   UNDEFINED"},
        {0x51, "51 b-16   UNDEFINED"},
        {0x52, "52 c-16   UNDEFINED"},
        {0x53, "53 d-16   UNDEFINED"},
        {0x58, "58 e-16   UNDEFINED"},
        {0x59, "59 f-16   UNDEFINED"},
        {0x56, "56 g-16   UNDEFINED"},
        {0x7E, "7E A-32K  UNDEFINED"},
        {0x6B, "6B A-TURE UNDEFINED"},
        {0x71, "71 B-65K  UNDEFINED"},
        {0x72, "72 D-32K  UNDEFINED"},
        {0x6A, "6A F-16   UNDEFINED"},
        {0x79, "79 G-65K  UNDEFINED"},
        {0x7A, "7A H-32K  UNDEFINED"},
        {0x7D, "7D I-65K  UNDEFINED"},
        {0x07, " 7 a-MONO UNDEFINED"},
        {0x06, " 6 D-2    UNDEFINED"},
        {0x05, " 5 A-4    UNDEFINED"},
        {0x01, " 1 a-16   UNDEFINED"},
        {0x13, "13 A-256  UNDEFINED"},
        {0x0F, " F D-4    UNDEFINED"},
        // No depth to show: an undefined record and a mode without a record.
        {0x68, "UNDEFINED"},
        {0x0A, "UNDEFINED"},
        {0x14, "UNDEFINED"},
    };
    for (const Case& c : cases) {
        OnMachine t(spine_profile());
        take_snapshot();
        const uint8_t empty[REFRESH_LIST_SIZE] = {};
        print_mode_entry(empty, c.mode, 0, 0);
        EXPECT_EQ(row_text(t.m, 0), c.text) << std::hex << c.mode;
    }
}

// Each probe lists what its own BIOS call finds, the rate list of each listed
// mode is asked again for the line.
TEST(ModeListing, ProbesBySubOption) {
    sim::Profile p = spine_profile();
    p.modes = {
        {0x5C, answer(R70, 0x46)},         // every probe finds it
        {0x5D, answer(R60, 0x00)},         // no default rate
        {0x5E, answer(R60, 0x3C, false)},  // the BIOS will not set it
        {0x5F, answer(0, 0x46)},           // no rate list
    };
    struct Case {
        const char* option;
        std::vector<std::string> rows;  // rows 3-4
    };
    const Case cases[] = {
        {"-m", {pad_to("5C C-256  70*", 40) + "5E F-256  60*", "5D D-256  60"}},
        {"-ms", {pad_to("5C C-256  70*", 40) + "5F G-16   UNDEFINED", "5D D-256  60"}},
        {"-md", {pad_to("5C C-256  70*", 40) + "5F G-16   UNDEFINED", "5E F-256  60*"}},
        {"-mS", {pad_to("5C C-256  70*", 40) + "5F G-16   UNDEFINED", "5D D-256  60"}},
        {"-MD", {pad_to("5C C-256  70*", 40) + "5F G-16   UNDEFINED", "5E F-256  60*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Listing r = run(p, c.option);
        expect_clean(r);
        EXPECT_EQ(row_text(*r.m, 3), c.rows[0]);
        EXPECT_EQ(row_text(*r.m, 4), c.rows[1]);
    }
}

// A mode the profile names but the BIOS cannot set fails the set-mode call
// whatever the BIOS answers for modes it does not know at all.
TEST(ModeListing, SetModeProbeLeavesOutAModeTheBiosRefuses) {
    sim::Profile p = spine_profile();
    p.unknown_mode_ah = 0x00;
    p.modes.clear();
    for (int mode = 0x50; mode <= 0x7F; ++mode) p.modes[(uint8_t)mode] = answer(R60, 0x3C, false);
    p.modes[0x5C] = answer(R70, 0x46);
    Listing r = run(p, "-ms");
    expect_clean(r);
    EXPECT_EQ(row_text(*r.m, 3), "5C C-256  70*");
    EXPECT_EQ(row_text(*r.m, 4), "");
    EXPECT_EQ(row_text(*r.m, 5), dash_line);
}

TEST(ModeListing, SetModeProbeSetsEveryExtendedModeOnceAndEndsInTheStartMode) {
    sim::Profile p = spine_profile();
    p.modes = {{0x5D, answer(R60, 0x3C)}, {0x7F, answer(R60, 0x3C)}, {0x68, answer(R60, 0x3C)}};
    for (const char* option : {"-ms", "-mS"}) {
        Listing r = run(p, option);
        expect_clean(r);
        std::vector<int> expected;
        for (int mode = 0x50; mode <= 0x7F; ++mode) expected.push_back(mode);
        expected.push_back(0x03);
        EXPECT_EQ(modes_set(*r.m), expected) << option;
    }
}

TEST(ModeListing, StartModeIsSetAgainAfterTheProbe) {
    sim::Profile p = spine_profile();
    p.modes = {{0x5D, answer(R60 | R72, 0x48)}, {0x62, answer(R60, 0x3C)}};
    struct Case {
        uint8_t start;
        const char* option;
        std::vector<int> sets;
    };
    const Case cases[] = {
        {0x03, "-m", {0x03}},        {0x03, "-md", {0x03}},
        {0x12, "-mc", {0x12}},       {0x5D, "-mr", {0x5D}},  // an extended mode comes back through the OEM call
        {0x03, "-mx", {0x03, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        p.bda_mode = c.start;
        Listing r = run(p, c.option);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.m->discipline_violations().empty());
        EXPECT_EQ(modes_set(*r.m), c.sets);
        EXPECT_EQ(r.m->run().console.video_mode(), c.start);
    }
}

// With standard output redirected the file holds exactly the fixed texts.
TEST(ModeListing, UnknownSubOptionPrintsTheHeaderThenTheShortUsage) {
    sim::Profile p = spine_profile();
    p.modes = {{0x5D, answer(R60 | R72, 0x48)}};
    for (const char* option : {"-mx", "-mX", "-m1", "-m?", "-Mq"}) {
        SCOPED_TRACE(option);
        Listing r = run(p, option, true);
        expect_clean(r);
        EXPECT_EQ(r.m->run().console.redirected,
                  "\r\nSupported Extended Mode and Refresh rates ("
                  ")\r\n--------------------------------------------------------------------------\r\n" +
                      crlf_text(kShortUsage));
        // The probe ran: the BIOS was asked for the rates of every extended mode.
        int rate_calls = 0;
        for (const std::string& line : r.m->run().trace.lines())
            if (line.rfind("int10 ax=1201 bx=", 0) == 0) ++rate_calls;
        EXPECT_EQ(rate_calls, 48);
    }
}

TEST(ModeListing, FixedTextsOnRedirectedOutput) {
    sim::Profile p = spine_profile();
    p.modes = {{0x5D, answer(R60 | R72, 0x48)}, {0x61, answer(D7, 0x00)}};
    Listing r = run(p, "-m", true);
    expect_clean(r);
    EXPECT_EQ(r.m->run().console.redirected,
              "\r\nSupported Extended Mode and Refresh rates ("
              ")\r\n--------------------------------------------------------------------------\r\n"
              "5D D-256  60 "
              "               "  // 72 Hz, the default, went to the screen; five empty columns
              "61 E-16   87i"
              "                  "
              "\r\n--------------------------------------------------------------------------"
              "\r\na-80X30   b-80X43    c-80X60     d-132X25    e-132X30   f-132X43  g-132X60"
              "\r\nA-320X200 B-512X480  C-640X400   D-640X480   E-768X1024"
              "\r\nF-800X600 G-1024X768 H-1280X1024 I-1600X1200");
}

TEST(ModeListing, OrderedByColourAndByResolution) {
    sim::Profile p = spine_profile();
    p.modes = {
        {0x53, answer(R70, 0x46)}, {0x5D, answer(R60, 0x3C)}, {0x5F, answer(R60, 0x3C)}, {0x61, answer(R60, 0x3C)},
        {0x6C, answer(R60, 0x3C)}, {0x70, answer(R60, 0x3C)}, {0x7E, answer(R70, 0x46)},
    };
    struct Case {
        const char* option;
        std::vector<std::string> rows;  // rows 3-6
    };
    const Case cases[] = {
        {"-m",
         {pad_to("53 d-16   70*", 40) + "6C D-TURE 60*", pad_to("5D D-256  60*", 40) + "70 B-32K  60*",
          pad_to("5F G-16   60*", 40) + "7E A-32K  70*", "61 E-16   60*"}},
        {"-mc",
         {pad_to("53 d-16   70*", 40) + "70 B-32K  60*", pad_to("5F G-16   60*", 40) + "7E A-32K  70*",
          pad_to("61 E-16   60*", 40) + "6C D-TURE 60*", "5D D-256  60*"}},
        {"-mr",
         {pad_to("53 d-16   70*", 40) + "6C D-TURE 60*", pad_to("7E A-32K  70*", 40) + "61 E-16   60*",
          pad_to("70 B-32K  60*", 40) + "5F G-16   60*", "5D D-256  60*"}},
        {"-MR",
         {pad_to("53 d-16   70*", 40) + "6C D-TURE 60*", pad_to("7E A-32K  70*", 40) + "61 E-16   60*",
          pad_to("70 B-32K  60*", 40) + "5F G-16   60*", "5D D-256  60*"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Listing r = run(p, c.option);
        expect_clean(r);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(row_text(*r.m, 3 + i), c.rows[i]) << "row " << 3 + i;
        EXPECT_EQ(row_text(*r.m, 7), dash_line);  // seven modes: the footer's own line feed first
    }
}

// Undefined records 67h-69h that the BIOS answers for are neither listed nor
// counted: one real mode gives the layout of one mode in every order.
TEST(ModeListing, UndefinedRecordsAreLeftOut) {
    sim::Profile p = spine_profile();
    p.modes = {{0x5D, answer(R60, 0x3C)}, {0x67, answer(R60, 0x3C)}, {0x69, answer(R72, 0x48)}};
    for (const char* option : {"-m", "-ms", "-md", "-mc", "-mr"}) {
        SCOPED_TRACE(option);
        Listing r = run(p, option);
        expect_clean(r);
        EXPECT_EQ(row_text(*r.m, 3), "5D D-256  60*");
        EXPECT_EQ(row_text(*r.m, 4), "");
        EXPECT_EQ(row_text(*r.m, 5), dash_line);
    }
}

// D3h controllers up to revision 10h: the BIOS writes the code list itself.
TEST(ModeListing, D3hRevision10hListsTheCodesTheBiosWrites) {
    sim::Profile p = spine_profile();
    p.chip_rev = 0x10;
    p.modes[0x5D] = answer(0, 0x4B);
    p.modes[0x5D].rate_list = {0x3C, 0x48, 0x4B};
    p.modes[0x62] = answer(R60, 0xE0);  // the mask is not looked at on this path
    p.modes[0x62].rate_list = {0xD7, 0xE0, 0x38, 0x3C, 0x41, 0x46, 0x48, 0x4B,
                               0x50, 0x55, 0x64, 0x78, 0x8C, 0xA0, 0xC8};
    p.modes[0x63] = answer(R60, 0x3C);  // an empty list: not supported
    Listing r = run(p, "-m");
    expect_clean(r);
    EXPECT_EQ(row_text(*r.m, 3), pad_to("5D D-256  60 72 75*", 40) + "62 G-256  87i96i*56 60 65 70 72");
    EXPECT_EQ(highlighted(*r.m, 3), "75*|96i*");
    EXPECT_EQ(row_text(*r.m, 4), dash_line);
}

// Every defined extended mode supported: 45 lines, 23 rows in the first
// column, more than the page holds below the header. The page scrolls up
// before the listing, so every line lands on the page and none is lost.
TEST(ModeListing, ListingLongerThanThePageScrollsInsteadOfWritingPastIt) {
    sim::Profile p = spine_profile();
    p.modes.clear();
    for (int mode = 0x50; mode <= 0x7F; ++mode) p.modes[(uint8_t)mode] = answer(R60 | R72, 0x3C);
    for (const char* option : {"-m", "-mc", "-mr", "-ms"}) {
        SCOPED_TRACE(option);
        Listing r = run(p, option);
        expect_clean(r);
        std::vector<std::string> all;
        for (const pc::Row& row : r.m->run().console.scrolled()) {
            std::string s;
            for (const pc::Cell& c : row) s += (char)c.ch;
            s.erase(s.find_last_not_of(' ') + 1);
            all.push_back(s);
        }
        for (int row = 0; row < 25; ++row) all.push_back(row_text(*r.m, row));
        // The header, 23 rows of entries, the footer.
        size_t header = 0;
        while (header < all.size() && all[header] != header_line) ++header;
        ASSERT_LT(header + 2 + 26, all.size());
        EXPECT_EQ(all[header + 1], dash_line);
        std::set<std::string> modes_seen;
        for (int i = 0; i < 23; ++i) {
            const std::string& line = all[header + 2 + i];
            ASSERT_GE(line.size(), 13u) << i;
            modes_seen.insert(line.substr(0, 2));
            if (i < 22) {
                ASSERT_GE(line.size(), 53u) << i;
                modes_seen.insert(line.substr(40, 2));
            }
        }
        EXPECT_EQ(modes_seen.size(), 45u);
        EXPECT_EQ(modes_seen.count("67"), 0u);
        EXPECT_EQ(all[header + 2 + 23], dash_line);  // 45 is odd: the footer's own line feed first
        EXPECT_EQ(all[header + 2 + 24], legend_lines[0]);
        EXPECT_EQ(all[header + 2 + 25], legend_lines[1]);
        EXPECT_EQ(all[header + 2 + 26], legend_lines[2]);
        EXPECT_EQ(header + 2 + 26, all.size() - 1);  // the cursor's row, the last of the page
    }
}
