// The files a run writes (--redirect, --trace), and how the screen is
// printed when the user did not say.
#pragma once

#include <fstream>
#include <string>

#include "host/options.h"

namespace host {

// Opens an output file before the run, so that a bad name fails early
// (OptionError); nothing is done for an empty path.
void open_output(std::ofstream& file, const std::string& option, const std::string& path);
void finish_output(std::ofstream& file, const std::string& option, const std::string& path);

// ansi only on a terminal unless asked for, and never when NO_COLOR is set.
Render effective_render(Render asked);

}  // namespace host
