#include "hw/pll.h"

#include "hw/ports.h"
#include "hw/regs.h"
#include "hw/startup.h"

// One PLL register: a plain port read, or a sequencer read.
static uint8_t pll_reg(ClockSource source, uint16_t reg) {
    return source == CLOCK_PORTS ? port_in(reg) : seq_in(static_cast<uint8_t>(reg));
}

// The 24-bit mantissa of a float crystal, its leading 1 included; N + 8
// (at most 263) times it stays below 2^32 for both crystals.
static constexpr uint32_t mantissa_of(uint32_t f) { return (f & 0x7FFFFFu) | 0x800000u; }
static_assert(263ull * mantissa_of(ref_14_31818_mhz) >> 32 == 0 && 263ull * mantissa_of(ref_17_7315_mhz) >> 32 == 0,
              "(N + 8) * mantissa must fit 32 bits");

// Opens the PLL registers, reads the layout bit of CRTC CFh (1 byte-wide, 0
// packed), then N, M and D one field at a time, a fresh read for each, and
// closes them again. The float crystal is mantissa * 2^exp2; times N + 8 it
// is still exact in a double, as is (M + 2) * D, so the one rounding is the
// division's.
Binary64 pll_mhz(ClockSource source, bool pixel) {
    uint16_t low;
    if (source == CLOCK_PORTS) {
        low = pixel ? VCLK_LOW : MCLK_LOW;
        clock_ports_on();
    } else {
        low = pixel ? SR_VCLK_LOW : SR_MCLK_LOW;
        clock_regs_unlock();
    }
    uint16_t high = static_cast<uint16_t>(low + 1);
    bool byte_wide = (crtc_in(CR_PLL_LAYOUT) & (pixel ? LAYOUT_PIXEL_BYTES : LAYOUT_MEMORY_BYTES)) != 0;
    unsigned n, m, d;
    if (byte_wide) {
        d = 1u << (pll_reg(source, high) >> 6);
        m = pll_reg(source, high) & 0x3Fu;
        n = pll_reg(source, low);
    } else if (pixel) {
        d = (pll_reg(source, high) & 0x10) ? 2 : 1;
        m = (pll_reg(source, high) & 0x0Fu) << 1;
        m += (pll_reg(source, low) & 0x80) ? 1u : 0u;
        n = pll_reg(source, low) & 0x7Fu;
    } else if (source == CLOCK_PORTS) {  // packed memory clock, port order
        d = (pll_reg(source, high) & 0x02) ? 2 : 1;
        m = pll_reg(source, low) & 0x07u;
        n = (pll_reg(source, low) & 0xF8u) >> 2;
        n |= (pll_reg(source, high) & 0x01u) << 6;
    } else {  // packed memory clock, sequencer order
        d = (pll_reg(source, high) & 0x02) ? 2 : 1;
        m = pll_reg(source, low) & 0x07u;
        n = (pll_reg(source, high) & 0x01u) << 6;
        n |= (pll_reg(source, low) & 0xF8u) >> 2;
    }
    if (source == CLOCK_PORTS)
        clock_ports_off();
    else
        clock_regs_relock();
    int exp2 = static_cast<int>(ref_clock_mhz >> 23 & 0xFF) - 150;
    return binary64_quotient((n + 8) * mantissa_of(ref_clock_mhz), exp2, (m + 2) * d);
}
