// The BIOS data area at 0040:0000, 256 bytes, with the offsets the video
// BIOS keeps its state at.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

constexpr uint8_t kBdaVideoMode = 0x49;   // current video mode
constexpr uint8_t kBdaColumns = 0x4A;     // text columns
constexpr uint8_t kBdaPageOffset = 0x4E;  // word: the active page's offset in the text buffer
constexpr uint8_t kBdaCursor = 0x50;      // 8 words: column, row of each page
constexpr uint8_t kBdaActivePage = 0x62;
constexpr uint8_t kBdaTickCount = 0x6C;  // dword: timer ticks since midnight
constexpr uint8_t kBdaLastRow = 0x84;    // rows on the screen, less one

using BiosDataArea = std::array<uint8_t, 256>;

}  // namespace sim
