// The kernel's small text files.
#include "linuxpc/sys_file.h"

#include <fstream>

namespace linuxpc {

std::string read_line(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    return line;
}

}  // namespace linuxpc
