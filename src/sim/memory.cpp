// The real-mode address space as the program reads it.
#include "sim/memory.h"

namespace sim {

namespace {

constexpr uint32_t kBda = 0x400;
constexpr uint32_t kBdaBytes = 0x100;
constexpr uint32_t kVideoRom = 0xC0000;
constexpr uint32_t kVideoRomBytes = 0x10000;
constexpr uint32_t kTextColour = 0xB8000;
constexpr uint32_t kTextMono = 0xB0000;
constexpr uint8_t kMonoTextMode = 0x07;
constexpr uint32_t kAddressMask = 0xFFFFF;     // twenty address lines
constexpr uint32_t kTicksPerBiosTick = 65536;  // IRQ 0 comes every 65536 timer ticks (18.2 a second)

}  // namespace

uint8_t Memory::read(uint16_t seg, uint16_t off) const {
    uint32_t linear = ((uint32_t)seg * 16 + off) & kAddressMask;
    uint32_t tick_count = kBda + kBdaTickCount;
    if (linear >= tick_count && linear < tick_count + 4)
        return (uint8_t)(clock_.pit_ticks() / kTicksPerBiosTick >> (8 * (linear - tick_count)));
    if (linear >= kBda && linear < kBda + kBdaBytes) return bda_[linear - kBda];
    if (linear >= kVideoRom && linear < kVideoRom + kVideoRomBytes) return rom_[linear - kVideoRom];
    uint32_t text = bda_[kBdaVideoMode] == kMonoTextMode ? kTextMono : kTextColour;
    if (linear >= text && linear < text + kPages * kTextPageBytes) return screen_.buffer_byte(linear - text);
    return 0x00;
}

}  // namespace sim
