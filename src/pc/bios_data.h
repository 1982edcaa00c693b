// What every PC holds where a real-mode program finds it: the address
// space of twenty address lines, the BIOS data area at 0040:0000 with the
// offsets the BIOS keeps its state at, the ROMs above C0000h, and the
// interval timer whose channel 0 drives the BIOS's tick count.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

constexpr uint32_t kAddressSpace = 0x100000;   // twenty address lines: 1 MB
constexpr uint32_t kVectorTableBytes = 0x400;  // 0000:0000, 256 far pointers
constexpr uint32_t kBdaStart = 0x400;          // 0040:0000
constexpr uint32_t kVideoRomStart = 0xC0000;   // the video BIOS, then option ROMs and the system BIOS up to 1 MB

// Offsets in the BIOS data area. The video BIOS keeps its state in three
// runs of bytes: 49h-66h, 84h-8Ah and the save pointer at A8h-ABh.
constexpr uint8_t kBdaVideoMode = 0x49;    // current video mode
constexpr uint8_t kBdaColumns = 0x4A;      // text columns
constexpr uint8_t kBdaPageOffset = 0x4E;   // word: the active page's offset in the text buffer
constexpr uint8_t kBdaCursor = 0x50;       // 8 words: column, row of each page
constexpr uint8_t kBdaCursorShape = 0x60;  // word: the cursor's end line, then its start line
constexpr uint8_t kBdaActivePage = 0x62;
constexpr uint8_t kBdaPalette = 0x66;             // the colour select register's value: the first run's last byte
constexpr uint8_t kBdaTickCount = 0x6C;           // dword: timer ticks since midnight
constexpr uint8_t kBdaMidnight = 0x70;            // set when the tick count passes midnight
constexpr uint8_t kBdaLastRow = 0x84;             // rows on the screen, less one
constexpr uint8_t kBdaDisplayCombination = 0x8A;  // index of the display combination: the second run's last byte
constexpr uint8_t kBdaSavePointer = 0xA8;         // dword: far pointer to the video save pointer table

// A run of bytes of the BIOS data area, first to last.
struct BdaSpan {
    uint8_t first, last;
};
// What the video BIOS keeps: mode to palette, rows to the display
// combination (character height, the EGA's and the VGA's flags between),
// the save pointer.
constexpr BdaSpan kBdaVideoSpans[] = {
    {kBdaVideoMode, kBdaPalette},
    {kBdaLastRow, kBdaDisplayCombination},
    {kBdaSavePointer, kBdaSavePointer + 3},
};

using BiosDataArea = std::array<uint8_t, 256>;

// The interval timer's input clock, and channel 0 as the BIOS programs it:
// a count of 65536, so IRQ 0 and the tick count come 18.2065 times a
// second, and 1800B0h ticks make a day.
constexpr uint64_t kPitHz = 1193182;
constexpr uint64_t kPitCountsPerTick = 65536;
constexpr uint32_t kTicksPerDay = 0x1800B0;

// seg:off as a linear address, wrapping at 1 MB as twenty address lines do.
inline uint32_t linear_address(uint16_t seg, uint32_t off) {
    return ((uint32_t)seg * 16u + (off & 0xFFFFu)) % kAddressSpace;
}

}  // namespace pc
