"""Ink overlap of our picture and GDAL's rasterizing of the same design.

Usage: picture_overlap.py OURS.png GDAL.tif. Our ink is every pixel that is neither the white
page nor the grey desk around it; GDAL's is every burnt pixel. Each is cut to its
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


if __name__ == "__main__":
    rgb = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
    page = (rgb == 255).all(axis=2)
    desk = (abs(rgb - rgb[:, :, :1]) < 8).all(axis=2) & (abs(rgb[:, :, 0] - 192) < 16)
    ours = crop(~page & ~desk)
    gdal = crop(np.asarray(Image.open(sys.argv[2])) > 0)
    ours = np.asarray(Image.fromarray(ours.astype(np.uint8) * 255).resize((gdal.shape[1], gdal.shape[0]),
                                                                          Image.NEAREST)) > 0
    a, b = dilate(ours), dilate(gdal)
    print("%.4f" % ((a & b).sum() / (a | b).sum()))
