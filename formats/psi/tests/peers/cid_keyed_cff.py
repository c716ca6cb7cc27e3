#!/usr/bin/python3
# Writes a CID-keyed CFF program (ROS Adobe-Identity-0, one Font DICT, glyph i as CID 100 + i)
# made by fontTools from fonts-urw-base35's OpenType Nimbus Roman, subset to "HelloWorld", to
# the file given; prints the two-byte CIDs of "HelloWorld" in hex.
import io, sys
from fontTools import subset
from fontTools.ttLib import TTFont

from cid_keyed import make_cid_keyed

f = TTFont('/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf')
options = subset.Options()
options.desubroutinize = True
s = subset.Subsetter(options)
s.populate(text='HeloWrd')
s.subset(f)
cff = f['CFF '].cff
order = list(cff.topDictIndex[0].charset)
top = make_cid_keyed(cff, len(order))
names = ['.notdef'] + ['cid%05d' % (100 + i) for i in range(1, len(order))]
top.charset = names
top.CharStrings.charStrings = {n: i for i, n in enumerate(names)}
f.setGlyphOrder(names)
out = io.BytesIO()
cff.compile(out, f)
open(sys.argv[1], 'wb').write(out.getvalue())
cid = {g: 100 + i for i, g in enumerate(order)}
print(''.join('%04x' % cid[c] for c in 'HelloWorld'))
