#!/usr/bin/python3
"""An independent reading of an IGES file's parameter data, from the field rules alone:
prints, for every entity of the types asked for, its directory sequence number and the
numbers of its parameter record (the type field left out), each as %.17g."""
import sys

path, types = sys.argv[1], {int(t) for t in sys.argv[2].split(",")}
lines = [l.rstrip("\r\n") for l in open(path, encoding="latin-1")]
g = "".join(l[:72] for l in lines if l[72:73] == "G")
d = [l for l in lines if l[72:73] == "D"]
p = [l for l in lines if l[72:73] == "P"]


def fields(text, pd, rd):
    """Fields up to the record delimiter: numbers as strings, strings as None."""
    out, i = [], 0
    while i < len(text) and text[i] != rd:
        j = i
        while j < len(text) and text[j] not in (pd, rd, "H"):
            j += 1
        if j < len(text) and text[j] == "H":
            n = int(text[i:j].strip() or 0)
            j += 1 + n
            while j < len(text) and text[j] not in (pd, rd):
                j += 1
            out.append(None)
        else:
            out.append(text[i:j].strip())
        i = j + 1 if j < len(text) and text[j] == pd else j
    return out


pd, rd = ",", ";"
gf = fields(g, pd, rd)  # the first two are read with the defaults
if g.startswith("1H"):
    pd = g[2]
    rest = g[4:] if g[3:4] in (",", pd) else g[3:]
    if rest.startswith("1H"):
        rd = rest[2]

for i in range(0, len(d) - 1, 2):
    etype = int(d[i][0:8])
    if etype not in types:
        continue
    ptr, count = int(d[i][8:16]), int(d[i + 1][24:32])
    text = "".join(l[:64] for l in p[ptr - 1:ptr - 1 + count])
    vals = fields(text, pd, rd)[1:]
    nums = []
    for v in vals:
        if v is None:
            break
        t = v
        k = next((n for n, c in enumerate(t) if c in "dD"), -1)
        if k > 0:
            t = t[:k] + "E" + t[k + 1:]
        nums.append("%.17g" % (float(t) if t else 0.0))
    print(int(d[i][73:80]), " ".join(nums))
