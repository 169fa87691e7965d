#!/usr/bin/env bash
# Installs everything the tests need (Debian packages, the gSOAP source
# package, the mingw-w64 cross toolchain and Wine), builds the Linux library
# and the Windows DLL, and runs the whole test suite: the Linux library in
# process, the DLL under Wine.
#
#   scripts/test.sh              Linux and Windows targets
#   KAVORM_WINDOWS=0 scripts/test.sh   Linux target only
#   KAVORM_WIN64=1 scripts/test.sh     also the optional 64-bit DLL under wine64
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
windows=${KAVORM_WINDOWS:-1}
win64=${KAVORM_WIN64:-0}

"$repo/scripts/install-deps.sh"
gsoap_source=$("$repo/scripts/fetch-gsoap-source.sh")

windows_build=""
if [ "$windows" = 1 ]; then
  "$repo/scripts/windows/install-deps.sh" "$(dirname "$gsoap_source")"
  KAVORM_DEPS_DIR=$(dirname "$gsoap_source") "$repo/scripts/windows/build.sh" "$repo/build-win32"
  windows_build=$repo/build-win32
fi
windows64_build=""
if [ "$windows" = 1 ] && [ "$win64" = 1 ]; then
  "$repo/scripts/windows/install-deps.sh" --win64 "$(dirname "$gsoap_source")"
  KAVORM_DEPS_DIR=$(dirname "$gsoap_source") "$repo/scripts/windows/build.sh" --win64 "$repo/build-win64"
  windows64_build=$repo/build-win64
fi

cmake -S "$repo" -B "$build" -G Ninja -DKAVORM_BUILD_TESTS=ON -DKAVORM_WINDOWS_BUILD_DIR="$windows_build" \
  -DKAVORM_WINDOWS64_BUILD_DIR="$windows64_build"
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
