#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
build=${QV_BUILD_DIR:-build}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The installed program: installed into a temporary prefix, it starts and captures through the
# installed library and its encoder module (tests/install).
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix"
QV_INSTALLED_PREFIX="$prefix" ctest --test-dir "$build" --output-on-failure -L '^installed$'

# QV_SANITIZERS=0 leaves out the slower runs below (for a quick local check only; CI runs them).
if [ "${QV_SANITIZERS:-1}" != 0 ]; then
  # Each fuzz target for a bounded time from its seed corpus. A finding fails the run at the end,
  # after the sanitizer tests, so that one CI run reports both.
  fuzz_status=0
  QV_FUZZ_BUILD_DIR=${QV_FUZZ_BUILD_DIR:-build-fuzz} bash scripts/fuzz.sh 15 || fuzz_status=$?

  # The library and its tests again with AddressSanitizer and UndefinedBehaviorSanitizer; leaks
  # fail a test as well (tests/support/lsan.supp lists the third-party ones).
  asan=${QV_ASAN_BUILD_DIR:-build-asan}
  cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF
  cmake --build "$asan" -j "$jobs"
  ctest --test-dir "$asan" --output-on-failure -j "$jobs"
  if [ "$fuzz_status" -ne 0 ]; then
    echo "fuzzing found a failing input (see the fuzz output above)" >&2
    exit "$fuzz_status"
  fi
fi
