# Word 97 files no tool here writes, made from LibreOffice's: a storage written anew (a
# compound file of 512-byte sectors, small streams in the mini stream), so that a stream can
# be cut or left out, and a quick-saved variant whose piece table holds an edit round.
#
#   w97make.py complex IN OUT   pieces at every paragraph, the third paragraph deleted (its
#                               text stays in the file), the fifth and sixth swapped, the
#                               seventh in bold through a property group of the piece table,
#                               and a paragraph typed in the edit round after the first: 8-bit
#                               text at the end of "WordDocument", which no property page covers
#   w97make.py cut IN OUT N     "WordDocument" cut to its first N bytes
#   w97make.py drop IN OUT NAME the storage without the stream NAME
#   w97make.py objects OUT      a storage of nothing but "ObjectPool": a linked picture (mapping
#                               mode 98), a metafile (mode 8) and a Macintosh picture wrapped in
#                               a metafile's comments (mode 8), as objects 1, 2 and 3
import struct
import sys

import olefile

END, FREE, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF


def u16(b, at):
    return struct.unpack_from('<H', b, at)[0]


def u32(b, at):
    return struct.unpack_from('<I', b, at)[0]


def write_storage(path, streams):
    """streams: (name, bytes) in any order; a name with '/' lies in the storages it names."""
    fat, sectors = [], []

    def chain(table, first, count):
        table.extend(list(range(first + 1, first + count)) + [END])

    def add(data):
        if not data:
            return END
        count = (len(data) + 511) // 512
        first = len(fat)
        chain(fat, first, count)
        sectors.append(data + b'\0' * (count * 512 - len(data)))
        return first

    starts, mini, minifat = {}, b'', []
    for name, data in streams:
        if len(data) >= 4096:
            starts[name] = add(data)
        elif data:
            count = (len(data) + 63) // 64
            starts[name] = len(minifat)
            chain(minifat, len(minifat), count)
            mini += data + b'\0' * (count * 64 - len(data))
        else:
            starts[name] = END
    mini_start = add(mini)
    minifat_bytes = b''.join(struct.pack('<I', x) for x in minifat)
    minifat_start = add(minifat_bytes)

    # The directory: the root, then every storage and stream; each storage's children as a
    # binary tree in the format's name order.
    nodes = [('', 5, None)]  # (path, kind, data)
    for name, data in streams:
        parts = name.split('/')
        for k in range(1, len(parts)):
            if not any(n[0] == '/'.join(parts[:k]) for n in nodes):
                nodes.append(('/'.join(parts[:k]), 1, None))
        nodes.append((name, 2, data))
    links = {}

    def children(parent):
        kids = [i for i, n in enumerate(nodes) if i and n[0].rpartition('/')[0] == parent]
        base = lambda i: nodes[i][0].rpartition('/')[2]
        return sorted(kids, key=lambda i: (len(base(i)), base(i).upper()))

    def tree(order, lo, hi):
        if lo >= hi:
            return NOSTREAM
        mid = (lo + hi) // 2
        links[order[mid]] = (tree(order, lo, mid), tree(order, mid + 1, hi))
        return order[mid]

    tops = {n[0]: tree(children(n[0]), 0, len(children(n[0]))) for n in nodes if n[1] != 2}

    def entry(name, kind, left, right, child, start, size):
        encoded = (name.encode('utf-16-le') + b'\0\0') if name else b''
        return (encoded.ljust(64, b'\0') + struct.pack('<HBB', len(encoded), kind, 1 if kind else 0) +
                struct.pack('<III', left, right, child) + b'\0' * 16 + b'\0' * 4 + b'\0' * 16 +
                struct.pack('<III', start, size, 0))

    directory = entry('Root Entry', 5, NOSTREAM, NOSTREAM, tops[''], mini_start, len(mini))
    for i, (name, kind, data) in enumerate(nodes[1:], 1):
        base = name.rpartition('/')[2]
        if kind == 1:
            directory += entry(base, 1, links[i][0], links[i][1], tops[name], 0, 0)
        else:
            directory += entry(base, 2, links[i][0], links[i][1], NOSTREAM, starts[name], len(data))
    while len(directory) % 512:
        directory += entry('', 0, NOSTREAM, NOSTREAM, NOSTREAM, 0, 0)
    directory_start = add(directory)

    fat_sectors = 1
    while len(fat) + fat_sectors > 128 * fat_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109
    first_fat = len(fat)
    fat.extend([FATSECT] * fat_sectors)
    fat.extend([FREE] * (128 * fat_sectors - len(fat)))
    difat = list(range(first_fat, first_fat + fat_sectors)) + [FREE] * (109 - fat_sectors)
    header = (b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1' + b'\0' * 16 +
              struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6) + b'\0' * 6 +
              struct.pack('<IIIIIIIII', 0, fat_sectors, directory_start, 0, 4096, minifat_start,
                          (len(minifat_bytes) + 511) // 512 if minifat_bytes else 0, END, 0) +
              b''.join(struct.pack('<I', x) for x in difat))
    with open(path, 'wb') as f:
        f.write(header + b''.join(sectors) + b''.join(struct.pack('<I', x) for x in fat))


def read_streams(path):
    o = olefile.OleFileIO(path)
    streams = [(e[0], o.openstream(e).read()) for e in o.listdir(streams=True, storages=False) if len(e) == 1]
    o.close()
    return streams


def quick_saved(streams):
    d = dict(streams)
    w = bytearray(d['WordDocument'])
    flags = u16(w, 10)
    table_name = '1Table' if flags & 0x200 else '0Table'
    t = bytearray(d[table_name])
    fc_clx, lcb_clx = u32(w, 0x1A2), u32(w, 0x1A6)
    clx = t[fc_clx:fc_clx + lcb_clx]
    at = 0
    while clx[at] == 1:
        at += 3 + u16(clx, at + 1)
    assert clx[at] == 2
    n = (u32(clx, at + 1) - 4) // 12
    cps = [u32(clx, at + 5 + 4 * i) for i in range(n + 1)]
    pcds = [struct.unpack_from('<HIH', clx, at + 5 + 4 * (n + 1) + 8 * i) for i in range(n)]

    def where(cp):
        """The piece holding cp and the byte offset of its character."""
        for k in range(n):
            if cps[k] <= cp < cps[k + 1]:
                fc = pcds[k][1]
                if fc & 0x40000000:
                    return k, (fc & 0x3FFFFFFF) // 2 + (cp - cps[k]), 1
                return k, fc + 2 * (cp - cps[k]), 2
        raise ValueError(cp)

    def char(cp):
        k, off, size = where(cp)
        return w[off] if size == 1 else u16(w, off)

    main = u32(w, 0x4C)
    ends = [cp + 1 for cp in range(main) if char(cp) == 13]
    paragraphs = list(zip([0] + ends[:-1], ends))
    assert len(paragraphs) >= 8, paragraphs
    deleted = paragraphs[2]
    order = [p for i, p in enumerate(paragraphs) if i != 2]
    order[3], order[4] = order[4], order[3]  # the fifth and sixth of the original
    bold = paragraphs[6]
    tail = [(paragraphs[-1][1], cps[-1])] if cps[-1] > paragraphs[-1][1] else []

    typed = b'Typed in the edit round.\r'
    typed_at = len(w)
    w += typed
    # Each new piece: a run of positions inside one old piece, its bytes where they were.
    new_cps, new_pcds = [0], []
    for index, (start, end) in enumerate(order + tail):
        if index == 1:
            new_pcds.append((pcds[0][0], (typed_at * 2) | 0x40000000, 0))
            new_cps.append(new_cps[-1] + len(typed))
        cp = start
        while cp < end:
            k, off, size = where(cp)
            stop = min(end, cps[k + 1])
            fc = (off * 2) | 0x40000000 if size == 1 else off
            prm = 1 if (start, end) == bold else pcds[k][2]
            new_pcds.append((pcds[k][0], fc, prm))
            new_cps.append(new_cps[-1] + stop - cp)
            cp = stop
    shift = deleted[1] - deleted[0] - len(typed)
    group = struct.pack('<HB', 0x0835, 1)
    plc = b''.join(struct.pack('<I', c) for c in new_cps) + b''.join(struct.pack('<HIH', *p) for p in new_pcds)
    new_clx = b'\x01' + struct.pack('<H', len(group)) + group + b'\x02' + struct.pack('<I', len(plc)) + plc
    struct.pack_into('<II', w, 0x1A2, len(t), len(new_clx))
    t += new_clx
    struct.pack_into('<I', w, 0x4C, main - shift)
    struct.pack_into('<H', w, 10, flags | 4)
    # The section boundaries are positions: those after the deleted paragraph move up.
    fc_sed, lcb_sed = u32(w, 0xCA), u32(w, 0xCE)
    count = (lcb_sed - 4) // 16
    for i in range(count + 1):
        cp = u32(t, fc_sed + 4 * i)
        if cp >= deleted[1]:
            struct.pack_into('<I', t, fc_sed + 4 * i, cp - shift)
        elif cp > paragraphs[0][1]:
            struct.pack_into('<I', t, fc_sed + 4 * i, cp + len(typed))
    d['WordDocument'], d[table_name] = bytes(w), bytes(t)
    return [(name, d[name]) for name, _ in streams]


def objects():
    """Three embedded objects: a 76-byte picture stream whose bytes 6 to 13 the data stream's
    first 8 replace, and the data stream. The scale's low byte at 44 is also the flag byte whose
    bit 5 marks a bitmap: 1000 sets it."""
    def picture(goal_w, goal_h):
        p = bytearray(76)
        struct.pack_into('<HH', p, 20, goal_w, 0)
        struct.pack_into('<H', p, 24, goal_h)
        struct.pack_into('<HH', p, 44, 1000, 0)
        struct.pack_into('<H', p, 48, 995)
        struct.pack_into('<HHHH', p, 52, 10, 0, 20, 0)
        struct.pack_into('<H', p, 56, 30)
        struct.pack_into('<H', p, 60, 40)
        struct.pack_into('<H', p, 64, 50)
        return bytes(p)
    linked = struct.pack('<HHHH', 98, 300, 200, 0) + b'picture.png'
    metafile = struct.pack('<HHHH', 8, 640, 480, 0) + bytes(range(100))
    signature = bytes.fromhex('1400000026060f001e00ffffffff040014000000576f72640e004d6963726f736f667420576f72640e00000026060f0012005'
                              '76f7264ffff08000000')
    mac = bytearray(struct.pack('<HHHH', 8, 100, 50, 0) + b'\0' * 10 + signature + b'\0' * 8 + b'PICTDATA')
    struct.pack_into('<II', mac, 78, 86, 8)
    return [('ObjectPool/_000000001/\x03PIC', picture(1440, 720)), ('ObjectPool/_000000001/\x03META', linked),
            ('ObjectPool/_000000002/\x03PIC', picture(2880, 1440)), ('ObjectPool/_000000002/\x03META', metafile),
            ('ObjectPool/_000000003/\x03PIC', picture(100, 50)), ('ObjectPool/_000000003/\x03META', bytes(mac))]


def main():
    if sys.argv[1] == 'objects':
        write_storage(sys.argv[2], objects())
        return
    mode, src, dst = sys.argv[1:4]
    streams = read_streams(src)
    if mode == 'complex':
        streams = quick_saved(streams)
    elif mode == 'cut':
        streams = [(n, d[:int(sys.argv[4])] if n == 'WordDocument' else d) for n, d in streams]
    elif mode == 'drop':
        streams = [(n, d) for n, d in streams if n != sys.argv[4]]
    write_storage(dst, streams)


if __name__ == '__main__':
    main()
