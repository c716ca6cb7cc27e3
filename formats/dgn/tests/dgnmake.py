"""Writes DGN V7 designs element by element from their stored layouts.

Usage: dgnmake.py <folder>. Writes made2d.dgn and made3d.dgn, and beside each NAME.txt: what
GDAL reads back, in the lines of gdal_designs.py, for the tests to hold beside our records.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gdal_designs import dump  # noqa: E402


def word(v):
    return struct.pack("<H", v & 0xFFFF)


def long_(v):
    v &= 0xFFFFFFFF
    return word(v >> 16) + word(v)


def biased(v):
    return long_((v & 0xFFFFFFFF) ^ 0x80000000)


def vax(d):
    """IEEE to VAX D by the stored bit layout (exponent rebias of 894 on the 11-bit field)."""
    bits = struct.unpack("<Q", struct.pack("<d", d))[0]
    s, e, f = bits >> 63, (bits >> 52) & 0x7FF, bits & ((1 << 52) - 1)
    if e == 0 and f == 0:
        return word(s << 15) + word(0) * 3
    w0 = (s << 15) | (((e + 130) & 0xFF) << 7) | (f >> 45)
    rest = (f & ((1 << 45) - 1)) << 3
    return word(w0) + word(rest >> 32) + word(rest >> 16) + word(rest)


def element(etype, level, body, rng=(0, 0, 0, 0, 0, 0), colour=0, weight=0, style=0, props=0, linkages=b"",
            complex_=False):
    if len(body) % 2:
        body += b"\0"
    index = (36 + len(body) - 32) // 2
    if linkages:
        props |= 0x800
    data = body + linkages
    wtf = (36 + len(data)) // 2 - 2
    head = word(level | (0x80 if complex_ else 0) | (etype << 8)) + word(wtf)
    head += b"".join(biased(v) for v in rng)
    head += word(0) + word(index) + word(props) + word(style | weight << 3 | colour << 8)
    return head + data


def design_header(sub=10, uor=1000):
    body = bytearray(1536 - 36)
    for k in range(9):
        v = 46 + 118 * k - 36
        body[v + 2:v + 10] = b"\xff" * 8  # every level shown
        body[v + 22 - 0:v + 34] = long_(100000) * 3
    body[1112 - 36:1116 - 36] = long_(sub)
    body[1116 - 36:1120 - 36] = long_(uor)
    body[1120 - 36:1124 - 36] = b"mm  "
    return element(9, 8, bytes(body))


def unturned_header(sub, uor):
    """The design file header with every view on and unturned (a 2 x 2 identity)."""
    head = bytearray(design_header(sub, uor))
    for k in range(9):
        v = 46 + 118 * k
        head[v:v + 2] = word(0x80)
        for i in (0, 3):
            head[v + 34 + 8 * i:v + 42 + 8 * i] = vax(1.0)
    return bytes(head)


def digitizer_setup():
    """The element after the header at its one stored size: format recognition looks for the
    next element at the fixed offset that size gives (1892)."""
    return element(8, 0, b"\0" * (356 - 36))


def level_symbology():
    """Override flags with the high byte 0x80 and one level's entry."""
    e = bytearray(element(10, 0, b"\0" * 120))
    e[24:26] = word(0x8006)
    e[28 + 2 * 2:28 + 2 * 2 + 2] = word(9 << 8 | 3 << 3 | 1)  # level 3: colour 9, weight 3, style 1
    return bytes(e)


def colour_table():
    """A colour table element whose colour c is (c, 255 - c, 7)."""
    ct = bytearray(2 + 768)
    for c in range(256):
        ct[2 + 3 * c:5 + 3 * c] = bytes((c, 255 - c, 7))
    return element(5, 1, bytes(ct) + b"\0" * 66)


def linkage_fill(colour):
    return word(0x1007) + word(65) + word(0) + word(0) + word(colour) + word(0) * 3


def linkage_assoc(i):
    return word(0x1003) + word(32047) + word(i) + word(0)


def made2d():
    els = [unturned_header(10, 1000), digitizer_setup(), level_symbology()]
    els.append(colour_table())
    # A line with a fill and an association id, a shape, an ellipse, an arc.
    els.append(element(3, 4, long_(1000) + long_(2000) + long_(-3000) + long_(4000), colour=9, weight=3, style=2,
                       linkages=linkage_fill(12) + linkage_assoc(321)))
    pts = [(0, 0), (5000, 0), (5000, 5000), (0, 0)]
    els.append(element(6, 6, word(len(pts)) + b"".join(long_(x) + long_(y) for x, y in pts), colour=3))
    els.append(element(15, 7, vax(3000.0) + vax(-1500.0) + long_(30 * 360000) + vax(10000.0) + vax(-2000.0),
                       colour=5))
    els.append(element(16, 8, long_(45 * 360000) + long_(0x80000000 | 90 * 360000) + vax(2000.0) + vax(2000.0) +
                       long_(0) + vax(-500.0) + vax(700.0), colour=6))
    # Arcs of a whole turn (stored 0 and 360 degrees) and a turned one of -90 degrees.
    els.append(element(16, 8, long_(10 * 360000) + long_(0) + vax(1200.0) + vax(800.0) + long_(20 * 360000) +
                       vax(4000.0) + vax(-300.0), colour=6))
    els.append(element(16, 8, long_(0) + long_(360 * 360000) + vax(900.0) + vax(900.0) + long_(0) + vax(-4000.0) +
                       vax(3000.0), colour=6))
    els.append(element(16, 8, long_(200 * 360000) + long_(0x80000000 | 90 * 360000) + vax(1500.0) + vax(600.0) +
                       long_(-35 * 360000) + vax(2500.0) + vax(2500.0), colour=6))
    # A curve and a point string.
    curve = [(0, 0), (1000, 1000), (2000, 0), (3000, 1000), (4000, 0), (5000, 1000)]
    els.append(element(11, 12, word(len(curve)) + b"".join(long_(x) + long_(y) for x, y in curve), colour=7))
    ps = [(100, 100), (200, 300), (-400, 500)]
    els.append(element(22, 13, word(len(ps)) + b"".join(long_(x) + long_(y) for x, y in ps), colour=8))
    # A cell of one line, a text node of one text.
    line = element(3, 2, long_(0) + long_(0) + long_(100) + long_(100), complex_=True)
    one = 2147483647
    cell = (word(len(line) // 2) + long_(0x1234) + word(0) + word(2) + word(0) * 3 + long_(0) * 2 + long_(100) * 2 +
            long_(one) + long_(0) + long_(0) + long_(one) + long_(50) + long_(60))
    els.append(element(2, 0, cell, colour=1))
    els.append(line)
    txt = b"\x03\x00" + long_(1000) + long_(2000) + long_(0) + long_(800) + long_(900) + bytes((5, 0)) + b"Node"
    text = element(17, 11, txt, complex_=True)
    node = (word(len(text) // 2) + word(1) + word(17) + bytes((20, 4, 3, 0)) + long_(0) + long_(1000) + long_(2000) +
            long_(0) + long_(800) + long_(900))
    els.append(element(7, 11, node, colour=2))
    els.append(text)
    return b"".join(els) + b"\xff\xff"


def render2d():
    """Lines, a zigzag, a filled shape, turned ellipses and arcs, a curve, a filled complex shape
    and cells three deep, and no texts: for pictures beside GDAL's rasterizing (on GDAL's 2D
    seed, whose views the host shows)."""
    els = [seed_elements("seed_2d.dgn")]
    els.append(colour_table())

    def pts(p):
        return b"".join(long_(x) + long_(y) for x, y in p)

    def rng(p):
        xs, ys = [x for x, _ in p], [y for _, y in p]
        return (min(xs), min(ys), 0, max(xs), max(ys), 0)

    def conic_rng(x, y, r):
        return (int(x - r), int(y - r), 0, int(x + r), int(y + r), 0)

    # Sloped: a level line along the picture's edge is not burnt by GDAL.
    els.append(element(3, 1, pts([(0, 2000), (100000, 4000)]), rng=(0, 2000, 0, 100000, 4000, 0)))
    zig = [(i * 5000, 90000 if i % 2 else 70000) for i in range(21)]
    els.append(element(4, 1, word(len(zig)) + pts(zig), rng=rng(zig)))
    square = [(5000, 5000), (30000, 5000), (30000, 30000), (5000, 30000), (5000, 5000)]
    els.append(element(6, 2, word(len(square)) + pts(square), rng=rng(square), linkages=linkage_fill(3)))
    els.append(element(15, 3, vax(12000.0) + vax(6000.0) + long_(30 * 360000) + vax(60000.0) + vax(20000.0),
                       rng=conic_rng(60000, 20000, 12000)))
    els.append(element(16, 3, long_(200 * 360000) + long_(0x80000000 | 90 * 360000) + vax(8000.0) + vax(5000.0) +
                       long_(-35 * 360000) + vax(85000.0) + vax(20000.0), rng=conic_rng(85000, 20000, 8000)))
    els.append(element(16, 3, long_(0) + long_(0) + vax(6000.0) + vax(6000.0) + long_(0) + vax(20000.0) +
                       vax(50000.0), rng=conic_rng(20000, 50000, 6000)))
    wave = [(40000 + i * 4000, 45000 + (i % 2) * 8000) for i in range(12)]
    els.append(element(11, 4, word(len(wave)) + pts(wave), rng=rng(wave)))
    # A filled complex shape of four line strings.
    sides = [[(70000, 40000), (95000, 40000)], [(95000, 40000), (95000, 60000)], [(95000, 60000), (70000, 60000)],
             [(70000, 60000), (70000, 40000)]]
    members = [element(4, 5, word(2) + pts(s), rng=rng(s), complex_=True) for s in sides]
    words = sum(len(m) // 2 for m in members)
    head = element(14, 5, word(0) + word(len(members)) + word(0) * 2, rng=(70000, 40000, 0, 95000, 60000, 0),
                   linkages=linkage_fill(9))
    head = head[:36] + word(len(head) // 2 + words - 19) + head[38:]
    els.append(head)
    els.extend(members)

    # Cells three deep around two lines.
    def cell(body_words, inner, x0, y0):
        one = 2147483647
        body = (word(0) + long_(0x1234) + word(0) + word(2) + word(0) * 3 + long_(0) * 2 + long_(100) * 2 +
                long_(one) + long_(0) + long_(0) + long_(one) + long_(x0) + long_(y0))
        e = element(2, 6, body, rng=(x0, y0, 0, x0 + 20000, y0 + 20000, 0), complex_=inner)
        return e[:36] + word(len(e) // 2 + body_words - 19) + e[38:]
    lines = [element(3, 6, pts(l), rng=rng(l), complex_=True)
             for l in ([(5000, 40000), (25000, 60000)], [(5000, 60000), (25000, 40000)])]
    lw = sum(len(x) // 2 for x in lines)
    c3 = cell(lw, True, 5000, 40000)
    c2 = cell(lw + len(c3) // 2, True, 5000, 40000)
    c1 = cell(lw + len(c3) // 2 + len(c2) // 2, False, 5000, 40000)
    els.extend([c1, c2, c3] + lines)
    return b"".join(els) + b"\xff\xff"


def seed_elements(name):
    """The control elements of one of GDAL's seed designs (its readers take 3D from them)."""
    folder = os.environ.get("GDAL_DATA") or "/usr/share/gdal"
    with open(os.path.join(folder, name), "rb") as f:
        data = f.read()
    out, o = b"", 0
    while o + 4 <= len(data):
        w0, wtf = struct.unpack_from("<HH", data, o)
        if w0 == 0xFFFF:
            break
        out += data[o:o + 2 * wtf + 4]
        o += 2 * wtf + 4
    return out


def made3d():
    els = [seed_elements("seed_3d.dgn")]
    els.append(element(3, 4, b"".join(long_(v) for v in (1000, 2000, 300, -3000, 4000, 700)), colour=9))
    one = 2147483647
    identity = long_(one) + long_(0) * 3
    els.append(element(15, 7, vax(3000.0) + vax(1500.0) + identity + vax(10000.0) + vax(-2000.0) + vax(500.0),
                       colour=5))
    els.append(element(16, 8, long_(45 * 360000) + long_(90 * 360000) + vax(2000.0) + vax(2000.0) + identity +
                       vax(-500.0) + vax(700.0) + vax(900.0), colour=6))
    # Turned about z by a quaternion: an ellipse, an arc of -90 degrees and one of a whole turn.
    for turn, etype, start, sweep in ((30, 15, 0, 0), (-50, 16, 20 * 360000, 0x80000000 | 90 * 360000),
                                      (75, 16, 0, 0)):
        half = math.radians(turn) / 2
        quat = long_(int(math.cos(half) * one)) + long_(0) * 2 + long_(int(math.sin(half) * one))
        axes = vax(2500.0) + vax(1000.0)
        centre = vax(-2000.0) + vax(1000.0) + vax(300.0)
        if etype == 15:
            els.append(element(15, 7, axes + quat + centre, colour=5))
        else:
            els.append(element(16, 8, long_(start) + long_(sweep) + axes + quat + centre, colour=6))
    txt = (b"\x03\x00" + long_(1000) + long_(2000) + identity + long_(800) + long_(900) + long_(100) +
           bytes((3, 0)) + b"abc")
    els.append(element(17, 11, txt, colour=2))
    return b"".join(els) + b"\xff\xff"


def native(v):
    return struct.pack("<i", v)


def shared(three_d):
    """Shared cells: an instance before any definition, a definition of two lines on levels 5
    and 6 about its origin (100, 100), instances of it by other letter cases at identity, a
    quarter turn, a turn of 0.00005 radians, twice the size and with the colour flag, a second
    definition of the name and an instance of that; then, on level 40, the lines each instance
    member should be, in order."""
    els = [seed_elements("seed_3d.dgn" if three_d else "seed_2d.dgn")]

    def pts(p):
        return b"".join(long_(v) for q in p for v in (q + (0,) if three_d else q))

    def rng(p):
        xs, ys = [q[0] for q in p], [q[1] for q in p]
        return (min(xs), min(ys), 0, max(xs), max(ys), 0)

    def line(level, p, complex_=False, colour=0):
        return element(3, level, pts(p), rng=rng(p), complex_=complex_, colour=colour)

    def definition(name, members, origin=(100, 100)):
        words = sum(len(m) // 2 for m in members)
        one = 2147483647
        body = bytearray(164 - 36)
        body[0:2] = word(0)
        for i in range(9):
            body[76 - 36 + 4 * i:80 - 36 + 4 * i] = long_(one if i in (0, 4, 8) else 0)
        body[112 - 36:124 - 36] = long_(origin[0]) + long_(origin[1]) + long_(0)
        head = element(34, 5, bytes(body) + name.encode() + b"\0", rng=(0, 0, 0, 2000, 2000, 0))
        head = head[:36] + word(len(head) // 2 + words - 19) + head[38:]
        return [head] + members

    def instance(name, at, m, level=7, flags=0, colour=0):
        body = bytearray(164 - 36)
        body[0:2] = word(flags)
        if three_d:
            full = (m[0], m[1], 0.0, m[2], m[3], 0.0, 0.0, 0.0, 1.0)
            for i, v in enumerate(full):
                body[76 - 36 + 8 * i:84 - 36 + 8 * i] = vax(v)
            body[148 - 36:160 - 36] = native(at[0]) + native(at[1]) + native(0)
        else:
            for i, v in enumerate(m):
                body[76 - 36 + 8 * i:84 - 36 + 8 * i] = vax(v)
            body[148 - 36:156 - 36] = native(at[0]) + native(at[1])
        return element(35, level, bytes(body) + name.encode() + b"\0", colour=colour,
                       rng=(at[0] - 3000, at[1] - 3000, 0, at[0] + 3000, at[1] + 3000, 0))

    tiny = 0.00005
    ident = (1.0, 0.0, 0.0, 1.0)
    els.append(instance("Square", (5000, 5000), ident))
    els += definition("Square", [line(5, [(100, 100), (1100, 100)], True), line(6, [(100, 100), (100, 600)], True)])
    els.append(instance("square", (10000, 10000), ident))
    els.append(instance("SQUARE", (20000, 10000), (0.0, -1.0, 1.0, 0.0)))
    els.append(instance("Square", (30000, 10000), (math.cos(tiny), -math.sin(tiny), math.sin(tiny), math.cos(tiny))))
    els.append(instance("sQuare", (40000, 10000), (2.0, 0.0, 0.0, 2.0)))
    els.append(instance("Square", (50000, 10000), ident, flags=8, colour=3))
    els += definition("square", [line(5, [(100, 100), (400, 400)], True)])
    els.append(instance("Square", (60000, 10000), ident))
    want = [[(10000, 10000), (11000, 10000)], [(10000, 10000), (10000, 10500)],
            [(20000, 10000), (20000, 11000)], [(20000, 10000), (19500, 10000)],
            [(30000, 10000), (31000, 10000)], [(30000, 10000), (30000, 10500)],
            [(40000, 10000), (42000, 10000)], [(40000, 10000), (40000, 11000)],
            [(50000, 10000), (51000, 10000)], [(50000, 10000), (50000, 10500)],
            [(60000, 10000), (60300, 10300)]]
    els += [line(40, w) for w in want]
    return b"".join(els) + b"\xff\xff"


SPLINE_CURVES = [
    # (order, closed, poles, weights or None, inner knots or None)
    (4, False, [(0, 0), (10000, 20000), (30000, 20000), (40000, 0)], None, None),
    (3, True, [(50000, 0), (60000, 10000), (70000, 0), (70000, -10000), (60000, -15000), (50000, -10000)], None,
     None),
    (3, False, [(0, 30000), (10000, 40000), (20000, 30000), (30000, 40000), (40000, 30000)],
     [1.0, 0.5, 0.8, 0.5, 1.0], None),
    (3, False, [(50000, 30000), (55000, 40000), (60000, 30000), (65000, 40000), (70000, 30000), (75000, 40000)],
     None, [0.2, 0.5, 0.6]),
]


def spline_points(order, closed, poles, weights, inner):
    """The curve's points at the parameters the reader draws it at, by scipy's B-splines."""
    import numpy as np
    from scipy.interpolate import BSpline
    m, k = len(poles), order
    if inner is None:
        n = m + k
        knots = [0.0] * k + [(i - k + 1) / (n - 2 * k + 1) for i in range(k, n - k)] + [1.0] * k
    else:
        knots = [0.0] * k + list(inner) + [1.0] * k
    big_s = m * 10
    lo, hi = knots[k - 1], knots[m]
    used = [j for j in range(big_s) if lo <= j / big_s <= hi]
    ts = [(used[0] + j) / (big_s - 1) for j in range(len(used) - 1)]
    ts.append(used[0] / (big_s - 1) if closed else 0.99999999)
    c = np.array(poles, dtype=float)
    w = np.ones(m) if weights is None else np.array(weights)
    num = BSpline(np.array(knots), c * w[:, None], k - 1)
    den = BSpline(np.array(knots), w, k - 1)
    return [tuple(num(t) / den(t)) for t in ts]


def fraction(v):
    return long_(int(round(v * 2147483647)))


def splines():
    """B-spline curves (open cubic, closed, rational, given knots), a lone pole element and a
    surface of 3 x 3 poles, with a line of level 40 from (0, 0) to (40000, 20000) to map them."""
    els = [seed_elements("seed_2d.dgn")]

    def pts(p):
        return b"".join(long_(x) + long_(y) for x, y in p)

    def rng(p):
        xs, ys = [x for x, _ in p], [y for _, y in p]
        return (min(xs), min(ys), 0, max(xs), max(ys), 0)

    els.append(element(3, 40, pts([(0, 0), (40000, 20000)]), rng=(0, 0, 0, 40000, 20000, 0)))
    for order, closed, poles, weights, inner in SPLINE_CURVES:
        # The knots come before the poles, which draw an unweighted curve at once.
        members = []
        if inner:
            members.append(element(26, 3, b"".join(fraction(v) for v in inner), rng=rng(poles), complex_=True))
        members.append(element(21, 3, word(len(poles)) + pts(poles), rng=rng(poles), complex_=True))
        if weights:
            members.append(element(28, 3, b"".join(fraction(v) for v in weights), rng=rng(poles), complex_=True))
        flags = (order - 2) | (0x80 if closed else 0) | (0x40 if weights else 0)
        words = sum(len(x) // 2 for x in members)
        head = element(27, 3, long_(words) + bytes((flags, 0)) + word(len(poles)) + word(len(inner or [])),
                       rng=rng(poles))
        els += [head] + members
    lone = [(0, -20000), (10000, -20000), (10000, -30000)]
    els.append(element(21, 4, word(len(lone)) + pts(lone), rng=rng(lone)))
    grid = [[(x, y) for x in (80000, 90000, 100000)] for y in (0, 10000, 20000)]
    rows = [element(21, 5, word(3) + pts(r), rng=rng(r), complex_=True) for r in grid]
    flat = [q for r in grid for q in r]
    head = element(24, 5, long_(sum(len(r) // 2 for r in rows)) + bytes((1, 0)) + word(3) + word(0) + word(0) +
                   bytes((1, 0)) + word(3) + word(0) + word(1) + word(0), rng=rng(flat))
    els += [head] + rows
    return b"".join(els) + b"\xff\xff"


def multiline(work, profiles, breaks, caps=(0x0400, 0x0400, 0x0400), level=9, linkages=b""):
    """A multi-line element: the work line's points, (offset, symbology, flags) per profile,
    breaks as {point index: [(mask, from, length)]}, the start, end and joint flags and its
    linkages."""
    body = bytearray(108 - 36)
    body[0:8] = vax(90.0)
    body[8:16] = vax(90.0)
    body[55 - 36] = len(profiles)
    body[56 - 36] = len(work)
    for k, f in enumerate(caps):
        body[72 - 36 + 4 * k:74 - 36 + 4 * k] = word(0x0300)  # colour 3 where a cap takes it
        body[74 - 36 + 4 * k:76 - 36 + 4 * k] = word(f)
    out = bytes(body)
    for off, sym, flags in profiles:
        out += native(off) + word(sym) + word(flags)
    for j, (x, y) in enumerate(work):
        out += native(x) + native(y) + b"\0" * 6 + bytes((len(breaks.get(j, [])), 0))
    for j in range(len(work)):
        for mask, start, length in breaks.get(j, []):
            out += native(mask) + native(start) + native(length)
    xs, ys = [x for x, _ in work], [y for _, y in work]
    return element(36, level, out, rng=(min(xs) - 1000, min(ys) - 1000, 0, max(xs) + 1000, max(ys) + 1000, 0),
                   linkages=linkages)


def multilines():
    """A three-vertex multi-line of two profiles with one break across both, caps and joints; a
    two-vertex one whose break in the first profile has no end, asking for joints too."""
    els = [seed_elements("seed_2d.dgn")]
    els.append(multiline([(0, 0), (10000, 0), (10000, 10000)], [(500, 0x0700, 0x2000), (-500, 0, 0)],
                         {0: [(3, 2000, 1000)]}))
    els.append(multiline([(0, 20000), (10000, 20000)], [(500, 0, 0), (-500, 0, 0)], {0: [(1, 2000, 20000)]}))
    return b"".join(els) + b"\xff\xff"


def render3d():
    """render2d's lines, zigzag, filled shape, ellipse, arcs and filled complex shape in their 3D
    layouts (unturned, at heights), on GDAL's 3D seed, for pictures beside GDAL's rasterizing."""
    els = [seed_elements("seed_3d.dgn")]
    els.append(colour_table())

    def pts(p):
        return b"".join(long_(x) + long_(y) + long_(z) for x, y, z in p)

    def rng(p):
        xs, ys, zs = [q[0] for q in p], [q[1] for q in p], [q[2] for q in p]
        return (min(xs), min(ys), min(zs), max(xs), max(ys), max(zs))

    one = 2147483647
    identity = long_(one) + long_(0) * 3

    def conic_rng(x, y, r):
        return (int(x - r), int(y - r), 0, int(x + r), int(y + r), 0)

    els.append(element(3, 1, pts([(0, 2000, 0), (100000, 4000, 300)]), rng=(0, 2000, 0, 100000, 4000, 300)))
    zig = [(i * 5000, 90000 if i % 2 else 70000, 100 * i) for i in range(21)]
    els.append(element(4, 1, word(len(zig)) + pts(zig), rng=rng(zig)))
    square = [(5000, 5000, 0), (30000, 5000, 0), (30000, 30000, 0), (5000, 30000, 0), (5000, 5000, 0)]
    els.append(element(6, 2, word(len(square)) + pts(square), rng=rng(square), linkages=linkage_fill(3)))
    els.append(element(15, 3, vax(12000.0) + vax(6000.0) + identity + vax(60000.0) + vax(20000.0) + vax(0.0),
                       rng=conic_rng(60000, 20000, 12000)))
    els.append(element(16, 3, long_(200 * 360000) + long_(0x80000000 | 90 * 360000) + vax(8000.0) + vax(5000.0) +
                       identity + vax(85000.0) + vax(20000.0) + vax(0.0), rng=conic_rng(85000, 20000, 8000)))
    els.append(element(16, 3, long_(0) + long_(0) + vax(6000.0) + vax(6000.0) + identity + vax(20000.0) +
                       vax(50000.0) + vax(0.0), rng=conic_rng(20000, 50000, 6000)))
    sides = [[(70000, 40000, 0), (95000, 40000, 0)], [(95000, 40000, 0), (95000, 60000, 0)],
             [(95000, 60000, 0), (70000, 60000, 0)], [(70000, 60000, 0), (70000, 40000, 0)]]
    members = [element(4, 5, word(2) + pts(x), rng=rng(x), complex_=True) for x in sides]
    words = sum(len(m) // 2 for m in members)
    head = element(14, 5, word(0) + word(len(members)) + word(0) * 2, rng=(70000, 40000, 0, 95000, 60000, 0),
                   linkages=linkage_fill(9))
    head = head[:36] + word(len(head) // 2 + words - 19) + head[38:]
    els.append(head)
    els.extend(members)
    return b"".join(els) + b"\xff\xff"


def raster_header(fmt, width, height, rng):
    """An embedded raster's header: 500 units a pixel, its top left corner at the range's top."""
    body = bytearray(82 - 36)
    body[40 - 36:42 - 36] = word(fmt << 3)
    body[42 - 36] = 3
    body[44 - 36:46 - 36] = word(width)
    body[46 - 36:48 - 36] = word(height)
    body[60 - 36:68 - 36] = vax(500.0)
    body[68 - 36:80 - 36] = long_(0) + long_(rng[4]) + long_(0)
    return element(87, 1, bytes(body) + word(0), rng=rng)


def raster():
    """A bilevel raster of 32 x 4 pixels stored in the design: its header, its first line in two
    half-line components (of whole words, as components are), the other three whole."""
    els = [seed_elements("seed_2d.dgn"), raster_header(1, 32, 4, (0, 0, 0, 16000, 2000, 0))]  # format 1: bilevel

    def component(line, pixels, data):
        return element(88, 1, word(0) + bytes((0, 0)) + word(0) + word(line) + word(pixels) + bytes(data),
                       rng=(0, 0, 0, 16000, 2000, 0), complex_=True)
    els.append(component(0, 16, [0xFF, 0x00]))
    els.append(component(0, 16, [0x0F, 0xF0]))
    for line in (1, 2, 3):
        els.append(component(line, 32, [0xAA, 0x55, 0xAA, 0x55]))
    return b"".join(els) + b"\xff\xff"


def raster256():
    """A 256-colour raster of 4 x 1 pixels over a colour table whose stored entries s are
    (s, 255 - s, 7) (entry 0 the background, entry s colour s - 1) but that entry 3 repeats entry 2."""
    els = [seed_elements("seed_2d.dgn")]
    ct = bytearray(2 + 768)
    for s in range(256):
        c = 2 if s == 3 else s
        ct[2 + 3 * s:5 + 3 * s] = bytes((c, 255 - c, 7))
    els.append(element(5, 1, bytes(ct) + b"\0" * 66))
    els.append(raster_header(2, 4, 1, (0, 0, 0, 2000, 500, 0)))  # format 2: a byte a pixel through the table
    els.append(element(88, 1, word(0) + bytes((0, 0)) + word(0) + word(0) + word(4) + bytes((0, 3, 4, 255)),
                       rng=(0, 0, 0, 2000, 500, 0), complex_=True))
    return b"".join(els) + b"\xff\xff"


def dimension(kind, pts, rotation=(2147483647, 0, 0, 2147483647), w108=0, w110=0, w112=(1 << 3) | (1 << 6),
              w114=0xC0, blocks=b"", block_count=0, flags=None, accuracy=132, three_d=False, level=3, colour=4,
              angle_format=0):
    """A dimension element (type 33): kind, points (x, y, z, height), rotation and sizes."""
    body = bytearray(136 - 36)
    def put(off, data):
        body[off - 36:off - 36 + len(data)] = data
    put(36, vax(1.0))
    put(46, word(kind << 8))
    put(48, word(len(pts) << 8))
    put(50, word(block_count))
    put(52, word(5 << 8))
    put(56, native(100) + native(150))
    put(64, word(1 | 2 << 8))
    put(68, word(accuracy))
    put(70, word(angle_format))
    for i, v in enumerate((100, 200, 50, 40, 50, 300, 200, 0, 0)):
        put(72 + 4 * i, native(v))
    for i, v in enumerate((w108, w110, w112, w114)):
        put(108 + 2 * i, word(v))
    for i, v in enumerate(rotation):
        put(120 + 4 * i, native(v))
    for i, p in enumerate(pts):
        f = flags[i] if flags else 0
        body += native(p[0]) + native(p[1]) + native(p[2]) + native(p[3]) + word(0) + word(f)
    body += blocks
    xs, ys = [p[0] for p in pts] or [0], [p[1] for p in pts] or [0]
    rng = (min(xs) - 5000, min(ys) - 5000, 0, max(xs) + 5000, max(ys) + 5000, 0)
    return element(33, level, bytes(body), rng=rng, colour=colour)


DIMENSION_KINDS = (1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 15, 16, 17, 18, 19, 50, 51, 52, 53)


def dimensions():
    """One dimension of every kind, some with tolerance, terminator-symbol and prefix blocks,
    some with too few points or degenerate rotations."""
    els = [unturned_header(1, 1000), digitizer_setup(), level_symbology()]
    tolerance = word(0x0110) + word(0) + native(80) + native(120) + native(600) + native(1200) + b"\0" * 12
    symbols = word(0x020A) + word(0x0049) + word(0) + word(0x4166) + word(0) * 7
    prefix = word(0x0302) + word(ord("~")) + word(0)
    for i, kind in enumerate(DIMENSION_KINDS):
        x, y = 20000 * (i % 5), 20000 * (i // 5)
        pts = [(x, y, 0, 1500), (x + 6000, y + 1000, 0, 800), (x + 9000, y - 3000, 0, 0)]
        els.append(dimension(kind, pts, w108=0x80 if i % 3 == 0 else 0, blocks=tolerance if i % 3 == 0 else b"",
                             block_count=1 if i % 3 == 0 else 0))
        els.append(dimension(kind, pts[:2], w108=0x200 | 0x400 if i % 2 else 0x1, w110=(i % 4) << 5,
                             blocks=symbols + prefix, block_count=2, w112=(3 << 3) | (4 << 6) | (i % 6) << 12,
                             w114=i % 6))
        els.append(dimension(kind, pts[:1]))
        els.append(dimension(kind, pts, rotation=(0, 0, 0, 0)))
    return b"".join(els) + b"\xff\xff"


def dimension_view():
    """A line and a chained linear, an angular and a radius dimension in GDAL's 2D seed (whose
    views the host shows), in colour 4: for pictures through the host."""
    els = [seed_elements("seed_2d.dgn")]
    els.append(element(3, 1, long_(0) + long_(2000) + long_(100000) + long_(4000), rng=(0, 2000, 0, 100000, 4000, 0)))
    els.append(dimension(1, [(10000, 30000, 0, 15000), (60000, 30000, 0, 0), (90000, 30000, 0, 0)], w114=0))
    els.append(dimension(5, [(30000, 70000, 0, 0), (50000, 70000, 0, 0), (30000, 90000, 0, 0)], w114=0xC0))
    els.append(dimension(11, [(75000, 75000, 0, 0), (85000, 75000, 0, 0), (95000, 85000, 0, 0)]))
    return b"".join(els) + b"\xff\xff"


def frame(lo, hi):
    """Four lines around a sheet, in colour 4: the host's page is fitted on them."""
    corners = [lo, (hi[0], lo[1]), hi, (lo[0], hi[1]), lo]
    return [element(3, 1, long_(x1) + long_(y1) + long_(x2) + long_(y2),
                    rng=(min(x1, x2), min(y1, y2), 0, max(x1, x2), max(y1, y2), 0), colour=4)
            for (x1, y1), (x2, y2) in zip(corners, corners[1:])]


def dimension_sheet():
    """One dimension of every kind in GDAL's 2D seed (whose views the host shows), inside a frame
    of four lines that holds every mark: for comparing the host's picture with a drawing of the
    same lines, arcs and terminators."""
    els = [seed_elements("seed_2d.dgn")] + frame((-20000, -20000), (112000, 100000))
    for i, kind in enumerate(DIMENSION_KINDS):
        x, y = 20000 * (i % 5), 80000 - 20000 * (i // 5)
        pts = [(x, y, 0, 1500), (x + 6000, y + 1000, 0, 800), (x + 9000, y - 3000, 0, 0)]
        els.append(dimension(kind, pts))
    return b"".join(els) + b"\xff\xff"


def glyph_sheet():
    """A level and an upright linear dimension ending in glyph terminators ('A' of DGN font 9,
    not shipped, so drawn by the fonts' fall-back face) inside a frame small enough for the
    glyphs to take some twenty pixels of an 800-pixel picture."""
    els = [seed_elements("seed_2d.dgn")] + frame((-600, -1400), (3000, 1400))
    glyphs = word(0x020A) + word(0x0001) + word(ord("A") << 8 | GLYPH_FONT) + word(0) * 7
    els.append(dimension(1, [(0, -600, 0, 300), (2000, -600, 0, 0)], blocks=glyphs, block_count=1))
    els.append(dimension(1, [(2600, -1000, 0, 300), (2600, 1000, 0, 0)], rotation=(0, -2147483647, 2147483647, 0),
                         blocks=glyphs, block_count=1))
    return b"".join(els) + b"\xff\xff"


GLYPH_FONT = 9


def many_dimensions(n):
    """n dimensions of every kind in turn, two or three points each, for the read benchmark."""
    els = [unturned_header(1, 1000), digitizer_setup(), level_symbology()]
    for i in range(n):
        kind = DIMENSION_KINDS[i % len(DIMENSION_KINDS)]
        x, y = 20000 * (i % 300), 20000 * (i // 300)
        pts = [(x, y, 0, 1500), (x + 6000 + i % 7, y + 1000, 0, 800), (x + 9000, y - 3000 - i % 5, 0, 0)]
        els.append(dimension(kind, pts, w108=0x80 if i % 3 == 0 else 0))
    return b"".join(els) + b"\xff\xff"


def main():
    folder = sys.argv[1]
    if len(sys.argv) > 3 and sys.argv[2] == "dims":
        with open(os.path.join(folder, "dims.dgn"), "wb") as f:
            f.write(many_dimensions(int(sys.argv[3])))
        return
    for name, make in (("made2d", made2d), ("made3d", made3d), ("render2d", render2d),
                       ("shared2d", lambda: shared(False)), ("shared3d", lambda: shared(True)),
                       ("spline2d", splines), ("mline2d", multilines), ("render3d", render3d),
                       ("raster2d", raster), ("raster256", raster256), ("dims2d", dimensions), ("dimsview", dimension_view),
                       ("dimsheet", dimension_sheet), ("glyphsheet", glyph_sheet)):
        path = os.path.join(folder, name + ".dgn")
        with open(path, "wb") as f:
            f.write(make())
        dump(path, os.path.join(folder, name + ".txt"))
    try:
        with open(os.path.join(folder, "spline2d.pts"), "w") as f:
            for i, c in enumerate(SPLINE_CURVES):
                for x, y in spline_points(*c):
                    f.write("%d %.6f %.6f\n" % (i, x, y))
    except ImportError:
        pass


if __name__ == "__main__":
    main()
