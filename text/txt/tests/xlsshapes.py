# The placed shapes of a workbook's first sheet, computed from its OBJ and drawing records
# alone: each OBJ's common subrecord takes the next shape of the sheet's drawing (a group's
# children are left to the group), whose cell anchor is turned into twips from the sheet's
# column widths and row heights. Prints "shapeType left top right bottom" a line each.
#
#   xlsshapes.py FILE CHARWIDTH CHAREXTRA     the reader's character width and extra (points)
import struct
import sys

import olefile


def records(data, at):
    while at + 4 <= len(data):
        t, n = struct.unpack_from('<HH', data, at)
        yield t, data[at + 4:at + 4 + n]
        at += 4 + n


def escher(data, at, end, shapes, depth=0):
    """Shape records in file order: [type, flags, anchor] (the anchor None when absent)."""
    while at + 8 <= end:
        verinst, kind, n = struct.unpack_from('<HHI', data, at)
        body = at + 8
        n = min(n, end - body)
        if kind in (0xF002, 0xF003, 0xF004):
            escher(data, body, body + n, shapes, depth + 1)
        elif kind == 0xF00A:
            flags = struct.unpack_from('<I', data, body + 4)[0]
            shapes.append([verinst >> 4, flags, None])
        elif kind == 0xF010 and shapes and n >= 18:
            shapes[-1][2] = struct.unpack_from('<8H', data, body + 2)
        at = body + n


def main():
    path, char_width, char_extra = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    data = olefile.OleFileIO(path).openstream('Workbook').read()
    # The first worksheet: the second BOF.
    bofs = [i for i, (t, _) in enumerate(records(data, 0)) if t == 0x0809]
    recs = list(records(data, 0))[bofs[1] + 1:]
    widths = [0] * 256
    default_row, heights, drawing, objects = 0, {}, b'', []
    for t, b in recs:
        if t == 0x000A:
            break
        if t == 0x0055:
            w = int((struct.unpack_from('<H', b)[0] + char_extra) * char_width * 20)
            widths = [w] * 256
        elif t == 0x007D:
            first, last, w, _, options = struct.unpack_from('<5H', b)
            for c in range(first, min(last, 255) + 1):
                widths[c] = 0 if options & 1 else int(w * char_width * 0.078125)
        elif t == 0x0225:
            default_row = struct.unpack_from('<H', b, 2)[0]
        elif t == 0x0208:
            row, height, options = struct.unpack_from('<H', b)[0], struct.unpack_from('<H', b, 6)[0], struct.unpack_from('<H', b, 12)[0]
            heights[row] = 1 if options & 0x20 else height
        elif t == 0x00EC:
            drawing += b
        elif t == 0x005D:
            at = 0
            while at + 4 <= len(b):
                ft, n = struct.unpack_from('<HH', b, at)
                if ft == 0x15:
                    objects.append(struct.unpack_from('<H', b, at + 4)[0])
                    break
                at += 4 + n
    shapes = []
    escher(drawing, 0, len(drawing), shapes)
    points = [w // 20 for w in widths]

    def row_height(r):
        h = heights.get(r, default_row)
        return 230 if h == 0 else h

    def x(col, off):
        return 20 * sum(points[:col]) + points[col] * off * 20 // 1024

    def y(row, off):
        return sum(row_height(r) for r in range(row)) + row_height(row) * off // 256

    # Shape 0 is the sheet's own group; OBJ k takes shape k.
    for k, kind in enumerate(objects, start=1):
        if k >= len(shapes) or shapes[k][1] & 2 or shapes[k][2] is None:
            continue
        a = shapes[k][2]
        print(shapes[k][0], x(a[0], a[1]), y(a[2], a[3]), x(a[4], a[5]), y(a[6], a[7]))


main()
