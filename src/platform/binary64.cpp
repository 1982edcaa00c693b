// Exact quotients as doubles, with 32-bit division only: the DOS build has
// no 64-bit division (no libgcc), while gcc inlines 64-bit shifts and
// additions.
#include "platform/binary64.h"

// The whole part num / den first, then long division one bit at a time until
// the quotient q holds 54 bits, the double's 53 and one to round by:
// num / den = (q + r / den) * 2^e. The mantissa's leading 1 is added into
// the exponent field, so a mantissa that rounds up to 2^53 carries into the
// exponent by itself.
Binary64 binary64_quotient(uint32_t num, int exp2, uint32_t den) {
    if (!num) return {};
    uint64_t q = num / den;
    uint32_t r = num % den;
    int e = exp2;
    while (!(q >> 53)) {
        r <<= 1;
        q <<= 1;
        if (r >= den) {
            r -= den;
            q |= 1;
        }
        --e;
    }
    // One half added at the rounding bit rounds to nearest. No tie comes:
    // a quotient of integers below 2^32 either ends within 32 bits, exact in
    // 53, or never ends in binary.
    ++q;
    uint64_t bits = ((uint64_t)(uint32_t)(e + 1075) << 52) + (q >> 1);
    return {{(uint16_t)bits, (uint16_t)(bits >> 16), (uint16_t)(bits >> 32), (uint16_t)(bits >> 48)}};
}
