// The text page as a VGA shows it: 80x25 cells of 9x16 dots, each dot one
// of the 16 colours of the attribute controller's palette.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/text_console.h"

namespace host {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kScreenWidth = pc::kCols * kCellWidth;    // 720
constexpr int kScreenHeight = pc::kRows * kCellHeight;  // 400

struct Picture {
    std::vector<uint8_t> dots;        // a colour index 0-15 a dot, row by row
    std::array<uint32_t, 16> colour;  // 0xRRGGBB of each index
};

// Draws a page with the cursor at row, col (none when outside the page):
// in the colour text palette, or in the monochrome adapter's greys.
Picture draw_text_page(const std::array<pc::Row, pc::kRows>& page, int cursor_row, int cursor_col, bool monochrome);

// The active page of the console with its cursor; mode 7 in greys. In a
// graphics mode this is the text the screen holds.
Picture draw_screen(const pc::TextConsole& console);

}  // namespace host
