#!/usr/bin/env bash
# Builds the benchmarks (release build in build-bench/) and runs them all, offscreen.
#   bash bench/run.sh            full runs (about two minutes)
#   bash bench/run.sh --quick    shorter runs, for a first look
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-deps.sh
build=${QV_BENCH_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target bench_framepath bench_preview bench_capture bench_codes bench_memory bench_export bench_picturelist bench_capture_thumbnail \
  > "$build/bench-build.log" 2>&1 || { cat "$build/bench-build.log"; exit 1; }

quick=0
[ "${1:-}" = "--quick" ] && quick=1
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
filter() { grep -vE '^(QStandardPaths|This plugin|VideoCapture:|Query qr code)' || true; }
if [ $quick = 1 ]; then
  "$root/$build/bench/bench_framepath" 15 2>&1 | filter
  "$root/$build/bench/bench_preview" 3 2>&1 | filter
  "$root/$build/bench/bench_capture" 3 2>&1 | filter
  "$root/$build/bench/bench_codes" 8 2>&1 | filter
  "$root/$build/bench/bench_memory" 15 2>&1 | filter
  "$root/$build/bench/bench_export" 3 2>&1 | filter
  "$root/$build/bench/bench_picturelist" 30 2>&1 | filter
  "$root/$build/bench/bench_capture_thumbnail" 3 2>&1 | filter
else
  "$root/$build/bench/bench_framepath" 40 2>&1 | filter
  "$root/$build/bench/bench_preview" 10 2>&1 | filter
  "$root/$build/bench/bench_capture" 10 2>&1 | filter
  "$root/$build/bench/bench_codes" 40 2>&1 | filter
  "$root/$build/bench/bench_memory" 60 2>&1 | filter
  "$root/$build/bench/bench_export" 7 2>&1 | filter
  "$root/$build/bench/bench_picturelist" 100 2>&1 | filter
  "$root/$build/bench/bench_capture_thumbnail" 10 2>&1 | filter
fi
