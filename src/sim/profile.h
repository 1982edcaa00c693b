// An adapter profile: everything that describes one simulated PC with its
// graphics adapter, video BIOS, monitor, PCI bus and timer. Loaded from JSON
// (profile_json.cpp); every field has the default adapter's value unless the
// file says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// A register file of 256 indexes; -1 marks an index the controller lacks,
// which reads as the bus does (FFh).
using RegFile = std::array<int16_t, 256>;

RegFile absent_regs();

// What the video BIOS answers for one extended mode (50h-7Fh).
struct ModeAnswer {
    bool set_ok = false;             // OEM set-mode call (AX=1200h BL=14h) succeeds
    uint16_t rate_mask = 0;          // supported-rates call: BX mask, bit j = refresh code entry j
    uint8_t rates_ah = 0;            // AH of the supported-rates call (00h = success)
    std::vector<uint8_t> rate_list;  // D3h rev <= 10h: codes the BIOS writes at ES:DI (it adds 00h)
    uint8_t default_code = 0;        // default-rate call: AL
    uint8_t default_bl = 0;          // default-rate call: BL (00h = success)
    double frame_us = 0;             // the frame once the mode is set; 0: the frame stays as it was
};

struct PciFunction {
    uint8_t bus = 0, device = 0, function = 0;
    std::array<uint8_t, 256> config{};
};

struct Profile {
    std::string name;
    std::string description;

    // Controller identification: sequencer 0Bh (read) and 09h.
    uint8_t chip_id = 0xD3;
    uint8_t chip_rev = 0x20;
    // Sequencer 0Bh as a plain read/write register starting at chip_id, as
    // on some VGAs outside the family: no register banks, a write is kept.
    bool seq_0b_plain = false;

    // Register files. seq/graphics hold the new bank (and every index that
    // is not banked); seq_old holds 0Dh-0Fh and graphics_old 0Eh of the old
    // bank. seq[0Eh] is the value the program reads back.
    RegFile seq = absent_regs();
    RegFile seq_old = absent_regs();
    RegFile graphics = absent_regs();
    RegFile graphics_old = absent_regs();
    RegFile crtc = absent_regs();
    RegFile crtc_shadow = absent_regs();                   // answers while graphics 30h bit 6 is set
    RegFile attribute = absent_regs();                     // indexes 00h-14h exist on a VGA
    RegFile lutdac = absent_regs();                        // 83C8h/83C6h, behind sequencer 0Eh bit 7
    RegFile sequencer_pll = absent_regs();                 // 16h-19h, behind sequencer 11h = 92h
    std::array<int16_t, 4> clock_ports{{-1, -1, -1, -1}};  // 43C6h-43C9h
    uint8_t misc = 0x67;                                   // miscellaneous output, read at 3CCh
    std::map<uint16_t, uint8_t> ports;                     // other plain ports: 3C2h (input status 0), 3C3h, ...

    // Vertical retrace at 3DAh (3BAh when monochrome).
    double frame_us = 14268.0;  // one frame, end of retrace to end of retrace
    double retrace_us = 64.0;   // how long the retrace bit stays set
    int retrace_stuck = -1;     // 0 or 1: the bit never changes; -1: it follows the frame

    // Video BIOS.
    uint8_t bda_mode = 0x03;  // 0040:0049 at start
    // AX=1206h: AL. Unset, the BIOS answers CRTC 1Fh bits 6-4 as the
    // controller holds it; set, it is an override whatever the register says.
    std::optional<uint8_t> monitor_group;
    uint8_t memory_code = 6;  // AX=1200h BX=0012h: AH (no register holds it)
    // AX=1203h by class 0-5. Unset, the BIOS answers from graphics 5Eh/5Fh
    // (one nibble per class 1-4); set, it is an override.
    std::optional<std::array<uint8_t, 6>> ceiling_codes;
    std::map<uint8_t, ModeAnswer> modes;  // extended modes the BIOS knows
    uint8_t unknown_mode_ah = 0x01;       // AH of the OEM calls for modes not in `modes`

    // VBE/DDC (AX=4F15h) and the monitor's EDID, 128 bytes a block.
    bool vbe_ddc = true;  // false: the BIOS leaves AX as it was
    uint8_t ddc_al = 0x4F, ddc_ah = 0x00, ddc_bl = 0x02;
    std::vector<std::array<uint8_t, 128>> edid;  // empty: no monitor answers a read
    std::vector<uint16_t> edid_unreadable;       // blocks whose read fails although later ones answer

    // Video ROM, 64 KB at C000:0000.
    std::vector<uint8_t> rom;  // exactly 65536 bytes after loading

    // PCI BIOS (INT 1Ah AX=B101h) and the functions on the bus.
    bool pci_bios = true;
    uint16_t pci_bios_dx = 0x4350;  // low half of "PCI " in EDX
    int pci_bios_last_bus =
        -1;  // last bus the PCI BIOS reports (B101h CL) and searches (B102h); -1: the highest bus in pci
    bool pci_bios_not_found_carry = true;  // B102h's "not found" (AH=86h) sets the carry; false: it stays clear
    std::vector<PciFunction> pci;
};

}  // namespace sim
