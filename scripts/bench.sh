#!/usr/bin/env bash
# Builds the benchmarks (optimised, not sanitized) into build-bench/, installing what is
# missing, runs them under a virtual X display and prints their figures for both receive
# designs. Arguments go to plq_bench (--help lists them); JOBS sets the build's parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLQ_SANITIZE=OFF >/dev/null
cmake --build build-bench -j "${JOBS:-$(nproc)}" --target plq_bench
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
# Qt's own notes go to the log, the figures to the terminal.
if ! xvfb-run -a -s "-screen 0 1280x1024x24" build-bench/bench/plq_bench "$@" 2> build-bench/bench.log; then
  echo "plq_bench failed; its messages:" >&2
  tail -n 20 build-bench/bench.log >&2
  exit 1
fi
