#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UBSan) and runs each in turn for
# SECONDS (default 60), one at a time. Prints per target the executions, the coverage reached and
# any crash; exits non-zero when a target crashed or broke a property.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# New inputs collect in build/fuzz/work/<target>; a crashing input is kept there as crash-*
# (copy it into fuzz/corpus/<target> once the fault is fixed).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true

scripts/setup.sh

build=build/fuzz
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORLINK_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$build/bin" && ls fuzz_* | sort)
fi

# No fill of fresh blocks and a smaller quarantine: twice the executions per second for the
# targets that read files (the readers allocate their caps up front).
export ASAN_OPTIONS=detect_stack_use_after_return=1:max_malloc_fill_size=0:quarantine_size_mb=16
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for t in "${targets[@]}"; do
  work="$build/work/$t"
  mkdir -p "$work"
  log="$work/last-run.log"
  dict=()
  if [ -f "fuzz/dict/$t.dict" ]; then dict=(-dict="fuzz/dict/$t.dict"); fi
  status=0
  "$build/bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$work/" "${dict[@]}" "$work" "$build/seeds/$t" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  runs=$(sed -n "s/^stat::number_of_executed_units: *//p" "$log" | tail -n 1 || true)
  cov=$(grep -o "cov: [0-9]* ft: [0-9]*" "$log" | tail -n 1 || true)
  if [ "$status" -eq 0 ]; then
    printf '%-24s %10s executions in %ss  %s\n' "$t" "${runs:-?}" "$seconds" "$cov"
  else
    printf '%-24s CRASH after %s executions (exit %s); input and log in %s\n' "$t" "${runs:-?}" "$status" "$work"
    grep -E 'ERROR:|property does not hold|runtime error' "$log" | head -n 5 | sed 's/^/    /'
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} target(s) found a fault: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, no fault found"
