#!/usr/bin/python3
"""Independent evaluation of the B-spline curves a test wrote: one curve a line,
"K M polynomial v0 v1 | knots | weights | points | parameters | our points". Each
point is evaluated by de Boor's algorithm in homogeneous coordinates with numpy (scipy's
BSpline for polynomial curves); prints the worst distance from ours over the curve's size
and the number of points compared."""
import sys

import numpy as np
from scipy.interpolate import BSpline


def span(knots, K, M, v):
    # The last knot interval of the curve holds its end.
    for s in range(M, K + 1):
        if knots[s] <= v < knots[s + 1]:
            return s
    return K if v >= knots[K + 1] else M


def de_boor(knots, ctrl, M, K, v):
    s = span(knots, K, M, v)
    d = [ctrl[j].copy() for j in range(s - M, s + 1)]
    for r in range(1, M + 1):
        for j in range(M, r - 1, -1):
            i = s - M + j
            den = knots[i + M - r + 1] - knots[i]
            a = 0.0 if den == 0 else (v - knots[i]) / den
            d[j] = (1 - a) * d[j - 1] + a * d[j]
    return d[M]


worst, count = 0.0, 0
for line in open(sys.argv[1]):
    head, k, w, p, ts, ours = line.split("|")
    K, M, poly = (int(x) for x in head.split()[:3])
    v0, v1 = (float(x) for x in head.split()[3:5])
    knots = np.array([float(x) for x in k.split()])
    weights = np.array([float(x) for x in w.split()])
    points = np.array([float(x) for x in p.split()]).reshape(K + 1, 3)
    ts = [float(x) for x in ts.split()]
    ours = np.array([float(x) for x in ours.split()]).reshape(len(ts), 3)
    size = max(1.0, float(np.linalg.norm(points.max(axis=0) - points.min(axis=0))))
    lo, hi = knots[M], knots[K + 1]
    vs = [min(max(v0 + (v1 - v0) * t, lo), hi) for t in ts]
    # A polynomial curve as one spline, evaluated at every parameter at once.
    wants = BSpline(knots, points, M, extrapolate=True)(vs) if poly else None
    for i, (v, got) in enumerate(zip(vs, ours)):
        if poly:
            want = wants[i]
        else:
            wt = np.where(weights > 0, weights, 1.0)
            h = np.hstack([points * wt[:, None], wt[:, None]])
            q = de_boor(knots, h, M, K, v)
            want = q[:3] / q[3]
        worst = max(worst, float(np.linalg.norm(want - got)) / size)
        count += 1
print(f"{worst:.3e} {count}")
