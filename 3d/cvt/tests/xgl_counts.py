#!/usr/bin/python3
"""Reads a compressed XGL document: prints its element counts, whether every reference names
an element that exists, and its object names; with --stl, the area, volume and box of an STL
mesh instead; with --flatten, writes the document uncompressed with every patch's content
moved into its mesh in place (assimp's XGL reader skips PATCH elements)."""
import json
import sys
import xml.etree.ElementTree as ET
import zlib


def counts(path):
    data = open(path, "rb").read()
    text = zlib.decompress(data)
    root = ET.fromstring(text)
    out = {"first": data[0], "root": root.tag}
    for tag in ("MESH", "SURFACE", "P", "N", "F", "L", "PT", "MAT", "OBJECT", "PATCH", "TRANSFORM", "SCALE",
                "LINESTYLE", "POINTSTYLE", "SPEC", "MESHREF", "NREF"):
        out[tag] = len(root.findall(".//" + tag))
    ok = True
    mats = set()
    for mesh in root.iter("MESH"):
        mats.update(m.get("ID") for m in mesh.iter("MAT"))
    mats.update(m.get("ID") for m in root.findall("MAT"))
    for mesh in root.iter("MESH"):
        points = {p.get("ID") for p in mesh.iter("P")}
        normals = {n.get("ID") for n in mesh.iter("N")}
        for ref in mesh.iter("PREF"):
            ok &= ref.text in points
        for ref in mesh.iter("NREF"):
            ok &= ref.text in normals
        for ref in mesh.iter("MATREF"):
            ok &= ref.text in mats
    meshes = {m.get("ID") for m in root.iter("MESH")}
    for ref in root.iter("MESHREF"):
        ok &= ref.text in meshes
    out["refs_ok"] = bool(ok)
    out["mat_ids"] = [m.get("ID") for m in root.iter("MAT")]
    out["mesh_ids"] = [m.get("ID") for m in root.iter("MESH")]
    out["names"] = [n.text for n in root.findall("./OBJECT/NAME")]
    out["scale"] = [s.text for s in root.iter("SCALE")]
    return out


def stl(path):
    import numpy as np
    tri = []
    for line in open(path):
        w = line.split()
        if w and w[0] == "vertex":
            tri.append([float(v) for v in w[1:4]])
    t = np.array(tri).reshape(-1, 3, 3)
    cross = np.cross(t[:, 1] - t[:, 0], t[:, 2] - t[:, 0])
    area = 0.5 * np.linalg.norm(cross, axis=1).sum()
    volume = abs(np.einsum("ij,ij->i", t[:, 0], np.cross(t[:, 1], t[:, 2])).sum()) / 6
    p = t.reshape(-1, 3)
    return {"triangles": len(t), "area": area, "volume": volume, "min": p.min(0).tolist(), "max": p.max(0).tolist()}


def flatten(src, dst):
    root = ET.fromstring(zlib.decompress(open(src, "rb").read()))
    for mesh in root.iter("MESH"):
        kept = []
        for child in list(mesh):
            kept.extend(list(child) if child.tag == "PATCH" else [child])
        mesh[:] = kept
    open(dst, "wb").write(ET.tostring(root))
    return {"patches_left": len(root.findall(".//PATCH"))}


if __name__ == "__main__":
    if sys.argv[1] == "--flatten":
        print(json.dumps(flatten(sys.argv[2], sys.argv[3])))
    elif sys.argv[1] == "--stl":
        print(json.dumps(stl(sys.argv[2])))
    else:
        print(json.dumps(counts(sys.argv[1])))
