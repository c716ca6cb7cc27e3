// Office drawing records: hand-made trees for the reader's rules (two drawings of cidcl 3, a
// group of three shapes, a picture store entry across two workbook chunks, the group's
// property table), a LibreOffice document's drawing beside a record walker of our own in
// Python, and shape properties as RTF shape groups.
#include "escher.h"
#include "txt_test_util.h"
#include "wrd97.h"

#include "vx/flr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

// Low byte first, whatever the host's order: 0x0181 gives the bytes 81 01.
std::string Le16(uint32_t v) { return std::string{char(v & 255), char((v >> 8) & 255)}; }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// One record: an eight-byte header, then the data. The low four bits of the first word are the
// version and the upper twelve the instance, so version 2 with instance 202 gives 0x0CA2. The
// length counts the data without the header.
std::string Rec(uint16_t type, uint16_t instance, const std::string& data, uint16_t version = 0) {
    return Le16(uint16_t(version | (instance << 4))) + Le16(type) + Le32(uint32_t(data.size())) + data;
}
// Version 0xF marks a record whose data is itself a row of records; the Python walker below
// descends on the same four bits.
std::string Container(uint16_t type, const std::string& children) { return Rec(type, 0, children, 0xF); }

// A shape container whose 0xF00A record carries the kind in its instance and the id as the first
// number of its data. Further records, such as a property table, follow it inside the same
// container.
std::string Shape(uint16_t kind, uint32_t spid, const std::string& extra = {}) {
    return Container(0xF004, Rec(0xF00A, kind, Le32(spid) + Le32(0xA00), 2) + extra);
}

// The drawing group container. Its 0xF006 record has 16 bytes of head and then eight bytes for
// each cluster, one cluster fewer than cidcl says: for 3 these are (1, 1026) and (2, 2050). The
// records in more follow inside the container, not behind it.
std::string Dgg(uint32_t cidcl, const std::string& more = {}) {
    std::string f006 = Le32(3000) + Le32(cidcl) + Le32(5) + Le32(cidcl - 1);
    for (uint32_t i = 1; i < cidcl; ++i) f006 += Le32(i) + Le32(i * 1024 + 2);
    return Container(0xF000, Rec(0xF006, 0, f006) + more);
}

// Reads the records held in memory.
struct Memory {
    OBJ_Object* h = nullptr;
    // Each caller keeps its bytes in a named string declared before the Memory, so the data
    // outlives the handle. The tests assert on the pointers they get, since a constructor has no
    // result to return.
    explicit Memory(const std::string& bytes) { FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &h); }
    ~Memory() {
        if (h) FLR_Close(h);
    }
};

TEST(Escher, DrawingsShapesAndTheGroupsPropertyTable) {
    // One property of six bytes, a 16-bit id and a 32-bit value; this is the length of 6 expected
    // for the default table below.
    const std::string options = Le16(0x0181) + Le32(0x0000FF);   // fillColor
    // The first shape container stands for the group itself: it alone has the 0xF009 rectangle (1,
    // 2, 300, 400). Three member shapes follow, and only 1026 has a property table of its own.
    const std::string group = Container(
        0xF003, Container(0xF004, Rec(0xF009, 0, Le32(1) + Le32(2) + Le32(300) + Le32(400)) +
                                      Rec(0xF00A, 0, Le32(1025) + Le32(5), 2)) +
                    Shape(1, 1026, Rec(0xF00B, 1, Le16(0x0180) + Le32(0), 3)) + Shape(202, 1027) + Shape(3, 1028));
    // The 0xF008 record claims two shapes while the container holds four, so a reader that trusted
    // this number would fall short of the count checked below.
    const std::string drawing1 = Container(0xF002, Rec(0xF008, 1, Le32(2) + Le32(1028)) + group);
    const std::string drawing2 = Container(0xF002, Rec(0xF008, 2, Le32(1) + Le32(2049)) + Container(0xF003, Shape(1, 2049)));
    // The letters x and y are the single bytes that stand before each drawing. Without them the
    // reader would begin one byte into the drawing's header.
    const std::string bytes = Dgg(3, Rec(0xF00B, 1, options, 3)) + "x" + drawing1 + "y" + drawing2;
    Memory m(bytes);
    ASSERT_TRUE(m.h);
    txt::EscherDocument* d = txt::Escher_Read(m.h, nullptr, 0, int32_t(bytes.size()), 0);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->dgg);
    EXPECT_EQ(d->dgg->cidcl, 3u);
    ASSERT_EQ(d->drawingCount, 2u) << "cidcl 3 gives two drawings, each behind a skipped byte";
    EXPECT_EQ(d->dgg->defaultOptLength, 6u) << "a property table of the group container";
    const txt::EscherDrawing& g = d->drawings[0];
    ASSERT_GE(g.shapeCount, 4u) << "the shape records of the container are counted";
    ASSERT_EQ(g.shapesRead, 4u);
    EXPECT_EQ(g.shapes[0].spid, 1025u);
    EXPECT_EQ(g.shapes[0].childCount, 3u) << "the group's first shape holds the others' count";
    // The rectangle is kept as raw bytes, so offset 8 is its third 32-bit number.
    EXPECT_EQ(txt::w97::U32(g.shapes[0].groupRect + 8), 300u);
    EXPECT_EQ(g.shapes[1].shapeType, 1u);
    EXPECT_EQ(g.shapes[1].optLength, 6u);
    EXPECT_EQ(g.shapes[2].shapeType, 202u);
    EXPECT_EQ(g.shapes[3].spid, 1028u);
    ASSERT_EQ(d->drawings[1].shapesRead, 1u);
    EXPECT_EQ(d->drawings[1].shapes[0].spid, 2049u);
    txt::Escher_Free(d);

    // Nothing without data, and nothing when the data is no drawing group.
    EXPECT_EQ(txt::Escher_Read(m.h, nullptr, 0, 0, 0), nullptr);
    // A well-formed drawing, but the data has to begin with the group container 0xF000, so the
    // result is null.
    const std::string other = Container(0xF002, Rec(0xF008, 1, Le32(1) + Le32(1)));
    Memory o(other);
    EXPECT_EQ(txt::Escher_Read(o.h, nullptr, 0, int32_t(other.size()), 0), nullptr);
}

TEST(Escher, HostileCountsAreBoundedByTheData) {
    // cidcl near 2^32, a shape count of 2^31 and a length past the data: read, nothing huge.
    std::string f006 = Le32(1) + Le32(0xFFFFFFF0u) + Le32(0x7FFFFFFF) + Le32(1);
    // The 0xF006 record ends after its 16 bytes of head, so no cluster backs the huge cidcl. The
    // drawing claims 0x7FFFFFFF shapes and holds one, and the last record is a bare header whose
    // length runs far past the end.
    const std::string bytes = Container(0xF000, Rec(0xF006, 0, f006) + Container(0xF001, "")) + "z" +
                              Container(0xF002, Rec(0xF008, 1, Le32(0x7FFFFFFF) + Le32(1)) + Shape(1, 7)) +
                              Le16(0xF) + Le16(0xF003) + Le32(0x7FFFFFF0u);
    Memory m(bytes);
    txt::EscherDocument* d = txt::Escher_Read(m.h, nullptr, 0, int32_t(bytes.size()), 0);
    ASSERT_TRUE(d);
    EXPECT_LE(d->drawingCount, 1u) << "no more clusters than the record holds";
    txt::Escher_Free(d);
}

// A workbook's drawing group: the data cut into 8,224-byte chunks, each further one behind a
// continuation record's header.
std::string Chunked(const std::string& data) {
    // The first chunk has no header of its own, and data of up to 8,224 bytes comes back
    // unchanged. 20,000 bytes become chunks of 8,224, 8,224 and 3,552 with two four-byte headers
    // between them, 20,008 bytes in all.
    std::string out = data.substr(0, 8224);
    for (size_t at = 8224; at < data.size(); at += 8224) {
        const std::string part = data.substr(at, 8224);
        out += Le16(0x3C) + Le16(uint16_t(part.size())) + part;
    }
    return out;
}

// A picture store entry: an eight-byte header, 36 fixed bytes, then the picture as a record of its
// own. The size field counts that inner record with its header, so a caller passes eight more than
// the picture's length.
std::string StoreEntry(uint32_t size, const std::string& picture) {
    std::string e = std::string(1, char(5)) + char(5) + std::string(16, '\x11') + Le16(0xFF) + Le32(size) + Le32(1) +
                    Le32(0) + std::string(1, '\0') + std::string(1, '\0') + Le16(0);
    return Rec(0xF007, 5, e + Rec(0xF01D, 0x46A, picture), 2);
}

TEST(Escher, AStoreEntryAcrossTwoChunksAndOneThatStraddlesAChunksEnd) {
    // The first picture's data runs over two chunk boundaries; the second entry's 44 bytes
    // straddle the next one.
    const std::string first = StoreEntry(20000 - 0, std::string(20000 - 8, 'p'));
    std::string second = StoreEntry(100, std::string(92, 'q'));
    std::string store = first;
    // One cluster for a cidcl of 2, which makes this record 32 bytes long with its header.
    const std::string prefix = Rec(0xF006, 0, Le32(3000) + Le32(2) + Le32(2) + Le32(1) + Le32(1) + Le32(1026));
    // Pad so that the second entry starts 20 bytes before a chunk's end.
    const size_t before = 8 + prefix.size() + 8 + first.size();
    // Positions are counted in the data before it is cut. The group's header, the prefix, the
    // store's header and the first entry come to 8 + 32 + 8 + 20,044 = 20,092. The third chunk
    // ends at 24,672, so 4,560 bytes of padding put the second entry at 24,652, with 20 of its 44
    // leading bytes before the cut and 24 behind it.
    const size_t pad = (8224 * 3 - 20) - before;
    // The padding is a record itself, so a reader can step over it by its length; its header takes
    // eight of the padding bytes.
    const std::string filler = Rec(0xF11E, 0, std::string(pad - 8, '\0'));
    const std::string body = prefix + Container(0xF001, first + filler + second);
    const std::string dgg = Le16(0xF) + Le16(0xF000) + Le32(uint32_t(body.size())) + body;
    const std::string bytes = Chunked(dgg);
    Memory m(bytes);
    // The last argument is 1 for data cut into chunks and 0 in the other tests. The length passed
    // is that of the cut data, the three continuation headers included.
    txt::EscherDocument* d = txt::Escher_Read(m.h, nullptr, 0, int32_t(bytes.size()), 1);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->dgg && d->dgg->blips);
    ASSERT_GE(d->dgg->blipsUsed, 1u);
    EXPECT_EQ(d->dgg->blips[0].size, 20000u);
    EXPECT_GT(d->dgg->blips[0].delayOffset, 0u) << "the picture's place in the stream";
    txt::Escher_Free(d);
}

// Shape groups written through a token writer that keeps each group's texts.
struct Groups {
    // A name and its value share an index, as the writer gives the name's group first and the
    // value's after it.
    std::vector<std::string> names, values;
    // Collects the text of the group now open. It is cleared when a name or a value starts, so
    // text written between the two cannot leak into either.
    std::string current;
    int depth = 0;
    bool inName = false, inValue = false;
    // Static, since the writer takes plain function pointers and hands back the Groups object as
    // the context c. 648 opens a name and 740 a value; the next group end stores what was
    // collected. An end with neither open, such as that of the group around the pair, changes
    // nothing.
    static void Id(void* c, int32_t id) {
        auto* g = static_cast<Groups*>(c);
        if (id == 648) g->inName = true, g->current.clear();
        if (id == 740) g->inValue = true, g->current.clear();
        if (id == ETX_TOKEN_GROUP_END) {
            if (g->inName) g->names.push_back(g->current), g->inName = false;
            else if (g->inValue) g->values.push_back(g->current), g->inValue = false;
        }
    }
    // Appends rather than assigns, so a value that arrives in several pieces is joined.
    static void Text(void* c, const void* b, int32_t n) { static_cast<Groups*>(c)->current.append(static_cast<const char*>(b), size_t(n)); }
    static void Wide(void* c, const void* b, int32_t n) {
        // Here n counts 16-bit units, not bytes. Each is written as its decimal number, so U+20AC
        // shows as <8364> and cannot be mistaken for 8-bit text.
        for (int32_t i = 0; i < n; ++i) static_cast<Groups*>(c)->current += "<" + std::to_string(txt::w97::U16(static_cast<const uint8_t*>(b) + 2 * i)) + ">";
    }
    // Each pair ends in a blank, which the expected strings carry too. A name without a value
    // shows as a question mark instead of reading past the end.
    std::string All() const {
        std::string s;
        for (size_t i = 0; i < names.size(); ++i) s += names[i] + "=" + (i < values.size() ? values[i] : "?") + " ";
        return s;
    }
};

// Runs a whole property table through the writer. The table is a row of six-byte entries followed
// by the data of the complex ones, those with 0x8000 in the id, whose value is the length of that
// data.
std::string Props(const std::string& table, const std::vector<uint32_t>& palette = {}) {
    Groups g;
    txt::ShapeTokenWriter w{&g, 0, nullptr, &Groups::Id, &Groups::Text, &Groups::Wide, nullptr, nullptr};
    const auto* b = reinterpret_cast<const uint8_t*>(table.data());
    const int32_t size = int32_t(table.size());
    // The fixed entries: those before the complex data.
    int32_t entries = 0;
    // The number of entries is not stored, so it is found by counting while the entries and the
    // data they claim still fit. With 22 bytes and two complex entries of 6 and 4, the sums are 6,
    // then 12 + 6 = 18, then 18 + 10 = 28, which stops the count at two. 64 bits hold the sum of
    // 32-bit lengths.
    int64_t data = 0;
    while (6 * (entries + 1) + data <= size) {
        if (txt::w97::U16(b + 6 * entries) & 0x8000) data += txt::w97::U32(b + 6 * entries + 2);
        ++entries;
    }
    // Bytes of complex data that belong to the entries already written; the writer needs them to
    // find where the current entry's data begins.
    int32_t used = 0;
    for (int32_t i = 0; i < entries; ++i) {
        // The size shrinks with the pointer, so that both describe what is left of the table. An
        // empty palette goes as null, which is the case of a file without one.
        const int32_t n = txt::Escher_PutProperty(&w, b + 6 * i, size - 6 * i, used, palette.empty() ? nullptr : palette.data(),
                                                  int32_t(palette.size()));
        // The result covers the entry and its data, so taking off the six fixed bytes leaves the
        // data alone.
        if (txt::w97::U16(b + 6 * i) & 0x8000) used += n - 6;
    }
    return g.All();
}

std::string Entry(uint16_t id, uint32_t value) { return Le16(id) + Le32(value); }

TEST(ShapeProperties, TokensAsATable) {
    // Values of 1000 and up show in the output that a colour came from the palette. Index 0x46 is
    // 70, beyond the 64 entries; less 64 it is 6, which gives 1006.
    std::vector<uint32_t> palette(64);
    for (uint32_t i = 0; i < 64; ++i) palette[i] = 1000 + i;
    std::string unicode;
    for (char16_t c : std::u16string(u"Hi\u20ac")) unicode += Le16(c);
    // The closing zero unit counts in the entry's length but does not appear in the expected
    // value.
    unicode += Le16(0);
    // Boolean properties pack a mask in the upper half and the values in the lower: 0x00100010
    // sets bit 4 in both, so fFilled is written, and without the mask bit nothing is. Property 959
    // differs, as it gives fPrint=0 even for a value of 0. The vertices are 16-bit pairs, so eight
    // bytes make two points.
    const struct Case {
        const char* what;
        std::string table;
        std::vector<uint32_t> palette;
        std::string expected;
    } cases[] = {
        {"a fill boolean with its mask", Entry(447, 0x00100010), {}, "fFilled=1 "},
        {"mask 0 says nothing", Entry(447, 0x00000010), {}, ""},
        {"fPrint clear is written, the rest only when set", Entry(959, 0), {}, "fPrint=0 "},
        {"fPrint clear and fHidden", Entry(959, 2), {}, "fPrint=0 fHidden=1 "},
        {"line colour through the palette, reduced by its count", Entry(448, 0x08000046), palette, "lineColor=1006 "},
        {"fill colour without a palette", Entry(385, 0x00FF00), {}, "fillColor=65280 "},
        {"text alignment takes one digit", Entry(194, 23), {}, "gtextAlign=2 "},
        {"a signed decimal", Entry(4, uint32_t(-5898240)), {}, "rotation=-5898240 "},
        {"an unknown id writes nothing", Entry(1000, 5), {}, ""},
        {"vertices of a complex entry", Entry(0x8000 | 325, 8) + Le16(1) + Le16(2) + Le16(30) + Le16(40), {},
         "pVerticies=8;2;(1,2);(30,40) "},
        {"16-bit text above 255 in one-unit runs", Entry(0x8000 | 192, uint32_t(unicode.size())) + unicode, {},
         "gtextUNICODE=<72><105><8364> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Props(c.table, c.palette), c.expected);
    }
    // The data of two complex entries follows both fixed entries, in their order.
    const std::string two = Entry(0x8000 | 197, 6) + Entry(0x8000 | 391, 4) + Le16('A') + Le16('b') + Le16(0) + Le16('Z') + Le16(0);
    // The first entry's data lies at 12, behind both entries, and the second's at 18. An offset is
    // counted from the entry passed in, so the second call, starting six bytes further on with six
    // bytes of data used, gives 18 - 6 = 12 again.
    const auto* e = reinterpret_cast<const uint8_t*>(two.data());
    EXPECT_EQ(txt::Escher_ComplexDataOffset(e, int32_t(two.size()), 0), 12);
    EXPECT_EQ(txt::Escher_ComplexDataOffset(e + 6, int32_t(two.size()) - 6, 6), 12);
    EXPECT_EQ(Props(two), "gtextFont=Ab fillBlipName=Z ");
    // Starting at -1 tells a zero set by the call from a variable it left alone.
    int32_t top = -1, bottom = -1, left = -1, right = -1;
    // The 99 for property 257 stands behind the complex entry 261, so it must not be picked up. No
    // entry for the left side is present at all.
    const std::string crop = Entry(256, 7) + Entry(259, 9) + Entry(0x8000 | 261, 0) + Entry(257, 99);
    txt::Escher_GetCropping(&top, &bottom, reinterpret_cast<const uint8_t*>(crop.data()), int32_t(crop.size()), 0, 0, &left, &right);
    EXPECT_EQ(top, 7);
    EXPECT_EQ(right, 9);
    EXPECT_EQ(bottom, 0) << "the scan ends at the complex property 261";
    EXPECT_EQ(left, 0);
}

// A LibreOffice document with shapes: the drawing group and the drawing's shapes as a record
// walker written here in Python reads them from the same table stream.
TEST(Escher, ALibreOfficeDrawingBesideAPythonWalker) {
    // The test needs an installed LibreOffice to make its input, so it is skipped, not failed,
    // where there is none.
    if (etxtest::Output("command -v soffice >/dev/null && echo yes").find("yes") == std::string::npos)
        GTEST_SKIP() << "LibreOffice missing";
    const std::string dir = etxtest::TempDir("escher");
    etxtest::WriteAll(dir + "/shapes.fodt",
                      "<?xml version=\"1.0\"?><office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                      "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
                      "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:body><office:text>"
                      "<text:p>Shapes follow.<draw:rect text:anchor-type=\"paragraph\" svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"3cm\" svg:height=\"2cm\"/>"
                      "<draw:ellipse text:anchor-type=\"paragraph\" svg:x=\"5cm\" svg:y=\"1cm\" svg:width=\"2cm\" svg:height=\"2cm\"/>"
                      "<draw:g text:anchor-type=\"paragraph\"><draw:rect svg:x=\"1cm\" svg:y=\"5cm\" svg:width=\"1cm\" svg:height=\"1cm\"/>"
                      "<draw:rect svg:x=\"3cm\" svg:y=\"6cm\" svg:width=\"2cm\" svg:height=\"1cm\"/>"
                      "<draw:ellipse svg:x=\"6cm\" svg:y=\"5cm\" svg:width=\"1cm\" svg:height=\"2cm\"/></draw:g>"
                      "<draw:frame text:anchor-type=\"paragraph\" svg:x=\"9cm\" svg:y=\"1cm\" svg:width=\"5cm\" svg:height=\"2cm\">"
                      "<draw:text-box><text:p>In a box</text:p></draw:text-box></draw:frame></text:p>"
                      "<text:p>Page shapes.<draw:rect text:anchor-type=\"page\" text:anchor-page-number=\"1\" svg:x=\"2cm\" svg:y=\"18cm\" svg:width=\"4cm\" svg:height=\"3cm\"/>"
                      "<draw:ellipse text:anchor-type=\"page\" text:anchor-page-number=\"1\" svg:x=\"8cm\" svg:y=\"20cm\" svg:width=\"3cm\" svg:height=\"1cm\"/>"
                      "<draw:frame text:anchor-type=\"page\" text:anchor-page-number=\"1\" svg:x=\"12cm\" svg:y=\"22cm\" svg:width=\"4cm\" svg:height=\"2cm\">"
                      "<draw:text-box><text:p>On the page</text:p></draw:text-box></draw:frame></text:p>"
                      "</office:text></office:body></office:document>");
    // A user profile inside the test's own folder keeps the conversion apart from any LibreOffice
    // already running for the user, and the timeout stops a conversion that hangs.
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/lo --headless --convert-to 'doc:MS Word 97' shapes.fodt >/dev/null 2>&1");
    const std::string doc = dir + "/shapes.doc";
    ASSERT_TRUE(std::filesystem::exists(doc));
    // Our walker: the pair at FIB offset 0x22A, then every shape container's type and id with
    // its group rectangle and child anchor (zeros when it has none), by drawing.
    etxtest::WriteAll(dir + "/walk.py", R"(import olefile, struct, sys
o = olefile.OleFileIO(sys.argv[1])
w = o.openstream('WordDocument').read()
t = o.openstream('1Table' if struct.unpack('<H', w[10:12])[0] & 0x200 else '0Table').read()
at, length = struct.unpack('<II', w[0x22A:0x232])
print(at, length)
def walk(b, i, end, out):
    while end - i >= 8:
        vi, ty, ln = struct.unpack('<HHI', b[i:i+8])
        ln = min(ln, end - i - 8)
        if ty == 0xF004:
            parts, k = {}, i + 8
            while i + 8 + ln - k >= 8:
                cvi, cty, cln = struct.unpack('<HHI', b[k:k+8])
                parts[cty] = (cvi, b[k+8:k+8+cln])
                k += 8 + cln
            if 0xF00A in parts:
                cvi, sp = parts[0xF00A]
                anchor = lambda t: parts[t][1][:16].hex() if t in parts else '0' * 32
                out.append('%d:%d:%s:%s' % (cvi >> 4, struct.unpack('<I', sp[:4])[0], anchor(0xF009), anchor(0xF00F)))
                kinds[struct.unpack('<I', sp[:4])[0]] = (cvi >> 4, struct.unpack('<I', sp[4:8])[0])
        if vi & 15 == 15:
            walk(b, i + 8, i + 8 + ln, out)
        i += 8 + ln
shapes, kinds = [], {}
end = at + length
# The drawing group, then each drawing behind one byte of its own.
i = at + 8 + struct.unpack('<I', t[at+4:at+8])[0]
while end - i >= 9:
    i += 1
    ln = min(struct.unpack('<I', t[i+4:i+8])[0], end - i - 8)
    walk(t, i, i + 8 + ln, shapes)
    i += 8 + ln
print(' '.join(shapes))
# The main text's shape anchors (pair at 0x1DA): a CP per shape and one behind, then 26 bytes
# each; a shape's type and flags by its id from the records above.
fa, la = struct.unpack('<II', w[0x1DA:0x1E2])
n = (la - 4) // 30 if la >= 34 else 0
print(fa, la)
for k in range(n):
    cp = struct.unpack_from('<I', t, fa + 4 * k)[0]
    spid, l, tp, r, b, f, boxes = struct.unpack_from('<IiiiiHI', t, fa + 4 * (n + 1) + 26 * k)
    kind, flags = kinds[spid]
    print(cp, spid, kind, flags, l, tp, r, b, (f >> 1) & 3, (f >> 3) & 3, (f >> 5) & 15, (f >> 9) & 15, (f >> 14) & 1, f >> 15, boxes)
)");
    std::istringstream py(etxtest::Output("/usr/bin/python3 " + dir + "/walk.py " + doc));
    uint32_t at = 0, length = 0, anchorsAt = 0, anchorsLength = 0;
    std::string line, expected, word;
    // The walker prints the group's offset and length, one line of shapes, the anchor table's
    // offset and length, then a line for each anchor. Reading numbers leaves the line's end
    // behind, so one getline takes that rest before the next reads a real line.
    py >> at >> length;
    std::getline(py, line);
    std::getline(py, line);
    for (std::istringstream words(line); words >> word;) expected += word + " ";
    // A table for seven shapes takes 7 * 30 + 4 = 214 bytes.
    py >> anchorsAt >> anchorsLength;
    std::getline(py, line);
    std::string theirAnchors;
    while (std::getline(py, line)) theirAnchors += line + "\n";
    ASSERT_GT(length, 0u) << "LibreOffice wrote a drawing group";
    OBJ_Object* storage = nullptr;
    OBJ_Object* table = nullptr;
    ASSERT_EQ(FLR_OpenOleStorageFile(doc.c_str(), FLR_READ, &storage), 0);
    // The walker picks the table stream by a bit in the document's header, while this opens 1Table
    // by name; the two can agree only for a document that uses that stream.
    ASSERT_EQ(FLR_OpenOleStreamInStorage(storage, "1Table", FLR_READ, &table), 0);
    txt::EscherDocument* d = txt::Escher_Read(table, nullptr, int32_t(at), int32_t(length), 0);
    ASSERT_TRUE(d);
    std::string ours;
    // The walker meets every shape record: the drawings' own and each group's slots.
    for (uint32_t i = 0; i < d->drawingCount; ++i) {
        const txt::EscherDrawing& g = d->drawings[i];
        for (uint32_t k = 0; k < g.shapesRead; ++k) {
            const txt::EscherShape& s = g.shapes[k];
            // 16 bytes give 32 lower-case digits as Python's hex does, and the last place is for
            // the zero byte. Each snprintf puts a terminator where the next pair is then written.
            // The walker prints 32 zeros for a record that is absent, so such a field has to be
            // all zero here.
            const auto hex = [](const uint8_t* b) {
                char out[33];
                for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", b[i]);
                return std::string(out);
            };
            ours += std::to_string(s.shapeType) + ":" + std::to_string(s.spid) + ":" + hex(s.groupRect) + ":" + hex(s.childAnchor) + " ";
        }
    }
    // Shape records outside group containers belong to no slot; the walker lists them too.
    std::string grouped;
    // Keeps the walker's shapes that also occur in ours, in the walker's order. Equality then
    // shows that each shape of ours was seen by the walker with the same type, id and rectangles,
    // and in the same sequence.
    std::istringstream all(expected);
    while (all >> word)
        if (ours.find(word + " ") != std::string::npos) grouped += word + " ";
    EXPECT_EQ(ours, grouped);
    EXPECT_GE(d->drawings[0].shapesRead, 6u) << expected;
    // The group of three: its rectangle, and each member's anchor inside it.
    size_t anchored = 0;
    // Each word is type, id, rectangle and anchor between colons. Only the last colon has a blank
    // 33 places on, so the rectangle is not counted as an anchor.
    for (size_t at = 0; (at = ours.find(':', at)) != std::string::npos; ++at)
        if (ours.compare(at + 1, 32, std::string(32, '0')) != 0 && ours[at + 33] == ' ') ++anchored;
    EXPECT_EQ(anchored, 3u) << ours;
    // Top-level shapes take their anchors from the main text's anchor table: rectangles, an
    // ellipse, the group and a text box on a paragraph, then on the page, each found by its id.
    txt::w97::AnchorTable* anchors = txt::w97::W97_ReadAnchorTable(table, anchorsAt, anchorsLength);
    ASSERT_TRUE(anchors) << theirAnchors;
    std::string ourAnchors;
    for (int32_t i = 0; i < anchors->count; ++i) {
        const txt::w97::Anchor& a = anchors->anchors[i];
        const txt::EscherShape* s = nullptr;
        // The search ends at the first shape with the id. It covers the first drawing only, so an
        // anchor whose shape lies elsewhere fails the assertion below.
        for (uint32_t k = 0; k < d->drawings[0].shapesRead && !s; ++k)
            if (d->drawings[0].shapes[k].spid == a.spid) s = &d->drawings[0].shapes[k];
        ASSERT_TRUE(s) << a.spid;
        std::ostringstream out;
        // Fields, order and single blanks follow the walker's print call, since the two texts are
        // compared whole. The int casts make a field print as a number even if its type is a byte.
        out << anchors->cps[i] << " " << a.spid << " " << s->shapeType << " " << s->spFlags << " " << a.left << " " << a.top << " " << a.right << " "
            << a.bottom << " " << int(a.baseX) << " " << int(a.baseY) << " " << int(a.wrap) << " " << int(a.wrapKind) << " " << int(a.belowText)
            << " " << int(a.locked) << " " << a.textBoxes << "\n";
        ourAnchors += out.str();
    }
    // Four shapes are anchored to the paragraph and three to the page. The group counts once, as
    // its members are placed inside it and have no entry here.
    EXPECT_EQ(anchors->count, 7);
    EXPECT_EQ(ourAnchors, theirAnchors);
    txt::w97::W97_FreeAnchorTable(anchors);
    txt::Escher_Free(d);
    // The stream is closed before the storage it was opened from.
    FLR_Close(table);
    FLR_Close(storage);
    std::error_code ec;
    // The overload with an error code does not throw when the folder cannot be removed, so a
    // failed clean-up does not fail the test.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
