#!/usr/bin/env bash
# Install what is missing, build, and run the main job.
source "$(dirname "$0")/scripts/common.sh"
vx_install
vx_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "Engine folder: $ROOT/build/engine"
echo "Deliverables built:"
for f in "$ROOT"/build/engine/*; do
  case "$(basename "$f")" in vx_test*|*_bench) continue ;; esac
  [ -f "$f" ] && [ -x "$f" -o "${f##*.}" = so ] && echo "  $(basename "$f")"
done
