#!/usr/bin/python3
"""Fixture pages and oracles for the mark library's tests and benchmark.

  fixtures.py text OUT.pbm WIDTH HEIGHT [COLUMNS] [SEED]   text-like page with margins
  fixtures.py drawing OUT.pbm WIDTH HEIGHT [SEED]          frame, title block, hatching, dimensions
  fixtures.py specks IN.pbm OUT.pbm COUNT [SEED] [WHITE]   add small black (or white) specks
  fixtures.py rotate IN.pbm OUT.pbm DEGREES                PIL rotate(NEAREST, expand=True), white fill
  fixtures.py despeck IN.pbm OUT.pbm AREA SIZE [WHITE]     oracle: flood fill removing specks
  fixtures.py gray IN.pbm OUT.pgm                          8-bit copy (0 black, 255 white)
"""
import random
import sys
from collections import deque

import numpy as np
from PIL import Image, ImageDraw


def save(img, path):
    img.convert("1").save(path)


def text_page(w, h, columns=1, seed=1):
    rnd = random.Random(seed)
    img = Image.new("L", (w, h), 255)
    d = ImageDraw.Draw(img)
    mx, my = w // 10, h // 12
    gap = w // 30
    colw = (w - 2 * mx - (columns - 1) * gap) // columns
    size = max(h // 110, 6)
    for c in range(columns):
        x0 = mx + c * (colw + gap)
        y = my
        while y < h - my - size:
            x = x0 + (size * 3 if rnd.random() < 0.15 else 0)
            end = x0 + colw - (rnd.randint(0, colw // 2) if rnd.random() < 0.2 else 0)
            while x < end:
                wl = rnd.randint(2, 9) * size * 6 // 10
                wl = min(wl, end - x)
                # a word: letter-sized blocks with ascenders and gaps
                xx = x
                while xx < x + wl:
                    lw = max(size * 5 // 10, 2)
                    top = y + (0 if rnd.random() < 0.3 else size // 3)
                    d.rectangle([xx, top, xx + lw - 2, y + size], fill=0)
                    xx += lw
                x += wl + size // 2
            y += size * 2 if rnd.random() > 0.1 else size * 4
    return img


def drawing(w, h, seed=1):
    rnd = random.Random(seed)
    img = Image.new("L", (w, h), 255)
    d = ImageDraw.Draw(img)
    m = w // 25
    lw = max(w // 400, 2)
    d.rectangle([m, m, w - m, h - m], outline=0, width=lw)
    # title block
    tx, ty = w - m - w // 3, h - m - h // 8
    d.rectangle([tx, ty, w - m, h - m], outline=0, width=lw)
    for k in range(1, 4):
        yy = ty + k * (h - m - ty) // 4
        d.line([tx, yy, w - m, yy], fill=0, width=max(lw // 2, 1))
    # parts, hatching, dimensions
    for _ in range(4):
        x0 = rnd.randint(2 * m, w // 2)
        y0 = rnd.randint(2 * m, h // 2)
        x1 = x0 + rnd.randint(w // 8, w // 4)
        y1 = y0 + rnd.randint(h // 10, h // 5)
        d.rectangle([x0, y0, x1, y1], outline=0, width=lw)
        for k in range(x0, x1 + (y1 - y0), max(w // 80, 6)):
            d.line([max(k - (y1 - y0), x0), min(y1, y0 + k - x0), min(k, x1), max(y0, y0 + k - x1)], fill=0)
        dy = y1 + m // 2
        d.line([x0, dy, x1, dy], fill=0, width=1)
        d.line([x0, y1 + 2, x0, dy + m // 4], fill=0)
        d.line([x1, y1 + 2, x1, dy + m // 4], fill=0)
        d.polygon([(x0, dy), (x0 + 10, dy - 3), (x0 + 10, dy + 3)], fill=0)
        d.polygon([(x1, dy), (x1 - 10, dy - 3), (x1 - 10, dy + 3)], fill=0)
    d.ellipse([w // 2, h // 2, w // 2 + w // 6, h // 2 + w // 6], outline=0, width=lw)
    return img


def specks(img, count, seed=1, white=False):
    rnd = random.Random(seed)
    a = np.array(img.convert("L"))
    h, w = a.shape
    v = 255 if white else 0
    for _ in range(count):
        sw, sh = rnd.randint(1, 6), rnd.randint(1, 6)
        x, y = rnd.randint(0, w - 1), rnd.randint(0, h - 1)
        a[y:y + sh, x:x + sw] = v
    return Image.fromarray(a)


def despeck(img, area, size, white=False):
    """Removes 8-connected groups with at most `area` pixels and a box of at most size x size."""
    a = np.array(img.convert("L")) < 128  # True black
    if white:
        a = ~a
    h, w = a.shape
    seen = np.zeros_like(a)
    out = a.copy()
    ys, xs = np.nonzero(a)
    for y0, x0 in zip(ys.tolist(), xs.tolist()):
        if seen[y0, x0]:
            continue
        comp = []
        q = deque([(y0, x0)])
        seen[y0, x0] = True
        while q:
            y, x = q.popleft()
            comp.append((y, x))
            for dy in (-1, 0, 1):
                yy = y + dy
                if yy < 0 or yy >= h:
                    continue
                for dx in (-1, 0, 1):
                    xx = x + dx
                    if 0 <= xx < w and a[yy, xx] and not seen[yy, xx]:
                        seen[yy, xx] = True
                        q.append((yy, xx))
        if len(comp) > area:
            continue
        cy = [p[0] for p in comp]
        cx = [p[1] for p in comp]
        if max(cx) - min(cx) + 1 <= size and max(cy) - min(cy) + 1 <= size:
            for y, x in comp:
                out[y, x] = False
    if white:
        out = ~out
    return Image.fromarray(np.where(out, 0, 255).astype(np.uint8))


def main(argv):
    cmd = argv[1]
    if cmd == "text":
        cols = int(argv[5]) if len(argv) > 5 else 1
        seed = int(argv[6]) if len(argv) > 6 else 1
        save(text_page(int(argv[3]), int(argv[4]), cols, seed), argv[2])
    elif cmd == "drawing":
        seed = int(argv[5]) if len(argv) > 5 else 1
        save(drawing(int(argv[3]), int(argv[4]), seed), argv[2])
    elif cmd == "specks":
        seed = int(argv[5]) if len(argv) > 5 else 1
        white = len(argv) > 6 and argv[6] == "1"
        save(specks(Image.open(argv[2]), int(argv[4]), seed, white), argv[3])
    elif cmd == "rotate":
        img = Image.open(argv[2]).convert("L")
        save(img.rotate(float(argv[4]), Image.NEAREST, expand=True, fillcolor=255), argv[3])
    elif cmd == "despeck":
        white = len(argv) > 6 and argv[6] == "1"
        save(despeck(Image.open(argv[2]), int(argv[4]), int(argv[5]), white), argv[3])
    elif cmd == "gray":
        Image.open(argv[2]).convert("L").save(argv[3])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
