// The mode catalogue: every video mode number the program knows.
#pragma once

#include <stdint.h>

// Packed: the table is a kilobyte of VCPROBE.COM, and the 16-bit fields are
// only ever read by value.
struct __attribute__((packed)) ModeEntry {
    uint8_t mode;
    uint8_t vbe_index;  // VESA mode number minus 100h; FFh: none
    uint8_t kind;       // 0 text, 1 graphics, FFh undefined record
    uint16_t cell;      // character cell: width in dots (high byte), height (low byte)
    uint16_t width;     // columns (text) or pixels (graphics)
    uint16_t height;
    uint8_t color_code;  // 1 mono, 2, 4, 16, 256, 32K, 65K, 8 true colour
    uint8_t size_class;
    uint8_t supported;  // the standard modes; the -m listing probes the others
};

constexpr int MODE_COUNT = 68;
constexpr int16_t NO_RECORD = -1;

extern const ModeEntry mode_table[MODE_COUNT];

// Index of a mode number's record: 00h-13h are their own index, 50h-7Fh
// are mode - 3Ch; anything else has no record (NO_RECORD).
int16_t catalogue_index(int16_t mode);
