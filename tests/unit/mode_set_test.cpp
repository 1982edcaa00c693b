// Which runs may set the video mode, as --hardware asks before touching a
// console on the board: only the embedded VCPROBE.COM is asked, through
// its own option table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/com_run.h"
#include "host/embedded.h"
#include "host/hardware.h"

namespace {

struct ModeSetCase {
    std::vector<std::string> args;
    bool sets_mode;
};

// VCPROBE's arguments, as its option walk takes them.
const ModeSetCase kVcprobeCases[] = {
    {{}, false},                                                        // the status report
    {{"-f"}, false},                                                    // the register dump
    {{"-F"}, false},      {{"-d"}, true},                               // DDC
    {{"-De"}, true},      {{"-m"}, true},                               // the mode listing
    {{"-Ms"}, true},      {{"-Help"}, false},                           // the usage texts
    {{"-h"}, false},      {{"-?"}, false},    {{"-f", "-d"}, false},    // the first argument picks the action
    {{"-d", "-f"}, true}, {{"x"}, true},                                // an argument the table does not know
    {{"x", "-f"}, true},  {{"/f"}, true},     {{"-f x", "-d"}, false},  // the command tail split as DOS hands it over
    {{"x -d"}, true},
};

TEST(ModeSet, EmbeddedVcprobeAnswersFromItsOptionTable) {
    if (host::embedded_com_count == 0) GTEST_SKIP() << "built without the DOS programs";
    host::ComProgram vcprobe = host::load_com("VCPROBE.COM");
    for (const ModeSetCase& c : kVcprobeCases) {
        std::string line;
        for (const std::string& a : c.args) line += " [" + a + "]";
        EXPECT_EQ(host::sets_video_mode(vcprobe, c.args), c.sets_mode) << line;
    }
}

// Only the embedded bytes are VCPROBE: a name means nothing.
TEST(ModeSet, AnyOtherProgramSetsTheMode) {
    if (host::embedded_com_count == 0) GTEST_SKIP() << "built without the DOS programs";
    host::ComProgram vcprobe = host::load_com("VCPROBE.COM");
    host::ComProgram changed = vcprobe;
    changed.image.back() ^= 0x01;
    host::ComProgram shorter = vcprobe;
    shorter.image.pop_back();
    host::ComProgram renamed = vcprobe;
    renamed.name = "OTHER";
    const std::vector<std::string> dump = {"-f"};
    EXPECT_TRUE(host::sets_video_mode(changed, dump));
    EXPECT_TRUE(host::sets_video_mode(shorter, dump));
    EXPECT_TRUE(host::sets_video_mode(host::load_com("VCSNAP.COM"), dump));
    EXPECT_TRUE(host::sets_video_mode(host::load_com("VCSNAP.COM"), {}));
    EXPECT_FALSE(host::sets_video_mode(renamed, dump));
}

}  // namespace
