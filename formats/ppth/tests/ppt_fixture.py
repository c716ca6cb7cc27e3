#!/usr/bin/python3
"""Test decks for the presentation reader, and an independent walk of their streams.

  deck SLIDES OUT.fodp        a flat ODP of SLIDES slides (titles, bulleted levels, fonts, sizes,
                              colours, rectangles, arrowed lines, groups, a PNG, a JPEG, a
                              background, headers and footers)
  convert OUTDIR IN.fodp...   LibreOffice's .ppt and .pdf of each (a private profile)
  walk IN.ppt                 the current user, edits, persist table, master list and slide
                              offsets, by python3-olefile, as JSON
  append IN.ppt OUT.ppt N     IN saved incrementally once more: the document and slide N written
                              again (the slide's first text upper-cased) behind a second user edit
  images IN.pdf               each page's image placements (left, top, right, bottom in points
                              from the top left), from the content streams qpdf uncompresses
  streams IN.ppt OUT          the three streams, cut by "\\nSTREAM\\n" (the fuzz target's input)
  seeds DIR                   fuzz seeds from small decks
"""
import base64
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import olefile

SEP = b"\nSTREAM\nX"


def png_bytes(w, h, rgb):
    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def jpeg_bytes():
    from PIL import Image
    img = Image.new("RGB", (48, 32), (30, 90, 200))
    for x in range(48):
        img.putpixel((x, x % 32), (250, 250, 0))
    out = io.BytesIO()
    img.save(out, "JPEG", quality=80)
    return out.getvalue()


def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:font-face-decls>
 <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'"/>
 <style:font-face style:name="Liberation Serif" svg:font-family="'Liberation Serif'"/>
 <style:font-face style:name="DejaVu Sans Mono" svg:font-family="'DejaVu Sans Mono'"/>
</office:font-face-decls>
<office:styles>
 <draw:marker draw:name="Arrow" svg:viewBox="0 0 20 30" svg:d="M10 0l-10 30h20z"/>
 <style:style style:name="standard" style:family="graphic">
  <style:graphic-properties draw:fill="none" draw:stroke="solid"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:style style:name="pr1" style:family="presentation"><style:graphic-properties draw:fill="none"/></style:style>
 <style:page-layout style:name="PM1">
  <style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm"
   fo:margin-right="0cm" fo:page-width="25.4cm" fo:page-height="19.05cm" style:print-orientation="landscape"/>
 </style:page-layout>
 <style:style style:name="dpbg" style:family="drawing-page">
  <style:drawing-page-properties draw:fill="solid" draw:fill-color="#fff2cc" presentation:background-visible="true"
   presentation:display-footer="true" presentation:display-page-number="true" presentation:display-date-time="true"/>
 </style:style>
 <style:style style:name="dp" style:family="drawing-page">
  <style:drawing-page-properties presentation:display-footer="true" presentation:display-page-number="true"
   presentation:display-date-time="true"/>
 </style:style>
 <style:style style:name="rect" style:family="graphic" style:parent-style-name="standard">
  <style:graphic-properties draw:fill="solid" draw:fill-color="#3366cc" draw:stroke="solid" svg:stroke-color="#aa0000"
   svg:stroke-width="0.1cm"/>
 </style:style>
 <style:style style:name="arrow" style:family="graphic" style:parent-style-name="standard">
  <style:graphic-properties draw:stroke="solid" svg:stroke-color="#008000" svg:stroke-width="0.05cm"
   draw:marker-end="Arrow" draw:marker-end-width="0.4cm"/>
 </style:style>
 <style:style style:name="box" style:family="graphic" style:parent-style-name="standard">
  <style:graphic-properties draw:fill="none" draw:stroke="none" draw:auto-grow-height="false"/>
 </style:style>
 <style:style style:name="T1" style:family="text"><style:text-properties fo:color="#cc0000" fo:font-size="28pt"
  style:font-name="Liberation Serif" fo:font-weight="bold"/></style:style>
 <style:style style:name="T2" style:family="text"><style:text-properties fo:color="#0000cc" fo:font-size="16pt"
  style:font-name="DejaVu Sans Mono" fo:font-style="italic"/></style:style>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Default" style:page-layout-name="PM1" draw:style-name="dp">
  <draw:frame presentation:class="title" presentation:placeholder="true" svg:x="1.5cm" svg:y="0.8cm"
   svg:width="22cm" svg:height="3cm"/>
  <draw:frame presentation:class="outline" presentation:placeholder="true" svg:x="1.5cm" svg:y="4.5cm"
   svg:width="22cm" svg:height="12cm"/>
 </style:master-page>
</office:master-styles>
<office:body><office:presentation>
 <presentation:footer-decl presentation:name="ftr1">Quarterly review</presentation:footer-decl>
"""


def slide_xml(i, count, png, jpg):
    """Slide i of count; what each slide holds varies with i so that every kind appears."""
    words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"]
    w = lambda k: words[(i + k) % len(words)]
    style = "dpbg" if i == 2 else "dp"
    x = []
    x.append('<draw:page draw:name="page%d" draw:style-name="%s" draw:master-page-name="Default" '
             'presentation:use-footer-name="ftr1">' % (i, style))
    x.append('<draw:frame draw:layer="layout" presentation:style-name="pr1" presentation:class="title" svg:x="1.5cm" svg:y="0.8cm" svg:width="22cm" svg:height="3cm">'
             '<draw:text-box><text:p>Slide %d %s title</text:p></draw:text-box></draw:frame>' % (i, w(0).capitalize()))
    if i % 4 != 0:
        x.append('<draw:frame draw:layer="layout" presentation:style-name="pr1" presentation:class="outline" svg:x="1.5cm" svg:y="4.5cm" svg:width="12cm" '
                 'svg:height="9cm"><draw:text-box><text:list>'
                 '<text:list-item><text:p>First %s point</text:p>'
                 '<text:list><text:list-item><text:p>Second level %s</text:p>'
                 '<text:list><text:list-item><text:p>Third level %s</text:p></text:list-item></text:list>'
                 '</text:list-item></text:list></text:list-item>'
                 '<text:list-item><text:p>Back to %s</text:p></text:list-item>'
                 '</text:list></draw:text-box></draw:frame>' % (w(1), w(2), w(3), w(4)))
    if i % 3 == 1:
        x.append('<draw:rect draw:style-name="rect" svg:x="15cm" svg:y="5cm" svg:width="5cm" svg:height="3cm">'
                 '<text:p>Box %s</text:p></draw:rect>' % w(5))
        x.append('<draw:line draw:style-name="arrow" svg:x1="15cm" svg:y1="10cm" svg:x2="22cm" svg:y2="12cm"/>')
    if i % 3 == 2:
        x.append('<draw:g>'
                 '<draw:rect draw:style-name="rect" svg:x="15cm" svg:y="9cm" svg:width="3cm" svg:height="2cm"/>'
                 '<draw:custom-shape draw:style-name="box" svg:x="18.5cm" svg:y="9cm" svg:width="6.5cm" svg:height="2cm">'
                 '<text:p>Grouped %s</text:p><draw:enhanced-geometry draw:type="rectangle"/></draw:custom-shape>'
                 '</draw:g>' % w(6))
        x.append('<draw:frame draw:style-name="box" svg:x="2cm" svg:y="14.5cm" svg:width="20cm" svg:height="2cm">'
                 '<draw:text-box><text:p>Plain <text:span text:style-name="T1">red serif</text:span> and '
                 '<text:span text:style-name="T2">blue mono</text:span> words</text:p></draw:text-box></draw:frame>')
    if i == 1 or i % 5 == 3:
        x.append('<draw:frame svg:x="15cm" svg:y="13cm" svg:width="4cm" svg:height="3cm"><draw:image>'
                 '<office:binary-data>%s</office:binary-data></draw:image></draw:frame>'
                 % base64.b64encode(png).decode())
        x.append('<draw:frame svg:x="20cm" svg:y="13cm" svg:width="4.8cm" svg:height="3.2cm"><draw:image>'
                 '<office:binary-data>%s</office:binary-data></draw:image></draw:frame>'
                 % base64.b64encode(jpg).decode())
    x.append('</draw:page>')
    return "".join(x)


def deck(slides, out):
    png, jpg = png_bytes(40, 30, (200, 40, 40)), jpeg_bytes()
    body = "".join(slide_xml(i, slides, png, jpg) for i in range(1, slides + 1))
    with open(out, "w", encoding="utf-8") as f:
        f.write(HEAD + body + "</office:presentation></office:body></office:document>\n")


def convert(outdir, inputs, kinds=("ppt", "pdf")):
    profile = tempfile.mkdtemp(prefix="ppth-lo-")
    try:
        for kind in kinds:
            subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", kind,
                            "--outdir", outdir] + list(inputs), check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=600)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def records(data, start, end):
    at = start
    while at + 8 <= end:
        vi, typ, length = struct.unpack_from("<HHI", data, at)
        if at + 8 + length > end:
            return
        yield at, vi, typ, length
        at += 8 + length


def walk(path):
    ole = olefile.OleFileIO(path)
    cu = ole.openstream("Current User").read()
    size, token, edit_offset, name_len = struct.unpack_from("<IIIH", cu, 8)
    doc = ole.openstream("PowerPoint Document").read()
    edits, table = [], {}
    at, seen = edit_offset, set()
    while at and at not in seen:
        seen.add(at)
        vi, typ, length = struct.unpack_from("<HHI", doc, at)
        if typ != 0x0FF5:
            break
        last, ver, mi, ma, prev, pdir, docid, seed, view, _ = struct.unpack_from("<IHBBIIIIHH", doc, at + 8)
        edits.append({"offset": at, "previous": prev, "directory": pdir, "document": docid, "seed": seed})
        _, _, dlen = struct.unpack_from("<HHI", doc, pdir)
        p, end = pdir + 8, pdir + 8 + dlen
        while p + 4 <= end:
            word = struct.unpack_from("<I", doc, p)[0]
            p += 4
            start, count = word & 0xFFFFF, word >> 20
            for k in range(count):
                table.setdefault(start + k, struct.unpack_from("<I", doc, p + 4 * k)[0])
            p += 4 * count
        at = prev
    seed = edits[0]["seed"]
    persist = [table.get(i, 0) for i in range(seed + 1)]
    docat = persist[edits[0]["document"]]
    _, _, dlen = struct.unpack_from("<HHI", doc, docat)
    lists = [(a, l) for a, vi, t, l in records(doc, docat + 8, docat + 8 + dlen) if t == 0x0FF0]

    def entries(a, l):
        return [list(struct.unpack_from("<IIIII", doc, b + 8)) for b, vi, t, ll in records(doc, a + 8, a + 8 + l)
                if t == 0x03F3]

    masters = entries(*lists[0]) if lists else []
    slides = entries(*lists[1]) if len(lists) > 1 else []
    return {"valid": size == 20 and token == 0xE391C05F and name_len <= 255, "edits": edits, "persist": persist,
            "masters": masters, "slides": [{"entry": s, "offset": persist[s[0]] if s[0] < len(persist) else 0}
                                          for s in slides]}


def write_streams(src, out, streams):
    """A copy of src with the named streams replaced: olefile reads every stream into a folder,
    gsf packs the folder."""
    folder = tempfile.mkdtemp(prefix="ppth-pack-")
    try:
        ole = olefile.OleFileIO(src)
        for entry in ole.listdir(streams=True, storages=False):
            name = "/".join(entry)
            data = streams.get(name)
            if data is None:
                data = ole.openstream(entry).read()
            target = os.path.join(folder, *entry)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
        ole.close()
        names = sorted(os.listdir(folder))
        subprocess.run(["gsf", "createole", os.path.abspath(out)] + names, cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def append(src, out, n):
    w = walk(src)
    ole = olefile.OleFileIO(src)
    doc = bytearray(ole.openstream("PowerPoint Document").read())
    cu = bytearray(ole.openstream("Current User").read())
    ole.close()
    slide = w["slides"][n - 1]
    pid, at = slide["entry"][0], slide["offset"]
    _, _, length = struct.unpack_from("<HHI", doc, at)
    container = bytearray(doc[at:at + 8 + length])
    # The first 8-bit or UTF-16 text of the container, upper-cased in place.
    p, changed = 0, False
    while p + 8 <= len(container) and not changed:
        vi, typ, ln = struct.unpack_from("<HHI", container, p)
        if vi & 0xF == 0xF:
            p += 8
            continue
        if typ in (0x0FA8, 0x0FA0):
            body = container[p + 8:p + 8 + ln]
            text = body.decode("latin-1") if typ == 0x0FA8 else body.decode("utf-16-le")
            up = text.upper()
            container[p + 8:p + 8 + ln] = up.encode("latin-1") if typ == 0x0FA8 else up.encode("utf-16-le")
            changed = True
        p += 8 + ln
    # The document is written anew as well, as a saving program does: its directory entry
    # comes first.
    docat = w["persist"][w["edits"][0]["document"]]
    _, _, doclen = struct.unpack_from("<HHI", doc, docat)
    new_doc = len(doc)
    doc += doc[docat:docat + 8 + doclen]
    new_slide = len(doc)
    doc += container
    pdir = len(doc)
    body = struct.pack("<IIII", w["edits"][0]["document"] | (1 << 20), new_doc, pid | (1 << 20), new_slide)
    doc += struct.pack("<HHI", 0, 0x1772, len(body)) + body
    prev = struct.unpack_from("<I", cu, 16)[0]
    last = w["edits"][0]
    edit_at = len(doc)
    doc += struct.pack("<HHI", 0, 0x0FF5, 28) + struct.pack("<IHBBIIIIHH", 256, 0x0101, 0, 3, prev, pdir,
                                                                last["document"], last["seed"], 1, 0)
    struct.pack_into("<I", cu, 16, edit_at)
    write_streams(src, out, {"PowerPoint Document": bytes(doc), "Current User": bytes(cu)})


def images(pdf):
    """Image XObjects drawn by each page's content: the unit square through the current matrix."""
    work = tempfile.mkdtemp(prefix="ppth-qdf-")
    try:
        flat = os.path.join(work, "q.pdf")
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable", pdf, flat], check=True)
        data = open(flat, "rb").read().decode("latin-1")
        height = float(subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout.split(
            "Page size:")[1].split("x")[1].split()[0])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    out = {}
    parts = data.split("%% Contents for page ")
    for part in parts[1:]:
        page = int(part.split("\n", 1)[0])
        body = part.split("stream\n", 1)[1].split("endstream", 1)[0]
        ctm, stack, nums, placed, prev = [1, 0, 0, 1, 0, 0], [], [], [], ""
        for tok in body.split():
            try:
                nums.append(float(tok))
                continue
            except ValueError:
                pass
            if tok == "q":
                stack.append(ctm)
            elif tok == "Q" and stack:
                ctm = stack.pop()
            elif tok == "cm" and len(nums) >= 6:
                a, b, c, d, e, f = nums[-6:]
                A, B, C, D, E, F = ctm
                ctm = [a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F]
            elif tok == "Do" and prev.startswith("/Im"):
                xs = [ctm[4], ctm[4] + ctm[0], ctm[4] + ctm[2], ctm[4] + ctm[0] + ctm[2]]
                ys = [ctm[5], ctm[5] + ctm[1], ctm[5] + ctm[3], ctm[5] + ctm[1] + ctm[3]]
                placed.append([min(xs), height - max(ys), max(xs), height - min(ys)])
            nums = []
            prev = tok
        out[page] = placed
    return out


def streams(src, out):
    ole = olefile.OleFileIO(src)
    parts = []
    for name in ("PowerPoint Document", "Current User", "Pictures"):
        parts.append(ole.openstream(name).read() if ole.exists(name) else b"")
    ole.close()
    with open(out, "wb") as f:
        f.write(SEP.join(parts))


def seeds(outdir):
    work = tempfile.mkdtemp(prefix="ppth-seeds-")
    try:
        names = []
        for n in (1, 3):
            src = os.path.join(work, "deck%d.fodp" % n)
            deck(n, src)
            names.append(src)
        # The seeds are the decks' streams alone: no PDF to compare against.
        convert(work, names, ("ppt",))
        for n in (1, 3):
            streams(os.path.join(work, "deck%d.ppt" % n), os.path.join(outdir, "deck%d" % n))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    cmd = argv[1]
    if cmd == "deck":
        deck(int(argv[2]), argv[3])
    elif cmd == "convert":
        convert(argv[2], argv[3:])
    elif cmd == "walk":
        print(json.dumps(walk(argv[2])))
    elif cmd == "append":
        append(argv[2], argv[3], int(argv[4]))
    elif cmd == "images":
        print(json.dumps(images(argv[2])))
    elif cmd == "streams":
        streams(argv[2], argv[3])
    elif cmd == "seeds":
        seeds(argv[2])
    else:
        raise SystemExit("unknown command " + cmd)


if __name__ == "__main__":
    main(sys.argv)
