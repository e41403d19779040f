#!/usr/bin/env bash
# Runs every fuzz program of a fuzz build for a set time, two at a time. Each works on a copy of
# its seeds (the tree's corpus stays as it is); an input that crashes, hangs or trips a
# sanitizer is saved as fuzz/regressions/<target>/ and fails the run.
#
# fuzz/run.sh <fuzz build folder> <seconds per target> [parallel runs]
set -uo pipefail
build=${1:?fuzz build folder}
seconds=${2:-30}
parallel=${3:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vt-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT

seeds_of() {
  case $1 in
    stream_text) echo "$root/core/tests/data/streams/names" ;;
    *) echo "$root/fuzz/corpus/$1" ;;
  esac
}

run_one() {
  local exe=$1 target=${1##*/fuzz_}
  local corpus="$work/$target" found="$work/found-$target/"
  mkdir -p "$corpus" "$found"
  cp -r "$(seeds_of "$target")"/. "$corpus"/ 2>/dev/null
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$found" "$corpus" >"$work/$target.log" 2>&1; then
    echo "fuzz: $target ran ${seconds} s without a fault ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$') inputs)"
    return 0
  fi
  mkdir -p "$root/fuzz/regressions/$target"
  cp "$found"* "$root/fuzz/regressions/$target/" 2>/dev/null
  echo "fuzz: $target FAILED; the input is kept in fuzz/regressions/$target/:"
  grep -m5 -E 'ERROR|SUMMARY|fuzz: ' "$work/$target.log" | sed 's/^/  /'
  return 1
}

status=0
pids=()
for exe in "$build"/fuzz/fuzz_* "$build"/core/src/streams/fuzz_stream_text; do
  [ -x "$exe" ] || continue
  run_one "$exe" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit $status
