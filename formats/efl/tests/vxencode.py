#!/usr/bin/python3
# A test-side encoder of the engine's own vector file, written from its published record
# layouts: it runs a description (python calls, one record each) and writes the bytes, so the
# reader's tests can make files of the older versions and of shapes the writer never makes.
#   vxencode.py description.py output
import struct
import sys

out = bytearray()
state = {'version': 0x3C}


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def i32(v):
    return struct.pack('<i', v)


def raw(b):
    out.extend(b)


def bytes_(n):
    return b'\0' * n


def header(kind, version, name='', resolution=300000):
    state['version'] = version
    raw(bytes([0x7C, 0x3E, 0x24, 0x24, 0x27, ord(kind), version]))
    h = bytearray(87)
    h[:len(name)] = name.encode('latin-1')
    h[81] = 1
    h[82:86] = u32(resolution)
    h[86] = 1
    raw(h)


def rec(code, body, attribute=1):
    if state['version'] <= 0x2C and code not in range(605, 613) and code != 311:
        raw(u16(code) + bytes([attribute & 0xFF]) + u32(len(body)))
    else:
        raw(u16(code) + u16(attribute) + u32(len(body)))
    raw(body)


def descriptor():
    hs = 7 if state['version'] <= 0x2C else 8
    b = bytearray(101)
    b[97:101] = u32(len(out) + hs + 101)
    rec(1000, bytes(b))


def end():
    rec(32767, b'')


def points(pts):
    return b''.join(i32(x) + i32(y) for x, y in pts)


def outline(b, colour_index=255, rgb=(0, 0, 0), width=(0, 0), style=0):
    b[16] = colour_index
    b[17:21] = i32(width[1])
    b[21] = width[0]
    b[22] = style
    b[26] = 1
    b[27:30] = bytes(rgb)


def line(colour_index=255, rgb=(0, 0, 0), width=(0, 0), style=0, p1=(0, 0), p2=(4096, 4096)):
    b = bytearray(61)
    outline(b, colour_index, rgb, width, style)
    b[35:51] = points([p1, p2])
    return bytes(b)


def polyline(count=0):
    b = bytearray(84)
    outline(b)
    b[35:37] = u16(count)
    b[37:39] = u16(20)
    return bytes(b)


def polygon(hatch=0, mode=0, count=0, fill=3):
    b = bytearray(51)
    b[16] = 255
    b[26] = fill
    b[28] = 255
    b[30] = 1
    b[37] = mode
    b[39:41] = u16(count)
    b[41:43] = u16(100)
    b[43:45] = u16(0)
    b[45:47] = u16(hatch)
    return bytes(b)


def text(height=(1, 409600), width=(1, 204800), font_class=0, font='Courier'):
    b = bytearray(154)
    b[16] = 255
    b[18] = height[0]
    b[19:23] = i32(height[1])
    b[23:27] = i32(width[1])
    b[38:38 + len(font)] = font.encode('latin-1')
    b[119] = 1
    b[132] = font_class
    return bytes(b)


def annotation(kind=0, a=0, b=0):
    r = bytearray(147)
    r[0:16] = points([(0, 0), (40960, 40960)])
    r[16:24] = points([(4096, 4096)])
    r[25] = 255
    r[38:45] = b'Courier'
    r[120] = 1
    r[121] = kind & 0xFF
    r[122] = a & 0xFF
    r[123] = b & 0xFF
    return bytes(r)


def group(flags=0, name='', selector=None):
    b = bytearray(69)
    b[17] = flags
    b[18:18 + len(name)] = name.encode('latin-1')
    if selector is not None:
        b[67:69] = u16(selector)
    return bytes(b[:67] if selector is None else b)


def icon(selector=None, number=1):
    b = bytearray(34 if selector is not None else 25)
    b[24] = number
    if selector is not None:
        b[32:34] = u16(selector)
    return bytes(b)


def level(name, length, byte1=1, byte2=0):
    b = bytearray(90)
    b[0] = byte1
    b[1:1 + len(name)] = name.encode('latin-1')
    b[86:89] = bytes([0x10, 0x20, 0x30])
    b[89] = byte2
    return bytes(b[:length])


def linestyle(number, name, lengths, unit=1, members=()):
    b = bytearray(25 + 4 * len(lengths) + len(members))
    b[0] = number
    b[1:1 + len(name)] = name.encode('latin-1')
    b[22] = len(lengths)
    b[23] = unit
    for i, v in enumerate(lengths):
        b[24 + 4 * i:28 + 4 * i] = i32(int(v * (4096000 if unit in (1, 2) else 4096)))
    b[24 + 4 * len(lengths)] = len(members)
    for i, m in enumerate(members):
        b[25 + 4 * len(lengths) + i] = m
    return bytes(b)


def font(name, first=0, widths=(), data=b'', marker=0, aliases=()):
    b = bytearray(109)
    b[:len(name)] = name.encode('latin-1')
    b[81] = 8
    b[105:107] = u16(first if widths else 0)
    b[107:109] = u16(len(widths))
    b += b''.join(u16(w) for w in widths)
    b += bytes([len(aliases)]) + b''.join(a.encode('latin-1').ljust(31, b'\0')[:31] for a in aliases)
    b += u32(len(data))
    if data:
        b += bytes([marker]) + data
    raw(u16(311) + u16(1) + u32(len(b)) + bytes(b))


env = {k: v for k, v in globals().items() if not k.startswith('_')}
env['bytes'] = bytes_
exec(open(sys.argv[1]).read(), env)
open(sys.argv[2], 'wb').write(out)
