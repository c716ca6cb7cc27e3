#!/usr/bin/python3
# A PDF of rectangles filled and stroked in CalRGB colour spaces, written with pikepdf, for
# comparing set colours with poppler.
#   pdf_cal_fills.py OUT
# 380 x 500 pt: twelve rows of nine 30 pt patches on a 40 pt grid starting at (10, 10) from the
# top left, one RGB colour per column (COLOURS). Rows, from the top:
#   0 gamma 1.8, D50, a D50 matrix, fills (sc)   1 gamma 2.2, D65, a wide matrix, fills
#   2 no Gamma, D65, the sRGB matrix (scn)       3 gammas 1.8 2.2 2.6, D65, the sRGB matrix
#   4 row 1's space stroked (SC), the fill space row 0's meanwhile
#   5 row 0's space filling after a q /row 1's cs ... sc Q     6 row 1's space given by reference
#   7 DeviceRGB fills of the same numbers
#   8 a Matrix holding a name                    9 no WhitePoint
#   10 a Matrix value of 5                       11 a Matrix of zeros
import sys

import pikepdf

out = sys.argv[1]
COLOURS = [(1, 1, 1), (0, 0, 0), (0.5, 0.5, 0.5), (0.8, 0.2, 0.1), (0.1, 0.6, 0.3), (0.2, 0.3, 0.9), (0.9, 0.8, 0.2),
           (0.3, 0.1, 0.4), (0.6, 0.7, 0.8)]
WIDTH, SIZE = 380, 500
D50 = [0.9642, 1, 0.8249]
D65 = [0.9505, 1, 1.089]
SRGB = [0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505]
WIDE = [0.5767, 0.2974, 0.0270, 0.1856, 0.6273, 0.0707, 0.1882, 0.0753, 0.9911]
MATCH = [0.5094, 0.2749, 0.0243, 0.3208, 0.6581, 0.1087, 0.1339, 0.0670, 0.6919]

pdf = pikepdf.new()


def cal(white, gamma=None, matrix=None):
    d = pikepdf.Dictionary()
    if white is not None:
        d.WhitePoint = white
    if gamma is not None:
        d.Gamma = gamma
    if matrix is not None:
        d.Matrix = matrix
    return d


def space(d):
    return pikepdf.Array([pikepdf.Name.CalRGB, d])


spaces = pikepdf.Dictionary(
    A=space(cal(D50, [1.8, 1.8, 1.8], MATCH)), B=space(cal(D65, [2.2, 2.2, 2.2], WIDE)), C=space(cal(D65, None, SRGB)),
    D=space(cal(D65, [1.8, 2.2, 2.6], SRGB)),
    R=pikepdf.Array([pikepdf.Name.CalRGB, pdf.make_indirect(cal(D65, [2.2, 2.2, 2.2], WIDE))]),
    Name=space(cal(D65, [2.2, 2.2, 2.2], SRGB[:4] + [pikepdf.Name.X] + SRGB[5:])), NoWhite=space(cal(None, [2.2, 2.2, 2.2], SRGB)),
    Five=space(cal(D65, [2.2, 2.2, 2.2], SRGB[:4] + [5] + SRGB[5:])), Zero=space(cal(D65, [2.2, 2.2, 2.2], [0] * 9)))


def nums(v):
    return ' '.join('%g' % x for x in v)


def top(row):
    return SIZE - 10 - 40 * row


def fills(row, name, op='sc'):
    return ['/%s cs %s %s %d %d 30 30 re f' % (name, nums(c), op, 10 + 40 * i, top(row) - 30) for i, c in enumerate(COLOURS)]


ops = fills(0, 'A') + fills(1, 'B') + fills(2, 'C', 'scn') + fills(3, 'D')
# A 10 pt square stroked 20 pt wide covers the 30 pt patch solid.
ops += ['/B CS %s SC /A cs 0.5 0 0 sc 20 w %d %d 10 10 re S' % (nums(c), 20 + 40 * i, top(4) - 20)
        for i, c in enumerate(COLOURS)]
ops += ['/A cs q /B cs %s sc Q %s sc %d %d 30 30 re f' % (nums(c), nums(c), 10 + 40 * i, top(5) - 30)
        for i, c in enumerate(COLOURS)]
ops += fills(6, 'R')
ops += ['%s rg %d %d 30 30 re f' % (nums(c), 10 + 40 * i, top(7) - 30) for i, c in enumerate(COLOURS)]
ops += fills(8, 'Name') + fills(9, 'NoWhite') + fills(10, 'Five') + fills(11, 'Zero')
content = pikepdf.Stream(pdf, ('\n'.join(ops) + '\n').encode())
pdf.pages.append(pikepdf.Page(pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, WIDTH, SIZE],
                                                 Contents=pdf.make_indirect(content),
                                                 Resources=pikepdf.Dictionary(ColorSpace=spaces))))
pdf.save(out)
