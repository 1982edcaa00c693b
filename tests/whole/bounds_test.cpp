// vcprobe --com on programs that make it keep without end: a few bytes of
// machine code each that scroll the screen or write standard output in a
// loop. The run ends at the bound with exit code 3 and a message that
// names it; the screen kept is printed, and the --redirect and --trace
// files hold what the program wrote up to the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "vcprobe_run.h"

namespace {

// A .COM written to a scratch folder under its name, removed afterwards.
struct ComFile {
    std::string dir, path;
    ComFile(const std::string& name, const std::vector<uint8_t>& code) : dir(temp_path(name + "_dir")) {
        mkdir(dir.c_str(), 0755);
        path = dir + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(code.data()), (long)code.size());
    }
    ~ComFile() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

// mov ax,0E0Ah / int 10h / jmp to the start: a teletype line feed for ever.
const std::vector<uint8_t> kScroll = {0xB8, 0x0A, 0x0E, 0xCD, 0x10, 0xEB, 0xF9};

// Fills 2000:0000 with FFFFh line feeds (rep stosb), then writes them as
// one string (INT 10h AH=13h, CX=FFFFh, ES:BP=2000:0000) for ever.
const std::vector<uint8_t> kWriteString = {
    0x8C, 0xC8, 0x05, 0x00, 0x10, 0x8E, 0xC0,  // mov ax,cs / add ax,1000h / mov es,ax
    0x31, 0xFF, 0xB9, 0xFF, 0xFF, 0xB0, 0x0A,  // xor di,di / mov cx,FFFFh / mov al,0Ah
    0xF3, 0xAA,                                // rep stosb
    0xB8, 0x01, 0x13, 0xBB, 0x07, 0x00,        // mov ax,1301h / mov bx,0007h
    0xB9, 0xFF, 0xFF, 0x31, 0xD2, 0x31, 0xED,  // mov cx,FFFFh / xor dx,dx / xor bp,bp
    0xCD, 0x10, 0xEB, 0xEF,                    // int 10h / jmp to the mov ax,1301h
};

// mov ah,40h / mov bx,1 / mov cx,FFFFh / xor dx,dx / int 21h / jmp to the
// start: the program's 64 KB to standard output for ever.
const std::vector<uint8_t> kWriteOutput = {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0xFF,
                                           0xFF, 0x31, 0xD2, 0xCD, 0x21, 0xEB, 0xF2};

struct BoundCase {
    const char* name;  // as typed at the prompt
    const std::vector<uint8_t>* code;
    const char* message;
};

const BoundCase bound_cases[] = {
    {"SCROLL", &kScroll,
     "vcprobe: the program stopped: more than 65536 rows scrolled off the screen at CS:IP 1000:0103\n"},
    {"WSTRING", &kWriteString,
     "vcprobe: the program stopped: more than 65536 rows scrolled off the screen at CS:IP 1000:011D\n"},
};

// The 65536 rows kept and the page are printed, the command line first.
TEST(ComBounds, TheScreensRowsEndTheRunAndArePrinted) {
    for (const BoundCase& c : bound_cases) {
        ComFile com(std::string(c.name) + ".COM", *c.code);
        RunResult r = run_vcprobe({"--render", "plain", "--com", com.path});
        EXPECT_EQ(r.exit_code, 3) << c.name;
        EXPECT_EQ(r.err, c.message) << c.name;
        std::vector<std::string> rows = screen_rows(r.out);
        EXPECT_EQ(rows.size(), 65536u + 25u) << c.name;
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], std::string("C:\\>") + c.name);
    }
}

// The trace goes to its file as the run goes: every call up to the one that
// passed the bound, 23 line feeds down the page and 65536 that scroll.
TEST(ComBounds, TheTraceFileHoldsTheCallsUpToTheBound) {
    ComFile com("SCROLL.COM", kScroll);
    std::string trace = temp_path("scroll_trace");
    RunResult r = run_vcprobe({"--render", "plain", "--trace", trace, "--com", com.path});
    EXPECT_EQ(r.exit_code, 3);
    std::vector<std::string> lines = screen_rows(read_file(trace));
    std::remove(trace.c_str());
    EXPECT_EQ(lines.size(), 23u + 65536u);
    for (const std::string& line : lines)
        if (line.compare(11, 14, "int10 ax=0E0A ") != 0) {  // after the time, "  0.000123 "
            ADD_FAILURE() << line;
            break;
        }
}

// The redirected output goes to its file up to its bound of 16 MB: 256
// writes of FFFFh bytes and 256 bytes of the next, each the program's block
// from its PSP, whose first bytes are the INT 20h at PSP:0000.
TEST(ComBounds, TheRedirectedFileHoldsTheBytesUpToTheBound) {
    ComFile com("WRITEOUT.COM", kWriteOutput);
    std::string out = temp_path("writeout_redirected");
    RunResult r = run_vcprobe({"--render", "plain", "--redirect", out, "--com", com.path});
    std::string bytes = read_file(out);
    std::remove(out.c_str());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.err,
              "vcprobe: the program stopped: more than 16777216 bytes of redirected standard output at CS:IP "
              "1000:010A\n");
    EXPECT_EQ(bytes.size(), 16777216u);
    EXPECT_EQ(bytes.substr(0, 2), "\xCD\x20");
    EXPECT_EQ(bytes.substr(0xFFFF, 2), "\xCD\x20");
    EXPECT_EQ(screen_rows(r.out).at(0), "C:\\>WRITEOUT");
}

}  // namespace
