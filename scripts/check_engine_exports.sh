#!/bin/sh
# The engine folder's libraries export their C interfaces only; VX_OS.so alone exports C++
# names, those of its os:: interface (with the thunks of its classes that derive from several
# interfaces). Any other C++ name in a dynamic symbol table (an
# internal function, a standard-library template instance) is listed and fails the check.
# Usage: check_engine_exports.sh <engine folder>
dir=${1:?engine folder}
status=0
count=0
for lib in "$dir"/*.so; do
  [ -e "$lib" ] || continue
  count=$((count + 1))
  name=$(basename "$lib")
  cxx=$(nm -D --defined-only "$lib" | awk '$3 ~ /^_Z/ {print $3}' | c++filt)
  if [ "$name" = VX_OS.so ]; then
    cxx=$(printf '%s\n' "$cxx" | grep -Ev '^((typeinfo|typeinfo name|vtable|VTT) for |(non-)?virtual thunk to )?os::' || true)
  fi
  if [ -n "$cxx" ]; then
    echo "$name exports C++ names:"
    printf '%s\n' "$cxx" | sed 's/^/  /'
    status=1
  fi
done
if [ "$count" = 0 ]; then
  echo "no libraries in $dir"
  exit 1
fi
exit $status
