# The words a sheet's page shows in a PNG of the host's window: under the column-letter strip,
# each row of text's runs of dark pixels, split where the gap is wider than a space's part.
# Prints "edge X" for each column edge of the strip (left to right) and "word Y0 Y1 X0 X1"
# for each run, in pixels; run by /usr/bin/python3 (Debian's PIL). With --page first, the whole
# picture is a printed page without the strip (pdftoppm's), its runs split at 3 pixels.
import sys

from PIL import Image


def main(path, page=False):
    im = Image.open(path).convert('L')
    w, h = im.size
    p = im.load()
    dark = lambda x, y: p[x, y] < 128
    if page:
        words(w, h, dark, 0, [])
        return
    # The strip's bottom line runs across most of the window.
    bottom = next(y for y in range(h) if sum(1 for x in range(w) if dark(x, y)) > w // 2)
    xs = [x for x in range(w) if dark(x, bottom - 3)]
    edges = [x for i, x in enumerate(xs) if i == 0 or x > xs[i - 1] + 1]
    for x in edges:
        print('edge', x)
    top = bottom + 1
    while top < h and sum(1 for x in range(w) if dark(x, top)) > w // 2:
        top += 1
    words(w, h, dark, top, edges)


def words(w, h, dark, top, edges):
    inked = [any(dark(x, y) for x in range(w)) for y in range(h)]
    y = top
    while y < h:
        if not inked[y]:
            y += 1
            continue
        y0 = y
        while y < h and inked[y]:
            y += 1
        cols = [any(dark(x, yy) for yy in range(y0, y)) for x in range(w)]
        gap = max(3, (edges[1] - edges[0]) // 40 if len(edges) > 1 else 3)
        x = 0
        while x < w:
            if not cols[x]:
                x += 1
                continue
            x0, x1, blank = x, x, 0
            while x < w and blank <= gap:
                if cols[x]:
                    x1, blank = x, 0
                else:
                    blank += 1
                x += 1
            print('word', y0, y, x0, x1 + 1)


main(sys.argv[-1], sys.argv[1] == '--page')
