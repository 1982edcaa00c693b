/*
 * An empty ddc_command: it ignores both arguments and does nothing.
 */
#include "ddc/ddc.h"

void ddc_command(int16_t, int16_t) {}
