# Seeds of the shape, sfnt, TrueType reader, DGN, stroke-font and Type 1 fuzzers: small shape
# font files of every kind, cuts of installed TrueType faces (with loca, composites and counts
# made to lie), fonts built by hand whose map or composites blow up, DGN font resource files, Hershey, ME10 and Cadra files, Type 1 programs. Usage: font_reader_seeds.py <fuzz build folder>
import io, os, random, struct, sys

out = sys.argv[1]
rng = random.Random(78)


def put(kind, name, data):
    folder = os.path.join(out, 'seeds_' + kind)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


# ---- shapes: the first byte picks the header the fuzzer puts in front ----
def shape(code, name, program):
    return code, name.encode() + b'\0' + bytes(b & 0xFF for b in program)

shapes = [
    shape(0, 'fuzz', [20, 6, 2, 0]),
    shape(65, 'A', [2, 8, 1, 2, 1, 0x14, 0x1C, 0x40, 2, 8, 10, 0, 0]),
    shape(66, 'B', [1, 10, 5, 0x12, 11, 20, 200, 0, 5, 0x01, 0]),
    shape(67, 'C', [5, 12, 10, 0, 127, 13, 5, 5, 60, 5, -5, -60, 0, 0, 6, 0]),
    shape(68, 'D', [7, 65, 14, 8, 2, 3, 3, 2, 4, 3, 9, 1, 1, 2, 2, 0, 0, 0]),
    shape(69, 'E', [7, 69, 0]),                     # refers to itself
    shape(70, 'F', [7, 0, 0, 65, 1, 1, 10, 10, 0]),  # the extended reference
]

def compiled(lf):
    b = struct.pack('<HHH', 1, 255, len(shapes))
    data = b''
    for code, bytes_ in shapes:
        b += struct.pack('<HH', code, len(bytes_))
        data += bytes_
    return (b'\1' if lf else b'\0') + b + data

put('font_shape', 'compiled', compiled(False))
put('font_shape', 'compiled_lf', compiled(True))
entries, data, off = b'', b'', 2 + 2 + 2 + 4 + 8 * len(shapes) + 25
for code, bytes_ in shapes:
    entries += struct.pack('<HHI', code if code else 0, len(bytes_), off)
    data += bytes_
    off += len(bytes_)
put('font_shape', 'big', b'\2' + struct.pack('<HHH', 0, len(shapes), 1) + struct.pack('<HH', 0x81, 0xFE) + entries + data)
uni = struct.pack('<H', 0)
for code, bytes_ in shapes:
    uni += struct.pack('<HH', code, len(bytes_)) + bytes_
put('font_shape', 'unicode', b'\3' + uni)
put('font_shape', 'source', b'\6' + b';; seed\n;\n;\n*0,4,fuzz\n20,6,2,0\n*65,9,A\n2,8,(1,2),1,014,01C,040,0\n'
    b'*66,4,B\n7,0,300,0\n*Degree_Sign,3,deg\n010,020,0\n*0A140,2,big\n010,0\n')
put('font_shape', 'program', b'\6' + bytes([10, 10, 0xC2, 11, 20, 200, 0, 5, 0x03, 12, 20, 0, 127, 3, 0, 0x10, 0]))

# ---- sfnt: subsets of installed faces, whole and made to lie ----
try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
    have_tools = True
except ImportError:
    have_tools = False

def sfnt(name, data):
    # The in-memory tables and the reader over a pool take the same bytes and first byte.
    put('font_sfnt', name, data)
    put('font_truetype', name, data)

def table(data, tag):
    count = struct.unpack('>H', data[4:6])[0]
    for i in range(count):
        e = 12 + 16 * i
        if data[e:e + 4] == tag:
            return struct.unpack('>II', data[e + 8:e + 16])
    return None, None

faces = ['/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
         '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf']
for n, path in enumerate(faces):
    if not have_tools or not os.path.exists(path):
        continue
    font = TTFont(path)
    opts = subset.Options()
    opts.hinting = False
    sub = subset.Subsetter(opts)
    sub.populate(text='AOg@ \u00c1')
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    data = bytearray(buf.getvalue())
    sfnt('face_%d' % n, b'\0' + bytes(data))
    # The reader at no height with lying metrics, and defined twice without the missing box.
    put('font_truetype', 'flat_%d' % n, b'\x30' + bytes(data))
    put('font_truetype', 'twice_%d' % n, b'\xc0' + bytes(data))
    # loca pointing past glyf.
    lo, ll = table(data, b'loca')
    if lo:
        b = bytearray(data)
        for k in range(lo + ll // 2, lo + ll, 2):
            b[k:k + 2] = b'\xff\xf0'
        sfnt('loca_%d' % n, b'\0' + bytes(b))
    # A composite that names itself, and one that names the next composite.
    go, gl = table(data, b'glyf')
    if go and lo:
        b = bytearray(data)
        long_loca = struct.unpack('>h', data[table(data, b'head')[0] + 50:table(data, b'head')[0] + 52])[0]
        count = ll // (4 if long_loca else 2) - 1
        for g in range(count):
            if long_loca:
                s = struct.unpack('>I', b[lo + 4 * g:lo + 4 * g + 4])[0]
            else:
                s = 2 * struct.unpack('>H', b[lo + 2 * g:lo + 2 * g + 2])[0]
            at = go + s
            if at + 14 <= len(b) and struct.unpack('>h', b[at:at + 2])[0] < 0:
                b[at + 12:at + 14] = struct.pack('>H', g)
        sfnt('cycle_%d' % n, b'\0' + bytes(b))
    # Counts that lie: numGlyphs, cmap segments, table count.
    mo, _ = table(data, b'maxp')
    co, _ = table(data, b'cmap')
    b = bytearray(data)
    if mo:
        b[mo + 4:mo + 6] = b'\xff\xff'
    if co:
        sub_off = struct.unpack('>I', b[co + 8:co + 12])[0]
        b[co + sub_off + 6:co + sub_off + 8] = b'\xff\xfe'
    sfnt('counts_%d' % n, b'\0' + bytes(b))
    b = bytearray(data)
    b[4:6] = b'\x7f\xff'
    sfnt('tables_%d' % n, b'\4' + bytes(b))
    damaged = bytearray(data)
    for _ in range(12):
        damaged[rng.randrange(len(damaged))] = rng.randrange(256)
    sfnt('damaged_%d' % n, b'\0' + bytes(damaged))

# ---- sfnt built by hand: glyph 0 a triangle, then the given glyphs; a format 4 map of segments ----
def handmade(glyphs, segments):
    g0 = struct.pack('>hhhhhHH', 1, 0, 0, 100, 100, 2, 0) + bytes([1, 1, 1]) + struct.pack('>6h', 0, 100, -50, 0, 0, 100)
    glyf, loca = b'', b''
    for g in [g0] + glyphs:
        if len(g) % 2:
            g += b'\0'
        loca += struct.pack('>H', len(glyf) // 2)
        glyf += g
    loca += struct.pack('>H', len(glyf) // 2)
    head = bytearray(54)
    head[18:20] = struct.pack('>H', 1000)
    hhea = bytearray(36)
    hhea[4:8] = struct.pack('>hh', 800, -200)
    maxp = struct.pack('>IH', 0x00005000, len(glyphs) + 1)
    segs = segments + [(0xFFFF, 0xFFFF, 1)]
    n = len(segs)
    sub = struct.pack('>HHHHHHH', 4, 0, 0, 2 * n, 0, 0, 0)
    sub += b''.join(struct.pack('>H', e) for _, e, _ in segs) + b'\0\0'
    sub += b''.join(struct.pack('>H', s) for s, _, _ in segs)
    sub += b''.join(struct.pack('>H', d & 0xFFFF) for _, _, d in segs)
    sub += b'\0\0' * n
    sub = sub[:2] + struct.pack('>H', len(sub)) + sub[4:]
    cmap = struct.pack('>HHHHI', 0, 1, 3, 1, 12) + sub
    tables = sorted({b'cmap': cmap, b'glyf': glyf, b'head': bytes(head), b'hhea': bytes(hhea), b'loca': loca,
                     b'maxp': maxp}.items())
    out = struct.pack('>IHHHH', 0x00010000, len(tables), 0, 0, 0)
    at, body = 12 + 16 * len(tables), b''
    for tag, t in tables:
        out += tag + struct.pack('>III', 0, at + len(body), len(t))
        body += t + b'\0' * (-len(t) % 4)
    return out + body

def composite(parts):
    # Components at byte offsets, each but the last followed by more.
    c = struct.pack('>hhhhh', -1, 0, 0, 0, 0)
    for i, g in enumerate(parts):
        c += struct.pack('>HHbb', 0x20 if i + 1 < len(parts) else 0, g, 1, 1)
    return c

empty = struct.pack('>hhhhh', 0, 0, 0, 0, 0)
# Every level names the next level many times over: the drawing of 'A' would visit 40^7 leaves.
levels = [composite([k + 2] * 40) for k in range(7)] + [empty]
sfnt('fanout', b'\0' + handmade(levels, [(0x41, 0x41, 1 - 0x41)]))
# Segments that each map every code, each over the whole range.
sfnt('segments', b'\0' + handmade([], [(0, 0xFFFE, 0)] * 400))

# ---- DGN font resource files ----
def rtype(t):
    return (ord(t[0]) << 24) | (ord(t[1]) << 16) | (ord(t[2]) << 8) | ord(t[3])

def container(items, count=None):
    body = bytearray(96)
    body[72:76] = b'5lFr'
    places = []
    for t, lst in items:
        p = []
        for i, d in lst:
            p.append((len(body), len(d)))
            body += d
        places.append(p)
    tables = []
    for (t, lst), p in zip(items, places):
        tables.append(len(body))
        for (i, d), (o, s) in zip(lst, p):
            body += struct.pack('<IIII16x', 0, i, o, s)
    directory = len(body)
    for (t, lst), tab in zip(items, tables):
        body += struct.pack('<IIIIII', 0, rtype(t), len(lst), tab, 0, 0)
    body[76:84] = struct.pack('<II', directory, len(items) if count is None else count)
    return bytes(body)

def font_file(names, heights):
    nm = struct.pack('<ii', 0, len(names))
    lb = struct.pack('<ii', 0, 0)
    items = {k: [] for k in ('ftHD', 'ftCH', 'ftVO', 'ftVC')}
    for i, (name, number) in enumerate(names):
        nm += b'MNtf' + struct.pack('<iii', i, 0, len(name) + 1) + name.encode() + b'\0' + struct.pack('<i', 0)
        lb += b'BLtf' + struct.pack('<iii', number, 0, len(name) + 1) + name.encode() + b'\0'
        head = bytearray(64)
        head[32:34] = struct.pack('<H', 2)
        head[38:40] = struct.pack('<H', 65)
        head[52:56] = struct.pack('<HH', 800, heights[i])
        items['ftHD'].append((i, bytes(head)))
        items['ftCH'].append((i, struct.pack('<HH16x', 65, 700) + struct.pack('<HH16x', 66, 600)))
        glyph_a = bytes(8) + struct.pack('<I', 1) + struct.pack('<hh', 0, 3) + struct.pack('<6h', 0, 0, 350, 1000, 700, 0)
        glyph_b = bytes(8) + struct.pack('<I', 1) + struct.pack('<hh', 0, 2) + struct.pack('<4h', 0, 0, 0, 1000)
        items['ftVO'].append((i, struct.pack('<II', 0, 0) + struct.pack('<II', len(glyph_a), 0)))
        items['ftVC'].append((i, glyph_a + glyph_b))
    out_items = [('ftNM', [(1, nm)]), ('ftLB', [(1, lb)]), ('ftDF', [(1, names[0][0].encode() + b'\0')])]
    out_items += [(k, v) for k, v in items.items()]
    return container(out_items)

put('font_dgn', 'fonts', font_file([('Ming', 3), ('Tall', 4), ('Engineering', 101)], [500, 40000, 3000]))
put('font_dgn', 'empty', container([('ftNM', [(1, bytes(8))])], count=0))
lying = bytearray(font_file([('Lies', 9)], [1000]))
lying[-24 + 8:-24 + 12] = struct.pack('<I', 1999)
put('font_dgn', 'lying', bytes(lying))

# ---- Hershey: a few installed files, and made ones ----
import glob, shutil
for path in ['/usr/share/hershey-fonts/%s.jhf' % n for n in ('rowmans', 'scripts', 'gothgbt', 'futural')]:
    if not os.path.exists(path): continue
    with open(path, 'rb') as f:
        put('font_hershey', os.path.basename(path), f.read()[:65536])
put('font_hershey', 'made', b'  100  1JZ\n  101  5JZRFRT RRYR[\n 1102 99JZ' + b'SG' * 200 + b'\nTT R\n' +
    b''.join(b' 9%03d  3JZRFRT\n' % i for i in range(300)))

# ---- Type 1 programs: a small program encrypted as eexec does, in PFA and PFB forms ----
def eexec(clear):
    r, out = 55665, bytearray()
    for b in b'\1\2\3\4' + clear:
        c = b ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)

head = (b'%!PS-AdobeFont-1.0: Seed 001.000\n/FontName /Seed def /FontType 1 def\n'
        b'/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding 256 array\n'
        b'0 1 255 {1 index exch /.notdef put} for dup 65 /A put readonly def\n'
        b'/WeightVector [0.5 0.5] def /BlendAxisTypes [/Weight] def /BlendDesignMap [[[200 0][900 1]]] def\n'
        b'/Blend 3 dict dup begin /FontBBox {{0 0}{0 0}} def /Private 5 dict def end\ncurrentfile eexec\n')
clear = (b'dup /Private 8 dict dup begin /RD{string currentfile exch readstring pop}executeonly def\n'
         b'/BlueValues [-15 0 700 715] def /StdHW [50] def /StemSnapV [80 90] def /lenIV 4 def\n'
         b'/Blend 3 dict dup begin /Private 5 dict dup begin /BlueScale [0.04 0.04] def\n'
         b'/Subrs 2 array\ndup 0 3 RD abc NP\ndup 1 2 RD de NP\nND\n'
         b'2 index /CharStrings 3 dict dup begin\n/.notdef 4 RD wxyz ND\n/A 2 RD ab ND\n/B 1 RD c ND\nend\n')
cipher = eexec(clear)
trailer = b'\n' + b'0' * 512 + b'\ncleartomark\n'
put('font_type1', 'binary', head + cipher + trailer)
put('font_type1', 'hex', head + cipher.hex().upper().encode() + trailer)
seg = lambda t, d: b'\x80' + bytes([t]) + struct.pack('<I', len(d)) + d
put('font_type1', 'pfb', seg(1, head) + seg(2, cipher[:40]) + seg(2, cipher[40:]) + seg(1, trailer) + b'\x80\x03')
for path in sorted(glob.glob('/usr/share/fonts/type1/urw-base35/*.t1'))[:2]:
    with open(path, 'rb') as f:
        put('font_type1', os.path.basename(path), f.read()[:65536])
# and TeX Live's smallest programs whole (a few KB each)
for path in ['/usr/share/texlive/texmf-dist/fonts/type1/public/pdftex/dummy-space.pfb',
             '/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/latxfont/lasy6.pfb']:
    if os.path.exists(path) and os.path.getsize(path) <= 8192:
        with open(path, 'rb') as f:
            put('font_type1', os.path.basename(path), f.read())

# ---- ME10 text fonts ----
put('font_me10', 'font', b"DEFINE_FONT 'Simplex.fnt' 4 20 24\nCHAR_LAYOUT\n'A' 0,0 10,20 20,0 BREAK 5,10 15,10 22\n"
    b'"B" 0,0 {\n  0,20 } 18\n(    67) 1,1 2,2 30\n\'O\' 0,0 0,20 20,20 20,0 0,0 BREAK 21\n'
    b"'\x88\x9f' 0,0 5,5 40\n" + b' ' * 120 + b'\n')

# ---- Cadra: the three kinds ----
def half(v):
    return struct.pack('>f', v)[:2]

def cglyph(strokes):
    g = struct.pack('>H', len(strokes))
    for kind, xy in strokes:
        g += bytes([kind, len(xy) << 4]) + b''.join(half(v) for v in xy)
    return g

glyphs = {65: cglyph([(8, [0, 0, 0.5, 1]), (9, [-2, 0, 2, 0])]),
          66: cglyph([(7, [0, 0, 0.25, 0.5, 0.75, 0.5, 1, 0])]),
          67: cglyph([(7, [0, 0, 0.125, 0.5, 0.375, 0.75, 0.5, 0.75, 0.625, 0.75, 0.875, 0.5, 1, 0])]),
          32: cglyph([])}
kind1 = bytearray(1024 + 16)
for code, g in sorted(glyphs.items()):
    kind1[code * 4:code * 4 + 4] = struct.pack('>I', len(kind1) - 1024)
    kind1 += g
put('font_cadra', 'kind1', bytes(kind1))
kind2 = bytearray(1300)
kind2[7] = 1
kind2[8 + 65 * 4:8 + 66 * 4] = struct.pack('>I', len(kind2) - 1288)
kind2 += glyphs[66]
put('font_cadra', 'kind2', bytes(kind2))
kind3 = bytearray(512 + 36864)
kind3[:5] = b'KF000'
kind3[512 + 97 * 4:512 + 98 * 4] = struct.pack('>I', len(kind3) - 512)
kind3 += glyphs[67]
put('font_cadra', 'kind3', bytes(kind3))

# ---- bare CFF programs: cuts of the installed OpenType fonts' CFF tables ----
try:
    from fontTools.ttLib import TTFont
    for path in sorted(glob.glob('/usr/share/fonts/opentype/urw-base35/*.otf'))[:2]:
        put('font_cff', os.path.basename(path) + '.cff', TTFont(path).getTableData('CFF ')[:65536])
except Exception:
    pass

# ---- charstrings: a flag byte (1 encrypted, 2 a subroutine, 4 ForceBold, 8 Type 2), then the glyph ----
def t1enc(clear):
    r, out = 4330, bytearray()
    for b in b'\0\0\0\0' + clear:
        c = b ^ (r >> 8)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
        out.append(c)
    return bytes(out)

def n(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 255])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 255])
    return b'\xff' + struct.pack('>i', v)

box = (n(20) + n(600) + b'\x0d' + n(0) + n(50) + b'\x01' + n(100) + n(80) + b'\x03' + n(100) + n(0) + b'\x15'
       + n(80) + b'\x06' + n(700) + b'\x07' + n(-80) + b'\x06' + n(0) + n(1) + b'\x0c\x10' + b'\x09\x0e')
put('font_charstring', 't1', b'\x00' + box)
put('font_charstring', 't1enc', b'\x01' + t1enc(box))
put('font_charstring', 't1subr', b'\x06' + n(0) + b'\x0a' + box)
curves = (n(100) + n(0) + b'\x15' + n(0) + n(100) + n(100) + n(100) + n(100) + n(0) + b'\x08' + n(50) + b'\x1e'
          + b'\x0c\x00' + n(10) + n(20) + n(30) + n(40) + b'\x0c\x01' + b'\x0e')
put('font_charstring', 't1curves', b'\x00' + n(0) + n(500) + b'\x0d' + curves)
t2 = (n(500) + n(0) + n(50) + b'\x12' + n(100) + n(80) + b'\x17' + b'\x13\xc0' + n(100) + n(0) + b'\x15'
      + n(80) + n(700) + n(-80) + b'\x06' + n(10) + n(20) + n(30) + n(40) + n(50) + n(60) + n(70) + b'\x0c\x22'
      + n(0) + n(0) + n(65) + n(66) + b'\x0e')
put('font_charstring', 't2', b'\x08' + t2)
# ---- multiple masters: NDV and CDV procedures among the subroutines, or the design map and
# positions alone, and Blend Private values per master ----
def mm_font(procedures, bad_weights=False):
    op = lambda k: b'\x0c' + bytes([k])
    # NDV: normal[0] = (user[0] - 200) / 700
    ndv = (n(2) + n(0) + n(1) + op(13) + n(0) + op(21) + n(200) + op(11) + n(700) + op(12) + n(0) + op(20)
           + n(1) + n(0) + n(0) + n(1) + op(8) + b'\x0b')
    # CDV: weights (1 - n, n), or (n, n) that do not sum to one
    cdv = (n(1) + n(0) + n(1) + op(13) + (n(0) + op(21) if bad_weights else n(1)) + n(0) + op(21)
           + (op(24) if bad_weights else op(11)) + n(1) + op(20)
           + n(0) + n(0) + n(1) + n(1) + op(8) + n(0) + n(1) + n(0) + n(1) + op(8) + b'\x0b')
    subrs = [n(3) + n(0) + n(100) + b'\x0c\x10\x0b', b'\x0b', ndv, cdv]
    head = (b'%!PS-AdobeFont-1.0: SeedMM 001.000\n/FontName /SeedMM def /FontType 1 def\n'
            b'/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding StandardEncoding def\n'
            b'/WeightVector [0.5 0.5] def /BlendAxisTypes [/Weight] def /BlendDesignMap [[[200 0][900 1]]] def\n'
            b'/BlendDesignPositions [[0][1]] def\n'
            b'/Blend 3 dict dup begin /FontBBox {{0 0}{-20 -20}{900 1000}{920 1020}} def /Private 5 dict def end\n'
            b'currentfile eexec\n')
    clear = (b'dup /Private 12 dict dup begin /RD{string currentfile exch readstring pop}executeonly def\n'
             b'/BlueValues [-15 0 700 715] def /StdHW [50] def /StdVW [80] def /lenIV 4 def\n'
             + (b'/NDV 2 def /CDV 3 def\n' if procedures else b'') +
             b'/ForceBoldThreshold 0.5 def\n'
             b'/Blend 3 dict dup begin /Private 8 dict dup begin /BlueValues [[-15 -20][0 0][700 720][715 735]] def\n'
             b'/OtherBlues [[-250 -260][-240 -250]] def /StdHW [50 90] def /StdVW [80 160] def\n'
             b'/StemSnapH [[50 90][60 100]] def /BlueScale [0.04 0.05] def /BlueShift [7 8] def\n'
             b'/ForceBold [false true] def end end\n'
             b'/Subrs %d array\n' % len(subrs)
             + b''.join(b'dup %d %d RD ' % (i, len(t1enc(x))) + t1enc(x) + b' NP\n' for i, x in enumerate(subrs)) +
             b'ND\n2 index /CharStrings 3 dict dup begin\n'
             + b'/.notdef %d RD ' % len(t1enc(n(0) + n(500) + b'\x0d\x0e')) + t1enc(n(0) + n(500) + b'\x0d\x0e') + b' ND\n'
             + b'/A %d RD ' % len(t1enc(box)) + t1enc(box) + b' ND\n'
             + b'/B %d RD ' % len(t1enc(n(0) + n(600) + b'\x0d' + curves)) + t1enc(n(0) + n(600) + b'\x0d' + curves)
             + b' ND\nend\nend\n')
    return head + eexec(clear) + trailer

put('font_type1', 'mm_procedures', mm_font(True))
put('font_type1', 'mm_map', mm_font(False))
put('font_type1', 'mm_bad_weights', mm_font(True, True))

# and desubroutinized cuts of a few glyphs, as fontTools' subsetter makes them
try:
    import subprocess, tempfile
    from fontTools.ttLib import TTFont
    with tempfile.TemporaryDirectory() as tmp:
        for path in sorted(glob.glob('/usr/share/fonts/opentype/urw-base35/Nimbus*-Regular.otf'))[:2]:
            cut = os.path.join(tmp, 'cut.otf')
            subprocess.run(['/usr/bin/python3', '-m', 'fontTools.subset', path, '--glyphs=A,O,g,Aacute,ampersand',
                            '--desubroutinize', '--output-file=' + cut], check=True, stderr=subprocess.DEVNULL)
            put('font_cff', os.path.basename(path) + '.cut.cff', TTFont(cut).getTableData('CFF '))
except Exception:
    pass

# ---- the font-folder readers: the first byte picks Type 1 (0), shape (1), TrueType (2) or
# the system's listing (2 and 3, under two names); the rest is the file, made from the seeds above ----
def seeds_of(kind):
    folder = os.path.join(out, 'seeds_' + kind)
    if not os.path.isdir(folder):
        return []
    found = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), 'rb') as f:
            found.append((name, f.read()))
    return found

shape_heads = [b'AutoCAD-86 shapes 1.0\r\n\x1a', b'AutoCAD-86 shapes 1.0\n\x1a', b'AutoCAD-86 bigfont 1.0\r\n\x1a',
               b'AutoCAD-86 unifont 1.0\r\n\x1a', b'*0,4,fuzz\n', b';\n;\n*BIGFONT 1,1,0x81,0x9F\n', b'']
for name, data in seeds_of('font_type1'):
    put('font_folders', 'type1_' + name, b'\0' + data[:65535])
for name, data in seeds_of('font_shape'):
    if data:
        put('font_folders', 'shape_' + name, b'\1' + shape_heads[data[0] % 7] + data[1:])
for name, data in seeds_of('font_sfnt'):
    if data and name.split('_')[0] in ('face', 'loca', 'cycle', 'counts'):
        put('font_folders', 'truetype_' + name, b'\2' + data[1:])
        if name.startswith('face'):
            put('font_folders', 'system_' + name, b'\3' + data[1:])
            put('font_folders', 'system_bold_' + name, b'\x1f' + data[1:])
