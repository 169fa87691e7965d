#!/usr/bin/env bash
# Installs what the Windows cross-build and its Wine tests need, from Debian
# packages only, and fetches the gSOAP source package whose runtime is
# compiled into the DLL.
#
#   scripts/windows/install-deps.sh [--win64] [SOURCE_CACHE_DIR]
#
# SOURCE_CACHE_DIR receives `apt-get source gsoap` (default:
# build-win32/_deps, relative to the repository). --win64 also installs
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
cache_dir=${cache_dir:-$repo_dir/build-win32/_deps}

gsoap_version=2.8.124
export DEBIAN_FRONTEND=noninteractive

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
as_root() { "${sudo_cmd[@]}" "$@"; }

packages=(
    cmake make g++ gsoap dpkg-dev xz-utils binutils util-linux mount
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

# Source entries for `apt-get source`: when none is configured, derive them
# from the binary entries of this Debian release that are already there.
enabled_lists() {
    ls /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
       /etc/apt/sources.list.d/*.sources 2>/dev/null || true
}
has_deb_src() {
    local f
    for f in $(enabled_lists); do
        if grep -Eq '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "$f"; then
            return 0
        fi
    done
    return 1
}
if ! has_deb_src; then
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    derived=/etc/apt/sources.list.d/kavorm-deb-src.sources
    derived_list=/etc/apt/sources.list.d/kavorm-deb-src.list
    tmp=$(mktemp)
    # deb822 stanzas: copy each "Types: deb" stanza of this release.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        awk -v rel="$codename" '
            function flush() {
                if (stanza != "" && isdeb && (rel == "" || suites ~ ("(^|[[:space:]])" rel))) {
                    printf "%s\n", stanza
                }
                stanza = ""; isdeb = 0; suites = ""
            }
            /^[[:space:]]*$/ { flush(); next }
            /^Types:/ {
                if ($0 ~ /(^Types:|[[:space:]])deb([[:space:]]|$)/) isdeb = 1
                stanza = stanza "Types: deb-src\n"; next
            }
            /^Suites:/ { suites = $0; sub(/^Suites:[[:space:]]*/, "", suites) }
            { stanza = stanza $0 "\n" }
            END { flush() }
        ' "$f" >> "$tmp"
    done
    if [ -s "$tmp" ]; then
        as_root install -m 0644 "$tmp" "$derived"
    fi
    # One-line format: "deb [options] URI SUITE COMPONENTS".
    : > "$tmp"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        awk -v rel="$codename" '
            /^[[:space:]]*deb[[:space:]]/ {
                line = $0; sub(/^[[:space:]]*deb/, "deb-src", line)
                if (rel == "" || line ~ ("[[:space:]]" rel "([-/[:space:]]|$)")) print line
            }' "$f" >> "$tmp"
    done
    if [ -s "$tmp" ]; then
        as_root install -m 0644 "$tmp" "$derived_list"
    fi
    rm -f "$tmp"
    if ! has_deb_src; then
        echo "no binary entries of this release to derive source entries from" >&2
        exit 1
    fi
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
# Source lists are needed for `apt-get source` even when every package is in.
if [ ! -e "$cache_dir/gsoap-$gsoap_version/gsoap/stdsoap2.cpp" ] &&
   ! ls /var/lib/apt/lists/*_source_Sources* >/dev/null 2>&1; then
    need_update=1
fi

if [ "$need_update" -eq 1 ]; then
    as_root apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The toolkit's runtime sources, unpacked (Debian patches applied).
if [ ! -e "$cache_dir/gsoap-$gsoap_version/gsoap/stdsoap2.cpp" ]; then
    mkdir -p "$cache_dir"
    (cd "$cache_dir" && apt-get source -q "gsoap=$(apt-cache showsrc gsoap |
        awk -v v="$gsoap_version" '$1 == "Version:" && index($2, v "-") == 1 { print $2; exit }')")
fi
if [ ! -e "$cache_dir/gsoap-$gsoap_version/gsoap/stdsoap2.cpp" ]; then
    echo "gSOAP $gsoap_version source not found in $cache_dir" >&2
    exit 1
fi
echo "gSOAP source: $cache_dir/gsoap-$gsoap_version"
