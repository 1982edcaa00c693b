// The registers that routing the legacy VGA ranges changes, read before and
// put back after, on a stand-in sysfs: a root-bus VGA, a bridge and a
// second VGA behind it, as QEMU's -M pc with a Cirrus behind a PCI bridge
// lays them out; the graphics mode switch of a terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "linuxpc/routing.h"
#include "linuxpc_stand.h"

namespace {

std::vector<uint8_t> function_config(uint32_t class_code, uint8_t header, uint16_t command, uint16_t bridge_control) {
    std::vector<uint8_t> c(256);
    c[0x04] = (uint8_t)command, c[0x05] = (uint8_t)(command >> 8);
    c[0x09] = (uint8_t)class_code, c[0x0A] = (uint8_t)(class_code >> 8), c[0x0B] = (uint8_t)(class_code >> 16);
    c[0x0E] = header;
    c[0x3E] = (uint8_t)bridge_control, c[0x3F] = (uint8_t)(bridge_control >> 8);
    return c;
}

void set16(const std::string& config, unsigned offset, uint16_t v) {
    std::fstream f(config, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    char b[2] = {(char)v, (char)(v >> 8)};
    f.write(b, 2);
}

TEST(Routing, TheArbitersChangesAreFoundAndPutBack) {
    Stand s;
    s.function("0000:00:00.0", function_config(0x060000, 0x00, 0x0000, 0));  // host bridge: none of it
    s.function("0000:00:02.0", function_config(0x030000, 0x00, 0x0103, 0));  // the boot VGA
    s.function("0000:00:03.0", function_config(0x060400, 0x01, 0x0007, 0x0002));
    s.function("0000:01:01.0", function_config(0x030000, 0x00, 0x0000, 0));
    std::vector<linuxpc::PciFunction> pci = linuxpc::pci_functions(s.dir + "/devices");
    std::vector<linuxpc::RoutingRegister> found = linuxpc::routing_as_found(pci);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(linuxpc::routing_changes(found).empty());
    // What the arbiter does for "target PCI:0000:01:01.0" and "lock io+mem".
    set16(s.dir + "/devices/0000:00:02.0/config", 0x04, 0x0100);
    set16(s.dir + "/devices/0000:00:03.0/config", 0x3E, 0x000A);
    set16(s.dir + "/devices/0000:01:01.0/config", 0x04, 0x0003);
    set16(s.dir + "/devices/0000:00:00.0/config", 0x04, 0x0006);  // no routing register: not looked at
    EXPECT_EQ(linuxpc::routing_changes(found),
              (std::vector<std::string>{"0000:00:02.0 command 0100h, found 0103h",
                                        "0000:00:03.0 bridge control 000Ah, found 0002h",
                                        "0000:01:01.0 command 0003h, found 0000h"}));
    EXPECT_TRUE(linuxpc::put_back_routing(found).empty());
    std::vector<linuxpc::PciFunction> again = linuxpc::pci_functions(s.dir + "/devices");
    EXPECT_EQ(linuxpc::config_read(again[1], 0x04, 2), 0x0103u);
    EXPECT_EQ(linuxpc::config_read(again[2], 0x3E, 2), 0x0002u);
    EXPECT_EQ(linuxpc::config_read(again[3], 0x04, 2), 0x0000u);
    EXPECT_EQ(linuxpc::config_read(again[0], 0x04, 2), 0x0006u);
    EXPECT_EQ(linuxpc::arbiter_name(pci[3]), "PCI:0000:01:01.0");
}

// No terminal: nothing switched; a file that is no terminal: refused.
TEST(Routing, GraphicsConsoleNeedsATerminalOrNone) {
    Stand s;
    linuxpc::GraphicsConsole none(s.dir + "/tty0");
    EXPECT_FALSE(none.switched());
    std::ofstream(s.dir + "/not-a-tty") << "x";
    EXPECT_THROW(linuxpc::GraphicsConsole(s.dir + "/not-a-tty"), std::runtime_error);
}

}  // namespace
