# Writes DWG files of the fixed-layout releases from ezdxf drawings, for the reader's tests
# and bench (no Debian package writes DWG).
#   dxf2dwg VERSION DXF DWG [options]  the DXF drawing as a DWG of VERSION: AC1002 to AC1009
#                                      whole, or AC1012 to AC1015 as file header, header
#                                      variables, classes and object map (maintenance=13
#                                      sets byte 11); R12 options: few-vars (an AC1009 header of fewer
#                                      than 160 variables), jump (entities behind a JUMP into
#                                      the extra section), frozen=LAYER (frozen in every
#                                      viewport)
#   sample DXF [VERSION]               writes the test drawing: every kind with options set
#                                      and unset, blocks, attributes, arrays, polylines,
#                                      dimensions, viewports and extended data
#   inner DXF                          writes a drawing to be referenced (base (10, 20))
#   paper DXF                          writes a layout with a viewport and a frozen layer
#   bench DXF N                        writes an R12 drawing of N entities
import math
import os
import shutil
import struct
import subprocess
import sys

import ezdxf

CODES = {"AC1002": 0, "AC1003": 1, "AC1004": 2, "AC1006": 3, "AC1009": 4}
KINDS = {"LINE": 1, "POINT": 2, "CIRCLE": 3, "TEXT": 7, "ARC": 8, "TRACE": 9, "SOLID": 11, "BLOCK": 12,
         "ENDBLK": 13, "INSERT": 14, "ATTDEF": 15, "ATTRIB": 16, "SEQEND": 17, "POLYLINE": 19, "VERTEX": 20,
         "3DFACE": 22, "DIMENSION": 23, "VIEWPORT": 24}


def dget(x, name, default=None):
    ns = x.dxf if hasattr(x, "dxf") else x
    try:
        return ns.get(name, default)
    except ezdxf.lldxf.const.DXFAttributeError:
        return default


def rc(v):
    return struct.pack("<B", v & 0xFF)


def rs(v):
    return struct.pack("<H", v & 0xFFFF)


def rl(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def rd(*v):
    return b"".join(struct.pack("<d", float(x)) for x in v)


def fixed(text, n):
    b = text.encode("latin-1", "replace")[: n - 1]
    return b + b"\0" * (n - len(b))


def string16(text):
    b = text.encode("latin-1", "replace")
    return rs(len(b)) + b


def radians(deg):
    deg = math.fmod(deg, 360.0)
    return deg * 0.01745329251888889


class Writer:
    def __init__(self, doc, version, few_vars=False, jump=False):
        self.doc = doc
        self.version = version
        self.v = CODES[version]
        self.few = few_vars and self.v == 4
        self.jump = jump
        self.frozen = []
        self.layers = [l for l in doc.layers]
        self.linetypes = [t for t in doc.linetypes if t.dxf.name.upper() not in ("BYLAYER", "BYBLOCK")]
        self.styles = [s for s in doc.styles]
        self.appids = [a for a in doc.appids] if self.v == 4 else []
        self.dimstyles = [d for d in doc.dimstyles] if self.v == 4 else []
        self.blocks = [b for b in doc.blocks if not b.name.upper().startswith(("*MODEL_SPACE", "*PAPER_SPACE"))]
        self.layer_index = {l.dxf.name.upper(): i for i, l in enumerate(self.layers)}
        self.ltype_index = {t.dxf.name.upper(): i for i, t in enumerate(self.linetypes)}
        self.style_index = {s.dxf.name.upper(): i for i, s in enumerate(self.styles)}
        self.block_index = {b.name.upper(): i for i, b in enumerate(self.blocks)}
        self.app_index = {a.dxf.name.upper(): i for i, a in enumerate(self.appids)}
        self.dimstyle_index = {d.dxf.name.upper(): i for i, d in enumerate(self.dimstyles)}

    # ---- Entities ----

    def common(self, e, flags, kind):
        data = b""
        colour = dget(e, "color", 256)
        if colour != 256:
            flags |= 1
            data += rc(0 if colour == 0 else colour)
        lt = dget(e, "linetype", "BYLAYER").upper()
        if lt != "BYLAYER":
            flags |= 2
            if self.v == 4:
                data += rs(32766 if lt == "BYBLOCK" else self.ltype_index.get(lt, 0))
            else:
                data += rc(255 if lt == "BYBLOCK" else self.ltype_index.get(lt, 0))
        z_per_point = self.v >= 3 and kind in (1, 2, 21, 22)
        elevation = self.elevation(e, kind)
        if elevation != 0 and not z_per_point:
            flags |= 4
            data += rd(elevation)
        thickness = dget(e, "thickness", 0)
        if thickness:
            flags |= 8
            data += rd(thickness)
        if self.v == 4 or (self.v == 3 and not self.in_block):
            handle = int(e.dxf.handle or "0", 16)
            if handle:
                n = max(1, (handle.bit_length() + 7) // 8)
                flags |= 32
                data += rc(n) + handle.to_bytes(n, "big")
        return flags, data

    def elevation(self, e, kind):
        t = e.dxftype()
        if t in ("LINE", "POINT", "3DFACE"):
            return 0
        if t == "POLYLINE":
            return e.dxf.elevation.z if e.dxf.hasattr("elevation") else 0
        if t == "VERTEX":
            return 0
        for name in ("insert", "center", "location"):
            if e.dxf.hasattr(name) and t in ("CIRCLE", "ARC", "INSERT", "ATTDEF", "SHAPE"):
                return dget(e, name).z
        return 0

    def extrusion(self, e):
        x = dget(e, "extrusion", (0, 0, 1))
        return rd(x[0], x[1], x[2]), tuple(x) != (0, 0, 1)

    def text_options(self, e, b):
        opts, data = 0, b""
        ext, has_ext = self.extrusion(e)
        if dget(e, "rotation", 0):
            opts |= b
            data += rd(radians(e.dxf.rotation))
        if dget(e, "width", 1) != 1:
            opts |= 2 * b
            data += rd(e.dxf.width)
        if dget(e, "oblique", 0):
            opts |= 4 * b
            data += rd(radians(e.dxf.oblique))
        style = self.style_index.get(dget(e, "style", "STANDARD").upper(), 0)
        if style:
            opts |= 8 * b
            data += rc(style)
        if dget(e, "text_generation_flag", 0):
            opts |= 16 * b
            data += rc(e.dxf.text_generation_flag)
        if dget(e, "halign", 0):
            opts |= 32 * b
            data += rc(e.dxf.halign)
        if e.dxf.hasattr("align_point"):
            opts |= 64 * b
            p = e.dxf.align_point
            data += rd(p.x, p.y)
        if has_ext and self.v >= 3:
            opts |= 128 * b
            data += ext
        valign = dget(e, "valign", 0)
        if valign and self.v == 4:
            opts |= 256 * b
            data += rc(valign)
        return opts, data

    def kind_data(self, e, kind):
        t = e.dxftype()
        v = self.v
        opts, data = 0, b""
        ext, has_ext = self.extrusion(e)
        if t == "LINE":
            s, n = e.dxf.start, e.dxf.end
            data = rd(s.x, s.y) + (rd(s.z) if v >= 3 else b"") + rd(n.x, n.y) + (rd(n.z) if v >= 3 else b"")
            if has_ext and v >= 3:
                opts |= 1
                data += ext
        elif t == "POINT":
            p = e.dxf.location
            data = rd(p.x, p.y) + (rd(p.z) if v >= 3 else b"")
            if has_ext and v >= 3:
                opts |= 1
                data += ext + rd(0)
        elif t == "CIRCLE":
            c = e.dxf.center
            data = rd(c.x, c.y, e.dxf.radius)
            if has_ext and v >= 3:
                opts |= 1
                data += ext
        elif t == "ARC":
            c = e.dxf.center
            data = rd(c.x, c.y, e.dxf.radius, radians(e.dxf.start_angle) % (2 * math.pi),
                      radians(e.dxf.end_angle) % (2 * math.pi))
            if has_ext and v >= 3:
                opts |= 1
                data += ext
        elif t in ("TRACE", "SOLID"):
            for i in range(4):
                p = e[i] if hasattr(e, "__getitem__") else dget(e, "vtx%d" % i)
                data += rd(p[0], p[1])
            if has_ext and v >= 3:
                opts |= 1
                data += ext
        elif t == "3DFACE":
            points = [dget(e, "vtx%d" % i) for i in range(4)]
            if v >= 3:
                for p in points:
                    data += rd(p.x, p.y, p.z)
                if dget(e, "invisible_edge", 0):
                    opts |= 1
                    data += rs(e.dxf.invisible_edge)
            else:
                for i, p in enumerate(points):
                    data += rd(p.x, p.y)
                    if p.z:
                        opts |= 1 << i
                        data += rd(p.z)
        elif t == "TEXT":
            p = e.dxf.insert
            data = rd(p.x, p.y, e.dxf.height) + string16(e.dxf.text)
            o, d = self.text_options(e, 1)
            opts |= o
            data += d
        elif t in ("ATTDEF", "ATTRIB"):
            p = e.dxf.insert
            data = rd(p.x, p.y, e.dxf.height)
            if t == "ATTDEF":
                data += string16(e.dxf.text) + string16(dget(e, "prompt", "")) + string16(e.dxf.tag)
            else:
                data += string16(e.dxf.text) + string16(e.dxf.tag)
            data += rc(dget(e, "flags", 0))
            o, d = self.text_options(e, 2)
            opts |= o
            data += d
        elif t == "INSERT":
            p = e.dxf.insert
            data = rs(self.block_index[e.dxf.name.upper()]) + rd(p.x, p.y)
            fields = [("xscale", 1, 1, rd), ("yscale", 1, 2, rd), ("rotation", 0, 4, None), ("zscale", 1, 8, rd),
                      ("column_count", 1, 16, rs), ("row_count", 1, 32, rs), ("column_spacing", 0, 64, rd),
                      ("row_spacing", 0, 128, rd)]
            for name, default, bit, pack in fields:
                value = dget(e, name, default)
                if value != default:
                    opts |= bit
                    data += rd(radians(value)) if name == "rotation" else pack(value)
            if has_ext and v >= 3:
                opts |= 256
                data += ext
        elif t == "POLYLINE":
            fields = [("flags", 0, 1, rc), ("default_start_width", 0, 2, rd), ("default_end_width", 0, 4, rd)]
            for name, default, bit, pack in fields:
                value = dget(e, name, default)
                if value != default:
                    opts |= bit
                    data += pack(value)
            if has_ext and v >= 3:
                opts |= 8
                data += ext
            for name, bit in (("m_count", 16), ("n_count", 32), ("m_smooth_density", 64), ("n_smooth_density", 128),
                              ("smooth_type", 256)):
                value = dget(e, name, 0)
                if value:
                    opts |= bit
                    data += rs(value)
        elif t == "VERTEX":
            faces = v == 4 and (dget(e, "flags", 0) & 128) and not (dget(e, "flags", 0) & 64)
            if not faces:
                p = e.dxf.location
                data = rd(p.x, p.y)
            else:
                opts |= 0x4000
            for name, bit in (("start_width", 1), ("end_width", 2), ("bulge", 4)):
                value = dget(e, name, 0)
                if e.dxf.hasattr(name):
                    opts |= bit
                    data += rd(value)
            if dget(e, "flags", 0):
                opts |= 8
                data += rc(e.dxf.flags)
            if faces:
                for i, bit in enumerate((32, 64, 128, 256)):
                    value = dget(e, "vtx%d" % i, 0)
                    if value:
                        opts |= bit
                        data += rs(value)
        elif t == "DIMENSION":
            block = self.block_index.get(e.dxf.geometry.upper(), 0)
            p = e.dxf.defpoint
            m = dget(e, "text_midpoint", (0, 0, 0))
            data = rs(block) + rd(p[0], p[1]) + (rd(p[2]) if v >= 3 else b"") + rd(m[0], m[1])
            if e.dxf.hasattr("insert"):
                opts |= 1
                data += rd(e.dxf.insert[0], e.dxf.insert[1])
            if dget(e, "dimtype", 0):
                opts |= 2
                data += rc(e.dxf.dimtype)
            if dget(e, "text", ""):
                opts |= 4
                data += string16(e.dxf.text)
            for i, name in enumerate(("defpoint2", "defpoint3", "defpoint4")):
                if e.dxf.hasattr(name):
                    q = dget(e, name)
                    opts |= 8 << i
                    data += rd(q[0], q[1]) + (rd(q[2]) if v >= 3 else b"")
            if e.dxf.hasattr("defpoint5"):
                q = e.dxf.defpoint5
                opts |= 64
                data += rd(q[0], q[1])
            if dget(e, "leader_length", 0):
                opts |= 128
                data += rd(e.dxf.leader_length)
            if dget(e, "angle", 0):
                opts |= 0x1000
                data += rd(0, radians(e.dxf.angle))
            style = self.dimstyle_index.get(dget(e, "dimstyle", "").upper())
            if v == 4 and style is not None:
                opts |= 0x80000
                data += rs(style)
        elif t == "VIEWPORT":
            c = e.dxf.center
            data = rd(c.x, c.y, c.z, e.dxf.width, e.dxf.height) + rs(dget(e, "id", 1))
        elif t in ("SEQEND", "ENDBLK"):
            data = rc(0) * 4 if (t == "SEQEND" and self.seqend_extra) else b""
        elif t == "BLOCK":
            pass
        return opts, data

    def eed(self, e):
        if self.v != 4:
            return b""
        items = b""
        if e.dxftype() == "VIEWPORT":
            items = self.viewport_eed(e)
        for app, tags in (e.xdata.data.items() if e.xdata else []):
            if app.upper() == "ACAD" and e.dxftype() == "VIEWPORT":
                continue
            if app.upper() not in self.app_index:
                continue
            items += rc(1) + rs(self.app_index[app.upper()])
            for code, value in tags:
                if code == 1000:
                    b = str(value).encode("latin-1")[:255]
                    items += rc(0) + rc(len(b)) + b
                elif code == 1002:
                    items += rc(2) + rc(0 if value == "{" else 1)
                elif code == 1003:
                    items += rc(3) + rs(self.layer_index.get(str(value).upper(), 0))
                elif 1010 <= code <= 1013:
                    items += rc(code - 1000) + rd(*tuple(value)[:3])
                elif 1040 <= code <= 1042:
                    items += rc(code - 1000) + rd(value)
                elif code == 1070:
                    items += rc(70) + rs(value)
                elif code == 1071:
                    items += rc(71) + rl(value)
        return rs(len(items)) + items if items else b""

    def viewport_eed(self, e):
        # Five items passed over, the view (items 6 to 11), nineteen more, then frozen layers.
        items = b""
        for _ in range(5):
            items += rc(70) + rs(0)
        t = dget(e, "view_target_point", (0, 0, 0))
        d = dget(e, "view_direction_vector", (0, 0, 1))
        items += rc(10) + rd(*t) + rc(10) + rd(*d)
        items += rc(40) + rd(radians(dget(e, "view_twist_angle", 0)))
        items += rc(40) + rd(dget(e, "view_height", e.dxf.height))
        c = dget(e, "view_center_point", (0, 0))
        items += rc(40) + rd(c[0]) + rc(40) + rd(c[1])
        for _ in range(19):
            items += rc(70) + rs(0)
        frozen = list(e.frozen_layers if hasattr(e, "frozen_layers") else []) + self.frozen
        for name in frozen:
            items += rc(3) + rs(self.layer_index.get(name.upper(), 0))
        return items

    def record(self, e):
        t = e.dxftype()
        kind = KINDS[t]
        opts, data = self.kind_data(e, kind)
        flags, common = self.common(e, 0, kind)
        if t == "INSERT" and e.attribs:
            flags |= 128
        eed = self.eed(e)
        extra = 0
        if eed:
            extra |= 2
        paper = self.v == 4 and dget(e, "paperspace", 0) == 1
        ext_word = b""
        if paper:
            extra |= 4
            ext_word = rs(1)
        head_extra = b""
        if extra:
            flags |= 64
            head_extra = rc(extra)
        body = head_extra + eed + common + ext_word + data
        layer = self.layer_index.get(dget(e, "layer", "0").upper(), 0)
        length = 8 + len(body)
        return rc(kind) + rc(flags) + rs(length) + rs(layer) + rs(opts & 0xFFFF) + body

    def entity_stream(self, entities):
        out = []
        for e in entities:
            t = e.dxftype()
            if t not in KINDS:
                continue
            out.append(self.record(e))
            if t == "INSERT" and e.attribs:
                for a in e.attribs:
                    out.append(self.record(a))
                self.seqend_extra = True
                if e.seqend:
                    out.append(self.record(e.seqend))
                self.seqend_extra = False
            if t == "POLYLINE":
                for vx in e.vertices:
                    out.append(self.record(vx))
                self.seqend_extra = True
                out.append(self.record(e.seqend))
                self.seqend_extra = False
        return b"".join(out)

    # ---- Tables ----

    def word(self):
        return rs(0) if self.v == 4 else b""

    def table(self, rows, build):
        recs = [build(r) for r in rows]
        size = max([len(r) for r in recs] + [1])
        return size, b"".join(r + b"\0" * (size - len(r)) for r in recs)

    def layer_rec(self, l):
        colour = dget(l, "color", 7)
        lt = self.ltype_index.get(dget(l, "linetype", "CONTINUOUS").upper(), 0)
        return rc(dget(l, "flags", 0) & 0x7F) + fixed(l.dxf.name, 32) + self.word() + rs(colour) + rs(lt)

    def style_rec(self, s):
        flags = dget(s, "flags", 0)
        return (rc(flags & 0x7F) + fixed(s.dxf.name, 32) + self.word() + rd(dget(s, "height", 0)) +
                rd(dget(s, "width", 1)) + rd(dget(s, "oblique", 0)) + rc(dget(s, "generation_flags", 0)) +
                rd(dget(s, "last_height", 0.2)) + fixed(dget(s, "font", "txt"), 64) +
                fixed(dget(s, "bigfont", ""), 64))

    def ltype_rec(self, t):
        pattern = list(t.pattern_tags.tags) if hasattr(t, "pattern_tags") else []
        dashes = [v for c, v in pattern if c == 49]
        total = next((v for c, v in pattern if c == 40), 0)
        data = (rc(dget(t, "flags", 0) & 0x7F) + fixed(t.dxf.name, 32) + self.word() +
                fixed(dget(t, "description", ""), 48) + rc(65) + rc(len(dashes)) + rd(total))
        for d in dashes[:12]:
            data += rd(d)
        return data + rd(0) * (12 - min(12, len(dashes)))

    def vport_rec(self, p):
        d = p.dxf
        g = lambda n, k=None: dget(d, n, (0, 0, 0) if k is None else k)
        data = rc(dget(d, "flags", 0) & 0x7F) + fixed(d.name, 32) + self.word()
        data += rd(*tuple(g("lower_left", (0, 0)))[:2]) + rd(*tuple(g("upper_right", (1, 1)))[:2])
        data += rd(*tuple(g("target_point"))[:3]) + rd(*tuple(g("direction_point", (0, 0, 1)))[:3])
        data += rd(dget(d, "view_twist", 0), dget(d, "height", 1))
        data += rd(*tuple(g("center", (0, 0)))[:2])
        data += rd(dget(d, "aspect_ratio", 1), dget(d, "focal_length", 50), dget(d, "front_clipping", 0),
                   dget(d, "back_clipping", 0))
        for name in ("view_mode", "circle_zoom", "fast_zoom", "ucs_icon", "snap_on", "grid_on", "snap_style",
                     "snap_isopair"):
            data += rs(dget(d, name, 0))
        data += rd(dget(d, "snap_rotation", 0)) + rd(*tuple(g("snap_base", (0, 0)))[:2])
        data += rd(*tuple(g("snap_spacing", (1, 1)))[:2]) + rd(*tuple(g("grid_spacing", (1, 1)))[:2])
        return data

    def appid_rec(self, a):
        return rc(dget(a, "flags", 0) & 0x7F) + fixed(a.dxf.name, 32) + self.word()

    def dimstyle_rec(self, s):
        d = s.dxf
        data = rc(dget(d, "flags", 0) & 0x7F) + fixed(d.name, 32) + self.word()
        for n, default in (("dimscale", 1), ("dimasz", 0.18), ("dimexo", 0.0625), ("dimdli", 0.38), ("dimexe", 0.18),
                           ("dimrnd", 0), ("dimdle", 0), ("dimtp", 0), ("dimtm", 0), ("dimtxt", 0.18),
                           ("dimcen", 0.09), ("dimtsz", 0), ("dimaltf", 25.4), ("dimlfac", 1), ("dimtvp", 0)):
            data += rd(dget(d, n, default))
        for n in ("dimtol", "dimlim", "dimtih", "dimtoh", "dimse1", "dimse2", "dimtad", "dimzin", "dimalt",
                  "dimaltd", "dimtofl", "dimsah", "dimtix", "dimsoxd"):
            data += rc(dget(d, n, 1 if n in ("dimtih", "dimtoh") else (2 if n == "dimaltd" else 0)))
        data += fixed(dget(d, "dimpost", ""), 16) + fixed(dget(d, "dimapost", ""), 16)
        for n in ("dimblk", "dimblk1", "dimblk2"):
            data += fixed(dget(d, n, ""), 33)
        data += rs(dget(d, "dimclrd", 0)) + rs(dget(d, "dimclre", 0)) + rs(dget(d, "dimclrt", 0))
        data += rd(dget(d, "dimtfac", 1), dget(d, "dimgap", 0.09))
        return data

    # ---- The file ----

    def write(self, path):
        doc = self.doc
        v = self.v
        h = doc.header
        hv = lambda name, default: h.get(name, default)
        self.in_block = False
        self.seqend_extra = False
        msp = [e for e in doc.modelspace()]
        psp = [e for e in doc.layout("Layout1")] if v == 4 else []
        # Header: fields in file order; descriptors patched once the tables have places.
        out = bytearray()
        out += self.version.encode() + b"\0" * 14
        count = 0 if v < 2 else (81 if v == 2 else (150 if self.few else 160))
        out[0x11:0x13] = rs(count)
        out += b"\0" * 24            # section starts, patched
        desc = {}

        def descriptor(name):
            desc[name] = len(out)
            out.extend(b"\0" * 10)
        for name in ("BLOCK", "LAYER", "STYLE", "LTYPE", "VIEW"):
            descriptor(name)
        vec = lambda name, n, default: rd(*tuple(hv(name, default))[:n])
        out += vec("$INSBASE", 3, (0, 0, 0)) + rs(0)
        out += vec("$EXTMIN", 3, (0, 0, 0)) + vec("$EXTMAX", 3, (0, 0, 0))
        out += vec("$LIMMIN", 2, (0, 0)) + vec("$LIMMAX", 2, (12, 9))
        out += vec("$VIEWCTR", 2, (0, 0)) + rd(0) + rd(hv("$VIEWSIZE", 1))
        out += rs(hv("$SNAPMODE", 0)) + vec("$SNAPUNIT", 2, (1, 1)) + vec("$SNAPBASE", 2, (0, 0))
        out += rd(hv("$SNAPANG", 0)) + rs(hv("$SNAPSTYLE", 0)) + rs(hv("$SNAPISOPAIR", 0)) + rs(hv("$GRIDMODE", 0))
        out += vec("$GRIDUNIT", 2, (0, 0))
        for n in ("$ORTHOMODE", "$REGENMODE", "$FILLMODE", "$QTEXTMODE", "$DRAGMODE"):
            out += rs(hv(n, 0))
        out += rd(hv("$LTSCALE", 1), hv("$TEXTSIZE", 0.2), hv("$TRACEWID", 0.05)) + rs(0)
        out += b"\0" * 10 + rs(hv("$PSLTSCALE", 1)) + b"\0" * 58 + rs(hv("$ATTMODE", 1)) + b"\0" * 104
        out += b"\0" * 45 + rd(hv("$ELEVATION", 0), hv("$THICKNESS", 0)) + rd(0, 0, 0) + b"\0" * 146
        out += rs(hv("$BLIPMODE", 0)) + rc(hv("$DIMZIN", 0)) + rd(hv("$DIMRND", 0), hv("$DIMDLE", 0))
        out += fixed(hv("$DIMBLK", ""), 31) + b"\0" * 62
        out += rd(hv("$ANGBASE", 0)) + rs(hv("$ANGDIR", 0)) + rs(hv("$PDMODE", 0))
        out += rd(hv("$PDSIZE", 0), hv("$PLINEWID", 0)) + b"\0" * 50
        if v >= 1:
            out += b"\0" * 52
        if v >= 2:
            out += b"\0" * 24
        if v >= 2 and (count >= 81):
            out += rs(hv("$MIRRTEXT", 1))
        if v >= 3:
            descriptor("UCS")
            out += rs(0)
            out += vec("$UCSORG", 3, (0, 0, 0)) + vec("$UCSXDIR", 3, (1, 0, 0)) + vec("$UCSYDIR", 3, (0, 1, 0))
            out += rd(0, 0, 0) + rd(0, 0, 0, 0) + rs(0)
            out += rc(hv("$DIMTOFL", 0)) + fixed(hv("$DIMBLK1", ""), 33) + fixed(hv("$DIMBLK2", ""), 33)
            out += rc(hv("$DIMSAH", 0)) + rc(hv("$DIMTIX", 0)) + rc(hv("$DIMSOXD", 0)) + rd(hv("$DIMTVP", 0))
            out += fixed("", 33) + rs(0) + b"\0" * 8
            for n in ("$SURFU", "$SURFV", "$SURFTYPE", "$SURFTAB1", "$SURFTAB2"):
                out += rs(hv(n, 6))
            descriptor("VPORT")
            out += b"\0" * 8
            if not self.few:
                if v == 4:
                    descriptor("APPID")
                else:
                    out += b"\0" * 6 + rl(0)
                out += rs(hv("$WORLDVIEW", 1))
            if v == 4:
                out += b"\0" * 4
                descriptor("DIMSTYLE")
                out += b"\0" * 179 + rd(hv("$DIMTFAC", 1))
                out += vec("$PUCSORG", 3, (0, 0, 0)) + vec("$PUCSXDIR", 3, (1, 0, 0)) + vec("$PUCSYDIR", 3, (0, 1, 0))
                out += rs(0) + rs(hv("$TILEMODE", 1)) + rs(hv("$PLIMCHECK", 0)) + rs(0)
                out += vec("$PEXTMIN", 3, (0, 0, 0)) + vec("$PEXTMAX", 3, (0, 0, 0))
                out += vec("$PLIMMIN", 2, (0, 0)) + vec("$PLIMMAX", 2, (12, 9)) + vec("$PINSBASE", 3, (0, 0, 0))
                descriptor("VX")
                out += b"\0" * 18 + rs(hv("$VISRETAIN", 0)) + b"\0" * 2

        def place(name, rows, build):
            if name not in desc:
                return
            size, data = self.table(rows, build) if rows else (0, b"")
            at = len(out)
            out.extend(data)
            n = len(rows)
            out[desc[name]:desc[name] + 10] = rs(size) + rl(n) + rl(at if n else 0)

        place("LAYER", self.layers, self.layer_rec)
        place("STYLE", self.styles, self.style_rec)
        place("LTYPE", self.linetypes, self.ltype_rec)
        place("VPORT", [p for p in doc.viewports], self.vport_rec)
        place("APPID", self.appids, self.appid_rec)
        place("DIMSTYLE", self.dimstyles, self.dimstyle_rec)
        # Entities; with "jump" the second half lies in the extra section behind a JUMP.
        entities_start = len(out)
        stream = self.entity_stream(msp + psp)
        tail = b""
        if self.jump:
            cut = self.entity_stream((msp + psp)[: len(msp + psp) // 2])
            tail = stream[len(cut):]
            stream = cut
        out += stream
        jump_at = len(out)
        if self.jump:
            out += rc(18) + rc(0) + rs(8) + b"\0" * 4   # patched below
        entities_end = len(out)
        # Block entities: each block's BLOCK, entities, ENDBLK.
        block_start = len(out)
        offsets = []
        self.in_block = True
        for b in self.blocks:
            offsets.append(len(out) - block_start)
            out += self.block_entity(b)
            out += self.entity_stream([e for e in b])
            self.in_block = True
            out += rc(13) + rc(0) + rs(8) + rs(self.layer_index.get(b.endblk.dxf.layer.upper(), 0)) + rs(0)
        self.in_block = False
        block_size = len(out) - block_start
        extra_start = 0
        if self.jump:
            extra_start = len(out)
            out += tail
            out[jump_at + 4:jump_at + 8] = rl(0x80000000)
        extra_size = len(out) - extra_start if self.jump else 0
        place("BLOCK", self.blocks, lambda b: self.block_rec(b, offsets[self.blocks.index(b)]))
        out[0x14:0x2C] = rl(entities_start) + rl(entities_end) + rl(block_start) + rl(block_size) + rl(extra_start) + \
            rl(extra_size)
        with open(path, "wb") as f:
            f.write(out)

    def block_entity(self, b):
        blk = b.block
        base = dget(blk, "base_point", (0, 0, 0))
        data = rd(base[0], base[1])
        opts = 0
        if self.v >= 3:
            opts |= 1
            data += rd(base[2])
        if self.v == 4:
            opts |= 4
            data += string16(b.name)
        layer = self.layer_index.get(dget(blk, "layer", "0").upper(), 0)
        return rc(12) + rc(0) + rs(8 + len(data)) + rs(layer) + rs(opts) + data

    def block_rec(self, b, offset):
        flags = dget(b.block, "flags", 0) & 0x7F
        return rc(flags) + fixed(b.name, 32) + self.word() + rl(offset)


# ---- R13 to R2000: the file header, header variables, classes and object map ----

class Bits:
    def __init__(self):
        self.bytes = bytearray()
        self.used = 0

    def bits(self, v, n):
        for i in range(n - 1, -1, -1):
            if self.used % 8 == 0:
                self.bytes.append(0)
            if (v >> i) & 1:
                self.bytes[-1] |= 0x80 >> (self.used % 8)
            self.used += 1

    def b(self, v):
        self.bits(1 if v else 0, 1)

    def rc(self, v):
        self.bits(v & 0xFF, 8)

    def rs(self, v):
        for x in struct.pack("<H", v & 0xFFFF):
            self.rc(x)

    def rl(self, v):
        for x in struct.pack("<I", v & 0xFFFFFFFF):
            self.rc(x)

    def rd(self, v):
        for x in struct.pack("<d", float(v)):
            self.rc(x)

    def bs(self, v):
        v &= 0xFFFF
        if v == 0:
            self.bits(2, 2)
        elif v == 256:
            self.bits(3, 2)
        elif v < 256:
            self.bits(1, 2), self.rc(v)
        else:
            self.bits(0, 2), self.rs(v)

    def bl(self, v):
        v &= 0xFFFFFFFF
        if v == 0:
            self.bits(2, 2)
        elif v < 256:
            self.bits(1, 2), self.rc(v)
        else:
            self.bits(0, 2), self.rl(v)

    def bd(self, v):
        v = float(v)
        if v == 0.0:
            self.bits(2, 2)
        elif v == 1.0:
            self.bits(1, 2)
        else:
            self.bits(0, 2), self.rd(v)

    def t(self, text=""):
        b = text.encode("latin-1", "replace")
        self.bs(len(b))
        for x in b:
            self.rc(x)

    def h(self, code=0, value=0):
        n = (value.bit_length() + 7) // 8
        self.bits(code, 4), self.bits(n, 4)
        for x in value.to_bytes(n, "big") if n else b"":
            self.rc(x)

    def append(self, other):
        for i in range(other.used):
            self.bits((other.bytes[i >> 3] >> (7 - (i & 7))) & 1, 1)


def mc(value, signed):
    out = bytearray()
    negative = signed and value < 0
    v = -value if negative else value
    while True:
        last = v < (0x40 if signed else 0x80)
        group = v & (0x3F if signed and last else 0x7F)
        v >>= 7
        if last:
            out.append(group | (0x40 if negative else 0))
            return bytes(out)
        out.append(group | 0x80)


# The model-space block record the R13/R14 header names, when an option sets it apart from the
# drawing's own.
HEADER_MODEL_SPACE = 0
HEADER_VIEWPORT_HEADER = 0   # R13 and R14: the current viewport entity header


def cmc(x, index, r2004):
    # A colour: R2004's index, its true-colour value (by index: 0xC3 and the index; BYLAYER
    # 0xC0, BYBLOCK 0xC1) and no names; earlier the index alone.
    x.bs(index)
    if r2004:
        x.bl({256: 0xC0000000, 0: 0xC1000000}.get(index, 0xC3000000 | (index & 0xFF))), x.rc(0)


def header_variables(doc, release):
    r13 = release in ("AC1012", "AC1013", "AC1014")
    r2004 = release == "AC1018"
    h = doc.header
    g = lambda n, d: h.get(n, d)
    x = Bits()
    for _ in range(4):
        x.bd(0)
    for _ in range(4):
        x.t()
    x.bl(0), x.bl(0)
    if r13:
        x.bs(0)
    if not r2004:
        x.h(5, HEADER_VIEWPORT_HEADER) if HEADER_VIEWPORT_HEADER else x.h()
    x.b(0), x.b(0)
    if r13:
        x.b(0)
    x.b(0), x.b(0), x.b(1)
    x.b(g("$FILLMODE", 1))
    x.b(0)
    x.b(g("$PSLTSCALE", 1))
    x.b(0)
    if r13:
        x.b(0)
    for _ in range(4):
        x.b(0)
    if r13:
        x.b(0), x.b(0)
    x.b(0), x.b(0)
    if r13 or r2004:
        x.b(0)
    x.b(g("$TILEMODE", 1))
    x.b(0)
    x.b(g("$VISRETAIN", 1))
    if r13:
        x.b(0)
    x.b(0), x.b(0)
    x.bs(0)
    if r13:
        x.bs(0)
    x.bs(0), x.bs(2), x.bs(4)
    x.bs(g("$AUNITS", 0)), x.bs(g("$AUPREC", 0))
    if r13:
        x.bs(g("$OSMODE", 0))
    x.bs(g("$ATTMODE", 1))
    if r13:
        x.bs(0)
    x.bs(g("$PDMODE", 0))
    if r13:
        x.bs(0)
    if r2004:
        x.bl(0), x.bl(0), x.bl(0)
    for _ in range(5):
        x.bs(0)
    for n, d in (("$SPLINESEGS", 8), ("$SURFU", 6), ("$SURFV", 6), ("$SURFTYPE", 6), ("$SURFTAB1", 6),
                 ("$SURFTAB2", 6), ("$SPLINETYPE", 6), ("$SHADEDGE", 3), ("$SHADEDIF", 70), ("$UNITMODE", 0),
                 ("$MAXACTVP", 64), ("$ISOLINES", 4)):
        x.bs(g(n, d))
    x.bs(0), x.bs(0)
    for n, d in (("$LTSCALE", 1), ("$TEXTSIZE", 0.2), ("$TRACEWID", 0.05), ("$SKETCHINC", 0.1),
                 ("$FILLETRAD", 0), ("$THICKNESS", 0)):
        x.bd(g(n, d))
    x.bd(0)
    x.bd(g("$PDSIZE", 0)), x.bd(g("$PLINEWID", 0))
    for _ in range(5):
        x.bd(0)
    x.bd(g("$CHAMFERA", 0)), x.bd(g("$CHAMFERB", 0))
    for _ in range(4):
        x.bd(0)
    x.bd(g("$CELTSCALE", 1))
    x.t("acad")
    for _ in range(11 if r2004 else 8):
        x.bl(0)
    cmc(x, 256, r2004)
    for _ in range(6):
        x.h(5, 1)
    if not r13:
        x.bd(0)
    for _ in range(3):
        x.bd(0)
    pt = lambda n, d: tuple(g(n, d))
    for v in pt("$PEXTMIN", (0, 0, 0)) + pt("$PEXTMAX", (0, 0, 0)):
        x.bd(v)
    for v in pt("$PLIMMIN", (0, 0))[:2] + pt("$PLIMMAX", (12, 9))[:2]:
        x.rd(v)
    x.bd(0)
    for v in pt("$PUCSORG", (0, 0, 0)) + pt("$PUCSXDIR", (1, 0, 0)) + pt("$PUCSYDIR", (0, 1, 0)):
        x.bd(v)
    x.h()
    if not r13:
        x.h(), x.bs(0), x.h()
        for _ in range(18):
            x.bd(0)
    for v in pt("$INSBASE", (0, 0, 0)):
        x.bd(v)
    for v in pt("$EXTMIN", (0, 0, 0)) + pt("$EXTMAX", (0, 0, 0)):
        x.bd(v)
    for v in pt("$LIMMIN", (0, 0))[:2] + pt("$LIMMAX", (12, 9))[:2]:
        x.rd(v)
    x.bd(g("$ELEVATION", 0))
    for v in pt("$UCSORG", (0, 0, 0)) + pt("$UCSXDIR", (1, 0, 0)) + pt("$UCSYDIR", (0, 1, 0)):
        x.bd(v)
    x.h()
    if not r13:
        x.h(), x.bs(0), x.h()
        for _ in range(18):
            x.bd(0)
    # The dimension variables: defaults, then (R13/R14) the control handles.
    if r13:
        for _ in range(6 + 1 + 4):
            x.b(0)
        x.rc(2), x.rc(0)
        x.b(0), x.b(0)
        x.rc(0), x.rc(0), x.rc(0)
        x.b(0)
        x.rc(0), x.rc(0), x.rc(0)
        x.rc(g("$DIMTAD", 0))
        for _ in range(6):
            x.bs(0)
        x.h()
        for _ in range(13 + 1 + 3):
            x.bd(1)
        for _ in range(5):
            x.t()
        for _ in range(3):
            x.bs(0)
        for i in range(13):
            x.h(3, 1 + i)
        # The paper-space and model-space block records.
        spaces = {r.dxf.name.lower(): int(r.dxf.handle, 16) for r in doc.block_records}
        x.h(5, spaces.get("*paper_space", 0x1F)), x.h(5, HEADER_MODEL_SPACE or spaces.get("*model_space", 0x1E))
    else:
        x.t(), x.t()
        for _ in range(9):
            x.bd(1)
        for _ in range(6):
            x.b(0)
        x.bs(g("$DIMTAD", 0)), x.bs(0), x.bs(0)
        for _ in range(4 + 1 + 3 + 1):
            x.bd(1)
        x.b(0), x.bs(2)
        for _ in range(4):
            x.b(0)
        # The rest of R2000's list, as GDAL's CAD driver reads it through to the CRC: colours,
        # the decimal and unit variables, the dimension blocks, the control objects, the
        # dictionaries, the line weight and plot style variables, the spaces and line types.
        for _ in range(3):
            cmc(x, 0, r2004)
        for _ in range(11):
            x.bs(0)
        x.b(0), x.b(0)
        for _ in range(4):
            x.bs(0)
        x.b(0), x.bs(3)
        x.h(5, control_handles(doc).get("STYLE-STANDARD", 0))
        for _ in range(4):
            x.h(5, 0)
        x.bs(0xFFFF & -2), x.bs(0xFFFF & -2)
        heads = control_handles(doc)
        for name in ("BLOCK_RECORD", "LAYER", "STYLE", "LTYPE", "VIEW", "UCS", "VPORT", "APPID", "DIMSTYLE"):
            x.h(3, heads.get(name, 0))
        if not r2004:
            x.h(3, 0)   # the viewport entity headers' control
        root = doc.rootdict
        sub = lambda k: hx(root[k].dxf.handle) if k in root else 0
        x.h(5, sub("ACAD_GROUP")), x.h(5, sub("ACAD_MLINESTYLE")), x.h(3, hx(root.dxf.handle))
        x.bs(1), x.bs(70), x.t(), x.t()
        x.h(5, sub("ACAD_LAYOUT")), x.h(5, sub("ACAD_PLOTSETTINGS")), x.h(5, sub("ACAD_PLOTSTYLENAME"))
        if r2004:
            x.h(5, sub("ACAD_MATERIAL")), x.h(5, sub("ACAD_COLOR"))
        x.bl(0x1F | (1 << 9)), x.bs(g("$INSUNITS", 0)), x.bs(0)
        x.t("{00000000-0000-0000-0000-000000000000}"), x.t("{00000000-0000-0000-0000-000000000000}")
        if r2004:
            for _ in range(6):
                x.rc(0)
            x.bs(257), x.bs(257), x.rc(0), x.rc(0), x.t("")
        spaces = {r.dxf.name.lower(): hx(r.dxf.handle) for r in doc.block_records}
        lts = {lt.dxf.name.lower(): hx(lt.dxf.handle) for lt in doc.linetypes}
        x.h(5, spaces.get("*paper_space", 0)), x.h(5, spaces.get("*model_space", 0))
        x.h(5, lts.get("bylayer", 0)), x.h(5, lts.get("byblock", 0)), x.h(5, lts.get("continuous", 0))
        for _ in range(4):
            x.bs(0)
    return bytes(x.bytes)


def control_handles(doc):
    # The tables' control objects by kind (ezdxf's table heads), and the standard text style.
    heads = {}
    for table in (doc.block_records, doc.layers, doc.styles, doc.linetypes, doc.views, doc.ucs, doc.viewports,
                  doc.appids, doc.dimstyles):
        heads[table.head.dxf.name] = hx(table.head.dxf.handle)
    standard = next((s for s in doc.styles if s.dxf.name.lower() == "standard"), None)
    heads["STYLE-STANDARD"] = hx(standard.dxf.handle) if standard else 0
    return heads


# The R13 to R2000 sections' sentinels and their 16-bit CRC (seed 0xC0C1 over the size and the
# data; the file header's from 0, then XORed by a constant of its record count).
HEADER_START = bytes.fromhex("CF7B1F23FDDE38A95F7C68B84E6D335F")
HEADER_END = bytes.fromhex("3084E0DC0221C756A0839747B192CCA0")
CLASSES_START = bytes.fromhex("8DA1C4B8C4A9F8C5C0DCF45FE7CFB68A")
CLASSES_END = bytes.fromhex("725E3B473B56073A3F230BA018304975")
FILE_HEADER_END = bytes.fromhex("95A04E2899821AE55E41E05F9D3A4D00")


def crc16(data, seed=0xC0C1):
    c = seed
    for byte in data:
        c ^= byte
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c


def section(start, body, end):
    sized = struct.pack("<I", len(body)) + body
    return start + sized + struct.pack("<H", crc16(sized)) + end


def classes_section(doc, names, r2004=False):
    x = Bits()
    known = {c.dxf.name: c for c in doc.classes}
    if r2004:
        x.bs(500 + len(names) - 1), x.rc(0), x.rc(0), x.b(1)
    for i, name in enumerate(names):
        c = known.get(name)
        get = (lambda k, d: c.dxf.get(k, d)) if c else (lambda k, d: d)
        x.bs(500 + i), x.bs(0), x.t(get("app_name", "ObjectDBX Classes")), x.t(get("cpp_class_name", "AcDb" + name))
        entity = get("is_an_entity", 0) or name in ("LWPOLYLINE", "HATCH", "ACAD_TABLE")
        x.t(name), x.b(get("was_a_proxy", 0)), x.bs(entity and 0x1F2 or 0x1F3)
        if r2004:
            x.bl(get("instance_count", 0)), x.bl(0), x.bl(0), x.bl(0), x.bl(0)
    return section(CLASSES_START, bytes(x.bytes), CLASSES_END)


def object_map(handles, offsets):
    # Sections of at most 2,032 data bytes; deltas from 0 in each.
    out = bytearray()
    part = bytearray()
    last_h, last_o = 0, 0

    def sized(data):
        # The section's size (big-endian, its own two bytes counted) and CRC (big-endian).
        head = struct.pack(">H", len(data) + 2) + bytes(data)
        return head + struct.pack(">H", crc16(head))

    for i, hnd in enumerate(handles):
        off = offsets[i]
        pair = mc(hnd - last_h, False) + mc(off - last_o, True)
        # A handle met again starts a section of its own (deltas are positive).
        if len(part) + len(pair) > 2032 or (part and hnd <= last_h):
            out += sized(part)
            part, last_h, last_o = bytearray(), 0, 0
            pair = mc(hnd, False) + mc(off, True)
        part += pair
        last_h, last_o = hnd, off
    if part:
        out += sized(part)
    out += sized(b"")
    return bytes(out)



# ---- R13 to R2000 objects: the table records and objects of the drawing ----

CLASS_OBJECTS = ("LAYOUT", "IMAGEDEF", "SPATIAL_FILTER")


def hx(v):
    return int(v, 16) if isinstance(v, str) and v else 0


def encode_object(release, type_, handle, data, refs):
    """An object's bytes after its size: type, own handle, no extended data, the data (the
    reactor count first), then the references (code, handle)."""
    r2000 = release in ("AC1015", "AC1018")
    hb = Bits()
    for code, value in refs:
        hb.h(code, value)
    head = Bits()
    head.bs(type_)
    if r2000:
        own = Bits()
        own.h(0, handle)
        own.bits(2, 2)
        size = head.used + 32 + own.used + data.used
        head.rl(size)
        head.append(own)
    else:
        head.h(0, handle)
        head.bits(2, 2)
        size = head.used + 32 + data.used
        head.rl(size)
    head.append(data)
    head.append(hb)
    return bytes(head.bytes)


class ObjectWriter:
    def __init__(self, doc, release, classes):
        self.doc, self.release = doc, release
        self.r2000 = release in ("AC1015", "AC1018")
        self.r2004 = release == "AC1018"
        self.classes = classes
        self.table_style = 0   # the TABLESTYLE's handle when the drawing has a table
        self.objects = {}
        self.links, self.ends, self.owned = {}, {}, {}
        self.lt_handles = {lt.dxf.name.lower(): hx(lt.dxf.handle) for lt in doc.linetypes}

    def put(self, type_, handle, data, refs):
        self.objects[handle] = encode_object(self.release, type_, handle, data, refs)

    def start(self):
        x = Bits()
        x.bl(0)   # reactors
        if self.r2004:
            x.b(0)   # an extension dictionary reference follows
        return x

    def owner(self, e):
        return [(4, hx(e.dxf.get("owner", "0"))), (3, 0)]

    def layer(self, e, lt_handles):
        x = self.start()
        x.t(e.dxf.name), x.b(0), x.bs(0), x.b(0)
        flags = e.dxf.get("flags", 0)
        colour = e.dxf.get("color", 7)
        if self.r2000:
            stored = (flags & 1) | (2 if colour < 0 else 0) | (4 if flags & 2 else 0) | (8 if flags & 4 else 0)
            x.bs(stored)
        else:
            x.b(flags & 1), x.b(colour < 0), x.b(flags & 2), x.b(flags & 4)
        cmc(x, abs(colour), self.r2004)
        refs = self.owner(e) + [(5, 0)] + ([(5, 0)] if self.r2000 else [])
        refs.append((5, lt_handles.get(e.dxf.get("linetype", "Continuous").lower(), 0)))
        self.put(51, hx(e.dxf.handle), x, refs)

    def linetype(self, e):
        x = self.start()
        tags = e.pattern_tags.tags if e.pattern_tags else []
        dashes = [t.value for t in tags if t.code == 49]
        total = next((t.value for t in tags if t.code == 40), 0.0)
        x.t(e.dxf.name), x.b(0), x.bs(0), x.b(0)
        x.t(e.dxf.get("description", "")), x.bd(total), x.rc(65), x.rc(len(dashes))
        for d in dashes:
            x.bd(d), x.bs(0), x.rd(0), x.rd(0), x.bd(1), x.bd(0), x.bs(0)
        for _ in range(256):
            x.rc(0)
        self.put(57, hx(e.dxf.handle), x, self.owner(e) + [(5, 0)] + [(5, 0)] * len(dashes))

    def style(self, e):
        x = self.start()
        flags = e.dxf.get("flags", 0)
        x.t(e.dxf.name), x.b(0), x.bs(0), x.b(0), x.b(flags & 4), x.b(flags & 1)
        x.bd(e.dxf.get("height", 0)), x.bd(e.dxf.get("width", 1)), x.bd(e.dxf.get("oblique", 0))
        x.rc(e.dxf.get("generation_flags", 0)), x.bd(e.dxf.get("last_height", 2.5))
        x.t(e.dxf.get("font", "")), x.t(e.dxf.get("bigfont", ""))
        self.put(53, hx(e.dxf.handle), x, self.owner(e) + [(5, 0)])

    def appid(self, e):
        x = self.start()
        x.t(e.dxf.name), x.b(0), x.bs(0), x.b(0), x.rc(0)
        self.put(67, hx(e.dxf.handle), x, self.owner(e) + [(5, 0)])

    def dimstyle(self, e, style_handles):
        g = lambda k, d: e.dxf.get(k, d)
        x = self.start()
        x.t(e.dxf.name), x.b(0), x.bs(0), x.b(0)
        if self.r2000:
            x.t(g("dimpost", "")), x.t(g("dimapost", ""))
            for k, d in (("dimscale", 1), ("dimasz", 0.18), ("dimexo", 0.0625), ("dimdli", 0.38), ("dimexe", 0.18),
                         ("dimrnd", 0), ("dimdle", 0), ("dimtp", 0), ("dimtm", 0)):
                x.bd(g(k, d))
            for k in ("dimtol", "dimlim", "dimtih", "dimtoh", "dimse1", "dimse2"):
                x.b(g(k, 0))
            x.bs(g("dimtad", 0)), x.bs(g("dimzin", 0)), x.bs(0)
            for k, d in (("dimtxt", 0.18), ("dimcen", 0.09), ("dimtsz", 0), ("dimaltf", 25.4), ("dimlfac", 1),
                         ("dimtvp", 0), ("dimtfac", 1), ("dimgap", 0.09), ("dimaltrnd", 0)):
                x.bd(g(k, d))
            x.b(g("dimalt", 0)), x.bs(g("dimaltd", 2))
            for k in ("dimtofl", "dimsah", "dimtix", "dimsoxd"):
                x.b(g(k, 0))
            for k in ("dimclrd", "dimclre", "dimclrt"):
                cmc(x, g(k, 0), self.r2004)
            for _ in range(11):
                x.bs(0)
            x.b(0), x.b(0)
            for _ in range(4):
                x.bs(0)
            x.b(0), x.bs(3), x.bs(0), x.bs(0), x.b(0)
            refs = self.owner(e) + [(5, 0), (5, style_handles.get(g("dimtxsty", "Standard").lower(), 0))]
            refs += [(5, 0)] * 4
        else:
            for k in ("dimtol", "dimlim", "dimtih", "dimtoh", "dimse1", "dimse2", "dimalt", "dimtofl", "dimsah",
                      "dimtix", "dimsoxd"):
                x.b(g(k, 0))
            x.rc(g("dimaltd", 2)), x.rc(g("dimzin", 0)), x.b(0), x.b(0)
            x.rc(0), x.rc(0), x.rc(0), x.b(0), x.rc(0), x.rc(0), x.rc(0), x.rc(g("dimtad", 0))
            for _ in range(6):
                x.bs(0)
            for k, d in (("dimscale", 1), ("dimasz", 0.18), ("dimexo", 0.0625), ("dimdli", 0.38), ("dimexe", 0.18),
                         ("dimrnd", 0), ("dimdle", 0), ("dimtp", 0), ("dimtm", 0), ("dimtxt", 0.18), ("dimcen", 0.09),
                         ("dimtsz", 0), ("dimaltf", 25.4), ("dimlfac", 1), ("dimtvp", 0), ("dimtfac", 1),
                         ("dimgap", 0.09)):
                x.bd(g(k, d))
            for _ in range(5):
                x.t("")
            x.bs(g("dimclrd", 0)), x.bs(g("dimclre", 0)), x.bs(g("dimclrt", 0)), x.b(0)
            refs = self.owner(e) + [(5, 0), (5, style_handles.get(g("dimtxsty", "Standard").lower(), 0))]
        self.put(69, hx(e.dxf.handle), x, refs)

    def block_record(self, e):
        x = self.start()
        name = e.dxf.name
        if not self.r2000 and name.lower() in ("*model_space", "*paper_space"):
            name = name.upper()   # as R13 and R14 spell the spaces
        x.t(name), x.b(0), x.bs(0), x.bits(0, 5)
        if self.r2000:
            x.b(1)
        owned = self.owned.get(hx(e.dxf.handle), []) if self.r2004 else []
        if self.r2004:
            x.bl(len(owned))
        x.bd(0), x.bd(0), x.bd(0), x.t("")
        if self.r2000:
            x.rc(0), x.t(""), x.bl(0)
        blk = e.block.dxf.handle if e.block else "0"
        endblk = e.endblk.dxf.handle if e.endblk else "0"
        first, last = self.ends.get(hx(e.dxf.handle), (0, 0))
        if self.r2004:
            # The null reference, the BLOCK, then every owned entity in turn (hard owners, in place
            # of the first and the last) and the ENDBLK.
            refs = self.owner(e) + [(5, 0), (3, hx(blk))] + [(3, h) for h in owned] + [(3, hx(endblk))]
        else:
            refs = self.owner(e) + [(5, 0), (3, hx(blk)), (4, first), (4, last), (3, hx(endblk))]
        if self.r2000:
            refs.append((5, hx(e.dxf.get("layout", "0"))))
        self.put(49, hx(e.dxf.handle), x, refs)

    def block_ends(self, e):
        # The record's BLOCK (its name) and ENDBLK entities, which its references name: a
        # reader that writes the blocks out finds each space's too. They carry a handle and a
        # layer only: every other common field takes its default.
        class Plain:
            def __init__(self, entity):
                self.dxf, self.handle, self.layer = self, entity.dxf.handle, entity.dxf.get("layer", "0")

            def get(self, name, default=None):
                return getattr(self, name, default) if name in ("handle", "layer") else default

        owner = hx(e.dxf.handle)
        if not hasattr(self, "layers"):
            self.layers = {l.dxf.name.lower(): hx(l.dxf.handle) for l in self.doc.layers}
        if e.block:
            x = Bits()
            x.t(e.dxf.name)
            self.entity(Plain(e.block), 4, x, [], owner)
        if e.endblk:
            self.entity(Plain(e.endblk), 5, Bits(), [], owner)

    def block_control(self, head, records):
        x = self.start()
        named = [r for r in records if r.dxf.name.lower() not in ("*model_space", "*paper_space")]
        x.bl(len(named))
        model = next((r for r in records if r.dxf.name.lower() == "*model_space"), None)
        paper = next((r for r in records if r.dxf.name.lower() == "*paper_space"), None)
        refs = [(4, 0), (3, 0)] + [(2, hx(r.dxf.handle)) for r in named]
        refs += [(3, hx(model.dxf.handle) if model else 0), (3, hx(paper.dxf.handle) if paper else 0)]
        self.put(48, hx(head.dxf.handle), x, refs)

    def control(self, head, kind, entries, extra):
        # A table's control object: its entries (soft owners), then a kind's own references.
        x = self.start()
        x.bl(len(entries))
        self.put(kind, hx(head.dxf.handle), x, [(4, 0), (3, 0)] + [(2, hx(e.dxf.handle)) for e in entries] + extra)

    def layout(self, e):
        g = lambda k, d: e.dxf.get(k, d)
        x = self.start()
        x.t(g("page_setup_name", "")), x.t(g("plot_configuration_file", "")), x.bs(0)
        for _ in range(6):
            x.bd(0)
        x.t(""), x.bd(0), x.bd(0), x.bs(0), x.bs(0), x.bs(0)
        for _ in range(4):
            x.bd(0)
        if not self.r2004:
            x.t("")   # the plot view's name; R2004 refers to it
        x.bd(1), x.bd(1), x.t(""), x.bs(0), x.bd(1), x.bd(0), x.bd(0)
        if self.r2004:
            x.bs(0), x.bs(0), x.bs(0)
        x.t(e.dxf.name), x.bs(g("taborder", 0)), x.bs(g("layout_flags", 1))
        for _ in range(3):
            x.bd(0)
        for _ in range(4):
            x.rd(0)
        for _ in range(9):
            x.bd(0)
        x.bd(0), x.bs(0)
        for _ in range(6):
            x.bd(0)
        if self.r2004:
            x.bl(0)   # viewports
        plot_view = [(5, 0)] if self.r2004 else []
        refs = self.owner(e) + plot_view + [(4, hx(g("block_record_handle", "0"))), (4, hx(g("viewport_handle", "0"))),
                                            (5, 0), (5, 0)]
        self.put(self.classes["LAYOUT"], hx(e.dxf.handle), x, refs)

    def dictionary(self, e):
        x = self.start()
        items = list(e.items())
        x.bl(len(items))
        if self.release == "AC1014":
            x.rc(0)
        if self.r2000:
            x.bs(1), x.rc(0)
        for name, _ in items:
            x.t(name)
        refs = self.owner(e)
        for _, v in items:
            refs.append((2, hx(v.dxf.handle if hasattr(v, "dxf") else v)))
        self.put(42, hx(e.dxf.handle), x, refs)

    def group(self, e):
        x = self.start()
        members = list(e)
        x.t(e.dxf.get("description", "")), x.bs(e.dxf.get("unnamed", 0)) if self.r2000 else x.bl(0)
        x.bs(e.dxf.get("selectable", 1)) if self.r2000 else x.bl(e.dxf.get("selectable", 1))
        x.bl(len(members))
        self.put(72, hx(e.dxf.handle), x, self.owner(e) + [(5, hx(m.dxf.handle)) for m in members])

    def mlinestyle(self, e, lt_index):
        x = self.start()
        x.t(e.dxf.name), x.t(e.dxf.get("description", ""))
        x.bs(e.dxf.get("flags", 0))
        cmc(x, e.dxf.get("fill_color", 256), self.r2004)
        x.bd(math.radians(e.dxf.get("start_angle", 90))), x.bd(math.radians(e.dxf.get("end_angle", 90)))
        elements = list(e.elements)
        x.rc(len(elements))
        for el in elements:
            x.bd(el.offset)
            cmc(x, el.color, self.r2004)
            i = lt_index.get(el.linetype.lower(), 0)
            x.bs(32767 if el.linetype.lower() == "bylayer" else 32766 if el.linetype.lower() == "byblock" else
                 (i - 2 if self.r2000 else i))
        self.put(73, hx(e.dxf.handle), x, self.owner(e))

    def imagedef(self, e):
        x = self.start()
        x.bl(0), x.rd(e.dxf.image_size[0]), x.rd(e.dxf.image_size[1]), x.t(e.dxf.filename)
        x.b(1), x.rc(e.dxf.get("resolution_units", 0))
        x.rd(e.dxf.pixel_size[0]), x.rd(e.dxf.pixel_size[1])
        self.put(self.classes["IMAGEDEF"], hx(e.dxf.handle), x, self.owner(e))

    # ---- Entities: model space and the blocks' (in a block: entity mode 0 with the owner
    # first among the references), without reactors, links or extended data ----

    def xrecord(self, e):
        # Its items: a code (RS), then by the code's kind a text (RC length, RS code page), a
        # byte, a short, a long, a point, a real or a binary chunk (RC length).
        items = Bits()
        for code, value in e.tags:
            items.rs(code)
            if code <= 9 or code == 100 or code == 102 or 1000 <= code <= 1009:
                b = str(value).encode("latin-1")[:255]
                items.rc(len(b)), items.rs(30)
                for c in b:
                    items.rc(c)
            elif 270 <= code <= 275 or code in (280, 289):
                items.rc(int(value) & 0xFF)
            elif 60 <= code <= 79 or 170 <= code <= 178 or 1060 <= code <= 1070:
                items.rs(int(value) & 0xFFFF)
            elif 90 <= code <= 99 or code == 1071:
                items.rl(int(value) & 0xFFFFFFFF)
            elif 10 <= code <= 59:
                for c in (tuple(value) + (0, 0, 0))[:3]:
                    items.rd(c)
            elif 140 <= code <= 147:
                items.rd(value)
            elif 310 <= code <= 319:
                b = bytes(value)[:255]
                items.rc(len(b))
                for c in b:
                    items.rc(c)
            else:
                raise ValueError("XRECORD code %d" % code)
        x = self.start()
        x.bl(items.used // 8)
        x.append(items)
        if self.r2000:
            x.bs(1)   # cloning
        self.put(79 if self.r2000 else self.classes["XRECORD"], hx(e.dxf.handle), x, self.owner(e))

    def dd(self, x, v, default):
        if v == default:
            x.bits(0, 2)
        else:
            x.bits(3, 2), x.rd(v)

    def bt(self, x, v):
        if self.r2000:
            x.b(1) if v == 0 else (x.b(0), x.bd(v))
        else:
            x.bd(v)

    def be(self, x, v):
        v = tuple(v)
        if self.r2000 and v == (0, 0, 1):
            x.b(1)
        else:
            if self.r2000:
                x.b(0)
            for c in v:
                x.bd(c)

    def entity(self, e, type_, data, refs, owner, graphic=b"", paper=False, eed=()):
        """The entity's object: its start and common data (with its graphic when given, and
        R13's and R14's extended data blocks: (application handle, item bytes)), then data,
        then the references."""
        colour = e.dxf.get("color", 256)
        head = Bits()
        head.bs(type_)
        common = Bits()
        mode = 0 if owner else 1 if paper else 2
        links = self.links.get(hx(e.dxf.handle))
        if self.r2000:
            own = Bits()
            own.h(0, hx(e.dxf.handle))
            common.bits(2, 2), common.b(1 if graphic else 0)
            if graphic:
                common.rl(len(graphic))
                for byte in graphic:
                    common.rc(byte)
            # R2004: the extension dictionary follows, no links.
            common.bits(mode, 2), common.bl(0), common.b(0) if self.r2004 else common.b(0 if links else 1)
            # R2004: a true colour is bit 15 of the index and its RGB in a BL (0xC2 the method);
            # the line type by its flags (BYLAYER 00, BYBLOCK 01, Continuous 10) or referenced.
            true_colour = e.dxf.get("true_color") if self.r2004 else None
            if true_colour is not None:
                common.bs(0x8000), common.bl(0xC2000000 | true_colour)
            else:
                common.bs(colour)
            lt_name = e.dxf.get("linetype", "BYLAYER").upper() if self.r2004 else "BYLAYER"
            lt_flags = {"BYLAYER": 0, "BYBLOCK": 1, "CONTINUOUS": 2}.get(lt_name, 3)
            common.bd(e.dxf.get("ltscale", 1)), common.bits(lt_flags, 2), common.bits(0, 2)
            common.bs(0), common.rc(29)
            size = head.used + 32 + own.used + common.used + data.used
            head.rl(size), head.append(own)
        else:
            head.h(0, hx(e.dxf.handle))
            for app, items in eed:
                head.bs(len(items)), head.h(5, app)
                for byte in items:
                    head.rc(byte)
            head.bits(2, 2), head.b(1 if graphic else 0)
            if graphic:
                head.rl(len(graphic))
                for byte in graphic:
                    head.rc(byte)
            common.bits(mode, 2), common.bl(0), common.b(1), common.b(0 if links else 1)
            common.bs(colour), common.bd(e.dxf.get("ltscale", 1)), common.bs(0)
            size = head.used + 32 + common.used + data.used
            head.rl(size)
        head.append(common)
        head.append(data)
        hb = Bits()
        # The space's or block's own entities are linked (previous, next), as GDAL's CAD driver
        # walks them; R2000 puts the links before the layer, R13 and R14 after it.
        layer = [(5, self.layers.get(e.dxf.get("layer", "0").lower(), 0))]
        if self.r2004 and e.dxf.get("linetype", "BYLAYER").upper() not in ("BYLAYER", "BYBLOCK", "CONTINUOUS"):
            layer.append((5, self.lt_handles.get(e.dxf.linetype.lower(), 0)))
        linked = [(4, links[0]), (4, links[1])] if links and not self.r2004 else []
        all_refs = ([(4, owner)] if owner else []) + [(3, 0)] + (linked + layer if self.r2000 else layer + linked) + refs
        for code, value in all_refs:
            hb.h(code, value)
        head.append(hb)
        self.objects[hx(e.dxf.handle)] = bytes(head.bytes)

    def text_data(self, e, x):
        d = e.dxf
        ins, align = tuple(d.insert), tuple(dget(d, "align_point", (0, 0, 0)))
        rot, obl = math.radians(dget(d, "rotation", 0)), math.radians(dget(d, "oblique_angle", 0))
        width, gen = dget(d, "width", 1), dget(d, "text_generation_flag", 0)
        ha, va = dget(d, "halign", 0), dget(d, "valign", 0)
        if not self.r2000:
            x.bd(ins[2]), x.rd(ins[0]), x.rd(ins[1]), x.rd(align[0]), x.rd(align[1])
            self.be(x, dget(d, "extrusion", (0, 0, 1))), x.bd(dget(d, "thickness", 0))
            x.bd(obl), x.bd(rot), x.bd(d.height), x.bd(width), x.t(d.text), x.bs(gen), x.bs(ha), x.bs(va)
            return
        flags = (1 if ins[2] == 0 else 0) | (2 if not d.hasattr("align_point") else 0) | (4 if obl == 0 else 0) | \
            (8 if rot == 0 else 0) | (16 if width == 1 else 0) | (32 if gen == 0 else 0) | (64 if ha == 0 else 0) | \
            (128 if va == 0 else 0)
        x.rc(flags)
        if not flags & 1:
            x.rd(ins[2])
        x.rd(ins[0]), x.rd(ins[1])
        if not flags & 2:
            self.dd(x, align[0], ins[0]), self.dd(x, align[1], ins[1])
        self.be(x, dget(d, "extrusion", (0, 0, 1))), self.bt(x, dget(d, "thickness", 0))
        if not flags & 4:
            x.rd(obl)
        if not flags & 8:
            x.rd(rot)
        x.rd(d.height)
        if not flags & 16:
            x.rd(width)
        x.t(d.text)
        if not flags & 32:
            x.bs(gen)
        if not flags & 64:
            x.bs(ha)
        if not flags & 128:
            x.bs(va)

    def vertex_refs(self, e, vertices, x):
        # A polyline's first and last vertex and its SEQEND; R2004 counts its vertices at the
        # end of the data and lists every one.
        if self.r2004:
            x.bl(len(vertices))
            return [(3, hx(v.dxf.handle)) for v in vertices] + [(3, hx(e.seqend.dxf.handle))]
        refs = [(4, hx(vertices[0].dxf.handle)), (4, hx(vertices[-1].dxf.handle))] if vertices else []
        return refs + [(3, hx(e.seqend.dxf.handle))]

    def table_style_object(self):
        """The table's TABLESTYLE: margins, the title row shown, the header suppressed, the
        three row looks (data, title, header) and the three text styles, all "Standard"."""
        x = self.start()
        x.t("Fixture tables"), x.bs(0), x.bs(0), x.bd(0.06), x.bd(0.07), x.b(0), x.b(1)
        for row in range(3):
            x.bd(0.18 + row), x.bs(5), cmc(x, 7, True), cmc(x, 3 + row, True), x.b(1 if row == 1 else 0)
            for _ in range(6):
                x.bs(0), x.b(1), cmc(x, 256, True)
        standard = next((hx(st.dxf.handle) for st in self.doc.styles if st.dxf.name.lower() == "standard"), 0)
        return encode_object(self.release, self.classes["TABLESTYLE"], self.table_style, x,
                             [(4, 0), (3, 0)] + [(5, standard)] * 3)

    def put_table(self, e, owner, paper):
        """A POINT on the layer ACAD_TABLE stands for the table ezdxf cannot make: at the
        point, TABLE_COLUMNS wide and TABLE_ROWS high, its cells the texts of TABLE_CELLS."""
        x = Bits()
        for c in tuple(e.dxf.location):
            x.bd(c)
        x.bits(3, 2), x.bd(0)
        for c in (0, 0, 1):
            x.bd(c)
        # No attributes, none owned; the value flag; the x direction.
        x.b(0), x.bl(0), x.bs(0)
        for c in (1, 0, 0):
            x.bd(c)
        x.bl(len(TABLE_COLUMNS)), x.bl(len(TABLE_ROWS))
        for w in TABLE_COLUMNS:
            x.bd(w)
        for h in TABLE_ROWS:
            x.bd(h)
        for text in TABLE_CELLS:
            x.bs(1), x.rc(0), x.b(0), x.b(0), x.bl(1), x.bl(1), x.bd(0), x.t(text), x.b(0)
        x.b(0), x.b(0), x.b(0), x.b(0)
        refs = [(5, self.blocks.get("*model_space", 0)), (5, self.table_style)]
        self.entity(e, self.classes["ACAD_TABLE"], x, refs, owner, paper=paper)

    def put_entity(self, e, owner=0, paper=False):
        t = e.dxftype()
        d = e.dxf
        if t == "POINT" and self.table_style and d.get("layer", "0") == "ACAD_TABLE":
            return self.put_table(e, owner, paper)
        x = Bits()
        refs = []
        if t == "LINE":
            s, n = tuple(d.start), tuple(d.end)
            if self.r2000:
                flat = s[2] == 0 and n[2] == 0
                x.b(1 if flat else 0), x.rd(s[0]), self.dd(x, n[0], s[0]), x.rd(s[1]), self.dd(x, n[1], s[1])
                if not flat:
                    x.rd(s[2]), self.dd(x, n[2], s[2])
            else:
                for c in s + n:
                    x.bd(c)
            self.bt(x, dget(d, "thickness", 0)), self.be(x, dget(d, "extrusion", (0, 0, 1)))
            type_ = 19
        elif t in ("CIRCLE", "ARC"):
            for c in tuple(d.center):
                x.bd(c)
            x.bd(d.radius), self.bt(x, dget(d, "thickness", 0)), self.be(x, dget(d, "extrusion", (0, 0, 1)))
            if t == "ARC":
                x.bd(math.radians(d.start_angle)), x.bd(math.radians(d.end_angle))
            type_ = 17 if t == "ARC" else 18
        elif t == "POINT":
            for c in tuple(d.location):
                x.bd(c)
            self.bt(x, dget(d, "thickness", 0)), self.be(x, dget(d, "extrusion", (0, 0, 1))), x.bd(0)
            type_ = 27
        elif t == "ELLIPSE":
            for c in tuple(d.center) + tuple(d.major_axis) + tuple(dget(d, "extrusion", (0, 0, 1))):
                x.bd(c)
            x.bd(d.ratio), x.bd(d.start_param), x.bd(d.end_param)
            type_ = 35
        elif t == "TEXT":
            self.text_data(e, x)
            refs = [(5, self.styles.get(dget(d, "style", "Standard").lower(), 0))]
            type_ = 1
        elif t == "INSERT" and dget(d, "column_count", 1) <= 1 and dget(d, "row_count", 1) <= 1:
            for c in tuple(d.insert):
                x.bd(c)
            sx, sy, sz = dget(d, "xscale", 1), dget(d, "yscale", 1), dget(d, "zscale", 1)
            if not self.r2000:
                x.bd(sx), x.bd(sy), x.bd(sz)
            elif sx == sy == sz == 1:
                x.bits(3, 2)
            elif sx == sy == sz:
                x.bits(2, 2), x.rd(sx)
            else:
                x.bits(0, 2), x.rd(sx), self.dd(x, sy, sx), self.dd(x, sz, sx)
            x.bd(math.radians(dget(d, "rotation", 0)))
            for c in tuple(dget(d, "extrusion", (0, 0, 1))):
                x.bd(c)
            attribs = list(e.attribs)
            x.b(1 if attribs else 0)
            if attribs and self.r2004:
                x.bl(len(attribs))
            refs = [(5, self.blocks.get(d.name.lower(), 0))]
            if attribs and self.r2004:
                refs += [(3, hx(a.dxf.handle)) for a in attribs] + [(3, hx(e.seqend.dxf.handle))]
            elif attribs:
                refs += [(4, hx(attribs[0].dxf.handle)), (4, hx(attribs[-1].dxf.handle)), (3, hx(e.seqend.dxf.handle))]
            if attribs:
                # The attributes and the SEQEND, in either form.
                for a in attribs:
                    y = Bits()
                    self.text_data(a, y)
                    y.t(a.dxf.tag), y.bs(0), y.rc(a.dxf.get("flags", 0))
                    self.entity(a, 2, y, [(5, self.styles.get(a.dxf.get("style", "Standard").lower(), 0))], hx(d.handle))
                self.entity(e.seqend, 6, Bits(), [], hx(d.handle))
            type_ = 7
        elif t == "ATTDEF":
            self.text_data(e, x)
            x.t(d.tag), x.bs(0), x.rc(dget(d, "flags", 0)), x.t(dget(d, "prompt", ""))
            refs = [(5, self.styles.get(dget(d, "style", "Standard").lower(), 0))]
            type_ = 3
        elif t == "SOLID":
            corners = [tuple(dget(d, "vtx%d" % i, (0, 0, 0))) for i in range(4)]
            self.bt(x, dget(d, "thickness", 0)), x.bd(corners[0][2])
            for c in corners:
                x.rd(c[0]), x.rd(c[1])
            self.be(x, dget(d, "extrusion", (0, 0, 1)))
            type_ = 31
        elif t == "MTEXT":
            for c in tuple(d.insert) + tuple(dget(d, "extrusion", (0, 0, 1))):
                x.bd(c)
            rot = math.radians(dget(d, "rotation", 0))
            x.bd(math.cos(rot)), x.bd(math.sin(rot)), x.bd(0)
            x.bd(dget(d, "width", 0)), x.bd(d.char_height), x.bs(dget(d, "attachment_point", 1)), x.bs(1)
            x.bd(0), x.bd(0), x.t(e.text)
            if self.r2000:
                x.bs(dget(d, "line_spacing_style", 1)), x.bd(dget(d, "line_spacing_factor", 1)), x.b(0)
            if self.r2004:
                # The background: flags, then its scale, a BD, the colour (0xC3 and an index,
                # 0xC2 and an RGB), a BL and an RC.
                fill = dget(d, "bg_fill", 0)
                x.bl(fill)
                if fill:
                    rgb = d.get("bg_fill_true_color")
                    x.bd(dget(d, "box_fill_scale", 1.5)), x.bd(0)
                    x.bl(0xC2000000 | rgb if rgb is not None else 0xC3000000 | dget(d, "bg_fill_color", 7)), x.bl(0), x.rc(0)
            refs = [(5, self.styles.get(dget(d, "style", "Standard").lower(), 0))]
            type_ = 44
        elif t == "SPLINE" and e.fit_point_count():
            fit = [tuple(p) for p in e.fit_points]
            x.bs(2), x.bs(dget(d, "degree", 3)), x.bd(dget(d, "fit_tolerance", 0))
            for c in tuple(dget(d, "start_tangent", (0, 0, 0))) + tuple(dget(d, "end_tangent", (0, 0, 0))):
                x.bd(c)
            x.bs(len(fit))
            for p in fit:
                for c in p:
                    x.bd(c)
            type_ = 36
        elif t == "POLYLINE" and e.get_mode() != "AcDb2dPolyline":
            # 3D polylines, meshes and polyface meshes: each vertex kind after its polyline.
            vertices = list(e.vertices)
            mode = e.get_mode()
            if mode == "AcDb3dPolyline":
                x.rc(0), x.rc(1 if e.is_closed else 0)
                type_, vkind = 16, 11
            elif mode == "AcDbPolygonMesh":
                x.bs(dget(d, "flags", 0)), x.bs(dget(d, "smooth_type", 0)), x.bs(dget(d, "m_count", 0))
                x.bs(dget(d, "n_count", 0)), x.bs(dget(d, "m_smooth_density", 0)), x.bs(dget(d, "n_smooth_density", 0))
                type_, vkind = 30, 12
            else:
                faces = [v for v in vertices if v.is_face_record]
                x.bs(len(vertices) - len(faces)), x.bs(len(faces))
                type_, vkind = 29, 13
            handle = hx(d.handle)
            refs = self.vertex_refs(e, vertices, x)
            for v in vertices:
                y = Bits()
                if type_ == 29 and v.is_face_record:
                    for i in range(4):
                        y.bs(v.dxf.get("vtx%d" % i, 0))
                    self.entity(v, 14, y, [], handle)
                    continue
                y.rc(v.dxf.get("flags", 0))
                for c in tuple(v.dxf.location):
                    y.bd(c)
                self.entity(v, vkind, y, [], handle)
            self.entity(e.seqend, 6, Bits(), [], handle)
        elif t == "DIMENSION":
            kind = d.dimtype & 7
            type_ = {0: 21, 1: 22, 2: 24, 3: 26, 4: 25, 5: 23, 6: 20}[kind]
            for c in tuple(dget(d, "extrusion", (0, 0, 1))):
                x.bd(c)
            mid = tuple(dget(d, "text_midpoint", (0, 0, 0)))
            x.rd(mid[0]), x.rd(mid[1]), x.bd(mid[2] if len(mid) > 2 else 0), x.rc(0), x.t(dget(d, "text", ""))
            x.bd(math.radians(dget(d, "text_rotation", 0))), x.bd(0)
            for _ in range(3):
                x.bd(1)   # the block's insertion scale and rotation
            x.bd(0)
            if self.r2000:
                x.bs(dget(d, "attachment_point", 5)), x.bs(1), x.bd(1), x.bd(dget(d, "actual_measurement", 0))
            ins = tuple(dget(d, "insert", (0, 0, 0)))
            x.rd(ins[0]), x.rd(ins[1])
            pt = lambda n: [x.bd(c) for c in tuple(dget(d, n, (0, 0, 0)))]
            if type_ == 21:
                pt("defpoint2"), pt("defpoint3"), pt("defpoint"), x.bd(math.radians(dget(d, "oblique_angle", 0)))
                x.bd(math.radians(dget(d, "angle", 0)))
            elif type_ == 22:
                pt("defpoint2"), pt("defpoint3"), pt("defpoint"), x.bd(math.radians(dget(d, "oblique_angle", 0)))
            elif type_ == 23:
                pt("defpoint"), pt("defpoint2"), pt("defpoint3"), pt("defpoint4")
            elif type_ == 24:
                p5 = tuple(dget(d, "defpoint5", (0, 0, 0)))
                x.rd(p5[0]), x.rd(p5[1])
                pt("defpoint2"), pt("defpoint3"), pt("defpoint4"), pt("defpoint")
            elif type_ in (25, 26):
                pt("defpoint"), pt("defpoint4"), x.bd(dget(d, "leader_length", 0))
            else:
                pt("defpoint"), pt("defpoint2"), pt("defpoint3"), x.rc(1 if d.dimtype & 64 else 0)
            refs = [(5, self.dimstyles.get(dget(d, "dimstyle", "Standard").lower(), 0)),
                    (5, self.blocks.get(dget(d, "geometry", "").lower(), 0))]
        elif t == "LEADER":
            pts = [tuple(v) for v in e.vertices]
            x.b(0), x.bs(dget(d, "annotation_type", 3)), x.bs(dget(d, "path_type", 0)), x.bs(len(pts))
            for p in pts:
                for c in p:
                    x.bd(c)
            for c in pts[-1] + tuple(dget(d, "extrusion", (0, 0, 1))) + tuple(dget(d, "horizontal_direction", (1, 0, 0))):
                x.bd(c)
            # The block offset; R14 and R2000 the end point's projection; R13 and R14 the gap.
            for _ in range(3 if self.release == "AC1012" else 6):
                x.bd(0)
            if not self.r2000:
                x.bd(0.09)
            x.bd(dget(d, "text_height", 0)), x.bd(dget(d, "text_width", 0))
            x.b(dget(d, "hookline_direction", 0)), x.b(dget(d, "has_arrowhead", 1))
            if not self.r2000:
                # Arrowhead kind and size, two bits, a short, the BYBLOCK colour, two bits.
                x.bs(0), x.bd(0.18), x.b(0), x.b(0), x.bs(0), x.bs(0), x.b(0), x.b(0)
            else:
                x.bs(0), x.b(0), x.b(0)
            refs = [(3, 0), (5, self.dimstyles.get(dget(d, "dimstyle", "Standard").lower(), 0))]
            type_ = 45
        elif t == "MLINE":
            verts = list(e.vertices)
            style = self.doc.mline_styles.get(dget(d, "style_name", "Standard"))
            lines = len(style.elements) if style else 0
            x.bd(dget(d, "scale_factor", 1)), x.rc(dget(d, "justification", 0))
            for c in tuple(dget(d, "start_location", verts[0].location if verts else (0, 0, 0))):
                x.bd(c)
            for c in tuple(dget(d, "extrusion", (0, 0, 1))):
                x.bd(c)
            x.bs(3 if e.is_closed else 1), x.rc(lines), x.bs(len(verts))
            for v in verts:
                for c in tuple(v.location) + tuple(v.line_direction) + tuple(v.miter_direction):
                    x.bd(c)
                for k in range(lines):
                    params = list(v.line_params[k]) if k < len(v.line_params) else []
                    x.bs(len(params))
                    for q in params:
                        x.bd(q)
                    x.bs(0)
            refs = [(5, hx(style.dxf.handle) if style else 0)]
            type_ = 47
        elif t in ("REGION", "3DSOLID", "BODY"):
            # Not empty, the unknown bit, version 1; the SAT text in one block, its bytes 33 to
            # 125 mirrored as the format stores them; no wireframe. R2004 writes the binary form
            # (version 2, the bytes as they are) of a body that has one, and ends its one block
            # with the last-block flag.
            sab = bytes(getattr(e, "sab", b"") or b"") if self.r2004 else b""
            x.b(0), x.b(1)
            if sab:
                x.bs(2)
                for c in sab:
                    x.rc(c)
            else:
                sat = ("\n".join(e.sat) + "\n").encode("latin-1")
                x.bs(1), x.bl(len(sat))
                for c in sat:
                    x.rc(159 - c if 33 <= c <= 125 else c)
                x.bl(0)
            x.b(0)
            if self.r2004:
                x.b(1)
            type_ = {"REGION": 37, "3DSOLID": 38, "BODY": 39}[t]
        elif t == "TOLERANCE":
            if not self.r2000:
                x.bs(0), x.bd(dget(d, "height", 0.18)), x.bd(dget(d, "dimgap", 0.09))
            for c in tuple(d.insert) + tuple(dget(d, "x_axis_vector", (1, 0, 0))) + tuple(dget(d, "extrusion", (0, 0, 1))):
                x.bd(c)
            x.t(dget(d, "content", ""))
            refs = [(5, self.dimstyles.get(dget(d, "dimstyle", "Standard").lower(), 0))]
            type_ = 46
        elif t == "IMAGE" and "IMAGE" in self.classes:
            x.bl(0)   # the class version
            for c in tuple(d.insert) + tuple(d.u_pixel) + tuple(d.v_pixel):
                x.bd(c)
            x.rd(d.image_size[0]), x.rd(d.image_size[1])
            x.bs(dget(d, "flags", 3)), x.b(dget(d, "clipping", 0)), x.rc(dget(d, "brightness", 50))
            x.rc(dget(d, "contrast", 50)), x.rc(dget(d, "fade", 0))
            kind = dget(d, "clipping_boundary_type", 1)
            corners = [tuple(p) for p in e.boundary_path]
            x.bs(kind)
            if kind != 1:
                x.bl(len(corners))
            for p in corners[:2] if kind == 1 else corners:
                x.rd(p[0]), x.rd(p[1])
            refs = [(5, hx(dget(d, "image_def_handle", "0"))), (3, hx(dget(d, "image_def_reactor_handle", "0")))]
            type_ = self.classes["IMAGE"]
            # Its graphic, as a saving program keeps it: one polyline round the picture.
            o, u, v = tuple(d.insert), tuple(d.u_pixel), tuple(d.v_pixel)
            w, h = d.image_size[0], d.image_size[1]
            frame = [(0, 0), (w, 0), (w, h), (0, h), (0, 0)]
            points = b"".join(struct.pack("<3d", *(o[k] + u[k] * a + v[k] * b for k in range(3))) for a, b in frame)
            total = 20 + len(points)
            graphic = struct.pack("<5I", total, 1, total - 8, 6, len(frame)) + points
            self.entity(e, type_, x, refs, owner, graphic)
            return
        elif t == "VIEWPORT" and self.r2000:
            for c in tuple(d.center):
                x.bd(c)
            x.bd(d.width), x.bd(d.height)
            for c in tuple(dget(d, "view_target_point", (0, 0, 0))) + tuple(dget(d, "view_direction_vector", (0, 0, 1))):
                x.bd(c)
            x.bd(math.radians(dget(d, "view_twist_angle", 0))), x.bd(dget(d, "view_height", d.height))
            x.bd(dget(d, "perspective_lens_length", 50)), x.bd(dget(d, "front_clip_plane_z_value", 0))
            x.bd(dget(d, "back_clip_plane_z_value", 0)), x.bd(math.radians(dget(d, "snap_angle", 0)))
            vc = tuple(dget(d, "view_center_point", (0, 0)))
            x.rd(vc[0]), x.rd(vc[1])
            for n, v in (("snap_base_point", (0, 0)), ("snap_spacing", (10, 10)), ("grid_spacing", (10, 10))):
                q = tuple(dget(d, n, v))
                x.rd(q[0]), x.rd(q[1])
            frozen = [l.lower() for l in e.frozen_layers]
            x.bs(dget(d, "circle_zoom", 100)), x.bl(len(frozen)), x.bl(dget(d, "flags", 0) & ~(1 << 17))
            x.t(dget(d, "plot_style_name", "")), x.rc(dget(d, "render_mode", 0)), x.b(0), x.b(0)
            for c in (0, 0, 0, 1, 0, 0, 0, 1, 0):
                x.bd(c)
            x.bd(dget(d, "elevation", 0)), x.bs(dget(d, "ucs_ortho_type", 0))
            if self.r2004:
                x.bs(0)   # the shade plot mode
            refs = [(5, 0)] + [(5, self.layers.get(l, 0)) for l in frozen] + [(5, 0), (5, 0), (5, 0)]
            type_ = 34
        elif t == "VIEWPORT":
            # R13 and R14 keep the view in the "ACAD" extended data: a name, the opening
            # brace, the version, target, direction, twist, view height and centre, nineteen
            # settings, then the frozen layers by handle.
            for c in tuple(d.center):
                x.bd(c)
            x.bd(d.width), x.bd(d.height)
            def item(code, *values):
                out = struct.pack("<B", code)
                for v in values:
                    out += struct.pack("<d", v)
                return out
            name = b"MVIEW"
            items = struct.pack("<BBH", 0, len(name), 30) + name + struct.pack("<BB", 2, 0) + struct.pack("<BH", 70, 16)
            items += item(10, *tuple(dget(d, "view_target_point", (0, 0, 0))))
            items += item(10, *tuple(dget(d, "view_direction_vector", (0, 0, 1))))
            vc = tuple(dget(d, "view_center_point", (0, 0)))
            items += item(40, math.radians(dget(d, "view_twist_angle", 0))) + item(40, dget(d, "view_height", d.height))
            items += item(40, vc[0]) + item(40, vc[1])
            items += item(40, 50) + item(40, 0) + item(40, 0)
            items += b"".join(struct.pack("<BH", 70, v) for v in (0, dget(d, "circle_zoom", 100), 1, 0, 0, 0, 0, 0))
            items += item(40, 0) + item(40, 0) + item(40, 0) + item(40, 10) + item(40, 10) + item(40, 10) + item(40, 10)
            items += struct.pack("<BH", 70, 0) + struct.pack("<BB", 2, 0)
            for l in e.frozen_layers:
                items += struct.pack("<B", 3) + struct.pack(">Q", self.layers.get(l.lower(), 0))
            items += struct.pack("<BB", 2, 1) + struct.pack("<BB", 2, 1)
            acad = self.doc.appids.get("ACAD")
            self.entity(e, 34, x, refs, owner, paper=paper, eed=[(hx(acad.dxf.handle) if acad else 0, items)])
            return
        elif t == "INSERT" and (d.get("column_count", 1) > 1 or d.get("row_count", 1) > 1):
            for c in tuple(d.insert):
                x.bd(c)
            sx, sy, sz = d.get("xscale", 1), d.get("yscale", 1), d.get("zscale", 1)
            if not self.r2000:
                x.bd(sx), x.bd(sy), x.bd(sz)
            elif sx == sy == sz == 1:
                x.bits(3, 2)
            else:
                x.bits(0, 2), x.rd(sx), self.dd(x, sy, sx), self.dd(x, sz, sx)
            x.bd(math.radians(d.get("rotation", 0)))
            for c in tuple(d.get("extrusion", (0, 0, 1))):
                x.bd(c)
            x.b(0), x.bs(d.get("column_count", 1)), x.bs(d.get("row_count", 1))
            x.bd(d.get("column_spacing", 0)), x.bd(d.get("row_spacing", 0))
            refs = [(5, self.blocks.get(d.name.lower(), 0))]
            type_ = 8
        elif t == "POLYLINE" and e.get_mode() == "AcDb2dPolyline":
            x.bs(d.get("flags", 0)), x.bs(d.get("smooth_type", 0))
            x.bd(d.get("default_start_width", 0)), x.bd(d.get("default_end_width", 0))
            self.bt(x, d.get("thickness", 0)), x.bd(d.get("elevation", (0, 0, 0))[2])
            self.be(x, d.get("extrusion", (0, 0, 1)))
            vertices = list(e.vertices)
            handle = hx(d.handle)
            refs = self.vertex_refs(e, vertices, x)
            for v in vertices:
                y = Bits()
                y.rc(v.dxf.get("flags", 0))
                for c in tuple(v.dxf.location):
                    y.bd(c)
                y.bd(v.dxf.get("start_width", 0)), y.bd(v.dxf.get("end_width", 0)), y.bd(v.dxf.get("bulge", 0)), y.bd(0)
                self.entity(v, 10, y, [], handle)
            self.entity(e.seqend, 6, Bits(), [], handle)
            type_ = 15
        elif t == "HATCH" and (self.r2000 or "HATCH" in self.classes):
            if self.r2004:
                # The gradient block: flag, a reserved BL, angle, shift, single-colour flag, tint,
                # then the colours (a BD, a BS, the colour as 0xC2 and an RGB or 0xC3 and an
                # index, an RC each) and the name.
                g = e.gradient if d.get("solid_fill", 0) and e.has_gradient_data else None
                x.bl(1 if g else 0), x.bl(0)
                x.bd(math.radians(g.rotation) if g else 0), x.bd(g.centered if g else 0), x.bl(g.one_color if g else 0)
                x.bd(g.tint if g else 0)
                colours = [g.color1, g.color2] if g else []
                x.bl(len(colours))
                for i, c in enumerate(colours):
                    x.bd(i), x.bs(0), x.bl(0xC2000000 | (c[0] << 16 | c[1] << 8 | c[2])), x.rc(0)
                x.t(g.name if g else "")
            x.bd(d.get("elevation", (0, 0, 0))[2])
            for c in tuple(d.get("extrusion", (0, 0, 1))):
                x.bd(c)
            x.t(d.pattern_name), x.b(d.solid_fill), x.b(d.get("associative", 0)), x.bl(len(e.paths))
            for path in e.paths:
                x.bl(path.path_type_flags)
                if path.path_type_flags & 2:
                    bulged = any(v[2] for v in path.vertices)
                    x.b(1 if bulged else 0), x.b(1 if path.is_closed else 0), x.bl(len(path.vertices))
                    for v in path.vertices:
                        x.rd(v[0]), x.rd(v[1])
                        if bulged:
                            x.bd(v[2])
                else:
                    x.bl(len(path.edges))
                    for g in path.edges:
                        kind = type(g).__name__
                        if kind == "LineEdge":
                            x.rc(1), x.rd(g.start[0]), x.rd(g.start[1]), x.rd(g.end[0]), x.rd(g.end[1])
                        elif kind == "ArcEdge":
                            x.rc(2), x.rd(g.center[0]), x.rd(g.center[1]), x.bd(g.radius)
                            x.bd(math.radians(g.start_angle)), x.bd(math.radians(g.end_angle)), x.b(1 if g.ccw else 0)
                        elif kind == "EllipseEdge":
                            x.rc(3), x.rd(g.center[0]), x.rd(g.center[1]), x.rd(g.major_axis[0]), x.rd(g.major_axis[1])
                            x.bd(g.ratio), x.bd(math.radians(g.start_angle)), x.bd(math.radians(g.end_angle))
                            x.b(1 if g.ccw else 0)
                        elif kind == "SplineEdge":
                            weights = list(g.weights)
                            x.rc(4), x.bl(g.degree), x.b(1 if weights else 0), x.b(1 if g.periodic else 0)
                            x.bl(len(g.knot_values)), x.bl(len(g.control_points))
                            for k in g.knot_values:
                                x.bd(k)
                            for i, c in enumerate(g.control_points):
                                x.rd(c[0]), x.rd(c[1])
                                if weights:
                                    x.bd(weights[i])
                x.bl(0)
            x.bs(d.get("hatch_style", 0)), x.bs(d.get("pattern_type", 1))
            if not d.solid_fill:
                lines = e.pattern.lines if e.pattern else []
                x.bd(math.radians(d.get("pattern_angle", 0))), x.bd(d.get("pattern_scale", 1)), x.b(d.get("pattern_double", 0))
                x.bs(len(lines))
                for l in lines:
                    x.bd(math.radians(l.angle)), x.bd(l.base_point[0]), x.bd(l.base_point[1])
                    x.bd(l.offset[0]), x.bd(l.offset[1]), x.bs(len(l.dash_length_items))
                    for dash in l.dash_length_items:
                        x.bd(dash)
            x.bl(0)
            type_ = 78 if self.r2000 else self.classes["HATCH"]
        elif t == "LWPOLYLINE" and (self.r2000 or "LWPOLYLINE" in self.classes):
            pts = list(e.get_points("xyb"))
            bulged = any(p[2] for p in pts)
            flags = (0x200 if e.closed else 0) | (16 if bulged else 0)
            x.bs(flags), x.bl(len(pts))
            if bulged:
                x.bl(len(pts))
            for i, p in enumerate(pts):
                if i == 0 or not self.r2000:
                    x.rd(p[0]), x.rd(p[1])
                else:
                    self.dd(x, p[0], pts[i - 1][0]), self.dd(x, p[1], pts[i - 1][1])
            if bulged:
                for p in pts:
                    x.bd(p[2])
            type_ = 77 if self.r2000 else self.classes["LWPOLYLINE"]
        else:
            return
        self.entity(e, type_, x, refs, owner, paper=paper)

    def prepare_entities(self):
        doc = self.doc
        self.layers = {l.dxf.name.lower(): hx(l.dxf.handle) for l in doc.layers}
        self.styles = {st.dxf.name.lower(): hx(st.dxf.handle) for st in doc.styles}
        self.blocks = {r.dxf.name.lower(): hx(r.dxf.handle) for r in doc.block_records}
        self.dimstyles = {st.dxf.name.lower(): hx(st.dxf.handle) for st in doc.dimstyles}
        self.link_entities()

    def write_entities(self):
        doc = self.doc
        for e in doc.modelspace():
            self.put_entity(e)
        for b in doc.blocks:
            if b.name.lower() == "*paper_space":
                for e in b:
                    self.put_entity(e, paper=True)
        for b in doc.blocks:
            if b.name.lower() in ("*model_space", "*paper_space"):
                continue
            for e in b:
                self.put_entity(e, hx(b.block_record_handle))

    def link_entities(self):
        # Each space's and block's entities in turn: (previous, next), and the first and last
        # for the block record. Only kinds the writer writes are linked.
        self.links, self.ends, self.owned = {}, {}, {}
        for b in self.doc.blocks:
            chain = [hx(e.dxf.handle) for e in b if self.writes(e)]
            for i, h in enumerate(chain):
                self.links[h] = (chain[i - 1] if i else 0, chain[i + 1] if i + 1 < len(chain) else 0)
            if chain:
                self.ends[hx(b.block_record_handle)] = (chain[0], chain[-1])
            self.owned[hx(b.block_record_handle)] = chain
        # A polyline's vertices and an insert's attributes are linked among themselves.
        for e in self.doc.entitydb.values():
            subs = list(e.vertices) if e.dxftype() == "POLYLINE" else list(e.attribs) if e.dxftype() == "INSERT" else []
            chain = [hx(v.dxf.handle) for v in subs]
            for i, h in enumerate(chain):
                self.links[h] = (chain[i - 1] if i else 0, chain[i + 1] if i + 1 < len(chain) else 0)

    def writes(self, e):
        saved, self.objects = self.objects, {}
        links, self.links = self.links, {}
        try:
            self.put_entity(e)
            return bool(self.objects)
        finally:
            self.objects, self.links = saved, links

    def sortents(self, e):
        # The table's pairs: (entity, sort handle); the sort handles in the data, the entities
        # after the owner, the extension dictionary and the block among the references.
        pairs = list(e)
        x = self.start()
        x.bl(len(pairs))
        for _, sort in pairs:
            x.h(0, hx(sort))
        refs = self.owner(e) + [(4, hx(e.dxf.block_record_handle))] + [(4, hx(ent)) for ent, _ in pairs]
        self.put(self.classes["SORTENTSTABLE"], hx(e.dxf.handle), x, refs)

    def write_all(self):
        doc = self.doc
        lt_handles = self.lt_handles
        lt_index = {lt.dxf.name.lower(): i for i, lt in enumerate(doc.linetypes)}
        style_handles = {st.dxf.name.lower(): hx(st.dxf.handle) for st in doc.styles}
        for e in doc.layers:
            self.layer(e, lt_handles)
        for e in doc.linetypes:
            self.linetype(e)
        for e in doc.styles:
            self.style(e)
        for e in doc.appids:
            self.appid(e)
        for e in doc.dimstyles:
            self.dimstyle(e, style_handles)
        records = list(doc.block_records)
        for e in records:
            self.block_record(e)
            if self.r2004:
                self.block_ends(e)
        self.block_control(doc.block_records.head, records)
        if self.r2000:
            lts = {lt.dxf.name.lower(): hx(lt.dxf.handle) for lt in doc.linetypes}
            plain = [lt for lt in doc.linetypes if lt.dxf.name.lower() not in ("bylayer", "byblock")]
            for table, kind, entries, extra in (
                    (doc.layers, 50, list(doc.layers), []), (doc.styles, 52, list(doc.styles), []),
                    (doc.linetypes, 56, plain, [(3, lts.get("bylayer", 0)), (3, lts.get("byblock", 0))]),
                    (doc.views, 60, list(doc.views), []), (doc.ucs, 62, list(doc.ucs), []),
                    (doc.viewports, 64, [], []), (doc.appids, 66, list(doc.appids), []),
                    (doc.dimstyles, 68, list(doc.dimstyles), [])):
                self.control(table.head, kind, entries, extra)
        for e in doc.entitydb.values():
            t = e.dxftype()
            if t == "LAYOUT":
                self.layout(e)
            elif t == "DICTIONARY":
                self.dictionary(e)
            elif t == "GROUP":
                self.group(e)
            elif t == "MLINESTYLE":
                self.mlinestyle(e, lt_index)
            elif t == "IMAGEDEF":
                self.imagedef(e)
            elif t == "XRECORD" and (self.r2000 or "XRECORD" in self.classes):
                self.xrecord(e)
            elif t == "SORTENTSTABLE" and "SORTENTSTABLE" in self.classes:
                self.sortents(e)
        return self.objects

def write_r2000(doc, release, path, maintenance=0, objects=False, options=()):
    handles = sorted({int(e.dxf.handle, 16) for e in doc.entitydb.values() if e.dxf.handle})
    names = [c.dxf.name for c in doc.classes]
    if objects:
        names += [n for n in CLASS_OBJECTS if n not in names]
    if "entities" in options and release == "AC1014" and "LWPOLYLINE" not in names:
        names.append("LWPOLYLINE")   # an R14 class
    if "entities" in options and not release == "AC1015" and "HATCH" not in names:
        names.append("HATCH")
    if objects and release != "AC1015" and "XRECORD" not in names:
        names.append("XRECORD")
    if "entities" in options and "SORTENTSTABLE" not in names:
        names.append("SORTENTSTABLE")
    if "table" in options and release == "AC1018":
        names += [n for n in ("ACAD_TABLE", "TABLESTYLE") if n not in names]
    classes = {n: 500 + i for i, n in enumerate(names)}
    if "paper" in options:
        doc.header["$TILEMODE"] = 0
    global HEADER_MODEL_SPACE
    HEADER_MODEL_SPACE = next((int(o[13:], 16) for o in options if o.startswith("header-model=")), 0)
    writer = ObjectWriter(doc, release, classes)
    if "table" in options and release == "AC1018":
        writer.table_style = max(handles) + 0x100
    if "entities" in options:
        writer.prepare_entities()
    written = writer.write_all() if objects else {}
    if "entities" in options:
        writer.write_entities()
        written = writer.objects
    # Options for the passes' cases: no line types at all; a second LAYER object under the
    # handle of the second layer, last in the map; a 3DSOLID in place of the first entity.
    if "no-linetypes" in options:
        for lt in doc.linetypes:
            written.pop(hx(lt.dxf.handle), None)
    extra = []
    global HEADER_VIEWPORT_HEADER
    HEADER_VIEWPORT_HEADER = 0
    if "entities" in options and release != "AC1015":
        # R13 and R14: a viewport entity header for each paper-space viewport (switched on,
        # naming its viewport), under handles of their own; the header variables name the
        # main viewport's.
        paper = next((b for b in doc.blocks if b.name.lower() == "*paper_space"), None)
        vps = [e for e in paper if e.dxftype() == "VIEWPORT"] if paper else []
        for k, v in enumerate(vps):
            hnd = max(handles) + 1 + k
            x = Bits()
            x.bl(0), x.t(""), x.b(0), x.bs(0), x.b(0), x.b(1)
            extra.append((hnd, encode_object(release, 71, hnd, x, [(4, 0), (3, 0), (5, 0), (4, hx(v.dxf.handle))])))
            if v.dxf.get("id", 0) == 1:
                HEADER_VIEWPORT_HEADER = hnd
    if writer.table_style:
        extra.append((writer.table_style, writer.table_style_object()))
    if "dup-layer" in options:
        second = list(doc.layers)[1]
        writer.objects = {}
        second.dxf.name = second.dxf.name + "-LATER"
        writer.layer(second, {})
        extra.append((hx(second.dxf.handle), writer.objects[hx(second.dxf.handle)]))
    if "spatial-filter" in options:
        # A clip boundary of four points (ezdxf makes none), under a handle of its own.
        hnd = max(handles + [h for h, _ in extra]) + 1
        x = Bits()
        x.bl(0), x.bs(4)
        for px, py in ((0, 0), (10, 0), (10, 5), (0, 5)):
            x.rd(px), x.rd(py)
        for v in (0, 0, 1, 1, 2, 0):
            x.bd(v)
        x.bs(1), x.bs(1), x.bd(3.5), x.bs(0)
        for i in range(24):
            x.bd(1 if i % 5 == 0 else 0)
        extra.append((hnd, encode_object(release, classes["SPATIAL_FILTER"], hnd, x, [(4, 0), (3, 0)])))
    if "solid" in options:
        first = next(e for e in doc.modelspace())
        x = Bits()
        written[hx(first.dxf.handle)] = encode_object(release, 38, hx(first.dxf.handle), x, [])
    hv = section(HEADER_START, header_variables(doc, release), HEADER_END)
    # "class-name=OLD:NEW": the classes section names a class otherwise (the objects keep its number).
    renamed = dict(o[11:].split(":", 1) for o in options if o.startswith("class-name="))
    cl = classes_section(doc, [renamed.get(n, n) for n in names], release == "AC1018")
    out = bytearray(2048)
    out[0:6] = release.encode()
    out[11] = maintenance
    out[19:21] = struct.pack("<H", 30)
    out[21:25] = struct.pack("<I", 3)
    hv_at = 2048
    cl_at = hv_at + len(hv)
    om_at = cl_at + len(cl)
    # The objects after the map: the written ones as they are, the others four bytes each (an
    # MS of 2 and a zero type); each followed by its CRC.
    def crced(body):
        # The size as a modular short: 15 bits a word, the top bit set on all but the last.
        n, size = len(body), b""
        while n >= 0x8000:
            size += struct.pack("<H", 0x8000 | (n & 0x7FFF))
            n >>= 15
        sized = size + struct.pack("<H", n) + body
        return sized + struct.pack("<H", crc16(sized))

    blobs = []
    for hnd in handles:
        body = written.get(hnd)
        blobs.append(crced(body) if body is not None else crced(b"\x80\0"))
    for hnd, body in extra:
        handles.append(hnd)
        blobs.append(crced(body))
    # Objects lie in handle order, but a space's or block's entities and a polyline's vertices
    # in their own order (as a saving program writes them), which the reader's file-offset
    # order follows.
    layout = list(range(len(blobs)))
    index = {h: i for i, h in enumerate(handles)}
    chains = [list(b) for b in doc.blocks]
    chains += [list(e.vertices) for e in doc.entitydb.values() if e.dxftype() == "POLYLINE"]
    for members in chains:
        chain = [index[hx(v.dxf.handle)] for v in members if hx(v.dxf.handle) in index]
        for at, i in zip(sorted(chain), chain):
            layout[at] = i

    # The map's size with offsets at least as large as the real ones bounds the real map's.
    def placed(base):
        offsets, at = [0] * len(blobs), base
        for i in layout:
            offsets[i] = at
            at += len(blobs[i])
        return offsets
    if release == "AC1018":
        # The objects section: its lead word, then the objects; the map gives offsets in it.
        # empty-map: the handles section holds only its closing block (a size of 2).
        om = object_map([] if "empty-map" in options else handles, placed(4))
        objects = struct.pack("<I", 0x0DCA) + b"".join(blobs[i] for i in layout)
        sections = [("AcDb:Header", hv), ("AcDb:Classes", cl), ("AcDb:Handles", om), ("AcDb:AcDbObjects", objects)]
        security = 1 if "security" in options else 0
        if security:
            sections.append(("AcDb:Security", struct.pack("<4I", 12, 0, 0, 0) + struct.pack("<I", 0) + struct.pack("<3I", 0, 0, 0)))
        write_r2004(sections, path, security, hostile=next((o[8:] for o in options if o.startswith("hostile=")), ""),
                    object_page=next((int(o[6:]) for o in options if o.startswith("pages=")), PAGE_SIZE))
        seeds = next((o[6:] for o in options if o.startswith("seeds=")), "")
        if seeds:
            object_seeds(seeds, os.path.splitext(os.path.basename(path))[0], names,
                         [(h, written.get(h)) for h in handles if written.get(h)] + extra)
        return
    objects_at = om_at + len(object_map(handles, placed(1 << 28))) + 64
    offsets = placed(objects_at)
    om = object_map(handles, offsets)
    assert om_at + len(om) <= objects_at
    for i, (seeker, size) in enumerate(((hv_at, len(hv)), (cl_at, len(cl)), (om_at, len(om)))):
        out[25 + 9 * i:34 + 9 * i] = struct.pack("<BII", i, seeker, size)
    out[52:54] = struct.pack("<H", crc16(out[:52], 0) ^ 0xA598)
    out[54:70] = FILE_HEADER_END
    out = bytes(out[:2048]) + hv + cl + om
    out += b"\0" * (objects_at - len(out)) + b"".join(blobs[i] for i in layout)
    with open(path, "wb") as f:
        f.write(out)


def object_seeds(folder, base, names, objects):
    """R2004's objects as seeds of the object fuzz target, as dwgobjects.py writes R2000's: the
    reader byte (R2000 with bit 3, R2004's decoders, and the pass), the kind, the object."""
    import dwgobjects
    codes = dict(dwgobjects.CLASS_CODES, TABLESTYLE=0xFFEF, ACAD_TABLE=0xFFF0)
    os.makedirs(folder, exist_ok=True)
    for hnd, body in objects:
        kind = dwgobjects.Bits(body).bs()
        if kind >= 500:
            kind = codes.get(names[kind - 500], 0xFFFF) if kind - 500 < len(names) else 0xFFFF
        phase = 1 if kind in dwgobjects.OBJECT_KINDS or kind == 0xFFEF else 2
        with open(os.path.join(folder, "%s_%x_r2004" % (base, hnd)), "wb") as f:
            f.write(bytes([1 | (phase << 1) | 8, kind & 0xFF, kind >> 8]) + body)


def sample(path, release="AC1009"):
    # Only what the release can hold: extrusions from R10 (AC1006) on, polyface meshes in R12.
    level = CODES[release]
    doc = ezdxf.new("R12", setup=["linetypes"])
    doc.layers.add("WALLS", color=3, linetype="DASHED")
    doc.layers.add("NOTES", color=5)
    doc.layers.add("HIDDEN", color=1)
    doc.appids.new("MYAPP")
    doc.appids.new("OTHER")
    msp = doc.modelspace()
    msp.add_line((0, 0), (200, 100))
    msp.add_line((10, 0), (30, 40), dxfattribs={"layer": "WALLS", "color": 2, "linetype": "DASHED"})
    msp.add_line((0, 10), (50, 10), dxfattribs={"color": 0})
    msp.add_point((10, 10))
    msp.add_circle((50, 50), 10, dxfattribs={"layer": "WALLS"})
    msp.add_circle((80, 50), 5, dxfattribs={"thickness": 2})
    msp.add_arc((100, 50), 20, 0, 90)
    if level >= 3:
        msp.add_arc((-100, 80), 5, 200, 30, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_solid([(10, 60), (30, 60), (10, 80), (30, 80)])
    msp.add_trace([(40, 60), (60, 60), (40, 80), (60, 80)])
    msp.add_3dface([(70, 60), (90, 60), (90, 80), (70, 80)])
    msp.add_text("Plain", dxfattribs={"insert": (0, -20), "height": 5})
    msp.add_text("Turned", dxfattribs={"insert": (40, -20), "height": 4, "rotation": 30, "width": 0.8,
                                       "oblique": 10, "layer": "NOTES"})
    t = msp.add_text("Centred", dxfattribs={"height": 3})
    t.set_pos((100, -20), (140, -20), align="ALIGNED")
    blk = doc.blocks.new("PART", base_point=(5, 5))
    blk.add_line((0, 0), (10, 0))
    blk.add_circle((5, 5), 3)
    blk.add_attdef("TAG1", (0, -5), dxfattribs={"height": 2, "prompt": "Tag?"})
    msp.add_blockref("PART", (200, 0))
    msp.add_blockref("PART", (200, 50), dxfattribs={"xscale": 2, "yscale": 0.5, "rotation": 45})
    msp.add_blockref("PART", (300, 0), dxfattribs={"column_count": 3, "row_count": 2, "column_spacing": 20,
                                                   "row_spacing": 15})
    ref = msp.add_blockref("PART", (250, 100))
    ref.add_attrib("TAG1", "value one", (250, 95), dxfattribs={"height": 2})
    msp.add_polyline2d([(0, 200), (50, 200), (50, 250)], dxfattribs={"default_start_width": 1,
                                                                     "default_end_width": 2})
    p = msp.add_polyline2d([(100, 200), (150, 200), (150, 250)], close=True)
    p.vertices[0].dxf.bulge = 0.5
    msp.add_polyline3d([(200, 200, 0), (250, 220, 10), (260, 260, 20)])
    mesh = msp.add_polymesh((3, 3))
    for m in range(3):
        for n in range(3):
            mesh.set_mesh_vertex((m, n), (400 + m * 10, 200 + n * 10, m * n))
    if level >= 4:   # polyface meshes from R12 on
        face = msp.add_polyface()
        face.append_face([(500, 200, 0), (520, 200, 0), (520, 220, 0), (500, 220, 0)])
    msp.add_linear_dim(base=(0, -60), p1=(0, -50), p2=(60, -50)).render()
    e = msp.add_line((0, 300), (40, 300))
    f = msp.add_line((0, 310), (40, 310))
    if level >= 4:   # extended data from R11 on, as this reader has it: R12
        e.set_xdata("MYAPP", [(1000, "kept"), (1040, 2.5), (1070, 7), (1010, (1, 2, 3))])
        f.set_xdata("OTHER", [(1000, "dropped")])
    if level < 4:
        # Vertical text alignment, the paper-space limits and the retained layers came with R12.
        for layout in [msp] + [b for b in doc.blocks]:
            for t in layout.query("TEXT"):
                t.dxf.discard("valign")
        doc.layout("Layout1").dxf.limmax = (12, 9)
        doc.header["$VISRETAIN"] = 0
    # The header's extents are the drawing's, as a saving program keeps them.
    from ezdxf import bbox
    box = bbox.extents(msp)
    msp.dxf.extmin = (box.extmin.x, box.extmin.y, 0)
    msp.dxf.extmax = (box.extmax.x, box.extmax.y, 0)
    doc.saveas(path)
    with open(path, "r", encoding="latin-1") as f:
        text = f.read()
    # The twin names the release it stands for (ezdxf writes only R12 of these).
    text = text.replace("$ACADVER\n  1\nAC1009\n", "$ACADVER\n  1\n%s\n" % release, 1)
    with open(path, "w", encoding="latin-1") as f:
        f.write(text)


def paper(path):
    # A layout: its viewport looks at the model, HIDDEN frozen in it; a line on the sheet.
    doc = ezdxf.new("R12")
    doc.layers.add("HIDDEN", color=1)
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 50))
    msp.add_circle((50, 50), 10, dxfattribs={"layer": "HIDDEN"})
    psp = doc.layout("Layout1")
    vp = psp.add_viewport(center=(100, 100), size=(150, 100), view_center_point=(50, 25), view_height=80)
    vp.frozen_layers = ["HIDDEN"]
    psp.add_line((10, 10), (200, 10))
    doc.header["$TILEMODE"] = 0
    doc.saveas(path)


def tables(path):
    # 200 layers (one off, one frozen, one locked), 20 line types (of 15 and 20 dashes among
    # them), text and dimension styles, an application, a group, a multiline style, an image
    # definition and three layouts.
    d = ezdxf.new("R2000")
    for i in range(200):
        d.layers.add("L%03d" % i, color=(i % 255) + 1)
    d.layers.get("L005").off()
    d.layers.get("L006").freeze()
    d.layers.get("L007").lock()
    for i in range(20):
        n = 15 if i == 0 else 20 if i == 1 else (i % 5) + 2
        d.linetypes.add("LT%02d" % i, pattern=[0.375 * n] + [0.25 if k % 2 == 0 else -0.125 for k in range(n)],
                        description="line type %d" % i)
    d.layers.get("L010").dxf.linetype = "LT01"
    d.layers.get("L011").dxf.linetype = "LT00"
    d.styles.add("ROMANS", font="romans.shx")
    d.styles.add("ARIAL", font="arial.ttf")
    d.appids.add("MYAPP")
    d.dimstyles.new("DIM1", dxfattribs={"dimasz": 3.5, "dimtxt": 2.5, "dimtxsty": "ROMANS", "dimgap": 0.5})
    # Tab orders without a gap, as the layouts tab shows them.
    for tab, name in ((2, "Sheet2"), (3, "Sheet3")):
        d.layouts.new(name).dxf_layout.dxf.taborder = tab
    msp = d.modelspace()
    group = d.groups.new("G1")
    with group.edit_data() as members:
        members.append(msp.add_line((0, 0), (1, 1)))
    style = d.mline_styles.new("TWO")
    style.elements.append(0.5, 1, "LT02")
    style.elements.append(-0.5, 256, "BYLAYER")
    d.add_image_def("picture.png", (640, 480))
    d.saveas(path)


def bigtables(path):
    # The tables bench: 20,000 layers, 2,000 line types, 5,000 blocks, 2,000 text and 2,000
    # dimension styles.
    d = ezdxf.new("R2000")
    for i in range(2000):
        d.linetypes.add("LT%04d" % i, pattern=[1.0, 0.5, -0.25, 0.25], description="bench %d" % i)
    for i in range(20000):
        d.layers.add("LAYER%05d" % i, color=(i % 255) + 1, linetype="LT%04d" % (i % 2000))
    for i in range(2000):
        d.styles.add("STYLE%04d" % i, font="romans.shx")
        d.dimstyles.new("DIM%04d" % i, dxfattribs={"dimasz": 1 + i % 7, "dimtxsty": "STYLE%04d" % i})
    for i in range(5000):
        d.blocks.new("BLOCK%04d" % i)
    d.saveas(path)


def entities(path):
    # One of each entity kind the R13 to R2000 writer writes, in model space and in a block.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    doc.layers.add("A", color=3)
    blk = doc.blocks.new("TEN")
    for i in range(3):
        blk.add_line((0, i), (10, i))
    msp.add_line((1, 2, 0), (4, 6, 0), dxfattribs={"layer": "A"})
    msp.add_line((1, 2, 3), (4, 6, 5))
    msp.add_circle((5, 5), 2.5, dxfattribs={"color": 1})
    msp.add_arc((0, 0), 3, 10, 170)
    msp.add_point((7, 8, 9))
    msp.add_ellipse((0, 0), (4, 1, 0), 0.5, 0.25, 6.0)
    msp.add_text("Hello", dxfattribs={"insert": (2, 3), "height": 0.5, "rotation": 30})
    msp.add_text("Plain", dxfattribs={"insert": (2, 13, 1), "height": 2})
    msp.add_blockref("TEN", (20, 20), dxfattribs={"xscale": 2, "yscale": 2, "zscale": 2})
    msp.add_blockref("TEN", (40, 20), dxfattribs={"xscale": 1.5, "yscale": 3, "rotation": 45})
    tagged = doc.blocks.new("TAGGED")
    tagged.add_line((0, 0), (1, 1))
    tagged.add_attdef("NAME", (0, -1), dxfattribs={"height": 0.5, "prompt": "Name?"})
    ref = msp.add_blockref("TAGGED", (60, 20))
    ref.add_attrib("NAME", "Pump 7", (60, 19), dxfattribs={"height": 0.5})
    msp.add_lwpolyline([(0, 0, 0), (10, 0, 1), (10, 10, 0)], format="xyb", close=True)
    msp.add_lwpolyline([(0, 20), (5, 25), (10, 20)])
    msp.add_solid([(0, 0), (4, 0), (0, 3), (4, 3)])
    msp.add_mtext("Two\\Plines", dxfattribs={"insert": (30, 5), "char_height": 1.5, "width": 12, "attachment_point": 5})
    msp.add_spline([(0, 0), (3, 4), (6, 0), (9, 4)])
    msp.add_polyline2d([(0, 30), (5, 35), (10, 30)], close=True)
    solid = msp.add_hatch(color=2)
    solid.paths.add_polyline_path([(0, 0, 0), (10, 0, 0.5), (10, 10, 0)], is_closed=True)
    hatch = msp.add_hatch(color=3)
    edges = hatch.paths.add_edge_path()
    edges.add_line((20, 0), (30, 0))
    edges.add_arc((25, 0), 5, 0, 180, True)
    hatch.set_pattern_fill("ANSI31", scale=0.5)
    # The draw order of the first two entities reversed.
    first, second = list(msp)[:2]
    msp.set_redraw_order([(first.dxf.handle, second.dxf.handle), (second.dxf.handle, first.dxf.handle)])
    doc.saveas(path)


# ---- R2004: the page compressor (literal runs and back-references of the published scheme) ----

PAGE_SIZE = 0x7400


def compress(data):
    """data (4 bytes at least) as one compressed stream: greedy matches found through a table of
    each 3-byte string's last place, far matches (offsets past 0x4000) of 4 bytes or more."""
    out = bytearray()
    slot = None   # the byte whose low two bits carry a following run of 1 to 3 literals

    def ext(v):
        while v > 255:
            out.append(0)
            v -= 255
        out.append(v)

    def literals(chunk):
        nonlocal slot
        n = len(chunk)
        if n == 0:
            return
        if slot is not None and n <= 3:
            out[slot] |= n
        elif n <= 18:
            out.append(n - 3)
        else:
            out.append(0)
            ext(n - 18)
        out.extend(chunk)
        slot = None

    def match(off, n):
        nonlocal slot
        if off <= 1024 and n <= 14:
            out.append(((n + 1) << 4) | (((off - 1) & 3) << 2))
            slot = len(out) - 1
            out.append((off - 1) >> 2)
            return
        if off <= 0x4000:
            v = off - 1
            if n <= 33:
                out.append(0x20 | (n - 2))
            else:
                out.append(0x20)
                ext(n - 33)
        else:
            v = off - 0x4000
            op = 0x10 | ((v >> 14) << 3)
            if n <= 9:
                out.append(op | (n - 2))
            else:
                out.append(op)
                ext(n - 9)
        slot = len(out)
        out.append((v & 0x3F) << 2)
        out.append((v >> 6) & 0xFF)

    assert len(data) >= 4
    last = {}
    i, start, n = 4, 0, len(data)
    for k in range(0, 2):
        last[bytes(data[k:k + 3])] = k
    while i < n:
        key = bytes(data[i:i + 3])
        cand = last.get(key)
        last[key] = i
        length = 0
        if cand is not None and i - cand <= 0x7FFF + 0x4000:
            while i + length < n and length < 0x7400 and data[cand + length] == data[i + length]:
                length += 1
        if length >= 3 and not (i - cand > 0x4000 and length < 4):
            literals(data[start:i])
            match(i - cand, length)
            for k in range(i + 1, min(i + length, n - 2)):
                last[bytes(data[k:k + 3])] = k
            i += length
            start = i
        else:
            i += 1
    literals(data[start:n])
    out.append(0x11)
    return bytes(out)


def mask2004(data):
    # The second header's mask stream: x = x * 214013 + 2531011, bits 16 to 23 of each x.
    x, out = 1, bytearray(data)
    for i in range(len(out)):
        x = (x * 214013 + 2531011) & 0xFFFFFFFF
        out[i] ^= (x >> 16) & 0xFF
    return bytes(out)


def pad32(b):
    return b + b"\0" * (-len(b) % 32)


def aux_header2004():
    # The auxiliary header every saved R2004 drawing carries (release 25, one save, created and
    # updated 2000-01-01): LibreDWG refuses a container without it.
    save = rl(1) + rl(0xFFFFFFFF) + rs(1) + rs(0) + rl(0)
    release = rs(25) + rs(0)
    dates = (rl(2451545) + rl(0)) * 2
    return (b"\xff\x77\x01" + release + save + release * 2 + rs(5) + rs(0x893) + rs(5) + rs(0x893) + rs(0) + rs(1) +
            rl(0) * 5 + dates + rl(0) + rl(0) + rs(0) + rs(1) + rl(0) * 3 + rl(1) + rl(0) * 4)


def write_r2004(sections, path, security=0, code_page=30, hostile="", object_page=PAGE_SIZE):
    """A container of named sections [(name, bytes)]: each cut into 0x7400-byte pages, each
    page compressed, the section map and page map as system pages, the headers masked.
    hostile damages one part for the reader's cases: gaps (100,000 gap entries in the page
    map), descriptions (a section map claiming 2^31 of them), missing-page (the objects' second
    page not in the page map), system-10mb (the section map's page claiming 10 MB), past-end (the
    objects' last compressed size past the file's end), holes (the objects' pages a page apart), bad-page (the
    objects' second page failing to decompress), bad-header, bad-classes, bad-handles (that section's
    first page failing to decompress); gaps=N writes N gaps, a page map that is sound however large.
    object_page cuts the objects into pages of that many bytes (a small drawing's objects then
    cross pages)."""
    bad_first = {"bad-header": "AcDb:Header", "bad-classes": "AcDb:Classes", "bad-handles": "AcDb:Handles"}.get(hostile)
    if not any(name == "AcDb:AuxHeader" for name, _ in sections):
        sections = list(sections) + [("AcDb:AuxHeader", aux_header2004())]
    body = bytearray()   # the pages from 0x100 on
    entries = []         # (page number, size in the file) in file order
    descriptions = []
    number = 0
    for sid, (name, data) in enumerate(sections, 1):
        pages = []
        step = object_page if name == "AcDb:AcDbObjects" else PAGE_SIZE
        for start in range(0, max(len(data), 1), step):
            chunk = data[start:start + step]
            chunk += b"\0" * max(0, 4 - len(chunk))
            z = compress(chunk)
            objects = name == "AcDb:AcDbObjects"
            if hostile == "bad-page" and objects and start == step:
                z = b"\x01ABCD\x28\x40\x00\x11"   # a match reaching before the output
            if name == bad_first and start == 0:
                z = b"\x01ABCD\x28\x40\x00\x11"
            number += 1
            at = 0x100 + len(body)
            head = struct.pack("<8I", 0x4163043B, sid, len(z), len(chunk), start, 0, 0, 0)
            key = 0x4164536B ^ (at & 0xFFFFFFFF)
            head = b"".join(struct.pack("<I", w ^ key) for w in struct.unpack("<8I", head))
            page = pad32(head + z)
            body += page
            entries.append((number, len(page)))
            listed_start = start * 2 if hostile == "holes" and objects else start
            last = start + step >= len(data)
            listed_size = 1 << 30 if hostile == "past-end" and objects and last else len(z)
            pages.append((number + (1000 if hostile == "missing-page" and objects and start == step else 0),
                          listed_size, listed_start))
        descriptions.append((name, len(data), sid, pages))
    smap = bytearray(struct.pack("<5I", 0x80000000 if hostile == "descriptions" else len(descriptions), 2, PAGE_SIZE, 0,
                                 len(descriptions)))
    for name, size, sid, pages in descriptions:
        smap += struct.pack("<IIIIIIII", size, 0, len(pages), PAGE_SIZE, 1, 2, sid, 0)
        smap += name.encode("latin-1").ljust(64, b"\0")
        for n, zsize, start in pages:
            smap += struct.pack("<IIII", n, zsize, start, 0)

    def system(kind, data):
        z = compress(bytes(data) if len(data) >= 4 else bytes(data) + b"\0" * (4 - len(data)))
        claimed = 10 << 20 if hostile == "system-10mb" and kind == 0x4163003B else len(data)
        return pad32(struct.pack("<5I", kind, claimed, len(z), 2, 0) + z)

    number += 1
    section_map_id = number
    page = system(0x4163003B, smap)
    body += page
    entries.append((number, len(page)))
    number += 1
    page_map_id = number
    page_map_at = 0x100 + len(body)
    # The page map lists itself too: its size as the page it will be.
    listed = entries + [(page_map_id, 0)]
    # Gaps of no size ahead of the pages leave every page's offset as it is.
    gap_count = 100000 if hostile == "gaps" else int(hostile[5:]) if hostile.startswith("gaps=") else 0
    gaps = struct.pack("<iIiiii", -1, 0, 0, 0, 0, 0) * gap_count
    for _ in range(3):
        pmap = gaps + b"".join(struct.pack("<iI", n, size) for n, size in listed)
        own = len(system(0x41630E3B, pmap))
        listed = entries + [(page_map_id, own)]
    pmap = gaps + b"".join(struct.pack("<iI", n, size) for n, size in listed)
    body += system(0x41630E3B, pmap)
    head = bytearray(0x100)
    head[0:6] = b"AC1018"
    head[0x13:0x15] = struct.pack("<H", code_page)
    head[0x18:0x1C] = struct.pack("<I", security)
    second = bytearray(108)
    second[0:12] = b"AcFssFcAJMB\0"
    struct.pack_into("<I", second, 0x28, page_map_id)
    struct.pack_into("<I", second, 0x2C, 0x100 + len(body))
    struct.pack_into("<I", second, 0x34, 0x80)
    struct.pack_into("<I", second, 0x40, number)
    struct.pack_into("<I", second, 0x50, page_map_id)
    struct.pack_into("<Q", second, 0x54, page_map_at - 0x100)
    struct.pack_into("<I", second, 0x5C, section_map_id)
    struct.pack_into("<I", second, 0x60, number + 1)
    head[0x80:0x80 + 108] = mask2004(bytes(second))
    with open(path, "wb") as f:
        f.write(bytes(head) + bytes(body))


def r2004_from_r2000(r2000_path, path, security=0, hostile=""):
    # The R2000 file's header variables, classes, object map and objects as the R2004
    # container's sections (their contents as the R2000 writer codes them).
    data = open(r2000_path, "rb").read()
    loc = [struct.unpack_from("<BII", data, 25 + 9 * i)[1:] for i in range(3)]
    (hv, hn), (cl, cn), (om, on) = loc
    objects_at = om + on
    while objects_at < len(data) and data[objects_at] == 0:
        objects_at += 1
    sections = [("AcDb:Header", data[hv:hv + hn]), ("AcDb:Classes", data[cl:cl + cn]), ("AcDb:Handles", data[om:om + on]),
                ("AcDb:AcDbObjects", data[objects_at:])]
    if security:
        sections.append(("AcDb:Security", struct.pack("<4I", 12, 0, 0, 0)))
    write_r2004(sections, path, security, hostile=hostile)


def pages(folder, seeds=False):
    # Page sources and their compressed forms: drawing text, a run of one byte, random bytes,
    # far repeats; FOLDER/NAME.src and FOLDER/NAME.z each.
    import random
    rng = random.Random(7)
    text = bytearray()
    while len(text) < PAGE_SIZE:
        text += b"  0\nLINE\n  8\nWALLS\n 10\n%d.5\n 20\n%d.25\n" % (len(text) % 977, len(text) % 131)
    noise = bytes(rng.randrange(256) for _ in range(PAGE_SIZE))
    far = bytes(rng.randrange(256) for _ in range(0x4100)) + bytes(rng.randrange(256) for _ in range(0x100))
    far = far + far[:0x2000]
    sources = {"text": bytes(text[:PAGE_SIZE]), "run": b"\x5A" * PAGE_SIZE, "noise": noise, "far": far,
               "short": b"ABCDABCDABCDABCDX", "mixed": noise[:40] + b"\0" * 300 + noise[:40] + bytes(text[:500])}
    for name, data in sources.items():
        with open(os.path.join(folder, name + ".src"), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, name + ".z"), "wb") as f:
            f.write(compress(data))
        if seeds:
            # The decompressor's fuzz seeds: the output capacity (16 bits) before the stream.
            with open(os.path.join(folder, name + ".seed"), "wb") as f:
                f.write(struct.pack("<H", PAGE_SIZE) + compress(data))


def lists(path):
    # The polyline forms, an array insert, the seven dimensions, a leader, a multiline and an
    # image whose picture an extended record carries.
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    blk = doc.blocks.new("BOX")
    blk.add_line((0, 0), (1, 0))
    msp.add_polyline3d([(0, 0, 0), (5, 1, 2), (9, 4, 3)], close=True)
    mesh = msp.add_polymesh((2, 3))
    for m in range(2):
        for n in range(3):
            mesh.set_mesh_vertex((m, n), (20 + m * 4, n * 4, m + n))
    face = msp.add_polyface()
    # In one call, so that the vertices' handles run in their order, faces last.
    face.append_faces([[(40, 0, 0), (44, 0, 0), (44, 4, 0), (40, 4, 0)], [(44, 0, 0), (48, 0, 0), (48, 4, 1)]])
    msp.add_blockref("BOX", (60, 0), dxfattribs={"column_count": 3, "row_count": 2, "column_spacing": 2,
                                                 "row_spacing": 1.5})
    msp.add_linear_dim(base=(0, 20), p1=(0, 15), p2=(10, 15)).render()
    msp.add_aligned_dim(p1=(20, 15), p2=(30, 18), distance=2).render()
    msp.add_angular_dim_3p(base=(45, 25), center=(40, 15), p1=(50, 15), p2=(40, 25)).render()
    msp.add_angular_dim_2l(base=(65, 25), line1=((60, 15), (70, 15)), line2=((60, 15), (66, 22))).render()
    msp.add_radius_dim(center=(80, 15), radius=5, angle=45).render()
    msp.add_diameter_dim(center=(95, 15), radius=5, angle=30).render()
    msp.add_ordinate_x_dim(feature_location=(110, 15), offset=(0, 5), origin=(100, 10)).render()
    # A hatch bounded by an ellipse edge, a spline edge and a line.
    hatch = msp.add_hatch(color=4)
    edges = hatch.paths.add_edge_path()
    edges.add_ellipse((60, 40), major_axis=(6, 0), ratio=0.5, start_angle=0, end_angle=180)
    edges.add_spline(control_points=[(54, 40), (56, 34), (64, 34), (66, 40)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1],
                     degree=3)
    msp.new_entity("TOLERANCE", dxfattribs={"insert": (80, 40), "content": "{\\Fgdt;j}%%v0.5%%v", "dimstyle": "Standard",
                                            "x_axis_vector": (1, 0, 0)})
    msp.add_image(doc.add_image_def("picture.png", size_in_pixel=(640, 480)), insert=(90, 40), size_in_units=(6.4, 4.8))
    # The picture carried in the drawing: a TIFF in the extended record the RASTERDWG
    # dictionary names after the image, with items of each other kind before it.
    tiff = subprocess.run(["convert", "-size", "8x6", "xc:blue", "-compress", "none", "tiff:-"],
                          capture_output=True, check=True).stdout
    record = doc.rootdict.add_new_dict("RASTERDWG").add_xrecord("picture.png")
    record.extend([(1, "embedded"), (70, 5), (90, 70000), (140, 2.5), (10, (1, 2, 3)), (280, 1)])
    record.extend([(310, tiff[i:i + 127]) for i in range(0, len(tiff), 127)])
    solid = msp.add_3dsolid()
    solid.sat = ["700 0 1 0", "@33 Raster Tovane test ACIS 7.0 NT 24 Mon Jan  1 00:00:00 2027", "1 9.9999999999999995e-07 1e-10",
                 "body $-1 $1 $-1 $-1 #", "lump $-1 $-1 $-1 $0 #", "End-of-ACIS-data"]
    msp.add_leader([(0, 40), (5, 45), (10, 45)])
    msp.add_mline([(20, 40), (30, 40), (30, 48)])
    doc.saveas(path)


def colours(path):
    # What R2004 adds to entities: true colours, the four kinds of line type reference, MTEXT
    # backgrounds (which ezdxf keeps from R2007 on) and a two-colour gradient fill.
    doc = ezdxf.new("R2007")
    doc.linetypes.add("DASHED", pattern=[0.75, 0.5, -0.25], description="Dashed __ __")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0), dxfattribs={"true_color": 0xFF8000})
    msp.add_line((0, 1), (10, 1), dxfattribs={"color": 5, "linetype": "BYBLOCK"})
    msp.add_line((0, 2), (10, 2), dxfattribs={"linetype": "Continuous"})
    msp.add_line((0, 3), (10, 3), dxfattribs={"linetype": "DASHED", "true_color": 0x123456})
    msp.add_circle((5, 5), 2, dxfattribs={"color": 1})
    m = msp.add_mtext("Boxed", dxfattribs={"insert": (20, 5), "char_height": 1})
    m.set_bg_color(4, scale=1.25)
    m = msp.add_mtext("Tinted", dxfattribs={"insert": (20, 10), "char_height": 1})
    m.set_bg_color((0x20, 0x40, 0x60), scale=2)
    hatch = msp.add_hatch()
    hatch.set_gradient((255, 0, 0), (0, 0, 255), rotation=30)
    hatch.paths.add_polyline_path([(30, 0), (40, 0), (40, 10), (30, 10)], is_closed=True)
    doc.saveas(path)


# The table dwgmake.py's table drawing holds: two rows of three columns, the cells row by row.
TABLE_COLUMNS = (2.5, 3.0, 4.25)
TABLE_ROWS = (1.0, 1.5)
TABLE_CELLS = ("Part", "Count", "Mass", "Bolt M6", "12", "0.4 kg")


def table(path):
    # A line and the POINT the R2004 writer turns into the table (ezdxf makes no tables).
    doc = ezdxf.new("R2000")
    doc.layers.add("ACAD_TABLE")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_point((5, 20), dxfattribs={"layer": "ACAD_TABLE"})
    doc.saveas(path)


def solids(path, binary=False):
    # ACIS bodies: a 3DSOLID cube, a REGION and a BODY with ezdxf's SAT text (an R2000
    # drawing), or (binary) a 3DSOLID cube with its SAB bytes (an R2013 drawing, the first that
    # stores them). The SAB is ACIS 7.0's, its end marker spelled as that release does
    # ("End-of-ACIS-data", 16 bytes after "End").
    from ezdxf.acis import api as acis
    from ezdxf.render import forms
    cube = acis.body_from_mesh(forms.cube().translate(2, 3, 4))
    doc = ezdxf.new("R2013" if binary else "R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    if binary:
        sab = acis.export_sab([cube], version=700)
        msp.add_3dsolid().sab = sab.replace(b"End\x0e\x02of\x0e\x03ASM\r\x04data", b"End\x0e\x02of\x0e\x04ACIS\r\x04data")
    else:
        msp.add_3dsolid().sat = acis.export_sat([cube], version=700)
        flat = acis.body_from_mesh(forms.cube().scale(1, 1, 0.01).translate(20, 0, 0))
        msp.add_region().sat = acis.export_sat([flat], version=700)
        msp.add_body().sat = acis.export_sat([cube], version=700)
    doc.saveas(path)


def viewports(path, second=False, drawn=False):
    # A layout of three viewports, the layout's own (main) among them, one with HIDDEN frozen
    # and a line on the sheet; the model a line and a circle on HIDDEN. second: the sheet's
    # order is line, viewport, main viewport, viewport, line, so that neither the first nor the
    # last entity of the sheet is a viewport. drawn: the sheet keeps the main viewport first
    # and a second line last, and its draw order table puts them in the order of "second".
    doc = ezdxf.new("R2000")
    doc.layers.add("HIDDEN", color=1)
    doc.layers.add("VIEWPORTS")   # ezdxf's viewports' layer, which it leaves out of the table
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 50))
    msp.add_circle((50, 50), 10, dxfattribs={"layer": "HIDDEN"})
    psp = doc.layout("Layout1")
    psp.page_setup(size=(297, 210), margins=(10, 10, 10, 10), units="mm")
    psp.add_viewport(center=(60, 60), size=(80, 60), view_center_point=(50, 25), view_height=80)
    vp = psp.add_viewport(center=(200, 100), size=(100, 80), view_center_point=(20, 10), view_height=40)
    vp.frozen_layers = ["HIDDEN"]
    psp.add_line((10, 10), (200, 10))
    if second or drawn:
        psp.add_line((10, 200), (200, 200))
        space = psp.entity_space.entities
        main, other, framed, low, high = space
        order = [low, other, main, framed, high]
        if drawn:
            # Each entity's sort handle is the handle of the one at its place in that order.
            sorts = sorted((e.dxf.handle for e in space), key=lambda h: int(h, 16))
            psp.set_redraw_order([(e.dxf.handle, h) for e, h in zip(order, sorts)])
        else:
            space[:] = order
    doc.header["$TILEMODE"] = 0
    doc.saveas(path)


def inner(path):
    # A drawing to be referenced: its insertion base (10, 20), one line from there on layer A.
    doc = ezdxf.new("R12")
    doc.layers.add("A", color=5)
    doc.header["$INSBASE"] = (10, 20, 0)
    doc.modelspace().add_line((10, 20), (11, 20), dxfattribs={"layer": "A"})
    doc.saveas(path)


def bench(path, n, r2000=False):
    # Lines, circles, arcs, texts and inserts of a 10-entity block, n in all; the R2000 row's
    # drawing also 20-vertex light-weight polylines.
    doc = ezdxf.new("R2000" if r2000 else "R12")
    blk = doc.blocks.new("TEN")
    for i in range(10):
        blk.add_line((0, i), (10, i))
    msp = doc.modelspace()
    per = n // (6 if r2000 else 5)
    for i in range(per):
        x, y = (i % 400) * 3.0, (i // 400) * 3.0
        msp.add_line((x, y), (x + 2, y + 1))
        msp.add_circle((x, y), 1)
        msp.add_arc((x, y), 1.5, 10, 170)
        if r2000:
            msp.add_lwpolyline([(x + k * 0.1, y + (k % 2) * 0.2) for k in range(20)])
        msp.add_text("T%d" % i, dxfattribs={"insert": (x, y), "height": 0.5})
        msp.add_blockref("TEN", (x, y), dxfattribs={"xscale": 0.1, "yscale": 0.1})
    doc.saveas(path)


def fuzz_seeds(r12, drawing, pages_dir, container):
    """The DWG fuzz targets' seeds, written in one process: each drawing as its own command
    would write it, the intermediate DXF files removed again."""
    def run(*args):
        # A step that fails leaves its seed out, as a failed command of its own would.
        try:
            main(["dwgmake.py"] + list(args))
        except (Exception, SystemExit):
            pass

    def remove(*paths):
        for path in paths:
            if os.path.exists(path):
                os.remove(path)

    run("paper", r12 + "/paper.dxf")
    for v in ("AC1002", "AC1006", "AC1009"):
        run("sample", "%s/sample_%s.dxf" % (r12, v), v)
        run("dxf2dwg", v, "%s/sample_%s.dxf" % (r12, v), "%s/sample_%s.dwg" % (r12, v))
        remove("%s/sample_%s.dxf" % (r12, v))
    run("dxf2dwg", "AC1009", r12 + "/paper.dxf", r12 + "/paper.dwg", "jump")
    remove(r12 + "/paper.dxf")
    for kind in ("tables", "entities", "lists", "viewports"):
        run(kind, "%s/%s.dxf" % (drawing, kind))
    run("dxf2dwg", "AC1015", drawing + "/viewports.dxf", drawing + "/viewports_AC1015.dwg", "objects", "entities")
    # The sheet whose main viewport is drawn second by its draw order table.
    run("viewports", drawing + "/viewports-drawn.dxf", "drawn")
    run("dxf2dwg", "AC1015", drawing + "/viewports-drawn.dxf", drawing + "/viewports-drawn_AC1015.dwg", "objects", "entities")
    remove(drawing + "/viewports-drawn.dxf")
    for v in ("AC1012", "AC1014", "AC1015"):
        run("dxf2dwg", v, drawing + "/tables.dxf", "%s/tables_%s.dwg" % (drawing, v), "objects")
        for kind in ("entities", "lists"):
            run("dxf2dwg", v, "%s/%s.dxf" % (drawing, kind), "%s/%s_%s.dwg" % (drawing, kind, v), "objects", "entities")
    for kind in ("tables", "entities", "lists"):
        run("dxf2dwg", "AC1018", "%s/%s.dxf" % (drawing, kind), "%s/%s_AC1018.dwg" % (drawing, kind), "objects", "entities")
        if os.path.exists("%s/%s_AC1018.dwg" % (drawing, kind)):
            shutil.copy("%s/%s_AC1018.dwg" % (drawing, kind), container)
    run("dxf2dwg", "AC1018", drawing + "/tables.dxf", container + "/tables_pages_AC1018.dwg", "objects", "pages=4096",
        "security")
    for name, option in (("solids", ()), ("sab", ("binary",))):
        run("solids", "%s/%s.dxf" % (drawing, name), *option)
        run("dxf2dwg", "AC1018", "%s/%s.dxf" % (drawing, name), "%s/%s_AC1018.dwg" % (drawing, name), "objects", "entities")
        remove("%s/%s.dxf" % (drawing, name))
    run("table", drawing + "/table.dxf")
    run("dxf2dwg", "AC1018", drawing + "/table.dxf", drawing + "/table_AC1018.dwg", "objects", "entities", "table")
    remove(drawing + "/table.dxf")
    remove(*("%s/%s.dxf" % (drawing, kind) for kind in ("tables", "entities", "lists", "viewports")))
    run("pages", pages_dir, "seeds")
    remove(*(os.path.join(pages_dir, n) for n in os.listdir(pages_dir) if n.endswith((".src", ".z"))))
    for option in ("plain", "security"):
        run("r2004", drawing + "/entities_AC1015.dwg", "%s/entities_%s.dwg" % (container, option), option)


def main(argv):
    if argv[1] == "fuzz-seeds":
        # fuzz-seeds R12-DIR DRAWING-DIR PAGE-DIR CONTAINER-DIR
        fuzz_seeds(*argv[2:6])
    elif argv[1] == "dxf2dwg" and argv[2] not in CODES:
        write_r2000(ezdxf.readfile(argv[3]), argv[2], argv[4], 13 if "maintenance=13" in argv[5:] else 0,
                    "objects" in argv[5:], argv[5:])
    elif argv[1] == "dxf2dwg":
        doc = ezdxf.readfile(argv[3])
        w = Writer(doc, argv[2], few_vars="few-vars" in argv[5:], jump="jump" in argv[5:])
        w.frozen = [a[7:] for a in argv[5:] if a.startswith("frozen=")]
        w.write(argv[4])
    elif argv[1] == "sample":
        sample(argv[2], argv[3] if len(argv) > 3 else "AC1009")
    elif argv[1] == "tables":
        tables(argv[2])
    elif argv[1] == "bigtables":
        bigtables(argv[2])
    elif argv[1] == "entities":
        entities(argv[2])
    elif argv[1] == "colours":
        colours(argv[2])
    elif argv[1] == "object-seeds":
        # object-seeds DIR: R2004's objects of the list, colour, table and ACIS drawings, one
        # seed each.
        os.makedirs(argv[2], exist_ok=True)
        for kind, option in (("lists", ""), ("colours", ""), ("table", ""), ("solids", ""), ("solids", "binary")):
            dxf = os.path.join(argv[2], "%s%s.dxf" % (kind, option))
            dwg = dxf[:-4] + ".dwg"
            main(["dwgmake.py", kind, dxf] + ([option] if option else []))
            main(["dwgmake.py", "dxf2dwg", "AC1018", dxf, dwg, "objects", "entities", "seeds=" + argv[2]] +
                 (["table"] if kind == "table" else []))
            for path in (dxf, dwg):
                os.remove(path)
    elif argv[1] == "table":
        table(argv[2])
    elif argv[1] == "solids":
        solids(argv[2], "binary" in argv[3:])
    elif argv[1] == "lists":
        lists(argv[2])
    elif argv[1] == "viewports":
        viewports(argv[2], "second" in argv[3:], "drawn" in argv[3:])
    elif argv[1] == "r2004":
        # r2004 R2000-DWG DWG [security]
        r2004_from_r2000(argv[2], argv[3], 1 if "security" in argv[4:] else 0,
                         next((a[8:] for a in argv[4:] if a.startswith("hostile=")), ""))
    elif argv[1] == "pages":
        pages(argv[2], "seeds" in argv[3:])
    elif argv[1] == "inner":
        inner(argv[2])
    elif argv[1] == "paper":
        paper(argv[2])
    elif argv[1] == "bench2000":
        bench(argv[2], int(argv[3]), True)
    elif argv[1] == "bench":
        bench(argv[2], int(argv[3]))
    else:
        raise SystemExit("usage: dwgmake.py dxf2dwg VERSION DXF DWG | sample DXF | bench DXF N")


if __name__ == "__main__":
    main(sys.argv)
