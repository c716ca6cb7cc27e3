"""Writes dimvalues.dgn, 300 dimensions with random points, rotations, accuracies, fraction
codes, unit modes and tolerances, and dimvalues.txt: per dimension the texts its group must hold (hex) and,
for the linear kinds, the dimension line's ends, computed here from the stored values by the
formatting rules and the witness geometry.

Also dimvalues3d.dgn and dimvalues3d.txt: the same in a 3D design.

Usage: dimvalues.py <folder> [seed]
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dgnmake import digitizer_setup, dimension, element, level_symbology, native, unturned_header, vax, word  # noqa: E402

SUB, UOR = 10, 100
ONE = 2147483647


def rnd(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def number(v, decimals, keep):
    # Half a unit of the last place first when the fraction passes a half, then rounded.
    scaled = abs(v) * 10 ** decimals
    if scaled - math.floor(scaled) > 0.5:
        v += (0.5 if v >= 0 else -0.5) * 10 ** -decimals
    t = "%.*f" % (decimals, v)
    if decimals > 0 and not keep:
        t = t.rstrip("0").rstrip(".")
    return t


def strip(t, lead):
    return t if lead else t.lstrip("0")


# Linear kinds whose first segment is the one measured here, the angular kinds measuring the
# sweep between their arms, the radius and diameter kinds.
# The angle locations (7, 8) measure each further arm from the first.
LINEAR, ANGULAR, RADIAL, LABEL, ORDINATE = (1, 2, 3, 4, 15), (5, 6, 9, 50, 51, 7, 8), (11, 12, 17, 18, 13), (52,), (16,)
KINDS = LINEAR + ANGULAR + RADIAL + LABEL + ORDINATE
DECIMALS = {0: 0, 129: 1, 130: 2, 132: 3, 136: 4, 144: 5}
GLYPHS = {}
code = 129
for k in (2, 4, 8, 16, 32, 64):
    for n in range(1, k, 2):
        GLYPHS[(n, k)] = code
        code += 1


def fraction(v, c):
    w = math.trunc(v)
    n, k = rnd((v - w) * 2 * c), 2 * c
    if n == k:
        return number(w + 1, 0, 0)
    if n == 0:
        return number(w, 0, 0)
    while n % 2 == 0 and k > 1:
        n, k = n // 2, k // 2
    return number(w, 0, 0) + chr(GLYPHS.get((n, k), 193))


def linear_texts(value, accuracy, w108, upper, lower):
    """The value and tolerance texts of a linear value in design units."""
    v = value / (SUB * UOR)
    lead, keep = bool(w108 & 8), bool(w108 & 0x10)
    shown, limits = bool(w108 & 0x80), bool(w108 & 0x80) and bool(w108 & 0x100)
    if accuracy in (1, 2, 4, 8, 16, 32):
        return [fraction(v, accuracy)]
    d = DECIMALS[accuracy]
    main = strip(number(v, d, keep), lead)
    texts = [main]
    if shown:
        u, l = upper / (SUB * UOR), lower / (SUB * UOR)
        if limits:
            return [strip(number(v + u, d, keep), lead), strip(number(v - l, d, keep), lead)]
        up = "+" + strip(number(u, d, keep), lead) if u != l else ""
        low = "-" + strip(number(l, d, keep), lead)
        if u == l:
            low = chr(200) + low[1:]
        texts += [up, low]
    return texts


MASTER, SUB_NAME = "ft", "in"


def unit_texts(value, accuracy, w108, mode):
    """A linear value in master units and sub-units: the whole master units and the sub-units'
    decimals joined by the unit mode (the word at 70, bits 4-7) with the units' names."""
    v = value / (SUB * UOR)
    lead, keep = bool(w108 & 8), bool(w108 & 0x10)
    d = DECIMALS[accuracy]
    w = math.trunc(v)
    main, second = number(w, 0, keep), number((v - w) * SUB, d, keep)
    if mode in (0, 4):
        second, main = "", strip(number(v, d, keep), lead)
    try:
        x = float(main)
    except ValueError:
        x = 0
    if x != 0:
        return {0: main + second, 4: main + MASTER, 6: main + MASTER + " " + second + SUB_NAME,
                10: main + "-" + second, 14: main + MASTER + "-" + second + SUB_NAME}.get(mode, main)
    main = strip(main, lead)
    return {0: second, 10: second, 4: main + MASTER, 6: second + SUB_NAME, 14: second + SUB_NAME}.get(mode, main)


def custom_axis(a, b, p0, p1, h0):
    """Kind 15's dimension line: level under upright witness lines, upright under level ones,
    else from the witness line's foot toward the rounded crossing of the line through it and
    the second point's witness line."""
    if abs(1 - abs(math.sin(b))) <= 0.0001:
        return 0.0 if p1[0] > p0[0] else math.pi
    wb, la = math.tan(b), math.tan(a)
    if abs(wb) <= 0.0001:
        return math.pi / 2 if p1[1] > p0[1] else -math.pi / 2
    start = (p0[0] + rnd(h0 * math.cos(b)), p0[1] + rnd(h0 * math.sin(b)))
    x = (start[1] + (wb * p1[0] - la * start[0]) - p1[1]) / (wb - la)
    y = start[1] + (la * x - la * start[0])
    dx, dy = rnd(x) - start[0], rnd(y) - start[1]
    n = math.hypot(dx, dy)
    if n == 0:
        return a
    t = math.acos(max(-1.0, min(1.0, dx / n)))
    return -t if dy <= 0.0001 else t


def turned(rng):
    """A random turn as a quaternion of unit length, its parts scaled to the stored longs."""
    q = [rng.gauss(0, 1) for _ in range(4)]
    n = math.sqrt(sum(v * v for v in q))
    return tuple(round(v / n * ONE) for v in q)


def make(folder, name, seed, three_d):
    """One design and its expectations; in 3D the points at a height, the rotations quaternions
    (turns about z for the linear, angular and radial kinds, none for the others) and the views'
    3 x 3 identities. The angular and radial values come from the stored points whatever the turn."""
    rng = random.Random(seed)
    head = bytearray(unturned_header(SUB, UOR))
    head[1120:1124] = (MASTER + SUB_NAME).encode()
    if three_d:
        head[0] |= 0xC0
        for k in range(9):
            v = 46 + 118 * k
            for i in range(9):
                head[v + 34 + 8 * i:v + 42 + 8 * i] = vax(1.0 if i in (0, 4, 8) else 0.0)
    unturned = (ONE, 0, 0, 0)
    els = [bytes(head), digitizer_setup(), level_symbology()]
    lines = []
    for i in range(300):
        kind = KINDS[i % len(KINDS)]
        x0, y0 = rng.randint(-200000, 200000), rng.randint(-200000, 200000)
        z = rng.randint(-5000, 5000) if three_d else 0
        accuracy = rng.choice((0, 129, 130, 132, 136, 144, 1, 2, 4, 8, 16, 32))
        w108 = rng.choice((0, 8, 0x10, 0x18))
        blocks, count = b"", 0
        upper = lower = 0
        if kind in LINEAR and accuracy in DECIMALS and rng.random() < 0.5:
            w108 |= rng.choice((0x80, 0x80, 0x180))
            upper = rng.randint(0, 3000)
            lower = upper if rng.random() < 0.3 else rng.randint(0, 3000)
            blocks = word(0x0110) + word(0) + native(80) + native(120) + native(lower) + native(upper) + b"\0" * 12
            count = 1
        # Some linear values in master units and sub-units by a unit mode, without tolerance.
        mode = None
        if kind in LINEAR and accuracy in DECIMALS and not count and rng.random() < 0.3:
            mode = rng.choice((0, 2, 4, 6, 10, 14))
            w108 |= 0x800
        if kind in LINEAR:
            phi = rng.uniform(-math.pi, math.pi)
            rot = (round(math.cos(phi) * ONE), round(-math.sin(phi) * ONE), round(math.sin(phi) * ONE),
                   round(math.cos(phi) * ONE))
            length, h0 = rng.randint(20000, 90000), rng.randint(500, 5000)
            off = rng.randint(-3000, 3000)
            x1 = x0 + rnd(length * math.cos(phi) - off * math.sin(phi))
            y1 = y0 + rnd(length * math.sin(phi) + off * math.cos(phi))
            pts = [(x0, y0, z, h0), (x1, y1, z, 0)]
            # In 3D the same turn about z as a quaternion (which stores the turn of the axes the
            # other way: its sine negated).
            turn = (round(math.cos(phi / 2) * ONE), 0, 0, round(-math.sin(phi / 2) * ONE))
            els.append(dimension(kind, pts, rotation=turn if three_d else rot, w108=w108, w114=0, accuracy=accuracy,
                                 blocks=blocks, block_count=count, angle_format=(mode or 0) << 4))
            # The witness geometry from the stored rotation.
            m00, m01, m10, m11 = (r / ONE for r in rot)
            a, b = math.atan2(m10, m00), math.atan2(m11, m01)
            ext = 200
            outer = (x0 + rnd((ext + h0) * math.cos(b)), y0 + rnd((ext + h0) * math.sin(b)))
            start = (outer[0] - rnd(ext * math.cos(b)), outer[1] - rnd(ext * math.sin(b)))
            if kind == 15:
                a = custom_axis(a, b, (x0, y0), (x1, y1), h0)
            # The distance of the second point from the start along the first axis.
            wx, wy = math.cos(b), math.sin(b)
            d = abs((x1 - start[0]) * wy - (y1 - start[1]) * wx) / math.hypot(wx, wy)
            if 1 - abs(math.cos(a)) <= 0.0001:  # a dimension line within 0.0001 of level measures in x
                d = abs(x1 - start[0])
            end = (start[0] + rnd(d * math.cos(a)), start[1] + rnd(d * math.sin(a)))
            if mode is None:
                texts = linear_texts(d, accuracy, w108, upper, lower)
            else:
                texts = [unit_texts(d, accuracy, w108, mode)]
            seg = "%d %d %d %d" % (start[0], start[1], end[0], end[1])
        elif kind in ANGULAR:
            r = rng.randint(10000, 40000)
            t1, t2 = rng.uniform(0, 2 * math.pi), rng.uniform(0, 2 * math.pi)
            p1 = (x0 + rnd(r * math.cos(t1)), y0 + rnd(r * math.sin(t1)))
            p2 = (x0 + rnd(r * math.cos(t2)), y0 + rnd(r * math.sin(t2)))
            pts = [(x0, y0, z, 0), (p1[0], p1[1], z, 0), (p2[0], p2[1], z, 0)]
            if kind in (7, 8) and rng.random() < 0.5:
                t3 = rng.uniform(0, 2 * math.pi)
                pts.append((x0 + rnd(r * math.cos(t3)), y0 + rnd(r * math.sin(t3)), z, 0))
            els.append(dimension(kind, pts, accuracy=accuracy if accuracy in DECIMALS else 130, w108=w108 & 0x18,
                                 w114=0, **({"rotation": turned(rng)} if three_d else {})))
            dec = DECIMALS[accuracy if accuracy in DECIMALS else 130]
            a0 = math.atan2(p1[1] - y0, p1[0] - x0) % (2 * math.pi)
            texts = []
            for q in pts[2:]:
                a1 = math.atan2(q[1] - y0, q[0] - x0) % (2 * math.pi)
                if a1 < a0:
                    a1 += 2 * math.pi
                texts.append(number((a1 - a0) * 57.29577951308232, dec, 0) + "^")
            seg = "-"
        elif kind in ORDINATE:
            # Unturned: every point's value is its distance across from the first, in y.
            pts = [(x0, y0, z, rng.randint(500, 5000))]
            for _ in range(rng.randint(1, 3)):
                pts.append((x0 + rng.randint(-30000, 30000), y0 + rng.randint(-60000, 60000), z, 0))
            els.append(dimension(kind, pts, accuracy=accuracy, w108=w108 & 0x18, w114=0,
                                 **({"rotation": unturned} if three_d else {})))
            texts = [linear_texts(abs(y0 - q[1]) if k else 0, accuracy, w108 & 0x18, 0, 0)[0]
                     for k, q in enumerate(pts)]
            seg = "-"
        elif kind in LABEL:
            # The length, and the bearing from north or south toward east or west.
            p1 = (x0 + rng.randint(-60000, 60000), y0 + rng.randint(-60000, 60000))
            pts = [(x0, y0, z, 0), (p1[0], p1[1], z, 0)]
            els.append(dimension(kind, pts, accuracy=accuracy, w108=w108 & 0x18, w114=0,
                                 **({"rotation": unturned} if three_d else {})))
            dx, dy = p1[0] - x0, p1[1] - y0
            j = math.atan2(dy, dx) * 57.29577951308232
            if dy >= 0:
                a, letters = (90 - j, "NE") if dx >= 0 else (90 - (180 - abs(j)), "NW")
            else:
                a, letters = (90 - (180 - abs(j)), "SW") if dx <= 0 else (90 - abs(j), "SE")
            value = linear_texts(math.hypot(dx, dy), accuracy, w108 & 0x18, 0, 0)[0]
            texts = [value, letters[0] + number(a, 2, 0) + "^" + letters[1]]
            seg = "-"
        else:
            r = rng.randint(10000, 40000)
            t = rng.uniform(0, 2 * math.pi)
            p1 = (x0 + rnd(r * math.cos(t)), y0 + rnd(r * math.sin(t)))
            far = rng.choice((0.5, 1.7))
            p2 = (x0 + rnd(far * r * math.cos(t + 0.3)), y0 + rnd(far * r * math.sin(t + 0.3)))
            pts = [(x0, y0, z, 0), (p1[0], p1[1], z, 0), (p2[0], p2[1], z, 0)]
            els.append(dimension(kind, pts, accuracy=accuracy, w108=w108 & 0x18, w114=0,
                                 **({"rotation": turned(rng)} if three_d else {})))
            radius = math.hypot(p1[0] - x0, p1[1] - y0)
            value = linear_texts(radius if kind in (11, 17) else 2 * radius, accuracy, w108 & 0x18, 0, 0)[0]
            texts = [value + "R"] if kind in (11, 17) else [value, "n"]
            seg = "-"
            if kind == 13:
                # The diameter drawn parallel to the nearer axis through the third point.
                half = rnd(radius)
                if abs(math.cos(math.atan2(p2[1] - y0, p2[0] - x0))) >= 1 / math.sqrt(2):
                    seg = "%d %d %d %d" % (p2[0], y0 - half, p2[0], y0 + half)
                else:
                    seg = "%d %d %d %d" % (x0 - half, p2[1], x0 + half, p2[1])
        texts = [t for t in texts if t]
        lines.append("%d %s %s" % (kind, ",".join(t.encode("latin-1").hex() for t in texts) or "-", seg))
    with open(os.path.join(folder, name + ".dgn"), "wb") as f:
        f.write(b"".join(els) + b"\xff\xff")
    with open(os.path.join(folder, name + ".txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 216
    make(sys.argv[1], "dimvalues", seed, False)
    make(sys.argv[1], "dimvalues3d", seed + 1, True)


if __name__ == "__main__":
    main()
