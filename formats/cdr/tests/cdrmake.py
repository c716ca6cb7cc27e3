#!/usr/bin/python3
"""Writes Cadra drawings for the tests and the fuzz seeds, from the file layout the reader
reads: the 264-byte header with its tables, the view directory, and per view a backward chain
of entity records (each record's first field is the length of the record in front of it),
closed by the trailing length of the closing record. Beside each drawing it writes what the
reader should find: one line per entity header and per primitive, in reading order (from
each view's end back to its start), with the key points already through the view transform.

Usage:
  cdrmake.py DRAWING.cad --version 8|10|11 [--motorola] [--switch] [--f64] [--views N]
             [--kind mixed|big|unknown] [--unit U] [--expect FILE] [--dxf FILE] [--count N]
  cdrmake.py --seeds FOLDER
"""
import argparse
import math
import os
import struct
import sys


class Writer:
    def __init__(self, version, motorola, switch):
        self.version = version
        self.bo = '>' if motorola else '<'
        self.switch = switch

    def u8(self, v):
        return struct.pack('B', v & 0xFF)

    def u16(self, v):
        return struct.pack(self.bo + 'H', v & 0xFFFF)

    def u32(self, v):
        return struct.pack(self.bo + 'I', v & 0xFFFFFFFF)

    def f32(self, v):
        return struct.pack(self.bo + 'f', v)

    def f64(self, v):
        return struct.pack(self.bo + 'd', v)

    def real(self, v, dbl):
        return self.f64(v) if dbl else self.f32(v)

    def short_real(self, v):
        # the high 16 bits of the single
        b = struct.pack('>f', v)
        hi = b[:2]
        return hi if self.bo == '>' else hi[::-1]


def pad(body, multiple):
    return body + b'\0' * ((multiple - len(body) % multiple) % multiple)


def f32r(v):
    return struct.unpack('f', struct.pack('f', v))[0]


class View:
    """A view's transform: scale, origin and rotation A (no mirror)."""

    def __init__(self, scale=1.0, ox=0.0, oy=0.0, rot=0.0, dbl=False):
        self.scale, self.ox, self.oy, self.rot, self.dbl = scale, ox, oy, rot, dbl

    def place(self, x, y, f32form):
        s, ox, oy, a = self.scale, self.ox, self.oy, self.rot
        if f32form:
            s, ox, oy, a = f32r(s), f32r(ox), f32r(oy), f32r(a)
        x, y = x * s + ox, y * s + oy
        dx, dy = x - ox, y - oy
        x = dx * math.cos(a) - dy * math.sin(a) + ox
        y = dx * math.sin(a) + dy * math.cos(a) + oy
        return x, -y


def prim_header(w, ptype, dbl, attr1=0, attr3=0, attr4=0):
    if w.version == 8:
        w0 = ptype | (attr1 << 8) | ((1 if dbl else 0) << 14)
        short = ptype <= 13 or 50 <= ptype <= 52 or ptype == 56 or 59 <= ptype <= 61 or 100 <= ptype <= 103
        if short:
            return w.u16(w0) + (b'\0\0' if w.switch else b'')
        return w.u16(w0) + w.u16(0)
    return w.u16(ptype) + bytes([attr1, 0, attr3, attr4, 1 if dbl else 0, 0])


class Prim:
    """One primitive: its bytes and the expected line."""

    def __init__(self, w, view, ptype, dbl, **k):
        self.w, self.view, self.ptype, self.dbl, self.k = w, view, ptype, dbl, k

    def pt(self, x, y):
        return self.w.real(x, self.dbl) + self.w.real(y, self.dbl)

    def placed(self, x, y, a4):
        f = not self.dbl
        if f:
            x, y = f32r(x), f32r(y)
        if a4:
            return x, -y
        vx, vy = self.view.place(x, y, not self.view.dbl)
        return (f32r(vx), f32r(vy)) if f else (vx, vy)

    def encode(self):
        w, d, k, t = self.w, self.dbl, self.k, self.ptype
        v8 = w.version == 8
        sw = w.switch and v8
        if t == 1:
            body = self.pt(*k['p'])
        elif t == 2:
            body = self.pt(*k['p']) + self.pt(*k['q'])
        elif t == 3:
            body = self.pt(*k['c']) + w.real(k['r'], d)
        elif t == 4:
            body = self.pt(*k['c']) + w.real(k['r'], d) + w.real(k['a1'], d) + w.real(k['a2'], d)
        elif t == 11:
            body = self.pt(*k['c']) + b''.join(w.real(v, d) for v in (k['r'], k['a1'], k['a2'], k['r2'], k['rot']))
        elif t == 5:
            text = k['text'] if isinstance(k['text'], bytes) else k['text'].encode()
            if v8:
                body = pad(self.pt(*k['p']) + w.u16(len(text)) + (b'\0\0' if sw else b'') + text, 4 if sw else 2)
            else:
                body = pad(self.pt(*k['p']) + w.u32(len(text)) + text, 8)
        elif t == 7:
            s = k['segments']
            pts = b''.join(self.pt(x, y) for x, y in k['points'])
            if v8:
                fill = (b'\0' * (6 if d else 2)) if sw else b''
                seg, frac = k.get('seg', (1, 2)), k.get('frac', (0.5, 0.25))
                body = w.u16(s) + fill + bytes(seg) + fill + w.real(frac[0], d) + w.real(frac[1], d) + pts
            else:
                head = (w.u32(s) + b'\0' * 4) if d else (b'\0' * 4 + w.u32(s))
                seg, frac = k.get('seg', (7, 9)), k.get('frac', (0.5, 0.25))
                body = head + w.u32(seg[0]) + w.u32(seg[1]) + w.real(frac[0], d) + w.real(frac[1], d) + pts
        elif t == 8:
            n = k.get('count', len(k['points']) - 1)
            pts = b''.join(self.pt(x, y) for x, y in k['points'])
            if v8:
                body = w.u16(n) + ((b'\0' * (6 if d else 2)) if sw else b'') + pts
            else:
                body = ((w.u32(n) + b'\0' * 4) if d else (b'\0' * 4 + w.u32(n))) + pts
        elif t == 10:
            if v8:
                body = bytes([k['kind'], k['b']]) + (b'\0\0' if sw else b'') + self.pt(*k['p'])
            else:
                body = w.u16(k['b']) + bytes([k['kind']]) + b'\0' * 5 + self.pt(*k['p'])
        elif t == 9:
            m = k['matrix']
            mat = b''.join(w.real(v, d) for v in m) + w.real(k['rot'], d) + w.real(k['scale'], d)
            if v8:
                body = bytes([k['kind'], k['b']]) + (b'\0\0' if sw else b'') + mat
            else:
                body = w.u16(k['b']) + bytes([k['kind']]) + b'\0' * 5 + mat
        elif t == 12:
            # an offset (versions 10 and 11): the distance, the first and last segment, the fractions
            body = w.real(k['d'], d) + w.u32(k['seg'][0]) + w.u32(k['seg'][1]) + w.real(k['frac'][0], d) + w.real(k['frac'][1], d)
        elif t == 100:
            # a reference to the curve primitive of another entity of the view (versions 10 and 11)
            body = w.u16(0) + w.u16(0) + w.u32(1) + w.u32(k.get('offset', 0))
        elif t == 50:
            reals = b''.join(w.real(v, d) for v in (k['width'], 1, 2, 3, 4))
            body = w.u32(k['flags']) + (b'\0' * 4 if (d and not v8) else b'') + reals
        elif t == 104:
            data = k['data']
            length = 2 + 16 + len(data)
            words = b''.join(w.u16(0) for _ in range(8))
            if v8:
                body = pad(w.u16(length) + (b'\0\0' if sw else b'') + w.u32(k['tx']) + w.u32(k['ty']) + w.u16(k['kind']) +
                           words + data, 4 if sw else 2)
            else:
                body = pad(w.u32(length) + w.u32(k['tx']) + w.u32(k['ty']) + w.u16(k['kind']) + words + data, 8)
        elif t == 6:
            text = k['text'].encode()
            reals = b''.join(w.real(v, d) for v in (1, 0, k['p'][0], 0, 1, k['p'][1], 0, 1, 0.1, 0.2))
            if v8:
                body = pad(bytes([k.get('font', 0), 0]) + (b'\0\0' if sw else b'') + reals + b'\0\0' + w.u16(len(text)) + text,
                           4 if sw else 2)
            else:
                body = pad((b'\0' * 4 if d else b'') + bytes([k.get('font', 0), 0, 0, 0]) + reals + w.u32(len(text)) + text, 8)
        elif t == 102:
            text = k['text'].encode()
            if v8:
                body = pad(w.u16(len(text)) + (b'\0\0' if sw else b'') + text, 4 if sw else 2)
            else:
                body = pad(w.u32(len(text)) + text, 8)
        elif t == 103:
            data = k['data']
            if v8:
                body = pad(w.u16(k['kind']) + w.u16(len(data)) + data, 4 if sw else 2)
            else:
                body = pad(w.u16(0) + w.u16(k['kind']) + w.u32(len(data)) + data, 8)
        else:
            body = k.get('raw', b'')
        return prim_header(w, t, d, k.get('attr1', 0), k.get('attr3', 0), k.get('attr4', 0)) + body

    def expect(self, a4):
        k, t = self.k, self.ptype
        head = 'P %d %d' % (t, 1 if self.dbl else 0)
        g = lambda v: f32r(v) if not self.dbl else v
        s, a = (self.view.scale, self.view.rot)
        if not self.dbl or not self.view.dbl:
            s, a = f32r(s), f32r(a)
        if self.view.dbl:
            s, a = self.view.scale, self.view.rot
        if t == 1:
            return head + ' %r %r' % self.placed(*k['p'], a4)
        if t == 2:
            return head + ' %r %r %r %r' % (self.placed(*k['p'], a4) + self.placed(*k['q'], a4))
        if t == 3:
            r = g(k['r']) if a4 else g(g(k['r']) * s)
            return head + ' %r %r %r' % (self.placed(*k['c'], a4) + (r,))
        if t == 4:
            r = g(k['r']) if a4 else g(g(k['r']) * s)
            a1 = g(k['a1']) if a4 else g(g(k['a1']) + a)
            a2 = g(k['a2']) if a4 else g(g(k['a2']) + a)
            return head + ' %r %r %r %r %r' % (self.placed(*k['c'], a4) + (r, a1, a2))
        if t == 11:
            r = g(k['r']) if a4 else g(g(k['r']) * s)
            return head + ' %r %r %r' % (self.placed(*k['c'], a4) + (r,))
        if t == 5:
            return head + ' %r %r "%s"' % (self.placed(*k['p'], a4) + (k['text'],))
        if t in (7, 8):
            pts = [self.placed(x, y, a4) for x, y in k['points']]
            return head + ' %d' % len(pts) + ''.join(' %r %r' % p for p in pts)
        if t == 10:
            return head + ' %d %d %r %r' % ((k['kind'], k['b']) + self.placed(*k['p'], a4))
        if t == 50:
            width = g(k['width']) if a4 else g(g(k['width']) * s)
            return head + ' %d %r' % (k['flags'], width)
        if t == 102:
            return head + ' "%s"' % k['text']
        if t == 103:
            return head + ' %d %d' % (k['kind'], len(k['data']))
        return head


class Entity:
    def __init__(self, etype, prims, layer=1, colour=0, a4=False, skip=False, box=(0, 0, 0, 0), island=False, fill=0):
        self.etype, self.prims, self.layer, self.colour, self.fill = etype, prims, layer, colour, fill
        self.island = island
        self.a4, self.skip, self.box = a4, skip, box


def header_length(w, etype):
    if w.version == 8:
        if etype in (1, 2, 66, 103):
            return 8 if w.switch else 6
        if etype in (50, 65, 100):
            return 8
        return 16
    extra = 8 if w.version == 11 else 0
    return (16 if etype in (1, 2, 103) else 32) + extra


def entity_header(w, e, front, count):
    hl = header_length(w, e.etype)
    if w.version == 8:
        word = (count & 0xFF) | ((1 if e.a4 else 0) << 11) | ((1 if e.skip else 0) << 8)
        h = w.u16(front) + w.u16(word) + bytes([e.layer & 0xFF, (e.colour & 0xF) << 4]) + w.u16(e.etype)
        if hl == 16:
            h += b''.join(w.short_real(v) for v in e.box)
        # A 6-byte header: the type word is the first primitive's header word.
        h = h[:hl]
    else:
        fa = 0x20 if e.a4 else 0   # byte 10 bit 5: flag A4
        fb = 0x40 if e.skip else 0  # byte 11 bit 6: flag B5
        h = w.u32(front) + w.u16(e.etype) + w.u16(count) + w.u16(e.layer) + bytes([fa, fb, e.fill, e.colour, 0, 0])
        if w.version == 11:
            h += w.u32(0) + w.u32(0)
        if hl >= 32:
            h += b''.join(w.f32(v) for v in e.box)
    return h + b'\0' * (hl - len(h))


def view_record(w, view, box):
    """The view record at the view's start (entity type 31), as long as its fixed layout."""
    a, s = view.rot, view.scale
    m = [s * math.cos(a), -s * math.sin(a), view.ox, s * math.sin(a), s * math.cos(a), view.oy]
    e = Entity(31, [], layer=0, box=box)
    if w.version == 8:
        size = 200
        at_f, at_d = (72, 120) if w.switch else (68, 116)
    elif w.version == 10:
        size, at_f, at_d = 512, 96, 144
    else:
        size, at_f, at_d = 520, 104, 152
    rec = bytearray(size)
    h = entity_header(w, e, 0, 0)
    if view.dbl:
        # flag A1: the f64 form is valid
        h = bytearray(h)
        if w.version == 8:
            word = struct.unpack(w.bo + 'H', bytes(h[2:4]))[0] | (1 << 10)
            h[2:4] = w.u16(word)
        else:
            h[10] |= 2
        h = bytes(h)
    rec[0:len(h)] = h
    f = b''.join(w.f32(v) for v in m) + w.f32(a) + w.f32(s)
    rec[at_f:at_f + len(f)] = f
    if view.dbl:
        d = b''.join(w.f64(v) for v in m) + w.f64(a) + w.f64(s)
        rec[at_d:at_d + len(d)] = d
    if w.version >= 10 and not (w.version == 11 and view.dbl):
        # the record header at +208 (in version 11 the f64 form's scale lies there), the placement's primitive header and an origin point
        rec[208:208 + 16] = entity_header(w, Entity(31, [], layer=0), 0, 0)[:16]
        ph = prim_header(w, 1, False)
        at = 248 if w.version == 11 else 240
        rec[at:at + len(ph)] = ph
        o = w.f32(view.ox) + w.f32(view.oy)
        rec[at + 16:at + 16 + 8] = o
    return bytes(rec)


def view_bytes(w, view, entities, box):
    """The view's records in file order, and its closing length. A reference primitive names
    its target entity: the offset is found from a first layout (lengths do not depend on it)."""
    refs = [p for e in entities for p in e.prims if p.ptype == 100 and 'target' in p.k]
    if refs:
        at = {}
        laid = view_layout(w, view, entities, box, at)
        for p in refs:
            target = p.k['target']
            # the reader finds the primitive's header 28 bytes past the offset
            p.k['offset'] = at[id(target)] + header_length(w, target.etype) - 28
        return view_layout(w, view, entities, box, at)
    return view_layout(w, view, entities, box, {})


def view_layout(w, view, entities, box, at):
    fig = getattr(view, 'figure', None)
    if fig:
        body = b''.join(p.encode() for p in fig.prims)
        records = [pad(entity_header(w, fig, 0, len(fig.prims)) + body, 4 if (w.version >= 10 or w.switch) else 2)]
    else:
        records = [view_record(w, view, box)]
    for e in entities:
        body = b''.join(p.encode() for p in e.prims)
        records.append((e, body))
    out = bytearray(records[0])
    front = len(records[0])
    for e, body in records[1:]:
        at[id(e)] = len(out)
        h = entity_header(w, e, front, len(e.prims))
        rec = h + body
        if w.version >= 10:
            rec = pad(rec, 4)
        elif w.switch:
            rec = pad(rec, 4)
        else:
            rec = pad(rec, 2)
        out += rec
        front = len(rec)
    if w.version >= 10:
        closing = w.u32(front) + b'\0' * 4
        out += closing + w.u32(len(closing))
    elif w.switch:
        closing = w.u16(front) + b'\0\0'
        out += closing + w.u16(len(closing))
    else:
        # the last entity record is the closing record itself
        out += w.u16(front)
    return bytes(out)


def mixed_entities(w, view, dbl, index):
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    ents = [
        Entity(1, [P(1, p=(7.0, -7.0))], layer=10),
        Entity(2, [P(2, p=(1.0 + index, 2.0), q=(4.5, -3.25))], layer=3, colour=2),
        Entity(3, [P(3, c=(10.0, 5.0), r=2.5)], layer=4, box=(7.5, 2.5, 12.5, 7.5)),
        Entity(3, [P(4, c=(0.0, 1.0), r=1.5, a1=0.25, a2=1.75)], layer=4, box=(-1.5, -0.5, 1.5, 2.5)),
        Entity(5, [P(5, p=(2.0, 3.0), text='Hello')], layer=5, box=(2, 3, 4, 4)),
        Entity(7, [P(7, segments=2, points=[(0.0, 0.0), (1, 1), (2, 1), (3, 0), (4, -1), (5, -1), (6, 0)])],
               layer=6, box=(0, -1, 6, 1)),
        Entity(8, [P(8, points=[(0.0, 0.0), (1.0, 2.0), (3.0, 2.0), (4.0, 0.5)])], layer=7, box=(0, 0, 4, 2)),
        Entity(11, [P(11, c=(3.0, 3.0), r=2.0, a1=0.0, a2=3.0, r2=1.0, rot=0.5)], layer=8, box=(1, 2, 5, 4)),
        Entity(2, [P(2, p=(5.0, 5.0), q=(6.0, 7.0)), P(50, flags=0, width=0.125)], layer=3, box=(5, 5, 6, 7)),
        Entity(2, [P(2, p=(-2.0, 1.0), q=(-1.0, 8.0))], layer=9, a4=True),
        Entity(2, [P(2, p=(9.0, 9.0), q=(9.5, 9.5))], layer=9, skip=True),
        Entity(18, [P(10, kind=1, b=4, p=(2.5, 2.5)), P(102, text='SYM')], layer=2, box=(2, 2, 3, 3)),
        Entity(24, [P(103, kind=24, data=b'\x01\x02\x03')], layer=2, box=(0, 0, 0, 0)),
    ]
    return ents


def geom_entities(w, view, dbl, index):
    """Every geometric kind the reader draws; view 1 is also the symbol view 0 places."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    if index == 1:
        return [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 0.5))], layer=3)]
    curve = [(0.0, 0.0), (1, 1), (2, 1), (3, 0), (4, -1), (5, -1), (6, 0), (7, 1), (8, 2), (9, 2)]
    return [
        Entity(1, [P(1, p=(7.0, -7.0))], layer=10),
        Entity(2, [P(2, p=(1.0, 2.0), q=(4.5, -3.25))], layer=3),
        Entity(3, [P(3, c=(10.0, 5.0), r=2.5)], layer=4),
        Entity(3, [P(4, c=(0.0, 1.0), r=1.5, a1=0.25, a2=1.75)], layer=4),
        Entity(11, [P(11, c=(3.0, 3.0), r=2.0, a1=0.0, a2=7.0, r2=1.0, rot=0.5)], layer=8),
        Entity(8, [P(8, points=[(0.0, 0.0), (1.0, 2.0), (3.0, 2.0), (4.0, 0.5)])], layer=7),
        Entity(23, [P(8, points=[(10.0, 10.0), (14.0, 10.0), (14.0, 13.0), (10.0, 13.0), (10.0, 10.0)])], layer=7),
        Entity(7, [P(7, segments=3, points=curve, seg=(1, 3), frac=(0.0, 1.0))], layer=6),
        Entity(26, [P(10, kind=1, b=1, p=(20.0, 20.0))], layer=2),
        # markers inside the extents the other shapes give, so the twin's page fit stays
        Entity(27, [P(10, kind=1, b=1, p=(2.0, 8.0))], layer=2),
        Entity(29, [P(10, kind=1, b=1, p=(6.0, 8.0))], layer=2),
        Entity(18, [P(10, kind=1, b=1, p=(8.0, 6.0)), P(102, text='SYM')], layer=2),
        Entity(19, [P(10, kind=1, b=1, p=(-5.0, -6.0))], layer=2),
        # an area with an island: read from the end, the group opens, collects both boundaries
        # and closes at the line before them
        Entity(2, [P(2, p=(16.0, 16.0), q=(17.0, 17.0))], layer=3),
        Entity(8, [P(8, points=[(12.0, 15.0), (13.0, 15.0), (13.0, 16.0), (12.0, 15.0)])], layer=7, island=True),
        Entity(8, [P(8, points=[(11.0, 14.0), (15.0, 14.0), (15.0, 18.0), (11.0, 18.0), (11.0, 14.0)])], layer=7,
               island=True),
        Entity(24, [P(103, kind=31, data=b''.join(w.f64(0) for _ in range(4)) + w.u32(0) + w.u32(0) + w.u32(15) +
                     w.u32(0))], layer=7),
    ]


# Run-coded rows: 100 set then 156 clear; 8 set rows; a literal row (pairs swapped); rows
# counted without writing; 3 clear rows; runs that overrun 256 pixels (clipped); the rest clear.
TILE_ROWS = (bytes([0x43, 100, 156]) + bytes([0xA7]) + bytes([0xDF]) + bytes(range(32)) + bytes([0xE1]) +
             bytes([0x82]) + bytes([0x04, 200, 100, 50]) + bytes([0x44, 10, 20, 30]))


def tile_bits(kind, data):
    rows = [[0] * 256 for _ in range(256)]
    if kind in (2, 4):
        return [[1 if kind == 4 else 0] * 256 for _ in range(256)]
    at, row = 0, 0
    while row < 256 and at < len(data):
        c = data[at]
        at += 1
        if c <= 0x7F:
            colour, x = (c >> 6) & 1, 0
            for _ in range((c & 0x3F) - 1):
                n = data[at]
                at += 1
                for _ in range(n):
                    if x < 256:
                        rows[row][x] = colour
                    x += 1
                colour ^= 1
            row += 1
        elif c == 0xDF:
            b = data[at:at + 32]
            at += 32
            b = b''.join(bytes([b[i + 1], b[i]]) for i in range(0, 32, 2))
            rows[row] = [(b[x >> 3] >> (7 - (x & 7))) & 1 for x in range(256)]
            row += 1
        else:
            for _ in range((c & 0x1F) + 1):
                if row < 256 and 0xA0 <= c <= 0xBF:
                    rows[row] = [1] * 256
                row += 1
    return rows


def tile_entities(w, view, dbl, index, pbm):
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    if index != 0:
        return [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 1.0))], layer=1)]
    tiles = [(2, b''), (4, b''), (1, TILE_ROWS)]
    ents = []
    for n, (kind, data) in enumerate(tiles):
        ents.append(Entity(104, [P(104, tx=256 * n, ty=0, kind=kind, data=data)], layer=1, box=(0, 0, 255, 0)))
        if pbm and index == 0:
            rows = tile_bits(kind, data)
            with open('%s.%d.pbm' % (pbm, n), 'wb') as f:
                f.write(b'P4\n256 256\n')
                for r in rows:
                    f.write(bytes(sum(r[8 * i + j] << (7 - j) for j in range(8)) for i in range(32)))
    return ents


def arrow_entities(w, view, dbl, index):
    """Lines, arcs and polylines with arrow style s at both ends (s = 1 to 15), and an arc and
    a polyline with styles 1 and 13."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    if index != 0:
        return [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 1.0))], layer=1)]
    # read last: arcs and polylines of every style (read from style 15 down, polylines first)
    ents = [Entity(3, [P(4, c=(40.0, 6.0 * s), r=2.0, a1=0.5, a2=2.0, attr3=s, attr4=s)], layer=1) for s in range(1, 16)]
    ents += [Entity(8, [P(8, points=[(60.0, 6.0 * s), (63.0, 6.0 * s + 1), (65.0, 6.0 * s + 4)], attr3=s, attr4=s)], layer=1)
             for s in range(1, 16)]
    ents += [Entity(2, [P(2, p=(0.0, 2.0 * s), q=(4.0, 2.0 * s + 1), attr3=s, attr4=s)], layer=1) for s in range(1, 16)]
    ents.append(Entity(3, [P(4, c=(10.0, 0.0), r=2.0, a1=0.5, a2=2.0, attr3=1, attr4=1)], layer=1))
    ents.append(Entity(8, [P(8, points=[(20.0, 0.0), (23.0, 1.0), (25.0, 4.0)], attr3=1, attr4=13)], layer=1))
    return ents


def text_entities(w, view, dbl, index):
    """A text with a new line, a framed run and a Kanji run; texts under a height override
    and the same text in the next entity."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    if index != 0:
        return [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 1.0))], layer=1)]
    runs = b'AB\nCD\x14EF\x19G\x8d\x30\x21\x8e'
    override = w.f32(0.2) if True else b''
    return [
        Entity(5, [P(5, p=(1.0, 1.0), text=runs)], layer=1),
        Entity(5, [P(103, kind=5, data=bytes([2]) + override), P(5, p=(1.0, 5.0), text='H', attr1=8)], layer=1),
        Entity(5, [P(5, p=(1.0, 7.0), text='H', attr1=8)], layer=1),
    ]


def text2_entities(w, view, dbl, index):
    """A drop and a raise, a new line, size changes by halves and quarters, and the small line
    drawings of sub-codes 3 (one line) and 6 (three lines) after the last run."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    if index != 0:
        return [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 1.0))], layer=1)]
    lines = lambda *v: b''.join(w.f32(x) for x in v)
    runs = (b'I\x81J\x82K\nP\x8bL\x8cM\x8f\x01N\x8f\x02O' + b'\x8f\x03' + lines(0.0, 0.0, 0.5, 0.25) +
            b'\x8f\x06' + lines(0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0))
    return [Entity(5, [P(5, p=(1.0, 1.0), text=runs)], layer=1)]


def fill_entities(w, view, dbl, index):
    """Circles and areas under each entity fill code (versions 10 and 11): a circle entity of
    type 20 hatched, one of type 3 that asks for it in vain, areas hatched, solid and open."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    if index != 0:
        return [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 1.0))], layer=1)]
    square = lambda x: [(x, 0.0), (x + 1.0, 0.0), (x + 1.0, 1.0), (x, 1.0)]
    return [Entity(20, [P(3, c=(0.0, 0.0), r=1.0)], layer=1, fill=2),
            Entity(3, [P(3, c=(3.0, 0.0), r=1.0)], layer=1, fill=2),
            Entity(23, [P(8, points=square(6.0))], layer=1, fill=3),
            Entity(23, [P(8, points=square(8.0))], layer=1, fill=1),
            Entity(23, [P(8, points=square(10.0))], layer=1, fill=0)]


def marker_entities(w, view, dbl, index):
    """A line of line font 5, a line with its width pair, and an arrow, a triangle (hatched)
    and a symbol outline marker, each placed by a marker primitive."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    if index != 0:
        return [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 1.0))], layer=1)]
    return [Entity(2, [P(2, p=(0.0, 0.0), q=(3.0, 4.0), attr1=5)], layer=1),
            Entity(2, [P(2, p=(0.0, 6.0), q=(2.0, 6.0)), P(50, width=0.05, flags=1 << 13)], layer=1),
            Entity(27, [P(10, kind=1, b=0, p=(6.0, 0.0))], layer=1),
            Entity(29, [P(10, kind=1, b=0, p=(9.0, 0.0))], layer=1, fill=2),
            Entity(18, [P(10, kind=1, b=0, p=(12.0, 0.0)), P(102, text='SYM')], layer=1)]


def offset_entities(w, view, dbl, index):
    """A straight curve along x; an offset curve entity (type 12) a half unit beside it, and
    an offset curves entity (type 38) with two offsets of a quarter and of one unit."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    if index != 0:
        return [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 1.0))], layer=1)]
    curve = Entity(7, [P(7, segments=1, points=[(0.0, 0.0), (1.0, 0.0), (2.0, 0.0), (3.0, 0.0)], seg=(1, 1),
                         frac=(0.0, 1.0))], layer=1)
    off = lambda d: P(12, d=d, seg=(1, 1), frac=(0.0, 1.0))
    ref = lambda: P(100, target=curve)
    return [curve, Entity(12, [off(0.5), ref()], layer=1), Entity(38, [off(0.25), ref(), off(1.0), ref()], layer=1)]


def ref_entities(w, view, dbl, index, args):
    """One line in each view; in view 0 a reference (origin 2, 3, rotation 0.5) and an
    overlay property to the drawings named."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    ents = [Entity(2, [P(2, p=(float(index), 0.0), q=(float(index) + 1, 0.5))], layer=4)]
    if index != 0:
        return ents
    if args.ref:
        name = (args.ref.encode() + b'_' * 8)[:8]
        record = (w.u32(0) + w.f32(2.0) + w.f32(3.0) + w.f32(0.5) + w.f32(1.0) + w.f32(0) + w.f32(0) + name +
                  w.f32(0) + w.f32(0) + w.u32(1) + w.u32(0))
        ents.append(Entity(24, [P(103, kind=6, data=record)], layer=4))
    if args.overlay:
        text = (args.overlay.encode() + b' overlay').ljust(32, b'\0')
        record = b'\0' * 8 + text + bytes([1]) + b'\0' * 7 + w.u32(3) + b'\0' * 4
        ents.append(Entity(24, [P(103, kind=22, data=record)], layer=4))
    return ents


def drawing(args):
    w = Writer(args.version, args.motorola, args.switch and args.version == 8)
    by_kind = {'arrows': arrow_entities, 'text': text_entities, 'text2': text2_entities, 'fills': fill_entities,
               'markers': marker_entities, 'offsets': offset_entities}
    views = []
    for i in range(args.views):
        view = View(scale=[1.0, 2.0, 0.5][i % 3], ox=10.0 * i, oy=-5.0 * i, rot=[0.0, 0.3, -0.7][i % 3],
                    dbl=args.f64 and i % 2 == 1)
        if args.kind == 'unknown':
            ents = [Entity(13, [], layer=1, box=(0, 0, 1, 1)), Entity(13, [], layer=1, box=(0, 0, 1, 1)),
                    Entity(2, [Prim(w, view, 2, args.f64, p=(0, 0), q=(1, 1))], layer=1)]
        elif args.kind == 'tiles':
            ents = tile_entities(w, view, args.f64, i, args.pbm)
        elif args.kind in by_kind:
            ents = by_kind[args.kind](w, view, args.f64, i)
        elif args.kind == 'selfsym':
            # view 1 places itself: the nesting must end
            P = lambda t, **k: Prim(w, view, t, args.f64, **k)
            ents = [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 0.0))], layer=1)]
            if i == 1:
                ents.append(Entity(19, [P(10, kind=1, b=1, p=(0.0, 1.0))], layer=1))
        elif args.kind == 'ref':
            ents = ref_entities(w, view, args.f64, i, args)
        elif args.kind == 'figures':
            # views 65 on hold the figures named: a name record first, then a line
            P = lambda t, **k: Prim(w, view, t, args.f64, **k)
            names = args.figures.split(',') if args.figures else []
            ents = [Entity(2, [P(2, p=(0.0, 0.0), q=(0.5, 0.5))], layer=1)]
            if i >= 65 and i - 65 < len(names):
                view.figure = Entity(24, [P(102, text=names[i - 65])], layer=0)
                ents = [Entity(2, [P(2, p=(0.0, 0.0), q=(1.0, 2.0))], layer=0)]
        elif args.kind == 'placer':
            P = lambda t, **k: Prim(w, view, t, args.f64, **k)
            ents = [Entity(2, [P(2, p=(0.0, 0.0), q=(0.5, 0.5))], layer=1)]
            if i == 0:
                for n, name in enumerate(args.figures.split(',')):
                    m = (1.0, 0.0, 5.0 * n, 0.0, 1.0, 2.0)
                    ents.append(Entity(28, [P(6, p=(5.0 * n, 2.0), text=name),
                                            P(9, kind=0, b=0, matrix=m, rot=0.0, scale=1.0)], layer=6))
        elif args.kind == 'geom':
            ents = geom_entities(w, view, args.f64, i)
        elif args.kind == 'big':
            ents = big_entities(w, view, args.f64, args.count)
        else:
            ents = mixed_entities(w, view, args.f64, i)
        views.append((view, ents))
    return w, views


def big_entities(w, view, dbl, count):
    """`count` primitives of lines, arcs, polylines, texts and symbol instances in turn."""
    P = lambda t, **k: Prim(w, view, t, dbl, **k)
    ents = []
    for i in range(count):
        x, y = float(i % 1000), float(i // 1000)
        kind = i % 5
        if kind == 0:
            ents.append(Entity(2, [P(2, p=(x, y), q=(x + 0.5, y + 0.5))], layer=1))
        elif kind == 1:
            ents.append(Entity(3, [P(4, c=(x, y), r=0.4, a1=0.0, a2=1.5)], layer=2, box=(x - .4, y - .4, x + .4, y + .4)))
        elif kind == 2:
            ents.append(Entity(8, [P(8, points=[(x, y), (x + .2, y + .3), (x + .4, y), (x + .6, y + .3)])], layer=3,
                               box=(x, y, x + .6, y + .3)))
        elif kind == 3:
            ents.append(Entity(5, [P(5, p=(x, y), text='T%d' % i)], layer=4, box=(x, y, x + 1, y + .2)))
        else:
            ents.append(Entity(18, [P(10, kind=1, b=2, p=(x, y))], layer=5, box=(x, y, x + .1, y + .1)))
    return ents


def write(args):
    w, views = drawing(args)
    n_views = len(views)
    head = bytearray(264)
    vtext = ('V%d.%d' % (args.version, 2 if args.version == 11 else 0)).encode()
    head[0:len(vtext)] = vtext
    # byte 8 is the byte-order byte: the first byte of the last view index
    last = n_views - 1
    head[8:12] = struct.pack('<I', last) if not args.motorola else struct.pack('>I', last)
    if not args.motorola and head[8] == 0:
        sys.exit('an Intel-order drawing needs a last view index whose low byte is not 0')
    head[24:32] = w.f64(args.unit)
    head[60:64] = w.u32(1)  # what the figure index's header test asks
    head[32:36] = w.u32(1 if w.switch else 0)
    head[64:68] = w.f32(args.text1)
    head[72:76] = w.f32(args.text2)
    head[80:84] = w.f32(args.text3)
    tables = bytearray()
    base_tables = 264

    def table(size, fill=b''):
        nonlocal tables
        at = base_tables + len(tables)
        tables += fill + b'\0' * (size - len(fill))
        return at

    settings = table(1024)
    styles = bytearray(1024)
    for i in range(18):
        for k in range(6):
            styles[24 * i + 4 * k:24 * i + 4 * k + 4] = w.f32(0.1 * (i + 1) + 0.01 * k)
        name = ('FS%02d' % i).encode()
        styles[432 + 10 * i:432 + 10 * i + len(name)] = name
        for k in range(2):
            styles[634 + 8 * i + 4 * k:634 + 8 * i + 4 * k + 4] = w.f32(0.2 + 0.01 * k)
    style_at = table(1024, bytes(styles))
    annotation = table(72)
    pens = bytearray(116 + 88)
    for i in range(13):
        for k in range(3):
            pens[116 + 10 + 6 * i + 2 * k:116 + 12 + 6 * i + 2 * k] = w.u16([100, 85, 65][k] if i == 0 else (i * 7) % 101)
    pen_at = table(len(pens), bytes(pens))
    if args.version == 8:
        lc = bytes([1, 2, 3, 0xFD] + [1] * 251)
        layer_at = table(255, lc)
    else:
        n = 1023 if args.version == 11 else 255
        lc = b''.join(w.u16((-3 if i == 3 else (i % 200) + 1) & 0xFFFF) for i in range(n))
        layer_at = table(2046, lc)
        v10 = bytearray(128 + 1200 + 400)
        for i in range(200):
            for k in range(3):
                v10[128 + 6 * i + 2 * k:130 + 6 * i + 2 * k] = w.u16((i + k * 30) % 101)
        v10[56:104] = b''.join(w.f64(v) for v in (0.2, 0.3, 0.05, 0.1, 0.15, 0.25))
        v10_at = table(len(v10), bytes(v10))
        struct.pack_into(w.bo + 'I', head, 248, v10_at)
        if args.version == 11:
            names_at = table(60 + 41984)
            struct.pack_into(w.bo + 'I', head, 256, names_at)
    for off, val in ((160, layer_at), (168, pen_at), (192, settings), (204, style_at), (232, annotation)):
        struct.pack_into(w.bo + 'I', head, off, val)
    dir_at = base_tables + len(tables)
    data_base = dir_at + 4 * (n_views + 1)
    data = bytearray()
    starts = []
    expect = []
    for i, (view, ents) in enumerate(views):
        starts.append(len(data))
        box = (0.0, 0.0, 100.0 * args.spread, 50.0 * args.spread) if i else (0, 0, 1, 1)
        data += view_bytes(w, view, ents, box)
        expect.append('V %d' % i)
        for e in reversed(ents):
            if e.skip:
                continue
            expect.append('E %d %d %d %d' % (e.etype, len(e.prims), e.layer, e.colour))
            for p in e.prims:
                expect.append(p.expect(e.a4))
    starts.append(len(data))
    directory = b''.join(w.u32(s) for s in starts)
    struct.pack_into(w.bo + 'I', head, 128, dir_at)
    struct.pack_into(w.bo + 'I', head, 144, data_base)
    blob = bytes(head) + bytes(tables) + directory + bytes(data)
    with open(args.drawing, 'wb') as f:
        f.write(blob)
    if args.expect:
        with open(args.expect, 'w') as f:
            f.write('\n'.join(expect) + '\n')
    if args.dxf:
        write_dxf(args.dxf, views, args.unit)


# The outline a symbol entity draws around its marker point (element space, y downwards).
SYMBOL_OUTLINE = [
    (0.0, -0.181807475), (0.025016214, -0.179427796), (0.064945941, -0.162770043), (0.084189183, -0.14611229),
    (0.098621615, -0.127074858), (0.110648641, -0.10803743), (0.137108099, -0.055684488), (0.165972962, 0.013326202),
    (0.182810799, 0.063299461), (0.182810799, 0.077577535), (0.177999988, 0.08947593), (0.168378367, 0.099946518),
    (0.153945936, 0.103754004), (-0.153945936, 0.103754004), (-0.168378367, 0.099946518), (-0.177999988, 0.08947593),
    (-0.182810799, 0.077577535), (-0.182810799, 0.063299461), (-0.165972962, 0.013326202), (-0.137108099, -0.055684488),
    (-0.110648641, -0.10803743), (-0.098621615, -0.127074858), (-0.084189183, -0.14611229), (-0.064945941, -0.162770043),
    (-0.025016214, -0.179427796), (0.0, -0.181807475),
]


# The markers are built in work units the way the reader's drawing does: S work units a file
# unit for the default import settings (4,096 x 1,200 an inch over the unit factor), every
# offset added before the sum is truncated toward zero, and turns by the element library's
# rule (its own degree factor, each coordinate truncated). Their points are then given back
# in drawing units, so the twin carries the same truncations as the drawing.
WORK_PER_INCH = 4096 * 1200
DEGREE = 0.01745329251888889


def turned(points, angle, c):
    """Points turned clockwise by `angle` millionths of a degree about c, in y-down work units."""
    if angle == 0:
        return points
    t = (360.0 - angle * 0.000001) * DEGREE
    co, si = math.cos(t), math.sin(t)
    out = []
    for x, y in points:
        dx, dy = float(x - c[0]), float(y - c[1])
        out.append((int(dx * co - dy * si) + c[0], int(dy * co + dx * si) + c[1]))
    return out


def marker_shapes(etype, at, unit):
    """The lines and closed or open point lists of marker entity etype at `at` (element
    space, y down), in drawing units: [('line', a, b) | ('closed' | 'open', points)]."""
    S = int(WORK_PER_INCH / unit)
    P = (int(S * at[0]), int(S * at[1]))
    back = lambda pts: [(x / S, -y / S) for x, y in pts]
    if etype == 27:
        # a stem of 0.7 from P up to E (y runs down) and a head of 0.35 with 12-degree sides at
        # E, the head turned -90 degrees about E, then both -90 degrees about P
        L, a = 0.35 * unit * S, 0.20943951022666668
        E = (P[0], int(P[1] - float(int(0.7 * unit * S))))
        head = [(int(E[0] + L * math.cos(a)), int(E[1] + L * math.sin(a))), E,
                (int(E[0] + L * math.cos(a)), int(E[1] - L * math.sin(a)))]
        head = turned(turned(head, -90000000, E), -90000000, P)
        stem = turned([P, E], -90000000, P)
        return [('line',) + tuple(back(stem)), ('closed', back(head))]
    if etype == 29:
        a = -1.0471975511333333
        return [('closed', back([P, (int(P[0] + S * math.cos(a)), int(P[1] + S * math.sin(a))), (int(P[0] + S), P[1])]))]
    return [('open', back([(int(S * u + P[0]), int(S * v + P[1])) for u, v in SYMBOL_OUTLINE]))]


def write_dxf(path, views, unit=1.0):
    """The same geometry through ezdxf, in drawing space (y grows upwards there)."""
    import ezdxf
    doc = ezdxf.new('R2000')
    msp = doc.modelspace()
    for view, ents in views:
        for e in ents:
            if e.skip:
                continue
            for p in e.prims:
                k = p.k
                pl = lambda x, y: (lambda q: (q[0], -q[1]))(p.placed(x, y, e.a4))
                if p.ptype == 2:
                    msp.add_line(pl(*k['p']), pl(*k['q']))
                elif p.ptype == 4:
                    msp.add_arc(pl(*k['c']), k['r'] * view.scale, math.degrees(k['a1'] + view.rot),
                                math.degrees(k['a2'] + view.rot))
                elif p.ptype == 8 and e.etype == 23:
                    msp.add_lwpolyline([pl(x, y) for x, y in k['points'][:-1]], close=True)
                elif p.ptype == 8:
                    msp.add_lwpolyline([pl(x, y) for x, y in k['points']])
                elif p.ptype == 7:
                    # the knots and handles in drawing space, for the spline peer
                    with open(path + '.curve', 'a') as f:
                        f.write(' '.join('%r %r' % pl(x, y) for x, y in k['points']) + '\n')
                elif p.ptype == 5:
                    msp.add_text(k['text'], dxfattribs={'insert': pl(*k['p'])})
                elif p.ptype == 10 and e.etype == 26:
                    x, y = pl(*k['p'])
                    msp.add_line((x + 0.2, y), (x - 0.2, y))
                    msp.add_line((x, y - 0.2), (x, y + 0.2))  # element space runs y downwards
                elif p.ptype == 10 and e.etype in (18, 27, 29):
                    x, y = pl(*k['p'])
                    for shape in marker_shapes(e.etype, (x, -y), unit):
                        if shape[0] == 'line':
                            msp.add_line(shape[1], shape[2])
                        else:
                            msp.add_lwpolyline(shape[1], close=shape[0] == 'closed')
                elif p.ptype == 10 and e.etype == 19:
                    # the symbol view's line placed at the marker, in this view's scale and turn
                    x, y = pl(*k['p'])
                    for q in views[k['b']][1][0].prims:
                        a, b = [(x + view.scale * (u * math.cos(view.rot) - v * math.sin(view.rot)),
                                 y + view.scale * (u * math.sin(view.rot) + v * math.cos(view.rot))) for u, v in (q.k['p'], q.k['q'])]
                        msp.add_line(a, b)
                elif p.ptype == 10:
                    msp.add_point(pl(*k['p']))
                elif p.ptype == 1:
                    msp.add_point(pl(*k['p']))
                elif p.ptype == 3:
                    msp.add_circle(pl(*k['c']), k['r'] * view.scale)
                elif p.ptype == 11:
                    rot = -(k['rot'] + view.rot)
                    rx, ry = k['r'] * view.scale, k['r2'] * view.scale
                    full = k['a2'] >= k['a1'] + 2 * math.pi
                    msp.add_ellipse(pl(*k['c']), major_axis=(rx * math.cos(rot), rx * math.sin(rot)), ratio=ry / rx,
                                    start_param=0 if full else k['a1'], end_param=2 * math.pi if full else k['a2'])
    doc.saveas(path)


def seeds(folder):
    os.makedirs(folder, exist_ok=True)
    n = 0
    for kind in ('mixed', 'geom', 'tiles', 'arrows', 'text', 'text2', 'fills', 'markers', 'offsets'):
        for version in (8, 10, 11):
            for motorola in (False, True):
                for switch in ((False, True) if version == 8 else (False,)):
                    for f64 in (False, True):
                        a = argparse.Namespace(version=version, motorola=motorola, switch=switch, f64=f64, views=2,
                                               kind=kind, unit=1.0, expect=None, dxf=None, count=0, text1=0.1,
                                               text2=0.2, text3=0.3, spread=1.0, pbm=None, ref=None, overlay=None, figures=None,
                                               drawing=os.path.join(folder, '%s_v%d_%s_%d_%d.cad' % (
                                                   kind, version, 'm' if motorola else 'i', switch, f64)))
                        write(a)
                        n += 1
    # figures for the index (the fuzz target's XRef folder is this one) and a drawing placing them
    for name, version, kind, views in (('figures_v8.cad', 8, 'figures', 67), ('placer_v11.cad', 11, 'placer', 2)):
        a = argparse.Namespace(version=version, motorola=False, switch=False, f64=False, views=views, kind=kind,
                               unit=1.0, expect=None, dxf=None, count=0, text1=0.1, text2=0.2, text3=0.3, spread=1.0,
                               pbm=None, ref=None, overlay=None, figures='FIGA,FIGB', drawing=os.path.join(folder, name))
        write(a)
        n += 1
    # the fuzz target's own form: a drawing placing figures, then each figure file after a
    # marker (the figures' file, a stray non-Cadra one)
    marker = b'\n#FIGURE#\n'
    parts = []
    for name, version, kind, views in (('p.tmp', 8, 'placer', 2), ('f.tmp', 8, 'figures', 67)):
        a = argparse.Namespace(version=version, motorola=False, switch=False, f64=False, views=views, kind=kind,
                               unit=1.0, expect=None, dxf=None, count=0, text1=0.1, text2=0.2, text3=0.3, spread=1.0,
                               pbm=None, ref=None, overlay=None, figures='FIGA,FIGB', drawing=os.path.join(folder, name))
        write(a)
        with open(a.drawing, 'rb') as f:
            parts.append(f.read())
        os.remove(a.drawing)
    with open(os.path.join(folder, 'placer_with_figures_v8.cad'), 'wb') as f:
        f.write(parts[0] + marker + parts[1] + marker + b'x' * 2048)
    return n + 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('drawing', nargs='?')
    ap.add_argument('--version', type=int, default=11)
    ap.add_argument('--motorola', action='store_true')
    ap.add_argument('--switch', action='store_true')
    ap.add_argument('--f64', action='store_true')
    ap.add_argument('--views', type=int, default=2)
    ap.add_argument('--kind', default='mixed')
    ap.add_argument('--count', type=int, default=1000)
    ap.add_argument('--unit', type=float, default=1.0)
    ap.add_argument('--text1', type=float, default=0.1)
    ap.add_argument('--text2', type=float, default=0.2)
    ap.add_argument('--text3', type=float, default=0.3)
    ap.add_argument('--spread', type=float, default=1.0, help='view box size, in 100 x 50 units')
    ap.add_argument('--expect')
    ap.add_argument('--dxf')
    ap.add_argument('--seeds')
    ap.add_argument('--figures', help='figure names, comma-separated (kinds figures and placer)')
    ap.add_argument('--ref', help='a reference property to this drawing name (kind ref)')
    ap.add_argument('--overlay', help='an overlay property to this drawing name (kind ref)')
    ap.add_argument('--pbm', help='the tiles\' bitmaps as PBM files, PREFIX.N.pbm')
    args = ap.parse_args()
    if args.seeds:
        seeds(args.seeds)
        return 0
    if not args.drawing:
        ap.error('a drawing to write')
    write(args)
    return 0


if __name__ == '__main__':
    sys.exit(main())
