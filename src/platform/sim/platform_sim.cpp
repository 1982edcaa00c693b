// The platform door of the Linux build: every call goes to the simulated PC
// of the current run.
#include "platform/console.h"
#include "platform/platform.h"
#include "platform/sim/bridge.h"

sim::Machine* sim::current = nullptr;

uint8_t io_in8(uint16_t port) { return sim::current->in8(port); }
uint16_t io_in16(uint16_t port) { return sim::current->in16(port); }
uint32_t io_in32(uint16_t port) { return sim::current->in32(port); }
void io_out8(uint16_t port, uint8_t value) { sim::current->out8(port, value); }
void io_out16(uint16_t port, uint16_t value) { sim::current->out16(port, value); }
void io_out32(uint16_t port, uint32_t value) { sim::current->out32(port, value); }

namespace {

// The program's register block (platform/bios_regs.h, whose layout the DOS
// start-up fixes) into the machine's (pc/regs.h, which adds DS) and back:
// the one place they meet. The fields have the same names in both.
template <typename From, typename To>
void copy_regs(const From& from, To& to) {
    to.a.x = from.a.x;
    to.b.x = from.b.x;
    to.c.x = from.c.x;
    to.d.x = from.d.x;
    to.esi = from.esi;
    to.edi = from.edi;
    to.ebp = from.ebp;
    to.es = from.es;
    to.flags = from.flags;
}

template <void (sim::Machine::*service)(pc::Regs&)>
void call(Regs& p) {
    pc::Regs r;
    copy_regs(p, r);
    (sim::current->*service)(r);
    copy_regs(r, p);
}

}  // namespace

void bios_int10(Regs& r) { call<&sim::Machine::int10>(r); }
void bios_int1a(Regs& r) { call<&sim::Machine::int1a>(r); }

namespace {

// Where the door puts a buffer for the BIOS: in the program's block, where
// VCPROBE.COM's data would lie.
constexpr uint16_t kBufferOffset = 0x0100;

}  // namespace

// The buffer is copied into the simulated PC's memory at ES:DI or ES:BP,
// the BIOS reads or fills it there, and it is copied back: the BIOS sees
// what it sees of VCPROBE.COM's buffer, and no more than len bytes of it.
void bios_int10_buffer(Regs& r, void* buffer, uint16_t len, BufferReg reg) {
    sim::Machine& m = *sim::current;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint32_t at = sim::linear_address(sim::kProgramSegment, kBufferOffset);
    m.mem_copy_in(at, bytes, len);
    r.es = sim::kProgramSegment;
    if (reg == BUF_ES_BP)
        r.ebp = kBufferOffset;
    else
        r.edi = kBufferOffset;
    m.run().console.program_buffers.assign(1, pc::ProgramBuffer{at, len});
    call<&sim::Machine::int10>(r);
    m.run().console.program_buffers.clear();
    m.mem_copy_out(at, bytes, len);
}

uint8_t mem_peek8(uint16_t seg, uint16_t off) { return sim::current->peek(seg, off); }

void dos_write(uint16_t handle, const char* bytes, uint16_t count) {
    sim::current->dos_write(handle, reinterpret_cast<const uint8_t*>(bytes), count);
}

void prog_exit(uint8_t code) { throw sim::ProgramExit{code}; }
