# Spline peers: ezdxf writes SPLINE entities and evaluates them with ezdxf.math.BSpline at
# the sampling parameters (30 or 20 segments a span); scipy's CubicSpline gives the fitted
# curve through points on the chord-length parameter.
#   nurbs PATH   writes the drawing; prints "CURVE name count" then "x y z" per sample
#   fit          prints "FIT name n", the n points, the two tangents, then 31 samples an interval
#   fitted PATH  writes SPLINEs given by fit points alone (as ezdxf's add_spline does); prints
#                "FITTED name n", the n points and the two tangents (zeros when not given)
import sys
import ezdxf
from ezdxf.math import BSpline


def curves():
    cubic = [(0, 0, 0), (10, 20, 0), (30, 20, 5), (40, 0, 0), (55, -10, 2), (70, 5, 0)]
    yield "clamped", cubic, 3, None, None
    # A uniform knot vector that is not clamped: the curve runs over knots p to n.
    yield "open", cubic, 3, [float(i) for i in range(len(cubic) + 4)], None
    yield "rational", cubic[:5], 2, None, [1, 0.5, 2, 1, 3]
    many = [(i, (i * 7) % 11, (i * 3) % 5) for i in range(903)]
    yield "long", many, 3, None, None


def nurbs(path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for name, points, degree, knots, weights in curves():
        s = msp.add_open_spline(points, degree=degree, knots=knots)
        if weights:
            s.weights = weights
        t = s.construction_tool()
        ctrl = list(t.control_points)
        kn = list(t.knots())
        w = list(t.weights()) if weights else []
        spline = BSpline(ctrl, order=degree + 1, knots=kn, weights=w or None)
        n = len(ctrl)
        spans = n - degree
        seg = 30 if spans * 31 <= 27306 else 20
        out = []
        for i in range(degree, n):
            for j in range(seg + 1):
                u = ((seg - j) / seg) * kn[i] + (j / seg) * kn[i + 1]
                out.append(spline.point(u))
        print("CURVE %s %d" % (name, len(out)))
        for p in out:
            print("%r %r %r" % (p.x, p.y, p.z))
    doc.saveas(path)


def fit():
    import numpy as np
    from scipy.interpolate import CubicSpline
    cases = {
        "natural": ([(0, 0, 0), (10, 5, 1), (20, -3, 2), (35, 8, 0), (40, 0, -1)], (0, 0, 0), (0, 0, 0)),
        "tangents": ([(0, 0, 0), (10, 5, 1), (20, -3, 2), (35, 8, 0)], (0.6, 0.8, 0), (0, -1, 0)),
        "line": ([(1, 2, 3), (4, 6, 3)], (0, 0, 0), (0, 0, 0)),
    }
    for name, (pts, st, et) in cases.items():
        p = np.array(pts, dtype=float)
        t = np.concatenate([[0], np.cumsum(np.linalg.norm(np.diff(p, axis=0), axis=1))])
        if st == (0, 0, 0):
            bc = "natural"
        else:
            bc = ((1, np.array(st, dtype=float)), (1, np.array(et, dtype=float)))
        cs = CubicSpline(t, p, bc_type=bc, axis=0)
        print("FIT %s %d" % (name, len(pts)))
        for q in pts:
            print("%r %r %r" % q)
        print("%r %r %r" % st)
        print("%r %r %r" % et)
        for i in range(len(pts) - 1):
            for j in range(31):
                u = (30 - j) * 0.03333333333333333 * t[i] + j * 0.03333333333333333 * t[i + 1]
                x, y, z = cs(u)
                print("%r %r %r" % (float(x), float(y), float(z)))


def fitted(path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    cases = [("plain", [(0, 0, 0), (20, 40, 0), (50, 10, 0), (80, 60, 0), (100, 0, 0)], None, None),
             ("tangents", [(0, 0, 0), (10, 5, 1), (20, -3, 2), (35, 8, 0)], (0.6, 0.8, 0), (0, -1, 0))]
    for name, pts, st, et in cases:
        s = msp.add_spline(pts)
        assert len(s.control_points) == 0
        if st:
            s.dxf.start_tangent = st
            s.dxf.end_tangent = et
        print("FITTED %s %d" % (name, len(pts)))
        for q in pts:
            print("%r %r %r" % q)
        print("%r %r %r" % (st or (0, 0, 0)))
        print("%r %r %r" % (et or (0, 0, 0)))
    doc.saveas(path)


if __name__ == "__main__":
    if sys.argv[1] == "nurbs":
        nurbs(sys.argv[2])
    elif sys.argv[1] == "fitted":
        fitted(sys.argv[2])
    else:
        fit()
