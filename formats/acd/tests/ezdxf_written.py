# ezdxf's reading of the DXF files our writer made.
#   check PATH...   for each file: "FIXES n" (recover's fixes), "ERRORS n" (audit), then
#                   "COUNT type n" for the model space, "LAYER name", "BLOCK name",
#                   "BLOCKCOUNT name n" (entities per block) and one point line per entity:
#                   "P type x y" (LINE start and end, ARC and CIRCLE centre, TEXT insert and
#                   align points, SOLID corners) and "V x y" for every polyline vertex
#   saveas N PATH   ezdxf writes N lines, arcs and circles in turn, prints the seconds its
#                   saveas took
import sys
import time

import ezdxf
from ezdxf import recover


def points(e):
    t = e.dxftype()
    if t == "LINE":
        return [("LINE", e.dxf.start), ("LINE", e.dxf.end)]
    if t in ("ARC", "CIRCLE"):
        return [(t, e.dxf.center)]
    if t == "TEXT":
        out = [("TEXT", e.dxf.insert)]
        if e.dxf.hasattr("align_point"):
            out.append(("TEXTALIGN", e.dxf.align_point))
        return out
    if t == "SOLID":
        return [("SOLID", e.dxf.get(k)) for k in ("vtx0", "vtx1", "vtx2", "vtx3")]
    if t == "POLYLINE":
        return [("V", v.dxf.location) for v in e.vertices]
    return []


def check(paths):
    for p in paths:
        doc, auditor = recover.readfile(p)
        print("FIXES", len(auditor.fixes))
        print("ERRORS", len(doc.audit().errors))
        counts = {}
        msp = doc.modelspace()
        for e in msp:
            counts[e.dxftype()] = counts.get(e.dxftype(), 0) + 1
        for k in sorted(counts):
            print("COUNT", k, counts[k])
        for layer in doc.layers:
            print("LAYER", layer.dxf.name, layer.dxf.color)
        for b in doc.blocks:
            if b.name.startswith("*") or b.name.startswith("$"):
                continue
            print("BLOCK", b.name)
            print("BLOCKCOUNT", b.name, len(b))
        for e in msp:
            for kind, v in points(e):
                print("P" if kind != "V" else "V", kind, repr(v.x), repr(v.y))


def saveas(n, path):
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    for i in range(n):
        k = i % 3
        x = float(i % 1000)
        y = float(i // 1000)
        if k == 0:
            msp.add_line((x, y), (x + 0.5, y + 0.25))
        elif k == 1:
            msp.add_arc((x, y), 0.3, 10, 200)
        else:
            msp.add_circle((x, y), 0.2)
    t = time.perf_counter()
    doc.saveas(path)
    print(time.perf_counter() - t)


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(sys.argv[2:])
    elif sys.argv[1] == "saveas":
        saveas(int(sys.argv[2]), sys.argv[3])
