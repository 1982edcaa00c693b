#!/usr/bin/env bash
# Builds vcprobe and VCPROBE.COM and runs VCPROBE on the default simulated
# adapter. Arguments go to vcprobe: host options, then VCPROBE's own.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh build
cmake -S . -B build -DVCPROBE_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
exec build/vcprobe "$@"
