#!/bin/sh
# Seeds for the plot fuzz targets: hand-written plots, and those Debian's plotting tools write.
set -u
out=$1
mkdir -p "$out"
cd "$out" || exit 0
printf 'IN;SP1;PU0,0;PD100,0,100,100,0,100,0,0;PU;PG;\n' > lines.hpgl
printf 'IN;DT*,1;LBhello*SP2;DT;LBworld\003CO "note";MG"msg";PG;' > labels.hpgl
printf '@PJL SET PAPER=LETTER\r\n@PJL SET RESOLUTION=600\r\n\033%%-1BBP1,"name",5,1;IN;PS1000;SC0,100,0,100,2;PD10,10;' > pjl.hpgl
printf 'IN;BEGMF;junk ENDMF;IP0,0,1000,1000;SC0,10,0,10;IW0,0,5,5;RO90;PA1,1;PD2,2;MC1,168;NP0;CR0,255;TR0;PG;' > modes.hpgl
printf 'IN;CA5;CS0;IM;PD1,1;AZ%%12;ZZ5;PG;IN;PD1,1;' > hpgl1.hpgl
printf 'IN;SC0,0.0000001,0,0.0000001;PA99999999,99999999;DR99999999999,1;IP-999999,0,999999,9;SR;DI1,-3;SI9e9,1;SL99999999;' > ranges.hpgl
printf 'IN;SP1;PU0,0;PE<=\302\302?\301:\300\3019\277\277\277\277>\316?\305;PE\301,\301\377\302;PG;' > pe8.hpgl
printf 'IN;SP1;PE7>\140=_a\340\341<\177cb;PE7`?????????????????a;PE:\377\377\377\377\377\277;' > pe7.hpgl
printf 'IN;SP1;PA0,0;PM0;PD100,0,100,100;PU5,5;PD9,9;PM1;CI50;AA0,0,90;BZ1,1,2,2,3,3;PM2;EP;ER10,10;EA0,0;AR5,5,-370;AA1e9,0,12;SC0,-10,0,10;AA3,3,45;CI-5;EW10,0,360;EW-5,30,-90,5;EW0;PG;' > shapes.hpgl
printf 'IN;SP1;IP0,0,2000,1000;SC-100,100,-50,50,1,25,75;PU0,0;PD10,10;CI5;LA1,4,2,6;PD20,0,30,10;AA0,0,90;LA;IP;SC100,0,50,-50,1,-9,1e9;CI3;SC-5,5,-5,5;PM0;CI2;PM2;FP;LA1;LA3,20,1,1,2;' > scales.hpgl
{ printf 'IN;SP1;PA0,0;PD;PM0;'; i=0; while [ $i -lt 600 ]; do printf 'CI%d;PA%d,0;PM1;' $((i % 7 + 1)) $i; i=$((i + 1)); done; printf 'PM2;EP;'; } > rings.hpgl
printf 'IN;SP2;FT;PA0,0;PM0;PD10,0;PU10,10;PD0,10;PM1;PD5,5;PM2;FP;EP;FT3;RA20,20;FT3,-5,1e9;RR-9,9;FT4,5,30;WG10,0,360;WG0,0,-360;WG-5,90,45,5;FT10;RA1,1;FT10,-300;RR2,2;TR0;FT10,99;WG3,0,90;FT11,0;FT11,257,9;FT11,256;RA5,5;FT22,1;FT21;FT99;MC1,168;PC2,10,20,30;FP;RO90;RR5,5;SC0,10,0,10;FT3,2,45;WG4,0,30;RA;' > fills.hpgl
printf 'IN;RF;FT11,1;RA5,5;RF1;RF2,4,2,1,2,3,4,5,6,7,8;RF3,4096,4097;RF0,1,1,5;RF257,2,2,1,1,1,1;RF4,-1,-1;RF5,3,2,1,2,x;FT11,5;WG9,0,90;' > rasterfills.hpgl
printf 'IN;LBaDT@;LBb@DT@,0;LBc@DT,1;LBdeÿDTÿ;LBfÿLBxy
z


wCA8;SO;LB0!0"SI;' > labels2.hpgl
{ printf 'IN;LB'; i=0; while [ $i -lt 9000 ]; do printf 'x'; i=$((i + 1)); done; printf 'SD1,21;SD1,277,2,1;SD1,101;AD1,101;SA;SS;SD3,0.1,4,99,5,1,6,3,7,48;LO10;LO21;LB

'; } > longlabel.hpgl
# Labels: every terminator byte in both modes, shift and return runs, Kanji pairs, the font
# definitions and origins, rotated and vertical labels.
{ i=1; while [ $i -lt 256 ]; do b=$(printf '\\%03o' $i); printf "DT$b,$((i % 2));LBa${b}b$b"; i=$((i + 1)); done; } > terminators.hpgl
printf 'IN;AD1,39,2,1,5,1;SD1,21,6,9999,7,48;LBa\016b\017c\r\nd\r\r\016\016\017e\001\007\033f\003SA;LB\r\n\003SS;PW0.5;LBg\003' > shifts.hpgl
printf 'IN;SD1,101;SS;LB0!0"\177\176\041\t\n\040\136\137\377\003CA101;SA;LB\016\060\041\017xy\060\003LBz' > kanji.hpgl
printf 'IN;LO1;LBa\003LO5;LBb\003LO9;LBc\003LO18;LB\003LO;LO-7;LO99999999999;RO90;LBd\003RO270;DV1;LBe\003DI0,-1;SL1;ES2,3;SI0.5,1;LBf\003CP2,1;LBg\003DR1,1;SR2,3;LBh\003' > origins.hpgl
if command -v graph >/dev/null 2>&1; then
  i=0; while [ $i -lt 50 ]; do echo "$i $(( (i * 37) % 23 ))"; i=$((i + 1)); done > walk.txt
  graph -T hpgl walk.txt > graph.hpgl 2>/dev/null || true
  rm -f walk.txt
fi
if command -v gnuplot >/dev/null 2>&1; then
  HOME=$out gnuplot -e 'set term hpgl; set output "gnuplot.hpgl"; plot sin(x)' 2>/dev/null || true
  HOME=$out gnuplot -e 'set term pcl5; set output "gnuplot_pcl5.hpgl"; plot cos(x)' 2>/dev/null || true
fi
# Escapes and raster blocks: every skip rule, device control, and printer rasters of a small
# page in each row method, planes and colours, the block and adaptive layouts, characters.
printf 'IN;\033E\033&l1O\033*b2m4WQQQQPD1,1;\033&p3Xabc\033(8U\033)s64W\033*r1A\033*c100a5B\033*b12\033E\033.I81;;17:\033.N;19:\033.@;\033.M:\033%%0B\033%%-12345X' > escapes.hpgl
rtl=${2:-$out/rtl}
mkdir -p "$rtl"
printf 'IN;\033%%1A\033*t300R\033*r16S\033*r1A\033*b2W\201\017\033*b2m3W\200\252\000\033*b3m3W\037\377\005\033*rC\033%%0B' > "$rtl/rows.rtl"
printf '\033%%1A\033*r8S\033*r-3U\033*r1A\033*b1V\200\033*b1V\100\033*b1W\040\033*v255a0b0c5I\033*v6W\000\003\010\010\010\010\033*l238O\033*p0P\033*p1P\033*rC\033%%0B' > "$rtl/colours.rtl"
printf '\033%%1A\033*r16S\033*b4M\033*r1A\033*b8W\000\000\000\020\252\125\377\000\033*b5M\033*b12W\000\000\002\252\125\005\000\003\004\000\002\033*rC\033%%0B' > "$rtl/block.rtl"
printf '\033%%1A\033)s64W%064d\033*c65D\033*c65E\033(s20W\000\000\000\000\000\000\000\000\000\010\000\012\000\002\000\000\377\300\201\100AAA\033%%0B' 0 > "$rtl/chars.rtl"
if command -v gs >/dev/null 2>&1 && command -v pbmtolj >/dev/null 2>&1; then
  printf '%%!PS\n0 0 moveto 40 30 lineto 8 setlinewidth stroke showpage\n' > p.ps
  gs -q -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r30 -g60x40 -sOutputFile=p.pbm p.ps 2>/dev/null
  for m in "" -packbits -delta -compress; do
    { printf 'IN;\033%%1A'; pbmtolj $m p.pbm 2>/dev/null; printf '\033%%0B'; } > "$rtl/pbmtolj$m.rtl"
  done
  gs -q -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r30 -g60x40 -sOutputFile=p.ppm p.ps 2>/dev/null
  { printf 'IN;\033%%1A'; ppmtolj -delta p.ppm 2>/dev/null; printf '\033%%0B'; } > "$rtl/ppmtolj.rtl"
  gs -q -dBATCH -dNOPAUSE -sDEVICE=paintjet -r90 -g60x40 -sOutputFile="$rtl/paintjet.pcl" p.ps 2>/dev/null
  rm -f p.ps p.pbm p.ppm
fi
cp "$rtl"/*.rtl "$out/" 2>/dev/null || true
exit 0
