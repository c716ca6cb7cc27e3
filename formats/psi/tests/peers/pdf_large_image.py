#!/usr/bin/python3
# An A4 page across whose width one large DeviceRGB Flate image is drawn, made with zlib
# alone: upright bands of dark and light, their low bits noise, so the file is past the size
# from which images are read on demand from it.
#   pdf_large_image.py OUT WIDTH HEIGHT
import random
import sys
import zlib

from pdf_write import write_pdf

out, W, H = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
bands = int.from_bytes(b''.join(b'\xc0\xc0\xc0' if (x // 40) % 2 == 0 else b'\0\0\0' for x in range(W)), 'little')
low = int.from_bytes(b'\x7f' * (3 * W), 'little')
noise = random.Random(205)
data = b''.join(((int.from_bytes(noise.randbytes(3 * W), 'little') & low) | bands).to_bytes(3 * W, 'little')
                for _ in range(H))
data = zlib.compress(data, 1)
# A4, the picture fitted to its width and upright in its middle, as img2pdf places it.
pw, ph = 595.275591, 841.889764
h = pw * H / W
content = b'q %.4f 0 0 %.4f 0 %.4f cm /Im Do Q' % (pw, h, (ph - h) / 2)
write_pdf(out, [
    b'<< /Type /Catalog /Pages 2 0 R >>',
    b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.6f %.6f] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>' % (pw, ph),
    b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream',
    b'<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 '
    b'/Filter /FlateDecode /Length %d >>\nstream\n' % (W, H, len(data)) + data + b'\nendstream',
])
