#!/usr/bin/python3
"""Reads a font file with fontTools and prints, for a text: the units per em, then per glyph
its contour count less contours of one point, its advance, xMin and xMax, one glyph a line."""
import sys
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def contours(glyphset, name):
    pen = RecordingPen()
    glyphset[name].draw(pen)
    n, points = 0, 0
    for op, args in pen.value:
        if op == "moveTo":
            points = 1
        elif op in ("closePath", "endPath"):
            n += points > 1
            points = 0
        else:
            points += len(args)
    return n


def main(path, index, text):
    font = TTFont(path, fontNumber=int(index))
    cmap = font.getBestCmap()
    glyphset = font.getGlyphSet()
    print(font["head"].unitsPerEm, font["hhea"].ascent, font["hhea"].descent)
    for ch in text:
        name = cmap[ord(ch)]
        advance, _ = font["hmtx"][name]
        bounds = glyphset[name]
        from fontTools.pens.boundsPen import BoundsPen
        bp = BoundsPen(glyphset)
        bounds.draw(bp)
        xmin, _, xmax, _ = bp.bounds
        print(contours(glyphset, name), advance, xmin, xmax)


if __name__ == "__main__":
    main(*sys.argv[1:])
