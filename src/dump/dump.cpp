#include "dump/dump.h"

void dump_registers() {}
