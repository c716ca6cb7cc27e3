#!/usr/bin/python3
# A one-page PDF of rectangles filled and stroked in ICCBased colour spaces, written with
# pikepdf, for comparing set colours with poppler.
#   pdf_icc_fills.py OUT CMYK_PROFILE RGB_PROFILE [--device]
# Row 1 (from the top): CMYK fills set with sc; row 2: CMYK strokes set with SCN, drawn wide
# enough that their middles are solid; row 3: RGB fills set with scn. Each patch is a 30 pt
# square on a 40 pt grid starting at (10, 10) from the top left of a 400 x 130 pt page.
# --device writes the same page in DeviceCMYK and DeviceRGB (what the alternates give).
# A profile path may be "-": that space's profile stream is then empty.
import sys

import pikepdf

out, cmyk_path, rgb_path = sys.argv[1:4]
device = '--device' in sys.argv[4:]

CMYK = [(0, 0, 0, 0), (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1), (0.2, 0.7, 0.1, 0.05),
        (0.6, 0.1, 0.8, 0.2), (0.05, 0.3, 0.9, 0), (0.4, 0.4, 0.4, 0.4)]
RGB = [(1, 1, 1), (1, 0, 0), (0, 1, 0), (0, 0, 1), (0.2, 0.6, 0.9), (0.8, 0.3, 0.1), (0.5, 0.5, 0.5),
       (0.1, 0.9, 0.4), (0.95, 0.85, 0.2)]
PAGE_H = 130

pdf = pikepdf.new()


def icc(path, n, alternate):
    data = b'' if path == '-' else open(path, 'rb').read()
    s = pikepdf.Stream(pdf, data)
    s.N = n
    s.Alternate = pikepdf.Name(alternate)
    return pdf.make_indirect(pikepdf.Array([pikepdf.Name.ICCBased, pdf.make_indirect(s)]))


spaces = pikepdf.Dictionary()
if device:
    spaces.CS0 = pikepdf.Name.DeviceCMYK
    spaces.CS1 = pikepdf.Name.DeviceRGB
else:
    spaces.CS0 = icc(cmyk_path, 4, '/DeviceCMYK')
    spaces.CS1 = icc(rgb_path, 3, '/DeviceRGB')


def nums(v):
    return ' '.join('%g' % x for x in v)


ops = []
for i, c in enumerate(CMYK):
    x, y = 10 + 40 * i, PAGE_H - 10 - 30
    ops.append('/CS0 cs %s sc %d %d 30 30 re f' % (nums(c), x, y))
for i, c in enumerate(CMYK):
    # A 20 pt square stroked 10 pt wide covers the 30 pt patch, solid in its middle.
    x, y = 15 + 40 * i, PAGE_H - 50 - 25
    ops.append('/CS0 CS %s SCN 10 w %d %d 20 20 re S' % (nums(c), x, y))
for i, c in enumerate(RGB):
    x, y = 10 + 40 * i, PAGE_H - 90 - 30
    ops.append('/CS1 cs %s scn %d %d 30 30 re f' % (nums(c), x, y))
content = pikepdf.Stream(pdf, ('\n'.join(ops) + '\n').encode())
page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 400, PAGE_H], Contents=pdf.make_indirect(content),
                          Resources=pikepdf.Dictionary(ColorSpace=spaces))
pdf.pages.append(pikepdf.Page(page))
pdf.save(out)
