#!/usr/bin/env bash
# Times CI's run on a clean clone with a cold compiler cache, as a small CI machine sees it:
#   scripts/ci_time.sh [CORES] [CLONE_DIR]
# CORES is a taskset list (default 0,1: two cores); JOBS follows from it. The clone is made
# from this checkout's committed HEAD. The build and test times are in test.sh's output
# (CLONE_DIR.log); the test cases each build ran are in its Testing/Temporary/LastTest.log.
set -euo pipefail
cores=${1:-0,1}
clone=${2:-/tmp/vx-ci-time}
src=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$clone"
git clone -q "$src" "$clone"
n=$(taskset -c "$cores" nproc)
t0=$(date +%s)
status=0
( cd "$clone" && CCACHE_DISABLE=1 taskset -c "$cores" env JOBS="$n" bash .ci/run ) > "$clone.log" 2>&1 || status=$?
t1=$(date +%s)
grep -E '^(Build|Test) time' "$clone.log" || true
echo "cores $cores ($n jobs), cold cache: .ci/run $( [ $status = 0 ] && echo passed || echo "failed ($status)") in $((t1 - t0)) s"
exit $status
