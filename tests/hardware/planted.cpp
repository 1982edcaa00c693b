// vcprobe --hardware with a fault planted on the board, for the guest
// tests to show that their comparisons catch it:
//   vcprobe_planted ports-ff|other-config|count HOST OPTIONS...
//   vcprobe_planted cut:SIGNAL:K[,K2]|kill:SIGNAL:K|send:SIGNAL:K HOST OPTIONS...
//   vcprobe_planted early:SIGNAL|after:SIGNAL HOST OPTIONS...
// ports-ff: every port of the hardware reads FFh; other-config: the VGA's
// configuration space is another function's; count: the run as it is,
// the number of its accesses to the hardware's ports on standard error at
// the end. cut: SIGNAL (INT, USR1, RTMIN+2, 29: a name or a number)
// raised at the K-th access to the hardware's ports, before it, as a
// user's signal can come (and again at the K2-th, as a second one during
// the clean-up); kill: the same signal with its default action, as on a
// vcprobe that does not clean up after a run it cannot finish; send: the
// same signal sent by another process, as kill(1) sends it (for the
// numbers that are faults when the process raises them). early: the
// signal raised once the run's resources are taken, before the board's
// state is asked and the program starts; after: raised after the program's
// end, before the run is shown.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
    bool sent = false;

private:
    void step() {
        ++count;
        if (count != raise_at && count != raise_again_at) return;
        if (default_action) std::signal(signal, SIG_DFL);
        if (sent)
            send(signal);
        else
            raise(signal);
    }
    // A child sends it: the signal is the parent's before the wait for the
    // child ends (a wait that it cuts is taken up again).
    static void send(int sig) {
        pid_t child = fork();
        if (child == 0) {
            kill(getppid(), sig);
            _exit(0);
        }
        while (child > 0 && waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
    }
};

CountedPorts counted;

void plant_counted(linuxpc::RunResources& board) {
    counted.inner = board.ports;
    board.ports = &counted;
}

// The number of a signal named as the C library abbreviates it ("INT",
// "USR1"), as "RTMIN+N", or by its number; 0: none.
int signal_number(const std::string& name) {
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) return std::atoi(name.c_str());
    if (name.rfind("RTMIN+", 0) == 0) return SIGRTMIN + std::atoi(name.c_str() + 6);
    for (int n = 1; n < SIGRTMIN; ++n)
        if (sigabbrev_np(n) && name == sigabbrev_np(n)) return n;
    return 0;
}

// "cut:INT:120", "kill:TERM:40" or "send:SEGV:200" into counted; false
// when it is none of them.
bool parse_cut(const std::string& plant) {
    size_t a = plant.find(':'), b = plant.rfind(':');
    if (a == std::string::npos || a == b) return false;
    std::string how = plant.substr(0, a), name = plant.substr(a + 1, b - a - 1);
    if (how != "cut" && how != "kill" && how != "send") return false;
    counted.signal = signal_number(name);
    char* end = nullptr;
    counted.raise_at = std::strtoul(plant.c_str() + b + 1, &end, 10);
    if (*end == ',') counted.raise_again_at = std::strtoul(end + 1, nullptr, 10);
    counted.default_action = how == "kill";
    counted.sent = how == "send";
    return counted.signal != 0 && counted.raise_at != 0;
}

// "early:USR1" or "after:ALRM": the signal of the moment; 0 when plant is
// not that moment's.
int moment_signal(const std::string& plant, const std::string& moment) {
    return plant.rfind(moment + ":", 0) == 0 ? signal_number(plant.substr(moment.size() + 1)) : 0;
}

int early_signal = 0, after_signal = 0;

void plant_early(linuxpc::RunResources&) { raise(early_signal); }
void plant_after() { raise(after_signal); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::string plant = argv[1];
    early_signal = moment_signal(plant, "early");
    after_signal = moment_signal(plant, "after");
    host::BoardChange change = plant == "ports-ff"                    ? plant_ports_ff
                               : plant == "other-config"              ? plant_other_config
                               : plant == "count" || parse_cut(plant) ? plant_counted
                               : early_signal                         ? plant_early
                                                                      : nullptr;
    host::AfterRun after = after_signal ? plant_after : nullptr;
    if (!change && !after) {
        std::fprintf(stderr, "vcprobe_planted: no fault named %s\n", argv[1]);
        return 2;
    }
    try {
        host::Options opt = host::parse_options(std::vector<std::string>(argv + 2, argv + argc));
        int code = host::hardware_main(opt, change, after);
        if (plant == "count") std::fprintf(stderr, "vcprobe_planted: %lu port accesses\n", counted.count);
        return code;
    } catch (const host::OptionError& e) {
        std::fprintf(stderr, "vcprobe_planted: %s\n", e.what());
        return 2;
    }
}
