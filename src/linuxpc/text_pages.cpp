// vcprobe's own text pages.
#include "linuxpc/text_pages.h"

namespace linuxpc {

void TextPages::set_cursor(int p, int row, int col) {
    bda_[cursor_at(p)] = (uint8_t)col;
    bda_[cursor_at(p) + 1] = (uint8_t)row;
}

// The BIOS keeps the page number at 0040:0062 and the page's offset in the
// text buffer at 0040:004E.
void TextPages::set_active_page(int p) {
    bda_[sim::kBdaActivePage] = (uint8_t)(p & 7);
    uint32_t start = (uint32_t)(p & 7) * sim::kTextPageBytes;
    bda_[sim::kBdaPageOffset] = (uint8_t)start;
    bda_[sim::kBdaPageOffset + 1] = (uint8_t)(start >> 8);
}

void TextPages::clear() {
    for (auto& page : pages_)
        for (auto& row : page) row = sim::Row{};
    for (int p = 0; p < sim::kPages; ++p) set_cursor(p, 0, 0);
    set_active_page(0);
}

// Page 0's top row is saved before the shift overwrites it; rows scrolled off pages 1 to 7 are
// lost.
void TextPages::scroll_up(int p) {
    auto& page = pages_[p & 7];
    if ((p & 7) == 0) scrolled_.push_back(page[0]);
    for (int r = 1; r < sim::kRows; ++r) page[r - 1] = page[r];
    page[sim::kRows - 1] = sim::Row{};
}

void TextPages::teletype(int p, uint8_t ch, uint8_t attr, bool use_attr) {
    int row = cursor_row(p), col = cursor_col(p);
    switch (ch) {
    case 0x07: return;
    case 0x08:
        if (col > 0) --col;
        break;
    case 0x0A: ++row; break;
    case 0x0D: col = 0; break;
    default:
        // With the cursor set outside the page nothing is drawn, yet it still advances: from
        // column 200 it goes to column 0 of the next row.
        if (row < sim::kRows && col < sim::kCols) {
            sim::Cell& cell = pages_[p & 7][row][col];
            cell.ch = ch;
            if (use_attr) cell.attr = attr;
        }
        if (++col >= sim::kCols) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row >= sim::kRows) {
        // A line feed on row 24 gives 25, so the page scrolls and the cursor stays on 24. A cursor
        // set to row 40 scrolls the page too, and a carriage return there leaves it on 39.
        row = row - 1 < sim::kRows - 1 ? sim::kRows - 1 : row - 1;
        scroll_up(p);
    }
    set_cursor(p, row, col);
}

bool TextPages::put(int p, int pos, sim::Cell cell) {
    // The last cell is 24 * 80 + 79 = 1999; a larger pos would index past the page's rows.
    if (pos < 0 || pos >= sim::kRows * sim::kCols) return false;
    pages_[p & 7][pos / sim::kCols][pos % sim::kCols] = cell;
    return true;
}

}  // namespace linuxpc
