#!/usr/bin/python3
"""Makes the recognition benchmark's corpus in the given folder: files named
<family>-<n>.<ext>, written by the tools that are installed (missing tools skip their
family)."""
import gzip
import io
import os
import random
import shutil
import subprocess
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def page(path, w, h):
    rows = b"".join(bytes(((x + y) % 3 == 0) * 0xF0 for x in range((w + 7) // 8)) for y in range(h))
    open(path, "wb").write(b"P4\n%d %d\n" % (w, h) + rows)


def run(*cmd):
    if shutil.which(cmd[0]):
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


tmp = os.path.join(out, "_page.pbm")
page(tmp, 800, 600)
base = os.path.join(out, "_base.tif")
run("convert", tmp, "-compress", "none", base)
n = 0
for opts in (["-c", "g4"], ["-c", "lzw"], ["-c", "g3"], ["-c", "none"], ["-B", "-c", "g4"], ["-c", "packbits"],
             ["-c", "g4", "-t", "-w", "256", "-l", "256"], ["-f", "lsb2msb", "-c", "g4"]):
    run("tiffcp", *opts, base, os.path.join(out, "tiff-%d.tif" % n))
    n += 1
run("tiffcp", "-c", "g4", base, base, os.path.join(out, "tiff-%d.tif" % n))
for fam, ext in (("pcx", "pcx"), ("bmp", "bmp"), ("gif", "gif"), ("png", "png"), ("jpeg", "jpg"), ("pdf", "pdf"),
                 ("ps", "ps"), ("wbmp", "wbmp")):
    for i, size in enumerate(("300x200", "1200x900")):
        run("convert", "-size", size, "xc:white", "-fill", "black", "-draw", "line 0,0 200,100",
            "-type", "bilevel" if fam in ("wbmp", "pcx") else "truecolor", os.path.join(out, "%s-%d.%s" % (fam, i, ext)))
# The families behind the application's extensions and the engine's own files.
for i, (fmt, ext) in enumerate((("cals", "cal"), ("sun", "ras"), ("xwd", "xwd"), ("tga", "tga"), ("jp2", "jp2"),
                                ("j2k", "j2k"), ("pcx", "pcx"), ("dcx", "dcx"), ("psd", "psd"), ("pgm", "pgm"),
                                ("xpm", "xpm"), ("bmp3", "bmp"))):
    run("convert", tmp, "%s:%s" % (fmt, os.path.join(out, "raster-%d.%s" % (i, ext))))
run("convert", tmp, "-interlace", "Plane", os.path.join(out, "jpeg-prog.jpg"))
open(os.path.join(out, "own-0.edt"), "wb").write(b"|>$$'A markup\r\n" + b"x" * 500)
open(os.path.join(out, "own-1.cds"), "wb").write(b"-2 1 2 3 4 1 0 9\n")
open(os.path.join(out, "aqua-0.aqu"), "wb").write((b"MOVE 1 2\n; c\n" * 20) + b"; pad\n" * 400)
open(os.path.join(out, "cold-0.930"), "wb").write(b"COM1.0" + (64).to_bytes(4, "little") + b"\1" * 54 +
                                                   b"".join(i.to_bytes(4, "little") for i in range(1, 20000)))
open(os.path.join(out, "html-0.html"), "w").write("<html>\n<body>page</body>\n</html>\n")
open(os.path.join(out, "xml-0.xml"), "w").write('<?xml version="1.0"?>\n<doc/>\n' * 3)
open(os.path.join(out, "utf16-0.txt"), "wb").write(b"\xff\xfe" + "text line\n".encode("utf-16-le") * 50)
open(os.path.join(out, "vidar-0.rle"), "wb").write(bytes(42) + b"\xaa" * 86 + bytes(3000))
data = open(base, "rb").read() if os.path.exists(base) else b"x" * 1000
with zipfile.ZipFile(os.path.join(out, "zip-0.zip"), "w") as z:
    z.writestr("page.tif", data)
open(os.path.join(out, "gzip-0.gz"), "wb").write(gzip.compress(data))
with zipfile.ZipFile(os.path.join(out, "sxw-0.sxw"), "w") as z:
    z.writestr("mimetype", "application/vnd.sun.xml.writer", zipfile.ZIP_STORED)
    z.writestr("content.xml", "<office:document-content/>" * 200, zipfile.ZIP_DEFLATED)
# Compound documents: streams laid out as Word, Excel and PowerPoint write their first records.
bof = b"\x09\x08\x10\x00\x00\x06\x05\x00" + bytes(2) + (1997).to_bytes(2, "little") + bytes(8)
fib = b"\xec\xa5\xc1\x00\x20\x20" + bytes(506)
for name, streams in (("doc-0.doc", {"WordDocument": fib * 20, "1Table": bytes(5000)}),
                      ("xls-0.xls", {"Workbook": bof + bytes(9000)}),
                      ("ppt-0.ppt", {"PowerPoint Document": bytes(9000), "Current User": (0x0FF60000).to_bytes(4, "little") + (20).to_bytes(4, "little") +
                                   (20).to_bytes(4, "little") + (0xE391C05F).to_bytes(4, "little") + bytes(12)})):
    folder = os.path.join(out, "_" + name)
    os.makedirs(folder, exist_ok=True)
    for stream, payload in streams.items():
        open(os.path.join(folder, stream), "wb").write(payload)
    if shutil.which("gsf"):
        subprocess.run(["gsf", "createole", os.path.join(out, name)] + list(streams), cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.rmtree(folder)
# Word, Excel and PowerPoint files as LibreOffice writes them (converted by the compound-file
# fuzzer's seed script; nothing when soffice is missing).
office = os.path.join(out, "_office")
subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../os/fuzz/cfb_seeds.py"), office],
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
for i, name in enumerate(sorted(os.listdir(office)) if os.path.isdir(office) else []):
    stem, ext = os.path.splitext(name)
    shutil.copy(os.path.join(office, name), os.path.join(out, "%s-%d%s" % (ext[1:], i + 1, ext)))
shutil.rmtree(office, ignore_errors=True)
# Drawings, plots, page descriptions and metafiles, written by their own tools.
examples = "/usr/share/doc/pstoedit/examples"
sample_ps = os.path.join(examples, "colrtest.ps")
try:
    import ezdxf
    for i, version in enumerate(("R12", "R2000", "R2018")):
        doc = ezdxf.new(version)
        space = doc.modelspace()
        for k in range(50):
            space.add_line((k, 0), (k, 10))
        doc.saveas(os.path.join(out, "dxf-%d.dxf" % i))
        doc.saveas(os.path.join(out, "dxf-%d-bin.dxf" % i), fmt="bin")
except ImportError:
    pass
geojson = os.path.join(out, "_line.geojson")
open(geojson, "w").write('{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},'
                         '"geometry":{"type":"LineString","coordinates":[[0,0],[10,10],[20,5]]}}]}')
run("ogr2ogr", "-f", "DGN", os.path.join(out, "dgn-0.dgn"), geojson)
run("ogr2ogr", "-f", "DGN", "-dsco", "3D=YES", os.path.join(out, "dgn-1.dgn"), geojson)
if os.path.exists(sample_ps):
    run("pstoedit", "-q", "-f", "hpgl", sample_ps, os.path.join(out, "hpgl-0.plt"))
    run("pstoedit", "-q", "-f", "hpgl:-hpgl2", sample_ps, os.path.join(out, "hpgl-1.plt"))
    run("pstoedit", "-q", "-f", "emf", sample_ps, os.path.join(out, "emf-0.emf"))
    run("gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=eps2write", "-sOutputFile=" + os.path.join(out, "ps-eps.eps"), sample_ps)
    for i, name in enumerate(("colrtest.ps", "eschertr.ps", "illusion.ps", "spiral.ps")):
        if os.path.exists(os.path.join(examples, name)):
            shutil.copy(os.path.join(examples, name), os.path.join(out, "ps-ex%d.ps" % i))
if shutil.which("graph"):
    for fmt, name in (("hpgl", "hpgl-2.plt"), ("cgm", "cgm-0.cgm")):
        with open(os.path.join(out, name), "wb") as f:
            subprocess.run(["graph", "-T", fmt], input=b"0 0 1 1 2 4 3 9\n", stdout=f, stderr=subprocess.DEVNULL)
os.remove(geojson)
# Engineering exchange and 3D files: the kernel's samples (occt-misc), its interpreter's
# output (occt-draw) where installed, and files written here.
for name in ("bearing.iges", "hammer.iges"):
    src = "/usr/share/opencascade/data/iges/" + name
    if os.path.exists(src):
        shutil.copy(src, os.path.join(out, "iges-" + name))
for name in ("linkrods.step", "screw.step"):
    src = "/usr/share/opencascade/data/step/" + name
    if os.path.exists(src):
        shutil.copy(src, os.path.join(out, "step-" + name))
if shutil.which("occt-draw"):
    # The interpreter's plug-ins load by their unversioned names, which only the development
    # packages give: links to the installed libraries stand in for them.
    libs = os.path.join(out, "_drawlibs")
    os.makedirs(libs, exist_ok=True)
    lib = "/usr/lib/x86_64-linux-gnu"
    for f in os.listdir(lib):
        if f.startswith("libTK") and f.endswith(".so.7") and not os.path.exists(os.path.join(libs, f[:-2])):
            os.symlink(os.path.join(lib, f), os.path.join(libs, f[:-2]))
    p = lambda n: os.path.join(out, n)
    script = "\n".join([
        "pload MODELING DATAEXCHANGE VISUALIZATION", "box b 10 20 30", "pcylinder c 5 40", "incmesh b 0.5", "incmesh c 0.5",
        "brepiges b " + p("iges-box.igs"), "param write.iges.brep.mode 1", "brepiges c " + p("iges-cyl.igs"),
        "testwritestep " + p("step-ap214.stp") + " b", "param write.step.schema AP203", "testwritestep " + p("step-ap203.stp") + " c",
        "writestl b " + p("stl-bin.stl"), "writestl c " + p("stl-text.stl") + " 0",
        "writevrml b " + p("vrml-2.wrl"), "writevrml c " + p("vrml-1.wrl") + " 1", "exit", ""])
    open(p("_draw.tcl"), "w").write(script)
    env = dict(os.environ, LD_LIBRARY_PATH=libs)
    subprocess.run(["occt-draw", "-b", "-f", p("_draw.tcl")], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(p("_draw.tcl"))
    shutil.rmtree(libs)
with open(os.path.join(out, "stl-py.stl"), "w") as f:
    f.write("solid cube\n")
    for i in range(200):
        f.write("  facet normal 0 0 1\n    outer loop\n      vertex 0 0 %d\n      vertex 1 0 %d\n      vertex 0 1 %d\n"
                "    endloop\n  endfacet\n" % (i, i, i))
    f.write("endsolid cube\n")
open(os.path.join(out, "stl-py-bin.stl"), "wb").write(b"binary".ljust(80, b"\0") + (1000).to_bytes(4, "little") + bytes(50000))
svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120"><rect x="10" y="10" width="120" height="60"/>'
       '<circle cx="120" cy="60" r="40"/></svg>')
open(os.path.join(out, "_in.svg"), "w").write(svg)
run("inkscape", os.path.join(out, "_in.svg"), "--export-type=svg", "--export-filename=" + os.path.join(out, "svg-ink.svg"))
if shutil.which("potrace"):
    page(os.path.join(out, "_trace.pbm"), 200, 120)
    run("potrace", "-b", "svg", "-o", os.path.join(out, "svg-potrace.svg"), os.path.join(out, "_trace.pbm"))
    os.remove(os.path.join(out, "_trace.pbm"))
open(os.path.join(out, "svg-0.svg"), "w").write('<?xml version="1.0"?>\n' + svg + "\n")
os.remove(os.path.join(out, "_in.svg"))
# Programs: a Windows program's DOS header and an i386 object whose first section is the
# linker's directives, beside this machine's own ELF programs, which no module takes.
open(os.path.join(out, "exe-0.exe"), "wb").write(b"MZ\x90\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\x00\x00\xb8" + bytes(43) +
                                               (64).to_bytes(4, "little") + b"PE\0\0\x4c\x01" + bytes(2000))
open(os.path.join(out, "exe-1.obj"), "wb").write(b"\x4c\x01\x02\x00" + bytes(16) + b".drectve" + bytes(1000))
for i, prog in enumerate(("/usr/bin/env", "/usr/bin/true")):
    if os.path.exists(prog):
        shutil.copy(prog, os.path.join(out, "elf-%d" % i))
rnd = random.Random(7)
for i in range(6):
    open(os.path.join(out, "negative-%d.bin" % i), "wb").write(bytes(rnd.randrange(256) for _ in range(4096 * (i + 1))))
open(os.path.join(out, "negative-text.txt"), "w").write("plain words\n" * 200)
for f in (tmp, base):
    if os.path.exists(f):
        os.remove(f)
