#!/usr/bin/env bash
# The main job on the bundled default: builds the library, starts the module
# simulator on loopback with data/module-values.txt, reads a configuration
# value through the library and shows it, then stops the simulator.
#
#   scripts/demo.sh [KEY]        (default key: hostname)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
key=${1:-hostname}
build=$repo/build-demo

"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -G Ninja -DKAVORM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target kavorm-module-simulator kavorm-get >/dev/null

# A free loopback port for the simulator.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/tools/simulator/kavorm-module-simulator" --port "$port" --values "$repo/data/module-values.txt" &
simulator=$!
trap 'kill "$simulator" 2>/dev/null || true; wait "$simulator" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

echo "reading \"$key\" from the simulated module at 127.0.0.1:$port"
"$build/tools/get/kavorm-get" "127.0.0.1:$port" "$key"
