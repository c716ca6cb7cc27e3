// The registry, the per-family layout rules, copies and new headers, recognition of a
// metafile in front of an image, strings and the format queries.
#include "hel_testutil.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/els.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/rmm.h"

using namespace heltest;

namespace {

// Exercises the format registry and the calls that lay out, copy, convert, write and recognise
// headers, mostly on headers built in memory. Hdr owns one new header object and destroys it at
// the end of its scope, so tests can leave early without cleaning up. Several tests share state
// that outlives them: the registered families, the strip setting in the file defaults and the
// message mode. Those that change the setting or the mode put back what the next test relies on,
// and those that add a family first check that it is missing.
struct Hdr {
    OBJ_Object* obj;
    Header* h;
    Hdr() : obj(HEL_AllocateHeader()), h(HEL_Data(obj)) {}
    ~Hdr() { OBJ_DestroyObjectTrace(obj, VX_HERE); }
};

TEST(HeaderRegistry, OpeningTwiceLogsAndKeepsTheList) {
    OpenLib();
    const HEL_FORMAT* lsb = hel_FindFormat(768);
    ASSERT_TRUE(lsb);
    EXPECT_EQ(lsb->name, 34561);
    EXPECT_EQ(hel_FindFormat(14336)->headerSize, 512);
    // The capture starts after the first opening, so the message can only come from the second.
    rastertest::LogCapture log;
    EXPECT_EQ(HEL_OpenHeaderLib(), 0);
    EXPECT_TRUE(log.Has("Initialization error.")) << log.Text();
    // The same pointer must come back: entries found before the second call have to stay valid.
    EXPECT_EQ(hel_FindFormat(768), lsb);
}

TEST(HeaderRegistry, LayoutTable) {
    OpenLib();
    auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_TRUE(f);
    // With 0 here the library chooses the strip height itself, which the expected rows depend on.
    f->tiffRowsPerStrip = 0;
    struct C { int32_t family, from, to, width, length, tw, tl, bits; int32_t result; uint32_t rows, strips, etw, etl; };
    // Strips are rounded up: 1000 lines in strips of 16 make 63. Tiles count in both directions:
    // 600 by 600 in tiles of 256 makes 3 times 3, so 9. Tiles of 300 by 300 are kept, while 301 by
    // 300 and 4096 by 4096 are replaced by 512 by 512. The last two rows are conversions that must
    // be refused.
    const C cases[] = {
        {768, 11, 28, 100, 1000, 0, 0, 1, 0, 8, 125, 100, 8},
        {768, 28, 26, 100, 1000, 100, 8, 1, 0, 16, 63, 100, 16},
        {768, 24, 24, 600, 600, 300, 300, 1, 0, 300, 4, 300, 300},
        {768, 24, 24, 600, 600, 256, 256, 1, 0, 256, 9, 256, 256},
        {768, 24, 24, 600, 600, 301, 300, 1, 0, 512, 4, 512, 512},
        {768, 24, 24, 600, 600, 4096, 4096, 1, 0, 512, 4, 512, 512},
        {768, 22, 24, 600, 600, 300, 300, 1, 0, 512, 4, 512, 512},
        {5120, 11, 27, 600, 600, 0, 0, 8, 0, 128, 25, 128, 128},
        {768, 11, 4, 100, 50, 0, 0, 1, 0, 50, 1, 100, 50},
        {768, 11, 46, 100, 50, 0, 0, 1, -1, 0, 0, 0, 0},
        {9216, 35, 5, 100, 50, 0, 0, 1, -1, 0, 0, 0, 0},
    };
    for (const C& c : cases) {
        Hdr x;
        Header* h = x.h;
        h->format = c.family | c.from;
        h->width = h->imageWidth = c.width;
        h->length = h->imageLength = c.length;
        h->tileWidth = c.tw;
        h->tileLength = c.tl;
        if (c.bits == 8) { SEL_CLOR_Free(h->colours); h->colours = SEL_CLOR_Alloc(256); }
        EXPECT_EQ(HEL_SetHeaderData(h, c.to), c.result) << c.family << " " << c.to;
        // Checked before refused cases are skipped, because the new format is stored even when the
        // call returns -1.
        EXPECT_EQ(h->format, c.family | c.to);
        if (c.result != 0) continue;
        // tileLength holds the rows of a strip as well as those of a tile.
        EXPECT_EQ(h->tileLength, c.rows) << c.from << "->" << c.to << " " << c.tw;
        EXPECT_EQ(h->stripCount, c.strips) << c.from << "->" << c.to << " " << c.tw;
        EXPECT_EQ(h->tileWidth, c.etw) << c.from << "->" << c.to;
    }
}

TEST(HeaderRegistry, TooManyStripsAreRefusedAndTheModeComesBack) {
    OpenLib();
    auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // One row per strip makes 20000 lines into 20000 strips, more than the call accepts.
    f->tiffRowsPerStrip = 1;
    Hdr x;
    x.h->format = 768 | 11;
    x.h->width = x.h->imageWidth = 100;
    x.h->length = x.h->imageLength = 20000;
    // Cleared so that 1495 below must come from this call.
    MSG_SetLastError(0);
    // The show bit is forced on; if it were off already, losing it would go unnoticed.
    int32_t mode = MSG_GetCurMode() | MSG_MODE_SHOW;
    MSG_ChangeMode(mode);
    EXPECT_EQ(HEL_SetHeaderData(x.h, 28), -1);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1495);
    // The count is filled in although the layout is refused.
    EXPECT_EQ(x.h->stripCount, 20000u);
    EXPECT_EQ(MSG_GetCurMode(), mode);   // the show bit is back for the caller
    f->tiffRowsPerStrip = 0;
    // A refusal inside a read keeps the caller's mode after the read.
    MSG_ChangeMode(mode | MSG_MODE_SHOW);
    std::string p = Path("bad.tif");
    // A little TIFF directory with width 0, length 8 and a strip offset; the zero width makes the
    // read fail.
    rastertest::WriteBytes(p, BuildTiff({{{256, 4, 1, L({0})}, {257, 4, 1, L({8})}, {273, 4, 1, L({8})}}}));
    {
        Read r(p);
        EXPECT_EQ(r.result, -2404);
    }
    EXPECT_EQ(MSG_GetCurMode(), mode | MSG_MODE_SHOW);
    MSG_ChangeMode(mode);
}

TEST(HeaderRegistry, PcxBytesPerLine) {
    // Lines are padded to an even number of bytes: 17 pixels need 3 bytes at 1 bit, so 4, and 17
    // bytes at 8 bits, so 18.
    for (auto [bits, expect] : std::vector<std::pair<int, uint32_t>>{{1, 4}, {8, 18}}) {
        Hdr x;
        x.h->format = 3072 | 8;
        x.h->width = x.h->imageWidth = 17;
        x.h->length = x.h->imageLength = 5;
        if (bits == 8) { SEL_CLOR_Free(x.h->colours); x.h->colours = SEL_CLOR_Alloc(256); }
        EXPECT_EQ(HEL_SetHeaderData(x.h, 8), 0);
        EXPECT_EQ(x.h->bytesPerLine, expect) << bits;
    }
}

TEST(HeaderRegistry, NewHeaderKeepsTheDirectoryOnlyBetweenTiffOrders) {
    OpenLib();
    // Static, because the registration is given pointers to these and may be used after this test
    // has ended.
    static const uint8_t pcx[128] = {10, 5, 1, 1};
    static const HEL_DefaultHeader pcxDefault = {128, pcx};
    if (!hel_FindFormat(3072)) ASSERT_EQ(hel_AddFormat(3072, 34550, 70, 128, nullptr, nullptr, nullptr, &pcxDefault), 0);
    std::string src = Path("nh.tif");
    ASSERT_EQ(heltest::Run({"tiffcp", "-c", "g4", Base("bw"), src}), 0);
    for (int32_t family : {5120, 3072}) {
        Read r(src);
        ASSERT_EQ(r.result, 0);
        Header* h = r.h();
        ASSERT_TRUE(h->secondRaw);
        EXPECT_EQ(HEL_NewHeader(h, family), 0);
        // Only the family changes; the low byte, 4 for this file, is carried over.
        EXPECT_EQ(h->format, family | 4);
        if (family == 5120) {
            EXPECT_TRUE(h->secondRaw);
            EXPECT_EQ(h->rawSize, 8u);
            // Compared with memcmp because the mark contains a NUL. It is the big-endian one, with
            // 42 written as an asterisk.
            EXPECT_EQ(memcmp(h->rawHeader, "MM\0*", 4), 0);
        } else {
            EXPECT_FALSE(h->secondRaw);
            EXPECT_EQ(h->rawSize, 128u);
            EXPECT_EQ(h->rawHeader[0], 10);
        }
        EXPECT_EQ(h->imageWidth, 300u);
    }
    // Copies to an unregistered family are refused with the positive code.
    Hdr a, b;
    a.h->format = 768 | 4;
    EXPECT_EQ(HEL_CopyHeader(a.h, b.h, 0x7E00), 2402);
    // A copy within the family owns its tables.
    a.h->text = static_cast<char*>(RMM_CallocName(1, 4, VX_HERE));
    strcpy(a.h->text, "abc");
    EXPECT_EQ(HEL_CopyHeader(a.h, b.h, 768), 0);
    // Each header must have its own block, since a and b are destroyed separately at the end of
    // the test.
    EXPECT_NE(a.h->text, b.h->text);
    EXPECT_STREQ(b.h->text, "abc");
    EXPECT_NE(a.h->stripOffsets, b.h->stripOffsets);
}

TEST(HeaderRegistry, WriteThroughReadOnlyFamilyWritesNothing) {
    OpenLib();
    // Registered without reader, writer or counter. Writing through it succeeds with nothing
    // written, while a family that is not registered at all gives -2407.
    if (!hel_FindFormat(0x7D00)) ASSERT_EQ(hel_AddFormat(0x7D00, 1, 0, 8, nullptr, nullptr, nullptr, nullptr), 0);
    Hdr x;
    x.h->format = 0x7D00;
    std::string p = Path("ro.bin");
    {
        rastertest::File f(p, FLR_CREATE);
        EXPECT_EQ(HEL_WriteHeader(x.h, f.h), 0);
        x.h->format = 0x7C00;
        EXPECT_EQ(HEL_WriteHeader(x.h, f.h), -2407);
    }
    EXPECT_EQ(rastertest::ReadBytes(p).size(), 0u);
}

// The fill of 300 lifts the metafile over the 256 bytes below which none is looked for. With that
// fill the text is 17 + 300 + 8 = 325 bytes, and the image starts right there because the closing
// line end is skipped.
std::string Metafile(size_t fill, bool complete) {
    std::string m = "BEGMF 'drawing';\n";
    m += std::string(fill, ' ');
    m += "ENDMF;\r\n";
    if (complete) m = "  " + m;
    return m;
}

TEST(HeaderRecognition, MetafileInFrontOfAnImage) {
    OpenLib();
    std::string tif = rastertest::ReadBytes(Base("bw"));
    std::string pre = Metafile(300, false);
    struct C { const char* name; std::string file; uint32_t offset; int32_t result; } cases[] = {
        {"metafile then TIFF", pre + tif, uint32_t(pre.size()), 0},
        {"complete metafile", Metafile(300, true), 0, -2404},
        {"end beyond 5000 bytes", "BEGMF 'x';" + std::string(6000, ' ') + "ENDMF;" + tif, 0, -2404},
    };
    for (auto& c : cases) {
        std::string p = Path("cgm.bin");
        rastertest::WriteBytes(p, c.file);
        Hdr x;
        rastertest::File f(p, FLR_READ);
        // The family is named, so recognition is left out and only the search for the offset
        // decides. A complete metafile ends in ENDMF; and gets offset 0, so the TIFF reader meets
        // the metafile text and fails. The third file closes its metafile behind the 5000 bytes
        // searched, with the same result.
        EXPECT_EQ(HEL_ReadSpecialFormatHeader(x.obj, 768, f.h), c.result) << c.name;
        EXPECT_EQ(x.h->dataOffset, c.offset) << c.name;
        if (c.result == 0) EXPECT_EQ(x.h->imageWidth, 300u);
    }
    EXPECT_EQ(hel_FindDataOffset(reinterpret_cast<const uint8_t*>("BEGMF a; ENDMF;\n\nX"), 18), 17);
    // The second metafile never closes, so the complete first one does not count either.
    EXPECT_EQ(hel_FindDataOffset(reinterpret_cast<const uint8_t*>("BEGMF a; ENDMF; BEGMF"), 21), 0);
    Hdr x;
    rastertest::File f(Path("cgm.bin"), FLR_READ);
    // 256 stands for no known family and is refused before a reader is chosen.
    EXPECT_EQ(HEL_ReadSpecialFormatHeader(x.obj, 256, f.h), 2402);
}

TEST(HeaderRecognition, CimSizeScan) {
    // Widths are groups times six: AAA is 3 groups, so 18; ".." is 110, so 660; "!A" is 1 + 1, so
    // 12. An empty line still gives the minimum of 1, and text between question marks is skipped.
    struct C { const char* data; int32_t lines, width; } cases[] = {
        {",,>", 2, 1}, {"AAA,AA,>", 2, 18}, {"!!,>", 1, 72}, {"..,>", 1, 660}, {"@#,>", 1, 108},
        {"?AAAA?A,>", 1, 6}, {"!A,>", 1, 12},
    };
    for (auto& c : cases) {
        std::string p = Path("cim.bin");
        rastertest::WriteBytes(p, c.data);
        rastertest::File f(p, FLR_READ);
        // Started at -1 so that a result left unwritten would show.
        int32_t lines = -1, width = -1;
        EXPECT_EQ(hel_GetSize(f.h, &lines, &width, 1), 0);
        EXPECT_EQ(lines, c.lines) << c.data;
        EXPECT_EQ(width, c.width) << c.data;
    }
    // The state carries across blocks: a pair split by the 2048-byte boundary.
    std::string big = std::string(2047, 'A') + "!!,>";
    std::string p = Path("cim2.bin");
    rastertest::WriteBytes(p, big);
    rastertest::File f(p, FLR_READ);
    int32_t lines = 0, width = 0;
    EXPECT_EQ(hel_GetSize(f.h, &lines, &width, 1), 0);
    // The first exclamation mark is the last byte of block one, its partner the first of block
    // two. Together they make 12 groups; if the held one were lost at the boundary, the total
    // would be 2048 groups instead of 2059.
    EXPECT_EQ(width, (2047 + 12) * 6);
}

TEST(HeaderQueries, AttributesStringsAndPages) {
    OpenLib();
    // Attributes 0 and 9 lie outside the known range and give 0. 5632 | 3 has attribute 7 through
    // its family alone, 768 | 28 through its low byte.
    struct C { int32_t format, attribute, result; } cases[] = {
        {9216 | 35, 4, 0}, {13312 | 47, 4, 0}, {13312 | 46, 4, 1}, {768 | 4, 9, 0}, {768 | 4, 0, 0},
        {768 | 11, 1, 1}, {768 | 4, 1, 0}, {768 | 28, 7, 1}, {768 | 24, 7, 0}, {768 | 24, 8, 1},
        {5632 | 3, 7, 1}, {4608 | 15, 5, 1}, {3072 | 8, 6, 1}, {14336 | 4, 3, 1},
    };
    for (auto& c : cases) EXPECT_EQ(HEL_TestAttrib(c.format, c.attribute), c.result) << c.format << " " << c.attribute;
    char buf[8];
    // Filled with a visible character, so that a terminator found later must have been written by
    // the call.
    memset(buf, 'x', sizeof buf);
    HEL_GetDataString(buf, 4, 768 | 4);
    EXPECT_LT(strnlen(buf, sizeof buf), 4u);   // terminated even when the label is longer
    char name[81];
    HEL_GetHdrString(name, 81, 768);
    EXPECT_STREQ(name, "TIFF - LSB");
    std::string p = Path("notraster.bin");
    rastertest::WriteBytes(p, std::string(300, 'q'));
    rastertest::File f(p, FLR_READ);
    // 256 makes the query look into the file, and 300 letters q are no raster format.
    EXPECT_EQ(HEL_QueryPages(f.h, 256), 0);
    // The answer is 1 whether or not the earlier test has registered this family, so the order of
    // the tests does not matter.
    EXPECT_EQ(HEL_QueryPages(f.h, 0x7D00), 1);
}

} // namespace

namespace {

// The document model asks the header library itself: the exact format of a header-only
// answer, the layers of a raster file, a layer copy's header.
TEST(HeaderRegistry, TheDocumentModelReadsThroughTheLibrary) {
    OpenLib();
    std::string g4 = Path("docmodel-g4.tif");
    rastertest::Run({"tiffcp", "-c", "g4", Base("bw"), g4});
    rastertest::File f(g4, FLR_READ);
    ASSERT_TRUE(f.h);
    // 0x0304 is family 768 with low byte 4: the answer must carry the exact data format, not the
    // family alone.
    EXPECT_EQ(FMT_DetermineFormatFromFileHandle(f.h, 3), FMT_FormatId(0x0304));

    int32_t high = 0;
    // Rewound before each query, because the calls before it have been using the same handle.
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    char letters[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ELS_Func(f.h, ELS_QUERY_LAYERS, sizeof letters, VXLPARAM(letters)), 1);
    EXPECT_STREQ(letters, "R");
    char one = 'x';  // a one-byte buffer gets the letter and nothing past it
    FLR_Seek(f.h, 0, &high, FLR_SEEK_SET);
    EXPECT_EQ(ELS_Func(f.h, ELS_QUERY_LAYERS, 1, VXLPARAM(&one)), 1);
    EXPECT_EQ(one, 'R');

    Read r(g4);
    ASSERT_EQ(r.result, 0);
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 1, 0);
    ASSERT_TRUE(layer);
    ASSERT_EQ(ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(r.obj)), 0);
    ASSERT_EQ(ISL_SetProperty(layer, DOC_PROP_FORMAT, 0x0304), 0);
    r.obj = nullptr;  // the layer owns it now
    OBJ_Object* copy = DOC_CopySubtree(layer);
    ASSERT_TRUE(copy);
    auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(copy, DOC_PROP_RASTER_HEADER));
    ASSERT_TRUE(header);
    // The copy needs a header of its own: both layers are destroyed below, and a shared one would
    // be destroyed twice.
    EXPECT_NE(header, reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
    EXPECT_EQ(HEL_Data(header)->format, 0x0304);
    EXPECT_EQ(HEL_Data(header)->width, 300);
    OBJ_DestroyObjectTrace(copy, VX_HERE);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
}

} // namespace
