#!/usr/bin/python3
"""Designs for the adapter's tests, described for the storage reader's generator, and the
edit elements each should give, placed by numpy (scipy for the quaternions).

  dgn8a_scene.py scene OUT.json EXPECT.txt XSCALE YSCALE XORIGIN YORIGIN
      a 2D model and a 3D model holding lines, line strings, shapes, ellipses, arcs, texts,
      cones, cells and a shared cell placed twice; EXPECT.txt a line per edit element, in
      order, per model: "model N", then "L|P|E|T x y x y ..." (extended work units)
  dgn8a_scene.py models OUT.json KIND   designs of several models (KIND: three, one, refs)
  dgn8a_scene.py quat W X Y Z          scipy's rotation matrix of the quaternion, row by row
  dgn8a_scene.py big OUT.json LINES TEXTS [GEOJSON]   one 2D model of LINES lines and TEXTS
      texts, and the same as GeoJSON features (OGR styles in "s") for ogr2ogr
  dgn8a_scene.py seeds FOLDER          element streams of B-spline curves and surfaces, a
      mesh, a multi-line, a smoothed curve and hatched shapes for the adapter's fuzz target
  dgn8a_scene.py dims OUT.json        one 2D model holding a dimension of every tool, and the
      file's dimension style table
  dgn8a_scene.py bigdims OUT.json COUNT   COUNT dimensions of every tool in turn, and the
      style table; drawn LISTING OUT.json: the same with each dimension replaced by the
      lines, line strings and texts drawn for it (listed by the page bench)
  dgn8a_scene.py bigraster OUT.json PBM   one 2D model holding the P4 picture as an
      embedded bilevel raster of whole rows
  dgn8a_scene.py rsc FOLDER            line-style resource files (name map, stroke patterns, a
      compound, a point component and symbol) for the resource fuzz target
"""
import json
import math
import os
import struct
import sys


UNSET = -(1 << 63)


def dbl(*v):
    return struct.pack("<%dd" % len(v), *v)


def signed(v):
    v &= (1 << 64) - 1
    return v - (1 << 64) if v >> 63 else v


def rng(colour=1, weight=0, style=0, flag=0):
    """A range block with the element's symbology (blue by default: colour 0 is white) and its
    range left to the reader."""
    q1 = (flag & 0xFF) | ((style & 0xFFFFFFFF) << 32)
    q2 = (weight & 0xFFFFFFFF) | ((colour & 0xFFFFFFFF) << 32)
    return [0, signed(q1), signed(q2), UNSET, UNSET, UNSET, UNSET, UNSET, UNSET]


def el(t, data, links=b"", level=0, **sym):
    return {"type": t, "subKind": level, "range": rng(**sym), "data": data.hex(), "links": links.hex()}


def line(a, b, **k):
    return el(3, dbl(*a, *b), **k)


def string(t, pts, **k):
    return el(t, struct.pack("<II", len(pts), 0) + b"".join(dbl(*p) for p in pts), **k)


def text2d(s, origin, font=0, rot=0.0, sizes=(10.0, 10.0, 0.0, 8.0), links=b"", **k):
    d = bytearray(66)
    struct.pack_into("<hHhh", d, 0, 0, font, 0, len(s))
    struct.pack_into("<5d", d, 8, *sizes, rot)
    struct.pack_into("<2d", d, 48, *origin)
    return el(17, bytes(d) + s.encode() + b"\0", links=links, **k)


def text3d(s, origin, quat=(1, 0, 0, 0), font=0, sizes=(10.0, 10.0, 0.0, 8.0), **k):
    d = bytearray(98)
    struct.pack_into("<hHhh", d, 0, 0, font, 0, len(s))
    struct.pack_into("<4d", d, 8, *sizes)
    struct.pack_into("<4d", d, 40, *quat)
    struct.pack_into("<3d", d, 72, *origin)
    return el(17, bytes(d) + s.encode() + b"\0", **k)


def named(t, count, name, origin, matrix=(1, 0, 0, 0, 1, 0, 0, 0, 1)):
    d = bytearray(164)
    struct.pack_into("<I", d, 0, count)
    struct.pack_into("<9d", d, 56, *matrix)
    struct.pack_into("<3d", d, 128, *origin)
    struct.pack_into("<I", d, 160, len(name))
    return el(t, bytes(d) + name.encode() + b"\0")


def cone(q, c1, r1, c2, r2, **k):
    d = bytearray(104)
    struct.pack_into("<4d", d, 8, *q)
    struct.pack_into("<3d", d, 40, *c1)
    struct.pack_into("<d", d, 64, r1)
    struct.pack_into("<3d", d, 72, *c2)
    struct.pack_into("<d", d, 96, r2)
    return el(23, bytes(d), **k)


def qrot(q):
    """The transpose of scipy's rotation of the unit quaternion (w, x, y, z)."""
    from scipy.spatial.transform import Rotation
    import numpy as np
    w, x, y, z = q
    return np.asarray(Rotation.from_quat([x, y, z, w]).as_matrix()).T


def affine(linear=None, shift=(0, 0, 0)):
    import numpy as np
    m = np.eye(4)
    if linear is not None:
        m[:3, :3] = linear
    m[:3, 3] = shift
    return m


class Expect:
    def __init__(self, xs, ys, xo, yo):
        self.map = (xs, ys, xo, yo)
        self.lines = []

    def put(self, kind, pts, stack):
        import numpy as np
        xs, ys, xo, yo = self.map
        out = []
        for p in pts:
            p = list(p) + [0.0] * (3 - len(p))
            q = stack @ np.array(p + [1.0])
            out += [math.trunc((q[0] * xs + xo) * 4096), math.trunc((q[1] * ys + yo) * -4096)]
        self.lines.append(kind + " " + " ".join(str(v) for v in out))

    def pointlist(self, pts, stack):
        if len(pts) == 2:
            self.put("L", pts, stack)
        elif len(pts) > 2:
            self.put("P", pts, stack)

    def arc(self, start, sweep, a, b, q, c, stack):
        import numpy as np
        place = affine(qrot(q), c) @ np.diag([a, b, 1, 1])
        pts = [(math.cos(start + i * sweep / 32), math.sin(start + i * sweep / 32), 0) for i in range(33)]
        self.put("P", pts, stack @ place)
        return place, pts


def silhouette(radius, q, c, stack):
    import numpy as np
    place = affine(qrot(q), c) @ np.diag([radius, radius, 1, 1])
    unit = [np.array([math.cos(i * 2 * math.pi / 32), math.sin(i * 2 * math.pi / 32), 0, 1]) for i in range(33)]
    best, pick = -1, 0
    for i in range(16):
        a, b = stack @ place @ unit[i], stack @ place @ unit[i + 16]
        d = (a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2
        if d > best:
            best, pick = d, i
    return (place @ unit[pick])[:3], (place @ unit[pick + 16])[:3]


def scene(out, expect, xs, ys, xo, yo):
    import numpy as np
    e = Expect(xs, ys, xo, yo)
    eye = np.eye(4)
    plan, solid = [], []
    e.lines.append("model 0")
    plan.append(line((0, 0), (1000, 500), colour=3, weight=2))
    e.put("L", [(0, 0), (1000, 500)], eye)
    two = [(10, 10), (400, -300)]
    plan.append(string(4, two))
    e.put("P", two, eye)
    four = [(0, 0), (300, 0), (300, 300), (0, 300)]
    plan.append(string(6, four))
    e.put("P", four, eye)
    plan.append(el(15, dbl(300, 200, 0.5, 2000, 1000)))
    e.put("E", [(2000, 1000), (2300, 1200)], eye)
    plan.append(el(16, dbl(0.3, -1.2, 250, 150, 0.2, 2500, 300)))
    e.put("E", [(2500, 300), (2750, 150)], eye)
    plan.append(text2d("Plan", (100, 900)))
    e.put("T", [(100, 900)], eye)
    # A cell header draws nothing; the shared cell is drawn where it is placed.
    plan.append(el(2, struct.pack("<II", 0, 0) + dbl(0, 0, 1, 1, 1, 0, 0, 1, 0, 0)))
    plan.append(named(34, 2, "Bolt", (10, 20, 0)))
    comp = [(10, 20), (60, 20), (60, 70)]
    plan.append(line(comp[0], comp[1]))
    plan.append(string(4, comp))
    for origin, deg, scale in (((5000, 5000, 0), 30, 2.0), ((6000, 1000, 0), -45, 0.5)):
        c, s = math.cos(math.radians(deg)) * scale, math.sin(math.radians(deg)) * scale
        m = (c, -s, 0, s, c, 0, 0, 0, 1)
        plan.append(named(35, 0, "Bolt", origin, m))
        lin = np.array(m).reshape(3, 3)
        t = affine(None, np.array(origin) - np.array((10, 20, 0))) @ affine(lin)
        e.put("L", comp[:2], t)
        e.put("P", comp, t)
    plan.append(named(35, 0, "Nut", (0, 0, 0)))
    e.lines.append("model 1")
    # The 3D model's first view turns it (the 2D model's views are all zero: the identity).
    cz, sz, cx, sx = math.cos(0.35), math.sin(0.35), math.cos(0.6), math.sin(0.6)
    view = np.array([[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]) @ np.array([[1, 0, 0], [0, cx, -sx], [0, sx, cx]])
    eye = affine(view)
    solid.append(line((0, 0, 0), (100, 200, 300)))
    e.put("L", [(0, 0, 0), (100, 200, 300)], eye)
    solid.append(string(4, [(0, 0, 0), (50, 50, 50)]))
    e.put("L", [(0, 0, 0), (50, 50, 50)], eye)
    pts3 = [(0, 0, 0), (100, 0, 10), (100, 100, 20), (0, 100, 30)]
    solid.append(string(6, pts3))
    e.put("P", pts3, eye)
    q = (math.cos(0.3), math.sin(0.3) / math.sqrt(3), math.sin(0.3) / math.sqrt(3), math.sin(0.3) / math.sqrt(3))
    solid.append(el(16, dbl(0.25, 2.0, 400, 100, *q, 1000, 800, 50)))
    e.arc(0.25, 2.0, 400, 100, q, (1000, 800, 50), eye)
    solid.append(el(15, dbl(300, 150, *q, 2000, -500, 0)))
    e.arc(0, 6.2831853068, 300, 150, q, (2000, -500, 0), eye)
    c1, c2 = (3000, 0, 0), (3000, 0, 900)
    q2 = (math.cos(0.6), math.sin(0.6), 0, 0)
    solid.append(cone(q2, c1, 200, c2, 80))
    e.arc(0, 6.2831853068, 200, 200, q2, c1, eye)
    e.arc(0, 6.2831853068, 80, 80, q2, c2, eye)
    a, b = silhouette(200, q2, c1, eye), silhouette(80, q2, c2, eye)
    e.put("L", [a[0], b[0]], eye)
    e.put("L", [a[1], b[1]], eye)
    solid.append(text3d("Solid", (50, 60, 70), q))
    e.put("T", [(50, 60, 70)], eye)
    record = bytearray(272)
    struct.pack_into("<9d", record, 8, *view.flatten())
    struct.pack_into("<hhI", record, 232, 0, 0, 1)
    desc = {"index": {"models": [{"type": 0, "is3D": 0, "id": 0, "name": "Plan"},
                                 {"type": 0, "is3D": 1, "id": 1, "name": "Solid"}]},
            "nm": [{"elements": [{"type": 98, "data": bytes(record).hex()}]}],
            "models": {"0": {"G": [{"elements": plan}]}, "1": {"G": [{"elements": solid}]}},
            "raw": {"Dgn~H": "00", "Dgn~S": "00", "Dgn~Mf": "00"}}
    with open(out, "w") as f:
        json.dump(desc, f)
    with open(expect, "w") as f:
        f.write("\n".join(e.lines) + "\n")


def model_elements(i, is3D):
    if is3D:
        return [line((0, 0, 0), (1000 + i, 600, 40), colour=3, weight=3),
                string(4, [(0, 0, 0), (500, 900, 10), (1000, 0, 0)], colour=1, weight=3)]
    return [line((0, 0), (1000 + 100 * i, 700), colour=3, weight=3),
            string(6, [(100, 100), (900, 100), (900, 600), (100, 100)], colour=1, weight=3),
            text2d("Model %d" % i, (200, 300), sizes=(60.0, 60.0, 60.0, 60.0), colour=2)]


def models(out, kind):
    """three: a 3D design model first, then two 2D models (the last active); one: one 2D model;
    refs: two 2D models, the first with a reference attachment."""
    if kind == "one":
        ms = [{"type": 0, "is3D": 0, "id": 0, "name": "Only"}]
    elif kind == "refs":
        ms = [{"type": 0, "is3D": 0, "id": 0, "name": "Sheet"}, {"type": 0, "is3D": 0, "id": 1, "name": "Detail"}]
    else:
        ms = [{"type": 0, "is3D": 1, "id": 0, "name": "Design"}, {"type": 0, "is3D": 0, "id": 1, "name": "Plan"},
              {"type": 1, "is3D": 0, "id": 2, "name": "Sheet"}]
    desc = {"index": {"models": ms}, "models": {}, "raw": {"Dgn~H": "00", "Dgn~S": "00", "Dgn~Mf": "00"}}
    # The design header names the last model active.
    desc["nm"] = [{"elements": [{"type": 9, "data": (b"\0" * 560 + bytes([ms[-1]["id"]]) + b"\0" * 39).hex()}]}]
    for m in ms:
        g = model_elements(m["id"], m["is3D"])
        entry = {"G": [{"elements": g}]}
        if kind == "refs" and m["id"] == 0:
            body = struct.pack("<II", 0, 9) + b"other.dgn" + b"\0"
            link = bytes([(len(body) + 2) // 2, 0]) + struct.pack("<H", 22226) + body
            entry["C"] = [{"elements": [{"type": 100, "data": ("00" * 336), "links": link.hex()}]}]
        desc["models"][str(m["id"])] = entry
    with open(out, "w") as f:
        json.dump(desc, f)


def big(out, lines, texts, geojson=None):
    els, feats = [], []
    for i in range(lines):
        x = float(i % 1000) * 10
        y = float(i // 1000) * 10
        els.append(line((x, y), (x + 7, y + 5), colour=i % 200))
        feats.append({"type": "Feature", "geometry": {"type": "LineString", "coordinates": [[x, y], [x + 7, y + 5]]},
                      "properties": {"s": "PEN(c:#%06x)" % (i % 200)}})
    for i in range(texts):
        at = (float(i % 100) * 100, float(i // 100) * 50)
        els.append(text2d("T%d" % i, at))
        feats.append({"type": "Feature", "geometry": {"type": "Point", "coordinates": list(at)},
                      "properties": {"s": 'LABEL(t:"T%d",s:8g)' % i}})
    if geojson:
        with open(geojson, "w") as f:
            json.dump({"type": "FeatureCollection", "features": feats}, f)
    desc = {"index": {"models": [{"type": 0, "is3D": 0, "id": 0, "name": "Big"}]},
            "models": {"0": {"G": [{"elements": els}]}}, "raw": {"Dgn~H": "00", "Dgn~S": "00", "Dgn~Mf": "00"}}
    with open(out, "w") as f:
        json.dump(desc, f)


def dim_style():
    """A dimension style record keyed 1 (arc spacing 0: written back)."""
    style = bytearray(744)
    struct.pack_into("<H", style, 0, 1)
    style[53] = 16
    struct.pack_into("<dd", style, 120, 0.001, 0.002)
    struct.pack_into("<d", style, 144, 2.0)
    return bytes(style)


def dim(tool, points, note=b""):
    """Type-33 data: the tool, sizes, an unrotated 2D orientation, (x, y, offset) points, a note."""
    d = bytearray(200)
    d[29] = tool
    d[31] = len(points)
    struct.pack_into("<d", d, 16, 1e4)
    struct.pack_into("<dd", d, 48, 8.0, 10.0)
    struct.pack_into("<d", d, 104, 2.0)
    struct.pack_into("<dd", d, 128, 4.0, 2.0)
    struct.pack_into("<dddd", d, 168, 1, 0, 0, 1)
    for x, y, off in points:
        d += dbl(x, y, 0, off) + bytes(16)
    d += bytes(20) + note[:31].ljust(32, b"\0")
    return bytes(d)


def every_dimension():
    """A dimension of each composer's tool over four points, notes, coinciding angle points and
    a one-point diameter, as element descriptions without range blocks."""
    three = [(0, 0, 30), (100, 0, 0), (250, 40, 0)]
    four = three + [(-100, 60, 0)]
    dims = [dim(t, four) for t in (1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 50, 51, 52)]
    dims += [dim(53, four, b"NOTE"), dim(53, three), dim(9, [(0, 0, 0), (0, 0, 0), (5, 5, 0)]), dim(12, [(0, 0, 0)])]
    return [{"type": 33, "data": d.hex()} for d in dims]


def write_model(out, name, els, with_style=False):
    """A design of one 2D model holding `els`, with the dimension style table when asked."""
    desc = {"index": {"models": [{"type": 0, "is3D": 0, "id": 0, "name": name}]},
            "models": {"0": {"G": [{"elements": els}]}}, "raw": {"Dgn~H": "00", "Dgn~S": "00", "Dgn~Mf": "00"}}
    if with_style:
        desc["nm"] = [{"elements": [{"type": 96, "subKind": 5, "data": struct.pack("<I", 1).hex()},
                                    {"type": 95, "subKind": 5, "data": dim_style().hex()}]}]
    with open(out, "w") as f:
        json.dump(desc, f)


def dimensions(out):
    """One 2D model of a line and every dimension, its style table in the file's own stream."""
    els = [line((0, 0), (100, 80), colour=1)]
    els += [dict(e, range=rng(colour=2)) for e in every_dimension()]
    write_model(out, "Default", els, with_style=True)


def big_dimensions(out, count):
    """One 2D model of `count` dimensions, every tool of every_dimension() in turn, each moved to
    a place of its own, and the style table."""
    kinds = every_dimension()
    els = []
    for i in range(count):
        e = dict(kinds[i % len(kinds)], range=rng(colour=i % 200))
        d = bytearray.fromhex(e["data"])
        dx, dy = float(i % 100) * 800, float(i // 100) * 400
        for k in range(d[31]):
            at = 200 + 48 * k
            x, y = struct.unpack_from("<dd", d, at)
            struct.pack_into("<dd", d, at, x + dx, y + dy)
        e["data"] = bytes(d).hex()
        els.append(e)
    write_model(out, "Dimensions", els, with_style=True)


def drawn(listing, out):
    """The model big_dimensions() describes with each dimension replaced by what was drawn for
    it, a line of `listing` each: "L x y x y", "P x y x y ...", "T height width angle x y text"
    (design units, degrees)."""
    els = []
    with open(listing) as f:
        for row in f:
            kind, *rest = row.rstrip("\n").split(" ", 6 if row[0] == "T" else -1)
            if kind == "L":
                x0, y0, x1, y1 = map(float, rest)
                els.append(line((x0, y0), (x1, y1), colour=2))
            elif kind == "P":
                v = list(map(float, rest))
                els.append(string(4, list(zip(v[0::2], v[1::2])), colour=2))
            elif kind == "T":
                h, w, a, x, y = map(float, rest[:5])
                els.append(text2d(rest[5], (x, y), rot=a, sizes=(w, h, 0.0, 0.0), colour=2))
    write_model(out, "Dimensions", els)


def big_raster(out, pbm):
    """One 2D model holding the bilevel picture of the P4 file `pbm` as an embedded raster at
    (10, 20), a unit a pixel, its rows whole."""
    with open(pbm, "rb") as f:
        data = f.read()
    magic, w, h, rest = data.split(None, 3)
    assert magic == b"P4"
    w, h = int(w), int(h)
    stride = (w + 7) // 8
    header = {"type": 87, "range": [0, 0, 0, 0, 0, 0, w, h, 0],
              "data": (struct.pack("<I", h) + bytes([1]) + bytes(5) + struct.pack("<H", w) + bytes(20) +
                       dbl(10, 20, 0) + bytes(8)).hex()}
    rows = [{"type": 88, "range": rng(), "data": (bytes(8) + struct.pack("<HH", y, w) + rest[y * stride:(y + 1) * stride]).hex()}
            for y in range(h)]
    write_model(out, "Raster", [header] + rows)


def seeds(folder):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dgn8h", "tests"))
    import dgn8_fixture

    def pts(*xyz):
        return struct.pack("<II", len(xyz) // 3, 0) + dbl(*xyz)

    def u32(*v):
        return struct.pack("<%dI" % len(v), *v)

    square = (0, 0, 0, 100, 0, 0, 100, 100, 0, 0, 100, 0)
    pattern = "1100287d" + (struct.pack("<H2x", 0x1B8F) + dbl(5, 0.5, 10, 1.2) + u32(0, 7, 3)).hex() + "0000"
    elements = [
        {"type": 27, "data": (u32(3, 4, 1) + bytes([2, 0, 0, 0])).hex()},
        {"type": 21, "data": pts(*square).hex()},
        {"type": 26, "data": dbl(0.5).hex()},
        {"type": 28, "data": dbl(1, 2, 1, 0.5).hex()},
        {"type": 24, "data": (u32(2, 2, 0) + bytes([0, 0]) + struct.pack("<H", 0) + u32(2, 0) + bytes([0, 0]) +
                              struct.pack("<H", 0) + bytes(12)).hex()},
        {"type": 21, "data": pts(0, 0, 0, 100, 0, 0).hex()},
        {"type": 21, "data": pts(0, 100, 0, 100, 100, 0).hex()},
        {"type": 105, "data": u32(2, 0).hex()},
        {"type": 103, "data": (u32(0, 18) + bytes(8) + dbl(0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 2, 1, 0)).hex()},
        {"type": 102, "data": (u32(0, 8) + bytes(8) + u32(1, 2, 3, 0, 4, 5, 6, 0)).hex()},
        {"type": 36, "data": (dbl(math.pi / 2, math.pi / 2) + bytes(4) + struct.pack("<H", 3) + bytes([0, 2]) +
                              bytes(128) + dbl(1, 0) + u32(0, 1, 2, 0) + dbl(-1, 0) + u32(0, 0, 3, 0) +
                              b"".join(dbl(x, y, 0) + bytes(16) for x, y in ((0, 0), (10, 0), (10, 10)))).hex()},
        {"type": 11, "data": pts(0, 0, 0, 10, 5, 0, 20, 0, 0, 30, 8, 0, 40, 0, 0, 50, 3, 0, 60, 9, 0).hex()},
        {"type": 6, "data": pts(*(square + (0, 0, 0))).hex(), "links": pattern},
        {"type": 15, "data": dbl(10, 10, 1, 0, 0, 0, 0, 0, 0).hex(), "links": pattern},
    ]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "collectors"), "wb") as out:
        for e in elements:
            for c in dgn8_fixture.element_chunks(e):
                out.write(c)

    # Embedded rasters: a bilevel one of whole rows, a 256-colour one with a row in three pieces.
    def raster(rows, fmt, length, extents):
        return {"type": 87, "range": [0, 0, 0, 0, 0, 0] + list(extents) + [0],
                "data": (u32(rows) + bytes([fmt]) + bytes(5) + struct.pack("<H", length) + bytes(20) +
                         dbl(10, 20, 0) + bytes(8)).hex()}

    def row(number, pixels, payload):
        return {"type": 88, "data": (bytes(8) + struct.pack("<HH", number, pixels) + payload).hex()}

    rasters = [raster(2, 1, 16, (16, 2)), row(0, 16, b"\xf0\x0f" + bytes(14)), row(1, 16, b"\x81\x42" + bytes(14)),
               raster(2, 20, 6, (6, 2)), row(0, 6, bytes(range(1, 7))), row(1, 1, b"\x10"), row(1, 3, b"\x20\x30\x40"),
               row(1, 2, b"\x50\x60"),
               # A bilevel row in pieces of 5 and 11 pixels, each holding only its packed bits.
               raster(1, 1, 16, (16, 1)), row(0, 5, b"\xf8"), row(0, 11, b"\xff\xe0")]
    with open(os.path.join(folder, "rasters"), "wb") as out:
        for e in rasters:
            for c in dgn8_fixture.element_chunks(e):
                out.write(c)

    # Dimensions of every composer over one style record keyed 1 (arc spacing 0: written back).
    dims = [{"type": 95, "subKind": 5, "data": dim_style().hex()}]
    dims += every_dimension()
    # Reference attachments (of a missing file, of this design itself, a hidden one) and raster
    # attachments (of a missing file, of one that is no raster).
    refs = [reference("missing.dgn"), reference(depth=-1), reference(depth=3, model="Default"),
            reference("in.dgn", display=False)]
    refs += attached("missing.tif", (0, 0, 0, 10, 10, 0.5, 3.1415926534), 0x30, [(0, 0), (1, 0), (1, 1), (0, 1)])
    refs += attached("in.dgn", (0, 0, 0, 10, 10, 0, 0), 0x00, [(0, 0), (1, 1)]) + [line((0, 0), (1, 1))]
    with open(os.path.join(folder, "references"), "wb") as out:
        for e in refs:
            for c in dgn8_fixture.element_chunks(e):
                out.write(c)
    with open(os.path.join(folder, "dimensions"), "wb") as out:
        for e in dims:
            for c in dgn8_fixture.element_chunks(e):
                out.write(c)


def rsc(folder):
    def code(t):
        return (ord(t[0]) << 24) | (ord(t[1]) << 16) | (ord(t[2]) << 8) | ord(t[3])

    def u32(*v):
        return struct.pack("<%dI" % len(v), *v)

    def container(types):
        body = bytearray(96)
        body[72:76] = b"5lFr"
        places = []
        for _, items in types:
            places.append([])
            for _, data in items:
                places[-1].append((len(body), len(data)))
                body += data
        tables = []
        for i, (_, items) in enumerate(types):
            tables.append(len(body))
            for k, (rid, _) in enumerate(items):
                body += u32(0, rid, places[i][k][0], places[i][k][1]) + bytes(16)
        directory = len(body)
        for i, (t, items) in enumerate(types):
            body += u32(0, code(t), len(items), tables[i], 0, 0)
        body[76:84] = u32(directory, len(types))
        return bytes(body)

    def names(entries):
        b = u32(0, len(entries))
        for name, tag, rid, filler in entries:
            b += b"x" * filler + u32(0, code(tag), rid) + bytes(20) + u32(len(name)) + name.encode()
        return b

    def strokes(items):
        b = bytearray(208)
        b[204:208] = u32(len(items))
        for length, dash in items:
            b += dbl(length, 0, 0) + bytes(20) + u32(1 if dash else 0)
        return bytes(b)

    point = bytearray(168)
    point[156:160] = u32(1)
    point[164:168] = u32(1)
    entry = bytearray(96)
    entry[4:8] = u32(7)
    symbol = bytearray(328)
    symbol[324:328] = u32(10)
    compound = bytes(172) + u32(2) + u32(code("lsLC"), 1) + bytes(48) + u32(code("lsLP"), 4) + bytes(48)
    files = {
        "styles": [("lsNM", [(1, names([("A", "lsLC", 1, 0), ("B", "lsLC", 2, 3), ("C", "lsLS", 3, 0), ("D", "lsLP", 4, 0)]))]),
                   ("lsLC", [(1, strokes([(1, True), (0.5, False), (0.2, True)])), (2, strokes([(3, True), (1, False)]))]),
                   ("lsLS", [(3, compound)]),
                   ("lsLP", [(4, bytes(point) + bytes(entry))]),
                   ("lsPS", [(7, bytes(symbol) + bytes(10))])],
        "plain": [("lsNM", [(1, names([("A", "lsLC", 1, 0)]))]), ("lsLC", [(1, strokes([(2, True), (1, False)]))])],
    }
    os.makedirs(folder, exist_ok=True)
    for name, types in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(container(types))


def reference(file=None, model=None, display=True, depth=-1, origin=(0, 0, 0), scale=1.0):
    """A reference attachment: display flag, origin, identity rotation, scale, depth and its names."""
    d = bytearray(336)
    d[28] = 2 if display else 0
    d[160:184] = dbl(*origin)
    d[184:256] = dbl(1, 0, 0, 0, 1, 0, 0, 0, 1)
    d[256:264] = dbl(scale)
    d[328:332] = struct.pack("<i", depth)
    links = b""
    for kind, text in ((3, file), (21, model)):
        if text is None:
            continue
        t = text.encode() + b"\0"
        if len(t) % 2:
            t += b"\0"
        body = struct.pack("<II", kind, len(t)) + t
        links += struct.pack("<BBH", (len(body) + 2) // 2, 0, 22226) + body
    return {"type": 100, "data": bytes(d).hex(), "links": links.hex()}


def references(folder):
    """other.dgn: one line; main.dgn: a line, an attachment of other.dgn moved by (50, 0),
    a hidden one, and one of its own model without a name at depth -1 (itself); fit.dgn, mid,
    shallow, deep and models.dgn as said below."""
    def design(name, els, control=()):
        desc = {"index": {"models": [{"type": 0, "is3D": 0, "id": 0, "name": "Default"}]},
                "models": {"0": {"G": [{"elements": els}], "C": [{"elements": list(control)}]}},
                "raw": {"Dgn~H": "00", "Dgn~S": "00", "Dgn~Mf": "00"}}
        with open(os.path.join(folder, name + ".json"), "w") as f:
            json.dump(desc, f)
    design("other.dgn", [line((0, 0), (20, 10), colour=2)])
    design("main.dgn", [line((0, 0), (100, 40), colour=1)],
           [reference("other.dgn", origin=(50, 0, 0)), reference("other.dgn", display=False), reference(depth=-1)])
    # fit.dgn attaches other.dgn at twice its size beyond its own extents: the page is refitted.
    design("fit.dgn", [line((0, 0), (100, 40), colour=1)], [reference("other.dgn", origin=(150, 60, 0), scale=2.0)])
    design("limit.dgn", [line((0, 0), (100, 40), colour=1)], [reference("other.dgn", depth=0), reference("limit.dgn", depth=0)])
    # mid.dgn attaches other.dgn: through an attachment of depth 0 its reader's limit is 0.
    design("mid.dgn", [line((0, 0), (30, 30), colour=3)], [reference("other.dgn")])
    design("shallow.dgn", [line((0, 0), (100, 40), colour=1)], [reference("mid.dgn", depth=0)])
    design("deep.dgn", [line((0, 0), (100, 40), colour=1)], [reference("mid.dgn", depth=-1)])
    # Model 0 attaches model 1 of the same file by name, with no file name.
    desc = {"index": {"models": [{"type": 0, "is3D": 0, "id": 0, "name": "Default"},
                                 {"type": 0, "is3D": 0, "id": 1, "name": "Second"}]},
            "models": {"0": {"G": [{"elements": [line((0, 0), (100, 40), colour=1)]}],
                             "C": [{"elements": [reference(model="Second", origin=(0, 50, 0))]}]},
                       "1": {"G": [{"elements": [line((5, 5), (25, 15), colour=4)]}], "C": [{"elements": []}]}},
            "raw": {"Dgn~H": "00", "Dgn~S": "00", "Dgn~Mf": "00"}}
    with open(os.path.join(folder, "models.dgn.json"), "w") as f:
        json.dump(desc, f)


def attached(name, placement, flags=0x30, clip=None):
    """A raster attachment naming `name`, then its placement, flags and clip components."""
    t = name.encode() + b"\0"
    if len(t) % 2:
        t += b"\0"
    body = struct.pack("<II", 3, len(t)) + t
    links = struct.pack("<BBH", (len(body) + 2) // 2, 0, 22226) + body
    els = [{"type": 90, "data": bytes(8).hex(), "links": links.hex()}]
    if placement:
        els.append({"type": 91, "data": (struct.pack("<h6x", 7) + dbl(*placement) + bytes(16)).hex()})
    els.append({"type": 91, "data": (struct.pack("<h6x", 8) + bytes([0, 0, flags]) + bytes(53)).hex()})
    if clip:
        els.append({"type": 91, "data": (struct.pack("<h6xHHI", 4, 0, len(clip), 0) +
                                         b"".join(dbl(u, v) for u, v in clip)).hex()})
    return els


def rasters(folder):
    """main.dgn: pic.tif placed turned by 0.5 with a flipped skew and a five-point clip, the same
    unclipped (clip flag 0) and without rotation, with a two-point clip, without a placement,
    missing.tif, and bad.tif (not a raster)."""
    place = (10, 20, 0, 40, 30, 0.5, 3.1415926534)
    clip = [(0, 0), (16, 0), (16, 12), (8, 6), (0, 12)]
    els = [line((0, 0), (100, 80), colour=1)]
    els += attached("pic.tif", place, 0x30, clip)
    els += attached("pic.tif", place, 0x10, clip)
    els += attached("pic.tif", (50, 10, 0, 20, 15, 0.3, 0), 0x00)
    els += attached("pic.tif", (30, 40, 0, 20, 15, 0, 0), 0x30, [(0, 0), (16, 12)])
    els += attached("pic.tif", None, 0x30, clip)
    els += attached("missing.tif", place)
    els += attached("bad.tif", place)
    els += [line((0, 0), (1, 1), colour=1)]
    desc = {"index": {"models": [{"type": 0, "is3D": 0, "id": 0, "name": "Default"}]},
            "models": {"0": {"G": [{"elements": els}]}}, "raw": {"Dgn~H": "00", "Dgn~S": "00", "Dgn~Mf": "00"}}
    with open(os.path.join(folder, "main.dgn.json"), "w") as f:
        json.dump(desc, f)


def main(argv):
    if len(argv) == 3 and argv[1] == "rasters":
        rasters(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "refs":
        references(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "bigdims":
        big_dimensions(argv[2], int(argv[3]))
        return 0
    if len(argv) == 4 and argv[1] == "drawn":
        drawn(argv[2], argv[3])
        return 0
    if len(argv) == 4 and argv[1] == "bigraster":
        big_raster(argv[2], argv[3])
        return 0
    if len(argv) == 3 and argv[1] == "dims":
        dimensions(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "rsc":
        rsc(argv[2])
        return 0
    if len(argv) == 3 and argv[1] == "seeds":
        seeds(argv[2])
        return 0
    if len(argv) == 8 and argv[1] == "scene":
        scene(argv[2], argv[3], *map(float, argv[4:8]))
        return 0
    if len(argv) == 4 and argv[1] == "models":
        models(argv[2], argv[3])
        return 0
    if len(argv) == 6 and argv[1] == "quat":
        for row in qrot(tuple(map(float, argv[2:6]))):
            print(" ".join("%.17g" % v for v in row))
        return 0
    if len(argv) in (5, 6) and argv[1] == "big":
        big(argv[2], int(argv[3]), int(argv[4]), argv[5] if len(argv) == 6 else None)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
