#!/usr/bin/python3
# An independent decoder of the engine's own vector file, written from its published record
# layouts: it checks the framing, every record length against its layout, the nesting of
# groups and paths, the head/follow-on pairs and the table and font positions (positions
# count from the start of the container the file sits in), and prints
# one line per record with its decoded fields. Any violation ends it with status 1.
import struct
import sys

TYPES = {'e': 12, 'E': 14, 'R': 16, 'Y': 17, 'h': 18, 'A': 20}


def fail(msg):
    print('BAD ' + msg)
    sys.exit(1)


def i32(b, o):
    return struct.unpack_from('<i', b, o)[0]


def u32(b, o):
    return struct.unpack_from('<I', b, o)[0]


def u16(b, o):
    return struct.unpack_from('<H', b, o)[0]


def pts(b, o, n):
    return ''.join('(%d,%d)' % (i32(b, o + 8 * k), i32(b, o + 8 * k + 4)) for k in range(n))


def cstr(b):
    return b.split(b'\0')[0].decode('latin-1')


def decode(data, base=0):
    out = []
    if data[:5] != bytes([0x7C, 0x3E, 0x24, 0x24, 0x27]):
        fail('magic')
    kind, version = chr(data[5]), data[6]
    if kind not in TYPES:
        fail('file type %r' % kind)
    if version not in (0x3C, 0x65):
        fail('version %#x' % version)
    e = version == 0x65
    h = data[7:94]
    if len(h) != 87 or h[81] != 1 or h[86] != 1:
        fail('file header')
    res = u32(h, 82)
    out.append('header %s %#x %s %d' % (kind, version, cstr(h[:81]), (200000 if res == 200 else res) // 1000))
    p = 94
    records = []
    while True:
        if p + 8 > len(data):
            fail('no end record')
        code, sub, length = struct.unpack_from('<HHI', data, p)
        body = data[p + 8:p + 8 + length]
        if len(body) != length:
            fail('record %d at %d runs past the end' % (code, p))
        records.append((p, code, sub, body))
        p += 8 + length
        if code == 32767:
            if length != 0:
                fail('end record with a body')
            break
    if p != len(data):
        fail('%d bytes after the end record' % (len(data) - p))
    pos = {r[0]: i for i, r in enumerate(records)}
    stack = []
    expect = None   # the follow-on record a head asks for
    for i, (at, code, sub, b) in enumerate(records):
        n = len(b)
        line = '%d %#x %d' % (code, sub, n)

        def need(ok, what):
            if not ok:
                fail('%d at %d: %s (length %d)' % (code, at, what, n))
        if expect is not None:
            need(code == expect[0], 'expected record %d' % expect[0])
            if expect[1] is not None:
                need(n == expect[1], 'follow-on length %d' % expect[1])
            expect = None
        if code == 1000:
            need(n == 101 and i == 0, 'layer descriptor')
            need(u32(b, 97) == base + at + 109, 'next position')
            line += ' name=%s mer=%d,%d,%d,%d' % (cstr(b[:81]), i32(b, 81), i32(b, 85), i32(b, 89), i32(b, 93))
        elif code == 1001:
            need(n == 4, 'serial')
            line += ' serial=%d' % u32(b, 0)
        elif code == 1006:
            need(n == 1, 'sub-version')
            line += ' value=%d' % b[0]
        elif code == 1002:
            dn = b[22]
            need(n >= 25 + 4 * dn, 'line style')
            k = b[24 + 4 * dn]
            need(n == 25 + 4 * dn + k, 'line style slots')
            line += ' id=%d name=%s n=%d unit=%d dashes=%s k=%d slots=%s' % (
                b[0], cstr(b[1:21]), dn, b[23], ','.join(str(i32(b, 24 + 4 * j)) for j in range(dn)), k,
                ','.join(str(x) for x in b[25 + 4 * dn:]))
        elif code == 1003:
            need(n == 90, 'level')
            line += ' name=%s first=%s second=%s flags=%d,%d' % (cstr(b[1:81]), b[86:89].hex(), b[82:86].hex(), b[0], b[89])
        elif code == 1004:
            need(n == 27, 'hatch head')
            line += ' id=%d name=%s unit=%d' % (b[0], cstr(b[1:21]), u16(b, 25))
        elif code == 1005:
            need(n >= 48 and n == 48 + 4 * b[47], 'hatch line')
            line += ' v=%s colour=%06x n=%d' % (','.join('%g' % x for x in struct.unpack_from('<5d', b, 0)),
                                                 b[40] << 16 | b[41] << 8 | b[42], b[47])
        elif code == 1007:
            need(n >= 53 and n == 53 + u32(b, 25), 'bitmap pattern')
            line += ' id=%d w=%d h=%d bits=%d' % (b[0], i32(b, 5), i32(b, 9), u16(b, 15))
        elif code in (604, 310):
            need(n == 10, 'position record')
            first, last = u32(b, 2), u32(b, 6)
            line += ' word=%d start=%d end=%d' % (u16(b, 0), first, last)
            if first and first != last:
                fa, la = first - base, last - base
                need(fa in pos and (la in pos or la == records[-1][0]), 'positions')
                inner = [r[1] for r in records[pos[fa]:pos.get(la, len(records) - 1)]]
                want = set(range(605, 613)) if code == 604 else {311}
                need(inner and all(c in want for c in inner), 'records between the positions %s' % inner)
        elif 605 <= code <= 612:
            fixed = {605: 25, 606: 29, 607: 33, 609: 31, 610: 19, 611: 26, 612: 125}
            if code == 608:
                s, t = b[25], b[26]
                need(s <= 16 and t <= 16 and n == 28 + 6 * s + 4 * t, 'table 608')
            else:
                need(n == fixed[code], 'table %d' % code)
            need(sub == (0 if code == 612 else 1), 'table sub')
            if code == 610:
                line += ' width=%d unit=%d style=%d colour=%06x' % (i32(b, 1), b[5], b[6], b[12] << 16 | b[13] << 8 | b[14])
            if code == 612:
                line += ' font=%s' % cstr(b[29:110])
        elif code == 311:
            need(n >= 114, 'font record')
            c = u16(b, 107)
            need(u16(b, 105) + c <= 256, 'font characters')
            m = b[109 + 2 * c]
            q = 110 + 2 * c + 31 * m
            L = u32(b, q)
            need(n == q + 4 + ((1 + L) if L else 0), 'font data length')
            line += ' name=%s chars=%d aliases=%d data=%d' % (cstr(b[:81]), c, m, L)
        elif code == 10 and not e:
            k = b[59]
            need(n == 61 + 8 * k and b[60] == 0, 'line')
            line += ' mer=%s pen=%d,%d,%d colour=%06x flags=%d p=%s s605=%d s608=%d extra=%s' % (
                pts(b, 0, 2), i32(b, 17), b[21], b[22], b[27] << 16 | b[28] << 8 | b[29], b[26], pts(b, 35, 2),
                u32(b, 51), u32(b, 55), pts(b, 61, k))
        elif code == 10:
            k = b[29]
            need(n == 30 + 8 * k, 'line')
            line += ' p=%s pen=%d s605=%d s608=%d flags=%d extra=%s' % (pts(b, 0, 2), u32(b, 16), u32(b, 20),
                                                                      u32(b, 24), b[28], pts(b, 30, k))
        elif code == 1030:
            k = b[68] if not e else u16(b, 39)
            need(n == (70 if not e else 41) + 8 * k, 'arc')
            if not e:
                line += ' centre=%s radius=%d,%d angles=%d,%d' % (pts(b, 35, 1), i32(b, 43), i32(b, 47), i32(b, 51),
                                                                   i32(b, 55))
        elif code == 110:
            k = u16(b, 86) if not e else u16(b, 44)
            need(n == (90 if not e else 46) + 8 * k, 'ellipse')
            if not e:
                line += ' rect=%s kind=%d rotation=%d' % (pts(b, 41, 2), u16(b, 57), i32(b, 70))
        elif code == 1040:
            need(n == (83 if not e else 54), 'arrow')
            if not e:
                line += ' shaft=%s heads=%s,%s' % (pts(b, 35, 2), pts(b, 51, 2), pts(b, 67, 2))
        elif code == 20:
            if not e:
                k = b[82]
                need(n == 84 + 8 * k and b[83] == 0, 'polyline head')
                count = u16(b, 35)
                line += ' count=%d kind=%d' % (count, u16(b, 37))
            else:
                k = u16(b, 21)
                need(n == 23 + 8 * k, 'polyline head')
                count = u16(b, 1)
                line += ' count=%d pen=%d' % (count, u32(b, 9))
            expect = (21, 8 * count)
        elif code == 21:
            line += ' p=%s' % pts(b, 0, min(n // 8, 4))
            if e:
                expect = (2302, 33)
        elif code == 100:
            if not e:
                need(n >= 45, 'polygon head')
                m = u16(b, 43)
                k = u16(b, 61 + 2 * m)
                need(n == 67 + 2 * m + 8 * k, 'polygon head')
                count = u16(b, 39)
                line += ' count=%d kind=%d rings=%s' % (count, u16(b, 41), ','.join(str(u16(b, 45 + 2 * j)) for j in range(m)))
            else:
                m, k = u16(b, 6), u16(b, 8)
                need(n == 33 + 2 * m + 8 * k, 'polygon head')
                count = u16(b, 2)
                line += ' count=%d fill=%d' % (count, u32(b, 12))
            expect = (101, 8 * count)
        elif code == 101:
            line += ' p=%s' % pts(b, 0, min(n // 8, 4))
        elif code == 200:
            need(n == 154, 'text head')
            line += ' rect=%s anchor=%s font=%s height=%d unit=%d' % (pts(b, 0, 2), pts(b, 30, 1), cstr(b[38:119]),
                                                                   i32(b, 19), b[18])
            expect = (201, None)
        elif code == 201:
            need(n > 0, 'empty text string')
            line += ' text=%s' % b.decode('latin-1')
        elif code == 1405:
            need(n >= 33 and n == 33 + u16(b, 31), 'text line')
            line += ' anchor=%s style=%d text=%s' % (pts(b, 16, 1), u16(b, 29), b[33:].decode('latin-1'))
        elif code == 210:
            need(n == 147, 'annotation head')
            expect = (211, None)
        elif code == 1210:
            need(n == 16, 'annotation head')
            expect = (1211, None)
        elif code in (211, 1211):
            need(n > 0, 'empty annotation text')
        elif code == 202:
            need(n == (35 if not e else 16), 'cloud head')
            expect = (203, 64)
        elif code == 204:
            need(n == (35 if not e else 17), 'crossout head')
            expect = (205, 64)
        elif code in (203, 205):
            need(b[32:] == bytes(32), 'upper half of the points')
            line += ' p=%s' % pts(b, 0, 4)
        elif code == 207:
            need(n == 70 and e, 'diamond')
        elif code == 500:
            need(n == (34 if not e else 11), 'icon')
        elif code == 600:
            need(n == 24, 'hotspot head')
            expect = (601, u32(b, 0))
        elif code == 1008:
            need(n == 32, 'metafile head')
            expect = (1009, u32(b, 16))
        elif code == 2300:
            need(n == (48 if not e else 27), 'paste head')
            expect = (2301, None)
        elif code == 41:
            need(n >= 7 and n == 7 + 2 * u16(b, 5), 'region head')
            expect = (42, 8 * u16(b, 3))
        elif code == 1400:
            need(n == (69 if not e else 4), 'group')
            if not e:
                need(b[58] == 0, 'group name end')
                line += ' mer=%s flags=%d,%d name=%s kind=%d' % (pts(b, 0, 2), b[16], b[17], cstr(b[18:59]), u16(b, 67))
            stack.append(401)
        elif code == 602:
            need(n >= 26 and n == 26 + 8 * b[0], 'path')
            stack.append(603)
        elif code in (401, 603):
            need(n == 0 and stack and stack[-1] == code, 'unbalanced end of members')
            stack.pop()
        elif code == 32767:
            need(not stack, 'open group at the end')
        elif code in (2301, 2302, 42, 601, 1009):
            pass
        else:
            fail('unknown record %d' % code)
        out.append(line)
    if expect is not None:
        fail('missing follow-on record %d' % expect[0])
    return out


if __name__ == '__main__':
    # --base N: the file was cut from a container at offset N, where its positions count from.
    args = sys.argv[1:]
    base = 0
    if args[:1] == ['--base']:
        base, args = int(args[1]), args[2:]
    for name in args:
        print('\n'.join(decode(open(name, 'rb').read(), base)))
