// The VGA-style 8x16 glyphs of the 256 codes of code page 437 that the
// screenshots are drawn with. The build makes the table (cmake/embed_font.py)
// from Debian console-data's default8x16 font, which vcprobe carries under
// the font's own licence, the GPL version 2 (docs/copyright.in).
#pragma once

#include <cstdint>

namespace host {

constexpr int kGlyphRows = 16;

// One byte a scan line, top first; bit 7 is the leftmost dot.
extern const uint8_t console_font[256][kGlyphRows];

}  // namespace host
