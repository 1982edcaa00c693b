// Breaches of the access discipline that the devices and the BIOSes notice
// while a run goes on (a guarded register touched while closed, a BIOS
// function the model does not know, a buffer too small), as text.
#pragma once

#include <string>
#include <vector>

namespace sim {

class Faults {
public:
    // Records one fault; a run that breaks a rule in a loop keeps the first 100.
    void add(const std::string& what) {
        if (list_.size() < kMaxFaults) list_.push_back(what);
    }
    const std::vector<std::string>& list() const { return list_; }

private:
    static constexpr size_t kMaxFaults = 100;
    std::vector<std::string> list_;
};

}  // namespace sim
