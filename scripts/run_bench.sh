#!/usr/bin/env bash
# How long a repeated ./run.sh FILE spends before the program starts: the package check,
# CMake and ninja, which must be no-ops once the first run has built the application.
#   scripts/run_bench.sh [FILE] [RUNS]
# Each run is timed twice without a display (the program writes the window as a PNG): once
# through run.sh and once as the program alone; run.sh's own time is the difference.
# Prints the median of RUNS pairs (default 5) beside the one-second limit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${2:-5}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vxrunbench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
file=${1:-$tmp/sample.tif}
[ -f "$file" ] || "$root/scripts/make_sample.sh" "$file"
png=$root/build/$(basename "${file%.*}").png
# The first run builds what is missing; it is not timed.
env -u DISPLAY -u WAYLAND_DISPLAY "$root/run.sh" "$file" >/dev/null
now() { date +%s.%N; }
overheads=()
for _ in $(seq "$runs"); do
  t0=$(now)
  env -u DISPLAY -u WAYLAND_DISPLAY "$root/run.sh" "$file" >/dev/null
  t1=$(now)
  env -u DISPLAY -u WAYLAND_DISPLAY "$root/build/engine/RasterTovane" --png "$png" --size 1280x1024 -- "$file" >/dev/null
  t2=$(now)
  overheads+=("$(awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "%.3f", (b - a) - (c - b) }')")
  awk -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN { printf "run.sh %.3f s, program alone %.3f s\n", b - a, c - b }'
done
median=$(printf '%s\n' "${overheads[@]}" | sort -g | sed -n "$(( (runs + 1) / 2 ))p")
printf 'run.sh before the program: %.3f s (median of %d; limit 1 s)\n' "$median" "$runs"
