# Hatch and layout peers: ezdxf writes the drawings and gives their geometry.
#   hatches PATH   writes HATCH entities; prints "HATCH label paths size" then, per boundary
#                  path, "PATH n" and n points "x y" of ezdxf.path.from_hatch flattened finely
#   layout PATH    writes an R2000 paper-space layout with its sheet and three viewports
import math
import sys

import ezdxf
from ezdxf import path as ezpath


def square(h, x0, y0, size, as_edges=True):
    pts = [(x0, y0), (x0 + size, y0), (x0 + size, y0 + size), (x0, y0 + size)]
    if as_edges:
        e = h.paths.add_edge_path()
        for i in range(4):
            e.add_line(pts[i], pts[(i + 1) % 4])
    else:
        h.paths.add_polyline_path(pts, is_closed=True)


def hatches(out):
    # Gradients need R2004.
    doc = ezdxf.new("R2004")
    msp = doc.modelspace()
    made = []

    def add(label, **kw):
        h = msp.add_hatch(color=kw.pop("color", 1))
        made.append((label, h))
        return h

    square(add("lines"), 0, 0, 10)
    square(add("polyline"), 20, 0, 10, as_edges=False)
    for label, scale in (("ansi31", 1.0), ("ansi31b", 2.0)):
        h = add(label)
        h.set_pattern_fill("ANSI31", scale=scale)
        square(h, 40 if label == "ansi31" else 60, 0, 10)
    h = add("user")
    h.set_pattern_fill("MYLINES", definition=[[30, (0, 0), (0.5, 1.5), [1.0, -0.5]], [120, (0, 0), (0, 2), []]])
    square(h, 80, 0, 10)
    for style in (0, 1, 2):
        h = add("island%d" % style)
        h.dxf.hatch_style = style
        square(h, 100 + 20 * style, 0, 10, as_edges=False)
        square(h, 103 + 20 * style, 3, 4, as_edges=False)
    # Lines and arcs both ways: a stadium counter-clockwise, then one clockwise.
    h = add("arcs")
    e = h.paths.add_edge_path()
    e.add_line((0, 20), (10, 20))
    e.add_arc((10, 25), 5, -90, 90, ccw=True)
    e.add_line((10, 30), (0, 30))
    e.add_arc((0, 25), 5, 90, 270, ccw=True)
    h = add("arcscw")
    e = h.paths.add_edge_path()
    e.add_line((20, 30), (30, 30))
    e.add_arc((30, 25), 5, 270, 90, ccw=False)
    e.add_line((30, 20), (20, 20))
    e.add_arc((20, 25), 5, 90, 270, ccw=False)
    h = add("ellipse")
    e = h.paths.add_edge_path()
    e.add_ellipse((50, 25), major_axis=(8, 3), ratio=0.5, start_angle=0, end_angle=360)
    h = add("halfellipse")
    e = h.paths.add_edge_path()
    e.add_ellipse((70, 25), major_axis=(8, 0), ratio=0.5, start_angle=0, end_angle=180)
    e.add_line((62, 25), (78, 25))
    h = add("spline")
    e = h.paths.add_edge_path()
    e.add_spline(control_points=[(90, 20), (95, 30), (100, 15), (105, 30), (110, 20)], degree=3,
                 knot_values=[0, 0, 0, 0, 1, 2, 2, 2, 2])
    e.add_line((110, 20), (90, 20))
    h = add("bulges")
    h.paths.add_polyline_path([(120, 20, 0), (130, 20, 1), (130, 30, 0), (120, 30, -1)], is_closed=True)
    for label, name in (("linear", "LINEAR"), ("cylinder", "CYLINDER"), ("spherical", "SPHERICAL"),
                        ("lower", "linear")):
        h = add(label)
        h.set_gradient((255, 0, 0), (0, 0, 255), rotation=30, name=name.upper())
        if name != name.upper():
            h.gradient.name = name
        square(h, {"linear": 0, "cylinder": 20, "spherical": 40, "lower": 60}[label], 40, 10)
    doc.saveas(out)
    for label, h in made:
        paths = list(ezpath.from_hatch(h))
        box = ezdxf.math.BoundingBox()
        for p in paths:
            box.extend(p.control_vertices())
        print("HATCH %s %d %r" % (label, len(h.paths), box.size.magnitude))
        for p in paths:
            pts = list(p.flattening(0.0005, segments=64))
            print("PATH %d" % len(pts))
            for v in pts:
                print("%r %r" % (v.x, v.y))


def layout(out, twice):
    doc = ezdxf.new("R2000", setup=["linetypes"])
    doc.header["$TILEMODE"] = 0
    doc.header["$PSLTSCALE"] = 1
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 0))
    msp.add_line((0, 0), (0, 50))
    msp.add_line((10, 10), (90, 40), dxfattribs={"linetype": "DASHED"})
    psp = doc.layout("Layout1")
    psp.page_setup(size=(400, 300), margins=(0, 0, 0, 0), units="mm")
    # Centre (paper), size, view centre (model), view height.
    psp.add_viewport(center=(100, 100), size=(120, 80), view_center_point=(50, 25), view_height=80)
    twisted = psp.add_viewport(center=(300, 100), size=(120, 80), view_center_point=(50, 25), view_height=80)
    twisted.dxf.view_twist_angle = 30
    psp.add_viewport(center=(100, 230), size=(120, 80), view_center_point=(50, 25), view_height=160)
    off = psp.add_viewport(center=(300, 230), size=(120, 80), view_center_point=(50, 25), view_height=80)
    off.dxf.status = 0
    psp.add_line((0, 0), (400, 0))
    psp.add_line((0, 0), (0, 300))
    doc.saveas(out)


def solids(out):
    # Solid hatches only, for the renderings: edges, arcs, bulges, an island under style 0.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    h = msp.add_hatch(color=1)
    square(h, 0, 0, 10)
    h = msp.add_hatch(color=3)
    h.dxf.hatch_style = 0
    square(h, 20, 0, 10, as_edges=False)
    square(h, 23, 3, 4, as_edges=False)
    h = msp.add_hatch(color=5)
    e = h.paths.add_edge_path()
    e.add_line((0, 20), (10, 20))
    e.add_arc((10, 25), 5, -90, 90, ccw=True)
    e.add_line((10, 30), (0, 30))
    e.add_arc((0, 25), 5, 90, 270, ccw=True)
    h = msp.add_hatch(color=2)
    h.paths.add_polyline_path([(20, 20, 0), (30, 20, 1), (30, 30, 0), (20, 30, -1)], is_closed=True)
    h = msp.add_hatch(color=6)
    e = h.paths.add_edge_path()
    e.add_ellipse((45, 25), major_axis=(6, 2), ratio=0.5, start_angle=0, end_angle=360)
    doc.saveas(out)


def solids3d(out):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    sat = ["400 0 1 0", "8 ezdxf 12 ACIS 7.0 NT 24 Wed Dec 30 00:00:00 2026", "1 9.9999999999999995e-07 1e-10",
           "body $-1 $1 $-1 $-1 #", "End-of-ACIS-data"]
    for add in (msp.add_region, msp.add_3dsolid, msp.add_body):
        e = add()
        e.sat = sat
    msp.add_line((0, 0), (10, 10))
    doc.saveas(out)


def xrefs(out):
    # bolt.dxf is beside the host, nut.dxf is nowhere, screw.dxf is named the other system's way.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    doc.add_xref_def("bolt.dxf", "BOLT")
    doc.add_xref_def("nut.dxf", "NUT")
    doc.add_xref_def("parts\\screw.dxf", "SCREW")
    for i in range(3):
        msp.add_blockref("BOLT", (10 * i, 0))
    msp.add_blockref("NUT", (0, 50))
    msp.add_blockref("SCREW", (0, 80))
    msp.add_line((0, 0), (100, 100))
    doc.saveas(out)


def xref_host(out):
    # inner.dwg inserted three times, the last at (100, 100) scaled 2; the host keeps its
    # settings of the reference's layer A ($VISRETAIN 1).
    doc = ezdxf.new("R2000")
    doc.header["$VISRETAIN"] = 1
    doc.layers.add("XREF|A", color=3)
    msp = doc.modelspace()
    doc.add_xref_def("inner.dwg", "XREF")
    msp.add_blockref("XREF", (0, 0))
    msp.add_blockref("XREF", (50, 0))
    msp.add_blockref("XREF", (100, 100), dxfattribs={"xscale": 2, "yscale": 2})
    msp.add_line((100, 100), (120, 100))
    doc.saveas(out)


def xref_to(out, target):
    # A drawing whose one insert is an external reference to target.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    doc.add_xref_def(target, "LINKED")
    msp.add_blockref("LINKED", (0, 0))
    msp.add_line((0, 0), (10, 0))
    doc.saveas(out)


def images(out):
    # Rasters beside the drawing: photo.jpg is missing, plan.cal exists only as plan.gp4.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    pic = doc.add_image_def(filename="pic.png", size_in_pixel=(40, 20))
    msp.add_image(pic, insert=(10, 10), size_in_units=(40, 20), rotation=30)
    msp.add_image(pic, insert=(100, 10), size_in_units=(40, 20), rotation=-30)
    msp.add_image(pic, insert=(10, 100), size_in_units=(40, 20), rotation=0)
    photo = doc.add_image_def(filename="photo.jpg", size_in_pixel=(30, 30))
    msp.add_image(photo, insert=(200, 200), size_in_units=(30, 30))
    plan = doc.add_image_def(filename="plan.cal", size_in_pixel=(10, 10))
    msp.add_image(plan, insert=(300, 300), size_in_units=(10, 10))
    msp.add_wipeout([(0, 0), (50, 0), (50, 25), (0, 25)])
    doc.saveas(out)


if sys.argv[1] == "hatches":
    hatches(sys.argv[2])
elif sys.argv[1] == "solids":
    solids(sys.argv[2])
elif sys.argv[1] == "acis":
    solids3d(sys.argv[2])
elif sys.argv[1] == "xrefs":
    xrefs(sys.argv[2])
elif sys.argv[1] == "xrefhost":
    xref_host(sys.argv[2])
elif sys.argv[1] == "xrefto":
    xref_to(sys.argv[2], sys.argv[3])
elif sys.argv[1] == "images":
    images(sys.argv[2])
elif sys.argv[1] == "layout":
    layout(sys.argv[2], False)
