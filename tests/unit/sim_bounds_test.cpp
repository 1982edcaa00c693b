// The host build's run on the simulated PC ended at a bound (the bounds
// themselves, on both machines, are run_test.cpp's), and what its services
// cost: every service charges work that grows with what it does, so that
// the CPU's budget bounds the run's time.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "call_regs.h"
#include "sim_fixture.h"

namespace {

void int10(sim::Machine& m, pc::Regs r) { m.int10(r); }

void dos_text(sim::Machine& m, const std::string& text) {
    m.dos_write(1, reinterpret_cast<const uint8_t*>(text.data()), (uint16_t)text.size());
}

constexpr uint32_t kText = 0x20000;  // 2000:0000, a buffer outside the program's block

// Write string of count bytes from 2000:0000 at row 0, column 0 of page 0.
void write_string(sim::Machine& m, uint8_t byte, uint16_t count) {
    for (uint32_t i = 0; i < count; ++i) m.mem_write(kText + i, byte);
    pc::Regs r = call_regs(0x1301, 0x0007, count);
    r.es = 0x2000;
    int10(m, r);
}

// The host build's run, with no CPU between: the bound ends it from inside
// the program's call, as a stop of the machine's.
TEST(SimBounds, TheHostBuildsRunEndsAtABound) {
    sim::Machine m(spine_profile());
    m.run().bounds.scrolled_rows = 2;
    try {
        sim::run_program(m, {"-f"});
        ADD_FAILURE() << "the register dump ended within two scrolled rows";
    } catch (const pc::MachineStop& e) {
        EXPECT_EQ(e.why, pc::Stop::bound);
        EXPECT_STREQ(e.what(), "more than 2 rows scrolled off the screen");
    }
    EXPECT_EQ(m.run().console.scrolled().size(), 2u);
}

// ---- work ----------------------------------------------------------------------

// A service of n items (characters, cells, bytes, accesses, calls).
struct WorkCase {
    const char* name;
    void (*set_up)(sim::Machine& m, std::ostream& file);
    void (*service)(sim::Machine& m, uint16_t n);
};

void nothing(sim::Machine&, std::ostream&) {}

const WorkCase work_cases[] = {
    {"write string, characters", nothing, [](sim::Machine& m, uint16_t n) { write_string(m, 'A', n); }},
    {"write string, line feeds", nothing, [](sim::Machine& m, uint16_t n) { write_string(m, '\n', n); }},
    {"write character and attribute, cells", nothing,
     [](sim::Machine& m, uint16_t n) { int10(m, call_regs(0x0941, 0x0007, n)); }},
    {"teletype, calls", nothing,
     [](sim::Machine& m, uint16_t n) {
         for (unsigned i = 0; i < n; ++i) int10(m, call_regs(0x0E41));
     }},
    {"mode sets", nothing,
     [](sim::Machine& m, uint16_t n) {
         for (unsigned i = 0; i < n; ++i) int10(m, call_regs(0x0003));
     }},
    {"DOS writes to the console, bytes", nothing,
     [](sim::Machine& m, uint16_t n) { dos_text(m, std::string(n, 'x')); }},
    {"DOS writes redirected, bytes", [](sim::Machine& m, std::ostream&) { m.run().console.redirect_stdout = true; },
     [](sim::Machine& m, uint16_t n) { dos_text(m, std::string(n, 'x')); }},
    {"DOS writes redirected to the file, bytes",
     [](sim::Machine& m, std::ostream& file) {
         m.run().console.redirect_stdout = true;
         m.run().console.redirect_sink = &file;
     },
     [](sim::Machine& m, uint16_t n) { dos_text(m, std::string(n, 'x')); }},
    {"port accesses", nothing,
     [](sim::Machine& m, uint16_t n) {
         for (unsigned i = 0; i < n; ++i) m.in8(0x3DA);
     }},
    {"reads of the ROM", nothing,
     [](sim::Machine& m, uint16_t n) {
         for (uint32_t i = 0; i < n; ++i) m.read8(0xC0000 + i);
     }},
    {"writes to the text page", nothing,
     [](sim::Machine& m, uint16_t n) {
         for (uint32_t i = 0; i < n; ++i) m.write8(0xB8000 + i, 'x');
     }},
    {"EDID reads", nothing,
     [](sim::Machine& m, uint16_t n) {
         pc::Regs r = call_regs(0x4F15, 0x0001);
         r.es = 0x2000;
         for (unsigned i = 0; i < n; ++i) int10(m, r);
     }},
};

uint64_t work_of(const WorkCase& c, uint16_t n) {
    sim::Profile p = spine_profile();
    p.vbe_ddc = true;
    p.edid.assign(1, std::array<uint8_t, 128>{});
    sim::Machine m(p);
    std::ostringstream file;
    c.set_up(m, file);
    uint64_t before = m.work();
    c.service(m, n);
    return m.work() - before;
}

// Every item of every service is work (a sixteenth of a unit at the least,
// a redirected byte's), so that a large call costs what it does.
TEST(SimWork, EachServiceChargesForEveryItem) {
    constexpr uint16_t kMany = 2000;
    for (const WorkCase& c : work_cases) {
        uint64_t one = work_of(c, 1), many = work_of(c, kMany);
        EXPECT_GE(one, 1u) << c.name;
        EXPECT_GE(many - one, (kMany - 1) / 16u) << c.name;
    }
}

// A write string of N characters costs about N times one of one: each
// character as much as the next, a unit at the least.
TEST(SimWork, WriteStringChargesByTheCharacter) {
    const WorkCase& c = work_cases[0];
    uint64_t one = work_of(c, 1), eleven = work_of(c, 11), hundred_one = work_of(c, 101);
    EXPECT_GE(eleven - one, 10u);
    EXPECT_EQ(hundred_one - eleven, 9 * (eleven - one));
}

// Work that takes longer than its neighbour charges more, at least twice as much.
struct HeavierCase {
    const char* name;
    void (*set_up)(sim::Machine& m, std::ostream& file);
    pc::Regs heavier, lighter;
};

void traced(sim::Machine& m, std::ostream&) { m.run().trace.on = true; }
void traced_to_file(sim::Machine& m, std::ostream& file) {
    m.run().trace.on = true;
    m.run().trace.sink = &file;
}

const HeavierCase heavier_cases[] = {
    {"a mode set clears the pages; a cursor set moves one", nothing, call_regs(0x0003), call_regs(0x0200)},
    {"a function not modelled makes a fault's text", nothing, call_regs(0x7700), call_regs(0x0F00)},
    {"an EDID block copied to the program", nothing, call_regs(0x4F15, 0x0001), call_regs(0x4F15, 0x0000)},
};

uint64_t call_work(const HeavierCase& c, const pc::Regs& r) {
    sim::Profile p = spine_profile();
    p.vbe_ddc = true;
    p.edid.assign(1, std::array<uint8_t, 128>{});
    sim::Machine m(p);
    std::ostringstream file;
    c.set_up(m, file);
    pc::Regs call = r;
    call.es = 0x2000;
    uint64_t before = m.work();
    int10(m, call);
    return m.work() - before;
}

TEST(SimWork, HeavierWorkChargesMore) {
    for (const HeavierCase& c : heavier_cases)
        EXPECT_GE(call_work(c, c.heavier), 2 * call_work(c, c.lighter)) << c.name;
}

// A scroll moves the page: a line feed on the bottom row costs more than
// one above it.
TEST(SimWork, AScrollChargesMoreThanALineFeedWithin) {
    sim::Machine m(spine_profile());
    uint64_t at = m.work();
    int10(m, call_regs(0x0E0A));
    uint64_t within = m.work() - at;
    m.run().console.set_cursor(0, 24, 0);
    at = m.work();
    int10(m, call_regs(0x0E0A));
    EXPECT_GE(m.work() - at, 2 * within);
}

// Every call is work, whatever else it does: a BIOS function that only
// answers, a DOS write of nothing.
TEST(SimWork, EveryCallCharges) {
    void (*const calls[])(sim::Machine&) = {
        [](sim::Machine& m) { int10(m, call_regs(0x0F00)); },
        [](sim::Machine& m) {
            pc::Regs r = call_regs(0xB101);
            m.int1a(r);
        },
        [](sim::Machine& m) { dos_text(m, ""); },
    };
    for (auto* c : calls) {
        sim::Machine m(spine_profile());
        c(m);
        EXPECT_GE(m.work(), 1u);
    }
}

// What tracing adds to a step: an entry kept, or its line written to the
// file, the more the longer the line (a BIOS call's registers against a
// port access's value).
uint64_t trace_work(void (*set_up)(sim::Machine&, std::ostream&), void (*step)(sim::Machine&)) {
    uint64_t work[2];
    for (int traced_run = 0; traced_run < 2; ++traced_run) {
        sim::Machine m(spine_profile());
        std::ostringstream file;
        if (traced_run) set_up(m, file);
        uint64_t at = m.work();
        step(m);
        work[traced_run] = m.work() - at;
    }
    return work[1] - work[0];
}

TEST(SimWork, TheTraceChargesForEachEntryByItsLine) {
    auto bios_call = [](sim::Machine& m) { int10(m, call_regs(0x0F00)); };
    auto port_access = [](sim::Machine& m) { m.in8(0x80); };
    EXPECT_GE(trace_work(traced, bios_call), 1u);
    EXPECT_GE(trace_work(traced, port_access), 1u);
    EXPECT_GE(trace_work(traced_to_file, bios_call), 2 * trace_work(traced_to_file, port_access));
}

// The work is counted, not timed: the same run charges the same.
TEST(SimWork, TheSameRunChargesTheSame) {
    uint64_t work[2];
    for (uint64_t& w : work) {
        sim::Machine m(spine_profile());
        m.run().trace.on = true;
        sim::run_program(m, {"-f"});
        w = m.work();
    }
    EXPECT_GT(work[0], 1000u);
    EXPECT_EQ(work[0], work[1]);
}

}  // namespace
