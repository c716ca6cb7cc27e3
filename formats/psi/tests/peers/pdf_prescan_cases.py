#!/usr/bin/python3
# A two-page PDF of image XObjects for the pre-scan of image objects, made with zlib alone:
# page 1 draws /A (Name /A, 40 by 30 grey, Flate) and /B (no Name, 20 by 10 RGB, uncompressed,
# its Length by reference); page 2 draws another /A (Name /A, 16 by 16 grey, Flate, on two
# lines of dictionary text); a stencil mask, an ICCBased image and an ASCIIHex image are not
# pre-scanned (no ColorSpace name, an array, a filter the engine does not decode).
#   pdf_prescan_cases.py OUT [--invert]
# Flate data are stored blocks: --invert (every sample v as 255 - v) leaves every byte offset
# as it was. Writes OUT.1.pnm, OUT.2.pnm and OUT.3.pnm: page 1's /A and /B and page 2's /A samples.
import sys
import zlib

from pdf_write import write_pdf

out = sys.argv[1]
invert = '--invert' in sys.argv[2:]


def samples(w, h, c, seed):
    v = bytes(((x * 7 + y * 13 + k * 50 + seed) % 251) for y in range(h) for x in range(w) for k in range(c))
    return bytes(255 - b for b in v) if invert else v


def stored(data):
    z = zlib.compressobj(0)
    return z.compress(data) + z.flush()


a1, b, a2 = samples(40, 30, 1, 3), samples(20, 10, 3, 9), samples(16, 16, 1, 40)
mask = bytes([0xF0, 0x0F] * 8)
profile = open('/usr/share/color/icc/colord/sRGB.icc', 'rb').read()
objects = [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 /MediaBox [0 0 200 200] >>',
    b'<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /A 5 0 R /B 6 0 R /M 10 0 R >> >> >>',
    None,
    b'<< /Type /XObject /Subtype /Image /Name /A /Width 40 /Height 30 /BitsPerComponent 8 /ColorSpace /DeviceGray '
    b'/Filter /FlateDecode /Length %d >>\nstream\n' % len(stored(a1)) + stored(a1) + b'\nendstream',
    b'<< /Type /XObject /Subtype /Image /Width 20 /Height 10 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
    b'/Length 11 0 R >>\nstream\n' + b + b'\nendstream',
    b'<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Resources << /XObject << /A 8 0 R /I 12 0 R /H 13 0 R >> >> >>',
    b'<< /Type /XObject\n/Subtype /Image /Name /A\n/Width 16 /Height 16 /BitsPerComponent 8\n/ColorSpace /DeviceGray '
    b'/Filter [/FlateDecode] /DecodeParms << /Predictor 1 >> /Length %d >>\nstream\r\n' % len(stored(a2)) +
    stored(a2) + b'\nendstream',
    None,
    b'<< /Type /XObject /Subtype /Image /Width 16 /Height 8 /ImageMask true /Length %d >>\nstream\n' % len(mask) +
    mask + b'\nendstream',
    b'%d' % len(b),
    b'<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace [/ICCBased 14 0 R] '
    b'/Length 36 >>\nstream\n' + bytes(range(60, 96)) + b'\nendstream',
    b'<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB '
    b'/Filter /ASCIIHexDecode /Length 73 >>\nstream\n' + bytes(range(100, 136)).hex().encode() + b'>\nendstream',
    b'<< /N 3 /Alternate /DeviceRGB /Length %d >>\nstream\n' % len(profile) + profile + b'\nendstream',
]
page1 = b'q 40 0 0 30 10 10 cm /A Do Q q 20 0 0 10 100 100 cm /B Do Q q 16 0 0 8 10 150 cm /M Do Q'
page2 = b'q 16 0 0 16 50 50 cm /A Do Q q 20 0 0 10 120 120 cm /I Do Q q 20 0 0 10 120 20 cm /H Do Q'
objects[3] = b'<< /Length %d >>\nstream\n' % len(page1) + page1 + b'\nendstream'
objects[8] = b'<< /Length %d >>\nstream\n' % len(page2) + page2 + b'\nendstream'
write_pdf(out, objects, b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
open(out + '.1.pnm', 'wb').write(b'P5\n40 30\n255\n' + a1)
open(out + '.2.pnm', 'wb').write(b'P6\n20 10\n255\n' + b)
open(out + '.3.pnm', 'wb').write(b'P5\n16 16\n255\n' + a2)
