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
def update(base, base_x, loop=False):
    out = bytearray(base)
    o3 = len(out)
    out += b"3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >>\nendobj\n"
    x2 = len(out)
    prev = x2 if loop else base_x
    out += b"xref\n0 1\n0000000000 65535 f \n3 1\n%010d 00000 n \n" % o3
    out += b"trailer\n<< /Size 7 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (prev, x2)
    return bytes(out), o3
upd, o3 = update(plain, x)
write("update.pdf", upd)
write("prevloop.pdf", update(plain, x, loop=True)[0])
