// This PC's machine for --hardware at the edges of what a program and the
// BIOS do, on stand-ins only (linuxpc_stand.h): a device's second function, the
// tick count a program writes and the one it reads through the CPU across
// a wait, waits of more than 65,535 microseconds and past the one-second
// cap, and a mode set that keeps video memory.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cpu/cpu.h"
#include "linuxpc/linux_pc.h"
#include "linuxpc_stand.h"

namespace {

// A configuration space that holds vendor:device and the class code.
std::vector<uint8_t> config_of(uint16_t vendor, uint16_t device, uint32_t class_code) {
    std::vector<uint8_t> config(64);
    config[0] = (uint8_t)vendor, config[1] = (uint8_t)(vendor >> 8);
    config[2] = (uint8_t)device, config[3] = (uint8_t)(device >> 8);
    config[0x09] = (uint8_t)class_code, config[0x0A] = (uint8_t)(class_code >> 8);
    config[0x0B] = (uint8_t)(class_code >> 16);
    return config;
}

uint32_t tick_count(linuxpc::LinuxPc& pc) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < 4; ++i) count |= (uint32_t)pc.read8(0x46C + i) << (8 * i);
    return count;
}

// BIOS ticks in a time: 1193182 / 65536 a second.
double ticks_in(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count() * 1193182.0 / 65536.0;
}

// Mechanism #1 addresses a function by bits 8-10 of CF8h: function 1 of a
// device (a VGA beside an audio function 0) answers its own configuration
// space, and a write to it reaches it, not function 0.
TEST(LinuxPcEdges, ConfigurationCyclesReachEachFunctionOfADevice) {
    Stand s;
    s.function("0000:00:02.0", config_of(0x1234, 0x2222, 0x040300));  // audio
    s.function("0000:00:02.1", config_of(0x1234, 0x1111, 0x030000));  // VGA
    PcOnStand t(s);
    linuxpc::LinuxPc& pc = t.pc;
    pc.out(0xCF8, 0x80001000, 4, pc::Code::video_bios);  // bus 0, device 2, function 0, register 0
    EXPECT_EQ(pc.in(0xCFC, 4, pc::Code::video_bios), 0x22221234u);
    pc.out(0xCF8, 0x80001100, 4, pc::Code::video_bios);  // function 1
    EXPECT_EQ(pc.in(0xCFC, 4, pc::Code::video_bios), 0x11111234u);
    pc.out(0xCF8, 0x80001108, 4, pc::Code::video_bios);
    EXPECT_EQ(pc.in(0xCFC, 4, pc::Code::video_bios) >> 8, 0x030000u);
    pc.out(0xCF8, 0x80001104, 4, pc::Code::video_bios);  // function 1's command register: parity error response
    pc.out(0xCFC, 0x0040, 2, pc::Code::video_bios);
    EXPECT_EQ(pc.in(0xCFC, 2, pc::Code::video_bios), 0x0040u);
    pc.out(0xCF8, 0x80001004, 4, pc::Code::video_bios);
    EXPECT_EQ(pc.in(0xCFC, 2, pc::Code::video_bios), 0x0000u);  // function 0's untouched
}

// A count the program writes at 0040:006Ch stands, as it does under the
// BIOS, whose timer interrupt counts on from it: read back at once it is
// what was written, and it follows the clock from there.
TEST(LinuxPcEdges, ATickCountTheProgramWritesIsKept) {
    Stand s;
    PcOnStand t(s);
    const uint8_t written[4] = {0x00, 0x00, 0x12, 0x00};  // 120000h ticks: 6 h 33 min past midnight
    for (uint32_t i = 0; i < 4; ++i) t.pc.write8(0x46C + i, written[i]);
    auto after_write = std::chrono::steady_clock::now();
    EXPECT_LE(tick_count(t.pc) - 0x120000u, 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // two ticks of 54.9 ms, or more
    uint32_t later = tick_count(t.pc);
    auto after_read = std::chrono::steady_clock::now();
    EXPECT_GE(later, 0x120002u);
    EXPECT_LE(later, 0x120000u + (uint32_t)ticks_in(after_read - after_write) + 1);
}

// The tick count lives in the first page, which the machine keeps and
// updates from the clock when it is read: the CPU must read it through
// the machine, never as plain memory. A program that reads it, waits
// 131,072 microseconds (INT 15h AH=86h, CX:DX = 2:0000h, 2.4 ticks) and
// reads it again sees it two ticks on or more.
TEST(LinuxPcEdges, TheTickCountReadThroughTheCpuMovesAcrossAWait) {
    Stand s;
    PcOnStand t(s);
    cpu::ComRun com;
    com.image = {
        0x31, 0xC0,              // xor ax,ax
        0x8E, 0xC0,              // mov es,ax
        0x26, 0xA1, 0x6C, 0x04,  // mov ax,[es:046Ch]
        0xA3, 0x00, 0x02,        // mov [0200h],ax
        0xB4, 0x86,              // mov ah,86h
        0xB9, 0x02, 0x00,        // mov cx,2
        0x31, 0xD2,              // xor dx,dx
        0xCD, 0x15,              // int 15h
        0x26, 0xA1, 0x6C, 0x04,  // mov ax,[es:046Ch]
        0xA3, 0x02, 0x02,        // mov [0202h],ax
        0xCD, 0x20,              // int 20h
    };
    com.instruction_budget = 10'000'000;
    cpu::ComResult r = cpu::run_com(t.pc, com);
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    auto word = [&](uint32_t at) { return t.pc.read8(at) | t.pc.read8(at + 1) << 8; };
    int before = word(0x10200), after = word(0x10202);
    EXPECT_GE(after - before, 2) << before << " then " << after;
    EXPECT_LT(after - before, 20) << before << " then " << after;
}

// INT 15h AH=86h waits CX:DX microseconds, the high word in CX: a wait of
// more than 65,535 microseconds lasts as long as asked; one past a second
// ends after a second, the longest wait vcprobe --hardware gives.
TEST(LinuxPcEdges, AWaitOfCxDxMicrosecondsLastsWhatWasAskedUpToASecond) {
    using namespace std::chrono;
    struct WaitCase {
        uint16_t cx, dx;
        milliseconds at_least, within;
    };
    const WaitCase cases[] = {
        {0x0001, 0x86A0, milliseconds(100), milliseconds(600)},    // 100,000 us
        {0xFFFF, 0xFFFF, milliseconds(1000), milliseconds(1500)},  // 71 minutes asked
    };
    Stand s;
    PcOnStand t(s);
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + ":" + std::to_string(c.dx));
        pc::Regs r{};
        r.eax() = 0x8600;
        r.ecx() = c.cx;
        r.edx() = c.dx;
        r.flags = 1;
        auto start = steady_clock::now();
        EXPECT_EQ(t.pc.interrupt(0x15, r), pc::IntAnswer::done);
        auto took = steady_clock::now() - start;
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, c.within);
        EXPECT_EQ(r.flags & 1, 0);
    }
}

// A mode set (INT 10h AH=00h) goes to the board's BIOS and clears the
// screen, except with AL bit 7 set, where the BIOS keeps video memory as
// it was: vcprobe's page then keeps what it showed.
TEST(LinuxPcEdges, AModeSetWithAlBit7KeepsThePage) {
    struct ModeCase {
        uint16_t ax;
        char at_0_4;  // the cell of row 0, column 4 after the call
    };
    const ModeCase cases[] = {{0x0003, ' '}, {0x0083, 'V'}, {0x0013, ' '}, {0x0093, 'V'}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.ax);
        Stand s;
        PcOnStand t(s);
        t.pc.run().console.show_command_line("C:\\>VCPROBE");
        pc::Regs r{};
        r.eax() = c.ax;
        EXPECT_EQ(t.pc.interrupt(0x10, r), pc::IntAnswer::vector);
        EXPECT_EQ(t.pc.run().console.page()[0][4].ch, c.at_0_4);
    }
}

}  // namespace
