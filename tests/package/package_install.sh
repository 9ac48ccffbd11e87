#!/usr/bin/env bash
# The package unpacked into a scratch root (dpkg -x) and run from there as a user would run it:
# the programs answer --version and --help, the simulated service starts from its user unit's
# command line, vorlink-talk plays through the playback plug-in from the installed plug-in folder,
# and the console started with an empty home offers the first-start choices.
# Usage: package_install.sh PACKAGE.deb VERSION
set -euo pipefail
deb=$1
version=$2
fail() {
  echo "tst_package_install: $*" >&2
  exit 1
}
[ -f "$deb" ] || fail "no package at $deb: build it first with scripts/package.sh"

scratch=$(mktemp -d -t vorlink-package-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Waits until the command succeeds, at most N tenths of a second; false when it never does.
wait_for() { # N COMMAND...
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  "$@"
}
alive() { kill -0 "$1" 2>/dev/null; }

root=$scratch/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin

# A clean environment: nothing may point the programs at the build tree's plug-ins or libraries,
# or at a deployment file; every home and XDG folder is an empty one of the scratch folder.
home=$scratch/home
mkdir -p "$home" "$scratch/xdg/config" "$scratch/xdg/data" "$scratch/xdg/cache" "$scratch/xdg/state" "$scratch/xdg/runtime"
chmod 700 "$scratch/xdg/runtime"
# (A command prefix, not a function: a process started in the background is then the program
# itself, which the test signals and whose exit status it reads.)
run=(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8
  XDG_CONFIG_HOME="$scratch/xdg/config" XDG_DATA_HOME="$scratch/xdg/data" XDG_CACHE_HOME="$scratch/xdg/cache"
  XDG_STATE_HOME="$scratch/xdg/state" XDG_RUNTIME_DIR="$scratch/xdg/runtime"
  XDG_CONFIG_DIRS="$scratch/xdg/config-dirs" XDG_DATA_DIRS="$scratch/xdg/data-dirs"
  QT_QPA_PLATFORM=offscreen)

# --version and --help of the three programs.
out=$("${run[@]}" "$bin/vorlink" --version) || fail "vorlink --version failed"
[ "$out" = "vorlink $version" ] || fail "vorlink --version printed '$out', not 'vorlink $version'"
out=$("${run[@]}" "$bin/vorlink-talk" --help) || fail "vorlink-talk --help failed"
grep -q -- '--play' <<<"$out" || fail "vorlink-talk --help does not name --play: $out"
out=$("${run[@]}" "$bin/vorlink-sim" --help) || fail "vorlink-sim --help failed"
grep -q -- '--write-deployment' <<<"$out" || fail "vorlink-sim --help does not name --write-deployment: $out"

# The user unit: systemd's own check where it can run, then its command line from the scratch
# root with any free ports (%h is the home folder).
unit=$root/usr/lib/systemd/user/vorlink-sim.service
[ -f "$unit" ] || fail "no user unit in the package"
if command -v systemd-analyze >/dev/null; then
  # Checked in a copy that runs the unpacked program; systemd warns about keys it does not know
  # or cannot parse and goes on, so any word from it is a failure.
  mkdir -p "$scratch/unit"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$bin/|" "$unit" >"$scratch/unit/vorlink-sim.service"
  verify=$(XDG_RUNTIME_DIR="$scratch/xdg/runtime" systemd-analyze verify --user --man=no "$scratch/unit/vorlink-sim.service" 2>&1) &&
    [ -z "$verify" ] || fail "systemd-analyze verify: $verify"
fi
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$(wc -l <<<"$exec_start")" -eq 1 ] || fail "the unit needs one ExecStart line: $exec_start"
read -r -a command <<<"$exec_start"
[ "${command[0]}" = /usr/bin/vorlink-sim ] || fail "the unit runs ${command[0]}, not /usr/bin/vorlink-sim"
command[0]=$bin/vorlink-sim
for i in "${!command[@]}"; do
  command[i]=${command[i]//%h/$home}
  case ${command[i]} in --http-port | --talk-tcp-port | --talk-udp-port | --web-port) command[i + 1]=0 ;; esac
done
sim_ini=$home/.config/vorlink/sim-deployment.ini
"${run[@]}" "${command[@]}" >"$scratch/sim.out" 2>"$scratch/sim.err" &
sim=$!
pids+=("$sim")
sim_ready() { [ -s "$sim_ini" ] && grep -q 'talk server:' "$scratch/sim.out" || ! alive "$sim"; }
wait_for 300 sim_ready || fail "vorlink-sim wrote no deployment file in 30 s: $(cat "$scratch/sim.err")"
alive "$sim" || fail "vorlink-sim stopped: $(cat "$scratch/sim.err")"
[ -s "$scratch/xdg/data/vorlink/sim/vorlink-sim.sqlite" ] ||
  fail "vorlink-sim keeps no database in its per-user data folder: $(cat "$scratch/sim.out")"
read -r tcp udp < <(sed -n 's/.*talk server: [^ ]* TCP \([0-9]*\), UDP \([0-9]*\).*/\1 \2/p' "$scratch/sim.out")
[ -n "$tcp" ] && [ -n "$udp" ] || fail "no talk server ports in: $(cat "$scratch/sim.out")"

# vorlink-talk plays through the playback plug-in, found in the installed plug-in folder: the
# plug-in's file device writes the sound heard into a WAV file from the start of the session.
mkfifo "$scratch/talk.in"
heard=$scratch/heard.wav
"${run[@]}" VORLINK_AUDIO_OUT="file:$heard" "$bin/vorlink-talk" --deployment "$sim_ini" --server 127.0.0.1 \
  --tcp-port "$tcp" --udp-port "$udp" --aid 1 --gid 1 --uid 10000005 --play --exit-after 120 \
  <"$scratch/talk.in" >"$scratch/talk.out" 2>"$scratch/talk.err" &
talk=$!
pids+=("$talk")
exec 3>"$scratch/talk.in"
talk_ready() { grep -q '"P_LOGIN_SUCCEED"' "$scratch/talk.out" && [ -s "$heard" ] || ! alive "$talk"; }
wait_for 300 talk_ready || true
alive "$talk" || fail "vorlink-talk stopped: $(cat "$scratch/talk.err")"
grep -q '"P_LOGIN_SUCCEED"' "$scratch/talk.out" || fail "vorlink-talk did not sign in: $(cat "$scratch/talk.out" "$scratch/talk.err")"
[ -s "$heard" ] || fail "the playback plug-in wrote nothing to $heard: $(cat "$scratch/talk.err")"
echo quit >&3
exec 3>&-
status=0
wait "$talk" || status=$?
[ "$status" -eq 0 ] || fail "vorlink-talk ended with status $status: $(cat "$scratch/talk.err")"
kill "$sim"
status=0
wait "$sim" || status=$?
[ "$status" -eq 0 ] || fail "vorlink-sim ended with status $status on SIGTERM: $(cat "$scratch/sim.err")"

# The console with an empty home and no deployment file anywhere offers the first-start choices.
[ ! -e /etc/vorlink/deployment.ini ] ||
  fail "/etc/vorlink/deployment.ini exists on this machine: the console would use it instead of offering the first start"
rm -rf "$home/.config" "$scratch/xdg/data/vorlink"
line='vorlink: no deployment settings found; showing the first-start choices'
"${run[@]}" "$bin/vorlink" >"$scratch/console.out" 2>"$scratch/console.err" &
console=$!
pids+=("$console")
console_ready() { grep -qxF "$line" "$scratch/console.err" || ! alive "$console"; }
wait_for 300 console_ready || true
grep -qxF "$line" "$scratch/console.err" ||
  fail "the console did not say '$line' within 30 s; it said: $(cat "$scratch/console.err")"
alive "$console" || fail "the console stopped after offering the first start: $(cat "$scratch/console.err")"
echo "tst_package_install: the unpacked package runs; the console offers the first start"
