#!/usr/bin/env bash
# The sample drawing run.sh opens: an E-size sheet (44 x 34 inches at 100 dpi) with a
# border, grid lines, shapes, text and a title block, drawn by ImageMagick and coded as
# G4 by tiffcp. Usage: make_sample.sh OUT.tif
set -euo pipefail
out=$1
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vxsample.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
w=4400 h=3400
draw=(-stroke black -fill none -strokewidth 6 -draw "rectangle 100,100 4300,3300"
      -strokewidth 2)
for x in $(seq 500 400 3900); do draw+=(-draw "line $x,100 $x,3300"); done
for y in $(seq 500 400 2900); do draw+=(-draw "line 100,$y 4300,$y"); done
draw+=(-strokewidth 8 -draw "circle 1300,1300 1300,1800" -draw "rectangle 2200,700 3500,1500"
       -draw "line 600,2700 2400,900" -draw "ellipse 3000,2200 500,300 0,360")
# The title block: bottom right, ruled into fields.
draw+=(-strokewidth 6 -draw "rectangle 2900,2700 4300,3300" -draw "line 2900,2900 4300,2900"
       -draw "line 2900,3100 4300,3100" -draw "line 3600,2900 3600,3300")
draw+=(-stroke none -fill black -font "$font" -pointsize 110 -draw "text 2950,2850 'SAMPLE DRAWING'"
       -pointsize 60 -draw "text 2950,3020 'SHEET 1 OF 1'" -draw "text 3650,3020 'SCALE 1:1'"
       -draw "text 2950,3220 'DWG NO. VX-0001'" -draw "text 3650,3220 'REV A'"
       -pointsize 90 -draw "text 600,400 'PLAN VIEW'")
# Thresholded, the page is already two colours: "+dither -monochrome" writes the same file as
# "-type bilevel" in a third of the time (that type makes a second pass over 15 million pixels).
convert -size ${w}x${h} xc:white "${draw[@]}" -threshold 50% +dither -monochrome -depth 1 -units PixelsPerInch -density 100 \
  -compress none "$tmp/raw.tif"
mkdir -p "$(dirname "$out")"
tiffcp -c g4 "$tmp/raw.tif" "$tmp/g4.tif"
mv "$tmp/g4.tif" "$out"
