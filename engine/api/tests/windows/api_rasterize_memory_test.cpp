// A real TIFF rasterized into a memory storage through the API: libtiff reads the bytes at
// the asked format and size, the windows it opened are gone afterwards, the page keeps no
// added layer and its own target, and text blocks past the working limits are refused.
#include "viw_fixture.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <climits>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/impl.h"

namespace {

using namespace viwtest;

class ApiRasterizeMemory : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert() || !rastertest::Have("/usr/bin/tiffinfo")) GTEST_SKIP() << "ImageMagick or tiffinfo missing";
        std::filesystem::create_directories(dir_);
        tif_ = FaxPage(dir_, "fax");
        doc_ = Open(tif_);
        ASSERT_NE(doc_, nullptr);
        memory_ = FLR_CreateMemoryStorage();
        ASSERT_NE(memory_, nullptr);
    }
    void TearDown() override {
        if (memory_) OBJ_DestroyObjectTrace(memory_, VX_HERE);
        ViewWindowTest::TearDown();
    }
    int32_t Rasterize(uint32_t id, int32_t w, int32_t h, const char* text = "", uint32_t overlay = 0,
                      int32_t placement = 2) {
        return IMPL_RasterizeFileToMemory(id, w, h, 0, 0, 0, 32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, overlay, text,
                                          "Arial", 24, 0, 0, placement, 0, 0, memory_, 0, 0, 0, 0);
    }
    // The storage's bytes written to a file and read back by tiffinfo.
    std::string Info() {
        OBJ_Object* h = nullptr;
        if (FLR_Open(memory_, FLR_READ, &h) != 0 || !h) return "";
        std::string bytes;
        char buf[4096];
        for (int32_t n; (n = FLR_Read(h, buf, sizeof buf)) > 0;) bytes.append(buf, size_t(n));
        FLR_Close(h);
        rastertest::WriteBytes(dir_ + "/out.tif", bytes);
        rastertest::Run({"tiffinfo", dir_ + "/out.tif"}, dir_ + "/info.txt");
        return rastertest::ReadBytes(dir_ + "/info.txt");
    }
    int16_t Windows() {
        int16_t n = -1;
        uint32_t ids[8];
        IMPL_GetDocumentWindows(8, &n, ids);
        return n;
    }
    uint32_t Id(OBJ_Object* o) { return OBJ_GetObjectIDTrace(o, VX_HERE); }
    // A blank G4 fax page of ImageMagick's, opened.
    OBJ_Object* BlankPage() {
        const std::string blank = dir_ + "/blank.tif";
        if (rastertest::Run({"convert", "-size", "1728x2200", "xc:white", "-monochrome", "-density", "200", "-compress",
                             "Group4", blank}) != 0)
            return nullptr;
        return Open(blank);
    }
    std::string tif_;
    OBJ_Object* doc_ = nullptr;
    OBJ_Object* memory_ = nullptr;
};

TEST_F(ApiRasterizeMemory, TheBytesAreATiffOfTheAskedSize) {
    OBJ_Object* page = reinterpret_cast<OBJ_Object*>(DOC_Get(doc_, DOC_GET_FIRST_PAGE, 0, 0));
    if (!page) page = doc_;
    const VXLPARAM target = ISL_GetProperty(page, DOC_PROP_TARGET);
    int32_t layers = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) layers++;
    ASSERT_EQ(Rasterize(Id(doc_), 432, 550), 0);
    const std::string info = Info();
    EXPECT_NE(info.find("Image Width: 432 Image Length: 550"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
    EXPECT_EQ(Windows(), 0) << "the window it opened is closed";
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_TARGET), target);
    int32_t after = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) after++;
    EXPECT_EQ(after, layers) << "the added layer is gone";
    EXPECT_EQ(OBJ_GetReferenceTrace(memory_, VX_HERE), 1);
}

TEST_F(ApiRasterizeMemory, AWindowOfTheCallerIsClosedToo) {
    int16_t count = 0;
    uint32_t docwin = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif_.c_str(), 1, &count, &docwin), 0);
    ASSERT_EQ(Windows(), 1);
    ASSERT_EQ(Rasterize(docwin, 0, 0), 0);
    EXPECT_NE(Info().find("Image Width: 1728 Image Length: 2200"), std::string::npos);
    EXPECT_EQ(Windows(), 0);
}

// A document that only the caller's window held is closed with the window and leaves the
// workspace: no freed document stays listed for the next window to walk.
TEST_F(ApiRasterizeMemory, ADocumentOnlyItsWindowHeldLeavesTheWorkspace) {
    const int32_t listed = CFG_GetNumInWorkspace();
    int16_t count = 0;
    uint32_t docwin = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, ThreePages(dir_, "own").c_str(), 1, &count, &docwin), 0);
    EXPECT_EQ(CFG_GetNumInWorkspace(), listed + 1);
    ASSERT_EQ(Rasterize(docwin, 0, 0), 0);
    EXPECT_NE(Info().find("Image Width: 1200 Image Length: 900"), std::string::npos);
    EXPECT_EQ(Windows(), 0);
    EXPECT_EQ(CFG_GetNumInWorkspace(), listed);
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif_.c_str(), 1, &count, &docwin), 0);
    EXPECT_EQ(IMPL_CloseDocumentWindow(docwin, 0), 0);
}

TEST_F(ApiRasterizeMemory, AnOverlayIsLaidOverThePage) {
    // The overlay's picture element comes from the element library.
    ASSERT_TRUE(InstallElements());
    // The page alone, as ImageMagick reads its file.
    ASSERT_EQ(rastertest::Run({"convert", tif_, dir_ + "/alone.pbm"}), 0);
    const Pixels alone = PbmCrop(dir_ + "/alone.pbm", 1728, 2200);
    int16_t count = 0;
    uint32_t overlay = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, ThreePages(dir_, "three").c_str(), 1, &count, &overlay), 0);
    ASSERT_EQ(Rasterize(Id(doc_), 0, 0, "", overlay), 0);
    EXPECT_NE(Info().find("Image Width: 1728 Image Length: 2200"), std::string::npos);
    EXPECT_EQ(Windows(), 0) << "the overlay's window is closed too";
    ASSERT_EQ(rastertest::Run({"convert", dir_ + "/out.tif", dir_ + "/out.pbm"}), 0);
    const Pixels out = PbmCrop(dir_ + "/out.pbm", 1728, 2200);
    // The overlay's white is transparent: the page keeps all its ink (no white block over
    // it), and what it gains is the overlay's own drawing, its 1051 by 31 bar.
    int64_t covered = 0, gained = 0;
    int32_t x1 = INT32_MAX, x2 = -1, y1 = INT32_MAX, y2 = -1;
    for (int32_t y = 0; y < 2200; y++)
        for (int32_t x = 0; x < 1728; x++) {
            if (alone.At(x, y) == 0 && out.At(x, y) != 0) covered++;
            if (alone.At(x, y) != 0 && out.At(x, y) == 0) {
                gained++;
                x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
            }
        }
    EXPECT_EQ(covered, 0);
    EXPECT_NEAR(x2 - x1 + 1, 1051, 2);
    EXPECT_NEAR(y2 - y1 + 1, 31, 2);
    EXPECT_NEAR(double(gained), double(x2 - x1 + 1) * (y2 - y1 + 1), 50) << "a solid bar";
    // Where ImageMagick lays the overlay's first page over the page at its origin: the same
    // ink, counted where the page alone has none.
    ASSERT_EQ(rastertest::Run({"convert", tif_, "(", dir_ + "/three.tif[0]", ")", "-geometry", "+0+0", "-compose",
                               "Multiply", "-composite", dir_ + "/peer.pbm"}),
              0);
    const Pixels peer = PbmCrop(dir_ + "/peer.pbm", 1728, 2200);
    int64_t both = 0, either = 0;
    for (int32_t y = 0; y < 2200; y++)
        for (int32_t x = 0; x < 1728; x++) {
            if (alone.At(x, y) == 0) continue;
            const bool a = out.At(x, y) == 0, b = peer.At(x, y) == 0;
            both += a && b, either += a || b;
        }
    ASSERT_GT(either, 0);
    EXPECT_GE(double(both) / double(either), 0.9) << "the bar lies at " << x1 << "," << y1;
}

// An overlay that cannot be laid over the page (no element library to make its picture)
// saves nothing, and the empty storage is no success.
TEST_F(ApiRasterizeMemory, AnOverlayThatCannotBeLaidIsAFailure) {
    OBJ_Object* page = reinterpret_cast<OBJ_Object*>(DOC_Get(doc_, DOC_GET_FIRST_PAGE, 0, 0));
    if (!page) page = doc_;
    int32_t layers = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) layers++;
    int16_t count = 0;
    uint32_t overlay = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, ThreePages(dir_, "three").c_str(), 1, &count, &overlay), 0);
    EXPECT_EQ(Rasterize(Id(doc_), 0, 0, "A", overlay), VN_ERR_FAILURE);
    EXPECT_EQ(Info(), "") << "nothing written";
    EXPECT_EQ(Windows(), 0);
    int32_t after = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) after++;
    EXPECT_EQ(after, layers);
}

TEST_F(ApiRasterizeMemory, RefusedBeforeAnythingIsBuilt) {
    std::string ten = "L";
    for (int i = 1; i < 10; i++) ten += "\r\nL";
    const std::string eleven = ten + "\r\nL";
    const std::string longLine(50, 'x');
    EXPECT_EQ(Rasterize(Id(doc_), 0, 0, eleven.c_str()), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(Rasterize(Id(doc_), 0, 0, longLine.c_str()), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(Rasterize(Id(doc_), 0, 0, std::string(130, 'y').c_str()), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(Rasterize(999999, 0, 0), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(Windows(), 0);
    EXPECT_EQ(Info(), "") << "nothing written";
    // A failing save still closes and puts back.
    EXPECT_EQ(IMPL_RasterizeFileToMemory(Id(doc_), 10, 0, 0, 0, 0, 32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "",
                                         "Arial", 24, 0, 0, 2, 0, 0, memory_, 0, 0, 0, 0),
              VN_ERR_FAILURE);
    EXPECT_EQ(Windows(), 0);
}

struct Placed {
    std::string text;
    int32_t x = -1, y = -1;
    int16_t unit = -1, sizeUnits = -1;
    double size = 0;
};
std::vector<Placed> g_placed;
int32_t RecordPlacing(uint32_t, int16_t unit, int32_t x, int32_t y, const char* text, uint32_t, int16_t, double size,
                      int16_t sizeUnits, const char*, int16_t, int16_t) {
    g_placed.push_back({text, x, y, unit, sizeUnits, size});
    return 0;
}
size_t Leading(const std::string& line) { return line.find_first_not_of(' '); }
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

TEST_F(ApiRasterizeMemory, TextBlocksAreCentredLineByLine) {
    API_SetTextPlacerForTests(RecordPlacing);
    g_placed.clear();
    for (int32_t placement : {1, 2, 3}) ASSERT_EQ(Rasterize(Id(doc_), 0, 0, "A\r\nBBB\r\nC", 0, placement), 0);
    API_SetTextPlacerForTests(nullptr);
    ASSERT_EQ(g_placed.size(), 3u);
    const std::vector<std::string> lines = LinesOf(g_placed[0].text);
    ASSERT_EQ(lines.size(), 3u) << g_placed[0].text;
    EXPECT_EQ(Leading(lines[1]), 0u) << "the widest line";
    EXPECT_GT(Leading(lines[0]), 0u);
    EXPECT_GT(Leading(lines[2]), 0u);
    EXPECT_EQ(lines[0].substr(Leading(lines[0])), "A");
    EXPECT_EQ(lines[2].substr(Leading(lines[2])), "C");
    EXPECT_EQ(g_placed[0].unit, 0);
    EXPECT_EQ(g_placed[0].sizeUnits, 1);
    EXPECT_DOUBLE_EQ(g_placed[0].size, 24.0 / 72.0);
    // Top, middle and bottom, centred across.
    EXPECT_EQ(g_placed[0].y, 0);
    EXPECT_GT(g_placed[1].y, 30000);
    EXPECT_LT(g_placed[1].y, 50000);
    EXPECT_GT(g_placed[2].y, g_placed[1].y);
    EXPECT_LT(g_placed[2].y, 100000);
    EXPECT_GT(g_placed[0].x, 40000);
    EXPECT_LT(g_placed[0].x, 50000);
    EXPECT_EQ(Windows(), 0);
    EXPECT_NE(Info().find("Image Width: 1728"), std::string::npos);
}

// The text block on a blank page, drawn by the element library: the ink of each line, as
// PIL finds it, centres on the widest line's centre. The lines are padded with whole spaces,
// so the centres agree to half a space.
TEST_F(ApiRasterizeMemory, TheCentredLinesInkSharesACentre) {
    if (!rastertest::Have("/usr/bin/python3") || rastertest::Run({"/usr/bin/python3", "-c", "import PIL"}) != 0)
        GTEST_SKIP() << "python3-pil missing";
    ASSERT_TRUE(InstallElements());
    OBJ_Object* doc = BlankPage();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(IMPL_RasterizeFileToMemory(Id(doc), 0, 0, 0, 0, 0, 32, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "A\r\nBBB\r\nC", "Arial", 24, 0, 0, 2, 0, 0, memory_, 0, 0, 0, 0), 0);
    Info();
    // Rows with ink, grouped into lines; each line's ink box across.
    static const char* kLines = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('L')
w, h = im.size
px = im.load()
rows = [[x for x in range(w) if px[x, y] < 128] for y in range(h)]
lines, cur = [], None
for y, r in enumerate(rows):
    if r:
        cur = cur or [w, -1, y, y]
        cur = [min(cur[0], r[0]), max(cur[1], r[-1]), cur[2], y]
    elif cur:
        lines.append(cur)
        cur = None
if cur: lines.append(cur)
for l in lines: print(*l)
)";
    ASSERT_EQ(rastertest::Run({"/usr/bin/python3", "-c", kLines, dir_ + "/out.tif"}, dir_ + "/lines.txt"), 0);
    std::istringstream in(rastertest::ReadBytes(dir_ + "/lines.txt"));
    std::vector<std::array<int32_t, 4>> lines;
    for (std::array<int32_t, 4> l{}; in >> l[0] >> l[1] >> l[2] >> l[3];) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << rastertest::ReadBytes(dir_ + "/lines.txt");
    const double mid = (lines[1][0] + lines[1][1]) / 2.0;
    // Half a space of 24 points at 200 dots per inch is under 10 pixels.
    for (size_t i : {0u, 2u}) EXPECT_NEAR((lines[i][0] + lines[i][1]) / 2.0, mid, 10) << "line " << i;
    EXPECT_GT(lines[1][1] - lines[1][0], 2 * (lines[0][1] - lines[0][0])) << "BBB is the widest";
    EXPECT_LT(lines[0][3], lines[1][2]);
    EXPECT_LT(lines[1][3], lines[2][2]);
    EXPECT_EQ(Windows(), 0);
}


// Text on a blank page rasterized to one bit keeps the ink ImageMagick's half threshold keeps
// of the page rasterized in colour: dark colours are ink where the black text is, light ones
// and white none.
TEST_F(ApiRasterizeMemory, ABilevelRasterizeKeepsTheInkOfDarkText) {
    ASSERT_TRUE(InstallElements());
    OBJ_Object* doc = BlankPage();
    ASSERT_NE(doc, nullptr);
    auto inked = [&](uint32_t colour, int32_t bits) {
        EXPECT_EQ(IMPL_RasterizeFileToMemory(Id(doc), 0, 0, 0, 0, 0, 32, bits, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             "STAMP", "Arial", 24, colour, 0, 2, 0, 0, memory_, 0, 0, 0, 0),
                  0);
        Info();
        EXPECT_EQ(rastertest::Run({"convert", dir_ + "/out.tif", "-threshold", "50%", dir_ + "/out.pbm"}), 0);
        return PbmCrop(dir_ + "/out.pbm", 1728, 2200);
    };
    const Pixels colour = inked(0, 24);
    int64_t reference = 0;
    for (uint8_t p : colour.ink) reference += p == 0;
    ASSERT_GT(reference, 1000);
    for (const uint32_t c : {0x000000u, 0x202020u, 0x800000u, 0x000080u, 0xC0C0C0u, 0xFFFFFFu}) {
        SCOPED_TRACE(c);
        const Pixels bits = inked(c, 1);
        int64_t both = 0, ours = 0;
        for (size_t i = 0; i < bits.ink.size(); i++) {
            ours += bits.ink[i] == 0;
            both += bits.ink[i] == 0 && colour.ink[i] == 0;
        }
        const bool dark = c != 0xC0C0C0u && c != 0xFFFFFFu;
        if (dark) {
            EXPECT_GE(double(both), 0.9 * double(reference));
            EXPECT_LE(double(ours), double(reference) / 0.9);
        } else {
            EXPECT_EQ(ours, 0);
        }
    }
    // A deeper result of the bilevel page draws dark text where the black text's ink is.
    auto marked = [&](uint32_t colour) {
        EXPECT_EQ(IMPL_RasterizeFileToMemory(Id(doc), 0, 0, 0, 0, 0, 32, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             "STAMP", "Arial", 24, colour, 0, 2, 0, 0, memory_, 0, 0, 0, 0),
                  0);
        Info();
        EXPECT_EQ(rastertest::Run({"convert", dir_ + "/out.tif", "-colorspace", "gray", "-threshold", "99%",
                                   dir_ + "/out.pbm"}),
                  0);
        return PbmCrop(dir_ + "/out.pbm", 1728, 2200);
    };
    const Pixels black = marked(0);
    int64_t blackInk = 0;
    for (uint8_t p : black.ink) blackInk += p == 0;
    ASSERT_GT(blackInk, 1000);
    for (const uint32_t c : {0x202020u, 0x0000C0u, 0x800000u, 0x008000u, 0x404040u}) {
        SCOPED_TRACE(c);
        const Pixels got = marked(c);
        int64_t both = 0, ours = 0;
        for (size_t i = 0; i < got.ink.size(); i++) {
            ours += got.ink[i] == 0;
            both += got.ink[i] == 0 && black.ink[i] == 0;
        }
        EXPECT_GE(double(both), 0.9 * double(blackInk));
        EXPECT_LE(double(ours), double(blackInk) / 0.9);
    }
    EXPECT_EQ(Windows(), 0);
}

} // namespace
