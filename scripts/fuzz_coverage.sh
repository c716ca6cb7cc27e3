#!/bin/bash
# What the fuzz targets reach: the sanitizer and fuzz build again with source-based coverage
# (build-cov; the sanitizers' runtime serves the fuzz instrumentation of the programs that are
# no fuzzers), the fuzz tests run over their seeds under ctest's bounded counts, the profiles
# merged and the functions reached listed per source file.
# Usage: scripts/fuzz_coverage.sh [ctest regex of the fuzz tests] [source path regex]
#   e.g. scripts/fuzz_coverage.sh 'fuzz_font_(folders|type1)' 'fonts/(readers|type1)/'
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
tests=${1:-fuzz_}
sources=${2:-.}
dir=build-cov
flags="-fprofile-instr-generate -fcoverage-mapping"
cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVX_FUZZ=ON -DVX_SANITIZE=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" -DCMAKE_SHARED_LINKER_FLAGS="-fprofile-instr-generate" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
# The fuzz programs and the libraries and plug-ins of the engine folder only.
targets=$(ninja -C "$ROOT/$dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\|VX[A-Za-z0-9_]*\): phony$/\1/p' | sort -u)
ninja -C "$ROOT/$dir" -j "${JOBS:-5}" $targets | grep -vE '^\[[0-9]+/[0-9]+\] ' || true
profiles="$ROOT/$dir/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
LLVM_PROFILE_FILE="$profiles/%p-%m.profraw" ctest --test-dir "$ROOT/$dir" -R "$tests" -j"${JOBS:-5}" \
  --output-on-failure || true
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$ROOT/$dir/fuzz.profdata"
# Every program and library of the build that carries coverage data.
objects=()
for f in "$ROOT/$dir"/fuzz/fuzz_* "$ROOT/$dir"/engine/*.so; do
  [ -f "$f" ] && [ ! -L "$f" ] && objects+=(-object "$f")
done
llvm-cov report "${objects[@]:1}" -instr-profile="$ROOT/$dir/fuzz.profdata" \
  -ignore-filename-regex='/(tests|fuzz)/|^/usr/' 2>/dev/null | awk -v re="$sources" 'NR <= 2 || $1 ~ re'
