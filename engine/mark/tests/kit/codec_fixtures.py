#!/usr/bin/python3
"""Coded data for the mark library's codec tests, made by the peers.

  codec_fixtures.py deflate OUTDIR    zlib streams: NAME.z and the bytes NAME.raw, listed in OUTDIR/list
"""
import glob
import os
import random
import sys
import zlib


def samples():
    rnd = random.Random(7)
    out = {"random": bytes(rnd.getrandbits(8) for _ in range(120000))}
    text = b""
    for f in sorted(glob.glob(os.path.join(os.path.dirname(os.__file__), "*.py")))[:40]:
        with open(f, "rb") as fh:
            text += fh.read()
        if len(text) > 400000:
            break
    out["text"] = text[:400000]
    rows = bytearray()
    for y in range(300):
        for x in range(900):
            rows.append((x * 3 + y // 7) & 0xFF if (x // 40 + y // 30) % 3 else 255)
    out["rows"] = bytes(rows)
    out["zeros"] = bytes(200000)
    out["tiny"] = b"a"
    out["empty"] = b""
    return out


def deflate(outdir):
    os.makedirs(outdir, exist_ok=True)
    names = []
    strategies = {"default": zlib.Z_DEFAULT_STRATEGY, "fixed": zlib.Z_FIXED, "huffman": zlib.Z_HUFFMAN_ONLY,
                  "rle": zlib.Z_RLE, "filtered": zlib.Z_FILTERED}
    for kind, data in samples().items():
        for level in (0, 1, 6, 9):
            for sname, strategy in strategies.items():
                if level != 6 and sname != "default":
                    continue
                c = zlib.compressobj(level, zlib.DEFLATED, 15, 8, strategy)
                z = c.compress(data) + c.flush()
                assert zlib.decompress(z) == data
                name = "%s_%d_%s" % (kind, level, sname)
                for suffix, blob in ((".z", z), (".raw", data)):
                    with open(os.path.join(outdir, name + suffix), "wb") as fh:
                        fh.write(blob)
                names.append(name)
        # A wrong zlib header in front of the same deflate data.
        z = bytearray(zlib.compress(data, 6))
        z[0], z[1] = 0x12, 0x34
        name = "%s_badheader" % kind
        with open(os.path.join(outdir, name + ".z"), "wb") as fh:
            fh.write(z)
        with open(os.path.join(outdir, name + ".raw"), "wb") as fh:
            fh.write(data)
        names.append(name)
    # Many small blocks: a partial flush after every row, as the PNG writer does.
    c = zlib.compressobj(6)
    data = samples()["rows"]
    z = b"".join(c.compress(data[i:i + 900]) + c.flush(zlib.Z_PARTIAL_FLUSH) for i in range(0, len(data), 900))
    z += c.flush()
    assert zlib.decompress(z) == data
    with open(os.path.join(outdir, "rows_partial.z"), "wb") as fh:
        fh.write(z)
    with open(os.path.join(outdir, "rows_partial.raw"), "wb") as fh:
        fh.write(data)
    names.append("rows_partial")
    with open(os.path.join(outdir, "list"), "w") as fh:
        fh.write("\n".join(names) + "\n")


def main(argv):
    if argv[1] == "deflate":
        deflate(argv[2])
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
