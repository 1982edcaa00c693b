// Hexadecimal numbers in messages.
#include "pc/hex.h"

#include <cstdio>

namespace pc {

std::string hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", digits, v);
    return buf;
}

}  // namespace pc
