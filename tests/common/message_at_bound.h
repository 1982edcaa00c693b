// Runs a step of a machine again and again until the machine ends the run
// at one of its bounds (pc::Bound), for the checks of those bounds.
#pragma once

#include <string>

#include "pc/pc.h"

namespace {

// Repeats step until the machine ends the run; what it said, or that it did not.
template <typename Step>
std::string message_at_bound(Step step, int most) {
    for (int i = 0; i < most; ++i) try {
            step();
        } catch (const pc::Bound& b) {
            return b.what();
        }
    return "no bound passed";
}

}  // namespace
