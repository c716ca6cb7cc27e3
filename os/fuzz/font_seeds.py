# Seeds of the font-bytes fuzzer, made from installed faces: small subsets of Liberation,
# DejaVu and a cubic URW face, whole, truncated and with bytes damaged. Each seed starts
# with one byte of knobs. Usage: font_seeds.py <folder>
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
