// Machines that fuzzing found hostile, each as a small fixture: the program
// must end with exit code 0 and keep the access discipline on every one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions.h"
#include "platform/sim/bridge.h"
#include "sim/profile_json.h"
#include "sim_fixture.h"

namespace {

struct Outcome {
    int code;
    std::vector<std::string> broken;
};

Outcome run_on(const sim::Profile& p, const std::vector<std::string>& args) {
    sim::Machine m(p);
    int code = sim::run_program(m, args);
    return {code, m.discipline_violations()};
}

// Each action's argument list.
std::vector<std::vector<std::string>> every_action() {
    std::vector<std::vector<std::string>> lists;
    for (const char* a : kEveryAction) lists.push_back(*a ? std::vector<std::string>{a} : std::vector<std::string>{});
    return lists;
}

std::string words(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += " " + a;
    return s;
}

}  // namespace

// The gate of the clock ports may already be open when the program starts
// (a BIOS or a TSR left it so). Actions that never touch it leave it open;
// that is the state the program found, not one it caused.
TEST(HostileMachine, ClockPortGateFoundOpen) {
    sim::Profile p = sim::load_adapter("gx44-pci");
    p.seq[0x0E] = (int16_t)((p.seq[0x0E] < 0 ? 0 : p.seq[0x0E]) | 0x80);
    for (const auto& args : every_action()) {
        Outcome r = run_on(p, args);
        EXPECT_EQ(r.code, 0) << words(args);
        EXPECT_EQ(r.broken, std::vector<std::string>{}) << words(args);
    }
}

// The check itself: a gate found closed and left open is flagged, a gate
// found open and left open is not.
TEST(HostileMachine, GateCheckComparesWithTheStart) {
    struct Case {
        uint8_t at_start, written;
        bool flagged;
    } cases[] = {{0x05, 0x85, true}, {0x85, 0x85, false}, {0x85, 0x05, false}, {0x05, 0x05, false}};
    for (const Case& c : cases) {
        sim::Profile p = spine_profile();
        p.seq[0x0E] = c.at_start;
        sim::Machine m(p);
        m.out8(0x3C4, 0x0E);
        m.out8(0x3C5, c.written);
        std::vector<std::string> broken = m.discipline_violations();
        EXPECT_EQ(!broken.empty(), c.flagged) << std::hex << (int)c.at_start << " " << (int)c.written;
    }
}
