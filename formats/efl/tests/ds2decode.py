#!/usr/bin/python3
# An independent reader of the engine's multi-page layered vector document, written from its
# published layout: integers big-endian, 4-byte floats little-endian. Prints one line per
# record ("code sub length offset") after the header facts, and fails on any length that
# runs past the file.
import struct
import sys

data = open(sys.argv[1], "rb").read()
if data[:6] != b"\x7c\x3e\x24\x24\x27j":
    sys.exit("not a DS2 file")
name = data[8:89].split(b"\0")[0].decode("latin-1")
pages, xres, yres = struct.unpack(">HII", data[89:99])
print("doc", repr(name), pages, xres, yres, data[99])
at = 100
while at + 8 <= len(data):
    code, sub, length = struct.unpack(">HHI", data[at:at + 8])
    if at + 8 + length > len(data):
        sys.exit("record at %d runs past the end" % at)
    body = data[at + 8:at + 8 + length]
    line = "%d %d %d %d" % (code, sub, length, at)
    if code == 902:
        flags, layers, first, plen = struct.unpack(">HHII", body[81:93])
        line += " page %d %d %d %d %s" % (flags, layers, first, plen, body[:81].split(b"\0")[0].decode("latin-1"))
    elif code == 2000:
        llen, x, one, kind, flags = struct.unpack(">IIBBH", body[81:93])
        y = struct.unpack(">I", body[93:97])[0] if length > 93 else x
        line += " layer %s %d %d %d %s %d" % (body[:81].split(b"\0")[0].decode("latin-1"), llen, x, y, chr(kind) if kind else "0", flags)
    elif code == 610:
        width, unit = struct.unpack(">iB", body[0:5])
        line += " pen %d %d %06x %.3f" % (width, unit, int.from_bytes(body[11:14], "big"), struct.unpack("<f", body[14:18])[0])
    elif code == 1200:
        x1, y1, x2, y2, ax, ay, width = struct.unpack(">7i", body[0:28])
        n = struct.unpack(">H", body[33:35])[0]
        line += " text %d %d %d %d %d %d %d %r" % (x1, y1, x2, y2, ax, ay, width, body[35:35 + n].decode("latin-1"))
    elif code == 1202:
        height, width, ratio = struct.unpack(">iiI", body[2:14])
        line += " textstyle %d %d %d" % (height, width, ratio)
    elif code == 500:
        line += " icon %s" % body[9:11].hex()
    print(line)
    at += 8 + length
if at != len(data):
    sys.exit("trailing bytes at %d" % at)
