// The text screen: eight 80x25 pages of character and attribute cells, the
// active page and each page's cursor (kept in the BIOS data area, where the
// BIOS keeps them, and for the active page in the VGA's cursor location
// registers), written as a teletype or cell by cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/bios_data.h"
#include "sim/bounds.h"
#include "sim/faults.h"

namespace sim {

class Vga;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
};
using Row = std::array<Cell, 80>;

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kPages = 8;
constexpr uint32_t kTextPageBytes = 0x1000;  // an 80x25 page and its gap, as the BIOS lays them out

class TextScreen {
public:
    // vga: the controller whose cursor location registers follow the active
    // page's cursor; null where the screen is vcprobe's own (a run on this
    // PC's board, whose text calls do not reach the board). The cells drawn
    // and moved go to work; the rows kept stay within bounds.
    TextScreen(BiosDataArea& bda, Faults& faults, Vga* vga, Work& work, const Bounds& bounds)
        : bda_(bda), faults_(faults), vga_(vga), work_(work), bounds_(bounds) {}

    const std::array<Row, kRows>& page(int p) const { return pages_[p & 7]; }
    int active_page() const { return active_page_; }
    const std::vector<Row>& scrolled() const { return scrolled_; }  // rows that scrolled off page 0
    int cursor_row(int p) const { return bda_[cursor_at(p) + 1]; }
    int cursor_col(int p) const { return bda_[cursor_at(p)]; }

    void set_active_page(int p);
    void set_cursor(int p, int row, int col);
    void clear();  // every page blank, every cursor home, page 0 active
    // BEL sounds, BS steps back, LF moves down (scrolling at the bottom), CR
    // goes to column 0; anything else is written and the cursor advances.
    // A scroll past the bound of rows kept ends the run (cpu::Bound) before
    // it moves the page.
    void teletype(int p, uint8_t ch, uint8_t attr, bool use_attr);
    // Writes cell at row * 80 + col of page p; false (a fault) outside the page.
    bool put(int p, int pos, Cell cell);
    // The byte at offset at of the text buffer (character, then attribute).
    uint8_t buffer_byte(uint32_t at) const;
    void set_buffer_byte(uint32_t at, uint8_t value);

private:
    // Where page p's cursor word lies in the BIOS data area.
    static size_t cursor_at(int p) { return kBdaCursor + 2u * (unsigned)(p & 7); }
    void show_cursor();
    void scroll_up(int p);
    void outside(int row, int col);

    BiosDataArea& bda_;
    Faults& faults_;
    Vga* vga_;
    Work& work_;
    const Bounds& bounds_;
    std::array<std::array<Row, kRows>, kPages> pages_{};
    std::vector<Row> scrolled_;
    int active_page_ = 0;
};

}  // namespace sim
