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
cmake --build build-fuzz -j"$(nproc)" --target fuzz_program fuzz_host_inputs >/dev/null
mkdir -p build-fuzz/findings build-fuzz/corpus/fuzz_program build-fuzz/corpus/fuzz_host_inputs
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
for target in fuzz_program fuzz_host_inputs; do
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
