#!/usr/bin/env bash
# Installs everything the tests need (Debian packages, the gSOAP source
# package, the mingw-w64 cross toolchain and Wine), builds the Linux library
# and, inside the same build, the Windows DLL, and runs the whole test suite:
# the Linux library in process, the DLL under Wine.
#
#   scripts/test.sh              Linux and Windows targets
#   KAVORM_WINDOWS=0 scripts/test.sh   Linux target only
#   KAVORM_WIN64=1 scripts/test.sh     also the optional 64-bit DLL under wine64
#   KAVORM_SANITIZERS=0 scripts/test.sh   without the sanitizer and fuzz builds
#
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the number of jobs
# (default: one per processor).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
windows=${KAVORM_WINDOWS:-1}
win64=${KAVORM_WIN64:-0}
[ "$windows" = 1 ] || win64=0

options=()
[ "$windows" = 1 ] && options+=(--windows)
[ "$win64" = 1 ] && options+=(--win64)
"$repo/scripts/install-deps.sh" "${options[@]}"

on() { [ "$1" = 1 ] && echo ON || echo OFF; }
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
cmake -S "$repo" -B "$build" -G Ninja -DKAVORM_BUILD_TESTS=ON \
  -DKAVORM_WINDOWS="$(on "$windows")" -DKAVORM_WIN64="$(on "$win64")"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure

# Linux again with ASan+UBSan, TSan and the fuzz targets (scripts/sanitizer-builds.sh).
if [ "${KAVORM_SANITIZERS:-1}" = 1 ]; then
  "$repo/scripts/sanitizer-builds.sh"
fi
