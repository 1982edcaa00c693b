// vcprobe --hardware with a fault planted on the board, for the guest
// tests to show that their comparisons catch it:
//   vcprobe_planted ports-ff|other-config HOST OPTIONS...
// ports-ff: every port of the hardware reads FFh; other-config: the VGA's
// configuration space is another function's.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/hardware.h"
#include "host/options.h"

namespace {

class PortsReadFF final : public linuxpc::PortIo {
public:
    uint32_t in(uint16_t, unsigned) override { return 0xFFFFFFFFu; }
    void out(uint16_t, uint32_t, unsigned) override {}
};

PortsReadFF ports_ff;

void plant_ports_ff(linuxpc::Board& board) { board.ports = &ports_ff; }

// The VGA function answers with the configuration file of the function
// before it (the host bridge, on QEMU's PCs).
void plant_other_config(linuxpc::Board& board) {
    for (size_t i = 1; i < board.pci.size(); ++i)
        if ((board.pci[i].class_code & 0xFFFF00) == linuxpc::kClassVga)
            board.pci[i].config_path = board.pci[i - 1].config_path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    host::BoardChange change = std::strcmp(argv[1], "ports-ff") == 0 ? plant_ports_ff : plant_other_config;
    try {
        host::Options opt = host::parse_options(std::vector<std::string>(argv + 2, argv + argc));
        return host::hardware_main(opt, change);
    } catch (const host::OptionError& e) {
        std::fprintf(stderr, "vcprobe_planted: %s\n", e.what());
        return 2;
    }
}
