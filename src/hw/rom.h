// Searches of the video BIOS ROM at C000:0000. Offsets are 16-bit and wrap
// at the segment's end as real-mode offsets do.
#pragma once

#include <stdint.h>

// The BIOS signature that precedes the version text.
constexpr char rom_signature[] = "MERU BIOS";
constexpr uint16_t rom_signature_length = 9;

uint8_t rom_byte(uint16_t offset);

// The offset of the signature, when one of the first 4096 occurrences of its
// first character starts it.
bool find_rom_signature(uint16_t& at);

// The offset of the first mm/dd/yy date near the ROM's start.
bool find_rom_date(uint16_t& at);
