#!/usr/bin/python3
"""The solids of the scene walk built again from their vertex and triangle rules: prints, as
JSON, the area, enclosed volume and box of the polyhedron (vertices turned by the placement and
rounded to the document's four decimals; the box moved to the placement's origin), the same of
an STL file read by numpy (its box moved to the document's POSITION), and whether every edge of
the document's meshes is shared by exactly two of its faces.

Usage: solids_peer.py KIND "PARAMS" "PLACEMENT" STL ZGL
  KIND box|cone|cylinder|sphere|torus; PARAMS its sizes and flags; PLACEMENT nine numbers."""
import json
import sys
import xml.etree.ElementTree as ET
import zlib
from math import cos, sin, tan

import numpy as np

STEP15 = 0.26179938778333334
STEP10 = 0.17453292518888888
QUARTER = 1.5707963267
DEGREE = 0.01745329251888889


def box(x, y, z, _flags=0):
    h = [x / 2, y / 2, z / 2]
    signs = [(-1, -1, 1), (-1, -1, -1), (-1, 1, -1), (-1, 1, 1), (1, -1, 1), (1, -1, -1), (1, 1, -1), (1, 1, 1)]
    v = [[s[0] * h[0], s[1] * h[1], s[2] * h[2]] for s in signs]
    t = [(3, 1, 0), (3, 7, 6), (3, 0, 4), (5, 0, 1), (5, 6, 7), (5, 1, 2), (3, 2, 1), (3, 6, 2), (3, 4, 7), (5, 4, 0),
         (5, 7, 4), (5, 2, 6)]
    return v, t


def cone(r, a, flags):
    h = r * tan(a * DEGREE)
    v = [[r * cos(j * STEP15), r * sin(j * STEP15), 0] for j in range(24)]
    t = []
    if flags & 2:
        t += [(0, k + 1, k) for k in range(1, 23)]
    if flags & 1:
        v.append([0, 0, h])
        t += [(24, k, (k + 1) % 24) for k in range(24)]
    return v, t


def cylinder(rt, rb, h, flags):
    v, t = [], []
    if flags & 1:
        for j in range(24):
            v += [[rb * cos(j * STEP15), rb * sin(j * STEP15), 0], [rt * cos(j * STEP15), rt * sin(j * STEP15), h]]
        for k in range(1, 25):
            p, q = 2 * (k - 1), 2 * (k % 24)
            t += [(p, q, q + 1), (p, q + 1, p + 1)]
        if flags & 2:
            t += [(0, j + 2, j) for j in range(2, 45, 2)]
        if flags & 4:
            t += [(1, j - 2, j) for j in range(5, 48, 2)]
        return v, t
    if flags & 2:
        v += [[rb * cos(j * STEP15), rb * sin(j * STEP15), 0] for j in range(24)]
        t += [(0, j + 1, j) for j in range(1, 23)]
    if flags & 4:
        b = len(v)
        v += [[rt * cos(j * STEP15), rt * sin(j * STEP15), h] for j in range(24)]
        t += [(b, j - 1, j) for j in range(b + 2, b + 24)]
    return v, t


def sphere(r):
    v = []
    for k in range(1, 12):
        p = QUARTER - k * STEP15
        v += [[r * cos(p) * cos(j * STEP15), r * cos(p) * sin(j * STEP15), r * sin(p)] for j in range(24)]
    v += [[0, 0, r], [0, 0, -r]]
    t = [(264, j, (j + 1) % 24) for j in range(24)]
    for band in range(10):
        u = 24 * band
        for j in range(23):
            t += [(u + j, u + 24 + j, u + 25 + j), (u + j, u + 25 + j, u + j + 1)]
        t += [(u + 23, u + 47, u + 24), (u + 23, u + 24, u)]
    t += [(265, 240 + (j + 1) % 24, 240 + j) for j in range(24)]
    return v, t


def torus(outer, inner):
    c = (outer - inner) / 2
    d = inner + c
    v = []
    for i in range(36):
        u = i * STEP10
        for k in range(36):
            w = k * STEP10
            v.append([(c * cos(w) + d) * cos(u), (c * cos(w) + d) * sin(u), c * sin(w)])
    t = []
    for i in range(36):
        n = 36 * ((i + 1) % 36)
        for l in range(1, 37):
            lp = l % 36
            t += [(n + l - 1, 36 * i + lp, 36 * i + l - 1), (n + lp, 36 * i + lp, n + l - 1)]
    return v, t


def unit(a):
    n = np.linalg.norm(a)
    return a / n if n else a


# The placement's rotation applied and rounded as the document writes its points; its origin is
# the document's position.
def placed(v, placement):
    z, x = unit(np.array(placement[3:6])), unit(np.array(placement[6:9]))
    x = unit(x - z.dot(x) * z)
    y = np.cross(z, x)
    m = np.column_stack([x, y, z])
    return np.round(np.array(v) @ m.T, 4)


def measures(tri):
    cross = np.cross(tri[:, 1] - tri[:, 0], tri[:, 2] - tri[:, 0])
    area = 0.5 * np.linalg.norm(cross, axis=1).sum()
    volume = abs(np.einsum("ij,ij->i", tri[:, 0], np.cross(tri[:, 1], tri[:, 2])).sum()) / 6
    p = tri.reshape(-1, 3)
    return {"area": round(float(area), 4), "volume": round(float(volume), 4), "min": np.round(p.min(0), 4).tolist(),
            "max": np.round(p.max(0), 4).tolist()}


def stl(path):
    tri = [[float(w) for w in line.split()[1:4]] for line in open(path) if line.split()[:1] == ["vertex"]]
    return measures(np.array(tri).reshape(-1, 3, 3))


def document(path):
    return ET.fromstring(zlib.decompress(open(path, "rb").read()))


def edges_shared_twice(root):
    ok = True
    for mesh in root.iter("MESH"):
        count = {}
        for f in mesh.iter("F"):
            ids = [int(r.text) for r in f.iter("PREF")]
            for k in range(3):
                e = tuple(sorted((ids[k], ids[(k + 1) % 3])))
                count[e] = count.get(e, 0) + 1
        ok &= all(n == 2 for n in count.values())
    return bool(ok)


if __name__ == "__main__":
    kind, params, placement, stl_path, zgl = sys.argv[1:6]
    args = [float(a) for a in params.split()]
    if kind in ("cone", "cylinder", "box"):
        args[-1] = int(args[-1])
    v, t = {"box": box, "cone": cone, "cylinder": cylinder, "sphere": sphere, "torus": torus}[kind](*args)
    placement = [float(a) for a in placement.split()]
    p = placed(v, placement)
    root = document(zgl)
    position = [float(a) for a in root.find(".//POSITION").text.split(",")]
    out = {"vertices": len(v), "triangles": len(t), "closed": edges_shared_twice(root), "position": position}
    for name, m in (("rules", measures(p[np.array(t)])), ("stl", stl(stl_path))):
        out.update({name + "_" + k: value for k, value in m.items()})
    # The box of the placed solid: the rules' about the placement's origin, the STL's about the
    # document's position.
    for end in ("min", "max"):
        out["rules_" + end] = np.round(np.array(out["rules_" + end]) + placement[0:3], 4).tolist()
        out["stl_" + end] = np.round(np.array(out["stl_" + end]) + position, 4).tolist()
    print(json.dumps(out))
