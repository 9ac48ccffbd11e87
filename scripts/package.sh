#!/usr/bin/env bash
# Builds the Debian package of the console, vorlink-talk and vorlink-sim: a Release tree of its own
# in build/package (no tests, no benchmarks) with the prefix /usr, packed by CPack. Leaves exactly
# one build/package/vorlink_<version>_<arch>.deb and prints its path on standard output (the
# build's own output goes to standard error). Install it with: apt install ./build/package/vorlink_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/package
# Cache keys relative to the checkout, so that a fresh clone reuses earlier compilations.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

# Debian's hardening flags (stack protector, fortified functions, read-only relocations bound at
# start), without debug information (the package ships its binaries stripped) and without the
# prefix map of the checkout's path, which would give every checkout compilations of its own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
buildflags() {
  dpkg-buildflags --get "$1" | tr ' ' '\n' | grep -v -e '^-g$' -e '^-ffile-prefix-map=' -e '^$' | tr '\n' ' '
}
cppflags=$(buildflags CPPFLAGS)
cflags="$cppflags $(buildflags CFLAGS)"
cxxflags="$cppflags $(buildflags CXXFLAGS)"
ldflags=$(buildflags LDFLAGS)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DVORLINK_BUILD_TESTS=OFF -DVORLINK_BUILD_BENCH=OFF \
      -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" >&2

rm -f "$build"/vorlink_*.deb
(cd "$build" && cpack -G DEB) >&2
debs=("$build"/vorlink_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: expected one package in $build, found: ${debs[*]}" >&2
  exit 1
fi
echo "$PWD/${debs[0]}"
