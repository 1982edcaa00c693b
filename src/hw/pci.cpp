#include "hw/pci.h"

#include "hw/ports.h"
#include "platform/platform.h"
#include "platform/runtime.h"

PROGRAM_STATE uint16_t adapter_device_id;
PROGRAM_STATE uint8_t adapter_bus;
PROGRAM_STATE uint8_t adapter_devfn;
PROGRAM_STATE uint8_t pci_cfg[256];

// INT 1Ah AX = B1xxh with the register block zeroed first.
static void pci_bios(Regs& r, uint8_t function) {
    memset(&r, 0, sizeof r);
    r.ah() = 0xB1;
    r.al() = function;
}

// Installation check (B101h): EDX holds "PCI " when a PCI BIOS is present;
// only its low half is looked at, not the carry flag or AH.
bool pci_bios_check() {
    Regs r;
    pci_bios(r, 0x01);
    bios_int1a(r);
    return r.dx() == 0x4350;
}

// Register 00h of every slot, until one of vendor 1023h answers.
uint16_t pci_scan_vendor() {
    for (uint8_t k = 0; k < pci_scan_slots; ++k) {
        uint32_t id = pci_config_dword(k, 0);
        if ((id & 0xFFFF) == adapter_vendor_id) {
            adapter_device_id = (uint16_t)(id >> 16);
            return adapter_device_id;
        }
    }
    return 0;
}

// Find PCI device (B102h) for index 0, 1, ... until carry or AH = 86h; the
// last board reported is kept. A BIOS that never ends the search is cut
// off after pci_find_limit answers.
uint16_t find_adapter_device(uint16_t device_id, uint16_t vendor_id) {
    uint16_t index = 0;
    while (index < pci_find_limit) {
        Regs r;
        pci_bios(r, 0x02);
        r.cx() = device_id;
        r.dx() = vendor_id;
        r.esi = index;
        bios_int1a(r);
        if (r.carry()) break;
        adapter_bus = r.bh();
        adapter_devfn = r.bl();
        ++index;
        if (r.ah() == 0x86) break;
    }
    return index;
}

// The scan decides whether the adapter is there; the BIOS search only
// names its bus and device/function, and its count is not looked at.
bool find_pci_adapter() {
    adapter_device_id = 0;
    if (pci_scan_vendor() == 0) return false;
    find_adapter_device(adapter_device_id, adapter_vendor_id);
    return true;
}

// Read configuration byte (B108h): CL, whatever the carry flag says.
uint8_t cfg_read_byte(uint8_t reg) {
    Regs r;
    pci_bios(r, 0x08);
    r.bh() = adapter_bus;
    r.bl() = adapter_devfn;
    r.edi = reg;
    bios_int1a(r);
    return r.cl();
}

void read_pci_header(uint8_t* buffer) {
    for (uint16_t reg = 0; reg < 256; ++reg) buffer[reg] = cfg_read_byte(static_cast<uint8_t>(reg));
}
