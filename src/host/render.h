// The text screen as vcprobe prints it.
#pragma once

#include <string>
#include <vector>

#include "host/options.h"
#include "pc/text_console.h"

namespace host {

// The rows rendered one a line: plain, ansi or cells (never automatic).
std::string render_rows(const std::vector<pc::Row>& rows, Render how);

// The rows that scrolled off page 0, then the 25 rows of page 0.
std::vector<pc::Row> transcript(const pc::TextConsole& console);

}  // namespace host
