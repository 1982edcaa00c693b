// Refresh-rate queries: supported, default and ceiling rates of a mode, as
// refresh codes (one byte a rate; bit 7 interlaced except 8Ch, A0h, C8h).
#pragma once

#include <stdint.h>

#include "hw/catalogue.h"

constexpr int REFRESH_LIST_SIZE = 17;  // up to 16 codes and the 00h that ends them

extern const uint8_t refresh_codes[16];

int16_t resolution_class(const ModeEntry& entry);
uint8_t refresh_ceiling(int16_t mode_or_index);
uint8_t mode_refresh_list(int16_t mode, uint8_t* list);
uint8_t default_refresh(int16_t mode);

// True for an interlaced code: bit 7 set, but not 8Ch, A0h or C8h.
bool refresh_interlaced(uint8_t code);
// The rate in Hz of a code: code AND 7Fh when interlaced, else the code.
int16_t refresh_rate_of(uint8_t code);
