#!/usr/bin/python3
# One-page PDFs of a single Flate image XObject, made with zlib alone, for comparing image
# decoding and placement with poppler.
#   pdf_image_cases.py OUT KIND [PREDICTOR] [--cm "a b c d e f"] [--page W H] [--key "..."] [--icc PROFILE]
#                      [--space "COLOUR SPACE"]
# KIND: gray8, rgb8, cmyk8, gray1, gray4, stencil, stencil_d10, key_rgb, key_gray, indexed300, gray_d10.
# PREDICTOR: none, png15 (rows cycling the five PNG filters), png12 (all Up), tiff2.
# Writes OUT and, for sampled kinds, OUT.pnm: the samples at 8 bits as a PGM or PPM (CMYK: none).
import sys
import zlib

from pdf_write import write_pdf

args = sys.argv[1:]
out, kind = args[0], args[1]
predictor = args[2] if len(args) > 2 and not args[2].startswith('--') else 'none'
W, H = 40, 30


def option(name, count=1):
    if name not in args:
        return None
    i = args.index(name)
    return args[i + 1:i + 1 + count]


page = [int(v) for v in (option('--page', 2) or [W, H])]
cm = (option('--cm') or ['%d 0 0 %d 0 0' % (W, H)])[0]
icc = (option('--icc') or [None])[0]

comps = {'rgb8': 3, 'key_rgb': 3, 'cmyk8': 4}.get(kind, 1)
bits = {'gray1': 1, 'stencil': 1, 'stencil_d10': 1, 'gray4': 4}.get(kind, 8)


def sample(x, y, c):
    if kind in ('stencil', 'stencil_d10'):
        return 1 if (x // 5 + y // 5) % 2 else 0
    if kind == 'gray1':
        return 1 if (x // 3 + y // 4) % 2 else 0
    if kind in ('key_rgb', 'key_gray'):
        if (x // 4 + y // 3) % 2 == 0:
            return (10, 30, 50)[c]
        return ((x * 6) % 256, (y * 8) % 256, 200)[c] if comps == 3 else 100 + x * 3
    if kind == 'gray_d10':
        return x * 255 // (W - 1)
    v = (x * 7 + y * 13 + c * 50 + (x * y) % 17) % 256
    return v >> (8 - bits) if bits < 8 else v


rows = []
for y in range(H):
    vals = [sample(x, y, c) for x in range(W) for c in range(comps)]
    if bits == 8:
        rows.append(bytes(vals))
        continue
    acc, n, b = 0, 0, bytearray()
    for v in vals:
        acc, n = (acc << bits) | v, n + bits
        if n == 8:
            b.append(acc)
            acc, n = 0, 0
    if n:
        b.append(acc << (8 - n))
    rows.append(bytes(b))
bpp = max(1, comps * bits // 8)


def png(types):
    data, prev = bytearray(), bytes(len(rows[0]))
    for i, r in enumerate(rows):
        t = types[i % len(types)]
        data.append(t)
        for k in range(len(r)):
            a = r[k - bpp] if k >= bpp else 0
            b = prev[k]
            c = prev[k - bpp] if k >= bpp else 0
            if t == 0:
                p = 0
            elif t == 1:
                p = a
            elif t == 2:
                p = b
            elif t == 3:
                p = (a + b) // 2
            else:
                q = a + b - c
                pa, pb, pc = abs(q - a), abs(q - b), abs(q - c)
                p = a if pa <= pb and pa <= pc else b if pb <= pc else c
            data.append((r[k] - p) & 255)
        prev = r
    return bytes(data)


if predictor == 'png15':
    data, number = png([0, 1, 2, 3, 4]), 15
elif predictor == 'png12':
    data, number = png([2]), 12
elif predictor == 'tiff2':
    d = bytearray()
    for r in rows:
        for k in range(len(r)):
            d.append((r[k] - (r[k - bpp] if k >= bpp else 0)) & 255)
    data, number = bytes(d), 2
else:
    data, number = b''.join(rows), 1

extra_objects = []
if kind in ('stencil', 'stencil_d10'):
    d = '/ImageMask true' + (' /Decode [1 0]' if kind == 'stencil_d10' else '')
elif kind == 'indexed300':
    lut = bytearray()
    for i in range(301):
        lut += bytes(((i * 37) % 256, (i * 91) % 256, (i * 11) % 256))
    d = '/ColorSpace [/Indexed /DeviceRGB 300 <%s>] /BitsPerComponent 8' % lut.hex()
else:
    space = {3: '/DeviceRGB', 4: '/DeviceCMYK'}.get(comps, '/DeviceGray')
    if icc:
        space = '[/ICCBased 6 0 R]'
        profile = open(icc, 'rb').read()
        extra_objects.append(('<< /N %d /Length %d >>\nstream\n' % (comps, len(profile))).encode() + profile +
                             b'\nendstream')
    space = (option('--space') or [space])[0]
    d = '/ColorSpace %s /BitsPerComponent %d' % (space, bits)
    if kind == 'key_rgb':
        d += ' /Mask [%s]' % ((option('--key') or ['10 20 30 40 50 60'])[0])
    elif kind == 'key_gray':
        d += ' /Mask [10 20]'
    elif kind == 'gray_d10':
        d += ' /Decode [1 0]'
if number > 1:
    d += ' /DecodeParms << /Predictor %d /Colors %d /BitsPerComponent %d /Columns %d >>' % (number, comps, bits, W)
z = zlib.compress(data)
image = ('<< /Type /XObject /Subtype /Image /Width %d /Height %d %s /Filter /FlateDecode /Length %d >>\nstream\n' %
         (W, H, d, len(z))).encode() + z + b'\nendstream'
# A black band under the left half shows what a mask leaves transparent.
content = ('0 0 0 rg 0 0 %d %d re f 1 0 0 rg q %s cm /Im Do Q' % (page[0] // 2, page[1], cm)).encode()
objects = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
           ('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R '
            '/Resources << /XObject << /Im 5 0 R >> >> >>' % (page[0], page[1])).encode(),
           ('<< /Length %d >>\nstream\n' % len(content)).encode() + content + b'\nendstream', image] + extra_objects
write_pdf(out, objects)

if kind not in ('stencil', 'stencil_d10', 'indexed300', 'key_rgb', 'key_gray', 'cmyk8'):
    top = (1 << bits) - 1
    px = bytes(sample(x, y, c) * 255 // top for y in range(H) for x in range(W) for c in range(comps))
    head = b'P5' if comps == 1 else b'P6'
    open(out + '.pnm', 'wb').write(head + b'\n%d %d\n255\n' % (W, H) + px)
