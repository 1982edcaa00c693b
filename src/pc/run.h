// A run of a program on a machine, as one value that each machine has as a
// member: the work the machine does for the program and the bounds of what
// it keeps (bounds.h), the faults it notices, the text console the
// program writes to, and the trace of its accesses and calls. The machine
// keeps its devices, its ports and its memory; what a run costs, keeps and
// shows is this, the same on either machine.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pc/bios_data.h"
#include "pc/bounds.h"
#include "pc/faults.h"
#include "pc/pc.h"
#include "pc/text_console.h"
#include "pc/trace_line.h"

namespace pc {

// Every port access and call of a run, when on: each entry's line
// (trace_line.h) to sink as it comes when there is one, else the entries
// kept. Either way at most bounds.trace_lines of them; the one past the
// bound ends the run (pc::Bound) before it is written or kept.
class Trace {
public:
    // now_ns: the time since the run began, as the machine keeps it, for
    // the lines written to sink.
    Trace(Work& work, const Bounds& bounds, std::function<uint64_t()> now_ns)
        : work_(work), bounds_(bounds), now_ns_(std::move(now_ns)) {}

    bool on = false;
    std::ostream* sink = nullptr;

    void add(const TraceEntry& e) {
        if (on) keep(e);
    }
    const std::vector<TraceEntry>& entries() const { return kept_; }
    // The entries kept, one line each, without their time.
    std::vector<std::string> lines() const;
    // A fresh trace for a run that starts: nothing kept, none counted.
    void clear();

private:
    void keep(const TraceEntry& e);

    Work& work_;
    const Bounds& bounds_;
    std::function<uint64_t()> now_ns_;
    uint64_t count_ = 0;  // lines so far, written or kept
    std::vector<TraceEntry> kept_;
};

struct Run {
    // machine: where the console's write string reads its text; bda: the
    // BIOS data area that holds the cursors, the active page and the mode;
    // now_ns: the run's clock (simulated time, or the monotonic clock).
    Run(Pc& machine, BiosDataArea& bda, std::function<uint64_t()> now_ns)
        : console(machine, bda, work, bounds, faults), trace(work, bounds, std::move(now_ns)) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Work work;
    // What the run may make the machine keep; tests and the fuzzers may
    // lower them.
    Bounds bounds;
    Faults faults{work};
    TextConsole console;
    Trace trace;
};

}  // namespace pc
