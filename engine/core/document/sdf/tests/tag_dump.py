#!/usr/bin/python3
# Prints a tagged file from its encoding alone: the header's type letter and version, then
# one line per tag ("<tag> <value>"; texts are printed up to their first zero byte).
import struct
import sys

SIZES = {1: '<B', 2: '<h', 3: '<i'}

data = open(sys.argv[1], 'rb').read()
assert data[:5] == b'\x7c\x3e\x24\x24\x27', 'magic'
print('header', chr(data[5]), data[6])
pos = 7
while pos < len(data):
    tag, kind = data[pos], struct.unpack_from('<b', data, pos + 1)[0]
    pos += 2
    if kind < 0:
        text = data[pos:pos - kind]
        pos -= kind
        print(tag, 'text', len(text), text.split(b'\0')[0].decode('latin-1'))
    elif kind == 0:
        print(tag)
    elif kind in SIZES:
        value = struct.unpack_from(SIZES[kind], data, pos)[0]
        pos += struct.calcsize(SIZES[kind])
        print(tag, value)
    else:
        raise SystemExit('data type %d' % kind)
