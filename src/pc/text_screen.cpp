// The text pages.
#include "pc/text_screen.h"

namespace pc {

namespace {

// What the screen's work costs, in units of about one emulated
// instruction's (bounds.h), as measured: a teletype call 15 to 35 ns, a cell
// put 4 ns; a scroll of page 0 (24 rows moved, the top one kept) 0.41 us;
// clearing the eight pages 10.7 us, some 50 ns a row.
constexpr uint64_t kCellUnits = 1;
constexpr uint64_t kScrollUnits = 9;
constexpr uint64_t kClearRowUnits = 1;

}  // namespace

// Every move of a cursor comes here: the teletype, write string, set
// cursor, a page change and a mode set.
void TextScreen::set_cursor(int p, int row, int col) {
    bda_[cursor_at(p)] = (uint8_t)col;
    bda_[cursor_at(p) + 1] = (uint8_t)row;
    if ((p & 7) == active_page()) show_cursor();
}

// The BIOS shows the active page's cursor: CRTC 0Eh/0Fh hold its offset in
// the text buffer in cells, the page's start included.
void TextScreen::show_cursor() {
    int p = active_page();
    unsigned at = (unsigned)p * kTextPageBytes / 2 + (unsigned)(cursor_row(p) * kCols + cursor_col(p));
    if (show_cursor_at) show_cursor_at((uint16_t)at);
}

// The BIOS keeps the page number at 0040:0062 and the page's offset in the
// text buffer at 0040:004E.
void TextScreen::set_active_page(int p) {
    bda_[kBdaActivePage] = (uint8_t)(p & 7);
    uint32_t start = (uint32_t)(p & 7) * kTextPageBytes;
    bda_[kBdaPageOffset] = (uint8_t)start;
    bda_[kBdaPageOffset + 1] = (uint8_t)(start >> 8);
    show_cursor();
}

void TextScreen::reset(bool blank) {
    if (blank) {
        work_.add(kClearRowUnits * kPages * kRows);
        for (auto& page : pages_)
            for (auto& row : page) row = Row{};
    }
    for (int p = 0; p < kPages; ++p) set_cursor(p, 0, 0);
    set_active_page(0);
}

void TextScreen::scroll_up(int p) {
    auto& page = pages_[static_cast<size_t>(p)];
    work_.add(kScrollUnits);
    if (p == 0 && scrolled_.size() >= bounds_.scrolled_rows)
        passed(bounds_.scrolled_rows, "rows scrolled off the screen");
    if (p == 0) scrolled_.push_back(page[0]);
    for (size_t r = 1; r < kRows; ++r) page[r - 1] = page[r];
    page[kRows - 1] = Row{};
}

bool TextScreen::teletype(int p, uint8_t ch, uint8_t attr, bool use_attr) {
    work_.add(kCellUnits);
    int row = cursor_row(p), col = cursor_col(p);
    bool inside = true;
    switch (ch) {
    case 0x07: return true;
    case 0x08:
        if (col > 0) --col;
        break;
    case 0x0A: ++row; break;
    case 0x0D: col = 0; break;
    default:
        if (row < kRows && col < kCols) {
            Cell& cell = pages_[static_cast<size_t>(p)][static_cast<size_t>(row)][static_cast<size_t>(col)];
            cell.ch = ch;
            if (use_attr) cell.attr = attr;
        } else {
            inside = false;
        }
        if (++col >= kCols) {
            col = 0;
            ++row;
        }
        break;
    }
    if (row >= kRows) {
        row = row - 1 < kRows - 1 ? kRows - 1 : row - 1;
        scroll_up(p);
    }
    set_cursor(p, row, col);
    return inside;
}

bool TextScreen::put(int p, int pos, Cell cell) {
    work_.add(kCellUnits);
    if (pos >= kRows * kCols) return false;
    pages_[static_cast<size_t>(p & 7)][static_cast<size_t>(pos / kCols)][static_cast<size_t>(pos % kCols)] = cell;
    return true;
}

// Each page takes 4 KB of the buffer; the bytes past its 2000 cells read 00h.
uint8_t TextScreen::buffer_byte(uint32_t at) const {
    uint32_t cell = at % kTextPageBytes / 2;
    if (at >= kPages * kTextPageBytes || cell >= kRows * kCols) return 0x00;
    const Cell& c = pages_[at / kTextPageBytes][cell / kCols][cell % kCols];
    return at & 1 ? c.attr : c.ch;
}

void TextScreen::set_buffer_byte(uint32_t at, uint8_t value) {
    uint32_t cell = at % kTextPageBytes / 2;
    if (at >= kPages * kTextPageBytes || cell >= kRows * kCols) return;
    Cell& c = pages_[at / kTextPageBytes][cell / kCols][cell % kCols];
    (at & 1 ? c.attr : c.ch) = value;
}

}  // namespace pc
