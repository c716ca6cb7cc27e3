#!/usr/bin/python3
"""Seeds for the IGES fuzz target: small made files in every record form, files with long
Hollerith strings, huge counts and missing record delimiters, and the heads of the installed
sample files (their first twenty entities, the terminate record rewritten)."""
import os
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def rec(text, letter, seq):
    return text[:72].ljust(72) + letter + "%7d" % seq


def pdata(text, de, seq):
    recs = []
    for i in range(0, max(len(text), 1), 64):
        recs.append(rec(text[i:i + 64].ljust(64) + "%8d" % de, "P", seq))
        seq += 1
    return recs, seq


def make(global_text, entities):
    s = [rec("made for the fuzz target", "S", 1)]
    g = [rec(global_text[i:i + 72], "G", i // 72 + 1) for i in range(0, len(global_text), 72)]
    d, p, ps = [], [], 1
    for n, entity in enumerate(entities):
        etype, form, text = entity[:3]
        structure = entity[3] if len(entity) > 3 else 0
        de = 2 * n + 1
        recs, nps = pdata(text, de, ps)
        status = entity[4] if len(entity) > 4 else "00000000"
        d.append(rec("%8d%8d%8d%8d%8d%8d%8d%8d%s" % (etype, ps, structure, 1, 0, 0, 0, 0, status), "D", de))
        d.append(rec("%8d%8d%8d%8d%8d" % (etype, 0, 0, len(recs), form), "D", de + 1))
        p += recs
        ps = nps
    t = rec("S%7dG%7dD%7dP%7d" % (len(s), len(g), len(d), len(p)), "T", 1)
    return s + g + d + p + [t]


GLOBAL = ("1H,,1H;,4Hfuzz,8Hfuzz.igs,3Hsys,3H1.0,32,38,6,308,15,4Hfuzz,1.0,2,2HMM,1,0.01,"
          "15H20270101.000000,0.001,100.0,6Hauthor,3Horg,11,0,15H20270101.000000,4Htest;")
base = make(GLOBAL, [(110, 0, "110,0.,0.,0.,1.,2.,3.;"),
                     (126, 0, "126,3,2,0,0,1,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,"
                              "2.,0.,0.,3.,1.,0.,0.,1.,0.,0.,1.;"),
                     (212, 0, "212,1,5,1.,1.,0,0.,0.,0,0,0.,0.,0.,5HA,B;C;")])


def write(name, recs, end="\n", blank=False):
    with open(os.path.join(out, name), "w", newline="") as f:
        for i, r in enumerate(recs):
            if blank and i == len(recs) - 1:
                f.write(end)
            f.write(r + end)


write("made_lf.igs", base)
write("made_crlf.igs", base, "\r\n")
write("made_flat.igs", base, "")
write("made_blank.igs", base, "\n", True)
write("delims.igs", make(GLOBAL.replace("1H,,1H;,", "1H;;1H/;").replace(",", ";")[:-1] + "/",
                         [(110, 0, "110;0.;0.;0.;1.;2.;3./")]))
write("hollerith.igs", make(GLOBAL, [(212, 0, "212,1,600H" + "x," * 300 + ",1;"),
                                     (212, 0, "212,1,99999999Habc;")]))
write("counts.igs", make(GLOBAL, [(106, 1, "106,1,2000000000,1.,2.;"),
                                  (126, 0, "126,-5,99999999,0,0,1,0,1.;")]))
# Records laid out by their form, attribute tables read by their definitions (one naming
# itself), and trailing pointer groups.
write("instances.igs", make(GLOBAL, [(322, 1, "322,4Hattr,1,2,5,1,1,42,7,3,2,1Ha,1Hb;"),
                                     (422, 1, "422,2,9,2Hxy,2Hzw,8,2Hpq,2Hrs;", -1),
                                     (422, 0, "422,1,2;", -5),
                                     (402, 3, "402,2,5,11,13,21,23,25,27,29;"),
                                     (402, 18, "402,1,1,2,0,1,1,1,5,6,10,20,21,4Hflow,30,40;"),
                                     (406, 24, "406,2,2,1,1Ha,2,1Hb,3,1Hc,4,1Hd;"),
                                     (406, 27, "406,3,4Hname,2,1,5,3,3Hxyz;"),
                                     (404, 1, "404,1,7,1.,2.,0.5,2,11,12;"),
                                     (213, 0, "213,10.,5.,1,1.,2.,3.,0.5,4.,5.,6.,1,3,2.,3.,0.,1.,1,0.,"
                                              "4Hctrl,3,2.,3.,1001,1.5,0.,0,0,7.,8.,9.,3Habc;"),
                                     (110, 0, "110,0.,0.,0.,1.,1.,1.,1,3,2,5,7;")]))
# A drawing with two views, a views-visible associativity, matrices, members that list
# themselves and every copious data form drawn.
write("drawing.igs", make(GLOBAL, [(404, 0, "404,2,5,0.,0.,7,10.,0.,0;"),
                                   (124, 0, "124,0.,-1.,0.,5.,1.,0.,0.,2.,0.,0.,1.,0.;"),
                                   (410, 0, "410,1,2.,0,0,0,0,0,0;"),
                                   (410, 0, "410,2,,0,0,0,0,0,0;"),
                                   (402, 3, "402,1,1,5,13;"),
                                   (110, 0, "110,0.,0.,0.,10.,0.,0.;"),
                                   (106, 11, "106,1,3,0.,1.,1.,2.,1.,2.,3.;"),
                                   (106, 40, "106,1,5,0.,0.,0.,1.,0.,1.,1.,2.,2.,3.,3.;"),
                                   (102, 0, "102,2,17,11;"),
                                   (116, 0, "116,1.,2.,0.,11;"),
                                   (108, 1, "108,0.,0.,1.,0.,0,5.,5.,0.,1.;")]))
# Arcs, conics, splines and the surfaces swept from them, referencing each other.
write("surfaces.igs", make(GLOBAL, [(110, 0, "110,0.,0.,0.,0.,0.,1.;"),
                                    (110, 0, "110,1.,0.,0.,1.,0.,1.;"),
                                    (120, 0, "120,1,3,0.,3.14159;"),
                                    (100, 0, "100,0.,0.,0.,1.,0.,0.,1.;"),
                                    (122, 0, "122,7,0.,0.,3.;"),
                                    (118, 1, "118,7,3,1,0;"),
                                    (104, 1, "104,0.25,0.,1.,0.,0.,-1.,0.,2.,0.,2.,0.;"),
                                    (104, 2, "104,-1.,0.,1.,0.,0.,1.,0.,1.,0.,1.25,0.75;"),
                                    (126, 0, "126,2,2,1,0,0,0,0.,0.,0.,1.,1.,1.,1.,0.7071,1.,1.,0.,0.,1.,1.,0.,"
                                             "0.,1.,0.,0.,1.,0.,0.,1.;"),
                                    (112, 0, "112,3,3,3,1,0.,1.,0.,1.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.,1.,0.,0.,0.,"
                                             "0.,0.,0.,0.,0.,0.,0.,0.;"),
                                    (102, 0, "102,3,7,13,21;")]))
# A model with depth: points, a bounded plane, a B-spline surface, a note and a long stroke.
write("model.igs", make(GLOBAL, [(116, 0, "116,4.,5.,6.,0;"),
                                 (108, 1, "108,0.,0.,1.,0.,5,0.,0.,0.,0.;"),
                                 (102, 0, "102,2,7,9;", 0, "00010000"),
                                 (106, 11, "106,1,3,0.,0.,0.,4.,0.,4.,4.;", 0, "00010000"),
                                 (106, 11, "106,1,3,0.,4.,4.,0.,4.,0.,0.;", 0, "00010000"),
                                 (128, 0, "128,1,1,1,1,0,0,0,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,2.,0.5,1.,0.,0.,1.,"
                                          "1.,0.,1.,0.,1.,1.,1.,1.,2.,0.,1.,0.,1.;"),
                                 (212, 0, "212,1,5,8.,2.,3001,1.570796327,0.3,2,1,1.,2.,3.,5HHELLO;"),
                                 (106, 12, "106,2,40," + ",".join("%d.,%d.,1." % (i, i % 3) for i in range(40)) + ";")]))
# Swept and offset surfaces with depth: a surface of revolution trimmed by a curve in its
# parameter space, a tabulated cylinder, a ruled surface, a conic, offsets and a bounded plane.
DEP = "00010000"
write("swept.igs", make(GLOBAL, [(110, 0, "110,0.,0.,0.,0.,0.,1.;", 0, DEP),
                                 (110, 0, "110,1.,0.,0.,1.,0.,1.;", 0, DEP),
                                 (120, 0, "120,1,3,0.5,2.;", 0, DEP),
                                 (110, 0, "110,0.,0.5,0.,1.,2.,0.;", 0, DEP),
                                 (110, 0, "110,1.,0.,0.,0.,1.,1.;", 0, DEP),
                                 (142, 0, "142,0,5,7,9,1;", 0, DEP),
                                 (144, 0, "144,5,1,0,11;"),
                                 (122, 0, "122,3,1.,0.,3.;"),
                                 (118, 1, "118,1,3,0,0;"),
                                 (104, 1, "104,1.,0.,4.,0.,0.,-4.,2.,2.,0.,0.,1.;"),
                                 (130, 0, "130,3,1,0,0,0,0.5,0.,0.,0.,0.,0.,1.,0.,1.;"),
                                 (108, 0, "108,0.,0.,1.,0.,0,0.,0.,2.,1.;", 0, DEP),
                                 (140, 0, "140,0.,0.,1.,2.,23;"),
                                 (141, 0, "141,0,0,23,2,1,1,0,3,2,0;", 0, DEP),
                                 (143, 0, "143,0,23,1,27;")]))
# Drafting: notes with their properties, leaders, dimensions, subfigures and arrays.
write("drafting.igs", make(GLOBAL, [(110, 0, "110,0.,0.,0.,1.,0.,0.;", 0, "00010000"),
                                    (406, 34, "406,3,1,1,2,4;"),
                                    (212, 0, "212,1,10,10.,1.,1001,1.570796327,0.,0,0,0.,0.,0.,10Habcdefghij,0,1,3;"),
                                    (214, 3, "214,1,2.,1.,0.,0.,0.,10.,0.;"),
                                    (214, 6, "214,1,0.01,1.,0.,0.,0.,10.,0.;"),
                                    (216, 0, "216,5,7,9,1,0;"),
                                    (308, 0, "308,1,4Hpart,1,1;"),
                                    (408, 0, "408,13,2.,3.,0.,;"),
                                    (412, 0, "412,1,1.,0.,0.,0.,2,3,10.,10.,0.,2,0,1,3;"),
                                    (414, 0, "414,1,4,5.,5.,0.,10.,0.,1.5707963,0,0;"),
                                    (402, 7, "402,2,1,11;"),
                                    (202, 0, "202,5,0,0,0.,0.,10.,7,9;"),
                                    (406, 31, "406,4,0.,0.,10.,0.,10.,1.,0.,1.;")]))
write("nodelim.igs", make(GLOBAL, [(110, 0, "110,1.,2.,3."), (110, 0, "110,4.,5.")]))
# What must neither hang nor run away: arrays of a billion copies, a subfigure placed inside
# itself, a composite listing itself, and definitions nested 70 deep.
write("hostile.igs", make(GLOBAL, [(110, 0, "110,0.,0.,0.,1.,0.,0.;", 0, "00010000"),
                                   (412, 0, "412,1,1.,0.,0.,0.,100000,10000,1.,1.,0.,0,0;"),
                                   (414, 0, "414,1,2000000000,5.,5.,0.,10.,0.,0.1,0,0;"),
                                   (308, 0, "308,1,4Hloop,1,9;", 0, "00010000"),
                                   (408, 0, "408,7,0.,0.,0.,1.;"),
                                   (102, 0, "102,2,1,11;")]))
deep = [(110, 0, "110,0.,0.,0.,1.,0.,0.;", 0, "00010000")]
for k in range(1, 71):
    deep.append((308, 0, "308,%d,1HD,1,%d;" % (k, 2 * k - 1), 0, "00010000"))
deep.append((408, 0, "408,%d,0.,0.,0.,1.;" % (2 * 70 + 1)))
write("deep.igs", make(GLOBAL, deep))

# Heads of the installed samples.
for path in ("/usr/share/opencascade/data/iges/bearing.iges",
             "/usr/share/opencascade/data/iges/hammer.iges",
             "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"):
    try:
        lines = [l.rstrip("\r\n") for l in open(path, encoding="latin-1")]
    except OSError:
        continue
    s = [l for l in lines if l[72:73] == "S"]
    g = [l for l in lines if l[72:73] == "G"]
    d = [l for l in lines if l[72:73] == "D"][:40]
    p = []
    for l in (l for l in lines if l[72:73] == "P"):
        if int(l[64:72] or 0) > 39:
            break
        p.append(l)
    t = rec("S%7dG%7dD%7dP%7d" % (len(s), len(g), len(d), len(p)), "T", 1)
    write("head_" + os.path.basename(path).split(".")[0] + ".igs", s + g + d + p + [t])

# Faces as trimmed surfaces (planes, B-splines, revolutions trimmed away from angle 0) as
# occt-draw writes the installed BREP samples, when it is there.
import shutil
import subprocess
import tempfile
if shutil.which("occt-draw"):
    with tempfile.TemporaryDirectory() as tmp:
        script = "pload MODELING DATAEXCHANGE\n"
        for name in ("mal_ecrou", "Ball"):
            brep = "/usr/share/opencascade/data/occ/%s.brep" % name
            if os.path.exists(brep):
                script += "restore %s s\nbrepiges s %s\n" % (brep, os.path.join(out, "occt_" + name + ".igs"))
        with open(os.path.join(tmp, "w.tcl"), "w") as f:
            f.write(script)
        subprocess.run(["timeout", "120", "occt-draw", "-b", "-f", "w.tcl"], cwd=tmp, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)

# Curves and swept surfaces at their limits: zero and negative weights, repeated and falling
# knots, a degree above the control count, huge counts, infinite and empty ranges and angles,
# zero-length axes. Flat (curves alone, drawn in 2D) and with surfaces (drawn through 3D).
HUGE = "1.D999"
CURVES = [(110, 0, "110,0.,0.,0.,0.,0.,0.;"),
          (110, 0, "110,0.,0.,0.,1.,2.,3.;"),
          (100, 0, "100,0.,0.,0.,0.,0.,0.,0.;"),
          (100, 0, "100,0.,1.D300,0.,-1.D300,0.,1.D300,1.;"),
          (104, 1, "104,1.D-8,0.,1.,0.,0.,-1.,0.,2.,0.,2.,0.;"),
          (104, 2, "104,-1.,0.,1.D-8,0.,0.,1.,0.,1.,0.,1.25,0.75;"),
          (104, 1, "104," + HUGE + ",0.,1.,0.,0.,-1.,0.,2.,0.,2.,0.;"),
          (104, 3, "104,0.,0.,1.,-1.,0.,0.,0.,0.,0.,0.,0.;"),
          (126, 0, "126,2,2,0,0,0,0,0.,0.,0.,1.,1.,1.,0.,0.,0.,0.,0.,0.,1.,1.,0.,0.,1.,0.,0.,1.,0.,0.,1.;"),
          (126, 0, "126,2,2,0,0,0,0,0.,0.,0.,1.,1.,1.,-1.,-2.,-1.,1.,0.,0.,1.,1.,0.,0.,1.,0.,0.,1.,0.,0.,1.;"),
          (126, 0, "126,3,2,0,0,0,0,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,2.,0.,0.,3.,1.,0.,0.,1.,0.,0.,1.;"),
          (126, 0, "126,2,2,0,0,0,0,0.,1.,0.5,0.2,1.,0.,1.,1.,1.,1.,0.,0.,1.,1.,0.,0.,1.,0.,0.,1.,0.,0.,1.;"),
          (126, 0, "126,1,3,0,0,0,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,0.,1.,0.,0.,1.;"),
          (126, 0, "126,99999,2,0,0,0,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.;"),
          (126, 0, "126,2,2,1,0,0,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,0.,1.,0.,0.," + HUGE + ",0.,0.,1.;"),
          (126, 0, "126,2,2,1,0,0,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,1.,0.,0.,1.,0.,-" + HUGE + "," + HUGE
           + ",0.,0.,1.;"),
          (126, 0, "126,2,2,1,0,0,0,0.,0.,0.," + HUGE + "," + HUGE + "," + HUGE + ",1.,1.,1.,0.,0.,0.,1.,1.,0.,"
           "0.,1.,0.,0.,1.,0.,0.,1.;"),
          (112, 0, "112,3,3,3,1,0.," + HUGE + ",0.,1.,0.,0.,0.,0.,0.,0.,0.,0.,0.,0.,1.,0.,0.,0.,"
                   "0.,0.,0.,0.,0.,0.,0.,0.;"),
          (112, 0, "112,3,3,3,99999,0.,1.;"),
          (112, 0, "112,3,3,3,2,1.,0.,-1.,0.,1.,0.,0.,0.,0.,0.,0.,0.,0.,0.,1.,0.,0.,0.,0.,0.,0.,0.,0.,0.,"
                   "0.,0.,0.,1.,0.,0.,0.,0.,0.,0.,0.,0.;")]
SWEPT = [(114, 0, "114,3,1,1,2,0.,1.,0.,1.,2.," + ",".join(["0."] * 96) + ";"),
         (114, 0, "114,3,1,99999,99999,0.,1.;"),
         (114, 0, "114,3,1,1,1,0.,0.,0.," + HUGE + "," + ",".join(["1."] * 48) + ";"),
         (118, 0, "118,3,5,0,0;"),
         (118, 1, "118,7,23,1,0;"),
         (118, 2, "118,3,5,0,0;"),
         (120, 0, "120,1,7,0.,6.283185307;"),
         (120, 0, "120,3,7,1.,1.;"),
         (120, 0, "120,3,7,0.," + HUGE + ";"),
         (120, 0, "120,7,3,0.,1.;"),
         (122, 0, "122,7,0.,0.,0.;"),
         (122, 0, "122,17,0.,0.," + HUGE + ";"),
         (122, 0, "122,23,1.,2.,3.;")]
write("limits_flat.igs", make(GLOBAL, CURVES))
write("limits_swept.igs", make(GLOBAL, CURVES + SWEPT))
