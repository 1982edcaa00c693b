// The mode catalogue: every video mode number the program knows.
#pragma once

#include <stdint.h>

struct ModeEntry {
    int16_t mode;
    int16_t vbe_index;    // VESA mode number minus 100h; FFh: none
    int16_t kind;         // 0 text, 1 graphics, FFh undefined record
    int16_t cell;         // character cell: width in dots (high byte), height (low byte)
    int16_t width;        // columns (text) or pixels (graphics)
    int16_t height;
    int16_t color_code;   // 1 mono, 2, 4, 16, 256, 32K, 65K, 8 true colour
    int16_t size_class;
    int16_t supported;
};

constexpr int MODE_COUNT = 68;
constexpr int16_t NO_RECORD = -1;

extern ModeEntry mode_table[MODE_COUNT];

// Index of a mode number's record: 00h-13h are their own index, 50h-7Fh
// are mode - 3Ch; anything else has no record (NO_RECORD).
int16_t catalogue_index(int16_t mode);
