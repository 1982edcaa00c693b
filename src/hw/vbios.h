// Video BIOS services (INT 10h): standard functions, the OEM group under
// AH=12h BL=14h and VBE/DDC function 4F15h.
#pragma once

#include <stdint.h>

#include "platform/bios_regs.h"
#include "platform/platform.h"
#include "platform/runtime.h"

// One EDID block as the display returned it.
extern uint8_t edid_buf[128];

bool vb_set_mode(uint8_t mode);
uint8_t vb_monitor_group();
uint8_t vb_bios_test();
uint8_t vb_cursor_row();
void vb_set_cursor(uint8_t column, uint8_t row);
uint8_t ddc_capabilities();
bool ddc_read_edid(uint16_t block);

// The OEM refresh calls behind the refresh-rate queries. Each returns the
// register block as the BIOS left it.
void vb_oem_call(Regs& r, uint8_t function, uint8_t bh);

// The supported-rates call (AX=1201h BL=14h BH=mode) with len bytes at
// ES:DI, zeroed first, where some BIOSes write the mode's refresh codes
// ended by 00h. Inline: each build makes it from one place.
inline void vb_rate_list_call(Regs& r, uint8_t mode, uint8_t* buffer, uint16_t len) {
    memset(buffer, 0, len);
    memset(&r, 0, sizeof r);
    r.ax() = 0x1201;
    r.bl() = 0x14;
    r.bh() = mode;
    bios_int10_buffer(r, buffer, len, BUF_ES_DI);
}

// Flags of ddc_capabilities.
constexpr uint8_t DDC_LEVEL1 = 0x01;
constexpr uint8_t DDC_LEVEL2 = 0x02;
constexpr uint8_t DDC_MONITOR = 0x04;    // the call succeeded: a DDC monitor answers
constexpr uint8_t DDC_SUPPORTED = 0x08;  // the BIOS has VBE/DDC
