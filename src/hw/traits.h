// What differs between the controllers of the family, in one table keyed by
// identification and revision: the actions read these traits instead of
// testing identifications themselves.
#pragma once

#include <stdint.h>

// Where a clock synthesizer PLL is read; CLOCK_FIXED: there is none to read.
enum ClockSource : uint8_t { CLOCK_FIXED, CLOCK_PORTS, CLOCK_SEQUENCER };

// The register bit that adds 8 to the clock index.
enum ClockIndexBit : uint8_t { INDEX8_NONE, INDEX8_CLOCK_CONTROL, INDEX8_OLD_BUS_CONTROL };

// Where the monitor group comes from, and which names it has.
enum MonitorGroupSource : uint8_t { GROUP_NONE, GROUP_SETUP_TYPES, GROUP_SETUP_HFREQ, GROUP_BIOS_HFREQ };

// Traits of flags.
constexpr uint8_t TRAIT_FIFO_LINE = 0x01;       // the status report shows the FIFO state
constexpr uint8_t TRAIT_BUS_LINES = 0x02;       // the VRAM and BIOS bus widths
constexpr uint8_t TRAIT_WAIT_STATES = 0x04;     // and the wait states
constexpr uint8_t TRAIT_ONE_MEMORY_BIT = 0x08;  // the memory interface is bit 5 of sequencer 0Ch alone
constexpr uint8_t TRAIT_CEILING_REGS = 0x10;    // ceiling and default rates in graphics 5Eh/5Fh, not the BIOS
constexpr uint8_t TRAIT_BIOS_RATE_LIST = 0x20;  // the BIOS writes a mode's refresh codes at ES:DI
constexpr uint8_t TRAIT_SEQ_PLL_DUMP = 0x40;    // -f shows the sequencer-clock layout

// One row: the controllers with an identification in id_low-id_high and a
// revision in rev_low-rev_high. The first row that matches holds.
struct ChipTraits {
    uint8_t id_low, id_high, rev_low, rev_high;
    uint8_t model;  // the model text, by number; see chip_model_text
    uint8_t flags;
    uint8_t memory_clock : 2;   // a ClockSource
    uint8_t pixel_clock : 2;    // a ClockSource, used when 3CCh selects the PLL
    uint8_t index8 : 2;         // a ClockIndexBit
    uint8_t monitor_group : 2;  // a MonitorGroupSource
};

// The row of a controller; every identification and revision has one.
const ChipTraits& find_chip_traits(uint8_t id, uint8_t rev);

// The row's model text, or null for an identification no model has.
const char* chip_model_text(const ChipTraits& traits);

// Whether the row names a model of the family (the rows for identifications
// no model has do not).
bool chip_has_model(const ChipTraits& traits);
