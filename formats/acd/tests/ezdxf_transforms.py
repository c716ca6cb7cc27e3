# Reads cases from stdin and prints what ezdxf makes of them, one line per case:
#   ocs nx ny nz                 -> the OCS axes ux, uy, uz (nine numbers)
#   insert ix iy iz bx by bz sx sy sz rotation(deg) ex ey ez px py pz
#                                -> the block point p as Insert.matrix44() places it
import sys
import ezdxf
from ezdxf.math import OCS

doc = ezdxf.new()
msp = doc.modelspace()
blocks = {}
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    if f[0] == "ocs":
        o = OCS(tuple(float(v) for v in f[1:4]))
        print(" ".join(repr(c) for axis in (o.ux, o.uy, o.uz) for c in axis))
    elif f[0] == "insert":
        v = [float(x) for x in f[1:]]
        base = tuple(v[3:6])
        name = "B%d" % len(blocks)
        blocks[name] = doc.blocks.new(name, base_point=base)
        ref = msp.add_blockref(name, tuple(v[0:3]), dxfattribs={
            "xscale": v[6], "yscale": v[7], "zscale": v[8], "rotation": v[9],
            "extrusion": tuple(v[10:13])})
        p = ref.matrix44().transform(tuple(v[13:16]))
        print(" ".join(repr(c) for c in p))
