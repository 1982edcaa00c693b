// The VGA controller and the family's extensions.
//
// The family's register facts (ports, indexes, bits, the unlock value) are
// stated here again, and not shared with the program's src/hw/ports.h or
// with the Linux PC's restore.cpp and port_set.cpp: this board is kept
// apart on purpose, an independent board on which the program and the
// restore of a run on this PC's board are tested, so that a fact stated
// wrong on one side is a failing test, not a shared mistake.
#include "sim/vga.h"

#include "pc/hex.h"
#include "sim/decimal.h"

namespace sim {

namespace {

// Ports.
constexpr uint16_t kCrtcIndexMono = 0x3B4;
constexpr uint16_t kCrtcDataMono = 0x3B5;
constexpr uint16_t kStatus1Mono = 0x3BA;
constexpr uint16_t kAttrIndex = 0x3C0;     // index and data writes, by the flip-flop
constexpr uint16_t kAttrDataRead = 0x3C1;  // writes go elsewhere
constexpr uint16_t kMiscWrite = 0x3C2;     // reads are input status 0, elsewhere
constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kMiscRead = 0x3CC;
constexpr uint16_t kGrIndex = 0x3CE;
constexpr uint16_t kGrData = 0x3CF;
constexpr uint16_t kCrtcIndexColour = 0x3D4;
constexpr uint16_t kCrtcDataColour = 0x3D5;
constexpr uint16_t kStatus1Colour = 0x3DA;
constexpr uint16_t kClockPortFirst = 0x43C6;  // memory clock low, high, pixel clock low, high
constexpr uint16_t kClockPortLast = 0x43C9;
constexpr uint16_t kLutdacData = 0x83C6;
constexpr uint16_t kLutdacIndex = 0x83C8;

// Miscellaneous output.
constexpr uint8_t kMiscColour = 0x01;  // CRTC and input status 1 at 3Dxh, else 3Bxh

// Sequencer indexes.
constexpr uint8_t kSrRevision = 0x09;     // read only
constexpr uint8_t kSrChipId = 0x0B;       // read: identification, selects the new bank; write: the old bank
constexpr uint8_t kSrBankedFirst = 0x0D;  // 0Dh-0Fh differ between the banks
constexpr uint8_t kSrBankedLast = 0x0F;
constexpr uint8_t kSrGate = 0x0E;
constexpr uint8_t kGateOpen = 0x80;  // clock ports, LUTDAC and the ceiling bit open
constexpr uint8_t kSrRefresh = 0x0F;
constexpr uint8_t kRefreshCeiling = 0x04;  // shows only through the gate
constexpr uint8_t kSrProtect = 0x11;
constexpr uint8_t kProtectUnlock = 0x92;  // opens 16h-19h
constexpr uint8_t kSrPllFirst = 0x16;
constexpr uint8_t kSrPllLast = 0x19;

// CRTC indexes.
constexpr uint8_t kCrCursorHigh = 0x0E;  // cursor location, high and low byte
constexpr uint8_t kCrCursorLow = 0x0F;

// Graphics indexes.
constexpr uint8_t kGrBanked = 0x0E;  // the graphics register with a copy in each bank
constexpr uint8_t kGrShadowSelect = 0x30;
constexpr uint8_t kShadowCrtc = 0x40;  // the shadow CRTC registers answer

// Attribute controller.
constexpr uint8_t kAttrDisplayOn = 0x20;  // an index with this bit clear blanks the display
constexpr uint8_t kAttrIndexMask = 0x1F;

// Input status 1.
constexpr uint8_t kStatus1Retrace = 0x08;
constexpr uint8_t kStatus1DisplayDisabled = 0x01;

bool in_range(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

}  // namespace

void Vga::RegGroup::load(const RegFile& src) {
    for (size_t i = 0; i < 256; ++i) {
        present[i] = src[i] >= 0;
        value[i] = present[i] ? (uint8_t)src[i] : 0xFF;
    }
}

Vga::Vga(const Profile& profile, const Clock& clock, pc::Faults& faults, Bus& bus)
    : clock_(clock), faults_(faults), bus_(bus) {
    seq_.load(profile.seq);
    seq_old_.load(profile.seq_old);
    gr_.load(profile.graphics);
    gr_old_.load(profile.graphics_old);
    crtc_.load(profile.crtc);
    crtc_shadow_.load(profile.crtc_shadow);
    attr_ = profile.attribute;
    lutdac_ = profile.lutdac;
    pll_ = profile.sequencer_pll;
    clock_ports_ = profile.clock_ports;
    seq_.value[kSrChipId] = profile.chip_id;
    seq_.value[kSrRevision] = profile.chip_rev;
    seq_.present[kSrChipId] = seq_.present[kSrRevision] = true;
    sr0b_plain_ = profile.seq_0b_plain;
    retrace_us_ = profile.retrace_us;
    retrace_stuck_ = profile.retrace_stuck;
    set_frame(profile.frame_us);

    for (uint16_t port : {kAttrIndex, kSeqIndex, kSeqData, kGrIndex, kGrData}) bus.claim(port, this);
    bus.claim_read(kAttrDataRead, this);
    bus.claim_read(kMiscRead, this);
    bus.claim_write(kMiscWrite, this);
    for (uint16_t port = kClockPortFirst; port <= kClockPortLast; ++port) bus.claim(port, this);
    bus.claim(kLutdacData, this);
    bus.claim(kLutdacIndex, this);
    misc_ = profile.misc;
    claim_crtc_ports(bus);

    protect_at_start_ = seq_.value[kSrProtect];
    sr0b_at_start_ = seq_.value[kSrChipId];
    gate_open_at_start_ = clock_ports_open();
    shadow_select_at_start_ = gr_.value[kGrShadowSelect];
}

// The CRTC and input status 1 answer at 3D4h/3D5h/3DAh with colour
// addressing, at 3B4h/3B5h/3BAh without; the other three go back to the bus.
void Vga::claim_crtc_ports(Bus& bus) {
    bool colour = (misc_ & kMiscColour) != 0;
    const uint16_t mono[] = {kCrtcIndexMono, kCrtcDataMono}, colour_ports[] = {kCrtcIndexColour, kCrtcDataColour};
    for (uint16_t port : colour ? mono : colour_ports) {
        bus.release_read(port, this);
        bus.release_write(port, this);
    }
    bus.release_read(colour ? kStatus1Mono : kStatus1Colour, this);
    for (uint16_t port : colour ? colour_ports : mono) bus.claim(port, this);
    bus.claim_read(colour ? kStatus1Colour : kStatus1Mono, this);
}

void Vga::write_misc(uint8_t value) {
    misc_ = value;
    claim_crtc_ports(bus_);
}

// ---- sequencer: banks, gate, lock -------------------------------------------------

// New-bank sequencer 0Eh bit 7 opens the gate; a controller without the
// register has no gate, and nothing answers behind it.
bool Vga::gate_present() const { return seq_.present[kSrGate]; }
bool Vga::clock_ports_open() const { return gate_present() && (seq_.value[kSrGate] & kGateOpen) != 0; }

uint8_t Vga::seq_read(uint8_t index) {
    if (index == kSrChipId && sr0b_plain_) return seq_.value[kSrChipId];
    if (index == kSrChipId) {  // reading the identification selects the new bank
        new_bank_ = true;
        return seq_.value[kSrChipId];
    }
    if (!new_bank_ && in_range(index, kSrBankedFirst, kSrBankedLast)) return seq_old_.read(index);
    if (index == kSrRefresh && seq_.present[kSrRefresh])
        return clock_ports_open() ? seq_.value[kSrRefresh] : (uint8_t)(seq_.value[kSrRefresh] & ~kRefreshCeiling);
    if (in_range(index, kSrPllFirst, kSrPllLast)) {
        if (seq_.value[kSrProtect] != kProtectUnlock) {
            faults_.add("sequencer " + pc::hex(index, 2) + "h read while locked");
            return 0xFF;
        }
        return pll_[index] >= 0 ? (uint8_t)pll_[index] : 0xFF;
    }
    return seq_.read(index);
}

void Vga::seq_write(uint8_t index, uint8_t value) {
    if (index == kSrChipId && sr0b_plain_) {  // a plain register keeps what is written
        seq_.value[kSrChipId] = value;
        return;
    }
    if (index == kSrChipId) {  // a write selects the old bank
        new_bank_ = false;
        return;
    }
    if (index == kSrRevision) return;
    if (!new_bank_ && in_range(index, kSrBankedFirst, kSrBankedLast)) {
        seq_old_.write(index, value);
        return;
    }
    if (in_range(index, kSrPllFirst, kSrPllLast)) {
        if (seq_.value[kSrProtect] != kProtectUnlock)
            faults_.add("sequencer " + pc::hex(index, 2) + "h written while locked");
        else if (pll_[index] >= 0)
            pll_[index] = value;
        return;
    }
    seq_.write(index, value);
}

// ---- graphics controller and CRTC ---------------------------------------------------

uint8_t Vga::gr_read(uint8_t index) const {
    return index == kGrBanked && !new_bank_ ? gr_old_.read(index) : gr_.read(index);
}

void Vga::gr_write(uint8_t index, uint8_t value) {
    if (index == kGrBanked && !new_bank_)
        gr_old_.write(index, value);
    else
        gr_.write(index, value);
}

// Graphics index 30h bit 6 puts the shadow CRTC registers on the CRTC ports.
bool Vga::shadow_crtc() const { return gr_.present[kGrShadowSelect] && (gr_.value[kGrShadowSelect] & kShadowCrtc); }

uint8_t Vga::crtc_read(uint8_t index) const { return shadow_crtc() ? crtc_shadow_.read(index) : crtc_.read(index); }

void Vga::crtc_write(uint8_t index, uint8_t value) {
    if (shadow_crtc())
        crtc_shadow_.write(index, value);
    else
        crtc_.write(index, value);
}

// The BIOS writes the cursor location to the CRTC registers themselves, not
// to their shadow copies.
void Vga::set_cursor_location(uint16_t cells) {
    crtc_.write(kCrCursorHigh, (uint8_t)(cells >> 8));
    crtc_.write(kCrCursorLow, (uint8_t)cells);
}

// ---- attribute controller and input status 1 -----------------------------------------

bool Vga::display_on() const { return (attr_index_ & kAttrDisplayOn) != 0; }

// The flip-flop alternates index and data.
void Vga::attr_write(uint8_t value) {
    if (!attr_flipflop_data_)
        attr_index_ = value;
    else if (attr_[attr_index_ & kAttrIndexMask] >= 0)
        attr_[attr_index_ & kAttrIndexMask] = value;
    attr_flipflop_data_ = !attr_flipflop_data_;
}

// A read of input status 1 puts the flip-flop at "index", then index 20h
// turns the display on, as a BIOS leaves the controller after a mode set.
void Vga::display_on_after_reset() {
    attr_flipflop_data_ = false;
    attr_index_ = kAttrDisplayOn;
}

// The frame and the retrace in whole nanoseconds, rounded from the
// profile's decimals as written.
void Vga::set_frame(double frame_us) {
    int64_t frame_ns = 0, retrace_ns = 0;
    if (!scaled_decimal(frame_us, 3, frame_ns) || frame_ns < 0) frame_ns = 0;
    if (!scaled_decimal(retrace_us_, 3, retrace_ns)) retrace_ns = 0;
    frame_period_ns_ = (uint64_t)frame_ns;
    retrace_from_ns_ = (double)(frame_ns - retrace_ns);
}

// The retrace bit is set for the last retrace_us of each frame; the period
// and the threshold are worked out once, as the status port is polled a
// million times when the bit never changes.
bool Vga::retrace_active() const {
    if (retrace_stuck_ >= 0) return retrace_stuck_ != 0;
    if (frame_period_ns_ == 0) return false;
    return (double)(clock_.now_ns % frame_period_ns_) >= retrace_from_ns_;
}

// Bit 3 vertical retrace, bit 0 display disabled (set during the retrace
// too). A read resets the attribute controller's flip-flop to "index".
uint8_t Vga::input_status1() {
    attr_flipflop_data_ = false;
    return retrace_active() ? (uint8_t)(kStatus1Retrace | kStatus1DisplayDisabled) : 0x00;
}

// ---- the ports behind the gate of sequencer 0Eh ----------------------------------------

// True when the gate is open; a closed gate that exists makes the access a fault.
bool Vga::gated_access(uint16_t port, const char* what, const char* how) {
    if (clock_ports_open()) return true;
    if (gate_present()) faults_.add(std::string(what) + " port " + pc::hex(port, 4) + "h " + how + " while closed");
    return false;
}

uint8_t Vga::clock_port_read(uint16_t port) {
    if (!gated_access(port, "clock", "read")) return 0xFF;
    int16_t v = clock_ports_[port - kClockPortFirst];
    return v >= 0 ? (uint8_t)v : 0xFF;
}

void Vga::clock_port_write(uint16_t port, uint8_t value) {
    if (gated_access(port, "clock", "written") && clock_ports_[port - kClockPortFirst] >= 0)
        clock_ports_[port - kClockPortFirst] = value;
}

uint8_t Vga::lutdac_read(uint16_t port) {
    if (!gated_access(port, "LUTDAC", "read")) return 0xFF;
    if (port == kLutdacIndex) return lut_index_;
    return lutdac_[lut_index_] >= 0 ? (uint8_t)lutdac_[lut_index_] : 0xFF;
}

void Vga::lutdac_write(uint16_t port, uint8_t value) {
    if (!gated_access(port, "LUTDAC", "written")) return;
    if (port == kLutdacIndex)
        lut_index_ = value;
    else if (lutdac_[lut_index_] >= 0)
        lutdac_[lut_index_] = value;
}

// ---- the ports -----------------------------------------------------------------------

uint8_t Vga::read(uint16_t port) {
    switch (port) {
    case kCrtcIndexMono:
    case kCrtcIndexColour: return crtc_index_;
    case kCrtcDataMono:
    case kCrtcDataColour: return crtc_read(crtc_index_);
    case kStatus1Mono:
    case kStatus1Colour: return input_status1();
    case kAttrIndex: return attr_index_;
    case kAttrDataRead: {
        int16_t v = attr_[attr_index_ & kAttrIndexMask];
        return v >= 0 ? (uint8_t)v : 0xFF;
    }
    case kSeqIndex: return seq_index_;
    case kSeqData: return seq_read(seq_index_);
    case kMiscRead: return misc_;
    case kGrIndex: return gr_index_;
    case kGrData: return gr_read(gr_index_);
    case kLutdacData:
    case kLutdacIndex: return lutdac_read(port);
    default: return in_range(port, kClockPortFirst, kClockPortLast) ? clock_port_read(port) : 0xFF;
    }
}

void Vga::write(uint16_t port, uint8_t value) {
    switch (port) {
    case kCrtcIndexMono:
    case kCrtcIndexColour: crtc_index_ = value; return;
    case kCrtcDataMono:
    case kCrtcDataColour: crtc_write(crtc_index_, value); return;
    case kAttrIndex: attr_write(value); return;
    case kMiscWrite: write_misc(value); return;
    case kSeqIndex: seq_index_ = value; return;
    case kSeqData: seq_write(seq_index_, value); return;
    case kGrIndex: gr_index_ = value; return;
    case kGrData: gr_write(gr_index_, value); return;
    case kLutdacData:
    case kLutdacIndex: lutdac_write(port, value); return;
    default:
        if (in_range(port, kClockPortFirst, kClockPortLast)) clock_port_write(port, value);
        return;
    }
}

// ---- discipline ------------------------------------------------------------------------

void Vga::check_after_run(std::vector<std::string>& broken) const {
    if (!new_bank_) broken.push_back("old register bank left selected");
    // A plain 0Bh (a Cirrus's VCLK0 numerator) must keep the value it had.
    if (seq_.value[kSrChipId] != sr0b_at_start_)
        broken.push_back("sequencer 0Bh is " + pc::hex(seq_.value[kSrChipId], 2) + "h, was " +
                         pc::hex(sr0b_at_start_, 2) + "h");
    // A gate found open may stay open: the program closes it only after
    // opening it itself.
    if (clock_ports_open() && !gate_open_at_start_) broken.push_back("clock ports left open (sequencer 0Eh bit 7 set)");
    if (seq_.value[kSrProtect] != protect_at_start_)
        broken.push_back("sequencer 11h is " + pc::hex(seq_.value[kSrProtect], 2) + "h, was " +
                         pc::hex(protect_at_start_, 2) + "h");
    if (gr_.value[kGrShadowSelect] != shadow_select_at_start_)
        broken.push_back("graphics 30h is " + pc::hex(gr_.value[kGrShadowSelect], 2) + "h, was " +
                         pc::hex(shadow_select_at_start_, 2) + "h");
    if (!display_on()) broken.push_back("display left blank (attribute index bit 5 clear)");
}

}  // namespace sim
