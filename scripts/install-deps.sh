#!/usr/bin/env bash
# Installs what the Linux build and its tests need, from Debian packages only,
# and unpacks Debian's gSOAP source package (the runtime is compiled from it).
# Safe to run again: only what is missing is installed.
#
#   scripts/install-deps.sh
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

packages=(
  cmake ninja-build make g++ pkg-config git python3 binutils
  gsoap libgsoap-dev libgtest-dev googletest
  dpkg-dev xz-utils
  groff-base python3-pytest python3-venv
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$repo/scripts/fetch-gsoap-source.sh" >/dev/null
