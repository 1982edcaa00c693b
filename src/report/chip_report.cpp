// Chip, BIOS and memory: the controller model, the BIOS version and date
// found in the video ROM, the bus settings of the old controllers, the
// memory configuration and the memory size the BIOS reports.
#include "console/value.h"
#include "hw/ports.h"
#include "hw/regs.h"
#include "hw/rom.h"
#include "hw/startup.h"
#include "hw/vbios.h"
#include "platform/format.h"
#include "platform/runtime.h"
#include "report/report.h"

static const char* const mem_config_texts[4] = {
    "256K Chip",
    "64 bit interface",
    "16 bit interface",
    "32 bit interface",
};

// By the memory size code of the BIOS test; there is no 3M.
static const char* const mem_size_texts[19] = {
    "???", "256K", "512K", "768K", "1M",  "2M", "4M",  "5M", "6M",  "7M",
    "8M",  "9M",   "10M",  "11M",  "12M", "??", "14M", "??", "16M",
};

// The model text of chip_id/chip_rev, or the id in hexadecimal; the same
// row decides whether the clock section shows the FIFO line.
static void model_line(ReportShared& shared) {
    print("\nChip Version: ");
    shared.show_fifo = (chip_traits->flags & TRAIT_FIFO_LINE) != 0;
    const char* model = chip_model_text(*chip_traits);
    if (model)
        show_text(model);
    else
        show_format("%2X ", chip_id);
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

// The first mm/dd/yy near the ROM's start, when there is one.
static void date_value() {
    uint16_t at;
    if (find_rom_date(at)) show_value(copy_rom_text(at, 8));
}

static const char* bus_width(uint8_t bit_set) { return bit_set ? "16 bit" : "8 bit"; }

// Bus widths of the older controllers, and the wait states of one of them.
static void bus_lines(const ReportShared& s) {
    if (!(chip_traits->flags & TRAIT_BUS_LINES)) return;
    print("\nVRAM bus setting: ");
    show_text(bus_width(s.sr0c_snap & CONFIG_VRAM_BUS_16));
    print(" Using: ");
    show_text(bus_width(s.sr0e_old_snap & BUS_VRAM_16));
    print("\nBIOS bus Width: ");
    show_text(bus_width(s.sr0f_old_snap & BIOS_BUS_16));
    if (!(chip_traits->flags & TRAIT_WAIT_STATES)) return;
    print(" Wait state: ");
    show_text(!(s.sr0c_snap & CONFIG_WAIT_STATES) ? "0" : (s.sr0c_snap & CONFIG_TWO_WAITS) ? "2" : "1");
}

// Some controllers have one memory interface bit (5), the others two (6-5).
static void memory_lines(const ReportShared& s) {
    print("\nMemory Configuration: ");
    if (chip_traits->flags & TRAIT_ONE_MEMORY_BIT)
        show_text(mem_config_texts[(s.sr0c_snap & CONFIG_MEMORY_WIDE) ? 1 : 2]);
    else
        show_text(mem_config_texts[(s.sr0c_snap & CONFIG_MEMORY) >> CONFIG_MEMORY_SHIFT]);

    print(", BIOS Test result: ");
    uint8_t code = vb_bios_test();
    if ((crtc_in(CR_BIOS_SETUP) & SETUP_MEMORY) == SETUP_MEMORY && code == 5) code = 6;
    if (code > 18) code = 0;
    show_text(mem_size_texts[code]);
}

void chip_report(ReportShared& shared) {
    model_line(shared);
    uint16_t at;
    if (find_rom_signature(at)) {
        print("  BIOS VERSION: ");
        version_value(at);
        date_value();
    }
    bus_lines(shared);
    memory_lines(shared);
}
