#!/usr/bin/python3
"""The segments of a DXF that hp2xx wrote, in millimetres: an "X" line with the header's
extents, then one "L x1 y1 x2 y2" line a LINE entity. ezdxf's tag reader alone: its whole
document model takes ten times as long over the largest plots' hundreds of thousands of lines."""
import sys

from ezdxf.lldxf.tagger import ascii_tags_loader

extents = {"$EXTMIN": [0.0, 0.0], "$EXTMAX": [0.0, 0.0]}
lines = []
section = variable = None
line = None
with open(sys.argv[1], encoding="cp1252", errors="replace") as f:
    for tag in ascii_tags_loader(f):
        code, value = tag.code, tag.value
        if code == 0:
            line = None
            if value == "LINE" and section == "ENTITIES":
                line = [0.0, 0.0, 0.0, 0.0]
                lines.append(line)
            elif value == "ENDSEC":
                section = None
            continue
        if code == 2 and section is None:
            section = value
        elif section == "HEADER":
            if code == 9:
                variable = extents.get(value)
            elif variable is not None and code in (10, 20):
                variable[code // 10 - 1] = float(value)
        elif line is not None and code in (10, 20, 11, 21):
            line[(code % 10) * 2 + code // 10 - 1] = float(value)
print("X %.6f %.6f %.6f %.6f" % tuple(extents["$EXTMIN"] + extents["$EXTMAX"]))
for a in lines:
    print("L %.6f %.6f %.6f %.6f" % tuple(a))
