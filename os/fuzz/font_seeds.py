# Seeds of the font-bytes fuzzer, made from installed faces: small subsets of Liberation,
# DejaVu and a cubic URW face, whole, truncated and with bytes damaged, small Type 1 programs
# and a bitmap face. Each seed starts with one byte of knobs. Usage: font_seeds.py <folder>
import io, os, random, sys
try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit(0)
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
faces = ['/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf',
         '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
         '/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf']
rng = random.Random(20)
for n, path in enumerate(faces):
    if not os.path.exists(path):
        continue
    font = TTFont(path)
    opts = subset.Options()
    opts.hinting = True
    sub = subset.Subsetter(opts)
    sub.populate(text='Hag@OkWy! ')
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    data = buf.getvalue()
    variants = [data, data[:len(data) // 2], data[:len(data) * 3 // 4]]
    for k in range(3):
        b = bytearray(data)
        for _ in range(8):
            b[rng.randrange(len(b))] = rng.randrange(256)
        variants.append(bytes(b))
    for v, bytes_ in enumerate(variants):
        with open(os.path.join(out, 'seed_%d_%d' % (n, v)), 'wb') as f:
            f.write(bytes([rng.randrange(32)]) + bytes_)
    # As font files: by name, through a resource file we write, and through one made of the bytes.
    for k, knob in enumerate((32, 96, 160)):
        with open(os.path.join(out, 'file_%d_%d' % (n, k)), 'wb') as f:
            f.write(bytes([knob]) + (data if k < 2 else data[:200]))
# Type 1 programs: TeX Live's smallest (a few KB each), whole and cut short; and a bitmap face
# in BDF, which is opened and refused as not scalable.
small_type1 = ['/usr/share/texlive/texmf-dist/fonts/type1/public/pdftex/dummy-space.pfb',
               '/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/latxfont/lasy6.pfb']
for n, path in enumerate(small_type1):
    if not os.path.exists(path) or os.path.getsize(path) > 8192:
        continue
    with open(path, 'rb') as f:
        data = f.read()
    for v, (knob, bytes_) in enumerate([(0, data), (24, data), (32, data), (1, data[:len(data) * 2 // 3])]):
        with open(os.path.join(out, 'type1_%d_%d' % (n, v)), 'wb') as f:
            f.write(bytes([knob]) + bytes_)
bdf = b'''STARTFONT 2.1
FONT -seed-fixed-medium-r-normal--8-80-75-75-c-60-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 6 8 0 -1
STARTPROPERTIES 3
FAMILY_NAME "Seed"
FONT_ASCENT 7
FONT_DESCENT 1
ENDPROPERTIES
CHARS 2
STARTCHAR A
ENCODING 65
SWIDTH 750 0
DWIDTH 6 0
BBX 5 7 0 0
BITMAP
20
50
88
F8
88
88
88
ENDCHAR
STARTCHAR space
ENCODING 32
SWIDTH 750 0
DWIDTH 6 0
BBX 1 1 0 0
BITMAP
00
ENDCHAR
ENDFONT
'''
for v, knob in enumerate((0, 32)):
    with open(os.path.join(out, 'bdf_%d' % v), 'wb') as f:
        f.write(bytes([knob]) + bdf)
