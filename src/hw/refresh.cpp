#include "hw/refresh.h"

#include "hw/ports.h"
#include "hw/regs.h"
#include "hw/startup.h"
#include "hw/vbios.h"
#include "platform/platform.h"
#include "platform/runtime.h"

const uint8_t refresh_codes[16] = {0x00, 0xD7, 0xE0, 0x38, 0x3C, 0x41, 0x46, 0x48,
                                   0x4B, 0x50, 0x55, 0x64, 0x78, 0x8C, 0xA0, 0xC8};

// Widths that the BIOS classes leave open take the class of the timing they
// resemble: 40-column text and 320-wide modes are double-scanned 25-row
// timings (0), 512X480 runs on the 640X480 timing (1), 768X1024 on the
// 1024X768 one (3); undefined records (width 255) get class 0.
struct WidthClass {
    int16_t width;
    int16_t cls;
};
static const WidthClass width_classes[] = {
    {80, 0}, {132, 0}, {640, 0}, {800, 2}, {1024, 3}, {1280, 4}, {1600, 5}, {40, 0}, {320, 0}, {512, 1}, {768, 3},
};

int16_t resolution_class(const ModeEntry& entry) {
    for (const WidthClass& w : width_classes) {
        if (w.width != entry.width) continue;
        if (w.width == 80 || w.width == 132 || w.width == 640)
            return (entry.height == 400 || entry.height == 25) ? 0 : 1;
        return w.cls;
    }
    return 0;
}

bool refresh_interlaced(uint8_t code) { return (code & 0x80) && code != 0x8C && code != 0xA0 && code != 0xC8; }

int16_t refresh_rate_of(uint8_t code) { return refresh_interlaced(code) ? (int16_t)(code & 0x7F) : code; }

// Controllers that keep the ceiling in graphics 5Eh/5Fh have one nibble per
// class 1-4. Class 5 has no nibble there; it answers 00h (no rate).
static uint8_t register_ceiling(int16_t cls) {
    if (cls == 0) return 0x46;
    if (cls > 4) return 0x00;
    port_out(GR_INDEX, GR_CEILING_HIGH);
    uint16_t high = port_in(GR_DATA);
    port_out(GR_INDEX, GR_CEILING_LOW);
    uint16_t low = port_in(GR_DATA);
    uint16_t nibbles = static_cast<uint16_t>(high << 8 | low);
    return refresh_codes[(nibbles >> (4 * (cls - 1))) & 0x0F];
}

uint8_t refresh_ceiling(int16_t value) {
    int16_t index = value >= 0x50 ? catalogue_index(value) : value;
    // A value that names no record (a mode without one) is asked as class 0.
    int16_t cls = (index >= 0 && index < MODE_COUNT) ? resolution_class(mode_table[index]) : 0;
    if (chip_traits->flags & TRAIT_CEILING_REGS) return register_ceiling(cls);
    Regs r;
    vb_oem_call(r, 0x03, (uint8_t)cls);
    return r.al();
}

// Some BIOSes write their own list at ES:DI. It is given room to spare and
// trusted to write at most one code per refresh code (16) and 00h; at most
// 16 codes are taken over into the caller's list.
PROGRAM_STATE static uint8_t bios_list[64];

uint8_t mode_refresh_list(int16_t mode, uint8_t* list) {
    Regs r;
    int n = 0;
    if (chip_traits->flags & TRAIT_BIOS_RATE_LIST) {
        vb_rate_list_call(r, (uint8_t)mode, bios_list, sizeof bios_list);
        while (n < REFRESH_LIST_SIZE - 1 && bios_list[n]) {
            list[n] = bios_list[n];
            ++n;
        }
    } else {
        vb_oem_call(r, 0x01, (uint8_t)mode);
        if (r.ah() == 0x00)
            for (int j = 0; j < 16; ++j)
                if (r.bx() & (1u << j)) list[n++] = refresh_codes[j];
    }
    list[n] = 0x00;
    return list[0];
}

uint8_t default_refresh(int16_t mode) {
    if (chip_traits->flags & TRAIT_CEILING_REGS) return refresh_ceiling(mode);
    Regs r;
    vb_oem_call(r, 0x02, (uint8_t)mode);
    return r.bl() == 0x00 ? r.al() : 0x00;
}
