// I/O ports and register indexes of the VGA, the controller family's
// extensions, the interval timer and PCI configuration mechanism #1.
#pragma once

#include <stdint.h>

// VGA register groups (index port, data port = index + 1).
constexpr uint16_t ATTR_INDEX = 0x3C0;     // attribute controller index and data write
constexpr uint8_t ATTR_DISPLAY_ON = 0x20;  // an index with this bit clear blanks the display
constexpr uint16_t ATTR_DATA_READ = 0x3C1;
constexpr uint16_t INPUT_STATUS0 = 0x3C2;
constexpr uint16_t VIDEO_ENABLE = 0x3C3;
constexpr uint16_t SEQ_INDEX = 0x3C4;
constexpr uint16_t SEQ_DATA = 0x3C5;
constexpr uint16_t DAC_MASK = 0x3C6;
constexpr uint16_t DAC_READ_INDEX = 0x3C7;
constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr uint16_t DAC_DATA = 0x3C9;
constexpr uint16_t MISC_READ = 0x3CC;              // miscellaneous output, read back
constexpr uint8_t MISC_COLOUR = 0x01;              // CRTC and input status 1 at 3Dxh, else 3Bxh
constexpr uint8_t MISC_CLOCK_SELECT = 0x0C;        // bits 2-3: clock select
constexpr uint8_t MISC_CLOCK_PROGRAMMABLE = 0x08;  // clock select 10b: the pixel clock PLL
constexpr uint8_t MISC_HSYNC_NEGATIVE = 0x40;
constexpr uint8_t MISC_VSYNC_NEGATIVE = 0x80;
constexpr uint16_t GR_INDEX = 0x3CE;
constexpr uint16_t GR_DATA = 0x3CF;
constexpr uint16_t CRTC_INDEX_COLOUR = 0x3D4;
constexpr uint16_t CRTC_INDEX_MONO = 0x3B4;
constexpr uint16_t INPUT_STATUS1_COLOUR = 0x3DA;  // a read resets the attribute flip-flop
constexpr uint8_t STATUS1_RETRACE = 0x08;         // vertical retrace in progress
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

// Sequencer indexes. 0Dh-0Fh are different registers in the old and the
// new bank; each has a name of its own here.
constexpr uint8_t SR_REVISION = 0x09;
constexpr uint8_t SR_CHIP_ID = 0x0B;          // read: identification, selects the new bank; write 00h: old bank
constexpr uint8_t SR_CONFIG = 0x0C;           // bus and memory configuration
constexpr uint8_t CONFIG_WAIT_STATES = 0x02;  // wait states on (ZR16)
constexpr uint8_t CONFIG_MEMORY = 0x60;       // bits 6-5: memory interface
constexpr uint8_t CONFIG_MEMORY_SHIFT = 5;
constexpr uint8_t CONFIG_MEMORY_WIDE = 0x20;  // the one memory bit of some controllers
constexpr uint8_t CONFIG_TWO_WAITS = 0x40;    // two wait states, not one
constexpr uint8_t CONFIG_VRAM_BUS_16 = 0x80;
constexpr uint8_t SR_CLOCK_CONTROL = 0x0D;  // new bank
constexpr uint8_t CLOCK_SELECT_4 = 0x01;    // adds 4 to the clock index
constexpr uint8_t CLOCK_DIVISOR = 0x06;     // bits 2-1: pixel clock divisor
constexpr uint8_t CLOCK_DIVISOR_SHIFT = 1;
constexpr uint8_t CLOCK_SELECT_8 = 0x40;       // adds 8 to the clock index (some controllers)
constexpr uint8_t SR_OLD_MEMORY_CLOCK = 0x0D;  // old bank
constexpr uint8_t MEMORY_CLOCK_ON = 0x20;
constexpr uint8_t SR_GATE = 0x0E;             // new bank
constexpr uint8_t GATE_TOGGLE = 0x02;         // inverted by the BIOS on every write-back
constexpr uint8_t GATE_OPEN = 0x80;           // clock ports, LUTDAC and ceiling bit open
constexpr uint8_t SR_OLD_BUS_CONTROL = 0x0E;  // old bank
constexpr uint8_t BUS_VRAM_16 = 0x08;         // VRAM bus in use is 16 bits wide
constexpr uint8_t BUS_CLOCK_SELECT_8 = 0x10;  // adds 8 to the clock index (other controllers)
constexpr uint8_t SR_REFRESH_CONTROL = 0x0F;  // new bank, readable with the gate open
constexpr uint8_t REFRESH_CEILING_ON = 0x04;
constexpr uint8_t SR_OLD_BIOS_BUS = 0x0F;  // old bank
constexpr uint8_t BIOS_BUS_16 = 0x80;
constexpr uint8_t SR_PROTECT = 0x11;  // clock_unlock_value opens 16h-19h
constexpr uint8_t SR_MCLK_LOW = 0x16;
constexpr uint8_t SR_MCLK_HIGH = 0x17;
constexpr uint8_t SR_VCLK_LOW = 0x18;
constexpr uint8_t SR_VCLK_HIGH = 0x19;

// Graphics controller indexes.
constexpr uint8_t GR_BANKED = 0x0E;  // the graphics register with a copy in each bank
constexpr uint8_t GR_SHADOW_SELECT = 0x30;
constexpr uint8_t SHADOW_CRTC = 0x40;      // the shadow CRTC registers answer
constexpr uint8_t GR_CEILING_LOW = 0x5E;   // refresh ceiling nibbles, classes 1 and 2
constexpr uint8_t GR_CEILING_HIGH = 0x5F;  // classes 3 and 4

// CRTC indexes.
constexpr uint8_t CR_INTERLACE = 0x1E;
constexpr uint8_t INTERLACED = 0x04;
constexpr uint8_t CR_BIOS_SETUP = 0x1F;        // what the BIOS set up at power-on
constexpr uint8_t SETUP_MEMORY = 0x0F;         // bits 3-0: memory; all set on the largest boards
constexpr uint8_t SETUP_MONITOR_GROUP = 0x70;  // bits 6-4, where the controller keeps it there
constexpr uint8_t SETUP_MONITOR_SHIFT = 4;
constexpr uint8_t CR_FIFO = 0x20;
constexpr uint8_t FIFO_ON = 0x20;
constexpr uint8_t CR_AGP = 0x3A;
constexpr uint8_t AGP_BOARD = 0x80;
constexpr uint8_t CR_CLOCK_CRYSTAL = 0xC0;
constexpr uint8_t CRYSTAL_17_7315 = 0x80;  // else 14.31818 MHz
constexpr uint8_t CR_PLL_LAYOUT = 0xCF;    // 1: byte-wide N, M and D; 0: packed
constexpr uint8_t LAYOUT_PIXEL_BYTES = 0x01;
constexpr uint8_t LAYOUT_MEMORY_BYTES = 0x02;

// Interval timer and PC speaker/gate port.
constexpr uint16_t PIT_CHANNEL2 = 0x42;
constexpr uint16_t PIT_CONTROL = 0x43;
constexpr uint8_t PIT_CH2_MODE0 = 0xB0;  // channel 2, low then high byte, mode 0, binary
constexpr uint8_t PIT_CH2_LATCH = 0x80;  // latch channel 2's count
constexpr uint16_t SYSTEM_CONTROL_B = 0x61;
constexpr uint8_t TIMER2_GATE = 0x01;

// PCI configuration mechanism #1.
constexpr uint16_t PCI_CONFIG_ADDRESS = 0xCF8;
constexpr uint16_t PCI_CONFIG_DATA = 0xCFC;

// Real-mode addresses.
constexpr uint16_t BDA_SEG = 0x0040;
constexpr uint16_t BDA_VIDEO_MODE = 0x0049;
constexpr uint16_t BDA_COLUMNS = 0x004A;     // text columns of the mode
constexpr uint16_t BDA_PAGE_START = 0x004E;  // word: the active page's offset in the text buffer
constexpr uint16_t BDA_ACTIVE_PAGE = 0x0062;
constexpr uint16_t BDA_TIMER_TICKS = 0x006C;  // 32 bits: timer 0 interrupts, 18.2 a second
constexpr uint16_t VIDEO_ROM_SEG = 0xC000;
constexpr uint16_t COLOUR_TEXT_SEG = 0xB800;
constexpr uint16_t MONO_TEXT_SEG = 0xB000;  // mode 7
