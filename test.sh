#!/usr/bin/env bash
# Installs what is missing, builds both programs and runs every test: unit,
# whole-program, DOSBox and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
cmake -S . -B build -DVCPROBE_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")
if [ -x tests/fuzz/run.sh ]; then tests/fuzz/run.sh "${FUZZ_SECONDS:-60}"; fi
