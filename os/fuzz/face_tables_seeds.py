# Seeds of the face-table reader, made from installed faces: small subsets of Liberation,
# DejaVu and a CFF face of URW, a collection of two, cut and damaged copies, and the clear
# text of Type 1 programs. Each seed starts with a byte naming the face index.
# Usage: face_tables_seeds.py <folder>
import glob, io, os, random, sys
try:
    from fontTools import subset
    from fontTools.ttLib import TTFont, TTCollection
except ImportError:
    sys.exit(0)
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(171)
faces = ['/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf',
         '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf',
         '/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf']
subsets = []
for path in faces:
    if not os.path.exists(path):
        continue
    font = TTFont(path)
    sub = subset.Subsetter(subset.Options())
    sub.populate(text='Hag@Ok')
    sub.subset(font)
    buf = io.BytesIO()
    font.save(buf)
    subsets.append(buf.getvalue())
def write(name, index, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(bytes([index]) + data)
for n, data in enumerate(subsets):
    write('face_%d' % n, 0, data)
    write('face_%d_cut' % n, 0, data[:len(data) // 3])
    for k in range(3):
        b = bytearray(data)
        for _ in range(6):
            b[rng.randrange(min(len(b), 400))] = rng.randrange(256)   # the directory and first tables
        write('face_%d_damaged_%d' % (n, k), 0, bytes(b))
if len(subsets) >= 2:
    c = TTCollection()
    c.fonts = [TTFont(io.BytesIO(subsets[0])), TTFont(io.BytesIO(subsets[1]))]
    buf = io.BytesIO()
    c.save(buf)
    write('collection_1', 1, buf.getvalue())
    write('collection_3', 3, buf.getvalue())
for n, path in enumerate(sorted(glob.glob('/usr/share/fonts/X11/Type1/*.pfb'))[:2] +
                         sorted(glob.glob('/usr/share/fonts/type1/urw-base35/*.t1'))[:2]):
    with open(path, 'rb') as f:
        head = f.read(3000)
    write('type1_%d' % n, 0, head)
# Whole small Type 1 programs from TeX Live (a few KB each).
for n, path in enumerate(['/usr/share/texlive/texmf-dist/fonts/type1/public/pdftex/dummy-space.pfb',
                          '/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/latxfont/lasy6.pfb']):
    if os.path.exists(path) and os.path.getsize(path) <= 8192:
        with open(path, 'rb') as f:
            write('type1_small_%d' % n, 0, f.read())
