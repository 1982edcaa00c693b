// The emulated CPU under a machine of the test's own: DOS's start state for
// a .COM, the DOS functions it serves, and what ends a run that does not
// exit (an unserved call, an exception, the budget, a machine's refusal).
// The programs are a few hand-assembled bytes each.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cpu/cpu.h"

namespace {

// Flat memory; ports read back what was written (FFh where nothing was);
// INT 10h answers AX+1 (or runs through the vector table when asked to);
// what the program writes through DOS is kept per handle.
struct TestMachine : pc::Pc {
    std::vector<uint8_t> memory = std::vector<uint8_t>(pc::kAddressSpace);
    std::map<uint16_t, uint32_t> ports;
    std::map<uint16_t, std::string> written;
    std::vector<uint16_t> port_log;
    std::vector<pc::Code> codes;  // whose code made each port access
    bool int10_by_vector = false;
    int refuse_port = -1;
    bool plain_block = false;  // the program's block (1000:0000) and the ROMs handed to the CPU as plain memory
    uint32_t video_bios = 0;   // the video BIOS's image from C0000h
    uint32_t video_bios_bytes() override { return video_bios; }

    std::vector<uint32_t> asked;  // the pages asked for as plain memory, in order

    uint8_t* plain_page(uint32_t page) override {
        asked.push_back(page);
        bool plain = plain_block && ((page >= 0x10 && page < 0x20) || page >= 0xC0);
        return plain ? &memory[page * pc::kPageBytes] : nullptr;
    }

    uint8_t read8(uint32_t linear) override { return memory.at(linear); }
    void write8(uint32_t linear, uint8_t value) override { memory.at(linear) = value; }
    uint32_t in(uint16_t port, unsigned bytes, pc::Code code) override {
        codes.push_back(code);
        if (port == refuse_port) throw pc::Refused("port " + std::to_string(port) + " refused");
        port_log.push_back(port);
        auto it = ports.find(port);
        return it == ports.end() ? (bytes == 4 ? 0xFFFFFFFFu : bytes == 2 ? 0xFFFFu : 0xFFu) : it->second;
    }
    void out(uint16_t port, uint32_t value, unsigned, pc::Code code) override {
        codes.push_back(code);
        port_log.push_back(port);
        ports[port] = value;
    }
    pc::IntAnswer interrupt(uint8_t vector, pc::Regs& r) override {
        if (vector != 0x10) return pc::IntAnswer::refuse;
        if (int10_by_vector) return pc::IntAnswer::vector;
        r.eax() += 1;
        return pc::IntAnswer::done;
    }
    // AX at the INT and at the return of each vectored call.
    std::vector<std::pair<uint16_t, uint16_t>> returned;
    void interrupt_returned(uint8_t, const pc::Regs& before, const pc::Regs& after) override {
        returned.emplace_back(before.ax(), after.ax());
    }
    void dos_write(uint16_t handle, const uint8_t* bytes, uint16_t len) override {
        written[handle].append(reinterpret_cast<const char*>(bytes), len);
    }
};

cpu::ComResult run(TestMachine& m, std::vector<uint8_t> image, std::vector<std::string> args = {},
                   uint64_t budget = 100000) {
    cpu::ComRun r;
    r.image = std::move(image);
    r.args = std::move(args);
    r.instruction_budget = budget;
    return cpu::run_com(m, r);
}

constexpr uint32_t kPsp = 0x10000;  // 1000:0000, where ComRun puts the PSP

TEST(CpuStart, PspHoldsInt20TopOfMemoryAndTheTailAsDosBuildsIt) {
    TestMachine m;
    cpu::ComResult r = run(m, {0xB8, 0x00, 0x4C, 0xCD, 0x21}, {"-f", "x"});
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(m.memory[kPsp + 0], 0xCD);
    EXPECT_EQ(m.memory[kPsp + 1], 0x20);
    EXPECT_EQ(m.memory[kPsp + 2] | m.memory[kPsp + 3] << 8, 0xA000);
    std::string tail(reinterpret_cast<const char*>(&m.memory[kPsp + 0x81]), m.memory[kPsp + 0x80]);
    EXPECT_EQ(tail, " -f x");
    EXPECT_EQ(m.memory[kPsp + 0x81 + tail.size()], '\r');
    EXPECT_EQ(m.memory[kPsp + 0x100], 0xB8);  // the image at 100h
}

TEST(CpuStart, TailKeepsAt126Characters) {
    TestMachine m;
    run(m, {0xCD, 0x20}, {std::string(200, 'a')});
    EXPECT_EQ(m.memory[kPsp + 0x80], 126);
    EXPECT_EQ(m.memory[kPsp + 0x81 + 126], '\r');
}

// The program stores CS, DS, ES, SS and SP at 0200h (mov [0200h],cs ...,
// then mov [0208h],sp), and exits.
TEST(CpuStart, SegmentsAreThePspAndSpIsFffe) {
    TestMachine m;
    cpu::ComResult r = run(m, {0x8C, 0x0E, 0x00, 0x02, 0x8C, 0x1E, 0x02, 0x02, 0x8C, 0x06, 0x04,
                               0x02, 0x8C, 0x16, 0x06, 0x02, 0x89, 0x26, 0x08, 0x02, 0xCD, 0x20});
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    for (uint32_t at : {0x200u, 0x202u, 0x204u, 0x206u})
        EXPECT_EQ(m.memory[kPsp + at] | m.memory[kPsp + at + 1] << 8, 0x1000) << at;
    EXPECT_EQ(m.memory[kPsp + 0x208] | m.memory[kPsp + 0x209] << 8, 0xFFFE);
}

// The block is cleared as DOS hands it over, whatever was in memory: the
// bytes past the image and the tail read 0, in plain memory or not.
TEST(CpuStart, TheBlockIsClearedWhateverMemoryHeld) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain memory" : "the machine's memory");
        TestMachine m;
        m.plain_block = plain;
        std::fill(m.memory.begin() + kPsp, m.memory.begin() + kPsp + 0x10000, 0xFF);
        cpu::ComResult r = run(m, {0xCD, 0x20}, {"-f"});
        ASSERT_EQ(r.end, cpu::End::exited) << r.message;
        EXPECT_EQ(m.memory[kPsp + 0x80], 3);  // " -f", then CR
        EXPECT_EQ(m.memory[kPsp + 0x84], '\r');
        for (uint32_t at : {0x04u, 0x85u, 0xFFu, 0x102u, 0x1FFFu, 0xFFFFu}) EXPECT_EQ(m.memory[kPsp + at], 0) << at;
    }
}

// A RET at the top level pops the zero word DOS pushed and reaches the INT
// 20h at PSP:0000: exit code 0.
TEST(CpuStart, RetFromTheTopLevelEndsThroughInt20) {
    TestMachine m;
    cpu::ComResult r = run(m, {0xC3});
    EXPECT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(r.exit_code, 0);
}

TEST(CpuDos, Function4CEndsWithAlAsTheExitCode) {
    TestMachine m;
    cpu::ComResult r = run(m, {0xB8, 0x2A, 0x4C, 0xCD, 0x21});
    EXPECT_EQ(r.end, cpu::End::exited);
    EXPECT_EQ(r.exit_code, 0x2A);
}

// mov ah,40h; mov bx,HANDLE; mov cx,4; mov dx,0112h; int 21h; int 20h;
// then "Hi\r\n" at 0112h.
std::vector<uint8_t> write_to(uint8_t handle) {
    std::vector<uint8_t> code = {0xB4, 0x40, 0xBB, handle, 0x00, 0xB9, 0x04, 0x00, 0xBA, 0x12, 0x01,
                                 0xCD, 0x21, 0xCD, 0x20,   0x90, 0x90, 0x90, 'H',  'i',  '\r', '\n'};
    return code;
}

TEST(CpuDos, Function40WritesToHandlesOneAndTwo) {
    for (uint8_t handle : {1, 2}) {
        SCOPED_TRACE(handle);
        TestMachine m;
        cpu::ComResult r = run(m, write_to(handle));
        EXPECT_EQ(r.end, cpu::End::exited) << r.message;
        EXPECT_EQ(m.written[handle], "Hi\r\n");
    }
}

// Only standard output and standard error are served; the rest end the run.
TEST(CpuDos, Function40RefusesOtherHandles) {
    for (uint8_t handle : {0, 3, 4}) {
        SCOPED_TRACE(handle);
        TestMachine m;
        cpu::ComResult r = run(m, write_to(handle));
        EXPECT_EQ(r.end, cpu::End::fault);
        EXPECT_NE(r.message.find("INT 21h AH=40h on handle " + std::to_string(handle) + ", not served"),
                  std::string::npos)
            << r.message;
        EXPECT_TRUE(m.written.empty());
    }
}

// stc; mov ah,40h; mov bx,1; mov cx,4; mov dx,0118h; int 21h; mov [0200h],ax;
// pushf; pop ax; mov [0202h],ax; int 20h; then "Hi\r\n" at 0118h.
TEST(CpuDos, Function40AnswersTheCountWithCarryClear) {
    TestMachine m;
    cpu::ComResult r = run(m, {0xF9, 0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x04, 0x00, 0xBA, 0x18, 0x01, 0xCD, 0x21,
                               0xA3, 0x00, 0x02, 0x9C, 0x58, 0xA3, 0x02, 0x02, 0xCD, 0x20, 'H',  'i',  '\r', '\n'});
    EXPECT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(m.written[1], "Hi\r\n");
    EXPECT_EQ(m.memory[kPsp + 0x200] | m.memory[kPsp + 0x201] << 8, 4);  // AX: the bytes written
    EXPECT_EQ(m.memory[kPsp + 0x202] & 0x01, 0);                         // carry clear
}

// mov byte [0FFFEh],'A'; mov byte [0FFFFh],'B'; mov ah,40h; mov bx,1;
// mov cx,4; mov dx,0FFFEh; int 21h; int 20h: the last two bytes come from
// DS:0000, the PSP's INT 20h, not from the next segment.
TEST(CpuDos, Function40BufferWrapsInItsSegment) {
    TestMachine m;
    cpu::ComResult r = run(m, {0xC6, 0x06, 0xFE, 0xFF, 0x41, 0xC6, 0x06, 0xFF, 0xFF, 0x42, 0xB4, 0x40, 0xBB,
                               0x01, 0x00, 0xB9, 0x04, 0x00, 0xBA, 0xFE, 0xFF, 0xCD, 0x21, 0xCD, 0x20});
    EXPECT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(m.written[1], std::string("AB\xCD\x20"));
}

// mov ah,09h; mov dx,0107h; int 21h; int 20h; "OK$" at 0107h.
TEST(CpuDos, Function09WritesUpToTheDollar) {
    TestMachine m;
    cpu::ComResult r = run(m, {0xB4, 0x09, 0xBA, 0x09, 0x01, 0xCD, 0x21, 0xCD, 0x20, 'O', 'K', '$', 'x'});
    EXPECT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(m.written[1], "OK");
}

// Whatever the PC does not serve ends the run with a message naming it and
// the CS:IP of the instruction.
TEST(CpuStops, UnservedCallsAndExceptionsNameThemselvesAndCsIp) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        cpu::End end;
        std::string message;
    };
    using cpu::End;
    const Case cases[] = {
        {"DOS version", {0xB4, 0x30, 0xCD, 0x21}, End::fault, "INT 21h AH=30h, not served, at CS:IP 1000:0102"},
        {"a write to a file handle", write_to(5), End::fault,
         "INT 21h AH=40h on handle 5, not served, at CS:IP 1000:010B"},
        {"the keyboard BIOS",
         {0x90, 0xB4, 0x00, 0xCD, 0x16},
         End::fault,
         "INT 16h AX=0000h, not served, at CS:IP 1000:0103"},
        {"a divide by zero",
         {0x31, 0xC9, 0xF7, 0xF1},
         End::exception,
         "CPU exception 00h (divide error) at CS:IP 1000:0102"},
        // 386 manual: with CR0.EM set (no coprocessor) an ESC opcode is #NM
        {"an x87 instruction",
         {0x90, 0xD9, 0xE8},
         End::exception,
         "CPU exception 07h (no coprocessor) at CS:IP 1000:0101"},
        {"a halt", {0xF4}, End::fault, "the CPU halted at CS:IP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        cpu::ComResult r = run(m, c.code);
        EXPECT_EQ(r.end, c.end);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

TEST(CpuStops, EndlessLoopEndsAtTheBudget) {
    TestMachine m;
    cpu::ComResult r = run(m, {0xEB, 0xFE}, {}, 5000);
    EXPECT_EQ(r.end, cpu::End::budget);
    EXPECT_EQ(r.instructions, 5000u);
    EXPECT_NE(r.message.find("1000:0100"), std::string::npos) << r.message;
    // A loop that keeps setting the time stamp counter to 0 (mov ecx,10h;
    // xor eax,eax; xor edx,edx; wrmsr; jmp back) cannot set the count back.
    // WRMSR runs in the firmware's code (a handler in ROM reached through
    // the vector as it stood); in the program's a 386 has none (#UD).
    const std::vector<uint8_t> loop = {0x66, 0xB9, 0x10, 0x00, 0x00, 0x00, 0x66, 0x31,
                                       0xC0, 0x66, 0x31, 0xD2, 0x0F, 0x30, 0xEB, 0xF0};
    std::copy(loop.begin(), loop.end(), m.memory.begin() + 0xF1000);
    m.memory[0x41] = 0x10;  // INT 10h at F000:1000
    m.memory[0x43] = 0xF0;
    m.int10_by_vector = true;
    cpu::ComResult tsc = run(m, {0xCD, 0x10, 0xCD, 0x20}, {}, 5000);
    EXPECT_EQ(tsc.end, cpu::End::budget) << tsc.message;
    EXPECT_EQ(tsc.work, 5000u);  // the INT's frame is work of its own
    EXPECT_LE(tsc.instructions, 5000u);
    cpu::ComResult own = run(m, loop, {}, 5000);
    EXPECT_EQ(own.end, cpu::End::exception);
    EXPECT_NE(own.message.find("CPU exception 06h (invalid opcode) at CS:IP 1000:010C"), std::string::npos)
        << own.message;
}

// in al,dx at 3DAh, refused by the machine: the run ends before the access
// is made, naming the port and where the program stood.
TEST(CpuStops, RefusedPortEndsTheRunBeforeTheAccess) {
    TestMachine m;
    m.refuse_port = 0x3DA;
    cpu::ComResult r = run(m, {0xBA, 0xDA, 0x03, 0xEC, 0xCD, 0x20});
    EXPECT_EQ(r.end, cpu::End::refused);
    EXPECT_NE(r.message.find("port 986 refused at CS:IP 1000:0103"), std::string::npos) << r.message;
    EXPECT_TRUE(m.port_log.empty());
}

// Port accesses keep their width: in eax,dx at CFCh is one 32-bit access.
TEST(CpuPorts, WideAccessesArriveWhole) {
    TestMachine m;
    m.ports[0xCFC] = 0x12345678;
    // mov dx,0CFCh; in eax,dx; mov [0200h],eax; int 20h
    cpu::ComResult r = run(m, {0xBA, 0xFC, 0x0C, 0x66, 0xED, 0x66, 0xA3, 0x00, 0x02, 0xCD, 0x20});
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(m.port_log, std::vector<uint16_t>{0xCFC});
    EXPECT_EQ(m.memory[kPsp + 0x200] | m.memory[kPsp + 0x203] << 24, 0x12000078);
}

// A port number is no address: ports in the pages of memory below the
// program's block, in every width and direction, ask the machine for no
// page of memory (the loader asks for the block's pages, 10h to 1Fh).
TEST(CpuPorts, APortAsksForNoPageOfMemory) {
    TestMachine m;
    // mov dx,5000h; in al,dx; mov dx,9FFEh; out dx,ax; mov dx,0E0F0h;
    // in eax,dx; out dx,eax; int 20h
    cpu::ComResult r =
        run(m, {0xBA, 0x00, 0x50, 0xEC, 0xBA, 0xFE, 0x9F, 0xEF, 0xBA, 0xF0, 0xE0, 0x66, 0xED, 0x66, 0xEF, 0xCD, 0x20});
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_EQ(m.port_log, (std::vector<uint16_t>{0x5000, 0x9FFE, 0xE0F0, 0xE0F0}));
    // The program's block and the first page (the vector table and DOS's
    // entries, which the loader writes); as addresses the ports would be
    // pages 5, 9 and 0Eh.
    for (uint32_t page : m.asked) EXPECT_TRUE(page == 0 || (page >= 0x10 && page < 0x20)) << "page " << page;
}

// An interrupt the machine answers returns with its registers; one it runs
// through the vector table executes the handler there and comes back.
TEST(CpuInterrupts, AnsweredAndVectoredCallsReturnToTheProgram) {
    for (bool by_vector : {false, true}) {
        SCOPED_TRACE(by_vector ? "through the vector" : "answered");
        TestMachine m;
        m.int10_by_vector = by_vector;
        // The handler at F000:1000: mov ax,7777h; iret.
        const uint32_t handler = 0xF1000;
        std::vector<uint8_t> h = {0xB8, 0x77, 0x77, 0xCF};
        for (size_t i = 0; i < h.size(); ++i) m.memory[handler + i] = h[i];
        m.memory[0x40] = 0x00;
        m.memory[0x41] = 0x10;
        m.memory[0x42] = 0x00;
        m.memory[0x43] = 0xF0;
        // mov ax,1233h; int 10h; mov [0200h],ax; int 20h
        cpu::ComResult r = run(m, {0xB8, 0x33, 0x12, 0xCD, 0x10, 0xA3, 0x00, 0x02, 0xCD, 0x20});
        ASSERT_EQ(r.end, cpu::End::exited) << r.message;
        EXPECT_EQ(m.memory[kPsp + 0x200] | m.memory[kPsp + 0x201] << 8, by_vector ? 0x7777 : 0x1234);
        // The machine hears of the vectored call's return, with the
        // registers at the INT and at the IRET (its trace line).
        using Ax = std::vector<std::pair<uint16_t, uint16_t>>;
        EXPECT_EQ(m.returned, (by_vector ? Ax{{0x1233, 0x7777}} : Ax{}));
    }
}

// A vectored call that never returns ends the run at its own budget,
// naming the call and where it was made.
TEST(CpuInterrupts, VectoredCallPastItsBudgetNamesTheCall) {
    TestMachine m;
    m.int10_by_vector = true;
    m.memory[0xF1000] = 0xEB;  // jmp $
    m.memory[0xF1001] = 0xFE;
    m.memory[0x41] = 0x10;
    m.memory[0x43] = 0xF0;
    cpu::ComRun com;
    com.image = {0xB8, 0x03, 0x00, 0xCD, 0x10, 0xCD, 0x20};
    com.instruction_budget = 100000;
    com.vector_call_budget = 1000;
    cpu::ComResult r = cpu::run_com(m, com);
    EXPECT_EQ(r.end, cpu::End::budget);
    EXPECT_NE(r.message.find("INT 10h AX=0003h called at CS:IP 1000:0103 did not return within 1000 instructions"),
              std::string::npos)
        << r.message;
    EXPECT_LT(r.instructions, 1100u);
}

// Whose code makes a port access: the handler in ROM reached through the
// vector as it stood at the start is the firmware's, the video BIOS's in
// its image's pages (32 KB from C0000h here) and the system BIOS's in any
// other ROM page, the next option ROM's among them; the program's own
// code, a vector it changed (even to other ROM code) and a ROM page it
// wrote are the program's.
TEST(CpuInterrupts, TheFirmwaresCodeIsToldFromTheProgramsOwn) {
    using pc::Code;
    constexpr Code F = Code::system_bios;  // stands for the handler's kind in the table
    struct Case {
        const char* what;
        std::vector<uint8_t> before;  // run before mov dx,3DAh; int 10h; int 20h, with ES = the handler's segment
        std::vector<Code> codes;
    };
    const Case cases[] = {
        {"the vector as it was", {}, {F, F}},
        // in al,dx of its own first
        {"the program's own access", {0xBA, 0xDA, 0x03, 0xEC}, {Code::program, F, F}},
        // push es; xor ax,ax; mov es,ax; mov word [es:40h],1001h; pop es: the NOP at 1001h first
        {"a vector the program changed",
         {0x06, 0x31, 0xC0, 0x8E, 0xC0, 0x26, 0xC7, 0x06, 0x40, 0x00, 0x01, 0x10, 0x07},
         {Code::program}},
        // mov al,[es:1010h]; mov byte [es:1010h],0: the handler's page read, then written
        {"a ROM page the program wrote",
         {0x26, 0xA0, 0x10, 0x10, 0x26, 0xC6, 0x06, 0x10, 0x10, 0x00},
         {Code::program, Code::program}},
    };
    struct Handler {
        const char* where;
        uint16_t segment;
        Code kind;
    };
    const Handler handlers[] = {
        {"the system BIOS", 0xF000, Code::system_bios},
        {"the video BIOS", 0xC000, Code::video_bios},
        {"the ROM after the video BIOS", 0xC700, Code::system_bios},  // its first byte past 32 KB
        {"the video BIOS's last page", 0xC6F0, Code::video_bios},
    };
    for (const Handler& h : handlers)
        for (bool plain : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + " in " + h.where + (plain ? ", in plain memory" : ""));
                TestMachine m;
                m.plain_block = plain;
                m.int10_by_vector = true;
                m.video_bios = 0x8000;
                uint32_t at = h.segment * 16u + 0x1000;
                const std::vector<uint8_t> code_at = {0xEC, 0x90, 0xEC, 0xCF};  // in al,dx, NOP; in al,dx; iret
                std::copy(code_at.begin(), code_at.end(), m.memory.begin() + at);
                m.memory[0x40] = 0x00;  // INT 10h at segment:1000
                m.memory[0x41] = 0x10;
                m.memory[0x42] = (uint8_t)h.segment;
                m.memory[0x43] = (uint8_t)(h.segment >> 8);
                // mov ax,segment; mov es,ax
                std::vector<uint8_t> code = {0xB8, (uint8_t)h.segment, (uint8_t)(h.segment >> 8), 0x8E, 0xC0};
                code.insert(code.end(), c.before.begin(), c.before.end());
                for (uint8_t b : {0xBA, 0xDA, 0x03, 0xCD, 0x10, 0xCD, 0x20}) code.push_back(b);
                cpu::ComResult r = run(m, code);
                ASSERT_EQ(r.end, cpu::End::exited) << r.message;
                std::vector<Code> want = c.codes;
                for (Code& k : want)
                    if (k == F) k = h.kind;
                EXPECT_EQ(m.codes, want);
            }
}

TEST(CpuInterrupts, CallVectorRunsOneHandlerToItsReturn) {
    TestMachine m;
    m.int10_by_vector = true;
    std::vector<uint8_t> h = {0xB8, 0x77, 0x77, 0xCF};  // mov ax,7777h; iret
    for (size_t i = 0; i < h.size(); ++i) m.memory[0xF1000 + i] = h[i];
    m.memory[0x41] = 0x10;
    m.memory[0x43] = 0xF0;
    pc::Regs r{};
    r.eax() = 0x0003;
    std::string message;
    EXPECT_TRUE(cpu::call_vector(m, 0x10, r, 1000, message)) << message;
    EXPECT_EQ(r.ax(), 0x7777u);
    m.memory[0xF1000] = 0xEB;  // jmp $: never returns
    m.memory[0xF1001] = 0xFE;
    EXPECT_FALSE(cpu::call_vector(m, 0x10, r, 1000, message));
    EXPECT_FALSE(message.empty());
}

// What a 386 faults on, where the emulator would divide on the host (and
// trap it) or overrun its decoder: each ends the run as the program's own
// exception, with CS:IP, and never reaches the host.
TEST(CpuStops, HostileInstructionsEndAsTheirException) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        std::string message;
    };
    std::vector<uint8_t> prefixes_15(15, 0xF0), prefixes_1000(1000, 0xF2);
    prefixes_15.insert(prefixes_15.end(), {0x90, 0xCD, 0x20});
    prefixes_1000.insert(prefixes_1000.end(), {0x90, 0xCD, 0x20});
    const Case cases[] = {
        // mov al,5; aam 0
        {"AAM with a base of 0",
         {0xB0, 0x05, 0xD4, 0x00, 0xCD, 0x20},
         "CPU exception 00h (divide error) at CS:IP 1000:0102"},
        // mov dx,8000h; xor ax,ax; mov bx,-1; idiv bx
        {"16-bit IDIV of 80000000h by -1 in a register",
         {0xBA, 0x00, 0x80, 0x31, 0xC0, 0xBB, 0xFF, 0xFF, 0xF7, 0xFB, 0xCD, 0x20},
         "CPU exception 00h (divide error) at CS:IP 1000:0108"},
        // mov edx,80000000h; xor eax,eax; mov ebx,-1; idiv ebx
        {"32-bit IDIV of 8000000000000000h by -1 in a register",
         {0x66, 0xBA, 0x00, 0x00, 0x00, 0x80, 0x66, 0x31, 0xC0, 0x66,
          0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0xF7, 0xFB, 0xCD, 0x20},
         "CPU exception 00h (divide error) at CS:IP 1000:010F"},
        // mov word [200h],-1; mov dx,8000h; xor ax,ax; idiv word [200h]
        {"16-bit IDIV by -1 in memory",
         {0xC7, 0x06, 0x00, 0x02, 0xFF, 0xFF, 0xBA, 0x00, 0x80, 0x31, 0xC0, 0xF7, 0x3E, 0x00, 0x02, 0xCD, 0x20},
         "CPU exception 00h (divide error) at CS:IP 1000:010B"},
        // mov dword [200h],-1; mov edx,80000000h; xor eax,eax; idiv dword [200h]
        {"32-bit IDIV by -1 in memory",
         {0x66, 0xC7, 0x06, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x66, 0xBA, 0x00, 0x00,
          0x00, 0x80, 0x66, 0x31, 0xC0, 0x66, 0xF7, 0x3E, 0x00, 0x02, 0xCD, 0x20},
         "CPU exception 00h (divide error) at CS:IP 1000:0112"},
        // mov si,0FFFEh; mov word [si],-1; mov word [0],-1; mov edx,80000000h;
        // xor eax,eax; idiv dword [si]: a divisor of -1 that runs past the
        // segment's end, read in pieces (#GP on a 386, and never the
        // host's division)
        {"32-bit IDIV by a -1 across the segment's end",
         {0xBE, 0xFE, 0xFF, 0xC7, 0x04, 0xFF, 0xFF, 0xC7, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0x66,
          0xBA, 0x00, 0x00, 0x00, 0x80, 0x66, 0x31, 0xC0, 0x66, 0xF7, 0x3C, 0xCD, 0x20},
         "CPU exception 0Dh (general protection) at CS:IP 1000:0116"},
        {"15 LOCK prefixes and a NOP: 16 bytes", prefixes_15,
         "CPU exception 0Dh (general protection) at CS:IP 1000:0100"},
        {"1000 REPNE prefixes", prefixes_1000, "CPU exception 0Dh (general protection) at CS:IP 1000:0100"},
        // jmp near 10106h with a 32-bit operand: past the 64 KB segment, the
        // offset named in full
        {"a jump past the segment's limit",
         {0x66, 0xE9, 0x00, 0x00, 0x01, 0x00},
         "CPU exception 0Dh (general protection) at CS:IP 1000:00010106"},
    };
    for (bool plain : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? ", in plain memory" : ""));
            TestMachine m;
            m.plain_block = plain;
            cpu::ComResult r = run(m, c.code);
            EXPECT_EQ(r.end, cpu::End::exception);
            EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        }
}

// An instruction that runs over the end of its 64 KB segment is a #GP,
// also where its bytes lie in plain memory: a jump to FFF0h and NOPs up to
// FFFBh, where a 6-byte mov eax,12345678h would end past FFFFh.
TEST(CpuStops, AnInstructionAcrossTheSegmentsEndFaults) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain memory" : "the machine's memory");
        std::vector<uint8_t> image(cpu::kComMaxBytes, 0x90);
        const std::vector<uint8_t> jump = {0xE9, 0xED, 0xFE};             // jmp near FFF0h
        const std::vector<uint8_t> mov = {0x66, 0xB8, 0x78, 0x56, 0x34};  // its last byte, 12h, past FFFFh
        std::copy(jump.begin(), jump.end(), image.begin());
        std::copy(mov.begin(), mov.end(), image.end() - 5);
        TestMachine m;
        m.plain_block = plain;
        cpu::ComResult r = run(m, image);
        EXPECT_EQ(r.end, cpu::End::exception);
        EXPECT_NE(r.message.find("CPU exception 0Dh (general protection) at CS:IP 1000:FFFB"), std::string::npos)
            << r.message;
    }
}

// The same instructions where a 386 does not fault run as they should.
TEST(CpuStops, TheirHarmlessFormsRun) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        uint16_t ax;  // stored at 200h
    };
    const Case cases[] = {
        // mov dx,0; mov ax,10; mov bx,-1; idiv bx: -10
        {"IDIV by -1 of another dividend",
         {0xBA, 0x00, 0x00, 0xB8, 0x0A, 0x00, 0xBB, 0xFF, 0xFF, 0xF7, 0xFB, 0xA3, 0x00, 0x02, 0xCD, 0x20},
         0xFFF6},
        // mov word [202h],-1; mov dx,-1; mov ax,-8; idiv word [202h]: 8
        {"IDIV by -1 in memory of another dividend",
         {0xC7, 0x06, 0x02, 0x02, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB8, 0xF8,
          0xFF, 0xF7, 0x3E, 0x02, 0x02, 0xA3, 0x00, 0x02, 0xCD, 0x20},
         0x0008},
        // mov ax,63; aam 10: AH=6, AL=3
        {"AAM with a base", {0xB8, 0x3F, 0x00, 0xD4, 0x0A, 0xA3, 0x00, 0x02, 0xCD, 0x20}, 0x0603},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        cpu::ComResult r = run(m, c.code);
        ASSERT_EQ(r.end, cpu::End::exited) << r.message;
        EXPECT_EQ(m.memory[kPsp + 0x200] | m.memory[kPsp + 0x201] << 8, c.ax);
    }
    std::vector<uint8_t> prefixes_14(14, 0x26);  // ES: and a NOP: 15 bytes, the most there may be
    prefixes_14.insert(prefixes_14.end(), {0x90, 0xCD, 0x20});
    TestMachine m;
    EXPECT_EQ(run(m, prefixes_14).end, cpu::End::exited);
}

// Every iteration of a string instruction is charged to the budget, so a
// loop around REP STOSB with CX=FFFFh ends within its budget's worth of
// iterations, not of instructions.
TEST(CpuBudget, EveryStringIterationCounts) {
    TestMachine m;
    // mov cx,1000; mov di,1000h; rep stosb; int 20h
    cpu::ComResult once = run(m, {0xB9, 0xE8, 0x03, 0xBF, 0x00, 0x10, 0xF3, 0xAA, 0xCD, 0x20});
    ASSERT_EQ(once.end, cpu::End::exited) << once.message;
    EXPECT_EQ(once.work, once.instructions + 1000);
    // mov ax,2000h; mov es,ax; then mov cx,-1; xor di,di; rep stosb; jmp back
    cpu::ComResult loop =
        run(m, {0xB8, 0x00, 0x20, 0x8E, 0xC0, 0xB9, 0xFF, 0xFF, 0x31, 0xFF, 0xF3, 0xAA, 0xEB, 0xF7}, {}, 1000000);
    EXPECT_EQ(loop.end, cpu::End::budget);
    EXPECT_LT(loop.instructions, 1000u);
    EXPECT_LT(loop.work, 1000000u + 4096u);
}

// An instruction's accesses past the one its unit covers are charged: PUSHA
// and POPA make seven or eight each, ENTER with nesting level 31 sixty-odd.
TEST(CpuBudget, AnInstructionsManyAccessesCount) {
    TestMachine m;
    cpu::ComResult r = run(m, {0x60, 0x61, 0xCD, 0x20});  // pusha; popa; int 20h
    ASSERT_EQ(r.end, cpu::End::exited) << r.message;
    EXPECT_GE(r.work, r.instructions + 10);
    // enter 0,31; leave; jmp back: a loop that costs far more than its
    // instructions
    cpu::ComResult enter = run(m, {0xC8, 0x00, 0x00, 0x1F, 0xC9, 0xEB, 0xF9}, {}, 100000);
    EXPECT_EQ(enter.end, cpu::End::budget);
    EXPECT_LT(enter.instructions, 100000u / 20);
}

// A count past 4 G under a 32-bit address size runs in pieces that the
// budget looks at between; the fault a 386 raises at the segment's end
// still comes.
TEST(CpuBudget, A32BitCountRunsInPieces) {
    // mov ecx,FFFFFFF0h; mov edi,1000h; a32 rep stosb
    const std::vector<uint8_t> code = {0x66, 0xB9, 0xF0, 0xFF, 0xFF, 0xFF, 0x66, 0xBF, 0x00,
                                       0x10, 0x00, 0x00, 0x67, 0xF3, 0xAA, 0xCD, 0x20};
    TestMachine m;
    cpu::ComResult small = run(m, code, {}, 20000);
    EXPECT_EQ(small.end, cpu::End::budget) << small.message;
    EXPECT_LT(small.work, 20000u + 4096u);
    TestMachine m2;
    cpu::ComResult whole = run(m2, code, {}, 10000000);
    EXPECT_EQ(whole.end, cpu::End::exception) << whole.message;
    EXPECT_NE(whole.message.find("0Dh (general protection)"), std::string::npos) << whole.message;
}

// A string instruction in pieces ends exactly as one in a single run would:
// the count, the pointers and ZF after REPE CMPSB and REPNE SCASB, whichever
// iteration ends it (the last of a piece, the first of the next, none).
TEST(CpuBudget, PiecesEndAsOneInstructionWould) {
    struct Case {
        const char* what;
        bool scas;
        int stop_at;  // the iteration that ends it, from 0; -1: none
    };
    const Case cases[] = {
        {"CMPSB, a difference at 5000", false, 5000}, {"CMPSB, at the end of a piece", false, 4095},
        {"CMPSB, at the start of one", false, 4096},  {"CMPSB, none", false, -1},
        {"SCASB, the byte at 4095", true, 4095},      {"SCASB, not there", true, -1},
    };
    constexpr uint32_t kCount = 10000, kSi = 0x1000, kDi = 0x4000;
    constexpr uint32_t kData = 0x20000;  // 2000:0000, outside the program's block
    for (bool plain : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plain ? ", in plain memory" : ""));
            TestMachine m;
            m.plain_block = plain;
            if (c.stop_at >= 0) m.memory[kData + (c.scas ? kDi : kSi) + (uint32_t)c.stop_at] = 0x55;
            // mov ax,2000h; mov ds,ax; mov es,ax; mov ecx,10000; mov esi,1000h;
            // mov edi,4000h; mov al,55h; a32 repe cmpsb or a32 repne scasb;
            // pushf; pop ax; mov [208h],ax; mov [200h],ecx; mov [204h],esi;
            // mov [20Ch],edi; int 20h
            std::vector<uint8_t> code = {0xB8,
                                         0x00,
                                         0x20,
                                         0x8E,
                                         0xD8,
                                         0x8E,
                                         0xC0,
                                         0x66,
                                         0xB9,
                                         0x10,
                                         0x27,
                                         0x00,
                                         0x00,
                                         0x66,
                                         0xBE,
                                         0x00,
                                         0x10,
                                         0x00,
                                         0x00,
                                         0x66,
                                         0xBF,
                                         0x00,
                                         0x40,
                                         0x00,
                                         0x00,
                                         0xB0,
                                         0x55,
                                         0x67,
                                         c.scas ? (uint8_t)0xF2 : (uint8_t)0xF3,
                                         c.scas ? (uint8_t)0xAE : (uint8_t)0xA6,
                                         0x9C,
                                         0x58,
                                         0xA3,
                                         0x08,
                                         0x02,
                                         0x66,
                                         0x89,
                                         0x0E,
                                         0x00,
                                         0x02,
                                         0x66,
                                         0x89,
                                         0x36,
                                         0x04,
                                         0x02,
                                         0x66,
                                         0x89,
                                         0x3E,
                                         0x0C,
                                         0x02,
                                         0xCD,
                                         0x20};
            cpu::ComResult r = run(m, code, {}, 1000000);
            ASSERT_EQ(r.end, cpu::End::exited) << r.message;
            auto dword = [&](uint32_t at) {
                uint32_t v = 0;
                for (int i = 3; i >= 0; --i) v = v << 8 | m.memory[kData + at + (uint32_t)i];
                return v;
            };
            uint32_t done = c.stop_at < 0 ? kCount : (uint32_t)c.stop_at + 1;
            EXPECT_EQ(dword(0x200), kCount - done);
            if (!c.scas) {
                EXPECT_EQ(dword(0x204), kSi + done);
            }
            EXPECT_EQ(dword(0x20C), kDi + done);
            bool zf = (m.memory[kData + 0x208] & 0x40) != 0;
            // REPE CMPSB ends on a difference (ZF clear), REPNE SCASB on the byte (ZF set).
            EXPECT_EQ(zf, c.scas ? c.stop_at >= 0 : c.stop_at < 0);
            EXPECT_EQ(r.work, r.instructions + done);
        }
}

// The machine's own work for a call is charged: a machine that reports
// 1000 units a call ends a loop of calls at the budget's thousandth.
TEST(CpuBudget, TheMachinesWorkCounts) {
    struct Working : TestMachine {
        uint64_t done = 0;
        pc::IntAnswer interrupt(uint8_t vector, pc::Regs& r) override {
            done += 1000;
            return TestMachine::interrupt(vector, r);
        }
        uint64_t work() const override { return done; }
    };
    Working m;
    // int 10h; jmp back
    cpu::ComResult r = run(m, {0xCD, 0x10, 0xEB, 0xFC}, {}, 100000);
    EXPECT_EQ(r.end, cpu::End::budget);
    EXPECT_LE(m.done, 100000u + 1000u);
    EXPECT_GE(m.done, 90000u);
    // INT 21h AH=09h on a text with no "$" reads to the segment's end: 65535
    // bytes of work, so two calls exhaust a budget of 100000.
    TestMachine dos;
    // mov ah,9; mov dx,0200h; int 21h; jmp back
    cpu::ComResult d = run(dos, {0xB4, 0x09, 0xBA, 0x00, 0x02, 0xCD, 0x21, 0xEB, 0xF7}, {}, 100000);
    EXPECT_EQ(d.end, cpu::End::budget);
    EXPECT_LT(d.instructions, 12u);
}

// A signal's number left where the run looks ends it before the next
// instruction; a call through the vector table under way first returns.
TEST(CpuStops, ASignalEndsTheRunOutsideABiosCall) {
    volatile std::sig_atomic_t signal = 15;
    TestMachine m;
    cpu::ComRun com;
    com.image = {0xEB, 0xFE};  // jmp $
    com.stop_signal = &signal;
    cpu::ComResult r = cpu::run_com(m, com);
    EXPECT_EQ(r.end, cpu::End::signal);
    EXPECT_EQ(r.signal, 15);
    EXPECT_NE(r.message.find("signal 15 at CS:IP 1000:0100"), std::string::npos) << r.message;

    // The signal comes as the program calls INT 10h, whose handler at
    // F000:1000 counts CX down from 1000 (mov cx,1000; loop $; iret): the
    // run ends at the instruction after the INT.
    struct SignalAtTheCall : TestMachine {
        volatile std::sig_atomic_t* signal = nullptr;
        pc::IntAnswer interrupt(uint8_t vector, pc::Regs& r) override {
            *signal = 2;
            return TestMachine::interrupt(vector, r);
        }
    };
    signal = 0;
    SignalAtTheCall bios;
    bios.signal = &signal;
    bios.int10_by_vector = true;
    const std::vector<uint8_t> h = {0xB9, 0xE8, 0x03, 0xE2, 0xFE, 0xCF};
    std::copy(h.begin(), h.end(), bios.memory.begin() + 0xF1000);
    bios.memory[0x41] = 0x10;
    bios.memory[0x43] = 0xF0;
    com.image = {0xCD, 0x10, 0xEB, 0xFE};  // int 10h; jmp $
    cpu::ComResult c = cpu::run_com(bios, com);
    EXPECT_EQ(c.end, cpu::End::signal);
    EXPECT_EQ(c.signal, 2);
    EXPECT_NE(c.message.find("at CS:IP 1000:0102"), std::string::npos) << c.message;
    EXPECT_GT(c.instructions, 1000u);
}

TEST(CpuImage, LargerThanACanBeIsRefused) {
    TestMachine m;
    cpu::ComResult r = run(m, std::vector<uint8_t>(cpu::kComMaxBytes + 1, 0x90));
    EXPECT_EQ(r.end, cpu::End::fault);
    EXPECT_NE(r.message.find("65281 bytes"), std::string::npos) << r.message;
}

}  // namespace

// A board's start runs its image as the video BIOS's code even once it
// wrote into its own image and from a vector it hooked on the way; the
// same handler called through call_vector, once its page is written, is
// the program's.
TEST(CpuInterrupts, ABoardsStartIsTheVideoBiosThroughout) {
    // At C000:0003: mov byte [cs:0010h],1; in al,dx; retf (the entry returns far)
    const std::vector<uint8_t> start = {0x2E, 0xC6, 0x06, 0x10, 0x00, 0x01, 0xEC, 0xCB};
    for (bool board_start : {true, false}) {
        SCOPED_TRACE(board_start ? "call_board_start" : "call_vector");
        TestMachine m;
        m.video_bios = 0x8000;
        std::copy(start.begin(), start.end(), m.memory.begin() + 0xC0003);
        m.int10_by_vector = true;
        m.memory[0x10 * 4] = 0x03;  // INT 10h at C000:0003
        m.memory[0x10 * 4 + 2] = 0x00;
        m.memory[0x10 * 4 + 3] = 0xC0;
        pc::Regs r{};
        r.eax() = 0x0108;
        std::string message;
        bool returned = board_start ? cpu::call_board_start(m, 0x10, r, 1000, message)
                                    : cpu::call_vector(m, 0x10, r, 1000, message);
        ASSERT_TRUE(returned) << message;
        EXPECT_EQ(m.memory[0xC0010], 1);
        EXPECT_EQ(m.codes, std::vector<pc::Code>{board_start ? pc::Code::video_bios : pc::Code::program});
    }
}
