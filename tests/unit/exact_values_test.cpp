// The values that the formulas compute in floating point, worked out in
// integers: every input the timer and the registers can give against the
// double formula (its one rounding done in integers, so on any host) as the
// C library prints it, and the exact quotient against the same division.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "console/value.h"
#include "ddc/ddc.h"
#include "hw/frame.h"
#include "hw/pll.h"
#include "hw/regs.h"
#include "hw/startup.h"
#include "platform/binary64.h"
#include "report/report.h"
#include "sim_fixture.h"

namespace {

uint64_t bits_of(const Binary64& b) {
    uint64_t u;
    memcpy(&u, &b, sizeof u);
    return u;
}

uint64_t bits_of(double x) {
    uint64_t u;
    memcpy(&u, &x, sizeof u);
    return u;
}

float float_of(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

std::string libc(const char* fmt, double x) {
    char buf[64];
    snprintf(buf, sizeof buf, fmt, x);
    return buf;
}

// num * 2^exp2 / den as the nearest binary64, ties to even, worked out in
// integers by long division, so exact on any host; num and den not 0, den
// below 2^31, the result a normal number.
uint64_t exact_quotient_bits(uint32_t num, int exp2, uint32_t den) {
    uint64_t r = num, d = den;
    int e = exp2;
    while (r < d) {
        r <<= 1;
        --e;
    }
    while (r >= 2 * d) {
        d <<= 1;
        ++e;
    }
    uint64_t m = 0;  // d <= r < 2d: the quotient in [1, 2) times 2^e, 53 bits of it
    for (int i = 0; i < 53; ++i) {
        m <<= 1;
        if (r >= d) {
            m |= 1;
            r -= d;
        }
        r <<= 1;
    }
    if (r > d || (r == d && (m & 1))) ++m;  // r / d: what is left, in halves of the last place
    if (m >> 53) {
        m >>= 1;
        ++e;
    }
    return ((uint64_t)(e + 1023) << 52) | (m & ((1ULL << 52) - 1));
}

double double_of(uint64_t bits) {
    double x;
    memcpy(&x, &bits, sizeof x);
    return x;
}

// Shown values land in out_buf; the machine answers the BIOS calls.
sim::Profile quiet_profile() {
    sim::Profile p = spine_profile();
    p.chip_id = 0xE3;  // the PLLs in ports 43C6h-43C9h
    p.chip_rev = 0x02;
    p.crtc[0xCF] = 0x03;  // both byte-wide: N, M and D whole
    p.clock_ports = {0, 0, 0, 0};
    return p;
}

TEST(ExactQuotient, AsTheDoubleDivision) {
    struct Case {
        uint32_t num;
        int exp2;
        uint32_t den;
        uint64_t bits;
    };
    const Case cases[] = {
        {1, 0, 1, 0x3FF0000000000000},             // 1.0
        {1, 0, 3, 0x3FD5555555555555},             // 1/3 rounds down
        {2, 0, 3, 0x3FE5555555555555},             // 2/3 rounds down
        {5, 0, 3, 0x3FFAAAAAAAAAAAAB},             // 5/3 rounds up
        {1, -10, 1, 0x3F50000000000000},           // 2^-10, exact
        {1023, -10, 1, 0x3FEFF80000000000},        // 1023/1024, exact
        {0xFFFFFFFF, 0, 1, 0x41EFFFFFFFE00000},    // 2^32 - 1, exact
        {1, 0, 0x7FFFFFFF, 0x3E00000000200000},    // 1 / (2^31 - 1)
        {1000000000, 0, 838, 0x413235656C24A8A1},  // one tick: 1193317.42...
        {0, 0, 7, 0},                              // +0.0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits_of(binary64_quotient(c.num, c.exp2, c.den)), c.bits) << c.num << " / " << c.den;
        if (c.num) {
            EXPECT_EQ(exact_quotient_bits(c.num, c.exp2, c.den), c.bits) << "integer oracle " << c.num;
            EXPECT_EQ(bits_of(std::ldexp((double)c.num, c.exp2) / c.den), c.bits) << "host " << c.num;
        }
    }
}

// Every numerator and denominator width, exponents far from both ends.
TEST(ExactQuotient, RandomOperandsAsTheDoubleDivision) {
    std::mt19937_64 rng(7);
    int bad = 0;
    for (int i = 0; i < 300000; ++i) {
        uint32_t num = (uint32_t)(rng() >> (32 + rng() % 32)) | 1;
        uint32_t den = (uint32_t)(rng() >> (33 + rng() % 31)) | 1;
        int exp2 = (int)(rng() % 1201) - 600;
        uint64_t want = exact_quotient_bits(num, exp2, den);
        uint64_t got = bits_of(binary64_quotient(num, exp2, den));
        if (want != got && ++bad <= 5) ADD_FAILURE() << num << " * 2^" << exp2 << " / " << den;
    }
    EXPECT_EQ(bad, 0);
}

TEST(ExactValues, CrystalsAreTheFloatsOfTheirFrequencies) {
    EXPECT_EQ(float_of(ref_17_7315_mhz), 17.7315f);
    EXPECT_EQ(float_of(ref_14_31818_mhz), 14.31818f);
}

// Every count timer 2 can give: the bits of 1e9 / (ticks * 838.0) and the
// refresh line's value, "%.2fHz" of that double; "N/A" for 0 ticks, and
// the no-retrace text whatever was counted.
TEST(ExactValues, EveryTickCountThroughTheRefreshLine) {
    OnMachine t(spine_profile());
    t.m.run().trace.on = false;
    int bad = 0;
    for (uint32_t ticks = 0; ticks <= 0xFFFF; ++ticks) {
        double hz = std::numeric_limits<double>::infinity();  // 0 ticks
        if (ticks) hz = double_of(exact_quotient_bits(1000000000, 0, ticks * 838));
        uint64_t got_bits = bits_of(refresh_rate_hz((uint16_t)ticks));
        show_refresh_rate(true, (uint16_t)ticks);
        std::string shown = out_buf;
        show_refresh_rate(false, (uint16_t)ticks);
        std::string no_retrace = out_buf;
        std::string want = ticks ? libc("%.2fHz", hz) : "N/A";
        if ((got_bits != bits_of(hz) || shown != want || no_retrace != "NONE") && ++bad <= 5)
            ADD_FAILURE() << ticks << " ticks: \"" << shown << "\" for \"" << want << "\", \"" << no_retrace << "\"";
    }
    EXPECT_EQ(bad, 0);
}

// Every N, M and D of the byte-wide layout, which holds them all, with both
// crystals: the bits of (N + 8.0) * ref / ((M + 2.0) * D) and their
// "%-6.2f MHz ", shown as the clock lines show them.
TEST(ExactValues, EveryPllSettingThroughTheClockText) {
    for (bool crystal_17 : {false, true}) {
        sim::Profile p = quiet_profile();
        p.crtc[0xC0] = crystal_17 ? 0x80 : 0x00;
        OnMachine t(p);
        t.m.run().trace.on = false;
        take_snapshot();
        float ref = crystal_17 ? 17.7315f : 14.31818f;
        int bad = 0;
        for (unsigned n = 0; n < 256; ++n)
            for (unsigned m = 0; m < 64; ++m)
                for (unsigned d_bits = 0; d_bits < 4; ++d_bits) {
                    clock_ports_on();
                    t.m.out8(0x43C6, (uint8_t)n);
                    t.m.out8(0x43C7, (uint8_t)(d_bits << 6 | m));
                    clock_ports_off();
                    Binary64 mhz = pll_mhz(CLOCK_PORTS, false);
                    show_binary64("%-6s MHz ", mhz, 2);
                    double want = (n + 8.0) * ref / ((m + 2.0) * (1u << d_bits));
                    if ((bits_of(mhz) != bits_of(want) || libc("%-6.2f MHz ", want) != out_buf) && ++bad <= 5)
                        ADD_FAILURE() << "N " << n << " M " << m << " D " << (1u << d_bits) << ": \"" << out_buf
                                      << "\" for \"" << libc("%-6.2f MHz ", want) << "\"";
                }
        EXPECT_EQ(bad, 0) << crystal_17;
        EXPECT_EQ(t.m.discipline_violations(), std::vector<std::string>{});
    }
}

// Every 16-bit value, of which bits 9-0 count: "%.10f" of value / 1024,
// and "N/A" for 0.
TEST(ExactValues, EveryChromaticityValue) {
    OnMachine t(spine_profile());
    int bad = 0;
    for (uint32_t value = 0; value <= 0xFFFF; ++value) {
        uint16_t n = format_chromaticity((uint16_t)value);
        std::string want = value ? libc("%.10f", (value & 0x3FF) / 1024.0) : "N/A";
        if (std::string(out_buf, n) != want && ++bad <= 5)
            ADD_FAILURE() << value << ": \"" << std::string(out_buf, n) << "\" for \"" << want << "\"";
    }
    EXPECT_EQ(bad, 0);
}

}  // namespace
