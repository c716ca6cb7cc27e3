"""Designs written by GDAL's DGN driver, with what GDAL reads back from them.

Usage: gdal_designs.py <folder>. For every design NAME.dgn it writes NAME.txt, one line per
feature that GDAL reads: "type level colour weight style count x y z ... |text".
"""
import os
import shutil
import sys

from osgeo import gdal, ogr

gdal.UseExceptions()

FEATURES = [
    ("LINESTRING (1 2, 3 4)", 5, 3, 2, 1, None),
    ("LINESTRING (0 0, 1 1, 2 0, 5 5)", 7, 12, 0, 0, None),
    ("LINESTRING (-3 -4, 10.25 -7.5)", 63, 255, 31, 7, None),
    ("POLYGON ((0 0, 4 0, 4 3, 0 0))", 1, 0, 5, 2, None),
    ("LINESTRING (" + ", ".join("%d %d" % (i, (i * 7) % 13) for i in range(90)) + ")", 2, 4, 1, 3, None),
    ("POINT (7 8)", 5, 3, 2, 1, 'LABEL(t:"Hello",s:2g)'),
    ("POINT (-1.5 2.25)", 9, 6, 0, 0, 'LABEL(t:"A longer text of the design",s:0.5g)'),
]

DESIGNS = {
    "plain2d": [],
    "units2d": ["MASTER_UNIT_NAME=ft", "SUB_UNITS_PER_MASTER_UNIT=12", "UOR_PER_SUB_UNIT=100", "ORIGIN=10,20,0"],
    "coarse2d": ["MASTER_UNIT_NAME=km", "SUB_UNITS_PER_MASTER_UNIT=1000", "UOR_PER_SUB_UNIT=1"],
    "plain3d": ["3D=YES"],
    "units3d": ["3D=YES", "SUB_UNITS_PER_MASTER_UNIT=10", "UOR_PER_SUB_UNIT=50", "ORIGIN=-100,-200,5"],
}


def write(path, options, three_d):
    ds = ogr.GetDriverByName("DGN").CreateDataSource(path, options=options)
    layer = ds.CreateLayer("elements")
    for n, (wkt, level, colour, weight, style, label) in enumerate(FEATURES):
        f = ogr.Feature(layer.GetLayerDefn())
        if three_d and not wkt.startswith("POLYGON"):
            g = ogr.CreateGeometryFromWkt(wkt)
            g.Set3D(True)
            for i in range(g.GetPointCount()):
                x, y = g.GetX(i), g.GetY(i)
                g.SetPoint(i, x, y, 0.5 * n + i)
        else:
            g = ogr.CreateGeometryFromWkt(wkt)
        f.SetGeometry(g)
        f.SetField("Level", level)
        f.SetField("ColorIndex", colour)
        f.SetField("Weight", weight)
        f.SetField("Style", style)
        if label:
            f.SetStyleString(label)
        layer.CreateFeature(f)
    ds = None


def dump(path, out):
    ds = ogr.Open(path)
    with open(out, "w") as o:
        for layer in ds:
            for f in layer:
                g = f.GetGeometryRef()
                pts = []
                if g is not None:
                    ring = g.GetGeometryRef(0) if g.GetGeometryName() == "POLYGON" else g
                    for i in range(ring.GetPointCount()):
                        p = ring.GetPoint(i)
                        pts.append("%.12g %.12g %.12g" % (p[0], p[1], p[2] if len(p) > 2 else 0))
                label = ""
                style = f.GetStyleString() or ""
                if f.GetField("Text") and "s:" in style:
                    # The text's height in master units, as GDAL's label style gives it.
                    label = "\t%s" % style.split("s:")[1].split("g")[0]
                o.write("%d %d %d %d %d %d %s|%s%s\n" % (
                    f.GetField("Type"), f.GetField("Level"), f.GetField("ColorIndex"),
                    f.GetField("Weight"), f.GetField("Style"), len(pts), " ".join(pts),
                    f.GetField("Text") or "", label))


def main():
    folder = sys.argv[1]
    for name, options in DESIGNS.items():
        path = os.path.join(folder, name + ".dgn")
        write(path, options, "3D=YES" in options)
        dump(path, os.path.join(folder, name + ".txt"))
    for seed in ("seed_2d.dgn", "seed_3d.dgn"):
        src = os.path.join(gdal.GetConfigOption("GDAL_DATA") or "/usr/share/gdal", seed)
        if not os.path.exists(src):
            src = os.path.join("/usr/share/gdal", seed)
        shutil.copy(src, os.path.join(folder, seed))
        dump(os.path.join(folder, seed), os.path.join(folder, seed[:-4] + ".txt"))


if __name__ == "__main__":
    main()
