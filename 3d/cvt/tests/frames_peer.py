#!/usr/bin/python3
"""Reads a compressed XGL document's objects in order (each one's mesh points, line segments and
position) and checks them with numpy, printing JSON:
  frames_peer.py objects ZGL        the point count, first and last point, segment count and
                                    last segment of each object's mesh
  frames_peer.py frames ZGL JSON    for each {"object", "matrices" (outermost first), "local"}:
                                    the largest distance between product x local point and the
                                    document's point plus position
  frames_peer.py ellipse ZGL N A B "PLACEMENT"   the largest |x²/a² + y²/b² - 1| of object N's
                                    points plus position, taken back into the placement's frame"""
import json
import sys
import xml.etree.ElementTree as ET
import zlib

import numpy as np


def objects(path):
    root = ET.fromstring(zlib.decompress(open(path, "rb").read()))
    meshes = {m.get("ID"): m for m in root.iter("MESH")}
    out = []
    for o in root.iter("OBJECT"):
        mesh = meshes[o.find("MESHREF").text]
        ids = {p.get("ID"): i for i, p in enumerate(mesh.iter("P"))}
        points = np.array([[float(v) for v in p.text.split(",")] for p in mesh.iter("P")])
        segments = [[ids[l.find("LV1/PREF").text], ids[l.find("LV2/PREF").text]] for l in mesh.iter("L")]
        pos = o.find(".//POSITION")
        position = np.array([float(v) for v in pos.text.split(",")]) if pos is not None else np.zeros(3)
        out.append({"points": points, "segments": segments, "position": position})
    return out


def unit(a):
    n = np.linalg.norm(a)
    return a / n if n else a


if __name__ == "__main__":
    mode, zgl = sys.argv[1], sys.argv[2]
    objs = objects(zgl)
    if mode == "objects":
        print(json.dumps([{"count": len(o["points"]), "first": o["points"][0].tolist() if len(o["points"]) else None,
                           "last": o["points"][-1].tolist() if len(o["points"]) else None,
                           "segments": len(o["segments"]), "last_segment": o["segments"][-1] if o["segments"] else None}
                          for o in objs]))
    elif mode == "frames":
        errors = []
        for case in json.load(open(sys.argv[3])):
            product = np.eye(4)
            for m in case["matrices"]:
                product = product @ np.array(m)
            local = np.array(case["local"])
            want = (product @ np.column_stack([local, np.ones(len(local))]).T).T[:, :3]
            o = objs[case["object"]]
            errors.append(float(np.abs(o["points"] + o["position"] - want).max()))
        print(json.dumps({"errors": errors}))
    elif mode == "ellipse":
        n, a, b = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
        f = [float(v) for v in sys.argv[6].split()]
        z, x = unit(np.array(f[3:6])), unit(np.array(f[6:9]))
        x = unit(x - z.dot(x) * z)
        y = np.cross(z, x)
        o = objs[n]
        world = o["points"] + o["position"] - np.array(f[0:3])
        lx, ly, lz = world @ x, world @ y, world @ z
        print(json.dumps({"equation": float(np.abs(lx * lx / (a * a) + ly * ly / (b * b) - 1).max()),
                          "plane": float(np.abs(lz).max()), "count": len(world)}))
