// I/O ports and register indexes of the VGA, the controller family's
// extensions, the interval timer and PCI configuration mechanism #1.
#pragma once

#include <stdint.h>

// VGA register groups (index port, data port = index + 1).
constexpr uint16_t ATTR_INDEX = 0x3C0;     // attribute controller index and data write
constexpr uint16_t ATTR_DATA_READ = 0x3C1;
constexpr uint16_t INPUT_STATUS0 = 0x3C2;
constexpr uint16_t VIDEO_ENABLE = 0x3C3;
constexpr uint16_t SEQ_INDEX = 0x3C4;
constexpr uint16_t SEQ_DATA = 0x3C5;
constexpr uint16_t DAC_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t MISC_READ = 0x3CC;      // bit 0 colour addressing, bits 2-3 clock select, 6-7 sync polarity
constexpr uint16_t GR_INDEX = 0x3CE;
constexpr uint16_t GR_DATA = 0x3CF;
constexpr uint16_t CRTC_INDEX_COLOUR = 0x3D4;
constexpr uint16_t CRTC_INDEX_MONO = 0x3B4;
constexpr uint16_t INPUT_STATUS1_COLOUR = 0x3DA;   // bit 3 vertical retrace
constexpr uint16_t INPUT_STATUS1_MONO = 0x3BA;
constexpr uint16_t CGA_MODE_CONTROL = 0x3D8;
constexpr uint16_t CGA_COLOUR_SELECT = 0x3D9;
constexpr uint16_t CGA_LIGHTPEN = 0x3DB;
constexpr uint16_t VGA_SETUP = 0x46E8;

// The family's clock synthesizer and hidden LUTDAC ports, open only while
// bit 7 of new-bank sequencer 0Eh is set.
constexpr uint16_t MCLK_LOW = 0x43C6;
constexpr uint16_t MCLK_HIGH = 0x43C7;
constexpr uint16_t VCLK_LOW = 0x43C8;
constexpr uint16_t VCLK_HIGH = 0x43C9;
constexpr uint16_t LUTDAC_DATA = 0x83C6;
constexpr uint16_t LUTDAC_INDEX = 0x83C8;

// Sequencer indexes.
constexpr uint8_t SR_REVISION = 0x09;
constexpr uint8_t SR_CHIP_ID = 0x0B;       // read: identification, selects the new bank; write 00h: old bank
constexpr uint8_t SR_0C = 0x0C;
constexpr uint8_t SR_0D = 0x0D;
constexpr uint8_t SR_0E = 0x0E;            // new bank bit 7: clock ports, LUTDAC and ceiling bit open
constexpr uint8_t SR_0F = 0x0F;            // new bank bit 2: refresh ceiling enabled
constexpr uint8_t SR_PROTECT = 0x11;       // clock_unlock_value opens 16h-19h
constexpr uint8_t SR_MCLK_LOW = 0x16;
constexpr uint8_t SR_MCLK_HIGH = 0x17;
constexpr uint8_t SR_VCLK_LOW = 0x18;
constexpr uint8_t SR_VCLK_HIGH = 0x19;

// Graphics controller indexes.
constexpr uint8_t GR_0E = 0x0E;
constexpr uint8_t GR_SHADOW_SELECT = 0x30;   // bit 6: the shadow CRTC registers answer
constexpr uint8_t GR_CEILING_LOW = 0x5E;     // refresh ceiling nibbles, classes 1 and 2
constexpr uint8_t GR_CEILING_HIGH = 0x5F;    // classes 3 and 4

// CRTC indexes.
constexpr uint8_t CR_INTERLACE = 0x1E;     // bit 2 interlaced
constexpr uint8_t CR_1F = 0x1F;            // bits 6-4 monitor group (C3h, E3h); bits 3-0 memory
constexpr uint8_t CR_FIFO = 0x20;          // bit 5 FIFO on
constexpr uint8_t CR_AGP = 0x3A;           // bit 7 AGP board
constexpr uint8_t CR_CLOCK_CRYSTAL = 0xC0; // bit 7: 17.7315 MHz crystal
constexpr uint8_t CR_PLL_LAYOUT = 0xCF;    // bit 0 pixel, bit 1 memory clock: byte-wide layout

// Interval timer and PC speaker/gate port.
constexpr uint16_t PIT_CHANNEL2 = 0x42;
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint16_t SYSTEM_CONTROL_B = 0x61;   // bit 0: timer 2 gate

// PCI configuration mechanism #1.
constexpr uint16_t PCI_CONFIG_ADDRESS = 0xCF8;
constexpr uint16_t PCI_CONFIG_DATA = 0xCFC;

// Real-mode addresses.
constexpr uint16_t BDA_SEG = 0x0040;
constexpr uint16_t BDA_VIDEO_MODE = 0x0049;
constexpr uint16_t VIDEO_ROM_SEG = 0xC000;
