#!/usr/bin/env bash
# Sets up this machine, builds everything with the sanitizers and runs every test through CTest.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/test
# Cache keys relative to the checkout, so that a fresh clone reuses earlier compilations.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORLINK_SANITIZE=ON \
      -DVORLINK_WERROR="$werror" -DVORLINK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

# The parsers of outside bytes under libFuzzer (a clang tree of their own), each target for a few
# seconds on its seeds and corpus: a smoke test; scripts/fuzz.sh runs them for longer.
fuzz=build/fuzz
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORLINK_FUZZ=ON -DVORLINK_WERROR="$werror" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz" -j "$(nproc)"
ctest --test-dir "$fuzz" --output-on-failure -j "$(nproc)"

# The Debian package as a user installs it; the package tests of the CTest run check this one.
package=$(scripts/package.sh)
echo "test: built $package" >&2

exec scripts/with-test-services.sh ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" "$@"
