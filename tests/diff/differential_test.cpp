// VCPROBE.COM itself, run instruction by instruction on the emulated CPU,
// against the host build of the same code on the same simulated PC: every
// built-in adapter, test profile and capture, with every action, to the
// console and redirected. The screen cells, the redirected bytes, the exit
// code, the access discipline and the trace must be the same; a difference
// is a fault of one of the two builds. The trace leaves aside only what the
// builds may pass differently: the segment and offset of a buffer handed to
// the BIOS.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actions.h"
#include "host/com_run.h"
#include "host/render.h"
#include "hostile.h"
#include "platform/sim/bridge.h"
#include "sim/builtin_adapters.h"
#include "sim/profile_json.h"

namespace {

// What a run left: its verdict, exit code, screen, redirected output, trace
// and discipline.
struct Outcome {
    bool finished = false;
    int exit_code = 0;
    std::string screen;
    std::string redirected;
    std::vector<std::string> trace;
    std::vector<std::string> discipline;
    uint64_t steps = 0;
    uint64_t instructions = 0;
    std::string failure;
};

// The buffer calls: write string (ES:BP), the EDID read and the rate list
// (ES:DI).
bool takes_buffer(const pc::TraceEntry& e) {
    pc::Regs r = e.before;
    if (e.kind != pc::TraceKind::call || e.vector != 0x10) return false;
    return r.ah() == 0x13 || (r.ax() == 0x4F15 && r.bl() == 0x01) || (r.ax() == 0x1201 && r.bl() == 0x14);
}

std::string regs_line(const pc::Regs& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "eax=%08X ebx=%08X ecx=%08X edx=%08X esi=%08X edi=%08X ebp=%08X es=%04X cf=%d",
                  r.a.x, r.b.x, r.c.x, r.d.x, r.esi, r.edi, r.ebp, r.es, r.carry() ? 1 : 0);
    return buf;
}

// Every field of an entry, less what the builds may pass differently.
std::string compared(const pc::TraceEntry& entry) {
    pc::TraceEntry e = entry;
    if (e.kind != pc::TraceKind::call) return pc::trace_text(e);
    if (takes_buffer(e))
        for (pc::Regs* r : {&e.before, &e.after}) {
            r->es = 0;
            r->edi = 0;
            r->ebp = 0;
        }
    // Of the flags only the carry is the BIOS interface's.
    e.before.flags &= 1;
    e.after.flags &= 1;
    char name[8];
    std::snprintf(name, sizeof name, "int%02x ", e.vector);
    return name + regs_line(e.before) + " -> " + regs_line(e.after);
}

void finish(Outcome& o, sim::Machine& m) {
    o.screen = host::render_rows(host::transcript(m.run().console), host::Render::cells);
    o.redirected = m.run().console.redirected;
    for (const pc::TraceEntry& e : m.run().trace.entries()) o.trace.push_back(compared(e));
    o.discipline = m.discipline_violations();
    o.steps = m.clock.steps;
}

void prepare(sim::Machine& m, bool redirect, bool hostile) {
    m.run().console.redirect_stdout = redirect;
    m.run().trace.on = !hostile;
    if (hostile) {
        m.clock.step_limit = kHostileStepLimit;
        m.clock.time_limit_ns = kHostileTimeLimitNs;
    }
}

Outcome host_build(const sim::Profile& p, const std::vector<std::string>& args, bool redirect, bool hostile) {
    sim::Machine m(p);
    prepare(m, redirect, hostile);
    Outcome o;
    try {
        o.exit_code = sim::run_program(m, args);
        o.finished = true;
    } catch (const sim::Hang& h) {
        o.failure = h.what();
    }
    finish(o, m);
    return o;
}

const host::ComProgram& vcprobe_com() {
    static const host::ComProgram program = host::load_com("VCPROBE.COM");
    return program;
}

// A run of the .COM that does not hang the simulated PC (its step or time
// limit) nor run out of instructions fails the test.
Outcome dos_build(const sim::Profile& p, const std::vector<std::string>& args, bool redirect, bool hostile,
                  uint64_t budget) {
    sim::Machine m(p);
    prepare(m, redirect, hostile);
    Outcome o;
    cpu::ComResult r = host::run_com(m, vcprobe_com(), args, budget);
    o.finished = r.end == cpu::End::exited;
    o.exit_code = r.exit_code;
    o.instructions = r.instructions;
    o.failure = r.message;
    bool hang = r.end == cpu::End::budget || r.end == cpu::End::hang;
    if (!o.finished && !hang) ADD_FAILURE() << "VCPROBE.COM stopped: " << r.message;
    finish(o, m);
    return o;
}

// The instructions the .COM may take, from the steps the host build needed:
// real runs take 20 to 300 instructions a step (a status report 19, a
// register dump 280, formatting between the accesses), so a run whose calls
// match the host build's cannot run out.
uint64_t budget_for(const Outcome& host) { return 200 * host.steps + 10'000'000; }

void expect_same(const Outcome& host, const Outcome& dos) {
    EXPECT_EQ(dos.finished, host.finished) << "host: " << host.failure << "\nVCPROBE.COM: " << dos.failure;
    EXPECT_EQ(dos.exit_code, host.exit_code);
    EXPECT_EQ(dos.screen, host.screen);
    EXPECT_EQ(dos.redirected, host.redirected);
    EXPECT_EQ(dos.discipline, host.discipline);
    ASSERT_EQ(dos.trace.size(), host.trace.size());
    for (size_t i = 0; i < host.trace.size(); ++i)
        if (dos.trace[i] != host.trace[i]) {
            ADD_FAILURE() << "trace entry " << i << " differs:\nhost:        " << host.trace[i]
                          << "\nVCPROBE.COM: " << dos.trace[i];
            break;
        }
}

// Every profile: the built-in adapters by name, the test profiles and the
// captures by path.
std::vector<std::string> profiles() {
    std::vector<std::string> names;
    for (int i = 0; i < sim::builtin_adapter_count; ++i) names.push_back(sim::builtin_adapters[i].name);
    for (const char* dir : {TEST_DATA_DIR "/adapters", TEST_DATA_DIR "/captures"}) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".json") files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        names.insert(names.end(), files.begin(), files.end());
    }
    return names;
}

struct Case {
    std::string profile;
    const char* action;
};

std::vector<Case> cases() {
    std::vector<Case> v;
    for (const std::string& p : profiles())
        for (const char* a : kEveryAction) v.push_back(Case{p, a});
    return v;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
    std::string name = std::filesystem::path(info.param.profile).stem().string() + "_" +
                       (*info.param.action ? info.param.action : "status");
    for (char& c : name)
        if (!std::isalnum((unsigned char)c)) c = '_';
    return name + "_" + std::to_string(info.index);
}

class Differential : public testing::TestWithParam<Case> {};

TEST_P(Differential, VcprobeComShowsWhatTheHostBuildShows) {
    sim::Profile p = sim::load_adapter(GetParam().profile);
    std::vector<std::string> args;
    if (*GetParam().action) args.push_back(GetParam().action);
    for (bool redirect : {false, true}) {
        SCOPED_TRACE(redirect ? "redirected" : "to the console");
        Outcome host = host_build(p, args, redirect, false);
        ASSERT_TRUE(host.finished) << host.failure;
        Outcome dos = dos_build(p, args, redirect, false, budget_for(host));
        expect_same(host, dos);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryProfileAndAction, Differential, testing::ValuesIn(cases()), case_name);

// A BIOS whose rate list is longer than the program's 64-byte buffer: both
// builds record the fault with the buffer's size (the .COM's from its
// symbol table), and neither gets more than the buffer holds.
TEST(DifferentialFaults, AnswerLongerThanTheBufferIsAFaultInBothBuilds) {
    sim::Profile p = sim::load_adapter(TEST_DATA_DIR "/adapters/modes-d3-rev10.json");
    p.modes[0x5D].rate_list.assign(80, 0x3C);
    Outcome host = host_build(p, {"-m"}, false, false);
    Outcome dos = dos_build(p, {"-m"}, false, false, budget_for(host));
    expect_same(host, dos);
    ASSERT_FALSE(host.discipline.empty());
    EXPECT_EQ(host.discipline[0], "supported-rates list of 81 bytes for a buffer of 64");
}

// The fuzzer's kept corpus, replayed both ways: the same verdict (finished
// or hung) and, where the run finished, the same screen and output. The
// inputs are dealt out to kCorpusShards tests that run in parallel.
constexpr int kCorpusShards = 16;

class DifferentialCorpus : public testing::TestWithParam<int> {};

TEST_P(DifferentialCorpus, EveryInputGivesTheSameVerdict) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS_DIR)) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (size_t i = (size_t)GetParam(); i < inputs.size(); i += kCorpusShards) {
        SCOPED_TRACE(inputs[i].filename().string());
        std::ifstream f(inputs[i], std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        HostileRun run = hostile_run(data.data(), data.size());
        Outcome host = host_build(run.profile, run.args, run.redirect, true);
        Outcome dos = dos_build(run.profile, run.args, run.redirect, true, budget_for(host));
        EXPECT_EQ(dos.finished, host.finished) << "host: " << host.failure << "\nVCPROBE.COM: " << dos.failure;
        if (!host.finished || !dos.finished) continue;
        EXPECT_EQ(dos.exit_code, host.exit_code);
        EXPECT_EQ(dos.screen, host.screen);
        EXPECT_EQ(dos.redirected, host.redirected);
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, DifferentialCorpus, testing::Range(0, kCorpusShards));

// VCSNAP.COM itself on the simulated PC of each built-in adapter: VCPROBE
// shows on the profile it wrote, for every action, what it shows on the
// adapter, to the console and redirected, nothing left aside.
class DifferentialSnap : public testing::TestWithParam<int> {};

TEST_P(DifferentialSnap, VcsnapComCaptureReplaysLikeTheAdapter) {
    const char* name = sim::builtin_adapters[GetParam()].name;
    SCOPED_TRACE(name);
    sim::Profile original = sim::load_adapter(name);
    sim::Machine m(original);
    m.run().console.redirect_stdout = true;
    cpu::ComResult r = host::run_com(m, host::load_com("VCSNAP.COM"), {});
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(m.discipline_violations(), std::vector<std::string>{});
    sim::Profile captured = sim::load_profile_text(m.run().console.redirected, std::string("capture of ") + name, ".");
    for (const char* action : kEveryAction)
        for (bool redirect : {false, true}) {
            SCOPED_TRACE(std::string("action \"") + action + (redirect ? "\" > FILE" : "\""));
            std::vector<std::string> args;
            if (*action) args.push_back(action);
            Outcome want = host_build(original, args, redirect, true);
            Outcome got = host_build(captured, args, redirect, true);
            EXPECT_EQ(got.finished, want.finished);
            EXPECT_EQ(got.exit_code, want.exit_code);
            EXPECT_EQ(got.redirected, want.redirected);
            EXPECT_EQ(got.screen, want.screen);
        }
}

INSTANTIATE_TEST_SUITE_P(BuiltinAdapters, DifferentialSnap, testing::Range(0, sim::builtin_adapter_count));

}  // namespace
