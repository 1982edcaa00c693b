// Output kept within its bound.
#include "pc/bounds.h"

namespace pc {

void write_bounded(const char* bytes, size_t len, std::ostream* sink, uint64_t& written, std::string& kept,
                   uint64_t bound, const char* what) {
    uint64_t before = sink ? written : kept.size();
    // Held at 0 once the bound is reached, as the unsigned subtraction could wrap.
    uint64_t room = before < bound ? bound - before : 0;
    size_t fit = len < room ? len : (size_t)room;
    if (sink) {
        sink->write(bytes, (std::streamsize)fit);
        written += fit;
    } else {
        kept.append(bytes, fit);
    }
    // This throws, so it comes last: with bound 10 and 8 written, 5 more bytes store 2 first.
    if (fit < len) passed(bound, what);
}

}  // namespace pc
