// The screen while VCSNAP runs: progress texts through the video BIOS's
// teletype, and the text page as VCSNAP found it, put back at the end (the
// mode sets of the capture clear it, and the progress texts overwrite it).
#include "hw/ports.h"
#include "hw/vbios.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "snap/snap.h"

namespace {

constexpr uint8_t SAVED_COLUMNS = 80;
constexpr uint8_t SAVED_ROWS = 25;

PROGRAM_STATE uint8_t cells[SAVED_ROWS][SAVED_COLUMNS][2];  // character, attribute
PROGRAM_STATE bool text_saved;
PROGRAM_STATE uint8_t saved_page, saved_row, saved_column, saved_mode;

void set_cursor(uint8_t page, uint8_t column, uint8_t row) {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ah() = 0x02;
    r.bh() = page;
    r.dh() = row;
    r.dl() = column;
    bios_int10(r);
}

// The columns of the text mode as the BIOS keeps them, within what is saved.
uint8_t saved_columns() {
    uint8_t columns = mem_peek8(BDA_SEG, BDA_COLUMNS);
    return columns == 0 || columns > SAVED_COLUMNS ? SAVED_COLUMNS : columns;
}

}  // namespace

void progress(const char* text) {
    for (; *text; ++text) {
        Regs r;
        memset(&r, 0, sizeof r);
        r.ah() = 0x0E;
        r.al() = static_cast<uint8_t>(*text);
        r.bh() = mem_peek8(BDA_SEG, BDA_ACTIVE_PAGE);
        bios_int10(r);
    }
}

// The text modes keep the page at B800h (B000h for mode 7) plus the page's
// start offset in the BIOS data area; graphics modes are not saved, only
// their mode is set again.
void screen_save() {
    saved_mode = mem_peek8(BDA_SEG, BDA_VIDEO_MODE) & 0x7F;
    saved_page = mem_peek8(BDA_SEG, BDA_ACTIVE_PAGE) & 7;
    Regs r;
    memset(&r, 0, sizeof r);
    r.ah() = 0x03;
    r.bh() = saved_page;
    bios_int10(r);
    saved_row = r.dh();
    saved_column = r.dl();
    text_saved = saved_mode <= 0x03 || saved_mode == 0x07;
    if (!text_saved) return;
    uint16_t seg = saved_mode == 0x07 ? MONO_TEXT_SEG : COLOUR_TEXT_SEG;
    uint16_t start =
        static_cast<uint16_t>(mem_peek8(BDA_SEG, BDA_PAGE_START) | mem_peek8(BDA_SEG, BDA_PAGE_START + 1) << 8);
    uint8_t columns = saved_columns();
    for (uint8_t row = 0; row < SAVED_ROWS; ++row)
        for (uint8_t col = 0; col < columns; ++col)
            for (uint8_t k = 0; k < 2; ++k)
                cells[row][col][k] = mem_peek8(seg, static_cast<uint16_t>(start + (row * columns + col) * 2 + k));
}

void restore_mode(uint8_t mode) {
    if (mode <= 0x13) {
        Regs r;
        memset(&r, 0, sizeof r);
        r.al() = mode;
        bios_int10(r);
    } else {
        vb_set_mode(mode);
    }
}

// Every cell written again with its attribute (AH=09h at the cell), then the
// cursor and the active page as they were.
void screen_restore() {
    if (!text_saved) return;
    uint8_t columns = saved_columns();
    for (uint8_t row = 0; row < SAVED_ROWS; ++row)
        for (uint8_t col = 0; col < columns; ++col) {
            set_cursor(saved_page, col, row);
            Regs r;
            memset(&r, 0, sizeof r);
            r.ah() = 0x09;
            r.al() = cells[row][col][0];
            r.bl() = cells[row][col][1];
            r.bh() = saved_page;
            r.cx() = 1;
            bios_int10(r);
        }
    set_cursor(saved_page, saved_column, saved_row);
    if (mem_peek8(BDA_SEG, BDA_ACTIVE_PAGE) != saved_page) {
        Regs r;
        memset(&r, 0, sizeof r);
        r.ah() = 0x05;
        r.al() = saved_page;
        bios_int10(r);
    }
}
