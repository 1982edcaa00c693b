// What VCSNAP records of the timer and the BIOSes: the frame period, the
// video BIOS's OEM answers for every mode VCPROBE asks about, VBE/DDC and
// the EDID, the PCI BIOS and the configuration spaces, and the video ROM.
#include "hw/frame.h"
#include "hw/pci.h"
#include "hw/ports.h"
#include "hw/refresh.h"
#include "hw/regs.h"
#include "hw/traits.h"
#include "hw/vbios.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "snap/json.h"
#include "snap/snap.h"

namespace {

// ---- the frame --------------------------------------------------------------

constexpr uint8_t FRAMES = 8;

// Input status 1 where the controller decodes it now: 3DAh, or 3BAh while
// the CRTC is at 3B4h (a monochrome mode leaves 3DAh to the bus). The
// profile's retrace is the one of this port, as the register dump reads it.
uint16_t status1_port() { return static_cast<uint16_t>(crtc_base() + 6); }

// A wait as VCPROBE's frame measurement makes it, bounded by the BIOS tick
// count, at the port the controller decodes now.
bool wait_status1(uint8_t want) { return wait_retrace(status1_port(), want); }

// Timer 2 in mode 0 from FFFFh, its gate open from the moment the bit first
// equals open_at (after it was the other way) to the moment it next equals
// close_at; the ticks it counted, or 0 when a wait gave up.
uint16_t timed_ticks(uint8_t open_at, uint8_t close_at) {
    timer2_start();
    bool ok = wait_status1(static_cast<uint8_t>(open_at ^ STATUS1_RETRACE)) && wait_status1(open_at);
    if (ok) {
        timer2_gate(true);
        ok = (close_at != open_at || wait_status1(static_cast<uint8_t>(close_at ^ STATUS1_RETRACE))) &&
             wait_status1(close_at);
        timer2_gate(false);
    }
    uint16_t ticks = timer2_ticks();
    return ok ? ticks : 0;
}

// Ticks of 838.0953 ns (1193182 Hz) as ns, for sums of up to 5 million ticks.
uint32_t ticks_ns(uint32_t ticks) { return ticks * 838u + ticks * 953u / 10000u; }

// The middle of n (even) samples in ticks, doubled: the mean of the two
// middle ones after sorting, times two so no half tick is lost. An
// interrupt, or on an emulator the host taking its CPU away, lengthens or
// shortens a sample or two; the middle ones are those it left alone.
uint32_t middle_ticks_x2(uint16_t* t, uint8_t n) {
    for (uint8_t i = 1; i < n; ++i)
        for (uint8_t j = i; j > 0 && t[j - 1] > t[j]; --j) {
            uint16_t swap = t[j];
            t[j] = t[j - 1];
            t[j - 1] = swap;
        }
    return static_cast<uint32_t>(t[n / 2 - 1]) + t[n / 2];
}

// ---- the video BIOS -----------------------------------------------------------

constexpr uint8_t FIRST_EXTENDED_MODE = 0x50;
constexpr uint8_t LAST_EXTENDED_MODE = 0x7F;
constexpr uint8_t RESOLUTION_CLASSES = 6;

PROGRAM_STATE uint8_t bios_list[64];

// ---- PCI ----------------------------------------------------------------------

PROGRAM_STATE uint8_t config[256];

}  // namespace

// The frame from the end of one retrace to the end of the next, and the
// retrace from its start to its end, each the middle of FRAMES samples in
// integers. A bit that does not change is recorded as stuck at its value.
void record_frame() {
    uint8_t gate = port_in(SYSTEM_CONTROL_B);
    uint16_t frame[FRAMES], retrace[FRAMES];
    uint8_t n = 0;
    for (; n < FRAMES; ++n) {
        frame[n] = timed_ticks(0, 0);
        retrace[n] = frame[n] ? timed_ticks(STATUS1_RETRACE, 0) : 0;
        if (!frame[n] || !retrace[n]) break;
    }
    port_out(SYSTEM_CONTROL_B, static_cast<uint8_t>((port_in(SYSTEM_CONTROL_B) & ~3u) | (gate & 3u)));
    if (n < FRAMES) {
        json_key("retrace_stuck");
        json_uint((port_in(status1_port()) & STATUS1_RETRACE) ? 1 : 0);
        json_newline();
        return;
    }
    uint32_t frame_x2 = middle_ticks_x2(frame, FRAMES), retrace_x2 = middle_ticks_x2(retrace, FRAMES);
    // A bit that flips on every read (an emulator's VGA) can time its
    // retrace as long as its frame, to the timer's tick; no display has
    // such a retrace and a profile cannot hold one, so it is kept half a
    // tick shorter than the frame. Each sample is a tick at least.
    if (retrace_x2 >= frame_x2) retrace_x2 = frame_x2 - 1;
    json_key("frame_us");
    json_fixed3(ticks_ns(frame_x2) / 2);
    json_newline();
    json_key("retrace_us");
    json_fixed3(ticks_ns(retrace_x2) / 2);
    json_newline();
}

// The answers of every OEM call VCPROBE makes: the memory test, the monitor
// group, the ceiling of each resolution class, and for each extended mode
// its refresh rates, its default rate and whether it can be set. A mode
// that is set is left again for the mode the PC was found in.
void record_video_bios(uint8_t start_mode) {
    json_key("memory_code");
    json_uint(vb_bios_test());
    json_newline();
    json_key("monitor_group");
    json_uint(vb_monitor_group());
    json_newline();
    json_key("ceiling_codes");
    json_open('[');
    for (uint8_t cls = 0; cls < RESOLUTION_CLASSES; ++cls) {
        Regs r;
        vb_oem_call(r, 0x03, cls);
        json_byte(r.al());
    }
    json_close(']');
    json_newline();

    const ChipTraits& traits = find_chip_traits(seq_in(SR_CHIP_ID), seq_in(SR_REVISION));
    json_key("modes");
    json_open('{');
    for (uint16_t mode = FIRST_EXTENDED_MODE; mode <= LAST_EXTENDED_MODE; ++mode) {
        Regs r;
        uint8_t m = static_cast<uint8_t>(mode);
        // The rate list: into a buffer at ES:DI where the BIOS writes one,
        // else the mask in BX, as VCPROBE asks.
        if (traits.flags & TRAIT_BIOS_RATE_LIST) {
            vb_rate_list_call(r, m, bios_list, sizeof bios_list);
        } else {
            memset(bios_list, 0, sizeof bios_list);
            vb_oem_call(r, 0x01, m);
        }
        uint8_t rates_ah = r.ah();
        uint16_t rate_mask = r.bx();
        vb_oem_call(r, 0x02, m);
        uint8_t default_al = r.al(), default_bl = r.bl();
        bool set = vb_set_mode(m);
        if (set) restore_mode(start_mode);

        json_newline();
        json_key_hex(m, 2);
        json_open('{');
        json_key("set");
        json_bool(set);
        json_key("rate_mask");
        json_word(rate_mask);
        json_key("rates_ah");
        json_byte(rates_ah);
        json_key("rate_list");
        json_open('[');
        for (uint8_t k = 0; k < REFRESH_LIST_SIZE - 1 && bios_list[k]; ++k) json_byte(bios_list[k]);
        json_close(']');
        json_key("default");
        json_byte(default_al);
        json_key("default_bl");
        json_byte(default_bl);
        json_close('}');
    }
    json_newline();
    json_close('}');
    json_newline();
}

// The capability call as answered, and every block the monitor has: block
// 0, then as many extension blocks as its byte 7Eh announces. A block that
// does not read is kept as zeros and listed as unreadable.
void record_ddc() {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ax() = 0x4F15;
    bios_int10(r);
    json_key("vbe_ddc");
    json_bool(true);
    json_newline();
    json_key("ddc_al");
    json_byte(r.al());
    json_key("ddc_ah");
    json_byte(r.ah());
    json_key("ddc_bl");
    json_byte(r.bl());
    json_newline();

    uint16_t blocks = 0;
    uint8_t unreadable[32];
    memset(unreadable, 0, sizeof unreadable);
    json_key("edid");
    json_open('[');
    if (ddc_read_edid(0)) {
        blocks = static_cast<uint16_t>(1 + edid_buf[0x7E]);
        for (uint16_t block = 0; block < blocks; ++block) {
            if (block && !ddc_read_edid(block)) {
                unreadable[block >> 3] = static_cast<uint8_t>(unreadable[block >> 3] | 1u << (block & 7));
                memset(edid_buf, 0, sizeof edid_buf);
            }
            json_newline();
            json_hex_begin(true);
            for (uint8_t b : edid_buf) json_hex_byte(b);
            json_hex_end();
        }
    }
    json_close(']');
    json_newline();
    json_key("edid_unreadable");
    json_open('[');
    for (uint16_t block = 1; block < blocks; ++block)
        if (unreadable[block >> 3] & (1u << (block & 7))) json_uint(block);
    json_close(']');
    json_newline();
}

// The PCI BIOS installation check as answered; with a PCI BIOS, every
// function 0 that answers on buses 0-3 through configuration mechanism #1,
// its whole space. The address latch at 0CF8h is put back as found.
void record_pci() {
    Regs r;
    memset(&r, 0, sizeof r);
    r.ax() = 0xB101;
    bios_int1a(r);
    bool present = r.dx() == 0x4350;
    json_key("pci_bios");
    json_bool(present);
    json_key("pci_bios_dx");
    json_word(r.dx());
    json_key("pci_bios_last_bus");
    json_uint(r.cl());
    json_newline();
    json_key("pci");
    json_open('[');
    if (present) {
        uint32_t latch = io_in32(PCI_CONFIG_ADDRESS);
        for (uint8_t slot = 0; slot < pci_scan_slots; ++slot) {
            if (pci_config_dword(slot, 0) == 0xFFFFFFFFu) continue;
            for (uint16_t reg = 0; reg < 256; reg += 4) {
                uint32_t v = pci_config_dword(slot, static_cast<uint8_t>(reg));
                for (uint8_t k = 0; k < 4; ++k) config[reg + k] = static_cast<uint8_t>(v >> (8 * k));
            }
            json_newline();
            json_open('{');
            json_key("bus");
            json_uint(slot >> 5);
            json_key("device");
            json_uint(slot & 31);
            json_key("vendor");
            json_word(static_cast<uint16_t>(config[0] | config[1] << 8));
            json_key("device_id");
            json_word(static_cast<uint16_t>(config[2] | config[3] << 8));
            json_key("config");
            json_open('{');
            for (uint16_t reg = 0; reg < 256; ++reg) {
                if (reg % 16 == 0) json_newline();
                json_key_hex(reg, 2);
                json_byte(config[reg]);
            }
            json_close('}');
            json_close('}');
        }
        io_out32(PCI_CONFIG_ADDRESS, latch);
    }
    json_close(']');
    json_newline();
}

// The 64 KB at C000:0000 as runs of 64 bytes.
void record_rom() {
    json_key("rom");
    json_open('{');
    json_key("bytes");
    json_open('{');
    uint16_t offset = 0;
    do {
        json_newline();
        json_key_hex(offset, 4);
        json_hex_begin(false);
        for (uint8_t k = 0; k < 64; ++k) json_hex_byte(mem_peek8(VIDEO_ROM_SEG, static_cast<uint16_t>(offset + k)));
        json_hex_end();
        offset = static_cast<uint16_t>(offset + 64);
    } while (offset != 0);
    json_close('}');
    json_close('}');
}
