// Decimals of a profile made integers from their digits: rounded to the
// nearest, ties away from zero, whatever the host's floating point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "sim/decimal.h"
#include "sim/machine.h"
#include "sim/profile.h"
#include "sim_fixture.h"

namespace {

TEST(ScaledDecimal, RoundsTheWrittenDigits) {
    struct Case {
        double value;
        int scale;
        int64_t want;
    };
    const Case cases[] = {
        {16683.3, 3, 16683300},          // 16683.2999999999992724... as a double
        {16683.3, 1, 166833},            //
        {13333.5, 0, 13334},             // a half goes up
        {13333.4999, 0, 13333},          // just below a half
        {13333.5001, 0, 13334},          // just above a half
        {13333.9999, 0, 13334},          // just below a whole number
        {13333.49999999999, 0, 13333},   // far below a half, 16 digits
        {0.0005, 3, 1},                  // a half of the last place
        {0.0004999, 3, 0},               //
        {0.00006, 3, 0},                 // below the first place kept
        {2.5, 0, 3},                     // ties away from zero, not to even
        {-2.5, 0, -3},                   //
        {-16683.3, 3, -16683300},        //
        {0.1, 0, 0},                     //
        {0.0, 3, 0},                     //
        {12345.0, 3, 12345000},          // whole numbers, digits appended
        {1e15, 3, 1000000000000000000},  //
        {0.3, 1, 3},                     // 0.299999999999999988... as a double
        {1.005, 2, 101},                 // 1.00499999999999989... as a double
    };
    for (const Case& c : cases) {
        int64_t got = -1;
        EXPECT_TRUE(sim::scaled_decimal(c.value, c.scale, got)) << c.value;
        EXPECT_EQ(got, c.want) << c.value << " * 10^" << c.scale;
    }
}

TEST(ScaledDecimal, RefusesWhatNoInt64Holds) {
    const double cases[] = {1e16, -1e16, std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 9223372036854775.807};
    for (double v : cases) {
        int64_t got = 0;
        EXPECT_FALSE(sim::scaled_decimal(v, 3, got)) << v;
    }
}

// The frame a profile writes becomes that many nanoseconds, rounded.
TEST(ScaledDecimal, FramePeriodOfTheProfile) {
    struct Case {
        double frame_us;
        uint64_t frame_ns;
    };
    const Case cases[] = {
        {16683.3, 16683300},                                   // x87 arithmetic made 16683299 of this
        {16683.3335, 16683334},                                // a half of a nanosecond goes up
        {16683.3334999, 16683333}, {16683.3339999, 16683334},  // just below a whole nanosecond
        {14268.0, 14268000},
    };
    for (const Case& c : cases) {
        sim::Profile p = spine_profile();
        p.frame_us = c.frame_us;
        sim::Machine m(p);
        EXPECT_EQ(m.frame_period_ns(), c.frame_ns) << c.frame_us;
    }
}

}  // namespace
