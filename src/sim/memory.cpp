// The real-mode address space.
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
constexpr uint32_t kTicksPerBiosTick = 65536;  // IRQ 0 comes every 65536 timer ticks (18.2 a second)

}  // namespace

uint8_t Memory::read(uint32_t linear) const {
    linear &= kAddressMask;
    uint32_t tick_count = kBda + kBdaTickCount;
    if (linear - tick_count < 4)
        return (uint8_t)(clock_.pit_ticks() / kTicksPerBiosTick >> (8 * (linear - tick_count)));
    if (linear - kBda < kBdaBytes) return bda_[linear - kBda];
    if (linear - kVideoRom < kVideoRomBytes) return rom_[linear - kVideoRom];
    uint32_t text = bda_[kBdaVideoMode] == kMonoTextMode ? kTextMono : kTextColour;
    if (linear - text < kPages * kTextPageBytes) return screen_.buffer_byte(linear - text);
    const std::unique_ptr<uint8_t[]>& piece = ram_[linear / kPieceBytes];
    return piece ? piece[linear % kPieceBytes] : 0x00;
}

void Memory::write(uint32_t linear, uint8_t value) {
    linear &= kAddressMask;
    uint32_t tick_count = kBda + kBdaTickCount;
    if (linear - tick_count < 4 || linear - kVideoRom < kVideoRomBytes) return;
    if (linear - kBda < kBdaBytes) {
        bda_[linear - kBda] = value;
        return;
    }
    uint32_t text = bda_[kBdaVideoMode] == kMonoTextMode ? kTextMono : kTextColour;
    if (linear - text < kPages * kTextPageBytes) {
        screen_.set_buffer_byte(linear - text, value);
        return;
    }
    std::unique_ptr<uint8_t[]>& piece = ram_[linear / kPieceBytes];
    if (!piece) piece.reset(new uint8_t[kPieceBytes]());
    piece[linear % kPieceBytes] = value;
}

}  // namespace sim
