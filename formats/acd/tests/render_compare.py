# Renders drawings with vxhost and with ezdxf's drawing add-on and prints the overlap of
# their ink for each: both cropped to their ink, scaled to 1,000 pixels on the longer side,
# dilated by 2 pixels, intersection over union: each image's ink that lies within the
# other's dilated ink, over all ink (two thin strokes a pixel apart overlap fully, where the
# union of two dilated masks would count them as a third apart). ezdxf draws only the kinds the import
# converts so far (block references land with their converter). Texts are left out
# of both pictures: two renderers' fonts never share their strokes (the text tests compare
# positions instead).
#   render_compare.py VXHOST OUTDIR DRAWING...   -> "drawing iou" per line
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageFilter

import ezdxf
from ezdxf.addons.drawing import matplotlib as mpl_drawing


KINDS = {"LINE", "POINT", "CIRCLE", "ARC", "ELLIPSE", "SOLID", "TRACE", "3DFACE", "HATCH"}
TEXTS = {"TEXT", "ATTDEF", "ATTRIB"}


def without_texts(path, copy):
    # Group pairs of an ASCII drawing, an entity of TEXTS dropped from its 0 group to the next.
    with open(path, "rb") as f:
        lines = f.read().splitlines()
    kept, skipping = [], False
    for i in range(0, len(lines) - 1, 2):
        code, value = lines[i].strip(), lines[i + 1]
        if code == b"0":
            skipping = value.strip().decode("latin-1") in TEXTS
        if not skipping:
            kept += [lines[i], value]
    with open(copy, "wb") as f:
        f.write(b"\r\n".join(kept) + b"\r\n")


def ink_mask(path):
    # Ink is what has a dark channel: not the page, not the grey beyond it, not the
    # light fringe of anti-aliased strokes.
    img = np.asarray(Image.open(path).convert("RGB")).astype(int)
    return img.min(axis=2) < 160


def normalised(mask):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    crop = mask[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    h, w = crop.shape
    k = 1000.0 / max(h, w)
    img = Image.fromarray((crop * 255).astype(np.uint8)).resize((max(1, round(w * k)), max(1, round(h * k))))
    canvas = Image.new("L", (1000, 1000), 0)
    canvas.paste(img, (0, 0))
    return np.asarray(canvas) > 0, np.asarray(canvas.filter(ImageFilter.MaxFilter(5))) > 0


def main():
    vxhost, out = sys.argv[1], sys.argv[2]
    for i, path in enumerate(sys.argv[3:]):
        ours, peer = os.path.join(out, "ours%d.png" % i), os.path.join(out, "peer%d.png" % i)
        drawing = path
        if not open(path, "rb").read(22).startswith(b"AutoCAD Binary DXF"):
            drawing = os.path.join(out, "drawing%d.dxf" % i)
            without_texts(path, drawing)
        subprocess.run([vxhost, "--png", ours, "--size", "1200x1200", "--", drawing], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        doc = ezdxf.readfile(drawing)
        # ezdxf draws the plan; the import draws the "*Active" viewport's view.
        active = doc.viewports.get("*Active") if "*Active" in doc.viewports else None
        if active and tuple(active[0].dxf.get("direction", (0, 0, 1))) != (0, 0, 1):
            print(path, "skip")
            continue
        # With TILEMODE 0 and viewports on the sheet the import draws the layout, frames and
        # all, where ezdxf draws model space alone (the layout tests check those drawings).
        if doc.header.get("$TILEMODE", 1) == 0 and any(v.dxf.get("id", 1) != 1 for v in doc.query("VIEWPORT")):
            print(path, "skip")
            continue
        mpl_drawing.qsave(doc.modelspace(), peer, bg="#FFFFFF", fg="#000000", dpi=100, size_inches=(12, 12),
                          filter_func=lambda e: e.dxftype() in KINDS)
        a, b = normalised(ink_mask(ours)), normalised(ink_mask(peer))
        if a is None or b is None:
            print(path, 0.0)
            continue
        (a0, a1), (b0, b1) = a, b
        print(path, ((a0 & b1).sum() + (b0 & a1).sum()) / max(1, a0.sum() + b0.sum()))


main()
