#!/usr/bin/python3
# Walks a native document file from its layout rules alone: every entity's length tag (66)
# must equal the bytes from the end of its header to its closing tag 62, and a layer body
# holds its 2-byte kind, the content and ten zero bytes. Prints one line per entity and one
# per layer body ("body <kind> <content start> <content length>"); the blocks after the
# entity (tag 73) must be what the header's offset pairs (tags 71/72, 75/76) name, each
# printed as "block <first offset tag> <start> <end>"; then "ok".
import struct
import sys

ENTITIES = (58, 59, 60, 61)
SIZES = {1: 1, 2: 2, 3: 4, 4: 8}


def main(path):
    data = open(path, 'rb').read()
    assert data[:5] == b'\x7c\x3e\x24\x24\x27', 'magic'
    pos = 7

    def tag():
        nonlocal pos
        number, kind = data[pos], struct.unpack_from('<b', data, pos + 1)[0]
        pos += 2
        if kind < 0:
            value = data[pos:pos - kind]
            pos -= kind
        elif kind == 0:
            value = None
        elif kind in SIZES:
            value = int.from_bytes(data[pos:pos + SIZES[kind]], 'little', signed=kind == 2)
            pos += SIZES[kind]
        elif kind == 9:
            n = struct.unpack_from('<I', data, pos)[0]
            value = data[pos + 4:pos + 4 + n]
            pos += 4 + n
        elif kind == 6:
            n = struct.unpack_from('<H', data, pos)[0]
            value = data[pos + 2:pos + 2 + n]
            pos += 2 + n
        else:
            raise SystemExit('data type %d at %d' % (kind, pos - 2))
        return number, kind, value

    def entity(number):
        nonlocal pos
        n, kind, length = tag()
        assert n == 66 and kind == 3, 'tag 66 must follow entity %d' % number
        while True:
            n, _, _ = tag()
            if n == 0:
                break
        body = pos
        if number == 61:
            kind = struct.unpack_from('<H', data, pos)[0]
            end = body + length
            assert data[end - 10:end] == bytes(10), 'ten zero bytes end the body'
            print('body', kind, body + 2, length - 12)
            pos = end
        else:
            while True:
                at = pos
                n, _, _ = tag()
                if n == 62:
                    pos = at
                    break
                assert n in ENTITIES, 'entity expected, tag %d' % n
                entity(n)
        assert pos - body == length, 'entity %d: tag 66 says %d, body is %d' % (number, length, pos - body)
        n, _, _ = tag()
        assert n == 62
        print('entity', number, length)

    refs = {}
    while True:
        n, kind, value = tag()
        if n == 0:
            break
        if n in (70, 74):
            for want in (n + 1, n + 2):
                m, kind, value = tag()
                assert m == want and kind == 3, 'tag %d must follow tag %d' % (want, n)
                refs[m] = value
    n, _, _ = tag()
    assert n in (58, 59)
    entity(n)
    blocks = []
    while True:
        n, kind, value = tag()
        if n == 63:
            break
        assert n == 73 and kind == 9, 'a block or the end of file, tag %d' % n
        blocks.append((pos - len(value), pos))
    for first in (71, 75):
        if first not in refs:
            continue
        start, end = refs[first], refs[first + 1]
        if start or end:
            assert (start, end) in blocks, 'tags %d/%d name no block' % (first, first + 1)
            blocks.remove((start, end))
        print('block', first, start, end)
    assert all(s == e for s, e in blocks), 'a block no header tag names'
    assert pos == len(data), 'bytes after the end tag'
    print('ok')


main(sys.argv[1])
