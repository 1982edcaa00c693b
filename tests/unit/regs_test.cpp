// Register access primitives: the port sequences they perform, read back
// from the simulated PC's trace, and the controller state they leave.
#include <gtest/gtest.h>

#include "hw/regs.h"
#include "hw/startup.h"
#include "sim_fixture.h"

using Lines = std::vector<std::string>;

TEST(RegisterPrimitives, ClockPortsOnAndOffInvertBitOneOfSequencer0E) {
    OnMachine t(spine_profile());  // sequencer 0Eh reads 05h
    clock_ports_on();
    EXPECT_EQ(port_trace(t.m),
              (Lines{"out8 03C4 0B", "in8  03C5 = D3", "out8 03C4 0E", "in8  03C5 = 05", "out8 03C5 87"}));
    EXPECT_TRUE(t.m.clock_ports_open());
    EXPECT_TRUE(t.m.new_bank());
    t.m.run().trace.clear();
    clock_ports_off();
    EXPECT_EQ(port_trace(t.m),
              (Lines{"out8 03C4 0B", "in8  03C5 = D3", "out8 03C4 0E", "in8  03C5 = 87", "out8 03C5 05"}));
    EXPECT_FALSE(t.m.clock_ports_open());
    EXPECT_TRUE(t.m.discipline_violations().empty());
}

// Only bit 2 of new-bank 0Fh decides: 04h alone is enough, FBh (every other
// bit) is not.
TEST(RegisterPrimitives, CeilingEnabledReadsBitTwoAndClosesTheGate) {
    OnMachine t(spine_profile());  // new-bank 0Fh is 04h
    select_old_regs();
    EXPECT_TRUE(ceiling_enabled());
    EXPECT_FALSE(t.m.clock_ports_open());
    EXPECT_TRUE(t.m.new_bank());
    EXPECT_EQ(seq_in(0x0E), 0x05);  // written back exactly as read

    sim::Profile off = spine_profile();
    off.seq[0x0F] = 0xFB;
    OnMachine u(off);
    EXPECT_FALSE(ceiling_enabled());
}

TEST(RegisterPrimitives, CrtcInTakesItsBaseFromMiscBitZero) {
    struct Case {
        uint8_t misc;
        const char* index_port;
        const char* data_port;
    };
    for (Case c : {Case{0x67, "out8 03D4 1E", "in8  03D5"}, Case{0x66, "out8 03B4 1E", "in8  03B5"}}) {
        sim::Profile p = spine_profile();
        p.misc = c.misc;
        OnMachine t(p);
        EXPECT_EQ(crtc_in(0x1E), 0x1E ^ 0x5A);
        Lines ports = port_trace(t.m);
        ASSERT_EQ(ports.size(), 3u);
        EXPECT_EQ(ports[0], "in8  03CC = " + std::string(c.misc == 0x67 ? "67" : "66"));
        EXPECT_EQ(ports[1], c.index_port);
        EXPECT_EQ(ports[2].substr(0, 9), c.data_port);
    }
}

TEST(RegisterPrimitives, BanksSwitchThroughSequencer0B) {
    OnMachine t(spine_profile());
    select_old_regs();
    EXPECT_EQ(port_trace(t.m), (Lines{"out16 03C4 000B"}));
    EXPECT_EQ(seq_in(0x0D), 0xD0);  // old bank
    EXPECT_EQ(seq_in(0x0B), 0xD3);  // identification, new bank again
    EXPECT_EQ(seq_in(0x0D), 0x4D);
    select_old_regs();
    clock_ports_off();
    EXPECT_TRUE(t.m.new_bank());
    EXPECT_EQ(select_new_regs(), 0xD3);
}

// For an identification that names a model of the family the new-bank
// select stays a read of 0Bh; for one outside it the value found at start
// goes back to 0Bh first, whether 0Bh is a plain register (kept) or a bank
// switch (which the write and the read leave in the new bank).
TEST(RegisterPrimitives, NewBankSelectPutsSequencer0BBackOutsideTheFamily) {
    struct Case {
        const char* what;
        uint8_t chip_id;
        bool plain;
        Lines ports;
    };
    const Case cases[] = {
        {"D3h, a model of the family", 0xD3, false, {"out16 03C4 000B", "out8 03C4 0B", "in8  03C5 = D3"}},
        {"D3h with a plain 0Bh", 0xD3, true, {"out16 03C4 000B", "out8 03C4 0B", "in8  03C5 = 00"}},
        {"4Ah, a plain 0Bh outside the family",
         0x4A,
         true,
         {"out16 03C4 000B", "out16 03C4 4A0B", "out8 03C4 0B", "in8  03C5 = 4A"}},
        {"05h, a bank switch outside the family",
         0x05,
         false,
         {"out16 03C4 000B", "out16 03C4 050B", "out8 03C4 0B", "in8  03C5 = 05"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Profile p = spine_profile();
        p.chip_id = c.chip_id;
        p.seq_0b_plain = c.plain;
        OnMachine t(p);
        take_snapshot();
        t.m.run().trace.clear();
        select_old_regs();
        select_new_regs();
        EXPECT_EQ(port_trace(t.m), c.ports);
        EXPECT_TRUE(t.m.new_bank());
        EXPECT_EQ(t.m.seq_reg(0x0B), c.plain && c.chip_id == 0xD3 ? 0x00 : c.chip_id);
    }
}

TEST(RegisterPrimitives, UnlockThenRelockRestoresSequencer11) {
    for (int before : {0x00, 0x3C, 0x92, 0xFF}) {
        sim::Profile p = spine_profile();
        p.seq[0x11] = (int16_t)before;
        p.sequencer_pll[0x16] = 0x61;
        OnMachine t(p);
        clock_regs_unlock();
        EXPECT_EQ(t.m.seq_reg(0x11), clock_unlock_value);
        EXPECT_EQ(seq_in(0x16), 0x61);
        clock_regs_relock();
        EXPECT_EQ(t.m.seq_reg(0x11), before) << before;
        EXPECT_EQ(saved_sr11, before);
        if (before != 0x92) {
            EXPECT_TRUE(t.m.discipline_violations().empty());
        }
    }
}

TEST(RegisterPrimitives, GuardedRegistersReadFFhAndAreFlaggedWhileClosed) {
    sim::Profile p = spine_profile();
    p.clock_ports = {{0x11, 0x22, 0x33, 0x44}};
    p.sequencer_pll[0x18] = 0x55;
    OnMachine t(p);
    EXPECT_EQ(port_in(0x43C8), 0xFF);
    EXPECT_EQ(seq_in(0x18), 0xFF);
    EXPECT_EQ(t.m.discipline_violations().size(), 2u);
    clock_ports_on();
    EXPECT_EQ(port_in(0x43C8), 0x33);
    clock_ports_off();
}
