"""Ink overlap of our picture and GDAL's rasterizing of the same design.

Usage: picture_overlap.py OURS.png GDAL.tif. Our ink is what is darker than the page in red
(the page is white, the desk around it grey); GDAL's is every burnt pixel. Each is cut to its
ink's box, ours is scaled onto GDAL's box (GDAL's pixels follow the design's aspect), both are
dilated by 2 pixels, and the intersection over the union is printed.
"""
import sys

import numpy as np
from PIL import Image


def crop(a):
    ys, xs = np.nonzero(a)
    return a[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


def dilate(m, r=2):
    out = m.copy()
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            out |= np.roll(np.roll(m, dy, 0), dx, 1)
    return out


ours = crop(np.asarray(Image.open(sys.argv[1]).convert("RGB"))[:, :, 0] < 128)
gdal = crop(np.asarray(Image.open(sys.argv[2])) > 0)
ours = np.asarray(Image.fromarray(ours.astype(np.uint8) * 255).resize((gdal.shape[1], gdal.shape[0]),
                                                                      Image.NEAREST)) > 0
a, b = dilate(ours), dilate(gdal)
print("%.4f" % ((a & b).sum() / (a | b).sum()))
