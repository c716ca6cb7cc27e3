# scipy's CubicSpline through the knots of a curve (every third point), by chord length,
# clamped to the end tangents (natural where a tangent is 0), sampled 20 times a segment at
# ((19 - j) t_i + j t_i+1) / 19. Usage: cdrspline.py x0 y0 x1 y1 ...  Prints "x y" lines.
import math
import sys

from scipy.interpolate import CubicSpline

v = [float(a) for a in sys.argv[1:]]
p = list(zip(v[0::2], v[1::2]))
knots = p[0::3]
t = [0.0]
for a, b in zip(knots, knots[1:]):
    t.append(t[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))


def unit(d):
    n = math.hypot(*d)
    return (d[0] / n, d[1] / n) if n > 0 else (0.0, 0.0)


d0 = (p[1][0] - p[0][0], p[1][1] - p[0][1])
d1 = (p[-1][0] - p[-2][0], p[-1][1] - p[-2][1])
t0, t1 = unit(d0), unit(d1)
first, last = knots[0], knots[-1]
if len(knots) == 2 and first[0] != last[0] and first[1] != last[1]:
    chord = math.hypot(last[0] - first[0], last[1] - first[1])
    t0 = tuple(c * 3 * abs(d) / chord for c, d in zip(t0, d0))
    t1 = tuple(c * 3 * abs(d) / chord for c, d in zip(t1, d1))


def bc(tan, axis):
    return (1, tan[axis]) if tan != (0.0, 0.0) else (2, 0.0)


splines = [CubicSpline(t, [k[axis] for k in knots], bc_type=(bc(t0, axis), bc(t1, axis))) for axis in (0, 1)]
for i in range(len(knots) - 1):
    for j in range(20):
        u = ((19 - j) * t[i] + j * t[i + 1]) / 19
        print('%.17g %.17g' % (float(splines[0](u)), float(splines[1](u))))
