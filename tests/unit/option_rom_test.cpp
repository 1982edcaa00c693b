// A board's option ROM before any of it runs: hand-made ROMs (one valid
// image and mutations of it, chains of images) checked for the function
// 1013h:00B8h; QEMU's own Cirrus video BIOS; reading the ROM from a
// stand-in for the function's sysfs folder and from a file the user names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "linuxpc/option_rom.h"

namespace {

using Rom = std::vector<uint8_t>;

constexpr uint16_t kVendor = 0x1013;
constexpr uint16_t kDevice = 0x00B8;
constexpr size_t kPcir = 0x1C;  // where the builder puts the PCI data structure

void put16(Rom& rom, size_t at, unsigned value) {
    rom[at] = (uint8_t)value;
    rom[at + 1] = (uint8_t)(value >> 8);
}

// Sets the last byte of the length byte's blocks so that they sum to 0.
void seal(Rom& rom) {
    size_t end = rom[2] * 512u;
    uint8_t sum = 0;
    for (size_t i = 0; i < end - 1; ++i) sum = (uint8_t)(sum + rom[i]);
    rom[end - 1] = (uint8_t)-sum;
}

// One image as a board's maker builds it: blocks of 512 bytes, 55h AAh,
// the length byte, a far return at the start entry, a PCI data structure
// (revision 0) for vendor:device at 1Ch, its checksum right.
Rom image(unsigned blocks, uint8_t code_type = 0, bool last = true, uint16_t vendor = kVendor,
          uint16_t device = kDevice) {
    Rom rom(blocks * 512u);
    rom[0] = 0x55, rom[1] = 0xAA, rom[2] = (uint8_t)blocks, rom[3] = 0xCB;
    put16(rom, 0x18, kPcir);
    rom[kPcir + 0] = 'P', rom[kPcir + 1] = 'C', rom[kPcir + 2] = 'I', rom[kPcir + 3] = 'R';
    put16(rom, kPcir + 0x04, vendor);
    put16(rom, kPcir + 0x06, device);
    put16(rom, kPcir + 0x0A, 0x18);  // the structure's length
    rom[kPcir + 0x0F] = 0x03;        // class 030000h, a VGA
    put16(rom, kPcir + 0x10, blocks);
    rom[kPcir + 0x14] = code_type;
    rom[kPcir + 0x15] = last ? 0x80 : 0x00;
    seal(rom);
    return rom;
}

Rom chain(std::vector<Rom> images) {
    Rom rom;
    for (const Rom& im : images) rom.insert(rom.end(), im.begin(), im.end());
    return rom;
}

// The valid image with a change, its checksum made right again when reseal.
template <typename F>
Rom mutated(F change, bool reseal = true) {
    Rom rom = image(4);
    change(rom);
    if (reseal) seal(rom);
    return rom;
}

// An image whose PCI data structure is of revision 3, with a device list.
Rom listed(uint16_t device, std::vector<unsigned> list) {
    return mutated([&](Rom& rom) {
        put16(rom, kPcir + 0x06, device);
        rom[kPcir + 0x0C] = 3;
        put16(rom, kPcir + 0x08, 0x1C);  // the list just past the structure
        for (size_t i = 0; i < list.size(); ++i) put16(rom, kPcir + 0x1C + 2 * i, list[i]);
    });
}

Rom cut(Rom rom, size_t bytes) {
    rom.resize(bytes);
    return rom;
}

// Images of code type 1 (Open Firmware), none marked last, then an x86 one.
Rom many(int firmware_images) {
    std::vector<Rom> images(firmware_images, image(1, 1, false));
    images.push_back(image(1));
    return chain(images);
}

struct CheckCase {
    const char* what;
    Rom rom;
    bool force;
    const char* error;  // "": the check passes
    size_t offset = 0, length = 0;
    const char* note = "";
};

std::vector<CheckCase> check_cases() {
    return {
        {"a valid image", image(4), false, "", 0, 2048, ""},
        {"a valid image of one block", image(1), false, "", 0, 512, ""},
        {"nothing read", {}, false, "image at 0000h: only 0 bytes, less than an option ROM header"},
        {"less than a header", cut(image(4), 0x19), false,
         "image at 0000h: only 25 bytes, less than an option ROM header"},
        {"a bad first signature byte", mutated([](Rom& r) { r[0] = 0xAA; }), false,
         "image at 0000h: no 55h AAh signature (found AAh AAh)"},
        {"a bad second signature byte", mutated([](Rom& r) { r[1] = 0x55; }), false,
         "image at 0000h: no 55h AAh signature (found 55h 55h)"},
        {"a length byte of 0", mutated([](Rom& r) { r[2] = 0; }, false), false,
         "image at 0000h: its length byte (offset 2) is 0"},
        {"a length byte past the bytes read", mutated([](Rom& r) { r[2] = 5; }, false), false,
         "image at 0000h: its length byte (offset 2) gives 2560 bytes, past the 2048 bytes read"},
        {"a length byte past its PCI data structure's image length", mutated([](Rom& r) { put16(r, kPcir + 0x10, 3); }),
         false,
         "image at 0000h: its length byte (offset 2) gives 2048 bytes, more than the 1536 of its PCI data "
         "structure's image length"},
        {"a bad checksum", mutated([](Rom& r) { r[0x100] ^= 0x01; }, false), false,
         "image at 0000h: its 2048 bytes sum to 01h, not 0 (a bad checksum)"},
        {"a checksum wrong in its last byte alone", mutated([](Rom& r) { r[2047] ^= 0x80; }, false), false,
         "image at 0000h: its 2048 bytes sum to 80h, not 0 (a bad checksum)"},
        {"bytes read past the length byte's blocks, not summed", mutated([](Rom& r) {
             r[2] = 2;
             r[1500] = 0x77;
         }),
         false, "", 0, 1024, ""},
        {"the PCI data structure pointer past the bytes read", mutated([](Rom& r) { put16(r, 0x18, 0x07E9); }, false),
         false, "image at 0000h: its PCI data structure pointer 07E9h (offset 18h) leads past the 2048 bytes read"},
        {"the PCI data structure pointer at FFFFh", mutated([](Rom& r) { put16(r, 0x18, 0xFFFF); }, false), false,
         "image at 0000h: its PCI data structure pointer FFFFh (offset 18h) leads past the 2048 bytes read"},
        {"the PCI data structure ending on the last byte read", mutated([](Rom& r) { put16(r, 0x18, 0x07E8); }, false),
         false, "image at 0000h: no \"PCIR\" signature at its PCI data structure pointer 07E8h"},
        {"the PCI data structure outside its own image length", mutated([](Rom& r) {
             std::copy(r.begin() + kPcir, r.begin() + kPcir + 0x18, r.begin() + 0x400);
             put16(r, 0x18, 0x400);
             put16(r, 0x410, 2);
         }),
         false, "image at 0000h: its PCI data structure at 0400h lies outside its 1024 bytes"},
        {"no \"PCIR\"", mutated([](Rom& r) { r[kPcir + 3] = 'r'; }), false,
         "image at 0000h: no \"PCIR\" signature at its PCI data structure pointer 001Ch"},
        {"another vendor", image(4, 0, true, 0x1234), false,
         "no x86 image for 1013h:00B8h: image at 0000h is for 1234h:00B8h"},
        {"another vendor, under force", image(4, 0, true, 0x1234), true,
         "no x86 image for 1013h:00B8h: image at 0000h is for 1234h:00B8h"},
        {"a sibling device", image(4, 0, true, kVendor, 0x00A8), false,
         "no x86 image for 1013h:00B8h: image at 0000h is for 1013h:00A8h, a sibling (--force runs it)"},
        {"a sibling device, under force", image(4, 0, true, kVendor, 0x00A8), true, "", 0, 2048,
         "image at 0000h is for 1013h:00A8h, a sibling of 1013h:00B8h: run as --force asks"},
        {"a sibling under force, still checked",
         mutated(
             [](Rom& r) {
                 put16(r, kPcir + 0x06, 0x00A8);
                 seal(r);
                 r[9] = 1;
             },
             false),
         true, "image at 0000h: its 2048 bytes sum to 01h, not 0 (a bad checksum)"},
        {"the device in a device list", listed(0x00A0, {0x00A8, 0x00B8, 0}), false, "", 0, 2048, ""},
        {"a device list without the device", listed(0x00A0, {0x00A8, 0x00AC, 0, 0x00B8}), false,
         "no x86 image for 1013h:00B8h: image at 0000h is for 1013h:00A0h, a sibling (--force runs it)"},
        {"a device list in a structure of revision 0", mutated([](Rom& r) {
             put16(r, kPcir + 0x06, 0x00A0);
             put16(r, kPcir + 0x08, 0x1C);
             put16(r, kPcir + 0x1C, kDevice);
         }),
         false, "no x86 image for 1013h:00B8h: image at 0000h is for 1013h:00A0h, a sibling (--force runs it)"},
        {"a device list with no end in the image",
         mutated(
             [](Rom& r) {
                 put16(r, kPcir + 0x06, 0x00A0);
                 r[kPcir + 0x0C] = 3;
                 put16(r, kPcir + 0x08, 2048 - 4 - kPcir);
                 put16(r, 2044, 0x1111);
                 put16(r, 2046, 0x2222);
             },
             false),
         false, "image at 0000h: its device list at 07FCh has no end inside the image"},
        {"a device list pointer past the image", mutated([](Rom& r) {
             put16(r, kPcir + 0x06, 0x00A0);
             r[kPcir + 0x0C] = 3;
             put16(r, kPcir + 0x08, 0xFFFF);
         }),
         false, "image at 0000h: its device list at 1001Bh has no end inside the image"},
        {"Open Firmware code only", image(4, 1), false,
         "no x86 image for 1013h:00B8h: image at 0000h has code type 1 (Open Firmware)"},
        {"the first code type past the named ones", image(4, 4), false,
         "no x86 image for 1013h:00B8h: image at 0000h has code type 4 (unknown)"},
        {"EFI code only", image(4, 3), false, "no x86 image for 1013h:00B8h: image at 0000h has code type 3 (EFI)"},
        {"a code type past the table", image(4, 0xFF), false,
         "no x86 image for 1013h:00B8h: image at 0000h has code type 255 (unknown)"},
        {"Open Firmware, then the x86 image", chain({image(2, 1, false), image(4)}), false, "", 1024, 2048, ""},
        {"Open Firmware marked last, then an x86 image", chain({image(2, 1, true), image(4)}), false,
         "no x86 image for 1013h:00B8h: image at 0000h has code type 1 (Open Firmware)"},
        {"x86 for another vendor, then EFI", chain({image(1, 0, false, 0x5333), image(2, 3)}), false,
         "no x86 image for 1013h:00B8h: image at 0000h is for 5333h:00B8h; image at 0200h has code type 3 (EFI)"},
        {"a sibling's image before the device's, under force", chain({image(1, 0, false, kVendor, 0x00A8), image(2)}),
         true, "", 512, 1024, ""},
        {"two siblings' images under force: the first",
         chain({image(1, 0, false, kVendor, 0x00A8), image(2, 0, true, kVendor, 0x00AC)}), true, "", 0, 512,
         "image at 0000h is for 1013h:00A8h, a sibling of 1013h:00B8h: run as --force asks"},
        {"the x86 image first, garbage after, never looked at", chain({image(2, 0, false), Rom(40, 0xEE)}), false, "",
         0, 1024, ""},
        {"an image marked not last, ending the bytes read", image(1, 1, false), false,
         "no x86 image for 1013h:00B8h: image at 0000h has code type 1 (Open Firmware)"},
        {"a second image cut short", chain({image(1, 1, false), Rom(16, 0x55)}), false,
         "image at 0200h: only 16 bytes, less than an option ROM header"},
        {"a second image without a signature", chain({image(1, 1, false), Rom(512)}), false,
         "image at 0200h: no 55h AAh signature (found 00h 00h)"},
        {"an image length of 0", mutated([](Rom& r) {
             put16(r, kPcir + 0x10, 0);
             r[kPcir + 0x14] = 1;
             r[kPcir + 0x15] = 0;
         }),
         false, "image at 0000h: its PCI data structure gives an image length of 0"},
        {"the x86 image the 32nd", many(31), false, "", 31 * 512, 512, ""},
        {"the x86 image the 33rd", many(32), false, "more than 32 images, none marked last"},
        {"80 images, none marked last", many(80), false, "more than 32 images, none marked last"},
    };
}

TEST(OptionRom, HandMadeImages) {
    for (const CheckCase& c : check_cases()) {
        SCOPED_TRACE(c.what);
        linuxpc::RomCheck got = linuxpc::check_option_rom(c.rom, kVendor, kDevice, c.force);
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(got.ok, *c.error == '\0');
        if (!got.ok) continue;
        EXPECT_EQ(got.offset, c.offset);
        EXPECT_EQ(got.length, c.length);
        EXPECT_EQ(got.note, c.note);
    }
}

// QEMU's own video BIOS for its Cirrus board (Debian installs it with
// SeaBIOS; QEMU's data folder may link to it).
TEST(OptionRom, QemuCirrusVideoBios) {
    const char* const paths[] = {"/usr/share/qemu/vgabios-cirrus.bin", "/usr/share/seabios/vgabios-cirrus.bin"};
    std::string found;
    for (const char* p : paths)
        if (found.empty() && access(p, R_OK) == 0) found = p;
    if (found.empty()) GTEST_SKIP() << "no vgabios-cirrus.bin installed";
    linuxpc::RomBytes rom = linuxpc::read_rom_file(found);
    ASSERT_EQ(rom.status, linuxpc::RomStatus::found) << rom.error;
    linuxpc::RomCheck got = linuxpc::check_option_rom(rom.bytes, 0x1013, 0x00B8, false);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.offset, 0u);
    EXPECT_EQ(got.length, rom.bytes[2] * 512u);
    EXPECT_EQ(got.note, "");
    EXPECT_FALSE(linuxpc::check_option_rom(rom.bytes, 0x1013, 0x00A8, false).ok);
}

// A scratch folder, removed at the end.
struct Scratch {
    Scratch() {
        char tmpl[] = "/tmp/vcprobe-rom-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { std::system(("rm -rf " + dir).c_str()); }
    void write(const std::string& name, const Rom& bytes) const {
        std::ofstream(dir + "/" + name, std::ios::binary).write((const char*)bytes.data(), (long)bytes.size());
    }
    std::string dir;
};

// The kernel's side of a function's sysfs rom file, played through a FIFO:
// each open the reader makes is one transaction as the kernel sees it, a
// write (its bytes logged, as the kernel takes them in one call) or a read
// (served the ROM's bytes). Every wait is bounded, so a reader that skips or
// adds a step fails the test instead of hanging it.
class KernelRomFile {
public:
    KernelRomFile(const std::string& path, Rom served) : path_(path), served_(std::move(served)) {
        mkfifo(path_.c_str(), 0600);
        thread_ = std::thread([this] {
            log_.push_back(take_write());
            log_.push_back(give_read());
            log_.push_back(take_write());
        });
    }
    ~KernelRomFile() {
        if (thread_.joinable()) thread_.join();
    }
    // What the kernel saw, once the reader is done.
    std::vector<std::string> log() {
        thread_.join();
        return log_;
    }

private:
    static constexpr int kWaitMs = 2000;

    std::string take_write() {
        int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
        std::string got = "write ";
        pollfd p{fd, POLLIN, 0};
        char buf[64];
        ssize_t n = 0;
        while (poll(&p, 1, kWaitMs) == 1 && (n = read(fd, buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
        close(fd);
        return n == 0 ? got : "no write";
    }
    std::string give_read() {
        int fd = -1;
        for (int ms = 0; fd < 0 && ms < kWaitMs; ++ms)
            if ((fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0) usleep(1000);
        if (fd < 0) return "no read";
        size_t sent = 0;
        pollfd p{fd, POLLOUT, 0};
        ssize_t n = 0;
        while (sent < served_.size() && poll(&p, 1, kWaitMs) == 1 &&
               (n = write(fd, served_.data() + sent, served_.size() - sent)) > 0)
            sent += (size_t)n;
        // Ended once all is taken, so that the next open does not take the rest.
        int left = 0;
        for (int ms = 0; ms < kWaitMs && ioctl(fd, FIONREAD, &left) == 0 && left > 0; ++ms) usleep(1000);
        close(fd);
        return "read of " + std::to_string(sent) + " bytes";
    }

    std::string path_;
    Rom served_;
    std::thread thread_;
    std::vector<std::string> log_;
};

struct SysfsCase {
    const char* what;
    size_t bytes;  // what the kernel serves
    linuxpc::RomStatus status;
    const char* error;  // after the rom file's path; "": none
};

// Enabled for the read with "1\n" and shut after it with "0\n" (the kernel
// shuts the ROM on exactly those two bytes at offset 0) on every path: a
// ROM read, none there (the empty shadow of a UEFI PC's boot VGA), a ROM
// past the bound.
TEST(OptionRom, SysfsRomEnabledForTheReadAndShutAfter) {
    const SysfsCase cases[] = {
        {"a ROM", 2048, linuxpc::RomStatus::found, ""},
        {"a ROM of the bound", linuxpc::kSysfsRomMax, linuxpc::RomStatus::found, ""},
        {"0 bytes", 0, linuxpc::RomStatus::none, ""},
        {"a ROM past the bound", linuxpc::kSysfsRomMax + 1, linuxpc::RomStatus::error, ": larger than 1024 KB"},
    };
    for (const SysfsCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        Rom rom = cut(image(4), c.bytes);
        KernelRomFile kernel(s.dir + "/rom", rom);
        linuxpc::RomBytes got = linuxpc::read_sysfs_rom(s.dir);
        EXPECT_EQ(kernel.log(), (std::vector<std::string>{"write 1\n", "read of " + std::to_string(c.bytes) + " bytes",
                                                          "write 0\n"}));
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.error, *c.error ? s.dir + "/rom" + c.error : "");
        EXPECT_EQ(got.bytes, c.status == linuxpc::RomStatus::found ? rom : Rom());
    }
}

// No rom file: nothing enabled, nothing made; a folder where the file
// should be cannot be enabled.
TEST(OptionRom, SysfsRomThatCannotBeEnabled) {
    Scratch s;
    linuxpc::RomBytes got = linuxpc::read_sysfs_rom(s.dir);
    EXPECT_EQ(got.status, linuxpc::RomStatus::error);
    EXPECT_EQ(got.error, s.dir + "/rom: cannot enable reading: No such file or directory");
    EXPECT_NE(access((s.dir + "/rom").c_str(), F_OK), 0);
    mkdir((s.dir + "/rom").c_str(), 0755);
    got = linuxpc::read_sysfs_rom(s.dir);
    EXPECT_EQ(got.status, linuxpc::RomStatus::error);
    EXPECT_EQ(got.error, s.dir + "/rom: cannot enable reading: Is a directory");
}

// A file the user names: a regular file of at most 128 KB.
TEST(OptionRom, RomFiles) {
    Scratch s;
    s.write("bios.bin", image(4));
    s.write("full.bin", Rom(linuxpc::kRomFileMax, 0x22));
    s.write("big.bin", Rom(linuxpc::kRomFileMax + 1, 0x22));
    s.write("empty.bin", {});
    mkdir((s.dir + "/folder").c_str(), 0755);
    mkfifo((s.dir + "/fifo").c_str(), 0644);
    symlink((s.dir + "/bios.bin").c_str(), (s.dir + "/link.bin").c_str());
    struct FileCase {
        const char* name;
        size_t bytes;       // found: how many
        const char* error;  // after the file's path; "": found
    } const cases[] = {
        {"bios.bin", 2048, ""},
        {"link.bin", 2048, ""},
        {"full.bin", linuxpc::kRomFileMax, ""},
        {"big.bin", 0, ": larger than 128 KB, the legacy option ROM area"},
        {"empty.bin", 0, ": empty"},
        {"folder", 0, ": not a regular file"},
        {"fifo", 0, ": not a regular file"},
        {"missing.bin", 0, ": No such file or directory"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = s.dir + "/" + c.name;
        linuxpc::RomBytes got = linuxpc::read_rom_file(path);
        EXPECT_EQ(got.status, *c.error ? linuxpc::RomStatus::error : linuxpc::RomStatus::found);
        EXPECT_EQ(got.error, *c.error ? path + c.error : "");
        EXPECT_EQ(got.bytes.size(), c.bytes);
    }
    EXPECT_EQ(linuxpc::read_rom_file(s.dir + "/bios.bin").bytes, image(4));
}

}  // namespace
