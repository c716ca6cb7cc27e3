#!/usr/bin/python3
"""Auto-trol 5000 vector files and CalComp 906/907 plot files for the readers' tests,
written from the published layouts.

plotgen.py CASE OUT: CASE is one of the names in CASES. The CalComp cases also write
OUT.svg: the geometry they encode, in plotter units with y up.
"""
import struct
import sys


# ---- Auto-trol ----

class Attc:
    def __init__(self, platform='SUN', big=True, prefix=False, version=120, ext=(0, 0, 0, 100, 100, 0),
                 unit='mm', layer=6, width=-1.0, slant=0.0, font='helv'):
        self.e = '>' if big else '<'
        self.short = version == 120
        self.recs = bytearray()
        self.prefix = prefix
        h = bytearray(1024)
        h[36:36 + len(platform)] = platform.encode()
        struct.pack_into(self.e + 'i', h, 76, version)
        struct.pack_into(self.e + 'i', h, 112, 2)
        struct.pack_into(self.e + '6d', h, 184, *ext)
        h[232:236] = unit.encode().ljust(4)[:4]
        self.header = h
        self.layer, self.width, self.slant, self.font = layer, width, slant, font
        self.next = 0
        self.blocks = []

    def i(self, *v):
        return struct.pack(self.e + '%di' % len(v), *v)

    def f(self, *v):
        return struct.pack(self.e + '%df' % len(v), *v)

    def d(self, *v):
        return struct.pack(self.e + '%dd' % len(v), *v)

    def rec(self, kind, data, words=None):
        n = len(data) // 4 if words is None else words
        self.recs += self.i(kind, n, 0, 0) + data
        return self

    def layr(self, code):
        return self.rec(57, self.i(code))

    def poly(self, pts, double=False):
        if double:
            return self.rec(102, b''.join(self.d(x, y, 0.0) for x, y in pts))
        return self.rec(101, b''.join(self.f(x, y) + self.i(0) for x, y in pts))

    def pbeg(self, double=False):
        ref = self.d(0, 0, 0) if double else self.f(0, 0) + self.i(0)
        return self.rec(110 if double else 109, self.i(1) + bytes(40) + ref)

    def phol(self):
        return self.rec(109, self.i(2))

    def ppts(self, pts, double=False):
        if double:
            return self.rec(110, self.i(3) + b''.join(self.d(x, y, 0.0) for x, y in pts))
        return self.rec(109, self.i(3) + b''.join(self.f(x, y) + self.i(0) for x, y in pts))

    def pend(self):
        return self.rec(109, self.i(4))

    def tpar(self, a, b, c, d, name):
        return self.rec(51, self.f(a, b, 0) + self.f(c, 0) + self.i(d) + name.encode().ljust(8)[:8])

    def text(self, s, origin, corner, matrix=(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)):
        raw = s.encode('latin-1')
        pad = raw + bytes((-len(raw)) % 4 if raw else 4)
        data = self.f(*matrix) + self.f(*origin) + self.i(0) + self.f(*corner) + self.i(0) + self.i(0)
        data += self.i(len(raw)) + pad
        return self.rec(105, data)

    def continuation(self):
        """Ends the block: reading goes on in the next one."""
        self.rec(3, b'')
        self.blocks.append(self.recs)
        self.recs = bytearray()
        return self

    def block(self, number, nxt, flag, records):
        b = bytearray(6144)
        struct.pack_into(self.e + 'i', b, 0, nxt)
        struct.pack_into(self.e + 'i', b, 8, flag)
        struct.pack_into(self.e + 'i', b, 16, self.layer)
        struct.pack_into(self.e + 'd', b, 48, self.slant)
        b[68:76] = self.font.encode().ljust(8)[:8]
        struct.pack_into(self.e + 'd', b, 76, self.width)
        t = 496 if self.short else 1040
        assert len(records) <= 6144 - t
        b[t:t + len(records)] = records
        return b

    def bytes(self, flagged=False):
        self.rec(0, b'')
        self.blocks.append(self.recs)
        out = bytearray(b'\x12\x34\x56\x78' + bytes(12)) if self.prefix else bytearray()
        out += self.header
        number = 2
        for k, recs in enumerate(self.blocks):
            last = k == len(self.blocks) - 1
            nxt = 0 if last else number + (2 if flagged else 1)
            out += self.block(number, nxt, 0, recs)
            number += 1
            if flagged and not last:
                # A block passed over: its records would be read as garbage.
                out += self.block(number, number + 1, 1, self.i(101, 6) + self.f(0, 0) + self.i(0) * 4)
                number += 1
        return bytes(out)


def attc_scene(platform='SUN', big=True, prefix=False):
    a = Attc(platform=platform, big=big, prefix=prefix, unit='mm')
    a.layr(6)                                                          # layer 1
    a.poly([(10, 10), (20, 10), (150, 50), (20, 20), (10, 20)])        # third point outside
    a.layr(255)                                                        # layer 250
    a.pbeg(double=True).ppts([(30, 30), (40, 30)], double=True).pend() # 13-word double points
    a.layr(9)                                                          # layer 4
    a.pbeg().ppts([(50, 50), (90, 50), (90, 90), (50, 90)]).phol()
    a.ppts([(60, 60), (70, 60), (70, 70)]).pend()
    a.tpar(1.0, 1.5, 0.0, 0, 'helv    ')
    a.text('<F1>AB@C', (5, 5), (15, 10))
    a.text(' ', (5, 5), (15, 10))
    return a.bytes()


def attc_layers():
    a = Attc()
    for code in (0, 1, 6, 255, 2, 3, 256):
        a.layr(code).poly([(1, 1), (2, 2)])
    return a.bytes()


def attc_units(unit):
    a = Attc(unit=unit, ext=(0, 0, 0, 10, 10, 0))
    a.poly([(0, 0), (10, 10)])
    return a.bytes()


def attc_chain():
    a = Attc(big=False, platform='VAX', version=1)   # the long layout
    a.poly([(1, 1), (2, 2)]).continuation()
    a.poly([(3, 3), (4, 4)])
    return a.bytes(flagged=True)


def attc_big():
    a = Attc()
    a.poly([(i % 100, (i * 7) % 100) for i in range(60)])             # more than 41 points
    a.pbeg()
    for k in range(55):                                                # more than 50 contours
        a.ppts([(k, 1), (k, 2), (k + 1, 2)])
        a.phol()
    a.pend()
    return a.bytes()


def attc_hostile(kind):
    a = Attc()
    a.poly([(1, 1), (2, 2)])
    if kind == 'loop':
        # The chain comes back to the block it is in.
        a.rec(3, b'')
        out = bytearray(a.bytes())
        struct.pack_into('>i', out, 1024, 2)
        return bytes(out)
    if kind == 'length':
        a.rec(101, b'', words=0x7FFFFFFF)
    elif kind == 'negative':
        a.rec(101, b'', words=-4)
    elif kind == 'text':
        a.rec(105, a.f(*([0.0] * 18)) + a.i(0, 300))
    elif kind == 'short':
        a.rec(105, a.f(1.0, 0.0), words=2)          # fields past the record's data
        a.poly([(3, 3), (4, 4)])
    return a.bytes()


# ---- CalComp ----

def ch(v):
    return bytes([v + 0x20])


class Plot:
    SIGNS = [(3, 3), (-3, 3), (3, -3), (-3, -3), (2, 2), (-2, 2), (2, -2), (-2, -2), (1, 1), (-1, 1), (1, -1),
             (-1, -1), (0, 3), (-3, 0), (3, 0), (0, -3), (0, 2), (-2, 0), (2, 0), (0, -2), (0, 1), (-1, 0), (1, 0),
             (0, -1), (2, 3), (-2, 3), (2, -3), (-2, -3), (1, 3), (-1, 3), (1, -3), (-1, -3), (3, 2), (-3, 2),
             (3, -2), (-3, -2), (3, 1), (-3, 1), (3, -1), (-3, -1), (1, 2), (-1, 2), (1, -2), (-1, -2), (2, 1),
             (-2, 1), (2, -1), (-2, -1)]

    def __init__(self, sync=b'\x02 ', header=b''):
        self.sync = sync
        self.header = header
        self.records = []
        self.cur = bytearray()
        self.r = 64
        self.x = self.y = 0
        self.down = False
        self.paths = []       # polylines drawn, plotter units
        self.path = None
        self.shapes = []

    def num(self, v, k):
        out = []
        for _ in range(k):
            out.append(v % self.r)
            v //= self.r
        assert v == 0
        return b''.join(ch(d) for d in reversed(out))

    def digits(self, v):
        v = abs(v)
        return 0 if v == 0 else 1 if v < self.r else 2 if v < self.r ** 2 else 3

    def delta_bytes(self, dx, dy, xd=None, yd=None):
        xd = self.digits(dx) if xd is None else xd
        yd = self.digits(dy) if yd is None else yd
        if dx == 0 and dy == 0:
            yd = 1
        sx = -xd if dx < 0 else xd
        sy = -yd if dy < 0 else yd
        i = self.SIGNS.index((sx, sy))
        return ch(16 + i) + self.num(abs(dx), xd) + self.num(abs(dy), yd)

    def put(self, b):
        self.cur += b
        return self

    def end_record(self):
        self.records.append(bytes(self.cur))
        self.cur = bytearray()
        return self

    def pen_down(self):
        self.down = True
        self.path = [(self.x, self.y)]
        return self.put(ch(2))

    def pen_up(self):
        if self.down and self.path and len(self.path) > 1:
            self.paths.append(self.path)
        self.down = False
        self.path = None
        return self.put(ch(3))

    def move(self, dx, dy, **kw):
        self.x += dx
        self.y += dy
        if self.down:
            self.path.append((self.x, self.y))
        return self.put(self.delta_bytes(dx, dy, **kw))

    def radix(self, a1):
        self.r = a1 + 1
        return self.put(ch(7) + ch(a1))

    def select(self, p):
        return self.put(ch(4) + ch(p))

    def text(self, s):
        return self.put(ch(5) + ch(len(s)) + s.encode())

    def charsize(self, dx, dy):
        return self.put(ch(6) + self.delta_bytes(dx, dy))

    def circle(self, r, a1=4):
        self.shapes.append(('circle', self.x + r, self.y, r))
        return self.put(ch(12) + ch(a1) + self.delta_bytes(r, 0))

    def arc(self, cdx, cdy, edx, edy, a1=1):
        """From the pen: the centre by (cdx, cdy), then the end from the centre."""
        out = ch(12) + ch(a1) + self.delta_bytes(cdx, cdy) + self.delta_bytes(edx, edy)
        self.x += cdx + edx
        self.y += cdy + edy
        return self.put(out)

    def colour(self, p, c1, c2, c3):
        return self.put(ch(14) + ch(35) + self.num(p, 3) + self.num(c1, 2) + self.num(c2, 2) + self.num(c3, 2)
                        + ch(0) * 2)

    def fill(self, f):
        return self.put(ch(14) + ch(44) + self.num(f, 3))

    def pattern_row(self, u, cells):
        return self.put(ch(14) + ch(22) + ch(u) + ch(0) + bytes(c + 0x20 for c in cells) + ch(0) * 4)

    def bytes(self):
        # A last move with the pen up ends the open line, as a plotter's final lift would.
        self.pen_up().move(0, 0)
        if self.cur:
            self.end_record()
        if self.path and len(self.path) > 1:
            self.paths.append(self.path)
        out = bytearray(self.header)
        recs = list(self.records) + [b' ' * 16]
        for k, r in enumerate(recs):
            body = r if k else r.ljust(7)
            out += self.sync + b' ' + body + b'\r\n'
        return bytes(out)

    def svg(self):
        xs = [p[0] for path in self.paths for p in path] + [0]
        ys = [p[1] for path in self.paths for p in path] + [0]
        for s in self.shapes:
            xs += [s[1] - s[3], s[1] + s[3]]
            ys += [s[2] - s[3], s[2] + s[3]]
        x0, y0, x1, y1 = min(xs), min(ys), max(xs), max(ys)
        out = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="%d %d %d %d" data-extent="%d %d %d %d">'
               % (x0, -y1, x1 - x0, y1 - y0, x0, y0, x1, y1)]
        for path in self.paths:
            pts = ' '.join('%d,%d' % (x, -y) for x, y in path)
            out.append('<polyline points="%s" fill="none" stroke="black" stroke-width="40"/>' % pts)
        for s in self.shapes:
            out.append('<circle cx="%d" cy="%d" r="%d" fill="none" stroke="black" stroke-width="40"/>'
                       % (s[1], -s[2], s[3]))
        out.append('</svg>')
        return '\n'.join(out)


def cc_lines(sync=b'\x02 '):
    p = Plot(sync)
    p.pen_down().move(1000, 0).move(0, 1000).move(-500, 500).pen_up().end_record()
    p.move(2000, 0).pen_down().move(1000, 1000).move(1000, -1000).pen_up()
    return p


def cc_nul_bel():
    p = cc_lines()
    data = p.bytes()
    # A NUL and a BEL where the plotter would read spaces.
    first = data.index(b'\r\n')
    data = data[:first] + b'\x00\x07' + data[first:]
    return p, data


def cc_radix():
    p = Plot()
    p.radix(7).pen_down().move(11, 0, xd=2).pen_up()
    p.put(ch(7) + ch(63))   # back to 64
    p.r = 64
    p.pen_down().move(4096, 0, xd=3).pen_up()
    return p


def cc_polylines(n=81):
    p = Plot()
    p.select(1)
    for k in range(n):
        p.pen_down().move(100, 0).pen_up().move(-100, 10)
        if k % 10 == 9:
            p.end_record()
    p.select(2)
    return p


def cc_shapes():
    p = Plot()
    p.select(1).move(10000, 5000)
    p.arc(5000, 0, 0, 5000, a1=1)                      # centre at pass one's x max: nothing
    p.pen_down().move(-100, 0).pen_up()                # the pen still ends at the arc's end
    p.end_record().move(-10000, 0).circle(1500).move(0, 5000).circle(2500)
    p.arc(-1000, 0, 0, -1000, a1=1)                    # counterclockwise from 0 to 270 degrees
    return p


def cc_text(sync=b'\x02 '):
    p = Plot(sync)
    p.select(3).move(1000, 1000).charsize(3, 4).text('AB')
    return p


def cc_fills():
    p = Plot()
    p.select(1).pattern_row(7, (0, 0, 0, 0)).pattern_row(7, (0x0F, 0x3F, 0, 0x30))
    p.colour(7, 10, 20, 40).colour(5, 0, 0, 0).colour(6, 30, 30, 30)
    p.move(1000, 1000).fill(128)
    p.move(1000, 0).move(0, 1000).move(-1000, 0).move(0, -1000).move(0, 0).fill(0)
    p.move(3000, 0).fill(255)
    p.move(1000, 0).move(0, 1000).move(-1000, 0).move(0, -1000).move(0, 0).fill(0)
    return p


def cc_show():
    """A drawing to look at: a frame, a zigzag and circles, opened as a recognised plot file."""
    p = Plot()
    p.put(ch(1) + ch(0) * 3).put(ch(3)).select(1).end_record()
    p.pen_down().move(20000, 0).move(0, 15000).move(-20000, 0).move(0, -15000).pen_up().end_record()
    p.move(2000, 2000).pen_down()
    for k in range(8):
        p.move(2000, 11000 if k % 2 == 0 else -11000)
    p.pen_up().end_record()
    p.move(-2000, -2000).circle(3000, a1=6).move(0, 6000).circle(2500, a1=6)
    return p


def cc_pen_up():
    p = Plot()
    p.move(100, 100).move(200, 200)
    return p


CASES = {
    'attc-sun': lambda: attc_scene('SUN', True),
    'attc-sun-prefix': lambda: attc_scene('sun', True, True),
    'attc-ibmpc': lambda: attc_scene('Ibm-pc', False),
    'attc-vax': lambda: attc_scene('VAX', False),
    'attc-hppa': lambda: attc_scene('HPPA', True),
    'attc-apollo': lambda: attc_scene('APOLLO', True),
    'attc-mac': lambda: attc_scene('MAC', True),
    'attc-layers': attc_layers,
    'attc-mm': lambda: attc_units('mm'),
    'attc-foot': lambda: attc_units('foot'),
    'attc-inch': lambda: attc_units('inch'),
    'attc-chain': attc_chain,
    'attc-big': attc_big,
    'attc-loop': lambda: attc_hostile('loop'),
    'attc-length': lambda: attc_hostile('length'),
    'attc-negative': lambda: attc_hostile('negative'),
    'attc-text': lambda: attc_hostile('text'),
    'attc-short': lambda: attc_hostile('short'),
    'attc-nan': lambda: Attc(ext=(float('nan'),) * 6).poly([(1, 1), (2, 2)]).bytes(),
    'cc-lines2': lambda: cc_lines(b'\x02 '),
    'cc-lines3': lambda: cc_lines(b'%% '),
    'cc-lines-header': lambda: cc_lines(b'\x02 '),
    'cc-nulbel': cc_nul_bel,
    'cc-noend': None,
    'cc-radix': cc_radix,
    'cc-polylines': cc_polylines,
    'cc-shapes': cc_shapes,
    'cc-text': cc_text,
    'cc-text-mode1': lambda: cc_text(b'\x20\x16\x16'),
    'cc-fills': cc_fills,
    'cc-penup': cc_pen_up,
    'cc-show': cc_show,
}


def main():
    name, out = sys.argv[1], sys.argv[2]
    hostile = {
        'cc-noend': b'&&&& a header without its end\r\n' + cc_lines().bytes(),
        'cc-nometa': b'BEGMF without its end\r\n' + cc_lines().bytes(),
        'cc-longsync': b'ABCDEFGHIJ ' + b'"B/H@/H5' * 4 + b'\r\n',
        'cc-base': b'  AB\x01"B/H@/H5\r\n',
        'cc-shortfirst': b'\x02  "B/\r\n\x02  "B/H@/H5\r\n',
        'cc-window': Plot().pen_down().put(ch(14) + ch(30) + ch(0) * 2).move(10, 10).move(20, 20).bytes(),
        'cc-noterm': b'\x02  ' + b'"B/H@/H5' * 2000,
        'cc-longtext': Plot().put(ch(5) + b'\xff' + b'A' * 223).bytes(),
    }
    if name in hostile:
        data = hostile[name]
    elif name.startswith('cc-'):
        made = CASES[name]()
        p, data = made if isinstance(made, tuple) else (made, made.bytes())
        if name == 'cc-lines-header':
            data = b'&&&& COLOR_PEN ^^^^ rest\r\n\r\nBEGMF x y ENDMF; rest\r\n' + data
        with open(out + '.svg', 'w') as f:
            f.write(p.svg())
    else:
        data = CASES[name]()
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main()
