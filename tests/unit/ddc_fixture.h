// Runs the -d family on a simulated PC whose monitor holds given EDID
// blocks, and reads back the screen, scrolled-off rows included.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/sim/bridge.h"
#include "sim_fixture.h"

using EdidBlock = std::array<uint8_t, 128>;

// A block 0 with the VESA header and every other byte 0.
inline EdidBlock header_only_block() {
    EdidBlock b{};
    for (int i = 1; i < 7; ++i) b[i] = 0xFF;
    return b;
}

// A DDC2 monitor with these blocks on the spine adapter.
inline sim::Profile monitor_profile(const std::vector<EdidBlock>& blocks) {
    sim::Profile p = spine_profile();
    p.vbe_ddc = true;
    p.ddc_al = 0x4F;
    p.ddc_ah = 0x00;
    p.ddc_bl = 0x02;
    p.edid = blocks;
    return p;
}

struct DdcRun {
    std::vector<pc::Row> rows;  // scrolled-off rows, then the 25 rows of page 0
    std::vector<std::string> trace;

    // Row i's characters, trailing blanks removed.
    std::string text(size_t i) const {
        std::string s;
        for (const pc::Cell& c : rows[i]) s += (char)c.ch;
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> v;
        for (size_t i = 0; i < rows.size(); ++i) v.push_back(text(i));
        while (!v.empty() && v.back().empty()) v.pop_back();
        return v;
    }
    // The runs of highlighted (attribute 0Eh) characters of row i.
    std::vector<std::string> yellow(size_t i) const {
        std::vector<std::string> runs;
        bool in_run = false;
        for (const pc::Cell& c : rows[i]) {
            if (c.attr == 0x0E) {
                if (!in_run) runs.emplace_back();
                runs.back() += (char)c.ch;
            }
            in_run = c.attr == 0x0E;
        }
        return runs;
    }
    // Index of the first row that begins with prefix, or -1.
    int find(const std::string& prefix) const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (text(i).rfind(prefix, 0) == 0) return (int)i;
        return -1;
    }
};

// Runs VCPROBE with args on a fresh machine; every access rule must hold.
inline DdcRun run_ddc(const sim::Profile& p, const std::vector<std::string>& args) {
    sim::Machine m(p);
    m.run().trace.on = true;
    EXPECT_EQ(sim::run_program(m, args), 0);
    EXPECT_TRUE(m.discipline_violations().empty()) << m.discipline_violations()[0];
    DdcRun r;
    r.rows = m.run().console.scrolled();
    for (const pc::Row& row : m.run().console.page(0)) r.rows.push_back(row);
    r.trace = m.run().trace.lines();
    return r;
}

// The same run with standard output redirected to a file.
inline std::string run_ddc_redirected(const sim::Profile& p, const std::vector<std::string>& args) {
    sim::Machine m(p);
    m.run().console.redirect_stdout = true;
    EXPECT_EQ(sim::run_program(m, args), 0);
    return m.run().console.redirected;
}
