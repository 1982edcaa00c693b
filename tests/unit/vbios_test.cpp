// Video BIOS wrappers against the simulated video BIOS.
#include <gtest/gtest.h>

#include "console/value.h"
#include "hw/vbios.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "sim_fixture.h"

TEST(VideoBios, SetModeTakesTheStandardCallUpTo12h) {
    OnMachine t(spine_profile());
    // Drops whatever was traced while the machine was set up, so that entry 0 is the wrapper's own
    // call.
    t.m.run().trace.clear();
    EXPECT_EQ(vb_set_mode(0x12), 1);
    EXPECT_EQ(t.m.run().console.video_mode(), 0x12);
    ASSERT_EQ(t.m.run().trace.entries().size(), 1u);
    pc::TraceEntry call = t.m.run().trace.entries()[0];
    EXPECT_EQ(call.kind, pc::TraceKind::call);
    EXPECT_EQ(call.vector, 0x10);
    // The registers as they stood on entry to the interrupt: function 00h in AH, the mode in AL.
    EXPECT_EQ(call.before.ax(), 0x0012);
}

TEST(VideoBios, SetModeTakesTheOemCallFrom13h) {
    sim::Profile p = spine_profile();
    // The profile has to be complete before the machine is built from it.
    p.modes[0x5F].set_ok = true;
    OnMachine t(p);
    t.m.run().trace.clear();
    EXPECT_EQ(vb_set_mode(0x5F), 1);
    EXPECT_EQ(t.m.run().console.video_mode(), 0x5F);
    ASSERT_FALSE(t.m.run().trace.entries().empty());
    pc::TraceEntry call = t.m.run().trace.entries()[0];
    EXPECT_EQ(call.kind, pc::TraceKind::call);
    EXPECT_EQ(call.vector, 0x10);
    EXPECT_EQ(call.before.ax(), 0x1200);
    // The mode travels in BH and the subfunction 14h in BL, so mode 5Fh gives BX=5F14h.
    EXPECT_EQ(call.before.bx(), 0x5F14);
    EXPECT_EQ(call.before.cx(), 0x0000);
    EXPECT_EQ(vb_set_mode(0x13), 1);  // a standard mode through the OEM call
    EXPECT_EQ(t.m.run().console.video_mode(), 0x13);
    // A refused call returns 0 and leaves the mode set before it, 13h, in force.
    EXPECT_EQ(vb_set_mode(0x60), 0);  // the BIOS refuses a mode it lacks
    EXPECT_EQ(t.m.run().console.video_mode(), 0x13);
}

TEST(VideoBios, SetModeClearsThePage) {
    OnMachine t(spine_profile());
    t.m.run().console.show_command_line("C:\\>VCPROBE");
    // Without text on the row beforehand, the empty row after the mode set would prove nothing.
    ASSERT_EQ(row_text(t.m, 0), "C:\\>VCPROBE");
    vb_set_mode(3);
    EXPECT_EQ(row_text(t.m, 0), "");
    EXPECT_EQ(vb_cursor_row(), 0);
}

// The result is built from bits: 08h when AL comes back as 4Fh, 04h when AH is 0, and the low two
// bits of BL for the DDC levels. BL=FFh therefore gives 08h + 04h + 03h = 0Fh, while a failed call
// keeps 08h alone, whatever BL holds.
TEST(VideoBios, DdcCapabilityFlags) {
    struct Case {
        bool vbe;
        uint8_t al, ah, bl;
        uint16_t flags;
    };
    const Case cases[] = {
        {false, 0, 0, 0, 0x00},          // no VBE: AL stays 15h
        {true, 0x4E, 0x00, 0x03, 0x00},  // AL other than 4Fh
        {true, 0x4F, 0x01, 0x03, 0x08},  // supported, call failed
        {true, 0x4F, 0x00, 0x00, 0x0C},  // success, no level bits
        {true, 0x4F, 0x00, 0x01, 0x0D},  // DDC1
        {true, 0x4F, 0x00, 0x02, 0x0E},  // DDC2
        {true, 0x4F, 0x00, 0xFF, 0x0F},
    };
    for (const Case& c : cases) {
        sim::Profile p = spine_profile();
        p.vbe_ddc = c.vbe;
        p.ddc_al = c.al;
        p.ddc_ah = c.ah;
        p.ddc_bl = c.bl;
        OnMachine t(p);
        EXPECT_EQ(ddc_capabilities(), c.flags) << std::hex << int(c.al) << " " << int(c.ah) << " " << int(c.bl);
    }
}

TEST(VideoBios, ReadEdidFillsTheBufferOrFails) {
    sim::Profile p = spine_profile();
    std::array<uint8_t, 128> block{};
    // The product wraps at 256 (i=86 gives 258, stored as 2). The block does not begin with an
    // EDID header, so the read must hand over the bytes without judging them.
    for (int i = 0; i < 128; ++i) block[i] = (uint8_t)(i * 3);
    p.edid = {block};
    OnMachine t(p);
    EXPECT_EQ(ddc_read_edid(0), 1);
    EXPECT_EQ(memcmp(edid_buf, block.data(), 128), 0);
    // The profile holds block 0 only.
    EXPECT_EQ(ddc_read_edid(1), 0);
}

TEST(VideoBios, MonitorGroupAndMemoryCode) {
    sim::Profile p = spine_profile();
    p.monitor_group = 5;
    p.memory_code = 0x13;
    OnMachine t(p);
    EXPECT_EQ(vb_monitor_group(), 5);
    EXPECT_EQ(vb_bios_test(), 0x13);
}

TEST(VideoBios, CursorSetAndRead) {
    OnMachine t(spine_profile());
    // Column first, then row; two different numbers reveal a swap.
    vb_set_cursor(40, 12);
    EXPECT_EQ(vb_cursor_row(), 12);
    EXPECT_EQ(t.m.run().console.cursor_col(), 40);
}

// show_value: the text in yellow, the cursor behind it, one grey blank.
TEST(ShowValue, WritesYellowTextAndAGreyBlank) {
    OnMachine t(spine_profile());
    vb_set_cursor(5, 3);
    // Eight bytes take the terminating NUL along, but the count passed to show_value is the seven
    // visible characters. From column 5 they fill columns 5 to 11, which leaves the blank and the
    // cursor at column 12.
    memcpy(out_buf, "70.09Hz", 8);
    show_value(7);
    const auto& row = t.m.run().console.page(0)[3];
    for (int c = 5; c < 12; ++c) {
        EXPECT_EQ(row[c].ch, (uint8_t) "70.09Hz"[c - 5]);
        EXPECT_EQ(row[c].attr, 0x0E);
    }
    EXPECT_EQ(row[12].ch, ' ');
    EXPECT_EQ(row[12].attr, 0x07);
    EXPECT_EQ(t.m.run().console.cursor_col(), 12);
    EXPECT_EQ(t.m.run().console.cursor_row(), 3);
}

TEST(ShowValue, CountZeroStillWritesTheBlank) {
    sim::Profile p = spine_profile();
    OnMachine t(p);
    // The console takes page, row and column in this order, unlike vb_set_cursor.
    t.m.run().console.set_cursor(0, 2, 10);
    Regs r{};
    // INT 10h function 09h writes CX copies and leaves the cursor where it was. The two Qs cover
    // columns 10 and 11, so the blank must replace the first and spare the second.
    r.ax() = 0x0951;  // 'Q' in white on blue where the blank must go
    r.bx() = 0x001F;
    r.cx() = 2;
    bios_int10(r);
    show_value(0);
    EXPECT_EQ(t.m.run().console.cursor_col(), 10);
    EXPECT_EQ(t.m.run().console.page(0)[2][10].ch, ' ');
    EXPECT_EQ(t.m.run().console.page(0)[2][10].attr, 0x07);
    EXPECT_EQ(t.m.run().console.page(0)[2][11].ch, 'Q');  // nothing yellow, nothing further
}

TEST(ShowValue, AlwaysWritesPageZero) {
    OnMachine t(spine_profile());
    t.m.run().console.set_active_page(1);
    t.m.run().console.set_cursor(0, 4, 0);
    // Each page keeps its own cursor. Page 1's is put elsewhere, so text that followed the active
    // page would turn up in its row 9.
    t.m.run().console.set_cursor(1, 9, 9);
    memcpy(out_buf, "YES", 4);
    show_value(3);
    EXPECT_EQ(row_text(t.m, 4, 0), "YES");
    EXPECT_EQ(t.m.run().console.page(0)[4][0].attr, 0x0E);
    EXPECT_EQ(row_text(t.m, 9, 1), "");
}

TEST(ShowValue, ControlCharactersActInsteadOfShowing) {
    OnMachine t(spine_profile());
    t.m.run().console.set_cursor(0, 5, 0);
    // A and B take columns 0 and 1, BS returns to column 1, and C overwrites B there. The count of
    // 5 includes both control characters.
    memcpy(out_buf, "AB\bC\a", 6);  // BS steps back over B, BEL shows nothing
    show_value(5);
    EXPECT_EQ(row_text(t.m, 5), "AC");
    memcpy(out_buf, "X\r\nY", 5);
    // X lands at column 30, CR goes back to column 0 and LF down to row 8, so Y opens that row.
    t.m.run().console.set_cursor(0, 7, 30);
    show_value(4);
    EXPECT_EQ(row_text(t.m, 7).substr(30), "X");
    EXPECT_EQ(row_text(t.m, 8), "Y");
}
