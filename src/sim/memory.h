// The real-mode address space of the simulated PC, 1 MB, that the emulated
// CPU, the host build's door and the BIOSes share: the vectors and the
// program's memory in plain RAM, the BIOS data area (with the tick count
// that IRQ 0 keeps, from the machine's clock), the text buffer at B800h
// (B000h in mode 7), the 64 KB video ROM at C000h and the system BIOS's
// 64 KB at F000h with the entries of its services, where the vector table
// points as the PC starts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/bios_data.h"
#include "pc/text_screen.h"
#include "sim/clock.h"

namespace sim {

constexpr uint32_t kAddressMask = pc::kAddressSpace - 1;  // twenty address lines: 1 MB, wrapping
// The segment of the program's PSP, where DOS would load it; the 64 KB from
// there are the program's own block.
constexpr uint16_t kProgramSegment = 0x1000;
constexpr uint32_t kProgramBase = (uint32_t)kProgramSegment * 16;
constexpr uint32_t kProgramBytes = 0x10000;

using pc::linear_address;
inline bool in_program_block(uint32_t linear) { return linear - kProgramBase < kProgramBytes; }

class Memory {
public:
    Memory(pc::BiosDataArea& bda, const std::vector<uint8_t>& rom, const Clock& clock, pc::TextScreen& screen)
        : bda_(bda), rom_(rom), clock_(clock), screen_(screen) {}

    uint8_t read(uint32_t linear) const;
    void write(uint32_t linear, uint8_t value);  // the ROM and the tick count keep theirs
    uint8_t read(uint16_t seg, uint16_t off) const { return read(linear_address(seg, off)); }
    // len bytes between the address space and a buffer of the host's.
    void copy_in(uint32_t linear, const uint8_t* bytes, uint32_t len);
    void copy_out(uint32_t linear, uint8_t* bytes, uint32_t len) const;
    // The 4 KB of RAM from linear (a multiple of 4 KB) once written, else null.
    uint8_t* ram_piece(uint32_t linear) { return ram_[(linear & kAddressMask) / kPieceBytes].get(); }
    static constexpr uint32_t kPieceBytes = 0x1000;

private:
    // The RAM piece that holds all of linear..linear+len, or null where the
    // range crosses a piece or a device's memory.
    uint8_t* ram_run(uint32_t linear, uint32_t len) const;

    pc::BiosDataArea& bda_;
    const std::vector<uint8_t>& rom_;  // 65536 bytes
    const Clock& clock_;
    pc::TextScreen& screen_;
    // Everything no device holds, in 4 KB pieces made at their first write
    // (a run of the host build touches one, VCPROBE.COM its 64 KB): a piece
    // never written reads 00h.
    std::array<std::unique_ptr<uint8_t[]>, (kAddressMask + 1) / kPieceBytes> ram_;
};

}  // namespace sim
