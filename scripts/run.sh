#!/usr/bin/env bash
# Sets up this machine, builds the console and the simulated service, starts the service with
# its demo data and the console pointed at it, and stops the service when the console closes.
# Arguments are passed to the console.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found (DISPLAY and WAYLAND_DISPLAY are empty); start the console from a desktop session," >&2
  echo "     or try it headless with: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLINK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# The service's deployment file goes into a private folder of this run.
runtime=$(mktemp -d -t vorlink-run-XXXXXX)
chmod 700 "$runtime"
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Any free ports: the deployment file tells the console where the service is. The demo data
# lives in the per-user data folder, so changes made in the console are there next time.
"$build/bin/vorlink-sim" --http-port 0 --web-port 0 --talk-tcp-port 0 --talk-udp-port 0 \
  --write-deployment "$runtime/deployment.ini" --quiet &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$runtime/deployment.ini" ] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run: the simulated service did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$runtime/deployment.ini" ]; then
  echo "run: the simulated service wrote no deployment file" >&2
  exit 1
fi

# The service sends no mail: password-reset messages wait in its outbox page.
web_origin=$(awk -F= '/^\[/{web = ($0 == "[web]"); next} web && $1 == "origin" {print $2}' "$runtime/deployment.ini")

cat <<TEXT
VorLink Desktop is running on the simulated service.
Sign in with the demo account:
  e-mail:   demo@vorlink.test     (or demo-zh@vorlink.test for a Chinese account)
  password: vorlink1
Password-reset mail ("Forgot password?") lands in the outbox: ${web_origin}/outbox.html
The service stops when the console closes.
TEXT

"$build/bin/vorlink" --deployment "$runtime/deployment.ini" "$@"
