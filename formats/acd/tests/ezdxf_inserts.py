# Block drawings written by ezdxf, with ezdxf's own expansion of them.
#   blocks DIR   writes DIR/blocks-R12.dxf and DIR/blocks-R2000.dxf and prints, for every line
#                and circle or arc that ezdxf's virtual entities give (recursively, MINSERT
#                cells through multi_insert), "LINE x1 y1 x2 y2 aci" or "CENTRE x y aci", with
#                the colour resolved by the layer "0" and BYBLOCK rules
#   dims DIR     writes DIR/dims.dxf (a linear and a radius dimension, rendered) and prints
#                "LINE x1 y1 x2 y2 layer" for every line of the dimensions' blocks
#   objects DIR  writes DIR/objects.dxf: XDATA of "ACAD" and "SURVEY" on a line, a GROUP whose
#                members come in shuffled handle order; prints "MEMBERS n"
import sys
import ezdxf

LAYERS = {"0": 7, "L1": 3, "L2": 5, "L3": 4}


def drawing(version):
    doc = ezdxf.new(version)
    for name, colour in LAYERS.items():
        if name != "0":
            doc.layers.add(name, color=colour)
    msp = doc.modelspace()
    msp.add_line((0, 0), (200, 100))   # the reference for the work-unit mapping
    return doc, msp


def blocks(folder):
    out = []
    for version in ("R12", "R2000"):
        doc, msp = drawing(version)
        a = doc.blocks.new("A", base_point=(1, 2))
        a.add_line((0, 0), (10, 0))                                      # layer 0, BYLAYER
        a.add_line((0, 0), (0, 5), dxfattribs={"color": 0})              # BYBLOCK
        a.add_line((2, 2), (8, 3), dxfattribs={"layer": "L2"})           # keeps its layer
        a.add_circle((5, 5), 2, dxfattribs={"color": 0})
        a.add_arc((3, 1), 1.5, 10, 120)
        b = doc.blocks.new("B")
        b.add_line((-3, -3), (4, 1), dxfattribs={"color": 1})
        b.add_blockref("A", (10, 10), dxfattribs={"rotation": 30, "xscale": -1, "yscale": -1})
        b.add_blockref("A", (-20, 5), dxfattribs={"color": 0, "rotation": 200})   # BYBLOCK insert
        c = doc.blocks.new("C")
        c.add_blockref("B", (5, -5), dxfattribs={"rotation": -45, "xscale": 2, "yscale": 2, "color": 6})
        c.add_line((0, 0), (3, 3), dxfattribs={"color": 0})
        doc.blocks.new("EMPTY")
        msp.add_blockref("C", (100, 40), dxfattribs={"layer": "L1", "rotation": 15})
        msp.add_blockref("C", (40, 60), dxfattribs={"layer": "L3", "color": 2, "xscale": 0.5, "yscale": 0.5})
        msp.add_blockref("EMPTY", (10, 10))
        m = msp.add_blockref("A", (150, 20), dxfattribs={"rotation": 90, "color": 1})
        m.grid(size=(2, 3), spacing=(10, 20))
        # An extruded insert of lines only: its ends are plain world points.
        d = doc.blocks.new("D")
        d.add_line((0, 0), (4, 0))
        d.add_line((0, 0), (0, 4), dxfattribs={"color": 0})
        msp.add_blockref("D", (-30, 20, 0), dxfattribs={"extrusion": (0, 0, -1), "rotation": 20, "color": 5})
        doc.saveas("%s/blocks-%s.dxf" % (folder, version))
        if version == "R2000":
            out = expand(msp, doc)
    for line in out:
        print(line)


def resolve(entity, layer, colour):
    l = entity.dxf.layer
    if l == "0" and layer is not None:
        l = layer
    c = entity.dxf.get("color", 256)
    if c == 0:
        c = colour if colour is not None else 7
    return l, c


def expand(entities, doc, layer=None, colour=None, out=None):
    if out is None:
        out = []
    for e in entities:
        l, c = resolve(e, layer, colour)
        aci = LAYERS[l] if c == 256 else c
        kind = e.dxftype()
        if kind == "INSERT":
            cells = e.multi_insert() if e.mcount > 1 else [e]
            for cell in cells:
                expand(cell.virtual_entities(), doc, l, c, out)
        elif kind == "LINE":
            s, t = e.dxf.start, e.dxf.end
            out.append("LINE %r %r %r %r %d" % (s.x, s.y, t.x, t.y, aci))
        elif kind in ("CIRCLE", "ARC"):
            p = e.ocs().to_wcs(e.dxf.center)
            out.append("CENTRE %r %r %d" % (p.x, p.y, aci))
    return out


def dims(folder):
    doc, msp = drawing("R2000")
    msp.add_linear_dim(base=(30, 30), p1=(20, 20), p2=(60, 20), dxfattribs={"layer": "L1"}).render()
    msp.add_radius_dim(center=(120, 50), radius=15, angle=30, dxfattribs={"layer": "L2"}).render()
    doc.saveas("%s/dims.dxf" % folder)
    for dim in msp.query("DIMENSION"):
        block = doc.blocks.get(dim.dxf.geometry)
        for e in block:
            if e.dxftype() == "LINE":
                s, t = e.dxf.start, e.dxf.end
                print("LINE %r %r %r %r %s" % (s.x, s.y, t.x, t.y, dim.dxf.layer))


def objects(folder):
    doc, msp = drawing("R2000")
    doc.appids.new("SURVEY")
    line = msp.add_line((10, 10), (20, 20))
    line.set_xdata("ACAD", [(1000, "note"), (1070, 12)])
    line.set_xdata("SURVEY", [(1000, "pt"), (1040, 1.5), (1071, 70000)])
    members = [msp.add_line((i, 0), (i, 10)) for i in range(6)]
    # The group lists its members in an order unlike their handles.
    shuffled = [members[k] for k in (4, 1, 5, 0, 3, 2)]
    msp.add_line((50, 50), (60, 60))
    doc.groups.new("G").extend(shuffled)
    doc.saveas("%s/objects.dxf" % folder)
    print("MEMBERS %d" % len(members))


if __name__ == "__main__":
    {"blocks": blocks, "dims": dims, "objects": objects}[sys.argv[1]](sys.argv[2])
