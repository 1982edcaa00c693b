// The configuration fields no run may change, on a VGA function with a
// power management, MSI, PCI Express and MSI-X capability and on a
// bridge; and this PC's machine refusing such a write, dropping writes to
// other functions and putting back the VGA's bytes at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "linuxpc/pci_guard.h"
#include "linuxpc_stand.h"

namespace {

// 1234:1111, a VGA, I/O and memory decode on, BAR0 at FD000008h, a
// capability list: power management at 40h, MSI at 50h, PCI Express at
// 60h (its Link Control at 70h), MSI-X at 80h.
std::vector<uint8_t> device_config() {
    std::vector<uint8_t> c(256);
    c[0x00] = 0x34, c[0x01] = 0x12, c[0x02] = 0x11, c[0x03] = 0x11;
    c[0x04] = 0x07;  // I/O, memory, bus master
    c[0x06] = 0x10;  // a capability list
    c[0x0A] = 0x00, c[0x0B] = 0x03;
    c[0x10] = 0x08, c[0x13] = 0xFD;
    c[0x34] = 0x40;
    c[0x40] = 0x01, c[0x41] = 0x50;
    c[0x50] = 0x05, c[0x51] = 0x60;
    c[0x60] = 0x10, c[0x61] = 0x80;
    c[0x80] = 0x11, c[0x81] = 0x00;
    return c;
}

// A PCI-to-PCI bridge, header type 1, with no capability list.
std::vector<uint8_t> bridge_config() {
    std::vector<uint8_t> c(256);
    c[0x0E] = 0x81;  // a bridge, in a multi-function device
    c[0x19] = 0x01, c[0x1A] = 0x01;
    return c;
}

struct GuardCase {
    const char* what;
    unsigned offset, bytes;
    uint32_t value;
    const char* field;  // null: the write changes no guarded field
};

const char* const kCommand = "its command register's I/O, memory, bus master or palette snoop bit";
const char* const kBar = "a BAR";
const char* const kRomBar = "its ROM BAR";

const GuardCase device_cases[] = {
    {"the command register as it is", 0x04, 2, 0x0007, nullptr},
    {"parity error response on", 0x04, 2, 0x0047, nullptr},
    {"SERR on, the high byte alone", 0x05, 1, 0x01, nullptr},
    {"memory decode off", 0x04, 2, 0x0005, kCommand},
    {"I/O decode off, a byte", 0x04, 1, 0x06, kCommand},
    {"bus master off", 0x04, 2, 0x0003, kCommand},
    {"palette snoop on", 0x04, 2, 0x0027, kCommand},
    {"command and status in one dword, the command as it is", 0x04, 4, 0xFFFF0007, nullptr},
    {"BAR0 sized", 0x10, 4, 0xFFFFFFFF, kBar},
    {"BAR0's top byte as it is", 0x13, 1, 0xFD, nullptr},
    {"BAR0 moved to 1 MB", 0x10, 4, 0x00100000, kBar},
    {"BAR5's last byte", 0x27, 1, 0x01, kBar},
    {"the CardBus CIS pointer after the BARs", 0x28, 4, 0x12345678, nullptr},
    {"the ROM BAR enabled at C0000h", 0x30, 4, 0x000C0001, kRomBar},
    {"the ROM BAR's enable bit alone", 0x30, 1, 0x01, kRomBar},
    {"cache line size and latency timer", 0x0C, 2, 0x4010, nullptr},
    {"the interrupt line", 0x3C, 1, 0x0B, nullptr},
    {"power state D3hot", 0x44, 1, 0x03, "its power management state"},
    {"PME enable, power state as it is", 0x44, 2, 0x0100, nullptr},
    {"MSI enabled", 0x52, 2, 0x0001, "its MSI enable"},
    {"MSI's address", 0x54, 4, 0xFEE00000, nullptr},
    {"Initiate FLR", 0x68, 2, 0x8000, "PCI Express Device Control's Initiate FLR"},
    {"Device Control's relaxed ordering", 0x68, 2, 0x0010, nullptr},
    {"Link Disable", 0x70, 1, 0x10, "PCI Express Link Control's Link Disable"},
    {"MSI-X enabled", 0x82, 2, 0x8000, "its MSI-X enable"},
    {"MSI-X's function mask", 0x82, 2, 0x4000, nullptr},
};

const GuardCase bridge_cases[] = {
    {"its BAR", 0x10, 4, 0xFFFFFFFF, kBar},
    {"its secondary bus number", 0x19, 1, 0x02, "the bridge's bus numbers"},
    {"its subordinate bus number", 0x1A, 1, 0x05, "the bridge's bus numbers"},
    {"its secondary latency timer", 0x1B, 1, 0x40, nullptr},
    {"its I/O base", 0x1C, 1, 0xC0, "the bridge's I/O window"},
    {"its secondary status", 0x1E, 2, 0xFFFF, nullptr},
    {"its memory window", 0x20, 4, 0xFE00FC00, "the bridge's memory windows"},
    {"its prefetchable window's upper limit", 0x2C, 4, 0x1, "the bridge's memory windows"},
    {"its I/O window's upper half", 0x30, 2, 0x1, "the bridge's I/O window"},
    {"its ROM BAR", 0x38, 4, 0x1, kRomBar},
    {"the interrupt line", 0x3C, 1, 0x0B, nullptr},
    {"VGA enable in bridge control", 0x3E, 2, 0x0008, "the bridge control register"},
    {"secondary bus reset", 0x3E, 1, 0x40, "the bridge control register"},
    {"command: memory decode on", 0x04, 2, 0x0002, kCommand},
};

TEST(PciGuard, EachGuardedFieldOfADeviceAndOfABridge) {
    struct Table {
        const char* header;
        std::vector<uint8_t> config;
        const GuardCase* cases;
        size_t count;
    };
    const Table tables[] = {{"device", device_config(), device_cases, std::size(device_cases)},
                            {"bridge", bridge_config(), bridge_cases, std::size(bridge_cases)}};
    for (const Table& t : tables)
        for (size_t i = 0; i < t.count; ++i) {
            const GuardCase& c = t.cases[i];
            SCOPED_TRACE(std::string(t.header) + ": " + c.what);
            EXPECT_STREQ(linuxpc::guarded_change(t.config, c.offset, c.bytes, c.value), c.field);
        }
}

// A capability list that points at itself ends; one that points into
// the header is not followed; a space of 64 bytes (what a reader who is
// not root gets) tells nothing past them, and a write there is refused.
TEST(PciGuard, BrokenListsAndShortSpaces) {
    std::vector<uint8_t> loop = device_config();
    loop[0x41] = 0x40;
    EXPECT_STREQ(linuxpc::guarded_change(loop, 0x44, 1, 0x03), "its power management state");
    EXPECT_EQ(linuxpc::guarded_change(loop, 0x52, 2, 0x0001), nullptr);  // MSI is no longer in the list
    std::vector<uint8_t> into_header = device_config();
    into_header[0x34] = 0x10;
    EXPECT_EQ(linuxpc::guarded_change(into_header, 0x12, 1, 0xFF), std::string("a BAR"));
    EXPECT_EQ(linuxpc::guarded_change(into_header, 0x44, 1, 0x03), nullptr);
    std::vector<uint8_t> short_space = device_config();
    short_space.resize(64);
    EXPECT_STREQ(linuxpc::guarded_change(short_space, 0x3C, 1, 0x0B), nullptr);
    EXPECT_STREQ(linuxpc::guarded_change(short_space, 0x3E, 4, 0),
                 "a configuration byte that could not be read at the start");
    EXPECT_STREQ(linuxpc::guarded_change(short_space, 0x44, 1, 0x00),
                 "a configuration byte that could not be read at the start");
}

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The VGA's configuration through mechanism #1: a write that changes a
// guarded field ends the run before it is made, naming the function and
// the field; other writes are made and put back at the end; a function
// on another bus with the VGA's device and function numbers is not the
// VGA, and a write to it is dropped.
TEST(PciGuard, TheMachineRefusesPutsBackAndTellsFunctionsByBusToo) {
    Stand s;
    s.function("0000:00:02.0", device_config());
    std::vector<uint8_t> other(64);
    other[0x0B] = 0x02;  // a network controller on bus 1, device 2, function 0
    s.function("0000:01:02.0", other);
    std::ofstream(s.dir + "/devices/0000:01:02.0/boot_vga") << "0\n";
    const std::string vga_file = s.dir + "/devices/0000:00:02.0/config";
    const std::string other_file = s.dir + "/devices/0000:01:02.0/config";
    {
        PcOnStand t(s);
        linuxpc::LinuxPc& pc = t.pc;
        pc.out(0xCF8, 0x8000103C, 4, pc::Code::video_bios);  // the interrupt line
        pc.out(0xCFC, 0x0B, 1, pc::Code::video_bios);
        pc.out(0xCF8, 0x80001004, 4, pc::Code::program);  // parity error response, decode as it is
        pc.out(0xCFC, 0x0047, 2, pc::Code::program);
        pc.out(0xCF8, 0x8000103C, 4, pc::Code::system_bios);
        pc.out(0xCFE, 0x01, 1, pc::Code::system_bios);  // the interrupt pin's neighbour, 3Eh
        EXPECT_EQ(file_bytes(vga_file)[0x3C], 0x0B);
        EXPECT_EQ(file_bytes(vga_file)[0x04], 0x47);
        pc.out(0xCF8, 0x80001010, 4, pc::Code::video_bios);
        try {
            pc.out(0xCFC, 0x00100000, 4, pc::Code::video_bios);
            ADD_FAILURE() << "a BAR moved";
        } catch (const pc::Refused& e) {
            EXPECT_STREQ(e.what(),
                         "out32 00100000 to port 0CFCh by the video BIOS's code: a configuration write to 0000:00:02.0 "
                         "at 10h that would change a BAR, which no code of vcprobe --hardware changes");
        }
        EXPECT_EQ(file_bytes(vga_file)[0x12], 0x00);
        EXPECT_EQ(file_bytes(vga_file)[0x13], 0xFD);
        pc.out(0xCF8, 0x80011004, 4, pc::Code::video_bios);  // bus 1, device 2, function 0
        pc.out(0xCFC, 0x0000, 2, pc::Code::video_bios);
        pc.out(0xCF8, 0x8001103C, 4, pc::Code::video_bios);
        pc.out(0xCFC, 0x0B, 1, pc::Code::video_bios);
        EXPECT_EQ(file_bytes(other_file), other);
        EXPECT_EQ(pc.put_back_config(), 4u);  // 3Ch, 04h-05h, 3Eh
        EXPECT_EQ(file_bytes(vga_file), device_config());
        pc.out(0xCF8, 0x8000100C, 4, pc::Code::video_bios);
        pc.out(0xCFC, 0x4010, 2, pc::Code::video_bios);  // then the run ends: the destructor puts it back
        pc.out(0xCFC, 0x4020, 2, pc::Code::video_bios);
        EXPECT_EQ(file_bytes(vga_file)[0x0C], 0x20);
    }
    EXPECT_EQ(file_bytes(vga_file), device_config());
}

}  // namespace
