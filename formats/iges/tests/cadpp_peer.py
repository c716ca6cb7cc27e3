"""The CAD++ calls a model with depth should make, worked out from the IGES file alone.

Walks the directory and parameter sections the way the drawing pass visits them and prints, for
every entity drawn, the minimal objects the 3D construction makes and the conversions it asks
for, one line each, in the scripted library's log format (iges_cadpp_test.cpp): the object's
type, the cells that log shows, and its handle numbered in the order of making. Types it does not
know make it answer "unsupported TYPE" alone: such a model has no expectation here.

usage: cadpp_peer.py FILE
"""
import sys


class Unsupported(Exception):
    pass


def fields(text, pd, rd):
    out, i, n = [], 0, len(text)
    while i < n:
        j = i
        while j < n and text[j] not in (pd, rd) and text[j].isdigit():
            j += 1
        if j < n and text[j] == 'H' and j > i:   # a Hollerith string: its count, then its characters
            k = int(text[i:j])
            out.append(text[j + 1:j + 1 + k])
            i = j + 1 + k
            while i < n and text[i] not in (pd, rd):
                i += 1
        else:
            while j < n and text[j] not in (pd, rd):
                j += 1
            out.append(text[i:j].strip())
            i = j
        if i < n and text[i] == rd:
            break
        i += 1
    return out


def number(f):
    f = f.replace('D', 'E').replace('d', 'e')
    return float(f) if f else 0.0


class Model:
    def __init__(self, path):
        lines = open(path, encoding='latin-1').read().splitlines()
        sec = {}
        for line in lines:
            if len(line) >= 73:
                sec.setdefault(line[72], []).append(line)
        g = ''.join(l[:72] for l in sec.get('G', []))
        pd = g[2] if g.startswith('1H') else ','
        rd = ';'
        rest = g[4:] if g.startswith('1H') else g[1:]
        if rest.startswith('1H'):
            rd = rest[2]
        self.d = sec.get('D', [])
        self.p = sec.get('P', [])
        self.pd, self.rd = pd, rd
        self.made = 0
        self.log = []

    def entry(self, de):
        a, b = self.d[de - 1], self.d[de]
        return {
            'type': int(a[0:8]), 'param': int(a[8:16]), 'matrix': int(a[48:56] or 0),
            'status': a[64:72].replace(' ', '0'), 'lines': int(b[24:32]), 'form': int(b[32:40] or 0),
        }

    def params(self, de):
        e = self.entry(de)
        text = ''.join(l[:64] for l in self.p[e['param'] - 1:e['param'] - 1 + e['lines']])
        return fields(text, self.pd, self.rd)[1:]

    def make(self, line):
        self.made += 1
        self.log.append('%s -> h%d' % (line, self.made))
        return self.made

    # ---- the construction, by entity type ----
    def build(self, de):
        if de <= 0:
            return 0
        t = self.entry(de)['type']
        if t == 102:
            return self.composite(de)
        if t == 110:
            return self.make('37 n 2') if self.entry(de)['form'] == 0 else 0
        if t == 126:
            return self.bspline_curve(de)
        if t == 128:
            return self.bspline_surface(de)
        raise Unsupported(t)

    def bspline_surface(self, de):
        f = self.params(de)
        k1, k2, m1, m2 = (int(x) for x in f[0:4])
        polynomial = int(f[6])
        n1, n2 = k1 + 1, k2 + 1
        nk1, nk2 = k1 + m1 + 2, k2 + m2 + 2
        at = 9
        knots1 = [number(x) for x in f[at:at + nk1]]
        knots2 = [number(x) for x in f[at + nk1:at + nk1 + nk2]]
        at += nk1 + nk2
        weights = [number(x) for x in f[at:at + n1 * n2]]
        at += n1 * n2
        last = [number(x) for x in f[at + 3 * (n1 * n2 - 1):at + 3 * n1 * n2]]
        w = ' weights -' if polynomial == 1 else ' weights %s..%s' % (num(weights[0]), num(weights[-1]))
        return self.make('54 degrees %d %d poles %dx%d knots %s %s%s closed %d %d last (%s)' % (
            m1, m2, n1, n2, nums(knots1), nums(knots2), w, int(f[4]), int(f[5]), ','.join(num(v) for v in last)))

    def composite(self, de):
        f = self.params(de)
        members = [self.build(int(f[1 + i])) for i in range(int(f[0]))]
        if not members or 0 in members:
            return 0
        return self.make('40 [%s]' % ','.join('h%d' % m for m in members))

    def bspline_curve(self, de):
        f = self.params(de)
        k, m = int(f[0]), int(f[1])
        at = 6
        knots = [number(x) for x in f[at:at + k + m + 2]]
        at += k + m + 2 + k + 1
        points = [[number(x) for x in f[at + 3 * i:at + 3 * i + 3]] for i in range(k + 1)]
        at += 3 * (k + 1)
        v0, v1 = number(f[at]), number(f[at + 1])
        if all(abs(p[c] - points[0][c]) <= 0.0001 for p in points for c in range(3)):
            return 0
        c = self.make('38 degree %d poles %d' % (m, k + 1))
        if knots[m] < v0 or v1 < knots[k + 1]:
            return self.make('39 h%d %s %s sense 1 master 2' % (c, num(v0), num(v1)))
        return c

    def curve_on_surface_boundary(self, de, s):
        f = self.params(de)
        surface, b_de, c_de = int(f[1]), int(f[2]), int(f[3])
        if b_de and self.entry(surface)['type'] == 120:
            raise Unsupported(120)   # the revolution mapping changes no logged cell, but is not walked
        b = self.build(b_de) if b_de else 0
        c = self.build(c_de) if c_de else 0
        sc = 0
        if b_de:
            p = self.make('41') if s and b else 0
            if c_de and s and c:
                sc = self.make('42 h%d h%d master 2' % (s, c))
            del p
        elif c_de and s and c:
            sc = self.make('42 h%d h%d master 1' % (s, c))
        return self.make('44 h%d h%d' % (s, sc)) if sc else 0

    def trimmed_surface(self, de):
        f = self.params(de)
        n1, n2 = int(f[1]), int(f[2])
        s = self.build(int(f[0]))
        if not s:
            return   # no boundary is built on a surface that is not there
        outer = self.curve_on_surface_boundary(int(f[3]), s) if n1 == 1 else 0
        inner = [self.curve_on_surface_boundary(int(f[4 + i]), s) for i in range(n2)]
        # A given outer boundary that was not built leaves the face out (the reader's departure:
        # the whole surface would stand in for it).
        if 0 not in inner and (outer or n1 != 1):
            h = self.make('56 h%d inner %d outer %s' % (s, n2, 'h%d' % outer if outer else '-'))
            self.log.append('convert h%d' % h)

    def loop(self, de):
        f = self.params(de)
        curves, at = [], 1
        for _ in range(int(f[0])):
            kind, edges, index, k = int(f[at]), int(f[at + 1]), int(f[at + 2]), int(f[at + 4])
            at += 5 + 2 * k
            if kind == 1:
                continue   # a vertex adds no curve (the reader's departure: it would lose the face)
            e = self.params(edges) if self.entry(edges)['type'] == 504 else []
            curves.append(self.build(int(e[1 + 5 * (index - 1)])) if kind == 0 and 1 <= index <= int(e[0] if e else 0) else 0)
        if not curves or 0 in curves:
            return 0
        return self.make('40 [%s]' % ','.join('h%d' % c for c in curves))

    def face(self, de):
        f = self.params(de)
        s = self.build(int(f[0]))
        if not s or int(f[1]) < 1:
            return
        bounds = []
        for i in range(int(f[1])):
            c = self.loop(int(f[3 + i]))
            on = self.make('42 h%d h%d master 1' % (s, c)) if c else 0
            bounds.append(self.make('44 h%d h%d' % (s, on)) if on else 0)
        if bounds[0] and 0 not in bounds[1:]:
            h = self.make('56 h%d inner %d outer h%d' % (s, len(bounds) - 1, bounds[0]))
            self.log.append('convert h%d' % h)

    def solid(self, de):
        shell = int(self.params(de)[0])
        f = self.params(shell)
        for i in range(int(f[0])):
            self.face(int(f[1 + 2 * i]))

    def draw(self):
        for de in range(1, len(self.d), 2):
            e = self.entry(de)
            sub = int(e['status'][2:4])
            if sub not in (0, 2) or e['type'] in (308, 320, 404):
                continue
            if e['type'] == 144:
                self.trimmed_surface(de)
            elif e['type'] == 186:
                self.solid(de)
            elif e['type'] == 402 and e['form'] in (1, 7, 14, 15):
                # Groups draw only members of switch 3 that are not annotation.
                for m in self.params(de)[1:1 + int(self.params(de)[0])]:
                    st = self.entry(int(m))['status'].replace(' ', '0')
                    if int(st[2:4]) == 3 and int(st[4:6]) != 1:
                        raise Unsupported(self.entry(int(m))['type'])
            else:
                raise Unsupported(e['type'])


def num(v):
    if abs(v) < 1e-9:
        v = 0.0
    return '%.6g' % v


def nums(values):
    return '[' + ','.join(num(v) for v in values) + ']'


def main():
    m = Model(sys.argv[1])
    try:
        m.draw()
    except Unsupported as u:
        print('unsupported %s' % u)
        return
    print('\n'.join(m.log))


main()
