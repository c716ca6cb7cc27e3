#!/usr/bin/python3
"""A scanner's run-coded streams of a PBM page, for the scan decoders' tests.

  scan_encoder.py ctx IN.pbm OUT [SEED]
      0 ends a line, 1..127 a black run, 128..255 a white run of byte - 128; runs are cut
      at random, zero white runs (128) put between, and a full line may end on any byte.
  scan_encoder.py vrle IN.pbm OUT LEADING RUNLINES MOST [SEED]
      the first RUNLINES lines run-coded (steps to each transition, 254 a step without one,
      255 the end, sometimes a second 255, then 1 or 17 to go on), then packed lines with 1
      white and two bytes of padding to the end of the page; LEADING 1 codes for the
      leading-entry option, where a line's table starts black unless it starts with two 0
      steps. Written as buffers of 1 to MOST bytes, each a 32-bit little-endian length and
      its bytes; a buffer may end with a line and the next start with a mode byte (1 or
      255 run-coded, anything else raw), but never between the two 255s or before a 17.
"""
import random
import struct
import sys

import numpy as np
from PIL import Image


def rows(path):
    a = np.array(Image.open(path).convert("1"), dtype=np.uint8)
    return [(r == 0).astype(np.uint8) for r in a]  # 1 black


def transitions(row):
    """The run table's entries of a row (1-based first black, first white, ...)."""
    out, colour = [], 0
    for x, v in enumerate(row):
        if v != colour:
            out.append(x + 1)
            colour = v
    return out


def runs(row):
    out, x = [], 0
    while x < len(row):
        y = x
        while y < len(row) and row[y] == row[x]:
            y += 1
        out.append((int(row[x]), y - x))
        x = y
    return out


def ctx(page, rnd):
    out = bytearray()
    for row in page:
        left = len(row)
        for black, n in runs(row):
            while n:
                k = min(n, rnd.randint(1, 127))
                out.append(k if black else 128 + k)
                n -= k
                left -= k
                # Not after the line's last pixel: any byte there ends the line.
                if left and rnd.random() < 0.1:
                    out.append(128)
        out.append(0 if rnd.random() < 0.7 else rnd.randint(1, 255))
    return bytes(out)


def steps(entries, rnd):
    out, pos = bytearray(), 1
    for t in entries:
        step = t - pos
        while step >= 254:
            out.append(254)
            step -= 254
        out.append(step)
        pos = t
    return out


def vrle(page, leading, run_lines, rnd):
    """The stream as bytes, where a buffer must end and where it must not."""
    width = len(page[0])
    out = bytearray([rnd.choice([1, 255]) if run_lines else rnd.choice([0, 7, 2])])
    must, never = set(), set()
    for y, row in enumerate(page):
        if y >= run_lines:
            bits = np.packbits(1 - row).tobytes()
            out += bits + bytes([rnd.randint(0, 255), rnd.randint(0, 255)])
            continue
        t = [e for e in transitions(row) if e <= width]
        if leading:
            if t and t[0] == 1:
                t = ([1] if rnd.random() < 0.5 else []) + t[1:]
            else:
                t = [1, 1] + t
        out += steps(t, rnd)
        out.append(255)
        if y + 1 == len(page):
            break
        raw = y + 1 == run_lines
        if rnd.random() < 0.3:
            # A buffer ends with the line: the next one starts with a mode byte.
            must.add(len(out))
            out.append(rnd.choice([0, 17, 2]) if raw else rnd.choice([1, 255]))
        else:
            if rnd.random() < 0.3:
                never.add(len(out))
                out.append(255)
            go_on = 0 if raw else rnd.choice([1, 17])
            if go_on == 17:
                # At a buffer's start 17 would be a mode byte choosing raw data.
                never.add(len(out))
            out.append(go_on)
    return bytes(out), must, never


def buffers(data, must, never, most, rnd):
    out, start, want = [], 0, rnd.randint(1, most)
    for at in range(1, len(data) + 1):
        if at == len(data) or at in must or (at - start >= want and at not in never):
            out.append(data[start:at])
            start, want = at, rnd.randint(1, most)
    return out


def main(argv):
    page = rows(argv[2])
    if argv[1] == "ctx":
        rnd = random.Random(int(argv[4]) if len(argv) > 4 else 1)
        data = ctx(page, rnd)
    else:
        rnd = random.Random(int(argv[7]) if len(argv) > 7 else 1)
        data, must, never = vrle(page, int(argv[4]), int(argv[5]), rnd)
        data = b"".join(struct.pack("<I", len(b)) + b for b in buffers(data, must, never, int(argv[6]), rnd))
    with open(argv[3], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
