#!/usr/bin/env bash
# Builds KavormCommonPrivate.dll (PE32, i386) and the cross-built host
# program kavorm-host.exe with the mingw-w64 toolchain.
#
#   scripts/windows/build.sh [--win64] [--install-deps] [BUILD_DIR]
#
# BUILD_DIR defaults to build-win32 (build-win64 with --win64), relative to
# the repository. --install-deps runs install-deps.sh first. The gSOAP
# source package is looked for in .deps/gsoap-source (KAVORM_DEPS_DIR
# overrides it); install-deps.sh puts it there.
set -euo pipefail

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
win64=0
install=0
build_dir=""
for arg in "$@"; do
    case "$arg" in
        --win64) win64=1 ;;
        --install-deps) install=1 ;;
        -*) echo "unknown option: $arg" >&2; exit 2 ;;
        *) build_dir=$arg ;;
    esac
done

if [ "$win64" -eq 1 ]; then
    triplet=x86_64-w64-mingw32
    build_dir=${build_dir:-$repo_dir/build-win64}
else
    triplet=i686-w64-mingw32
    build_dir=${build_dir:-$repo_dir/build-win32}
fi
deps_dir=${KAVORM_DEPS_DIR:-$repo_dir/.deps/gsoap-source}

if [ "$install" -eq 1 ]; then
    if [ "$win64" -eq 1 ]; then
        "$repo_dir/scripts/windows/install-deps.sh" --win64 "$deps_dir"
    else
        "$repo_dir/scripts/windows/install-deps.sh" "$deps_dir"
    fi
fi

gsoap_dir=$deps_dir/gsoap-2.8.124
if [ ! -e "$gsoap_dir/gsoap/stdsoap2.cpp" ]; then
    echo "no gSOAP source in $gsoap_dir: run scripts/windows/install-deps.sh $deps_dir" >&2
    exit 1
fi

cmake -S "$repo_dir" -B "$build_dir" \
    -DCMAKE_TOOLCHAIN_FILE="$repo_dir/cmake/toolchain-$triplet.cmake" \
    -DGSOAP_SOURCE_DIR="$gsoap_dir" \
    -DKAVORM_BUILD_TESTS=OFF
cmake --build "$build_dir" --parallel "$(nproc)"
echo "built: $build_dir/Library/KavormCommonPrivate.dll"
