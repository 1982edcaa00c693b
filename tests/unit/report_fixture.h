// Status report runs on a fresh simulated PC, and what tests read back from
// its screen: a line by its label, the yellow value right after a label.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sim/bridge.h"
#include "sim/profile_json.h"
#include "sim_fixture.h"

// The default adapter, as a base that each case changes a little.
inline sim::Profile report_profile() { return sim::load_adapter("default"); }

// Runs VCPROBE without arguments; every run must end with exit code 0 and
// leave the controller as the access rules want it.
inline std::unique_ptr<sim::Machine> report_on(const sim::Profile& p) {
    auto m = std::make_unique<sim::Machine>(p);
    m->run().trace.on = true;
    EXPECT_EQ(sim::run_program(*m, {}), 0);
    EXPECT_EQ(m->discipline_violations(), std::vector<std::string>{});
    return m;
}

// The screen rows joined by "\n", trailing blanks cut.
inline std::string screen_text(const sim::Machine& m) {
    std::string s;
    for (int r = 0; r < pc::kRows; ++r) s += row_text(m, r) + "\n";
    return s;
}

// The row that holds label, from the label to the row's end; "" when no
// row holds it.
inline std::string line_from(const sim::Machine& m, const std::string& label) {
    for (int r = 0; r < pc::kRows; ++r) {
        std::string row = row_text(m, r);
        size_t at = row.find(label);
        if (at != std::string::npos) return row.substr(at);
    }
    return "";
}

// The cells in attribute 0Eh that follow label on its row (trailing
// blanks of a value included); "?" when the label is not on the screen.
inline std::string yellow_after(const sim::Machine& m, const std::string& label) {
    for (int r = 0; r < pc::kRows; ++r) {
        std::string row;
        for (const pc::Cell& c : m.run().console.page(0)[r]) row += (char)c.ch;
        size_t at = row.find(label);
        if (at == std::string::npos) continue;
        std::string value;
        for (size_t c = at + label.size(); c < (size_t)pc::kCols && m.run().console.page(0)[r][c].attr == 0x0E; ++c)
            value += (char)m.run().console.page(0)[r][c].ch;
        return value;
    }
    return "?";
}

// Trace lines that begin with prefix, in order.
inline std::vector<std::string> trace_lines(const sim::Machine& m, const std::string& prefix) {
    std::vector<std::string> v;
    for (const std::string& line : m.run().trace.lines())
        if (line.rfind(prefix, 0) == 0) v.push_back(line);
    return v;
}
