# Excel workbooks no tool here writes: BIFF5 "Book" streams (LibreOffice exports no BIFF5) and
# BIFF8 ones whose shared strings cross CONTINUE records as a test needs, in a compound file;
# and copies of LibreOffice's workbooks with a record spliced in or the stream renamed.
#
#   xlsmake.py biff5 OUT              three sheets ("First", "Hidden" hidden, "Third") of labels
#   xlsmake.py biff8 OUT              (prints the strings, a line each) the same sheets; their labels in the shared strings, one of
#                                     them 8-bit text that goes on in 16-bit characters in a
#                                     CONTINUE record, one across three records, one rich, one
#                                     phonetic
#   xlsmake.py formats CASES OUT      one sheet, a row per line of CASES ("format<TAB>value"): the
#                                     number in column 0 under an XF naming that format (a
#                                     built-in one by its index "#n", "=n:text" a FORMAT record
#                                     at index n, else a FORMAT record from 164 on)
#   xlsmake.py filepass IN OUT        IN's "Workbook" with a FILEPASS record after the first BOF
#   xlsmake.py rename IN OUT          IN's "Workbook" stored as "Other"
#   xlsmake.py straycell IN OUT       IN's "Workbook" with a number cell at row 60001 of the first
#                                     sheet, without the ROW record of its row
import struct
import sys

import olefile

from w97make import write_storage

SHEETS = [('First', 0), ('Hidden', 1), ('Third', 0)]


def rec(t, body):
    return struct.pack('<HH', t, len(body)) + body


def bof(version, kind):
    return rec(0x0809 if version != 0x0500 else 0x0809, struct.pack('<HH', version, kind) + b'\0' * 12)


EOF_REC = rec(0x000A, b'')


def shared_strings():
    """The SST record and its CONTINUE records, and the strings as text."""
    texts, parts = [], []
    plain = ['First cell', 'Hidden cell', 'Third cell']
    for t in plain:
        parts.append(struct.pack('<HB', len(t), 0) + t.encode('latin-1'))
        texts.append(t)
    rich = 'Rich run text'
    parts.append(struct.pack('<HBH', len(rich), 8, 2) + rich.encode('latin-1') + struct.pack('<HHHH', 0, 1, 5, 2))
    texts.append(rich)
    phon = '\u6f22\u5b57 Far East'
    parts.append(struct.pack('<HBI', len(phon), 5, 6) + phon.encode('utf-16-le') + b'\1\2\3\4\5\6')
    texts.append(phon)
    head = struct.pack('<II', 8, 7) + b''.join(parts)
    # 8-bit text whose second half comes 16-bit in the first CONTINUE.
    a, b = 'Narrow part then ', 'wide \u0416\u0418 part'
    cross = struct.pack('<HB', len(a + b), 0) + a.encode('latin-1')
    texts.append(a + b)
    # 16-bit text over three records, its middle part 8-bit.
    c, d, e = 'Wide \u03a9 start, ', 'narrow middle, ', 'wide \u03a3 end'
    third = struct.pack('<HB', len(c + d + e), 1) + c.encode('utf-16-le')
    texts.append(c + d + e)
    sst = rec(0x00FC, head + cross)
    sst += rec(0x003C, b'\1' + b.encode('utf-16-le') + third)
    sst += rec(0x003C, b'\0' + d.encode('latin-1'))
    sst += rec(0x003C, b'\1' + e.encode('utf-16-le'))
    return sst, texts


def workbook(version):
    biff8 = version != 0x0500
    sst, texts = shared_strings() if biff8 else (b'', [])

    def globals_(offsets):
        g = bof(version, 5)
        for (name, hidden), at in zip(SHEETS, offsets):
            n = name.encode('latin-1')
            g += rec(0x0085, struct.pack('<IBBB', at, hidden, 0, len(n)) + (b'\0' if biff8 else b'') + n)
        return g + sst + EOF_REC

    sheets = []
    for i, (name, _) in enumerate(SHEETS):
        s = bof(version, 0x10)
        row = rec(0x0208, struct.pack('<HHHHHHHH', 0, 0, 1, 255, 0, 0, 0x100, 15))
        if biff8:
            s += rec(0x0200, struct.pack('<IIHHH', 0, 1, 0, 1, 0))
            s += row + rec(0x00FD, struct.pack('<HHHI', 0, 0, 0, i))
        else:
            t = (name + ' cell').encode('latin-1')
            s += rec(0x0200, struct.pack('<HHHHH', 0, 1, 0, 1, 0))
            s += row + rec(0x0204, struct.pack('<HHHH', 0, 0, 0, len(t)) + t)
        sheets.append(s + EOF_REC)
    at = len(globals_([0] * len(SHEETS)))
    offsets = []
    for s in sheets:
        offsets.append(at)
        at += len(s)
    return globals_(offsets) + b''.join(sheets), texts


def format_workbook(cases):
    """FONT, FORMAT and XF records and a NUMBER cell a row, as LibreOffice reads them."""
    customs, cells = {}, []
    for fmt, value in cases:
        if fmt.startswith('#') and fmt[1:].isdigit():
            index = int(fmt[1:])
        elif fmt.startswith('=') and ':' in fmt:
            # A built-in index with its text written, as workbooks carry the currency ones.
            index = int(fmt[1:fmt.index(':')])
            customs[fmt[fmt.index(':') + 1:]] = index
        else:
            index = customs.setdefault(fmt, 164 + len(customs))
        cells.append((index, float(value)))
    g = bof(0x0600, 5)
    for _ in range(5):
        name = 'Arial'.encode('latin-1')
        g += rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + struct.pack('<BB', len(name), 0) + name)
    for fmt, index in customs.items():
        wide = any(ord(c) > 0xFF for c in fmt)
        body = fmt.encode('utf-16-le') if wide else fmt.encode('latin-1')
        g += rec(0x041E, struct.pack('<HHB', index, len(fmt), 1 if wide else 0) + body)
    xf = lambda fmt, style: rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, fmt, 0xFFF5 if style else 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    for _ in range(16):
        g += xf(0, True)
    indexes = sorted(set(i for i, _ in cells))
    xfOf = {}
    for i in indexes:
        xfOf[i] = 16 + len(xfOf)
        g += xf(i, False)
    name = b'Values'
    sheetAt = len(g) + len(rec(0x0085, struct.pack('<IBBB', 0, 0, 0, len(name)) + b'\0' + name)) + len(EOF_REC)
    g += rec(0x0085, struct.pack('<IBBB', sheetAt, 0, 0, len(name)) + b'\0' + name) + EOF_REC
    s = bof(0x0600, 0x10)
    s += rec(0x0200, struct.pack('<IIHHH', 0, len(cells), 0, 1, 0))
    s += rec(0x007D, struct.pack('<HHHHHH', 0, 0, 40 * 256, 15, 0, 0))
    for row, (index, value) in enumerate(cells):
        s += rec(0x0208, struct.pack('<HHHHHHHH', row, 0, 1, 255, 0, 0, 0x100, 15))
        s += rec(0x0203, struct.pack('<HHHd', row, 0, xfOf[index], value))
    return g + s + EOF_REC


def main():
    mode = sys.argv[1]
    if mode == 'formats':
        with open(sys.argv[2], encoding='utf-8') as f:
            cases = [line.rstrip('\n').split('\t') for line in f if line.strip()]
        write_storage(sys.argv[3], [('Workbook', format_workbook(cases))])
        return
    if mode in ('biff5', 'biff8'):
        data, texts = workbook(0x0500 if mode == 'biff5' else 0x0600)
        write_storage(sys.argv[2], [('Book' if mode == 'biff5' else 'Workbook', data)])
        sys.stdout.buffer.write(''.join(t + '\n' for t in texts).encode('utf-8'))
        return
    src, dst = sys.argv[2:4]
    data = olefile.OleFileIO(src).openstream('Workbook').read()
    if mode == 'filepass':
        first = 4 + struct.unpack_from('<H', data, 2)[0]
        data = data[:first] + rec(0x002F, struct.pack('<HHH', 0, 1, 1) + b'\0' * 48) + data[first:]
        write_storage(dst, [('Workbook', data)])
    elif mode == 'rename':
        write_storage(dst, [('Other', data)])
    elif mode == 'straycell':
        # Before the first sheet's WINDOW2, after its cell table.
        at, sheets = 0, 0
        while at + 4 <= len(data):
            kind, length = struct.unpack_from('<HH', data, at)
            sheets += kind == 0x0809
            if kind == 0x023E and sheets == 2:
                break
            at += 4 + length
        cell = rec(0x027E, struct.pack('<HHHI', 60000, 0, 15, (7 << 2) | 2))
        write_storage(dst, [('Workbook', data[:at] + cell + data[at:])])


if __name__ == '__main__':
    main()
