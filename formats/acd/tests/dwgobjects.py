# Splits R13 to R2000 drawings into their objects, one seed file each for the object fuzz
# target: a byte with the reader (bit 0, R2000) and the pass (bits 1 and 2: 1 tables, 2
# entities; bit 3 with bit 0: through R2004's decoders), the kind as two bytes, then the object's
# bytes after its size.
#   dwgobjects.py OUTDIR DWG...
import os
import struct
import sys

CLASS_CODES = {"LWPOLYLINE": 0xFFFE, "HATCH": 0xFFFD, "RASTERVARIABLES": 0xFFFC, "IMAGEDEF": 0xFFFB,
               "IMAGE": 0xFFF9, "OLE2FRAME": 0xFFF8, "SPATIAL_FILTER": 0xFFF7, "XRECORD": 0xFFF6,
               "WIPEOUT": 0xFFF5, "WIPEOUTVARIABLES": 0xFFF4, "LAYOUT": 0xFFF3, "DIMASSOC": 0xFFF2,
               "SORTENTSTABLE": 0xFFF1}
OBJECT_KINDS = {42, 48, 49, 51, 53, 57, 61, 65, 67, 69, 71, 72, 73, 0xFFF1, 0xFFF3, 0xFFF4, 0xFFF7, 0xFFFB, 0xFFFC}


class Bits:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def b(self, n):
        v = 0
        for _ in range(n):
            byte = self.data[self.pos >> 3] if (self.pos >> 3) < len(self.data) else 0
            v = (v << 1) | ((byte >> (7 - (self.pos & 7))) & 1)
            self.pos += 1
        return v

    def rc(self):
        return self.b(8)

    def rs(self):
        lo = self.rc()
        return lo | (self.rc() << 8)

    def bs(self):
        code = self.b(2)
        return self.rs() if code == 0 else self.rc() if code == 1 else 0 if code == 2 else 256

    def t(self):
        return bytes(self.rc() for _ in range(self.bs())).decode("latin-1")


def modular_char(data, at, signed):
    v, shift = 0, 0
    while True:
        b = data[at]
        at += 1
        if b & 0x80:
            v |= (b & 0x7F) << shift
            shift += 7
            continue
        if signed:
            v |= (b & 0x3F) << shift
            return (-v if b & 0x40 else v), at
        return v | (b << shift), at


def split(path, out):
    data = open(path, "rb").read()
    release = data[:6].decode("latin-1")
    r2000 = 1 if release == "AC1015" else 0
    count = struct.unpack_from("<I", data, 21)[0]
    loc = [struct.unpack_from("<BII", data, 25 + 9 * i)[1:] for i in range(min(count, 3))]
    classes = {}
    cl_at, _ = loc[1]
    size = struct.unpack_from("<I", data, cl_at + 16)[0]
    x = Bits(data[cl_at + 20:cl_at + 20 + size])
    while x.pos < size * 8 - 16:
        number = x.bs()
        x.bs()
        x.t(), x.t()
        name = x.t()
        x.b(1), x.bs()
        classes[number] = CLASS_CODES.get(name, 0xFFFF)
    at = loc[2][0]
    offsets = []
    while True:
        n = struct.unpack_from(">H", data, at)[0]
        if n <= 2:
            break
        end, p, off = at + n, at + 2, 0
        while p < end:
            _, p = modular_char(data, p, False)
            delta, p = modular_char(data, p, True)
            off += delta
            offsets.append(off)
        at = end + 2
    base = os.path.splitext(os.path.basename(path))[0]
    for i, off in enumerate(offsets):
        if off + 2 > len(data):
            continue
        w = struct.unpack_from("<H", data, off)[0]
        size, start = w & 0x7FFF, off + 2
        if w & 0x8000:
            w2 = struct.unpack_from("<H", data, start)[0]
            size |= (w2 & 0x7FFF) << 15
            start += 2
        body = data[start:start + size]
        kind = Bits(body).bs()
        if kind >= 500:
            kind = classes.get(kind, 0xFFFF)
        phase = 1 if kind in OBJECT_KINDS else 2
        with open(os.path.join(out, "%s_%04d" % (base, i)), "wb") as f:
            f.write(bytes([r2000 | (phase << 1), kind & 0xFF, kind >> 8]) + body)
        # The entities of R2000 once more through R2004's decoders (bit 3).
        if r2000 and phase == 2:
            with open(os.path.join(out, "%s_%04d_r2004" % (base, i)), "wb") as f:
                f.write(bytes([r2000 | (phase << 1) | 8, kind & 0xFF, kind >> 8]) + body)


def main(argv):
    os.makedirs(argv[1], exist_ok=True)
    for path in argv[2:]:
        try:
            split(path, argv[1])
        except (struct.error, IndexError, ValueError) as e:
            print("%s: %s" % (path, e), file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv)
