// The -f register dump, on standard output.
#pragma once

void dump_registers();
