#include "modes/modes.h"

void list_extended_modes(int16_t) {}
