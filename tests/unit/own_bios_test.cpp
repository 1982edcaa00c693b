// vcprobe's own system BIOS on a run of stand-in memory and PCI functions:
// the low memory it lays out, its entries, the PCI BIOS's answers, the
// tick count and the block move's two allowed directions.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "linuxpc/own_bios.h"
#include "pc/bios_data.h"

namespace {

// A megabyte, a board's memory BAR at E0000000h-E0000FFFh and two PCI
// functions: a host bridge at 00:00.0 and the board at 01:01.0.
class StandRun final : public linuxpc::OwnBiosRun {
public:
    StandRun() {
        config[0x0000] = std::vector<uint8_t>(256);
        config[0x0108] = std::vector<uint8_t>(256);
        auto& board = config[0x0108];
        board[0] = 0x13, board[1] = 0x10, board[2] = 0xB8, board[3] = 0x00;  // 1013:00B8
        board[0x0B] = 0x03;                                                  // a VGA
        board[0x3C] = 0x0A;
    }
    std::vector<uint16_t> functions() override { return {0x0000, 0x0108}; }
    uint32_t config_read(uint16_t f, unsigned offset, unsigned bytes) override {
        uint32_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= (uint32_t)config.at(f).at(offset + i) << (8 * i);
        return v;
    }
    void config_write(uint16_t f, unsigned offset, unsigned bytes, uint32_t value) override {
        if (offset == 0x10) throw std::runtime_error("a BAR");  // as the run's rules end the run
        for (unsigned i = 0; i < bytes; ++i) config.at(f).at(offset + i) = (uint8_t)(value >> (8 * i));
    }
    uint8_t read8(uint32_t linear) override { return mem.at(linear); }
    void write8(uint32_t linear, uint8_t value) override { mem.at(linear) = value; }
    bool board_memory(uint64_t physical, uint64_t bytes) override {
        return physical >= kBar && physical + bytes <= kBar + bar.size();
    }
    uint8_t physical_read8(uint64_t physical) override { return bar.at(physical - kBar); }
    void physical_write8(uint64_t physical, uint8_t value) override { bar.at(physical - kBar) = value; }
    uint32_t ticks() override { return tick_count; }
    void set_ticks(uint32_t t) override { tick_count = t; }

    static constexpr uint64_t kBar = 0xE0000000;
    std::vector<uint8_t> mem = std::vector<uint8_t>(pc::kAddressSpace, 0xEE);
    std::vector<uint8_t> bar = std::vector<uint8_t>(0x1000);
    std::map<uint16_t, std::vector<uint8_t>> config;
    uint32_t tick_count = 0x00123456;
};

pc::Regs call(StandRun& run, uint8_t vector, uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0,
              uint32_t esi = 0, uint32_t edi = 0) {
    pc::Regs r{};
    r.eax() = eax, r.ebx() = ebx, r.ecx() = ecx, r.edx() = edx, r.esi = esi, r.edi = edi;
    EXPECT_TRUE(linuxpc::own_bios_call(vector, r, run));
    return r;
}

// Every vector points at its own entry, INT n and IRET; the BIOS data area holds
// the equipment word and the memory size, and nothing else.
TEST(OwnBios, LowMemoryAsTheBiosLeavesIt) {
    StandRun run;
    linuxpc::lay_out_own_bios(run);
    for (unsigned n : {0u, 0x10u, 0x15u, 0x1Au, 0xFFu}) {
        uint32_t off = run.mem[n * 4] | run.mem[n * 4 + 1] << 8, seg = run.mem[n * 4 + 2] | run.mem[n * 4 + 3] << 8;
        EXPECT_EQ(seg, 0xF000u) << n;
        EXPECT_EQ(linuxpc::own_bios_entry(seg * 16 + off), (int)n);
        EXPECT_EQ(run.mem[seg * 16 + off], 0xCD) << n;
        EXPECT_EQ(run.mem[seg * 16 + off + 1], n) << n;
        EXPECT_EQ(run.mem[seg * 16 + off + 2], 0xCF) << n;
    }
    EXPECT_EQ(linuxpc::own_bios_entry(0xFFC01), -1);  // inside an entry
    EXPECT_EQ(linuxpc::own_bios_entry(0xFFBFC), -1);  // below the first
    EXPECT_EQ(run.mem[0x410] | run.mem[0x411] << 8, 0x0020);
    EXPECT_EQ(run.mem[0x413] | run.mem[0x414] << 8, 640);
    EXPECT_EQ(run.mem[0x449], 0x00);
    EXPECT_EQ(run.mem[0x408], 0x00);  // no printer port for INT 17h to take
    EXPECT_EQ(run.mem[0x500], 0xEE);  // past the data area: not written
}

TEST(OwnBios, PciBiosAnswers) {
    StandRun run;
    pc::Regs r = call(run, 0x1A, 0xB101);
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.edx(), 0x20494350u);
    EXPECT_EQ(r.ah(), 0x00);
    EXPECT_EQ(r.al(), 0x01);
    EXPECT_EQ(r.bx(), 0x0210);
    EXPECT_EQ(r.cl(), 0x01);  // the last bus
    struct Find {
        const char* what;
        uint32_t eax, ecx, edx, esi;
        uint8_t ah;
        uint16_t bx;
    };
    const Find finds[] = {
        {"the board by its IDs", 0xB102, 0x00B8, 0x1013, 0, 0x00, 0x0108},
        {"a second one", 0xB102, 0x00B8, 0x1013, 1, 0x86, 0},
        {"no such device", 0xB102, 0x00B9, 0x1013, 0, 0x86, 0},
        {"vendor FFFFh", 0xB102, 0x00B8, 0xFFFF, 0, 0x83, 0},
        {"the VGA class", 0xB103, 0x030000, 0, 0, 0x00, 0x0108},
        {"the host bridge's class", 0xB103, 0x000000, 0, 0, 0x00, 0x0000},
        {"a class nobody has", 0xB103, 0x038000, 0, 0, 0x86, 0},
    };
    for (const Find& f : finds) {
        SCOPED_TRACE(f.what);
        pc::Regs a = call(run, 0x1A, f.eax, 0, f.ecx, f.edx, f.esi);
        EXPECT_EQ(a.ah(), f.ah);
        EXPECT_EQ(a.carry(), f.ah != 0);
        if (f.ah == 0) {
            EXPECT_EQ(a.bx(), f.bx);
        }
    }
}

TEST(OwnBios, PciBiosConfigurationAccesses) {
    StandRun run;
    EXPECT_EQ(call(run, 0x1A, 0xB108, 0x0108, 0, 0, 0, 0x3C).cl(), 0x0A);
    EXPECT_EQ(call(run, 0x1A, 0xB109, 0x0108, 0xFFFF0000, 0, 0, 0x02).ecx(), 0xFFFF00B8u);  // the high word kept
    EXPECT_EQ(call(run, 0x1A, 0xB10A, 0x0108).ecx(), 0x00B81013u);
    EXPECT_EQ(call(run, 0x1A, 0xB10A, 0x0210).ecx(), 0xFFFFFFFFu);  // no function there
    call(run, 0x1A, 0xB10B, 0x0108, 0x0B, 0, 0, 0x3C);
    EXPECT_EQ(run.config[0x0108][0x3C], 0x0B);
    call(run, 0x1A, 0xB10C, 0x0108, 0x1234, 0, 0, 0x0C);
    EXPECT_EQ(run.config[0x0108][0x0D], 0x12);
    EXPECT_EQ(call(run, 0x1A, 0xB109, 0x0108, 0, 0, 0, 0x03).ah(), 0x87);  // a word at an odd register
    EXPECT_EQ(call(run, 0x1A, 0xB10D, 0x0108, 0, 0, 0, 0x3E).ah(), 0x87);
    EXPECT_EQ(call(run, 0x1A, 0xB10A, 0x0108, 0, 0, 0, 0x100).ah(), 0x87);
    EXPECT_EQ(call(run, 0x1A, 0xB10E).ah(), 0x81);  // the interrupt routing table: not here
    pc::Regs r{};
    r.eax() = 0xB10D, r.ebx() = 0x0108, r.ecx() = 0, r.edi = 0x10;
    EXPECT_THROW(linuxpc::own_bios_call(0x1A, r, run), std::runtime_error);  // the run's rules decide
}

TEST(OwnBios, TickCount) {
    StandRun run;
    pc::Regs r = call(run, 0x1A, 0x0000);
    EXPECT_EQ(r.cx(), 0x0012);
    EXPECT_EQ(r.dx(), 0x3456);
    EXPECT_EQ(r.al(), 0x00);
    call(run, 0x1A, 0x0100, 0, 0x0001, 0x0002);
    EXPECT_EQ(run.tick_count, 0x00010002u);
    EXPECT_TRUE(call(run, 0x1A, 0x0200).carry());  // the real-time clock: not here
}

// The move's table at 2000:0000: the source descriptor at 10h, the
// destination at 18h, each base in bytes 2-4 and 7.
void descriptors(StandRun& run, uint32_t from, uint32_t to) {
    const uint32_t table = 0x20000;
    for (auto [at, base] : {std::pair<uint32_t, uint32_t>{0x10, from}, {0x18, to}}) {
        run.mem[table + at + 2] = (uint8_t)base;
        run.mem[table + at + 3] = (uint8_t)(base >> 8);
        run.mem[table + at + 4] = (uint8_t)(base >> 16);
        run.mem[table + at + 7] = (uint8_t)(base >> 24);
    }
}

TEST(OwnBios, BlockMoveBetweenConventionalMemoryAndTheBoardOnly) {
    struct Move {
        const char* what;
        uint32_t from, to;
        uint16_t words;
        uint8_t ah;
    };
    const Move moves[] = {
        {"to the board's BAR", 0x30000, 0xE0000010, 8, 0x00},
        {"from it", 0xE0000000, 0x30000, 8, 0x00},
        {"to the BAR's last word", 0x30000, 0xE0000FFE, 1, 0x00},
        {"past the BAR's end", 0x30000, 0xE0000FFE, 2, 0x03},
        {"from above 640 KB (the video window)", 0xA0000, 0xE0000000, 1, 0x03},
        {"to memory above 1 MB that is not the board's", 0x30000, 0x00100000, 1, 0x03},
        {"within conventional memory", 0x30000, 0x40000, 1, 0x03},
        {"within the board", 0xE0000000, 0xE0000100, 1, 0x03},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        StandRun run;
        for (uint32_t i = 0; i < 16; ++i) run.mem[0x30000 + i] = (uint8_t)(i + 1);
        run.bar[0] = 0xAB;
        descriptors(run, m.from, m.to);
        pc::Regs r{};
        r.eax() = 0x8700, r.ecx() = m.words, r.es = 0x2000, r.esi = 0;
        ASSERT_TRUE(linuxpc::own_bios_call(0x15, r, run));
        EXPECT_EQ(r.ah(), m.ah);
        EXPECT_EQ(r.carry(), m.ah != 0);
        if (m.ah != 0) {
            EXPECT_EQ(run.bar[0x10], 0x00);
            EXPECT_EQ(run.mem[0x40000], 0xEE);
        }
    }
    StandRun run;
    for (uint32_t i = 0; i < 16; ++i) run.mem[0x30000 + i] = (uint8_t)(i + 1);
    descriptors(run, 0x30000, 0xE0000010);
    pc::Regs r{};
    r.eax() = 0x8700, r.ecx() = 8, r.es = 0x2000;
    linuxpc::own_bios_call(0x15, r, run);
    EXPECT_EQ(run.bar[0x10], 1);
    EXPECT_EQ(run.bar[0x1F], 16);
    EXPECT_EQ(run.bar[0x20], 0);
}

TEST(OwnBios, OtherServicesAreNotThere) {
    StandRun run;
    pc::Regs r = call(run, 0x15, 0x8800);  // extended memory size
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ah(), 0x86);
    for (uint8_t v : {0x10, 0x13, 0x14, 0x16, 0x17, 0x11, 0x12}) {
        pc::Regs x{};
        EXPECT_FALSE(linuxpc::own_bios_call(v, x, run)) << (int)v;
    }
}

}  // namespace
