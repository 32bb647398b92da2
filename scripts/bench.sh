#!/usr/bin/env bash
# Builds the benchmarks (optimised, not sanitized) into build-bench/, installing what is
# missing, and prints their figures for both receive designs. Extra arguments go to plq_bench.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLQ_SANITIZE=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target plq_bench
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/plq_bench "$@" 2> build-bench/bench.log
