#!/usr/bin/python3
"""The segments of a DXF that hp2xx wrote, in millimetres: an "X" line with the header's
extents, then one "L x1 y1 x2 y2" line a LINE entity."""
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1])
lo, hi = doc.header.get("$EXTMIN", (0, 0)), doc.header.get("$EXTMAX", (0, 0))
print("X %.6f %.6f %.6f %.6f" % (lo[0], lo[1], hi[0], hi[1]))
for e in doc.modelspace():
    if e.dxftype() == "LINE":
        a, b = e.dxf.start, e.dxf.end
        print("L %.6f %.6f %.6f %.6f" % (a[0], a[1], b[0], b[1]))
