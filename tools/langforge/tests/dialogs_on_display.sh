#!/bin/bash
# Opens every dialog of the application's menus in turn on an X display, by the keys a user
# presses, and keeps a screenshot of each: the way to look at the texts of the windows.
#   dialogs_on_display.sh <program> <display> <out folder>
# The display must be running (Xvfb :N); the program's settings go into the out folder.
set -u
program=$1 display=$2 out=$3
export DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=disabled: XDG_CONFIG_HOME=$out/cfg
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$out/cfg" "$out/shots"
sample=$out/plan.tif
convert -size 850x1100 xc:white -fill black -draw "rectangle 100,100 300,300" -draw "point 500,500" \
  -monochrome -units PixelsPerInch -density 100 -compress Group4 "$sample"
"$program" --size 1000x700 "$sample" >"$out/program.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT

main=""
for _ in $(seq 100); do
  main=$(xdotool search --name "Raster Tovane - plan.tif" 2>/dev/null | head -1)
  [ -n "$main" ] && break
  sleep 0.2
done
[ -n "$main" ] || { echo "the program showed no window"; exit 1; }
sleep 4

titles() { xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | sort -u; }

# open <name> <keys...>: presses the keys on the main window, shoots the screen once a new
# window shows, records the titles of the windows shown, and closes what opened with Escape.
open() {
  local name=$1; shift
  local before after
  before=$(titles)
  xdotool windowfocus --sync "$main" 2>/dev/null
  for k in "$@"; do xdotool key "$k"; sleep 0.7; done
  for _ in $(seq 40); do
    after=$(titles)
    [ "$after" != "$before" ] && break
    sleep 0.2
  done
  sleep 0.8
  import -window root "$out/shots/$name.png"
  comm -13 <(echo "$before") <(titles) | sed "s/^/$name: /" >>"$out/titles.txt"
  # Whatever opened goes again: Escape, then once more for a second level (a page's box).
  for _ in 1 2 3; do
    [ "$(titles)" = "$before" ] && break
    xdotool key Escape
    sleep 0.5
  done
}

: >"$out/titles.txt"
open despeckle alt+n s
open crop_to_size alt+n Down Down Down Down Down Return
open save_as alt+f a
open printer_setup alt+f r
open print ctrl+p
open properties alt+f Up Up Return
open batch_manager alt+f Down Down Down Down Return
open export_pdf alt+f Down Down Down Down Down Down Down Return
open edit_options F4
open tool_options F3
open view_options alt+v Up Return
open layers alt+v Down Down Down Down Down Down Down Down Return
open load_symbol alt+e Down Down Down Down Down Down Return
open measure alt+e Down Down Down Down Down Down Down Down Return
open about alt+h a
open command_summary alt+h Down Down Down Return
kill $pid 2>/dev/null
if grep -F '[string not available]' "$out/titles.txt"; then
  echo "a window's title has no text"
  exit 1
fi
cat "$out/titles.txt"
