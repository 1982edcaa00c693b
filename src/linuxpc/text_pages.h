// vcprobe's own text screen for a run on this PC: the program's text calls
// draw here, not on the board, as the simulated PC's video BIOS draws them
// (eight 80x25 pages, each page's cursor in the BIOS data area where the
// board's BIOS keeps it too), so that vcprobe prints it the same way.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/bios_data.h"
#include "sim/text_screen.h"

namespace linuxpc {

class TextPages {
public:
    explicit TextPages(sim::BiosDataArea& bda) : bda_(bda) {}

    const std::array<sim::Row, sim::kRows>& page(int p) const { return pages_[p & 7]; }
    const std::vector<sim::Row>& scrolled() const { return scrolled_; }  // rows that scrolled off page 0
    int active_page() const { return bda_[sim::kBdaActivePage] & 7; }
    int cursor_row(int p) const { return bda_[cursor_at(p) + 1]; }
    int cursor_col(int p) const { return bda_[cursor_at(p)]; }

    void set_cursor(int p, int row, int col);
    void set_active_page(int p);
    void clear();  // every page blank, every cursor home, page 0 active
    // BEL sounds, BS steps back, LF moves down (scrolling at the bottom), CR
    // goes to column 0; anything else is written and the cursor advances.
    void teletype(int p, uint8_t ch, uint8_t attr, bool use_attr);
    // Writes cell at row * 80 + col of page p; false outside the page.
    bool put(int p, int pos, sim::Cell cell);

private:
    static size_t cursor_at(int p) { return sim::kBdaCursor + 2u * (unsigned)(p & 7); }
    void scroll_up(int p);

    sim::BiosDataArea& bda_;
    std::array<std::array<sim::Row, sim::kRows>, sim::kPages> pages_{};
    std::vector<sim::Row> scrolled_;
};

}  // namespace linuxpc
