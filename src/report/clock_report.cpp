// Clocks: the memory and pixel clocks from the clock synthesizer's PLL
// registers (ports 43C6h-43C9h or sequencer 16h-19h) or from fixed texts,
// the pixel clock divisor, sync polarity and the FIFO state.
#include "driver/snapshot.h"
#include "driver/value.h"
#include "hw/ports.h"
#include "hw/regs.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "report/report.h"

PROGRAM_STATE int16_t clock_index;

// Pixel clocks in MHz by clock_index, when no PLL is read.
static const char* const fixed_clock_names[16] = {
    "25.175", "28.322", "44.9", "36", "57.272", "65", "50.35", "40",
    "88", "98", "118.8", "108", "72", "77", "80", "75",
};
static const char* const clock_divisor_names[4] = {"1", "2", "4", "1.5"};

// One text for every clock computed from a PLL.
static const char pll_format[] = "%-6.2f MHz ";

// How a clock is obtained on this controller.
enum ClockSource : uint8_t { FROM_TEXT, FROM_PORTS, FROM_SEQUENCER };

static bool rev_between(uint8_t low, uint8_t high) {
    return (uint8_t)chip_rev >= low && (uint8_t)chip_rev <= high;
}

// E3h and D3h revisions 01h up to last_port_rev keep the PLL in ports
// 43C6h-43C9h; F3h and the other D3h revisions in sequencer 16h-19h. D3h
// moved the memory clock to the sequencer at 48h, the pixel clock at 50h.
static ClockSource pll_source(uint8_t last_port_rev) {
    if (chip_id == 0xE3 || (chip_id == 0xD3 && rev_between(0x01, last_port_rev))) return FROM_PORTS;
    if (chip_id == 0xF3 || chip_id == 0xD3) return FROM_SEQUENCER;
    return FROM_TEXT;
}

// One PLL register: a plain port read, or a sequencer read.
static uint8_t pll_reg(ClockSource source, uint16_t reg) {
    return (uint8_t)(source == FROM_PORTS ? port_in(reg) : seq_in(reg));
}

// Opens the PLL registers, reads the layout bit of CRTC CFh (bit 1 memory,
// bit 0 pixel clock: 1 byte-wide, 0 packed), then N, M and the post-divisor
// D one field at a time, a fresh read for each, and closes them again.
// f = (N + 8) * ref / ((M + 2) * D).
static double pll_mhz(ClockSource source, bool pixel) {
    uint16_t low;
    if (source == FROM_PORTS) {
        low = pixel ? VCLK_LOW : MCLK_LOW;
        clock_ports_on();
    } else {
        low = pixel ? SR_VCLK_LOW : SR_MCLK_LOW;
        clock_regs_unlock();
    }
    uint16_t high = (uint16_t)(low + 1);
    bool byte_wide = (crtc_in(CR_PLL_LAYOUT) & (pixel ? 0x01 : 0x02)) != 0;
    uint16_t n, m, d;
    if (byte_wide) {
        d = (uint16_t)(1 << (pll_reg(source, high) >> 6));
        m = pll_reg(source, high) & 0x3F;
        n = pll_reg(source, low);
    } else if (pixel) {
        d = (pll_reg(source, high) & 0x10) ? 2 : 1;
        m = (uint16_t)((pll_reg(source, high) & 0x0F) << 1);
        m = (uint16_t)(m + ((pll_reg(source, low) & 0x80) ? 1 : 0));
        n = pll_reg(source, low) & 0x7F;
    } else if (source == FROM_PORTS) {   // packed memory clock, port order
        d = (pll_reg(source, high) & 0x02) ? 2 : 1;
        m = pll_reg(source, low) & 0x07;
        n = (uint16_t)((pll_reg(source, low) & 0xF8) >> 2);
        n = (uint16_t)(n | (pll_reg(source, high) & 0x01) << 6);
    } else {                             // packed memory clock, sequencer order
        d = (pll_reg(source, high) & 0x02) ? 2 : 1;
        m = pll_reg(source, low) & 0x07;
        n = (uint16_t)((pll_reg(source, high) & 0x01) << 6);
        n = (uint16_t)(n | (pll_reg(source, low) & 0xF8) >> 2);
    }
    if (source == FROM_PORTS)
        clock_ports_off();
    else
        clock_regs_relock();
    return (n + 8.0) * ref_clock_mhz / ((m + 2.0) * d);
}

static void dram_clock_line() {
    print("\nDRAM Clock: ");
    ClockSource source = pll_source(0x47);
    if (source == FROM_TEXT)
        show_text((sr0d_old_snap & 0x20) ? "ON" : "OFF");
    else
        show_format(pll_format, pll_mhz(source, false));
}

// Clock select bits 2-3 of 3CCh, plus 4 by new-bank sequencer 0Dh bit 0 and
// 8 by a bit that depends on the controller generation: 0-15.
static void compute_clock_index() {
    clock_index = (int16_t)((port_in(MISC_READ) >> 2) & 3);
    if (sr0d_new_snap & 0x01) clock_index += 4;
    if (chip_id == 0x23 || chip_id == 0x43 || chip_id == 0x63) {
        if (sr0d_new_snap & 0x40) clock_index += 8;
    } else if (chip_id == 0x04 || chip_id == 0x13 || chip_id == 0x33 || chip_id == 0x53 || chip_id == 0x73 ||
               chip_id >= 0x93) {
        if (sr0e_old_snap & 0x10) clock_index += 8;
    }
}

// The PLL is read only when the clock select bits pick the programmable
// clock (10b); otherwise the fixed clock of clock_index is shown.
static void pixel_clock_line() {
    print(" Pixel Clock: ");
    bool programmable = (port_in(MISC_READ) & 0x0C) == 0x08;
    ClockSource source = programmable ? pll_source(0x4F) : FROM_TEXT;
    if (source == FROM_TEXT)
        show_format("%s MHz ", fixed_clock_names[clock_index & 15]);
    else
        show_format(pll_format, pll_mhz(source, true));
    if (sr0d_new_snap & 0x06) {
        print(" devided by ");
        show_text(clock_divisor_names[(sr0d_new_snap >> 1) & 3]);
    }
}

static const char* polarity(uint16_t bit_set) { return bit_set ? "-" : "+"; }

void clock_report() {
    dram_clock_line();
    compute_clock_index();
    pixel_clock_line();

    print("\nSync Polarity:  Vertical: ");
    show_text(polarity(port_in(MISC_READ) & 0x80));
    print(" Horizontal: ");
    show_text(polarity(port_in(MISC_READ) & 0x40));

    if (show_fifo) {
        print("      FIFO: ");
        uint16_t fifo = crtc_in(CR_FIFO);
        show_format("%s (%X)", (crtc_in(CR_FIFO) & 0x20) ? "ON" : "OFF", (unsigned)fifo);
    }
}
