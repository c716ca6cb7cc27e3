#!/usr/bin/env bash
# Install what is missing, build, and run every test: the normal build, then the
# sanitizer build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets).
# Each test program runs in one of the two (VX_TESTS, cmake/VxHelpers.cmake); both builds
# keep line tables only (-g1), enough for the sanitizers' and gdb's stack traces.
source "$(dirname "$0")/scripts/common.sh"
# The sanitizer build's fuzz targets share this many seconds of wall time on JOBS jobs (each
# runs its seeds whole in any case); longer hunts are configured by hand (README).
VX_FUZZ_BUDGET=${VX_FUZZ_BUDGET:-60}
# The sanitizer build's test programs run their cases in shards of this many (one process
# each): starting a program there costs more than most of its cases.
VX_TEST_SHARD=${VX_TEST_SHARD:-25}
# ctest runs twice JOBS jobs, of which a busy test holds two (VX_TEST_BUSY, both builds) and a
# test that mostly waits on a display or a server one: waiting tests fill in beside busy ones.
SLOTS=$((2 * JOBS))
vx_install
t0=$(date +%s)
vx_build build "${VX_NORMAL_BUILD[@]}"
t1=$(date +%s)
sanitizers() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}
descendants() {
  local p
  for p in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$p"
    descendants "$p"
  done
}
# The normal build's tests run while the sanitizer build compiles: many of them wait on a
# display, a peer or a server, and the compiles, at the lowest priority until the tests are
# done, take the processor time they leave without slowing them. The tests' log follows the
# build's. A run's temporary folders live in each build's testtmp; each starts empty.
( renice -n 19 -p "$BASHPID" > /dev/null
  vx_build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVX_SANITIZE=ON -DVX_FUZZ=ON -DVX_TESTS=sanitizer "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
    -DVX_FUZZ_BUDGET="$VX_FUZZ_BUDGET" -DVX_FUZZ_JOBS="$JOBS" -DVX_TEST_SHARD="$VX_TEST_SHARD" -DVX_TEST_BUSY=2 -DVX_UNITY=ON
) &
asan_build=$!
rm -rf "$ROOT/build/testtmp" && mkdir -p "$ROOT/build/testtmp" "$ROOT/build/Testing"
normal_log=$ROOT/build/Testing/test-sh.log
status=0
( sanitizers
  exec ctest --test-dir "$ROOT/build" -j "$SLOTS" --output-on-failure --timeout 300 ) > "$normal_log" 2>&1 || status=1
t3=$(date +%s)
# shellcheck disable=SC2046
renice -n 0 -p "$asan_build" $(descendants "$asan_build") > /dev/null 2>&1 || true
build_status=0
wait "$asan_build" || build_status=$?
t2=$(date +%s)
cat "$normal_log"
[ "$build_status" = 0 ] || exit "$build_status"
echo "Build time: $((t2 - t0)) s (normal $((t1 - t0)) s, sanitizer $((t2 - t1)) s beside the normal tests)"
sanitizers
t4=$(date +%s)
rm -rf "$ROOT/build-asan/testtmp" && mkdir -p "$ROOT/build-asan/testtmp"
ctest --test-dir "$ROOT/build-asan" -j "$SLOTS" --output-on-failure --timeout 600 || status=1
t5=$(date +%s)
echo "Test time: $((t3 - t1 + t5 - t4)) s (normal $((t3 - t1)) s beside the sanitizer build, sanitizer $((t5 - t4)) s)"
exit $status
