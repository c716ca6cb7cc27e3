#!/usr/bin/python3
# Writes a CID-keyed CFF program (ROS Adobe-Identity-0, one Font DICT, glyph i as CID 100 + i) of
# six Japanese characters whose outlines fontTools takes from IPA Gothic, to the file given;
# prints their two-byte CIDs in hex.
import io
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

from cid_keyed import make_cid_keyed

source = TTFont('/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf')
text = '日本語の文字'
cmap, glyphs = source.getBestCmap(), source.getGlyphSet()
scale = 1000 / source['head'].unitsPerEm
names = ['.notdef'] + ['cid%05d' % (100 + i) for i in range(len(text))]
charstrings = {}
for name, ch in zip(names, [None] + list(text)):
    pen = T2CharStringPen(1000, None)
    if ch is not None:
        glyphs[cmap[ord(ch)]].draw(TransformPen(pen, (scale, 0, 0, scale, 0, 0)))
    charstrings[name] = pen.getCharString()
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({})
fb.setupCFF('CjkTest', {}, charstrings, {})
fb.setupHorizontalMetrics({n: (1000, 0) for n in names})
fb.setupHorizontalHeader()
fb.setupNameTable({'familyName': 'CjkTest', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
cff = fb.font['CFF '].cff
make_cid_keyed(cff, len(names))
out = io.BytesIO()
cff.compile(out, fb.font)
open(sys.argv[1], 'wb').write(out.getvalue())
print(''.join('%04x' % (100 + i) for i in range(len(text))))
