#include "hw/rom.h"

#include "hw/ports.h"
#include "platform/platform.h"

uint8_t rom_byte(uint16_t offset) { return mem_peek8(VIDEO_ROM_SEG, offset); }

// Tries up to 4096 occurrences of the signature's first character from
// C000:0000 on; the comparison wraps at the segment end as 16-bit offsets
// do. Each scan for the next occurrence looks at most 65,535 bytes ahead, so
// the first one ends at C000:FFFE; a later one stops at C000:FFFF, as one
// found past the wrap lies below the current position and was tried already.
bool find_rom_signature(uint16_t& at) {
    uint16_t pos = 0;
    uint16_t last = 0xFFFE;
    for (uint16_t candidate = 0; candidate < 4096; ++candidate, last = 0xFFFF) {
        while (rom_byte(pos) != static_cast<uint8_t>(rom_signature[0])) {
            if (pos == last) return false;
            ++pos;
        }
        uint16_t k = 1;
        while (k < rom_signature_length &&
               rom_byte(static_cast<uint16_t>(pos + k)) == static_cast<uint8_t>(rom_signature[k]))
            ++k;
        if (k == rom_signature_length) {
            at = pos;
            return true;
        }
        if (pos == 0xFFFF) return false;
        ++pos;
    }
    return false;
}

// Up to 10 slashes, each within 256 bytes of the previous one (the first
// within C000:0000-00FFh); a date is two digits before a slash that has
// another slash three bytes on.
bool find_rom_date(uint16_t& at) {
    uint16_t pos = 0;
    for (int slashes = 0; slashes < 10; ++slashes) {
        uint16_t k = 0;
        while (k < 256 && rom_byte(static_cast<uint16_t>(pos + k)) != '/') ++k;
        if (k == 256) return false;
        uint16_t slash = static_cast<uint16_t>(pos + k);
        if (rom_byte(static_cast<uint16_t>(slash + 3)) == '/') {
            at = static_cast<uint16_t>(slash - 2);
            return true;
        }
        pos = static_cast<uint16_t>(slash + 1);
    }
    return false;
}
