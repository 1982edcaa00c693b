// Chip, BIOS and memory: the controller model, the BIOS version and date
// found in the video ROM, the bus settings of the old controllers, the
// memory configuration and the memory size the BIOS reports.
#include "driver/snapshot.h"
#include "driver/value.h"
#include "hw/ports.h"
#include "hw/regs.h"
#include "hw/vbios.h"
#include "platform/format.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "report/report.h"

PROGRAM_STATE int16_t show_fifo;

// One model: its identification, a revision range and whether it has the
// FIFO line. Rows of one id are tried in order; the last one takes every
// other revision. The texts keep their trailing blanks.
struct ModelRow {
    uint8_t id, rev_low, rev_high, fifo;
    const char* text;
};
static const ModelRow model_rows[] = {
    {0x02, 0x00, 0xFF, 0, "ZR10  "},
    {0x03, 0x00, 0xFF, 0, "ZR12 "},
    {0x04, 0x00, 0xFF, 0, "ZR14 "},
    {0x13, 0x00, 0xFF, 0, "ZR14 "},
    {0x23, 0x00, 0xFF, 0, "ZR16  "},
    {0x33, 0x00, 0xFF, 1, "ZR17/ZR18/ZR19 "},
    {0x43, 0x00, 0xFF, 1, "ZR20  "},
    {0x53, 0x00, 0xFF, 1, "ZR22"},
    {0x63, 0x00, 0xFF, 0, "PN31"},
    {0x73, 0x00, 0xFF, 1, "GX41"},
    {0x83, 0x00, 0xFF, 0, "PN33 "},
    {0x93, 0x00, 0xFF, 1, "GX43 "},
    {0xA3, 0x00, 0xFF, 1, "PN35 "},
    {0xC3, 0x00, 0xFF, 1, "GX44 "},
    {0xD3, 0x00, 0x00, 1, "GX46/Kestrel "},
    {0xD3, 0x01, 0x01, 1, "GX47 "},
    {0xD3, 0x02, 0x02, 1, "GX58 "},
    {0xD3, 0x10, 0x10, 1, "GX48 "},
    {0xD3, 0x14, 0x14, 1, "MB51 "},
    {0xD3, 0x30, 0x35, 1, "MB51 "},
    {0xD3, 0x20, 0x21, 1, "GX49 "},
    {0xD3, 0x24, 0x24, 1, "GX49-1"},
    {0xD3, 0x38, 0x3A, 1, "MB51-1 "},
    {0xD3, 0x48, 0x4B, 1, "MB52 "},
    {0xD3, 0x50, 0x53, 1, "GX53 "},
    {0xD3, 0x00, 0xFF, 1, "GX46/47 "},
    {0xE3, 0x01, 0x01, 1, "GX55-1 "},
    {0xE3, 0x82, 0x82, 1, "GX57 "},
    {0xE3, 0x00, 0xFF, 1, "GX55 "},
    {0xF3, 0x00, 0x07, 1, "VR61 "},
    {0xF3, 0x08, 0x0F, 1, "VR62 "},
    {0xF3, 0x10, 0x13, 1, "VR61D "},
    {0xF3, 0x18, 0x1B, 1, "VR62D "},
    {0xF3, 0x20, 0x25, 1, "MB63 "},
    {0xF3, 0x00, 0xFF, 1, "GX41 "},
};

static const char* const mem_config_texts[4] = {
    "256K Chip", "64 bit interface", "16 bit interface", "32 bit interface",
};

// By the memory size code of the BIOS test; there is no 3M.
static const char* const mem_size_texts[19] = {
    "???", "256K", "512K", "768K", "1M", "2M", "4M", "5M", "6M", "7M",
    "8M", "9M", "10M", "11M", "12M", "??", "14M", "??", "16M",
};

static const char rom_signature[] = "MERU BIOS";
constexpr uint16_t rom_signature_length = 9;

// The model text of chip_id/chip_rev, or the id in hexadecimal.
static void model_line() {
    print("\nChip Version: ");
    uint8_t rev = (uint8_t)chip_rev;
    for (const ModelRow& row : model_rows) {
        if (row.id != chip_id || rev < row.rev_low || rev > row.rev_high) continue;
        if (row.fifo) show_fifo = 1;
        show_text(row.text);
        return;
    }
    show_format("%2X ", (unsigned)chip_id);
}

static uint8_t rom_byte(uint16_t offset) { return mem_peek8(VIDEO_ROM_SEG, offset); }

// Tries up to 4096 occurrences of the signature's first character from
// C000:0000 on; the comparison wraps at the segment end as 16-bit offsets
// do. The scan for the next occurrence stops at C000:FFFF: one found past
// the wrap lies below the current position and was tried already.
static bool find_signature(uint16_t& at) {
    uint16_t pos = 0;
    for (uint16_t candidate = 0; candidate < 4096; ++candidate) {
        while (rom_byte(pos) != (uint8_t)rom_signature[0]) {
            if (pos == 0xFFFF) return false;
            ++pos;
        }
        uint16_t k = 1;
        while (k < rom_signature_length && rom_byte((uint16_t)(pos + k)) == (uint8_t)rom_signature[k]) ++k;
        if (k == rom_signature_length) {
            at = pos;
            return true;
        }
        if (pos == 0xFFFF) return false;
        ++pos;
    }
    return false;
}

// Copies the ROM text at offset into out_buf, at most max characters and
// never past out_buf, stopping at a NUL; returns its length.
static uint16_t copy_rom_text(uint16_t offset, uint16_t max) {
    if (max > OUT_BUF_SIZE - 1) max = OUT_BUF_SIZE - 1;
    uint16_t n = 0;
    while (n < max) {
        uint8_t c = rom_byte((uint16_t)(offset + n));
        if (!c) break;
        out_buf[n++] = (char)c;
    }
    out_buf[n] = 0;
    return n;
}

// The version text after the signature; its last two characters (the BIOS
// ends it with CR LF) become blanks.
static void version_value(uint16_t at) {
    uint16_t n = copy_rom_text((uint16_t)(at + rom_signature_length), OUT_BUF_SIZE - 1);
    if (n >= 2) out_buf[n - 1] = out_buf[n - 2] = ' ';
    show_value((uint16_t)strlen(out_buf));
}

// The first mm/dd/yy near the ROM's start: up to 10 slashes, each within
// 256 bytes of the previous one (the first within C000:0000-00FFh).
static void date_value() {
    uint16_t pos = 0;
    for (int slashes = 0; slashes < 10; ++slashes) {
        uint16_t k = 0;
        while (k < 256 && rom_byte((uint16_t)(pos + k)) != '/') ++k;
        if (k == 256) return;
        uint16_t slash = (uint16_t)(pos + k);
        if (rom_byte((uint16_t)(slash + 3)) == '/') {
            show_value(copy_rom_text((uint16_t)(slash - 2), 8));
            return;
        }
        pos = (uint16_t)(slash + 1);
    }
}

static const char* bus_width(uint8_t bit_set) { return bit_set ? "16 bit" : "8 bit"; }

// Bus widths of the controllers before 53h, and the wait states of 23h.
static void bus_lines() {
    if (chip_id >= 0x53) return;
    print("\nVRAM bus setting: ");
    show_text(bus_width(sr0c_snap & 0x80));
    print(" Using: ");
    show_text(bus_width(sr0e_old_snap & 0x08));
    print("\nBIOS bus Width: ");
    show_text(bus_width(sr0f_old_snap & 0x80));
    if (chip_id != 0x23) return;
    print(" Wait state: ");
    show_text(!(sr0c_snap & 0x02) ? "0" : (sr0c_snap & 0x40) ? "2" : "1");
}

// 23h, 43h and 63h have one configuration bit (5); the others two (6-5).
static void memory_lines() {
    print("\nMemory Configuration: ");
    if (chip_id == 0x23 || chip_id == 0x43 || chip_id == 0x63)
        show_text(mem_config_texts[(sr0c_snap & 0x20) ? 1 : 2]);
    else
        show_text(mem_config_texts[(sr0c_snap >> 5) & 3]);

    print(", BIOS Test result: ");
    uint16_t code = vb_bios_test();
    if ((crtc_in(CR_1F) & 0x0F) == 0x0F && code == 5) code = 6;
    if (code > 18) code = 0;
    show_text(mem_size_texts[code]);
}

void chip_report() {
    model_line();
    uint16_t at;
    if (find_signature(at)) {
        print("  BIOS VERSION: ");
        version_value(at);
        date_value();
    }
    bus_lines();
    memory_lines();
}
