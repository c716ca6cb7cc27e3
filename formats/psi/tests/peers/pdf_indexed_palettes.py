#!/usr/bin/python3
# A one-page PDF of Indexed images over one base colour space each, written with pikepdf, for
# comparing their palettes with poppler and mupdf.
#   pdf_indexed_palettes.py OUT RGB_PROFILE CMYK_PROFILE GREY_PROFILE [--short] [--hival N] [--inline]
# Row r (from the top) is a 16 x 4 image of 8-bit samples 0..15 across, drawn 320 x 20 pt at
# (10, 10 + 30 r) from the top left of a 340 pt wide page: entry i fills the 20 pt column i.
# Rows: DeviceRGB, DeviceGray, DeviceCMYK, CalRGB, Lab (D50, Range -128 127), Lab (D65, the
# default Range), ICCBased RGB, ICCBased CMYK, ICCBased grey, a Separation to RGB whose tint
# transform is a sampled function in a stream; the last row is an image in that Separation
# itself (XObjects only).
# --short cuts each lookup to half its entries and one byte; --hival N declares N (the lookup
# holding 16 entries); --inline draws each row as an inline image instead of an XObject.
import sys

import pikepdf

args = sys.argv[1:]
out, rgb_path, cmyk_path, grey_path = args[:4]
short = '--short' in args
hival = int(args[args.index('--hival') + 1]) if '--hival' in args else 15
inline = '--inline' in args

pdf = pikepdf.new()


def icc(path, n, alternate):
    s = pikepdf.Stream(pdf, open(path, 'rb').read())
    s.N = n
    s.Alternate = pikepdf.Name(alternate)
    return pikepdf.Array([pikepdf.Name.ICCBased, pdf.make_indirect(s)])


def spread(n, i):
    # Sixteen entries of n components spread over the cube, none two alike.
    v = [(i * 37 + 11) % 256, (i * 91 + 40) % 256, (i * 53 + 200) % 256, (i * 29 + 7) % 256]
    return bytes(v[:n])


def lab_entry(i):
    # L across the range, a and b around the middle byte 128.
    return bytes((40 + 13 * i, 128 + ((i * 23) % 96) - 48, 128 + ((i * 41) % 96) - 48))


CALRGB = pikepdf.Dictionary(WhitePoint=[0.9505, 1.0, 1.089], Gamma=[1.8, 1.8, 1.8],
                            Matrix=[0.4497, 0.2446, 0.0252, 0.3163, 0.6720, 0.1412, 0.1845, 0.0833, 0.9227])
LAB50 = pikepdf.Dictionary(WhitePoint=[0.9642, 1.0, 0.8249], Range=[-128, 127, -128, 127])
LAB65 = pikepdf.Dictionary(WhitePoint=[0.9505, 1.0, 1.089])
# A spot colour from white to a blue through a sampled function of 256 entries in a stream.
TINT = pikepdf.Stream(pdf, bytes(round(255 - t * (255 - c)) for t in [i / 255 for i in range(256)]
                                 for c in (25, 76, 204)))
TINT.FunctionType, TINT.Domain, TINT.Range, TINT.Size, TINT.BitsPerSample = 0, [0, 1], [0, 1, 0, 1, 0, 1], [256], 8
SPOT = pikepdf.Array([pikepdf.Name.Separation, pikepdf.Name.Spot, pikepdf.Name.DeviceRGB, pdf.make_indirect(TINT)])
rows = [
    (pikepdf.Name.DeviceRGB, 3, spread),
    (pikepdf.Name.DeviceGray, 1, spread),
    (pikepdf.Name.DeviceCMYK, 4, spread),
    (pikepdf.Array([pikepdf.Name.CalRGB, CALRGB]), 3, spread),
    (pikepdf.Array([pikepdf.Name.Lab, LAB50]), 3, lambda n, i: lab_entry(i)),
    (pikepdf.Array([pikepdf.Name.Lab, LAB65]), 3, lambda n, i: lab_entry(i)),
    (icc(rgb_path, 3, '/DeviceRGB'), 3, spread),
    (icc(cmyk_path, 4, '/DeviceCMYK'), 4, spread),
    (icc(grey_path, 1, '/DeviceGray'), 1, spread),
    (SPOT, 1, spread),
    (None, 1, None),
]
W, H = 16, 4
samples = bytes(range(W)) * H
xobjects = pikepdf.Dictionary()
ops = []
page_h = 10 + 30 * len(rows)
for r, (base, n, entry) in enumerate(rows):
    y = page_h - 10 - 30 * r - 20
    if base is None:
        # The last row: the spot colour itself, tints i x 17 across.
        if not inline:
            im = pikepdf.Stream(pdf, bytes(17 * i for i in range(W)) * H)
            im.Type, im.Subtype, im.Width, im.Height, im.BitsPerComponent = pikepdf.Name.XObject, pikepdf.Name.Image, W, H, 8
            im.ColorSpace = SPOT
            xobjects['/Im%d' % r] = pdf.make_indirect(im)
            ops.append('q 320 0 0 20 10 %d cm /Im%d Do Q\n' % (y, r))
        continue
    lookup = b''.join(entry(n, i) for i in range(16))
    if short:
        lookup = lookup[:8 * n + 1]
    space = pikepdf.Array([pikepdf.Name.Indexed, base, hival, pikepdf.String(lookup)])
    if inline:
        # Inline images name their space from the resources.
        name = 'P%d' % r
        ops.append('q 320 0 0 20 10 %d cm BI /W %d /H %d /BPC 8 /CS /%s ID ' % (y, W, H, name))
        ops.append(None)  # the samples
        ops.append(' EI Q\n')
        xobjects['/' + name] = space
        continue
    im = pikepdf.Stream(pdf, samples)
    im.Type = pikepdf.Name.XObject
    im.Subtype = pikepdf.Name.Image
    im.Width, im.Height, im.BitsPerComponent = W, H, 8
    im.ColorSpace = space
    xobjects['/Im%d' % r] = pdf.make_indirect(im)
    ops.append('q 320 0 0 20 10 %d cm /Im%d Do Q\n' % (y, r))
body = b''.join(samples if o is None else o.encode() for o in ops)
resources = pikepdf.Dictionary(ColorSpace=xobjects) if inline else pikepdf.Dictionary(XObject=xobjects)
page = pikepdf.Dictionary(Type=pikepdf.Name.Page, MediaBox=[0, 0, 340, page_h],
                          Contents=pdf.make_indirect(pikepdf.Stream(pdf, body)), Resources=resources)
pdf.pages.append(pikepdf.Page(page))
pdf.save(out)
