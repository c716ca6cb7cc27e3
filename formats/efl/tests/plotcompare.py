#!/usr/bin/python3
"""The covered-pixel overlap of two drawings' PNGs: each cropped to its ink, pooled onto the
same grid; prints the smaller of the two shares of one's ink lying on (or next to) the
other's.

plotcompare.py A.png B.png
"""
import struct
import sys
import zlib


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


def pooled(ink, n=128):
    xs = [p[0] for p in ink]
    ys = [p[1] for p in ink]
    x0, y0, x1, y1 = min(xs), min(ys), max(xs), max(ys)
    sx = (x1 - x0 + 1) / n
    sy = (y1 - y0 + 1) / n
    return {(min(n - 1, int((x - x0) / sx)), min(n - 1, int((y - y0) / sy))) for x, y in ink}


def share(a, b):
    near = {(x + dx, y + dy) for x, y in b for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
    return sum(1 for p in a if p in near) / max(1, len(a))


def main():
    a = pooled(read_png(sys.argv[1]))
    b = pooled(read_png(sys.argv[2]))
    print('%.4f' % min(share(a, b), share(b, a)))


if __name__ == '__main__':
    main()
