#!/usr/bin/python3
"""Peers for the palette and bitmap header tests (PIL and zlib).

  palette_peers.py palette IN...              each file's first palette, one line of r g b values
  palette_peers.py idat OUT WIDTH HEIGHT BITS RAW   IDAT and IEND chunks of RAW's rows (filter 0)
  palette_peers.py gifdata OUT BITS RAW         GIF LZW sub-blocks and trailer of RAW's indices
  palette_peers.py crcs IN                     "type ok" for every chunk, its CRC against zlib.crc32
  palette_peers.py pixels IN OUT               the first frame as binary RGB rows
"""
import struct
import sys
import zlib

from PIL import Image


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main(argv):
    cmd = argv[1]
    if cmd == "palette":
        for f in argv[2:]:
            try:
                pal = Image.open(f).getpalette() or []
            except Exception:
                pal = []
            print(" ".join(str(v) for v in pal))
    elif cmd == "idat":
        out, w, h, bits, raw = argv[2], int(argv[3]), int(argv[4]), int(argv[5]), open(argv[6], "rb").read()
        row = (w * bits + 7) // 8
        data = b"".join(b"\0" + raw[y * row:(y + 1) * row] for y in range(h))
        open(out, "wb").write(chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b""))
    elif cmd == "gifdata":
        # Literal codes of minimum size 2 with a clear code every two, so codes stay 3 bits
        # wide: a plain encoding any decoder reads.
        out, bits, raw = argv[2], int(argv[3]), open(argv[4], "rb").read()
        size = max(2, bits)
        clear, end = 1 << size, (1 << size) + 1
        codes = []
        for i, v in enumerate(raw):
            if i % 2 == 0:
                codes.append(clear)
            codes.append(v)
        codes.append(end)
        acc, n, data = 0, 0, bytearray()
        for c in codes:
            acc |= c << n
            n += size + 1
            while n >= 8:
                data.append(acc & 0xFF)
                acc >>= 8
                n -= 8
        if n:
            data.append(acc & 0xFF)
        blocks = bytearray([size])
        for i in range(0, len(data), 255):
            part = data[i:i + 255]
            blocks += bytes([len(part)]) + part
        open(out, "wb").write(bytes(blocks) + b"\0;")
    elif cmd == "crcs":
        d = open(argv[2], "rb").read()
        at = 8
        while at + 12 <= len(d):
            n = struct.unpack(">I", d[at:at + 4])[0]
            kind = d[at + 4:at + 8]
            crc = struct.unpack(">I", d[at + 8 + n:at + 12 + n])[0]
            print(kind.decode("latin-1"), "ok" if crc == zlib.crc32(d[at + 4:at + 8 + n]) & 0xFFFFFFFF else "bad")
            at += 12 + n
    elif cmd == "pixels":
        im = Image.open(argv[2]).convert("RGB")
        open(argv[3], "wb").write(im.tobytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
