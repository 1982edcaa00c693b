// A board's ROM through its ROM BAR: read only at an address that its
// bus's window holds and nothing else uses, the BAR enabled for the read
// and put back as found.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "linuxpc/rom_bar.h"
#include "linuxpc_stand.h"

namespace {

// The memory map of -M pc with a Cirrus at 01:01.0 behind a bridge whose
// window is FE800000h-FE9FFFFFh, the Cirrus's ROM listed at FE800000h.
const char kIomem[] =
    "000c0000-000c9bff : Video ROM\n"
    "10000000-febfffff : PCI Bus 0000:00\n"
    "  fa000000-fbffffff : PCI Bus 0000:01\n"
    "    fa000000-fbffffff : 0000:01:01.0\n"
    "  fe800000-fe9fffff : PCI Bus 0000:01\n"
    "    fe800000-fe80ffff : 0000:01:01.0\n"
    "    fe810000-fe810fff : 0000:01:01.0\n"
    "    fe900000-fe90ffff : 0000:01:02.0\n"
    "  fea10000-fea10fff : 0000:00:02.0\n"
    "fffc0000-ffffffff : Reserved\n";

linuxpc::PciFunction function(const char* name) {
    linuxpc::PciFunction f;
    f.name = name;
    return f;
}

TEST(RomBar, ReadOnlyWhereItsBusWindowHoldsItAndNothingElseUsesIt) {
    struct Case {
        const char* what;
        const char* function;
        uint32_t rom_bar;
        uint64_t base;
        size_t bytes;  // 0: not usable
        const char* why;
    };
    const Case cases[] = {
        {"its own listed ROM", "0000:01:01.0", 0xFE800000, 0xFE800000, 0x10000, ""},
        {"the enable bit set already", "0000:01:01.0", 0xFE800001, 0xFE800000, 0x10000, ""},
        {"unlisted, in the window up to its end", "0000:01:01.0", 0xFE9F0000, 0xFE9F0000, 0x10000, ""},
        {"unlisted, 128 KB at the most", "0000:01:01.0", 0xFE920000, 0xFE920000, 0x20000, ""},
        {"no address", "0000:01:01.0", 0x00000000, 0, 0, "its ROM BAR holds no address"},
        {"all ones", "0000:01:01.0", 0xFFFFFFFF, 0, 0, "its ROM BAR holds no address"},
        {"over the firmware's flash, as OVMF leaves it", "0000:01:01.0", 0xFFFF0000, 0, 0,
         "its ROM BAR's address FFFF0000h lies in no memory window of its bus"},
        {"in another bus's window", "0000:01:01.0", 0xFEA10000, 0, 0,
         "its ROM BAR's address FEA10000h lies in no memory window of its bus"},
        {"over another function's BAR", "0000:01:01.0", 0xFE8F0000, 0, 0,
         "its ROM BAR's address FE8F0000h is used by 0000:01:02.0"},
        {"over its own other BAR", "0000:01:02.0", 0xFE810000, 0, 0,
         "its ROM BAR's address FE810000h is used by 0000:01:01.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        linuxpc::RomBarPlan plan = linuxpc::rom_bar_plan(function(c.function), c.rom_bar, kIomem);
        EXPECT_EQ(plan.usable, c.bytes != 0);
        if (c.bytes) {
            EXPECT_EQ(plan.base, c.base);
            EXPECT_EQ(plan.bytes, c.bytes);
        } else {
            EXPECT_EQ(plan.why, c.why);
        }
    }
}

// The stand's /dev/mem holds the ROM at D0000h: the read enables the BAR
// and writes it back as found.
TEST(RomBar, TheReadEnablesTheBarAndPutsItBack) {
    Stand s;
    std::vector<uint8_t> config(256);
    config[0x30] = 0x00, config[0x31] = 0x00, config[0x32] = 0x0D;  // D0000h, disabled
    s.function("0000:01:01.0", config);
    std::vector<linuxpc::PciFunction> all = linuxpc::pci_functions(s.dir + "/devices");
    std::fseek(s.mem, 0xD0000, SEEK_SET);
    std::fputc(0x55, s.mem);
    std::fputc(0xAA, s.mem);
    std::fflush(s.mem);
    linuxpc::RomBarPlan plan;
    plan.usable = true, plan.base = 0xD0000, plan.bytes = 0x800;
    linuxpc::RomBytes rom = linuxpc::read_rom_bar(all[0], fileno(s.mem), plan);
    ASSERT_EQ(rom.status, linuxpc::RomStatus::found) << rom.error;
    ASSERT_EQ(rom.bytes.size(), 0x800u);
    EXPECT_EQ(rom.bytes[0], 0x55);
    EXPECT_EQ(rom.bytes[1], 0xAA);
    EXPECT_EQ(linuxpc::config_read(all[0], 0x30, 4), 0x000D0000u);
}

}  // namespace
