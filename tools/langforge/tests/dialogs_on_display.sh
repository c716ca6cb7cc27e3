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
pid=""
trap 'stop' EXIT

# stop: the program goes, asked first; one that waits in a modal loop is killed.
stop() {
  [ -n "$pid" ] || return 0
  kill $pid 2>/dev/null
  for _ in $(seq 10); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  pid=""
}

# start: a fresh program for each dialog, so that one left waiting cannot hold the next.
start() {
  stop
  "$program" --size 1000x700 "$sample" >>"$out/program.log" 2>&1 &
  pid=$!
  main=""
  for _ in $(seq 100); do
    main=$(xdotool search --onlyvisible --name "Raster Tovane - plan.tif" 2>/dev/null | head -1)
    [ -n "$main" ] && break
    sleep 0.2
  done
  [ -n "$main" ] || { echo "the program showed no window"; exit 1; }
  sleep 2
}

titles() { xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | sort -u; }

# open <name> <keys...>: starts the program, presses the keys on its window, shoots the screen
# once a new window shows and records the titles of the windows that opened.
open() {
  local name=$1; shift
  local before after
  start
  before=$(titles)
  xdotool windowfocus --sync "$main" 2>/dev/null
  for k in "$@"; do
    case $k in
      type:*) xdotool type --delay 40 "${k#type:} " ;;
      *) xdotool key "$k" ;;
    esac
    sleep 0.7
  done
  for _ in $(seq 40); do
    after=$(titles)
    [ "$after" != "$before" ] && break
    sleep 0.2
  done
  sleep 0.8
  import -window root "$out/shots/$name.png"
  comm -13 <(echo "$before") <(titles) | sed "s/^/$name: /" >>"$out/titles.txt"
}

: >"$out/titles.txt"
# Menus by their keys; the program's typed commands (a word and a blank) where a menu item
# has no key of its own.
open despeckle alt+n s
open crop_to_size alt+n Down Down Down Down Down Return
open save_as alt+f a
open edit_options F4
open tool_options F3
open view_options type:voptions
open layers type:layer
open measure type:measure
open about type:about
open batch_manager type:batch
open export_pdf type:export
open properties alt+f Up Return
open printer_setup alt+f r
open print ctrl+p
stop
if grep -F '[string not available]' "$out/titles.txt"; then
  echo "a window's title has no text"
  exit 1
fi
cat "$out/titles.txt"
