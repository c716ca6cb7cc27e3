# The PDF writer of the peer scripts: objects numbered from 1 in the order given, a classic
# cross-reference table and a trailer whose Root is object 1.
def write_pdf(path, objects, header=b'%PDF-1.4\n'):
    pdf, offsets = bytearray(header), []
    for i, o in enumerate(objects):
        offsets.append(len(pdf))
        pdf += b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n'
    xref = len(pdf)
    pdf += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
    for o in offsets:
        pdf += b'%010d 00000 n \n' % o
    pdf += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
    open(path, 'wb').write(pdf)
