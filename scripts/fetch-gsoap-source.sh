#!/usr/bin/env bash
# Unpacks Debian's gSOAP source package, the same version as the installed
# libgsoap-dev, into DIR (default: .deps/gsoap-source of the repository).
# The toolkit's runtime is compiled from it for every target. Source entries
# for apt are derived from the machine's own binary entries when it has none.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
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

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

has_sources() {
  grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
if ! has_sources; then
  # Mirror every binary entry as a source entry.
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:[[:space:]]*deb$/Types: deb-src/' "$f" >>"$tmp"
    echo >>"$tmp"
  done
  if [ -s "$tmp" ]; then
    $sudo install -m 0644 "$tmp" /etc/apt/sources.list.d/kavorm-deb-src.sources
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -nE 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >"$tmp"
    [ -s "$tmp" ] && $sudo install -m 0644 "$tmp" /etc/apt/sources.list.d/kavorm-deb-src.list
  fi
  rm -f "$tmp"
  $sudo apt-get update -qq
fi

mkdir -p "$dest"
cd "$dest"
apt-get source -qq "gsoap=$version" >/dev/null 2>&1 || apt-get source -qq gsoap >/dev/null
test -f "$dest/gsoap-$upstream/gsoap/stdsoap2.cpp"
echo "$dest/gsoap-$upstream"
