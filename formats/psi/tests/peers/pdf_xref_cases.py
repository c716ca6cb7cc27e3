#!/usr/bin/python3
# Writes small PDF files with classic cross-reference tables, intact and damaged, into the
# folder given: what the cross-reference reader and the repair scan are tested on.
import sys, os

out_dir = sys.argv[1]

def objects():
    content = b"0 0 m 100 100 l S"
    return [
        b"<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Outlines /Count 0 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>",
    ]

def build(objs, order=None, trailer_extra=b"", same_line=False, after_eof=b""):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offs = {}
    for n in (order or range(1, len(objs) + 1)):
        offs[n] = len(out)
        out += b"%d 0 obj\n" % n + objs[n - 1] + b"\nendobj\n"
    x = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for n in range(1, len(objs) + 1):
        out += b"%010d 00000 n \n" % offs[n]
    t = b"<< /Size %d /Root 1 0 R%s >>" % (len(objs) + 1, trailer_extra)
    out += (b"trailer " + t + b"\n") if same_line else (b"trailer\n" + t + b"\n")
    out += b"startxref\n%d\n%%%%EOF\n" % x + after_eof
    return bytes(out), offs, x

def write(name, data):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)

objs = objects()
plain, offs, x = build(objs)
write("plain.pdf", plain)
# Three bytes after the header: every offset is 3 too small.
hdr = plain.index(b"\n") + 1
write("shifted.pdf", plain[:hdr] + b"   " + plain[hdr:])
write("nostartxref.pdf", plain[:plain.rindex(b"startxref")])
write("cut.pdf", plain[:x + 40])
write("truncated.pdf", plain[:x])
# "startxref" beginning 320 bytes before the end.
tail = plain[plain.rindex(b"startxref"):]
write("far.pdf", plain + b"%" + b" " * (320 - len(tail) - 2) + b"\n")
write("sameline.pdf", build(objs, same_line=True)[0])
write("descending.pdf", build(objs, order=range(len(objs), 0, -1))[0])

# An incremental update: object 3 rewritten, a new section chained by /Prev.
def update(base, base_x, loop=False, id_first=False):
    out = bytearray(base)
    o3 = len(out)
    contents = b"/Contents 4 0 R " if id_first else b""
    out += b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] %s>>\nendobj\n" % contents
    x2 = len(out)
    prev = x2 if loop else base_x
    out += b"xref\n0 1\n0000000000 65535 f \n3 1\n%010d 00000 n \n" % o3
    ident = b"/Info 5 0 R /ID [<%s><%s>] " % (b"0f" * 16, b"e1" * 16) if id_first else b""
    out += b"trailer\n<< /Size 7 /Root 1 0 R %s/Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (ident, prev, x2)
    return bytes(out), o3
upd, o3 = update(plain, x)
write("update.pdf", upd)
write("prevloop.pdf", update(plain, x, loop=True)[0])
# /Prev after a long /ID, more than a hundred bytes into the trailer.
write("lateprev.pdf", update(plain, x, id_first=True)[0])

# 57 bytes after the header line: startxref and every offset point 57 bytes early.
write("shifted57.pdf", plain[:hdr] + b"%" + b"x" * 55 + b"\n" + plain[hdr:])

# The hybrid layout: the page tree in an object stream that only the /XRefStm stream lists; the
# classic table leaves those objects out.
def hybrid():
    import zlib
    o = objects()
    members = [(2, o[1]), (3, o[2])]
    head, body = b"", b""
    for n, text in members:
        head += b"%d %d " % (n, len(body))
        body += text + b"\n"
    packed = head + body
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offs = {}
    for n in (1, 4, 5, 6):
        offs[n] = len(out)
        out += b"%d 0 obj\n" % n + o[n - 1] + b"\nendobj\n"
    offs[7] = len(out)
    out += b"7 0 obj\n<< /Type /ObjStm /N 2 /First %d /Length %d >>\nstream\n" % (len(head), len(packed))
    out += packed + b"\nendstream\nendobj\n"
    rows = b"".join(bytes([2, 0, 7, i]) for i in range(2))
    offs[8] = len(out)
    out += b"8 0 obj\n<< /Type /XRef /Size 9 /W [1 2 1] /Index [2 2] /Length %d >>\nstream\n" % len(rows)
    out += rows + b"\nendstream\nendobj\n"
    x = len(out)
    out += b"xref\n0 2\n0000000000 65535 f \n%010d 00000 n \n4 5\n" % offs[1]
    for n in range(4, 9):
        out += b"%010d 00000 n \n" % offs[n]
    out += b"trailer\n<< /Size 9 /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (offs[8], x)
    return bytes(out)
write("hybrid.pdf", hybrid())
