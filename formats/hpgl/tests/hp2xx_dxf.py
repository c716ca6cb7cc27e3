#!/usr/bin/python3
"""The segments of a DXF that hp2xx wrote, in millimetres: an "X" line with the header's
extents, then one "L x1 y1 x2 y2" line a LINE entity. The file is read as its group code and
value lines, as a DXF tag reader reads them (comments skipped, nothing after EOF): no DXF
library's import, which cost more than the reading for most plots."""
import sys


def tags(f):
    while True:
        code = f.readline()
        if not code:
            return
        code = int(code)
        value = f.readline()
        if not value:
            return
        value = value.rstrip("\n")
        if code != 999:
            yield code, value
        if code == 0 and value == "EOF":
            return


extents = {"$EXTMIN": [0.0, 0.0], "$EXTMAX": [0.0, 0.0]}
lines = []
section = variable = None
line = None
with open(sys.argv[1], encoding="cp1252", errors="replace") as f:
    for code, value in tags(f):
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
