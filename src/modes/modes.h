// The -m listing of the supported extended modes and their refresh rates.
#pragma once

#include <stdint.h>

void list_extended_modes(int16_t option);
