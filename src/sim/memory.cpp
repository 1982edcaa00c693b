// The real-mode address space.
#include "sim/memory.h"

#include <cstring>

namespace sim {

namespace {

// Maps each address to what answers there: the tick count computed from the clock, the BIOS data
// area, the ROM, the text screen's buffer, or RAM pieces made on demand. Single accesses test
// these in turn, and block copies take one memcpy when the whole range is existing RAM, else go
// byte by byte through the same tests. The mode byte in the BIOS data area decides where the text
// buffer sits.
constexpr uint32_t kBda = pc::kBdaStart;
constexpr uint32_t kBdaBytes = sizeof(pc::BiosDataArea);
constexpr uint32_t kVideoRom = pc::kVideoRomStart;
constexpr uint32_t kVideoRomBytes = 0x10000;
constexpr uint32_t kTextColour = 0xB8000;
constexpr uint32_t kTextMono = 0xB0000;
constexpr uint8_t kMonoTextMode = 0x07;

// The system BIOS's 64 KB at F000h, read-only. Its only code are the entries
// of the services the simulated BIOSes answer, at the offsets a PC's BIOS
// has them, each "INT n; IRET", where the vector table points as the run
// starts: a handler of the program's that chains to the vector it found
// reaches the service there (the CPU answers an INT at its vector's own
// entry as the service itself). Every other byte reads 00h.
constexpr uint32_t kSystemBios = 0xF0000;
constexpr uint32_t kVectorTableBytes = 0x400;
struct Entry {
    uint8_t vector;
    uint16_t offset;
};
constexpr Entry kEntries[] = {{0x10, 0xF065}, {0x1A, 0xFE6E}};  // video, time of day and PCI
constexpr uint8_t kInt = 0xCD, kIret = 0xCF;

uint8_t system_bios_byte(uint32_t linear) {
    uint32_t at = linear - kSystemBios;
    for (const Entry& e : kEntries) {
        const uint8_t code[] = {kInt, e.vector, kIret};
        if (at - e.offset < sizeof code) return code[at - e.offset];
    }
    return 0x00;
}

// The vector table as the PC starts: those entries, zeros elsewhere.
uint8_t initial_vector_byte(uint32_t linear) {
    for (const Entry& e : kEntries) {
        const uint8_t far[] = {(uint8_t)e.offset, (uint8_t)(e.offset >> 8), 0x00, 0xF0};
        if (linear - e.vector * 4u < sizeof far) return far[linear - e.vector * 4u];
    }
    return 0x00;
}

}  // namespace

uint8_t Memory::read(uint32_t linear) const {
    linear &= kAddressMask;
    uint32_t tick_count = kBda + pc::kBdaTickCount;
    if (linear - tick_count < 4)
        return (uint8_t)(clock_.pit_ticks() / pc::kPitCountsPerTick >> (8 * (linear - tick_count)));
    if (linear - kBda < kBdaBytes) return bda_[linear - kBda];
    if (linear - kVideoRom < kVideoRomBytes) return rom_[linear - kVideoRom];
    uint32_t text = bda_[pc::kBdaVideoMode] == kMonoTextMode ? kTextMono : kTextColour;
    if (linear - text < pc::kPages * pc::kTextPageBytes) return screen_.buffer_byte(linear - text);
    if (linear >= kSystemBios) return system_bios_byte(linear);
    const std::unique_ptr<uint8_t[]>& piece = ram_[linear / kPieceBytes];
    if (!piece) return linear < kVectorTableBytes ? initial_vector_byte(linear) : 0x00;
    return piece[linear % kPieceBytes];
}

void Memory::write(uint32_t linear, uint8_t value) {
    linear &= kAddressMask;
    uint32_t tick_count = kBda + pc::kBdaTickCount;
    if (linear - tick_count < 4 || linear - kVideoRom < kVideoRomBytes || linear >= kSystemBios) return;
    if (linear - kBda < kBdaBytes) {
        bda_[linear - kBda] = value;
        return;
    }
    uint32_t text = bda_[pc::kBdaVideoMode] == kMonoTextMode ? kTextMono : kTextColour;
    if (linear - text < pc::kPages * pc::kTextPageBytes) {
        screen_.set_buffer_byte(linear - text, value);
        return;
    }
    std::unique_ptr<uint8_t[]>& piece = ram_[linear / kPieceBytes];
    if (!piece) {
        piece.reset(new uint8_t[kPieceBytes]());
        if (linear < kPieceBytes)
            for (uint32_t i = 0; i < kVectorTableBytes; ++i) piece[i] = initial_vector_byte(i);
    }
    piece[linear % kPieceBytes] = value;
}

uint8_t* Memory::ram_run(uint32_t linear, uint32_t len) const {
    // Both text bases count as device memory whatever the mode, and the upper test also keeps the
    // unmasked address inside ram_.
    bool device = linear < kBda + kBdaBytes || linear + len > kTextMono;  // the BDA, the text pages and the ROM
    if (device || linear / kPieceBytes != (linear + len - 1) / kPieceBytes) return nullptr;
    return ram_[linear / kPieceBytes] ? &ram_[linear / kPieceBytes][linear % kPieceBytes] : nullptr;
}

void Memory::copy_in(uint32_t linear, const uint8_t* bytes, uint32_t len) {
    if (len == 0) return;
    if (uint8_t* run = ram_run(linear, len)) {
        std::memcpy(run, bytes, len);
        return;
    }
    for (uint32_t i = 0; i < len; ++i) write(linear + i, bytes[i]);
}

void Memory::copy_out(uint32_t linear, uint8_t* bytes, uint32_t len) const {
    if (len == 0) return;
    if (const uint8_t* run = ram_run(linear, len)) {
        std::memcpy(bytes, run, len);
        return;
    }
    for (uint32_t i = 0; i < len; ++i) bytes[i] = read(linear + i);
}

}  // namespace sim
