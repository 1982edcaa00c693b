// What the program's own code changed on the board that a mode set does not
// put back: the sequencer and graphics registers outside the standard VGA
// sets (the protection register, the clock-port gate, the shadow select,
// the bank selection and the other extended registers), each with its value
// from before the change, so that a run that does not end can put them back.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "linuxpc/port_io.h"
#include "pc/pc.h"

namespace linuxpc {

class RestoreTracker {
public:
    // A read that reached the board, as it answered.
    void read(uint16_t port, unsigned bytes, uint32_t value, pc::Code code);
    // A write about to reach the board: a register the program changes for
    // the first time is read first through ports (an index/data pair, whose
    // data read has no side effect), unless the program read it already.
    void before_write(PortIo& ports, uint16_t port, uint32_t value, unsigned bytes, pc::Code code);

    // True when the run wrote a register of the VGA or of the family's
    // ports (an index written alone aside).
    bool wrote_vga() const { return wrote_vga_; }
    // The registers the program's code changed.
    size_t changed() const { return changes_.size(); }

    // From now on, an access past deadline ends what makes it with
    // pc::MachineStop (hang): the clean-up's own bound of time.
    void arm(std::chrono::steady_clock::time_point deadline);
    // Writes each changed register back through machine (so under its port
    // rules, as the program's accesses), the last changed first, each in
    // the bank it was written in; the new bank is left selected.
    void put_back(pc::Pc& machine);

private:
    enum class Group : uint8_t { sequencer, graphics };
    struct Reg {
        Group group;
        uint8_t index;
        bool old_bank;  // written in the old bank (a banked index only)
        uint8_t original;
        bool known;  // original holds the value from before any change
    };

    Reg* find(Group group, uint8_t index, bool add);
    void data_read(Group group, uint8_t value, pc::Code code);
    void data_write(PortIo& ports, Group group, pc::Code code);
    void check_deadline() const;
    void put_back_one(pc::Pc& machine, const Reg& reg);

    std::vector<Reg> regs_;        // every extended register the program read or wrote
    std::vector<size_t> changes_;  // regs_ the program wrote, in the order of their first writes
    uint8_t seq_index_ = 0, gr_index_ = 0;
    bool old_bank_ = false;  // sequencer 0Bh written since it was last read
    bool wrote_vga_ = false;
    bool putting_back_ = false;
    bool armed_ = false;
    std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace linuxpc
