#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang and runs each one for a bounded time from its
# committed seed corpus. Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
# Inputs that crash, leak or trip a sanitizer are kept in the build folder's artifacts/ and fail
# the run. New inputs the fuzzer finds go to a scratch corpus there, never into the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${1:-60}
shift || true
build=${QV_FUZZ_BUILD_DIR:-build-fuzz}
# QV_JOBS bounds the build's parallel jobs (all cores by default; fewer on a shared machine).
jobs=${QV_JOBS:-$(nproc 2>/dev/null || echo 2)}

CC=clang CXX=clang++ cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(framepath ocrreply jfifpatch arguments config resolutions singleinstance clientsocket)
fi

# The slow unwinder gives full stacks through Qt (built without frame pointers), which the leak
# suppressions need to tell Qt's own leaks from ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

failed=0
for t in "${targets[@]}"; do
  work="$build/run/$t"
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts" "$work/tmp"
  echo "== fuzz_$t for ${seconds} s"
  run_target() {
    # -rss_limit_mb: a frame may claim the largest picture the decoder accepts (16384 x 16384).
    TMPDIR="$work/tmp" "$build/fuzz_$t" "$work/corpus" "fuzz/corpus/$t" \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -max_len=65536 \
      -artifact_prefix="$work/artifacts/" -print_final_stats=1 >"$work/log" 2>&1
  }
  ok=1
  run_target || ok=0
  # The leak checker itself can die while it stops the process's threads at exit; that is a fault
  # of the tool, not a finding, so such a run is repeated once. Any other failure stands.
  if [ $ok = 0 ] && grep -q 'LeakSanitizer has encountered a fatal error' "$work/log"; then
    echo "fuzz_$t: the leak checker failed at exit; running it again"
    ok=1
    run_target || ok=0
  fi
  if [ $ok = 0 ]; then
    failed=1
    echo "fuzz_$t FAILED; last lines of $work/log:"
    tail -n 60 "$work/log"
  else
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$work/log" || true
  fi
done
exit $failed
