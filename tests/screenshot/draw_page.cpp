// Draws a text page given as the VGA's text buffer (4000 bytes: character,
// then attribute, row by row) into a PNG, as vcprobe --screenshot does:
//   draw_page CELLS CURSOR_ROW CURSOR_COL colour|mono OUT.png
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "host/png.h"
#include "host/screenshot.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fputs("usage: draw_page CELLS CURSOR_ROW CURSOR_COL colour|mono OUT.png\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string buffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (buffer.size() != 2u * pc::kRows * pc::kCols) {
        std::fprintf(stderr, "draw_page: %s: not 4000 bytes\n", argv[1]);
        return 2;
    }
    std::array<pc::Row, pc::kRows> page{};
    for (size_t i = 0; i < buffer.size() / 2; ++i)
        page[i / pc::kCols][i % pc::kCols] = {(uint8_t)buffer[2 * i], (uint8_t)buffer[2 * i + 1]};
    host::Picture p =
        host::draw_text_page(page, std::atoi(argv[2]), std::atoi(argv[3]), std::strcmp(argv[4], "mono") == 0);
    std::FILE* out = std::fopen(argv[5], "wb");
    if (!out || !host::write_png(out, p) || std::fclose(out) != 0) {
        std::fprintf(stderr, "draw_page: %s: cannot be written\n", argv[5]);
        return 2;
    }
    return 0;
}
