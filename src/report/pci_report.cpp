// PCI board: PCI BIOS present, the adapter found on the bus (PCI or AGP),
// its vendor and device IDs and base addresses.
#include "console/value.h"
#include "hw/pci.h"
#include "hw/ports.h"
#include "hw/regs.h"
#include "platform/format.h"
#include "report/report.h"

static const char pci_board_label[] = "     PCI Video Board:";

static uint16_t cfg_word(uint8_t offset) { return (uint16_t)(pci_cfg[offset] | pci_cfg[offset + 1] << 8); }

static uint32_t cfg_dword(uint8_t offset) { return cfg_word(offset) | (uint32_t)cfg_word((uint8_t)(offset + 2)) << 16; }

// The IDs and base addresses as read, flag bits included, in hexadecimal.
struct CfgLine {
    const char* label;
    uint8_t offset, dword;
};
static const CfgLine cfg_lines[] = {
    {"\nvendor ID: ", 0x00, 0},     {"  Device ID: ", 0x02, 0}, {"\nMemory Base 0: ", 0x10, 1},
    {"  Memory Base 1: ", 0x14, 1}, {"  ROM Base: ", 0x30, 1},
};

// Devices 9850h-985Fh are AGP boards when CRTC 3Ah bit 7 says so.
static const char* board_label(uint16_t device_id) {
    if ((device_id & 0xFFF0) == 0x9850 && (crtc_in(CR_AGP) & AGP_BOARD)) return "     AGP Video Board:";
    return pci_board_label;
}

void pci_report() {
    if (!pci_bios_check()) return;
    print("\nPCI Mother Board:");
    show_text(" YES");
    if (!find_pci_adapter()) {
        print("%s", pci_board_label);
        show_text(" NO");
        return;
    }
    read_pci_header(pci_cfg);
    print("%s", board_label(cfg_word(0x02)));
    show_text(" YES");

    for (const CfgLine& line : cfg_lines) {
        print("%s", line.label);
        show_format("%lX", line.dword ? (unsigned long)cfg_dword(line.offset) : (unsigned long)cfg_word(line.offset));
    }
}
