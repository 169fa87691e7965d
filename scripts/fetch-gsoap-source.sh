#!/usr/bin/env bash
# Unpacks Debian's gSOAP source package, the same version as the installed
# libgsoap-dev, into DIR (default: .deps/gsoap-source of the repository).
# The toolkit's runtime is compiled from it for every target. Source entries
# for apt are derived from the machine's own binary entries when it has none.
# Prints the unpacked folder (the one holding gsoap/stdsoap2.cpp).
#
#   scripts/fetch-gsoap-source.sh [--locate] [DIR]
#
# --locate only prints the folder, and fails when it is not unpacked yet:
# the build's own lookup, which installs nothing.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
locate=0
if [ "${1:-}" = --locate ]; then
  locate=1
  shift
fi
dest=${1:-$repo/.deps/gsoap-source}
version=$(dpkg-query -W -f='${Version}' libgsoap-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "libgsoap-dev is not installed" >&2
  exit 1
fi
upstream=${version%%-*}
if [ -f "$dest/gsoap-$upstream/gsoap/stdsoap2.cpp" ]; then
  echo "$dest/gsoap-$upstream"
  exit 0
fi
if [ "$locate" -eq 1 ]; then
  echo "no gSOAP $upstream source in $dest: run scripts/install-deps.sh" >&2
  exit 1
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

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
        $sudo install -m 0644 "$tmp" "$derived"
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
        $sudo install -m 0644 "$tmp" "$derived_list"
    fi
    rm -f "$tmp"
    if ! has_deb_src; then
        echo "no binary entries of this release to derive source entries from" >&2
        exit 1
    fi
    $sudo apt-get update -qq
fi

# Source indexes may be missing even where the entries exist.
if ! ls /var/lib/apt/lists/*_Sources* >/dev/null 2>&1; then
  $sudo apt-get update -qq
fi

mkdir -p "$dest"
cd "$dest"
apt-get source -qq "gsoap=$version" >/dev/null 2>&1 || apt-get source -qq gsoap >/dev/null
test -f "$dest/gsoap-$upstream/gsoap/stdsoap2.cpp"
echo "$dest/gsoap-$upstream"
