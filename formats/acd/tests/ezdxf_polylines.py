# Polyline drawings written by ezdxf, with ezdxf's own arcs for the bulged ones.
#   write DIR   writes the drawings into DIR and prints "ARC name cx cy r" for each bulge
import sys
import ezdxf
from ezdxf.math import bulge_to_arc

SQUARE = [(0, 0), (10, 0), (10, 10), (0, 10)]
BULGES = {"b05": 0.5, "b1": 1.0, "b2": 2.0, "bm1": -1.0}


def drawing(version):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((0, 0), (200, 100))   # the reference for the work-unit mapping
    return doc, msp


def poly(msp, version, points, close=False, width=None, fmt="xy"):
    if version == "R12":
        attribs = {}
        if width is not None:
            attribs = {"default_start_width": width, "default_end_width": width}
        p = msp.add_polyline2d([], dxfattribs=attribs, close=close)
        if fmt == "xyseb":
            for x, y, s, e, b in points:
                p.append_vertex((x, y), dxfattribs={"start_width": s, "end_width": e, "bulge": b})
        else:
            p.append_vertices(points)
        return p
    attribs = {"const_width": width} if width is not None else {}
    return msp.add_lwpolyline(points, format=fmt, close=close, dxfattribs=attribs)


def write(folder):
    for version in ("R12", "R2000"):
        doc, msp = drawing(version)
        poly(msp, version, SQUARE, close=True)
        doc.saveas("%s/square-%s.dxf" % (folder, version))

        doc, msp = drawing(version)
        poly(msp, version, SQUARE, width=2)
        doc.saveas("%s/wide-%s.dxf" % (folder, version))

        for name, b in BULGES.items():
            doc, msp = drawing(version)
            poly(msp, version, [(20, 30, 0, 0, b), (60, 30, 0, 0, 0)], fmt="xyseb")
            doc.saveas("%s/%s-%s.dxf" % (folder, name, version))

        doc, msp = drawing(version)
        poly(msp, version, [(20, 30, 1, 1, 0.5), (60, 30, 1, 1, 0)], fmt="xyseb")
        doc.saveas("%s/bulgewide-%s.dxf" % (folder, version))

    for name, (mc, nc) in {"open": (False, False), "closedn": (False, True), "closedm": (True, False)}.items():
        doc, msp = drawing("R12")
        mesh = msp.add_polymesh(size=(3, 4))
        for m in range(3):
            for n in range(4):
                mesh.set_mesh_vertex((m, n), (10 * n, 10 * m, 0))
        mesh.close(mc, nc)
        doc.saveas("%s/mesh-%s.dxf" % (folder, name))

    for name, b in BULGES.items():
        centre, start, end, radius = bulge_to_arc((20, 30), (60, 30), b)
        print("ARC %s %r %r %r" % (name, centre.x, centre.y, radius))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
