// Numbers as vcprobe's messages write them.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// v in upper-case hexadecimal, at least digits wide: hex(0x3C4, 4) is "03C4".
std::string hex(uint32_t v, int digits);

}  // namespace pc
