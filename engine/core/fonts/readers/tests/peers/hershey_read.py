# An independent reading of a Hershey font file: lines in pieces of at most 129 bytes, glyph
# lines (a space and two digits, or two spaces and a digit), codes from 32, data from column
# 8, " R" lifting the pen. Prints per glyph "G code width" and its strokes "S x y x y ...",
# then "M ascent descent missing external internal".
import sys

data = open(sys.argv[1], 'rb').read()

def pieces(d):
    i = 0
    while i < len(d):
        j = d.find(b'\n', i, i + 129)
        e = j + 1 if j >= 0 else min(i + 129, len(d))
        yield d[i:e]
        i = e

def strip(s):
    if s.endswith(b'\n'): s = s[:-1]
    if s.endswith(b'\r'): s = s[:-1]
    return s

def glyph_line(s):
    return len(s) >= 3 and s[0:1] == b' ' and ((s[1:2].isdigit() and s[2:3].isdigit()) or (s[1:2] == b' ' and s[2:3].isdigit()))

glyphs = []   # [data, measured pair texts, still measuring]
for raw in pieces(data):
    s = strip(raw)
    if glyph_line(s):
        if len(glyphs) < 256:
            glyphs.append([s[8:], [s[10:]] if len(s) >= 10 else [], True])
        else:
            glyphs.append(None)
        continue
    if not glyphs or glyphs[-1] is None: continue
    g = glyphs[-1]
    g[0] += s
    if g[2]:
        if s[:1] == b' ': g[2] = False
        else: g[1].append(s)
glyphs = [g for g in glyphs if g is not None]

measures = {}
for i, (d, texts, _) in enumerate(glyphs):
    code = 32 + i
    width = d[1] - d[0] if len(d) >= 2 else 0
    asc = desc = 0
    for t in texts:
        for k in range(0, len(t) - 1, 2):
            if t[k:k + 2] == b' R': continue
            y = t[k + 1] - 94
            asc, desc = max(asc, -y), max(desc, y)
    measures[code] = (width, asc, desc)
    print('G', code, width)
    if len(d) < 2: continue
    L = d[0]
    stroke = []
    def flush():
        if stroke: print('S', ' '.join('%d %d' % p for p in stroke))
        stroke.clear()
    for k in range(2, len(d) - 1, 2):
        if d[k:k + 2] == b' R':
            flush()
            continue
        stroke.append((d[k] - L, d[k + 1] - 94))
    flush()
X = measures.get(88, (0, 0, 0))
ascent = max([m[1] for m in measures.values()] + [0])
print('M', ascent, measures.get(106, (0, 0, 0))[2], X[0], X[1] // 4, ascent - X[1])
