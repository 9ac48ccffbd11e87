#!/usr/bin/env bash
# Sets up this machine, builds the console and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLINK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found (DISPLAY and WAYLAND_DISPLAY are empty); start the console from a desktop session," >&2
  echo "     or try it headless with: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

exec "$build/bin/vorlink" "$@"
