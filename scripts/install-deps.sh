#!/usr/bin/env bash
# Installs what the build and its tests need, from Debian packages only, and
# unpacks Debian's gSOAP source package (the runtime is compiled from it).
# Safe to run again: only what is missing is installed.
#
#   scripts/install-deps.sh [--windows] [--win64]
#
# --windows  also the mingw-w64 i686 cross toolchain and Wine (32-bit, with
#            the i386 architecture) for the DLL and its tests under Wine
# --win64    also the x86_64 toolchain and wine64 for the optional 64-bit
#            DLL (implies --windows)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
windows=0
win64=0
for arg in "$@"; do
  case "$arg" in
    --windows) windows=1 ;;
    --win64) windows=1; win64=1 ;;
    *) echo "usage: $0 [--windows] [--win64]" >&2; exit 2 ;;
  esac
done

export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

packages=(
  cmake ninja-build make g++ pkg-config git python3 binutils valgrind
  gsoap libgsoap-dev libgtest-dev googletest
  dpkg-dev xz-utils
  groff-base python3-pytest python3-venv python3-suds
  clang-14 libclang-rt-14-dev llvm-14 util-linux
  mono-mcs mono-runtime
)
if [ "$windows" -eq 1 ]; then
  packages+=(util-linux mount
             gcc-mingw-w64-i686-win32 g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 mingw-w64-i686-dev
             wine wine32:i386)
fi
if [ "$win64" -eq 1 ]; then
  packages+=(gcc-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
             mingw-w64-x86-64-dev wine64)
fi

need_update=0
# wine32 is an i386 package.
if [ "$windows" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  need_update=1
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "$need_update" -eq 1 ]; then
  $sudo apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$repo/scripts/fetch-gsoap-source.sh" >/dev/null
