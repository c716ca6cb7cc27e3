#!/usr/bin/env bash
# Install what is missing, build, and run the main job: the application on a file (the
# sample E-size drawing when none is given), in a window, or as a PNG without a display.
source "$(dirname "$0")/scripts/common.sh"
vx_install
# Only the application's share (its libraries, plug-ins and programs): no test, benchmark or
# fuzz target.
VX_TARGETS=vx_app vx_build build "${VX_NORMAL_BUILD[@]}"
file=${1:-}
if [ -z "$file" ]; then
  file=$ROOT/build/samples/e-size-drawing.tif
  [ -f "$file" ] || "$ROOT/scripts/make_sample.sh" "$file"
fi
# A display is an X server that has its socket, or a Wayland compositor.
display=""
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  display=wayland
elif [[ "${DISPLAY:-}" =~ ^:([0-9]+) ]] && [ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
  display=x11
elif [ -n "${DISPLAY:-}" ] && [[ ! "${DISPLAY}" =~ ^: ]]; then
  display=x11
fi
if [ -n "$display" ]; then
  exec "$ROOT/build/engine/RasterTovane" -- "$file"
fi
png=$ROOT/build/$(basename "${file%.*}").png
echo "No display: writing the window as $png"
"$ROOT/build/engine/RasterTovane" --png "$png" --size 1280x1024 -- "$file"
