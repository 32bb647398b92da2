#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) into build-fuzz/ and runs
# each for a bounded time on a copy of its seed corpus in fuzz/corpus/. Exits non-zero
# when a target crashes, trips a sanitizer or fails one of its checks.
#   scripts/fuzz.sh [seconds per target, default 30] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_recv fuzz_hextext fuzz_settings fuzz_cmdline)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLQ_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

# Everything a run writes (corpus, settings files, crash inputs) stays in one
# temporary folder, in memory where the machine has one.
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/plq-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

export TMPDIR=$work QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  corpus=$work/corpus-$t
  mkdir -p "$corpus" "$work/out-$t"
  cp fuzz/corpus/"$t"/* "$corpus"/
  echo "== $t (${seconds}s)"
  if (cd "$work/out-$t" && "$root"/build-fuzz/fuzz/"$t" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=4096 -print_final_stats=1 "$corpus" >log 2>&1); then
    grep -E '^(Done|stat::number_of_executed_units)' "$work/out-$t/log" | head -1
  else
    status=1
    echo "FAILED: $t" >&2
    tail -n 60 "$work/out-$t/log" >&2
    # The failing inputs are kept for a rerun: build-fuzz/fuzz/<target> <input>.
    for f in "$work/out-$t"/crash-* "$work/out-$t"/timeout-* "$work/out-$t"/oom-*; do
      [ -e "$f" ] || continue
      mkdir -p "$root/build-fuzz/failed/$t"
      cp "$f" "$root/build-fuzz/failed/$t/"
      echo "input kept in build-fuzz/failed/$t/$(basename "$f"):" >&2
      od -An -c "$f" | head -20 >&2
    done
  fi
done
exit $status
