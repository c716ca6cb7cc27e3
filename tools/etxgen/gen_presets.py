#!/usr/bin/env python3
"""Writes text/etx/shapes/etxshppretbl.inc, the preset shape geometries, from presets.txt.

Usage: gen_presets.py [presets.txt] [etxshppretbl.inc]
       gen_presets.py --dump [presets.txt]   (one line a row: what the table tests compare)
Arrays with the same contents are written once and shared between rows. The rows are checked
before anything is written: sorted by type, 97 of them, counts within their fields.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
COUNT = 97
GUIDE0 = 65511
SHAPE_LINE = (0x8000, 0x80000000, 0x80000000)
SHAPE_FILL = (0x8000, 0x80000000)

TERM = re.compile(r"([+\-]?)(?:(\d+)·)?G(\d+)(?:/(\d+))?")
NUMBER = re.compile(r"\d+")


def norm(text):
    return text.replace("\u2212", "-").replace("\u2192", ">").replace("\u2013", "-").strip()


def value(expr):
    """(point value, modifier) of one coordinate in the notation."""
    s = expr.replace(" ", "")
    base = 0
    rest = s
    m = NUMBER.match(s)
    if m and not s[m.end():m.end() + 1] == "·":
        base = int(m.group(0))
        rest = s[m.end():]
    else:
        g = re.match(r"G(\d+)(?![/·])", s)
        if g and (len(s) == g.end() or s[g.end()] in "+-"):
            base = GUIDE0 + int(g.group(1))
            rest = s[g.end():]
    if rest == "":
        return base, 0
    t = TERM.fullmatch(rest)
    if not t:
        raise ValueError("bad coordinate " + expr)
    sign, k, g, d = t.groups()
    mod = 0x8000 | int(g)
    if k:
        mod |= (int(k) - 1) << 4
    if d:
        mod |= (int(d) - 1) << 8
    if sign != "-":
        mod |= 0x4000
    if base > 0xFFFF or int(g) > 15 or (k and int(k) > 16) or (d and int(d) > 16):
        raise ValueError("coordinate out of range " + expr)
    return base, mod


def point(text):
    x, y = text.split(",")
    vx, mx = value(x)
    vy, my = value(y)
    return (vx, vy, mx, my)


def style(tags):
    ls, lc, lw = SHAPE_LINE
    fk, fc = SHAPE_FILL
    for tag in tags:
        if tag == "no fill":
            fk, fc = 0, 0
        elif tag.startswith("shade "):
            fc = 0x40000000 | int(tag[6:], 16)
        elif tag == "no line":
            ls, lc, lw = 253, 0, 0
        elif tag not in ("kept", "reversed"):
            raise ValueError("bad tag " + tag)
    return (ls, lc, lw, fk, fc)


def parse_path(text):
    text = norm(text)
    tags = []
    m = re.search(r"\[([^\]]*)\]\s*$", text)
    if m:
        tags = [t.strip() for t in m.group(1).split(",")]
        text = text[:m.start()].strip()
    kind, _, body = text.partition(" ")
    pts = [point(p) for p in re.findall(r"\(([^)]*)\)", body)]
    if kind == "A":
        ang = re.search(r"(\d+)>(\d+)\s*$", body)
        if not ang or len(pts) != 2:
            raise ValueError("bad arc " + text)
        pts.append((int(ang.group(1)), int(ang.group(2)), 0, 0))
        info = 0x8000
    elif kind == "E":
        if len(pts) != 2:
            raise ValueError("bad ellipse " + text)
        info = 0x8000
    elif kind == "P":
        info = 0x4000
    elif kind == "Pc":
        info = 0x6000
    elif kind == "L":
        info = 0
    else:
        raise ValueError("bad path kind " + kind)
    if "kept" in tags:
        info |= 0x0800
    if "reversed" in tags:
        info |= 0x0400
    return info, pts, style(tags), kind


def parse_row(line):
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) != 3:
        raise ValueError("bad row " + line)
    head, guides, paths = cells
    type_ = int(head.split()[0])
    gflags, gdefs = [], []
    if norm(guides) not in ("-", ""):
        for g in norm(guides).split():
            f, d = g.split(":")
            gflags.append(int(f, 16))
            gdefs.append(int(d))
    infos, points, styles = [], [], []
    prev_last, prev_arc = None, False
    for i, text in enumerate(paths.split(";")):
        info, pts, st, kind = parse_path(text)
        shared = i > 0 and not prev_arc and pts[0] == prev_last
        infos.append(info | len(pts) | (0 if shared else 0x1000))
        points.extend(pts[1:] if shared else pts)
        styles.append(st)
        prev_last, prev_arc = pts[-1], kind == "A"
    return {"type": type_, "infos": infos, "points": points, "flags": gflags, "defaults": gdefs, "styles": styles}


def parse(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("|"):
                rows.append(parse_row(line))
    types = [r["type"] for r in rows]
    if len(rows) != COUNT or types != sorted(set(types)):
        raise ValueError("the rows must be %d distinct types in order" % COUNT)
    for r in rows:
        if not 1 <= len(r["infos"]) <= 24 or len(r["flags"]) > 4:
            raise ValueError("row %d: too many paths or guides" % r["type"])
    return rows


def dump(rows):
    """The text the table tests compare the compiled table with, one line a row."""
    out = []
    for r in rows:
        parts = [str(r["type"]), "i" + ",".join("%04x" % v for v in r["infos"]),
                 "p" + ",".join("%d:%d:%04x:%04x" % p for p in r["points"]),
                 "g" + ",".join("%x:%d" % fd for fd in zip(r["flags"], r["defaults"])),
                 "s" + ",".join("%x:%x:%x:%x:%x" % s for s in r["styles"])]
        out.append(" ".join(parts))
    return out


class Pool:
    def __init__(self, ctype, prefix, fmt):
        self.ctype, self.prefix, self.fmt, self.names, self.lines = ctype, prefix, fmt, {}, []

    def add(self, items):
        key = tuple(items)
        if not key:
            return "nullptr"
        if key not in self.names:
            name = "%s%d" % (self.prefix, len(self.names))
            self.names[key] = name
            body = ", ".join(self.fmt(v) for v in key)
            self.lines.append("constexpr %s %s[] = {%s};" % (self.ctype, name, body))
        return self.names[key]


def write(rows, out_path):
    info = Pool("uint16_t", "kPresetInfo", lambda v: "0x%04X" % v)
    pts = Pool("EtxPresetPoint", "kPresetPoints", lambda p: "{%d, %d, 0x%04X, 0x%04X}" % p)
    flags = Pool("uint16_t", "kPresetGuideFlags", lambda v: "0x%02X" % v)
    defs = Pool("int32_t", "kPresetGuideDefaults", lambda v: "%d" % v)
    sty = Pool("EtxPresetPathStyle", "kPresetStyles", lambda s: "{0x%X, 0, 0x%X, 0x%X, 0x%X, 0, 0x%X}" % s)
    records = []
    for r in rows:
        records.append("    {%d, %d, %d, %s, %s, %s, %s, %s}," % (
            r["type"], len(r["infos"]), len(r["flags"]), info.add(r["infos"]), pts.add(r["points"]),
            flags.add(r["flags"]), defs.add(r["defaults"]), sty.add(r["styles"])))
    text = ["// Generated by tools/etxgen/gen_presets.py from tools/etxgen/presets.txt; do not edit.",
            "// Arrays of equal contents are shared between rows; the records are sorted by shape type."]
    for pool in (info, pts, flags, defs, sty):
        text.extend(pool.lines)
    text.append("constexpr EtxPresetGeometry kPresetTable[%d] = {" % COUNT)
    text.extend(records)
    text.append("};")
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("\n".join(text) + "\n")
    os.replace(tmp, out_path)


def main(argv):
    if len(argv) > 1 and argv[1] == "--dump":
        src = argv[2] if len(argv) > 2 else os.path.join(HERE, "presets.txt")
        print("\n".join(dump(parse(src))))
        return 0
    src = argv[1] if len(argv) > 1 else os.path.join(HERE, "presets.txt")
    dst = argv[2] if len(argv) > 2 else os.path.join(ROOT, "text", "etx", "shapes", "etxshppretbl.inc")
    write(parse(src), dst)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
