// The traits table against the controllers' rules as the reports state
// them, for every identification and revision: a row out of order or a
// revision range one off shows up as the first pair that disagrees.
#include <gtest/gtest.h>

#include <cstdint>

#include "hw/traits.h"

namespace {

bool any_of(uint8_t id, std::initializer_list<uint8_t> ids) {
    for (uint8_t i : ids)
        if (i == id) return true;
    return false;
}

// Each trait as a rule over id and revision, typed from the reports' rules.
struct Expected {
    // TRAIT_ bits joined by OR. They start at zero, so a trait that no rule grants has to be
    // absent from the table's row too.
    uint8_t flags;
    uint8_t memory_clock, pixel_clock, index8, monitor_group;
};

// Builds the expected row for one pair from a zeroed Expected. The rules test each id and revision
// directly, so they share no row order with the table they check. For D3h at revision 48h the
// memory clock is CLOCK_SEQUENCER while the pixel clock is still CLOCK_PORTS, because the two
// ranges end at 47h and 4Fh.
Expected rules(uint8_t id, uint8_t rev) {
    Expected e{};
    // Revision 00h lies outside both D3h ranges and so falls through to the sequencer clocks.
    bool d3_ports_memory = id == 0xD3 && rev >= 0x01 && rev <= 0x47;
    bool d3_ports_pixel = id == 0xD3 && rev >= 0x01 && rev <= 0x4F;
    e.memory_clock = (id == 0xE3 || d3_ports_memory) ? CLOCK_PORTS
                     : (id == 0xF3 || id == 0xD3)    ? CLOCK_SEQUENCER
                                                     : CLOCK_FIXED;
    e.pixel_clock = (id == 0xE3 || d3_ports_pixel) ? CLOCK_PORTS
                    : (id == 0xF3 || id == 0xD3)   ? CLOCK_SEQUENCER
                                                   : CLOCK_FIXED;
    // An id in neither list, such as 83h, keeps the zero from the initialisation.
    if (any_of(id, {0x23, 0x43, 0x63}))
        e.index8 = INDEX8_CLOCK_CONTROL;
    else if (any_of(id, {0x04, 0x13, 0x33, 0x53, 0x73}) || id >= 0x93)
        e.index8 = INDEX8_OLD_BUS_CONTROL;
    // The order of the arms matters: the last one takes every id from C4h up except E3h,
    // identifications without a model included.
    e.monitor_group = id < 0xC3    ? GROUP_NONE
                      : id == 0xC3 ? GROUP_SETUP_TYPES
                      : id == 0xE3 ? GROUP_SETUP_HFREQ
                                   : GROUP_BIOS_HFREQ;
    // The flag rules are independent and add up: 43h collects TRAIT_BUS_LINES,
    // TRAIT_ONE_MEMORY_BIT and TRAIT_FIFO_LINE.
    if (id < 0x53) e.flags |= TRAIT_BUS_LINES;
    if (id == 0x23) e.flags |= TRAIT_WAIT_STATES;
    if (any_of(id, {0x23, 0x43, 0x63})) e.flags |= TRAIT_ONE_MEMORY_BIT;
    if (id == 0xA3) e.flags |= TRAIT_CEILING_REGS;
    if (id == 0xD3 && rev <= 0x10) e.flags |= TRAIT_BIOS_RATE_LIST;
    // For D3h this leaves out exactly the revisions 01h to 4Fh, the ones whose pixel clock is set
    // through ports.
    if (id == 0xF3 || (id == 0xD3 && (rev == 0x00 || rev >= 0x50))) e.flags |= TRAIT_SEQ_PLL_DUMP;
    if (any_of(id, {0x33, 0x43, 0x53, 0x73, 0x93, 0xA3, 0xC3, 0xD3, 0xE3, 0xF3})) e.flags |= TRAIT_FIFO_LINE;
    return e;
}

TEST(ChipTraits, EveryIdentificationAndRevisionFollowsTheRules) {
    // The counters are wider than a byte because a uint8_t would wrap at 255 and the loop would
    // never end.
    for (unsigned id = 0; id < 256; ++id)
        for (unsigned rev = 0; rev < 256; ++rev) {
            const ChipTraits& t = find_chip_traits((uint8_t)id, (uint8_t)rev);
            Expected e = rules((uint8_t)id, (uint8_t)rev);
            ASSERT_EQ(t.flags, e.flags) << std::hex << id << " rev " << rev;
            ASSERT_EQ(t.memory_clock, e.memory_clock) << std::hex << id << " rev " << rev;
            ASSERT_EQ(t.pixel_clock, e.pixel_clock) << std::hex << id << " rev " << rev;
            ASSERT_EQ(t.index8, e.index8) << std::hex << id << " rev " << rev;
            ASSERT_EQ(t.monitor_group, e.monitor_group) << std::hex << id << " rev " << rev;
        }
}

// Model texts by identification and revision, trailing blanks included; an
// identification no model has gets none.
TEST(ChipTraits, ModelTexts) {
    struct Case {
        uint8_t id, rev;
        const char* text;
    };
    // Neighbouring revisions pin the places where a text changes, such as D3h at 35h and 36h, or
    // E3h at 81h and 82h.
    const Case cases[] = {
        {0x02, 0x00, "ZR10  "}, {0x13, 0x7F, "ZR14 "},    {0x33, 0x00, "ZR17/ZR18/ZR19 "}, {0x53, 0x00, "ZR22"},
        {0x73, 0x00, "GX41"},   {0xF3, 0x14, "GX41 "},    {0xD3, 0x00, "GX46/Kestrel "},   {0xD3, 0x03, "GX46/47 "},
        {0xD3, 0x14, "MB51 "},  {0xD3, 0x35, "MB51 "},    {0xD3, 0x36, "GX46/47 "},        {0xD3, 0x24, "GX49-1"},
        {0xD3, 0x4B, "MB52 "},  {0xD3, 0x4C, "GX46/47 "}, {0xD3, 0x53, "GX53 "},           {0xE3, 0x82, "GX57 "},
        {0xE3, 0x81, "GX55 "},  {0xF3, 0x25, "MB63 "},    {0xF3, 0x26, "GX41 "},           {0xF3, 0x1B, "VR62D "},
        {0xB3, 0x00, nullptr},  {0x05, 0x00, nullptr},    {0xFF, 0xFF, nullptr},
    };
    for (const Case& c : cases) {
        const char* text = chip_model_text(find_chip_traits(c.id, c.rev));
        // A null expectation means the lookup must return a null pointer, not an empty string. The
        // unary plus in the messages prints the bytes as numbers instead of characters.
        if (!c.text)
            EXPECT_EQ(text, nullptr) << std::hex << +c.id;
        else
            EXPECT_STREQ(text, c.text) << std::hex << +c.id << " rev " << +c.rev;
    }
}

}  // namespace
