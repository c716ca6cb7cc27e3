#!/usr/bin/python3
"""Reads a compressed XGL document with xml.etree and prints, for each object in order, its
name, its mesh's point, normal, face and material counts, the area of its faces computed from
the points they reference and the diffuse colours of its materials, one line an object:
name|P|N|F|MAT|area|diffuse;diffuse...|min x|max x"""
import math
import sys
import xml.etree.ElementTree as ET
import zlib


def triple(text):
    return [float(v) for v in text.split(",")]


def main(path):
    root = ET.fromstring(zlib.decompress(open(path, "rb").read()))
    meshes = {m.get("ID"): m for m in root.iter("MESH")}
    for obj in root.findall("./OBJECT"):
        mesh = meshes.get(obj.findtext("MESHREF"))
        if mesh is None:
            print(f"{obj.findtext('NAME')}|no mesh")
            continue
        points = {p.get("ID"): triple(p.text) for p in mesh.iter("P")}
        area = 0.0
        for f in mesh.iter("F"):
            a, b, c = (points[r.text] for r in f.iter("PREF"))
            u = [b[i] - a[i] for i in range(3)]
            w = [c[i] - a[i] for i in range(3)]
            x = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
            area += 0.5 * math.sqrt(sum(v * v for v in x))
        count = lambda tag: len(list(mesh.iter(tag)))
        diffuse = ";".join(d.text for d in mesh.iter("DIFF"))
        xs = [p[0] for p in points.values()] or [0.0]
        print(f"{obj.findtext('NAME') or ''}|{count('P')}|{count('N')}|{count('F')}|{count('MAT')}|{area:.6f}|{diffuse}"
              f"|{min(xs):.4f}|{max(xs):.4f}")


if __name__ == "__main__":
    main(sys.argv[1])
