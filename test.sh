#!/usr/bin/env bash
# Install what is missing, build, and run every test: the normal build, then the
# sanitizer build (clang, AddressSanitizer + UndefinedBehaviorSanitizer, fuzz targets).
source "$(dirname "$0")/scripts/common.sh"
vx_install
t0=$(date +%s)
vx_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
vx_build build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVX_SANITIZE=ON -DVX_FUZZ=ON
t1=$(date +%s)
echo "Build time: $((t1 - t0)) s"
status=0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$ROOT/build" -j "$JOBS" --output-on-failure --timeout 300 || status=1
ctest --test-dir "$ROOT/build-asan" -j "$JOBS" --output-on-failure --timeout 600 || status=1
t2=$(date +%s)
echo "Test time: $((t2 - t1)) s"
exit $status
