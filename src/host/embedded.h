// The DOS programs built with vcprobe and embedded in it, so that --com
// VCPROBE.COM runs the very bytes the release ships; empty in a build
// without the DOS programs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// A buffer the program hands to the BIOS: where it lies in the program's
// segment and its size, from the build's symbol table.
struct ComBuffer {
    const char* name;
    uint16_t offset;
    uint16_t size;
};

struct EmbeddedCom {
    const char* name;  // "VCPROBE.COM"
    const unsigned char* bytes;
    size_t size;
    const ComBuffer* buffers;
    int buffer_count;
};

extern const EmbeddedCom embedded_coms[];
extern const int embedded_com_count;

}  // namespace host
