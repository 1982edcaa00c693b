// vcprobe --hardware with a fault planted on the board, for the guest
// tests to show that their comparisons catch it:
//   vcprobe_planted ports-ff|other-config|count HOST OPTIONS...
//   vcprobe_planted cut:SIGNAL:K[,K2]|kill:SIGNAL:K HOST OPTIONS...
// ports-ff: every port of the hardware reads FFh; other-config: the VGA's
// configuration space is another function's; count: the run as it is,
// the number of its accesses to the hardware's ports on standard error at
// the end. cut: SIGNAL (INT, TERM, HUP or QUIT) raised at the K-th access
// to the hardware's ports, before it, as a user's signal can come (and
// again at the K2-th, as a second one during the clean-up); kill:
// the same signal with its default action, as on a vcprobe that does not
// clean up after a run it cannot finish.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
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

void plant_ports_ff(linuxpc::RunResources& board) { board.ports = &ports_ff; }

// The VGA function answers with the configuration file of the function
// before it (the host bridge, on QEMU's PCs).
void plant_other_config(linuxpc::RunResources& board) {
    for (size_t i = 1; i < board.pci.size(); ++i)
        if ((board.pci[i].class_code & 0xFFFF00) == linuxpc::kClassVga)
            board.pci[i].config_path = board.pci[i - 1].config_path;
}

// The hardware's ports, counted; at the k-th access a signal is raised.
class CountedPorts final : public linuxpc::PortIo {
public:
    uint32_t in(uint16_t port, unsigned bytes) override {
        step();
        return inner->in(port, bytes);
    }
    void out(uint16_t port, uint32_t value, unsigned bytes) override {
        step();
        inner->out(port, value, bytes);
    }
    linuxpc::PortIo* inner = nullptr;
    unsigned long count = 0;
    unsigned long raise_at = 0;        // 0: never
    unsigned long raise_again_at = 0;  // 0: never
    int signal = 0;
    bool default_action = false;

private:
    void step() {
        ++count;
        if (count != raise_at && count != raise_again_at) return;
        if (default_action) std::signal(signal, SIG_DFL);
        raise(signal);
    }
};

CountedPorts counted;

void plant_counted(linuxpc::RunResources& board) {
    counted.inner = board.ports;
    board.ports = &counted;
}

struct SignalName {
    const char* name;
    int number;
};
const SignalName signal_names[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"QUIT", SIGQUIT}};

// "cut:INT:120" or "kill:TERM:40" into counted; false when it is neither.
bool parse_cut(const std::string& plant) {
    size_t a = plant.find(':'), b = plant.rfind(':');
    if (a == std::string::npos || a == b) return false;
    std::string how = plant.substr(0, a), name = plant.substr(a + 1, b - a - 1);
    if (how != "cut" && how != "kill") return false;
    for (const SignalName& s : signal_names)
        if (name == s.name) counted.signal = s.number;
    char* end = nullptr;
    counted.raise_at = std::strtoul(plant.c_str() + b + 1, &end, 10);
    if (*end == ',') counted.raise_again_at = std::strtoul(end + 1, nullptr, 10);
    counted.default_action = how == "kill";
    return counted.signal != 0 && counted.raise_at != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string plant = argv[1];
    host::BoardChange change = plant == "ports-ff"                    ? plant_ports_ff
                               : plant == "other-config"              ? plant_other_config
                               : plant == "count" || parse_cut(plant) ? plant_counted
                                                                      : nullptr;
    if (!change) {
        std::fprintf(stderr, "vcprobe_planted: no fault named %s\n", argv[1]);
        return 2;
    }
    try {
        host::Options opt = host::parse_options(std::vector<std::string>(argv + 2, argv + argc));
        int code = host::hardware_main(opt, change);
        if (plant == "count") std::fprintf(stderr, "vcprobe_planted: %lu port accesses\n", counted.count);
        return code;
    } catch (const host::OptionError& e) {
        std::fprintf(stderr, "vcprobe_planted: %s\n", e.what());
        return 2;
    }
}
