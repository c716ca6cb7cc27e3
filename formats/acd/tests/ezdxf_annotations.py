# Formatted texts, leaders and multilines written by ezdxf, with what ezdxf makes of them.
#   mtext DIR    writes DIR/mtext-N.dxf (R2000), one MTEXT each, and prints "MTEXT N <plain text>"
#                with ezdxf's MText.plain_text() (line breaks as spaces)
#   leader DIR   writes DIR/leader-N.dxf and prints "LEADER N x0 y0 x1 y1 count size" for the
#                first two vertices, the vertex count and the arrow size of the style it names
#   mline DIR    writes DIR/mline-N.dxf and prints, for every line of ezdxf's
#                MLine.virtual_entities(), "LINE N x1 y1 x2 y2", for every arc "ARC N", and
#                "MLINE N elements" once per file
#   nested DIR   writes DIR/nested.dxf: a block holding an insert with an attribute
#   styled DIR   writes DIR/styled.dxf: a leader naming a dimension style of its own arrow
#                size, and prints "STYLED 0 x0 y0 x1 y1 size"
import sys

import ezdxf

MTEXTS = [
    ("One\\PTwo", {}),
    ("Big {\\H2x;Large} small", {}),
    ("Plain \\Lunder\\l after", {}),
    ("{\\C1;Red} black", {}),
    ("{\\fArial|b1|i0;Bold} rest", {}),
    ("Half \\S1/2; inch", {}),
    ("Power \\S1^ 2; up", {}),   # "^ " is a caret in DXF
    ("Angle 90\\U+00B0 turn", {}),
    ("alpha beta gamma delta epsilon zeta eta theta iota kappa", {"width": 12}),
]


def drawing():
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (200, 100))   # the reference for the work-unit mapping
    return doc, msp


def mtext(folder):
    n = 0
    for text, attrs in MTEXTS:
        doc, msp = drawing()
        e = msp.add_mtext(text, dxfattribs={"char_height": 2.5, "insert": (20, 60)})
        if "width" in attrs:
            e.dxf.width = attrs["width"]
        doc.saveas("%s/mtext-%d.dxf" % (folder, n))
        print("MTEXT %d %s" % (n, e.plain_text(split=False).replace("\n", " ")))
        n += 1
    for point in range(1, 10):
        doc, msp = drawing()
        e = msp.add_mtext("Attach %d\\Pline" % point, dxfattribs={"char_height": 2.0, "insert": (50, 50)})
        e.dxf.attachment_point = point
        doc.saveas("%s/mtext-%d.dxf" % (folder, n))
        print("MTEXT %d %s" % (n, e.plain_text(split=False).replace("\n", " ")))
        n += 1
    # An underline inside braces ends at the closing brace.
    doc, msp = drawing()
    e = msp.add_mtext("Plain {\\Lunder} after", dxfattribs={"char_height": 2.5, "insert": (20, 60)})
    doc.saveas("%s/mtext-%d.dxf" % (folder, n))
    print("MTEXT %d %s" % (n, e.plain_text(split=False).replace("\n", " ")))


def leader(folder):
    cases = [
        [(10, 10), (30, 20), (50, 20)],        # the built-in triangle fits
        [(10, 10), (10.2, 10.1), (40, 20)],    # too short a first segment for it
        [(60, 10), (70, 30), (90, 30), (95, 40)],
    ]
    for n, vertices in enumerate(cases):
        doc, msp = drawing()
        e = msp.add_leader(vertices)
        if n == 2:
            e.dxf.path_type = 1
        doc.saveas("%s/leader-%d.dxf" % (folder, n))
        v = e.vertices
        size = doc.dimstyles.get(e.dxf.dimstyle).dxf.dimasz
        print("LEADER %d %r %r %r %r %d %r" % (n, v[0][0], v[0][1], v[1][0], v[1][1], len(v), size))


def mline(folder):
    cases = []
    for n, (closed, flags, count) in enumerate([(False, 0, 2), (True, 0, 3), (False, 1 | 2 | 16 | 256, 3),
                                                (False, 64 | 1024 | 32 | 512, 5), (False, 32 | 512, 4)]):
        doc, msp = drawing()
        style = doc.mline_styles.new("S%d" % n)
        style.dxf.flags = flags
        style.dxf.fill_color = 3
        for k in range(count):
            style.elements.append(offset=k - (count - 1) / 2.0, color=k + 1)
        m = msp.add_mline([(10, 10), (40, 10), (40, 30), (70, 40)], close=closed,
                          dxfattribs={"style_name": style.dxf.name, "scale_factor": 2})
        doc.saveas("%s/mline-%d.dxf" % (folder, n))
        print("MLINE %d %d" % (n, count))
        for v in m.virtual_entities():
            t = v.dxftype()
            if t == "LINE":
                a, b = v.dxf.start, v.dxf.end
                print("LINE %d %r %r %r %r" % (n, a.x, a.y, b.x, b.y))
            elif t == "ARC":
                print("ARC %d" % n)


def nested(folder):
    doc, msp = drawing()
    inner = doc.blocks.new("INNER")
    inner.add_line((0, 0), (5, 0))
    inner.add_attdef("TAG", (0, 1), dxfattribs={"height": 1})
    outer = doc.blocks.new("OUTER")
    ref = outer.add_blockref("INNER", (10, 0))
    ref.add_attrib("TAG", "Nested-1", (10, 1), dxfattribs={"height": 1})
    outer.add_line((0, 0), (0, 5))
    msp.add_blockref("OUTER", (50, 50))
    doc.saveas("%s/nested.dxf" % folder)


def dimension(folder):
    """Linear dimensions at 0, 90 and 30 degrees and an aligned one, each laid out by ezdxf into
    its block; prints the lines of that block as ezdxf places them."""
    cases = [lambda m: m.add_linear_dim(base=(40, 70), p1=(30, 60), p2=(90, 60)),
             lambda m: m.add_linear_dim(base=(110, 0), p1=(100, 20), p2=(100, 80), angle=90),
             lambda m: m.add_linear_dim(base=(60, 30), p1=(40, 20), p2=(90, 40), angle=30),
             lambda m: m.add_aligned_dim(p1=(120, 30), p2=(160, 50), distance=5)]
    for n, make in enumerate(cases):
        doc, msp = drawing()
        dim = make(msp)
        dim.render()
        doc.saveas("%s/dimension-%d.dxf" % (folder, n))
        print("DIMENSION %d" % n)
        for v in dim.dimension.virtual_entities():
            if v.dxftype() == "LINE":
                a, b = v.dxf.start, v.dxf.end
                print("LINE %d %r %r %r %r" % (n, a.x, a.y, b.x, b.y))


def styled(folder):
    doc, msp = drawing()
    style = doc.dimstyles.new("BIGARROW")
    style.dxf.dimasz = 2.5
    e = msp.add_leader([(10, 10), (40, 20), (60, 20)], dimstyle="BIGARROW")
    doc.saveas("%s/styled.dxf" % folder)
    v = e.vertices
    print("STYLED 0 %r %r %r %r %r" % (v[0][0], v[0][1], v[1][0], v[1][1], doc.dimstyles.get("BIGARROW").dxf.dimasz))


if __name__ == "__main__":
    {"mtext": mtext, "leader": leader, "mline": mline, "nested": nested, "styled": styled,
     "dimension": dimension}[sys.argv[1]](sys.argv[2])
