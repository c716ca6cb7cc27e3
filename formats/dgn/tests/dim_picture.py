"""The host's picture of a dimension sheet against cairo's drawing of the same marks.

Usage: dim_picture.py MARKS.txt HOST.png [CAIRO.png] [--face FILE]. MARKS holds one mark a line in page
units (y down), as the test wrote them from our read: L x1 y1 x2 y2 (a line), A cx cy rx ry
a0 a1 (an arc, millionths of a degree, counter-clockwise as seen), E cx cy rx ry filled (an
ellipse), P n x y ... (an open polyline), G n x y ... (a closed outline), R tail tip wing wing
(an arrow: its shaft and solid head), T x1 y1 x2 y2 (a text's rectangle, left out of both
pictures) and Y x1 y1 x2 y2 tenths code (a glyph terminator's rectangle, its angle in tenths of
a degree and its character: drawn from the face FILE, its cell fitted on the rectangle). The
host's page is fitted on the marks' box (its frame); cairo draws every mark but texts one pixel
wide; both lose the texts' boxes, are dilated by 2 pixels, and the intersection over the union
is printed, with the host's and cairo's ink, and the intersection over the union inside the
glyphs' boxes (-1 without glyphs).
"""
import math
import os
import sys

import cairo
import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_overlap import dilate  # noqa: E402


args = [a for a in sys.argv[1:]]
face = None
if "--face" in args:
    face = args[args.index("--face") + 1]
    del args[args.index("--face"):args.index("--face") + 2]
marks = [line.split() for line in open(args[0]) if line.strip()]
rgb = np.asarray(Image.open(args[1]).convert("RGB")).astype(int)
page = (rgb == 255).all(axis=2)
desk = (abs(rgb - rgb[:, :, :1]) < 8).all(axis=2) & (abs(rgb[:, :, 0] - 192) < 16)
host = ~page & ~desk
hy, hx = np.nonzero(host)

xs, ys = [], []
for m in marks:
    if m[0] == "L":
        xs += [float(m[1]), float(m[3])]
        ys += [float(m[2]), float(m[4])]
x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
sx = (hx.max() - hx.min()) / (x1 - x0)
sy = (hy.max() - hy.min()) / (y1 - y0)


def px(x, y):
    return hx.min() + (x - x0) * sx + 0.5, hy.min() + (y - y0) * sy + 0.5


h, w = host.shape
surface = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
cr = cairo.Context(surface)
cr.set_source_rgb(1, 1, 1)
cr.paint()
cr.set_source_rgb(0, 0, 0)
cr.set_line_width(1)
cr.set_antialias(cairo.ANTIALIAS_NONE)
mask = np.zeros_like(host)
for m in marks:
    k, v = m[0], [float(t) for t in m[1:]]
    if k == "L":
        cr.move_to(*px(v[0], v[1]))
        cr.line_to(*px(v[2], v[3]))
        cr.stroke()
    elif k == "A":
        # As the host takes an arc to the screen: its centre and radii in whole pixels, the
        # curve through the pixel box from c - a to c + a + 1.
        cx, cy, rx, ry, a0, a1 = v
        c, e = px(cx, cy), px(cx + rx, cy + ry)
        c, e = (round(c[0] - 0.5), round(c[1] - 0.5)), (round(e[0] - 0.5), round(e[1] - 0.5))
        ax, ay = abs(e[0] - c[0]) + 0.5, abs(e[1] - c[1]) + 0.5
        n = 96
        for i in range(n + 1):
            t = math.radians((a0 + (a1 - a0) * i / n) / 1e6)
            p = (c[0] + 1 + ax * math.cos(t), c[1] + 1 - ay * math.sin(t))
            cr.line_to(*p) if i else cr.move_to(*p)
        cr.stroke()
    elif k == "E":
        cx, cy, rx, ry, filled = v
        for i in range(97):
            t = 2 * math.pi * i / 96
            p = px(cx + rx * math.cos(t), cy + ry * math.sin(t))
            cr.line_to(*p) if i else cr.move_to(*p)
        cr.close_path()
        cr.fill_preserve() if filled else None
        cr.stroke()
    elif k in "PG":
        pts = v[1:]
        for i in range(0, len(pts), 2):
            p = px(pts[i], pts[i + 1])
            cr.line_to(*p) if i else cr.move_to(*p)
        if k == "G":
            cr.close_path()
        cr.stroke()
    elif k == "R":
        cr.move_to(*px(v[0], v[1]))
        cr.line_to(*px(v[2], v[3]))
        cr.stroke()
        cr.move_to(*px(v[2], v[3]))
        cr.line_to(*px(v[4], v[5]))
        cr.line_to(*px(v[6], v[7]))
        cr.close_path()
        cr.fill_preserve()
        cr.stroke()
    elif k == "T":
        (a, b), (c, d) = px(v[0], v[1]), px(v[2], v[3])
        mask[max(0, int(min(b, d)) - 3):int(max(b, d)) + 4, max(0, int(min(a, c)) - 3):int(max(a, c)) + 4] = True
surface.flush()
drawn = np.ndarray((h, surface.get_stride() // 4), np.uint32, surface.get_data())[:, :w]
ours = (drawn & 0xFFFFFF) != 0xFFFFFF
# Glyph terminators from the face: the character's cell (advance by ascent and descent) turned
# by its angle and fitted on the rectangle the read gave it.
boxes = np.zeros_like(host)
for m in marks:
    if m[0] != "Y" or not face:
        continue
    from PIL import ImageDraw, ImageFont
    (a, b), (c, d) = px(float(m[1]), float(m[2])), px(float(m[3]), float(m[4]))
    x0b, x1b, y0b, y1b = int(round(min(a, c))), int(round(max(a, c))), int(round(min(b, d))), int(round(max(b, d)))
    if x1b <= x0b or y1b <= y0b:
        continue
    tenths, code = int(m[5]), int(m[6])
    upright = (tenths // 900) % 2 == 1
    cell_h = (x1b - x0b) if upright else (y1b - y0b)
    probe = ImageFont.truetype(face, 1000)
    asc, desc = probe.getmetrics()
    font = ImageFont.truetype(face, max(1, round(1000 * cell_h / (asc + desc))))
    asc, desc = font.getmetrics()
    ch = bytes([code]).decode("latin-1")
    cell = Image.new("L", (max(1, round(font.getlength(ch))), asc + desc), 0)
    pen = ImageDraw.Draw(cell)
    pen.fontmode = "1"  # one bit a pixel, as the host draws glyphs
    pen.text((0, 0), ch, font=font, fill=255, anchor="la")
    cell = cell.rotate(tenths / 10.0, expand=True).resize((x1b - x0b, y1b - y0b), Image.NEAREST)
    g = np.asarray(cell) > 127
    ours[y0b:y1b, x0b:x1b] |= g
    boxes[max(0, y0b - 3):y1b + 3, max(0, x0b - 3):x1b + 3] = True
if len(args) > 2:
    out = np.full((h, w, 3), 255, np.uint8)
    out[ours] = 0
    Image.fromarray(out).save(args[2])
a, b = dilate(host & ~mask), dilate(ours & ~mask)
glyphs = -1.0
if boxes.any():
    ga, gb = a & boxes, b & boxes
    glyphs = (ga & gb).sum() / max(1, (ga | gb).sum())
print("%.4f %d %d %.4f" % ((a & b).sum() / max(1, (a | b).sum()), host.sum(), ours.sum(), glyphs))
