// A board that the PC did not start, on stand-ins: its megabyte is
// vcprobe's own but for the legacy video window.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "linuxpc/memory_map.h"
#include "linuxpc_stand.h"

namespace {

uint8_t file_byte(Stand& s, long at) {
    std::fflush(s.mem);
    std::fseek(s.mem, at, SEEK_SET);
    return (uint8_t)std::fgetc(s.mem);
}

// The stand's /dev/mem holds a video BIOS at C0000h and vectors at 0: the
// own megabyte shows neither, and writes below A0000h and above BFFFFh
// stay in the process; the video window is the file's.
TEST(StartedBoard, TheMegabyteIsOwnButTheVideoWindow) {
    Stand s;
    std::vector<uint8_t> image = {0x55, 0xAA, 0x01, 0xCB};
    linuxpc::MemoryMap m(fileno(s.mem), image);
    EXPECT_EQ(m.read(0xC0000), 0x55);
    EXPECT_EQ(m.read(0xC0003), 0xCB);
    EXPECT_EQ(m.read(0xC0004), 0x00);
    EXPECT_EQ(m.read(0x41), 0x00);  // the PC's INT 10h vector is not read
    EXPECT_EQ(m.read(0x46C), 0x00);
    m.write(0x41, 0x77);
    m.write(0xC0002, 0x02);  // the start writes into its own image
    m.write(0xFFFF0, 0xEA);
    m.write(0xA0000, 0x5A);
    EXPECT_EQ(file_byte(s, 0x41), 0x01);
    EXPECT_EQ(file_byte(s, 0xC0002), 0x40);
    EXPECT_EQ(file_byte(s, 0xFFFF0), 0x00);
    EXPECT_EQ(file_byte(s, 0xA0000), 0x5A);
    EXPECT_NE(m.copied_page(0xC0000), nullptr);
    EXPECT_EQ(m.copied_page(0xA0000), nullptr);
    EXPECT_TRUE(m.discard_upper_writes());  // back to the image as made
    EXPECT_EQ(m.read(0xC0002), 0x01);
    EXPECT_EQ(m.read(0xFFFF0), 0x00);
    EXPECT_EQ(m.read(0x41), 0x77);  // low memory is the run's: not discarded
    m.write(0xC0002, 0x02);
    m.keep_upper();  // as the start left it
    m.write(0xC0002, 0x03);
    EXPECT_TRUE(m.discard_upper_writes());
    EXPECT_EQ(m.read(0xC0002), 0x02);
}

}  // namespace
