// Doubles without floating point: the values that the program's formulas
// compute as IEEE 754 doubles are worked out exactly in integers, as the bits
// that the double computation yields, and printed by format_binary64
// (platform/format.h). A PC without a coprocessor runs no x87 instruction.
#pragma once

#include <stdint.h>

// The 64 bits of an IEEE 754 double as four 16-bit words, least significant
// first: sign in bit 15 of w[3], biased exponent in its bits 14-4, the
// fraction in the rest. All zero is +0.0.
struct Binary64 {
    uint16_t w[4];
};

// The double nearest num * 2^exp2 / den: what one IEEE division of the two
// exact operands gives. den from 1 to 2^31 - 1, and the quotient must lie in
// the range of normal doubles.
Binary64 binary64_quotient(uint32_t num, int exp2, uint32_t den);
