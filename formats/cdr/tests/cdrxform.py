#!/usr/bin/python3
"""The view transform of primitives, computed with numpy as the reference for the reader's.

Reads cases, one a line: form (f or d), scale, origin x, origin y, rotation A, rotation B,
mirror 1, mirror 2, flag A4 (0 or 1), type (1 point, 3 circle, 4 arc), x, y, radius, angle 1,
angle 2. Writes per case the placed x, y, radius, angle 1, angle 2, in the case's precision
(float forms: the reals computed in doubles and stored as singles, as the reader does).
"""
import sys

import numpy as np


def rotate(p, t, c):
    d = p - c
    return np.array([d[0] * np.cos(t) - d[1] * np.sin(t), d[0] * np.sin(t) + d[1] * np.cos(t)]) + c


def place(form, s, o, a, b, m, a4, kind, p, r, a1, a2):
    if a4:
        return np.array([p[0], -p[1]]), r, a1, a2
    p = p * s
    p = p + o
    p = rotate(p, a - b, o)
    if m[1] < 0:
        p[0] = 2 * o[0] - p[0]
    if m[0] < 0:
        p[1] = 2 * o[1] - p[1]
    p = rotate(p, b, o)
    p[1] = -p[1]
    if kind in (3, 4):
        r = r * s
    if kind == 4:
        if m[0] >= 0:
            a1, a2 = a1 + a, a2 + a
        else:
            a1, a2 = a - a2, a - a1
    return p, r, a1, a2


def main():
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        form = w[0]
        real = np.float32 if form == 'f' else np.float64
        v = [np.float64(real(float(x))) for x in w[1:8]]
        s, ox, oy, a, b = v[0:5]
        m = (float(w[6]), float(w[7]))
        a4 = w[8] == '1'
        kind = int(w[9])
        x, y, r, a1, a2 = [np.float64(real(float(t))) for t in w[10:15]]
        p, r, a1, a2 = place(form, s, np.array([ox, oy]), a, b, m, a4, kind, np.array([x, y]), r, a1, a2)
        out = [p[0], p[1], r, a1, a2]
        if form == 'f':
            out = [np.float64(np.float32(t)) for t in out]
        print(' '.join(repr(float(t)) for t in out))


if __name__ == '__main__':
    main()
