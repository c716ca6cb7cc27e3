#!/usr/bin/python3
"""Writes WordPerfect 5.1 and 6 documents from their layouts.

Usage:
  wpfmake.py OUT PARAGRAPHS...     a WordPerfect 5.1 document of plain paragraphs; a
                                   paragraph "\\f" is a hard page break.
  wpfmake.py --fixture NAME OUT [N]  a named fixture (see FIXTURES); N scales the long ones.
"""
import struct
import sys


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


# ---- WordPerfect 5 ----

def ascii_run(text):
    # Runs are bytes 0x20-0x7E: anything else became '?'.
    return bytes(c if 0x20 <= c <= 0x7E else 0x3F for c in text.encode("ascii", "replace"))


def var5(code, sub, data=b"", children=None):
    """A variable-length code: code, subfunction, u16 length, data, the 4-byte tail."""
    if children is not None:
        # Headers and footers: 18 bytes of fields after the head, then the text.
        data = data.ljust(18, b"\0") + children
    n = len(data) + 4
    return bytes([code, sub]) + u16(n) + data + u16(n) + bytes([sub, code])


def fixed5(code, *payload):
    sizes = {0xC0: 4, 0xC1: 9, 0xC2: 11, 0xC3: 3, 0xC4: 3, 0xC5: 5, 0xC6: 6}
    body = bytes(payload).ljust(sizes[code] - 2, b"\0")
    return bytes([code]) + body + bytes([code])


def ext5(char, charset):
    return fixed5(0xC0, char, charset)


def attr5(a, on):
    return fixed5(0xC3 if on else 0xC4, a)


def colour5(r, g, b):
    return var5(0xD1, 0, bytes(3) + bytes([r, g, b]) + bytes(12))


def font5(number, size):
    data = bytearray(30)
    data[1:3] = u16(size * 2 * 10 * 5 // 6 * 3)  # bytes 5-6 of the code: 1/3600 inch
    data[25] = number                          # byte 29 of the code
    return var5(0xD1, 1, bytes(data))


def header5(sub, occurrence, text):
    fields = bytearray(18)
    fields[7] = occurrence  # byte 11 of the code
    return var5(0xD5, sub, bytes(fields), ascii_run(text) + b"\x0a")


def comment5(text):
    # A comment: its first two data bytes, then the text.
    body = b"\0\0" + b"\x0a" + ascii_run(text)
    n = len(body) + 4
    return bytes([0xD9, 2]) + u16(n) + body + u16(n) + bytes([2, 0xD9])


def date5(fmt):
    return var5(0xD8, 0, fmt.encode("ascii"))


def tabs5(stops):
    """stops: (position in 1/1200 inch, type nibble) pairs, at most 40."""
    data = bytearray(204)
    for i in range(40):
        data[100 + 2 * i:102 + 2 * i] = u16(0xFFFF)
    for i, (pos, kind) in enumerate(stops):
        data[100 + 2 * i:102 + 2 * i] = u16(pos)
        shift = 4 if i % 2 == 0 else 0
        data[180 + i // 2] |= (kind & 0xF) << shift
    data[202:204] = u16(0)  # base 0: from the left edge
    return var5(0xD0, 4, bytes(data))


def columns5(kind, edges):
    """kind: 0 newspaper, 1 parallel; edges: (left, right) per column, 1/1200 inch."""
    data = bytearray(97)
    data.append((len(edges) & 0x1F) | (0x40 if kind else 0))
    for left, right in edges:
        data += u16(left) + u16(right)
    return var5(0xD2, 1, bytes(data))


def page5(height, width):
    data = bytearray(200)
    data[95:97] = u16(height)
    data[97:99] = u16(width)
    return var5(0xD0, 11, bytes(data))


def table5(widths, position=0):
    m = len(widths)
    data = bytearray(48)  # bytes 4-51 of the code; the previous column count is 0
    data[24] = position
    data[26:28] = u16(m)
    data[32:34] = u16(120)
    data[34:36] = u16(120)
    data[46:48] = u16(1440)
    for w in widths:
        data += u16(w)
    data += bytes(2 * m)  # attributes
    data += bytes(m)      # alignment
    return var5(0xD2, 11, bytes(data))


def row5(borders):
    """borders: the border words of the row's cells."""
    data = bytearray(8)   # bytes 4-11; byte 7 is 0
    data[4] = 0x02        # no fixed height
    for w in borders:
        data += u16(w)
    return var5(0xDC, 1, bytes(data))


def cell5(column, span):
    data = bytearray(12)  # bytes 4-15
    data[1] = column
    data[2] = span
    return var5(0xDC, 0, bytes(data))


def table_end5():
    return var5(0xDC, 2, bytes(4))


def document5(body, summary=None, fonts=None, prefix_extra=b"\0\0", index_next=0, extra=()):
    """The prefix, one index block (summary, fonts and their names), the document area."""
    packets = []
    if summary is not None:
        packets.append((1, summary))
    if fonts:
        pool = b""
        descriptors = b""
        for name in fonts:
            d = bytearray(86)
            d[18:20] = u16(len(pool))
            descriptors += bytes(d)
            pool += name.encode("ascii") + b"\0"
        packets.append((2, descriptors))
        packets.append((7, pool))
    at = 16 + 50
    entries = b"".join(u16(k) + u32(length) + u32(offset) for k, length, offset in extra)
    blob = b""
    for kind, data in packets:
        entries += u16(kind) + u32(len(data)) + u32(at + len(blob))
        blob += data
    index = u16(0xFFFB) + u16(1 + len(packets) + len(extra)) + u16(50) + u32(index_next) + entries
    index = index.ljust(50, b"\0")
    offset = 16 + len(index) + len(blob)
    prefix = b"\xffWPC" + u32(offset) + bytes([1, 0x0A, 0, 1]) + prefix_extra + u16(0)
    return prefix + index + blob + bytes(body)


def paragraphs5(paragraphs):
    body = bytearray()
    for p in paragraphs:
        if p == "\f":
            body += b"\x0c"
            continue
        body += ascii_run(p) + b"\x0a"
    return bytes(body)


# ---- WordPerfect 6 ----

def run6(text):
    # Blanks are 0x80; other bytes are 0x21-0x7F.
    return bytes(0x80 if c == 0x20 else (c if 0x21 <= c <= 0x7E else 0x3F) for c in text.encode("ascii", "replace"))


def var6(code, sub, data=b"", ids=()):
    head_flags = 0x80 if ids else 0
    body = b""
    if ids:
        body += bytes([len(ids)]) + b"".join(u16(i) for i in ids)
    body += u16(len(data)) + data
    size = 5 + len(body) + 3
    return bytes([code, sub]) + u16(size) + bytes([head_flags]) + body + u16(size) + bytes([code])


def fixed6(code, *payload):
    sizes = {0xF0: 4, 0xF1: 5, 0xF2: 3, 0xF3: 3}
    return bytes([code]) + bytes(payload).ljust(sizes[code] - 2, b"\0") + bytes([code])


HRT6 = b"\xcc"


def packet_header6(children=(), parts=None):
    flags = 0
    head = b""
    if children:
        flags |= 1
        head += u16(len(children)) + b"".join(u16(c) for c in children)
    if parts is not None:
        flags |= 2
        start = len(head) + 2 + 4 + 4 * len(parts)
        head += u16(len(parts)) + u32(start) + b"".join(u32(len(p)) for p in parts)
    return flags, head + (b"".join(parts) if parts else b"")


def font6(name, family=0x41):
    head = bytearray(24)
    head[11] = family
    text = b"".join(u16(ord(c)) for c in name) + u16(0)
    return bytes(head) + text


def document6(body, packets=(), encrypted=False, index_field=16):
    """packets: (type, flags, data) in index order; numbers start at 1."""
    index_at = 16
    entries = b""
    at = index_at + 14 + 14 * len(packets)
    blob = b""
    for kind, flags, data in packets:
        entries += bytes([flags, kind]) + u16(0) + u16(0) + u32(len(data)) + u32(at + len(blob))
        blob += data
    header = bytes([2, 0]) + u16(len(packets)) + bytes(10)
    offset = index_at + len(header) + len(entries) + len(blob)
    prefix = (b"\xffWPC" + u32(offset) + bytes([1, 0x0A, 2, 1]) + (u16(0x1234) if encrypted else u16(0)) +
              u16(index_field))
    return prefix + header + entries + blob + bytes(body)


# ---- fixtures ----

ACCENTS5 = [(26, 1), (27, 1), (29, 1), (41, 1), (43, 1), (57, 1), (59, 1), (61, 1), (23, 1)]


def fixture_full5(n):
    body = bytearray()
    body += header5(0, 1, "Running head of the report")
    body += header5(2, 1, "Running foot of the report")
    body += font5(1, 12)
    body += paragraphs5(["The report opens with plain words in a first paragraph."])
    body += ascii_run("Accented: ")
    for ch, cs in ACCENTS5:
        body += ext5(ch, cs)
        body += b" "
    body += b"\x0a"
    body += attr5(12, True) + ascii_run("Bold words") + attr5(12, False) + b" and "
    body += attr5(1, True) + ascii_run("large words") + attr5(1, False) + b"\x0a"
    body += colour5(200, 0, 0) + ascii_run("Red words follow the colour change.") + colour5(0, 0, 0) + b"\x0a"
    body += comment5("A comment that the reader keeps apart")
    body += ascii_run("Dated ") + date5("3 1, 4") + b"\x0a"
    body += tabs5([(2400, 0), (4800, 1), (7200, 2)])
    body += ascii_run("Tabbed") + fixed5(0xC1, 0) + ascii_run("columns") + fixed5(0xC1, 0) + ascii_run("here") + b"\x0a"
    body += table5([2400, 2400, 2400])
    body += row5([0x0909, 0x0909, 0x0909])
    for r in range(3):
        if r:
            body += row5([0x0909, 0x0909, 0x0909])
        for c in range(3):
            body += cell5(c, 1) + ascii_run("Cell%d%d" % (r, c))
    body += table_end5()
    body += paragraphs5(["After the table the text goes on."])
    body += columns5(0, [(1440, 4800), (5400, 9000)])
    body += b"\x87" + paragraphs5(["Newspaper column text on the left side."]) + b"\x0c"
    body += paragraphs5(["Newspaper column text on the right side."]) + b"\x88"
    body += columns5(1, [(1440, 4800), (5400, 9000)])
    body += b"\x87" + paragraphs5(["Parallel left text."]) + b"\x0c" + paragraphs5(["Parallel right text."]) + b"\x88"
    for i in range(n):
        body += paragraphs5(["Paragraph %d of the body, with words to compare against the peer." % i])
    fonts = ["Times New Roman (TT)", "Courier New"]
    summary = b"2027-01-01".ljust(26) + b"Report title".ljust(41) + b"Subject".ljust(40) + b"Author".ljust(40)
    return document5(body, summary=summary + bytes(40) + b"Abstract".ljust(780), fonts=fonts)


def fixture_full6(n):
    header_text = run6("Running head six") + HRT6
    packets = [
        (0x55, 0, font6("Arial Bold")),
        (0x25, 1, packet_header6(children=(1,))[1] + u16(600)),
        (0x08, 2, packet_header6(parts=[header_text])[1]),
    ]
    body = bytearray()
    body += var6(0xD6, 0, bytes([3]), ids=(3,))
    body += var6(0xD4, 0x1A, bytes(16), ids=(1,))
    body += run6("The six document opens with plain words.") + HRT6
    body += run6("Accented:") + b"\x80"
    for c in (1, 5, 7, 12, 15, 20, 26, 28, 32):
        body += bytes([c]) + b"\x80"
    body += HRT6
    body += fixed6(0xF2, 12) + run6("Bold six") + fixed6(0xF3, 12) + b"\x80" + run6("words") + HRT6
    body += var6(0xD4, 0x18, bytes([0, 128, 0, 0])) + run6("Green words here.") + HRT6
    body += fixed6(0xF1, 0) + run6("Undone text") + fixed6(0xF1, 1) + run6("Kept text.") + HRT6
    body += run6("Dated") + b"\x80" + var6(0xD4, 0x20) + run6("today") + var6(0xD4, 0x21) + HRT6
    tab = bytes([0, 0, 0, 2, 0x00]) + u16(1440) + bytes([0x01]) + u16(2880)
    body += var6(0xD3, 4, tab)
    body += run6("Tabbed") + var6(0xE0, 0x08) + run6("six") + HRT6
    body += var6(0xD4, 0x2A, bytes(40))
    for _ in range(3):
        body += var6(0xD4, 0x2C, bytes([0]) + u16(2400) + u16(100) + bytes(20))
    body += var6(0xD4, 0x2B, bytes(2))  # the definition ends; its rows follow
    for r in range(2):
        body += var6(0xD0, 11, bytes(2))
        for c in range(3):
            if c:
                body += var6(0xD0, 10, bytes(2))
            body += run6("Six%d%d " % (r, c))
    body += var6(0xD0, 17, bytes(2))
    body += run6("After the six table.") + HRT6
    # Two newspaper columns of 4,000 units with a gap of 500, then one column again.
    columns = bytes([0, 0, 0, 0, 0, 2]) + bytes([1]) + u16(4000) + bytes([1]) + u16(500) + bytes([1]) + u16(4000) + bytes(3)
    body += var6(0xD2, 2, columns) + run6("Column text of the six document.") + HRT6
    body += var6(0xD2, 2, bytes(12)) + run6("One column again.") + HRT6
    body += var6(0xD6, 2, bytes([3]), ids=(3,))
    for i in range(n):
        body += run6("Paragraph %d of the six body, with words to compare against the peer." % i) + HRT6
    return document6(body, packets)


def fixture_stress5(n):
    body = bytearray(paragraphs5(["Before the damage."]))
    body += b"\xd1\x00\xff\x7f"                # a code claiming far more than the file holds
    body += bytes([0xD5, 0]) + u16(40) + bytes(5)  # a header cut short
    nest = ascii_run("deep")
    for _ in range(20):
        nest = var5(0xD5, 0, bytes(18), nest)
    body += nest
    body += b"\xc1\x00"                          # a fixed code cut short
    # A packet past the end of the file, and an index block that points back to itself.
    doc = document5(body, summary=b"x" * 10, index_next=16, extra=[(3, 0xFFFF, 0x7FFFFFF0)])
    return doc


def fixture_stress6(n):
    packets = [(0x08, 2, u16(1000) + u32(0xFFFFFF) + u32(0xFFFFFFF)), (0x55, 1, u16(0xFFFF)), (0x08, 2, b"\x01")]
    body = run6("Before the damage.") + HRT6
    body += bytes([0xD4, 0x2A]) + u16(0x7FFF) + b"\x80\xff"
    body += bytes([0xD6, 0]) + u16(12) + b"\x80\x05" + u16(4)
    body += b"\xf0\x01"
    return document6(body, packets)


def state5(body):
    return document5(font5(0, 12) + body)


EDGES = [(1440, 4800), (5400, 9000)]
STATE5 = {
    "newspaper5": lambda n: state5(columns5(0, EDGES) + b"\x87" + paragraphs5(["Left."]) + b"\x0c" +
                                   paragraphs5(["Right."]) + b"\x88" + paragraphs5(["After."])),
    "parallel5": lambda n: state5(columns5(1, EDGES) + b"\x87" + paragraphs5(["Left."]) + b"\x0c" +
                                  paragraphs5(["Right."]) + b"\x88" + paragraphs5(["After."])),
    "span5": lambda n: state5(table5([2400, 2400, 2400]) + row5([0x0021, 0x0000, 0x1A00]) + cell5(0, 3) +
                              ascii_run("Wide") + table_end5() + paragraphs5(["After."])),
    "pagesame5": lambda n: state5(page5(13200, 10200) + paragraphs5(["One."]) + b"\x0c" + page5(13200, 10200) +
                                  paragraphs5(["Two."])),
    "pagechange5": lambda n: state5(page5(13200, 10200) + paragraphs5(["One."]) + b"\x0c" + page5(10200, 13200) +
                                    paragraphs5(["Two."])),
    "header05": lambda n: state5(header5(0, 0, "Never shown") + paragraphs5(["Body."])),
    "tabs5": lambda n: state5(tabs5([(1200, 0), (2400, 1), (3600, 2), (4800, 3), (6000, 5)]) + paragraphs5(["Tabs."])),
    "sizes5": lambda n: state5(b"".join(attr5(a, True) + b"x" + attr5(a, False) for a in range(5)) + b"\x0a"),
}


BENCH_WORDS = ("the quick brown fox jumps over lazy dog while seven wizards quietly judge boxing matches near old "
               "harbour walls and bright lanterns glow across narrow streets").split()


def bench_paragraphs(n):
    """n paragraphs of 70 words, the same every run; a chapter every 40 with a page break."""
    import random
    rng = random.Random(7)
    for i in range(n):
        if i % 40 == 0:
            yield "chapter", "Chapter %d" % (i // 40 + 1)
        words = [rng.choice(BENCH_WORDS) for _ in range(70)]
        yield "text", " ".join(words).capitalize() + "."


def fixture_big5(n):
    body = bytearray(font5(0, 12))
    for kind, text in bench_paragraphs(n):
        if kind == "chapter":
            body += b"\x0c" + attr5(12, True) + ascii_run(text) + attr5(12, False) + b"\x0a"
        else:
            body += ascii_run(text) + b"\x0a"
    return document5(body, fonts=["Times New Roman (TT)"])


def fixture_big6(n):
    body = bytearray()
    for kind, text in bench_paragraphs(n):
        if kind == "chapter":
            body += var6(0xD0, 9, bytes(2)) + fixed6(0xF2, 12) + run6(text) + fixed6(0xF3, 12) + HRT6
        else:
            body += run6(text) + HRT6
    return document6(body, [(0x55, 0, font6("Times New Roman"))])


FIXTURES = {
    **STATE5,
    "big5": fixture_big5,
    "big6": fixture_big6,
    "full5": fixture_full5,
    "full6": fixture_full6,
    "encrypted5": lambda n: document5(paragraphs5(["Secret words."]), prefix_extra=u16(0x5A5A)),
    "encrypted6": lambda n: document6(run6("Secret words.") + HRT6, encrypted=True),
    "stress5": fixture_stress5,
    "stress6": fixture_stress6,
}


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "--fixture":
        n = int(sys.argv[4]) if len(sys.argv) > 4 else 40
        data = FIXTURES[sys.argv[2]](n)
        with open(sys.argv[3], "wb") as out:
            out.write(data)
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as out:
        out.write(document5(paragraphs5(sys.argv[2:])))


if __name__ == "__main__":
    main()
