"""The Word, Excel or PowerPoint number of a compound document and its password flag, worked
out with olefile from the FIB, the BOF record and the "Current User" atom: prints
"number password", "0 0" when none of the three rules matches."""
import struct
import sys

import olefile


def u16(b, at):
    return struct.unpack_from('<H', b, at)[0]


def s16(b, at):
    return struct.unpack_from('<h', b, at)[0]


def u32(b, at):
    return struct.unpack_from('<I', b, at)[0]


def word(o):
    if not o.exists('WordDocument'):
        return None
    b = o.openstream('WordDocument').read(12)
    if len(b) < 12:
        return None
    w, f = u16(b, 0), u16(b, 2)
    n = 0
    if w == 0xA5DC:
        n = {101: 305, 104: 358}.get(f, 0)
    elif w == 0xA5EC:
        if 105 <= f <= 192:
            n = 306
        else:
            p = u16(b, 4)
            n = 306 if p < 8192 else 307 if p < 16192 else 308 if p < 24600 else 383
    elif w in (0xA697, 0xA699):
        n = 305 if f <= 104 else 0
    return (n, b[11] & 1) if n else None


def excel(o):
    name = 'Workbook' if o.exists('Workbook') else 'Book' if o.exists('Book') else None
    if name is None:
        return None
    b = o.openstream(name).read()
    if len(b) < 18 or b[0] != 9 or b[1] != 8 or s16(b, 2) < 2 or u16(b, 6) not in (5, 6, 0x10, 0x20, 0x40, 0x100):
        return None
    v, build, year = u16(b, 4), s16(b, 8), s16(b, 10)
    if v == 0x500:
        n = 300 if year < 1994 or build in (2412, 3218, 3321) else 369
    elif v == 0x600:
        n = 301 if year < 1997 else 302 if b[17] <= 1 else 303 if b[17] == 2 else 384
    else:
        return None
    protected, at = 0, 0
    for _ in range(4):
        if at + 4 > len(b):
            break
        if b[at] == 0x2F and b[at + 1] != 0x10:
            protected = 1
            break
        at += 4 + u16(b, at + 2)
    return n, protected


def powerpoint(o):
    if not o.exists('PowerPoint Document'):
        return (310, 0) if o.exists('PP40') else None
    n = 310
    if o.exists('Current User'):
        b = o.openstream('Current User').read()
        if len(b) >= 28:
            g = u32(b, 4)
            atom = b[8:28]
            if u32(atom, 0) == 20 and u32(atom, 4) == 0xE391C05F and u16(atom, 12) <= 255:
                n = 311 if 28 + g == len(b) else 312
    return n, 0


o = olefile.OleFileIO(sys.argv[1])
got = word(o) or excel(o) or powerpoint(o) or (0, 0)
print(got[0], got[1])
