# Test drawings written by ezdxf, and ezdxf's own counts of what a drawing holds.
#   simple VERSION FMT PATH...  writes the simple-geometry drawing (FMT asc or bin) for each
#                             triple and prints "EXT minx miny maxx maxy" of its $EXTMIN/$EXTMAX
#   count PATH...             prints "path LINE CIRCLE ARC SOLID INSERT" for each drawing
#   curves DIR                writes DIR/NAME.dxf, drawings of circles, ellipses and arcs whose
#                             header has no extents, and prints "BOX NAME minx miny maxx maxy"
#                             of ezdxf's bbox for each
#   ink PNG                   prints "INK x0 y0 x1 y1", the box of the picture's dark pixels as
#                             fractions of its width and height ("INK none" without any)
#   moved PATH                writes a drawing whose header box is (-600, -420)-(600, 0) and
#                             whose *Active view looks at (0, -210, 0)
import sys
import ezdxf
from ezdxf import bbox


def simple(version, fmt, path):
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((0, 0), (200, 100))
    msp.add_point((10, 10))
    msp.add_circle((50, 50), 10)
    msp.add_arc((100, 50), 20, 0, 90)
    if version != "R12":
        msp.add_ellipse((150, 50), major_axis=(30, 0), ratio=0.5)
    msp.add_solid([(10, 60), (30, 60), (10, 80), (30, 80)])
    msp.add_trace([(40, 60), (60, 60), (40, 80), (60, 80)])
    msp.add_3dface([(70, 60), (90, 60), (90, 80), (70, 80)])
    msp.add_line((120, 10), (140, 10), dxfattribs={"thickness": 2})
    msp.add_arc((-170, 80), 5, 0, 180, dxfattribs={"extrusion": (0, 0, -1)})
    box = bbox.extents(msp)
    # saveas copies the model space's extents into the header
    msp.dxf.extmin = (box.extmin.x, box.extmin.y, 0)
    msp.dxf.extmax = (box.extmax.x, box.extmax.y, 0)
    doc.saveas(path, fmt=fmt)
    print("EXT %r %r %r %r" % (box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y))


def count(paths):
    from ezdxf import recover
    for p in paths:
        try:
            doc, _ = recover.readfile(p)
        except Exception:
            print(p, "unreadable")
            continue
        msp = doc.modelspace()
        n = [len(msp.query(k)) for k in ("LINE", "CIRCLE", "ARC", "SOLID", "INSERT")]
        print(p, *n)


def curves(folder):
    def circle(msp, at):
        msp.add_circle(at, 100)

    def ellipse(msp, at):
        msp.add_ellipse(at, major_axis=(100, 0), ratio=0.5)

    def arc(msp, at):
        msp.add_arc(at, 50, 30, 160)

    def turned(msp, at):
        msp.add_ellipse(at, major_axis=(60, 80), ratio=0.3, start_param=0.5, end_param=4.0)

    def together(msp, at):
        circle(msp, at)
        ellipse(msp, (at[0] + 250, at[1] + 40))
        arc(msp, (at[0] - 40, at[1] + 200))

    kinds = {"circle": circle, "ellipse": ellipse, "arc": arc, "turned": turned, "together": together}
    for where, at in (("origin", (0, 0)), ("away", (1500, -730))):
        for name, add in kinds.items():
            doc = ezdxf.new("R2000")
            msp = doc.modelspace()
            add(msp, at)
            doc.saveas("%s/%s-%s.dxf" % (folder, name, where))
            box = bbox.extents(msp)
            print("BOX %s-%s %r %r %r %r" % (name, where, box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y))


def ink(path):
    import numpy as np
    from PIL import Image
    a = np.asarray(Image.open(path).convert("L"))
    ys, xs = np.nonzero(a < 100)
    if len(xs) == 0:
        print("INK none")
        return
    h, w = a.shape
    print("INK %r %r %r %r" % (xs.min() / w, ys.min() / h, (xs.max() + 1) / w, (ys.max() + 1) / h))


def moved(path):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_lwpolyline([(-600, -420), (600, -420), (600, 0), (-600, 0)], close=True)
    msp.dxf.extmin = (-600, -420, 0)
    msp.dxf.extmax = (600, 0, 0)
    view = doc.viewports.get("*Active")[0]
    view.dxf.target = (0, -210, 0)
    view.dxf.center = (0, 0)
    view.dxf.height = 500
    doc.saveas(path)


if __name__ == "__main__":
    if sys.argv[1] == "simple":
        a = sys.argv[2:]
        for i in range(0, len(a) - 2, 3):
            simple(a[i], a[i + 1], a[i + 2])
    elif sys.argv[1] == "count":
        count(sys.argv[2:])
    else:
        {"curves": curves, "ink": ink, "moved": moved}[sys.argv[1]](sys.argv[2])
