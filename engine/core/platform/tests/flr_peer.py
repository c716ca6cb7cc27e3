# Peer of the file layer tests: packs and unpacks numbers with struct, reads random spans
# of a file with Python's own reads, builds ASCII85 blocks with base64.a85encode, and reads
# and writes tagged streams from the format's rules (independently of the engine's code).
import base64
import fcntl
import os
import random
import struct
import sys
import time


def pack(table, out):
    # table lines: "<struct format> <value>"
    with open(table) as f, open(out, "wb") as o:
        for line in f:
            fmt, value = line.split()
            v = float(value) if fmt[-1] in "fd" else int(value, 0)
            o.write(struct.pack(fmt, v))


def unpack(table, data):
    # prints one value a line, reading data with the formats of the table
    with open(table) as f, open(data, "rb") as d:
        for line in f:
            fmt = line.split()[0]
            (v,) = struct.unpack(fmt, d.read(struct.calcsize(fmt)))
            print(repr(v) if isinstance(v, float) else v)


def randfile(path, size, pairs, seed, spans, expected):
    rnd = random.Random(int(seed))
    size = int(size)
    with open(path, "wb") as f:
        f.write(rnd.randbytes(size))
    with open(path, "rb") as f, open(spans, "w") as s, open(expected, "wb") as e:
        for _ in range(int(pairs)):
            off = rnd.randrange(0, size + 100)
            n = rnd.choice([1, 2, 7, 100, 4000, 16383, 16384, 16385, 40000, rnd.randrange(1, 70000)])
            f.seek(off)
            got = f.read(n)
            s.write("%d %d %d\n" % (off, n, len(got)))
            e.write(got)


def a85block(payload, block, per_line, eol, tag):
    data = open(payload, "rb").read()
    per_line = int(per_line)
    eol = eol.encode().decode("unicode_escape").encode("latin-1")
    lines = []
    for i in range(0, len(data), per_line):
        piece = data[i:i + per_line]
        # The block's groups are always five characters: no 'z' for zero groups.
        text = base64.a85encode(piece, pad=True).replace(b"z", b"!!!!!")
        lines.append(text + eol)
    last = len(data) - (len(lines) - 1) * per_line if lines else 0
    trailer = b"v" + bytes([33 + last // 85, 33 + last % 85])
    with open(block, "wb") as f:
        f.write(b"|>$$'85 block made by the peer" + eol)
        f.write(b"Creator=peer" + eol)
        f.write(b"xFileData=%d" % per_line + eol)
        f.write(b"".join(lines))
        f.write(trailer)
        f.write(tag.encode())


MAGIC = b"\x7c\x3e\x24\x24\x27"


def tfl_decode(path):
    # prints "H <type char> <version>" and one "T <tag> <type> <length> <hex>" a tag
    b = open(path, "rb").read()
    assert b[:5] == MAGIC, "magic"
    print("H %s %d" % (chr(b[5]), b[6]))
    p = 7
    while p < len(b):
        tag = struct.unpack_from("<b", b, p)[0]
        t = struct.unpack_from("<b", b, p + 1)[0]
        p += 2
        if t < 0:
            n, t = -t, 5
        elif t == 0:
            n = 0
        elif t in (1, 2, 3, 4):
            n = {1: 1, 2: 2, 3: 4, 4: 4}[t]
        elif t in (6, 7, 8):
            n = struct.unpack_from("<H", b, p)[0]
            p += 2
        elif t == 9:
            n = struct.unpack_from("<I", b, p)[0]
            p += 4
        else:
            raise SystemExit("bad type %d" % t)
        data = b[p:p + n]
        assert len(data) == n, "short"
        p += n
        print("T %d %d %d %s" % (tag, t, n, data.hex() if n <= 64 else "len%d:%d" % (n, sum(data) % 65521)))


def tag(num, t, data=b""):
    out = struct.pack("<b", num)
    if t == 5:
        return out + struct.pack("<b", -len(data)) + data
    out += struct.pack("<b", t)
    if t in (6, 7, 8):
        return out + struct.pack("<H", len(data)) + data
    if t == 9:
        return out + struct.pack("<I", len(data)) + data
    return out + data


def tfl_encode(path, case):
    head = MAGIC + b"E\x03"
    body = (tag(1, 0) + tag(2, 1, b"\x7f") + tag(3, 2, struct.pack("<h", -2)) +
            tag(4, 3, struct.pack("<i", -70000)) + tag(5, 4, struct.pack("<I", 0xDEADBEEF)) +
            tag(6, 5, b"hello text") + tag(7, 6, bytes(range(200))) +
            tag(8, 7, struct.pack("<3h", 1, -1, 300)) + tag(9, 8, struct.pack("<2i", 5, -5)) +
            tag(-56, 9, b"") + tag(10, 9, bytes(range(256)) * 10))
    if case == "good":
        data = head + body
    elif case == "badtype":
        data = head + tag(1, 2, b"\x01\x00") + b"\x02\x0c"
    elif case == "plain5":
        data = head + b"\x01\x05abc"
    elif case == "short":
        data = head[:6]
    elif case == "magic":
        data = b"\x7c\x3e\x24\x24\x28E\x03" + body
    elif case == "retired":
        data = MAGIC + b"H\x01" + body
    elif case == "smallbuf":
        data = head + tag(1, 5, b"0123456789X") + tag(2, 6, b"A" * 40) + tag(3, 1, b"\x09")
    elif case == "truncated":
        data = head + tag(1, 6, b"B" * 100)[:50]
    else:
        raise SystemExit("case")
    open(path, "wb").write(data)


def hold_writer(path, ready):
    # Another program with the file open for writing: the engine's writer byte held (an open
    # file description's lock), told through `ready`, until the test ends this process.
    fd = os.open(path, os.O_RDWR)
    lock = struct.pack("hhxxxxqqi4x", fcntl.F_RDLCK, os.SEEK_SET, 0x7FFFFFFFFFFF0000, 1, 0)
    fcntl.fcntl(fd, fcntl.F_OFD_SETLK, lock)
    open(ready, "w").close()
    time.sleep(60)


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    {"pack": pack, "unpack": unpack, "randfile": randfile, "a85block": a85block,
     "tfl-decode": tfl_decode, "tfl-encode": tfl_encode, "hold-writer": hold_writer}[cmd](*args)
