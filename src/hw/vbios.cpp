#include "hw/vbios.h"

#include "platform/platform.h"
#include "platform/runtime.h"

PROGRAM_STATE uint8_t edid_buf[128];

// Zero the block, fill AH=12h BL=14h with the OEM function and BH, call.
void vb_oem_call(Regs& r, uint8_t function, uint8_t bh) {
    memset(&r, 0, sizeof r);
    r.ah() = 0x12;
    r.al() = function;
    r.bl() = 0x14;
    r.bh() = bh;
    bios_int10(r);
}

// Modes up to 12h through the standard call, the rest through the OEM call.
bool vb_set_mode(uint8_t mode) {
    Regs r;
    if (mode <= 0x12) {
        memset(&r, 0, sizeof r);
        r.al() = mode;
        bios_int10(r);
        return true;
    }
    vb_oem_call(r, 0x00, mode);  // CL=00h
    return r.ah() == 0x00;
}

uint8_t vb_monitor_group() {
    Regs r;
    vb_oem_call(r, 0x06, 0);
    return r.al();
}

// AX=1200h BX=0012h: the BIOS answers the memory size code in AH.
uint8_t vb_bios_test() {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ax() = 0x1200;
    r.bx() = 0x0012;
    bios_int10(r);
    return r.ah();
}

uint8_t vb_cursor_row() {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ah() = 0x03;
    bios_int10(r);
    return r.dh();
}

void vb_set_cursor(uint8_t column, uint8_t row) {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ah() = 0x02;
    r.dl() = column;
    r.dh() = row;
    bios_int10(r);
}

// AL=4Fh: VBE/DDC present; AH=00h: the call succeeded; BL bits 1/0: DDC2/DDC1.
uint8_t ddc_capabilities() {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ax() = 0x4F15;  // BL=00h, CX=0, ES:DI=0000:0000
    bios_int10(r);
    if (r.al() != 0x4F) return 0;
    if (r.ah() != 0x00) return DDC_SUPPORTED;
    return DDC_SUPPORTED | DDC_MONITOR | (r.bl() & (DDC_LEVEL2 | DDC_LEVEL1));
}

bool ddc_read_edid(uint16_t block) {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ax() = 0x4F15;
    r.bl() = 0x01;
    r.dx() = block;
    bios_int10_buffer(r, edid_buf, sizeof edid_buf, BUF_ES_DI);
    return r.ah() == 0x00;
}
