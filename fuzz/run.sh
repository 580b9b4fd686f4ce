#!/usr/bin/env bash
# Builds the fuzz targets with clang, writes their seeds and runs every target at once for the
# given time, each input with a time-out and the process with a memory limit.
# Usage: fuzz/run.sh [build folder, default build-fuzz] [seconds, default 60]
# A crash, sanitizer report, time-out, leak or running out of memory fails the run: the report and
# the input (hex dump and base64) are printed, and the last line names the target and the fault.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${CI_PACKAGES[@]}"

build=${1:-build-fuzz}
seconds=${2:-60}
per_input_seconds=10
memory_mb=2048

# A folder configured already (CI's sanitizer build) is used as it is.
if [ ! -f "$build/CMakeCache.txt" ]; then
  configure_sanitizer_build "$build" -DVARENTA_FUZZ=ON
fi
cmake --build "$build" --target fuzzers

export_sanitizer_options
"$build/fuzz/fuzz_seeds" "$build/fuzz-seeds"
mapfile -t targets < <(grep -v '^$' "$build/fuzz/targets.txt")

# The fault in one line: a sanitizer's report, or libFuzzer's verdict (time-out, out of memory,
# a signal: then with the line printed just before it, a failed assertion or the target's own).
fault() {
  local log=$1 verdict
  if grep -a -m1 'runtime error:' "$log" || grep -a -m1 -E '^SUMMARY: (Address|Leak)Sanitizer' "$log"; then
    return
  fi
  verdict=$(grep -a -m1 -B1 'ERROR: libFuzzer' "$log" | sed -E 's/^==[0-9]+== *//')
  case $verdict in
    *"deadly signal"*) echo "$(tail -n1 <<<"$verdict") after: $(head -n1 <<<"$verdict")" ;;
    *"ERROR: libFuzzer"*) tail -n1 <<<"$verdict" ;;
    *) echo "exited with an error (see $log)" ;;
  esac
}

declare -A pids
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  artifacts=$build/fuzz-artifacts/$target
  seeds=$build/fuzz-seeds/$target
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts" "$seeds" "$build/fuzz-logs"
  # New inputs go to the corpus (kept between local runs); the seeds are only read.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout="$per_input_seconds" \
      -rss_limit_mb="$memory_mb" -malloc_limit_mb="$memory_mb" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$build/fuzz-logs/$target.log" 2>&1 &
  pids[$target]=$!
done
echo "Fuzzing ${targets[*]} for $seconds s (inputs time out after $per_input_seconds s, memory limit $memory_mb MB)"

failures=()
for target in "${targets[@]}"; do
  log=$build/fuzz-logs/$target.log
  if wait "${pids[$target]}"; then
    runs=$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    corpus=$(find "$build/fuzz-corpus/$target" -type f | wc -l)
    echo "$target: no fault in $runs runs (corpus of $corpus inputs)"
    continue
  fi
  echo "===== $target failed; the end of its log ($log):"
  tail -n 80 "$log"
  for input in "$build/fuzz-artifacts/$target"/*; do
    [ -f "$input" ] || continue
    echo "===== $target: the input that failed, $(basename "$input"), $(stat -c %s "$input") bytes, hex (up to 4 KiB):"
    od -A x -t x1z -v -N 4096 "$input"
    echo "===== base64 (decode with: base64 -d > input):"
    base64 -w 76 "$input"
  done
  failures+=("$target: $(fault "$log")")
done

if [ ${#failures[@]} -ne 0 ]; then
  printf 'FUZZ FAILED: %s\n' "${failures[@]}"
  exit 1
fi
