#!/usr/bin/python3
# A two-page PDF of rectangles filled and stroked in Lab colour spaces, written with pikepdf,
# for comparing set colours with poppler and mupdf.
#   pdf_lab_fills.py OUT
# Page 1, 380 x 460 pt: eleven rows of nine 30 pt patches on a 40 pt grid starting at (10, 10)
# from the top left, one Lab colour per column (COLOURS). Rows, from the top:
#   0 D50, default Range, fills set with sc      1 the same space stroked (SC), the fill space
#   2 D65, default Range, fills set with scn       being D65 meanwhile
#   3 D65 stroked (SCN), the fill space D50      4 D50, Range [-30 30 -40 40], fills
#   5 D65, the same narrow Range, fills          6 D50 given by reference, fills
#   7 D50 fills set after a q /D65 cs ... Q      8 an 8-bit Lab image in D50, one sample a patch
#   9, 10 D50 and D65, default Range, the colours cut to the narrow Range (what rows 4 and 5 draw)
# Page 2, the same size: row 0 fills and row 1 an image in a Lab space without WhitePoint.
import sys

import pikepdf

out = sys.argv[1]
COLOURS = [(100, 0, 0), (0, 0, 0), (50, 0, 0), (55, 40, 25), (70, -40, 30), (40, 20, -45), (85, 5, 60),
           (30, -15, -25), (65, 45, -20)]
WIDTH, SIZE = 380, 460
D50 = [0.9642, 1, 0.8249]
D65 = [0.9505, 1, 1.089]
NARROW = [-30, 30, -40, 40]

pdf = pikepdf.new()


def lab(white, rng=None):
    d = pikepdf.Dictionary()
    if white is not None:
        d.WhitePoint = white
    if rng is not None:
        d.Range = rng
    return pikepdf.Array([pikepdf.Name.Lab, d])


spaces = pikepdf.Dictionary(D50=lab(D50), D65=lab(D65), N50=lab(D50, NARROW), N65=lab(D65, NARROW),
                            R50=pikepdf.Array([pikepdf.Name.Lab, pdf.make_indirect(pikepdf.Dictionary(WhitePoint=D50))]),
                            Bad=lab(None))


def nums(v):
    return ' '.join('%g' % x for x in v)


def top(row):
    return SIZE - 10 - 40 * row


def fills(row, space, op='sc', colours=COLOURS):
    return ['/%s cs %s %s %d %d 30 30 re f' % (space, nums(c), op, 10 + 40 * i, top(row) - 30) for i, c in enumerate(colours)]


def strokes(row, space, op, other):
    # A 10 pt square stroked 20 pt wide covers the 30 pt patch solid; the fill space is another
    # Lab space while it is stroked.
    return ['/%s CS %s %s /%s cs 50 0 0 sc 20 w %d %d 10 10 re S' % (space, nums(c), op, other, 20 + 40 * i,
                                                                    top(row) - 20)
            for i, c in enumerate(COLOURS)]


def image(row, space):
    samples = bytes(v for L, a, b in COLOURS for v in (round(L * 255 / 100), a + 128, b + 128))
    s = pikepdf.Stream(pdf, samples)
    s.Type = pikepdf.Name.XObject
    s.Subtype = pikepdf.Name.Image
    s.Width, s.Height, s.BitsPerComponent = len(COLOURS), 1, 8
    s.ColorSpace = spaces['/' + space]
    name = '/Im%d' % row
    return name, pdf.make_indirect(s), ['q %d 0 0 30 10 %d cm %s Do Q' % (40 * len(COLOURS), top(row) - 30, name)]


def page(ops, xobjects):
    content = pikepdf.Stream(pdf, ('\n'.join(ops) + '\n').encode())
    resources = pikepdf.Dictionary(ColorSpace=spaces, XObject=pikepdf.Dictionary(xobjects))
    pdf.pages.append(pikepdf.Page(pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, WIDTH, SIZE],
                                                     Contents=pdf.make_indirect(content), Resources=resources)))


ops = fills(0, 'D50') + strokes(1, 'D50', 'SC', 'D65') + fills(2, 'D65', 'scn') + strokes(3, 'D65', 'SCN', 'D50')
ops += fills(4, 'N50') + fills(5, 'N65') + fills(6, 'R50')
ops += ['/D50 cs q /D65 cs %s sc Q %s sc %d %d 30 30 re f' % (nums(c), nums(c), 10 + 40 * i, top(7) - 30)
        for i, c in enumerate(COLOURS)]
cut = [(L, min(max(a, NARROW[0]), NARROW[1]), min(max(b, NARROW[2]), NARROW[3])) for L, a, b in COLOURS]
ops += fills(9, 'D50', colours=cut) + fills(10, 'D65', colours=cut)
name, xobject, drawn = image(8, 'D50')
page(ops + drawn, {name: xobject})
name, xobject, drawn = image(1, 'Bad')
page(fills(0, 'Bad') + drawn, {name: xobject})
pdf.save(out)
