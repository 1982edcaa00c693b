// The -d family: DDC level, the decoded EDID, the EDID block dump.
#pragma once

#include <stdint.h>

void ddc_command(int16_t letter, int16_t next);
