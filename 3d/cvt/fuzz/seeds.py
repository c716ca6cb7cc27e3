#!/usr/bin/env python3
"""Writes the seeds of fuzz_cvt_slots into corpus/slots/: byte scripts in the form of
cvt_fuzz.h (a slot number, then what its driver reads). Run again after changing a driver's
reading; new slots add a seed here. Other files of corpus/slots are inputs the fuzzer found,
kept as they are (body_far_corners: a body whose corners overflowed the welder's cells)."""
import os
import struct
import sys

def real(x):
    if x != x:
        return b"\x00"
    if x == 0.0:
        return b"\x02"
    if x == 1.0:
        return b"\x03"
    return b"\x0c" + struct.pack("<d", x)

def reals(*xs):
    return b"".join(real(x) for x in xs)

def count(n):
    return bytes([n])

NO_ROWS = b"\x01"
FRAME = reals(1, 2, 3, 0, 0, 1, 1, 0, 0)
TURNED = reals(1, 2, 3, 0.6, 0, 0.8, 0, 1, 0)

def rows(m):
    return b"\x00" + reals(*[v for r in m for v in r])

def seeds():
    out = {}
    # Solids and arcs under a turned placement.
    s = b"\x01" + NO_ROWS + b"\x09\x00"
    s += b"\x0b\x20\x40\x80"  # a colour
    s += bytes([74]) + TURNED + real(2.0)
    s += bytes([75]) + TURNED + real(1.5) + real(30.0) + count(3)
    s += bytes([75]) + TURNED + real(1.5) + real(30.0) + count(0)
    s += bytes([76]) + TURNED + real(1.0) + real(2.0) + real(3.0) + count(7)
    s += bytes([83]) + TURNED + real(1.0) + real(2.0) + real(3.0) + count(63)
    s += bytes([80]) + TURNED + real(3.0) + real(1.0)
    s += bytes([81]) + FRAME + real(1.0) + real(0.0) + real(0.0)
    s += bytes([82]) + FRAME + real(2.0) + real(1.0) + real(0.5) + real(1e300)
    out["solids"] = s
    # Points, lines, polylines, triangles, strips, fans, quads, quad strips, a session and a
    # quad mesh.
    sq = reals(0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0)
    s = b"\x01" + NO_ROWS + b"\x09\x00"
    s += bytes([47]) + reals(1, 2, 3) + real(200.0)
    s += bytes([49]) + reals(0, 0, 0, 1, 1, 1) + real(float("nan"))
    s += bytes([50]) + count(4) + sq + b"\x01"
    s += bytes([48]) + sq + b"\x00"
    s += bytes([48]) + reals(0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0) + b"\x00"
    s += bytes([54]) + reals(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1) + b"\x01"
    for slot in (57, 58, 59, 60, 72, 73):
        s += bytes([slot]) + count(4) + sq + sq + b"\x01"
    s += bytes([70]) + sq + sq + b"\x00" + b"\x05"
    s += bytes([71]) + sq + sq + b"\x00" + b"\x05"
    s += bytes([51]) + count(4) + sq + reals(0, 0, 1) + sq + b"\x00\x00\x07"
    s += bytes([43])
    s += bytes([48]) + reals(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1) + b"\x00"
    s += bytes([48]) + reals(1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1) + b"\x00"
    s += bytes([44])
    s += bytes([45]) + bytes([70]) + reals(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3) + sq + b"\x00\x00" + bytes([46])
    s += bytes([55]) + count(3) + count(2) + reals(0, 0, 0, 1, 0, 0, 0, 1, 0) + bytes([0, 1, 2, 0, 2, 4])
    s += bytes([77]) + count(3) + b"abc" + FRAME
    s += bytes([52]) + count(2) + count(3) + reals(0, 0, 0, 1, 0, 0, 1, 1, 0) + b"\x01" + count(1) + reals(5, 5, 5) + b"\x00"
    s += bytes([43]) + bytes([48]) + reals(0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1) + b"\x00"  # left open
    out["meshes"] = s
    # NURBS: a quadratic curve; refused, a stride of 7, knots fewer than the order and decreasing knots;
    # and a bicubic surface.
    s = b"\x01" + NO_ROWS + b"\x09\x00"
    cp = reals(0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1)
    s += bytes([84]) + count(7) + count(3) + count(4) + reals(0, 0, 0, 0.5, 1, 1, 1) + cp + b"\x00"
    s += bytes([84]) + count(7) + count(3) + count(7) + reals(0, 0, 0, 0.5, 1, 1, 1) + reals(*range(25)) + b"\x00"
    s += bytes([84]) + count(2) + count(3) + count(4) + reals(0, 1) + reals(0, 0, 0, 1) + b"\x00"
    s += bytes([84]) + count(7) + count(3) + count(4) + reals(0, 0, 1, 0.5, 1, 1, 1) + cp + b"\x00"
    grid = []
    for i in range(4):
        for j in range(4):
            grid += [i, j, (i - 1.5) * (j - 1.5) / 2, 1]
    s += (bytes([85]) + count(8) + count(8) + count(4) + count(4) + count(4) + count(16) +
          reals(0, 0, 0, 0, 1, 1, 1, 1) + reals(0, 0, 0, 0, 1, 1, 1, 1) + reals(*grid) + reals(*([0] * 4)) + b"\x00")
    out["nurbs"] = s
    # Structure: nested groups under turned matrices (deeper than the stack), a definition
    # and its instance.
    turn = [[0, -1, 0, 1], [1, 0, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]
    s = b"\x01" + rows(turn) + b"\x09\x00"
    s += b"\x02" + rows(turn) + b"\x09\x01" + bytes([83]) + FRAME + reals(1, 1, 1) + count(63)
    s += b"\x09\x00" + b"\x2a\x01" + rows(turn)
    for k in range(34):
        s += b"\x03" + rows(turn) + b"\x09" + bytes([k + 2])
        s += bytes([47]) + reals(1, 0, 0) + real(2.0)
    out["nesting"] = s
    # The staged slots 61 and 63 to 69, each once with consistent tables and once with indexes
    # past them, dimensions that do not match the vertices and names without "@".
    out["sets"] = staged(False)
    out["sets_hostile"] = staged(True)
    return out

LETTERS = "ab@/-1x"

def name(text):
    if text is None:
        return count(0)
    return count(len(text) + 1) + bytes(LETTERS.index(c) for c in text)

def points(*ps):
    return count(len(ps)) + b"".join(reals(*q) for q in ps)

MATERIAL = reals(0.1, 0.1, 0.1, 1, 0.5, 0.25, 0, 0, 0, 40, 1, 0, 0, 0)

def materials(n):
    return count(n) + MATERIAL * n

def indexes(*ix):
    return count(len(ix)) + bytes(ix)

def face(kind, vi, ni, material, colour):
    return bytes([kind]) + indexes(*vi) + indexes(*ni) + bytes([material, colour]) + real(1.0)

def strip(*ps):
    return count(len(ps)) + b"".join(reals(*q) for q in ps) + b"".join(reals(0, 0, 1) for _ in ps)

def staged(hostile):
    bad = 200 if hostile else 0
    sq = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
    s = b"\x01" + NO_ROWS + b"\x09\x00"
    # Two groups of strips, one part matrix fewer when hostile, part names without "@".
    s += bytes([61]) + count(2)
    for g in range(2):
        s += count(1) + strip(*sq) + MATERIAL + b"\x01"
    part = reals(0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 5, 0, 0, 1)
    s += count(1) + part if hostile else count(2) + part + part
    s += name("a/b-1" if not hostile else "ab")
    # A face set: a triangle, a quad, a concave six-vertex polygon and one past its tables.
    l_shape = [(0, 0, 0), (2, 0, 0), (2, 1, 0), (1, 1, 0), (1, 2, 0), (0, 2, 0)]
    s += bytes([63]) + points(*(l_shape + [(3, 3, 0)])) + points((0, 0, 1)) + points((1, 0, 0))
    s += materials(1) + count(4)
    s += face(0, (0, 1, 2), (), 0, 0)
    s += face(4, (0, 1, 2, 3), (0,), 0, 0 if not hostile else 254)
    s += face(6, (0, 1, 2, 3, 4, 5), (), 0, 0)
    s += face(8, (0, 1, 2, 6 + bad), (0, 0, 0, 0 if not hostile else 255), 0, 0)
    # Not convex; then a chained block on the first one's tables.
    s += b"\x00" + b"\x01" + b"\x00" + points() + materials(0) + count(1) + face(0, (0, 1, 2), (), 0, 0) + b"\x00" + b"\x00"
    # A line set of two polylines, one past its vertices when hostile.
    s += bytes([64]) + points(*sq) + points((1, 1, 1)) + materials(1) + count(2)
    s += indexes(0, 1, 2) + bytes([0, 0]) + indexes(1, 3 + bad) + bytes([0, 255])
    # A point set with a colour a point.
    s += bytes([65]) + points(*sq) + points(*sq) + materials(1)
    # A 3 x 3 elevation grid with nine colours; 3 x 4 over nine vertices when hostile.
    grid = [(x, (x * z) % 2, z) for z in range(3) for x in range(3)]
    s += bytes([66]) + points(*grid) + points(*grid) + materials(9) + count(3) + count(4 if hostile else 3)
    s += (b"\xff" if hostile else b"\x00") + b"\x00\x00"
    # An extrusion of three cross-sections of three points.
    s += bytes([67]) + points(*grid) + materials(1) + count(3) + count(2 if hostile else 3) + real(0.5) + b"\x00"
    # A body of two triangles sharing an edge.
    tri = lambda a, b, c: reals(*a, *b, *c) + reals(*([0, 0, 1] * 3))
    s += bytes([68]) + count(1) + count(2) + tri(*sq[:3]) + tri(sq[1], sq[3], sq[2]) + MATERIAL
    # A named solid of mode 1 with one sub-mesh, then one of mode 3 standing for it.
    ident = reals(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
    s += bytes([69]) + count(1) + count(0) + bytes([1]) + ident + name("ab/x-1")
    s += count(1) + count(1) + strip(*sq) + b"\x00" + MATERIAL + count(0)
    s += bytes([69]) + count(2) + count(4 if hostile else 1) + bytes([3]) + ident + name(None) + count(0) + count(0)
    return s

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "corpus", "slots")
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return 0

if __name__ == "__main__":
    sys.exit(main())
