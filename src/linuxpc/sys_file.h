// The kernel's small text files (sysfs, /proc), as this PC's checks and
// its PCI functions read them.
#pragma once

#include <string>

namespace linuxpc {

// The first line of the file at path, without its LF; empty when the file
// cannot be read.
std::string read_line(const std::string& path);

// The whole file at path (/proc/locks, /proc/ioports, /proc/iomem); empty
// when it cannot be read.
std::string read_text(const std::string& path);

}  // namespace linuxpc
