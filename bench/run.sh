#!/usr/bin/env bash
# Builds the benchmarks (release build in build-bench/) and runs them all, offscreen; the
# program's start-up, first frame and long session on a virtual X server (xvfb-run).
#   bash bench/run.sh            full runs (about ten minutes; the long session takes six)
#   bash bench/run.sh --quick    shorter runs, for a first look
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup-deps.sh
build=${QV_BENCH_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON > /dev/null
cmake --build "$build" -j "$(nproc)" --target bench_framepath bench_preview bench_capture bench_codes bench_memory bench_export bench_picturelist bench_capture_thumbnail \
  bench_startup bench_firstframe bench_session \
  > "$build/bench-build.log" 2>&1 || { cat "$build/bench-build.log"; exit 1; }

quick=0
[ "${1:-}" = "--quick" ] && quick=1
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
filter() { grep -vE '^(QStandardPaths|This plugin|VideoCapture:|Query qr code)' || true; }
# The program's start-up, its first camera frame and the long session run on an X server of their
# own (Xvfb), as the program would on a desktop.
onx() { xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb "$@"; }
if [ $quick = 1 ]; then
  "$root/$build/bench/bench_framepath" 15 2>&1 | filter
  "$root/$build/bench/bench_preview" 3 2>&1 | filter
  "$root/$build/bench/bench_capture" 3 2>&1 | filter
  QV_BENCH_TRIM=1 "$root/$build/bench/bench_capture" 3 2>&1 | filter
  "$root/$build/bench/bench_codes" 8 2>&1 | filter
  "$root/$build/bench/bench_memory" 15 2>&1 | filter
  "$root/$build/bench/bench_export" 3 2>&1 | filter
  "$root/$build/bench/bench_picturelist" 30 2>&1 | filter
  "$root/$build/bench/bench_capture_thumbnail" 3 2>&1 | filter
  onx "$root/$build/bench/bench_startup" 5 2>&1 | filter
  onx "$root/$build/bench/bench_firstframe" 3 2>&1 | filter
  onx "$root/$build/bench/bench_session" 30 2>&1 | filter
else
  "$root/$build/bench/bench_framepath" 40 2>&1 | filter
  "$root/$build/bench/bench_preview" 10 2>&1 | filter
  "$root/$build/bench/bench_capture" 10 2>&1 | filter
  QV_BENCH_TRIM=1 "$root/$build/bench/bench_capture" 10 2>&1 | filter
  "$root/$build/bench/bench_codes" 40 2>&1 | filter
  "$root/$build/bench/bench_memory" 60 2>&1 | filter
  "$root/$build/bench/bench_export" 7 2>&1 | filter
  "$root/$build/bench/bench_picturelist" 100 2>&1 | filter
  "$root/$build/bench/bench_capture_thumbnail" 10 2>&1 | filter
  onx "$root/$build/bench/bench_startup" 15 2>&1 | filter
  onx "$root/$build/bench/bench_firstframe" 10 2>&1 | filter
  onx "$root/$build/bench/bench_session" 300 2>&1 | filter
fi
