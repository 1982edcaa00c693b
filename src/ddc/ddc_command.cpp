// The -d option: asks the video BIOS's VBE/DDC service whether a DDC monitor
// answers, then reports, dumps or declines by the option letter.
#include "ddc/ddc.h"

#include "hw/ports.h"
#include "hw/vbios.h"
#include "platform/format.h"
#include "platform/platform.h"

// Reads one EDID block into edid_buf; says so when the monitor does not deliver it.
static int16_t read_block(uint16_t block) {
    if (ddc_read_edid(block)) return 1;
    print("Read EDID block %d failed !", block);
    return 0;
}

// Block 0, then every extension block that block 0 announces in byte 7Eh.
static void dump_all_blocks() {
    if (!read_block(0)) return;
    dump_edid_block(0);
    uint16_t extensions = edid_buf[0x7E];  // later reads overwrite edid_buf
    for (uint16_t block = 1; block <= extensions; ++block)
        if (read_block(block)) dump_edid_block(block);
    print("Total %d EDID block.", extensions + 1);
}

// The DDC level, then by the letter: the report (none), the dump (E),
// the VDIF message (V).
void ddc_command(int16_t letter, int16_t next) {
    uint16_t caps = ddc_capabilities();
    if (!(caps & DDC_MONITOR)) {
        print("\nYour monitor is not a DDC monitor!\n");
        return;
    }
    // Setting the current mode again puts the display into a known state
    // before the DDC lines are used.
    vb_set_mode(mem_peek8(BDA_SEG, BDA_VIDEO_MODE));
    print("\nThis monitor is DDC%1d monitor.", (caps & DDC_LEVEL2) ? 2 : 1);
    switch (letter) {
    case 0:
        if (read_block(0)) report_edid();
        break;
    case 'E':
    case 'e': dump_all_blocks(); break;
    case 'V':
    case 'v': print("\nVCPROBE -dv%c -- This function has not been implemented .\n", next); break;
    default: break;
    }
}
