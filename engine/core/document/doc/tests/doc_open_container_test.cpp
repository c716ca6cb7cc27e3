// Container files open one page per image: a DCX made by ImageMagick gives pages on the
// ranges of its offset table (read back with python's struct) and layers of the sizes
// identify reports; damaged tables and header chains end where the data stops making sense.
#include "doc_open_fixture.h"
#include "document/doc/doc_open_internal.h"

#include <sstream>

namespace {

using namespace docopen;

constexpr int32_t kDcx = 0x1090000;
constexpr int32_t kChained = 0x10B0000;

// The (offset, length) of each image of a DCX's table, as python reads it; length 0 for
// the last (it runs to the end of the file).
std::vector<std::pair<int32_t, int32_t>> TableRanges(const std::string& dcx) {
    std::string py = Path("table.py"), out = Path("table.txt");
    WriteBytes(py,
               "import struct,sys\n"
               "b=open(sys.argv[1],'rb').read()\n"
               "assert struct.unpack_from('<I',b,0)[0]==0x3ADE68B1\n"
               "o=[]\n"
               "i=4\n"
               "while True:\n"
               "  v=struct.unpack_from('<I',b,i)[0]\n"
               "  if v==0: break\n"
               "  o.append(v); i+=4\n"
               "for k,v in enumerate(o): print(v, o[k+1]-v if k+1<len(o) else 0)\n");
    EXPECT_EQ(rastertest::Run({"/usr/bin/python3", py, dcx}, out), 0);
    std::vector<std::pair<int32_t, int32_t>> v;
    std::istringstream in(ReadBytes(out));
    int32_t a, b;
    while (in >> a >> b) v.emplace_back(a, b);
    return v;
}

// identify's width and height of every image.
std::vector<Dims> Identify(const std::string& file) {
    std::string out = Path("identify.txt");
    EXPECT_EQ(rastertest::Run({"identify", "-format", "%w %h\\n", file}, out), 0);
    std::vector<Dims> v;
    std::istringstream in(ReadBytes(out));
    int w, h;
    while (in >> w >> h) v.push_back({w, h});
    return v;
}

std::string MakeDcx(const std::string& name) {
    std::vector<std::string> argv = {"convert"};
    for (int i = 0; i < 3; i++) argv.push_back(Pbm(name + "_p" + std::to_string(i + 1), kPages[i].w, kPages[i].h));
    std::string out = Path(name + ".dcx");
    argv.push_back("dcx:" + out);
    EXPECT_EQ(rastertest::Run(argv), 0);
    return out;
}

class DocContainerTest : public DocOpenTest {
protected:
    OBJ_Object* Build(const std::string& path, int32_t format) {
        std::filesystem::path p(path);
        OBJ_Object* storage = fileStorage(p.parent_path().string(), p.filename().string());
        OBJ_Object* doc = vx::doc::containerDocument(nullptr, "Box", "box", storage, format);
        destroy(storage);
        if (doc) held_.push_back(doc);
        return doc;
    }
};

TEST_F(DocContainerTest, DcxOpensOnePagePerTableEntryOnItsOwnRange) {
    std::string dcx = MakeDcx("m");
    std::vector<std::pair<int32_t, int32_t>> ranges = TableRanges(dcx);
    std::vector<Dims> dims = Identify(dcx);
    ASSERT_EQ(ranges.size(), 3u);
    ASSERT_EQ(dims.size(), 3u);
    OBJ_Object* doc = Open(dcx, "Fax");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(vx::doc::typeOf(doc), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(get(doc, 132), kDcx);
    std::vector<OBJ_Object*> pages = inMemory(doc);
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(getp<char>(pages[i], 100)), "Fax" + Suffix(i + 1, 1097));
        EXPECT_EQ(get(pages[i], 132), kDcx);
        EXPECT_EQ(get(pages[i], 133), kDcx);
        EXPECT_EQ(get(pages[i], 144), DOC_ON_FILE);
        EXPECT_EQ(get(pages[i], 146), i);
        OBJ_Object* part = getp<OBJ_Object>(pages[i], 135);
        EXPECT_EQ(FLR_GetOffset(part), ranges[i].first);
        EXPECT_EQ(FLR_GetLength(part), ranges[i].second);
        EXPECT_TRUE(inMemory(pages[i]).empty());
    }
    // The middle image alone is read, at its size.
    ASSERT_EQ(DOC_LoadAllData(pages[1]), 0);
    OBJ_Object* layer = inMemory(pages[1])[0];
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(store(layer)), VX_HERE));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RSL_GetWidth(r), dims[1].w);
    EXPECT_EQ(RSL_GetLength(r), dims[1].h);
    EXPECT_TRUE(inMemory(pages[0]).empty());
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(DOC_LoadAllData(pages[i]), 0);
        Header* h = HEL_Data(getp<OBJ_Object>(inMemory(pages[i])[0], 122));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->width, dims[i].w);
        EXPECT_EQ(h->length, dims[i].h);
    }
}

// Hand-made tables: offsets outside the file or inside the table end it, one that goes
// back leaves its predecessor open-ended, and a table of no image is no document.
TEST_F(DocContainerTest, OffsetTablesAreBoundedByTheFile) {
    auto le = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string pad(200, 'x');
    struct Case {
        const char* what;
        std::vector<uint32_t> offsets;
        std::vector<std::pair<int32_t, int32_t>> want;
        bool logsOrder;
    } cases[] = {
        {"in order", {24, 100, 150}, {{24, 76}, {100, 50}, {150, 0}}, false},
        {"past the end", {24, 100, 5000}, {{24, 76}, {100, 0}}, false},
        {"inside the table", {8, 100}, {}, false},
        {"going back", {24, 150, 100}, {{24, 126}, {150, 0}, {100, 0}}, true},
        {"empty", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = le(0x3ADE68B1);
        for (uint32_t o : c.offsets) bytes += le(o);
        bytes += le(0);
        bytes.resize(24, '\0');
        bytes += pad;
        std::string path = Path(std::string("t_") + std::to_string(&c - cases) + ".dcx");
        WriteBytes(path, bytes);
        LogCapture log;
        OBJ_Object* doc = Build(path, kDcx);
        EXPECT_EQ(log.Has("The page offsets are incorrect."), c.logsOrder) << log.Text();
        if (c.want.empty()) {
            EXPECT_EQ(doc, nullptr);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        std::vector<OBJ_Object*> pages = inMemory(doc);
        ASSERT_EQ(pages.size(), c.want.size());
        for (size_t i = 0; i < pages.size(); i++) {
            OBJ_Object* part = getp<OBJ_Object>(pages[i], 135);
            EXPECT_EQ(std::make_pair(FLR_GetOffset(part), FLR_GetLength(part)), c.want[i]) << i;
        }
    }
}

// A 5.7 KB DCX of forty PCX pages, each claiming 65535 x 65535 pixels of 24 bits over ten
// bytes of runs: every page's run fails as a damaged page's does, and the repair makes the
// page of its claimed size from the data's lines and a bounded band of white below them,
// never the billions of pixels it claims.
std::string Le16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v) + Le16(v >> 16); }

// A PCX page claiming 65535 x 65535 pixels of 24 bits over ten bytes of runs.
std::string ClaimingPage() {
    std::string page(128, '\0');
    page[0] = 10, page[1] = 5, page[2] = 1, page[3] = 8;
    page.replace(8, 4, Le16(65534) + Le16(65534));
    page.replace(12, 4, Le16(200) + Le16(200));
    page[65] = 3;
    page.replace(66, 4, Le16(65534) + Le16(1));
    for (int k = 0; k < 5; ++k) page += std::string{char(0xFF), char(0)};
    return page;
}

TEST_F(DocContainerTest, PagesClaimingFarMoreThanTheirBytesLoadABoundedBand) {
    const std::string page = ClaimingPage();
    std::string bytes = Le32(0x3ADE68B1);
    const uint32_t first = 4 + 41 * 4;
    for (uint32_t k = 0; k < 40; ++k) bytes += Le32(first + k * uint32_t(page.size()));
    bytes += Le32(0);
    for (int k = 0; k < 40; ++k) bytes += page;
    ASSERT_EQ(bytes.size(), 5688u);
    const std::string path = Path("claims.dcx");
    WriteBytes(path, bytes);
    OBJ_Object* doc = Build(path, kDcx);
    ASSERT_NE(doc, nullptr);
    std::vector<OBJ_Object*> pages = inMemory(doc);
    ASSERT_EQ(pages.size(), 40u);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        LogCapture log;
        EXPECT_EQ(DOC_LoadAllData(pages[i]), 0);
        EXPECT_TRUE(log.Has("Failed trying to execute the pipeline.")) << log.Text();
        std::vector<OBJ_Object*> layers = inMemory(pages[i]);
        ASSERT_EQ(layers.size(), 1u);
        Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(RSL_GetBaseRast(store(layers[0])), VX_HERE));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(RSL_GetWidth(r), 65535);
        EXPECT_EQ(RSL_GetLength(r), 65535);
    }
}

// Offsets listed again name images that are pages already: a table naming one image in
// all its 1023 entries is one page (read once, not 1023 times), and a repeat among others
// leaves each image its own range up to the next new offset.
TEST_F(DocContainerTest, RepeatedOffsetsNameOnePage) {
    const std::string page = ClaimingPage();
    struct Case {
        const char* what;
        std::vector<uint32_t> slots;  // index into the images after the table
        size_t images;
        std::vector<std::pair<int32_t, int32_t>> want;  // as (image, length in images); -1: to the end
    } cases[] = {
        {"one image in every entry", std::vector<uint32_t>(1023, 0), 1, {{0, -1}}},
        {"repeats between others", {0, 0, 1, 0, 1, 2, 2}, 3, {{0, 1}, {1, 1}, {2, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t first = uint32_t(4 + 4 * (c.slots.size() + 1));
        std::string bytes = Le32(0x3ADE68B1);
        for (uint32_t k : c.slots) bytes += Le32(first + k * uint32_t(page.size()));
        bytes += Le32(0);
        for (size_t k = 0; k < c.images; ++k) bytes += page;
        const std::string path = Path(std::string("rep_") + std::to_string(&c - cases) + ".dcx");
        WriteBytes(path, bytes);
        LogCapture log;
        OBJ_Object* doc = Build(path, kDcx);
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(log.Has("The page offsets are incorrect.")) << log.Text();
        std::vector<OBJ_Object*> pages = inMemory(doc);
        ASSERT_EQ(pages.size(), c.want.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            OBJ_Object* part = getp<OBJ_Object>(pages[i], 135);
            const auto [image, n] = c.want[i];
            EXPECT_EQ(FLR_GetOffset(part), int32_t(first + uint32_t(image) * page.size())) << i;
            EXPECT_EQ(FLR_GetLength(part), n < 0 ? 0 : int32_t(n * page.size())) << i;
        }
        // The one page loads as any page of its claims does.
        ASSERT_EQ(DOC_LoadAllData(pages[0]), 0);
        ASSERT_EQ(inMemory(pages[0]).size(), 1u);
    }
}

// Chains of 128-byte headers: each header with more than one plane names the next start,
// which must move forward and leave room for a header; the last page runs to the end.
TEST_F(DocContainerTest, HeaderChainsFollowTheirLinksForwardOnly) {
    // v = 16 (byte 3 >> 4) and w = 17 give (16 + 0) / 8 * 1 = 2 before b is added.
    auto header = [](int32_t b, uint16_t planes) {
        std::string h(128, '\0');
        h[3] = char(16 << 4 & 0xFF);
        h[4] = char((16 << 4) >> 8);
        h[5] = 17;
        for (int k = 0; k < 4; k++) h[97 + k] = char(uint32_t(b) >> (8 * k));
        h[101] = char(planes);
        return h;
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<int32_t, int32_t>> want;
        bool logs;
    } cases[] = {
        {"three images", header(298, 2) + std::string(172, 'a') + header(598, 2) + std::string(172, 'b') +
                             header(0, 1) + std::string(50, 'c'),
         {{0, 300}, {300, 300}, {600, 0}}, false},
        {"link back", header(298, 2) + std::string(172, 'a') + header(-2, 2) + std::string(50, 'b'),
         {{0, 300}, {300, 0}}, true},
        {"link to itself", header(-2, 2) + std::string(300, 'a'), {{0, 0}}, true},
        {"link past the end", header(5000, 2) + std::string(300, 'a'), {{0, 0}}, false},
        {"shorter than a header", std::string(100, 'a'), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = Path(std::string("c_") + std::to_string(&c - cases) + ".img");
        WriteBytes(path, c.bytes);
        LogCapture log;
        OBJ_Object* doc = Build(path, kChained);
        EXPECT_EQ(log.Has("The page offsets are incorrect."), c.logs) << log.Text();
        if (c.want.empty()) {
            EXPECT_EQ(doc, nullptr);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        std::vector<OBJ_Object*> pages = inMemory(doc);
        ASSERT_EQ(pages.size(), c.want.size());
        for (size_t i = 0; i < pages.size(); i++) {
            EXPECT_EQ(std::string(getp<char>(pages[i], 100)), "Box" + Suffix(int(i) + 1, 1105));
            OBJ_Object* part = getp<OBJ_Object>(pages[i], 135);
            EXPECT_EQ(std::make_pair(FLR_GetOffset(part), FLR_GetLength(part)), c.want[i]) << i;
        }
    }
}

} // namespace
