#!/usr/bin/env bash
# Installs everything the tests need (Debian packages, the gSOAP source
# package, the mingw-w64 cross toolchain and Wine), builds the Linux library
# and the Windows DLL, and runs the whole test suite: the Linux library in
# process, the DLL under Wine.
#
#   scripts/test.sh              Linux and Windows targets
#   KAVORM_WINDOWS=0 scripts/test.sh   Linux target only
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
windows=${KAVORM_WINDOWS:-1}

"$repo/scripts/install-deps.sh"
gsoap_source=$("$repo/scripts/fetch-gsoap-source.sh")

windows_build=""
if [ "$windows" = 1 ]; then
  "$repo/scripts/windows/install-deps.sh" "$(dirname "$gsoap_source")"
  KAVORM_DEPS_DIR=$(dirname "$gsoap_source") "$repo/scripts/windows/build.sh" "$repo/build-win32"
  windows_build=$repo/build-win32
fi

cmake -S "$repo" -B "$build" -G Ninja -DKAVORM_BUILD_TESTS=ON -DKAVORM_WINDOWS_BUILD_DIR="$windows_build"
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
