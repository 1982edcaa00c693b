// The real-mode memory the program reads: the BIOS data area (with the
// tick count that IRQ 0 keeps, from the machine's clock), the text buffer
// at B800h (B000h in mode 7) and the 64 KB video ROM at C000h. Everything
// else reads 00h.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/bios_data.h"
#include "sim/clock.h"
#include "sim/text_screen.h"

namespace sim {

class Memory {
public:
    Memory(const BiosDataArea& bda, const std::vector<uint8_t>& rom, const Clock& clock, const TextScreen& screen)
        : bda_(bda), rom_(rom), clock_(clock), screen_(screen) {}

    uint8_t read(uint16_t seg, uint16_t off) const;

private:
    const BiosDataArea& bda_;
    const std::vector<uint8_t>& rom_;  // 65536 bytes
    const Clock& clock_;
    const TextScreen& screen_;
};

}  // namespace sim
