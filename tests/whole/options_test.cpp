// The option walk on a whole run: which action each argument list starts,
// seen in the standard output that VCPROBE writes (redirected, CR LF).
#include <gtest/gtest.h>

#include "vcprobe_run.h"

namespace {

// Standard output of one run on the default adapter.
std::string stdout_of(const std::vector<std::string>& vcprobe_args) {
    std::string path = temp_path("options.txt");
    // Arguments before "--" are the host's own options; those after it go to VCPROBE, so a list
    // such as {"-d"} is passed on untouched.
    std::vector<std::string> args = {"--redirect", path, "--render", "plain", "--"};
    args.insert(args.end(), vcprobe_args.begin(), vcprobe_args.end());
    RunResult r = run_vcprobe(args);
    // EXPECT rather than ASSERT: ASSERT cannot be used in a function that returns a value, and
    // going on lets the file still be read and removed.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    std::string out = read_file(path);
    std::remove(path.c_str());
    return out;
}

// compare clamps the length to what s holds, so output shorter than the prefix gives false rather
// than an exception.
bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

const std::string dump_header = "3_ 3_ 3_ 3_ 3_ 3_ 3_ 46 ";
const std::string ddc_level = "\r\nThis monitor is DDC2 monitor.";
// Built from ddc_level, so it must stay below it. The block dump follows the level line, and only
// this longer prefix tells -de from plain -d.
const std::string block_dump = ddc_level + "\r\nEDID BLOCK 0:\r\n";
const std::string modes_header = "\r\nSupported Extended Mode and Refresh rates (";
const std::string long_usage =
    "\r\n USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]\r\n\r\n        -?         Display this message.\r\n        "
    "-f";
// Also a prefix of long_usage, so the start alone cannot tell the two usages apart; the short
// usage test checks the end of the output too.
const std::string short_first = "\r\n USAGE: VCPROBE [-?] [-f[>fname]] [-d] [-m[c][r]]\r\n";
const std::string short_end = "\r\n        -mr        display supported extended mode by resolution.\r\n";

}  // namespace

TEST(OptionWalk, FirstMatchingArgumentDecides) {
    struct Case {
        std::vector<std::string> args;
        std::string begins;
    };
    // Unmatched arguments are skipped ("x", "-F" dumps), then the first match wins: "-d", "-m"
    // gives the level line, "-m", "-d" the modes. Trailing letters are ignored in "-fx" and
    // "-Helpful". The option letters match in either case.
    const Case cases[] = {
        {{"-f"}, dump_header},         {{"-F"}, dump_header},     {{"-fx"}, dump_header},
        {{"x", "-F"}, dump_header},    {{"-d"}, ddc_level},       {{"-D"}, ddc_level},
        {{"x", "-d"}, ddc_level},      {{"-d", "-m"}, ddc_level}, {{"-de"}, block_dump},
        {{"-DE"}, block_dump},         {{"-dez"}, block_dump},    {{"-De"}, block_dump},
        {{"-m"}, modes_header},        {{"-M"}, modes_header},    {{"y", "-Mr"}, modes_header},
        {{"-m", "-d"}, modes_header},  {{"-Help"}, long_usage},   {{"-Helpful", "-f"}, long_usage},
        {{"-x", "-Help"}, long_usage},
    };
    for (const Case& c : cases) {
        std::string out = stdout_of(c.args);
        // The message reads args[0], so each case needs at least one argument.
        EXPECT_TRUE(starts_with(out, c.begins)) << c.args[0] << (c.args.size() > 1 ? " " + c.args[1] : "") << ":\n"
                                                << out.substr(0, 200);
    }
}

TEST(OptionWalk, ArgumentsThatNameNothingGiveTheShortUsage) {
    // "-help" and "-HELP" belong here because only the exact spelling "-Help" starts the long
    // usage.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"x"}, {"/?"}, {"-x"}, {"-help"}, {"-HELP"}, {"-H"}, {"-h"}, {"-?"}, {"a", "b", "c"}}) {
        std::string out = stdout_of(args);
        EXPECT_TRUE(starts_with(out, short_first)) << args[0];
        EXPECT_GE(out.size(), short_end.size());
        EXPECT_EQ(out.substr(out.size() - short_end.size()), short_end) << args[0];
        EXPECT_EQ(out.find("-dv"), std::string::npos) << args[0];
    }
}

// -dv hands over the letter after it: NUL when the argument ends, x after -dvx.
TEST(OptionWalk, DdcGetsTheThirdAndFourthCharacters) {
    const std::string tail = " -- This function has not been implemented .\r\n";
    // The NUL is added as a one-character string because inside a literal it would end the text
    // there.
    EXPECT_EQ(stdout_of({"-dv"}), ddc_level + "\r\nVCPROBE -dv" + std::string(1, '\0') + tail);
    EXPECT_EQ(stdout_of({"-dvx"}), ddc_level + "\r\nVCPROBE -dvx" + tail);
    // The "-dv" printed is lower case even for -DV; only the last letter comes from the argument.
    EXPECT_EQ(stdout_of({"-DVx"}), ddc_level + "\r\nVCPROBE -dvx" + tail);
    EXPECT_EQ(stdout_of({"-dx"}), ddc_level);  // a letter that names nothing: only the level line
}
