// The text screen: eight 80x25 pages of character and attribute cells, the
// active page and each page's cursor (kept in the BIOS data area, where the
// BIOS keeps them, and for the active page shown through a callback, as a
// VGA's cursor location registers show it), written as a teletype or cell
// by cell.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/bios_data.h"
#include "pc/bounds.h"

namespace pc {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;
};
using Row = std::array<Cell, 80>;

// Every page is 80 columns by 25 rows, in every mode: the console lays the
// program's text out as modes 3 and 7 do, the modes of a DOS prompt. It is
// the geometry of every mode the program's text calls reach here. The
// program prints only in the mode it started in (an action that sets
// modes sets that one again before it prints); the simulated video BIOS
// keeps 80 columns and 25 rows in the BIOS data area (0040:004Ah,
// 0040:0084h) for every mode it sets, so a program that reads them there
// (VCSNAP does) sees the geometry it is drawn in; on this PC's board the
// text calls never reach the board but land on vcprobe's own screen,
// printed as such a page. On a PC whose prompt has another geometry (40
// columns, 43 or 50 rows) the same text lands otherwise than here.
constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kPages = 8;
constexpr uint32_t kTextPageBytes = 0x1000;  // an 80x25 page and its gap, as the BIOS lays them out

class TextScreen {
public:
    // The cells drawn and moved go to work; the rows kept stay within bounds.
    TextScreen(BiosDataArea& bda, Work& work, const Bounds& bounds) : bda_(bda), work_(work), bounds_(bounds) {}

    // Called with the active page's cursor as an offset in the text buffer
    // in cells, the page's start included, whenever it moves: where a VGA's
    // CRTC 0Eh/0Fh take it. Empty where no controller shows this screen.
    std::function<void(uint16_t)> show_cursor_at;

    const std::array<Row, kRows>& page(int p) const { return pages_[p & 7]; }
    int active_page() const { return bda_[kBdaActivePage] & 7; }    // as the BIOS keeps it
    const std::vector<Row>& scrolled() const { return scrolled_; }  // rows that scrolled off page 0
    int cursor_row(int p) const { return bda_[cursor_at(p) + 1]; }
    int cursor_col(int p) const { return bda_[cursor_at(p)]; }

    void set_active_page(int p);
    void set_cursor(int p, int row, int col);
    // What a mode set does: every cursor home, page 0 active, and with blank
    // every page blank (a mode set with AL bit 7 keeps video memory).
    void reset(bool blank);
    // BEL sounds, BS steps back, LF moves down (scrolling at the bottom), CR
    // goes to column 0; anything else is written and the cursor advances.
    // A scroll past the bound of rows kept ends the run (pc::Bound) before
    // it moves the page. False when the cursor stood outside the page (set
    // there through AH=02h), so that the character was not written.
    bool teletype(int p, uint8_t ch, uint8_t attr, bool use_attr);
    // Writes cell at row * 80 + col of page p; false outside the page.
    bool put(int p, int pos, Cell cell);
    // The byte at offset at of the text buffer (character, then attribute).
    uint8_t buffer_byte(uint32_t at) const;
    void set_buffer_byte(uint32_t at, uint8_t value);

private:
    // Where page p's cursor word lies in the BIOS data area.
    static size_t cursor_at(int p) { return kBdaCursor + 2u * (unsigned)(p & 7); }
    void show_cursor();
    void scroll_up(int p);

    BiosDataArea& bda_;
    Work& work_;
    const Bounds& bounds_;
    std::array<std::array<Row, kRows>, kPages> pages_{};
    std::vector<Row> scrolled_;
};

}  // namespace pc
