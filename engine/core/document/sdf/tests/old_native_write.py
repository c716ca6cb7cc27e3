#!/usr/bin/python3
# Writes the older native files from their layout alone, into the folder given: code-stream
# containers (16-bit little-endian codes, "SMF\" and 5 header bytes) and page component
# lists of versions 1 and 2/3 (the tag encoding: tag byte, type byte, data).
import os
import struct
import sys

out = sys.argv[1]


def put(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


# ---- code-stream containers ----

def w(*codes):
    return b''.join(struct.pack('<H', c) for c in codes)


def name5(text):
    return w(5) + text.encode().ljust(81, b'\0')


def rec3():
    return w(3) + struct.pack('<I', 7)


def page_records(data):
    return rec3() + name5('Sheet') + w(6) + bytes(16) + w(7) + struct.pack('<I', 3) + b'abc' + \
        w(8) + struct.pack('<I', len(data)) + data


SMF = b'SMF\\' + b'\1\2\3\4\5'
doc_open = w(1, 1)
doc_end = w(2, 1)

put('doc.smf', SMF + doc_open + rec3() + name5('Atlas') + doc_end + w(2))
# The tagged wrapper of version 1: the same stream after the 7-byte tagged header.
put('tagged.smf', b'\x7c\x3e\x24\x24\x27x\x01' + doc_open + rec3() + name5('Atlas') + w(1, 2) +
    page_records(b'0123456789') + w(2, 2) + doc_end + w(2))
put('nopage.smf', SMF + doc_open + rec3() + name5('Atlas') +
    w(1, 2) + rec3() + name5('Sheet') + w(6) + bytes(16) + w(7) + struct.pack('<I', 0) + w(2, 2) +
    doc_end + w(2))
put('unknown.smf', SMF + doc_open + rec3() + w(12) + struct.pack('<I', 4) + b'\xff\xfe\xfd\xfc' +
    name5('Atlas') + doc_end + w(2))
put('long8.smf', SMF + doc_open + rec3() + name5('Atlas') +
    w(1, 2) + rec3() + name5('Sheet') + w(8) + struct.pack('<I', 1000) + b'short')
body = b'0123456789'
put('page.smf', SMF + w(1, 6, 3) + struct.pack('<I', 2) + b'zz' + doc_open + rec3() + name5('Atlas') + w(1, 2) + page_records(body) + w(2, 2) + doc_end + w(2))
put('childfirst.smf', SMF + doc_open + w(1, 2) + rec3() + name5('Sheet') + w(2, 0) + name5('Atlas') +
    doc_end + w(2))
put('deep.smf', SMF + doc_open + rec3() + name5('Atlas') + w(1, 1) * 100000)
# A block at container level whose value is not 3.
put('badblock.smf', SMF + w(1, 6) + w(4) + struct.pack('<I', 0) + doc_open + rec3() + name5('Atlas') +
    doc_end + w(2))


# ---- component lists ----

MAGIC = b'\x7c\x3e\x24\x24\x27'


def header(version):
    return MAGIC + b'D' + bytes([version])


def t0(tag):
    return struct.pack('<Bb', tag, 0)


def t16(tag, v):
    return struct.pack('<Bbh', tag, 2, v)


def t32(tag, v):
    return struct.pack('<Bbi', tag, 3, v)


def text(tag, s, size):
    data = s.encode().ljust(size, b'\0')
    if size <= 128:
        return struct.pack('<Bb', tag, -size) + data
    return struct.pack('<BbH', tag, 6, size) + data


def v1_header():
    return (text(1, 'Plan', 81) + t32(6, 0x4000 | 0x10000 | 0x800000) + t16(7, 0) + text(11, '', 81) +
            b''.join(t32(10, 0) for _ in range(4)) + b''.join(t32(10, v) for v in (10, 20, 30, 40)) +
            b''.join(t32(10, 0) for _ in range(6)) + t16(12, 3) + t16(13, 1) + t16(14, 0x1 | 0x4) +
            t16(15, 2))


put('v1.lst', header(1) + v1_header() + t0(3) +
    text(1, 'Base', 81) + text(5, 'base.tif', 257) + t16(15, 2) + t16(8, 1) +
    text(5, 'notes.vx', 257) + t16(15, 2) + text(1, 'Notes', 81) + t16(8, 2) +
    t0(4) + t0(0))
put('v1empty.lst', header(1) + v1_header() + t0(0))


def v2_entry(name, file, kind, colour):
    return (text(1, name, 81) + text(5, file, 257) + t16(8, kind) + t16(15, 1) + t16(29, 1) +
            t16(6, 0x1 | 0x10) + text(76, 'checked', 128) + t16(28, colour))


def v2(version, entries, tail=b''):
    return (header(version) + text(1, 'Plan', 80) + t16(6, 0x1 | 0x2) + t16(20, 1) + t16(13, 2) +
            b''.join(t32(10, v) for v in (1, 3, 2, 4)) + t16(15, 2) + t16(27, 0) + t0(3) + t16(16, 5) +
            t16(77, 1) + entries + tail + t0(4) + t0(0))


entries = (v2_entry('Base', 'base.tif', 1, 3) + t32(18, 1200) + t32(19, 2400) +
           v2_entry('Notes', 'notes.vx', 2, 3) + t32(18, 600) + t32(19, 0))
surplus = t32(18, 77) + t32(19, 88) + t32(18, 99) + t32(19, 111)
put('v2.lst', v2(2, entries, surplus))
put('v3.lst', v2(3, entries, surplus))
put('v2twice.lst', v2(2, text(1, 'Base', 81) + text(5, 'a.tif', 257) + text(5, 'b.tif', 257) +
                   t16(8, 1) + t16(15, 2) + t16(29, 1) + t16(28, 3)))
