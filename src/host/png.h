// A picture as a PNG file: 16-colour indexed, no time stamp, so the same
// picture gives the same bytes.
#pragma once

#include <cstdio>

#include "host/screenshot.h"

namespace host {

// Writes the 720x400 picture to an open file; false when writing fails.
bool write_png(std::FILE* file, const Picture& picture);

}  // namespace host
