#!/usr/bin/python3
"""Writes DSI drawings: the record stream (64-byte records, IEEE or MBF reals) and the full
file (the 164-byte header, three data blocks, then the stream).

  dsi_make.py CASE OUT        one drawing: table_ieee, table_mbf, full_ieee, full_mbf, few
  dsi_make.py --seeds DIR     the fuzz seeds
  dsi_make.py --bench N OUT   a stream of about N records (lines, arcs, squares, texts)
"""
import math
import os
import struct
import sys


def mbf(v):
    """A 32-bit Microsoft Binary Format real."""
    if v == 0:
        return b"\0\0\0\0"
    m, e = math.frexp(abs(v))          # m in [0.5, 1)
    mant = int(round(m * (1 << 24)))
    if mant >= 1 << 24:
        mant >>= 1
        e += 1
    mant &= 0x7FFFFF
    b2 = (mant >> 16) | (0x80 if v < 0 else 0)
    return bytes([mant & 0xFF, (mant >> 8) & 0xFF, b2, e + 128])


def record(cells=None, code=0, colour=0, style=0, sequence=0, mark=0, real="ieee", raw=None):
    if raw is not None:
        return raw.ljust(64, b"\0")[:64]
    cells = cells or {}
    out = bytearray(64)
    for i in list(range(0, 5)) + list(range(6, 14)):
        v = float(cells.get(i, 0.0))
        out[4 * i:4 * i + 4] = mbf(v) if real == "mbf" else struct.pack("<f", v)
    struct.pack_into("<hh", out, 20, code, 0)
    struct.pack_into("<hhhh", out, 56, colour, style, sequence, mark)
    return bytes(out)


def table(real):
    """The reader's table of cases, in this order (the test knows it)."""
    r = lambda **k: record(real=real, **k)
    body = [
        r(cells={0: 100, 1: 100, 2: 1, 3: 0, 6: 359, 11: 10, 12: 10}, code=3, colour=100, style=1001),   # arc
        r(cells={0: 200, 1: 100, 2: 2, 3: 0, 6: 360, 11: 5, 12: 3}, code=3, colour=1, style=1001),       # ellipse
        r(cells={0: 20, 1: 20, 7: 10, 8: 10}, code=16, colour=2, style=3002),                            # line
    ]
    square = [(0, 0), (50, 0), (50, 50), (0, 50), (0, 0)]
    for k in range(4):
        # Segments written end to start, as the reader takes them (second point, then first).
        (x0, y0), (x1, y1) = square[k], square[k + 1]
        body.append(r(cells={0: x1, 1: y1, 7: x0, 8: y0}, code=16, colour=4, style=1000, sequence=20001 + k))
    for k in range(4):
        (x0, y0), (x1, y1) = square[k], square[k + 1]
        body.append(r(cells={0: x1 + 100, 1: y1, 7: x0 + 100, 8: y0}, code=16, colour=4, style=1000, sequence=20001 + k))
    body.append(r(cells={6: 2, 10: 0, 3: 9.0, 9: 1.0}, code=15))                                       # its fill
    body.append(r(cells={0: 300, 1: 10, 7: 300, 8: 60, 2: 4, 12: 0.5, 9: -199.0}, code=20, colour=3))
    body.append(r(cells={0: 300, 1: 60, 7: 300, 8: 10, 2: 4, 12: 0.5, 9: -199.0}, code=20, colour=3))
    body.append(r(cells={0: 30, 1: 200, 2: 5, 3: 10, 4: 0, 6: 1.0, 9: 1.0}, code=21, colour=1))
    body.append(record(raw=b"HELLO DSI"))
    body.append(r(cells={}, code=77))                                                                   # undefined
    count = len(body) + 1
    head = r(cells={0: count, 1: 400, 7: 1, 11: 1, 12: 1, 13: 300})
    return head + b"".join(body)


def full(stream, records, blocks=(10, 0, 6), left=0.0, right=400.0, top=300.0, bottom=0.0, width=4000, height=3000):
    h = bytearray(164)
    h[0:2] = b"DI"
    struct.pack_into("<ffff", h, 14, left, right, top, bottom)
    struct.pack_into("<HH", h, 38, 1, 300)
    struct.pack_into("<i", h, 48, blocks[0])
    struct.pack_into("<i", h, 64, blocks[1])
    struct.pack_into("<i", h, 80, blocks[2])
    struct.pack_into("<iHi", h, 96, 0, 0, records)
    struct.pack_into("<hii", h, 132, 0, width, height)
    return bytes(h) + b"\xAA" * sum(blocks) + stream


def case(name):
    if name in ("table_ieee", "table_mbf"):
        return table(name.split("_")[1])
    if name in ("full_ieee", "full_mbf"):
        s = table(name.split("_")[1])
        return full(s, len(s) // 64)
    if name == "few":
        return full(record(cells={0: 1}), 1)
    raise SystemExit("unknown case " + name)


def seeds(folder):
    os.makedirs(folder, exist_ok=True)
    for name in ("table_ieee", "table_mbf", "full_ieee", "full_mbf", "few"):
        with open(os.path.join(folder, name + ".dsi"), "wb") as f:
            f.write(case(name))
    t = table("ieee")
    broken = {
        # A count far beyond the data, equal edges, negative blocks, a chain that never joins.
        "count.dsi": record(cells={0: 1e9}) + t[64:],
        "edges.dsi": full(t, len(t) // 64, left=5.0, right=5.0, top=7.0, bottom=7.0),
        "blocks.dsi": full(t, len(t) // 64, blocks=(-100, 0, 0)),
        "cut.dsi": t[:64 * 5 + 17],
        # Edges that are no numbers, and a fill colour cell far below any code.
        "nan.dsi": full(t, len(t) // 64, left=float("nan"), right=float("inf")),
        "colour.dsi": record(cells={0: 2}) + record(cells={0: 1, 1: 1, 2: 1, 6: 360, 11: 1, 12: 1, 9: 32000.0, 7: -3e9}, code=3),
        # Turned arcs and ellipses (a turned free arc once became a polyline that leaked).
        "rotated.dsi": record(cells={0: 3}) + record(cells={0: 10, 1: 10, 2: 1, 3: 10, 4: 30, 6: 200, 11: 5, 12: 5}, code=3)
        + record(cells={0: 10, 1: 10, 2: 1, 3: 0, 4: 30, 6: 360, 11: 5, 12: 2, 9: 32000.0, 7: 1e30}, code=3),
        "chain.dsi": record(cells={0: 30001}) + b"".join(
            record(cells={0: i + 1, 1: 0, 7: i, 8: 0}, code=16, sequence=20000 + (i % 12000)) for i in range(600)),
    }
    for name, data in broken.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def bench(n, path):
    body = []
    i = 0
    while len(body) < n - 1:
        x, y = float(i % 900), float((i * 7) % 700)
        body.append(record(cells={0: x + 5, 1: y + 5, 7: x, 8: y}, code=16, colour=2, style=1001))
        body.append(record(cells={0: x, 1: y, 2: 1, 3: 10, 6: 200, 11: 4, 12: 4}, code=3, colour=3, style=1001))
        sq = [(x, y), (x + 3, y), (x + 3, y + 3), (x, y + 3), (x, y)]
        for k in range(4):
            (x0, y0), (x1, y1) = sq[k], sq[k + 1]
            body.append(record(cells={0: x1, 1: y1, 7: x0, 8: y0}, code=16, colour=4, style=1000, sequence=20001 + k))
        body.append(record(cells={0: x, 1: y, 2: 5, 3: 2, 6: 1.0, 9: 1.0}, code=21, colour=1))
        body.append(record(raw=b"T%d" % i))
        i += 1
    body = body[:n - 1]
    with open(path, "wb") as f:
        f.write(record(cells={0: len(body) + 1}) + b"".join(body))


def main():
    if sys.argv[1] == "--bench":
        bench(int(sys.argv[2]), sys.argv[3])
        return
    if sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
        return
    with open(sys.argv[2], "wb") as f:
        f.write(case(sys.argv[1]))


if __name__ == "__main__":
    main()
