#!/usr/bin/python3
"""Raw-G4 oracle: wraps raw T.6 data in a one-strip TIFF so that `tiffcp -c none` decodes it.

  g4_oracle.py RAW.g4 WIDTH LENGTH OUT.pbm     decode raw T.6 lines into a PBM
  g4_oracle.py wrap RAW.g4 WIDTH LENGTH OUT.tif

ImageMagick's raw group4: reader and fax2tiff -4 misread plain T.6 streams, hence this.
"""
import os
import struct
import subprocess
import sys
import tempfile


def wrap(data, width, length):
    entries = [
        (256, 4, 1, width), (257, 4, 1, length), (258, 3, 1, 1), (259, 3, 1, 4),
        (262, 3, 1, 0), (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, length),
        (279, 4, 1, len(data)),
    ]
    ifd_at = 8
    data_at = ifd_at + 2 + 12 * len(entries) + 4
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_at))
    out += struct.pack("<H", len(entries))
    for tag, typ, cnt, val in entries:
        if tag == 273:
            val = data_at
        if typ == 3:
            out += struct.pack("<HHIHH", tag, typ, cnt, val, 0)
        else:
            out += struct.pack("<HHII", tag, typ, cnt, val)
    out += struct.pack("<I", 0)
    out += data
    return bytes(out)


def main(argv):
    if argv[1] == "wrap":
        data = open(argv[2], "rb").read()
        open(argv[5], "wb").write(wrap(data, int(argv[3]), int(argv[4])))
        return 0
    data = open(argv[1], "rb").read()
    width, length, out = int(argv[2]), int(argv[3]), argv[4]
    with tempfile.TemporaryDirectory() as d:
        tif = os.path.join(d, "in.tif")
        raw = os.path.join(d, "raw.tif")
        open(tif, "wb").write(wrap(data, width, length))
        subprocess.run(["tiffcp", "-c", "none", tif, raw], check=True)
        pnm = subprocess.run(["tifftopnm", raw], check=True, capture_output=True).stdout
        open(out, "wb").write(pnm)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
