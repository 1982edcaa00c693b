// This PC's machine for --hardware, on stand-ins only: a 1 MB file in place
// of /dev/mem, a folder in place of sysfs and recorded ports in place of
// the hardware, so nothing here touches this machine's ports or memory.
// The port set as a table of cases; mechanism #1 served from config files;
// the text calls on vcprobe's own pages; the tick count; the refusals; the
// work a run is charged, the capped wait (the bounds of what a run keeps
// are run_test.cpp's, on both machines).
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "both_machines.h"
#include "call_regs.h"
#include "host/hardware.h"
#include "host/run_lock.h"
#include "linuxpc/linux_pc.h"
#include "linuxpc/this_pc.h"
#include "linuxpc_stand.h"
#include "sim/machine.h"
#include "sim/profile_json.h"

namespace {

using linuxpc::PortRule;

constexpr PortRule H = PortRule::hardware, X = PortRule::refused;

struct RuleCase {
    uint16_t port;
    unsigned bytes;
    bool write;
    PortRule program, video_bios;  // the system BIOS's code has the program's rules
};

// Every range of the fixed set at its first and its last port, in each
// width, with the ports either side of it and the accesses that straddle
// its ends; the board's I/O BAR (C000h-C00Fh here) the same; the ports no
// code reaches (the reset, SMI, interrupt controller, CMOS, keyboard
// controller, the standard ISA devices, the printer and serial ports that
// the BIOS data area names) among them.
const RuleCase rule_cases[] = {
    // the VGA's range
    {0x03AF, 1, false, X, X},
    {0x03B0, 1, false, H, H},
    {0x03B0, 2, true, H, H},
    {0x03B0, 4, true, H, H},
    {0x03AF, 2, false, X, X},
    {0x03AE, 4, false, X, X},
    {0x03B4, 1, true, H, H},
    {0x03C4, 2, true, H, H},
    {0x03DA, 1, false, H, H},
    {0x03DF, 1, true, H, H},
    {0x03DE, 2, true, H, H},
    {0x03DC, 4, true, H, H},
    {0x03DF, 2, true, X, X},
    {0x03DD, 4, true, X, X},
    {0x03E0, 1, false, X, X},
    // the video BIOS's display interface
    {0x01CD, 1, true, X, X},
    {0x01CE, 1, true, X, H},
    {0x01CE, 2, true, X, H},
    {0x01CF, 2, false, X, H},
    {0x01D0, 1, false, X, H},
    {0x01CD, 2, true, X, X},
    {0x01D0, 2, true, X, X},
    {0x01CE, 4, true, X, X},
    {0x01D1, 1, false, X, X},
    // the family's ports
    {0x43C5, 1, false, X, X},
    {0x43C6, 1, false, H, H},
    {0x43C6, 4, true, H, H},
    {0x43C8, 2, true, H, H},
    {0x43C9, 1, false, H, H},
    {0x43C9, 2, false, X, X},
    {0x43C5, 2, false, X, X},
    {0x43CA, 1, false, X, X},
    {0x46E7, 1, true, X, X},
    {0x46E8, 1, true, H, H},
    {0x46E8, 2, true, X, X},
    {0x46E9, 1, true, X, X},
    {0x83C5, 1, false, X, X},
    {0x83C6, 1, false, H, H},
    {0x83C6, 2, false, X, X},
    {0x83C7, 1, false, X, X},
    {0x83C8, 1, true, H, H},
    {0x83C8, 2, true, X, X},
    {0x83C9, 1, true, X, X},
    // timer 0's count, timer 2, the control word, port 61h, the delay port, the debug console
    {0x0040, 1, false, PortRule::timer0_read, PortRule::timer0_read},
    {0x0040, 1, true, X, X},
    {0x0040, 2, false, X, X},
    {0x0041, 1, false, X, X},
    {0x0042, 1, true, H, H},
    {0x0042, 2, true, X, X},
    {0x0043, 1, true, PortRule::timer_control, PortRule::timer_control},
    {0x0043, 1, false, X, X},
    {0x0060, 1, false, X, X},
    {0x0061, 1, true, PortRule::system_control, PortRule::system_control},
    {0x0061, 2, false, X, X},
    {0x0062, 1, false, X, X},
    {0x0080, 1, true, PortRule::delay, PortRule::delay},
    {0x0080, 1, false, X, X},
    {0x0080, 2, true, X, X},
    {0x007F, 1, true, X, X},
    {0x0081, 1, true, X, X},
    {0x0402, 1, true, PortRule::debug_output, PortRule::debug_output},
    {0x0402, 1, false, X, X},
    {0x0402, 2, true, X, X},
    {0x0401, 1, true, X, X},
    {0x0403, 1, true, X, X},
    // the configuration mechanism
    {0x0CF8, 4, true, PortRule::pci_address, PortRule::pci_address},
    {0x0CF8, 1, true, X, X},
    {0x0CF8, 2, true, X, X},
    {0x0CF9, 1, true, X, X},
    {0x0CF7, 4, true, X, X},
    {0x0CFC, 4, false, PortRule::pci_data, PortRule::pci_data},
    {0x0CFC, 1, true, PortRule::pci_data, PortRule::pci_data},
    {0x0CFE, 2, true, PortRule::pci_data, PortRule::pci_data},
    {0x0CFF, 1, false, PortRule::pci_data, PortRule::pci_data},
    {0x0CFF, 2, false, X, X},
    {0x0CFE, 4, false, X, X},
    {0x0D00, 1, false, X, X},
    // the board's BAR
    {0xBFFF, 1, false, X, X},
    {0xBFFF, 2, false, X, X},
    {0xC000, 1, false, H, H},
    {0xC000, 4, true, H, H},
    {0xC00C, 4, true, H, H},
    {0xC00E, 2, true, H, H},
    {0xC00F, 1, true, H, H},
    {0xC00F, 2, true, X, X},
    {0xC00D, 4, true, X, X},
    {0xC010, 1, true, X, X},
    // what no code reaches
    {0x0020, 1, true, X, X},
    {0x00A1, 1, true, X, X},
    {0x0070, 1, true, X, X},
    {0x0064, 1, false, X, X},
    {0x0092, 1, true, X, X},
    {0x00B2, 1, true, X, X},
    {0x002E, 1, true, X, X},
    {0x0170, 1, false, X, X},
    {0x01F0, 2, false, X, X},
    {0x0378, 1, true, X, X},
    {0x03F8, 1, true, X, X},
    {0x02F8, 1, true, X, X},
    {0x04D1, 1, true, X, X},
    {0x0505, 1, true, X, X},
    {0x0510, 2, true, X, X},
    {0x0608, 4, false, X, X},
    {0xAE08, 4, true, X, X},
    {0xAE07, 2, true, X, X},
    {0x0100, 1, true, X, X},
    {0xFFFF, 1, true, X, X},
};

// Nothing outside the fixed set and the board's BARs is reached: an
// open map (a bus window over every port) widens nothing.
TEST(LinuxPcPorts, EachPortHasItsRuleForEachCode) {
    linuxpc::PortSet set{{{0xC000, 0xC00F}}, {}};
    for (const RuleCase& c : rule_cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.port << " width " << c.bytes << (c.write ? " write" : " read"));
        EXPECT_EQ(linuxpc::port_rule(c.port, c.bytes, c.write, pc::Code::program, set), c.program);
        EXPECT_EQ(linuxpc::port_rule(c.port, c.bytes, c.write, pc::Code::system_bios, set), c.program);
        EXPECT_EQ(linuxpc::port_rule(c.port, c.bytes, c.write, pc::Code::video_bios, set), c.video_bios);
    }
}

TEST(LinuxPcPorts, TimerControlWordsForChannel2AndTimer0sLatchOnly) {
    for (uint8_t v : {0xB0, 0xB6, 0x80, 0x00, 0x06}) EXPECT_TRUE(linuxpc::timer_control_allowed(v)) << (int)v;
    for (uint8_t v : {0x34, 0x36, 0x54, 0x40, 0xC2, 0xE8, 0x10})
        EXPECT_FALSE(linuxpc::timer_control_allowed(v)) << (int)v;
}

TEST(LinuxPcPorts, Port61KeepsTheHardwaresOtherBits) {
    EXPECT_EQ(linuxpc::system_control_write(0x30, 0xFF), 0x33);
    EXPECT_EQ(linuxpc::system_control_write(0x0F, 0x00), 0x0C);
}

std::vector<uint8_t> vga_config() {
    std::vector<uint8_t> c(64);
    c[0] = 0x34, c[1] = 0x12, c[2] = 0x11, c[3] = 0x11;  // 1234:1111
    c[0x0A] = 0x00, c[0x0B] = 0x03;                      // display controller, VGA
    return c;
}

TEST(LinuxPcMachine, ConfigurationCyclesAreServedFromTheConfigFiles) {
    Stand s;
    s.function("0000:00:02.0", vga_config());
    s.function("0001:00:03.0", vga_config());  // another domain: mechanism #1 does not reach it
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    linuxpc::RunResources board{&memory, &ports, linuxpc::pci_functions(s.dir + "/devices"), {}};
    ASSERT_EQ(board.pci.size(), 1u);
    EXPECT_EQ(board.pci[0].io_bars.size(), 1u);
    linuxpc::LinuxPc pc(board);
    pc.out(0xCF8, 0x80001000, 4, pc::Code::program);  // bus 0, device 2, register 0
    EXPECT_EQ(pc.in(0xCFC, 4, pc::Code::program), 0x11111234u);
    EXPECT_EQ(pc.in(0xCFE, 2, pc::Code::program), 0x1111u);
    EXPECT_EQ(pc.in(0xCF8, 4, pc::Code::program), 0x80001000u);
    pc.out(0xCF8, 0x80001008, 4, pc::Code::program);
    EXPECT_EQ(pc.in(0xCFF, 1, pc::Code::program), 0x03u);
    pc.out(0xCF8, 0x80001800, 4, pc::Code::program);  // device 3: none
    EXPECT_EQ(pc.in(0xCFC, 4, pc::Code::program), 0xFFFFFFFFu);
    pc.out(0xCF8, 0x00001000, 4, pc::Code::program);  // the enable bit clear
    EXPECT_EQ(pc.in(0xCFC, 4, pc::Code::program), 0xFFFFFFFFu);
    EXPECT_TRUE(ports.log.empty());  // none of it reached a port
}

TEST(LinuxPcMachine, PortsOutsideTheSetAreRefusedBeforeTheAccess) {
    Stand s;
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    linuxpc::LinuxPc pc(linuxpc::RunResources{&memory, &ports, {}, {}});
    EXPECT_THROW(pc.in(0x64, 1, pc::Code::program), pc::Refused);
    EXPECT_THROW(pc.out(0xCF9, 0x06, 1, pc::Code::program), pc::Refused);
    EXPECT_THROW(pc.out(0x43, 0x34, 1, pc::Code::program), pc::Refused);  // timer 0 reprogrammed
    EXPECT_TRUE(ports.log.empty());
    try {
        pc.out(0x20, 0x11, 1, pc::Code::program);
        ADD_FAILURE() << "out(0x20) to the interrupt controller was let through";
    } catch (const pc::Refused& e) {
        EXPECT_NE(std::string(e.what()).find("port 0020h"), std::string::npos) << e.what();
    }
    pc.out(0x61, 0xFF, 1, pc::Code::program);   // gate and speaker only
    pc.out(0x402, 0x41, 1, pc::Code::program);  // dropped
    pc.out(0x80, 0x55, 1, pc::Code::program);
    EXPECT_EQ(ports.log, (std::vector<std::string>{"in 97", "out 97 51", "out 128 85"}));
}

TEST(LinuxPcMachine, TextCallsDrawOnVcprobesPagesAndOthersGoToTheBios) {
    Stand s;
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    linuxpc::LinuxPc pc(linuxpc::RunResources{&memory, &ports, {}, {}});
    pc.run().console.show_command_line("C:\\>VCPROBE");
    pc::Regs r = call_regs(0x0E41);
    EXPECT_EQ(pc.interrupt(0x10, r), pc::IntAnswer::done);
    r = call_regs(0x0300);
    EXPECT_EQ(pc.interrupt(0x10, r), pc::IntAnswer::done);
    EXPECT_EQ(r.dx(), 0x0101u);  // row 1, column 1
    EXPECT_EQ(r.cx(), 0x0607u);  // the shape the BIOS keeps
    r = call_regs(0x0942, 0x000E, 2);
    EXPECT_EQ(pc.interrupt(0x10, r), pc::IntAnswer::done);
    EXPECT_EQ(pc.run().console.page()[1][0].ch, 'A');
    EXPECT_EQ(pc.run().console.page()[1][2].ch, 'B');
    EXPECT_EQ(pc.run().console.page()[1][2].attr, 0x0E);
    EXPECT_EQ(pc.run().console.page()[0][4].ch, 'V');
    r = call_regs(0x4F15, 0x0001);
    EXPECT_EQ(pc.interrupt(0x10, r), pc::IntAnswer::vector);
    r = call_regs(0xB101);
    EXPECT_EQ(pc.interrupt(0x1A, r), pc::IntAnswer::vector);
    r = call_regs(0x0003);  // the mode set goes to the BIOS and clears vcprobe's page
    EXPECT_EQ(pc.interrupt(0x10, r), pc::IntAnswer::vector);
    EXPECT_EQ(pc.run().console.page()[0][4].ch, ' ');
    r = call_regs(0x8600, 0, 0, 1000);  // 1 ms
    r.flags = 1;
    EXPECT_EQ(pc.interrupt(0x15, r), pc::IntAnswer::done);
    EXPECT_EQ(r.flags & 1, 0);
    EXPECT_TRUE(ports.log.empty());
}

TEST(LinuxPcMachine, WriteStringTakesItsTextFromEsBp) {
    Stand s;
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    linuxpc::LinuxPc pc(linuxpc::RunResources{&memory, &ports, {}, {}});
    const char text[] = "Yes";
    for (int i = 0; i < 3; ++i) pc.write8(0x20000 + (uint32_t)i, (uint8_t)text[i]);
    pc::Regs r = call_regs(0x1301, 0x000E, 3, 0x0204);
    r.es = 0x2000;
    r.ebp = 0;
    EXPECT_EQ(pc.interrupt(0x10, r), pc::IntAnswer::done);
    EXPECT_EQ(pc.run().console.page()[2][4].ch, 'Y');
    EXPECT_EQ(pc.run().console.page()[2][6].ch, 's');
    EXPECT_EQ(pc.run().console.page()[2][6].attr, 0x0E);
    r = call_regs(0x0300);
    pc.interrupt(0x10, r);
    EXPECT_EQ(r.dx(), 0x0207u);  // AL bit 0: the cursor behind the text
}

TEST(LinuxPcMachine, LowMemoryIsAPrivateCopy) {
    Stand s;
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    linuxpc::LinuxPc pc(linuxpc::RunResources{&memory, &ports, {}, {}});
    pc.write8(0x1234, 0x99);
    pc.write8(0xF0000, 0x77);  // copy on write
    pc.write8(0xB8000, 0x41);  // shared: the video memory itself
    EXPECT_EQ(pc.read8(0x1234), 0x99);
    std::fflush(s.mem);
    std::ifstream f(s.dir + "/mem", std::ios::binary);
    std::vector<char> mb(pc::kAddressSpace);
    f.read(mb.data(), (long)mb.size());
    EXPECT_EQ(mb[0x1234], 0);
    EXPECT_EQ(mb[0xF0000], 0);
    EXPECT_EQ(mb[0xB8000], 0x41);
}

TEST(LinuxPcMachine, TheTickCountFollowsTheClock) {
    Stand s;
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    auto before = std::chrono::steady_clock::now();
    linuxpc::LinuxPc pc(linuxpc::RunResources{&memory, &ports, {}, {}});
    auto after_start = std::chrono::steady_clock::now();
    EXPECT_LE(pc.read8(0x46C), 0x11);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // two ticks of 54.9 ms, or more
    auto before_read = std::chrono::steady_clock::now();
    uint8_t now = pc.read8(0x46C);
    auto after_read = std::chrono::steady_clock::now();
    // 18.2065 ticks a second, from the count the BIOS left (10h).
    auto ticks = [](auto d) { return std::chrono::duration<double>(d).count() * 1193182.0 / 65536.0; };
    EXPECT_GE(now, 0x10 + (int)ticks(before_read - after_start));
    EXPECT_LE(now, 0x10 + (int)ticks(after_read - before) + 1);
}

TEST(LinuxPcChecks, VideoBiosDriverAndConsole) {
    Stand s;
    s.function("0000:00:02.0", vga_config(), "bochs-drm");
    linuxpc::MemoryMap memory(fileno(s.mem));
    EXPECT_TRUE(linuxpc::has_video_bios(memory));
    std::vector<linuxpc::PciFunction> pci = linuxpc::pci_functions(s.dir + "/devices");
    EXPECT_EQ(linuxpc::bound_driver(linuxpc::vga_functions(pci)), "bochs-drm (on 0000:00:02.0)");
    std::string vt = s.dir + "/vtconsole";
    mkdir(vt.c_str(), 0755);
    mkdir((vt + "/vtcon0").c_str(), 0755);
    std::ofstream(vt + "/vtcon0/name") << "(S) dummy device\n";
    std::ofstream(vt + "/vtcon0/bind") << "1\n";
    EXPECT_EQ(linuxpc::bound_vga_console(vt), "");
    mkdir((vt + "/vtcon1").c_str(), 0755);
    std::ofstream(vt + "/vtcon1/name") << "(M) VGA+\n";
    std::ofstream(vt + "/vtcon1/bind") << "1\n";
    EXPECT_EQ(linuxpc::bound_vga_console(vt), "vtcon1 ((M) VGA+)");
    std::ofstream(vt + "/vtcon1/bind") << "0\n";
    EXPECT_EQ(linuxpc::bound_vga_console(vt), "");
}

TEST(LinuxPcChecks, AnOptionRomThatInt10DoesNotLeadIntoIsNoVideoBios) {
    Stand s;
    std::fseek(s.mem, 0x43, SEEK_SET);
    std::fputc(0xF0, s.mem);  // INT 10h at F000:0100, the system BIOS's
    std::fflush(s.mem);
    linuxpc::MemoryMap memory(fileno(s.mem));
    EXPECT_FALSE(linuxpc::has_video_bios(memory));
}

// A call as the CPU makes it: answered by the machine, or passed to the
// vector's handler, which returns here at once, the registers as they were.
void call(linuxpc::LinuxPc& pc, uint8_t vector, pc::Regs r) {
    pc::Regs before = r;
    if (pc.interrupt(vector, r) == pc::IntAnswer::vector) pc.interrupt_returned(vector, before, r);
}

// Work that takes longer than its neighbour charges more, at least twice as much.
struct HeavierCase {
    const char* name;
    void (*heavier)(linuxpc::LinuxPc& pc);
    void (*lighter)(linuxpc::LinuxPc& pc);
};

const HeavierCase heavier_cases[] = {
    {"a port on the board; the configuration address kept here",
     [](linuxpc::LinuxPc& pc) { pc.out(0x3C4, 0x0B, 1, pc::Code::program); },
     [](linuxpc::LinuxPc& pc) { pc.out(0xCF8, 0x80001000, 4, pc::Code::program); }},
    {"configuration space from its file; a port on the board",
     [](linuxpc::LinuxPc& pc) {
         pc.out(0xCF8, 0x80001000, 4, pc::Code::program);
         pc.in(0xCFC, 4, pc::Code::program);
     },
     [](linuxpc::LinuxPc& pc) {
         pc.out(0xCF8, 0x80001000, 4, pc::Code::program);
         pc.in(0x3DA, 1, pc::Code::program);
     }},
    {"a read of video memory; one of low memory", [](linuxpc::LinuxPc& pc) { pc.read8(0xB8000); },
     [](linuxpc::LinuxPc& pc) { pc.read8(0x1234); }},
    {"a write string of 20 characters; one of 2",
     [](linuxpc::LinuxPc& pc) { call(pc, 0x10, call_regs(0x1301, 0x0007, 20)); },
     [](linuxpc::LinuxPc& pc) { call(pc, 0x10, call_regs(0x1301, 0x0007, 2)); }},
    {"a line feed that scrolls; one within the page",
     [](linuxpc::LinuxPc& pc) {
         call(pc, 0x10, call_regs(0x0200, 0, 0, 0x1800));
         call(pc, 0x10, call_regs(0x0E0A));
     },
     [](linuxpc::LinuxPc& pc) {
         call(pc, 0x10, call_regs(0x0200, 0, 0, 0x0100));
         call(pc, 0x10, call_regs(0x0E0A));
     }},
    {"a call traced; one untraced",
     [](linuxpc::LinuxPc& pc) {
         pc.run().trace.on = true;
         call(pc, 0x1A, call_regs(0xB101));
     },
     [](linuxpc::LinuxPc& pc) { call(pc, 0x1A, call_regs(0xB101)); }},
};

// The work of a step on a machine with a VGA function, traced to a file or
// not.
uint64_t work_of(void (*work)(linuxpc::LinuxPc& pc), bool traced = false) {
    Stand s;
    s.function("0000:00:02.0", vga_config());
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    linuxpc::LinuxPc pc(linuxpc::RunResources{&memory, &ports, linuxpc::pci_functions(s.dir + "/devices"), {}});
    std::ostringstream file;
    pc.run().trace.on = traced;
    pc.run().trace.sink = &file;
    uint64_t before = pc.work();
    work(pc);
    return pc.work() - before;
}

TEST(LinuxPcWork, HeavierWorkChargesMore) {
    for (const HeavierCase& c : heavier_cases) EXPECT_GE(work_of(c.heavier), 2 * work_of(c.lighter)) << c.name;
}

// What tracing a step adds to its work: its line, the more the longer the
// line (a BIOS call's registers against a port's value).
TEST(LinuxPcWork, TheTraceChargesForEachLineByItsLength) {
    auto trace_work = [](void (*step)(linuxpc::LinuxPc & pc)) { return work_of(step, true) - work_of(step, false); };
    auto bios_call = [](linuxpc::LinuxPc& pc) { call(pc, 0x1A, call_regs(0xB101)); };
    auto port_access = [](linuxpc::LinuxPc& pc) { pc.out(0x80, 0x55, 1, pc::Code::program); };
    EXPECT_GE(trace_work(port_access), 1u);
    EXPECT_GE(trace_work(bios_call), 2 * trace_work(port_access));
}

// INT 15h AH=86h, a wait of CX:DX microseconds.
pc::Regs wait_regs(uint32_t us) { return call_regs(0x8600, 0, us >> 16, us & 0xFFFF); }

// What a wait costs: its time, counted (a unit a microsecond at the least,
// as much for each as for the next), not timed; one past the cap costs the
// cap.
TEST(LinuxPcWork, AWaitChargesTheMicrosecondsAsked) {
    StandPc t;
    uint64_t w[4];
    uint32_t asked[3] = {0, 1000, 2000};
    for (int i = 0; i < 3; ++i) {
        uint64_t before = t.pc.work();
        call(t.pc, 0x15, wait_regs(asked[i]));
        w[i] = t.pc.work() - before;
    }
    EXPECT_GE(w[1] - w[0], 1000u);
    EXPECT_EQ(w[2] - w[1], w[1] - w[0]);
    uint64_t before = t.pc.work();
    call(t.pc, 0x15, wait_regs(0xFFFFFFFFu));
    w[3] = t.pc.work() - before;
    EXPECT_EQ(w[3] - w[0], linuxpc::LinuxPc::kWaitCapUs / 1000 * (w[1] - w[0]));
}

// A wait longer than the cap ends at the cap; a shorter one lasts what was
// asked; both answer with the carry clear, as the BIOS does.
TEST(LinuxPcWait, AWaitLastsWhatWasAskedUpToTheCap) {
    using namespace std::chrono;
    struct WaitCase {
        uint32_t asked_us;
        microseconds at_least, within;
    };
    const WaitCase cases[] = {
        {50'000, milliseconds(50), milliseconds(500)},
        {0xFFFFFFFFu, microseconds(linuxpc::LinuxPc::kWaitCapUs),
         microseconds(linuxpc::LinuxPc::kWaitCapUs) + milliseconds(500)},
    };
    StandPc t;
    for (const WaitCase& c : cases) {
        pc::Regs r = wait_regs(c.asked_us);
        r.flags = 1;
        auto start = steady_clock::now();
        EXPECT_EQ(t.pc.interrupt(0x15, r), pc::IntAnswer::done);
        auto took = steady_clock::now() - start;
        EXPECT_GE(took, c.at_least) << c.asked_us;
        EXPECT_LT(took, c.within) << c.asked_us;
        EXPECT_EQ(r.flags & 1, 0) << c.asked_us;
    }
}

void on_signal(int) {}

// A signal (one the process handles) ends the wait at once, the carry clear.
TEST(LinuxPcWait, ASignalEndsTheWait) {
    using namespace std::chrono;
    struct sigaction handler {
    }, old{};
    handler.sa_handler = on_signal;
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &old), 0);
    StandPc t;
    pc::Regs r = wait_regs(900'000);
    r.flags = 1;
    pthread_t waiting = pthread_self();
    std::thread signaller([waiting] {
        std::this_thread::sleep_for(milliseconds(100));
        pthread_kill(waiting, SIGUSR1);
    });
    auto start = steady_clock::now();
    t.pc.interrupt(0x15, r);
    auto took = steady_clock::now() - start;
    signaller.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_GE(took, milliseconds(100));
    EXPECT_LT(took, milliseconds(600));
    EXPECT_EQ(r.flags & 1, 0);
}

// ---- the firmware's ports, the kernel's I/O map, the run lock, the refusals' words ----

// The map of QEMU's -M pc with the Cirrus VGA's BIOS: the ports below
// 100h, the disk controller, the serial port, the firmware's fw_cfg, the
// ACPI blocks; bus windows around them.
const char kPcIoMap[] =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0070-0077 : rtc0\n"
    "  0170-0177 : 0000:00:01.1\n"
    "  01f0-01f7 : 0000:00:01.1\n"
    "  03c0-03df : vga+\n"
    "  03f8-03ff : serial\n"
    "  0510-051b : QEMU0002:00\n"
    "  0600-063f : 0000:00:01.3\n"
    "    0600-0603 : ACPI PM1a_EVT_BLK\n"
    "  0700-070f : reserved\n"
    "  0800-080f : pnp 00:04\n"
    "  43c6-43c9 : 0000:00:05.0\n"
    "0cf8-0cff : PCI conf1\n"
    "0d00-ffff : PCI Bus 0000:00\n"
    "  c000-c00f : 0000:00:01.1\n"
    "  c010-c01f : 0000:00:02.0\n"
    "broken line\n";

TEST(LinuxPcIoMap, LinesNamesAndNesting) {
    std::vector<linuxpc::IoEntry> map = linuxpc::parse_io_map(kPcIoMap);
    ASSERT_EQ(map.size(), 17u);  // the broken line passed over
    EXPECT_EQ(map[0].range.first, 0x0000);
    EXPECT_EQ(map[0].range.last, 0x0CF7);
    EXPECT_EQ(map[0].name, "PCI Bus 0000:00");
    EXPECT_TRUE(linuxpc::is_bus_window(map[0]));
    EXPECT_EQ(map[9].name, "ACPI PM1a_EVT_BLK");
    EXPECT_FALSE(linuxpc::is_bus_window(map[9]));
    EXPECT_EQ(map[11].name, "pnp 00:04");
}

// The map narrows only: what it gives to a device other than the VGA is
// refused to all code among the family's ports and the video BIOS's
// table; the VGA's own entries, the kernel's VGA console's hold and the
// bus windows narrow nothing; the board's BARs are its VGA functions'.
TEST(LinuxPcPorts, TheKernelsMapOnlyNarrows) {
    Stand s;
    s.function("0000:00:02.0", vga_config());
    std::vector<linuxpc::PciFunction> pci = linuxpc::pci_functions(s.dir + "/devices");
    std::vector<const linuxpc::PciFunction*> vga = linuxpc::vga_functions(pci);
    linuxpc::RunResources board;
    auto rule = [&](uint16_t port, unsigned bytes, pc::Code code) {
        return linuxpc::port_rule(port, bytes, true, code, {board.own_ports, board.other_ports});
    };
    linuxpc::set_ports(board, vga, linuxpc::parse_io_map(kPcIoMap));
    EXPECT_EQ(rule(0xC000, 1, pc::Code::program), PortRule::hardware);  // its BAR
    EXPECT_EQ(rule(0x43C8, 1, pc::Code::program), PortRule::refused);   // the map gives it to 00:05.0
    EXPECT_EQ(rule(0x43C8, 1, pc::Code::video_bios), PortRule::refused);
    EXPECT_EQ(rule(0x43C6, 1, pc::Code::video_bios), PortRule::refused);
    EXPECT_EQ(rule(0x83C6, 1, pc::Code::program), PortRule::hardware);
    EXPECT_EQ(rule(0x03C0, 1, pc::Code::program), PortRule::hardware);  // vga+ narrows nothing
    EXPECT_EQ(rule(0x01CE, 2, pc::Code::video_bios), PortRule::hardware);
    EXPECT_EQ(rule(0x0D00, 1, pc::Code::video_bios), PortRule::refused);  // in a bus window only: still refused
    linuxpc::set_ports(board, vga, linuxpc::parse_io_map("01cf-01cf : pnp 00:01\n"));
    EXPECT_EQ(rule(0x01CE, 2, pc::Code::video_bios), PortRule::refused);
    EXPECT_EQ(rule(0x01CE, 1, pc::Code::video_bios), PortRule::hardware);
    linuxpc::set_ports(board, vga, linuxpc::parse_io_map("01ce-01d0 : 0000:00:02.0\n"));  // the VGA's own
    EXPECT_EQ(rule(0x01CE, 2, pc::Code::video_bios), PortRule::hardware);
    std::vector<linuxpc::PortRange> others = linuxpc::other_devices(linuxpc::parse_io_map(kPcIoMap), {"0000:00:02.0"});
    EXPECT_TRUE(linuxpc::touches(0x43C8, 1, others));
    EXPECT_FALSE(linuxpc::touches(0xC010, 1, others));
    EXPECT_FALSE(linuxpc::touches(0x03C0, 1, others));
    EXPECT_FALSE(linuxpc::touches(0x01CE, 2, others));
}

// Each range of the list at its first and last port, and the ports just
// outside, which are the next range's or no range's.
TEST(LinuxPcPorts, TheAlwaysRefusedRangesAtTheirEdges) {
    struct Edge {
        uint16_t port;
        const char* reason;  // null: not on the list
    };
    const char* disk2 = "the secondary disk controller";
    const char* pic = "the interrupt controllers' edge and level registers";
    const Edge edges[] = {
        {0x002D, nullptr},
        {0x002E, "the Super I/O configuration ports"},
        {0x002F, "the Super I/O configuration ports"},
        {0x0030, nullptr},
        {0x0091, nullptr},
        {0x0092, "system control port A: bit 0 resets the PC"},
        {0x0093, nullptr},
        {0x016F, nullptr},
        {0x0170, disk2},
        {0x0177, disk2},
        {0x0178, nullptr},
        {0x01EF, nullptr},
        {0x01F0, "the primary disk controller"},
        {0x01F7, "the primary disk controller"},
        {0x01F8, nullptr},
        {0x0375, nullptr},
        {0x0376, "the secondary disk controller's control port"},
        {0x0377, nullptr},
        {0x0378, "the first parallel port"},
        {0x037F, "the first parallel port"},
        {0x03F8, "the first serial port"},
        {0x03FF, "the first serial port"},
        {0x04CF, nullptr},
        {0x04D0, pic},
        {0x04D1, pic},
        {0x04D2, nullptr},
        {0x0CF9, "the reset control register"},
        {0x0CFA, nullptr},
    };
    for (const Edge& e : edges) {
        const char* got = linuxpc::always_refused(e.port, 1);
        EXPECT_STREQ(got, e.reason) << std::hex << e.port;
    }
    EXPECT_STREQ(linuxpc::always_refused(0x016F, 2), disk2);  // a word that straddles into the range
    EXPECT_STREQ(linuxpc::always_refused(0x04CE, 4), pic);
}

TEST(LinuxPcMachine, RefusalsNameThePortAndWhoseCode) {
    StandPc s;
    auto refusal = [&](uint16_t port, pc::Code code) {
        try {
            s.pc.out(port, 0, 2, code);
        } catch (const pc::Refused& e) {
            return std::string(e.what());
        }
        return std::string("not refused");
    };
    EXPECT_EQ(refusal(0x01CE, pc::Code::program),
              "out16 0000 to port 01CEh by the program's code: a port that only the video BIOS's code reaches");
    EXPECT_EQ(refusal(0x01CE, pc::Code::system_bios),
              "out16 0000 to port 01CEh by the system BIOS's code: a port that only the video BIOS's code reaches");
    EXPECT_EQ(refusal(0xAE08, pc::Code::video_bios),
              "out16 0000 to port AE08h by the video BIOS's code: not a port vcprobe --hardware reaches");
    EXPECT_EQ(refusal(0x01F0, pc::Code::video_bios),
              "out16 0000 to port 01F0h by the video BIOS's code: the primary disk controller, which no code of "
              "vcprobe --hardware reaches");
    EXPECT_TRUE(s.ports.log.empty());
}

TEST(LinuxPcMachine, TheTraceNamesEachPortOutsideTheVgaRangeAndWhoseCode) {
    Stand s;
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    linuxpc::RunResources board{&memory, &ports, {}, {}};
    linuxpc::LinuxPc pc(board);
    pc.run().trace.on = true;
    pc.out(0x01CE, 4, 2, pc::Code::video_bios);
    pc.out(0x01CE, 4, 2, pc::Code::video_bios);
    pc.in(0x03DA, 1, pc::Code::program);
    pc.in(0x0042, 1, pc::Code::program);
    pc.in(0x0042, 1, pc::Code::video_bios);
    pc.out(0x0080, 1, 1, pc::Code::program);
    pc.trace_ports_reached();
    std::vector<std::string> named;
    for (const std::string& line : pc.run().trace.lines())
        if (line.find(" reached by ") != std::string::npos) named.push_back(line.substr(line.find("port ")));
    EXPECT_EQ(named, (std::vector<std::string>{"port 0042h reached by the program's and the video BIOS's code",
                                               "port 0080h reached by the program's code",
                                               "port 01CEh reached by the video BIOS's code"}));
    EXPECT_THROW(pc.out(0x01CE, 4, 2, pc::Code::program), pc::Refused);
}

TEST(LinuxPcMachine, ConfigurationWritesReachTheVgaFunctionsOnly) {
    Stand s;
    s.function("0000:00:00.0", std::vector<uint8_t>(64));  // a host bridge: class 0
    s.function("0000:00:02.0", vga_config());
    std::ofstream(s.dir + "/devices/0000:00:00.0/boot_vga") << "0\n";
    linuxpc::MemoryMap memory(fileno(s.mem));
    RecordedPorts ports;
    linuxpc::LinuxPc pc(linuxpc::RunResources{&memory, &ports, linuxpc::pci_functions(s.dir + "/devices"), {}});
    pc.run().trace.on = true;
    pc.out(0xCF8, 0x80000004, 4, pc::Code::video_bios);  // the bridge's command register
    pc.out(0xCFC, 0x0007, 2, pc::Code::video_bios);
    EXPECT_EQ(pc.in(0xCFC, 2, pc::Code::video_bios), 0x0000u);
    pc.out(0xCF8, 0x80001004, 4, pc::Code::video_bios);  // the VGA's: parity error response
    pc.out(0xCFC, 0x0040, 2, pc::Code::video_bios);
    EXPECT_EQ(pc.in(0xCFC, 2, pc::Code::video_bios), 0x0040u);
    bool dropped = false;
    for (const std::string& line : pc.run().trace.lines())
        dropped |= line.find("not a VGA function's: dropped") != std::string::npos;
    EXPECT_TRUE(dropped);
}

TEST(LinuxPcChecks, TheDriverIsAGraphicsDriverOnlyWithADrmEntry) {
    Stand s;
    s.function("0000:00:02.0", vga_config(), "virtio-pci");
    std::vector<linuxpc::PciFunction> pci = linuxpc::pci_functions(s.dir + "/devices");
    linuxpc::BoundDriver d = linuxpc::bound_driver(linuxpc::vga_functions(pci), s.dir + "/devices");
    EXPECT_EQ(d.driver, "virtio-pci");
    EXPECT_EQ(d.function, "0000:00:02.0");
    EXPECT_FALSE(d.graphics);
    mkdir((s.dir + "/devices/0000:00:02.0/drm").c_str(), 0755);
    EXPECT_TRUE(linuxpc::bound_driver(linuxpc::vga_functions(pci), s.dir + "/devices").graphics);
}

TEST(LinuxPcChecks, AUefiFirmwaresVbeShimIsNoVideoBios) {
    Stand s;
    std::fseek(s.mem, 0xC0000, SEEK_SET);
    std::fputs("VESA", s.mem);
    std::fseek(s.mem, 0x40, SEEK_SET);
    std::fputc(0x00, s.mem);  // INT 10h at C000:0200, into the shim
    std::fputc(0x02, s.mem);
    std::fflush(s.mem);
    linuxpc::MemoryMap memory(fileno(s.mem));
    EXPECT_FALSE(linuxpc::has_video_bios(memory));
    EXPECT_EQ(linuxpc::video_rom_text(memory), "56h 45h 53h 41h (\"VESA\", a UEFI firmware's VBE shim)");
}

TEST(LinuxPcRunLock, TheHolderIsReadFromProcLocks) {
    const char locks[] =
        "1: POSIX  ADVISORY  WRITE 77 00:19:567 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 1234 00:19:567 0 EOF\n"
        "2: -> FLOCK  ADVISORY  WRITE 999 00:19:567 0 EOF\n"
        "3: FLOCK  ADVISORY  WRITE 4321 fd:01:567 0 EOF\n";
    EXPECT_EQ(host::lock_holder(locks, 0, 0x19, 567), 1234);
    EXPECT_EQ(host::lock_holder(locks, 0xFD, 1, 567), 4321);
    EXPECT_EQ(host::lock_holder(locks, 0, 0x19, 568), 0);
}

TEST(LinuxPcRunLock, ASecondRunIsRefusedNamingTheFirstsProcess) {
    Stand s;
    std::string path = s.dir + "/run.lock";  // made when missing
    {
        host::RunLock first(path);
        try {
            host::RunLock second(path);
            ADD_FAILURE() << "two runs held the lock";
        } catch (const host::HardwareRefused& e) {
            std::string want =
                "another vcprobe --hardware run, process " + std::to_string(getpid()) + ", holds " + path;
            EXPECT_NE(std::string(e.what()).find(want), std::string::npos) << e.what();
        }
    }
    host::RunLock again(path);  // released with the first
}

// ---- the one text console, on both machines ---------------------------------------

bool has(const std::vector<std::string>& faults, const std::string& text) {
    for (const std::string& f : faults)
        if (f.find(text) != std::string::npos) return true;
    return false;
}

pc::Regs int10(pc::Pc& m, pc::Regs r) {
    m.interrupt(0x10, r);
    return r;
}

// AH=03h answers the cursor's shape as the BIOS data area holds it
// (0040:0060, end line then start line), as a BIOS does.
TEST(TextConsole, CursorShapeComesFromTheBiosDataArea) {
    on_both_machines([](pc::Pc& m, pc::Run&, auto) {
        m.write8(0x460, 0x0E);
        m.write8(0x461, 0x0D);
        EXPECT_EQ(int10(m, call_regs(0x0300)).cx(), 0x0D0E);
    });
}

// The active page is the BIOS data area's (0040:0062), whoever wrote it:
// on this PC the board's own BIOS does, through AH=05h.
TEST(TextConsole, TheActivePageIsTheBiosDataAreas) {
    on_both_machines([](pc::Pc& m, pc::Run& run, auto) {
        m.write8(0x462, 1);
        EXPECT_EQ(run.console.active_page(), 1);
        int10(m, call_regs(0x0E41));
        EXPECT_EQ(run.console.page(1)[0][0].ch, 'A');
        EXPECT_EQ(run.console.page(0)[0][0].ch, ' ');
    });
}

// Write string's text past the end of the program's buffer is a fault and
// is not drawn; a teletype at a cursor set below the page draws nothing
// and is a fault too.
TEST(TextConsole, WritesPastTheBufferOrThePageAreFaults) {
    on_both_machines([](pc::Pc& m, pc::Run& run, auto faults) {
        const char text[] = "ABCDEF";
        for (uint32_t i = 0; i < 6; ++i) m.write8(0x10200 + i, (uint8_t)text[i]);
        run.console.program_buffers = {pc::ProgramBuffer{0x10200, 4}};
        pc::Regs r = call_regs(0x1300, 0x0007, 6, 0x0000);
        r.es = 0x1000;
        r.ebp = 0x0200;
        int10(m, r);
        EXPECT_TRUE(has(faults(), "write string of 6 bytes from a buffer of 4"));
        EXPECT_EQ(run.console.page(0)[0][3].ch, 'D');
        EXPECT_EQ(run.console.page(0)[0][4].ch, ' ');
        int10(m, call_regs(0x0200, 0, 0, 0x1E00));  // row 30
        int10(m, call_regs(0x0E58));
        EXPECT_TRUE(has(faults(), "screen write outside the page at row 30, column 0"));
    });
}

// A mode set clears the screen; with AL bit 7 the BIOS keeps video memory,
// and the console its cells.
TEST(TextConsole, AModeSetWithBit7KeepsTheCells) {
    on_both_machines([](pc::Pc& m, pc::Run& run, auto) {
        int10(m, call_regs(0x0E41));
        int10(m, call_regs(0x0083));
        EXPECT_EQ(run.console.page(0)[0][0].ch, 'A');
        int10(m, call_regs(0x0003));
        EXPECT_EQ(run.console.page(0)[0][0].ch, ' ');
    });
}

// ---- the one trace format ---------------------------------------------------------

// The lines of a trace file without their time, which must be the seconds
// to the microsecond: "  0.000123 ".
std::vector<std::string> untimed_lines(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        size_t dot = line.find('.');
        EXPECT_TRUE(dot != std::string::npos && line.size() > dot + 8 && line[dot + 7] == ' ') << line;
        EXPECT_EQ(line.find_first_not_of(" 0123456789"), dot) << line;
        lines.push_back(dot == std::string::npos ? line : line.substr(dot + 8));
    }
    return lines;
}

// Both machines trace a port access, a DOS write and a BIOS call alike: the
// registers before and after, the carry among them. The board's machine
// notes where a call went, and traces a call its BIOS answers at the
// return, with what the BIOS answered.
TEST(Trace, BothMachinesWriteOneFormat) {
    const std::string call =
        "int10 ax=0E41 bx=0000 cx=0000 dx=0000 si=0000 di=0000 es=0000 cf=0"
        " -> ax=0E41 bx=0000 cx=0000 dx=0000 si=0000 di=0000 es=0000 cf=0";
    auto steps = [](pc::Pc& m) {
        m.out(0x80, 0x55, 1, pc::Code::program);
        m.dos_write(1, reinterpret_cast<const uint8_t*>("abc"), 3);
        int10(m, call_regs(0x0E41));
    };
    sim::Machine m(sim::default_profile());
    std::ostringstream sim_file;
    m.run().trace.on = true;
    m.run().trace.sink = &sim_file;
    steps(m);
    EXPECT_EQ(untimed_lines(sim_file.str()), (std::vector<std::string>{"out8 0080 55", "int21 write 3 bytes", call}));

    StandPc t;
    std::ostringstream board_file;
    t.pc.run().trace.on = true;
    t.pc.run().trace.sink = &board_file;
    steps(t.pc);
    pc::Regs before = call_regs(0x4F15, 0x0001), after = call_regs(0x014F, 0x0001);
    after.flags = 1;
    t.pc.interrupt_returned(0x10, before, after);
    EXPECT_EQ(untimed_lines(board_file.str()),
              (std::vector<std::string>{"out8 0080 55", "int21 write 3 bytes", call + " (vcprobe's screen)",
                                        "int10 ax=4F15 bx=0001 cx=0000 dx=0000 si=0000 di=0000 es=0000 cf=0"
                                        " -> ax=014F bx=0001 cx=0000 dx=0000 si=0000 di=0000 es=0000 cf=1"
                                        " (the BIOS's own)"}));
}

}  // namespace
