// The two machines a run goes on, for the checks that must hold on either:
// the simulated PC of the default profile, and this PC's machine over a
// stand (linuxpc_stand.h), each behind the interface the CPU calls, with
// its run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linuxpc_stand.h"
#include "pc/run.h"
#include "sim/machine.h"
#include "sim/profile_json.h"

// Runs check(machine, run, faults) on a fresh simulated PC and on a fresh
// machine of this PC's; faults() is what the machine noticed so far.
template <typename Check>
void on_both_machines(Check check) {
    {
        SCOPED_TRACE("the simulated PC");
        sim::Machine m(sim::default_profile());
        check(static_cast<pc::Pc&>(m), m.run(), [&] { return m.discipline_violations(); });
    }
    {
        SCOPED_TRACE("this PC");
        StandPc t;
        check(static_cast<pc::Pc&>(t.pc), t.pc.run(), [&] { return t.pc.run().faults.list(); });
    }
}
