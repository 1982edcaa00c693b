#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its corpus for
# the given number of seconds (default 60). A finding fails with exit 1 and
# leaves its input in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
jobs=${FUZZ_JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVCPROBE_FUZZ=ON -DVCPROBE_DOS=OFF -DVCPROBE_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fsanitize-coverage-ignorelist=$PWD/tests/fuzz/coverage_ignore.txt" >/dev/null
targets="fuzz_program fuzz_host_inputs fuzz_com"
# The ignore list is no dependency of the objects: a changed one builds them all again.
if ! cmp -s tests/fuzz/coverage_ignore.txt build-fuzz/coverage_ignore.txt; then
  find build-fuzz -name '*.o' -delete
fi
cmake --build build-fuzz -j"$(nproc)" --target $targets >/dev/null
cp tests/fuzz/coverage_ignore.txt build-fuzz/coverage_ignore.txt
for target in $targets; do mkdir -p build-fuzz/corpus/$target; done
mkdir -p build-fuzz/findings
# Seeds: every built-in adapter and test profile with every action (the
# input's last byte picks the profile in name order, the one before it the
# action), and the profile files themselves.
n=$(ls adapters/*.json tests/data/adapters/*.json | wc -l)
actions=$(grep -o '"[^"]*"' tests/common/actions.h | wc -l)
for ((i = 0; i < n; i++)); do
  for ((a = 0; a < actions; a++)); do
    printf "$(printf '\\x%02x\\x%02x' "$a" "$i")" > build-fuzz/corpus/fuzz_program/seed_${i}_${a}
  done
done
for f in adapters/*.json tests/data/adapters/*.json; do
  { printf 'J'; cat "$f"; } > build-fuzz/corpus/fuzz_host_inputs/$(basename "$f")
done
for f in tests/data/edid/*/*.bin; do
  if [ -f "$f" ]; then { printf 'E'; cat "$f"; } > build-fuzz/corpus/fuzz_host_inputs/edid_$(basename "$f"); fi
done
# The DOS programs as the default build makes them (./test.sh has built
# them; alone, this builds them there) on the default adapter: VCPROBE.COM
# with every action, its status report on every adapter and traced, its
# dump redirected, VCSNAP.COM (which takes no argument) to the console and
# redirected. The input's first byte picks the action by its low six bits,
# a trace by bit 6 and redirected standard output by bit 7, the second the
# adapter in name order; the rest is the image. The hand-made images are
# among the kept findings (make_com_seeds.py).
if [ ! -f build/VCPROBE.COM ] || [ ! -f build/VCSNAP.COM ]; then
  cmake -S . -B build >/dev/null
  cmake --build build -j"$(nproc)" --target vcprobe_com vcsnap_com >/dev/null
fi
default=$(ls adapters/*.json | grep -n '/default\.json$' | cut -d: -f1)
default=$((default - 1))
com_seed() {  # com_seed ACTION_BYTE ADAPTER PROGRAM NAME
  { printf "$(printf '\\x%02x\\x%02x' "$1" "$2")"; cat "build/$3.COM"; } > build-fuzz/corpus/fuzz_com/$4
}
for ((a = 0; a < actions; a++)); do com_seed "$a" "$default" VCPROBE vcprobe_$a; done
for ((i = 0; i < $(ls adapters/*.json | wc -l); i++)); do com_seed 0 "$i" VCPROBE vcprobe_adapter_$i; done
com_seed $((0x40)) "$default" VCPROBE vcprobe_traced_0
com_seed $((0x80 | 1)) "$default" VCPROBE vcprobe_redirected_1
com_seed 0 "$default" VCSNAP vcsnap
com_seed $((0x80)) "$default" VCSNAP vcsnap_redirected
for target in $targets; do
  corpus=build-fuzz/corpus/$target
  # The kept findings, and the corpus a long run left (merged to the inputs
  # that each add coverage), so that a short run starts where it ended.
  cp -n tests/fuzz/regressions/$target/* tests/fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
  echo "fuzzing $target for ${seconds}s with $jobs jobs"
  if ! build-fuzz/tests/fuzz/$target "$corpus" -max_total_time="$seconds" -fork="$jobs" \
       -artifact_prefix=build-fuzz/findings/ -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       > build-fuzz/$target.log 2>&1; then
    tail -n 40 build-fuzz/$target.log
    echo "$target: finding in build-fuzz/findings/" >&2
    exit 1
  fi
  grep -E "stat::number_of_executed_units|exec/s|DONE" build-fuzz/$target.log | tail -n 3 || true
done
