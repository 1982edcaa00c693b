// The CPU's memory: the page table of the machine's plain pages, through
// which the bulk of the CPU's memory accesses go straight to the memory,
// and the emulator's memory and port handler. Internal to src/cpu.
#pragma once

#include <x86emu.h>

#include <array>
#include <cstdint>

#include "pc/pc.h"

namespace cpu {

constexpr uint32_t kPages = pc::kAddressSpace / pc::kPageBytes;

// What the machine answered for each page (pc::Pc::plain_page), asked at
// the page's first access, and which pages the run has written.
struct Pages {
    std::array<uint8_t*, kPages> plain{};  // null: not plain, or not asked yet
    std::array<bool, kPages> asked{};
    std::array<bool, kPages> written{};
};

// Where the bytes of an access of bytes at linear lie in a plain page, when
// they all lie in one; null when not (or when its page was not asked yet).
__attribute__((always_inline)) inline uint8_t* plain_bytes(const Pages& p, uint32_t linear, unsigned bytes) {
    uint8_t* page = p.plain[linear / pc::kPageBytes];
    uint32_t at = linear % pc::kPageBytes;
    return page && at + bytes <= pc::kPageBytes ? page + at : nullptr;
}

struct Session;

// The emulator's handler of every memory access and port access the CPU
// makes (x86emu_set_memio_handler).
unsigned memio(x86emu_t* emu, u32 addr, u32* val, unsigned type);

// Whose code the instruction being executed is.
pc::Code code_of(const Session& s);

}  // namespace cpu
