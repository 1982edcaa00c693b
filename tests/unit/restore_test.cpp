// The clean-up of a run on this PC's board that did not end, on stand-ins:
// this PC's machine over the simulated board's ports (a controller of the
// family, which QEMU has not) and a 1 MB file in place of /dev/mem. The
// program's changes to the family's registers go back, last first, each in
// its bank, with the values from before them; the firmware's stay; the
// tracker never reads a port whose read has a side effect; the vector
// table, the BIOS data area's video bytes and the ROMs go back to their
// start copies. The framebuffer drivers a run is refused under.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/cleanup.h"
#include "host/found_state.h"
#include "linuxpc/linux_pc.h"
#include "sim_fixture.h"

namespace {

constexpr pc::Code kProgram = pc::Code::program;
constexpr pc::Code kFirmware = pc::Code::video_bios;

// The simulated board's ports as the hardware's, every access recorded.
class SimPorts final : public linuxpc::PortIo {
public:
    explicit SimPorts(sim::Machine& m) : m_(m) {}
    uint32_t in(uint16_t port, unsigned bytes) override {
        reads.push_back(port);
        return bytes == 2 ? m_.in16(port) : m_.in8(port);
    }
    void out(uint16_t port, uint32_t value, unsigned bytes) override {
        writes.push_back({port, value});
        if (bytes == 2)
            m_.out16(port, (uint16_t)value);
        else
            m_.out8(port, (uint8_t)value);
    }
    struct Write {
        uint16_t port;
        uint32_t value;
    };
    std::vector<uint16_t> reads;
    std::vector<Write> writes;

private:
    sim::Machine& m_;
};

// A 1 MB file for /dev/mem: a ROM at C0000h and INT 10h pointing into it.
struct MemFile {
    MemFile() {
        char tmpl[] = "/tmp/vcprobe-restore-XXXXXX";
        int fd = mkstemp(tmpl);
        path = tmpl;
        std::vector<char> mb(pc::kAddressSpace);
        mb[0xC0000] = 0x55;
        mb[0xC0001] = (char)0xAA;
        mb[0x40] = 0x00, mb[0x41] = 0x01, mb[0x42] = 0x00, mb[0x43] = (char)0xC0;  // INT 10h at C000:0100
        mb[0x449] = 0x03;                                                          // mode 3
        mb[0x450] = 0x05;                                                          // cursor column of page 0
        if (write(fd, mb.data(), mb.size()) != (ssize_t)mb.size()) std::abort();
        file = fdopen(fd, "r+b");
    }
    ~MemFile() {
        std::fclose(file);
        unlink(path.c_str());
    }
    std::string path;
    std::FILE* file;
};

// This PC's machine over a simulated controller of the family.
struct OverSim {
    explicit OverSim(const sim::Profile& p = spine_profile()) : board(p), ports(board) {}
    sim::Machine board;
    SimPorts ports;
    MemFile mem;
    linuxpc::MemoryMap memory{fileno(mem.file)};
    linuxpc::LinuxPc pc{linuxpc::RunResources{&memory, &ports, {}, {}}};

    uint8_t seq(uint8_t index, pc::Code code = kProgram) {
        pc.out(0x3C4, index, 1, code);
        return (uint8_t)pc.in(0x3C5, 1, code);
    }
    void seq_write(uint8_t index, uint8_t value, pc::Code code = kProgram) {
        pc.out(0x3C4, index, 1, code);
        pc.out(0x3C5, value, 1, code);
    }
    uint8_t gr(uint8_t index, pc::Code code = kProgram) {
        pc.out(0x3CE, index, 1, code);
        return (uint8_t)pc.in(0x3CF, 1, code);
    }
    void gr_write(uint8_t index, uint8_t value, pc::Code code = kProgram) {
        pc.out(0x3CE, index, 1, code);
        pc.out(0x3CF, value, 1, code);
    }
    // Puts back the program's changes; the writes that made it.
    std::vector<SimPorts::Write> put_back() {
        size_t before = ports.writes.size();
        pc.restore.put_back(pc);
        return std::vector<SimPorts::Write>(ports.writes.begin() + (long)before, ports.writes.end());
    }
};

std::string violations(const sim::Machine& m) {
    std::string s;
    for (const std::string& v : m.discipline_violations()) s += v + "; ";
    return s;
}

// The moments a run of the program can be cut at, as the program's own
// code goes: each leaves the board with the rules of a run that ended
// broken, and put back keeps them all.
struct CutCase {
    const char* name;
    void (*run)(OverSim& s);
};

const CutCase cut_cases[] = {
    {"unlocked", [](OverSim& s) { s.seq_write(0x11, (uint8_t)(s.seq(0x11) ^ 0xAE)); }},
    {"unlocked in one word write", [](OverSim& s) { s.pc.out(0x3C4, 0x9211, 2, kProgram); }},
    {"gate open",
     [](OverSim& s) {
         s.seq(0x0B);
         s.seq_write(0x0E, (uint8_t)(s.seq(0x0E) | 0x80));
     }},
    {"shadow select on", [](OverSim& s) { s.gr_write(0x30, (uint8_t)(s.gr(0x30) | 0x40)); }},
    {"old bank left selected", [](OverSim& s) { s.pc.out(0x3C4, 0x000B, 2, kProgram); }},
    {"unlocked, gate open, shadow on, old bank",
     [](OverSim& s) {
         s.seq_write(0x11, 0x92);
         s.seq(0x0B);
         s.seq_write(0x0E, 0x87);
         s.gr_write(0x30, 0x40);
         s.seq_write(0x0B, 0x00);
     }},
    {"written without a read first",
     [](OverSim& s) {
         s.seq_write(0x11, 0x92);
         s.gr_write(0x30, 0x40);
     }},
};

TEST(CleanUpPutBack, EveryMomentOfTheProgramLeavesTheBoardAsARunThatEnded) {
    for (const CutCase& c : cut_cases) {
        OverSim s;
        c.run(s);
        EXPECT_NE(violations(s.board), "") << c.name << ": the moment breaks nothing";
        s.put_back();
        EXPECT_EQ(violations(s.board), "") << c.name;
        EXPECT_EQ(s.board.seq_reg(0x11), 0x3C) << c.name;
        EXPECT_EQ(s.board.graphics_reg(0x30), 0x00) << c.name;
        EXPECT_EQ(s.board.seq_reg(0x0E), 0x05) << c.name;
        EXPECT_TRUE(s.board.new_bank()) << c.name;
    }
}

TEST(CleanUpPutBack, TheLastChangedGoesBackFirst) {
    OverSim s;
    s.seq_write(0x11, 0x92);
    s.seq(0x0B);
    s.seq_write(0x0E, 0x87);
    s.gr_write(0x30, 0x40);
    std::vector<SimPorts::Write> w = s.put_back();
    // Each register as index then data: 30h, then 0Eh in the new bank, then 11h.
    std::vector<std::pair<uint16_t, uint32_t>> got, want = {{0x3CE, 0x30}, {0x3CF, 0x00}, {0x3C4, 0x0B}, {0x3C4, 0x0E},
                                                            {0x3C5, 0x05}, {0x3C4, 0x11}, {0x3C5, 0x3C}};
    for (const SimPorts::Write& x : w) got.push_back({x.port, x.value});
    EXPECT_EQ(got, want);
}

TEST(CleanUpPutBack, ABankedRegisterGoesBackInItsBank) {
    OverSim s;
    s.pc.out(0x3C4, 0x000B, 2, kProgram);  // the old bank
    s.seq_write(0x0D, 0x11);               // old 0Dh
    s.seq(0x0B);                           // the new bank
    s.seq_write(0x0D, 0x22);               // new 0Dh
    s.put_back();
    EXPECT_EQ(violations(s.board), "");
    EXPECT_EQ(s.board.seq_reg(0x0D), 0x4D);  // the new bank's, as found
    s.board.out16(0x3C4, 0x000B);
    s.board.out8(0x3C4, 0x0D);
    EXPECT_EQ(s.board.in8(0x3C5), 0xD0);  // the old bank's, as found
}

// A change in the old bank alone (the firmware's code switched banks, the
// program's wrote the register): put back there, and then the new bank
// selected again, as the run left it.
TEST(CleanUpPutBack, AnOldBankChangeAloneEndsWithTheNewBankSelected) {
    OverSim s;
    s.pc.out(0x3C4, 0x000B, 2, kFirmware);
    s.seq_write(0x0D, 0x11);
    s.seq(0x0B, kFirmware);  // the new bank, as a run leaves it
    ASSERT_EQ(s.pc.restore.changed(), 1u);
    std::vector<SimPorts::Write> writes = s.put_back();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(violations(s.board), "");
    EXPECT_TRUE(s.board.new_bank());
}

// Index and data in one word write are a write of that register.
TEST(CleanUpPutBack, AWordOutToTheIndexPortIsAWriteOfItsRegister) {
    OverSim s;
    uint8_t found = s.seq(0x0D);
    s.pc.out(0x3C4, 0x5A0D, 2, kProgram);  // sequencer 0Dh = 5Ah
    ASSERT_EQ(s.board.seq_reg(0x0D), 0x5A);
    EXPECT_EQ(s.pc.restore.changed(), 1u);
    s.put_back();
    EXPECT_EQ(s.board.seq_reg(0x0D), found);
}

TEST(CleanUpPutBack, TheValueIsTheOneFromBeforeTheProgramsChanges) {
    OverSim s;
    EXPECT_EQ(s.gr(0x30), 0x00);        // the program's first read
    s.gr_write(0x30, 0x40, kFirmware);  // a BIOS call of the program's changes it
    s.gr_write(0x30, 0x41);             // then the program
    s.gr_write(0x31, 0x77, kFirmware);  // the firmware's own change alone
    s.put_back();
    EXPECT_EQ(s.board.graphics_reg(0x30), 0x00);
    EXPECT_EQ(s.board.graphics_reg(0x31), 0x77);
    EXPECT_EQ(s.pc.restore.changed(), 0u);
}

TEST(CleanUpPutBack, APlainSequencer0BhGetsItsValueBack) {
    sim::Profile p = spine_profile();
    p.seq_0b_plain = true;
    p.chip_id = 0x4A;
    OverSim s(p);
    EXPECT_EQ(s.seq(0x0B), 0x4A);
    s.pc.out(0x3C4, 0x000B, 2, kProgram);  // the old bank, were it the family's
    s.put_back();
    EXPECT_EQ(violations(s.board), "");
    EXPECT_EQ(s.board.seq_reg(0x0B), 0x4A);
}

TEST(CleanUpPutBack, NoReadOfAPortWhoseReadsCount) {
    OverSim s;
    s.seq_write(0x11, 0x92);
    s.seq(0x0B);
    s.seq_write(0x0E, 0x87);
    s.gr_write(0x30, 0x40);
    s.seq_write(0x16, 0x12);
    s.gr_write(0x5E, 0x33);
    s.ports.reads.clear();
    s.put_back();
    for (uint16_t port : s.ports.reads) {
        EXPECT_FALSE(port == 0x3C0 || port == 0x3C1 || port == 0x3DA) << std::hex << port;
        EXPECT_FALSE(port >= 0x3C6 && port <= 0x3C9) << std::hex << port;
    }
    EXPECT_EQ(s.board.graphics_reg(0x5E), 0x5E);
    EXPECT_EQ(violations(s.board), "");
}

TEST(CleanUpPutBack, StandardRegistersAreTheModeSetsAndAnIndexAloneWritesNothing) {
    OverSim s;
    s.seq(0x0B);
    s.gr(0x30);
    EXPECT_FALSE(s.pc.restore.wrote_vga());
    s.seq_write(0x02, 0x04);  // the map mask: the mode set's
    s.gr_write(0x05, 0x00);
    EXPECT_TRUE(s.pc.restore.wrote_vga());
    EXPECT_EQ(s.pc.restore.changed(), 0u);
    OverSim t;
    t.pc.out(0x3C8, 0x00, 1, kProgram);  // the DAC's write index
    EXPECT_TRUE(t.pc.restore.wrote_vga());
}

TEST(CleanUpPutBack, PastItsDeadlineTheCleanUpStops) {
    OverSim s;
    s.seq_write(0x11, 0x92);
    s.pc.restore.arm(std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
    EXPECT_THROW(s.put_back(), pc::MachineStop);
}

TEST(CleanUpStartCopies, VectorsVideoBytesAndRomsGoBack) {
    OverSim s;
    s.pc.write8(0x40, 0x34);  // INT 10h hooked
    s.pc.write8(0x43, 0x10);
    s.pc.write8(0x449, 0x13);    // the mode byte
    s.pc.write8(0x450, 0x00);    // the cursor
    s.pc.write8(0x46C, 0x99);    // the tick count: not a video byte
    s.pc.write8(0xC0000, 0xCC);  // the ROM's copy
    s.pc.write8(0xF0000, 0xCC);  // the system BIOS's
    ASSERT_TRUE(s.pc.restore_start_copies());
    EXPECT_EQ(s.pc.read8(0x40), 0x00);
    EXPECT_EQ(s.pc.read8(0x43), 0xC0);
    EXPECT_EQ(s.pc.run().console.video_mode(), 0x03);
    EXPECT_EQ(s.pc.read8(0x450), 0x05);
    EXPECT_EQ(s.pc.read8(0xC0000), 0x55);
    EXPECT_EQ(s.pc.read8(0xF0000), 0x00);
    // What the run wrote never reached the file.
    std::fseek(s.mem.file, 0xC0000, SEEK_SET);
    EXPECT_EQ(std::fgetc(s.mem.file), 0x55);
}

// When the ROMs cannot be mapped again, the BIOS the mode set would run
// is the run's: the mode is not set again, and the clean-up says so.
TEST(CleanUpStartCopies, NoModeSetOverTheRunsRoms) {
    sim::Machine board(spine_profile());
    SimPorts ports(board);
    MemFile mem;
    int fd = dup(fileno(mem.file));
    linuxpc::MemoryMap memory(fd);
    linuxpc::LinuxPc pc(linuxpc::RunResources{&memory, &ports, {}, {}});
    close(fd);  // the map's descriptor gone: C0000h-FFFFFh cannot be mapped again
    host::CleanUpPlan plan;
    plan.set_mode = true;
    plan.start_mode = 0x03;
    plan.call_budget = 1000;
    std::string said = host::clean_up(pc, plan);
    EXPECT_NE(said.find("the ROMs could not be mapped again"), std::string::npos) << said;
    EXPECT_NE(said.find("mode 03h not set again over the run's ROMs"), std::string::npos) << said;
    EXPECT_EQ(said.find("set again;"), std::string::npos) << said;
}

}  // namespace

namespace {

// A /proc/fb and a platform driver folder, as a kernel with each driver shows them.
struct FbCase {
    const char* proc_fb;
    const char* bound_device;  // an entry in the simple-framebuffer driver's folder, or null
    const char* driver;
};

const FbCase fb_cases[] = {
    {"0 VESA VGA\n", nullptr, "vesafb"},
    {"0 EFI VGA\n", nullptr, "efifb"},
    {"0 simpledrmdrmfb\n", nullptr, "simpledrm"},
    {"0 simple\n", nullptr, "simplefb"},
    {"", "simple-framebuffer.0", "simpledrm"},
    {"0 bochs-drmdrmfb\n", nullptr, ""},  // a driver on the PCI function: the driver check's
    {"", "bind", ""},
    {"", nullptr, ""},
};

TEST(FoundState, FramebufferDriversOnTheBoard) {
    for (const FbCase& c : fb_cases) {
        char tmpl[] = "/tmp/vcprobe-fb-XXXXXX";
        std::string dir = mkdtemp(tmpl);
        std::ofstream(dir + "/fb") << c.proc_fb;
        mkdir((dir + "/driver").c_str(), 0755);
        if (c.bound_device) std::ofstream(dir + "/driver/" + c.bound_device) << "";
        EXPECT_EQ(host::framebuffer_driver(dir + "/fb", dir + "/driver"), c.driver) << c.proc_fb;
        std::system(("rm -rf " + dir).c_str());
    }
    EXPECT_EQ(host::framebuffer_driver("/nonexistent/fb", "/nonexistent/driver"), "");
}

}  // namespace
