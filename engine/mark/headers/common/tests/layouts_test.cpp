// Headers crafted from the published layouts where no peer writes them: WPG maps and both
// bitmap records, ZGF pages and their query, IOCA fields, VDS records, XWD without colour
// entries and of the wrong format; each refused value with its code, the boxes shown once.
#include "bitmap_testutil.h"

#include "os/journal.h"

using namespace bmptest;

namespace {

// Low byte first: 300 gives 2C 01. Bits above the low 16 are masked away, so a larger value is cut
// without notice.
Bytes Le16(uint32_t v) { return B({int(v & 255), int(v >> 8 & 255)}); }
Bytes Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// High byte first: 300 gives 01 2C.
Bytes Be16(uint32_t v) { return B({int(v >> 8 & 255), int(v & 255)}); }
Bytes Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// WPG: the file header, the start record, then the records given.
Bytes Wpg(const Bytes& records) {
    // The file header is 16 bytes, with the offset of the first record (16) at byte 4, and the
    // start record is 8. The records passed in therefore begin at byte 24, which the offset checks
    // below write as 16 + 8.
    return B({0xFF, 'W', 'P', 'C', 16, 0, 0, 0, 1, 22, 1, 0, 0, 0, 0, 0}) + B({15, 6, 1, 0, 0, 0, 0, 0}) + records;
}
// Picks the length form by body size, so a record's own header is 2, 4 or 6 bytes long. A 510-byte
// body is written as FF FE 01 after the type.
Bytes Record(uint8_t type, const Bytes& body) {
    if (body.size() < 255) return B({type, int(body.size())}) + body;
    if (body.size() < 32768) return B({type, 0xFF}) + Le16(uint32_t(body.size())) + body;
    // The top bit of the first word marks the long form, and its other bits are the length's upper
    // half. A body of 70020 bytes (0x11184) becomes the words 0x8001 and 0x1184.
    return B({type, 0xFF}) + Le16(0x8000 | uint32_t(body.size() >> 16)) + Le16(uint32_t(body.size() & 0xFFFF)) + body;
}
Bytes Map(uint32_t start, uint32_t count) {
    Bytes b = Le16(start) + Le16(count);
    // The colours follow the position in the list, not the colour index: in Map(4, 3), index 5 is
    // the second entry and gets 10, 20, 30.
    for (uint32_t i = 0; i < count; ++i) b += B({int(i * 10 & 255), int(i * 20 & 255), int(i * 30 & 255)});
    return b;
}
// Ten bytes of fields come before the data, and the one resolution is written for both directions.
Bytes Bitmap(uint32_t w, uint32_t h, uint32_t depth, uint32_t xres, const Bytes& data) {
    return Le16(w) + Le16(h) + Le16(depth) + Le16(xres) + Le16(xres) + data;
}

TEST(BitmapLayouts, WpgMapsBitmapRecordsAndRefusals) {
    OpenLib();
    const Bytes data(500, 'd');
    // A text record to skip, a map, then each form of bitmap record.
    const Bytes skip = Record(7, Bytes(40, 't'));
    // The text record takes 42 bytes and the map record 15 (2 + 4 + 3 * 3). The bitmap body is 510
    // bytes, so its record header is 4 bytes long.
    Direct eleven(helwpg_ReadHeader, Wpg(skip + Record(14, Map(4, 3)) + Record(11, Bitmap(33, 9, 4, 300, data))), 18);
    ASSERT_EQ(eleven.result, 0);
    Header* h = eleven.h();
    // The format families are multiples of 256, which leaves the low byte free for the value the
    // reader adds, 50 here.
    EXPECT_EQ(h->format, 14080 | 50);
    EXPECT_EQ(h->width, 33);
    EXPECT_EQ(h->length, 9);
    EXPECT_EQ(h->xres, 300);
    // 24 + 42 + 15 + 4 + 10 = 95: the strip begins behind the bitmap's fields, not at its record.
    EXPECT_EQ(h->stripOffsets[0], 16u + 8 + 42 + 15 + 4 + 10);
    EXPECT_EQ(h->stripByteCounts[0], 500u);
    // The depth of 4 sets the 16 colours; the map supplied only three of them.
    EXPECT_EQ(h->colours->coloursUsed, 16);
    EXPECT_EQ(h->colours->allocBits, 4);
    EXPECT_EQ(h->colours->entries[5].red, 10);
    EXPECT_EQ(h->colours->entries[5].green, 20);
    EXPECT_EQ(h->colours->entries[5].blue, 30);
    EXPECT_EQ(eleven.size, 18);

    // The second bitmap form behind ten bytes of its own, in a long record.
    const Bytes big(40000, 'e');
    Direct twenty(helwpg_ReadHeader, Wpg(Record(20, Bytes(10, 0) + Bitmap(64, 40, 1, 0, big))), 18);
    ASSERT_EQ(twenty.result, 0);
    EXPECT_EQ(twenty.h()->width, 64);
    EXPECT_EQ(twenty.h()->xres, 200);   // no resolution given
    EXPECT_EQ(twenty.h()->colours->coloursUsed, 2);
    EXPECT_EQ(twenty.h()->stripByteCounts[0], 40000u);
    EXPECT_EQ(twenty.h()->stripOffsets[0], 16u + 8 + 6 + 20);   // the long length form
    // Here the length's upper word is not zero. A reader that dropped it would see a 4484-byte
    // body instead of 70020.
    Direct longForm(helwpg_ReadHeader, Wpg(Record(20, Bytes(10, 0) + Bitmap(64, 40, 1, 0, Bytes(70000, 'f')))), 18);
    ASSERT_EQ(longForm.result, 0);
    EXPECT_EQ(longForm.h()->stripByteCounts[0], 70000u);

    // In this list -2413 goes with a file whose records are missing, cut or out of place, and
    // -2406 with a field value that does not fit. Map(250, 10) would need indexes up to 259, and
    // the shortened map promises 34 bytes but holds 20. The replace at 16 overwrites the type byte
    // of the start record.
    struct Bad {
        const char* what;
        Bytes file;
        int32_t result;
    } bad[] = {
        {"no bitmap record", Wpg(skip + Record(16, "")), -2413},
        {"map past 256 entries", Wpg(Record(14, Map(250, 10)) + Record(11, Bitmap(8, 8, 8, 0, data))), -2406},
        {"map longer than its record", Wpg(Record(14, Map(0, 10).substr(0, 20)) + Record(11, Bitmap(8, 8, 8, 0, data))), -2406},
        {"record past the end", Wpg(Record(11, Bitmap(8, 8, 1, 0, data))).substr(0, 60), -2413},
        {"first record not the start", Wpg("").replace(16, 1, 1, char(11)), -2413},
        {"depth 3", Wpg(Record(11, Bitmap(8, 8, 3, 0, data))), -2406},
    };
    for (const Bad& b : bad) EXPECT_EQ(Direct(helwpg_ReadHeader, b.file, 18).result, b.result) << b.what;
}

TEST(BitmapLayouts, ReaderBoxesShowOnceAndLeaveTheModeAlone) {
    OpenLib();
    Mode mode(MSG_MODE_SHOW | MSG_MODE_LOG);
    // Boxes from earlier tests would otherwise be counted below.
    os::journal::Clear();
    EXPECT_EQ(Direct(helwpg_ReadHeader, Wpg(Record(16, "")), 18).result, -2413);
    EXPECT_EQ(os::journal::Of("messagebox").size(), 1u);
    // The next reader still shows its box: the show bit came back.
    EXPECT_NE(MSG_GetCurMode() & MSG_MODE_SHOW, 0);
    Bytes tga(18, '\0');
    // An uncompressed true-colour image of 4 x 4 at 32 bits a pixel, which the reader refuses.
    tga[2] = 2, tga[12] = 4, tga[14] = 4, tga[16] = 32;
    EXPECT_EQ(Direct(heltarga_ReadHeader, tga, 18).result, -2413);
    // The journal was not cleared in between, so 2 means that each refusal showed one box.
    EXPECT_EQ(os::journal::Of("messagebox").size(), 2u);
    EXPECT_NE(MSG_GetCurMode() & MSG_MODE_SHOW, 0);
}

// ZGF: the file header and page records of 80 bytes.
struct ZgfPage {
    // The defaults describe a page the reader keeps; each test changes just the field it is about.
    // 11811 pixels a metre is 300 dpi, as 11811 * 0.0254 = 299.9994.
    uint32_t skip = 0, type = 1, word30 = 1, word44 = 0, width = 100, length = 50, xres = 11811, yres = 11811, palette = 0;
};
// Record size and first record's offset are parameters so that a test can declare sizes the reader
// must refuse. The fields written take 30 bytes, with the page count at 10, the record size at 22
// and the first offset at 26; the resize fills up to `first`.
Bytes Zgf(const std::vector<ZgfPage>& pages, uint32_t recordSize = 80, uint32_t first = 40) {
    Bytes b = B({0xDE, 0xBC, 0x9A, 0x78}) + Bytes(6, '\0') + Le32(uint32_t(pages.size())) + Le32(uint32_t(pages.size())) +
              Le32(0) + Le32(recordSize) + Le32(first);
    b.resize(first, '\0');
    for (size_t i = 0; i < pages.size(); ++i) {
        const ZgfPage& p = pages[i];
        // The fields sit at fixed offsets: skip at 4, width at 20, word30 at 30, type at 32,
        // word44 at 44 and the image offset at 64. Page i claims its data at 4000 + 1000 * i, so a
        // strip offset tells which page a header came from.
        Bytes r = Le32(0) + Le32(p.skip) + Le32(7) + Le32(9) + Le32(123) + Le32(p.width) + Le32(p.length) + Bytes(2, '\0') +
                  Le16(p.word30) + Le32(p.type) + Le32(p.xres) + Le32(p.yres) + Le32(p.word44) + Le32(0) + Le32(0) + Le32(p.palette) +
                  Le32(0) + Le32(uint32_t(4000 + 1000 * i));
        // Pads the 68 bytes of fields to the record size, or cuts them when a smaller size is
        // asked for.
        r.resize(recordSize, '\0');
        b += r;
    }
    return b + B({0, 0, 0, 255, 255, 255}) + Bytes(10000, 'z');
}

// Counts the pages of a file held in memory. The write handle is closed before the storage is
// opened again for reading.
int32_t Query(const Bytes& file) {
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    FLR_Open(storage, FLR_WRITE, &h);
    FLR_Write(h, file.data(), int32_t(file.size()));
    FLR_Close(h);
    FLR_Open(storage, FLR_READ | FLR_RANDOM, &h);
    // Index -1 with no kind pointer asks for the page count.
    const int32_t n = helzgf_QueryPages(h, nullptr, -1);
    FLR_Close(h);
    FLR_Close(storage);
    return n;
}

TEST(BitmapLayouts, ZgfPagesChainAndTheQueryCountsThem) {
    OpenLib();
    ZgfPage skipped, kind3, zeroDpi, odd;
    skipped.skip = 1;
    kind3.type = 3;
    zeroDpi.xres = zeroDpi.yres = 0;
    zeroDpi.width = 33;
    odd.word30 = 2;
    // The reader keeps pages 0, 3 and 5. Those with skip set, type 3 or word30 at 2 are passed
    // over without failing the file.
    std::vector<ZgfPage> pages = {ZgfPage{}, skipped, kind3, zeroDpi, odd, ZgfPage{}};
    pages.back().palette = 0;
    const Bytes file = Zgf(pages);
    Direct r(helzgf_ReadHeader, file, 40);
    ASSERT_EQ(r.result, 0);
    int n = 0;
    std::vector<OBJ_Object*> chain;
    for (OBJ_Object* o = r.obj; o; o = HEL_QueryNext(o)) chain.push_back(o), ++n;
    EXPECT_EQ(n, 3);
    // The query has to leave out the same pages as the reader, or the two would disagree on the
    // count.
    EXPECT_EQ(Query(file), n);
    const Header* first = HEL_Data(chain[0]);
    EXPECT_EQ(first->format, 13824 | 20);
    EXPECT_EQ(first->xres, 300);   // 11811 a metre
    // The width is rounded up, 100 to 128 here and 33 to 64 below, while imageWidth keeps the
    // page's own figure.
    EXPECT_EQ(first->width, 128);
    EXPECT_EQ(first->imageWidth, 100u);
    EXPECT_EQ(first->stripOffsets[0], 4000u);
    const Header* second = HEL_Data(chain[1]);
    EXPECT_EQ(second->xres, 200);
    EXPECT_EQ(second->yres, 200);
    EXPECT_EQ(second->width, 64);
    // 4000 + 1000 * 3: the second header in the chain is the page at index 3.
    EXPECT_EQ(second->stripOffsets[0], 7000u);
    int32_t kind = 0;
    // The kind of a page is answered without touching the file, so none is given.
    EXPECT_EQ(helzgf_QueryPages(nullptr, &kind, 0), 1);
    EXPECT_EQ(kind, 'R');
    // The format registers a writer, but calling it just returns -1.
    EXPECT_EQ(helzgf_WriteHeader(HEL_Data(r.obj), nullptr), -1);

    ZgfPage bad;
    // Unlike type 3, type 9 fails the whole read, even behind a good page.
    bad.type = 9;
    EXPECT_EQ(Direct(helzgf_ReadHeader, Zgf({ZgfPage{}, bad}), 40).result, -1);
    // A file with no page left to keep is an error, not an empty chain.
    EXPECT_EQ(Direct(helzgf_ReadHeader, Zgf({skipped}), 40).result, -1);
    // Records larger than the reader's room, or too small for their fields.
    EXPECT_EQ(Direct(helzgf_ReadHeader, Zgf({ZgfPage{}}, 4096), 40).result, -2413);
    // A 20-byte record ends exactly where the width field would begin.
    EXPECT_EQ(Direct(helzgf_ReadHeader, Zgf({ZgfPage{}}, 20), 40).result, -2413);
    // The second record spans bytes 120 to 200, so the cut at 150 falls inside it.
    EXPECT_EQ(Direct(helzgf_ReadHeader, Zgf({ZgfPage{}, ZgfPage{}}).substr(0, 150), 40).result, -1);
}

// IOCA: a begin-segment field, the fields given, then image data.
Bytes Field(uint8_t id, const Bytes& body) { return B({id, int(body.size())}) + body; }

TEST(BitmapLayouts, IocaFieldsWalkedByTheirLengths) {
    OpenLib();
    // The resolution is given per ten inches: 3000 comes back as 300.
    const Bytes size = Field(0x94, B({0}) + Be16(3000) + Be16(3000) + Be16(1728) + Be16(2200));
    // Ids after 0xFE carry a two-byte length, high byte first; the plain ones have a single length
    // byte.
    const Bytes data = B({0xFE, 0x92}) + Be16(6) + "abcdef" + B({0x93, 0x00});
    // The fields before the size field take 4 + 3 + 7 = 14 bytes, so the 20-byte cut at the end of
    // the test lands inside the size field. The 0x9A field is only there to be stepped over by its
    // length.
    const Bytes file = Field(0x70, B({0, 0})) + Field(0x91, B({0xFF})) + B({0xFE, 0x9A}) + Be16(3) + "xyz" + size +
                       Field(0x95, B({0x82, 0x01})) + data;
    Direct r(helioca_ReadHeader, file, 128);
    ASSERT_EQ(r.result, 0);
    const Header* h = r.h();
    EXPECT_EQ(h->format, 15616 | 56);
    EXPECT_EQ(h->width, 1728);
    EXPECT_EQ(h->length, 2200);
    EXPECT_EQ(h->xres, 300);
    int32_t word = 0;
    // The first word of the format area holds the first byte of the 0x95 field.
    memcpy(&word, h->formatArea, 4);
    EXPECT_EQ(word, 0x82);
    // The strip starts at the image data field's own FE 92, not at the bytes behind its length.
    EXPECT_EQ(file.compare(h->stripOffsets[0], 2, "\xFE\x92"), 0);
    // Without the size field: width 0.
    Direct none(helioca_ReadHeader, Field(0x70, B({0, 0})) + Field(0x95, B({0x80})) + data, 128);
    ASSERT_EQ(none.result, 0);
    // A missing size field is accepted; the width is left at 0 for the caller to notice.
    EXPECT_EQ(none.h()->width, 0);
    EXPECT_EQ(none.h()->xres, 200);
    // A field cut by the end of the file.
    EXPECT_EQ(Direct(helioca_ReadHeader, file.substr(0, 20), 128).result, -2413);
}

// The two bytes after 18 02 are zero in a line record, and the data length follows them.
Bytes VdsLine(const Bytes& data) { return B({0x18, 0x02, 0, 0}) + Be16(uint32_t(data.size())) + data; }

TEST(BitmapLayouts, VdsLinesCountedFromTheirRecords) {
    OpenLib();
    // Eight leading bytes, a 4-byte record head and a 12-byte body put the first line at 24.
    // Behind 82 00 come the resolution, 300, and the bytes per line: 216 * 8 = 1728 pixels.
    const Bytes head = Bytes(8, 'v') + B({0x18, 0x02}) + Be16(12) + B({1, 2, 0x82, 0x00}) + Be16(300) + Be16(216) + B({9, 9, 9, 9});
    Bytes lines;
    for (int i = 0; i < 37; ++i) lines += VdsLine(Bytes(216, char(i)));
    Direct r(helvds_ReadHeader, head + lines + B({0x18, 0x03}), 1024);
    ASSERT_EQ(r.result, 0);
    const Header* h = r.h();
    EXPECT_EQ(h->format, 16384 | 64);
    EXPECT_EQ(h->width, 1728);
    // No field states the height; it is the number of line records walked.
    EXPECT_EQ(h->length, 37);
    EXPECT_EQ(h->xres, 300);
    EXPECT_EQ(h->stripOffsets[0], 24u);
    // No 0x82 0x00 sub-field: width and length 0.
    const Bytes bare = Bytes(8, 'v') + B({0x18, 0x02}) + Be16(4) + B({1, 2, 3, 4});
    Direct none(helvds_ReadHeader, bare + lines, 1024);
    ASSERT_EQ(none.result, 0);
    // Without the sub-field the read still succeeds, and the length stays 0 although 37 lines
    // follow.
    EXPECT_EQ(none.h()->width, 0);
    EXPECT_EQ(none.h()->length, 0);
    // A record above the buffer, another class, a short record.
    EXPECT_EQ(Direct(helvds_ReadHeader, Bytes(8, 'v') + B({0x18, 0x02}) + Be16(1025) + Bytes(1025, 'x'), 1024).result, -2413);
    EXPECT_EQ(Direct(helvds_ReadHeader, Bytes(8, 'v') + B({0x19, 0x02, 0, 0}), 1024).result, -1);
    // Fifteen bytes end inside the 12-byte body, which begins at byte 12.
    EXPECT_EQ(Direct(helvds_ReadHeader, head.substr(0, 15), 1024).result, -2413);
}

// An XWD header of `size` bytes: format, depth, 101 x 43, pad, entries; colour entries follow.
Bytes Xwd(uint32_t format, uint32_t depth, uint32_t pad, uint32_t entries, uint32_t size = 100) {
    // Big-endian words: header size, version 7, format, depth, width and height first, with the
    // line pad at byte 40.
    Bytes b = Be32(size) + Be32(7) + Be32(format) + Be32(depth) + Be32(101) + Be32(43) + Be32(0) + Be32(1) + Be32(8) + Be32(1) +
              Be32(pad) + Be32(depth) + Be32(101) + Be32(3);
    // Leaves the fields between as zeros so that the colour map size lands at byte 72 and the
    // entry count at 76.
    b.resize(72, '\0');
    b += Be32(1u << depth) + Be32(entries);
    b.resize(size, '\0');
    // An entry is 12 bytes with 16-bit colours. The shifts put i, 2i and 4i in the high bytes, so
    // entry 3 reads back as 3, 6 and 12.
    for (uint32_t i = 0; i < entries; ++i) b += Be32(i) + Be16(i << 8) + Be16(i << 9) + Be16(i << 10) + B({7, 0});
    return b + Bytes(104 * 43, 'p');
}

TEST(BitmapLayouts, XwdGreyRampFormatAndSizesRefused) {
    OpenLib();
    Direct grey(helxwd_ReadHeader, Xwd(2, 8, 32, 0), 300);
    ASSERT_EQ(grey.result, 0);
    // A line of 101 pixels at 8 bits is 808 bits, padded to a multiple of 32: 832 bits, or 104
    // pixels.
    EXPECT_EQ(grey.h()->width, 104);
    EXPECT_EQ(grey.h()->colours->greyKind, 1);
    // With no entries in the file the reader fills in a grey ramp where the colour equals the
    // index.
    EXPECT_EQ(grey.h()->colours->entries[200].green, 200);
    EXPECT_EQ(grey.h()->stripOffsets[0], 100u);
    EXPECT_EQ(grey.size, 100);
    Direct mapped(helxwd_ReadHeader, Xwd(2, 8, 8, 20), 300);
    ASSERT_EQ(mapped.result, 0);
    EXPECT_EQ(mapped.h()->colours->entries[3].red, 3);
    EXPECT_EQ(mapped.h()->colours->entries[3].green, 6);
    EXPECT_EQ(mapped.h()->colours->entries[3].blue, 12);
    EXPECT_EQ(mapped.h()->colours->greyKind, 0);
    // The image begins behind the 20 entries of 12 bytes each.
    EXPECT_EQ(mapped.h()->stripOffsets[0], 100u + 240);
    // Depth 4 has room for 16 colours, so 17 are refused. The cut at 150 falls among the entries,
    // which run from byte 100 to 340.
    struct Bad {
        const char* what;
        Bytes file;
        int32_t result;
    } bad[] = {
        {"format 1", Xwd(1, 8, 8, 0), -2413},
        {"depth 24", Xwd(2, 24, 32, 0), -2413},
        {"header of 301 bytes", Xwd(2, 8, 8, 0, 301), -2413},
        {"pad 0", Xwd(2, 8, 0, 0), -2406},
        {"pad 12", Xwd(2, 1, 12, 0), -2406},
        {"17 entries at depth 4", Xwd(2, 4, 8, 17), -2406},
        {"entries cut", Xwd(2, 8, 8, 20).substr(0, 150), -2413},
    };
    for (const Bad& b : bad) EXPECT_EQ(Direct(helxwd_ReadHeader, b.file, 300).result, b.result) << b.what;
}

TEST(BitmapLayouts, GemAndSunRefusals) {
    OpenLib();
    // Big-endian words: version 1, a header of 8 words, 1 plane, pattern length 2, a pixel size of
    // 0 x 0, then 64 x 10 pixels.
    const Bytes gem = B({0, 1, 0, 8, 0, 1, 0, 2, 0, 0, 0, 0, 0, 64, 0, 10}) + Bytes(100, 'g');
    Direct zero(helgem_ReadHeader, gem, 16);
    ASSERT_EQ(zero.result, 0);
    EXPECT_EQ(zero.h()->xres, 200);   // no pixel size
    int32_t pattern = 0;
    memcpy(&pattern, zero.h()->formatArea, 4);
    EXPECT_EQ(pattern, 2);
    Bytes planes = gem;
    // Byte 5 is the low byte of the plane count.
    planes[5] = 4;
    EXPECT_EQ(Direct(helgem_ReadHeader, planes, 16).result, -2404);
    // A page written at 0 dpi keeps a pixel size the reader divides by.
    Page page(64, 10, 1, 0);
    Header* h = page.h();
    // Room for the 16-byte header is made in the raw buffer before the writer runs.
    ASSERT_TRUE(vx::mark::hdr::GrowRaw(h, 16));
    // ASSERT_EQ inside the lambda leaves only the lambda; the test itself goes on.
    const Bytes out = WriteFileWith(TempDir("gem0") + "/z.img", [&](OBJ_Object* f) { ASSERT_EQ(helgem_WriteHeader(h, f), 0); });
    Direct back(helgem_ReadHeader, out + Bytes(10, 0), 16);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(back.h()->xres, 200);

    // Eight big-endian words, the last being the map length in bytes: 3 * 257 is one colour more
    // than 8 bits can index.
    Bytes sun = Be32(0x59A66A95) + Be32(16) + Be32(4) + Be32(8) + Be32(32) + Be32(1) + Be32(1) + Be32(3 * 257) + Bytes(3 * 257 + 32, 's');
    EXPECT_EQ(Direct(helsun_ReadHeader, sun, 32).result, -2406);   // more colours than 8 bits hold
    // Byte 28 is the map length, now far beyond the bytes that follow the header.
    sun.replace(28, 4, Be32(100000));
    EXPECT_EQ(Direct(helsun_ReadHeader, sun, 32).result, -2413);   // a map past the end
    sun.replace(12, 4, Be32(4));
    EXPECT_EQ(Direct(helsun_ReadHeader, sun, 32).result, -2413);   // depth 4
}

} // namespace
