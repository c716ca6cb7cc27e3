#!/usr/bin/python3
"""Writes a WordPerfect 5.1 document: the 16-byte prefix, one packet index block, and a
document area of text runs, hard returns (0x0A) and hard page breaks (0x0C).

Usage: wpfmake.py OUT PARAGRAPHS...   a paragraph "\\f" is a hard page break.
"""
import struct
import sys


def document(paragraphs):
    body = bytearray()
    for p in paragraphs:
        if p == "\f":
            body += b"\x0c"
            continue
        text = p.encode("ascii", "replace")
        # Runs are bytes 0x20-0x7E: anything else became '?'.
        body += bytes(c if 0x20 <= c <= 0x7E else 0x3F for c in text)
        body += b"\x0a"
    index = struct.pack("<HHHI", 0xFFFB, 5, 50, 0) + bytes(40)
    offset = 16 + len(index)
    prefix = b"\xffWPC" + struct.pack("<I", offset) + bytes([1, 0x0A, 0, 1]) + struct.pack("<HH", 0, 0)
    return prefix + index + bytes(body)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(document(sys.argv[2:]))


if __name__ == "__main__":
    main()
