// The emulated CPU at the edges of a run: a BIOS call made late in a long
// run, and accesses that cross from one 4 KB page of plain memory into the
// next.
// The programs are a few hand-assembled bytes each.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cpu/cpu.h"

namespace {

constexpr uint32_t kPsp = 0x10000;  // 1000:0000, where ComRun puts the PSP
constexpr uint8_t kPastThePage = 0xEE;

// Memory in 4 KB pages of their own, each followed in the host's memory by
// bytes of no page (EEh): an access that ran on past a page's end would
// meet those, not the next page, as it would where a machine's pages lie
// apart. The program's block (1000:0000-1FFFFh) and the ROMs are handed to
// the CPU as plain memory. INT 10h runs through the vector table.
struct PagedMachine : pc::Pc {
    std::vector<std::array<uint8_t, 2 * pc::kPageBytes>> pages;

    PagedMachine() : pages(pc::kAddressSpace / pc::kPageBytes) {
        for (auto& p : pages) {
            p.fill(0);
            std::fill(p.begin() + pc::kPageBytes, p.end(), kPastThePage);
        }
    }
    uint8_t& at(uint32_t linear) { return pages.at(linear / pc::kPageBytes)[linear % pc::kPageBytes]; }
    uint16_t word(uint32_t linear) { return (uint16_t)(at(linear) | at(linear + 1) << 8); }
    uint32_t dword(uint32_t linear) { return word(linear) | (uint32_t)word(linear + 2) << 16; }

    uint8_t* plain_page(uint32_t page) override {
        bool block = page >= 0x10 && page < 0x20;
        return block || page >= 0xC0 ? pages.at(page).data() : nullptr;
    }
    uint8_t read8(uint32_t linear) override { return at(linear); }
    void write8(uint32_t linear, uint8_t value) override { at(linear) = value; }
    uint32_t in(uint16_t, unsigned, pc::Code) override { return 0xFFFFFFFFu; }
    void out(uint16_t, uint32_t, unsigned, pc::Code) override {}
    pc::IntAnswer interrupt(uint8_t vector, pc::Regs&) override {
        return vector == 0x10 ? pc::IntAnswer::vector : pc::IntAnswer::refuse;
    }
    void dos_write(uint16_t, const uint8_t*, uint16_t) override {}

    // INT 10h at F000:1000, running code.
    void int10_handler(const std::vector<uint8_t>& code) {
        for (size_t i = 0; i < code.size(); ++i) at(0xF1000 + (uint32_t)i) = code[i];
        at(0x40) = 0x00;
        at(0x41) = 0x10;
        at(0x42) = 0x00;
        at(0x43) = 0xF0;
    }
};

// A BIOS call's budget runs from its own INT: a call made after 5,000 of the
// program's instructions gets its whole budget of 1,000, however much of the
// run lies behind it, and one that never returns ends a budget's worth of
// instructions after its INT, not before.
TEST(CpuRunEdges, ALateBiosCallGetsItsWholeBudget) {
    struct Case {
        const char* what;
        std::vector<uint8_t> handler;
        int calls;
        cpu::End end;
    };
    const Case cases[] = {
        // mov cx,600; loop $; iret: some 600 instructions
        {"a call of 600 instructions", {0xB9, 0x58, 0x02, 0xE2, 0xFE, 0xCF}, 1, cpu::End::exited},
        {"two calls of 600 instructions", {0xB9, 0x58, 0x02, 0xE2, 0xFE, 0xCF}, 2, cpu::End::exited},
        {"a call that never returns", {0xEB, 0xFE}, 1, cpu::End::budget},  // jmp $
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PagedMachine m;
        m.int10_handler(c.handler);
        // mov cx,5000; loop $; mov ax,0003h; int 10h (once or twice); int 20h
        cpu::ComRun com;
        com.image = {0xB9, 0x88, 0x13, 0xE2, 0xFE, 0xB8, 0x03, 0x00};
        for (int i = 0; i < c.calls; ++i) com.image.insert(com.image.end(), {0xCD, 0x10});
        com.image.insert(com.image.end(), {0xCD, 0x20});
        com.instruction_budget = 100000;
        com.vector_call_budget = 1000;
        cpu::ComResult r = cpu::run_com(m, com);
        ASSERT_EQ(r.end, c.end) << r.message;
        if (c.end == cpu::End::budget) {
            EXPECT_NE(r.message.find("INT 10h AX=0003h called at CS:IP 1000:0108 did not return within 1000"),
                      std::string::npos)
                << r.message;
            // About a budget's worth after the INT (the INT's own stack
            // writes count toward it), 5,003 instructions into the run.
            EXPECT_GT(r.instructions, 5003u + 900u);
            EXPECT_LT(r.instructions, 5003u + 1100u);
        }
    }
}

// A call through the vector table is charged from its INT up to its IRET,
// which is looked at before it runs: the INT's five data accesses (the
// three words it pushes, the vector's two words) are four units past its
// own, and each NOP of the handler one. A call whose work up to its IRET
// is exactly its budget runs to its end; one unit less ends it.
TEST(CpuRunEdges, AVectoredCallAtTheEdgeOfItsBudget) {
    for (unsigned nops = 0; nops < 4; ++nops)
        for (uint64_t less : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(nops) + " NOPs, budget " + (less ? "one short" : "exact"));
            PagedMachine m;
            std::vector<uint8_t> handler(nops, 0x90);
            handler.push_back(0xCF);  // iret
            m.int10_handler(handler);
            cpu::ComRun com;
            com.image = {0xCD, 0x10, 0xCD, 0x20};  // int 10h; int 20h
            com.instruction_budget = 100000;
            com.vector_call_budget = nops + 4 - less;
            cpu::ComResult r = cpu::run_com(m, com);
            EXPECT_EQ(r.end, less ? cpu::End::budget : cpu::End::exited) << r.message;
        }
}

// Words and doublewords that straddle two 4 KB pages of plain memory (a
// word at offset 0FFFh of a page) take their bytes from both pages, as the
// 386's two bus cycles do, whether the pages were reached before or the
// crossing access is their first; an instruction whose immediate word
// straddles two pages too.
TEST(CpuRunEdges, AccessesAcrossAPageBoundaryReachBothPages) {
    for (bool reached_before : {false, true}) {
        SCOPED_TRACE(reached_before ? "pages reached before" : "the crossing access the first");
        std::vector<uint8_t> code;
        // mov al,[2000h]; mov al,[3000h]; mov al,[4000h]; mov al,[5000h]
        if (reached_before) code = {0xA0, 0x00, 0x20, 0xA0, 0x00, 0x30, 0xA0, 0x00, 0x40, 0xA0, 0x00, 0x50};
        const std::vector<uint8_t> crossing = {
            0xC7, 0x06, 0xFF, 0x2F, 0xAA, 0xBB,  // mov word [2FFFh],0BBAAh
            0xA1, 0xFF, 0x3F,                    // mov ax,[3FFFh]
            0xA3, 0x00, 0x02,                    // mov [0200h],ax
            0x66, 0xA1, 0xFD, 0x4F,              // mov eax,[4FFDh]
            0x66, 0xA3, 0x04, 0x02,              // mov [0204h],eax
        };
        code.insert(code.end(), crossing.begin(), crossing.end());
        std::vector<uint8_t> image(0x5001 - 0x100, 0x90);  // NOPs up to 0FFEh
        std::copy(code.begin(), code.end(), image.begin());
        // at 0FFEh: mov ax,1234h, its 12h at 1000h; mov [0208h],ax; int 20h
        const std::vector<uint8_t> tail = {0xB8, 0x34, 0x12, 0xA3, 0x08, 0x02, 0xCD, 0x20};
        std::copy(tail.begin(), tail.end(), image.begin() + (0x0FFE - 0x100));
        const std::vector<uint8_t> data = {0x11, 0x22};  // at 3FFFh
        std::copy(data.begin(), data.end(), image.begin() + (0x3FFF - 0x100));
        const std::vector<uint8_t> data32 = {0x33, 0x44, 0x55, 0x66};  // at 4FFDh
        std::copy(data32.begin(), data32.end(), image.begin() + (0x4FFD - 0x100));

        PagedMachine m;
        cpu::ComRun com;
        com.image = image;
        com.instruction_budget = 100000;
        cpu::ComResult r = cpu::run_com(m, com);
        ASSERT_EQ(r.end, cpu::End::exited) << r.message;
        EXPECT_EQ(m.at(kPsp + 0x2FFF), 0xAA);
        EXPECT_EQ(m.at(kPsp + 0x3000), 0xBB);
        EXPECT_EQ(m.word(kPsp + 0x200), 0x2211);
        EXPECT_EQ(m.dword(kPsp + 0x204), 0x66554433u);
        EXPECT_EQ(m.word(kPsp + 0x208), 0x1234);
    }
}

}  // namespace
