// Mode catalogue lookups and the refresh-rate queries.
#include <gtest/gtest.h>

#include "hw/catalogue.h"
#include "hw/refresh.h"
#include "hw/startup.h"
#include "sim_fixture.h"

using Codes = std::vector<uint8_t>;

// Collects codes up to the 00h terminator. The size bound comes first in the condition, so a list
// filled to its last byte without a terminator is not read past its end.
static Codes list_of(const uint8_t* list) {
    Codes v;
    for (int i = 0; i < REFRESH_LIST_SIZE && list[i]; ++i) v.push_back(list[i]);
    return v;
}

// Modes 00h-13h are their own index, and the second run starts at 50h with index 20, so 7Fh gives
// 7Fh - 50h + 20 = 67. The other cases sit at the edges of the gap, just past the end and below
// zero, and must give NO_RECORD.
TEST(ModeCatalogue, IndexOfEveryKindOfModeNumber) {
    struct Case {
        int16_t mode, index;
    };
    for (Case c : {Case{0x03, 3}, Case{0x12, 18}, Case{0x13, 19}, Case{0x50, 20}, Case{0x7F, 67}, Case{0x14, NO_RECORD},
                   Case{0x4F, NO_RECORD}, Case{0x80, NO_RECORD}, Case{-1, NO_RECORD}, Case{-128, NO_RECORD}})
        EXPECT_EQ(catalogue_index(c.mode), c.index) << c.mode;
}

// The loop ties the table's order to the index arithmetic: a record inserted or moved without
// changing catalogue_index fails here. The spot checks then pin down single fields by position.
TEST(ModeCatalogue, RecordsHoldTheirModes) {
    for (int i = 0; i < MODE_COUNT; ++i) EXPECT_EQ(catalogue_index(mode_table[i].mode), i);
    EXPECT_EQ(mode_table[19].width, 320);
    EXPECT_EQ(mode_table[19].color_code, 5);
    EXPECT_EQ(mode_table[20].kind, 0);
    EXPECT_EQ(mode_table[20].height, 30);
    EXPECT_EQ(mode_table[67].vbe_index, 0x1E);
    EXPECT_EQ(mode_table[67].color_code, 7);
    EXPECT_EQ(mode_table[catalogue_index(0x0A)].kind, 0xFF);
    EXPECT_EQ(mode_table[catalogue_index(0x68)].kind, 0xFF);
    EXPECT_EQ(mode_table[catalogue_index(0x61)].width, 768);
}

// Bit n of the mask selects entry n of the code table, lowest bit first. Mask 0012h has bits 1 and
// 4 set, giving D7h then 3Ch, and the function returns the first code of the list.
TEST(RefreshQueries, MaskTurnsIntoACodeList) {
    struct Case {
        uint16_t mask;
        uint8_t ah;
        Codes list;
        uint8_t first;
    };
    const Case cases[] = {
        {0x0000, 0, {}, 0x00},
        {0x0012, 0, {0xD7, 0x3C}, 0xD7},
        {0x0013, 0, {}, 0x00},  // bit 0 puts 00h first: the list reads as empty
        {0xFFFE, 0, {0xD7, 0xE0, 0x38, 0x3C, 0x41, 0x46, 0x48, 0x4B, 0x50, 0x55, 0x64, 0x78, 0x8C, 0xA0, 0xC8}, 0xD7},
        {0x0012, 1, {}, 0x00},  // a failing call leaves the list empty
    };
    for (const Case& c : cases) {
        sim::Profile p = spine_profile();
        p.modes[0x5D].rate_mask = c.mask;
        p.modes[0x5D].rates_ah = c.ah;
        OnMachine t(p);
        take_snapshot();
        uint8_t list[REFRESH_LIST_SIZE];
        // The AAh fill makes sure that a 00h found after the last code was written by the call and
        // not left over in the buffer.
        memset(list, 0xAA, sizeof list);
        EXPECT_EQ(mode_refresh_list(0x5D, list), c.first);
        EXPECT_EQ(list_of(list), c.list) << std::hex << c.mask;
        EXPECT_EQ(list[c.list.size()], 0x00);
    }
}

// Mode 5Fh has both a list and a mask here. The mask would put D7h first, so an answer of 3Ch
// shows that the list was used.
TEST(RefreshQueries, D3hUpToRevision10hTakesTheListTheBiosWrites) {
    sim::Profile p = spine_profile();
    p.chip_rev = 0x10;
    p.modes[0x5F].rate_list = {0x3C, 0x48, 0x4B};
    p.modes[0x5F].rate_mask = 0xFFFE;          // not looked at on this path
    p.modes[0x62].rate_list.assign(40, 0x4B);  // a BIOS that writes far too many codes
    OnMachine t(p);
    take_snapshot();
    // The 8 extra bytes keep their AAh unless the call writes beyond REFRESH_LIST_SIZE, which
    // makes an overrun visible without damaging the stack.
    uint8_t list[REFRESH_LIST_SIZE + 8];
    memset(list, 0xAA, sizeof list);
    EXPECT_EQ(mode_refresh_list(0x5F, list), 0x3C);
    EXPECT_EQ(list_of(list), (Codes{0x3C, 0x48, 0x4B}));
    memset(list, 0xAA, sizeof list);
    EXPECT_EQ(mode_refresh_list(0x62, list), 0x4B);
    EXPECT_EQ(list[16], 0x00);  // at most 16 codes and the terminator
    EXPECT_EQ(list[17], 0xAA);  // nothing past the 17-byte list
}

// Mode 5Eh has a usable code, 48h, but BL is 01h, so the 00h answer can only come from the BL
// check.
TEST(RefreshQueries, DefaultRateNeedsBlZero) {
    sim::Profile p = spine_profile();
    p.modes[0x5D].default_code = 0x4B;
    p.modes[0x5E].default_code = 0x48;
    p.modes[0x5E].default_bl = 0x01;
    OnMachine t(p);
    take_snapshot();
    EXPECT_EQ(default_refresh(0x5D), 0x4B);
    EXPECT_EQ(default_refresh(0x5E), 0x00);
    EXPECT_EQ(default_refresh(0x60), 0x00);  // a mode the BIOS does not know
}

// The six codes all differ, so a mode put in the wrong class gets a visibly wrong ceiling. Entry n
// answers for class n: 5Eh is class 2 and gets 4Bh.
TEST(RefreshQueries, CeilingFromTheBiosByResolutionClass) {
    sim::Profile p = spine_profile();
    p.ceiling_codes = std::array<uint8_t, 6>{{0x46, 0xC8, 0x4B, 0x8C, 0xA0, 0x3C}};
    OnMachine t(p);
    take_snapshot();
    struct Case {
        int16_t value;
        uint8_t code;
    };
    for (Case c : {Case{0x03, 0x46}, Case{0x5C, 0x46}, Case{0x12, 0xC8}, Case{0x5D, 0xC8}, Case{0x21, 0xC8},
                   Case{0x5E, 0x4B}, Case{0x62, 0x8C}, Case{0x63, 0xA0}, Case{0x65, 0x3C}})
        EXPECT_EQ(refresh_ceiling(c.value), c.code) << std::hex << c.value;
}

// A3h controllers: class 0 is 70 Hz without a register read; classes 1-4
// are the nibbles of graphics 5Eh (low byte) and 5Fh (high byte).
TEST(RefreshQueries, A3hCeilingComesFromGraphics5Eh5Fh) {
    sim::Profile p = spine_profile();
    p.chip_id = 0xA3;
    p.graphics[0x5E] = 0xD4;  // class 1: entry 4 (3Ch), class 2: entry 13 (8Ch)
    p.graphics[0x5F] = 0xFE;  // class 3: entry 14 (A0h), class 4: entry 15 (C8h)
    OnMachine t(p);
    take_snapshot();
    // Setting up the machine and taking the snapshot may leave port accesses in the trace. It is
    // emptied so that the check below sees only what the class 0 query does.
    t.m.run().trace.clear();
    EXPECT_EQ(refresh_ceiling(0x03), 0x46);
    EXPECT_TRUE(port_trace(t.m).empty());
    struct Case {
        int16_t mode;
        uint8_t code;
    };
    // Class 5 (mode 65h) has no nibble in the two registers, so its ceiling is 00h.
    for (Case c :
         {Case{0x5D, 0x3C}, Case{0x21, 0x3C}, Case{0x5E, 0x8C}, Case{0x62, 0xA0}, Case{0x63, 0xC8}, Case{0x65, 0x00}})
        EXPECT_EQ(refresh_ceiling(c.mode), c.code) << std::hex << c.mode;
    EXPECT_EQ(default_refresh(0x63), 0xC8);  // the default is the ceiling here
    // Both registers are read, 5Fh first, even though class 1 needs only the low nibble of 5Eh.
    t.m.run().trace.clear();
    refresh_ceiling(0x5D);
    EXPECT_EQ(port_trace(t.m),
              (std::vector<std::string>{"out8 03CE 5F", "in8  03CF = FE", "out8 03CE 5E", "in8  03CF = D4"}));
}

TEST(RefreshQueries, ClassesOfTheOtherWidths) {
    struct Case {
        int16_t mode, cls;
    };
    // resolution_class takes a record, not a mode number, so a mode added here must have one in
    // the catalogue.
    for (Case c :
         {Case{0x00, 0}, Case{0x03, 0}, Case{0x13, 0}, Case{0x50, 1}, Case{0x53, 0}, Case{0x5C, 0}, Case{0x5D, 1},
          Case{0x70, 1}, Case{0x61, 3}, Case{0x5E, 2}, Case{0x62, 3}, Case{0x63, 4}, Case{0x65, 5}, Case{0x68, 0}})
        EXPECT_EQ(resolution_class(mode_table[catalogue_index(c.mode)]), c.cls) << std::hex << c.mode;
}

// D7h is 215, and 215 - 128 = 87 Hz interlaced. Bit 7 alone does not mean interlaced: 8Ch, A0h and
// C8h have it set too, yet stand for plain 140, 160 and 200 Hz.
TEST(RefreshQueries, InterlaceRule) {
    EXPECT_TRUE(refresh_interlaced(0xD7));
    EXPECT_EQ(refresh_rate_of(0xD7), 87);
    for (uint8_t plain : {0x8C, 0xA0, 0xC8}) {
        EXPECT_FALSE(refresh_interlaced(plain));
        EXPECT_EQ(refresh_rate_of(plain), plain);
    }
    EXPECT_EQ(refresh_rate_of(0x4B), 75);
}
