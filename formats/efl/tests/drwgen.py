#!/usr/bin/python3
"""Writes drawing files for the reader's tests from the record layouts: a record is its
decoded length (one byte, or 0xFF and 16 bits little-endian), its type and its data,
run-length coded (a byte 0xFF stands for a count and a value) for the coded types.

    drwgen.py NAME OUT
"""
import struct
import sys


def rle(data):
    """Runs of four or more, and every 0xFF, as FF count value."""
    out = bytearray()
    i = 0
    while i < len(data):
        b = data[i]
        n = 1
        while i + n < len(data) and data[i + n] == b and n < 255:
            n += 1
        if n >= 4 or b == 0xFF:
            out += bytes([0xFF, n, b])
        else:
            out += bytes([b]) * n
        i += n
    return bytes(out)


def rec(kind, data=b"", coded=True, length=None):
    n = len(data) if length is None else length
    head = bytes([n]) if n < 0xFF else b"\xff" + struct.pack("<H", n)
    return head + bytes([kind]) + (rle(data) if coded else data)


def obj(kind, origin=(0, 0), frame=(-30000, -30000, 30000, 30000), rotation=0, shrink=(0, 0),
        colour=(0, 0, 0), style=0, width=1, sub=0, head=0, centre=(0, 0), fields=()):
    """An object record of 83 bytes; fields: (offset, struct format, value...) of the
    kind-specific part."""
    r = bytearray(83)
    r[0] = kind
    r[1] = style
    struct.pack_into("<hhhhhhhhh", r, 2, origin[0], origin[1], *frame, rotation, *shrink)
    r[20:23] = bytes(colour)
    struct.pack_into("<h", r, 60, width)
    r[62] = sub
    r[63] = head
    struct.pack_into("<hh", r, 64, *centre)
    for f in fields:
        struct.pack_into(f[1], r, f[0], *f[2:])
    return rec(7, bytes(r))


def points(pts):
    return rec(6, b"".join(struct.pack("<hh", x, y) for x, y in pts))


def line(a, b, **kw):
    return obj(6, fields=[(34, "<hhhh", a[0], a[1], b[0], b[1])], **kw)


def shape(kind, count, fill=0, fill_colour=(0, 0, 0), **kw):
    return obj(kind, fields=[(34, "<B", fill), (35, "<BBB", *fill_colour), (41, "<H", count)], **kw)


def rect(kind, box, fill=0, fill_colour=(0, 0, 0), **kw):
    return obj(kind, fields=[(34, "<B", fill), (35, "<BBB", *fill_colour), (39, "<hhhh", *box)], **kw)


def three(kind, p1, p2, p3, **kw):
    return obj(kind, fields=[(39, "<hhhhhh", *p1, *p2, *p3)], **kw)


def text_line(kind, dx, dy, width, height, chars):
    d = bytearray(17)
    d[0] = kind
    struct.pack_into("<hhHH", d, 3, dx, dy, width, height)
    struct.pack_into("<h", d, 15, len(chars))
    return rec(34, bytes(d) + chars)


END = rec(254, b"", coded=False)
# What a drawing file starts with: its version record (stepped over by type 255) and a
# coded record of four bytes.
HEAD = rec(255, b"\x02", coded=False) + rec(3, b"\x00\x01\x00\x00")

SCENES = {
    # One line, then the end.
    "end": lambda: line((0, 0), (10, 0)) + END,
    # Type 0 ends the read: the second line is never read.
    "type0": lambda: line((0, 0), (10, 0)) + rec(0, coded=False) + line((0, 0), (20, 0)) + END,
    # A record of 0x1234 decoded bytes (stepped over), then a line.
    "long": lambda: rec(5, bytes(range(256)) * 18 + bytes(0x1234 - 256 * 18)) + line((1, 1), (2, 2)) + END,
    # Raw types of fixed size, whatever their length byte, then a line.
    "raw": lambda: (rec(1, b"\x00\x00\x00\x00", coded=False, length=9) + rec(10, b"\x06\x07", coded=False)
                    + rec(24, b"\x07", coded=False) + rec(255, b"\x07\x07\x07", coded=False)
                    + line((0, 0), (3, 0)) + END),
    "line": lambda: line((0, 0), (10, 0), origin=(5, 5)) + END,
    "arrows": lambda: (line((0, 0), (20, 0), sub=0x10, head=3) + line((0, 0), (0, 20), sub=0x20, head=3)
                       + line((0, 0), (20, 0), sub=2, head=3) + END),
    "colours": lambda: (rect(10, (0, 0, 10, 10), colour=(255, 255, 255), fill=0x40, fill_colour=(255, 0, 0))
                        + rect(10, (0, 0, 10, 10), colour=(0, 0, 0), style=1)
                        + rect(11, (0, 0, 10, 10), colour=(255, 0, 0), style=5)
                        + rect(10, (0, 0, 10, 10), colour=(1, 2, 3), style=2) + END),
    "simple_text": lambda: (obj(5, origin=(2, 3), colour=(0, 0, 255),
                                fields=[(37, "<HHH", 2, 12, 5), (45, "<hh", 10, 20)])
                            + rec(8, b"Hi!") + rec(8, b"Ho") + END),
    "paragraph": lambda: (obj(25, origin=(1, 1), colour=(0, 255, 0), fields=[(38, "<hh", 10, 20)])
                          + text_line(4, 0, 0, 20, 14, b"AB") + text_line(3, 9, 9, 9, 9, b"XY")
                          + text_line(4, 5, 16, 30, 12, b"CD") + rec(36, b"\x00") + END),
    # Lines of a paragraph that is not open are stepped over.
    "stray_lines": lambda: (text_line(4, 0, 0, 20, 14, b"AB") + rec(36, b"\x00")
                            + text_line(4, 0, 0, 20, 14, b"CD") + line((0, 0), (1, 0)) + END),
    "collinear": lambda: three(18, (30, 0), (30, 10), (30, 20)) + END,
    "pivot": lambda: three(18, (0, -10), (0, 0), (0, 10)) + END,
    "arc3": lambda: three(15, (0, 0), (10, 10), (20, 0)) + END,
    "bezier": lambda: shape(24, 4) + points([(0, 0), (0, 30), (30, 30), (30, 0)]) + END,
    "bezier551": lambda: shape(23, 551) + points([(i % 100, i // 100) for i in range(551)]) + END,
    "straight": lambda: shape(8, 5000) + points([(i % 200, i // 200) for i in range(5000)]) + END,
    "bspline": lambda: shape(19, 4) + points([(0, 0), (10, 40), (40, 40), (50, 0)]) + END,
    # A point record claiming more points than it holds.
    "short_points": lambda: shape(1, 1000) + points([(0, 0), (10, 0), (10, 10)]) + END,
    "kind12": lambda: obj(12) + line((0, 0), (10, 0)) + END,
    "memberless": lambda: obj(22) + obj(26) + obj(30) + line((0, 0), (4, 0)) + END,
    # A group of two: a line, then a group of three lines; both groups moved by their origins.
    "groups": lambda: (obj(2, origin=(100, 0), fields=[(38, "<H", 2)]) + line((0, 0), (1, 0))
                       + obj(2, origin=(0, 50), fields=[(38, "<H", 3)])
                       + line((0, 0), (2, 0)) + line((0, 0), (3, 0)) + line((0, 0), (4, 0))
                       + line((0, 0), (5, 0)) + END),
    # A bitmap inside a group counts as its member without an element.
    "group_bitmap": lambda: (obj(2, fields=[(38, "<H", 2)]) + obj(22) + line((0, 0), (1, 0))
                             + line((0, 0), (2, 0)) + END),
    # An object record of six bytes: a line at origin (5, 5), the rest zeros.
    "short_object": lambda: rec(7, bytes([6, 0, 5, 0, 5, 0])) + END,
    "empty_group": lambda: obj(2, fields=[(38, "<H", 0)]) + line((0, 0), (6, 0)) + END,
    "deep": lambda: b"".join(obj(2, fields=[(38, "<H", 1)]) for _ in range(200)) + line((0, 0), (7, 0)) + END,
    "compound": lambda: (obj(20, fields=[(43, "<H", 3)]) + line((0, 0), (10, 0)) + line((10, 0), (10, 10))
                         + line((10, 10), (0, 10)) + END),
    # A compound of kind 27 drops the object after it.
    "compound27": lambda: (obj(27, fields=[(34, "<B", 0x40), (35, "<BBB", 255, 0, 0), (43, "<H", 2)])
                           + line((0, 0), (10, 0)) + line((10, 0), (10, 10))
                           + line((0, 0), (30, 0)) + line((0, 0), (40, 0)) + END),
    "rotate": lambda: line((0, 0), (10, 0), origin=(50, 50), rotation=900, centre=(0, 0)) + END,
    "shrink": lambda: line((0, 0), (10, 0), shrink=(5, 0)) + END,
    "frame": lambda: line((0, 0), (10, 0), frame=(2, -10, 40, 10)) + END,
    "ellipse": lambda: rect(3, (0, 0, 20, 10), fill=0x40, fill_colour=(0, 0, 255)) + END,
    # A whole drawing as a file on disk holds it: a red filled frame, a blue line, a group.
    "host": lambda: (HEAD + rect(10, (0, 0, 400, 300), colour=(255, 255, 255), style=0, width=2)
                     + rect(10, (100, 75, 300, 225), colour=(255, 0, 0), fill=0x40, fill_colour=(255, 0, 0))
                     + obj(2, origin=(20, 20), fields=[(38, "<H", 2)])
                     + line((0, 0), (360, 0), colour=(0, 0, 255), width=3)
                     + line((0, 260), (360, 260), colour=(0, 0, 255), width=3) + END),
    "arcs": lambda: b"".join(obj(k, fields=[(34, "<B", 0x40), (35, "<BBB", 9, 9, 9), (39, "<hhhh", 10, 0, 0, -10),
                                            (47, "<hhhh", -10, -10, 10, 10)]) for k in (0, 9, 13, 14)) + END,
}


def main():
    name, out = sys.argv[1], sys.argv[2]
    with open(out, "wb") as f:
        f.write(SCENES[name]())


if __name__ == "__main__":
    main()
