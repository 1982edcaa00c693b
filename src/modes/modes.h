// The -m listing of the supported extended modes and their refresh rates.
#pragma once

#include <stdint.h>

#include "hw/refresh.h"

// The code list of the mode being probed or printed.
extern uint8_t rate_list[REFRESH_LIST_SIZE];

// Probes the extended modes (option: the third character of -m, 00h when
// none), lists the supported ones in two columns, or prints the short usage
// for an option it does not know.
void list_extended_modes(int16_t option);

// One mode's line at column/row: number, letter, depth and seven rate columns.
void print_mode_entry(const uint8_t* list, int16_t mode, int16_t column, int16_t row);
