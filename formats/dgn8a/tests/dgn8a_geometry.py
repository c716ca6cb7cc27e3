#!/usr/bin/python3
"""Independent geometry for the adapter's tests.

offset SEED: random gentle polylines and their mitred offsets; per case "P n d" then 2n
  coordinates, then "O n" and 2n coordinates; every other line lies near a million units. The ends are shapely's offset curve's; each inner
  joint is where the two offset segments' lines cross, by shapely's intersection of the segments
  drawn long: shapely's buffer-built offset curve puts its mitres up to about 4e-05 off that
  point, more than the comparison allows.
smooth SEED: random point strings and, per drawn span, 400 points of the span's cubic as the
  rules build it (numpy); per case "S n" then 3n coordinates, then "C k" and 3k coordinates.
"""
import sys

import numpy as np


def offset_line(s, e, d, reach=1000.0):
    """The segment s-e moved d to its left, drawn `reach` times its length both ways."""
    from shapely.geometry import LineString
    u = (e - s) / np.linalg.norm(e - s)
    left = d * np.array([-u[1], u[0]])
    span = reach * np.linalg.norm(e - s)
    return LineString([s + left - span * u, e + left + span * u])


def offsets(rng):
    from shapely.geometry import LineString
    out = []
    for k in range(40):
        n = int(rng.integers(2, 9))
        heading = rng.uniform(0, 2 * np.pi)
        # Every other line lies out near a million units, where single precision is 0.06 coarse.
        pts = [np.zeros(2) if k % 2 == 0 else rng.uniform(-1e6, 1e6, 2)]
        for _ in range(n - 1):
            heading += rng.uniform(-1.2, 1.2)
            step = rng.uniform(1.0, 3.0)
            pts.append(pts[-1] + step * np.array([np.cos(heading), np.sin(heading)]))
        pts = np.array(pts)
        d = float(rng.uniform(0.05, 0.3)) * (1 if rng.random() < 0.5 else -1)
        line = LineString(pts)
        side = "left" if d > 0 else "right"
        off = line.parallel_offset(abs(d), side, join_style=2, mitre_limit=100.0)
        coords = np.array(off.coords)
        # Shapely's direction differs by side and version: the run starting beside P0 is ours.
        seg = pts[1] - pts[0]
        start = pts[0] + d * np.array([-seg[1], seg[0]]) / np.linalg.norm(seg)
        if len(coords) and np.linalg.norm(coords[-1] - start) < np.linalg.norm(coords[0] - start):
            coords = coords[::-1]
        if len(coords) != n:
            continue
        coords = coords.copy()
        for i in range(1, n - 1):
            a = offset_line(pts[i - 1], pts[i], d)
            b = offset_line(pts[i], pts[i + 1], d)
            meet = a.intersection(b)
            if meet.geom_type != "Point":
                break
            coords[i] = (meet.x, meet.y)
        else:
            out.append("P %d %r\n%s" % (n, d, " ".join(repr(float(v)) for v in pts.ravel())))
            out.append("O %d\n%s" % (n, " ".join(repr(float(v)) for v in coords.ravel())))
    return out


def units(p, is3d):
    ch = np.diff(p, axis=0)
    if not is3d:
        ch[:, 2] = 0
    ln = np.linalg.norm(ch, axis=1)
    return ch / ln[:, None], ln


def tangent(ua, ub, uc, ud):
    e = np.abs(ud - uc)
    f = np.abs(ub - ua)
    w = e + f
    t = (ub + uc) / 2
    ok = w >= 1e-05
    t[ok] = ((e * ub + f * uc) / np.where(ok, w, 1))[ok]
    return t


def smooth(rng):
    out = []
    for _ in range(12):
        n = int(rng.integers(6, 14))
        pts = np.cumsum(rng.uniform(-400, 400, (n, 3)), axis=0)
        pts[:, 2] = 0
        u, ln = units(pts, False)
        curve = []
        for s in range(n - 5):
            i = s + 2
            t2 = tangent(u[i - 2], u[i - 1], u[i], u[i + 1])
            t3 = tangent(u[i - 1], u[i], u[i + 1], u[i + 2])
            K = ln[i]
            H = pts[i + 1] - pts[i]
            c2 = (3 * H / K - 2 * t2 - t3) / K
            c3 = (t2 + t3 - 2 * H / K) / K ** 2
            ss = np.linspace(0, K, 400)[:, None]
            curve.append(pts[i] + ss * (t2 + ss * (c2 + ss * c3)))
        curve = np.vstack(curve)
        out.append("S %d\n%s" % (n, " ".join(repr(float(v)) for v in pts.ravel())))
        out.append("C %d\n%s" % (len(curve), " ".join(repr(float(v)) for v in curve.ravel())))
    return out


def main():
    rng = np.random.default_rng(int(sys.argv[2]) if len(sys.argv) > 2 else 5)
    print("\n".join(offsets(rng) if sys.argv[1] == "offset" else smooth(rng)))


if __name__ == "__main__":
    main()
