// vcprobe --com: the DOS programs themselves on the simulated PC, and the
// refusals and failures of a run of a .COM file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vcprobe_run.h"

namespace {

// A .COM file of the given bytes in the test's temporary folder.
std::string com_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = temp_path(name);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return path;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostCom, BuiltInProgramsRunAsTypedAtThePrompt) {
    RunResult r = run_vcprobe({"--com", "VCPROBE.COM", "--", "-?"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> rows = screen_rows(r.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "C:\\>VCPROBE -?");
    EXPECT_EQ(r.out, run_vcprobe({"-?"}).out);
    RunResult snap = run_vcprobe({"--com", "VCSNAP.COM", "--redirect", temp_path("snap.json")});
    EXPECT_EQ(snap.exit_code, 0) << snap.err;
    EXPECT_EQ(screen_rows(snap.out)[0], "C:\\>VCSNAP");
    std::string json = read_file(temp_path("snap.json"));
    std::remove(temp_path("snap.json").c_str());
    EXPECT_TRUE(has(json, "\"description\": \"captured by VCSNAP")) << json.substr(0, 200);
}

// The DOS program's exit code is vcprobe's; a file is shown by its name.
TEST(HostCom, FileRunsWithItsOwnExitCode) {
    std::string path = com_file("EXIT5.COM", {0xB8, 0x05, 0x4C, 0xCD, 0x21});  // mov ax,4C05h; int 21h
    RunResult r = run_vcprobe({"--com", path, "--", "a", "b"});
    std::remove(path.c_str());
    EXPECT_EQ(r.exit_code, 5) << r.err;
    // The name upper-cased without its extension (temp_path puts a prefix
    // before it), the arguments as they are.
    std::string typed = screen_rows(r.out).at(0);
    EXPECT_EQ(typed.rfind("C:\\>VCPROBE_TEST_", 0), 0u) << typed;
    EXPECT_TRUE(has(typed, "_EXIT5 a b")) << typed;
}

// Refused before the run, with exit code 2 and a message naming the value.
TEST(HostCom, UnusableProgramsAreRefusedBeforeTheRun) {
    std::string big = com_file("BIG.COM", std::vector<uint8_t>(65281, 0x90));
    std::string largest = com_file("LARGEST.COM", std::vector<uint8_t>(65280, 0x90));
    struct Case {
        std::string value;
        std::string message;
    };
    const Case cases[] = {
        {"/nonexistent/X.COM", "--com /nonexistent/X.COM: cannot be read"},
        {"/tmp", "--com /tmp: not a regular file"},
        {"/dev/null", "--com /dev/null: not a regular file"},
        {big, ": more than the 65280 bytes a .COM can be"},
        {"OTHER.COM", "--com OTHER.COM: not VCPROBE.COM or VCSNAP.COM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RunResult r = run_vcprobe({"--com", c.value});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(has(r.err, c.message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A FIFO is refused at once, without waiting for a writer.
    std::string fifo = temp_path("FIFO.COM");
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunResult f = run_vcprobe({"--com", fifo});
    std::remove(fifo.c_str());
    EXPECT_EQ(f.exit_code, 2);
    EXPECT_TRUE(has(f.err, "--com " + fifo + ": not a regular file")) << f.err;
    // 65,280 bytes still fit: NOPs to the end of the segment, where IP
    // wraps to the INT 20h at PSP:0000.
    RunResult r = run_vcprobe({"--com", largest});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::remove(big.c_str());
    std::remove(largest.c_str());
}

// A run that stops on a call the PC does not serve: exit code 3, the call
// and CS:IP named, the screen printed all the same.
TEST(HostCom, UnservedCallEndsTheRunWithExitThree) {
    // mov ah,40h; mov bx,1; mov cx,2; mov dx,0113h; int 21h; mov ah,30h; int 21h; "ok"
    std::string path = com_file("VER.COM", {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x02, 0x00, 0xBA, 0x11, 0x01, 0xCD,
                                            0x21, 0xB4, 0x30, 0xCD, 0x21, 'o', 'k'});
    RunResult r = run_vcprobe({"--com", path});
    std::remove(path.c_str());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_TRUE(has(r.err, "INT 21h AH=30h, not served, at CS:IP 1000:010F")) << r.err;
    EXPECT_EQ(screen_rows(r.out).at(1), "ok");
}

}  // namespace
