// The emulated CPU as a 386 under the program's own handlers: an exception
// reaches a handler the program installed with the state before the
// faulting instruction (its memory too), or ends the run where that cannot
// be done; a handler that chains to the vector it found reaches the service;
// TF traps; the instructions a 386 does not have are #UD in the program's
// code and run in the firmware's. Expected answers from the 386 manual.
// The programs are a few hand-assembled bytes each, at 1000:0100.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.h"

namespace {

constexpr uint32_t kPsp = 0x10000;       // 1000:0000, where ComRun puts the PSP
constexpr uint32_t kFirmware = 0xF1000;  // F000:1000, a handler in the system BIOS's ROM
constexpr uint16_t kHandler = 0x180;     // the program's handler, at 1000:0180

// Flat memory, the program's block (1000:0000) handed to the CPU as plain
// memory; port reads answer 5A5Ah and writes are kept; INT 10h runs through
// the vector table.
struct HandlerMachine : pc::Pc {
    std::vector<uint8_t> memory = std::vector<uint8_t>(pc::kAddressSpace);
    std::vector<std::pair<uint16_t, uint32_t>> outs;
    unsigned ins = 0;
    bool plain = true;

    uint8_t* plain_page(uint32_t page) override {
        return plain && page >= 0x10 && page < 0x20 ? &memory[page * pc::kPageBytes] : nullptr;
    }

    uint8_t read8(uint32_t linear) override { return memory.at(linear); }
    void write8(uint32_t linear, uint8_t value) override { memory.at(linear) = value; }
    uint32_t in(uint16_t, unsigned, pc::Code) override {
        ++ins;
        return 0x5A5A;
    }
    void out(uint16_t port, uint32_t value, unsigned, pc::Code) override { outs.emplace_back(port, value); }
    pc::IntAnswer interrupt(uint8_t vector, pc::Regs&) override {
        return vector == 0x10 ? pc::IntAnswer::vector : pc::IntAnswer::refuse;
    }
    void dos_write(uint16_t, const uint8_t*, uint16_t) override {}

    uint16_t word(uint32_t linear) const { return (uint16_t)(memory.at(linear) | memory.at(linear + 1) << 8); }
};

// xor ax,ax; mov es,ax; mov word [es:4n],0180h; mov [es:4n+2],cs: the
// program's handler of vector n, 16 bytes.
std::vector<uint8_t> install(uint8_t n) {
    uint8_t lo = (uint8_t)(n * 4), hi = (uint8_t)((n * 4) >> 8), lo2 = (uint8_t)(n * 4 + 2);
    return {0x31, 0xC0, 0x8E, 0xC0, 0x26, 0xC7, 0x06, lo, hi, (uint8_t)kHandler, (uint8_t)(kHandler >> 8),
            0x26, 0x8C, 0x0E, lo2,  hi};
}

// The image: code at 100h, the handler at 180h.
std::vector<uint8_t> image(const std::vector<uint8_t>& code, const std::vector<uint8_t>& handler = {}) {
    std::vector<uint8_t> i = code;
    if (!handler.empty()) {
        i.resize(kHandler - 0x100, 0x90);
        i.insert(i.end(), handler.begin(), handler.end());
    }
    return i;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

cpu::ComResult run(HandlerMachine& m, std::vector<uint8_t> bytes) {
    cpu::ComRun r;
    r.image = std::move(bytes);
    r.instruction_budget = 100000;
    return cpu::run_com(m, r);
}

// ENTER 0,5 with BP=7 pushes BP and three words read at [BP-2], [BP-4],
// [BP-6], the fourth read at SS:FFFFh crosses the limit: #SS. Its handler
// sees SP and BP as before the ENTER, and the word ENTER pushed below the
// frame's three (at 00F8h) has its old value back. With the stack in the
// machine's own memory (no plain page), whose writes the CPU does not take
// back, the run ends instead.
TEST(CpuHandlers, AStackFaultReturnsToTheStateBeforeTheInstruction) {
    struct Case {
        const char* what;
        bool handled, plain;
        const char* ends;  // the run's end when not at the handler
    };
    const Case cases[] = {
        {"the program's #SS handler", true, true, nullptr},
        {"no handler of the program's", false, true, "CPU exception 0Ch (stack fault) at CS:IP 1000:0122"},
        {"the stack in the machine's own memory", true, false,
         "CPU exception 0Ch (stack fault) at CS:IP 1000:0122, after a port access or a write to the machine's "
         "memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandlerMachine m;
        m.plain = c.plain;
        std::vector<uint8_t> code = c.handled ? install(0x0C) : std::vector<uint8_t>(16, 0x90);
        code = code + std::vector<uint8_t>{0xC7, 0x06, 0xF8, 0x00, 0xEF, 0xBE,  // mov word [00F8h],0BEEFh
                                           0xC7, 0x06, 0x01, 0x00, 0x34, 0x12,  // mov word [0001h],1234h
                                           0xBC, 0x00, 0x01,                    // mov sp,0100h
                                           0xBD, 0x07, 0x00,                    // mov bp,0007h
                                           0xC8, 0x00, 0x00, 0x05,              // enter 0,5 (at 0122h)
                                           0xCD, 0x20};
        // mov [0200h],sp; mov [0202h],bp; int 20h
        cpu::ComResult r = run(m, image(code, {0x89, 0x26, 0x00, 0x02, 0x89, 0x2E, 0x02, 0x02, 0xCD, 0x20}));
        if (c.ends) {
            EXPECT_EQ(r.end, cpu::End::exception);
            EXPECT_NE(r.message.find(c.ends), std::string::npos) << r.message;
            continue;
        }
        ASSERT_EQ(r.end, cpu::End::exited) << r.message;
        EXPECT_EQ(m.word(kPsp + 0x200), 0x00FA);  // SP: 100h less the frame's three words
        EXPECT_EQ(m.word(kPsp + 0x202), 0x0007);  // BP
        EXPECT_EQ(m.word(kPsp + 0xF8), 0xBEEF);   // below the frame: as before the ENTER
        EXPECT_EQ(m.word(kPsp + 0xFA), 0x0122);   // IP of the ENTER, no error code below it
        EXPECT_EQ(m.word(kPsp + 0xFC), 0x1000);   // CS
    }
}

// REP OUTSW from DS:FFFBh: two words go out, the third crosses the limit
// (#GP): the handler sees CX=1 and the port had two writes. INSW to
// ES:FFFFh has read its port when its write faults, which cannot be taken
// back: the run ends as the exception.
TEST(CpuHandlers, AStringInstructionFaultsAfterItsLastWholeIteration) {
    const std::vector<uint8_t> handler = {0x89, 0x0E, 0x00, 0x02, 0xCD, 0x20};  // mov [0200h],cx; int 20h
    HandlerMachine m;
    // mov si,0FFFBh; mov dx,80h; mov cx,3; rep outsw
    cpu::ComResult r = run(m, image(install(0x0D) + std::vector<uint8_t>{0xBE, 0xFB, 0xFF, 0xBA, 0x80, 0x00, 0xB9, 0x03,
                                                                         0x00, 0xF3, 0x6F, 0xCD, 0x20},
                                    handler));
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(m.word(kPsp + 0x200), 1);
    EXPECT_EQ(m.outs.size(), 2u);
    HandlerMachine m2;
    // mov di,0FFFFh; mov dx,80h; insw (at 0116h)
    r = run(m2,
            image(install(0x0D) + std::vector<uint8_t>{0xBF, 0xFF, 0xFF, 0xBA, 0x80, 0x00, 0x6D, 0xCD, 0x20}, handler));
    EXPECT_EQ(r.end, cpu::End::exception);
    EXPECT_NE(r.message.find("CPU exception 0Dh (general protection) at CS:IP 1000:0116, after a port access"),
              std::string::npos)
        << r.message;
}

// A handler of INT 21h in front of DOS: pushf; call far [old]; retf 2. DOS
// answers the chained call at its entry in the flags the handler pushed
// (function 40h clears CF, which STC set before the INT), and the exit
// (4Ch) goes through the same handler.
TEST(CpuHandlers, AHandlerChainingToTheOldVectorReachesDos) {
    HandlerMachine m;
    const std::vector<uint8_t> code = {0x31, 0xC0,                                // xor ax,ax
                                       0x8E, 0xC0,                                // mov es,ax
                                       0x26, 0xA1, 0x84, 0x00, 0xA3, 0xF0, 0x01,  // mov ax,[es:84h]; mov [1F0h],ax
                                       0x26, 0xA1, 0x86, 0x00, 0xA3, 0xF2, 0x01,  // mov ax,[es:86h]; mov [1F2h],ax
                                       0x26, 0xC7, 0x06, 0x84, 0x00, 0x80, 0x01,  // mov word [es:84h],0180h
                                       0x26, 0x8C, 0x0E, 0x86, 0x00,              // mov [es:86h],cs
                                       0xB4, 0x40, 0xBB, 0x01, 0x00, 0x31, 0xC9,  // mov ah,40h; mov bx,1; xor cx,cx
                                       0xF9, 0xCD, 0x21,                          // stc; int 21h
                                       0x9C, 0x58, 0xA3, 0x00, 0x02,              // pushf; pop ax; mov [200h],ax
                                       0xB8, 0x07, 0x4C, 0xCD, 0x21};             // mov ax,4C07h; int 21h
    // pushf; call far [cs:1F0h]; retf 2
    cpu::ComResult r = run(m, image(code, {0x9C, 0x2E, 0xFF, 0x1E, 0xF0, 0x01, 0xCA, 0x02, 0x00}));
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(r.exit_code, 7);
    EXPECT_EQ(m.word(kPsp + 0x200) & 1, 0);  // CF as DOS answered it
    // DOS's vector as the program found it: its entry at 0070h, INT 21h; IRET.
    uint32_t entry = m.word(kPsp + 0x1F2) * 16u + m.word(kPsp + 0x1F0);
    EXPECT_EQ(m.word(kPsp + 0x1F2), 0x0070);
    EXPECT_EQ(std::vector<uint8_t>(m.memory.begin() + entry, m.memory.begin() + entry + 3),
              (std::vector<uint8_t>{0xCD, 0x21, 0xCF}));
}

// TF set by POPF: the instruction after the POPF runs, then the trap
// (interrupt 1) with the IP after it. Through the vector the run began with
// the run ends there.
TEST(CpuHandlers, TheTrapFlagTrapsAfterTheNextInstruction) {
    for (bool handled : {true, false}) {
        SCOPED_TRACE(handled ? "the program's handler" : "no handler of the program's");
        HandlerMachine m;
        std::vector<uint8_t> code = handled ? install(0x01) : std::vector<uint8_t>(16, 0x90);
        // pushf; pop ax; or ah,1; push ax; popf; nop; nop (at 0118h); int 20h
        code = code + std::vector<uint8_t>{0x9C, 0x58, 0x80, 0xCC, 0x01, 0x50, 0x9D, 0x90, 0x90, 0xCD, 0x20};
        // mov bp,sp; mov ax,[bp]; mov [0200h],ax; int 20h
        cpu::ComResult r = run(m, image(code, {0x89, 0xE5, 0x8B, 0x46, 0x00, 0xA3, 0x00, 0x02, 0xCD, 0x20}));
        if (!handled) {
            EXPECT_EQ(r.end, cpu::End::exception);
            EXPECT_NE(r.message.find("CPU exception 01h (debug) at CS:IP 1000:0118"), std::string::npos) << r.message;
            continue;
        }
        ASSERT_EQ(r.end, cpu::End::exited) << r.message;
        EXPECT_EQ(m.word(kPsp + 0x200), 0x0118);
    }
}

// A handler of the program's for #UD, and no room on the stack for the
// frame (SP=1: the word would cross SS's end): the run ends, saying why.
TEST(CpuHandlers, AnExceptionWithNoRoomForItsFrameEndsTheRun) {
    HandlerMachine m;
    // mov sp,1; ud2 (at 0113h)
    cpu::ComResult r = run(m, image(install(0x06) + std::vector<uint8_t>{0xBC, 0x01, 0x00, 0x0F, 0x0B}, {0xCD, 0x20}));
    EXPECT_EQ(r.end, cpu::End::exception);
    EXPECT_NE(r.message.find("CPU exception 06h (invalid opcode) at CS:IP 1000:0113, with no room for its frame"),
              std::string::npos)
        << r.message;
}

// The instructions of later processors: #UD in the program's own code, as
// on a 386 (386 manual: none of them is in its instruction set); in a
// handler of the firmware's (in ROM, through the vector as it stood) they
// run as the emulator runs them, so that a BIOS that reads the time stamp
// counter works as on its PC.
TEST(CpuHandlers, LaterInstructionsAreUndefinedInTheProgramsCodeAndRunInTheFirmwares) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        bool firmware_runs;  // the emulator runs it (CPUID it has no handler for: #UD there too)
    };
    const Case cases[] = {
        {"RDTSC", {0x0F, 0x31}, true},
        {"WRMSR to the time stamp counter", {0x66, 0xB9, 0x10, 0x00, 0x00, 0x00, 0x0F, 0x30}, true},
        {"BSWAP EAX", {0x66, 0x0F, 0xC8}, true},
        {"CMOVZ AX,BX", {0x0F, 0x44, 0xC3}, true},
        {"INVD", {0x0F, 0x08}, true},
        {"WBINVD", {0x0F, 0x09}, true},
        {"INVLPG [0]", {0x0F, 0x01, 0x3E, 0x00, 0x00}, true},
        {"MOV EAX,CR4", {0x0F, 0x20, 0xE0}, true},
        {"MOV CR4,EAX", {0x0F, 0x22, 0xE0}, true},
        {"CPUID", {0x0F, 0xA2}, false},
        {"CMPXCHG AX,BX", {0x0F, 0xB1, 0xD8}, false},
        {"XADD AX,BX", {0x0F, 0xC1, 0xD8}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HandlerMachine own;
        cpu::ComResult r = run(own, c.code + std::vector<uint8_t>{0xCD, 0x20});
        EXPECT_EQ(r.end, cpu::End::exception);
        // the instruction's first byte: the WRMSR after its MOV ECX
        std::string at = c.code.size() == 8 ? "1000:0106" : "1000:0100";
        EXPECT_NE(r.message.find("CPU exception 06h (invalid opcode) at CS:IP " + at), std::string::npos) << r.message;
        HandlerMachine fw;
        std::vector<uint8_t> h = c.code + std::vector<uint8_t>{0xCF};  // ...; iret
        std::copy(h.begin(), h.end(), fw.memory.begin() + kFirmware);
        fw.memory[0x41] = 0x10;  // INT 10h at F000:1000
        fw.memory[0x43] = 0xF0;
        r = run(fw, {0xCD, 0x10, 0xCD, 0x20});
        if (c.firmware_runs) {
            EXPECT_EQ(r.end, cpu::End::exited) << r.message;
        } else {
            EXPECT_EQ(r.end, cpu::End::exception) << r.message;
        }
    }
}

// The flags a 386 does not have: POPFD of AC (bit 18) and ID (bit 21)
// leaves them clear, in the program's code as in the firmware's (pushfd
// reads them back); IOPL and NT, which a 386 keeps in real mode, stay.
TEST(CpuHandlers, PopfKeepsTheFlagsOfA386) {
    HandlerMachine m;
    // push dword 00247002h; popfd; pushfd; pop dword [0200h]; int 20h
    cpu::ComResult r =
        run(m, {0x66, 0x68, 0x02, 0x70, 0x24, 0x00, 0x66, 0x9D, 0x66, 0x9C, 0x66, 0x8F, 0x06, 0x00, 0x02, 0xCD, 0x20});
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(m.word(kPsp + 0x200), 0x7002);
    EXPECT_EQ(m.word(kPsp + 0x202), 0x0000);
}

}  // namespace
