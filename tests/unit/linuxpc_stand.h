// Stand-ins for a Linux PC's hardware, for the tests of its machine: a
// 1 MB file in place of /dev/mem (a video BIOS at C0000h, INT 10h pointing
// into it, the tick count and the cursor shape as the BIOS left them), a
// folder in place of sysfs's PCI devices, and ports that record what
// reaches them.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "linuxpc/linux_pc.h"
#include "linuxpc/pci_sysfs.h"

// Ports that record what reaches them and answer from a table.
class RecordedPorts final : public linuxpc::PortIo {
public:
    uint32_t in(uint16_t port, unsigned) override {
        log.push_back("in " + std::to_string(port));
        return port == 0x61 ? 0x30u : 0x5Au;
    }
    void out(uint16_t port, uint32_t value, unsigned) override {
        log.push_back("out " + std::to_string(port) + " " + std::to_string(value));
    }
    std::vector<std::string> log;
};

// A scratch folder with a 1 MB file for /dev/mem and a sysfs of PCI functions.
class Stand {
public:
    Stand() {
        char tmpl[] = "/tmp/vcprobe-linuxpc-XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<char> mb(pc::kAddressSpace);
        mb[0xC0000] = 0x55;
        mb[0xC0001] = (char)0xAA;
        mb[0xC0002] = 0x40;  // 32 KB
        mb[0x40] = 0x00;     // INT 10h at C000:0100
        mb[0x41] = 0x01;
        mb[0x42] = 0x00;
        mb[0x43] = (char)0xC0;
        mb[0x46C] = 0x10;  // the tick count as the BIOS left it
        mb[0x460] = 0x07;  // cursor shape
        mb[0x461] = 0x06;
        std::ofstream(dir + "/mem", std::ios::binary).write(mb.data(), (long)mb.size());
        mem = std::fopen((dir + "/mem").c_str(), "r+b");
        mkdir((dir + "/devices").c_str(), 0755);
    }
    ~Stand() {
        std::fclose(mem);
        std::system(("rm -rf " + dir).c_str());
    }
    // A function whose config file holds bytes.
    void function(const std::string& name, std::vector<uint8_t> config, const char* driver = nullptr) {
        std::string at = dir + "/devices/" + name;
        mkdir(at.c_str(), 0755);
        std::ofstream(at + "/config", std::ios::binary).write((const char*)config.data(), (long)config.size());
        std::ofstream(at + "/boot_vga") << "1\n";
        std::ofstream(at + "/resource") << "0x000000000000c000 0x000000000000c00f 0x0000000000040101\n";
        if (driver) {
            mkdir((dir + "/" + driver).c_str(), 0755);
            symlink((dir + "/" + driver).c_str(), (at + "/driver").c_str());
        }
    }
    std::string dir;
    std::FILE* mem;
};

// A machine on a stand of its own, with no PCI function.
struct StandPc {
    Stand stand;
    linuxpc::MemoryMap memory{fileno(stand.mem)};
    RecordedPorts ports;
    linuxpc::LinuxPc pc{linuxpc::RunResources{&memory, &ports, {}, {}}};
};

// A machine on stand s, with the PCI functions s holds when it is made.
struct PcOnStand {
    explicit PcOnStand(Stand& s)
        : memory(fileno(s.mem)),
          pc(linuxpc::RunResources{&memory, &ports, linuxpc::pci_functions(s.dir + "/devices"), {}}) {}
    linuxpc::MemoryMap memory;
    RecordedPorts ports;
    linuxpc::LinuxPc pc;
};
