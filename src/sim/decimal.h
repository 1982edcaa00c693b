// A decimal value of a profile, scaled by a power of ten and made an integer
// from its decimal digits, so that no host's floating point decides it.
#pragma once

#include <cstdint>

namespace sim {

// value * 10^scale rounded to the nearest integer, ties away from zero,
// worked out from the shortest decimal digits that give value back (those
// the profile wrote, for any decimal of at most 15 significant digits);
// false when the result does not fit an int64_t or value is not finite.
bool scaled_decimal(double value, int scale, int64_t& out);

}  // namespace sim
