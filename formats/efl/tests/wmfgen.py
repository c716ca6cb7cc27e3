#!/usr/bin/python3
"""Metafile record streams written from the published WMF and EMF layouts, for the reader's
tests: wmfgen.py CASE OUTPUT writes the named case."""
import struct
import sys


def wmf_record(function, *words, raw=b""):
    """A 16-bit record: the parameters as signed 16-bit words (stored in the order given),
    then raw bytes."""
    body = b"".join(struct.pack("<h", w) if w < 0x8000 else struct.pack("<H", w) for w in words) + raw
    if len(body) % 2:
        body += b"\0"
    return struct.pack("<IH", 3 + len(body) // 2, function) + body


def wmf(records, placeable=None):
    records = list(records) + [wmf_record(0x0000)]
    body = b"".join(records)
    largest = max(struct.unpack_from("<I", r)[0] for r in records)
    header = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, 41, largest, 0)
    out = header + body
    if placeable:
        left, top, right, bottom, units = placeable
        out = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, left, top, right, bottom, units, 0) + b"\0\0" + out
    return out


def pen16(style, width, colour):
    return wmf_record(0x02FA, style, width, 0, raw=struct.pack("<I", colour))


def brush16(style, colour, hatch=0):
    return wmf_record(0x02FC, style, raw=struct.pack("<IH", colour, hatch))


def font16(height, face=b"Arial", charset=0, weight=400):
    raw = struct.pack("<hhhhhBBBBBBBB", height, 0, 0, 0, weight, 0, 0, 0, charset, 0, 0, 0, 0) + face + b"\0"
    return wmf_record(0x02FB, raw=raw)


def emf_record(kind, body=b""):
    if len(body) % 4:
        body += b"\0" * (4 - len(body) % 4)
    return struct.pack("<II", kind, 8 + len(body)) + body


def emf(records, device=(1000, 1000), mm=(254, 254), frame=(0, 0, 1000, 1000), bounds=(0, 0, 100, 100)):
    body = b"".join(records) + emf_record(14, struct.pack("<III", 0, 16, 20))
    size = 108
    header = struct.pack("<II", 1, size) + struct.pack("<iiii", *bounds) + struct.pack("<iiii", *frame)
    header += struct.pack("<IIIIHHIII", 0x464D4520, 0x10000, size + len(body), len(records) + 2, 16, 0, 0, 0, 0)
    header += struct.pack("<iiii", device[0], device[1], mm[0], mm[1])
    assert len(header) == 88
    header += b"\0" * (size - len(header))
    return header + body


BOUNDS = struct.pack("<iiii", 0, 0, 0, 0)


def emf_pen(handle, style, width, colour):
    return emf_record(38, struct.pack("<IIiiI", handle, style, width, 0, colour))


def emf_brush(handle, style, colour, hatch=0):
    return emf_record(39, struct.pack("<IIII", handle, style, colour, hatch))


def emf_font(handle, height, charset=0, face="Arial"):
    lf = struct.pack("<iiiiiBBBBBBBB", height, 0, 0, 0, 400, 0, 0, 0, charset, 0, 0, 0, 0)
    name = face.encode("utf-16-le").ljust(64, b"\0")
    return emf_record(82, struct.pack("<I", handle) + lf + name + b"\0" * 256)


def emf_select(handle):
    return emf_record(37, struct.pack("<I", handle))


def emf_poly16(kind, points):
    return emf_record(kind, BOUNDS + struct.pack("<I", len(points)) + b"".join(struct.pack("<hh", *p) for p in points))


def emf_text_w(x, y, text):
    units = text.encode("utf-16-le")
    # EMREXTTEXTOUTW: bounds, graphics mode, scales, then the text record from offset 36.
    fixed = BOUNDS + struct.pack("<Iff", 1, 1.0, 1.0)
    rec_fixed = struct.pack("<iiIIIiiiiI", x, y, len(text), 76, 0, 0, 0, 0, 0, 0)
    return emf_record(84, fixed + rec_fixed + units)


def dib24(width, height, pixel):
    rowbytes = (width * 3 + 3) & ~3
    bits = b"".join((pixel * width).ljust(rowbytes, b"\0") for _ in range(height))
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 0, 0, 0, 0) + bits


def stretchdibits(x, y, width, height, rop, dib):
    head = 40
    fixed = BOUNDS + struct.pack("<iiiiii", x, y, 0, 0, width, height)
    fixed += struct.pack("<IIII", 80, head, 80 + head, len(dib) - head)
    fixed += struct.pack("<IIii", 0, rop, width, height)
    assert len(fixed) == 72
    return emf_record(81, fixed + dib)


def wmf_scene():
    """Lines, a polyline, a rectangle, an ellipse and a polygon in pens and brushes of the
    published records, on a placeable 1000 by 750 window."""
    r = [wmf_record(0x020B, 0, 0), wmf_record(0x020C, 750, 1000),
         pen16(0, 10, 0), wmf_record(0x012D, 0), brush16(0, 0x0000FF), wmf_record(0x012D, 1),
         wmf_record(0x041B, 300, 400, 100, 100),
         wmf_record(0x01F0, 1), brush16(0, 0xFF0000), wmf_record(0x012D, 1),
         wmf_record(0x0418, 400, 900, 100, 500),
         wmf_record(0x01F0, 1), brush16(0, 0x00C000), wmf_record(0x012D, 1),
         wmf_record(0x0324, 3, 100, 450, 300, 700, 50, 700),
         wmf_record(0x01F0, 0), pen16(0, 20, 0x800000), wmf_record(0x012D, 0),
         wmf_record(0x0325, 4, 450, 500, 600, 650, 750, 500, 900, 650),
         wmf_record(0x0214, 50, 50), wmf_record(0x0213, 50, 950)]
    return wmf(r, placeable=(0, 0, 1000, 750, 1000))


def emf_scene():
    """The same drawing as an enhanced metafile in device units of 100 dots per inch."""
    def box(kind, l, t, rt, b):
        return emf_record(kind, struct.pack("<iiii", l, t, rt, b))
    r = [emf_pen(1, 0, 10, 0), emf_select(1), emf_brush(2, 0, 0x0000FF), emf_select(2),
         box(43, 100, 100, 400, 300),
         emf_brush(3, 0, 0xFF0000), emf_select(3), emf_record(40, struct.pack("<I", 2)),
         box(42, 500, 100, 900, 400),
         emf_brush(2, 0, 0x00C000), emf_select(2), emf_record(40, struct.pack("<I", 3)),
         emf_poly16(86, [(100, 450), (300, 700), (50, 700)]),
         emf_pen(4, 0, 20, 0x800000), emf_select(4), emf_record(40, struct.pack("<I", 1)),
         emf_poly16(87, [(450, 500), (600, 650), (750, 500), (900, 650)]),
         emf_record(27, struct.pack("<ii", 50, 50)), emf_record(54, struct.pack("<ii", 950, 50))]
    return emf(r, device=(1000, 1000), mm=(254, 254), frame=(0, 0, 25400, 19050), bounds=(0, 0, 999, 749))


def emf_turned():
    """A group turned 30 degrees about its centre by the world transform: a rectangle, an
    ellipse and a triangle, filled, in device units of 100 dots per inch."""
    import math
    a = math.radians(30)
    c, s = math.cos(a), math.sin(a)
    cx, cy = 500, 375
    turn = emf_record(35, struct.pack("<ffffff", c, s, -s, c, cx - cx * c + cy * s, cy - cx * s - cy * c))
    def box(kind, l, t, rt, b):
        return emf_record(kind, struct.pack("<iiii", l, t, rt, b))
    r = [emf_record(67, struct.pack("<I", 2)), turn,
         emf_pen(1, 0, 4, 0), emf_select(1), emf_brush(2, 0, 0x0000FF), emf_select(2),
         box(43, 250, 250, 550, 400),
         box(42, 600, 250, 800, 500),
         emf_poly16(86, [(300, 450), (500, 450), (400, 600)])]
    return emf(r, device=(1000, 1000), mm=(254, 254), frame=(0, 0, 25400, 19050), bounds=(0, 0, 999, 749))


def photo24(width, height):
    """A dark photograph-like ramp: no two neighbours alike."""
    rowbytes = (width * 3 + 3) & ~3
    rows = []
    for j in range(height):
        row = b"".join(bytes([(i * 150) // width, (j * 150) // height, (i * j) % 120]) for i in range(width))
        rows.append(row.ljust(rowbytes, b"\0"))
    bits = b"".join(rows)
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 0, 0, 0, 0) + bits


def png_ramp(width, height):
    """A PNG of a colour ramp, for the drawing LibreOffice converts."""
    import zlib
    raw = b"".join(b"\0" + b"".join(bytes(((i * 255) // width, (j * 255) // height, 128)) for i in range(width))
                   for j in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# Where the drawing's text lies (SVG units): nothing else is drawn there.
TEXT_AREA = (20, 240, 260, 295)


def lo_drawing():
    """An SVG drawing for LibreOffice to save as WMF and EMF (kept inside the page less 3.6 mm
    a side, which the files it writes clip to): two corner marks, a line, a filled polygon,
    an ellipse, an arc, a circle under a clip, an embedded PNG and a line of text."""
    import base64
    picture = base64.b64encode(png_ramp(40, 30)).decode()
    return f"""<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
 width="400" height="300" viewBox="0 0 400 300">
<defs><clipPath id="c"><rect x="270" y="120" width="60" height="60"/></clipPath></defs>
<rect x="20" y="20" width="10" height="10" fill="black"/>
<rect x="370" y="270" width="10" height="10" fill="black"/>
<line x1="50" y1="40" x2="180" y2="70" stroke="black" stroke-width="4"/>
<polygon points="50,100 120,90 90,170" fill="red" stroke="blue" stroke-width="3"/>
<ellipse cx="290" cy="60" rx="60" ry="25" fill="none" stroke="green" stroke-width="4"/>
<path d="M 150 200 A 50 40 0 0 1 250 200" fill="none" stroke="black" stroke-width="4"/>
<circle cx="300" cy="150" r="50" fill="navy" clip-path="url(#c)"/>
<image x="150" y="100" width="60" height="45" xlink:href="data:image/png;base64,{picture}"/>
<text x="50" y="250" font-family="DejaVu Sans" font-size="32" fill="black">Metafile</text>
</svg>
""".encode()


def cases():
    c = {}
    c["emf_photo"] = emf([stretchdibits(100, 100, 200, 150, 0x00CC0020, photo24(32, 24)),
                          emf_pen(1, 0, 4, 0), emf_select(1), emf_record(43, struct.pack("<iiii", 400, 100, 600, 250))],
                         frame=(0, 0, 17780, 7620), bounds=(0, 0, 699, 299))
    # A photograph-like and a solid bitmap beside a frame, for emf2svg's picture of them.
    c["emf_bitmaps"] = emf([stretchdibits(100, 100, 200, 150, 0x00CC0020, photo24(32, 24)),
                            stretchdibits(400, 150, 20, 20, 0x00CC0020, dib24(16, 16, bytes([0, 0, 128]))),
                            emf_pen(1, 0, 4, 0), emf_select(1), emf_select(0x80000005),
                            emf_record(43, struct.pack("<iiii", 50, 50, 650, 350))],
                           frame=(0, 0, 17780, 10160), bounds=(0, 0, 699, 399))
    # A line of large text on a 100 dots per inch enhanced metafile, for a document window.
    c["emf_big_text"] = emf([emf_font(1, -150, face="DejaVu Sans"), emf_select(1), emf_text_w(100, 300, "HHHH")],
                            frame=(0, 0, 25400, 25400), bounds=(0, 0, 999, 999))
    c["scene"] = wmf_scene()
    c["emf_scene"] = emf_scene()
    c["emf_turned"] = emf_turned()
    c["lo_drawing"] = lo_drawing()
    c["placeable_reversed"] = wmf([], placeable=(100, 0, 0, 100, 600))
    c["header_only"] = wmf([])
    c["colours"] = wmf([pen16(0, 1, 0x0000FF), wmf_record(0x012D, 0), wmf_record(0x0213, 10, 10), wmf_record(0x01F0, 0),
                        pen16(0, 1, 0), wmf_record(0x012D, 0), wmf_record(0x0213, 20, 20), wmf_record(0x01F0, 0),
                        brush16(0, 0xFFFFFF), wmf_record(0x012D, 0), wmf_record(0x041B, 30, 30, 0, 0)])
    # One logical unit to one work unit: the window 100 by 100 under the 100 by 100 viewport.
    c["font_height"] = wmf([wmf_record(0x020C, 100, 100), font16(-120), wmf_record(0x012D, 0),
                            wmf_record(0x0521, 1, raw=b"A\0" + struct.pack("<hh", 0, 0))])
    c["forty_one"] = wmf([pen16(0, 1, 0x0000FF) for _ in range(41)] + [wmf_record(0x012D, 40), wmf_record(0x0213, 5, 5)])
    c["aspect"] = wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, 500, 1000), wmf_record(0x0213, 500, 1000)],
                      placeable=(0, 0, 1000, 500, 1000))
    c["text_mode"] = wmf([wmf_record(0x0103, 1), wmf_record(0x020B, 20, 10), wmf_record(0x0214, 20, 10),
                          wmf_record(0x0213, 120, 110)])
    c["savedc"] = wmf([wmf_record(0x020C, 100, 100), wmf_record(0x001E), wmf_record(0x0416, 50, 50, 10, 10),
                       wmf_record(0x0213, 20, 20), wmf_record(0x0127, 0xFFFF), wmf_record(0x0213, 30, 30)])
    # LibreOffice's form: a clip rectangle, then each shape inside its own SAVEDC and RESTOREDC;
    # a light square, then a red triangle over it.
    save, restore = wmf_record(0x001E), wmf_record(0x0127, 0xFFFF)
    c["restored_order"] = wmf([wmf_record(0x020B, 0, 0), wmf_record(0x020C, 800, 1000), pen16(5, 0, 0),
                               wmf_record(0x012D, 0), wmf_record(0x0416, 800, 1000, 0, 0),
                               save, brush16(0, 0xF0C070), wmf_record(0x012D, 1),
                               wmf_record(0x0324, 4, 100, 100, 700, 100, 700, 700, 100, 700), restore,
                               save, brush16(0, 0x0000FF), wmf_record(0x012D, 2),
                               wmf_record(0x0324, 3, 300, 300, 600, 300, 450, 600), restore],
                              placeable=(0, 0, 1000, 800, 1000))
    c["exttextout"] = wmf([wmf_record(0x0A32, 10, 20, 3, 0, raw=b"abc"),
                           wmf_record(0x0A32, 10, 20, 3, 4, 0, 0, 50, 50, raw=b"def")])
    # TEXTOUT of 5 characters (one padding byte), then a line that must still be read.
    c["textout"] = wmf([wmf_record(0x0521, 5, raw=b"Hello\0" + struct.pack("<hh", 40, 30)), wmf_record(0x0213, 7, 9)])
    pixel = bytes([0, 0, 255])
    # DIBSTRETCHBLT to a destination of negative width: the picture mirrored.
    c["dib_mirrored"] = wmf([wmf_record(0x0B41, 0x0020, 0x00CC, 16, 16, 0, 0, 16, -40, 30, 100,
                                        raw=dib24(16, 16, bytes([0, 255, 0])))])
    c["dibbitblt"] = wmf([wmf_record(0x0940, 0x0020, 0x00CC, 10, 10, 16, 16, 200, 100, raw=dib24(16, 16, pixel))])
    c["scalewindowext"] = wmf([wmf_record(0x020C, 100, 100), wmf_record(0x0410, 1, 1, 1, 2), wmf_record(0x0213, 100, 100)])
    c["patblt"] = wmf([pen16(0, 0, 0x00FF00), wmf_record(0x012D, 0), brush16(0, 0x0000FF), wmf_record(0x012D, 1),
                       wmf_record(0x061D, 0x0021, 0x00F0, 10, 10, 0, 0)])
    # Short and overlong records: each read by its declared size.
    c["wmf_hostile"] = wmf([wmf_record(0x0418, 5, 5), wmf_record(0x0325, 30000, 1, 1),
                            wmf_record(0x0A32, 0, 0, 30000, 0, raw=b"xy"), wmf_record(0x0538, 3, 30000, 30000, 1, 1),
                            wmf_record(0x0940, 0, 0, 0), wmf_record(0x0213, 3, 4)])

    c["emf_windowext"] = emf([emf_record(9, struct.pack("<ii", 2000, 1000)), emf_record(54, struct.pack("<ii", 2000, 1000))])
    c["emf_world"] = emf([emf_record(35, struct.pack("<6f", 2, 0.5, 0, 1, 10, 0)), emf_record(54, struct.pack("<ii", 5, 5)),
                          emf_record(36, struct.pack("<6fI", 1, 0, 0, 1, 0, 0, 1)), emf_record(54, struct.pack("<ii", 6, 6))])
    c["emf_stock"] = emf([emf_select(0x80000004), emf_select(0x80000008), emf_poly16(86, [(0, 0), (10, 0), (10, 10)]),
                          emf_poly16(87, [(0, 0), (5, 5), (0, 9)])])
    c["emf_text_932"] = emf([emf_font(1, -20, charset=128), emf_select(1), emf_text_w(10, 20, "\u65e5\u672c")])
    c["emf_bitblt"] = emf([emf_brush(1, 0, 0x0000FF), emf_select(1),
                           emf_record(76, BOUNDS + struct.pack("<iiiiI", 1, 2, 30, 40, 0x00F00021) + b"\0" * 64),
                           emf_record(76, BOUNDS + struct.pack("<iiiiI", 1, 2, 30, 40, 0x00AA0029) + b"\0" * 64)])
    c["emf_bezierto"] = emf([emf_record(27, struct.pack("<ii", -5, -6)), emf_poly16(88, [(1, 1), (2, 2), (-3, -4)])])
    c["emf_solid"] = emf([stretchdibits(0, 0, 16, 16, 0x00CC0020, dib24(16, 16, bytes([0, 0, 255])))])
    c["emf_savedc"] = emf([emf_record(33), emf_record(30, struct.pack("<iiii", 0, 0, 50, 50)),
                           emf_record(54, struct.pack("<ii", 10, 10)), emf_record(34, struct.pack("<i", -1)),
                           emf_record(54, struct.pack("<ii", 20, 20))])
    c["emf_zero_mm"] = emf([], mm=(0, 0))
    c["emf_hostile"] = emf([emf_record(42, b"\1\0"), emf_record(86, BOUNDS + struct.pack("<I", 0x7FFFFFFF) + b"\0" * 8),
                            emf_record(84, BOUNDS + b"\0" * 20 + struct.pack("<II", 1000, 0x7FFFFFF0)),
                            emf_record(81, b"\0" * 40 + struct.pack("<IIII", 0x7FFFFFF0, 40, 8, 8)),
                            emf_record(38, struct.pack("<I", 12) + b"\0" * 8), emf_record(38, struct.pack("<I", 9999)),
                            emf_pen(3, 0, 1000, 0x00FF00), emf_select(3),
                            emf_record(54, struct.pack("<ii", 3, 4))])
    return c


if __name__ == "__main__":
    all_cases = cases()
    if sys.argv[1] == "--all":
        import os
        for name, data in all_cases.items():
            if name.startswith("lo_"):
                continue   # not a metafile
            with open(os.path.join(sys.argv[2], name + (".emf" if name.startswith("emf") else ".wmf")), "wb") as f:
                f.write(data)
    else:
        with open(sys.argv[2], "wb") as f:
            f.write(all_cases[sys.argv[1]])
