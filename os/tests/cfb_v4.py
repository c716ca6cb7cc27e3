"""Rewrites the top-level streams of a compound file (read with olefile) as a version 4 file:
4096-byte sectors, small streams in the mini stream, and the root's class id. olefile then
reads the new file back and must find the same streams and bytes.

usage: cfb_v4.py SOURCE TARGET"""
import struct
import sys
import uuid

import olefile

SECTOR, MINI, CUTOFF = 4096, 64, 4096
FREE, END, FATSECT, NOSTREAM = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF


def cfb_key(name):
    # The order of siblings: shorter names first, then by upper-cased code units.
    return (len(name), name.upper())


def main(source, target):
    src = olefile.OleFileIO(source)
    streams = sorted(((e[0], src.openstream(e).read()) for e in src.listdir() if len(e) == 1),
                     key=lambda s: cfb_key(s[0]))
    clsid = src.root.clsid
    small = [s for s in streams if len(s[1]) < CUTOFF]
    big = [s for s in streams if len(s[1]) >= CUTOFF]

    mini_data = bytearray()
    mini_fat = []
    mini_start = {}
    for name, data in small:
        if not data:
            mini_start[name] = END
            continue
        first = len(mini_data) // MINI
        count = (len(data) + MINI - 1) // MINI
        mini_start[name] = first
        mini_fat += [first + k + 1 for k in range(count - 1)] + [END]
        mini_data += data + bytes(count * MINI - len(data))

    def sectors(n):
        return (n + SECTOR - 1) // SECTOR

    dir_count = sectors((len(streams) + 1) * 128)
    minifat_count = sectors(len(mini_fat) * 4)
    ministream_count = sectors(len(mini_data))
    big_counts = [sectors(len(d)) for _, d in big]
    data_sectors = dir_count + minifat_count + ministream_count + sum(big_counts)
    fat_count = 1
    while fat_count * (SECTOR // 4) < data_sectors + fat_count:
        fat_count += 1
    assert fat_count <= 109

    fat = [FATSECT] * fat_count
    runs = {}

    def run(count):
        first = len(fat)
        fat.extend([first + k + 1 for k in range(count - 1)] + [END] if count else [])
        return first if count else END

    dir_start = run(dir_count)
    minifat_start = run(minifat_count)
    ministream_start = run(ministream_count)
    for (name, _), count in zip(big, big_counts):
        runs[name] = run(count)
    fat += [FREE] * (fat_count * (SECTOR // 4) - len(fat))

    def entry(name, kind, start, size, right=NOSTREAM, child=NOSTREAM, cls=b'\0' * 16):
        raw = name.encode('utf-16-le') + b'\0\0'
        e = raw + bytes(64 - len(raw))
        e += struct.pack('<HBBIII', len(raw), kind, 1, NOSTREAM, right, child)
        e += cls + bytes(4 + 16)
        e += struct.pack('<IQ', start, size)
        return e

    directory = entry('Root Entry', 5, ministream_start, len(mini_data), child=1 if streams else NOSTREAM,
                      cls=uuid_le(clsid))
    for k, (name, data) in enumerate(streams):
        right = k + 2 if k + 1 < len(streams) else NOSTREAM
        start = mini_start[name] if len(data) < CUTOFF else runs[name]
        directory += entry(name, 2, start, len(data), right=right)
    while len(directory) % SECTOR:
        directory += bytes(64) + struct.pack('<HBBIII', 0, 0, 0, NOSTREAM, NOSTREAM, NOSTREAM) + bytes(16 + 4 + 16 + 12)

    header = bytes.fromhex('D0CF11E0A1B11AE1') + bytes(16)
    header += struct.pack('<HHHHH', 0x3E, 4, 0xFFFE, 12, 6) + bytes(6)
    header += struct.pack('<IIIIIIIII', dir_count, fat_count, dir_start, 0, CUTOFF,
                          minifat_start if minifat_count else END, minifat_count, END, 0)
    header += struct.pack('<109I', *(list(range(fat_count)) + [FREE] * (109 - fat_count)))
    header += bytes(SECTOR - len(header))

    out = bytearray(header)
    out += struct.pack('<%dI' % len(fat), *fat)
    out += directory
    mf = struct.pack('<%dI' % len(mini_fat), *mini_fat)
    mf += struct.pack('<I', FREE) * ((minifat_count * SECTOR - len(mf)) // 4)
    out += mf
    out += mini_data + bytes(ministream_count * SECTOR - len(mini_data))
    for (name, data), count in zip(big, big_counts):
        out += data + bytes(count * SECTOR - len(data))
    with open(target, 'wb') as f:
        f.write(out)

    back = olefile.OleFileIO(target)
    assert back.sectorsize == SECTOR, back.sectorsize
    for name, data in streams:
        assert back.openstream(name).read() == data, name
    assert back.root.clsid == clsid


def uuid_le(text):
    # olefile gives the class id as text ('' when null); stored with its first three fields little-endian.
    return uuid.UUID(text).bytes_le if text else bytes(16)


main(sys.argv[1], sys.argv[2])
