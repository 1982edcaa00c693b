// PCI access: finds the adapter (vendor 1023h) with configuration mechanism
// #1 and the PCI BIOS (INT 1Ah AH=B1h) and copies its configuration space.
// Uses 32-bit port accesses: a 386 or later.
#pragma once

#include <stdint.h>

#include "hw/ports.h"
#include "platform/platform.h"

constexpr uint16_t adapter_vendor_id = 0x1023;

extern uint16_t adapter_device_id;  // device ID found by the configuration scan
extern uint8_t adapter_bus;         // bus and device/function as the PCI BIOS reports them
extern uint8_t adapter_devfn;
extern uint8_t pci_cfg[256];  // the adapter's configuration space

// True when the PCI BIOS installation check leaves DX = 4350h ("PC").
bool pci_bios_check();
// True when a function of vendor 1023h answers on buses 0-3.
bool find_pci_adapter();
// Fills 256 bytes from the configuration space at adapter_bus/adapter_devfn.
void read_pci_header(uint8_t* buffer);

uint16_t pci_scan_vendor();

// The slots the scan reads, bus by bus: function 0 of devices 0-31 on
// buses 0-3.
constexpr uint8_t pci_scan_slots = 128;

// One dword of a slot's configuration space through mechanism #1: bit 31
// enables the cycle, the slot number gives bus and device (bits 23-11),
// function 0. Port 0CF8h keeps the last address written. Inline: each build
// reads it from one loop.
inline uint32_t pci_config_dword(uint8_t slot, uint8_t reg) {
    io_out32(PCI_CONFIG_ADDRESS, 0x80000000u + slot * 0x800u + reg);
    return io_in32(PCI_CONFIG_DATA);
}

uint16_t find_adapter_device(uint16_t device_id, uint16_t vendor_id);
uint8_t cfg_read_byte(uint8_t reg);

// Answers find_adapter_device takes at most, should the BIOS never end the
// search with carry or AH = 86h.
constexpr uint16_t pci_find_limit = 256;
