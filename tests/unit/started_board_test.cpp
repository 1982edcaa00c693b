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

namespace {

// This PC's machine over the own megabyte with vcprobe's own BIOS: the
// board at 01:01.0 is the run's only display function.
struct OwnPc {
    explicit OwnPc(Stand& s)
        : memory(fileno(s.mem), {0x55, 0xAA, 0x01}), pc([&] {
              linuxpc::RunResources r{&memory, &ports, linuxpc::pci_functions(s.dir + "/devices"), {}};
              r.own_bios = true;
              return r;
          }()) {}
    linuxpc::MemoryMap memory;
    RecordedPorts ports;
    linuxpc::LinuxPc pc;
};

std::vector<uint8_t> cirrus_config() {
    std::vector<uint8_t> c(256);
    c[0] = 0x13, c[1] = 0x10, c[2] = 0xB8, c[3] = 0x00;
    c[0x0B] = 0x03;
    return c;
}

TEST(StartedBoard, TheOwnBiosAnswersWhatStillPointsAtIt) {
    Stand s;
    s.function("0000:01:01.0", cirrus_config());
    OwnPc t(s);
    linuxpc::LinuxPc& pc = t.pc;
    EXPECT_EQ(pc.vector(0x1A) >> 16, 0xF000u);
    EXPECT_EQ(pc.read8(0x410), 0x20);  // the equipment word's initial video mode
    pc::Regs r{};
    r.eax() = 0xB102, r.ecx() = 0x00B8, r.edx() = 0x1013;
    EXPECT_EQ(pc.interrupt(0x1A, r), pc::IntAnswer::done);
    EXPECT_EQ(r.bx(), 0x0108);
    pc::Regs wait{};
    wait.eax() = 0x8600, wait.ecx() = 0x000F;  // a second: not a service of this BIOS
    EXPECT_EQ(pc.interrupt(0x15, wait), pc::IntAnswer::done);
    EXPECT_TRUE(wait.carry());
    EXPECT_EQ(wait.ah(), 0x86);
    pc::Regs key{};
    EXPECT_THROW(pc.interrupt(0x16, key), pc::Refused);
    // A vector the board's start hooked runs its handler, and the hook is
    // what the clean-up gives back after the start.
    pc.write8(0x10 * 4, 0x34), pc.write8(0x10 * 4 + 1, 0x12), pc.write8(0x10 * 4 + 2, 0x00),
        pc.write8(0x10 * 4 + 3, 0xC0);
    pc::Regs mode{};
    mode.eax() = 0x0003;
    EXPECT_EQ(pc.interrupt(0x10, mode), pc::IntAnswer::vector);
    pc.board_started();
    pc.write8(0x10 * 4, 0x00);
    pc.write8(0xC0002, 0x7F);
    EXPECT_TRUE(pc.restore_start_copies());
    EXPECT_EQ(pc.vector(0x10), 0xC0001234u);
    EXPECT_EQ(pc.read8(0xC0002), 0x01);
}

}  // namespace

#include "host/hardware.h"
#include "host/started_board.h"

namespace {

std::vector<uint8_t> config_with_class(uint32_t class_code) {
    std::vector<uint8_t> c(256);
    c[0] = 0x13, c[1] = 0x10;
    c[0x09] = (uint8_t)class_code, c[0x0A] = (uint8_t)(class_code >> 8), c[0x0B] = (uint8_t)(class_code >> 16);
    return c;
}

// -M pc with the std VGA (the boot VGA), a bridge and a Cirrus behind it,
// and a frame buffer of no VGA class on bus 2.
struct TwoBoards {
    TwoBoards() {
        s.function("0000:00:02.0", config_with_class(0x030000));
        s.function("0000:00:03.0", config_with_class(0x060400));
        s.function("0000:01:01.0", config_with_class(0x030000));
        s.function("0000:02:00.0", config_with_class(0x038000));
        for (const char* f : {"0000:00:03.0", "0000:01:01.0", "0000:02:00.0"})
            std::ofstream(s.dir + "/devices/" + f + "/boot_vga") << "0\n";
        all = linuxpc::pci_functions(s.dir + "/devices");
    }
    std::string refusal(const std::string& device) {
        host::Options o;
        o.device = device;
        try {
            const linuxpc::PciFunction* f = host::choose_board(o, all);
            return f ? "chose " + f->name : "chose none";
        } catch (const host::HardwareRefused& e) {
            return e.what();
        }
    }
    Stand s;
    std::vector<linuxpc::PciFunction> all;
};

TEST(StartedBoard, DeviceNamesAndTheBoardChosen) {
    TwoBoards t;
    struct Case {
        const char* device;
        const char* answer;
    };
    const Case cases[] = {
        {"", "chose 0000:00:02.0"},  // the boot VGA
        {"0000:01:01.0", "chose 0000:01:01.0"},
        {"01:01.0", "chose 0000:01:01.0"},  // domain 0 by default
        {"1:1.0", "chose 0000:01:01.0"},
        {"0001:01:01.0",
         "--device 0001:01:01.0: a function of PCI domain 1, which configuration mechanism #1 does "
         "not reach"},
        {"01:01", "--device 01:01: not a PCI function's address (DOMAIN:BUS:DEV.FN or BUS:DEV.FN)"},
        {"01:20.0", "--device 01:20.0: not a PCI function's address (DOMAIN:BUS:DEV.FN or BUS:DEV.FN)"},
        {"01:01.0x", "--device 01:01.0x: not a PCI function's address (DOMAIN:BUS:DEV.FN or BUS:DEV.FN)"},
        {"05:00.0", "--device 05:00.0: no such PCI function on this PC"},
        {"00:03.0", "--device 00:03.0: 0000:00:03.0 is of PCI class 0604h, interface 00h, not a display controller"},
        {"02:00.0",
         "--device 02:00.0: 0000:02:00.0 is of PCI class 0380h, interface 00h, not a VGA-compatible "
         "controller (class 0300h, interface 00h), whose registers a run drives"},
    };
    for (const Case& c : cases) EXPECT_EQ(t.refusal(c.device), c.answer) << c.device;
}

// With no boot VGA among two VGAs, vcprobe lists the display functions and
// asks; one VGA alone is the board.
TEST(StartedBoard, NoBootVgaAmongSeveralAsksForDevice) {
    TwoBoards t;
    std::ofstream(t.s.dir + "/devices/0000:00:02.0/boot_vga") << "0\n";
    t.all = linuxpc::pci_functions(t.s.dir + "/devices");
    EXPECT_EQ(t.refusal(""),
              "no boot VGA among this PC's display functions; name one with --device:\n"
              "  0000:00:02.0 (PCI class 0300h, interface 00h)\n"
              "  0000:01:01.0 (PCI class 0300h, interface 00h)\n"
              "  0000:02:00.0 (PCI class 0380h, interface 00h)");
    std::vector<linuxpc::PciFunction> one = {t.all[2], t.all[3]};  // the Cirrus and the frame buffer
    host::Options o;
    EXPECT_EQ(host::choose_board(o, one)->name, "0000:01:01.0");
}

// The run's PCI view holds the board as its only display function.
TEST(StartedBoard, TheViewShowsTheBoardAlone) {
    TwoBoards t;
    std::vector<linuxpc::PciFunction> view = host::view_of(t.all, t.all[2]);
    std::vector<std::string> names;
    for (const linuxpc::PciFunction& f : view) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"0000:00:03.0", "0000:01:01.0"}));
}

}  // namespace

#include "cpu/cpu.h"

namespace {

// A board's start that hooks INT 1Ah and chains to the vector it found,
// then asks the PCI BIOS's installation check: the chain reaches vcprobe's
// own BIOS through its entry, and the answer comes back to the start.
TEST(StartedBoard, AHandlerChainingToTheOwnBiosIsServed) {
    Stand s;
    s.function("0000:01:01.0", cirrus_config());
    std::vector<uint8_t> image(0x200);
    image[0] = 0x55, image[1] = 0xAA, image[2] = 0x01;
    const std::vector<uint8_t> start = {
        0x1E, 0x31, 0xC0, 0x8E, 0xD8,              // push ds; xor ax,ax; mov ds,ax
        0xA1, 0x68, 0x00, 0x2E, 0xA3, 0x80, 0x00,  // the old INT 1Ah to cs:0080
        0xA1, 0x6A, 0x00, 0x2E, 0xA3, 0x82, 0x00,  //
        0xC7, 0x06, 0x68, 0x00, 0x60, 0x00,        // INT 1Ah at C000:0060
        0xC7, 0x06, 0x6A, 0x00, 0x00, 0xC0,        //
        0x1F, 0xB8, 0x01, 0xB1, 0xCD, 0x1A,        // pop ds; mov ax,B101h; int 1Ah
        0x66, 0x2E, 0x89, 0x16, 0x90, 0x00, 0xCB,  // mov [cs:0090],edx; retf
    };
    std::copy(start.begin(), start.end(), image.begin() + 3);
    const std::vector<uint8_t> hook = {0x2E, 0xFF, 0x2E, 0x80, 0x00};  // jmp far [cs:0080]
    std::copy(hook.begin(), hook.end(), image.begin() + 0x60);
    linuxpc::MemoryMap memory(fileno(s.mem), image);
    RecordedPorts ports;
    linuxpc::RunResources resources{&memory, &ports, linuxpc::pci_functions(s.dir + "/devices"), {}};
    resources.own_bios = true;
    linuxpc::LinuxPc pc(resources);
    pc.write8(0xE6 * 4, 0x03), pc.write8(0xE6 * 4 + 1, 0x00), pc.write8(0xE6 * 4 + 2, 0x00),
        pc.write8(0xE6 * 4 + 3, 0xC0);
    pc::Regs r{};
    std::string why;
    ASSERT_TRUE(cpu::call_board_start(pc, 0xE6, r, 100000, why)) << why;
    uint32_t edx = 0;
    for (uint32_t i = 0; i < 4; ++i) edx |= (uint32_t)pc.read8(0xC0090 + i) << (8 * i);
    EXPECT_EQ(edx, 0x20494350u);  // "PCI "
}

}  // namespace
