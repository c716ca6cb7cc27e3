#!/usr/bin/python3
"""DGN V8 design files made from a description, for the storage reader's tests and seeds.

  dgn8_fixture.py make DESCRIPTION.json OUT.dgn   the storage tree as folders (OUT.dgn.d/),
                                                 packed by `gsf createole` into OUT.dgn
  dgn8_fixture.py tree DESCRIPTION.json FOLDER    the folders alone
  dgn8_fixture.py list FILE                      python3-olefile's list: path and size a line
  dgn8_fixture.py plain FILE STORAGE             the parts of a parted stream inflated by
                                                 zlib.decompress, in number order, to stdout
  dgn8_fixture.py seeds FOLDER                   fuzz seeds: FOLDER/parts, FOLDER/elements

The description (JSON):
  {"index": {"models": [{"type": 0, "is3D": 0, "id": 0, "name": "Default", "second": "",
                         "pad": 0}], "header": [0, 64, n, 0]} | absent (no "Dgn^Ix"),
   "nm": STREAM ("Dgn^Nm"), "models": {"ID": {"G": STREAM, "C": STREAM}},
   "raw": {"a/b/c": "hex"}}
  STREAM = [PART...]; PART = {"elements": [ELEMENT...] | "plain": "hex", "level": 6, "flush": "none"|"sync"|"full",
                              "size": size word, "number": part number} | {"raw": "hex", "number": n}
  ELEMENT = {"type": t, "subKind": k, "range": [9 ints], "data": "hex", "links": "hex",
             "attrWords": w, "totalWords": w, "zeroLinks": n (n zero linkage bytes)}
Elements are framed as stored: a 36-byte header (type at 4, totalWords at 8, attrWords at 12,
subKind at 16), the 72-byte range block when given, the data, the linkages.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

PART_HEADER = 16


def element_chunks(e):
    data = bytes.fromhex(e.get("data", ""))
    links = bytes.fromhex(e.get("links", ""))
    rng = e.get("range")
    block = struct.pack("<9q", *rng) if rng else b""
    if len(data) % 2:
        data += b"\0"
    zero_links = int(e.get("zeroLinks", 0))
    attr = e.get("attrWords", (32 + len(block) + len(data)) // 2)
    total = e.get("totalWords", attr + (len(links) + zero_links) // 2)
    head = struct.pack("<4sB3sIII16s", b"\0" * 4, e["type"], b"\0" * 3, total & 0xFFFFFFFF, attr & 0xFFFFFFFF,
                       e.get("subKind", 0), b"\0" * 16)
    yield head + block + data + links
    step = 1 << 24
    while zero_links > 0:
        n = min(step, zero_links)
        yield b"\0" * n
        zero_links -= n


def deflate(chunks, level, flush):
    c = zlib.compressobj(level)
    mode = {"sync": zlib.Z_SYNC_FLUSH, "full": zlib.Z_FULL_FLUSH}.get(flush)
    size = 0
    for chunk in chunks:
        for at in range(0, max(len(chunk), 1), 4096 if mode else max(len(chunk), 1)):
            piece = chunk[at:at + 4096] if mode else chunk
            size += len(piece)
            yield c.compress(piece), size
            if mode:
                yield c.flush(mode), size
    yield c.flush(zlib.Z_FINISH), size


def write_part(path, part):
    with open(path, "wb") as out:
        if "raw" in part:
            out.write(bytes.fromhex(part["raw"]))
            return
        out.write(b"\0" * PART_HEADER)
        size = 0
        if "plain" in part:
            chunks = iter([bytes.fromhex(part["plain"])])
        else:
            chunks = (c for e in part.get("elements", []) for c in element_chunks(e))
        for piece, size in deflate(chunks, part.get("level", 6), part.get("flush", "none")):
            out.write(piece)
        out.seek(0)
        out.write(struct.pack("<I", part.get("size", size) & 0xFFFFFFFF))


def write_stream(folder, parts):
    os.makedirs(folder, exist_ok=True)
    for i, part in enumerate(parts):
        write_part(os.path.join(folder, "$%d" % part.get("number", i + 1)), part)


def model_index(index):
    models = index.get("models", [])
    body = b""
    for m in models:
        name = m.get("name", "").encode("utf-16-le")
        second = m.get("second", "").encode("utf-16-le")
        pad = m.get("pad", 0)
        size = m.get("entrySize", 32 + len(name) + len(second) + pad)
        fixed = struct.pack("<BBBBI8sHHH10s", m.get("type", 0), 0, m.get("is3D", 0), 0, m.get("id", 0), b"\0" * 8,
                            size, len(name), len(second), b"\0" * 10)
        body += fixed + name + second + b"\0" * pad
    header = struct.pack("<4I", *index.get("header", [0, 64, len(models), 0]))
    return zlib.compress(header + body, index.get("level", 6))


def tree(desc, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    if desc.get("index") is not None:
        os.makedirs(os.path.join(folder, "Dgn^Ix"))
        with open(os.path.join(folder, "Dgn^Ix", "Dgn~Mix"), "wb") as out:
            out.write(model_index(desc["index"]))
    if desc.get("nm") is not None:
        write_stream(os.path.join(folder, "Dgn^Nm"), desc["nm"])
    for mid, streams in desc.get("models", {}).items():
        base = os.path.join(folder, "Dgn-Md", "#%06x" % int(mid))
        os.makedirs(base, exist_ok=True)
        for key in ("G", "C"):
            if streams.get(key) is not None:
                write_stream(os.path.join(base, "Dgn^" + key), streams[key])
    for path, hexbytes in desc.get("raw", {}).items():
        full = os.path.join(folder, *path.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(bytes.fromhex(hexbytes))


def pack(folder, out):
    tops = sorted(os.listdir(folder))
    if os.path.exists(out):
        os.unlink(out)
    subprocess.run(["gsf", "createole", os.path.abspath(out)] + tops, cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def listing(path):
    import olefile
    o = olefile.OleFileIO(path)
    for e in sorted(o.listdir(streams=True, storages=False)):
        print("/".join(e), o.get_size("/".join(e)))


def plain(path, storage):
    import olefile
    o = olefile.OleFileIO(path)
    parts = {}
    for e in o.listdir(streams=True, storages=False):
        name = "/".join(e)
        if name.startswith(storage + "/$") and name[len(storage) + 2:].isdigit():
            parts[int(name[len(storage) + 2:])] = name
    out = b""
    n = 1
    while n in parts:
        raw = o.openstream(parts[n]).read()
        if len(raw) > PART_HEADER:
            out += zlib.decompress(raw[PART_HEADER:])
        n += 1
    sys.stdout.buffer.write(out)


def dbl(*values):
    return struct.pack("<%dd" % len(values), *values).hex()


def seeds(folder):
    """A few designs for the storage target (their streams joined by "PART") and the plain
    element streams for the element target."""
    line = {"type": 3, "range": [0, 0, 0, 0, 0, 0, 10, 5, 0], "data": dbl(0, 0, 10, 5)}
    text = {"type": 17, "data": ("0000000000000a00" + dbl(*[1.0] * 8) + "00" * 2 + "48656c6c6f20776f726c64").ljust(
        160, "0")}
    string = {"type": 4, "data": struct.pack("<II", 3, 0).hex() + dbl(0, 0, 1, 1, 2, 0)}
    cell = {"type": 2, "data": (struct.pack("<II", 1, 0).hex() + dbl(0, 0, 4, 4, 1, 0, 0, 1, 2, 2))}
    name_link = "0800d2560000000004000000612e64676e00" + "00" * 0
    level_links = "0800d25600000000050000004c6576656c0000"
    nm = [{"elements": [
        {"type": 9, "data": "00" * 600},
        {"type": 96, "subKind": 1, "data": struct.pack("<I", 1).hex()},
        {"type": 95, "subKind": 1, "data": "01000000" + "00" * 60, "links": level_links[:36]},
        {"type": 96, "subKind": 2, "data": struct.pack("<I", 1).hex()},
        {"type": 95, "subKind": 2, "data": "00" * 12 + "04000000" + "41726961"},
        {"type": 98, "data": "00" * 232 + "0000" + "0000" + "00000000" + "00" * 32}]}]
    models = {"0": {"G": [{"elements": [line, text, string, cell, line, line]}],
                    "C": [{"elements": [{"type": 100, "data": "00" * 336, "links": name_link}]}]}}
    designs = {
        "basic": {"index": {"models": [{"name": "Default"}]}, "nm": nm, "models": models},
        "noindex": {"nm": nm, "models": models},
    }
    os.makedirs(os.path.join(folder, "parts"), exist_ok=True)
    os.makedirs(os.path.join(folder, "elements"), exist_ok=True)
    for name, desc in designs.items():
        work = os.path.join(folder, name + ".d")
        tree(desc, work)
        joined = b""
        for rel in ("Dgn^Ix/Dgn~Mix", "Dgn^Nm/$1", "Dgn-Md/#000000/Dgn^G/$1", "Dgn-Md/#000000/Dgn^C/$1"):
            p = os.path.join(work, *rel.split("/"))
            joined += (open(p, "rb").read() if os.path.exists(p) else b"") + b"PART"
        with open(os.path.join(folder, "parts", name), "wb") as out:
            out.write(joined)
        shutil.rmtree(work)
    for name, elements in (("model", [line, text, string, cell, line]), ("file", nm[0]["elements"])):
        with open(os.path.join(folder, "elements", name), "wb") as out:
            for e in elements:
                for c in element_chunks(e):
                    out.write(c)


def main(argv):
    if len(argv) == 4 and argv[1] in ("make", "tree"):
        with open(argv[2]) as f:
            desc = json.load(f)
        folder = argv[3] + ".d" if argv[1] == "make" else argv[3]
        tree(desc, folder)
        if argv[1] == "make":
            pack(folder, argv[3])
        return 0
    if len(argv) == 3 and argv[1] == "list":
        listing(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "plain":
        plain(argv[2], argv[3])
        return 0
    if len(argv) == 3 and argv[1] == "seeds":
        seeds(argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
