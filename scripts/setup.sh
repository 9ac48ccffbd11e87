#!/usr/bin/env bash
# Installs every Debian 12 package the console, its simulator, tests and benchmarks need.
# Safe to run again: packages already present are left alone and nothing is fetched.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git
  # Qt and friends
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qcoro-qt6-dev qtkeychain-qt6-dev qt6-webengine-dev qt6-charts-dev qt6-httpserver-dev
  qt6-multimedia-dev qt6-svg-dev libqt6sql6-sqlite qt6-qpa-plugins
  # codec, crypto, audio, QR
  libopencore-amrnb-dev libssl-dev libpulse-dev libqrencode-dev libxcb1-dev
  # push-to-talk devices (foot pedals, USB buttons) through the Linux input layer
  libevdev-dev
  # gzip and deflate bodies of downloads and web answers
  zlib1g-dev
  # run time: keychain, audio server, speech for the simulated terminals
  libsecret-1-0 gnome-keyring dbus dbus-x11 pulseaudio pulseaudio-utils espeak-ng sox
  # tests and benchmarks
  xvfb xauth libbenchmark-dev fonts-noto-cjk libxcb-xtest0-dev
  # tests only: the group tests read the invitation QR code back with zbarimg
  zbar-tools
  # exported GPS tracks are checked against their schema (tests only)
  libxml2-utils
  # the package (scripts/package.sh) and its checks: dependencies computed from the binaries,
  # Debian's policy checker, the desktop entry's and the AppStream metainfo's validators,
  # man with groff for the manual pages, xwininfo and xprop for the window's class
  dpkg-dev lintian desktop-file-utils appstream man-db x11-utils
  # the fuzz targets: clang with libFuzzer, and the script engine the map scripts are run in
  clang libclang-rt-14-dev qt6-declarative-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${#missing[@]} packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
