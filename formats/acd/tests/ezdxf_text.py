# Text drawings written by ezdxf, with where ezdxf places each text.
#   text DIR   writes DIR/text-R12.dxf and DIR/text-R2000.dxf, and DIR/attmode-N.dxf for
#              $ATTMODE 0, 1 and 2, and prints one line per text that must be drawn:
#              "TEXT file string x y height rotation halign valign generation" for TEXT and
#              "ATTRIB file string x y height rotation halign valign 0" for each attribute
#              (MINSERT cells at the cell offsets turned by the attribute's rotation), and
#              "NONE file string" for a text that must not be drawn
import math
import sys

import ezdxf
from ezdxf.enums import TextEntityAlignment as A

TEXTS = [
    # string, placement, second point, alignment, attributes
    ("LEFT", (10, 10), None, A.LEFT, {}),
    ("CENTER", (30, 10), None, A.CENTER, {}),
    ("RIGHT", (60, 10), None, A.RIGHT, {}),
    ("MIDDLE", (80, 10), None, A.MIDDLE, {}),
    ("TOPLEFT", (10, 20), None, A.TOP_LEFT, {}),
    ("MIDCENTER", (30, 20), None, A.MIDDLE_CENTER, {}),
    ("BOTRIGHT", (60, 20), None, A.BOTTOM_RIGHT, {}),
    ("ALIGNED", (10, 30), (40, 30), A.ALIGNED, {}),
    ("FIT", (50, 30), (90, 35), A.FIT, {}),
    ("ROTATED", (10, 40), None, A.LEFT, {"rotation": 30}),
    ("ROTRIGHT", (40, 40), None, A.RIGHT, {"rotation": 250}),
    ("WIDE", (10, 50), None, A.LEFT, {"width": 0.8}),
    ("OBLIQUE", (40, 50), None, A.LEFT, {"oblique": 15}),
    ("BACKWARDS", (10, 60), None, A.LEFT, {"text_generation_flag": 2}),
    ("UPSIDEDOWN", (40, 60), None, A.LEFT, {"text_generation_flag": 4}),
]

HALIGN = {A.LEFT: (0, 0), A.CENTER: (1, 0), A.RIGHT: (2, 0), A.MIDDLE: (4, 0), A.TOP_LEFT: (0, 3),
          A.MIDDLE_CENTER: (1, 2), A.BOTTOM_RIGHT: (2, 1), A.ALIGNED: (3, 0), A.FIT: (5, 0)}


def placement(e):
    h, v = e.dxf.get("halign", 0), e.dxf.get("valign", 0)
    if (h == 0 and v == 0) or h in (3, 5):
        return e.dxf.insert
    return e.dxf.align_point


def drawing(version, attmode=None):
    doc = ezdxf.new(version)
    if attmode is not None:
        doc.header["$ATTMODE"] = attmode
    msp = doc.modelspace()
    msp.add_line((0, 0), (200, 100))   # the reference for the work-unit mapping
    return doc, msp


def attributed(doc, msp, out, name):
    block = doc.blocks.new("TAGGED")
    block.add_line((0, 0), (4, 0))
    block.add_attdef("NAME", (0, 1), dxfattribs={"height": 1.5})
    block.add_attdef("SECRET", (0, 3), dxfattribs={"height": 1.0, "flags": 1})
    ins = msp.add_blockref("TAGGED", (120, 20), dxfattribs={"rotation": 30})
    shown = ins.add_attrib("NAME", "Pump-7", (121, 21), dxfattribs={"height": 1.5, "rotation": 30})
    hidden = ins.add_attrib("SECRET", "S-1", (121, 24), dxfattribs={"height": 1.0, "rotation": 30, "flags": 1})
    centred = ins.add_attrib("LABEL", "Mid", (0, 0), dxfattribs={"height": 2, "rotation": 30})
    centred.set_placement((126, 22), align=A.MIDDLE_CENTER)
    for a in (shown, centred):
        p = placement(a)
        out.append("ATTRIB %s %s %.9f %.9f %.9f %.9f %d %d 0" % (name, a.dxf.text, p[0], p[1], a.dxf.height,
                                                                 a.dxf.rotation, a.dxf.get("halign", 0),
                                                                 a.dxf.get("valign", 0)))
    # A MINSERT of 2 rows by 3 columns at 90 degrees: its attribute once per cell.
    grid = msp.add_blockref("TAGGED", (150, 60), dxfattribs={"rotation": 90, "row_count": 2, "column_count": 3,
                                                             "row_spacing": 10, "column_spacing": 20})
    cell = grid.add_attrib("NAME", "Cell", (151, 61), dxfattribs={"height": 1.2, "rotation": 90})
    t = math.radians(90)
    for r in range(2):
        for c in range(3):
            dx, dy = c * 20, r * 10
            x = 151 + dx * math.cos(t) - dy * math.sin(t)
            y = 61 + dx * math.sin(t) + dy * math.cos(t)
            out.append("ATTRIB %s Cell %.9f %.9f 1.2 90 0 0 0" % (name, x, y))
    return hidden


def text(folder):
    out = []
    for version in ("R12", "R2000"):
        name = "text-%s.dxf" % version
        doc, msp = drawing(version)
        for s, p1, p2, align, attribs in TEXTS:
            e = msp.add_text(s, height=2.5, dxfattribs=dict(attribs))
            if p2 is None:
                e.set_placement(p1, align=align)
            else:
                e.set_placement(p1, p2, align=align)
            p = placement(e)
            h, v = HALIGN[align]
            out.append("TEXT %s %s %.9f %.9f %.9f %.9f %d %d %d" % (name, s, p[0], p[1], e.dxf.height,
                                                                    e.dxf.get("rotation", 0), h, v,
                                                                    e.dxf.get("text_generation_flag", 0)))
        msp.add_text("\tTABBED", height=2.5, dxfattribs={"insert": (10, 70)})
        msp.add_text("    ", height=2.5, dxfattribs={"insert": (10, 75)})
        out.append("NONE %s TABBED" % name)
        hidden = attributed(doc, msp, out, name)
        out.append("NONE %s %s" % (name, hidden.dxf.text))
        doc.saveas("%s/%s" % (folder, name))
    for mode in (0, 1, 2):
        name = "attmode-%d.dxf" % mode
        doc, msp = drawing("R2000", mode)
        lines = []
        hidden = attributed(doc, msp, lines, name)
        if mode == 0:
            out += ["NONE %s %s" % (name, l.split()[2]) for l in lines]
            out.append("NONE %s %s" % (name, hidden.dxf.text))
        else:
            out += lines
            out.append(("ATTRIB %s %s %.9f %.9f 1.0 30 0 0 0" % (name, hidden.dxf.text, hidden.dxf.insert[0],
                                                                 hidden.dxf.insert[1])) if mode == 2
                       else "NONE %s %s" % (name, hidden.dxf.text))
        doc.saveas("%s/%s" % (folder, name))
    print("\n".join(out))


def many(folder):
    # Inserts of a block with four attributes, in three text styles; prints each
    # attribute's text and insertion point.
    doc, msp = drawing("R2000")
    doc.styles.add("NARROW", font="arial.ttf").dxf.width = 0.8
    doc.styles.add("SIMPLEX", font="simplex.shx")
    block = doc.blocks.new("TAGS")
    block.add_line((0, 0), (1, 1))
    styles = ("Standard", "NARROW", "SIMPLEX", "Standard")
    for k in range(4):
        block.add_attdef("T%d" % k, (0, k), dxfattribs={"height": 0.5, "style": styles[k]})
    out = []
    for i in range(400):
        at = (i % 20 * 10, i // 20 * 5)
        ref = msp.add_blockref("TAGS", at)
        for k in range(4):
            a = ref.add_attrib("T%d" % k, "v%d.%d" % (i, k), (at[0], at[1] + k),
                               dxfattribs={"height": 0.5, "style": styles[k]})
            out.append("ATTRIB %s %.9f %.9f" % (a.dxf.text, a.dxf.insert[0], a.dxf.insert[1]))
    doc.saveas("%s/many.dxf" % folder)
    print("\n".join(out))


if __name__ == "__main__":
    {"text": text, "many": many}[sys.argv[1]](sys.argv[2])
