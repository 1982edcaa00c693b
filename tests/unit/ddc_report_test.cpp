// The decoded EDID report of -d, field by field, over small EDID blocks
// that each show one rule.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/value.h"
#include "ddc/ddc.h"
#include "ddc_fixture.h"

namespace {

using Patch = std::pair<int, std::vector<uint8_t>>;  // offset, bytes written there

// Patches go on in list order, so a later one overwrites bytes an earlier one set. Nothing checks
// the range: offset plus length must stay within the 128 bytes. No checksum is worked out either;
// byte 127 stays 0 unless a case patches it, so the report has to appear for blocks whose bytes do
// not sum to 0 modulo 256.
EdidBlock patched(const std::vector<Patch>& patches) {
    EdidBlock b = header_only_block();
    for (const Patch& p : patches)
        for (size_t i = 0; i < p.second.size(); ++i) b[p.first + i] = p.second[i];
    return b;
}

// The report's rows: everything after the DDC level line.
std::vector<std::string> report_rows(const EdidBlock& b, DdcRun* run_out = nullptr) {
    // The whole program runs for each block, so a case covers reading, decoding and printing
    // together. texts() drops blank rows only at the end, which keeps an index from find() valid
    // in all.
    DdcRun run = run_ddc(monitor_profile({b}), {"-d"});
    std::vector<std::string> all = run.texts();
    int level = run.find("This monitor is DDC2 monitor.");
    // A fatal assertion cannot be used in a function that returns a value. If the level line is
    // missing, level is -1 and the range below starts at the first screen row, so the caller's
    // failure message then shows the whole screen.
    EXPECT_GE(level, 0);
    // The copy holds rows of the whole screen. An index into the returned vector does not fit it;
    // callers look rows up again with find().
    if (run_out) *run_out = run;
    return std::vector<std::string>(all.begin() + level + 1, all.end());
}

// True when want stands in rows as consecutive rows.
bool has_rows(const std::vector<std::string>& rows, const std::vector<std::string>& want) {
    // Written as a sum because both sizes are unsigned: rows.size() - want.size() would wrap to a
    // huge number when want is the longer one. As it stands, the loop is then not entered and the
    // answer is false. An empty want is found at once.
    for (size_t i = 0; i + want.size() <= rows.size(); ++i) {
        size_t k = 0;
        while (k < want.size() && rows[i + k] == want[k]) ++k;
        if (k == want.size()) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& r : rows) s += r + "\n";
    return s;
}

// A timing row: the left part, blanks up to column 40, the right part.
std::string at40(const std::string& left, const std::string& right) {
    // left may have at most 40 characters; a longer one makes the unsigned difference wrap and the
    // string constructor throw. For "Hor Active: 640" behind its ten blanks, 25 characters are
    // taken and 15 blanks follow.
    return left + std::string(40 - left.size(), ' ') + right;
}

// One rule of the report: the bytes that trigger it and the rows it must give. Rows are compared
// whole, with trailing blanks already removed, so a row that ends in a blank could not match.
struct ReportCase {
    const char* name;
    std::vector<Patch> patches;
    std::vector<std::string> rows;  // consecutive rows of the report
};

// Each case gets its own block and a fresh machine, so cases cannot affect one another. The check
// is non-fatal: a failing case prints both texts and the rest still run.
void check_cases(const std::vector<ReportCase>& cases) {
    for (const ReportCase& c : cases) {
        std::vector<std::string> rows = report_rows(patched(c.patches));
        EXPECT_TRUE(has_rows(rows, c.rows)) << c.name << "\nwanted:\n" << joined(c.rows) << "got:\n" << joined(rows);
    }
}

}  // namespace

// Compares the complete report, which pins the order of the rows and shows that nothing else is
// printed between or after them. The table tests look for fragments and would not notice an extra
// row elsewhere.
TEST(EdidReport, EmptyBlockShowsNotAvailableEverywhere) {
    std::vector<std::string> rows = report_rows(header_only_block());
    // Zero is not treated as missing in three places: manufacturer letters are 40h plus a five-bit
    // code, so code 0 prints as @; input byte 0 is a valid analog level; and version 0.0 is
    // printed as it is.
    std::vector<std::string> want = {
        "Manufacture: @@@   Product code: N/A",
        "S/N: N/A   DATE: N/A   EDID Version: 0.0",
        "Video Input Features: Analog, 0.700V/0.300V (1.000 Vp-p)",
        "Max Image Size: N/A   Display Transfer Characteristic(gamma): N/A",
        "Feature support (DPMS): N/A",
        "RGB phosphor or Filter Chromaticity: N/A",
        "Established Timings: N/A",
        "Standard Timings: N/A",
        "Detailed Timing Description: N/A",
    };
    EXPECT_EQ(rows, want);
}

TEST(EdidReport, Identity) {
    // The manufacturer word is stored high byte first: 84h 43h is 1 00001 00010 00011 in binary,
    // which gives codes 1, 2, 3 and so ABC. Product code and serial number are low byte first: 40h
    // 9Ch is 9C40h, or 40000. The year is 1990 plus its byte, so 7 gives 1997, and a 0 in either
    // the week or the year byte makes the whole date N/A.
    check_cases({
        {"manufacturer 0000h", {{0x08, {0x00, 0x00}}}, {"Manufacture: @@@   Product code: N/A"}},
        {"letters A B C, bit 15 not read", {{0x08, {0x84, 0x43}}}, {"Manufacture: ABC   Product code: N/A"}},
        {"letter codes 27, 28, 31", {{0x08, {0x6F, 0x9F}}}, {"Manufacture: [\\_   Product code: N/A"}},
        {"product code 9C40h", {{0x0A, {0x40, 0x9C}}}, {"Manufacture: @@@   Product code: 40000"}},
        {"product code FFFFh", {{0x0A, {0xFF, 0xFF}}}, {"Manufacture: @@@   Product code: 65535"}},
        {"serial 00010000h", {{0x0C, {0x00, 0x00, 0x01, 0x00}}}, {"S/N: 65536   DATE: N/A   EDID Version: 0.0"}},
        {"serial FFFFFFFFh", {{0x0C, {0xFF, 0xFF, 0xFF, 0xFF}}}, {"S/N: 4294967295   DATE: N/A   EDID Version: 0.0"}},
        {"week 10 of 1997", {{0x10, {10, 7}}}, {"S/N: N/A   DATE: Mar, 1997   EDID Version: 0.0"}},
        {"week 0", {{0x10, {0, 7}}}, {"S/N: N/A   DATE: N/A   EDID Version: 0.0"}},
        {"year byte 0 (1990)", {{0x10, {10, 0}}}, {"S/N: N/A   DATE: N/A   EDID Version: 0.0"}},
        {"year byte FFh", {{0x10, {1, 0xFF}}}, {"S/N: N/A   DATE: Jan, 2245   EDID Version: 0.0"}},
        {"version 1.3", {{0x12, {1, 3}}}, {"S/N: N/A   DATE: N/A   EDID Version: 1.3"}},
        {"version 255.255", {{0x12, {0xFF, 0xFF}}}, {"S/N: N/A   DATE: N/A   EDID Version: 255.255"}},
    });
}

// Each range up to week 51 agrees with week * 7 / 30 in whole numbers as a month index from 0:
// week 29 gives 203 / 30 = 6, Jul, and week 30 gives 210 / 30 = 7, Aug. The ranges have no gap
// from 1 to 54, so both sides of each month change are tested.
TEST(EdidReport, MonthOfTheWeek) {
    struct Week {
        int first, last;
        const char* month;
    };
    // Weeks 52 and above lie past the twelve month names; they are shown as
    // December, the month they fall in.
    const Week weeks[] = {
        {1, 4, "Jan"},   {5, 8, "Feb"},   {9, 12, "Mar"},  {13, 17, "Apl"},   {18, 21, "May"},
        {22, 25, "Jun"}, {26, 29, "Jul"}, {30, 34, "Aug"}, {35, 38, "Sep"},   {39, 42, "Oct"},
        {43, 47, "Nov"}, {48, 51, "Dec"}, {52, 54, "Dec"}, {128, 128, "Dec"}, {255, 255, "Dec"},
    };
    for (const Week& w : weeks)
        for (int week = w.first; week <= w.last; ++week) {
            // Week and year are neighbours at 10h and 11h, so one patch sets both. The year must
            // not be 0, or the date would be N/A; 9 gives 1999.
            std::vector<std::string> rows = report_rows(patched({{0x10, {(uint8_t)week, 9}}}));
            std::string want = std::string("S/N: N/A   DATE: ") + w.month + ", 1999   EDID Version: 0.0";
            EXPECT_TRUE(has_rows(rows, {want})) << "week " << week << "\n" << joined(rows);
        }
}

TEST(EdidReport, InputSizeGammaAndPowerSaving) {
    // The blanks that begin each continuation row of the input features. There is one such row for
    // each set sync bit, from bit 0 (serration) up to bit 3 (separate sync).
    const std::string sync = "                      ";
    // In byte 14h, bit 7 selects digital and bits 6-5 the level: A0h is digital with level 1,
    // 0.714V/0.286V, and level 3 is N/A. Bytes 15h and 16h are width and height, but the row shows
    // the height first. The gamma code is printed unscaled. In byte 18h, bits 7, 6 and 5 are
    // stand-by, suspend and active off, and bits 4-3 the colour type: E8h has all three and type
    // 1, RGB. Type 3 prints no type text, and items other than Active Off keep their comma.
    check_cases({
        {"input 0Fh",
         {{0x14, {0x0F}}},
         {"Video Input Features: Analog, 0.700V/0.300V (1.000 Vp-p)", sync + "Serration Pulse Req.",
          sync + "Sync on Green", sync + "Composite Sync", sync + "Seperate Sync",
          "Max Image Size: N/A   Display Transfer Characteristic(gamma): N/A"}},
        {"input 60h",
         {{0x14, {0x60}}},
         {"Video Input Features: Analog, N/A", "Max Image Size: N/A   Display Transfer Characteristic(gamma): N/A"}},
        {"input A0h", {{0x14, {0xA0}}}, {"Video Input Features: Digital, 0.714V/0.286V (1.000 Vp-p)"}},
        {"input 44h",
         {{0x14, {0x44}}},
         {"Video Input Features: Analog, 1.000V/0.400V (1.400 Vp-p)", sync + "Composite Sync",
          "Max Image Size: N/A"
          "   Display Transfer "
          "Characteristic(gamma): N/A"}},
        {"input 10h: bit 4 not read",
         {{0x14, {0x10}}},
         {"Video Input Features: Analog, 0.700V/0.300V (1.000 Vp-p)",
          "Max Image Size: N/A   Display Transfer Characteristic(gamma): N/A"}},
        {"image 32 by 24 cm",
         {{0x15, {0x20, 0x18}}},
         {"Max Image Size: 24H X 32W (cm)   Display Transfer Characteristic(gamma): N/A"}},
        {"image height 0",
         {{0x15, {0x20, 0x00}}},
         {"Max Image Size: N/A   Display Transfer Characteristic(gamma): N/A"}},
        {"image width 0",
         {{0x15, {0x00, 0x18}}},
         {"Max Image Size: N/A   Display Transfer Characteristic(gamma): N/A"}},
        {"gamma code 78h", {{0x17, {0x78}}}, {"Max Image Size: N/A   Display Transfer Characteristic(gamma): 120"}},
        {"gamma code FFh", {{0x17, {0xFF}}}, {"Max Image Size: N/A   Display Transfer Characteristic(gamma): 255"}},
        {"DPMS 18h: type 3, no power saving",
         {{0x18, {0x18}}},
         {"Feature support (DPMS):", "RGB phosphor or Filter Chromaticity: N/A"}},
        {"DPMS E8h", {{0x18, {0xE8}}}, {"Feature support (DPMS): RGB Color, Stand-by, Suspend, Active Off"}},
        {"DPMS 20h", {{0x18, {0x20}}}, {"Feature support (DPMS): MONO, Active Off"}},
        {"DPMS 07h: bits 2-0 not read", {{0x18, {0x07}}}, {"Feature support (DPMS): MONO,"}},
        {"DPMS 50h", {{0x18, {0x50}}}, {"Feature support (DPMS): None-RGB Color, Suspend,"}},
        {"DPMS D8h", {{0x18, {0xD8}}}, {"Feature support (DPMS): Stand-by, Suspend,"}},
    });
}

// The feature list must form a single highlighted run. A blank or comma between two values in
// another attribute would split it into several runs, a difference the plain text comparison
// cannot see.
TEST(EdidReport, PowerSavingValuesAreHighlightedOneAfterAnother) {
    DdcRun run;
    // Called for the machine's screen, which carries the attributes; the returned rows hold
    // characters alone.
    report_rows(patched({{0x18, {0xE8}}}), &run);
    int row = run.find("Feature support (DPMS): ");
    ASSERT_GE(row, 0);
    EXPECT_EQ(run.yellow(row), std::vector<std::string>{"RGB Color, Stand-by, Suspend, Active Off"});
}

TEST(EdidReport, Chromaticity) {
    // A coordinate has ten bits: its high byte, from 1Bh on in the order red x, red y, green x and
    // so forth, times 4, plus two low bits from 19h or 1Ah. Red x with A0h and low bits 3 is 160 *
    // 4 + 3 = 643, and 643 / 1024 = 0.6279296875. With all ten bytes 0 a single N/A stands for the
    // section; otherwise four rows appear and a coordinate of 0 is N/A by itself.
    check_cases({
        {"all ten bytes 0", {}, {"RGB phosphor or Filter Chromaticity: N/A", "Established Timings: N/A"}},
        {"red x 643 from the low bits in 19h",
         {{0x19, {0xC0, 0x00, 0xA0}}},
         {"RGB phosphor or Filter Chromaticity:", "Red   X: 0.6279296875    Red   Y: N/A",
          "Green X: N/A    Green Y: N/A", "Blie  X: N/A    Blue  Y: N/A", "White X: N/A    White Y: N/A",
          "Established Timings: N/A"}},
        {"blue x = 4 x byte 1Fh plus 1Ah bits 7-6",
         {{0x1A, {0xC0}}, {0x1F, {0x40}}},
         {"Blie  X: 0.2529296875    Blue  Y: N/A"}},
        {"only white y 0",
         {{0x19, {0x00, 0x00, 0xA0, 0x55, 0x4F, 0x9A, 0x26, 0x0F, 0x50, 0x00}}},
         {"Red   X: 0.6250000000    Red   Y: 0.3320312500", "Green X: 0.3085937500    Green Y: 0.6015625000",
          "Blie  X: 0.1484375000    Blue  Y: 0.0585937500", "White X: 0.3125000000    White Y: N/A"}},
        {"ten decimals of 655 and 1023",
         {{0x19, {0xFF, 0xFF, 0xA3, 0xFF}}},
         {"Red   X: 0.6396484375    Red   Y: 0.9990234375", "Green X: 0.0029296875    Green Y: 0.0029296875"}},
    });
}

// Walks a single low bit through the 16 bits of 19h and 1Ah. The other coordinates must stay N/A,
// so a wrong shift or a swapped pair shows up as a value in the wrong place.
TEST(EdidReport, ChromaticityLowBitsBelongToTheirCoordinate) {
    const char* const labels[8] = {
        "Red   X: ", "Red   Y: ", "Green X: ", "Green Y: ", "Blie  X: ", "Blue  Y: ", "White X: ", "White Y: "};
    for (int j = 0; j < 8; ++j) {
        // The pairs run downward from bits 15-14 for red x to bits 1-0 for white y. For j = 3,
        // green y, the shift is 8 and the word 0100h, stored as 01h 00h. The value 1 prints as 1 /
        // 1024 = 0.0009765625.
        uint16_t word = (uint16_t)(1u << (14 - 2 * j));  // value 1 for coordinate j alone
        std::vector<std::string> rows = report_rows(patched({{0x19, {(uint8_t)(word >> 8), (uint8_t)word}}}));
        for (int k = 0; k < 8; ++k) {
            std::string pair_row;
            // Clearing bit 0 gives the x coordinate of the pair that k belongs to, since one row
            // shows x and y together; k = 4 and k = 5 both check the blue row.
            int left = k & ~1;
            pair_row = std::string(labels[left]) + (left == j ? "0.0009765625" : "N/A") + "    " + labels[left + 1] +
                       (left + 1 == j ? "0.0009765625" : "N/A");
            EXPECT_TRUE(has_rows(rows, {pair_row})) << "coordinate " << j << "\n" << joined(rows);
        }
    }
}

TEST(EdidReport, EstablishedTimings) {
    // The flags are listed from 23h bit 7 down to 24h bit 0, then 25h bit 7, four to a row. An
    // entry fills 15 columns, which is why the short names are followed by more blanks. In 24h,
    // the value 11h sets bits 4 and 0, the fourth and the last name of that byte.
    check_cases({
        {"none", {}, {"Established Timings: N/A", "Standard Timings: N/A"}},
        {"only 25h bit 7", {{0x25, {0x80}}}, {"Established Timings:", " 1152X870-75Hz", "Standard Timings: N/A"}},
        {"25h bits 6-0 not read", {{0x25, {0x7F}}}, {"Established Timings: N/A"}},
        {"23h bit 5", {{0x23, {0x20}}}, {"Established Timings:", " 640X480-60Hz", "Standard Timings: N/A"}},
        {"24h bit 0 and 4", {{0x24, {0x11}}}, {"Established Timings:", " 1024X768-87iHz 1280X1024-75Hz"}},
        {"all seventeen",
         {{0x23, {0xFF, 0xFF, 0xFF}}},
         {"Established Timings:", " 720X400-70Hz   720X400-88Hz   640X480-60Hz   640X480-67Hz",
          " 640X480-72Hz   640X480-75Hz   800X600-56Hz   800X600-60Hz",
          " 800X600-72Hz   800X600-75Hz   832X624-75Hz   1024X768-87iHz",
          " 1024X768-60Hz  1024X768-70Hz  1024X768-75Hz  1280X1024-75Hz", " 1152X870-75Hz", "Standard Timings: N/A"}},
    });
}

TEST(EdidReport, StandardTimings) {
    // The width is (first byte + 31) * 8: 81h gives 160 * 8 = 1280. The second byte holds the
    // aspect ratio in bits 7-6 and the rate less 60 in bits 5-0: 68h is ratio 1, 4:3, and 40 + 60
    // = 100. The slot number comes from the position, (offset - 26h) / 2, so 2Ah is slot 2 even
    // when it is the first one listed.
    check_cases({
        {"slot 01h 01h is listed",
         {{0x26, {0x01, 0x01}}},
         {"Standard Timings:", "Timing 0: H Active Pixels 256 Image Aspect Ratio 1:1 Refresh Rate 61",
          "Detailed Timing Description: N/A"}},
        {"second byte 68h",
         {{0x2A, {0x01, 0x68}}},
         {"Standard Timings:", "Timing 2: H Active Pixels 256 Image Aspect Ratio 4:3 Refresh Rate 100",
          "Detailed Timing Description: N/A"}},
        {"slots with a 0 byte are skipped, numbers keep their gaps",
         {{0x26, {0x00, 0x40, 0x81, 0x00, 0x81, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD1, 0xC0}}},
         {"Standard Timings:", "Timing 2: H Active Pixels 1280 Image Aspect Ratio 5:4 Refresh Rate 60",
          "Timing 7: H Active Pixels 1920 Image Aspect Ratio 16:9 Refresh Rate 60",
          "Detailed Timing Description: N/A"}},
        {"FFh FFh",
         {{0x34, {0xFF, 0xFF}}},
         {"Timing 7: H Active Pixels 2288 Image Aspect Ratio 16:9 Refresh Rate 123"}},
        {"no slot without a 0 byte", {{0x26, {0x00, 0x01, 0x01, 0x00}}}, {"Standard Timings: N/A"}},
    });
}

TEST(EdidReport, DetailedTimings) {
    // The clock is low byte first in units of 10 kHz: 09D5h = 2517, shown as 25 MHz. Active and
    // blanking keep their high four bits in a shared byte: 80h with the upper half of 20h is 280h
    // = 640, and E0h with the upper half of 10h is 1E0h = 480. A2h packs the vertical sync offset
    // 10 and width 2.
    const std::vector<uint8_t> vga = {0xD5, 0x09, 0x80, 0xA0, 0x20, 0xE0, 0x2D, 0x10, 0x10,
                                      0x60, 0xA2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18};
    const std::vector<std::string> vga_rows = {
        "Timing 0: Pixel Clock: 25MHz Interlace: None",
        "          Image Size: N/A Display: Normal (No stereo)",
        "          Input: Digital Seperate, V-, H-",
        at40("          Hor Active: 640", "  Ver Active:  480"),
        at40("          Hor Blanking: 160", "  Ver Blanking: 45"),
        at40("          Hor Sync Offset: 16", "  Ver Sync. Offset: 10"),
        at40("          Hor Sync Pulse Width: 96", "  Ver Sync Pulse Width: 2"),
        at40("          Hor Border(one side): 0", "  Ver Border(one side): 0"),
    };
    std::vector<std::string> vga_first = {"Detailed Timing Description:"};
    vga_first.insert(vga_first.end(), vga_rows.begin(), vga_rows.end());

    // 5Ah is the third descriptor; they start at 36h and are 18 bytes apart. The number follows
    // the position, so the two empty ones before it still count.
    std::vector<std::string> vga_third = vga_rows;
    vga_third[0] = "Timing 2: Pixel Clock: 25MHz Interlace: None";
    vga_third.insert(vga_third.begin(), "Detailed Timing Description:");

    // A descriptor is skipped when all of its bytes are 0, not when its clock is 0. The monitor
    // name therefore goes through the same decoding: its vertical blanking is 42h plus the low
    // half of 0Ah as high bits, 66 + 2560 = 2626. With byte 11 = 0Fh, bits 3-2 and 1-0 are bits
    // 5-4 of the vertical sync offset and width, so each is 3 * 16 = 48.
    check_cases({
        {"640x480 at 25.17 MHz", {{0x36, vga}}, vga_first},
        {"all-zero descriptors skipped, number kept", {{0x5A, vga}}, vga_third},
        {"monitor name listed as a timing",
         {{0x36,
           {0x00, 0x00, 0x00, 0xFC, 0x00, 0x41, 0x42, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
            0x20}}},
         {"Detailed Timing Description:", "Timing 0: Pixel Clock: 0MHz Interlace: None",
          "          Image Size: 544W X 32H(mm) Display: Stereo, R", "          Input: Analog Composite, On G",
          at40("          Hor Active: 0", "  Ver Active:  65"),
          at40("          Hor Blanking: 252", "  Ver Blanking: 2626"),
          at40("          Hor Sync Offset: 32", "  Ver Sync. Offset: 2"),
          at40("          Hor Sync Pulse Width: 544", "  Ver Sync Pulse Width: 0"),
          at40("          Hor Border(one side): 32", "  Ver Border(one side): 32")}},
        {"byte 11 0Fh, byte 10 00h",
         {{0x6C, {0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x0F, 0x40, 0x2C, 0x11, 0, 0, 0x01}}},
         {"Timing 3: Pixel Clock: 0MHz Interlace: None",
          "          Image Size: 320W X 300H(mm) Display: Normal (No stereo)",
          "          Input: Analog Composite, On G", at40("          Hor Active: 0", "  Ver Active:  0"),
          at40("          Hor Blanking: 0", "  Ver Blanking: 0"),
          at40("          Hor Sync Offset: 0", "  Ver Sync. Offset: 48"),
          at40("          Hor Sync Pulse Width: 0", "  Ver Sync Pulse Width: 48"),
          at40("          Hor Border(one side): 0", "  Ver Border(one side): 0")}},
        {"every bit set",
         {{0x48, std::vector<uint8_t>(18, 0xFF)}},
         {"Timing 1: Pixel Clock: 655MHz Interlace: YES", "          Image Size: 4095W X 4095H(mm) Display: N/A",
          "          Input: Digital Seperate, V+, H+", at40("          Hor Active: 4095", "  Ver Active:  4095"),
          at40("          Hor Blanking: 4095", "  Ver Blanking: 4095"),
          at40("          Hor Sync Offset: 1023", "  Ver Sync. Offset: 63"),
          at40("          Hor Sync Pulse Width: 1023", "  Ver Sync Pulse Width: 63"),
          at40("          Hor Border(one side): 255", "  Ver Border(one side): 255")}},
        {"no descriptor", {}, {"Detailed Timing Description: N/A"}},
    });
}

TEST(EdidReport, EndsWithoutNewline) {
    DdcRun run;
    std::vector<std::string> rows = report_rows(header_only_block(), &run);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Detailed Timing Description: N/A");
    // The screen cannot show whether a newline follows the last row, because blank rows at the end
    // are trimmed. The redirected output shows its exact last characters.
    std::string out = run_ddc_redirected(monitor_profile({header_only_block()}), {"-d"});
    std::string tail = "\r\nDetailed Timing Description: ";
    // Must be fatal: with a shorter output the subtraction below would wrap and substr would
    // throw.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);  // labels only: the values went to the screen
}

// ---- the two helpers, called directly ----

TEST(DetailedTimingDecode, AllZeroLeavesTheRecordAsItWas) {
    OnMachine t(spine_profile());
    uint8_t d[18];
    // The bytes are 11h, 22h and so on, cut to eight bits; none of them is 0, so the record is
    // filled with values that a clearing decoder would change.
    for (int i = 0; i < 18; ++i) d[i] = (uint8_t)(0x11 * (i + 1));
    ASSERT_EQ(decode_detailed_timing(d), 1);
    // A copy, since decoding writes into the one global record and a reference would compare it
    // with itself.
    DetailedTiming before = detailed_timing;
    uint8_t zero[18] = {};
    EXPECT_EQ(decode_detailed_timing(zero), 0);
    // Compares the raw bytes, so the text members count as pointers and must still point to the
    // same strings.
    EXPECT_EQ(memcmp(&before, &detailed_timing, sizeof before), 0);
}

TEST(DetailedTimingDecode, FieldPositions) {
    OnMachine t(spine_profile());
    // The expected values are filled in by position, in the order declared here: sync offset and
    // width come before the image size, and the borders come after it.
    struct Case {
        uint8_t d[18];
        int16_t clock, h_active, h_blank, v_active, v_blank, h_off, h_width, v_off, v_width, h_mm, v_mm;
        uint8_t h_border, v_border;
        const char *interlace, *stereo, *sync;
    };
    // In the second case the low bytes are 0, so each result comes from shared bits: 5Ah gives
    // 500h and A00h, and 96h, binary 10 01 01 10, gives 200h, 100h, 10h and 20h. Its flags C5h are
    // interlaced (bit 7), stereo 2 (bits 6-5), sync type 0 (bits 4-3) and serrate (bit 2).
    const Case cases[] = {
        {{0xD5, 0x09, 0x80, 0xA0, 0x20, 0xE0, 0x2D, 0x10, 0x10, 0x60, 0xA2, 0x00, 0, 0, 0, 0, 0, 0x18},
         25,
         640,
         160,
         480,
         45,
         16,
         96,
         10,
         2,
         0,
         0,
         0,
         0,
         "None",
         "Normal (No stereo)",
         "Digital Seperate, V-, H-"},
        // Only the high parts: b4, b7, b11, b14 and the flags.
        {{0x00, 0x01, 0, 0, 0x5A, 0, 0, 0xA5, 0, 0, 0x00, 0x96, 0, 0, 0x3C, 0x07, 0x09, 0xC5},
         2,
         0x500,
         0xA00,
         0xA00,
         0x500,
         0x200,
         0x100,
         0x10,
         0x20,
         0x300,
         0xC00,
         7,
         9,
         "YES",
         "Stereo, L",
         "Analog Composite, Serrate, On G"},
        // 655.35 MHz drops its fraction; byte 17 bit 0 is not read.
        {{0xFF, 0xFF, 1, 2, 0, 3, 4, 0, 5, 6, 0x78, 0x00, 8, 9, 0, 0, 0, 0x2D},
         655,
         1,
         2,
         3,
         4,
         5,
         6,
         7,
         8,
         8,
         9,
         0,
         0,
         "None",
         "Stereo, R",
         "Bipolar Analog Composite, Serrate, On G"},
    };
    for (const Case& c : cases) {
        // Fatal, because a return of 0 leaves the record untouched and the checks below would look
        // at the previous case's values.
        ASSERT_EQ(decode_detailed_timing(c.d), 1);
        const DetailedTiming& r = detailed_timing;
        EXPECT_EQ(r.pixel_clock_mhz, c.clock);
        EXPECT_EQ(r.h_active, c.h_active);
        EXPECT_EQ(r.h_blanking, c.h_blank);
        EXPECT_EQ(r.v_active, c.v_active);
        EXPECT_EQ(r.v_blanking, c.v_blank);
        EXPECT_EQ(r.h_sync_offset, c.h_off);
        EXPECT_EQ(r.h_sync_width, c.h_width);
        EXPECT_EQ(r.v_sync_offset, c.v_off);
        EXPECT_EQ(r.v_sync_width, c.v_width);
        EXPECT_EQ(r.h_image_mm, c.h_mm);
        EXPECT_EQ(r.v_image_mm, c.v_mm);
        EXPECT_EQ(r.h_border, c.h_border);
        EXPECT_EQ(r.v_border, c.v_border);
        // The texts are compared by their characters, so the decoder may point to any string with
        // the same content.
        EXPECT_STREQ(r.interlace_text, c.interlace);
        EXPECT_STREQ(r.stereo_text, c.stereo);
        EXPECT_STREQ(r.sync_text, c.sync);
    }
}

TEST(DetailedTimingDecode, SyncTypeTexts) {
    OnMachine t(spine_profile());
    // Indexed by bits 4-1 of byte 17. The upper two choose the type; the meaning of the lower two
    // depends on it. They are serrate and green or RGB for the analog types, serrate and sync
    // polarity for digital composite, and vertical and horizontal polarity for the last four.
    const char* const texts[16] = {
        "Analog Composite, On G",
        "Analog Composite, On RGB",
        "Analog Composite, Serrate, On G",
        "Analog Composite, Serrate, On RGB",
        "Bipolar Analog Composite, On G",
        "Bipolar Analog Composite, On RGB",
        "Bipolar Analog Composite, Serrate, On G",
        "Bipolar Analog Composite, Serrate, On RGB",
        "Digital Composite, Comp Sync -",
        "Digital Composite, Comp Sync +",
        "Digital Composite, Serrate, Comp Sync -",
        "Digital Composite, Serrate, Comp Sync +",
        "Digital Seperate, V-, H-",
        "Digital Seperate, V-, H+",
        "Digital Seperate, V+, H-",
        "Digital Seperate, V+, H+",
    };
    for (int i = 0; i < 16; ++i) {
        // The clock byte 1 keeps the descriptor from being all zero. Without it, i = 0 would be
        // taken as an empty descriptor and return 0.
        uint8_t d[18] = {0x01};
        // The shift leaves bit 0 and the stereo and interlace bits clear: i = 9 gives 12h, digital
        // composite with positive sync.
        d[17] = (uint8_t)(i << 1);
        ASSERT_EQ(decode_detailed_timing(d), 1);
        EXPECT_STREQ(detailed_timing.sync_text, texts[i]) << i;
    }
}

TEST(Chromaticity, TenDecimalsOfTheFraction) {
    OnMachine t(spine_profile());
    struct Case {
        uint16_t value;
        const char* text;
    };
    // Ten decimals show value / 1024 exactly, since 1024 is 2 to the tenth, so no rounding takes
    // part: 643 / 1024 is 0.6279296875 with nothing left over.
    const Case cases[] = {
        {0, "N/A"},
        {1, "0.0009765625"},
        {512, "0.5000000000"},
        {643, "0.6279296875"},
        {655, "0.6396484375"},
        {1023, "0.9990234375"},
        {0x0400, "0.0000000000"},  // bits above 9 are not used, and the value is not 0
        {0xFFFF, "0.9990234375"},
    };
    for (const Case& c : cases) {
        uint16_t n = format_chromaticity(c.value);
        // The text is cut from the shared buffer by the returned length, so the test does not rely
        // on a terminating zero there.
        EXPECT_EQ(std::string(out_buf, n), c.text) << c.value;
        EXPECT_EQ(n, strlen(c.text));
    }
}
