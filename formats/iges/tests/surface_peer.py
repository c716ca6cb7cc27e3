#!/usr/bin/python3
"""Independent evaluation of the iso-lines of the B-spline surfaces a test wrote, one
surface a line: "K1 K2 M1 M2 polynomial closed1 closed2 u0 u1 v0 v1 | knots1 | knots2 |
weights | points | our points". The lines are those the converter draws: lines of constant u
(each from its move, closed back to v0 when closed2), then lines of constant v, at the
parameters the range's power-of-two steps give; knots equal to the range's end stand 1e-5
beyond it. Each point is a tensor-product de Boor in homogeneous coordinates with numpy.
Runs of points closer than 1e-7 of the size are taken once on both sides. Prints the worst
distance over the surface's size and the number of points compared."""
import math
import sys

import numpy as np


def samples(lo, hi):
    s = (hi - lo) / 2
    while s > 0.05:
        s /= 2
    if (hi - lo) / s > 64:
        s = (hi - lo) * 0.015625
    out, u = [], lo
    while u <= hi and len(out) < 65:
        out.append(u)
        u += s
    return out


def basis(knots, K, M, u):
    # Cox-de Boor of order M + 1 with 0/0 taken as 0, level by level.
    n = [1.0 if knots[j] <= u < knots[j + 1] else 0.0 for j in range(len(knots) - 1)]
    for q in range(2, M + 2):
        m = []
        for j in range(len(knots) - q):
            d1, d2 = knots[j + q - 1] - knots[j], knots[j + q] - knots[j + 1]
            a = 0.0 if d1 == 0 else (u - knots[j]) / d1 * n[j]
            b = 0.0 if d2 == 0 else (knots[j + q] - u) / d2 * n[j + 1]
            m.append(a + b)
        n = m
    return np.array(n[:K + 1])


def dedupe(points, tol):
    out, last = [], None
    for p in points:
        t = (float(p[0]), float(p[1]), float(p[2]))
        if last is None or math.dist(t, last) > tol:
            out.append(p)
            last = t
    return out


worst, count = 0.0, 0
for line in open(sys.argv[1]):
    head, k1, k2, w, p, ours = line.split("|")
    K1, K2, M1, M2, poly, c1, c2 = (int(x) for x in head.split()[:7])
    u0, u1, v0, v1 = (float(x) for x in head.split()[7:11])
    k1 = [float(x) for x in k1.split()]
    k2 = [float(x) for x in k2.split()]
    k1 = [k + 0.00001 if k == u1 else k for k in k1]
    k2 = [k + 0.00001 if k == v1 else k for k in k2]
    w = np.array([float(x) for x in w.split()])
    pts = np.array([float(x) for x in p.split()]).reshape(-1, 3)
    ours = np.array([float(x) for x in ours.split()]).reshape(-1, 3)
    if poly:
        w = np.ones_like(w)
    # Control point (i, j) is the file's point i + j (K1 + 1).
    P = np.zeros((K1 + 1, K2 + 1, 3))
    W = np.zeros((K1 + 1, K2 + 1))
    for j in range(K2 + 1):
        for i in range(K1 + 1):
            P[i, j] = pts[i + j * (K1 + 1)]
            W[i, j] = w[i + j * (K1 + 1)]

    # Every point of the lines lies on the grid of the sampled parameters: each basis is
    # taken once a parameter, the grid as matrix products.
    us, vs = samples(u0, u1), samples(v0, v1)
    nu = np.array([basis(k1, K1, M1, u) for u in us])
    nv = np.array([basis(k2, K2, M2, v) for v in vs])
    d = nu @ W @ nv.T
    q = np.stack([nu @ (W * P[:, :, c]) @ nv.T for c in range(3)], axis=-1)
    safe = np.where(d == 0, 1.0, d)
    grid = q / safe[:, :, None]
    want = []
    for a in range(len(us)):
        want.append(grid[a, 0])
        want += list(grid[a, :])
        if c2:
            want.append(grid[a, 0])
    for b in range(len(vs)):
        want.append(grid[0, b])
        want += list(grid[:, b])
        if c1:
            want.append(grid[0, b])
    size = max(1.0, float(np.linalg.norm(pts.max(axis=0) - pts.min(axis=0))))
    a, b = dedupe(want, 1e-7 * size), dedupe(list(ours), 1e-7 * size)
    if len(a) != len(b):
        print(f"count {len(a)} {len(b)} {line[:60]}")
        sys.exit(1)
    if a:
        worst = max(worst, float(np.linalg.norm(np.array(a) - np.array(b), axis=1).max()) / size)
        count += len(a)
print(f"{worst:.3e} {count}")
