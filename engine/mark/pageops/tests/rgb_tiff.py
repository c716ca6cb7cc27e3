#!/usr/bin/python3
"""Writes a PPM's pixels as a plain RGB TIFF without colorimetry tags (so that a colour
program applies the profiles it is given): rgb_tiff.py in.ppm out.tif."""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
parts = data.split(maxsplit=4)
w, h, pixels = int(parts[1]), int(parts[2]), parts[4]
pixels = pixels[:w * h * 3]
entries = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 2),
           (273, 4, 1, 0), (277, 3, 1, 3), (278, 4, 1, h), (279, 4, 1, len(pixels)), (284, 3, 1, 1)]
ifd = 8
start = ifd + 2 + 12 * len(entries) + 4 + 6  # the bits-per-sample triple follows the directory
out = bytearray(b'II*\0' + struct.pack('<I', ifd))
out += struct.pack('<H', len(entries))
for tag, typ, count, value in entries:
    if tag == 258:
        out += struct.pack('<HHII', tag, typ, 3, ifd + 2 + 12 * len(entries) + 4)
    elif tag == 273:
        out += struct.pack('<HHII', tag, typ, count, start)
    elif typ == 3:
        out += struct.pack('<HHIHH', tag, typ, count, value, 0)
    else:
        out += struct.pack('<HHII', tag, typ, count, value)
out += struct.pack('<I', 0) + struct.pack('<HHH', 8, 8, 8)
out += pixels
open(sys.argv[2], 'wb').write(out)
