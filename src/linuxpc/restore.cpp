// The program's changes to the family's registers, and putting them back.
//
// The family's register facts (ports, indexes, banks) are stated here
// again, apart from the program's src/hw/ports.h and the simulated board's
// sim/vga.cpp, on purpose: the restore is tested on the simulated board,
// which must stay an independent board for those tests, so that a fact
// stated wrong here is a failing test, not a mistake both sides share.
#include "linuxpc/restore.h"

#include <cstdio>
#include <string>

namespace linuxpc {

namespace {

constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint16_t kGrIndex = 0x3CE;
constexpr uint16_t kGrData = 0x3CF;

// The standard VGA sets: sequencer 00h-04h, graphics 00h-08h; past them
// the registers are the family's, which no mode set is sure to cover.
constexpr uint8_t kSeqStandardLast = 0x04;
constexpr uint8_t kGrStandardLast = 0x08;

constexpr uint8_t kSrBankSelect = 0x0B;      // read: the new bank; write: the old bank
constexpr uint16_t kSelectOldBank = 0x000B;  // index 0Bh, data 00h, in one write
constexpr uint8_t kSrBankedFirst = 0x0D;     // 0Dh-0Fh are other registers in each bank
constexpr uint8_t kSrBankedLast = 0x0F;
constexpr uint8_t kGrBanked = 0x0E;

// The ports whose writes change the VGA: 3B0h-3DFh and the family's own.
struct PortSpan {
    uint16_t first, last;
};
const PortSpan vga_ports[] = {{0x03B0, 0x03DF}, {0x43C6, 0x43C9}, {0x83C6, 0x83C6}, {0x83C8, 0x83C8}, {0x46E8, 0x46E8}};
// Index ports, whose byte writes only point at a register.
const uint16_t index_ports[] = {0x03B4, 0x03C4, 0x03CE, 0x03D4};

bool changes_vga(uint16_t port, unsigned bytes) {
    bool vga = false, index = false;
    for (const PortSpan& s : vga_ports) vga = vga || (port >= s.first && port <= s.last);
    for (uint16_t p : index_ports) index = index || port == p;
    return vga && !(bytes == 1 && index);
}

bool banked(bool sequencer, uint8_t index) {
    return sequencer ? index >= kSrBankedFirst && index <= kSrBankedLast : index == kGrBanked;
}

}  // namespace

RestoreTracker::Reg* RestoreTracker::find(Group group, uint8_t index, bool add) {
    bool old_bank = banked(group == Group::sequencer, index) && old_bank_;
    for (Reg& r : regs_)
        if (r.group == group && r.index == index && r.old_bank == old_bank) return &r;
    if (!add) return nullptr;
    regs_.push_back(Reg{group, index, old_bank, 0, false});
    return &regs_.back();
}

void RestoreTracker::check_deadline() const {
    if (armed_ && std::chrono::steady_clock::now() > deadline_)
        throw pc::MachineStop(pc::Stop::hang, "the clean-up passed its bound of time");
}

// A data read of the selected index: the program's first read of an
// extended register gives its original value; any read of 0Bh selects the
// new bank.
void RestoreTracker::data_read(Group group, uint8_t value, pc::Code code) {
    bool sequencer = group == Group::sequencer;
    uint8_t index = sequencer ? seq_index_ : gr_index_;
    if (!putting_back_ && code == pc::Code::program && index > (sequencer ? kSeqStandardLast : kGrStandardLast)) {
        Reg* r = find(group, index, true);
        if (!r->known) r->original = value, r->known = true;
    }
    if (sequencer && index == kSrBankSelect) old_bank_ = false;
}

// A data write to the selected index: the program's first write of an
// extended register is recorded, its original read first when not known.
void RestoreTracker::data_write(PortIo& ports, Group group, pc::Code code) {
    bool sequencer = group == Group::sequencer;
    uint8_t index = sequencer ? seq_index_ : gr_index_;
    uint16_t index_port = sequencer ? kSeqIndex : kGrIndex;
    if (!putting_back_ && code == pc::Code::program && index > (sequencer ? kSeqStandardLast : kGrStandardLast)) {
        Reg* r = find(group, index, true);
        size_t at = (size_t)(r - regs_.data());
        bool seen = false;
        for (size_t c : changes_) seen = seen || c == at;
        if (!seen) {
            if (!r->known) {
                // Of 0Bh this read selects the new bank, which the write then leaves.
                ports.out(index_port, index, 1);
                r->original = (uint8_t)ports.in((uint16_t)(index_port + 1), 1);
                r->known = true;
            }
            changes_.push_back(at);
        }
    }
    if (sequencer && index == kSrBankSelect) old_bank_ = true;
}

void RestoreTracker::read(uint16_t port, unsigned bytes, uint32_t value, pc::Code code) {
    check_deadline();
    if (port == kSeqData || (port == kSeqIndex && bytes >= 2))
        data_read(Group::sequencer, (uint8_t)(port == kSeqData ? value : value >> 8), code);
    else if (port == kGrData || (port == kGrIndex && bytes >= 2))
        data_read(Group::graphics, (uint8_t)(port == kGrData ? value : value >> 8), code);
}

void RestoreTracker::before_write(PortIo& ports, uint16_t port, uint32_t value, unsigned bytes, pc::Code code) {
    check_deadline();
    if (changes_vga(port, bytes)) wrote_vga_ = true;
    if (port == kSeqIndex) seq_index_ = (uint8_t)value;
    if (port == kGrIndex) gr_index_ = (uint8_t)value;
    if (port == kSeqData || (port == kSeqIndex && bytes >= 2))
        data_write(ports, Group::sequencer, code);
    else if (port == kGrData || (port == kGrIndex && bytes >= 2))
        data_write(ports, Group::graphics, code);
}

// One register back, in its bank: 0Bh is read (the new bank) and written
// only when it reads otherwise than at first, as a plain register does.
void RestoreTracker::put_back_one(pc::Pc& m, const Reg& r) {
    constexpr pc::Code program = pc::Code::program;
    bool sequencer = r.group == Group::sequencer;
    uint16_t index_port = sequencer ? kSeqIndex : kGrIndex, data_port = (uint16_t)(index_port + 1);
    if (sequencer && r.index == kSrBankSelect) {
        m.out(kSeqIndex, kSrBankSelect, 1, program);
        if ((uint8_t)m.in(kSeqData, 1, program) != r.original) m.out(kSeqData, r.original, 1, program);
        return;
    }
    if (banked(sequencer, r.index)) {
        if (r.old_bank) {
            m.out(kSeqIndex, kSelectOldBank, 2, program);
        } else {
            m.out(kSeqIndex, kSrBankSelect, 1, program);
            m.in(kSeqData, 1, program);
        }
    }
    m.out(index_port, r.index, 1, program);
    m.out(data_port, r.original, 1, program);
}

void RestoreTracker::arm(std::chrono::steady_clock::time_point deadline) {
    deadline_ = deadline;
    armed_ = true;
}

void RestoreTracker::put_back(pc::Pc& m) {
    putting_back_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{putting_back_};
    bool bank_touched = false;
    for (size_t i = changes_.size(); i-- > 0;) {
        const Reg& r = regs_[changes_[i]];
        put_back_one(m, r);
        bank_touched = bank_touched || r.old_bank || (r.group == Group::sequencer && r.index == kSrBankSelect);
    }
    if (bank_touched) {
        m.out(kSeqIndex, kSrBankSelect, 1, pc::Code::program);
        m.in(kSeqData, 1, pc::Code::program);
    }
    changes_.clear();
}

}  // namespace linuxpc
