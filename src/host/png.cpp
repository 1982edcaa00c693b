// Writes a picture through libpng's simplified interface: one colour-map
// index a dot in, a 4-bit palette image out (16 entries), no time chunk.
#include "host/png.h"

#include <png.h>

#include <cstring>

namespace host {

bool write_png(std::FILE* file, const Picture& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = (png_uint_32)picture.colour.size();
    uint8_t colormap[16 * 3];
    for (size_t i = 0; i < picture.colour.size(); ++i) {
        colormap[3 * i] = (uint8_t)(picture.colour[i] >> 16);
        colormap[3 * i + 1] = (uint8_t)(picture.colour[i] >> 8);
        colormap[3 * i + 2] = (uint8_t)picture.colour[i];
    }
    bool written = png_image_write_to_stdio(&image, file, 0, picture.dots.data(), kScreenWidth, colormap) != 0;
    png_image_free(&image);
    return written && std::fflush(file) == 0 && !std::ferror(file);
}

}  // namespace host
