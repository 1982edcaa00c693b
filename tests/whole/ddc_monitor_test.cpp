// -d, -de and -dv through vcprobe: monitors attached with --edid, the
// EDID test files, the DDC adapters, --no-monitor and unusable EDID files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "vcprobe_run.h"

namespace {

// Runs vcprobe with the DDC options against EDID images and adapters, and compares exit code,
// error text and screen rows with what is expected. Output passes through text_rows, which drops
// the empty tail; a test then compares the whole list or finds a title with row_of and checks rows
// at fixed offsets from it. The tests share only this path prefix, and each starts its own vcprobe
// run. EDID images built by a test go through write_temp, and the test deletes them once the run
// has returned.
const std::string kEdid = std::string(TEST_DATA_DIR) + "/edid/";

// Puts right at column 40: a left part of 26 characters gets 14 spaces. left must not be longer
// than 40, because the unsigned subtraction would wrap to a huge count.
std::string at40(const std::string& left, const std::string& right) {
    return left + std::string(40 - left.size(), ' ') + right;
}

// Index of the first row equal to text at or after from, or -1.
int row_of(const std::vector<std::string>& rows, const std::string& text, size_t from = 0) {
    // The whole row must match, not a part of it. A from beyond the end skips the loop and gives
    // -1.
    for (size_t i = from; i < rows.size(); ++i)
        if (rows[i] == text) return (int)i;
    return -1;
}

// The screen rows without the empty rows below the last text.
std::vector<std::string> text_rows(const std::string& out) {
    // Only trailing rows go. Empty rows at the top or in the middle stay, so expected lists have
    // to include them.
    std::vector<std::string> rows = screen_rows(out);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string write_temp(const std::string& name, const std::string& bytes) {
    std::string path = temp_path(name);
    // The temporary stream is closed at the end of this statement, so the data is written out
    // before the caller hands the path to vcprobe. Binary mode and the string's own length keep
    // zero bytes intact.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

TEST(DdcMonitor, ReportOfA1998Crt) {
    RunResult r = run_vcprobe({"--edid", kEdid + "monitors/crt17-1998.bin", "--", "-d"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // As wide as "Video Input Features: ", so the sync rows line up under "Analog".
    const std::string sync = "                      ";
    // Rows are compared letter by letter, spelling and spacing included. Chromaticities are
    // 1024ths, so ten decimals show them exactly: 643/1024 is 0.6279296875. A 01h 01h slot gives
    // (1 + 31) * 8 = 256 pixels and 1 + 60 = 61 Hz. In the text descriptors the tag FFh reads as
    // blanking 255, and "7", "N", "8" (37h, 4Eh, 38h) give Ver Active 3 * 256 + 55 = 823 and Ver
    // Blanking 8 * 256 + 78 = 2126.
    std::vector<std::string> want = {
        "",
        "This monitor is DDC2 monitor.",
        "Manufacture: QZX   Product code: 6005",
        "S/N: 74565   DATE: Apl, 1998   EDID Version: 1.1",
        "Video Input Features: Analog, 0.700V/0.300V (1.000 Vp-p)",
        sync + "Sync on Green",
        sync + "Composite Sync",
        sync + "Seperate Sync",
        "Max Image Size: 24H X 32W (cm)   Display Transfer Characteristic(gamma): 120",
        "Feature support (DPMS): RGB Color, Stand-by, Suspend, Active Off",
        "RGB phosphor or Filter Chromaticity:",
        "Red   X: 0.6279296875    Red   Y: 0.3320312500",
        "Green X: 0.2822265625    Green Y: 0.5937500000",
        "Blie  X: 0.1503906250    Blue  Y: 0.0693359375",
        "White X: 0.2812500000    White Y: 0.2968750000",
        "Established Timings:",
        " 720X400-70Hz   640X480-60Hz   640X480-72Hz   640X480-75Hz",
        " 800X600-60Hz   800X600-72Hz   800X600-75Hz   1024X768-60Hz",
        " 1024X768-70Hz  1024X768-75Hz  1280X1024-75Hz",
        "Standard Timings:",
        "Timing 0: H Active Pixels 1024 Image Aspect Ratio 4:3 Refresh Rate 85",
        "Timing 1: H Active Pixels 800 Image Aspect Ratio 4:3 Refresh Rate 85",
        "Timing 2: H Active Pixels 640 Image Aspect Ratio 4:3 Refresh Rate 85",
        "Timing 3: H Active Pixels 1280 Image Aspect Ratio 5:4 Refresh Rate 60",
        "Timing 4: H Active Pixels 1152 Image Aspect Ratio 4:3 Refresh Rate 75",
        // The slots the monitor leaves unused hold 01h 01h, which is listed.
        "Timing 5: H Active Pixels 256 Image Aspect Ratio 1:1 Refresh Rate 61",
        "Timing 6: H Active Pixels 256 Image Aspect Ratio 1:1 Refresh Rate 61",
        "Timing 7: H Active Pixels 256 Image Aspect Ratio 1:1 Refresh Rate 61",
        "Detailed Timing Description:",
        "Timing 0: Pixel Clock: 94MHz Interlace: None",
        "          Image Size: 320W X 240H(mm) Display: Normal (No stereo)",
        "          Input: Digital Seperate, V+, H+",
        at40("          Hor Active: 1024", "  Ver Active:  768"),
        at40("          Hor Blanking: 352", "  Ver Blanking: 40"),
        at40("          Hor Sync Offset: 48", "  Ver Sync. Offset: 1"),
        at40("          Hor Sync Pulse Width: 96", "  Ver Sync Pulse Width: 3"),
        at40("          Hor Border(one side): 0", "  Ver Border(one side): 0"),
        // The serial number text "7N8012345", decoded as a timing.
        "Timing 1: Pixel Clock: 0MHz Interlace: None",
        "          Image Size: 52W X 2613H(mm) Display: Stereo, R",
        "          Input: Analog Composite, On G",
        at40("          Hor Active: 0", "  Ver Active:  823"),
        at40("          Hor Blanking: 255", "  Ver Blanking: 2126"),
        at40("          Hor Sync Offset: 48", "  Ver Sync. Offset: 3"),
        at40("          Hor Sync Pulse Width: 817", "  Ver Sync Pulse Width: 50"),
        at40("          Hor Border(one side): 32", "  Ver Border(one side): 32"),
        // The range limits 50-120 Hz, 30-70 kHz, 110 MHz.
        "Timing 2: Pixel Clock: 0MHz Interlace: None",
        "          Image Size: 544W X 32H(mm) Display: Stereo, R",
        "          Input: Analog Composite, On G",
        at40("          Hor Active: 0", "  Ver Active:  306"),
        at40("          Hor Blanking: 253", "  Ver Blanking: 3704"),
        at40("          Hor Sync Offset: 70", "  Ver Sync. Offset: 32"),
        at40("          Hor Sync Pulse Width: 11", "  Ver Sync Pulse Width: 32"),
        at40("          Hor Border(one side): 32", "  Ver Border(one side): 32"),
        // The monitor name "QZX 1775S".
        "Timing 3: Pixel Clock: 0MHz Interlace: None",
        "          Image Size: 53W X 2643H(mm) Display: Stereo, R",
        "          Input: Analog Composite, On G",
        at40("          Hor Active: 0", "  Ver Active:  1361"),
        at40("          Hor Blanking: 252", "  Ver Blanking: 2138"),
        at40("          Hor Sync Offset: 32", "  Ver Sync. Offset: 19"),
        at40("          Hor Sync Pulse Width: 817", "  Ver Sync Pulse Width: 55"),
        at40("          Hor Border(one side): 32", "  Ver Border(one side): 32"),
    };
    EXPECT_EQ(text_rows(r.out), want);
}

TEST(DdcMonitor, DumpOfBlockZeroAndItsExtension) {
    RunResult r = run_vcprobe({"--edid", kEdid + "edge/ext-1.bin", "--", "-de"});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> rows = text_rows(r.out);
    int b0 = row_of(rows, "EDID BLOCK 0:");
    // Stops here on -1, since the offsets below would otherwise index from a row that was not
    // found.
    ASSERT_GE(b0, 0);
    EXPECT_EQ(rows[b0 + 2], "    0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
    EXPECT_EQ(rows[b0 + 3], "---------------------------------------------------");
    EXPECT_EQ(rows[b0 + 4], "00  00 ff ff ff ff ff ff 00 2f 11 01 01 00 00 00 00");
    // Rows +4 to +11 are the eight data rows of 16 bytes, 128 in all, so the closing rule is at
    // +12.
    EXPECT_EQ(rows[b0 + 12], "---------------------------------------------------");
    int b1 = row_of(rows, "EDID BLOCK 1:");
    ASSERT_EQ(b1, b0 + 14);
    // A CTA-861 header, then a 1920 x 1080 timing at 148.5 MHz.
    EXPECT_EQ(rows[b1 + 4], "00  02 03 04 00 02 3a 80 18 71 38 2d 40 58 2c 45 00");
    // The timing starts at offset 04h of the row above, where 02 3a is 3A02h = 14850 units of 10
    // kHz. Its 18 bytes end here at 15h, with 1e.
    EXPECT_EQ(rows[b1 + 5], "10  e0 0e 11 00 00 1e 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(rows.back(), "Total 2 EDID block.");
}

TEST(DdcMonitor, ExtensionBlockThatFailsToRead) {
    RunResult r = run_vcprobe({"--adapter", kEdid + "edge/ext-3-block2-fails.json", "--", "-de"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> rows = text_rows(r.out);
    int b1 = row_of(rows, "EDID BLOCK 1:");
    int failed = row_of(rows, "Read EDID block 2 failed !");
    int b3 = row_of(rows, "EDID BLOCK 3:");
    ASSERT_GE(b1, 0);
    // The message directly follows block 1's closing rule at +12 and fills a single row, so block
    // 3's title still comes 14 rows after block 1's.
    EXPECT_EQ(failed, b1 + 13);
    EXPECT_EQ(b3, failed + 1);
    EXPECT_EQ(row_of(rows, "EDID BLOCK 2:"), -1);
    // The total counts the block that could not be read, and the failure leaves the exit code at
    // 0.
    EXPECT_EQ(rows.back(), "Total 4 EDID block.");

    // The same file through --edid: every block reads.
    r = run_vcprobe({"--edid", kEdid + "edge/ext-3.bin", "--", "-de"});
    rows = text_rows(r.out);
    // Shows that the missing block 2 above comes from the adapter's failing read and not from the
    // EDID data.
    EXPECT_GE(row_of(rows, "EDID BLOCK 2:"), 0);
    EXPECT_EQ(rows.back(), "Total 4 EDID block.");
}

TEST(DdcMonitor, LargestEdidFile) {
    // 256 blocks: block 0 announces 255 extensions.
    std::string bytes(256 * 128, '\0');
    // The extension count is a single byte, so 255 extensions plus block 0 is the most an EDID can
    // announce.
    bytes[0x7E] = (char)0xFF;
    // Each extension starts with its own number, so a dump of the wrong block would show: block
    // 255 must begin with ff.
    for (int b = 1; b < 256; ++b) bytes[b * 128] = (char)b;
    std::string path = write_temp("edid256.bin", bytes);
    RunResult r = run_vcprobe({"--edid", path, "--", "-de"});
    // Deleted before the checks, because a failing ASSERT leaves the test at once.
    std::remove(path.c_str());
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> rows = text_rows(r.out);
    int last = row_of(rows, "EDID BLOCK 255:");
    ASSERT_GE(last, 0);
    EXPECT_EQ(rows[last + 4], "00  ff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(rows.back(), "Total 256 EDID block.");
}

TEST(DdcMonitor, NoMonitorAnswers) {
    for (const char* arg : {"-d", "-de"}) {
        RunResult r = run_vcprobe({"--no-monitor", "--", arg});
        EXPECT_EQ(r.exit_code, 0);
        // The monitor kind is printed before block 0 is read and without a line end, so the
        // failure message shares its row.
        EXPECT_EQ(text_rows(r.out),
                  (std::vector<std::string>{"", "This monitor is DDC2 monitor.Read EDID block 0 failed !"}))
            << arg;
    }
}

TEST(DdcMonitor, AdaptersWithoutUsableDdc) {
    for (const char* adapter : {"no-ddc-bios", "ddc-no-monitor"})
        for (const char* arg : {"-d", "-de", "-dv", "-DE"}) {
            RunResult r = run_vcprobe({"--adapter", adapter, "--", arg});
            EXPECT_EQ(r.exit_code, 0);
            // The command line is echoed with the option as typed, so -DE stays in capitals though
            // it gets the same answer as -de.
            std::vector<std::string> want = {std::string("C:\\>VCPROBE ") + arg, "",
                                             "Your monitor is not a DDC monitor!"};
            EXPECT_EQ(text_rows(r.out), want) << adapter << " " << arg;
        }
}

TEST(DdcMonitor, Ddc1Monitor) {
    RunResult r = run_vcprobe({"--adapter", "ddc1-monitor", "--", "-d"});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> rows = text_rows(r.out);
    // Guards the indexes up to 3 below; the rest of the report is not compared.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[1], "This monitor is DDC1 monitor.");
    EXPECT_EQ(rows[2], "Manufacture: MVQ   Product code: 5270");
    EXPECT_EQ(rows[3], "S/N: 12345   DATE: Jun, 1996   EDID Version: 1.0");
}

TEST(DdcMonitor, EdidFilesThatCannotBeUsed) {
    struct Bad {
        const char* name;
        size_t bytes;
    };
    // A usable size is a multiple of 128 from 1 to 256 blocks. These are no block at all, one byte
    // short, one byte over, and whole blocks but one too many.
    const Bad bad[] = {{"empty.bin", 0}, {"short.bin", 127}, {"odd.bin", 129}, {"too-many.bin", 257 * 128}};
    for (const Bad& b : bad) {
        std::string path = write_temp(b.name, std::string(b.bytes, '\0'));
        RunResult r = run_vcprobe({"--edid", path, "--", "-d"});
        std::remove(path.c_str());
        EXPECT_EQ(r.exit_code, 2) << b.name;
        EXPECT_NE(r.err.find(path), std::string::npos) << b.name << ": " << r.err;
        // The file is rejected before anything reaches the screen, unlike a monitor that does not
        // answer, which is reported there with exit code 0.
        EXPECT_EQ(r.out, "") << b.name;
    }
    // Only the name is made, no file, so this covers a path that cannot be opened.
    std::string missing = temp_path("no-such-edid.bin");
    RunResult r = run_vcprobe({"--edid", missing, "--", "-d"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
}
