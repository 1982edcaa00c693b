// Clocks: the memory and pixel clocks from the clock synthesizer's PLL
// registers (ports 43C6h-43C9h or sequencer 16h-19h) or from fixed texts,
// the pixel clock divisor, sync polarity and the FIFO state.
#include "console/value.h"
#include "hw/pll.h"
#include "hw/ports.h"
#include "hw/regs.h"
#include "hw/startup.h"
#include "platform/format.h"
#include "report/report.h"

// Pixel clocks in MHz by clock index, when no PLL is read.
static const char* const fixed_clock_names[16] = {
    "25.175", "28.322", "44.9", "36", "57.272", "65", "50.35", "40", "88", "98", "118.8", "108", "72", "77", "80", "75",
};
static const char* const clock_divisor_names[4] = {"1", "2", "4", "1.5"};

// One text for every clock computed from a PLL: its two decimals padded as
// "%-6.2f MHz " pads them.
static const char pll_format[] = "%-6s MHz ";

static void dram_clock_line(const ReportShared& s) {
    print("\nDRAM Clock: ");
    ClockSource source = static_cast<ClockSource>(chip_traits->memory_clock);
    if (source == CLOCK_FIXED)
        show_text((s.sr0d_old_snap & MEMORY_CLOCK_ON) ? "ON" : "OFF");
    else
        show_binary64(pll_format, pll_mhz(source, false), 2);
}

// Clock select bits 2-3 of 3CCh, plus 4 by new-bank sequencer 0Dh bit 0 and
// 8 by a bit that depends on the controller generation: 0-15.
static uint8_t clock_index(const ReportShared& s) {
    uint8_t index = (port_in(MISC_READ) & MISC_CLOCK_SELECT) >> 2;
    if (s.sr0d_new_snap & CLOCK_SELECT_4) index += 4;
    if (chip_traits->index8 == INDEX8_CLOCK_CONTROL && (s.sr0d_new_snap & CLOCK_SELECT_8)) index += 8;
    if (chip_traits->index8 == INDEX8_OLD_BUS_CONTROL && (s.sr0e_old_snap & BUS_CLOCK_SELECT_8)) index += 8;
    return index;
}

// The PLL is read only when the clock select bits pick the programmable
// clock (10b); otherwise the fixed clock of the clock index is shown.
static void pixel_clock_line(const ReportShared& s, uint8_t index) {
    print(" Pixel Clock: ");
    bool programmable = (port_in(MISC_READ) & MISC_CLOCK_SELECT) == MISC_CLOCK_PROGRAMMABLE;
    ClockSource source = programmable ? static_cast<ClockSource>(chip_traits->pixel_clock) : CLOCK_FIXED;
    if (source == CLOCK_FIXED)
        show_format("%s MHz ", fixed_clock_names[index & 15]);
    else
        show_binary64(pll_format, pll_mhz(source, true), 2);
    if (s.sr0d_new_snap & CLOCK_DIVISOR) {
        print(" devided by ");
        show_text(clock_divisor_names[(s.sr0d_new_snap & CLOCK_DIVISOR) >> CLOCK_DIVISOR_SHIFT]);
    }
}

static const char* polarity(bool negative) { return negative ? "-" : "+"; }

void clock_report(const ReportShared& shared) {
    dram_clock_line(shared);
    uint8_t index = clock_index(shared);
    pixel_clock_line(shared, index);

    print("\nSync Polarity:  Vertical: ");
    show_text(polarity(port_in(MISC_READ) & MISC_VSYNC_NEGATIVE));
    print(" Horizontal: ");
    show_text(polarity(port_in(MISC_READ) & MISC_HSYNC_NEGATIVE));

    if (shared.show_fifo) {
        print("      FIFO: ");
        uint8_t fifo = crtc_in(CR_FIFO);
        show_format("%s (%X)", (crtc_in(CR_FIFO) & FIFO_ON) ? "ON" : "OFF", fifo);
    }
}
