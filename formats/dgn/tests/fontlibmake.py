"""Writes V7 DGN font libraries from their stored records.

Usage: fontlibmake.py <folder>. Writes FONTLIB: three fonts in two directory blocks (fonts 0
and 3 in the first, 0-9; font 23 in the second, 20-40), and hostile.lib, whose counts and
offsets point past its end.

Font 0 (word coordinates, 100 units, widths chained over two segments):
  'A' a stroke (0,0) (50,100) (100,0), advance 120;
  'B' no glyph (it advances by the font's units);
  'C' one stroke of 300 points (i, i % 7), advance 120;
  'D' points parted by pen-up markers, none beside another: nothing drawn.
Font 3 (byte coordinates, 10 units, widths doubled by the flags): 'A' (0,0) (5,10) (10,0), 12.
Font 23: 'A' a closed square of 100.
"""
import os
import struct
import sys

HEADER = 206


def w(v):
    return struct.pack("<h", v)


def uw(v):
    return struct.pack("<H", v & 0xFFFF)


def lng(v):
    return struct.pack("<i", v)


def font(name, size, units, glyphs, widths, doubled=False, pen=(0, 0)):
    """glyphs: {char: [stroke, ...]} with strokes as lists of (x, y) or None for a pen-up;
    widths: {char: advance}; the characters go into two segments split at their middle."""
    chars = sorted(set(glyphs) | set(widths))
    mid = (len(chars) + 1) // 2
    parts = [chars[:mid], chars[mid:]] if len(chars) > 1 else [chars]
    up = -128 if size == 1 else -32768
    coord = (lambda v: struct.pack("<b", v)) if size == 1 else w

    def glyph_bytes(strokes):
        out = w(0) + w(len(strokes))
        for s in strokes:
            out += w(0) + w(len(s))
            for p in s:
                x, y = (up, 0) if p is None else p
                out += coord(x) + coord(y)
        return out

    # Width table.
    wt = b""
    for k, part in enumerate(parts):
        first, last = ord(part[0]), ord(part[-1])
        body = b"".join(coord(widths.get(chr(c), 0)) for c in range(first, last + 1))
        seg = w(first) + w(last) + uw(0) + body
        if len(seg) % 2:
            seg += b"\0"
        if k + 1 < len(parts):
            seg = seg[:4] + uw(len(seg)) + seg[6:]
        wt += seg
    # Glyph directory.
    gd = b""
    for k, part in enumerate(parts):
        first, last = ord(part[0]), ord(part[-1])
        n = last - first + 1
        head = 6 + 2 * n
        table, bodies = [], b""
        for c in range(first, last + 1):
            g = glyphs.get(chr(c))
            if not g:
                table.append(0)
                continue
            table.append(head + len(bodies))
            bodies += glyph_bytes(g)
        seg = w(first) + w(last) + uw(0) + b"".join(uw(t) for t in table) + bodies
        if k + 1 < len(parts):
            seg = seg[:4] + uw(len(seg)) + seg[6:]
        gd += seg
    data = wt + gd
    h = bytearray(HEADER)
    h[16:16 + len(name)] = name.encode()
    h[96:98] = w(0 if doubled else 1)
    h[100:102] = w(size)
    h[102:106] = lng(pen[0])
    h[106:110] = lng(pen[1])
    h[126:130] = lng(units)
    h[180:184] = lng(HEADER + len(wt))
    h[184:188] = lng(HEADER)
    h[188:190] = w(1)
    h[198:202] = lng(1 if doubled else 0)
    h[202:206] = lng(HEADER + len(data))
    return bytes(h) + data


def block(first, last, entries, next_offset=0):
    out = w(first) + w(last) + lng(next_offset)
    table = [0] * 256
    for number, off in entries.items():
        table[number - first] = off
    return out + b"".join(lng(v) for v in table)


def library():
    f0 = font("zero", 2, 100,
              {"A": [[(0, 0), (50, 100), (100, 0)]], "C": [[(i, i % 7) for i in range(300)]],
               "D": [[(0, 0), None, (10, 10), None, (20, 20)]]},
              {"A": 120, "B": 77, "C": 120, "D": 30})
    f3 = font("three", 1, 10, {"A": [[(0, 0), (5, 10), (10, 0)]]}, {"A": 12}, doubled=True)
    f23 = font("twentythree", 2, 100, {"A": [[(0, 0), (100, 0), (100, 100), (0, 100), (0, 0)]]}, {"A": 110})
    # Block 1 at 512, its fonts after it; block 2 after them.
    b1 = 512
    o0 = 1032
    o3 = o0 + len(f0)
    b2 = b1 + o3 + len(f3)
    first = block(0, 9, {0: o0, 3: o3}, next_offset=b2 - b1)
    second = block(20, 40, {23: 1032})
    return b"\0" * 512 + first + f0 + f3 + second + f23


def hostile():
    """Offsets and counts beyond the file: a font whose strokes claim more points than it has,
    a directory chain looping on itself, a total size beyond the file."""
    f = bytearray(font("bad", 2, 100, {"A": [[(0, 0), (5, 5)]]}, {"A": 10}))
    # The stroke's point count.
    gd = struct.unpack_from("<i", f, 180)[0] - HEADER
    glyph = HEADER + gd + 6 + 2 * 1
    f[glyph + 6:glyph + 8] = w(30000)
    looped = block(50, 60, {}, next_offset=0)
    lib = b"\0" * 512 + block(0, 9, {0: 1032, 1: 900000}, next_offset=1032 + len(f)) + bytes(f)
    lib += block(10, 19, {}, next_offset=-(1032 + len(f)))  # back to the first block
    return lib + looped


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, "FONTLIB"), "wb") as out:
        out.write(library())
    with open(os.path.join(folder, "hostile.lib"), "wb") as out:
        out.write(hostile())


main()
