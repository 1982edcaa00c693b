// The simulated PC's address space at the edges of its 4 KB pieces of RAM:
// a block copy between it and a buffer of the host's (a BIOS function's
// answer, the host build's far copies) that crosses from one piece into
// the next, or into the BIOS data area or the text buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_fixture.h"

namespace {

// A pattern that tells each byte of a run from its neighbours.
std::vector<uint8_t> pattern(uint32_t len, uint8_t seed) {
    std::vector<uint8_t> bytes(len);
    for (uint32_t i = 0; i < len; ++i) bytes[i] = (uint8_t)(seed + i * 7);
    return bytes;
}

struct CopyCase {
    const char* what;
    uint32_t linear, len;
    int written;  // of the pieces it touches, how many (from the first) were written before the copy
};

const CopyCase kCopies[] = {
    {"across two pieces", 0x10FF0, 0x20, 2},
    {"a word across two pieces", 0x11FFF, 2, 2},
    {"across three pieces", 0x12FF8, 0x1010, 3},
    {"into a piece never written", 0x14FF0, 0x20, 1},
    {"across two pieces never written", 0x16FF0, 0x20, 0},
    {"from the BIOS data area's end into RAM", 0x4F0, 0x20, 0},
    {"from RAM into the text buffer", 0xB7FF0, 0x20, 1},
};

// Bytes copied in land at their own addresses, each piece's share in that
// piece, and read back one by one; bytes copied out are those the
// addresses hold.
TEST(SimMemoryEdges, BlockCopiesAcrossPiecesReachEveryPiece) {
    for (const CopyCase& c : kCopies) {
        SCOPED_TRACE(c.what);
        sim::Machine m(spine_profile());
        m.mem_write(0x449, 0x03);  // mode 3: the text buffer at B8000h
        for (int p = 0; p < c.written; ++p) m.mem_write((c.linear & ~0xFFFu) + 0x1000u * (uint32_t)p, 0x5A);
        std::vector<uint8_t> in = pattern(c.len, 0x31);
        m.mem_copy_in(c.linear, in.data(), (uint16_t)c.len);
        std::vector<uint8_t> read(c.len);
        for (uint32_t i = 0; i < c.len; ++i) read[i] = m.mem_read(c.linear + i);
        EXPECT_EQ(read, in);

        std::vector<uint8_t> before = pattern(c.len, 0x90);
        for (uint32_t i = 0; i < c.len; ++i) m.mem_write(c.linear + i, before[i]);
        std::vector<uint8_t> out(c.len);
        m.mem_copy_out(c.linear, out.data(), (uint16_t)c.len);
        EXPECT_EQ(out, before);
    }
}

}  // namespace
