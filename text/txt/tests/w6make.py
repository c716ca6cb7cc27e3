# Word 6 documents, written byte by byte: no tool here saves that format. Each fixture is a
# storage holding a "WordDocument" stream (and for one an "ObjectPool"), and beside it the
# text it is meant to show, one line a paragraph, which LibreOffice's text export must give
# before our reader is judged on it (a table's cells one a line, as LibreOffice exports them;
# white space compared loosely).
#
#   w6make.py KIND OUT    KIND: plain complex styles table notes picture drawn numbered outline
#                         objectpool fields titlepage separators annotated big shortfib (a FIB cut short)
#   The intended text goes to OUT.txt.
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from w97make import objects, write_storage  # noqa: E402

FC_MIN = 0x400
POOL_OBJECT = 900000000


def sprm(code, operand=b''):
    return bytes([code]) + operand


def var(code, operand):
    return bytes([code, len(operand)]) + operand


def u16(v):
    return struct.pack('<H', v & 0xFFFF)


def i16(v):
    return struct.pack('<h', v)


BOLD, ITALIC, SIZE, FONT, UNDERLINE, SPECIAL = 85, 86, 99, 93, 94, 117


class Doc:
    """Paragraphs as (style, paragraph sprms, [(text, character sprms)]), the last text of a
    paragraph ending in its mark (\\r, or \\x07 for a table cell)."""

    def __init__(self):
        self.main, self.footnotes, self.headers = [], [], []
        self.styles = None
        # a Letter page with margins of an inch
        self.section = b''.join(sprm(k, u16(v)) for k, v in [(164, 12240), (165, 15840), (166, 1440), (167, 1440),
                                                             (168, 1440), (169, 1440)])
        self.sections = None  # [(cp limit, sepx)] to split the main text
        self.dop_headers = 0
        self.complex = False
        self.pictures = []    # (placeholder, PIC + data)
        self.drawn = []       # (cp, object bytes)
        self.footnote_refs = []
        self.annotations, self.annotation_refs = [], []
        self.endnotes, self.endnote_refs = [], []
        self.facing = False

    @staticmethod
    def flat(paragraphs):
        text, chars, paras = b'', [], []
        for style, psprms, runs in paragraphs:
            start = len(text)
            for t, c in runs:
                chars.append((len(text), len(text) + len(t), c))
                text += t
            paras.append((start, len(text), style, psprms))
        return text, chars, paras


def style_sheet(styles):
    """styles: list of None (an empty slot) or (kind, base, next, name, para sprms, char sprms)."""
    stshi = struct.pack('<HHHHHHH', len(styles), 8, 1, 10, 10, 0, 0)
    out = u16(len(stshi)) + stshi
    for i, s in enumerate(styles):
        if s is None:
            out += u16(0)
            continue
        kind, base, nxt, name, para, chars = s
        sti = i if i < 10 else 0xFFE
        std = struct.pack('<HHHH', sti, kind | (base << 4), (2 if kind == 1 else 1) | (nxt << 4), 0)
        std += bytes([len(name)]) + name + b'\0'
        if len(std) % 2:
            std += b'\0'
        if kind == 1:
            std += u16(2 + len(para)) + u16(i) + para
            if len(std) % 2:
                std += b'\0'
        std += u16(len(chars)) + chars
        if len(std) % 2:
            std += b'\0'
        out += u16(len(std)) + std
    return out


DEFAULT_STYLES = [(1, 0xFFF, 0, b'Normal', b'', sprm(SIZE, u16(24)))] + [None] * 9 + \
                 [(2, 0xFFF, 10, b'Default Paragraph Font', b'', b'')]


def font_table():
    out = b''
    for ff, prq, tt, chs, name in [(1, 2, 1, 0, b'Times New Roman'), (0, 2, 1, 2, b'Symbol'), (2, 2, 1, 0, b'Arial')]:
        body = bytes([prq | (tt << 2) | (ff << 4)]) + u16(400) + bytes([chs, 0]) + name + b'\0'
        out += bytes([len(body)]) + body
    return u16(len(out) + 2) + out


def chpx_pages(runs, base):
    """runs: (fc first, fc limit, grpprl) consecutive; pages of at most 60 runs."""
    pages, fcs = [], []
    for k in range(0, len(runs), 60):
        part = runs[k:k + 60]
        page = bytearray(512)
        c = len(part)
        for i, (a, b, _) in enumerate(part):
            struct.pack_into('<I', page, 4 * i, a)
        struct.pack_into('<I', page, 4 * c, part[-1][1])
        back, offsets = 511, {}
        for i, (_, _, g) in enumerate(part):
            if not g:
                continue
            if g not in offsets:
                back = (back - len(g) - 1) & ~1
                assert back > 4 * (c + 1) + c
                page[back] = len(g)
                page[back + 1:back + 1 + len(g)] = g
                offsets[g] = back // 2
            page[4 * (c + 1) + i] = offsets[g]
        page[511] = c
        pages.append(bytes(page))
        fcs.append((part[0][0], part[-1][1]))
    return pages, fcs


def papx_pages(runs):
    """runs: (fc first, fc limit, style, grpprl)."""
    pages, fcs = [], []
    for k in range(0, len(runs), 29):
        part = runs[k:k + 29]
        page = bytearray(512)
        c = len(part)
        for i, r in enumerate(part):
            struct.pack_into('<I', page, 4 * i, r[0])
        struct.pack_into('<I', page, 4 * c, part[-1][1])
        back, offsets = 511, {}
        for i, (_, _, style, g) in enumerate(part):
            body = u16(style) + g
            if len(body) % 2:
                body += b'\0'
            key = body
            if key not in offsets:
                back = (back - len(body) - 1) & ~1
                assert back > 4 * (c + 1) + 7 * c
                page[back] = len(body) // 2
                page[back + 1:back + 1 + len(body)] = body
                offsets[key] = back // 2
            page[4 * (c + 1) + 7 * i] = offsets[key]
        page[511] = c
        pages.append(bytes(page))
        fcs.append((part[0][0], part[-1][1]))
    return pages, fcs


def plcf(cps, data=b''):
    return b''.join(struct.pack('<I', c) for c in cps) + data


def build(doc):
    main, chars, paras = Doc.flat(doc.main)
    # The sub-documents in their order (footnotes, headers, macros, annotations, endnotes),
    # each with the extra paragraph mark Word ends it with.
    hdd_stories = [p for story in doc.headers for p in story]
    story_cps = [0]
    for story in doc.headers:
        story_cps.append(story_cps[-1] + len(Doc.flat(story)[0]))
    subs = []
    text = main
    for paragraphs in (doc.footnotes, hdd_stories, [], doc.annotations, doc.endnotes):
        t, c, p = Doc.flat(paragraphs)
        if t:
            c.append((len(t), len(t) + 1, b''))
            p.append((len(t), len(t) + 1, 0, b''))
            t += b'\r'
        off = len(text)
        chars += [(a + off, b + off, g) for a, b, g in c]
        paras += [(a + off, b + off, st, g) for a, b, st, g in p]
        text += t
        subs.append(t)
    ftn, hdd_text, _, atn, edn = subs
    if len(text) > len(main):
        chars.append((len(text), len(text) + 1, b''))
        paras.append((len(text), len(text) + 1, 0, b''))
        text += b'\r'

    # cp -> fc: one range, or for a complex file two pieces, the second half stored first.
    pieces = None
    body = bytearray(FC_MIN)
    if doc.complex:
        half = len(main) // 2
        while main[half - 1:half] != b'\r':
            half += 1
        second = text[half:]
        fc_second = FC_MIN
        fc_first = FC_MIN + len(second)
        body += second + text[:half]
        pieces = [(0, half, fc_first, (1 << 8) | (BOLD << 1)), (half, len(text), fc_second, 0)]

        def fc_of(cp):
            for a, b, fc, _ in pieces:
                if a <= cp < b or cp == b == len(text):
                    return fc + cp - a
            raise ValueError(cp)
    else:
        body += text

        def fc_of(cp):
            return FC_MIN + cp
    fc_mac = len(body)
    for placeholder, data in doc.pictures:
        while len(body) % 2:
            body += b'\0'
        at = len(body)
        body += data
        chars = [(a, b, g.replace(placeholder, struct.pack('<I', at))) for a, b, g in chars]
    drawn = []
    for cp, data in doc.drawn:
        drawn.append((cp, len(body)))
        body += data

    def fc_runs(runs, para):
        out = []
        for r in runs:
            a, b = r[0], r[1]
            # a run crossing the piece boundary is split at it
            cuts = sorted({a, b} | ({p[0] for p in pieces if a < p[0] < b} if pieces else set()))
            for x, y in zip(cuts, cuts[1:]):
                out.append((fc_of(x), fc_of(y - 1) + 1) + tuple(r[2:]))
        out.sort()
        # fill gaps (pieces stored out of order) with empty runs
        filled, at = [], FC_MIN
        for r in out:
            if r[0] > at:
                filled.append((at, r[0]) + ((0, b'') if para else (b'',)))
            filled.append(r)
            at = r[1]
        return filled
    while len(body) % 512:
        body += b'\0'
    cpages, cfcs = chpx_pages(fc_runs(chars, False), 0)
    pn_chp = len(body) // 512
    for p in cpages:
        body += p
    ppages, pfcs = papx_pages(fc_runs(paras, True))
    pn_pap = len(body) // 512
    for p in ppages:
        body += p

    tables = {}

    def table(key, data):
        while len(body) % 2:
            body.extend(b'\0')
        tables[key] = (len(body), len(data))
        body.extend(data)

    table('stsh', style_sheet(doc.styles or DEFAULT_STYLES))
    # The page tables list only the first page: the FIB's counts give the rest, as Word 6 wrote them.
    table('chp', plcf([cfcs[0][0], cfcs[0][1]], u16(pn_chp)))
    table('pap', plcf([pfcs[0][0], pfcs[0][1]], u16(pn_pap)))
    table('ffn', font_table())
    sections = doc.sections or [(len(main), doc.section)]
    sepx_at = []
    for _, sepx in sections:
        while len(body) % 2:
            body.extend(b'\0')
        sepx_at.append(len(body))
        body.extend(u16(len(sepx)) + sepx)
    table('sed', plcf([0] + [c for c, _ in sections],
                      b''.join(struct.pack('<HIHI', 0, at, 0, 0xFFFFFFFF) for at in sepx_at)))
    dop = bytearray(84)
    dop[0] = (1 if doc.facing else 0) | 2
    dop[1] = doc.dop_headers
    struct.pack_into('<H', dop, 2, 1 << 2)
    struct.pack_into('<H', dop, 10, 720)
    struct.pack_into('<H', dop, 34, 1 << 2)
    struct.pack_into('<H', dop, 32, 1)
    table('dop', bytes(dop))
    if hdd_text:
        table('hdd', plcf(story_cps + [len(hdd_text)]))
    def text_cps(paragraphs, total):
        cps, at = [0], 0
        for _, _, runs in paragraphs:
            at += sum(len(t) for t, _ in runs)
            cps.append(at)
        return plcf(cps + [total])
    if ftn:
        refs = doc.footnote_refs
        table('fndRef', plcf(refs + [len(main)], b''.join(u16(1) for _ in refs)))
        table('fndTxt', text_cps(doc.footnotes, len(ftn)))
    if edn:
        refs = doc.endnote_refs
        table('endRef', plcf(refs + [len(main)], b''.join(u16(1) for _ in refs)))
        table('endTxt', text_cps(doc.endnotes, len(edn)))
    if atn:
        refs = doc.annotation_refs
        # each reference's record: the author's initials as a counted string, then the indexes
        atrd = b''.join(b'\x02AB'.ljust(10, b'\0') + struct.pack('<HHHI', 0, 0, 0, 0xFFFFFFFF) for _ in refs)
        table('andRef', plcf(refs + [len(main)], atrd))
        table('andTxt', text_cps(doc.annotations, len(atn)))
    if drawn:
        table('doa', plcf([c for c, _ in drawn] + [len(main)], b''.join(struct.pack('<IH', fc, 0) for _, fc in drawn)))
    if pieces:
        pcd = b''.join(struct.pack('<HIH', 0, fc, prm) for _, _, fc, prm in pieces)
        pt = plcf([p[0] for p in pieces] + [len(text)], pcd)
        table('clx', b'\x02' + struct.pack('<I', len(pt)) + pt)

    fib = bytearray(0x2AA)
    struct.pack_into('<HHHHH', fib, 0, 0xA5DC, 101, 0x6027, 0x409, 0)
    struct.pack_into('<H', fib, 0x0A, (4 if pieces else 0) | (8 if doc.pictures else 0))
    struct.pack_into('<H', fib, 0x0C, 101)
    struct.pack_into('<III', fib, 0x18, FC_MIN, fc_mac, len(body))
    struct.pack_into('<IIIIIIII', fib, 0x34, len(main), len(ftn), len(hdd_text), 0, len(atn), len(edn), 0, 0)
    at = {'stsh': 0x60, 'fndRef': 0x68, 'fndTxt': 0x70, 'sed': 0x88, 'hdd': 0xB0, 'chp': 0xB8, 'pap': 0xC0,
          'ffn': 0xD0, 'dop': 0x150, 'clx': 0x160, 'doa': 0x192, 'andRef': 0x78, 'andTxt': 0x80, 'endRef': 0x1D2,
          'endTxt': 0x1DA}
    for key, (fc, lcb) in tables.items():
        struct.pack_into('<II', fib, at[key], fc, lcb)
    struct.pack_into('<II', fib, 0x58, *tables['stsh'])
    struct.pack_into('<HHHH', fib, 0x18A, pn_chp, pn_pap, len(cpages), len(ppages))
    body[:len(fib)] = fib
    return bytes(body)


def runs_of(text, chars=b''):
    return [(text, chars)]


def para(text, style=0, psprms=b'', chars=b''):
    return (style, psprms, [(text.encode('cp1252') + b'\r', chars)])


def plain():
    d = Doc()
    d.main = [para('Plain paragraph one.'),
              (0, b'', [(b'Second paragraph with ', b''), (b'bold', sprm(BOLD, b'\x01')), (b' and ', b''),
                        (b'italic', sprm(ITALIC, b'\x01')), (b' words.\r', b'')]),
              para('Before\tafter the tab.')]
    return d, ['Plain paragraph one.', 'Second paragraph with bold and italic words.', 'Before\tafter the tab.']


def complex_():
    d = Doc()
    d.complex = True
    d.main = [para('The first piece, stored last.'), para('It is set bold by its piece.'),
              para('The second piece comes first in the file.'), para('And ends the text.')]
    return d, ['The first piece, stored last.', 'It is set bold by its piece.',
               'The second piece comes first in the file.', 'And ends the text.']


def styles():
    d = Doc()
    heading = (1, 0, 0, b'heading 1', sprm(21, u16(240)) + sprm(22, u16(60)), sprm(BOLD, b'\x01') + sprm(SIZE, u16(32)) + sprm(FONT, u16(2)))
    emphasis = (2, 10, 11, b'Emphasis', b'', sprm(ITALIC, b'\x01'))
    d.styles = [DEFAULT_STYLES[0], heading] + [None] * 8 + [DEFAULT_STYLES[10], emphasis]
    tabs = var(15, bytes([0, 2]) + i16(1440) + i16(2880) + bytes([1, 2 | (1 << 3)]))
    border = sprm(38, u16(0x0009)) + sprm(40, u16(0x0009)) + sprm(47, u16((62 << 10) | 1))
    d.main = [para('A heading in Arial', 1),
              (0, b'', [(b'Body with an ', b''), (b'emphasised', sprm(80, u16(11)) + sprm(BOLD, b'\x01')), (b' word.\r', b'')]),
              para('Left\tcentred\tright', 0, tabs),
              para('A boxed and shaded paragraph.', 0, border + sprm(5, b'\x01'))]
    return d, ['A heading in Arial', 'Body with an emphasised word.', 'Left\tcentred\tright', 'A boxed and shaded paragraph.']


def table_def(edges):
    c = len(edges) - 1
    body = bytes([c]) + b''.join(i16(e) for e in edges) + b''.join(struct.pack('<HHHHH', 0, 0x0009, 0x0009, 0x0009, 0x0009) for _ in range(c))
    # the length word counts the bytes after it, plus one
    return bytes([190]) + u16(len(body) + 1) + body


def table():
    d = Doc()
    cell = sprm(24, b'\x01')
    row = cell + sprm(25, b'\x01') + table_def([0, 2880, 5760])
    d.main = [para('Before the table.'),
              (0, cell, [(b'A1\x07', b'')]), (0, cell, [(b'B1\x07', b'')]), (0, row, [(b'\x07', b'')]),
              (0, cell, [(b'A2\x07', b'')]), (0, cell, [(b'B2\x07', b'')]), (0, row, [(b'\x07', b'')]),
              para('After the table.')]
    return d, ['Before the table.', 'A1', 'B1', 'A2', 'B2', 'After the table.']


def notes():
    d = Doc()
    d.main = [(0, b'', [(b'Text with a note', b''), (b'\x02', sprm(SPECIAL, b'\x01')), (b' in it.\r', b'')]),
              para('The second paragraph.')]
    d.footnote_refs = [16]
    d.footnotes = [(0, b'', [(b'\x02', sprm(SPECIAL, b'\x01')), (b' The note itself.\r', b'')])]
    # odd header and odd footer of the section
    d.section += sprm(153, b'\x0a')
    d.headers = [[para('Running header')], [para('Running footer')]]
    return d, ['Text with a note1 in it.', 'The second paragraph.']


def wmf():
    records = struct.pack('<IHhhhh', 7, 0x041B, 100, 100, 0, 0) + struct.pack('<IH', 3, 0)
    header = struct.pack('<HHHIHIH', 1, 9, 0x300, (18 + len(records)) // 2, 0, 7, 0)
    return header + records


def pic(data, mm=8, w=1440, h=720):
    p = bytearray(58)
    struct.pack_into('<IHHHHH', p, 0, 58 + len(data), 58, mm, w, h, 0)
    struct.pack_into('<HH', p, 28, w, h)
    struct.pack_into('<HH', p, 32, 1000, 1000)
    return bytes(p) + data


def picture():
    d = Doc()
    d.main = [para('Before the picture.'), None, para('After the picture.')]
    d.main[1] = (0, b'', [(b'\x01', sprm(SPECIAL, b'\x01') + var(68, b'PICF')), (b'\r', b'')])
    d.pictures = [(b'PICF', pic(wmf()))]
    return d, ['Before the picture.', '', 'After the picture.']


def drawn():
    d = Doc()
    rect = bytearray(38)
    struct.pack_into('<HHHHHH', rect, 0, 3, 38, 0, 0, 1440, 720)
    struct.pack_into('<HH', rect, 16, 15, 0)
    obj = bytearray(10)
    struct.pack_into('<HHBBH', obj, 0, 0, 10 + len(rect), 3, 2, 1)
    d.main = [(0, b'', [(b'A drawn rectangle here', b''), (b'\x08', sprm(SPECIAL, b'\x01')), (b'.\r', b'')]),
              para('The end.')]
    d.drawn = [(22, bytes(obj + rect))]
    return d, ['A drawn rectangle here.', 'The end.']


def anld(nfc, before, after, text, start=1):
    body = bytes([nfc, before, after, 0, 0, 0]) + u16(0) + u16(0) + u16(start) + i16(360) + i16(0) + bytes([0, 0, 0, 0])
    return var(12, body + text.encode('cp1252').ljust(32, b'\0'))


def numbered():
    d = Doc()
    num = sprm(13, b'\x0a') + anld(0, 0, 1, '.') + sprm(17, u16(360)) + sprm(19, i16(-360))
    d.main = [para('A list follows.'), para('First item', 0, num), para('Second item', 0, num), para('Third item', 0, num),
              para('After the list.')]
    return d, ['A list follows.', '1. First item', '2. Second item', '3. Third item', 'After the list.']


def anlv(nfc, before, after, flags=0, start=1):
    return bytes([nfc, before, after, flags, 0, 0]) + u16(0) + u16(0) + u16(start) + i16(0) + i16(0)


def outline():
    """Headings numbered by the section's outline list: level 1 a number, level 2 with the level above."""
    d = Doc()
    levels = [anlv(0, 0, 0)] + [anlv(0, 0, 0, 4)] * 8
    d.section += var(133, b''.join(levels) + bytes(4) + bytes(64))

    def heading(text, level):
        lv = levels[level - 1]
        body = lv + bytes(4) + bytes(32)
        return para(text, 0, var(12, body) + sprm(13, bytes([level])))
    d.main = [heading('Introduction', 1), heading('Scope', 2), heading('Terms', 2), heading('Method', 1),
              heading('Samples', 2), para('Plain text after.')]
    return d, ['1 Introduction', '1.1 Scope', '1.2 Terms', '2 Method', '2.1 Samples', 'Plain text after.']


def fields():
    """A page field, then a field end and a separator with no begin, then a begin never ended."""
    d = Doc()
    d.main = [(0, b'', [(b'Page \x13 PAGE \x141\x15 of it.\r', b'')]), (0, b'', [(b'Stray \x15 end \x14 marks.\r', b'')]),
              (0, b'', [(b'Open \x13 PAGE \x14 at the end.\r', b'')])]
    return d, ['Page 1 of it.', 'Stray end marks.', 'Open at the end.']


def titlepage():
    """An odd header, a first-page header of two characters (too short to be one) and a first-page footer."""
    d = Doc()
    d.section += sprm(143, b'\x01') + sprm(153, bytes([0x02 | 0x10 | 0x20]))
    d.headers = [[para('Odd header')], [para('a')], [para('First footer')]]
    d.main = [para('Only text.')]
    return d, ['Only text.']


def separators():
    """Note separators marked in the document properties, but no header table."""
    d = Doc()
    d.dop_headers = 0x01
    d.main = [para('Only text.')]
    return d, ['Only text.']


def annotated():
    """A comment and an endnote at their references."""
    d = Doc()
    mark = sprm(SPECIAL, b'\x01')
    d.main = [(0, b'', [(b'Text with a comment', b''), (b'\x05', mark), (b' and an endnote', b''), (b'\x02', mark),
                        (b'.\r', b'')]), para('The last paragraph.')]
    d.annotation_refs = [19]
    d.annotations = [(0, b'', [(b'\x05', mark), (b'The comment.\r', b'')])]
    d.endnote_refs = [35]
    d.endnotes = [(0, b'', [(b'\x02', mark), (b' The endnote.\r', b'')])]
    return d, ['Text with a comment and an endnote1.', 'The last paragraph.']


def big():
    d = Doc()
    words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore'.split()
    paras, lines = [], []
    # eight paragraphs a page, each page after the first begun by a page break
    for i in range(500 * 8):
        t = ' '.join(words[(i + k) % len(words)] for k in range(60)) + ' %d.' % i
        brk = b'\x0c' if i and i % 8 == 0 else b''
        paras.append((0, b'', [(brk + t.encode() + b'\r', b'')]) if i % 8 else (0, b'', [(brk, b''), (t.encode() + b'\r', sprm(BOLD, b'\x01'))]))
        lines.append(t)
    d.main = paras
    return d, lines


def objectpool():
    d, want = picture()
    d.pictures = []
    # the descriptor's fc lies past the stream: the picture is an object of the pool
    d.main[1] = (0, b'', [(b'\x01', sprm(SPECIAL, b'\x01') + var(68, struct.pack('<I', POOL_OBJECT))), (b'\r', b'')])
    return d, want


KINDS = {'plain': plain, 'complex': complex_, 'styles': styles, 'table': table, 'notes': notes, 'picture': picture,
         'drawn': drawn, 'numbered': numbered, 'outline': outline, 'fields': fields, 'titlepage': titlepage, 'separators': separators, 'annotated': annotated, 'big': big, 'objectpool': objectpool}


def main():
    kind, out = sys.argv[1], sys.argv[2]
    if kind == 'shortfib':
        d, want = plain()
        write_storage(out, [('WordDocument', build(d)[:600])])
    else:
        d, want = KINDS[kind]()
        streams = [('WordDocument', build(d))]
        if kind == 'objectpool':
            streams += [(n.replace('_000000002', '_%09d' % POOL_OBJECT), b) for n, b in objects() if '_000000002' in n]
        write_storage(out, streams)
    with open(out + '.txt', 'w', encoding='utf-8') as f:
        f.write('\n'.join(want) + '\n')


if __name__ == '__main__':
    main()
