#!/usr/bin/env bash
# Installs what the Windows cross-build and its Wine tests need, from Debian
# packages only, and fetches the gSOAP source package whose runtime is
# compiled into the DLL.
#
#   scripts/windows/install-deps.sh [--win64] [SOURCE_CACHE_DIR]
#
# SOURCE_CACHE_DIR receives `apt-get source gsoap` (default:
# .deps/gsoap-source, relative to the repository). --win64 also installs
# the x86_64 toolchain and wine64 for the optional 64-bit target.
# Safe to run again: packages, the i386 architecture, the source entries
# and the unpacked source are only added when missing.
set -euo pipefail

repo_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
win64=0
cache_dir=""
for arg in "$@"; do
    case "$arg" in
        --win64) win64=1 ;;
        -*) echo "unknown option: $arg" >&2; exit 2 ;;
        *) cache_dir=$arg ;;
    esac
done
cache_dir=${cache_dir:-$repo_dir/.deps/gsoap-source}

gsoap_version=2.8.124
export DEBIAN_FRONTEND=noninteractive

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
as_root() { "${sudo_cmd[@]}" "$@"; }

packages=(
    cmake make g++ gsoap libgsoap-dev dpkg-dev xz-utils binutils util-linux mount
    gcc-mingw-w64-i686-win32 g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
    mingw-w64-i686-dev
    wine wine32:i386
)
if [ "$win64" -eq 1 ]; then
    packages+=(gcc-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-win32
               binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev wine64)
fi

need_update=0

# wine32 is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    need_update=1
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    need_update=1
fi
if [ "$need_update" -eq 1 ]; then
    as_root apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The toolkit's runtime sources, unpacked (Debian patches applied).
"$repo_dir/scripts/fetch-gsoap-source.sh" "$cache_dir"
