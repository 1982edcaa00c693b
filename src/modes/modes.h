// The -m listing of the supported extended modes and their refresh rates.
#pragma once

#include <stdint.h>

#include "hw/refresh.h"

// The code list of the mode being probed or printed.
extern uint8_t rate_list[REFRESH_LIST_SIZE];

// Probes the extended modes (option: the third character of -m, 00h when
// none) and lists the supported ones in two columns; false, after the
// listing's header, for a sub-option it does not know.
bool list_extended_modes(int16_t option);

// One mode's line at column/row: number, letter, depth and seven rate columns.
void print_mode_entry(const uint8_t* list, int16_t mode, int16_t column, int16_t row);
