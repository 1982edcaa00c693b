// The vcprobe front end: host options, their errors, the three renderings
// of the screen, redirected output, the trace, and where VCPROBE's own
// arguments begin. VCPROBE's texts below are its usage texts and messages
// as the program defines them.
#include <dirent.h>
#include <pty.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "usage_texts.h"
#include "vcprobe_run.h"

namespace {

const std::string kData = std::string(TEST_DATA_DIR) + "/host/";

const std::string kRuler = "    0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
const std::string kRule(51, '-');

// The rows below the DOS prompt line, trailing empty rows left out.
std::vector<std::string> below_prompt(const std::string& out) {
    std::vector<std::string> rows = screen_rows(out);
    if (!rows.empty()) rows.erase(rows.begin());
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

// A scratch file that is removed afterwards.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& name, const std::string& bytes = "") : path(temp_path(name)) {
        if (!bytes.empty()) std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

// Two EDID blocks: block 0 has the header, bytes equal to their offset, and
// announces one extension; block 1 holds 255 minus the offset.
std::string two_block_edid() {
    std::string b(256, '\0');
    const unsigned char header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 128; ++i) b[i] = (char)(i < 8 ? header[i] : i);
    b[0x7E] = 0x01;
    for (int i = 0; i < 128; ++i) b[128 + i] = (char)(255 - i);
    return b;
}

// The dump row of offsets row*16.. of an EDID block, as "%1X0  " and "%02x " make it.
std::string dump_row(const std::string& block, int row) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%X0  ", row);
    std::string s = buf;
    for (int c = 0; c < 16; ++c) {
        std::snprintf(buf, sizeof buf, "%02x ", (unsigned char)block[row * 16 + c]);
        s += buf;
    }
    s.pop_back();  // the trailing blank is trimmed
    return s;
}

// What -de shows for the two-block EDID: the mode is set again (clearing the
// screen), then the DDC level line, both blocks and the total.
std::vector<std::string> two_block_dump() {
    std::string edid = two_block_edid();
    std::vector<std::string> rows = {"", "This monitor is DDC2 monitor."};
    for (int b = 0; b < 2; ++b) {
        rows.push_back("EDID BLOCK " + std::to_string(b) + ":");
        rows.push_back("");
        rows.push_back(kRuler);
        rows.push_back(kRule);
        for (int r = 0; r < 8; ++r) rows.push_back(dump_row(edid.substr(128 * b, 128), r));
        rows.push_back(kRule);
        if (b == 0) rows.push_back("");
    }
    rows.push_back("Total 2 EDID block.");
    return rows;
}

// ---- options that answer without a run ----------------------------------------------

TEST(HostInfo, HelpNamesEveryHostOption) {
    RunResult r = run_vcprobe({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    for (const char* opt : {"--adapter", "--edid", "--no-monitor", "--redirect", "--screenshot", "--render", "--trace",
                            "--list-adapters", "--help", "--version", "plain", "ansi", "cells"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(HostInfo, VersionIsOneLine) {
    RunResult r = run_vcprobe({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("vcprobe [0-9]+\\.[0-9]+[^\n ]*\n"))) << r.out;
}

TEST(HostInfo, ListAdaptersNamesEveryBuiltInWithItsDescription) {
    RunResult r = run_vcprobe({"--list-adapters"});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> names;
    for (const std::string& line : screen_rows(r.out)) {
        size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << line;
        EXPECT_LT(blank + 1, line.size()) << "no description: " << line;
        names.push_back(line.substr(0, blank));
    }
    // One line for each adapters/*.json, by its file name.
    std::vector<std::string> files;
    std::string dir = std::string(TEST_DATA_DIR) + "/../../adapters";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string f = e->d_name;
            if (f.size() > 5 && f.compare(f.size() - 5, 5, ".json") == 0) files.push_back(f.substr(0, f.size() - 5));
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, files);
    EXPECT_NE(std::find(names.begin(), names.end(), "default"), names.end());
}

// ---- bad options and files --------------------------------------------------------

struct BadCase {
    std::vector<std::string> args;
    std::vector<std::string> named;  // what the message must name
};

TEST(HostErrors, BadOptionsAndFilesExitTwoWithOneLineNamingThem) {
    TempFile short_edid("short.bin", std::string(127, 'x'));
    TempFile good_edid("good.bin", two_block_edid());
    const std::string bad = kData + "bad_field.json";
    const BadCase cases[] = {
        {{"--adapter"}, {"--adapter"}},
        {{"--adapter="}, {"--adapter"}},
        {{"--adapter", "no-such-adapter"}, {"no-such-adapter"}},
        {{"--adapter", bad}, {bad, "field \"seq.0G\"", "not a hexadecimal index"}},
        {{"--adapter=" + bad, "-f"}, {bad, "seq.0G"}},
        {{"--render", "fancy"}, {"--render", "fancy"}},
        {{"--render"}, {"--render"}},
        {{"--bogus"}, {"--bogus"}},
        {{"--bogus=1", "-f"}, {"--bogus"}},
        {{"--help=yes"}, {"--help"}},
        {{"--no-monitor=1"}, {"--no-monitor"}},
        {{"--adapter", kData}, {kData}},  // a folder
        {{"--edid", "/nonexistent/monitor.bin"}, {"/nonexistent/monitor.bin"}},
        {{"--edid", kData}, {kData}},
        {{"--edid", short_edid.path}, {short_edid.path}},
        {{"--edid", good_edid.path, "--no-monitor"}, {"--edid", "--no-monitor"}},
        {{"--redirect", "/nonexistent/dir/out.txt"}, {"/nonexistent/dir/out.txt"}},
        {{"--trace", "/nonexistent/dir/trace.txt"}, {"/nonexistent/dir/trace.txt"}},
    };
    for (const BadCase& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        RunResult r = run_vcprobe(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.rfind("vcprobe: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        for (const std::string& n : c.named) EXPECT_NE(r.err.find(n), std::string::npos) << r.err;
    }
}

// ---- where VCPROBE's arguments begin --------------------------------------------------

struct SplitCase {
    std::vector<std::string> args;
    const char* command_line;  // as the DOS prompt line shows VCPROBE's arguments
    const std::vector<std::string>* usage;
};

TEST(HostArguments, DoubleDashAndTheFirstOtherArgumentStartVcprobesOwn) {
    const SplitCase cases[] = {
        {{"--render", "plain", "x"}, "C:\\>VCPROBE x", &kShortUsage},
        {{"--render=plain", "--adapter=default", "-Help"}, "C:\\>VCPROBE -Help", &kLongUsage},
        {{"--", "-Help"}, "C:\\>VCPROBE -Help", &kLongUsage},
        {{"--", "--help"}, "C:\\>VCPROBE --help", &kShortUsage},  // VCPROBE's own, which it does not know
        {{"--", "--", "x"}, "C:\\>VCPROBE -- x", &kShortUsage},   // only the first -- is vcprobe's
        {{"x", "--version"}, "C:\\>VCPROBE x --version", &kShortUsage},
        {{"-Help", "--render", "cells"}, "C:\\>VCPROBE -Help --render cells", &kLongUsage},
        {{"-h"}, "C:\\>VCPROBE -h", &kShortUsage},
    };
    for (const SplitCase& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        RunResult r = run_vcprobe(c.args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> rows = screen_rows(r.out);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], c.command_line);
        EXPECT_EQ(below_prompt(r.out), *c.usage);
    }
}

// ---- rendering -----------------------------------------------------------------------

TEST(HostRender, CellsShowEightyCharactersAndEightyAttributesPerRow) {
    RunResult r = run_vcprobe({"--render", "cells", "--", "x"});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> lines = screen_rows(r.out);
    ASSERT_EQ(lines.size(), 50u);  // 25 rows, nothing scrolled off
    std::string grey = "A|";
    for (int c = 0; c < 80; ++c) grey += "07";
    for (size_t i = 0; i < lines.size(); i += 2) {
        ASSERT_EQ(lines[i].substr(0, 2), "T|");
        ASSERT_EQ(lines[i].size(), 82u);
        EXPECT_EQ(lines[i + 1], grey);
    }
    for (size_t row = 1; row < 25; ++row) {
        std::string want = row - 1 < kShortUsage.size() ? kShortUsage[row - 1] : "";
        EXPECT_EQ(lines[2 * row], "T|" + want + std::string(80 - want.size(), ' ')) << "row " << row;
    }
}

TEST(HostRender, CellsMarkHighlightedValuesWithAttributeZeroE) {
    TempFile edid("edid.bin", two_block_edid());
    RunResult r = run_vcprobe({"--edid", edid.path, "--render", "cells", "-de"});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> lines = screen_rows(r.out);
    std::vector<std::string> want = two_block_dump();
    ASSERT_EQ(lines.size(), 2 * want.size());  // the rows that scrolled off come first
    std::string first = want[6];               // 00  00 ff ff ...
    EXPECT_EQ(lines[12], "T|" + first + std::string(80 - first.size(), ' '));
    std::string attrs = "A|";
    for (int c = 0; c < 80; ++c) attrs += (c >= 4 && c < 52) ? "0E" : "07";
    EXPECT_EQ(lines[13], attrs);
}

TEST(HostRender, PlainShowsScrolledRowsThenThePage) {
    TempFile edid("edid.bin", two_block_edid());
    RunResult r = run_vcprobe({"--edid", edid.path, "--render", "plain", "-de"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(screen_rows(r.out), two_block_dump());
}

TEST(HostRender, AnsiPaintsValuesBrightYellowUnlessNoColorIsSet) {
    TempFile edid("edid.bin", two_block_edid());
    unsetenv("NO_COLOR");
    RunResult ansi = run_vcprobe({"--edid", edid.path, "--render", "ansi", "-de"});
    std::vector<std::string> rows = screen_rows(ansi.out);
    ASSERT_GT(rows.size(), 6u);
    EXPECT_EQ(rows[1], "This monitor is DDC2 monitor.");
    EXPECT_EQ(rows[6], "00  \x1b[1;33m00 ff ff ff ff ff ff 00 08 09 0a 0b 0c 0d 0e 0f\x1b[0m");

    RunResult plain = run_vcprobe({"--edid", edid.path, "--render", "plain", "-de"});
    setenv("NO_COLOR", "1", 1);
    RunResult no_color = run_vcprobe({"--edid", edid.path, "--render", "ansi", "-de"});
    unsetenv("NO_COLOR");
    EXPECT_EQ(no_color.out, plain.out);
}

// NO_COLOR turns the colour off only when it is set to something: set to
// an empty string it leaves the ansi rendering as it is.
TEST(HostRender, EmptyNoColorLeavesColourOn) {
    TempFile edid("edid.bin", two_block_edid());
    unsetenv("NO_COLOR");
    RunResult coloured = run_vcprobe({"--edid", edid.path, "--render", "ansi", "-de"});
    setenv("NO_COLOR", "", 1);
    RunResult empty = run_vcprobe({"--edid", edid.path, "--render", "ansi", "-de"});
    unsetenv("NO_COLOR");
    EXPECT_NE(coloured.out.find("\x1b[1;33m"), std::string::npos);
    EXPECT_EQ(empty.out, coloured.out);
}

TEST(HostRender, PlainIsTheDefaultWhenStdoutIsNoTerminal) {
    RunResult plain = run_vcprobe({"--render", "plain", "--", "-Help"});
    RunResult deflt = run_vcprobe({"-Help"});
    EXPECT_EQ(deflt.out, plain.out);
    EXPECT_EQ(deflt.out.find('\x1b'), std::string::npos);
}

// Runs vcprobe with its standard output on a pseudo-terminal; false when
// this machine has none to give.
bool run_on_terminal(const std::vector<std::string>& args, std::string& out) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, STDOUT_FILENO);
        close(master);
        close(slave);
        exec_vcprobe(args);
    }
    close(slave);
    out.clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);  // EIO once vcprobe is gone
    close(master);
    waitpid(pid, nullptr, 0);
    return true;
}

TEST(HostRender, AnsiIsTheDefaultOnATerminal) {
    std::string coloured, uncoloured;
    unsetenv("NO_COLOR");
    if (!run_on_terminal({}, coloured)) GTEST_SKIP() << "no pseudo-terminal";
    setenv("NO_COLOR", "1", 1);
    ASSERT_TRUE(run_on_terminal({}, uncoloured));
    unsetenv("NO_COLOR");
    EXPECT_NE(coloured.find("Current Mode: \x1b[1;33m3, TEXT, 80X25-16, Non-Interlaced\x1b[0m"), std::string::npos);
    EXPECT_NE(uncoloured.find("Current Mode: 3, TEXT, 80X25-16, Non-Interlaced"), std::string::npos);
    EXPECT_EQ(uncoloured.find('\x1b'), std::string::npos);
}

// ---- the run's side files -------------------------------------------------------------

TEST(HostRedirect, FileReceivesStandardOutputWithCrLf) {
    TempFile out("redirect.txt");
    RunResult r = run_vcprobe({"--redirect", out.path, "-Help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(out.path), crlf_text(kLongUsage));
    // Nothing of it reaches the screen.
    EXPECT_EQ(below_prompt(r.out), std::vector<std::string>{});
}

TEST(HostRedirect, ValuesStillGoToTheScreen) {
    TempFile edid("edid.bin", two_block_edid());
    TempFile out("redirect.txt");
    RunResult r = run_vcprobe({"--edid", edid.path, "--redirect", out.path, "-de"});
    EXPECT_EQ(r.exit_code, 0);
    std::string file = read_file(out.path);
    EXPECT_EQ(file.rfind("\r\nThis monitor is DDC2 monitor.\r\nEDID BLOCK 0:\r\n\r\n" + kRuler + "\r\n" + kRule +
                             "\r\n00  \r\n10  ",
                         0),
              0u)
        << file;
    EXPECT_EQ(file.find("ff"), std::string::npos);
    EXPECT_NE(r.out.find("00 ff ff ff ff ff ff 00"), std::string::npos);
}

TEST(HostTrace, EveryAccessIsOneLine) {
    TempFile trace("trace.txt");
    RunResult r = run_vcprobe({"--trace", trace.path, "x"});
    EXPECT_EQ(r.exit_code, 0);
    std::vector<std::string> lines = screen_rows(read_file(trace.path));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_FALSE(line.empty());
    // The start-up reads the identification through the sequencer index port.
    EXPECT_NE(lines[0].find("3C4"), std::string::npos) << lines[0];
    EXPECT_EQ(below_prompt(r.out), kShortUsage);
}

// A usage text touches no clock port, so ports that were open at the start
// are still open at the end: the run reports it but keeps VCPROBE's exit code.
TEST(HostDiscipline, ViolationsGoToStderrAfterTheRun) {
    RunResult r = run_vcprobe({"--adapter", kData + "pll_never_unlocks.json"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("DRAM Clock: "), std::string::npos) << r.out;
    ASSERT_FALSE(r.err.empty());
    for (const std::string& line : screen_rows(r.err)) EXPECT_EQ(line.rfind("vcprobe: discipline: ", 0), 0u) << line;
    EXPECT_NE(r.err.find("sequencer 16h read while locked"), std::string::npos) << r.err;

    RunResult clean = run_vcprobe({"x"});
    EXPECT_EQ(clean.err, "");
}

// ---- the monitor ------------------------------------------------------------------------

TEST(HostMonitor, EdidAndNoMonitorReplaceTheAdaptersMonitor) {
    TempFile edid("edid.bin", two_block_edid());
    const std::string no_ddc = kData + "no_ddc.json";
    // Without DDC the message follows the prompt line; with DDC the mode is
    // set again first, which clears the screen.
    struct Case {
        std::vector<std::string> args;
        size_t row;
        std::string text;
    } cases[] = {
        {{"--adapter", no_ddc, "-d"}, 2, "Your monitor is not a DDC monitor!"},
        {{"--adapter", no_ddc, "--edid", edid.path, "-dv"}, 1, "This monitor is DDC2 monitor."},
        {{"--no-monitor", "-d"}, 1, "This monitor is DDC2 monitor.Read EDID block 0 failed !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RunResult r = run_vcprobe(c.args);
        EXPECT_EQ(r.exit_code, 0);
        std::vector<std::string> rows = screen_rows(r.out);
        ASSERT_GT(rows.size(), c.row);
        EXPECT_EQ(rows[c.row], c.text);
    }
}

// The monitor --edid attaches answers every block of its file, whatever
// blocks the adapter's own monitor failed to read.
TEST(HostMonitor, EdidMakesEveryBlockReadable) {
    TempFile edid("edid.bin", two_block_edid());
    const std::string failing = kData + "edid_unreadable.json";
    RunResult own = run_vcprobe({"--adapter", failing, "-d"});
    std::vector<std::string> rows = screen_rows(own.out);
    ASSERT_GT(rows.size(), 1u);
    EXPECT_EQ(rows[1], "This monitor is DDC2 monitor.Read EDID block 0 failed !");

    RunResult r = run_vcprobe({"--adapter", failing, "--edid", edid.path, "--render", "plain", "-de"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(screen_rows(r.out), two_block_dump());
}

}  // namespace
