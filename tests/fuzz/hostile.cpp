// The hostile simulated PC of a fuzz input.
#include "hostile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "actions.h"
#include "hw/traits.h"
#include "sim/builtin_adapters.h"
#include "sim/profile_json.h"
#include "test_adapters.h"

namespace {

void fill(FuzzedDataProvider& in, sim::RegFile& regs) {
    // Fuzzed values; a mode byte of 200 or more makes every n-th index absent.
    uint8_t mode = in.ConsumeIntegral<uint8_t>();
    int gap = mode >= 200 ? mode - 198 : 0;
    for (int i = 0; i < 256 && in.remaining_bytes(); ++i) {
        uint8_t v = in.ConsumeIntegral<uint8_t>();
        regs[i] = (gap && i % gap == 0) ? (int16_t)-1 : (int16_t)v;
    }
}

std::array<uint8_t, 128> block(FuzzedDataProvider& in) {
    std::array<uint8_t, 128> b{};
    std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(128);
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return b;
}

// The built-in adapters and the test profiles, parsed once and in name
// order (as the seeds of run.sh count them): each run starts from one.
const std::vector<sim::Profile>& bases() {
    static const std::vector<sim::Profile> profiles = [] {
        std::vector<sim::Profile> v;
        for (int i = 0; i < sim::builtin_adapter_count; ++i)
            v.push_back(sim::load_adapter(sim::builtin_adapters[i].name));
        for (int i = 0; i < sim::test_adapter_count; ++i) {
            const sim::BuiltinAdapter& a = sim::test_adapters[i];
            v.push_back(sim::load_profile_text(a.json, std::string("tests/data/adapters/") + a.name + ".json", ""));
        }
        // By file name, as the adapters were once listed together in one folder.
        std::sort(v.begin(), v.end(),
                  [](const sim::Profile& a, const sim::Profile& b) { return a.name + ".json" < b.name + ".json"; });
        return v;
    }();
    return profiles;
}

void fuzz_scalars(FuzzedDataProvider& in, sim::Profile& p) {
    p.chip_id = in.ConsumeIntegral<uint8_t>();
    p.chip_rev = in.ConsumeIntegral<uint8_t>();
    p.misc = in.ConsumeIntegral<uint8_t>();
    p.bda_mode = in.ConsumeIntegral<uint8_t>();
    uint8_t timing = in.ConsumeIntegral<uint8_t>();
    p.retrace_stuck = timing < 16 ? (timing & 1) : -1;
    p.frame_us = timing >= 16 && timing < 32 ? 0.0 : (double)in.ConsumeIntegralInRange<uint32_t>(0, 200000);
    p.retrace_us = (double)in.ConsumeIntegralInRange<uint32_t>(0, 20000);
    // The raw BIOS answers, or none: the BIOS answers from the registers.
    if (in.ConsumeBool())
        p.monitor_group = in.ConsumeIntegral<uint8_t>();
    else
        p.monitor_group.reset();
    p.memory_code = in.ConsumeIntegral<uint8_t>();
    if (in.ConsumeBool())
        for (uint8_t& c : p.ceiling_codes.emplace()) c = in.ConsumeIntegral<uint8_t>();
    else
        p.ceiling_codes.reset();
    p.unknown_mode_ah = in.ConsumeIntegral<uint8_t>();
    p.vbe_ddc = in.ConsumeBool();
    p.ddc_al = in.ConsumeBool() ? 0x4F : in.ConsumeIntegral<uint8_t>();
    p.ddc_ah = in.ConsumeBool() ? 0x00 : in.ConsumeIntegral<uint8_t>();
    p.ddc_bl = in.ConsumeIntegral<uint8_t>();
    p.pci_bios = in.ConsumeBool();
    p.pci_bios_dx = in.ConsumeBool() ? 0x4350 : in.ConsumeIntegral<uint16_t>();
}

void fuzz_modes(FuzzedDataProvider& in, sim::Profile& p) {
    if (in.ConsumeBool()) p.modes.clear();
    int modes = in.ConsumeIntegralInRange<int>(0, 48);
    for (int i = 0; i < modes; ++i) {
        sim::ModeAnswer& m = p.modes[in.ConsumeIntegral<uint8_t>()];
        m.set_ok = in.ConsumeBool();
        m.rate_mask = in.ConsumeIntegral<uint16_t>();
        m.rates_ah = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint8_t>();
        m.default_code = in.ConsumeIntegral<uint8_t>();
        m.default_bl = in.ConsumeBool() ? 0 : in.ConsumeIntegral<uint8_t>();
        m.rate_list = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 63));
        m.frame_us = in.ConsumeBool() ? 0.0 : (double)in.ConsumeIntegralInRange<uint32_t>(1, 200000);
    }
}

void fuzz_edid(FuzzedDataProvider& in, sim::Profile& p) {
    p.edid.clear();
    int blocks = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < blocks; ++i) p.edid.push_back(block(in));
    p.edid_unreadable.clear();
    int failing = in.ConsumeIntegralInRange<int>(0, 3);
    for (int i = 0; i < failing; ++i) p.edid_unreadable.push_back(in.ConsumeIntegralInRange<uint16_t>(0, 7));
}

void fuzz_pci(FuzzedDataProvider& in, sim::Profile& p) {
    p.pci.clear();
    p.pci_bios_last_bus = in.ConsumeIntegralInRange<int>(-1, 255);
    int functions = in.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < functions; ++i) {
        sim::PciFunction f;
        f.bus = in.ConsumeIntegralInRange<uint8_t>(0, 5);
        f.device = in.ConsumeIntegralInRange<uint8_t>(0, 31);
        f.function = in.ConsumeIntegralInRange<uint8_t>(0, 7);
        std::vector<uint8_t> cfg = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 256));
        std::copy(cfg.begin(), cfg.end(), f.config.begin());
        if (in.ConsumeBool()) {  // mostly the family's vendor, so that the board is found
            f.config[0] = 0x23;
            f.config[1] = 0x10;
        }
        p.pci.push_back(f);
    }
    p.pci_bios_not_found_carry = !in.ConsumeBool();
}

// The ROM: one fill byte with fuzzed pieces, maybe the signature, maybe slashes.
void fuzz_rom(FuzzedDataProvider& in, sim::Profile& p) {
    p.rom.assign(65536, in.ConsumeBool() ? 0x00 : 0xFF);
    int pieces = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < pieces; ++i) {
        uint16_t at = in.ConsumeIntegral<uint16_t>();
        std::string text = in.ConsumeBool() ? "MERU BIOS" : "";
        text += in.ConsumeRandomLengthString(160);
        for (size_t k = 0; k < text.size(); ++k) p.rom[(at + k) & 0xFFFF] = (uint8_t)text[k];
    }
}

void fuzz_registers(FuzzedDataProvider& in, sim::Profile& p) {
    for (sim::RegFile* f : {&p.seq, &p.seq_old, &p.graphics, &p.graphics_old, &p.crtc, &p.crtc_shadow, &p.attribute,
                            &p.lutdac, &p.sequencer_pll})
        if (in.ConsumeBool()) fill(in, *f);
    for (int16_t& c : p.clock_ports) c = in.remaining_bytes() ? in.ConsumeIntegral<uint8_t>() : c;
    for (uint16_t port : {0x3C2, 0x3C3, 0x3C6, 0x3C7, 0x3C8, 0x3C9, 0x3D8, 0x3D9, 0x3DB, 0x46E8})
        if (in.remaining_bytes()) p.ports[port] = in.ConsumeIntegral<uint8_t>();
}

}  // namespace

HostileRun hostile_run(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    sim::Profile p = bases()[in.ConsumeIntegral<uint8_t>() % bases().size()];

    std::vector<std::string> args;
    uint8_t choice = in.ConsumeIntegral<uint8_t>();
    if (choice < 200) {
        std::string a = kEveryAction[choice % kActionCount];
        if (!a.empty()) args.push_back(a);
    } else {
        int words = choice - 199;
        for (int i = 0; i < words && in.remaining_bytes(); ++i) args.push_back(in.ConsumeRandomLengthString(40));
    }

    if (in.ConsumeBool()) fuzz_scalars(in, p);
    if (in.ConsumeBool()) fuzz_modes(in, p);
    if (in.ConsumeBool()) fuzz_edid(in, p);
    if (in.ConsumeBool()) fuzz_pci(in, p);
    if (in.ConsumeBool()) fuzz_rom(in, p);
    if (in.ConsumeBool()) fuzz_registers(in, p);
    // The guard registers that the discipline checks compare are always there.
    for (int i : {0x0E, 0x11})
        if (p.seq[i] < 0) p.seq[i] = 0;
    if (p.graphics[0x30] < 0) p.graphics[0x30] = 0;
    // A plain register at sequencer 0Bh (a base of plain-0b-4a.json) is a
    // board outside the family: a model of the family has its bank switch
    // there, and VCPROBE leaves the old-bank select's 00h in it.
    if (chip_has_model(find_chip_traits(p.chip_id, p.chip_rev))) p.seq_0b_plain = false;

    bool redirect = in.ConsumeBool();
    return HostileRun{p, args, redirect};
}
