#!/usr/bin/python3
"""Prints a TIFF's first image: width, length, photometric and each strip as hex, a line each."""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
e = '<' if data[:2] == b'II' else '>'
ifd = struct.unpack(e + 'I', data[4:8])[0]
n = struct.unpack(e + 'H', data[ifd:ifd + 2])[0]
tags = {}
for i in range(n):
    tag, typ, count, value = struct.unpack(e + 'HHI4s', data[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
    size = {3: 2, 4: 4}.get(typ, 1)
    raw = value if size * count <= 4 else data[struct.unpack(e + 'I', value)[0]:][:size * count]
    tags[tag] = list(struct.unpack(e + ('H' if size == 2 else 'I' if size == 4 else 'B') * count, raw[:size * count]))
print(tags[256][0], tags[257][0], tags.get(262, [0])[0])
for off, cnt in zip(tags[273], tags[279]):
    print(data[off:off + cnt].hex())
