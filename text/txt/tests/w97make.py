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
import struct
import sys

import olefile

END, FREE, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF


def u16(b, at):
    return struct.unpack_from('<H', b, at)[0]


def u32(b, at):
    return struct.unpack_from('<I', b, at)[0]


def write_storage(path, streams):
    """streams: (name, bytes) of the root storage, in any order."""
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

    # The directory: the root, then the streams as a binary tree in the format's name order.
    order = sorted(range(len(streams)), key=lambda i: (len(streams[i][0]), streams[i][0].upper()))
    links = {}

    def tree(lo, hi):
        if lo >= hi:
            return NOSTREAM
        mid = (lo + hi) // 2
        links[order[mid]] = (tree(lo, mid), tree(mid + 1, hi))
        return order[mid] + 1

    top = tree(0, len(order))

    def entry(name, kind, left, right, child, start, size):
        encoded = (name.encode('utf-16-le') + b'\0\0') if name else b''
        return (encoded.ljust(64, b'\0') + struct.pack('<HBB', len(encoded), kind, 1 if kind else 0) +
                struct.pack('<III', left, right, child) + b'\0' * 16 + b'\0' * 4 + b'\0' * 16 +
                struct.pack('<III', start, size, 0))

    directory = entry('Root Entry', 5, NOSTREAM, NOSTREAM, top, mini_start, len(mini))
    for i, (name, data) in enumerate(streams):
        directory += entry(name, 2, links[i][0], links[i][1], NOSTREAM, starts[name], len(data))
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


def main():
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
