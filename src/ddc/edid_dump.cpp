// The EDID block dump: 128 bytes as eight rows of sixteen, each byte
// highlighted, under a column ruler.
#include "ddc/ddc.h"

#include "console/value.h"
#include "hw/vbios.h"
#include "platform/format.h"

static const char rule_text[] = "\n---------------------------------------------------";

// Heading, ruler, the eight rows of edid_buf, closing rule.
void dump_edid_block(uint16_t block) {
    print("\nEDID BLOCK %d:\n", block);
    print("\n    0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F");
    print("%s", rule_text);
    for (int row = 0; row < 8; ++row) {
        print("\n%1X0  ", row);
        for (int column = 0; column < 16; ++column) {
            format(out_buf, sizeof out_buf, "%02x ", edid_buf[16 * row + column]);
            show_value(3);
        }
    }
    print("%s\n", rule_text);
}
