#!/usr/bin/python3
"""Colour fixtures and numpy oracles for the mark library's colour stage tests.

  colour_peers.py planes IN OUT        W H, then the red, green and blue planes (PIL RGB)
  colour_peers.py indexed IN OUT       W H, the 8-bit indices, the 256 x RGB palette
  colour_peers.py rgb332 IN OUT        the 3-3-2 index of every pixel (numpy)
  colour_peers.py expand IN OUT        indices through their palette to R, G, B planes
  colour_peers.py nearest IN OUT N     indices to the nearest of the first N 3-3-2 entries
  colour_peers.py pgm OUT W H KIND [SEED]  a grey PGM: flat:V, ramp, noise
  colour_peers.py many OUT W H N       an RGB PPM of N distinct colours in stripes
"""
import sys

import numpy as np
from PIL import Image


def header(w, h):
    return f"{w} {h}\n".encode()


def planes(src, out):
    a = np.asarray(Image.open(src).convert("RGB"), dtype=np.uint8)
    h, w, _ = a.shape
    with open(out, "wb") as f:
        f.write(header(w, h))
        for c in range(3):
            f.write(np.ascontiguousarray(a[:, :, c]).tobytes())


def indexed(src, out):
    img = Image.open(src)
    assert img.mode == "P", img.mode
    idx = np.asarray(img, dtype=np.uint8)
    pal = np.zeros(768, dtype=np.uint8)
    p = np.frombuffer(bytes(img.getpalette()), dtype=np.uint8)[:768]
    pal[: len(p)] = p
    h, w = idx.shape
    with open(out, "wb") as f:
        f.write(header(w, h) + idx.tobytes() + pal.tobytes())


def rgb332(src, out):
    a = np.asarray(Image.open(src).convert("RGB"), dtype=np.uint8)
    r, g, b = a[:, :, 0], a[:, :, 1], a[:, :, 2]
    v = (r & 0xE0) + ((g >> 3) & 0x1C) + (b >> 6)
    open(out, "wb").write(v.astype(np.uint8).tobytes())


def expand(src, out):
    img = Image.open(src)
    idx = np.asarray(img, dtype=np.uint8)
    pal = np.zeros((256, 3), dtype=np.uint8)
    p = np.frombuffer(bytes(img.getpalette()), dtype=np.uint8)[:768].reshape(-1, 3)
    pal[: len(p)] = p
    rgb = pal[idx]
    open(out, "wb").write(b"".join(np.ascontiguousarray(rgb[:, :, c]).tobytes() for c in range(3)))


def levels332(n):
    i = np.arange(n)
    lv = lambda v, add: np.where(v > 128, v + add, v)
    return np.stack([lv(i & 0xE0, 31), lv((i & 0x1C) * 8, 31), lv((i & 3) * 64, 63)], axis=1)


def nearest(src, out, n):
    img = Image.open(src)
    idx = np.asarray(img, dtype=np.uint8)
    pal = np.zeros((256, 3), dtype=np.int64)
    p = np.frombuffer(bytes(img.getpalette()), dtype=np.uint8)[:768].reshape(-1, 3)
    pal[: len(p)] = p
    t = levels332(n).astype(np.int64)
    d = ((pal[:, None, :] - t[None, :, :]) ** 2).sum(axis=2)
    m = d.argmin(axis=1).astype(np.uint8)  # first of equal distances
    open(out, "wb").write(m[idx].tobytes())


def pgm(out, w, h, kind, seed=1):
    rng = np.random.default_rng(seed)
    if kind.startswith("flat:"):
        a = np.full((h, w), int(kind[5:]), dtype=np.uint8)
    elif kind == "ramp":
        a = np.tile((np.arange(w) * 255 // max(w - 1, 1)).astype(np.uint8), (h, 1))
    else:
        a = rng.integers(0, 256, (h, w), dtype=np.uint8)
    open(out, "wb").write(b"P5\n%d %d\n255\n" % (w, h) + a.tobytes())


def many(out, w, h, n):
    rng = np.random.default_rng(7)
    cols = rng.choice(4096, n, replace=False)
    c = np.stack([(cols >> 8) * 16, ((cols >> 4) & 15) * 16, (cols & 15) * 16], axis=1).astype(np.uint8)
    a = c[(np.arange(w * h) * n // (w * h)) % n].reshape(h, w, 3)
    open(out, "wb").write(b"P6\n%d %d\n255\n" % (w, h) + a.tobytes())


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "planes":
        planes(*args)
    elif cmd == "indexed":
        indexed(*args)
    elif cmd == "rgb332":
        rgb332(*args)
    elif cmd == "expand":
        expand(*args)
    elif cmd == "nearest":
        nearest(args[0], args[1], int(args[2]))
    elif cmd == "pgm":
        pgm(args[0], int(args[1]), int(args[2]), args[3], int(args[4]) if len(args) > 4 else 1)
    elif cmd == "many":
        many(args[0], int(args[1]), int(args[2]), int(args[3]))
    else:
        sys.exit("unknown command " + cmd)
