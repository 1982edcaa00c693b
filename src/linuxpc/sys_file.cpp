// The kernel's small text files.
#include "linuxpc/sys_file.h"

#include <fstream>
#include <sstream>

namespace linuxpc {

// Reads through a stream whose state is not checked: a file that does not open yields no
// characters, leaving the result empty.
std::string read_line(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    return line;
}

std::string read_text(const std::string& path) {
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

}  // namespace linuxpc
