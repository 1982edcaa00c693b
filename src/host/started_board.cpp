// The board of a run, and the start of one the PC did not start.
#include "host/started_board.h"

#include <cctype>
#include <cstdio>

#include "cpu/cpu.h"
#include "host/hardware.h"
#include "linuxpc/option_rom.h"
#include "linuxpc/rom_bar.h"
#include "linuxpc/sys_file.h"

namespace host {

namespace {

constexpr const char* kDevicesDir = "/sys/bus/pci/devices";
// The vector through which the start entry is called (the first of those
// the BIOS leaves to other uses): a start returns with a far return, which
// from a software interrupt leaves the flags on the stack, harmless under
// the call's own stack.
constexpr uint8_t kStartVector = 0xE6;
constexpr uint16_t kStartEntryOffset = 0x0003;  // an option ROM's start: C000:0003
constexpr uint16_t kImageSegment = 0xC000;
constexpr unsigned kRomBar = 0x30;  // a type 0 header's expansion ROM base address
constexpr uint8_t kVideoVector = 0x10;
constexpr uint16_t kTextMode = 0x0003;

void write16(linuxpc::LinuxPc& pc, uint32_t at, uint16_t v) {
    pc.write8(at, (uint8_t)v);
    pc.write8(at + 1, (uint8_t)(v >> 8));
}

// The board's ROM from sysfs; the kernel assigns an unassigned ROM BAR an
// address to read the ROM through it and leaves it there, so the BAR is put
// back as found. Where sysfs gives none (a boot VGA's empty shadow), the
// ROM BAR as found, if it may be read (rom_bar.h).
linuxpc::RomBytes read_board_rom(const linuxpc::PciFunction& board, int dev_mem) {
    uint32_t rom_bar = linuxpc::config_read(board, kRomBar, 4);
    linuxpc::RomBytes rom = linuxpc::read_sysfs_rom(std::string(kDevicesDir) + "/" + board.name);
    if (linuxpc::config_read(board, kRomBar, 4) != rom_bar) linuxpc::config_write(board, kRomBar, 4, rom_bar);
    if (rom.status == linuxpc::RomStatus::found) return rom;
    linuxpc::RomBarPlan plan = linuxpc::rom_bar_plan(board, rom_bar, linuxpc::read_text("/proc/iomem"));
    if (plan.usable) return linuxpc::read_rom_bar(board, dev_mem, plan);
    std::string sysfs = rom.status == linuxpc::RomStatus::none
                            ? "its sysfs rom reads 0 bytes, the empty shadow of a board the firmware drove"
                            : rom.error;
    rom.status = linuxpc::RomStatus::error;
    rom.error = "the board " + board.name + " offers no ROM to start it from (" + sysfs + "; " + plan.why + ")";
    return rom;
}

}  // namespace

const linuxpc::PciFunction* named_function(const std::vector<linuxpc::PciFunction>& all, const std::string& name) {
    // [DOMAIN:]BUS:DEV.FN, each part hex digits alone.
    std::vector<std::string> parts(1);
    std::string separators;
    for (char c : name) {
        if (c == ':' || c == '.') {
            separators += c;
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    std::vector<unsigned> v;
    for (const std::string& p : parts) {
        bool hex = !p.empty() && p.size() <= 4;
        for (char c : p) hex = hex && std::isxdigit((unsigned char)c);
        if (hex) v.push_back((unsigned)std::stoul(p, nullptr, 16));
    }
    if (separators == ":.") v.insert(v.begin(), 0);  // domain 0 by default
    bool form = (separators == ":." || separators == "::.") && v.size() == 4;
    if (!form || v[1] > 0xFF || v[2] > 0x1F || v[3] > 7)
        throw HardwareRefused("--device " + name + ": not a PCI function's address (DOMAIN:BUS:DEV.FN or BUS:DEV.FN)");
    if (v[0] != 0)
        throw HardwareRefused("--device " + name + ": a function of PCI domain " + std::to_string(v[0]) +
                              ", which configuration mechanism #1 does not reach");
    for (const linuxpc::PciFunction& f : all)
        if (f.bus == v[1] && f.devfn == (v[2] << 3 | v[3])) return &f;
    return nullptr;
}

const linuxpc::PciFunction* choose_board(const Options& opt, const std::vector<linuxpc::PciFunction>& all) {
    if (!opt.device.empty()) {
        const linuxpc::PciFunction* f = named_function(all, opt.device);
        if (!f) throw HardwareRefused("--device " + opt.device + ": no such PCI function on this PC");
        if (!linuxpc::is_display(*f))
            throw HardwareRefused("--device " + opt.device + ": " + f->name + " is of " + linuxpc::class_text(*f) +
                                  ", not a display controller");
        if (f->class_code != linuxpc::kClassVga)
            throw HardwareRefused("--device " + opt.device + ": " + f->name + " is of " + linuxpc::class_text(*f) +
                                  ", not a VGA-compatible controller (class 0300h, interface 00h), whose registers a "
                                  "run drives");
        return f;
    }
    std::vector<const linuxpc::PciFunction*> vga = linuxpc::vga_functions(all);
    if (vga.size() == 1) return vga[0];
    std::string displays;
    for (const linuxpc::PciFunction& f : all)
        if (linuxpc::is_display(f)) displays += "\n  " + f.name + " (" + linuxpc::class_text(f) + ")";
    if (vga.empty()) return nullptr;  // no PCI VGA: an ISA VGA, or none (display_refusal tells)
    throw HardwareRefused("no boot VGA among this PC's display functions; name one with --device:" + displays);
}

std::vector<linuxpc::PciFunction> view_of(const std::vector<linuxpc::PciFunction>& all,
                                          const linuxpc::PciFunction& board) {
    std::vector<linuxpc::PciFunction> out;
    for (const linuxpc::PciFunction& f : all)
        if (!linuxpc::is_display(f) || (f.bus == board.bus && f.devfn == board.devfn)) out.push_back(f);
    return out;
}

std::vector<uint8_t> board_image(const Options& opt, const linuxpc::PciFunction& board, int dev_mem,
                                 std::string& note) {
    linuxpc::RomBytes rom =
        opt.rom_file.empty() ? read_board_rom(board, dev_mem) : linuxpc::read_rom_file(opt.rom_file);
    const char* give = ": give its video BIOS image with --rom FILE";
    if (rom.status != linuxpc::RomStatus::found) throw HardwareRefused(rom.error + (opt.rom_file.empty() ? give : ""));
    linuxpc::RomCheck check = linuxpc::check_option_rom(rom.bytes, board.vendor, board.device, opt.force);
    if (!check.ok)
        throw HardwareRefused("the board's ROM" + (opt.rom_file.empty() ? "" : " " + opt.rom_file) + ": " +
                              check.error);
    note = check.note;
    return {rom.bytes.begin() + (long)check.offset, rom.bytes.begin() + (long)(check.offset + check.length)};
}

std::string start_board(linuxpc::LinuxPc& pc, const linuxpc::PciFunction& board, uint64_t budget) {
    uint32_t before = pc.vector(kStartVector);
    write16(pc, kStartVector * 4u, kStartEntryOffset);
    write16(pc, kStartVector * 4u + 2, kImageSegment);
    pc::Regs r{};
    r.ax() = (uint16_t)(board.bus << 8 | board.devfn);
    std::string why;
    bool ended = cpu::call_board_start(pc, kStartVector, r, budget, why);
    write16(pc, kStartVector * 4u, (uint16_t)before);  // the vector as the BIOS laid it out
    write16(pc, kStartVector * 4u + 2, (uint16_t)(before >> 16));
    if (!ended) return why.empty() ? "its start did not return" : why;
    // A system BIOS sets mode 03h once the video BIOS has started, for its
    // own messages; the board is left so.
    pc::Regs mode{};
    mode.ax() = kTextMode;
    if (!cpu::call_vector(pc, kVideoVector, mode, budget, why)) return "mode 03h after its start: " + why;
    pc.board_started();
    return "";
}

}  // namespace host
