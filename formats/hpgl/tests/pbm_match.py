#!/usr/bin/python3
"""Two PBM pictures aligned on their content boxes: the share of each side's black pixels
within 2 pixels of the other's black, as "ours theirs", and with a third argument the
period of the dash pattern along the first dashed row of each."""
import sys

import numpy as np
from scipy import ndimage


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    parts, pos = [], 0
    while len(parts) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    w, h = int(parts[1]), int(parts[2])
    if parts[0] == b"P6":
        # A colour picture: every pixel that is not white is ink.
        while len(parts) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            parts.append(data[pos:end])
            pos = end
        pos += 1
        px = np.frombuffer(data[pos:pos + w * h * 3], dtype=np.uint8).reshape(h, w, 3)
        return (px < 255).any(axis=2)
    pos += 1
    rows = np.frombuffer(data[pos:pos + (w + 7) // 8 * h], dtype=np.uint8).reshape(h, (w + 7) // 8)
    return np.unpackbits(rows, axis=1)[:, :w].astype(bool)


def content(img):
    ys, xs = np.nonzero(img)
    return img[ys.min():ys.max() + 1, xs.min():xs.max() + 1]


# "rotN": the first picture is turned N degrees clockwise first (a plot that rotates itself).
turn = [int(x[3:]) // 90 for x in sys.argv[3:] if x.startswith("rot")]
a, b = content(np.rot90(read(sys.argv[1]), -turn[0] if turn else 0)), content(read(sys.argv[2]))
h, w = max(a.shape[0], b.shape[0]), max(a.shape[1], b.shape[1])
pa = np.zeros((h, w), bool)
pb = np.zeros((h, w), bool)
pa[:a.shape[0], :a.shape[1]] = a
pb[:b.shape[0], :b.shape[1]] = b
# Within 2 pixels: the pixels whose offsets from a black one have squares summing to at most 4.
DISK = np.array([[dx * dx + dy * dy <= 4 for dx in range(-2, 3)] for dy in range(-2, 3)])
near_b = ndimage.binary_dilation(pb, structure=DISK)
near_a = ndimage.binary_dilation(pa, structure=DISK)
print("%.5f %.5f" % ((pa & near_b).sum() / max(pa.sum(), 1), (pb & near_a).sum() / max(pb.sum(), 1)))


def period(img):
    """The dash period along the topmost long row: the strongest repeat of its pattern."""
    counts = img.sum(axis=1)
    row = int(np.argmax(counts[: max(1, img.shape[0] // 10)]))
    s = img[max(0, row - 2):row + 3].any(axis=0).astype(float)
    xs = np.nonzero(s)[0]
    s = s[xs.min():xs.max() + 1] - s.mean()
    n = len(s)
    corr = np.array([np.dot(s[:-k], s[k:]) / (n - k) for k in range(1, n // 2)])
    start = int(np.argmax(corr < 0))  # past the first fall below zero
    return start + 1 + int(np.argmax(corr[start:]))


if "dash" in sys.argv[3:]:
    print("%d %d" % (period(a), period(b)))
