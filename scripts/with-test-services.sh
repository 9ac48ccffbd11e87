#!/usr/bin/env bash
# Runs a command with the private services the tests need, and stops them afterwards:
#   - an X server (Xvfb) for tests that need a real display;
#   - a D-Bus session with an unlocked, throw-away keyring for the credential store;
#   - a PulseAudio server of our own, so that audio tests never touch the user's devices.
# Usage: scripts/with-test-services.sh COMMAND [ARGS...]
set -euo pipefail

if [ -z "${VORLINK_TEST_SERVICES:-}" ]; then
  export VORLINK_TEST_SERVICES=1
  runtime=$(mktemp -d -t vorlink-test-XXXXXX)
  chmod 700 "$runtime"
  pids=()
  cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$runtime"
  }
  trap cleanup EXIT

  # X server on the first free display number.
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
      pids+=($!)
      export DISPLAY=":$n"
      break
    fi
  done
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done

  # PulseAudio in user mode, on a socket of our own.
  export XDG_RUNTIME_DIR="$runtime"
  export PULSE_SERVER="unix:$runtime/pulse.sock"
  export PULSE_RUNTIME_PATH="$runtime/pulse"
  HOME="$runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=file:"$runtime/pulse.log" \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$runtime/pulse.sock" \
    -L "module-null-sink sink_name=vorlink_test_sink" \
    -L "module-null-source source_name=vorlink_test_source" \
    >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -S "$runtime/pulse.sock" ] && break; sleep 0.1; done

  # D-Bus session and keyring; exec keeps the exit status of the command.
  set +e
  dbus-run-session -- sh -c 'echo -n vorlink-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh "$@"
  status=$?
  set -e
  exit $status
else
  exec "$@"
fi
