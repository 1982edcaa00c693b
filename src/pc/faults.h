// Breaches of the access discipline that the devices and the BIOSes notice
// while a run goes on (a guarded register touched while closed, a BIOS
// function the model does not know, a buffer too small), as text.
#pragma once

#include <string>
#include <vector>

#include "pc/bounds.h"

namespace pc {

class Faults {
public:
    explicit Faults(Work& work) : work_(work) {}

    // Records one fault; a run that breaks a rule in a loop keeps the first
    // 100. Its text is made each time, which is work.
    void add(const std::string& what) {
        work_.add(kFaultUnits);
        if (list_.size() < kMaxFaults) list_.push_back(what);
    }
    const std::vector<std::string>& list() const { return list_; }

private:
    static constexpr size_t kMaxFaults = 100;
    // A fault's text, put together from a register block or numbers: 0.26
    // to 0.77 us measured.
    static constexpr uint64_t kFaultUnits = 16;
    Work& work_;
    std::vector<std::string> list_;
};

}  // namespace pc
