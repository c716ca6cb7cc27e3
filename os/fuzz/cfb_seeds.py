"""Seeds of the compound-file fuzzers: Word, Excel and PowerPoint documents converted by
LibreOffice headless (once, into CACHE), each also truncated, with its directory chain
looping, with a stream's FAT chain looping, with a mini stream's chain looping, and
rewritten as version 4 (4096-byte sectors) by the reader test's cfb_v4.py.

usage: cfb_seeds.py CACHE OUT [OUT...]   (nothing is made when soffice is missing)"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

cache, outs = os.path.abspath(sys.argv[1]), sys.argv[2:]
DOCS = ['short.doc', 'long.doc', 'small.xls', 'rows.xls', 'slides.ppt']
FODP = '''<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:body><office:presentation><draw:page draw:name="one"><draw:frame svg:x="1cm" svg:y="1cm"
 svg:width="10cm" svg:height="3cm"><draw:text-box><text:p>A slide</text:p></draw:text-box></draw:frame>
</draw:page></office:presentation></office:body></office:document>
'''


def convert():
    os.makedirs(cache, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        def put(name, text):
            with open(os.path.join(work, name), 'w') as f:
                f.write(text)
        put('short.txt', 'A short letter.\nIts second line.\n')
        put('long.txt', ''.join('Line %d of a longer text, so its streams leave the mini stream.\n' % i for i in range(600)))
        put('small.csv', '1,2,3\nx,y,z\n')
        put('rows.csv', ''.join('%d,%d,text %d\n' % (i, i * i, i) for i in range(800)))
        put('slides.fodp', FODP)
        jobs = []
        for k, (to, inputs) in enumerate([('doc:MS Word 97', ['short.txt', 'long.txt']),
                                          ('xls:MS Excel 97', ['small.csv', 'rows.csv']), ('ppt', ['slides.fodp'])]):
            profile = 'file://' + os.path.join(work, 'profile%d' % k)
            jobs.append(subprocess.Popen(['soffice', '-env:UserInstallation=' + profile, '--headless', '--norestore',
                                          '--convert-to', to, '--outdir', cache] + inputs, cwd=work,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for j in jobs:
            try:
                j.wait(timeout=180)
            except subprocess.TimeoutExpired:
                j.kill()
                j.wait()


class Cfb:
    def __init__(self, data):
        self.b = bytearray(data)
        self.ss = 1 << struct.unpack_from('<H', data, 30)[0]
        self.dir_start, = struct.unpack_from('<I', data, 48)
        self.cutoff, self.minifat_start = struct.unpack_from('<II', data, 56)
        self.difat = struct.unpack_from('<109I', data, 76)

    def fat_at(self, i):
        per = self.ss // 4
        return (self.difat[i // per] + 1) * self.ss + (i % per) * 4

    def fat(self, i):
        return struct.unpack_from('<I', self.b, self.fat_at(i))[0]

    def chain(self, start):
        out = []
        while start < 0xFFFFFFFA and len(out) < 100000:
            out.append(start)
            start = self.fat(start)
        return out

    def entries(self):
        for sec in self.chain(self.dir_start):
            for k in range(self.ss // 128):
                at = (sec + 1) * self.ss + k * 128
                kind = self.b[at + 66]
                start, size = struct.unpack_from('<II', self.b, at + 116)
                yield kind, start, size

    def loop(self, i):
        struct.pack_into('<I', self.b, self.fat_at(i), i)


def variants(data):
    yield '', data
    yield '.cut', data[:len(data) // 2]
    c = Cfb(data)
    c.loop(c.dir_start)
    yield '.dirloop', bytes(c.b)
    streams = [e for e in Cfb(data).entries() if e[0] == 2 and e[2] > 0]
    big = [e for e in streams if e[2] >= Cfb(data).cutoff]
    if big:
        c = Cfb(data)
        c.loop(big[0][1])
        yield '.streamloop', bytes(c.b)
    small = [e for e in streams if e[2] < Cfb(data).cutoff]
    c = Cfb(data)
    if small and c.minifat_start < 0xFFFFFFFA:
        # The mini FAT's first sector holds the entry of the first mini stream's start.
        per = c.ss // 4
        start = small[0][1]
        sectors = c.chain(c.minifat_start)
        if start // per < len(sectors):
            struct.pack_into('<I', c.b, (sectors[start // per] + 1) * c.ss + (start % per) * 4, start)
            yield '.miniloop', bytes(c.b)


if shutil.which('soffice') is None:
    sys.exit(0)
if not all(os.path.exists(os.path.join(cache, d)) for d in DOCS):
    convert()
for out in outs:
    os.makedirs(out, exist_ok=True)
    for d in DOCS:
        src = os.path.join(cache, d)
        if not os.path.exists(src):
            continue
        with open(src, 'rb') as f:
            data = f.read()
        try:
            made = list(variants(data))
        except (struct.error, IndexError):
            made = [('', data)]
        for suffix, blob in made:
            with open(os.path.join(out, 'office_' + d.replace('.', '_') + suffix), 'wb') as f:
                f.write(blob)
        subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), '../tests/cfb_v4.py'), src,
                        os.path.join(out, 'office_' + d.replace('.', '_') + '.v4')],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
