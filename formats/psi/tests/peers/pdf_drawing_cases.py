#!/usr/bin/python3
# One-page PDFs, written by hand, of what the drawing tests compare with mupdf:
#   pdf_drawing_cases.py FOLDER
# mask-plain.pdf, mask-plain-decode.pdf, mask-fax[-decode][-black0].pdf: a 64 x 64 image mask
#   (uncompressed, or CCITT G4 with K -1 coding black as 1 or, -black0, as 0; Decode [0 1],
#   or [1 0] for -decode) in black over 144 pt;
# axial.pdf, radial.pdf: shadings black to white over a 160 x 100 pt box, left to right (the
#   radial one about the middle of its left edge); radial-stitched.pdf: the radial one with a
#   stitching function, black to white at the middle of its radius and back to black;
# axial-domain.pdf: the axial ramp over a domain of 0 to 100 in two stitched pieces;
#   axial-up.pdf: the axial ramp upwards as a shading pattern's fill of a 100 x 160 pt box;
# radial-extend[-sh|-start|-none].pdf: a radial shading white at (100, 100) to black at radius
#   50 over the box 20 20 160 160, as a shading pattern's fill (or, -sh, by sh in that clip),
#   with Extend [true true] (-start: also from a start circle of radius 10; -none: [false
#   false]);
# opacity.pdf: a white box at /ca 0.5 on a black page; stroke-opacity.pdf: a black 20 pt wide
#   line at /CA 0.5 on white;
# smask.pdf: a black 2 x 2 image whose soft mask is 0 left, 255 right, over 160 x 100 pt;
# tr1.pdf: "H" in 1 Tr, red fill and blue stroke; tr7.pdf: "AB" in 7 Tr, then a page fill;
# mirror.pdf, plain.pdf: "Word" drawn from x 150 with a negative x scale, and from x 30;
# accents.pdf: Helvetica's hungarumlaut, caron, Lslash and fi by Differences, and by the
#   StandardEncoding code of hungarumlaut; accents-printed.pdf: the characters a Windows
#   ANSI face prints for them;
# turn-<name>.pdf: a 4 x 3 grey image of black and white samples placed over 160 x 120 pt
#   upright, turned by a quarter, a half and three quarters, and mirrored across and turned;
# form.pdf: a form XObject (a blue square with text) drawn twice, the second at half size;
# eoclip.pdf: a square with a square hole taken as the clip by W*, then a page fill.
# pattern-over.pdf, pattern-group.pdf: tiling patterns over a half grey page (below).
# Pages are 200 x 200 pt.
import io
import os
import sys

from PIL import Image, ImageDraw, ImageOps

from pdf_write import write_pdf

out = sys.argv[1]


def stream(d, body):
    return b'<< ' + d + b' /Length %d >>\nstream\n' % len(body) + body + b'\nendstream'


def page(name, content, resources=b'', extra=()):
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>',
            b'<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>',
            b'<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << ' + resources + b' >> >>',
            stream(b'', content)] + list(extra)
    write_pdf(os.path.join(out, name), objs)


# The mask: a disc, a bar along the left and a notch at the top right, so that any flip or
# inversion shows.
mask = Image.new('1', (64, 64), 1)
d = ImageDraw.Draw(mask)
d.ellipse((14, 14, 50, 50), fill=0)
d.rectangle((2, 4, 8, 60), fill=0)
d.rectangle((44, 2, 62, 10), fill=0)
raw = mask.tobytes()  # 1 bit a pixel, rows padded to bytes; 0 is black


def g4(picture):
    tiff = io.BytesIO()
    picture.save(tiff, 'TIFF', compression='group4', tiffinfo={278: 64})
    t = Image.open(io.BytesIO(tiff.getvalue()))
    off, count = t.tag_v2[273][0], t.tag_v2[279][0]
    # The TIFF writer codes white runs from the photometric's zero: mode 1 is BlackIsZero,
    # so the coded bits are the picture inverted, which BlackIs1 says.
    return tiff.getvalue()[off:off + count], t.tag_v2.get(262, 0) == 1


draw = b'q 144 0 0 144 28 28 cm /M Do Q'
xobj = b'/XObject << /M 5 0 R >>'
cases = [('mask-plain', raw, b'', b'[0 1]'), ('mask-plain-decode', raw, b'', b'[1 0]')]
# Both codings of black: the picture as it is and inverted, its BlackIs1 turned with it.
for suffix, picture in [('', mask), ('-black0', ImageOps.invert(mask.convert('L')).convert('1'))]:
    fax, black1 = g4(picture)
    if suffix:
        black1 = not black1
    parms = b'/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 /Rows 64 /BlackIs1 %s >>' % (
        b'true' if black1 else b'false')
    cases += [('mask-fax' + suffix, fax, parms, b'[0 1]'), ('mask-fax-decode' + suffix, fax, parms, b'[1 0]')]
for name, data, filt, decode in cases:
    page(name + '.pdf', b'0 g ' + draw, xobj,
         [stream(b'/Type /XObject /Subtype /Image /Width 64 /Height 64 /ImageMask true /Decode ' + decode + b' ' + filt,
                 data)])

box = b'20 50 160 100 re W n /S sh'
function = b'<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>'
page('axial.pdf', box, b'/Shading << /S 5 0 R >>',
     [b'<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 180 0] /Function 6 0 R /Extend [true true] >>', function])
page('radial.pdf', box, b'/Shading << /S 5 0 R >>',
     [b'<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [20 100 0 20 100 160] /Function 6 0 R '
      b'/Extend [true true] >>', function])


def two_pieces(top, grey0, grey1, grey2):
    # A stitching function over 0..top in two grey ramps split at its middle, each piece on
    # the whole domain.
    piece = b'<< /FunctionType 2 /Domain [0 %g] /C0 [%g] /C1 [%g] /N 1 >>'
    return (b'<< /FunctionType 3 /Domain [0 %g] /Bounds [%g] /Encode [0 1 0 1] /Functions [' % (top, top / 2) +
            piece % (top, grey0, grey1) + b' ' + piece % (top, grey1, grey2) + b'] >>')


stitched = two_pieces(1, 0, 1, 0)
page('radial-stitched.pdf', box, b'/Shading << /S 5 0 R >>',
     [b'<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [20 100 0 20 100 160] /Function 6 0 R '
      b'/Extend [true true] >>', stitched])
# The ramp over a domain of 0 to 100, its stitched pieces each on that domain, as TikZ writes
# it, across by sh; the plain ramp upwards as a shading pattern's fill.
hundred = two_pieces(100, 0, 0.5, 1)
page('axial-domain.pdf', box, b'/Shading << /S 5 0 R >>',
     [b'<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 180 0] /Domain [0 100] /Function 6 0 R '
      b'/Extend [true true] >>', hundred])
page('axial-up.pdf', b'/Pattern cs /P scn 50 20 100 160 re f', b'/Pattern << /P 5 0 R >>',
     [b'<< /PatternType 2 /Shading 6 0 R >>',
      b'<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 20 0 180] /Function 7 0 R /Extend [true true] >>',
      function])
white_black = b'<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>'
for name, r0, extend, sh in [('radial-extend', 0, b'true true', False), ('radial-extend-sh', 0, b'true true', True),
                             ('radial-extend-start', 10, b'true true', False),
                             ('radial-extend-none', 0, b'false false', False)]:
    shading = (b'<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [100 100 %d 100 100 50] /Function 7 0 R '
               b'/Extend [%s] >>' % (r0, extend))
    if sh:
        page(name + '.pdf', b'20 20 160 160 re W n /S sh', b'/Shading << /S 6 0 R >>',
             [b'<< >>', shading, white_black])
    else:
        page(name + '.pdf', b'/Pattern cs /P scn 20 20 160 160 re f', b'/Pattern << /P 5 0 R >>',
             [b'<< /PatternType 2 /Shading 6 0 R >>', shading, white_black])
page('opacity.pdf', b'0 g 0 0 200 200 re f /A gs 1 g 50 50 100 100 re f', b'/ExtGState << /A 5 0 R >>',
     [b'<< /Type /ExtGState /ca 0.5 >>'])
page('stroke-opacity.pdf', b'/A gs 0 G 20 w 20 100 m 180 100 l S', b'/ExtGState << /A 5 0 R >>',
     [b'<< /Type /ExtGState /CA 0.5 >>'])
page('smask.pdf', b'q 160 0 0 100 20 50 cm /I Do Q', b'/XObject << /I 5 0 R >>',
     [stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 '
             b'/SMask 6 0 R', bytes(12)),
      stream(b'/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8',
             bytes([0, 255, 0, 255]))])
font = b'/Font << /F 5 0 R >>'
helvetica = [b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>']
page('tr1.pdf', b'BT /F 150 Tf 1 Tr 4 w 1 0 0 rg 0 0 1 RG 30 50 Td (H) Tj ET', font, helvetica)
page('tr7.pdf', b'BT /F 80 Tf 7 Tr 20 70 Td (AB) Tj ET 0 g 0 0 200 200 re f', font, helvetica)
page('mirror.pdf', b'BT /F 40 Tf -1 0 0 1 150 80 Tm (Word) Tj ET', font, helvetica)
page('plain.pdf', b'BT /F 40 Tf 1 0 0 1 30 80 Tm (Word) Tj ET', font, helvetica)
accented = (b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences '
            b'[65 /hungarumlaut /caron /Lslash /fi] >> >>')
shown = b''.join(b'BT /%s 40 Tf %d %d Td (%s) Tj ET ' % (f, x, y, t) for f, x, y, t in
                 [(b'F', 20, 120, b'A'), (b'F', 60, 120, b'B'), (b'F', 100, 120, b'C'), (b'F', 140, 120, b'D'),
                  (b'G', 20, 60, b'\\315')])
printed = b''.join(b'BT /F 40 Tf %d %d Td (%s) Tj ET ' % (x, y, t) for x, y, t in
                   [(20, 120, b'\\042'), (60, 120, b'\\225'), (100, 120, b'L'), (140, 120, b'fi'), (20, 60, b'\\042')])
page('accents.pdf', shown, b'/Font << /F 5 0 R /G 6 0 R >>',
     [accented, b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'])
page('accents-printed.pdf', printed, b'/Font << /F 5 0 R >>', [b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'])
samples = bytes([0, 255, 0, 255, 255, 0, 255, 0, 0, 0, 255, 255])
for name, matrix in [('upright', b'160 0 0 120 20 40'), ('90', b'0 120 -160 0 180 40'), ('180', b'-160 0 0 -120 180 160'),
                     ('270', b'0 -120 160 0 20 160'), ('mirrored', b'-160 0 0 120 180 40'),
                     ('flipped', b'160 0 0 -120 20 160'), ('mirrored-90', b'0 120 160 0 20 40'),
                     ('mirrored-270', b'0 -120 -160 0 180 160')]:
    page('turn-%s.pdf' % name, b'q ' + matrix + b' cm /I Do Q', b'/XObject << /I 5 0 R >>',
         [stream(b'/Type /XObject /Subtype /Image /Width 4 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8',
                 samples)])
page('form.pdf', b'q 1 0 0 1 20 20 cm /X Do Q q 0.5 0 0 0.5 120 120 cm /X Do Q', b'/XObject << /X 5 0 R >>',
     [stream(b'/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F 6 0 R >> >>',
             b'0 0 1 rg 0 0 80 80 re f 1 g BT /F 30 Tf 5 30 Td (Fm) Tj ET'),
      helvetica[0]])
page('eoclip.pdf', b'20 20 160 160 re 60 60 80 80 re W* n 0 g 0 0 200 200 re f')
# pattern-over.pdf: the left half grey, then a tiling pattern over the page whose 40 pt cell
#   paints only a 10 pt black square at its corner; pattern-group.pdf: the same cell drawing
#   a form that is a transparency group, under a soft mask of type Alpha at /ca 0.7.
cell = b'/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 40] /XStep 40 /YStep 40 '
page('pattern-over.pdf', b'0.5 g 0 0 100 200 re f /Pattern cs /P scn 0 0 200 200 re f', b'/Pattern << /P 5 0 R >>',
     [stream(cell + b'/Resources << >>', b'0 g 0 0 10 10 re f')])
group = b'/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceRGB >> '
page('pattern-group.pdf', b'0.5 g 0 0 100 200 re f q /M gs /X Do Q',
     b'/ExtGState << /M << /SMask << /Type /Mask /S /Alpha /G 7 0 R >> /ca 1 /AIS false >> >> '
     b'/XObject << /X 5 0 R >>',
     [stream(group + b'/Resources << /Pattern << /P 6 0 R >> >>', b'/Pattern cs /P scn 0 0 200 200 re f'),
      stream(cell + b'/Resources << /XObject << /C 8 0 R >> >>', b'/C Do'),
      stream(group + b'/Resources << /ExtGState << /A << /ca 0.7 >> >> >>', b'0 g /A gs 0 0 200 200 re f'),
      stream(group.replace(b'200 200', b'40 40') + b'/Resources << >>', b'0 g 0 0 10 10 re f')])
