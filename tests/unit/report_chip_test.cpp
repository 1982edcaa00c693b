// The second section of the status report: model name, the BIOS signature,
// version and date found in the video ROM, bus and memory lines.
#include <cstring>

#include "report/report.h"
#include "report_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Compares the text exactly, trailing blanks included, because the blanks differ from model to
// model and space out whatever follows on the line.
TEST(ChipReport, ModelNamesByIdAndRevisionWithTheirTrailingBlanks) {
    struct Case {
        uint8_t id, rev;
        const char* text;
        bool fifo;
    };
    // For D3h, E3h and F3h the revision picks the name, and the rows sit on both sides of the
    // range limits: D3h revisions 30h and 35h give "MB51 ", while 36h drops to the general
    // "GX46/47 ". The fallback for F3h is "GX41 ", as 14h and 26h show. A new range needs rows at
    // both of its ends and just outside them.
    const Case cases[] = {
        {0x02, 0x00, "ZR10  ", false},
        {0x03, 0x77, "ZR12 ", false},
        {0x04, 0x00, "ZR14 ", false},
        {0x13, 0xFF, "ZR14 ", false},
        {0x23, 0x00, "ZR16  ", false},
        {0x33, 0x00, "ZR17/ZR18/ZR19 ", true},
        {0x43, 0x00, "ZR20  ", true},
        {0x53, 0x00, "ZR22", true},
        {0x63, 0x00, "PN31", false},
        {0x73, 0x00, "GX41", true},
        {0x83, 0x00, "PN33 ", false},
        {0x93, 0x00, "GX43 ", true},
        {0xA3, 0x00, "PN35 ", true},
        {0xC3, 0x00, "GX44 ", true},
        {0xD3, 0x00, "GX46/Kestrel ", true},
        {0xD3, 0x01, "GX47 ", true},
        {0xD3, 0x02, "GX58 ", true},
        {0xD3, 0x03, "GX46/47 ", true},
        {0xD3, 0x10, "GX48 ", true},
        {0xD3, 0x11, "GX46/47 ", true},
        {0xD3, 0x14, "MB51 ", true},
        {0xD3, 0x13, "GX46/47 ", true},
        {0xD3, 0x15, "GX46/47 ", true},
        {0xD3, 0x20, "GX49 ", true},
        {0xD3, 0x21, "GX49 ", true},
        {0xD3, 0x22, "GX46/47 ", true},
        {0xD3, 0x24, "GX49-1", true},
        {0xD3, 0x2F, "GX46/47 ", true},
        {0xD3, 0x30, "MB51 ", true},
        {0xD3, 0x35, "MB51 ", true},
        {0xD3, 0x36, "GX46/47 ", true},
        {0xD3, 0x38, "MB51-1 ", true},
        {0xD3, 0x3A, "MB51-1 ", true},
        {0xD3, 0x3B, "GX46/47 ", true},
        {0xD3, 0x48, "MB52 ", true},
        {0xD3, 0x4B, "MB52 ", true},
        {0xD3, 0x4C, "GX46/47 ", true},
        {0xD3, 0x50, "GX53 ", true},
        {0xD3, 0x53, "GX53 ", true},
        {0xD3, 0x54, "GX46/47 ", true},
        {0xD3, 0x60, "GX46/47 ", true},
        {0xE3, 0x01, "GX55-1 ", true},
        {0xE3, 0x82, "GX57 ", true},
        {0xE3, 0x02, "GX55 ", true},
        {0xE3, 0x00, "GX55 ", true},
        {0xF3, 0x00, "VR61 ", true},
        {0xF3, 0x07, "VR61 ", true},
        {0xF3, 0x08, "VR62 ", true},
        {0xF3, 0x0F, "VR62 ", true},
        {0xF3, 0x10, "VR61D ", true},
        {0xF3, 0x13, "VR61D ", true},
        {0xF3, 0x14, "GX41 ", true},
        {0xF3, 0x17, "GX41 ", true},
        {0xF3, 0x18, "VR62D ", true},
        {0xF3, 0x1B, "VR62D ", true},
        {0xF3, 0x1C, "GX41 ", true},
        {0xF3, 0x1F, "GX41 ", true},
        {0xF3, 0x20, "MB63 ", true},
        {0xF3, 0x25, "MB63 ", true},
        {0xF3, 0x26, "GX41 ", true},
        {0xF3, 0xFF, "GX41 ", true},
        // Ids without a model: "%2X ", no FIFO line.
        {0xB3, 0x00, "B3 ", false},
        {0x05, 0x00, " 5 ", false},
        {0x00, 0x00, " 0 ", false},
        {0xFF, 0x00, "FF ", false},
        {0x12, 0x00, "12 ", false},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.id;
        p.chip_rev = c.rev;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, "Chip Version: "), c.text) << std::hex << (int)c.id << "/" << (int)c.rev;
        // An empty string means that no such label is on the screen, so this checks both that the
        // FIFO text appears and that it stays away.
        EXPECT_EQ(line_from(*m, "FIFO: ") != "", c.fifo) << std::hex << (int)c.id << "/" << (int)c.rev;
    }
}

TEST(ChipReport, BusLinesBelow53hAndWaitStatesOf23h) {
    struct Case {
        uint8_t id, sr0c, sr0e_old, sr0f_old;
        Lines lines;  // the rows between the chip line and the memory line
    };
    // Bit 3 of old-bank 0Eh goes with the "Using" width: 08h gives 16 bit, F7h, which has every
    // other bit set, gives 8 bit. On 23h the wait state follows sequencer 0Ch: 02h reads as 1 and
    // C2h as 2, while 40h without bit 1 stays 0. The rows for 53h and D3h set all bits and still
    // expect no bus lines.
    const Case cases[] = {
        {0x23, 0x00, 0x00, 0x00, {"VRAM bus setting: 8 bit Using: 8 bit", "BIOS bus Width: 8 bit Wait state: 0"}},
        {0x23, 0x40, 0x00, 0x00, {"VRAM bus setting: 8 bit Using: 8 bit", "BIOS bus Width: 8 bit Wait state: 0"}},
        {0x23, 0x02, 0x08, 0x00, {"VRAM bus setting: 8 bit Using: 16 bit", "BIOS bus Width: 8 bit Wait state: 1"}},
        {0x23, 0xC2, 0x00, 0x80, {"VRAM bus setting: 16 bit Using: 8 bit", "BIOS bus Width: 16 bit Wait state: 2"}},
        {0x43, 0x42, 0xF7, 0x7F, {"VRAM bus setting: 8 bit Using: 8 bit", "BIOS bus Width: 8 bit"}},
        {0x52, 0x80, 0x08, 0x80, {"VRAM bus setting: 16 bit Using: 16 bit", "BIOS bus Width: 16 bit"}},
        {0x02, 0x80, 0x08, 0x80, {"VRAM bus setting: 16 bit Using: 16 bit", "BIOS bus Width: 16 bit"}},
        {0x53, 0xFF, 0xFF, 0xFF, {}},
        {0xD3, 0xFF, 0xFF, 0xFF, {}},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.id;
        p.seq[0x0C] = c.sr0c;
        // 0Eh and 0Fh are set in the old bank only, so a report that read them with the new bank
        // selected would show the wrong widths.
        p.seq_old[0x0E] = c.sr0e_old;
        p.seq_old[0x0F] = c.sr0f_old;
        auto m = report_on(p);
        // -1 marks a label that was not found. The assertions below stop the test in that case,
        // before the row numbers serve as loop bounds.
        int chip_row = -1, memory_row = -1;
        // rfind with position 0 matches only at the start of a row, so a label in the middle of a
        // line is not taken for its row.
        for (int r = 0; r < pc::kRows; ++r) {
            if (row_text(*m, r).rfind("Chip Version: ", 0) == 0) chip_row = r;
            if (row_text(*m, r).rfind("Memory Configuration: ", 0) == 0) memory_row = r;
        }
        ASSERT_GE(chip_row, 0);
        ASSERT_GT(memory_row, chip_row);
        // Comparing the whole block of rows also catches an extra or blank line between the two
        // labels, not just a wrong text.
        Lines between;
        for (int r = chip_row + 1; r < memory_row; ++r) between.push_back(row_text(*m, r));
        EXPECT_EQ(between, c.lines) << std::hex << (int)c.id << " " << (int)c.sr0c;
    }
}

TEST(ChipReport, MemoryConfiguration) {
    struct Case {
        uint8_t id, sr0c;
        const char* text;
    };
    // DFh has every bit but 5 set and still means 16 bit on 23h, and 60h against 40h on 63h shows
    // that bit 6 is ignored there. On the others bits 6-5 count as a number from 0 to 3: 9Fh
    // leaves both clear and gives 256K, 7Fh sets both and gives 32 bit.
    const Case cases[] = {
        // One bit (5) on 23h, 43h and 63h.
        {0x23, 0x20, "64 bit interface"},
        {0x23, 0xDF, "16 bit interface"},
        {0x43, 0x00, "16 bit interface"},
        {0x63, 0x60, "64 bit interface"},
        {0x63, 0x40, "16 bit interface"},
        // Two bits (6-5) on every other controller.
        {0xD3, 0x00, "256K Chip"},
        {0xD3, 0x20, "64 bit interface"},
        {0xD3, 0x40, "16 bit interface"},
        {0xD3, 0x60, "32 bit interface"},
        {0x33, 0x9F, "256K Chip"},
        {0x05, 0x7F, "32 bit interface"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.chip_id = c.id;
        p.seq[0x0C] = c.sr0c;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, "Memory Configuration: "), c.text) << std::hex << (int)c.id << " " << (int)c.sr0c;
    }
}

TEST(ChipReport, MemorySizeFromTheBiosTest) {
    struct Case {
        uint8_t code, crtc_1f;
        const char* text;
    };
    // CRTC 1Fh matters for code 5 alone: 00h and 0Eh leave it at 2M, 0Fh and FFh make it 4M,
    // whereas codes 4 and 7 keep their size with 0Fh. Codes 15 and 17 show two question marks, but
    // 0 and everything tested from 19 up show three.
    const Case cases[] = {
        {0, 0x00, "???"},   {1, 0x00, "256K"}, {2, 0x00, "512K"}, {3, 0x00, "768K"}, {4, 0x0F, "1M"},
        {5, 0x00, "2M"},    {5, 0x0E, "2M"},   {5, 0x0F, "4M"},   {5, 0xFF, "4M"},   {6, 0x00, "4M"},
        {7, 0x0F, "5M"},    {8, 0x00, "6M"},   {9, 0x00, "7M"},   {10, 0x00, "8M"},  {11, 0x00, "9M"},
        {12, 0x00, "10M"},  {13, 0x00, "11M"}, {14, 0x00, "12M"}, {15, 0x00, "??"},  {16, 0x00, "14M"},
        {17, 0x00, "??"},   {18, 0x00, "16M"}, {19, 0x00, "???"}, {20, 0x0F, "???"}, {200, 0x00, "???"},
        {255, 0xFF, "???"},
    };
    for (const Case& c : cases) {
        sim::Profile p = report_profile();
        p.memory_code = c.code;
        p.crtc[0x1F] = c.crtc_1f;
        auto m = report_on(p);
        EXPECT_EQ(yellow_after(*m, ", BIOS Test result: "), c.text) << (int)c.code << " " << (int)c.crtc_1f;
    }
}

// A ROM of 00h bytes with the given byte runs in it.
struct RomRun {
    uint16_t at;
    // May contain NULs, provided the string is built with an explicit length.
    std::string bytes;
};
sim::Profile with_rom(const std::vector<RomRun>& runs) {
    sim::Profile p = report_profile();
    p.rom.assign(65536, 0x00);
    // Offsets wrap from FFFFh to 0000h, so one run can cross the segment end. Runs are written in
    // order, and where two overlap the later one wins.
    for (const RomRun& run : runs)
        for (size_t i = 0; i < run.bytes.size(); ++i) p.rom[(uint16_t)(run.at + i)] = (uint8_t)run.bytes[i];
    return p;
}

// The chip line from its label on: model, then version and date when found.
std::string chip_line(const sim::Machine& m) { return line_from(m, "Chip Version: "); }

TEST(ChipReport, SignatureVersionAndDate) {
    const std::string sig = "MERU BIOS";
    struct Case {
        const char* what;
        std::vector<RomRun> rom;
        // The row without its trailing blanks: the blank that ends "GX49 " shows only when a
        // version follows.
        const char* line;
    };
    // The version is the text after the signature up to a NUL, and its last two characters,
    // normally CR LF, become blanks. "AB" therefore vanishes and leaves two blanks before the
    // date, a single "X" is kept, and an empty version puts the date right behind the label. A
    // date is shown only when the signature was found.
    const Case cases[] = {
        {"signature at C000:0000", {{0x0000, sig + " V1.0\r\n"}}, "Chip Version: GX49   BIOS VERSION:  V1.0"},
        {"signature and date",
         {{0x0500, sig + " V3.10.07\r\n"}, {0x0068, "07/15/97"}},
         "Chip Version: GX49   BIOS VERSION:  V3.10.07  07/15/97"},
        {"date without signature", {{0x0068, "07/15/97"}}, "Chip Version: GX49"},
        {"signature cut short", {{0x0500, "MERU BIO V3\r\n"}, {0x0068, "07/15/97"}}, "Chip Version: GX49"},
        {"version of one character", {{0x0500, sig + "X"}}, "Chip Version: GX49   BIOS VERSION: X"},
        {"version of two characters",
         {{0x0500, sig + "AB"}, {0x0010, "01/02/03"}},
         "Chip Version: GX49   BIOS VERSION:   01/02/03"},
        {"empty version", {{0x0500, sig}, {0x0010, "01/02/03"}}, "Chip Version: GX49   BIOS VERSION: 01/02/03"},
        // The comparison wraps at the segment end as 16-bit offsets do.
        {"signature across C000:FFFF",
         {{0xFFFB, "MERU "}, {0x0000, "BIOS V9\r\n"}},
         "Chip Version: GX49   BIOS VERSION:  V9"},
        // The first scan looks 65,535 bytes ahead: C000:FFFE is the last
        // byte it reaches, C000:FFF7 the last place the signature fits whole.
        {"signature ending at C000:FFFF",
         {{0xFFF7, sig}, {0x0000, " V8\r\n"}},
         "Chip Version: GX49   BIOS VERSION:  V8"},
        {"first character at C000:FFFE",
         {{0xFFFE, "ME"}, {0x0000, "RU BIOS V7\r\n"}},
         "Chip Version: GX49   BIOS VERSION:  V7"},
        {"lone first character at C000:FFFF", {{0xFFFF, "M"}, {0x0000, "ERU BIOS V6\r\n"}}, "Chip Version: GX49"},
        // A later scan starts past a candidate that failed and reaches it.
        {"first character at C000:FFFF after a candidate",
         {{0x0100, "M"}, {0xFFFF, "M"}, {0x0000, "ERU BIOS V5\r\n"}},
         "Chip Version: GX49   BIOS VERSION:  V5"},
        {"first of two signatures",
         {{0x0300, sig + " A1\r\n"}, {0x0900, sig + " B2\r\n"}},
         "Chip Version: GX49   BIOS VERSION:  A1"},
        {"near misses before", {{0x0100, "MMERU BIOMERU BIOS V7\r\n"}}, "Chip Version: GX49   BIOS VERSION:  V7"},
    };
    // In the last case the search has to go on directly behind each failed first character.
    // Skipping the text already compared could jump over the M that starts the real signature.
    for (const Case& c : cases) {
        auto m = report_on(with_rom(c.rom));
        EXPECT_EQ(chip_line(*m), c.line) << c.what;
    }
}

TEST(ChipReport, SignatureSearchTriesAtMost4096Candidates) {
    for (int ms : {4095, 4096}) {
        std::string run(ms, 'M');
        // With 4095 leading Ms the signature's own M is candidate 4096 and is still tried; with
        // 4096 it would be number 4097, and the report shows no version.
        auto m = report_on(with_rom({{0x1000, run + "MERU BIOS V2\r\n"}}));
        EXPECT_EQ(chip_line(*m), ms == 4095 ? "Chip Version: GX49   BIOS VERSION:  V2" : "Chip Version: GX49") << ms;
    }
}

// Two first characters and no signature: the search is over after one
// pass over the ROM instead of running round it 2048 times.
TEST(ChipReport, SignatureSearchWithoutSignatureReadsTheRomOnce) {
    sim::Profile p = with_rom({{0x0010, "M"}, {0x8000, "M"}});
    sim::Machine m(p);
    sim::run_program(m, {});
    // The bound is about three times the 65,536 bytes of the ROM. Using up 4096 candidates at two
    // per pass would mean going over some 134 million bytes.
    EXPECT_LT(m.clock.steps, 200000u);
    EXPECT_EQ(line_from(m, "Chip Version: "), "Chip Version: GX49");
}

TEST(ChipReport, VersionTextIsCutToOutBufAndControlCharactersDoNoHarm) {
    // No NUL up to the ROM's end and beyond the wrap: 101 characters.
    std::string long_text(200, 'v');
    // The signature ends at FF08h, which leaves 247 characters up to FFFFh and 200 more from
    // 0000h, far more than the limit.
    auto m = report_on(with_rom({{0xFF00, "MERU BIOS" + long_text.substr(0, 0xFF)}, {0x0000, long_text}}));
    Lines writes = trace_lines(*m, "int10 ax=1301");
    bool saw_101 = false;
    // 0065h is 101, the string length that INT 10h function 13h takes in CX. Looking at the call
    // keeps the check independent of how the screen wraps the long text.
    for (const std::string& w : writes) saw_101 = saw_101 || w.find("cx=0065") != std::string::npos;
    EXPECT_TRUE(saw_101);

    // CR, LF, BS and BEL in the version: the BIOS acts on them, nothing breaks.
    auto c = report_on(with_rom({{0x0500, std::string("MERU BIOS A\bB\x07") + "C\r\nD\r\n"}}));
    // The memory line is printed after the version, so finding it shows that the report went on.
    // In the text above, \x07 and C are separate literals because the hex escape would otherwise
    // take the C as another digit.
    EXPECT_NE(line_from(*c, "Memory Configuration: "), "");
}

TEST(ChipReport, DateSearchBounds) {
    const std::string sig = "MERU BIOS V1\r\n";
    struct Case {
        const char* what;
        std::vector<RomRun> rom;
        const char* date;  // "" when no date is shown
    };
    std::string nine_slashes, ten_slashes;
    // These slashes are four bytes apart, while those of a date are three apart, so each one uses
    // up a try without matching. After nine of them the date's first slash is the tenth and is
    // accepted; after ten it is the eleventh and comes too late.
    for (int i = 0; i < 9; ++i) nine_slashes += "/...";
    ten_slashes = nine_slashes + "/...";
    // A date starts two characters before its first slash, so 00FDh puts that slash at 00FFh, the
    // last place the search begins from. After a slash that fails, the next may be up to 256 bytes
    // on: 0010h to 0110h works, 0111h does not. In "1/2/3" the slashes are only two apart, so the
    // search moves on to 04/05/06.
    const Case cases[] = {
        {"first slash at 00FFh", {{0x00FD, "12/31/99"}}, "12/31/99"},
        {"first slash at 0100h", {{0x00FE, "12/31/99"}}, ""},
        {"second slash 256 bytes on", {{0x0010, "/"}, {0x010E, "12/31/99"}}, "12/31/99"},
        {"second slash 257 bytes on", {{0x0010, "/"}, {0x010F, "12/31/99"}}, ""},
        {"nine slashes first", {{0x0020, nine_slashes + "01/02/03"}}, "01/02/03"},
        {"ten slashes first", {{0x0020, ten_slashes + "01/02/03"}}, ""},
        {"NUL inside", {{0x0040, std::string("12/31/9\0x", 9)}}, "12/31/9"},
        {"two-digit year only", {{0x0040, "1/2/3 and 04/05/06"}}, "04/05/06"},
    };
    for (const Case& c : cases) {
        std::vector<RomRun> rom = c.rom;
        // Without a signature no date would be shown at all. 0800h keeps it clear of the bytes in
        // which the cases place their dates.
        rom.push_back({0x0800, sig});
        auto m = report_on(with_rom(rom));
        // The two blanks stand where the version's CR LF was. With no date behind them they are
        // trailing blanks and do not appear in the line.
        std::string expected = std::string("Chip Version: GX49   BIOS VERSION:  V1") + (*c.date ? "  " : "") + c.date;
        EXPECT_EQ(chip_line(*m), expected) << c.what;
    }
}

}  // namespace
