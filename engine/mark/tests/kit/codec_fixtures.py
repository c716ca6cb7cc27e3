#!/usr/bin/python3
"""Coded data for the mark library's codec tests, made by the peers.

  codec_fixtures.py deflate OUTDIR    zlib streams: NAME.z and the bytes NAME.raw, listed in OUTDIR/list
  codec_fixtures.py lzw OUTDIR        tiffcp LZW images: NAME.lzw (strips or tiles one after the other),
                                      NAME.raw (the lines of tiffcp -c none, tiles side by side) and
                                      OUTDIR/list lines "NAME width height tilewidth tilelength bits flags tiles"
  codec_fixtures.py strips TIFF OUT   the strips of a TIFF one after the other
  codec_fixtures.py png OUTDIR        PNGs by PIL and ImageMagick: NAME.idat (the joined IDAT data),
                                      NAME.raw (PIL's lines, interlaced ones pass by pass) and
                                      OUTDIR/list lines "NAME width height bits interlace"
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


def tiff_parts(path):
    from PIL import Image, TiffImagePlugin
    im = Image.open(path)
    tags = im.tag_v2
    tiled = 322 in tags
    offsets = tags[324] if tiled else tags[273]
    counts = tags[325] if tiled else tags[279]
    if isinstance(offsets, int):
        offsets, counts = (offsets,), (counts,)
    with open(path, "rb") as fh:
        data = fh.read()
    parts = [data[o:o + c] for o, c in zip(offsets, counts)]
    return im, tags, tiled, parts


def lzw(outdir):
    import subprocess
    import numpy as np
    from PIL import Image
    os.makedirs(outdir, exist_ok=True)
    rnd = np.random.default_rng(4)
    w, h = 333, 197
    yy, xx = np.mgrid[0:h, 0:w]
    grey = ((xx * 2 + yy) % 256).astype(np.uint8)
    grey[rnd.random((h, w)) < 0.05] = 17
    rgb = np.stack([grey, (xx * 5 % 256).astype(np.uint8), (yy * 3 % 256).astype(np.uint8)], -1)
    cmyk = np.concatenate([rgb, (255 - grey)[..., None]], -1)
    src = {
        "grey": Image.fromarray(grey, "L"),
        "rgb": Image.fromarray(rgb, "RGB"),
        "cmyk": Image.fromarray(cmyk, "CMYK"),
        "bw": Image.fromarray(((xx // 7 + yy // 5) % 3 == 0), "L").convert("1"),
        "noise": Image.fromarray(rnd.integers(0, 256, (h, w), dtype=np.uint8), "L"),
    }
    cases = [("grey", ["-c", "lzw"]), ("grey_pred", ["-c", "lzw:2"]), ("rgb", ["-c", "lzw"]),
             ("rgb_pred", ["-c", "lzw:2", "-r", "16"]), ("cmyk", ["-c", "lzw"]), ("bw", ["-c", "lzw"]),
             ("noise", ["-c", "lzw"]), ("grey_tiles", ["-c", "lzw", "-t", "-w", "64", "-l", "64"]),
             ("rgb_tiles", ["-c", "lzw:2", "-t", "-w", "64", "-l", "64"])]
    lines = []
    for name, args in cases:
        base = name.split("_")[0]
        plain = os.path.join(outdir, base + "_src.tif")
        src[base].save(plain)
        coded = os.path.join(outdir, name + ".tif")
        subprocess.check_call(["tiffcp"] + args + [plain, coded])
        lines.append(describe(outdir, name, coded))
    gopher = "/usr/share/gocode/src/golang.org/x/image/testdata/blue-purple-pink.lzwcompressed.tiff"
    if os.path.exists(gopher):
        lines.append(describe(outdir, "gopher", gopher))
    with open(os.path.join(outdir, "list"), "w") as fh:
        fh.write("\n".join(lines) + "\n")


def describe(outdir, name, coded):
    import subprocess
    im, tags, tiled, parts = tiff_parts(coded)
    with open(os.path.join(outdir, name + ".lzw"), "wb") as fh:
        fh.write(b"".join(parts))
    with open(os.path.join(outdir, name + ".sizes"), "w") as fh:
        fh.write(" ".join(str(len(p)) for p in parts))
    plain = os.path.join(outdir, name + "_none.tif")
    subprocess.check_call(["tiffcp", "-c", "none", coded, plain])
    _, _, _, raw = tiff_parts(plain)
    w, h = im.size
    bps = tags.get(258, 1)
    bits = sum(bps) if isinstance(bps, tuple) else bps
    if isinstance(bps, tuple) and len(bps) == 1:
        bits = bps[0]
    pred = tags.get(317, 1) == 2
    flags = (2 if pred else 0) | (4 if tags.get(262) == 5 else 0)
    tw = tags.get(322, 0)
    tl = tags.get(323, 0)
    if tiled:
        across = (w + tw - 1) // tw
        rowbytes = tw * bits // 8 if bits >= 8 else (tw * bits + 7) // 8
        out = bytearray()
        down = (h + tl - 1) // tl
        for ty in range(down):
            for y in range(tl):
                if ty * tl + y >= h:
                    break
                for tx in range(across):
                    t = raw[ty * across + tx]
                    out += t[y * rowbytes:(y + 1) * rowbytes]
        raw = [bytes(out)]
    with open(os.path.join(outdir, name + ".raw"), "wb") as fh:
        fh.write(b"".join(raw))
    return "%s %d %d %d %d %d %d %d" % (name, w, h, tw, tl, bits, flags, len(parts) if tiled else 0)


def idat(path):
    import struct
    data = open(path, "rb").read()
    at, out = 8, b""
    while at < len(data):
        n, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            out += data[at + 8:at + 8 + n]
        at += 12 + n
    return out


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(outdir):
    import subprocess
    import numpy as np
    from PIL import Image
    os.makedirs(outdir, exist_ok=True)
    rnd = np.random.default_rng(9)
    w, h = 123, 77
    yy, xx = np.mgrid[0:h, 0:w]
    grey = ((xx * 3 + yy * 2) % 256).astype(np.uint8)
    grey[rnd.random((h, w)) < 0.1] = 200
    rgb = np.stack([grey, (xx * 7 % 256).astype(np.uint8), (255 - grey)], -1)
    rgba = np.concatenate([rgb, (yy * 3 % 256).astype(np.uint8)[..., None]], -1)
    g16 = (grey.astype(np.uint16) * 257 + xx.astype(np.uint16)).astype(">u2")
    bw = ((xx // 3 + yy // 4) % 3 == 0)
    cases = [("grey", Image.fromarray(grey, "L"), grey, 8), ("rgb", Image.fromarray(rgb, "RGB"), rgb, 24),
             ("rgba", Image.fromarray(rgba, "RGBA"), rgba, 32), ("grey16", None, g16, 16),
             ("bw", Image.fromarray(bw).convert("1"), bw, 1)]
    lines = []
    for name, im, arr, bits in cases:
        src = os.path.join(outdir, name + "_src.png")
        if im is None:
            Image.fromarray(g16.astype(np.uint16)).save(src.replace(".png", ".tif"))
            subprocess.check_call(["convert", src.replace(".png", ".tif"), "-depth", "16", "PNG48:" + src
                                   if False else src])
        else:
            im.save(src, optimize=False)
        for interlace in (0, 1):
            path = src if not interlace else os.path.join(outdir, name + "_i.png")
            if interlace:
                subprocess.check_call(["convert", src, "-interlace", "PNG", "-define", "png:bit-depth=%d" % min(bits, 16)
                                       if bits <= 16 else "png:bit-depth=8", path])
            back = Image.open(path)
            if interlace != (1 if back.info.get("interlace") else 0):
                continue
            def pack(a):
                if bits == 1:
                    return np.packbits(a.astype(np.uint8), axis=1).tobytes() if a.size else b""
                return a.tobytes()
            if interlace:
                raw = b""
                for x0, y0, dx, dy in ADAM7:
                    part = arr[y0::dy, x0::dx]
                    if part.size:
                        raw += pack(part)
            else:
                raw = pack(arr)
            tag = name + ("_i" if interlace else "")
            with open(os.path.join(outdir, tag + ".idat"), "wb") as fh:
                fh.write(idat(path))
            with open(os.path.join(outdir, tag + ".raw"), "wb") as fh:
                fh.write(raw)
            lines.append("%s %d %d %d %d" % (tag, w, h, bits, interlace))
    with open(os.path.join(outdir, "list"), "w") as fh:
        fh.write("\n".join(lines) + "\n")


def main(argv):
    if argv[1] == "png":
        png(argv[2])
        return 0
    if argv[1] == "deflate":
        deflate(argv[2])
        return 0
    if argv[1] == "lzw":
        lzw(argv[2])
        return 0
    if argv[1] == "strips":
        _, _, _, parts = tiff_parts(argv[2])
        with open(argv[3], "wb") as fh:
            fh.write(b"".join(parts))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
