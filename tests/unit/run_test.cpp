// A run on either machine (pc/run.h), each case on the simulated PC and on
// this PC's machine over a stand: past each bound of what the run keeps
// (the rows scrolled off the screen, the redirected output, the trace,
// kept or written to a file) the run ends with a message that names the
// bound, and what came up to it is kept whole; the work of counted items
// rounds up; the console's tabs, page edges, write string's room and
// redirection.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "both_machines.h"
#include "call_regs.h"
#include "message_at_bound.h"

namespace {

// A call as the CPU makes it: answered by the machine, or passed to the
// vector's handler, which returns here at once, the registers as they were.
void call(pc::Pc& m, uint8_t vector, pc::Regs r) {
    pc::Regs before = r;
    if (m.interrupt(vector, r) == pc::IntAnswer::vector) m.interrupt_returned(vector, before, r);
}

void dos_text(pc::Pc& m, uint16_t handle, const std::string& text) {
    m.dos_write(handle, reinterpret_cast<const uint8_t*>(text.data()), (uint16_t)text.size());
}

constexpr uint32_t kText = 0x20000;  // 2000:0000, a buffer outside the program's block

// Write string of count bytes of byte from 2000:0000 at row 0, column 0 of page 0.
void write_string(pc::Pc& m, uint8_t byte, uint16_t count) {
    for (uint32_t i = 0; i < count; ++i) m.write8(kText + i, byte);
    pc::Regs r = call_regs(0x1301, 0x0007, count);
    r.es = 0x2000;
    call(m, 0x10, r);
}

// The text of one row of a page, trailing blanks removed.
std::string row_text(const pc::Run& run, int row, int page = 0) {
    std::string s;
    for (const pc::Cell& c : run.console.page(page)[row]) s += (char)c.ch;
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The lines of a trace file without their time ("  0.000123 ").
std::vector<std::string> untimed(const std::string& file) {
    std::vector<std::string> lines;
    std::istringstream in(file);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line.substr(line.find('.') + 8));
    return lines;
}

bool has(const std::vector<std::string>& faults, const std::string& text) {
    for (const std::string& f : faults)
        if (f.find(text) != std::string::npos) return true;
    return false;
}

// ---- bounds ----------------------------------------------------------------------

struct BoundCase {
    const char* name;
    void (*set_up)(pc::Run& run, std::ostream& file);  // lowers one bound, turns on what it bounds
    void (*step)(pc::Pc& m);
    const char* message;
};

void few_rows(pc::Run& run, std::ostream&) { run.bounds.scrolled_rows = 3; }
void redirected_kept(pc::Run& run, std::ostream&) {
    run.console.redirect_stdout = true;
    run.bounds.redirected_bytes = 10;
}
void redirected_to_file(pc::Run& run, std::ostream& file) {
    redirected_kept(run, file);
    run.console.redirect_sink = &file;
}
void traced_kept(pc::Run& run, std::ostream&) {
    run.trace.on = true;
    run.bounds.trace_lines = 30;
}
void traced_to_file(pc::Run& run, std::ostream& file) {
    traced_kept(run, file);
    run.trace.sink = &file;
}

void line_feed(pc::Pc& m) { call(m, 0x10, call_regs(0x0E0A)); }
void port_access(pc::Pc& m) { m.out(0x80, 0x55, 1, pc::Code::program); }
void bios_call(pc::Pc& m) { call(m, 0x10, call_regs(0x0F00)); }

const BoundCase bound_cases[] = {
    {"teletype line feeds", few_rows, line_feed, "more than 3 rows scrolled off the screen"},
    {"write string of line feeds", few_rows, [](pc::Pc& m) { write_string(m, '\n', 30); },
     "more than 3 rows scrolled off the screen"},
    {"DOS writes to the console", few_rows, [](pc::Pc& m) { dos_text(m, 1, "\r\n"); },
     "more than 3 rows scrolled off the screen"},
    {"redirected output kept", redirected_kept, [](pc::Pc& m) { dos_text(m, 1, "abcd"); },
     "more than 10 bytes of redirected standard output"},
    {"redirected output to its file", redirected_to_file, [](pc::Pc& m) { dos_text(m, 1, "abcd"); },
     "more than 10 bytes of redirected standard output"},
    {"port accesses traced and kept", traced_kept, port_access, "more than 30 lines of trace"},
    {"port accesses traced to the file", traced_to_file, port_access, "more than 30 lines of trace"},
    {"BIOS calls traced and kept", traced_kept, bios_call, "more than 30 lines of trace"},
    {"BIOS calls traced to the file", traced_to_file, bios_call, "more than 30 lines of trace"},
    {"DOS writes traced to the file", traced_to_file, [](pc::Pc& m) { dos_text(m, 1, "x"); },
     "more than 30 lines of trace"},
};

TEST(RunBounds, PastEachBoundTheRunEndsWithAMessageNamingIt) {
    for (const BoundCase& c : bound_cases) {
        SCOPED_TRACE(c.name);
        on_both_machines([&](pc::Pc& m, pc::Run& run, auto) {
            std::ostringstream file;
            c.set_up(run, file);
            EXPECT_EQ(message_at_bound([&] { c.step(m); }, 1000), c.message);
        });
    }
}

// The rows that scrolled off before the bound are kept, the page shows the
// lines after them, the last one written but not yet ended.
TEST(RunBounds, TheScreenKeepsTheRowsBeforeTheBound) {
    on_both_machines([](pc::Pc& m, pc::Run& run, auto) {
        run.bounds.scrolled_rows = 3;
        int line = 0;
        EXPECT_EQ(message_at_bound([&] { dos_text(m, 1, "R" + std::to_string(line++) + "\r\n"); }, 100),
                  "more than 3 rows scrolled off the screen");
        ASSERT_EQ(run.console.scrolled().size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ((char)run.console.scrolled()[i][1].ch, (char)('0' + i));
        EXPECT_EQ(row_text(run, 0), "R3");
        EXPECT_EQ(row_text(run, 24), "R27");
    });
}

// Kept or written to the file, the redirected output holds every byte up
// to the bound and no more: a write that ends exactly at the bound is whole,
// one that passes it is cut there and ends the run.
TEST(RunBounds, RedirectedOutputEndsExactlyAtItsBound) {
    struct Case {
        const char* name;
        std::vector<std::string> fitting;  // written whole
        const char* passing;               // ends the run
    };
    const Case cases[] = {
        {"a write to the bound, then a byte", {"01234", "56789"}, "A"},
        {"a write past the bound", {"01234"}, "56789AB"},
    };
    for (const Case& c : cases)
        for (bool to_file : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (to_file ? ", to the file" : ", kept"));
            on_both_machines([&](pc::Pc& m, pc::Run& run, auto) {
                std::ostringstream file;
                run.console.redirect_stdout = true;
                if (to_file) run.console.redirect_sink = &file;
                run.bounds.redirected_bytes = 10;
                for (const std::string& text : c.fitting) dos_text(m, 1, text);
                EXPECT_THROW(dos_text(m, 1, c.passing), pc::Bound);
                EXPECT_EQ(to_file ? file.str() : run.console.redirected, "0123456789");
                EXPECT_EQ(to_file ? run.console.redirected : file.str(), "");
            });
        }
}

// A trace of exactly its bound is kept whole, as entries or as the file's
// lines; the next line ends the run and is neither written nor kept.
TEST(RunBounds, TheTraceEndsExactlyAtItsBound) {
    for (bool to_file : {false, true}) {
        SCOPED_TRACE(to_file ? "to the file" : "kept");
        on_both_machines([&](pc::Pc& m, pc::Run& run, auto) {
            std::ostringstream file;
            run.trace.on = true;
            if (to_file) run.trace.sink = &file;
            run.bounds.trace_lines = 3;
            for (uint8_t i = 0; i < 3; ++i) m.out(0x80, i, 1, pc::Code::program);
            EXPECT_THROW(m.out(0x80, 3, 1, pc::Code::program), pc::Bound);
            EXPECT_EQ(to_file ? untimed(file.str()) : run.trace.lines(),
                      (std::vector<std::string>{"out8 0080 00", "out8 0080 01", "out8 0080 02"}));
            EXPECT_EQ(run.trace.entries().size(), to_file ? 0u : 3u);
        });
    }
}

// ---- work ------------------------------------------------------------------------

// Work counted in items of which several make a unit rounds up: a
// redirected write of a few bytes costs a unit more than one of none.
TEST(RunWork, CountedItemsRoundUp) {
    for (size_t bytes : {1, 15, 16}) {
        SCOPED_TRACE(bytes);
        on_both_machines([&](pc::Pc& m, pc::Run& run, auto) {
            run.console.redirect_stdout = true;
            uint64_t at = m.work();
            dos_text(m, 1, "");
            uint64_t none = m.work() - at;
            at = m.work();
            dos_text(m, 1, std::string(bytes, 'x'));
            EXPECT_GE(m.work() - at, none + 1);
        });
    }
}

// ---- the console -----------------------------------------------------------------

// A tab on the DOS console moves to the next multiple of eight, from a tab
// stop too, filling with blanks.
TEST(RunConsole, ATabMovesToTheNextMultipleOfEight) {
    struct Case {
        const char* text;
        int column;  // where the A lands
    };
    const Case cases[] = {
        {"\tA", 8}, {"x\tA", 8}, {"1234567\tA", 8}, {"12345678\tA", 16}, {"\t\tA", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        on_both_machines([&](pc::Pc& m, pc::Run& run, auto) {
            dos_text(m, 1, c.text);
            std::string row = row_text(run, 0);
            EXPECT_EQ(row.find('A'), (size_t)c.column);
            EXPECT_EQ(run.console.cursor_col(), c.column + 1);
            EXPECT_EQ(row.find('\t'), std::string::npos);
        });
    }
}

// A page ends with its 2000th cell (row 24, column 79): AH=09h writes it,
// and its next cell is outside the page, a fault, not the next page's
// first cell.
TEST(RunConsole, APageEndsAtItsLastCell) {
    on_both_machines([](pc::Pc& m, pc::Run& run, auto faults) {
        call(m, 0x10, call_regs(0x0200, 0, 0, 0x184F));  // row 24, column 79
        call(m, 0x10, call_regs(0x095A, 0x0007, 2));
        EXPECT_EQ(run.console.page(0)[24][79].ch, 'Z');
        EXPECT_EQ(run.console.page(1)[0][0].ch, ' ');
        EXPECT_TRUE(has(faults(), "screen write outside the page at row 25, column 0"));
    });
}

// With no buffers declared, write string's text may run to the end of its
// segment (FFFFh), and no further: the rest is a fault, and not drawn.
TEST(RunConsole, WithNoBuffersWriteStringsRoomEndsWithTheSegment) {
    struct Case {
        uint16_t bp, cx;
        const char* fault;  // null: none
        size_t drawn;
    };
    const Case cases[] = {
        {0xFFF0, 16, nullptr, 16},
        {0xFFF0, 17, "write string of 17 bytes from a buffer of 16", 16},
        {0xFFFF, 1, nullptr, 1},
        {0xFFFF, 2, "write string of 2 bytes from a buffer of 1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bp) + " " + std::to_string(c.cx));
        on_both_machines([&](pc::Pc& m, pc::Run& run, auto faults) {
            for (uint32_t i = 0; i < 0x10000; i += 0x10) m.write8(kText + i, '!');  // where a wrap would read
            for (uint32_t i = 0; i < c.cx && c.bp + i <= 0xFFFF; ++i) m.write8(kText + c.bp + i, (uint8_t)('a' + i));
            pc::Regs r = call_regs(0x1301, 0x0007, c.cx);
            r.es = 0x2000;
            r.ebp = c.bp;
            call(m, 0x10, r);
            EXPECT_EQ(row_text(run, 0), std::string("abcdefghijklmnop").substr(0, c.drawn));
            if (c.fault)
                EXPECT_TRUE(has(faults(), c.fault));
            else
                EXPECT_EQ(faults(), std::vector<std::string>{});
        });
    }
}

// Redirection takes standard output (handle 1) off the screen, as DOS's >
// does; standard error (handle 2) stays on it.
TEST(RunConsole, RedirectionTakesStandardOutputOnly) {
    on_both_machines([](pc::Pc& m, pc::Run& run, auto) {
        run.console.redirect_stdout = true;
        dos_text(m, 1, "out");
        dos_text(m, 2, "err");
        EXPECT_EQ(run.console.redirected, "out");
        EXPECT_EQ(row_text(run, 0), "err");
    });
}

}  // namespace
