// vcprobe -f as a fresh process: the dump in a redirected file, byte for
// byte with CR LF line ends, on the adapters whose every register holds a
// value of its own; the layout every built-in adapter gets; the dump on the
// console when standard output is not redirected.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../unit/dump_expect.h"
#include "vcprobe_run.h"

namespace {

const std::string kAdapters = std::string(TEST_DATA_DIR) + "/../../adapters/";

const char* const kPortClockHeader =
    "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /-- 43_ --\\ /----- 3X5 (Shadow) -----\\ MODE";
const char* const kSeqClockHeader = "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 /-- 03_ --\\ /3C5old\\ /----- 3X5 (Shadow) -----\\ MODE";

struct DumpRun {
    RunResult run;
    std::string file;  // what VCPROBE wrote to its standard output
};

DumpRun dump_to_file(const std::string& adapter, const std::string& option = "-f") {
    std::string path = temp_path("dump.txt");
    DumpRun d;
    d.run = run_vcprobe({"--adapter", adapter, "--redirect", path, "--render", "plain", option});
    d.file = read_file(path);
    std::remove(path.c_str());
    return d;
}

// A hexadecimal byte field of an adapter file, or the default adapter's.
unsigned adapter_byte(const std::string& name, const char* field) {
    for (const std::string& file : {name, std::string("default")}) {
        std::ifstream in(kAdapters + file + ".json");
        nlohmann::json j = nlohmann::json::parse(in);
        if (j.contains(field)) return (unsigned)std::stoul(j[field].get<std::string>(), nullptr, 16);
    }
    ADD_FAILURE() << "no " << field << " for " << name;
    return 0;
}

std::vector<std::string> builtin_adapters() {
    std::vector<std::string> names;
    DIR* dir = opendir(kAdapters.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) names.push_back(n.substr(0, n.size() - 5));
    }
    closedir(dir);
    return names;
}

}  // namespace

TEST(RegisterDumpProgram, DistinctAdaptersDumpEveryRegisterWhereItBelongs) {
    struct Case {
        const char* adapter;
        uint8_t chip_id, chip_rev, misc;
        bool seq_clock;
    };
    const Case cases[] = {
        {"dump-distinct", 0xD3, 0x20, 0x63, false},
        {"dump-mono", 0xD3, 0x20, 0x62, false},
        {"dump-distinct-f3", 0xF3, 0x00, 0x63, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adapter);
        dump_expect::Fixture f = dump_expect::distinct_fixture();
        f.chip_id = c.chip_id;
        f.chip_rev = c.chip_rev;
        f.misc = c.misc;
        DumpRun d = dump_to_file(test_adapter(c.adapter));
        EXPECT_EQ(d.run.exit_code, 0);
        EXPECT_EQ(d.run.err, "");  // no discipline complaint either
        std::string want = c.seq_clock ? dump_expect::seq_clock_dump(f) : dump_expect::port_clock_dump(f);
        EXPECT_EQ(d.file, dump_expect::crlf(want));
        // Nothing goes to the screen through the highlighted value output:
        // the screen holds only the command line.
        std::vector<std::string> rows = screen_rows(d.run.out);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], "C:\\>VCPROBE -f");
        for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r].find_first_not_of(' '), std::string::npos) << r;
    }
}

// F3h, and D3h revision 00h or 50h and above, get the sequencer-clock
// layout; every other built-in adapter the port-clock one. The dump keeps
// the access discipline on all of them.
TEST(RegisterDumpProgram, EveryBuiltInAdapterGetsItsLayout) {
    std::vector<std::string> names = builtin_adapters();
    ASSERT_FALSE(names.empty());
    int seq_clock_seen = 0, port_clock_seen = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        unsigned id = adapter_byte(name, "chip_id"), rev = adapter_byte(name, "chip_rev");
        bool seq_clock = id == 0xF3 || (id == 0xD3 && (rev == 0x00 || rev >= 0x50));
        (seq_clock ? seq_clock_seen : port_clock_seen)++;
        DumpRun d = dump_to_file(name);
        EXPECT_EQ(d.run.exit_code, 0);
        EXPECT_EQ(d.run.err, "");
        std::string first = d.file.substr(0, d.file.find("\r\n"));
        EXPECT_EQ(first, seq_clock ? kSeqClockHeader : kPortClockHeader);
        // Both layouts end with a grid row of the last sixteen indexes.
        ASSERT_GE(d.file.size(), 54u);
        EXPECT_EQ(d.file.substr(d.file.size() - 54, 5), "\r\n0F-");
        EXPECT_EQ(d.file.substr(d.file.size() - 2), "\r\n");
    }
    EXPECT_GT(seq_clock_seen, 0);
    EXPECT_GT(port_clock_seen, 0);
}

// Without redirection the dump scrolls by on the console; its last lines
// are the grid's last rows.
TEST(RegisterDumpProgram, DumpOnTheConsole) {
    RunResult r = run_vcprobe({"--adapter", test_adapter("dump-distinct"), "--render", "plain", "-F"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> rows = screen_rows(r.out);
    ASSERT_GT(rows.size(), 25u);
    EXPECT_EQ(rows[0], "C:\\>VCPROBE -F");
    EXPECT_EQ(rows[1], kPortClockHeader);
    // CRTC E0h-FFh: index XOR A5h.
    std::vector<std::string> want = {"0E-45 44 47 46 41 40 43 42 4D 4C 4F 4E 49 48 4B 4A",
                                     "0F-55 54 57 56 51 50 53 52 5D 5C 5F 5E 59 58 5B 5A"};
    auto end = std::find(rows.begin() + 1, rows.end(), want[1]);
    ASSERT_NE(end, rows.end());
    EXPECT_EQ(*(end - 1), want[0]);
}

// On a VGA outside the family whose sequencer 0Bh is a plain register (a
// Cirrus's VCLK0 numerator, 4Ah), every action leaves 0Bh as it found it:
// the old-bank select's 00h is put back before each new-bank read. The
// dump's 0B column, read right after that write, shows 00h, as such a PC
// shows it.
TEST(PlainSequencer0Bh, EveryActionLeavesItAsFound) {
    const std::string adapter = test_adapter("plain-0b-4a");
    for (const char* option : {"", "-f", "-d", "-de", "-dv", "-m", "-ms", "-md", "-mc", "-mr", "-?", "-Help", "x"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {"--adapter", adapter, "--"};
        if (*option) args.push_back(option);
        RunResult r = run_vcprobe(args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "");  // no discipline complaint: 0Bh still 4Ah
    }
    DumpRun d = dump_to_file(adapter);
    std::vector<std::string> lines = screen_rows(d.file);
    auto header = std::find(lines.begin(), lines.end(),
                            "00.01.02.03.04.08.09.0B.0C.D0.D1.E0.E1.0F.10.11.12.13.14.15.80.81.82.83.84.85\r");
    ASSERT_NE(header, lines.end());
    EXPECT_EQ(header[1].substr(0, 24), "03 00 03 00 02 00 00 00 ") << header[1];
}
