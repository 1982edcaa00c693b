// Draws the text page as a VGA in text mode shows it: the character
// generator's 8 dots a scan line and a ninth, the attribute byte's
// foreground and background, and the cursor.
#include "host/screenshot.h"

#include "host/font.h"

namespace host {

namespace {

// The default text palette: the DAC's 6-bit levels 00h, 15h, 2Ah, 3Fh as
// 8-bit ones, brown with its green at the low level.
constexpr std::array<uint32_t, 16> kColourText = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Mode 7: the palette gives 1-7 the video level and 9-15 video and
// intensity; 8 (intensity alone) stays black on a monochrome display.
constexpr std::array<uint32_t, 16> kMonochrome = {
    0x000000, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA, 0xAAAAAA,
    0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};

constexpr uint8_t kMonoMode = 0x07;
// The line graphics codes: their ninth dot repeats the eighth, so that
// box-drawing lines join; every other code's ninth dot is background.
constexpr uint8_t kLineGraphicsFirst = 0xC0;
constexpr uint8_t kLineGraphicsLast = 0xDF;
// The BIOS's cursor for 16-line cells: scan lines 13 and 14.
constexpr int kCursorFirstLine = 13;
constexpr int kCursorLastLine = 14;
// Mode 7 underlines attribute foreground 1 on background 0 (bit 3 and the
// blink bit aside) on the cell's last scan line.
constexpr uint8_t kUnderlineMask = 0x77;
constexpr uint8_t kUnderlineAttr = 0x01;
constexpr int kUnderlineLine = 15;

// The 9 dots of one scan line of a cell: bit 8 is the leftmost.
unsigned cell_dots(uint8_t ch, int line) {
    unsigned dots = (unsigned)console_font[ch][line] << 1;
    if (ch >= kLineGraphicsFirst && ch <= kLineGraphicsLast) dots |= (dots >> 1) & 1;
    return dots;
}

void draw_cell(Picture& p, int row, int col, pc::Cell cell, bool cursor, bool monochrome) {
    // Bit 7 blinks: the background has three bits, and the visible phase
    // shows the foreground.
    uint8_t fg = cell.attr & 0x0F;
    uint8_t bg = (uint8_t)(cell.attr >> 4 & 0x07);
    bool underline = monochrome && (cell.attr & kUnderlineMask) == kUnderlineAttr;
    for (int line = 0; line < kCellHeight; ++line) {
        unsigned dots = cell_dots(cell.ch, line);
        if ((cursor && line >= kCursorFirstLine && line <= kCursorLastLine) || (underline && line == kUnderlineLine))
            dots = 0x1FF;
        uint8_t* out = &p.dots[(size_t)((row * kCellHeight + line) * kScreenWidth + col * kCellWidth)];
        for (int x = 0; x < kCellWidth; ++x) out[x] = ((dots >> (kCellWidth - 1 - x)) & 1) ? fg : bg;
    }
}

}  // namespace

Picture draw_text_page(const std::array<pc::Row, pc::kRows>& page, int cursor_row, int cursor_col, bool monochrome) {
    Picture p;
    p.dots.assign((size_t)kScreenWidth * kScreenHeight, 0);
    p.colour = monochrome ? kMonochrome : kColourText;
    for (int row = 0; row < pc::kRows; ++row)
        for (int col = 0; col < pc::kCols; ++col)
            draw_cell(p, row, col, page[(size_t)row][(size_t)col], row == cursor_row && col == cursor_col, monochrome);
    return p;
}

Picture draw_screen(const pc::TextConsole& console) {
    int page = console.active_page();
    return draw_text_page(console.page(page), console.cursor_row(page), console.cursor_col(page),
                          console.video_mode() == kMonoMode);
}

}  // namespace host
