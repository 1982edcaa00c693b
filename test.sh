#!/usr/bin/env bash
# Installs what is missing, builds both programs and runs every test: unit,
# whole-program, DOSBox and a short fuzzing run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh test
cmake -S . -B build -DVCPROBE_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")
# vcprobe for i386 (cmake --preset i386): its host tests, those that start no
# DOSBox, QEMU or guest, and the same output as the amd64 build's.
cmake --preset i386 >/dev/null
cmake --build --preset i386 -j"$(nproc)"
for com in VCPROBE.COM VCSNAP.COM; do cmp build/$com build-i386/$com; done  # the DOS programs are the same bytes
(cd build-i386 && ctest --output-on-failure -j"$(nproc)" -LE '^(dos|qemu|capture|hardware)$' -E 'floppy_dos|release_test_vcsnap')
python3 tests/i386/same_output.py build/vcprobe build-i386/vcprobe
# Its vcprobe --hardware in a 32-bit Linux guest (the 686 kernel), against
# VCPROBE.COM under the QEMU loader; the kit's fixture runs first.
(cd build-i386 && ctest --output-on-failure -R '^hardware_test_guest_i386$')
if [ -x tests/fuzz/run.sh ]; then tests/fuzz/run.sh "${FUZZ_SECONDS:-60}"; fi
