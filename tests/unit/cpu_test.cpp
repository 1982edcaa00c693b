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
struct TestMachine : cpu::Machine {
    std::vector<uint8_t> memory = std::vector<uint8_t>(cpu::kAddressSpace);
    std::map<uint16_t, uint32_t> ports;
    std::map<uint16_t, std::string> written;
    std::vector<uint16_t> port_log;
    bool int10_by_vector = false;
    int refuse_port = -1;

    uint8_t read8(uint32_t linear) override { return memory.at(linear); }
    void write8(uint32_t linear, uint8_t value) override { memory.at(linear) = value; }
    uint32_t in(uint16_t port, unsigned bytes) override {
        if (port == refuse_port) throw cpu::Refused("port " + std::to_string(port) + " refused");
        port_log.push_back(port);
        auto it = ports.find(port);
        return it == ports.end() ? (bytes == 4 ? 0xFFFFFFFFu : bytes == 2 ? 0xFFFFu : 0xFFu) : it->second;
    }
    void out(uint16_t port, uint32_t value, unsigned) override {
        port_log.push_back(port);
        ports[port] = value;
    }
    cpu::IntAnswer interrupt(uint8_t vector, cpu::IntRegs& r) override {
        if (vector != 0x10) return cpu::IntAnswer::refuse;
        if (int10_by_vector) return cpu::IntAnswer::vector;
        r.eax += 1;
        return cpu::IntAnswer::done;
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
        std::string message;
    };
    const Case cases[] = {
        {"DOS version", {0xB4, 0x30, 0xCD, 0x21}, "INT 21h AH=30h, not served, at CS:IP 1000:0102"},
        {"a write to a file handle", write_to(5), "INT 21h AH=40h on handle 5, not served, at CS:IP 1000:010B"},
        {"the keyboard BIOS", {0x90, 0xB4, 0x00, 0xCD, 0x16}, "INT 16h AX=0000h, not served, at CS:IP 1000:0103"},
        {"a divide by zero", {0x31, 0xC9, 0xF7, 0xF1}, "CPU exception 00h (divide error) at CS:IP 1000:0102"},
        {"an x87 instruction", {0x90, 0xD9, 0xE8}, "CPU exception 06h (invalid opcode) at CS:IP 1000:0101"},
        {"a halt", {0xF4}, "the CPU halted at CS:IP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine m;
        cpu::ComResult r = run(m, c.code);
        EXPECT_EQ(r.end, cpu::End::stopped);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
}

TEST(CpuStops, EndlessLoopEndsAtTheBudget) {
    TestMachine m;
    cpu::ComResult r = run(m, {0xEB, 0xFE}, {}, 5000);
    EXPECT_EQ(r.end, cpu::End::budget);
    EXPECT_EQ(r.instructions, 5000u);
    EXPECT_NE(r.message.find("1000:0100"), std::string::npos) << r.message;
}

// in al,dx at 3DAh, refused by the machine: the run ends before the access
// is made, naming the port and where the program stood.
TEST(CpuStops, RefusedPortEndsTheRunBeforeTheAccess) {
    TestMachine m;
    m.refuse_port = 0x3DA;
    cpu::ComResult r = run(m, {0xBA, 0xDA, 0x03, 0xEC, 0xCD, 0x20});
    EXPECT_EQ(r.end, cpu::End::stopped);
    EXPECT_NE(r.message.find("port 986 refused at CS:IP 1000:0103"), std::string::npos) << r.message;
    EXPECT_TRUE(m.port_log.empty());
    EXPECT_FALSE(r.error);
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
    EXPECT_EQ(r.end, cpu::End::stopped);
    EXPECT_NE(r.message.find("INT 10h AX=0003h called at CS:IP 1000:0103 did not return within 1000 instructions"),
              std::string::npos)
        << r.message;
    EXPECT_LT(r.instructions, 1100u);
}

TEST(CpuInterrupts, CallVectorRunsOneHandlerToItsReturn) {
    TestMachine m;
    m.int10_by_vector = true;
    std::vector<uint8_t> h = {0xB8, 0x77, 0x77, 0xCF};  // mov ax,7777h; iret
    for (size_t i = 0; i < h.size(); ++i) m.memory[0xF1000 + i] = h[i];
    m.memory[0x41] = 0x10;
    m.memory[0x43] = 0xF0;
    cpu::IntRegs r{};
    r.eax = 0x0003;
    std::string message;
    EXPECT_TRUE(cpu::call_vector(m, 0x10, r, 1000, message)) << message;
    EXPECT_EQ(r.eax & 0xFFFF, 0x7777u);
    m.memory[0xF1000] = 0xEB;  // jmp $: never returns
    m.memory[0xF1001] = 0xFE;
    EXPECT_FALSE(cpu::call_vector(m, 0x10, r, 1000, message));
    EXPECT_FALSE(message.empty());
}

TEST(CpuImage, LargerThanACanBeIsRefused) {
    TestMachine m;
    cpu::ComResult r = run(m, std::vector<uint8_t>(cpu::kComMaxBytes + 1, 0x90));
    EXPECT_EQ(r.end, cpu::End::stopped);
    EXPECT_NE(r.message.find("65281 bytes"), std::string::npos) << r.message;
}

}  // namespace
