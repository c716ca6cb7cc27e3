#!/usr/bin/python3
"""Pictures for the picture reader's tests, written from the published opcode layouts.

pictgen.py CASE OUT [SOURCE]: CASE is one of the names in CASES; the bilevel cases take a
PBM (P4) source whose pixels they carry.
"""
import struct
import sys


def u16(v):
    return struct.pack('>H', v & 0xFFFF)


def i16(v):
    return struct.pack('>h', v)


def rect(t, l, b, r):
    return i16(t) + i16(l) + i16(b) + i16(r)


def pt(v, h):
    return i16(v) + i16(h)


class Pict:
    def __init__(self, version, preamble=b'', frame=(200, 300)):
        self.v = version
        self.out = bytearray(preamble)
        self.out += u16(0x1234) + rect(0, 0, frame[0], frame[1])
        if version == 1:
            self.out += b'\x11\x01'
        else:
            self.out += b'\x00\x11\x02\xff\x0c\x00' + i16(-2) + bytes(22)

    def op(self, code, data=b''):
        self.out += bytes([code]) if self.v == 1 else u16(code)
        self.out += data
        return self

    def raw(self, data):
        self.out += data
        return self

    def end(self):
        return self.op(0xFF)


def packbits(row):
    out, i = bytearray(), 0
    while i < len(row):
        j = i
        while j + 1 < len(row) and row[j + 1] == row[i] and j - i < 127:
            j += 1
        if j > i:
            out += bytes([257 - (j - i + 1)]) + bytes([row[i]])
            i = j + 1
            continue
        j = i
        while j < len(row) and j - i < 128 and not (j + 1 < len(row) and row[j + 1] == row[j]):
            j += 1
        out += bytes([j - i - 1]) + bytes(row[i:j])
        i = j
    return bytes(out)


def pixmap(width, height, depth, table, rows, packed=True, row_bytes=None, counts=None):
    """The operands of opcode 0x98 / 0x90: pixel map, colour table, rectangles, rows."""
    rb = row_bytes if row_bytes is not None else (width * depth + 15) // 16 * 2
    head = u16(0x8000 | rb) + struct.pack('>4H', 0, 0, height, width)
    head += u16(0) + u16(0) + struct.pack('>I', 0) + struct.pack('>II', 72 << 16, 72 << 16)
    head += u16(0) + u16(depth) + u16(1) + u16(depth) + struct.pack('>III', 0, 0, 0)
    head += struct.pack('>IHH', 0, 0, len(table) - 1)
    for i, (r, g, b) in enumerate(table):
        head += struct.pack('>4H', i, r * 257, g * 257, b * 257)
    head += struct.pack('>4H', 0, 0, height, width) * 2 + u16(0)
    body = bytearray()
    for n, row in enumerate(rows):
        row = bytes(row).ljust(rb, b'\0')[:rb]
        if rb < 8:
            body += row
            continue
        data = packbits(row) if packed else row
        c = counts[n] if counts else len(data)
        body += (u16(c) if rb > 250 else bytes([c])) + data
    return head + body


def read_pbm(path):
    data = open(path, 'rb').read()
    fields, at = [], 0
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b'#':
            while data[at:at + 1] != b'\n':
                at += 1
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    w, h = int(fields[1]), int(fields[2])
    stride = (w + 7) // 8
    return w, h, [data[at + y * stride: at + (y + 1) * stride] for y in range(h)]


def vectors_v1():
    p = Pict(1)
    p.op(0x0E, struct.pack('>I', 205))                # red
    p.op(0x07, i16(3) + i16(7))                       # pen 3 high, 7 wide
    p.op(0x20, pt(20, 10) + pt(40, 30))               # line (10,20)-(30,40)
    p.op(0x21, pt(60, 50))                            # on to (50,60)
    p.op(0x30, rect(10, 100, 50, 160))
    p.op(0x50, rect(60, 100, 100, 161))
    p.op(0x58)                                        # the same oval again
    p.op(0x51, rect(110, 10, 150, 70))
    p.op(0x60, rect(110, 100, 170, 160) + i16(30) + i16(90))
    p.op(0x0E, struct.pack('>I', 12345))              # unknown: 0
    p.op(0x70, u16(10 + 12) + rect(0, 0, 0, 0) + pt(120, 200) + pt(180, 200) + pt(150, 260))
    p.op(0x03, u16(9)).op(0x0D, u16(12))
    p.op(0x28, pt(190, 20) + bytes([2]) + b'Hi')
    p.op(0x03, u16(3))                                # leaves "toronto"
    p.op(0x28, pt(195, 40) + bytes([3]) + b'abc')
    p.op(0x38).op(0x78)                               # same-rectangle, same-polygon: nothing
    return p.end().out


def vectors_v2():
    p = Pict(2, bytes(512))
    p.op(0x1A, u16(0) * 3)                            # black: stored as white
    p.op(0x1B, u16(0xFFFF) * 3)                       # white background: stored as 0
    p.op(0x09, bytes([0x55] * 8))                     # a pattern: fill mode 4
    p.op(0x71, u16(10 + 12) + rect(0, 0, 0, 0) + pt(10, 10) + pt(10, 60) + pt(50, 35))
    p.op(0x70, u16(10 + 16) + rect(0, 0, 0, 0) + pt(60, 10) + pt(60, 60) + pt(100, 60) + pt(100, 10))
    p.op(0x0C00, bytes(24))                           # a reserved header opcode: 24 bytes
    p.op(0x8200, bytes([0xFF]) * 260)                 # 2 * 0x82 bytes
    p.op(0xA1, u16(100) + u16(3) + b'xyz' + b'\0')    # long comment with its pad
    p.op(0x1A, u16(0x1200) + u16(0x3400) + u16(0x5600))
    p.op(0x20, pt(110, 10) + pt(110, 90))
    p.op(0x03, u16(21)).op(0x0D, u16(10))
    p.op(0x28, pt(150, 10) + bytes([2]) + b'OK' + b'\0')   # even count: a pad byte
    p.op(0x03, u16(0))
    p.op(0x28, pt(170, 10) + bytes([1]) + b'Z')
    p.op(0x2A, bytes([5, 3]) + b'abc' + b'\0')
    p.op(0x09, bytes([0xFF] * 8))
    p.op(0x50, rect(120, 120, 180, 200))
    return p.end().out


def bilevel(src, preamble):
    w, h, rows = read_pbm(src)
    p = Pict(2, bytes(512) if preamble else b'', (h, w))
    p.op(0x98, pixmap(w, h, 1, [(255, 255, 255), (0, 0, 0)], rows))
    return p.end().out


def pal16():
    p = Pict(2)
    rows = [bytes([0, 0x30, 0, 0x20, 0, 1, 0, 2]) * 2 for _ in range(4)]
    p.op(0x98, pixmap(16, 4, 8, [(i * 16, i, 255 - i) for i in range(16)], rows, packed=False))
    p.op(0x0030, rect(0, 0, 10, 10))
    return p.end().out


def oversized_row():
    p = Pict(2)
    table = [(i, i, i) for i in range(256)]
    p.op(0x98, pixmap(300, 1, 8, table, [bytes(300)], packed=False, counts=[65000]))
    p.raw(bytes(65000 - 300))
    return p.end().out


def cut_operands():
    p = Pict(1)
    p.op(0x20, pt(1, 1) + pt(2, 2))
    p.op(0x20, pt(3, 3))                              # half a line: the read fails
    return bytes(p.out)


def no_end():
    p = Pict(1)
    p.op(0x58)                                        # no oval yet: nothing
    p.op(0x30, rect(0, 0, 5, 5))
    return bytes(p.out)


def bad_header():
    return bytes(Pict(1).out[:10]) + b'\x12\x34' + b'\xff'


def peer():
    """Shapes only, for the comparison of renderings: texts would differ by their fonts."""
    p = Pict(1)
    p.op(0x0E, struct.pack('>I', 205))                # red: the fills take it too
    p.op(0x07, i16(3) + i16(3))
    p.op(0x20, pt(20, 10) + pt(80, 60))               # line (10,20)-(60,80)
    p.op(0x30, rect(10, 100, 60, 180))
    p.op(0x51, rect(100, 10, 150, 90))
    p.op(0x50, rect(100, 110, 160, 190))
    p.op(0x71, u16(10 + 12) + rect(0, 0, 0, 0) + pt(20, 210) + pt(90, 210) + pt(55, 280))
    p.op(0x60, rect(170, 20, 190, 120) + i16(0) + i16(180))
    return p.end().out


CASES = {
    'peer': peer,
    'v1': vectors_v1, 'v2': vectors_v2, 'pal16': pal16, 'oversized_row': oversized_row,
    'cut_operands': cut_operands, 'no_end': no_end, 'bad_header': bad_header,
}


def main():
    name, out = sys.argv[1], sys.argv[2]
    if name in ('bilevel', 'bilevel_preamble'):
        data = bilevel(sys.argv[3], name == 'bilevel_preamble')
    else:
        data = CASES[name]()
    with open(out, 'wb') as f:
        f.write(bytes(data))


if __name__ == '__main__':
    main()
