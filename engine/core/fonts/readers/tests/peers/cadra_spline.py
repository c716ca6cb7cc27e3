# scipy's CubicSpline through every third point of a Cadra curve stroke, with the end
# conditions the reader uses: clamped to the end tangents, natural where a tangent is 0.
# Usage: cadra_spline.py x0 y0 x1 y1 ...   Prints 21 "x y" lines per span.
import math, sys
import numpy as np
from scipy.interpolate import CubicSpline

v = [float(a) for a in sys.argv[1:]]
p = list(zip(v[0::2], v[1::2]))
knots = p[0::3]
s = [0.0]
for a, b in zip(knots, knots[1:]):
    s.append(s[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
def unit(d):
    l = math.hypot(*d)
    return (d[0] / l, d[1] / l) if l > 0 else (0.0, 0.0)
d0 = (p[1][0] - p[0][0], p[1][1] - p[0][1])
d1 = (p[-2][0] - p[-1][0], p[-2][1] - p[-1][1])
t0 = unit(d0)
t1 = tuple(-c for c in unit(d1))
if len(knots) == 2:
    chord = math.hypot(knots[1][0] - knots[0][0], knots[1][1] - knots[0][1])
    t0 = tuple(t * 3 * abs(d) / chord for t, d in zip(t0, d0))
    t1 = tuple(t * 3 * abs(d) / chord for t, d in zip(t1, d1))
def bc(t, axis):
    return (1, t[axis]) if t != (0.0, 0.0) else (2, 0.0)
splines = [CubicSpline(s, [k[axis] for k in knots], bc_type=(bc(t0, axis), bc(t1, axis))) for axis in (0, 1)]
for i in range(len(knots) - 1):
    for k in range(21):
        u = ((20 - k) * s[i] + k * s[i + 1]) / 20
        print('%.17g %.17g' % (float(splines[0](u)), float(splines[1](u))))
