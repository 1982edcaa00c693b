#include "host/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

void open_output(std::ofstream& file, const std::string& option, const std::string& path) {
    if (path.empty()) return;
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file) throw OptionError(option + " " + path + ": cannot be written: " + std::strerror(errno));
}

void finish_output(std::ofstream& file, const std::string& option, const std::string& path) {
    if (path.empty()) return;
    file.close();
    if (!file) throw OptionError(option + " " + path + ": writing failed");
}

Render effective_render(Render asked) {
    Render r = asked;
    if (r == Render::automatic) r = isatty(STDOUT_FILENO) ? Render::ansi : Render::plain;
    const char* no_color = std::getenv("NO_COLOR");
    if (r == Render::ansi && no_color && *no_color) r = Render::plain;
    return r;
}

}  // namespace host
