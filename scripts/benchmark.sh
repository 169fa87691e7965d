#!/usr/bin/env bash
# The read beside a raw-socket client: builds the Linux library and the
# benchmark, and (when the Windows toolchain and Wine are installed) the
# Windows DLL with its benchmark client, then runs kavorm-bench and writes
# its table into BENCHMARKS.md. Not part of the test run.
#
#   scripts/benchmark.sh               Linux sizes, callgrind when valgrind is installed, Wine at 1 KiB
#   KAVORM_WINDOWS=0 scripts/benchmark.sh   without the Windows DLL
#   KAVORM_BENCH_BUDGET_MS=N           time per size for the interleaved rounds (default 3000)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
windows=${KAVORM_WINDOWS:-1}
jobs=${KAVORM_JOBS:-6}

with_windows=OFF
if [ "$windows" = 1 ] && command -v wine >/dev/null && command -v i686-w64-mingw32-g++-win32 >/dev/null; then
  with_windows=ON
fi
cmake -S "$repo" -B "$build" -G Ninja -DKAVORM_BUILD_TESTS=ON -DKAVORM_WINDOWS=$with_windows >/dev/null
cmake --build "$build" --parallel "$jobs" --target kavorm-bench kavorm-bench-client

# The commit measured; changes outside the measured files are named with it.
commit=$(git -C "$repo" rev-parse --short=12 HEAD)
if [ -n "$(git -C "$repo" status --porcelain -- . ':!BENCHMARKS.md' ':!instruction-budget.txt')" ]; then
  commit="$commit with uncommitted changes"
fi
args=(--client "$build/benchmarks/kavorm-bench-client" --work "$build/benchmarks"
      --budget-ms "${KAVORM_BENCH_BUDGET_MS:-3000}" --command "scripts/benchmark.sh"
      --commit "$commit" --output "$repo/BENCHMARKS.md")
if command -v valgrind >/dev/null; then
  args+=(--valgrind "$(command -v valgrind)")
fi
if [ "$with_windows" = ON ]; then
  # The cross build inside this build makes the DLL and the client beside it.
  cmake --build "$build" --parallel "$jobs" --target kavorm_win32
  args+=(--wine "$(command -v wine)" --wine-client "$build/win32/Library/kavorm-bench-client.exe"
         --wine-session "$repo/tests/wine/wine-session.sh" --wine-prefix "$build/benchmarks/wine-prefix")
fi
"$build/benchmarks/kavorm-bench" "${args[@]}"
