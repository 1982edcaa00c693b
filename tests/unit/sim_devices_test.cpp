// The simulated PC's devices, reached through the machine's ports and BIOS
// calls as the program reaches them: one table of cases a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

// A machine of spine_profile() with a change.
template <typename Change>
sim::Profile spine_with(Change change) {
    sim::Profile p = spine_profile();
    change(p);
    return p;
}

uint8_t seq_read(sim::Machine& m, uint8_t index) {
    m.out8(0x3C4, index);
    return m.in8(0x3C5);
}

// Blanks the display as a program does: index without bit 5, which leaves
// the flip-flop at "data".
void blank_display(sim::Machine& m) {
    m.in8(0x3DA);
    m.out8(0x3C0, 0x10);
}

}  // namespace

// ---- sequencer ---------------------------------------------------------------

// An index the controller lacks reads FFh as the bus does, in either bank,
// the gate register 0Eh and the ceiling register 0Fh included.
TEST(SimSequencer, AbsentIndexReadsFFh) {
    struct Case {
        uint8_t index;
        bool old_bank;
    };
    const Case cases[] = {{0x0E, false}, {0x0F, false}, {0x0C, false}, {0x20, false}, {0x0D, true}, {0x0E, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.old_bank ? " old bank" : " new bank"));
        sim::Profile p = spine_with([&](sim::Profile& q) {
            q.seq[c.index] = -1;
            q.seq_old[c.index] = -1;
        });
        sim::Machine m(p);
        if (c.old_bank) m.out16(0x3C4, 0x000B);
        EXPECT_EQ(seq_read(m, c.index), 0xFF);
        m.out8(0x3C5, 0x00);  // a write to nothing stays nothing
        EXPECT_EQ(seq_read(m, c.index), 0xFF);
    }
}

// Without a gate register the clock ports have no gate to open: they stay
// closed and read FFh.
TEST(SimSequencer, NoGateRegisterKeepsTheClockPortsClosed) {
    sim::Profile p = spine_with([](sim::Profile& q) {
        q.seq[0x0E] = -1;
        q.clock_ports = {{0x11, 0x22, 0x33, 0x44}};
    });
    sim::Machine m(p);
    m.out8(0x3C4, 0x0E);
    m.out8(0x3C5, 0x80);
    EXPECT_FALSE(m.clock_ports_open());
    EXPECT_EQ(m.in8(0x43C6), 0xFF);
    EXPECT_EQ(m.discipline_violations(), std::vector<std::string>{});  // no gate the program could have opened
}

// ---- PCI configuration mechanism #1 --------------------------------------------

// Bit 31 of the address at CF8h enables the configuration cycle; without it
// the data port reads all ones, in every width.
TEST(SimPciConfig, EnableBitDecidesTheCycle) {
    sim::PciFunction board;
    board.device = 9;
    board.config[0] = 0x23;
    board.config[1] = 0x10;
    board.config[2] = 0x60;
    board.config[3] = 0x96;
    sim::Profile p = spine_with([&](sim::Profile& q) { q.pci = {board}; });
    struct Case {
        uint32_t address;
        uint32_t dword;  // CFCh read as a dword
        uint16_t word;   // CFEh read as a word
        uint8_t byte;    // CFDh read as a byte
    };
    const Case cases[] = {
        {0x80004800u, 0x96601023u, 0x9660, 0x10},  // enabled, 0:9.0 register 00h
        {0x00004800u, 0xFFFFFFFFu, 0xFFFF, 0xFF},  // the same address, not enabled
        {0x80005000u, 0xFFFFFFFFu, 0xFFFF, 0xFF},  // enabled, nothing at 0:10.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address));
        sim::Machine m(p);
        m.out32(0xCF8, c.address);
        EXPECT_EQ(m.in32(0xCF8), c.address);
        EXPECT_EQ(m.in32(0xCFC), c.dword);
        EXPECT_EQ(m.in16(0xCFE), c.word);
        EXPECT_EQ(m.in8(0xCFD), c.byte);
    }
}

// ---- timer channel 2 and port 61h ----------------------------------------------

// Port 61h bit 5 is the timer 2 output: in mode 0 it is low from the
// control word on and goes high when the count reaches 0, counting only
// while the gate (bit 0) is set.
TEST(SimTimer2, Port61Bit5IsTheOutput) {
    struct Case {
        const char* what;
        uint16_t count;
        bool gate;
        uint64_t wait_ns;
        bool high;
    };
    // One timer tick is 838 ns.
    const Case cases[] = {
        {"gate open, count not reached", 1000, true, 500'000, false},
        {"gate open, count reached", 100, true, 500'000, true},
        {"gate closed, time enough", 100, false, 500'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Machine m(spine_profile());
        m.out8(0x43, 0xB0);
        m.out8(0x42, (uint8_t)c.count);
        m.out8(0x42, (uint8_t)(c.count >> 8));
        EXPECT_EQ(m.in8(0x61) & 0x20, 0);
        m.out8(0x61, c.gate ? 0x01 : 0x00);
        m.clock.now_ns += c.wait_ns;
        EXPECT_EQ((m.in8(0x61) & 0x20) != 0, c.high);
        EXPECT_EQ(m.in8(0x61) & 0x01, c.gate ? 1 : 0);  // the gate reads back as written
    }
}

// The first nanosecond of timer tick t, counted from the start of the run.
uint64_t tick_start_ns(uint64_t t) { return (t * 1'000'000'000ull + sim::kPitInputHz - 1) / sim::kPitInputHz; }

// Reads port 61h with the read falling at time at_ns (every access takes
// 1 us before it reaches the device).
uint8_t port61_at(sim::Machine& m, uint64_t at_ns) {
    m.clock.now_ns = at_ns - 1000;
    return m.in8(0x61);
}

// In mode 0 the output stays low for the first N-1 ticks the gate lets
// through and goes high at the N-th, the terminal count, to the very tick,
// also when the gate is closed for a while in between; a count of 0 stands
// for 65536.
TEST(SimTimer2, OutputRisesExactlyAtTheTerminalCount) {
    struct Case {
        uint16_t count;
        uint32_t ticks;   // N
        uint32_t paused;  // ticks after which the gate is closed for a while; 0: never
    };
    const Case cases[] = {{1, 1, 0}, {2, 2, 0}, {1000, 1000, 0}, {1000, 1000, 400}, {0, 65536, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.paused ? ", paused" : ""));
        sim::Machine m(spine_profile());
        m.out8(0x43, 0xB0);
        m.out8(0x42, (uint8_t)c.count);
        m.out8(0x42, (uint8_t)(c.count >> 8));
        m.out8(0x61, 0x01);
        uint64_t start = m.clock.pit_ticks();
        if (c.paused) {
            m.clock.now_ns = tick_start_ns(start + c.paused) - 1000;
            m.out8(0x61, 0x00);  // closed at tick start + paused
            uint64_t closed = m.clock.pit_ticks();
            EXPECT_EQ(port61_at(m, tick_start_ns(closed + 5000)) & 0x20, 0);
            m.out8(0x61, 0x01);
            start = m.clock.pit_ticks() - c.paused;  // the ticks counted so far go on from here
        }
        EXPECT_EQ(port61_at(m, tick_start_ns(start + c.ticks) - 1) & 0x20, 0) << "tick N-1";
        EXPECT_EQ(port61_at(m, tick_start_ns(start + c.ticks)) & 0x20, 0x20) << "tick N";
    }
}

// A latch command takes the count once; both bytes then come from it, also
// when the count runs on between the two reads. Without the latch the high
// byte is the count's as it runs.
TEST(SimTimer2, LatchHoldsBothBytesWhileTheCountRunsOn) {
    struct Case {
        const char* what;
        bool latch;
        uint8_t low, high;
    };
    const Case cases[] = {
        {"latched", true, 0x01, 0x03},
        {"not latched", false, 0x01, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Machine m(spine_profile());
        m.out8(0x43, 0xB0);
        m.out8(0x42, 0xE8);  // 03E8h
        m.out8(0x42, 0x03);
        m.out8(0x61, 0x01);
        uint64_t start = m.clock.pit_ticks();
        // The count stands at 0301h from tick 231 on; the latch (or the low
        // byte) is taken then, the high byte read 20 ticks later at 02EDh.
        m.clock.now_ns = tick_start_ns(start + 231) - 1000;
        if (c.latch) m.out8(0x43, 0x80);
        EXPECT_EQ(m.in8(0x42), c.low);
        m.clock.now_ns = tick_start_ns(start + 251) - 1000;
        if (c.latch) m.out8(0x43, 0x80);  // a second latch while one is held changes nothing
        EXPECT_EQ(m.in8(0x42), c.high);
        // The latch is spent: the next pair is the running count again.
        m.clock.now_ns = tick_start_ns(start + 256) - 1000;
        EXPECT_EQ(m.in8(0x42), 0xE8);
    }
}

// ---- video BIOS mode set -------------------------------------------------------

// A mode set reprograms the attribute controller as a BIOS does: it ends
// with index 20h written, so the display is on and the flip-flop is at
// "index", whatever the program left.
TEST(SimVideoBios, ModeSetTurnsTheDisplayOn) {
    struct Case {
        const char* what;
        uint16_t ax, bx;
    };
    const Case cases[] = {
        {"set mode 3 (AH=00h)", 0x0003, 0x0000},
        {"set mode 3, screen kept (AL bit 7)", 0x0083, 0x0000},
        {"OEM set mode 3 (AX=1200h BL=14h)", 0x1200, 0x0314},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Machine m(spine_profile());
        blank_display(m);
        ASSERT_FALSE(m.display_on());
        pc::Regs r{};
        r.ax() = c.ax;
        r.bx() = c.bx;
        m.int10(r);
        EXPECT_TRUE(m.display_on());
        EXPECT_EQ(m.in8(0x3C0), 0x20);
        m.out8(0x3C0, 0x11);  // the next write is an index
        EXPECT_FALSE(m.display_on());
    }
}

// The BIOS moves the hardware cursor with the cursor of the active page:
// CRTC 0Eh/0Fh hold row * 80 + column plus the page's start (800h cells a
// page), after a teletype write, a write string that moves the cursor, set
// cursor, a page change and a mode set (which homes it on page 0). A cursor
// of another page leaves them; the spine controller starts with 54h 55h.
TEST(SimVideoBios, CursorLocationRegistersFollowTheActivePagesCursor) {
    struct Call {
        uint16_t ax, bx, cx, dx;
        const char* text = nullptr;  // the write string's buffer at ES:BP
    };
    struct Case {
        const char* what;
        std::vector<Call> calls;
        uint16_t cells;
    };
    const Case cases[] = {
        {"as the machine started", {}, 0x5455},
        {"set cursor to row 12, column 34", {{0x0200, 0x0000, 0, 0x0C22}}, 12 * 80 + 34},
        {"set cursor of page 1 while page 0 is shown", {{0x0200, 0x0100, 0, 0x050A}}, 0x5455},
        {"page 1 shown with its cursor at row 5, column 10",
         {{0x0200, 0x0100, 0, 0x050A}, {0x0501, 0, 0, 0}},
         0x800 + 5 * 80 + 10},
        {"back to page 0, whose cursor stayed home",
         {{0x0200, 0x0100, 0, 0x050A}, {0x0501, 0, 0, 0}, {0x0500, 0, 0, 0}},
         0x0000},
        {"teletype CR LF from row 3, column 7", {{0x0200, 0, 0, 0x0307}, {0x0E0D, 0, 0, 0}, {0x0E0A, 0, 0, 0}}, 4 * 80},
        {"teletype at the last cell: the page scrolls, the cursor starts row 24",
         {{0x0200, 0, 0, 0x184F}, {0x0E41, 0, 0, 0}},
         24 * 80},
        {"write string that moves the cursor", {{0x1301, 0x0007, 3, 0x0205, "abc"}}, 2 * 80 + 8},
        {"write string that keeps the cursor", {{0x0200, 0, 0, 0x0A00}, {0x1300, 0x0007, 3, 0x0205, "abc"}}, 10 * 80},
        {"mode set", {{0x0200, 0, 0, 0x0A0A}, {0x0003, 0, 0, 0}}, 0x0000},
        {"mode set from page 1", {{0x0200, 0x0100, 0, 0x050A}, {0x0501, 0, 0, 0}, {0x0003, 0, 0, 0}}, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Machine m(spine_profile());
        for (const Call& call : c.calls) {
            pc::Regs r{};
            r.ax() = call.ax;
            r.bx() = call.bx;
            r.cx() = call.cx;
            r.dx() = call.dx;
            if (call.text) {  // the text at 1000:0100, ES:BP pointing there
                std::string text = call.text;
                m.mem_copy_in(0x10100, reinterpret_cast<const uint8_t*>(text.data()), (uint16_t)text.size());
                r.es = 0x1000;
                r.ebp = 0x0100;
            }
            m.int10(r);
        }
        m.out8(0x3D4, 0x0E);
        uint16_t high = m.in8(0x3D5);
        m.out8(0x3D4, 0x0F);
        EXPECT_EQ(high << 8 | m.in8(0x3D5), c.cells);
        EXPECT_EQ(m.discipline_violations(), std::vector<std::string>{});
    }
}

// Each BIOS function that takes a buffer takes it in one register pair:
// write string at ES:BP, the EDID read and the rate list at ES:DI. A buffer
// in the other pair is a fault, and the BIOS does not touch it (it would use
// whatever its own pair points at).
TEST(SimVideoBios, BufferComesInTheRegisterItsFunctionWants) {
    struct Case {
        const char* what;
        uint16_t ax, bx;
        bool es_bp;  // the pair: ES:BP, else ES:DI
        bool ok;
    };
    const Case cases[] = {
        {"write string at ES:BP", 0x1301, 0x000E, true, true}, {"write string at ES:DI", 0x1301, 0x000E, false, false},
        {"read EDID at ES:DI", 0x4F15, 0x0001, false, true},   {"read EDID at ES:BP", 0x4F15, 0x0001, true, false},
        {"rate list at ES:DI", 0x1201, 0x5D14, false, true},   {"rate list at ES:BP", 0x1201, 0x5D14, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Profile p = spine_with([](sim::Profile& q) {
            q.chip_rev = 0x10;  // this BIOS writes the rate list itself
            q.modes[0x5D].rate_list = {0x3C, 0x48};
            q.edid.assign(1, std::array<uint8_t, 128>{});
            q.edid[0].fill(0x5A);
        });
        sim::Machine m(p);
        // The program's 128-byte buffer at 1000:0200, full of 'A'.
        const uint32_t at = 0x10200;
        for (uint32_t i = 0; i < 128; ++i) m.mem_write(at + i, 'A');
        m.run().console.program_buffers = {pc::ProgramBuffer{at, 128}};
        pc::Regs r{};
        r.ax() = c.ax;
        r.bx() = c.bx;
        r.cx() = 1;
        r.es = 0x1000;
        (c.es_bp ? r.ebp : r.edi) = 0x0200;
        m.int10(r);
        std::vector<std::string> broken = m.discipline_violations();
        EXPECT_EQ(broken.empty(), c.ok) << (broken.empty() ? "" : broken[0]);
        bool used = m.mem_read(at) != 'A' || m.run().console.page(0)[0][0].ch == 'A';
        EXPECT_EQ(used, c.ok);
    }
}

// A function the model does not know is a fault, never a silent no-op.
TEST(SimBios, FunctionNotModelledIsAFault) {
    struct Case {
        const char* what;
        bool int1a;
        uint16_t ax, bx;
    };
    const Case cases[] = {
        {"set cursor shape", false, 0x0100, 0x0000},
        {"VBE controller information", false, 0x4F00, 0x0000},
        {"VBE/DDC subfunction 02h", false, 0x4F15, 0x0002},
        {"video subsystem configuration BL=20h", false, 0x1200, 0x0020},
        {"OEM function 04h", false, 0x1204, 0x0014},
        {"read the tick count", true, 0x0000, 0x0000},
        {"PCI BIOS read configuration word", true, 0xB109, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Machine m(spine_profile());
        pc::Regs r{};
        r.ax() = c.ax;
        r.bx() = c.bx;
        if (c.int1a)
            m.int1a(r);
        else
            m.int10(r);
        std::vector<std::string> broken = m.discipline_violations();
        ASSERT_EQ(broken.size(), 1u);
        EXPECT_NE(broken[0].find("not modelled"), std::string::npos) << broken[0];
    }
}

// The old register bank is selected only while a program reads the banked
// registers: a BIOS call, a timer access or a read of the retrace bit
// meanwhile is a fault, the same with the new bank selected again is none.
TEST(SimBios, BiosCallsAndTimerAccessesWantTheNewBank) {
    enum Access { int10_call, int1a_call, timer_in, timer_out, gate_in, status_in };
    struct Case {
        const char* what;
        Access access;
        const char* fault;  // with the old bank selected
    };
    const Case cases[] = {
        {"INT 10h AH=0Fh", int10_call, "int10 ax=0F00"},
        {"INT 1Ah AX=B101h", int1a_call, "int1a ax=B101"},
        {"timer 2 count read", timer_in, "timer or retrace port 42h accessed"},
        {"timer control word", timer_out, "timer or retrace port 43h accessed"},
        {"port 61h read", gate_in, "timer or retrace port 61h accessed"},
        {"input status 1 read", status_in, "timer or retrace port 3DAh accessed"},
    };
    for (const Case& c : cases)
        for (bool old_bank : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (old_bank ? ", old bank" : ", new bank"));
            sim::Machine m(spine_profile());
            m.out16(0x3C4, 0x000B);
            if (!old_bank) seq_read(m, 0x0B);
            pc::Regs r{};
            if (c.access == int10_call) {
                r.ax() = 0x0F00;
                m.int10(r);
            } else if (c.access == int1a_call) {
                r.ax() = 0xB101;
                m.int1a(r);
            } else if (c.access == timer_in) {
                m.in8(0x42);
            } else if (c.access == timer_out) {
                m.out8(0x43, 0xB0);
            } else if (c.access == status_in) {
                m.in8(0x3DA);
            } else {
                m.in8(0x61);
            }
            seq_read(m, 0x0B);
            std::vector<std::string> broken = m.discipline_violations();
            if (!old_bank) {
                EXPECT_EQ(broken, std::vector<std::string>{});
                continue;
            }
            ASSERT_EQ(broken.size(), 1u);
            EXPECT_NE(broken[0].find(c.fault), std::string::npos) << broken[0];
            EXPECT_NE(broken[0].find("while the old register bank is selected"), std::string::npos) << broken[0];
        }
}

// A mode set programs the controller for the mode: miscellaneous output
// bit 0 moves the CRTC and input status 1 to 3B4h/3BAh for the monochrome
// modes and back to 3D4h/3DAh for the others, and the frame becomes the
// mode's: the timing the machine started with for the mode it started in,
// the VGA's 70 Hz or (480 lines) 60 Hz for the other standard modes, and
// an extended mode's own frame where its answer gives one.
TEST(SimVideoBios, ModeSetProgramsAddressingAndFrame) {
    struct Case {
        const char* what;
        uint8_t start_mode, start_misc;
        uint16_t ax, bx;
        uint8_t misc_bit0;
        uint64_t frame_ns;
    };
    const Case cases[] = {
        {"mode 7 from mode 3", 0x03, 0x67, 0x0007, 0x0000, 0, 14'268'000},
        {"mode 3 from mode 7", 0x07, 0x66, 0x0003, 0x0000, 1, 14'268'000},
        {"mode 3 again: the start timing", 0x03, 0x67, 0x0003, 0x0000, 1, 12'345'000},
        {"mode 11h: 480 lines", 0x03, 0x67, 0x0011, 0x0000, 1, 16'683'000},
        {"mode 12h: 480 lines", 0x03, 0x67, 0x0012, 0x0000, 1, 16'683'000},
        {"mode 5Dh with a frame of its own", 0x03, 0x67, 0x1200, 0x5D14, 1, 13'333'000},
        {"mode 5Eh without one keeps the frame", 0x03, 0x67, 0x1200, 0x5E14, 1, 12'345'000},
        {"mode 0Fh (monochrome graphics), OEM call", 0x03, 0x67, 0x1200, 0x0F14, 0, 14'268'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Profile p = spine_with([&](sim::Profile& q) {
            q.bda_mode = c.start_mode;
            q.misc = c.start_misc;
            q.frame_us = 12345.0;
            q.modes[0x5D].set_ok = true;
            q.modes[0x5D].frame_us = 13333.0;
            q.modes[0x5E].set_ok = true;
        });
        sim::Machine m(p);
        pc::Regs r{};
        r.ax() = c.ax;
        r.bx() = c.bx;
        m.int10(r);
        EXPECT_EQ(m.in8(0x3CC) & 1, c.misc_bit0);
        EXPECT_EQ(m.frame_period_ns(), c.frame_ns);
        // The CRTC answers at the base the mode chose, the other base reads FFh.
        uint16_t crtc = c.misc_bit0 ? 0x3D4 : 0x3B4, other = c.misc_bit0 ? 0x3B4 : 0x3D4;
        m.out8(crtc, 0x1E);
        EXPECT_EQ(m.in8((uint16_t)(crtc + 1)), 0x1E ^ 0x5A);
        m.out8(other, 0x1E);
        EXPECT_EQ(m.in8((uint16_t)(other + 1)), 0xFF);
        EXPECT_EQ(m.run().console.video_mode(), c.ax >> 8 ? c.bx >> 8 : c.ax & 0x7F);
    }
}

// A device that claims a port it already owns, and is later released from
// it, hands the port back to the device that had it before, not to itself:
// a machine in colour addressing set to mode 3 (colour again) and then to
// mode 7 leaves nothing at 3D4h/3D5h/3DAh, which read FFh as the bus does.
TEST(SimVideoBios, ModeSetsHandTheColourPortsBackWhenClaimedTwice) {
    struct Case {
        const char* what;
        std::vector<uint8_t> modes;
    };
    const Case cases[] = {
        {"mode 7", {0x07}},
        {"mode 3, then mode 7", {0x03, 0x07}},
        {"mode 3 twice, then mode 7", {0x03, 0x03, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Machine m(spine_profile());  // misc 67h: colour addressing
        for (uint8_t mode : c.modes) {
            pc::Regs r{};
            r.ax() = mode;
            m.int10(r);
        }
        m.out8(0x3D4, 0x1E);
        EXPECT_EQ(m.in8(0x3D4), 0xFF);
        EXPECT_EQ(m.in8(0x3D5), 0xFF);
        EXPECT_EQ(m.in8(0x3DA), 0xFF);
        m.out8(0x3B4, 0x1E);
        EXPECT_EQ(m.in8(0x3B5), 0x1E ^ 0x5A);  // the CRTC answers at 3B4h
    }
}

// The monitor group (AX=1206h BL=14h) is CRTC 1Fh bits 6-4 as the
// controller holds it when the BIOS is called, a program's write included;
// a profile's monitor_group overrides whatever the register says.
TEST(SimVideoBios, MonitorGroupFromCrtc1FhUnlessTheProfileGivesIt) {
    constexpr int16_t kAbsent = -1, kNone = -1;
    struct Case {
        const char* what;
        int16_t crtc_1f;   // kAbsent: the controller lacks the index
        int16_t write_1f;  // written through 3D4h/3D5h before the call; kNone: no write
        int16_t raw;       // the profile's monitor_group; kNone: not given
        uint8_t al;
    };
    const Case cases[] = {
        {"29h: group 2", 0x29, kNone, kNone, 2},
        {"8Fh: bit 7 and the memory bits are not the group", 0x8F, kNone, kNone, 0},
        {"70h: group 7", 0x70, kNone, kNone, 7},
        {"DAh: group 5", 0xDA, kNone, kNone, 5},
        {"absent: reads FFh, group 7", kAbsent, kNone, kNone, 7},
        {"written 41h after 29h: group 4", 0x29, 0x41, kNone, 4},
        {"override 2 over 70h", 0x70, kNone, 2, 2},
        {"override 0 over 70h", 0x70, kNone, 0, 0},
        {"override 0Ah, no text for it, over 29h", 0x29, 0x30, 0x0A, 0x0A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Profile p = spine_with([&](sim::Profile& q) {
            q.crtc[0x1F] = c.crtc_1f;
            if (c.raw != kNone) q.monitor_group = (uint8_t)c.raw;
        });
        sim::Machine m(p);
        if (c.write_1f != kNone) {
            m.out8(0x3D4, 0x1F);
            m.out8(0x3D5, (uint8_t)c.write_1f);
        }
        pc::Regs r{};
        r.ax() = 0x1206;
        r.bx() = 0x0014;
        m.int10(r);
        EXPECT_EQ(r.al(), c.al);
    }
}

// The refresh ceiling (AX=1203h BL=14h, class in BH) comes from graphics
// 5Eh (class 1 in bits 3-0, class 2 in 7-4) and 5Fh (classes 3 and 4) as
// indexes into the refresh code table; class 0 answers 46h (70 Hz), class 5
// 00h, a class above 5 leaves AL. A profile's ceiling_codes override the
// registers for classes 0-5.
TEST(SimVideoBios, CeilingFromGraphics5Eh5FhUnlessTheProfileGivesIt) {
    constexpr int16_t kAbsent = -1, kNone = -1;
    struct Case {
        const char* what;
        int16_t gr_5e, gr_5f;       // kAbsent: the controller lacks the index
        int16_t write_5e;           // written through 3CEh/3CFh before the calls; kNone: no write
        bool raw;                   // the profile gives ceiling_codes 01h-06h
        std::array<uint8_t, 7> al;  // classes 0-6
    };
    const Case cases[] = {
        {"88h 47h", 0x88, 0x47, kNone, false, {0x46, 0x4B, 0x4B, 0x48, 0x3C, 0x00, 0x03}},
        {"10h 32h: codes 00h, D7h, E0h, 38h", 0x10, 0x32, kNone, false, {0x46, 0x00, 0xD7, 0xE0, 0x38, 0x00, 0x03}},
        {"FEh DCh: codes A0h, C8h, 78h, 8Ch", 0xFE, 0xDC, kNone, false, {0x46, 0xA0, 0xC8, 0x78, 0x8C, 0x00, 0x03}},
        {"65h 00h: class 0 and 5 whatever the nibbles",
         0x65,
         0x00,
         kNone,
         false,
         {0x46, 0x41, 0x46, 0x00, 0x00, 0x00, 0x03}},
        {"absent: read FFh", kAbsent, kAbsent, kNone, false, {0x46, 0xC8, 0xC8, 0xC8, 0xC8, 0x00, 0x03}},
        {"5Eh written 9Ah after 88h", 0x88, 0x47, 0x9A, false, {0x46, 0x55, 0x50, 0x48, 0x3C, 0x00, 0x03}},
        {"override over 88h 47h", 0x88, 0x47, kNone, true, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x03}},
        {"override over absent registers", kAbsent, kAbsent, 0x9A, true, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x03}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Profile p = spine_with([&](sim::Profile& q) {
            q.graphics[0x5E] = c.gr_5e;
            q.graphics[0x5F] = c.gr_5f;
            if (c.raw) q.ceiling_codes = std::array<uint8_t, 6>{{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}};
        });
        sim::Machine m(p);
        if (c.write_5e != kNone) {
            m.out8(0x3CE, 0x5E);
            m.out8(0x3CF, (uint8_t)c.write_5e);
        }
        for (uint8_t cls = 0; cls < c.al.size(); ++cls) {
            pc::Regs r{};
            r.ax() = 0x1203;
            r.bx() = (uint16_t)(cls << 8 | 0x14);
            m.int10(r);
            EXPECT_EQ(r.al(), c.al[cls]) << "class " << (int)cls;
        }
    }
}

// ---- PCI BIOS --------------------------------------------------------------------

// The PCI BIOS answers through the configuration-space model: every board
// that find device (B102h) names reads, through CF8h/CFCh, the IDs that
// were searched for, the search stops at the BIOS's last bus, and read
// configuration byte (B108h) gives what the ports give.
TEST(SimPciBios, AnswersAsTheConfigurationPortsDo) {
    auto function = [](uint8_t bus, uint8_t device, uint8_t fn, uint16_t device_id, uint8_t fill) {
        sim::PciFunction f;
        f.bus = bus;
        f.device = device;
        f.function = fn;
        f.config.fill(fill);
        f.config[0] = 0x23;
        f.config[1] = 0x10;
        f.config[2] = (uint8_t)device_id;
        f.config[3] = (uint8_t)(device_id >> 8);
        return f;
    };
    struct Case {
        const char* what;
        int last_bus;
        std::vector<uint16_t> found;  // bus << 8 | device/function, in search order
    };
    const Case cases[] = {
        {"every bus", -1, {0x0028, 0x0029, 0x0318}},
        {"the BIOS knows bus 0 only", 0, {0x0028, 0x0029}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Profile p = spine_with([&](sim::Profile& q) {
            // 3:3.0 is listed before 0:5.x, and 0:5.0 twice: the second entry never answers.
            q.pci = {function(3, 3, 0, 0x9750, 0x33), function(0, 5, 1, 0x9750, 0x51), function(0, 5, 0, 0x9750, 0x50),
                     function(0, 5, 0, 0x9750, 0xEE), function(0, 6, 0, 0x1234, 0x60)};
            q.pci_bios_last_bus = c.last_bus;
        });
        sim::Machine m(p);
        std::vector<uint16_t> found;
        for (uint16_t index = 0; index < 8; ++index) {
            pc::Regs r{};
            r.ax() = 0xB102;
            r.cx() = 0x9750;
            r.dx() = 0x1023;
            r.esi = index;
            m.int1a(r);
            if (r.carry()) {
                EXPECT_EQ(r.ah(), 0x86);
                break;
            }
            found.push_back(r.bx());
        }
        EXPECT_EQ(found, c.found);
        for (uint16_t slot : found) {
            uint32_t address = 0x80000000u | (uint32_t)slot << 8;
            m.out32(0xCF8, address);
            EXPECT_EQ(m.in32(0xCFC), 0x97501023u);
            for (int reg : {0x04, 0x3F, 0xFF}) {
                m.out32(0xCF8, address | (uint32_t)(reg & 0xFC));
                uint8_t port_byte = m.in8((uint16_t)(0xCFC + (reg & 3)));
                pc::Regs r{};
                r.ax() = 0xB108;
                r.bx() = slot;
                r.edi = (uint32_t)reg;
                m.int1a(r);
                EXPECT_EQ(r.cl(), port_byte) << reg;
            }
        }
        EXPECT_EQ(m.discipline_violations(), std::vector<std::string>{});
    }
}

// Each of the eight text pages is a 4 KB piece of B8000h: a character and
// its attribute written through memory land on that page alone and read back.
TEST(SimTextMemory, EveryPageThroughMemory) {
    struct Case {
        int page, row, col;
        uint8_t ch, attr;
    };
    const Case cases[] = {{1, 0, 0, 'a', 0x1E}, {2, 3, 7, 'b', 0x2F},  {3, 24, 79, 'c', 0x07}, {4, 12, 40, 'd', 0x70},
                          {5, 1, 1, 'e', 0x4A}, {6, 20, 2, 'f', 0x0C}, {7, 24, 0, 'g', 0x5B}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        sim::Machine m(spine_profile());
        uint32_t at = 0xB8000 + (uint32_t)c.page * 0x1000 + (uint32_t)(c.row * 80 + c.col) * 2;
        m.write8(at, c.ch);
        m.write8(at + 1, c.attr);
        EXPECT_EQ(m.run().console.page(c.page)[c.row][c.col].ch, c.ch);
        EXPECT_EQ(m.run().console.page(c.page)[c.row][c.col].attr, c.attr);
        EXPECT_EQ(m.read8(at), c.ch);
        EXPECT_EQ(m.read8(at + 1), c.attr);
        EXPECT_NE(m.run().console.page(c.page - 1)[c.row][c.col].ch, c.ch);  // the page below is untouched
    }
}

// A page's 2000 cells end at offset 4000 of its 4 KB; the bytes from there
// to the next page are no cell: they read 00h, and a write there lands on
// no page, the next page's first cell least of all.
TEST(SimTextMemory, ThePageEndsWithItsLastCell) {
    struct Case {
        uint32_t offset;  // in page 0's 4 KB
        uint8_t reads;    // after 'L' 1Eh written there
    };
    const Case cases[] = {{3998, 'L'}, {3999, 0x1E}, {4000, 0x00}, {4001, 0x00}, {4095, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        sim::Machine m(spine_profile());
        m.write8(0xB9000, 'Q');  // page 1's first cell
        m.write8(0xB9001, 0x2F);
        m.write8(0xB8000 + (c.offset & ~1u), 'L');
        m.write8(0xB8000 + (c.offset | 1u), 0x1E);
        EXPECT_EQ(m.read8(0xB8000 + c.offset), c.reads);
        EXPECT_EQ(m.run().console.page(1)[0][0].ch, 'Q');
        EXPECT_EQ(m.run().console.page(1)[0][0].attr, 0x2F);
    }
    sim::Machine m(spine_profile());
    m.write8(0xB8000 + 3998, 'L');
    EXPECT_EQ(m.run().console.page(0)[24][79].ch, 'L');
}
