#!/usr/bin/python3
# Prints, as two-byte hex, the glyph ids a TrueType font's Unicode cmap (format 4) gives the
# characters of the text: python3 ttf_glyph_ids.py FONT TEXT. Nothing when one has no glyph.
import struct
import sys

data = open(sys.argv[1], 'rb').read()
tables = {}
for i in range(struct.unpack('>H', data[4:6])[0]):
    tag, _, offset, length = struct.unpack('>4sIII', data[12 + 16 * i:28 + 16 * i])
    tables[tag] = offset
cmap = tables[b'cmap']
sub = None
for i in range(struct.unpack('>H', data[cmap + 2:cmap + 4])[0]):
    platform, encoding, offset = struct.unpack('>HHI', data[cmap + 4 + 8 * i:cmap + 12 + 8 * i])
    if platform == 3 and encoding == 1 and struct.unpack('>H', data[cmap + offset:cmap + offset + 2])[0] == 4:
        sub = cmap + offset
segs = struct.unpack('>H', data[sub + 6:sub + 8])[0] // 2
ends = struct.unpack('>%dH' % segs, data[sub + 14:sub + 14 + 2 * segs])
base = sub + 16 + 2 * segs
starts = struct.unpack('>%dH' % segs, data[base:base + 2 * segs])
deltas = struct.unpack('>%dh' % segs, data[base + 2 * segs:base + 4 * segs])
ranges_at = base + 4 * segs
ranges = struct.unpack('>%dH' % segs, data[ranges_at:ranges_at + 2 * segs])


def glyph(u):
    for s in range(segs):
        if starts[s] <= u <= ends[s]:
            if ranges[s] == 0:
                return (u + deltas[s]) & 0xFFFF
            at = ranges_at + 2 * s + ranges[s] + 2 * (u - starts[s])
            g = struct.unpack('>H', data[at:at + 2])[0]
            return (g + deltas[s]) & 0xFFFF if g else 0
    return 0


ids = [glyph(ord(ch)) for ch in sys.argv[2]]
if all(ids):
    print(''.join('%04x' % g for g in ids))
