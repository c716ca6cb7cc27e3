#!/usr/bin/python3
"""Writes MI drawings in the text format, line by line as the reader takes them, with the
elements each drawing must give (drawing units, after the instance chains, which numpy
computes as matrices).

  mi_make.py CASE OUT.mi EXPECT.txt     one drawing and its expectations
  mi_make.py --seeds DIR                 the fuzz seeds
  mi_make.py --bench N OUT.mi            a drawing of about N records
"""
import math
import os
import sys

import numpy as np


class Drawing:
    def __init__(self, version=2.4, writer=2.12, extents=(0.0, 200.0, 0.0, 150.0), layer_mode=0, escapes=False):
        self.version, self.writer, self.extents, self.layer_mode = version, writer, extents, layer_mode
        self.escapes = escapes
        self.defs = []      # (keyword, lines)
        self.styles = []    # lines
        self.parts = []     # dicts
        self.expect = []
        self.short_form = False
        self.maps = []      # section 31: (name, lines) with "preview" first when there is one

    # ---- content ----
    def definition(self, keyword, lines):
        self.defs.append((keyword, [str(v) for v in lines]))
        return len(self.defs)  # the id (definitions start at 1)

    def part(self, name, scale=1.0, offset=(0.0, 0.0)):
        p = {"name": name, "scale": scale, "offset": offset, "points": [], "geometry": [], "contours": [], "leaders": [],
             "texts": [], "fills": [], "refs": []}
        self.parts.append(p)
        return p

    # ---- writing ----
    def attributes(self, colour=1, line_type=0, pen=0.0, construction=False):
        out = [str(colour), str(line_type), str(pen)]
        if self.layer_mode == 4:
            out += ["1", "0"] if construction else ["0"]
        if not (self.layer_mode == 4 and construction):
            out += ["0"]
        return out

    @staticmethod
    def tags(p):
        """The part's sections in file order: contours and fills only where the part has them."""
        out = [("61", "points"), ("62", "geometry")]
        if p["contours"] or p["fills"]:
            out.append(("63", "contours"))
        out += [("71", "leaders"), ("72", "texts")]
        if p["fills"]:
            out.append(("81", "fills"))
        return out

    def write(self):
        n41, n42, nparts = len(self.defs), len(self.styles), len(self.parts)
        first41 = 1
        first42 = first41 + n41
        first_part = first42 + n42
        next_id = first_part + nparts
        # Ids of every part's sections, in file order.
        for p in self.parts:
            p["first"] = {}
            for tag, key in self.tags(p):
                p["first"][tag] = next_id
                next_id += len(p[key])
            p["last"] = next_id - 1
        last_id = next_id - 1
        out = ["#~1", "MI drawing of the generator"]
        out += ["#~2", "5", "TC41:%d" % first41, "E:%d" % (first41 + n41), "TC42:%d" % first42,
                "E:%d" % (first42 + n42), "TC5:%d" % first_part, "-"]
        for i, p in enumerate(self.parts):
            tags = [tag for tag, _ in self.tags(p)]
            c = len(tags)
            k = c + 3 + (1 if i == len(self.parts) - 1 else 0)
            out.append("%d %s" % (k, p["name"]))
            out.append(str(c))
            out.append("-")
            for tag in tags:
                out.append("TC%s:%d" % (tag, p["first"][tag]))
            out.append("E:%d" % p["last"])
            out.append("PLAST")
        out.append("LAST:%d" % last_id)
        # Drawing parameters.
        x0, x1, y0, y1 = self.extents
        params = ["-"] * 50
        params[10], params[11], params[12] = str(self.writer), str(self.version), "2D"
        params[13:17] = [str(x0), str(x1), str(y0), str(y1)]
        params[19], params[21], params[22] = "2.0", "1.0", "mm"
        params[45], params[49] = str(self.layer_mode), "3.0"
        out += ["#~3"] + params
        if self.maps:
            out.append("#~31")
            for i, (name, lines) in enumerate(self.maps):
                if i == 0:
                    out += ["PXMAP", "0", "0", name]
                else:
                    out += ["PXMAP"] + (["0", "0", name] if self.maps[0][0] == "preview" else [])
                out += lines + ["|~"]
        out.append("#~41")
        for i, (keyword, lines) in enumerate(self.defs):
            out += [keyword, str(first41 + i)] + lines + ["|~"]
        out.append("#~42")
        for i, lines in enumerate(self.styles):
            out += ["DTV", str(first42 + i)] + lines + ["|~"]
        if any(p["refs"] for p in self.parts):
            out.append("#~5")
            for i, p in enumerate(self.parts):
                out += ["PART", str(first_part + i), "0", "-"]
                if not self.short_form:
                    out += [repr(p["scale"]), repr(p["offset"][0]), repr(p["offset"][1])]
                out += ["-", "-", str(len(p["refs"]))]
                for sub, t in p["refs"]:
                    out += ["-", "-", "-", "0", str(first_part + sub)] + [repr(v) for v in t]
                    out += ["-"] * (3 if self.short_form else 4)
                out.append("|~")
        for p in self.parts:
            out += ["#~6", "%d %s" % (7 if p is not self.parts[-1] else 8, p["name"])]
            out.append("#~61")
            if not p["points"]:
                out.append("-")
            for j, (x, y) in enumerate(p["points"]):
                out += ["P", str(p["first"]["61"] + j), repr(x), repr(y), "|~"]
            for tag, key in self.tags(p)[1:]:
                out.append("#~" + tag)
                for j, record in enumerate(p[key]):
                    rid = p["first"][tag] + j
                    out += record(self, p, rid)
        out.append("##~~")
        text = "\n".join(out) + "\n"
        return text

    def pid(self, p, index):
        return p["first"]["61"] + index


def expecting(make, expect):
    make.expect = expect
    return make


def angle_around(c, q):
    return math.degrees(math.atan2(q[1] - c[1], q[0] - c[0])) % 360.0


def line_record(a, b, colour=1, line_type=0, keyword="LIN"):
    make = lambda d, p, rid: [keyword, str(rid)] + d.attributes(colour, line_type) + [str(d.pid(p, a)), str(d.pid(p, b)), "|~"]
    return expecting(make, lambda pts: [("LINE", pts[a] + pts[b])])


def arc_record(c, s, e, direction=0):
    make = lambda d, p, rid: ["ARC", str(rid)] + d.attributes() + [str(d.pid(p, c)), str(d.pid(p, s)), str(d.pid(p, e)),
                                                                   str(direction), "|~"]

    def expect(pts):
        centre, start, end = pts[c], pts[s], pts[e]
        a0, a1 = angle_around(centre, start), angle_around(centre, end)
        if a0 == a1:
            a0, a1 = 0.0, 360.0
        return [("ARC", centre + (math.dist(centre, end), a0, a1))]
    return expecting(make, expect)


def circle_record(c, q):
    make = lambda d, p, rid: ["CIR", str(rid)] + d.attributes() + [str(d.pid(p, c)), str(d.pid(p, q)), "|~"]
    return expecting(make, lambda pts: [("CIRCLE", pts[c] + (math.dist(pts[c], pts[q]),))])


def cline_record(a, u, v, extents=(0.0, 200.0, 0.0, 150.0)):
    make = lambda d, p, rid: ["CLIN", str(rid)] + d.attributes(construction=True) + [str(d.pid(p, a)), repr(u), repr(v), "|~"]

    def expect(pts):
        # Through the point at the record's angle, across the drawing's extents.
        x, y = pts[a]
        angle = math.atan2(v, u)
        x0, x1, y0, y1 = extents
        if abs(math.degrees(angle)) >= 45:
            k = math.cos(angle) / math.sin(angle)
            return [("LATE", (x + (y0 - y) * k, y0, x + (y1 - y) * k, y1))]
        k = math.tan(angle)
        return [("LATE", (x0, y + (x0 - x) * k, x1, y + (x1 - x) * k))]
    return expecting(make, expect)


def spline_record(ids):
    def make(d, p, rid):
        out = ["SPL", str(rid)] + d.attributes() + [str(len(ids)), "-", "-", "-"]
        for i in ids:
            out += ["-", str(d.pid(p, i))]
        return out + ["|~"]

    def expect(pts):
        # Each span's midpoint on the polynomial through the points, or on the span.
        xs = np.array([pts[i][0] for i in ids])
        ys = np.array([pts[i][1] for i in ids])
        out = []
        for i in range(len(ids) - 1):
            out.append((xs[i], ys[i]))
            xm = (xs[i] + xs[i + 1]) / 2
            ym = (ys[i] + ys[i + 1]) / 2
            if len(set(xs)) == len(xs) and len(ids) > 2:
                v = float(np.polyval(np.polyfit(xs, ys, len(ids) - 1), xm))
                rise = abs(ys[i + 1] - ys[i])
                if abs(v - ys[i]) <= rise and abs(v - ys[i + 1]) <= rise:
                    ym = v
            out.append((xm, ym))
        out.append((xs[-1], ys[-1]))
        return [("POLY", tuple(c for q in out for c in q))]
    return expecting(make, expect)


def bspline_record(ids, knots, order=3):
    def make(d, p, rid):
        out = ["BSPL", str(rid)] + d.attributes() + [str(order), "0", repr(knots[0]), repr(knots[-1]), "-", "-", str(len(ids))]
        out += [str(d.pid(p, i)) for i in ids]
        out += [str(len(knots))] + [repr(k) for k in knots] + ["10", "|~"]
        return out

    def expect(pts):
        # scipy's B-spline at the reader's 25 steps; its end is the last control point.
        from scipy.interpolate import BSpline
        curve = BSpline(np.array(knots, float), np.array([pts[i] for i in ids], float), order - 1)
        out = [tuple(curve(knots[0] + (knots[-1] - knots[0]) * i / 25)) for i in range(26)]
        out = [q for q in out if q[0] != 0 and q[1] != 0]
        return [("POLY", tuple(float(c) for q in out for c in q))]
    return expecting(make, expect)


def marker_record(ids, kind, width=200.0):
    make = lambda d, p, rid: ["PMA", str(rid), "2", str(kind), "0.0", "0", str(len(ids))] + [str(d.pid(p, i)) for i in ids] + ["|~"]

    def expect(pts):
        g = 0.125 if width > 44 else 0.2 / (44 - width)
        if kind in (0, 4, 9):
            return [("CIRCLE", pts[i] + (g if kind == 4 else g * 0.1,)) for i in ids]
        k = float(np.float32(0.7))
        strokes = {2: [(1, 0, -1, 0), (0, 1, 0, -1)],
                   8: [(1, 0, 0, 1), (0, 1, -1, 0), (-1, 0, 0, -1), (0, -1, 1, 0)],
                   5: [(k, k, -k, -k), (-k, k, k, -k)]}.get(kind, [])  # type 1: nothing
        return [("LINE", (pts[i][0] + g * a, pts[i][1] + g * b, pts[i][0] + g * c, pts[i][1] + g * e))
                for i in ids for (a, b, c, e) in strokes]
    return expecting(make, expect)


def text_record(x, y, lines, font="hp_i3098_v", anchor=1, matrix=(1.0, 0.0, 0.0, 1.0), width=2.0, height=3.0, keyword="TEX",
                skipped=("-",) * 5):
    def make(d, p, rid):
        a, b, c, dd = matrix
        out = [keyword, str(rid)] + d.attributes(colour=4) + [str(anchor), repr(a), repr(b), repr(x), repr(c), repr(dd), repr(y)]
        out += list(skipped) + [font] + (["-"] if d.version >= 2.4 else []) + ["0", "0"]
        out += [repr(width), repr(height), "0", "1.5", "0", str(len(lines))]
        for t in lines:
            out += [t, "0"]
        return out + ["|~"]
    return expecting(make, lambda pts: [("TEXT", tuple(lines))] if keyword == "TEX" else [])


def dimension_record(value, kind, daf, dla, dta, arrows, lines, style=None):
    def make(d, p, rid):
        dda = any(k == "DDA" for k, _ in d.defs)
        out = ["DDIA", str(rid), "0", "-", "-", "0", "0", "1", "0", "10", "0", "-", "-", "0"] + ["-"] * (3 if dda else 2)
        out += [str(dta), "-"]
        out += [value, "50", "40", "-", str(kind)]
        if kind != 0 and style is not None:
            out += [str(1 + len(d.defs) + style), "52", "44", "52", "36"]
        elif kind != 0:
            out += ["0", "0", "0", "0", "0"]  # a style the table lacks: no tolerance texts
        out += ["0", str(len(arrows))]
        if arrows:
            out.append("-")
        for (x, y, angle) in arrows:
            out += ["1", str(daf), repr(x), repr(y), repr(angle)]
        out += [str(dla), str(len(lines))]
        for (x1, y1, x2, y2) in lines:
            out += [repr(x1), repr(y1), repr(x2), repr(y2)]
        out += ["0", "0", "0"] + ["0"] * 5 + ["|~"]
        return out
    return make


def leader_record(points, end_kind, size):
    def make(d, p, rid):
        out = ["LED", str(rid)] + d.attributes(colour=3) + [str(end_kind), repr(size), str(len(points))]
        for (x, y, flag) in points:
            out += [repr(x), repr(y), str(flag)]
        return out + ["|~"]
    return make


def frame_record(corners, kind, radius):
    def make(d, p, rid):
        out = ["BAL", str(rid)] + d.attributes(colour=5)
        for (x, y) in corners:
            out += [repr(x), repr(y)]
        return out + [str(kind), repr(radius), "|~"]
    return make


def contour_record(geometry):
    """A contour over geometry records (their indexes in the part's section 62)."""
    def make(d, p, rid):
        out = ["COC", str(rid)] + d.attributes() + ["-", "-", str(len(geometry))]
        return out + [str(p["first"]["62"] + g) for g in geometry] + ["|~"]
    return make


def hatch_record(happ, origin, angle, factor, colour=2):
    def make(d, p, rid):
        out = ["HAT", str(rid), str(colour), "-", "-"] + (["-"] if d.layer_mode == 4 else [])
        return out + ["2", str(happ), "-", repr(origin[0]), repr(origin[1]), repr(angle), repr(factor), "|~"]
    return make


def fill_record(hatch, outer, holes=(), texts=()):
    """A fill: hatch record index in section 71 (None: solid), the outer contour's index in
    section 63, hole contours and texts (indexes in 63 and 72)."""
    def make(d, p, rid):
        refs = [p["first"]["63"] + h for h in holes] + [p["first"]["72"] + t for t in texts]
        out = ["PFA", str(rid), "1", "-", str(0 if hatch is None else p["first"]["71"] + hatch), str(p["first"]["63"] + outer)]
        return out + [str(len(refs))] + [str(r) for r in refs] + ["|~"]
    return make


def matrix(t):
    t1, t2, t3, t4, t5, t6 = t
    return np.array([[t1, t2, t3], [t4, t5, t6], [0, 0, 1.0]])


def case_records():
    d = Drawing(version=2.3)
    p = d.part("geometry")
    p["points"] = [(10.0, 10.0), (60.0, 10.0), (60.0, 60.0), (30.0, 30.0), (40.0, 30.0), (30.0, 40.0),
                   (100.0, 20.0), (120.0, 20.0), (140.0, 100.0)]
    p["geometry"] = [
        line_record(0, 1),
        line_record(1, 2, line_type=10),
        line_record(0, 2, line_type=4),
        arc_record(3, 4, 4),            # equal angles: a full circle
        arc_record(3, 4, 5),            # a quarter
        circle_record(3, 4),
        spline_record([6, 7]),          # two points: a line with its midpoint
        bspline_record([6, 7, 8], [0, 0, 0, 1, 1, 1]),
        marker_record([0], 0),
        marker_record([1], 4),
        marker_record([2], 1),
        marker_record([5], 2),
        marker_record([5], 8),
        cline_record(8, 1.0, 1.0),
    ]
    p["texts"] = [text_record(20, 100, ["TEX rule"]), text_record(20, 120, ["never"], keyword="TEXT")]
    return d


def case_parts():
    d = Drawing(extents=(0.0, 300.0, 0.0, 200.0))
    leaf = d.part("leaf", offset=(0.0, 0.0))
    leaf["points"] = [(0.0, 0.0), (10.0, 0.0)]
    leaf["geometry"] = [line_record(0, 1)]
    leaf["texts"] = [text_record(0.0, 0.0, ["LEAF"])]
    mid = d.part("mid")
    mid["points"] = [(0.0, 0.0), (0.0, 10.0)]
    mid["geometry"] = [line_record(0, 1)]
    top = d.part("top")
    top["points"] = [(1.0, 1.0), (2.0, 1.0)]
    top["geometry"] = [line_record(0, 1)]
    c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
    mid["refs"] = [(0, (1, 0, 20, 0, 1, 5)), (0, (c, -s, 50, s, c, 5)), (0, (1, 0, 80, 0, 1, 40))]
    top["refs"] = [(1, (1, 0, 100, 0, 1, 50))]
    return d


def case_texts():
    d = Drawing(version=2.4)
    daf = d.definition("DAF", [0, 1, 0, 0, 2.0, 0])
    dla = d.definition("DLA", [0, 0, 0, "-", "-", "-", "-", "-", 3])
    dta = d.definition("DTA", [0, "hp_i3098_v", "hp_kanji", "-", 0, 0, 3.0, 1.0, 2, 0])
    dda = d.definition("DDA", [dta, 0])           # its parts on the first layer
    d.definition("ASSP", [1, "LAYER:DIMENSIONS"])
    p = d.part("texts")
    p["points"] = [(0.0, 0.0)]
    p["texts"] = [
        text_record(100, 100, ["CENTRE"], anchor=5),
        text_record(100, 60, ["MIRROR"], matrix=(-1.0, 0.0, 0.0, 1.0)),
        text_record(20, 20, ["\x1eAB\x1f"], font="hp_symbols2"),
        text_record(20, 40, ["plain", "\x1eS"]),
        text_record(150, 20, ["=41x"]),
        text_record(150, 40, ["=41y"], skipped=("-", "-=0A=", "-", "-", "-")),
        dimension_record("25.0", 3, daf, dla, dta, [(10.0, 10.0, 0.0), (40.0, 10.0, 180.0)], [(10.0, 10.0, 40.0, 10.0), (10.0, 5.0, 10.0, 15.0)]),
        dimension_record("30.0", 0, daf, dla, dta, [], []),
        dimension_record("35.0", 1, daf, dla, dta, [], [], style=0),
        dimension_record("40.0", 0, daf, dla, dda, [], []),
    ]
    d.styles.append(["0", "0", "0", "0", "+0.1", "-0.2", "0", str(dta)])
    return d


def case_leaders():
    d = Drawing()
    p = d.part("leaders")
    p["points"] = [(0.0, 0.0)]
    box = [(10.0, 10.0), (50.0, 10.0), (50.0, 30.0), (10.0, 30.0)]
    p["leaders"] = [
        leader_record([(100.0, 100.0, 0), (120.0, 100.0, 1), (120.0, 120.0, 0)], 1, 2.0),
        leader_record([(60.0, 60.0, 1), (80.0, 60.0, 1)], 2, 2.0),  # every flag set: only its mark
        frame_record(box, 0, 0.0),
        frame_record(box, 2, 2.0),
    ]
    return d


def case_parts_short():
    d = case_parts()
    d.short_form = True
    return d


def case_hatches(height=20.0):
    """Two fills: a square hatched with a two-line pattern around a text and a hole, and a
    solid circle. The expected rows: the pattern, and each fill's outlines in drawing units."""
    d = Drawing(extents=(0.0, 200.0, 0.0, height))
    happ = d.definition("HAPP", [2, 0.0, 1.0, 0.0, 3, 0, 0.5, 1.0, math.pi / 2, 4, 1])
    p = d.part("hatches")
    sq = [(10.0, 2.0), (30.0, 2.0), (30.0, 8.0), (10.0, 8.0)]
    hole = [(25.0, 3.0), (28.0, 3.0), (28.0, 6.0)]
    p["points"] = sq + hole + [(100.0, 5.0), (103.0, 5.0)]
    # The square's sides in mixed directions, so that the chain must turn some of them.
    p["geometry"] = [line_record(1, 0), line_record(1, 2), line_record(3, 2), line_record(0, 3),
                     line_record(4, 5), line_record(5, 6), line_record(6, 4), circle_record(7, 8)]
    p["contours"] = [contour_record([0, 1, 2, 3]), contour_record([4, 5, 6]), contour_record([7])]
    p["leaders"] = [hatch_record(happ, (1.0, 2.0), 0.25, 1.0)]
    p["texts"] = [text_record(12.0, 4.0, ["HOLE"], height=2.0)]
    p["fills"] = [fill_record(0, 0, holes=[1], texts=[0]), fill_record(None, 2)]
    outer = [sq[0], sq[1], sq[2], sq[3], sq[0]]
    inner = [hole[0], hole[1], hole[2], hole[0]]
    # The least spacing the drawing's height allows; the test sets the factor to 1 work unit.
    d.expect_rows = ["PATTERN ME10_HATCH0 2 %.1f %.6f %.6f" % (50.0 if height * 1.0 >= 15 else 4.0,
                                                                math.degrees(0.25), math.degrees(0.25 + math.pi / 2)),
                     "HATCHED 0x00ff00 3 " + " ".join("%.6f" % v for q in outer + inner for v in q),
                     "SOLID 0x343460 1 100.000000 5.000000 3.000000",
                     "FRAMES 1"]
    return d


def pixel_map(width, height, palette, runs, place=(50.0, 50.0, 60.0, 55.0)):
    """A "PXMAP" record's data: size, placement (centre and corner, identity transform),
    palette and runs (count, index); also the pixels it gives, a row of palette values each."""
    lines = [str(width), str(height), "0"] + [repr(v) for v in place] + ["1.0", "1.0", "0.0"]
    lines += ["1.0", "0.0", "0.0", "0.0", "1.0", "0.0", str(len(palette))]
    for (r, g, b) in palette:
        lines += [str(r), str(g), str(b)]
    pixels = []
    for count, index in runs:
        lines.append("%dX%d" % (count, index))
        if count > 0:
            pixels += [index - 1] * count
    pixels = pixels[:width * height]
    rows = [pixels[i:i + width] for i in range(0, len(pixels), width)]
    if rows and len(rows[-1]) < width:
        rows[-1] = rows[-1] + [0] * (width - len(rows[-1]))
    return lines, rows


def case_rasters(preview=False):
    """A 300-pixel-wide map whose 700-pixel run fills two lines and 100 pixels of the third,
    and a small second map; with a preview picture before them when asked."""
    d = Drawing()
    p = d.part("rasters")
    p["points"] = [(0.0, 0.0)]
    palette = [(0, 0, 0), (255, 0, 0), (0, 0, 255), (255, 255, 255)]
    first, rows1 = pixel_map(300, 4, palette, [(700, 3), (0, 2), (-5, 2), (50, 2), (450, 4), (99, 1)])
    second, rows2 = pixel_map(4, 3, palette[:2], [(5, 2), (3, 1), (4, 2)], place=(20.0, 20.0, 22.0, 21.5))
    if preview:
        d.maps.append(("preview", ["1", "1", "0"]))
    d.maps += [("map", first), ("map", second)]
    d.expect_rows = ["RASTER %d %d %s" % (len(r[0]), len(r), " ".join("".join("%x" % v for v in row) for row in r))
                     for r in (rows1, rows2)]
    return d


def case_rasters_preview():
    return case_rasters(True)


def case_hatches_low():
    return case_hatches(10.0)


CASES = {"records": case_records, "parts": case_parts, "parts_short": case_parts_short, "leaders": case_leaders, "texts": case_texts,
         "hatches": case_hatches, "hatches_low": case_hatches_low, "rasters": case_rasters,
         "rasters_preview": case_rasters_preview}


def expectations(d):
    """The lines every part gives, in drawing units: (x1, y1, x2, y2) through the chains."""
    out = []
    nparts = len(d.parts)
    parents = {i: [] for i in range(nparts)}
    for i, p in enumerate(d.parts):
        for sub, t in p["refs"]:
            parents[sub].append((i, matrix(t)))

    def placements(i, depth=0):
        if not parents[i] or depth > nparts:
            return [np.eye(3)]
        res = []
        for parent, m in parents[i]:
            for up in placements(parent, depth + 1):
                res.append(up @ m)
        return res

    late = []
    for i, p in enumerate(d.parts):
        for m in placements(i):
            pts = [tuple(float(v) for v in (m @ np.array([x, y, 1.0]))[:2]) for (x, y) in p["points"]]
            for record in p["geometry"] + p["texts"]:
                for kind, values in getattr(record, "expect", lambda q: [])(pts):
                    if kind == "LATE":
                        late.append("LINE " + " ".join("%.6f" % v for v in values))
                    elif kind == "TEXT":
                        out += ["TEXT " + t for t in values]
                    else:
                        out.append(kind + " " + " ".join("%.6f" % v for v in values))
    return out + late + getattr(d, "expect_rows", [])


def seeds(folder):
    os.makedirs(folder, exist_ok=True)
    for name, make in CASES.items():
        text = make().write()
        with open(os.path.join(folder, name + ".mi"), "w") as f:
            f.write(text)
    broken = case_parts()
    broken.parts[1]["refs"].append((2, (1, 0, 0, 0, 1, 0)))  # a cycle: top places mid, mid places top
    with open(os.path.join(folder, "cycle.mi"), "w") as f:
        f.write(broken.write())
    text = case_records().write()
    with open(os.path.join(folder, "huge.mi"), "w") as f:
        f.write(text.replace("TC62:", "TC62:9").replace("\nLIN\n", "\nLIN\n=0A=\n", 1))
    with open(os.path.join(folder, "noends.mi"), "w") as f:
        f.write(text.replace("|~\n", ""))
    # Point ids past the point table, a definition id past its table, bad escapes.
    with open(os.path.join(folder, "past.mi"), "w") as f:
        f.write(text.replace("\n2\n3\n|~", "\n99999\n-7\n|~").replace("\nLIN\n", "\nLIN=0A=\n=4=zz=\n", 1))
    with open(os.path.join(folder, "longline.mi"), "w") as f:
        f.write(text.replace("#~3\n", "#~3\n" + "7" * 200000 + "\n", 1))
    for name in ("hatches", "rasters", "rasters_preview"):
        with open(os.path.join(folder, name + ".mi"), "w") as f:
            f.write(CASES[name]().write())
    texts = case_texts().write()
    with open(os.path.join(folder, "dims.mi"), "w") as f:
        f.write(texts.replace("\n1\n1\n10.0\n10.0\n0.0\n", "\n1\n77\n10.0\n10.0\n0.0\n"))


def bench(n, path):
    d = Drawing(extents=(0.0, 1000.0, 0.0, 800.0))
    p = d.part("bench")
    per = max(1, n // 5)
    p["points"] = [(float(i % 1000), float((i * 7) % 800)) for i in range(3 * per)]
    recs = []
    for i in range(per):
        recs.append(line_record(3 * i, 3 * i + 1))
        recs.append(arc_record(3 * i, 3 * i + 1, 3 * i + 2))
        recs.append(spline_record([3 * i, 3 * i + 1, 3 * i + 2]))
        recs.append(circle_record(3 * i, 3 * i + 2))
    p["geometry"] = recs
    p["texts"] = [text_record(float(i % 900), float(i % 700), ["T%d" % i]) for i in range(per)]
    with open(path, "w") as f:
        f.write(d.write())


def main():
    if sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
        return
    if sys.argv[1] == "--bench":
        bench(int(sys.argv[2]), sys.argv[3])
        return
    d = CASES[sys.argv[1]]()
    text = d.write()
    with open(sys.argv[2], "w") as f:
        f.write(text)
    with open(sys.argv[3], "w") as f:
        f.write("\n".join(expectations(d)) + "\n")


if __name__ == "__main__":
    main()
