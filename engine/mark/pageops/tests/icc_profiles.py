#!/usr/bin/python3
"""For each profile file named: its name, whether its header and tag table lie within the
file, its device class, its data colour space and its description (the ASCII part of a v2
description, the first record of a v4 one), tab-separated."""
import os
import struct
import sys


def describe(data):
    if len(data) < 132:
        return None
    size, = struct.unpack('>I', data[:4])
    count, = struct.unpack('>I', data[128:132])
    if size != len(data) or 132 + 12 * count > len(data):
        return None
    cls, space = data[12:16].decode('latin-1'), data[16:20].decode('latin-1')
    text = ''
    for i in range(count):
        sig, off, n = struct.unpack('>4sII', data[132 + 12 * i:144 + 12 * i])
        if off + n > len(data):
            return None
        if sig != b'desc':
            continue
        tag = data[off:off + n]
        if tag[:4] == b'desc':
            c, = struct.unpack('>I', tag[8:12])
            raw = tag[12:12 + c].split(b'\0')[0]
            text = ''.join(chr(b) for b in raw if 0x20 <= b < 0x7f)
        elif tag[:4] == b'mluc':
            ln, at = struct.unpack('>II', tag[20:28])
            s = tag[at:at + ln].decode('utf-16-be', 'replace').split('\0')[0]
            text = ''.join(ch for ch in s if 0x20 <= ord(ch) < 0x7f)
    return cls, space, text[:59]


for path in sys.argv[1:]:
    d = describe(open(path, 'rb').read())
    name = os.path.basename(path)
    print('\t'.join([name, 'bad', '', '', ''] if d is None else [name, 'ok', d[0], d[1], d[2]]))
