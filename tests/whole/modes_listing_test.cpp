// vcprobe -m on the built-in adapters: the header and the footer, the
// listing of a BIOS that writes its own rate lists, and a listing longer
// than the screen. Every run must end with exit code 0 and nothing on
// stderr (the front end reports broken access rules there).
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "usage_texts.h"
#include "vcprobe_run.h"

namespace {

const std::string kHeader = "Supported Extended Mode and Refresh rates (* default)";
const std::string kDashes = "--------------------------------------------------------------------------";
const std::vector<std::string> kFooter = {
    kDashes,
    "a-80X30   b-80X43    c-80X60     d-132X25    e-132X30   f-132X43  g-132X60",
    "A-320X200 B-512X480  C-640X400   D-640X480   E-768X1024",
    "F-800X600 G-1024X768 H-1280X1024 I-1600X1200",
};

std::string at_40(std::string left, const std::string& right) {
    left.resize(40, ' ');
    return left + right;
}

// The transcript rows, trailing blanks and trailing empty rows removed.
std::vector<std::string> rows_of(const RunResult& r) {
    std::vector<std::string> rows = screen_rows(r.out);
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// The rows from the header to the end: the header, the dashes, the entries, the footer.
std::vector<std::string> from_header(const std::vector<std::string>& rows) {
    size_t i = 0;
    while (i < rows.size() && rows[i] != kHeader) ++i;
    return std::vector<std::string>(rows.begin() + (long)i, rows.end());
}

}  // namespace

TEST(ModeListingProgram, HeaderAndFooterOnTheDefaultAdapter) {
    for (const char* option : {"-m", "-ms", "-md", "-mc", "-mr", "-MS", "-Mr"}) {
        SCOPED_TRACE(option);
        RunResult r = run_vcprobe({"--render", "plain", "--", option});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> rows = rows_of(r);
        ASSERT_GE(rows.size(), 3u + kFooter.size());
        EXPECT_EQ(rows[0], "");  // the mode set cleared the prompt
        EXPECT_EQ(rows[1], kHeader);
        EXPECT_EQ(rows[2], kDashes);
        EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()), kFooter);
        // Between them only mode lines: a mode number of 50h-7Fh, its letter and depth.
        for (size_t i = 3; i + 4 < rows.size(); ++i) {
            if (rows[i].empty()) continue;
            EXPECT_GE(rows[i].substr(0, 2), "50") << rows[i];
            EXPECT_LE(rows[i].substr(0, 2), "7F") << rows[i];
            EXPECT_EQ(rows[i][4], '-') << rows[i];
        }
    }
}

TEST(ModeListingProgram, UnknownSubOptionEndsInTheShortUsage) {
    RunResult r = run_vcprobe({"--render", "plain", "--", "-mz"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> rows = rows_of(r);
    EXPECT_EQ(rows, kShortUsage);
}

// The D3h rev 10h adapter's BIOS writes each mode's codes itself; mode 66h
// is known to it but can be neither set nor asked for a default.
TEST(ModeListingProgram, BiosWrittenRateLists) {
    const std::vector<std::string> by_mode = {
        kHeader,
        kDashes,
        at_40("53 d-16   70*", "63 H-16   87i*"),
        at_40("5C C-256  70*85", "6C D-TURE 60*72 75"),
        at_40("5D D-256  60*72 75 85", "70 B-32K  60 72 75 85 100 120 140"),
        at_40("5E F-256  56 60 72*75 85", "72 D-32K  60 72 75*85"),
        at_40("5F G-16   87i*60 70 75", "7E A-32K  70 140 200*"),
        "62 G-256  87i60 70*72 75",
        kFooter[0],
        kFooter[1],
        kFooter[2],
        kFooter[3],
    };
    const std::vector<std::string> by_resolution = {
        kHeader,
        kDashes,
        at_40("53 d-16   70*", "72 D-32K  60 72 75*85"),
        at_40("7E A-32K  70 140 200*", "5E F-256  56 60 72*75 85"),
        at_40("70 B-32K  60 72 75 85 100 120 140", "5F G-16   87i*60 70 75"),
        at_40("5C C-256  70*85", "62 G-256  87i60 70*72 75"),
        at_40("5D D-256  60*72 75 85", "63 H-16   87i*"),
        "6C D-TURE 60*72 75",
        kFooter[0],
        kFooter[1],
        kFooter[2],
        kFooter[3],
    };
    struct Case {
        const char* option;
        const std::vector<std::string>* rows;
    };
    for (Case c : {Case{"-m", &by_mode}, Case{"-ms", &by_mode}, Case{"-md", &by_mode}, Case{"-mr", &by_resolution}}) {
        SCOPED_TRACE(c.option);
        RunResult r = run_vcprobe({"--adapter", test_adapter("modes-d3-rev10"), "--render", "plain", "--", c.option});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> rows = rows_of(r);
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0], "");
        EXPECT_EQ(from_header(rows), *c.rows);
    }
}

// 45 defined modes (and 67h-69h, which the listing leaves out) need 23 rows
// in the first column, one more than the screen has below the header: the
// screen scrolls, every mode is listed once and nothing is written off it.
TEST(ModeListingProgram, ListingLongerThanTheScreen) {
    for (const char* option : {"-m", "-ms", "-mc", "-mr"}) {
        SCOPED_TRACE(option);
        RunResult r = run_vcprobe({"--adapter", test_adapter("modes-many"), "--render", "plain", "--", option});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> rows = from_header(rows_of(r));
        ASSERT_EQ(rows.size(), 2u + 23u + 4u);
        EXPECT_EQ(rows[1], kDashes);
        std::multiset<std::string> modes;
        for (size_t i = 2; i < 2 + 23; ++i) {
            modes.insert(rows[i].substr(0, 2));
            if (rows[i].size() > 40) modes.insert(rows[i].substr(40, 2));
        }
        std::multiset<std::string> expected;
        for (int mode = 0x50; mode <= 0x7F; ++mode) {
            if (mode >= 0x67 && mode <= 0x69) continue;
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", mode);
            expected.insert(hex);
        }
        EXPECT_EQ(modes, expected);
        EXPECT_EQ(std::vector<std::string>(rows.end() - 4, rows.end()), kFooter);
    }
}
