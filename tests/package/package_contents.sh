#!/usr/bin/env bash
# The package's file list, its control fields and dependencies, and Debian's policy checker.
# Usage: package_contents.sh PACKAGE.deb VERSION
set -euo pipefail
deb=$1
version=$2
fail() {
  echo "tst_package_contents: $*" >&2
  exit 1
}
[ -f "$deb" ] || fail "no package at $deb: build it first with scripts/package.sh"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg --print-architecture)

# Every file and link of the package, and nothing else.
expected=(
  ./usr/bin/vorlink
  ./usr/bin/vorlink-sim
  ./usr/bin/vorlink-talk
  "./usr/lib/$multiarch/vorlink/piechart_module.so"
  "./usr/lib/$multiarch/vorlink/wavesink_plugin.so"
  "./usr/lib/$multiarch/vorlink/wavesource_plugin.so"
  "./usr/lib/$multiarch/vorlink/webmap_module.so"
  ./usr/lib/systemd/user/vorlink-sim.service
  ./usr/share/doc/vorlink/changelog.gz
  ./usr/share/doc/vorlink/copyright
  # The desktop integration: menu entry, icons, metainfo, manual pages.
  ./usr/share/applications/org.vorlink.Desktop.desktop
  ./usr/share/icons/hicolor/scalable/apps/org.vorlink.Desktop.svg
  ./usr/share/metainfo/org.vorlink.Desktop.metainfo.xml
  ./usr/share/man/man1/vorlink.1.gz
  ./usr/share/man/man1/vorlink-sim.1.gz
  ./usr/share/man/man1/vorlink-talk.1.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/org.vorlink.Desktop.png")
done
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
want=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$want" ]; then
  diff <(echo "$want") <(echo "$actual") >&2 || true
  fail "the file list differs from the expected one (< missing, > unexpected)"
fi

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
for pair in "Package=vorlink" "Version=$version" "Architecture=$arch" "Section=comm" "Priority=optional" \
            "Maintainer=VorLink Desktop developers <dev@vorlink.test>"; do
  name=${pair%%=*}
  [ "$(field "$name")" = "${pair#*=}" ] || fail "$name is '$(field "$name")', not '${pair#*=}'"
done
[ "$(field Description | head -n1)" = "push-to-talk console for a PoC radio service" ] ||
  fail "the short description is '$(field Description | head -n1)'"
[ "$(field Description | wc -l)" -ge 5 ] || fail "no long description"

# Depends: what dpkg-shlibdeps found in the binaries (with their versions), and what they need
# at run time without linking it.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//')
for computed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6sql6 \
                libqt6svg6 libqt6httpserver6 libqt6charts6 libqt6webenginecore6 libqt6webenginewidgets6 \
                libqt6webenginecore6-bin libqt6keychain1 libopencore-amrnb0 libpulse0 libssl3 zlib1g; do
  # (Basic expressions: the "+" of libstdc++6 is a plain character there.)
  grep -q "^$computed (>= [^)]*)\$" <<<"$depends" || fail "Depends lacks $computed (with a version): $(field Depends)"
done
for added in libqt6sql6-sqlite libsecret-1-0; do
  grep -qxF "$added" <<<"$depends" || fail "Depends lacks $added: $(field Depends)"
done
[ "$(field Recommends)" = "gnome-keyring, pulseaudio | pipewire-pulse" ] || fail "Recommends is '$(field Recommends)'"

# Debian's policy checker: no error. Its whole report goes to the test's output.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
status=0
report=$(lintian --tag-display-limit 0 --fail-on error "$deb" 2>&1) || status=$?
echo "$report"
if [ "$status" -ne 0 ] || grep -q '^E:' <<<"$report"; then
  fail "lintian reports errors or failed (exit status $status; the lines above)"
fi
echo "tst_package_contents: ${#expected[@]} files, Depends and lintian as expected"
