#!/usr/bin/python3
"""An indexed, plane-by-plane RTL raster (rows of ESC * b # V planes ended by ESC * b # W,
methods 0 to 2) decoded on its own and written as a P6 picture: rtl_planes.py in out.ppm."""
import re
import sys

import numpy as np

EIGHT = [(0, 0, 0), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def rows_of(data, method, size):
    out = bytearray()
    if method == 0:
        out += data
    elif method == 1:
        for k in range(0, len(data) - 1, 2):
            out += bytes([data[k + 1]]) * (data[k] + 1)
    elif method == 2:
        k = 0
        while k + 1 < len(data):
            c = data[k] - 256 if data[k] > 127 else data[k]
            if c >= 0:
                out += data[k + 1:k + 2 + c]
                k += c + 2
            else:
                out += bytes([data[k + 1]]) * (1 - c)
                k += 2
    else:
        raise SystemExit("method %d" % method)
    out = out[:size]
    return bytes(out) + bytes(size - len(out))


def main():
    data = open(sys.argv[1], "rb").read()
    pos = data.index(b"\x1b%1A") + 4
    sequence = re.compile(rb"\x1b\*([a-z])((?:[-+]?\d*[a-z])*[-+]?\d*[A-Z])")
    width, method, bits, planes, rows, palette, comp = 0, 0, 1, [], [], {}, [0, 0, 0]
    while True:
        at = data.find(b"\x1b", pos)
        if at < 0 or data[at + 1:at + 2] == b"%":
            break
        m = sequence.match(data, at)
        if not m:
            pos = at + 1
            continue
        group, pos = m.group(1), m.end()
        for number, letter in re.findall(rb"([-+]?\d*)([a-zA-Z])", m.group(2)):
            n, key = int(number or 0), (group + letter.upper())
            if key == b"vW":
                if n >= 6:
                    bits = data[pos + 2]
                pos += n
            elif key in (b"vA", b"vB", b"vC"):
                comp[b"ABC".index(letter.upper())] = n & 255
            elif key == b"vI":
                palette[n] = tuple(comp)
            elif key == b"rS":
                width = n
            elif key == b"bM":
                method = n
            elif key in (b"bV", b"bW"):
                planes.append(rows_of(data[pos:pos + n], method, (width + 7) // 8))
                pos += n
                if letter.upper() == b"W":
                    spread = [np.unpackbits(np.frombuffer(p, np.uint8))[:width].astype(int) for p in planes]
                    rows.append(sum(b << k for k, b in enumerate(spread)))
                    planes = []
    colours = np.array([palette.get(k, EIGHT[k] if bits >= 3 else (0, 0, 0)) for k in range(8)], np.uint8)
    picture = colours[np.array(rows) & 7]
    with open(sys.argv[2], "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, len(rows)))
        f.write(picture.tobytes())


main()
