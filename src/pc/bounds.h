// What a run on a machine costs and keeps, for a program that may be
// anyone's. The work a machine does for the program beyond the access
// itself is counted in units of about one emulated instruction's host time
// (some 50 ns here: a jmp $ takes 10 to 12 s for its 200 million), so that
// the CPU can charge it to the run's budget; it is counted, never timed, so
// that a run costs the same every time. What the run makes the machine keep
// (the rows scrolled off the screen, the redirected output, the trace) has
// a bound each, far above what a real run keeps; past one, the machine ends
// the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "pc/pc.h"

namespace pc {

// The work counted so far, in those units.
class Work {
public:
    uint64_t units() const { return units_; }
    void add(uint64_t units) { units_ += units; }
    // count items of which per_unit together take one unit, rounded up.
    void add(uint64_t count, uint64_t per_unit) { units_ += (count + per_unit - 1) / per_unit; }

private:
    uint64_t units_ = 0;
};

// The bounds, each some ten to a hundred times what the longest real run
// keeps (a VCSNAP capture: some 2,400 rows scrolled on the console, 170 KB
// of output, a trace of 340,000 lines, 5.6 MB of text), and small enough
// that a 32-bit vcprobe holds all of them at once. The trace is counted in
// lines, whether they go to its file or are kept as entries: at most some
// 700 MB of file (a BIOS call's line, the longest, is under 180 bytes), or
// 400 MB of entries, which only tests keep.
struct Bounds {
    uint64_t scrolled_rows = 65536;           // rows kept that scrolled off page 0 (160 bytes each)
    uint64_t redirected_bytes = 16ull << 20;  // redirected standard output, in memory or to its file
    uint64_t trace_lines = 4'000'000;         // the trace's lines, to its file or kept
};

// The end of a run that passed bound: "more than 65536 rows scrolled off the screen".
[[noreturn]] inline void passed(uint64_t bound, const char* what) {
    throw Bound("more than " + std::to_string(bound) + " " + what);
}

// Output of the run's (its redirected standard output): to sink as it
// comes when there is one, written counting what went there, else appended
// to kept. Of bytes that would pass bound, what fits is written and the run
// ends: "more than N " what.
void write_bounded(const char* bytes, size_t len, std::ostream* sink, uint64_t& written, std::string& kept,
                   uint64_t bound, const char* what);

}  // namespace pc
