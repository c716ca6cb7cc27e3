#!/usr/bin/python3
"""Writes line-style resource files ("5lFr" containers) into FOLDER: a line code, a point style
with its symbol, a compound, names behind filler bytes. Usage: linestylemake.py FOLDER"""
import os
import struct
import sys


def container(items):
    """items: {(type, id): bytes}; the directory and item tables after the data."""
    out = bytearray(96)
    out[72:76] = b"5lFr"
    types = {}
    for (t, i), data in items.items():
        types.setdefault(t, []).append((i, len(out), len(data)))
        out += data
    tables = {}
    for t, rows in types.items():
        tables[t] = len(out)
        for i, at, size in rows:
            out += struct.pack("<IIII16x", 0, i, at, size)
    directory = len(out)
    for t, rows in types.items():
        code = int.from_bytes(t.encode(), "big")
        out += struct.pack("<IIIIII", 0, code, len(rows), tables[t], 0, 0)
    struct.pack_into("<II", out, 76, directory, len(types))
    return bytes(out)


def tag(t):
    return int.from_bytes(t.encode(), "big")


def names(entries):
    b = struct.pack("<II", 0, len(entries))
    for name, t, i, filler in entries:
        b += b"x" * filler + struct.pack("<III20xI", 0, tag(t), i, len(name)) + name.encode()
    return b


def line_code(strokes):
    h = bytearray(208)
    struct.pack_into("<d", h, 144, 1.5)
    struct.pack_into("<III", h, 192, 8 | 16, 3, 0)
    struct.pack_into("<I", h, 204, len(strokes))
    for length, bits in strokes:
        h += struct.pack("<ddd20xI", length, 0.25, 0.5, bits)
    return bytes(h)


def point_style(code, symbols):
    h = bytearray(168)
    struct.pack_into("<I", h, 156, code)
    struct.pack_into("<I", h, 164, len(symbols))
    for s in symbols:
        e = bytearray(96)
        struct.pack_into("<IHH", e, 4, s, 1, 3)
        h += e
    return bytes(h)


def symbol(data):
    h = bytearray(328)
    struct.pack_into("<d", h, 216, 2.0)
    struct.pack_into("<I", h, 324, len(data))
    return bytes(h) + data


def compound(parts):
    b = bytearray(172) + struct.pack("<I", len(parts))
    for t, i in parts:
        e = bytearray(56)
        struct.pack_into("<II", e, 0, tag(t) if t else 0, i)
        struct.pack_into("<d", e, 24, 0.75)
        b += e
    return bytes(b)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {
        "styles.rsc": {
            ("lsNM", 1): names([("Dash Dot", "lsLC", 1, 0), ("Border", "lsLS", 9, 3),
                                ("Points", "lsLP", 5, 0), ("L" * 140, "lsLC", 2, 1)]),
            ("lsLC", 1): line_code([(2, 1), (1, 0x0F0106), (2, 0x1E0201)]),
            ("lsLC", 2): line_code([(1, 1)]),
            ("lsLP", 5): point_style(2, [7, 8]),
            ("lsPS", 7): symbol(b"\x01\x02\x03\x04"),
            ("lsPS", 8): symbol(b""),
            ("lsLS", 9): compound([("lsLC", 1), ("lsLP", 5), ("", 4)]),
        },
        "plain.rsc": {
            ("lsNM", 1): names([("Plain", "lsLC", 3, 0)]),
            ("lsLC", 3): line_code([(5, 1), (5, 0)]),
        },
    }
    for name, items in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(container(items))


if __name__ == "__main__":
    main()
