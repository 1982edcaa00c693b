// The PC under the emulated CPU: the real-mode address space, the I/O
// ports and the software interrupts that a DOS program and the BIOS code it
// calls reach. The simulated PC (src/sim) and a Linux PC's own hardware
// (src/linuxpc) implement it; the CPU (src/cpu) knows the machine only so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "pc/bios_data.h"
#include "pc/regs.h"

namespace pc {

constexpr uint32_t kPageBytes = 0x1000;

// Whose code makes an access. The firmware's only while it runs from a
// ROM page (C0000h-FFFFFh) that the run has not written, inside a call
// made through the interrupt vector table as it stood when the run
// started: the video BIOS's in the pages of its image (Pc::video_bios_bytes
// from C0000h), the system BIOS's in every other ROM page (other option
// ROMs among them). Anything else (the program's own code, what it copied
// or pointed a vector at) the program's.
enum class Code : uint8_t {
    program,
    video_bios,
    system_bios,
};

// Whose code it is, as the messages name it: "the program's".
inline const char* whose(Code code) {
    static const char* const names[] = {"the program's", "the video BIOS's", "the system BIOS's"};
    static_assert(sizeof names / sizeof *names == (size_t)Code::system_bios + 1, "a name for every code");
    return names[(size_t)code];
}
constexpr unsigned kCodes = (unsigned)Code::system_bios + 1;

// What a read of bytes (1, 2 or 4) answers where nothing drives the bus:
// every bit set.
constexpr uint32_t all_ones(unsigned bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u; }

// What became of an interrupt the machine was asked for.
enum class IntAnswer : uint8_t {
    done,    // answered: the registers are the result
    vector,  // run the handler the vector table in memory points at
    refuse,  // not a service of this machine: the run ends
};

// Why a machine ended the run from inside an access or a call.
enum class Stop : uint8_t {
    refused,  // an access or call it cannot allow (a port outside the set it serves)
    hang,     // its own limit of steps or simulated time
    bound,    // what the run made it keep (screen rows, output, trace) passed a bound
};

// Thrown by a machine to end the run before the access or call that it
// cannot go on with; what() says what, the CPU adds where the program stood.
struct MachineStop : std::runtime_error {
    MachineStop(Stop why_, const std::string& what) : std::runtime_error(what), why(why_) {}
    Stop why;
};

struct Refused : MachineStop {
    explicit Refused(const std::string& what) : MachineStop(Stop::refused, what) {}
};

struct Bound : MachineStop {
    explicit Bound(const std::string& what) : MachineStop(Stop::bound, what) {}
};

class Pc {
public:
    // One byte of the address space; linear is below kAddressSpace.
    virtual uint8_t read8(uint32_t linear) = 0;
    virtual void write8(uint32_t linear, uint8_t value) = 0;
    // A port access of 1, 2 or 4 bytes, as one access of that width, made
    // by code's code.
    virtual uint32_t in(uint16_t port, unsigned bytes, Code code) = 0;
    virtual void out(uint16_t port, uint32_t value, unsigned bytes, Code code) = 0;
    // INT vector, other than DOS's own 20h and 21h, which the CPU serves.
    virtual IntAnswer interrupt(uint8_t vector, Regs& r) = 0;
    // The same INT made at the entry the vector held when the run started:
    // a handler that chained to the vector it found reached the service's
    // own code, which the vector table no longer names. A machine whose
    // services all answer through interrupt() needs nothing else.
    virtual IntAnswer interrupt_at_entry(uint8_t vector, Regs& r) { return interrupt(vector, r); }
    // A call that interrupt() passed to the vector table's handler has
    // returned to the program: the registers at the INT and at the return.
    virtual void interrupt_returned(uint8_t vector, const Regs& before, const Regs& after) {
        (void)vector;
        (void)before;
        (void)after;
    }
    // DOS write to handle 1 (standard output) or 2 (standard error), the
    // bytes as the program passed them.
    virtual void dos_write(uint16_t handle, const uint8_t* bytes, uint16_t len) = 0;
    // The 4 KB page of the address space at page * kPageBytes as plain
    // memory that the CPU may read and write in place of read8 and write8
    // (no device behind it, no access counted), or null. The answer for a
    // page, and the memory, must hold from the program's start to its end.
    virtual uint8_t* plain_page(uint32_t page) {
        (void)page;
        return nullptr;
    }
    // The work the machine has done for the program so far beyond the
    // access itself (cells drawn, bytes kept, microseconds waited, the
    // bus's time), in units of about one emulated instruction's host time.
    // The CPU charges it to the run's budget, so that a cheap instruction
    // that asks for much work cannot stretch the budget's wall time.
    virtual uint64_t work() const { return 0; }
    // The length of the video BIOS's image at C0000h as the run starts
    // (512 times its byte 2 after 55h AAh), 0 when there is none: the
    // pages it covers hold the video BIOS's code (Code::video_bios).
    virtual uint32_t video_bios_bytes() { return 0; }
    // Vector n of the interrupt vector table at 0000:0000 (the offset in
    // the low word, the segment in the high one), read for the CPU's own
    // bookkeeping: a machine whose read8 counts or reaches a device there
    // reads it without that.
    virtual uint32_t vector(uint8_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v |= (uint32_t)read8(n * 4u + i) << (8 * i);
        return v;
    }

protected:
    ~Pc() = default;
};

}  // namespace pc
