# Every glyph of a Type 1 font as t1disasm and fontTools see it: its charstring and the
# Subrs re-encrypted with lenIV 4, the side bearing and width of t1disasm's hsbw, and the
# outline fontTools draws (contours closed back to their start, empty ones dropped).
# Usage: t1_outlines.py <font.t1> <out>
import re, subprocess, sys
from fontTools.t1Lib import T1Font
from fontTools.pens.recordingPen import RecordingPen

def encrypt(plain):
    r, out = 4330, bytearray()
    for b in b'\0\0\0\0' + plain:
        c = b ^ (r >> 8)
        out.append(c)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return out.hex()

text = subprocess.run(['t1disasm', sys.argv[1]], capture_output=True, check=True).stdout.decode('latin-1')
hsbw = {m.group(1): (m.group(2), m.group(3))
        for m in re.finditer(r'^/(\S+) \{\s*\n\s*(-?\d+) (-?\d+) hsbw', text, re.M)}
font = T1Font(sys.argv[1])
font.parse()
subrs = font['Private']['Subrs']
glyphs = font.getGlyphSet()
out = open(sys.argv[2], 'w')
for i, s in enumerate(subrs):
    out.write('subr %d %s\n' % (i, encrypt(s.bytecode)))
# Drawing decompiles the charstrings in place: their bytes first.
codes = {name: encrypt(cs.bytecode) for name, cs in font['CharStrings'].items()}

def r(v): return int(round(v))
for name, cs in font['CharStrings'].items():
    pen = RecordingPen()
    glyphs[name].draw(pen)
    contours, cur, composite = [], None, ''
    for op, args in pen.value:
        if op == 'moveTo':
            cur = [('M', r(args[0][0]), r(args[0][1]))]
            contours.append(cur)
        elif op == 'lineTo':
            cur.append(('L', r(args[0][0]), r(args[0][1])))
        elif op == 'curveTo':
            for p in args: cur.append(('C', r(p[0]), r(p[1])))
        elif op == 'addComponent':
            composite = ' composite %s %d %d' % (args[0], r(args[1][4]), r(args[1][5]))
    tokens = []
    for c in contours:
        if len(c) < 2: continue
        if c[-1][1:] != c[0][1:]: c.append(('L',) + c[0][1:])
        tokens += ['%s %d %d' % p for p in c]
    sb, w = hsbw.get(name, ('?', '?'))
    out.write('glyph %s %s %s %s%s\n' % (name, codes[name], sb, w, composite))
    out.write('outline %s\n' % ' '.join(tokens))
