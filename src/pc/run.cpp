// The trace of a run.
#include "pc/run.h"

namespace pc {

namespace {

// The trace's work, in units of about one emulated instruction's
// (bounds.h), as measured: an entry kept 0.14 us (its share of the
// vector's growth included); a line written to a file 0.28 us for a port
// access's 14 bytes, 1.4 us for a BIOS call's 135.
constexpr uint64_t kTraceEntryUnits = 3;
constexpr uint64_t kTraceLineUnits = 3;
constexpr uint64_t kTraceLineBytesPerUnit = 4;

}  // namespace

// An entry goes to the sink as its line, whole, or is kept; either way it
// counts one line of the bound.
void Trace::keep(const TraceEntry& e) {
    if (count_ >= bounds_.trace_lines) passed(bounds_.trace_lines, "lines of trace");
    ++count_;
    if (!sink) {
        work_.add(kTraceEntryUnits);
        kept_.push_back(e);
        return;
    }
    std::string line = timed_line(now_ns_(), trace_text(e));
    work_.add(kTraceLineUnits);
    work_.add(line.size(), kTraceLineBytesPerUnit);
    sink->write(line.data(), (std::streamsize)line.size());
}

std::vector<std::string> Trace::lines() const {
    std::vector<std::string> lines;
    lines.reserve(kept_.size());
    for (const TraceEntry& e : kept_) lines.push_back(trace_text(e));
    return lines;
}

void Trace::clear() {
    kept_.clear();
    count_ = 0;
}

}  // namespace pc
