// Every action of VCPROBE, as the argument that starts it: the status report
// (no argument), the dump, the DDC variants, every -m order and probe, an
// unknown -m sub-option, both usage texts and an argument that names nothing.
// The fuzzer's seeds (tests/fuzz/run.sh) count the entries of this list.
#pragma once

namespace {

const char* const kEveryAction[] = {"",    "-f",  "-d",  "-de", "-dv",   "-m", "-ms",
                                    "-md", "-mc", "-mr", "-mx", "-Help", "-?", "x"};

constexpr unsigned kActionCount = sizeof kEveryAction / sizeof *kEveryAction;

}  // namespace
