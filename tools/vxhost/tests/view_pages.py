# Pages of every vector kind, made by Debian's tools, in a document window of many sizes,
# beside a peer's picture of the same page.
#   view_pages.py make DIR [KIND...]    -> "kind file peer" per line: the files of the kinds
#                                          (g4 cairo groff eps rtf wmf emf dxf; all without
#                                          one) and the peers' pictures of their pages (PNG)
#   view_pages.py compare OURS PEER...  -> "overlap colours" per pair: the dilated overlap of
#                                          the two pictures' ink at a quarter of OURS's
#                                          document area, and how many colours that area has
# The document area is what the view's grey background encloses (the whole picture without
# it). Ink is what has a dark channel; both inks are cropped to their own box and scaled,
# keeping their shape, into a square a quarter of the area's longer side; each ink within the
# other's ink dilated by one pixel counts, over all ink (two renderers' strokes never share
# their pixels, and their fonts never share their glyphs).
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageFilter
from scipy import ndimage

ENGINE = os.environ.get("VX_ENGINE_DIR", "")
# The document window's background beyond the page.
BACKGROUND = (192, 192, 192)


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180, **kw)


def office(src, to, out, profile):
    # A profile of its own: the tests never touch the user's.
    run(["soffice", "--headless", "-env:UserInstallation=file://" + profile, "--convert-to", to, "--outdir", out, src])
    return os.path.join(out, os.path.splitext(os.path.basename(src))[0] + "." + to.split(":")[0])


def pdf_picture(pdf, png_base):
    run(["pdftoppm", "-r", "100", "-singlefile", "-png", pdf, png_base])
    return png_base + ".png"


def psi_picture(path, png):
    pgm = png[:-4] + ".pgm"
    run([os.path.join(ENGINE, "psi-render"), path, "1", "-r", "100", pgm])
    Image.open(pgm).save(png)
    return png


def make_g4(d):
    tif, pdf = os.path.join(d, "g4.tif"), os.path.join(d, "g4.pdf")
    run(["convert", "-size", "1700x2200", "xc:white", "-fill", "black",
         "-draw", "rectangle 200,200 1500,300", "-draw", "rectangle 200,1800 700,2000",
         "-stroke", "black", "-strokewidth", "12", "-fill", "none", "-draw", "circle 850,1100 850,1500",
         "-draw", "line 200,600 1500,1500", "-monochrome", "-units", "PixelsPerInch", "-density", "200",
         "-compress", "Group4", tif])
    run(["tiff2pdf", "-o", pdf, tif])
    return pdf


def make_cairo(d):
    import cairo
    pdf = os.path.join(d, "cairo.pdf")
    s = cairo.PDFSurface(pdf, 612, 792)
    c = cairo.Context(s)
    c.set_source_rgb(0, 0, 0)
    c.select_font_face("DejaVu Sans")
    c.set_font_size(28)
    c.move_to(72, 100)
    c.show_text("A page drawn by cairo")
    c.set_line_width(4)
    c.move_to(72, 150)
    c.line_to(540, 150)
    c.move_to(72, 200)
    c.line_to(540, 700)
    c.stroke()
    c.rectangle(320, 250, 200, 150)
    c.fill()
    c.arc(180, 500, 90, 0, 6.283185307)
    c.fill()
    c.show_page()
    s.finish()
    return pdf


GROFF = r""".ll 6i
.ps 24
.vs 28
\fBA page set by groff\fP
.sp
.ps 14
.vs 17
The quick brown fox jumps over the lazy dog, and the page goes on with a few
lines of plain text that fill the measure and wrap once or twice.
.sp
\D'l 3i 0'\D'l 0 1i'\D'l -3i 0'\D'l 0 -1i'
.sp 2
\D'P 1.5i 0 0 1i -1.5i 0'
.sp 2
\D'c 1i'
"""


def make_groff(d):
    roff, ps, eps = os.path.join(d, "page.roff"), os.path.join(d, "groff.ps"), os.path.join(d, "groff.eps")
    with open(roff, "w") as f:
        f.write(GROFF)
    with open(ps, "wb") as f:
        subprocess.run(["groff", "-Tps", roff], check=True, stdout=f, stderr=subprocess.DEVNULL, timeout=60)
    run(["ps2epsi", ps, eps])
    return ps, eps


MARKDOWN = """# A formatted page

Written by **pandoc** as rich text: a heading, a paragraph that runs over a few lines of
the page so that it wraps, and a list.

- the first item of the list
- the second item, somewhat longer than the first one
- the third

A closing paragraph with *emphasis* and a little more text to fill the line out.
"""


# pandoc leaves the page to the reader, and the two readers fill it in differently: the RTF
# definition's margins of 1800 twips left and right here, LibreOffice's 1440. The page is
# stated (as those defaults), so that both set the same measure and the comparison is of the
# layout.
PAGE = "\\paperw12240\\paperh15840\\margl1800\\margr1800\\margt1440\\margb1440\n"


def make_rtf(d, profile):
    md, rtf, page = os.path.join(d, "page.md"), os.path.join(d, "pandoc.rtf"), os.path.join(d, "page.rtf")
    with open(md, "w") as f:
        f.write(MARKDOWN)
    with open(page, "w") as f:
        f.write(PAGE)
    run(["pandoc", "-s", "-f", "markdown", "-t", "rtf", "-H", page, "-o", rtf, md])
    peer = office(rtf, "pdf", os.path.join(d, "rtfpdf"), profile)
    return rtf, pdf_picture(peer, os.path.join(d, "peer-rtf"))


SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="150mm" viewBox="0 0 2000 1500">
<rect x="150" y="150" width="700" height="400" fill="black"/>
<ellipse cx="1400" cy="450" rx="400" ry="250" fill="none" stroke="black" stroke-width="30"/>
<line x1="150" y1="800" x2="1850" y2="1350" stroke="black" stroke-width="30"/>
<polyline points="150,1350 600,900 1000,1300" fill="none" stroke="black" stroke-width="30"/>
</svg>
"""


def make_metafiles(d, profile):
    svg = os.path.join(d, "drawing.svg")
    with open(svg, "w") as f:
        f.write(SVG)
    wmf = office(svg, "wmf", d, profile)
    emf = office(svg, "emf", d, profile)
    peer = office(svg, "pdf", os.path.join(d, "svgpdf"), profile)
    return wmf, emf, pdf_picture(peer, os.path.join(d, "peer-metafile"))


def make_dxf(d):
    import ezdxf
    from ezdxf import bbox
    from ezdxf.addons.drawing import matplotlib as mpl_drawing
    path, peer = os.path.join(d, "ezdxf.dxf"), os.path.join(d, "peer-dxf.png")
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (400, 0))
    msp.add_line((400, 0), (400, 300))
    msp.add_line((0, 0), (300, 250))
    msp.add_circle((100, 200), 60)
    msp.add_arc((300, 100), 50, 0, 180)
    msp.add_lwpolyline([(20, 20), (120, 20), (120, 80), (20, 80)], close=True)
    box = bbox.extents(msp)
    doc.header["$EXTMIN"] = (box.extmin.x, box.extmin.y, 0)
    doc.header["$EXTMAX"] = (box.extmax.x, box.extmax.y, 0)
    doc.saveas(path)
    mpl_drawing.qsave(msp, peer, bg="#FFFFFF", fg="#000000", dpi=100, size_inches=(8, 8))
    return path, peer


def made_g4(d, profile):
    g4 = make_g4(d)
    return [("g4", g4, psi_picture(g4, os.path.join(d, "peer-g4.png")))]


def made_cairo(d, profile):
    pdf = make_cairo(d)
    return [("cairo", pdf, psi_picture(pdf, os.path.join(d, "peer-cairo.png")))]


def made_groff(d, profile):
    ps, eps = make_groff(d)
    return [("groff", ps, psi_picture(ps, os.path.join(d, "peer-groff.png"))),
            ("eps", eps, psi_picture(eps, os.path.join(d, "peer-eps.png")))]


def made_rtf(d, profile):
    rtf, peer = make_rtf(d, profile)
    return [("rtf", rtf, peer)]


def made_metafiles(d, profile):
    wmf, emf, peer = make_metafiles(d, profile)
    return [("wmf", wmf, peer), ("emf", emf, peer)]


def made_dxf(d, profile):
    dxf, peer = make_dxf(d)
    return [("dxf", dxf, peer)]


# Each kind and what makes it (a maker may make two kinds from one source).
MAKERS = {"g4": made_g4, "cairo": made_cairo, "groff": made_groff, "eps": made_groff, "rtf": made_rtf,
          "wmf": made_metafiles, "emf": made_metafiles, "dxf": made_dxf}


def make(d, kinds):
    os.makedirs(d, exist_ok=True)
    profile = os.path.join(d, "office-profile")
    done = set()
    for kind in kinds or list(MAKERS):
        maker = MAKERS[kind]
        if maker in done:
            continue
        done.add(maker)
        for row in maker(d, profile):
            if not kinds or row[0] in kinds:
                print(*row)


def ink(img):
    return np.asarray(img.convert("RGB")).astype(int).min(axis=2) < 160


def squared(mask, side):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    crop = mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    h, w = crop.shape
    k = side / max(h, w)
    small = Image.fromarray((crop * 255).astype(np.uint8)).resize(
        (max(1, round(w * k)), max(1, round(h * k))), Image.BOX)
    canvas = Image.new("L", (side, side), 0)
    canvas.paste(small, (0, 0))
    return np.asarray(canvas) > 0, np.asarray(canvas.filter(ImageFilter.MaxFilter(3))) > 0


def document_area(img):
    a = np.asarray(img)
    ys, xs = np.nonzero((a == BACKGROUND).all(axis=2))
    if len(xs) == 0:
        return img
    img = img.crop((xs.min(), ys.min(), xs.max() + 1, ys.max() + 1))
    # The window's own scroll bars share its grey and draw dark arrows: the page is the
    # largest white field in the area, whatever ink divides it.
    white = (np.asarray(img) >= 250).all(axis=2)
    labels, count = ndimage.label(white)
    if count == 0:
        return img
    sizes = ndimage.sum(white, labels, range(1, count + 1))
    largest = int(np.argmax(sizes)) + 1
    if sizes[largest - 1] < 0.05 * white.size:
        return img
    ys, xs = np.nonzero(labels == largest)
    return img.crop((xs.min(), ys.min(), xs.max() + 1, ys.max() + 1))


def compare(ours_path, peer_path):
    ours = document_area(Image.open(ours_path).convert("RGB"))
    colours = len(np.unique(np.asarray(ours).reshape(-1, 3), axis=0))
    side = max(8, max(ours.size) // 4)
    a, b = squared(ink(ours), side), squared(ink(Image.open(peer_path)), side)
    if a is None or b is None:
        return "0.000 %d" % colours
    (a0, a1), (b0, b1) = a, b
    return "%.3f %d" % (((a0 & b1).sum() + (b0 & a1).sum()) / max(1, a0.sum() + b0.sum()), colours)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3:])
    else:
        pairs = sys.argv[2:]
        for i in range(0, len(pairs) - 1, 2):
            print(compare(pairs[i], pairs[i + 1]))
