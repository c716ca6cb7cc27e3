#!/usr/bin/python3
"""The covered-pixel overlap of two drawings' PNGs: each cropped to its ink, pooled onto the
same grid; prints the smaller of the two shares of one's ink lying on (or next to) the
other's.

plotcompare.py A.png B.png
"""
import struct
import sys
import zlib


def ink_of(path):
    """The ink pixels' x and y, by the Python imaging library and numpy where they are installed
    (the pure decoder below takes most of a large picture's time)."""
    try:
        import numpy as np
        from PIL import Image
    except ImportError:
        ink = read_png(path)
        return [p[0] for p in ink], [p[1] for p in ink]
    img = Image.open(path)
    assert img.mode in ('L', 'LA', 'RGB', 'RGBA')
    px = np.asarray(img).astype(np.int32)
    if px.ndim == 2:
        px = px[:, :, None]
    colours = 3 if px.shape[2] >= 3 else 1
    dark = px[:, :, :colours].sum(axis=2) < 128 * colours
    if px.shape[2] in (2, 4):
        dark &= px[:, :, -1] >= 128
    ys, xs = np.nonzero(dark)
    return xs, ys


def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, w = 8, b'', 0
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            assert depth == 8 and interlace == 0
            bpp = {0: 1, 2: 3, 4: 2, 6: 4}[ctype]
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(h):
        f = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    ink = set()
    for y, line in enumerate(rows):
        for x in range(w):
            px = line[x * bpp:(x + 1) * bpp]
            if bpp == 4 and px[3] < 128:
                continue
            if bpp == 2 and px[1] < 128:
                continue
            if sum(px[:3 if bpp >= 3 else 1]) / (3 if bpp >= 3 else 1) < 128:
                ink.add((x, y))
    return ink


def pooled(xs, ys, n=128):
    x0, y0, x1, y1 = int(min(xs)), int(min(ys)), int(max(xs)), int(max(ys))
    sx = (x1 - x0 + 1) / n
    sy = (y1 - y0 + 1) / n
    if not isinstance(xs, list):
        # The same divisions and truncations on the whole arrays.
        import numpy as np
        qx = np.minimum(n - 1, ((xs - x0) / sx).astype(np.int64))
        qy = np.minimum(n - 1, ((ys - y0) / sy).astype(np.int64))
        return set(zip(qx.tolist(), qy.tolist()))
    return {(min(n - 1, int((x - x0) / sx)), min(n - 1, int((y - y0) / sy))) for x, y in zip(xs, ys)}


def share(a, b):
    near = {(x + dx, y + dy) for x, y in b for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    return sum(1 for p in a if p in near) / max(1, len(a))


def main():
    a = pooled(*ink_of(sys.argv[1]))
    b = pooled(*ink_of(sys.argv[2]))
    print('%.4f' % min(share(a, b), share(b, a)))


if __name__ == '__main__':
    main()
