#!/usr/bin/python3
"""Writes the outside files of the UI tests: help files with a context map, binary mask
files and pen map files. Usage: ui_files.py <kind> <case> <out>."""
import configparser
import struct
import sys


def help_file(case):
    # Magic, directory offset, then the directory at offset + 55.
    directory_at = 64
    ids = [10, 4000, 77]
    names = [b"|SYSTEM", b"|TOPIC"]
    if case != "nomap":
        names.append(b"|CTXOMAP")
    map_at = 512
    body = bytearray(directory_at + 55)
    struct.pack_into("<II", body, 0, 220991, directory_at)
    for name in names:
        body += name + b"\0" + struct.pack("<I", map_at if name == b"|CTXOMAP" else 300)
    if case == "longname":
        body[directory_at + 55:] = b"X" * 25 + b"\0" + struct.pack("<I", 0)
    body += bytes(max(0, map_at + 9 - len(body)))
    entries = b"".join(struct.pack("<II", i, 1000 + i) for i in ids)
    body += struct.pack("<H", len(ids)) + entries
    if case == "outside":
        body += struct.pack("<II", 5000, 0)
        struct.pack_into("<H", body, map_at + 9, len(ids) + 1)
    return bytes(body)


def mask_entry(rgb, kind, drawn=(0, 0, 0), width=(0, 0, 0), no_width=0, bitmap=None):
    e = bytearray(160 if kind == 1 else 148)
    e[4:7] = bytes(rgb)
    struct.pack_into("<iiii", e, 40, kind, width[0], width[1], width[2])
    e[57] = no_width
    if kind == 2:
        e[144:147] = bytes(drawn)
    if kind == 1:
        depth, w, h, bpr, rows = bitmap
        struct.pack_into("<iiiH", e, 144, depth, w, h, bpr)
        e += rows
    struct.pack_into("<I", e, 0, len(e))
    return bytes(e)


def mask_table(label, entries, next_pos=0, flags=0, width=(0, 0, 0), source=1, colour_flag=0,
               count=None, limit=None):
    body = b"".join(entries)
    h = bytearray(72)
    h[0:len(label)] = label
    struct.pack_into("<iiiiiiii", h, 32, width[0], width[1], width[2],
                     len(entries) if count is None else count, next_pos, flags, 0,
                     len(body) if limit is None else limit)
    h[64] = source
    h[65] = colour_flag
    return bytes(h) + body


def mask_file(case):
    head = b"|$$'J\0\0\0"
    red = mask_entry((250, 0, 0), 2, drawn=(1, 2, 3), width=(3, 100, 1))
    blue = mask_entry((0, 0, 250), 2, drawn=(4, 5, 6))
    white = mask_entry((255, 255, 255), 2, drawn=(0, 0, 0))
    brush = mask_entry((9, 9, 9), 1, bitmap=(1, 8, 2, 4, bytes([0xAA, 0, 0, 0, 0x0F, 0, 0, 0])))
    odd = mask_entry((7, 7, 7), 1, bitmap=(1, 24, 2, 3, bytes([1, 2, 3, 4, 5, 6])))
    if case == "two":
        first = mask_table(b"Screen", [red, blue], flags=0x01)
        second_at = len(head) + len(first)
        first = mask_table(b"Screen", [red, blue], next_pos=second_at, flags=0x01)
        return head + first + mask_table(b"Print", [white, brush], flags=0x02)
    if case == "exact":
        return head + mask_table(b"Exact", [red, blue, white, brush, odd])
    if case in ("count0", "count257"):
        return head + mask_table(b"Bad", [red], count=0 if case == "count0" else 257)
    if case == "cycle":
        return head + mask_table(b"Loop", [red], next_pos=len(head))
    if case == "short":
        e = bytearray(red)
        struct.pack_into("<I", e, 0, 20)
        return head + mask_table(b"Short", [bytes(e[:20])], limit=1000)
    if case == "limit":
        return head + mask_table(b"Limit", [red, blue], limit=len(red))
    if case == "rows":
        e = bytearray(brush)
        struct.pack_into("<i", e, 152, 1000)   # more rows than the entry holds
        return head + mask_table(b"Rows", [bytes(e)])
    if case == "width":
        return head + mask_table(b"Width", [red, blue], width=(1, 100, 1), source=0)
    raise SystemExit("unknown mask case " + case)


def pen_file(case, out):
    c = configparser.RawConfigParser()
    c.optionxform = str
    c["Table Information"] = {"table title": "T" * 300 if case == "longtitle" else "Plotter pens",
                              "number of pens": "9"}
    c["Pen 3"] = {
        "line color mapped on": "1,2,0",
        "line color": "10,20,30",
        "bilevel line pattern": "FF00FF00FF00FF00",
        "weight mapped on": "1,0,1",
        "map weight units": "2",
        "weight": "0.1",
        "fill color mapped on": "0,1,2",
        "fill color": "255,128,0",
        "bilevel fill pattern": "0123456789abcdef",
    }
    c["Pen 7"] = {
        "line color mapped on": "2,1,3",
        "line color": "10,20,300",
        "bilevel line pattern": "FF00FF00FF00FF0",
        "weight mapped on": "2,1,1",
        "map weight units": "7",
        "weight": "2.5",
        "fill color mapped on": "1,1,1",
        "fill color": "1,2",
    }
    with open(out, "w") as f:
        c.write(f)


def main():
    kind, case, out = sys.argv[1:4]
    if kind == "pen":
        pen_file(case, out)
        return
    base = ("full" if kind == "help" else "two") if case.startswith("trunc") else case
    data = help_file(base) if kind == "help" else mask_file(base)
    if case.startswith("trunc"):
        data = data[:int(case[5:])]
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
