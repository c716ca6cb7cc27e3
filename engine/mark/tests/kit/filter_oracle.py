#!/usr/bin/python3
"""Oracle of the convolution stage: numpy over the same integer weights.

  filter_oracle.py IMAGE KW KH BIAS WEIGHTS OUT   WEIGHTS: 'box' or KW*KH comma-separated floats

Writes the grey picture of IMAGE (PIL 'L') then its red, green and blue planes, each as
W x H bytes after a line "W H", and then the same four convolved: edges repeated, weights
trunc(w * 1024) (a box: trunc(1024 / (KW * KH))), sum >> 10 plus BIAS, clamped to 0..255.
"""
import sys

import numpy as np
from PIL import Image


def convolve(a, kw, kh, bias, weights):
    h, w = a.shape
    # The stage sends a line once the kh // 2 lines below it have come.
    top, left = kh - 1 - kh // 2, (kw - 1) // 2
    p = np.pad(a.astype(np.int64), ((top, kh // 2), (left, kw - 1 - left)), mode="edge")
    acc = np.zeros((h, w), dtype=np.int64)
    for r in range(kh):
        for c in range(kw):
            acc += p[r:r + h, c:c + w] * weights[r * kw + c]
    return np.clip((acc >> 10) + bias, 0, 255).astype(np.uint8)


def main(argv):
    img = Image.open(argv[1])
    kw, kh, bias = int(argv[2]), int(argv[3]), int(argv[4])
    if argv[5] == "box":
        weights = [1024 // (kw * kh)] * (kw * kh)
    else:
        weights = [int(np.float32(float(v)) * np.float32(1024.0)) for v in argv[5].split(",")]
    rgb = np.array(img.convert("RGB"))
    planes = [np.array(img.convert("L"))] + [rgb[:, :, k] for k in range(3)]
    h, w = planes[0].shape
    with open(argv[6], "wb") as f:
        f.write(b"%d %d\n" % (w, h))
        for p in planes:
            f.write(p.tobytes())
        for p in planes:
            f.write(convolve(p, kw, kh, bias, weights).tobytes())


if __name__ == "__main__":
    sys.exit(main(sys.argv))
