#!/usr/bin/python3
"""Scanner, fax and engineering raster files assembled from their written layouts.

  vendor_fixtures.py FORMAT OUT key=value ...

Values are integers, or @FILE for bytes read from a file; `data` is the coded image data,
`strips` a comma list of @FILEs. Formats: access laser fmx sknl sknm vidr0 vidr1 vidr2
xion fmag adx cim cmp dsi ccrf rlc rlc2 rlcx mars; and the codings:

  vendor_fixtures.py flip IN OUT                 bit order of every byte reversed
  vendor_fixtures.py rows IN.pbm OUT [invert]     the PBM's packed rows (inverted: 0 black)
  vendor_fixtures.py ccrfdata IN.pbm OUT          literal records of each row, after a width command
  vendor_fixtures.py rlcdata IN.pbm OUT           per row a count and the colour changes
  vendor_fixtures.py dxdata IN.pbm OUT            run bytes of each row, each behind its count
"""
import struct
import sys


def le16(v): return struct.pack("<H", v & 0xFFFF)
def le32(v): return struct.pack("<I", v & 0xFFFFFFFF)
def be16(v): return struct.pack(">H", v & 0xFFFF)
def be32(v): return struct.pack(">I", v & 0xFFFFFFFF)


def put(buf, at, b):
    buf[at:at + len(b)] = b


def args(argv):
    out = {}
    for a in argv:
        k, v = a.split("=", 1)
        if k == "strips":
            out[k] = [open(p[1:], "rb").read() for p in v.split(",")]
        elif v.startswith("@"):
            out[k] = open(v[1:], "rb").read()
        else:
            out[k] = int(v, 0)
    return out


def access(a):
    h = bytearray(256)
    put(h, 0, b"HEADER")
    h[12] = a.get("type", 14)
    put(h, 14, le16(a.get("res", 200)))
    put(h, 18, le16(a.get("one", 1)))
    put(h, 20, le16(a["width"]))
    put(h, 22, le16(a["length"]))
    data = a.get("data", b"")
    put(h, 148, le32(a.get("count", len(data))))
    if h[12] == 14:
        h += bytes(2048 - 256)
    return bytes(h) + data


def laser(a):
    h = bytearray(512)
    h[0] = h[1] = 0xDC
    put(h, 6, le16(a["length"]))
    put(h, 8, le16(a["width"]))
    h[12] = a.get("type", 5)
    h[13] = a.get("flags", 1)
    put(h, 16, le16(a.get("yres", 200)))
    put(h, 18, le16(a.get("xres", 200)))
    data = a.get("data", b"")
    put(h, 28, le32(len(data) + 512))
    return bytes(h) + data


def fmx(a):
    strips = a.get("strips") or [a.get("data", b"")]
    n = len(strips)
    size = 42 + 14 * n
    h = bytearray(size)
    put(h, 0, le16(size))
    put(h, 6, le16(a["width"]))
    put(h, 8, le32(a["length"]))
    put(h, 14, le16(a.get("res", 300)))
    put(h, 16, le16(a.get("rot", 90)))
    put(h, 18, le16(a.get("prog", 270)))
    put(h, 26, le16(1 if n > 1 else 0))
    put(h, 28, le16(n))
    put(h, 30, le16(a.get("tilew", a["width"])))
    put(h, 32, le32(a.get("rows", a["length"])))
    types = [a.get("type", 2)] * n
    if "type2" in a and n > 1:
        types[1] = a["type2"]
    # One strip's offset is stored from the file start, several from the end of the header.
    at = size if n == 1 else 0
    for i, s in enumerate(strips):
        r = 42 + 14 * i
        put(h, r, le16(types[i]))
        put(h, r + 2, le32(len(s)))
        put(h, r + 6, le32(at))
        at += len(s)
    return bytes(h) + b"".join(strips)


def skantek(a, big):
    p16 = be16 if big else le16
    p32 = be32 if big else le32
    at = a.get("at", 300)
    h = bytearray(at + 132)
    # Other tags come first; the image block's is the fourth.
    tags = [1, 7, 0x20, 0xFFFD]
    for i, t in enumerate(tags):
        put(h, 4 + 2 * i, p16(t))
        put(h, 52 + 4 * i, p32(132 + 8 * i if t != 0xFFFD else at))
    b = at
    put(h, b + 6, p16(a.get("res", 300)))
    put(h, b + 10, p16(a.get("variant", 6)))
    h[b + 12] = a.get("orient", 0)
    h[b + 13] = a.get("dir", 2)
    data = a.get("data", b"")
    put(h, b + 112, p32(len(data)))
    put(h, b + 124, p32(a["length"]))
    put(h, b + 128, p32(a["width"]))
    return bytes(h) + data


def vidar(a, layout):
    strips = a.get("strips") or [a.get("data", b"")]
    n = len(strips)
    h = bytearray(128)
    data = b"".join(strips)
    body = bytes(h) + data
    pad = (-len(body)) % 128
    block = (len(body) + pad) // 128 if n > 1 or layout == 0 and a.get("table", 0) else 0
    put(h, 0, le32(block))
    put(h, 6, le16((a["width"] + 7) // 8))
    if layout == 0:
        put(h, 4, le16(a["length"]))
    else:
        put(h, 4, le16(n if n > 1 else a["length"]))
        h[36] = a.get("type", 1)
        rows = a.get("rows", a["length"])
        h[37] = 170 if rows == 1 or rows == a["length"] else rows
        put(h, 38, le16(a.get("res", 200)))
        h[40] = a.get("white", 0)
        last = a["length"] - rows * (n - 1)
        h[41] = 0 if n == 1 or last == rows else last
        if layout == 2:
            h[43] = 170 if block else 0
            h[44] = a.get("flag", 0)
    table = b""
    if block:
        at, offs = 0, []
        for s in strips:
            offs.append(at)
            at += len(s)
        if layout == 0:
            offs.append(at)
            for o in offs:
                v = o + 128
                table += le16(v // 128) + bytes([v % 128, 0])
        else:
            for o in offs:
                table += le16(o >> 16) + le16(o & 0xFFFF)
    return bytes(h) + data + bytes(pad if block else 0) + table


def xion(a):
    h = bytearray(70)
    put(h, 2, b"Xionics F")
    put(h, 28, le16(a.get("type", 0)))
    bpl = (a["width"] + 7) // 8
    put(h, 31, le16(bpl))
    put(h, 33, le16(a["length"]))
    put(h, 39, le16(bpl * a["length"]))
    put(h, 48, le16(a.get("xres", 200)))
    put(h, 53, le16(a.get("yres", 200)))
    return bytes(h) + a.get("data", b"")


def fmag(a):
    strips = a.get("strips") or [a.get("data", b"")]
    n = len(strips)
    h = bytearray(128)
    put(h, 0, b"WTI")
    put(h, 6, le16(n))
    put(h, 8, le32(128))
    table = bytearray(8 + 8 * n)
    records_at = 128 + len(table)
    data_at = records_at + 140 * n
    records = b""
    for i, s in enumerate(strips):
        put(table, 8 + 8 * i, le32(records_at + 140 * i))
        r = bytearray(140)
        put(r, 2, le16(a.get("xres", 200) + i))
        put(r, 4, le16(a.get("yres", 200) + i))
        put(r, 6, le16(a["width"]))
        put(r, 8, le16(a["length"] + i))
        put(r, 100, le32(data_at))
        put(r, 104, le32(len(s)))
        data_at += len(s)
        records += bytes(r)
    return bytes(h) + bytes(table) + records + b"".join(strips)


def adx(a):
    # The lead, a block of n bytes, the locator; the image record lies further on (after
    # a gap), followed by its entries, text, tile record, directory and the line table.
    n, c, m = a.get("n", 20), a.get("c", 2), a.get("m", 5)
    width, length = a["width"], a["length"]
    framed, lines = a.get("lines", b""), []
    while framed:
        lines.append(framed[1:1 + framed[0]])
        framed = framed[1 + framed[0]:]
    lines = lines or [b"\x01"] * length
    lead = b"ARF0" + be32(116) + be32(n) + bytes(range(n))
    image_at = len(lead) + 18 + a.get("gap", 40)
    locator = bytes(10) + be32(image_at) + bytes(4)
    rec = be32(a.get("rtype", 1)) + bytes(2) + be32(width) + be32(length) + be32(a.get("xo", 0) & 0xFFFFFFFF) + \
        be32(a.get("yo", 0) & 0xFFFFFFFF) + be16(a.get("xres", 200)) + be16(a.get("yres", 200)) + be32(c)
    rest = bytes(8 * c) + be16(m) + b"t" * m + bytes(4) + be32(a.get("tilew", width)) + be32(a.get("tilel", length))
    dir_at = image_at + len(rec) + len(rest)
    table_at = dir_at + 4
    data_at = table_at + 4 + 4 * (len(lines) + 1)
    offs, at = [], data_at
    for l in lines:
        offs.append(at)
        at += len(l)
    offs.append(at)
    out = bytearray(lead + locator + bytes(image_at - len(lead) - 18) + rec + rest + be32(table_at))
    out += bytes(4) + b"".join(be32(o) for o in offs)
    return bytes(out) + b"".join(lines)


def tagged(a, letter):
    return a.get("lead", b"") + b"\x7c\x3e\x24\x24\x27" + letter + a.get("data", b"")


def dsi(a):
    h = bytearray(164)
    put(h, 0, b"DI")
    put(h, 40, le16(a.get("res", 300)))
    blocks = [a.get(k, b"") for k in ("A", "B", "C", "D", "E")]
    for i, b in enumerate(blocks):
        put(h, 48 + 16 * i, le32(len(b)))
    data = a.get("data", b"")
    put(h, 128, le32(a.get("count", len(data))))
    put(h, 132, le16(a.get("coding", 4)))
    put(h, 134, le32(a["width"]))
    put(h, 138, le32(a["length"]))
    put(h, 152, struct.pack("<f", a["width"]))
    put(h, 156, struct.pack("<f", a["length"]))
    return bytes(h) + b"".join(blocks) + data


def ccrf(a):
    text = b"&&&&CALCOMP DEVICE CONTROL\nCCRF()\n^^^^END OF FILE\n\x02"
    assert len(text) == 51
    return text + a.get("data", b"")


def rlc(a, kind):
    if kind == "rlcx":
        h = bytearray(524)
        put(h, 0, b"Sane")
        put(h, 4, be16(a["length"]))
        put(h, 6, be16(a["width"]))
        put(h, 270, be16(a.get("res", 0)))
        return bytes(h) + a.get("data", b"")
    h = bytearray(be16(a["length"]) + be16(a["width"]))
    if kind == "rlc2":
        h += bytes(552)
        put(h, 36, struct.pack(">d", a.get("res", 300)))
    return bytes(h) + a.get("data", b"")


def mars(a):
    h = bytearray(512)
    put(h, 8, be32(a.get("res", 400)))
    put(h, 12, be32(a["length"]))
    put(h, 16, be32(a["width"]))
    tiles = a.get("strips")
    if not tiles:
        return bytes(h) + a.get("data", b"")
    put(h, 40, be32(512))
    put(h, 48, be16(a.get("tilew", a["width"])))
    put(h, 50, be16(a.get("tilel", a["length"])))
    at = 512 + 4 * len(tiles)
    table = b""
    for t in tiles:
        table += be32(at)
        at += len(t)
    return bytes(h) + table + b"".join(tiles)


def pbm(path):
    d = open(path, "rb").read()
    assert d[:2] == b"P4"
    fields, i = [], 2
    while len(fields) < 2:
        while d[i:i + 1].isspace():
            i += 1
        if d[i:i + 1] == b"#":
            while d[i:i + 1] != b"\n":
                i += 1
            continue
        j = i
        while not d[j:j + 1].isspace():
            j += 1
        fields.append(int(d[i:j]))
        i = j
    i += 1
    w, h = fields
    row = (w + 7) // 8
    return w, h, [d[i + y * row:i + (y + 1) * row] for y in range(h)]


def bits(row, w):
    return [(row[x // 8] >> (7 - x % 8)) & 1 for x in range(w)]


def runs(px):
    """Alternating run lengths, the first white (0 when the row starts black)."""
    out, colour, n = [], 0, 0
    for p in px:
        if p == colour:
            n += 1
        else:
            out.append(n)
            colour, n = p, 1
    out.append(n)
    return out


def main(argv):
    kind, out = argv[1], argv[2]
    if kind == "flip":
        d = open(argv[2], "rb").read()
        open(argv[3], "wb").write(bytes(int("{:08b}".format(b)[::-1], 2) for b in d))
        return 0
    if kind in ("rows", "ccrfdata", "rlcdata", "dxdata"):
        w, h, rows = pbm(argv[2])
        res = b""
        if kind == "rows":
            inv = len(argv) > 4 and argv[4] == "invert"
            res = b"".join(bytes(255 - b for b in r) if inv else r for r in rows)
        elif kind == "ccrfdata":
            assert len(rows[0]) <= 127
            res = b"\x00\x04" + be16(len(rows[0]))
            for r in rows:
                res += bytes([0x80 + len(r)]) + r
        elif kind == "rlcdata":
            for r in rows:
                px = bits(r, w)
                changes = [x for x in range(w) if px[x] != (px[x - 1] if x else 0)]
                if len(changes) % 2:
                    changes.append(w)
                res += be16(len(changes) // 2) + b"".join(be16(c) for c in changes)
        else:
            # Each row's run bytes behind their count, as the adx builder takes them.
            for r in rows:
                rl = runs(bits(r, w))
                assert max(rl) <= 255 and len(rl) <= 255
                res += bytes([len(rl)]) + bytes(rl)
        open(argv[3], "wb").write(res)
        return 0
    a = args(argv[3:])
    make = {
        "access": access, "laser": laser, "fmx": fmx, "xion": xion, "fmag": fmag, "adx": adx, "dsi": dsi,
        "ccrf": ccrf, "mars": mars,
        "sknl": lambda a: skantek(a, False), "sknm": lambda a: skantek(a, True),
        "vidr0": lambda a: vidar(a, 0), "vidr1": lambda a: vidar(a, 1), "vidr2": lambda a: vidar(a, 2),
        "cim": lambda a: tagged(a, b"#"), "cmp": lambda a: tagged(a, b"!"),
        "rlc": lambda a: rlc(a, "rlc"), "rlc2": lambda a: rlc(a, "rlc2"), "rlcx": lambda a: rlc(a, "rlcx"),
    }[kind]
    open(out, "wb").write(make(a))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
