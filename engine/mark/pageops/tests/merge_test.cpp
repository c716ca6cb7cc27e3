// Merges of pages shown in a document window, through a page utility object made from it:
// one bilevel layer against its own file (libtiff's tiffcmp after a G4 save), two layers
// against their union, dithered colour, a second scale folded into the merge, and a
// refused memory check.
#include "raster/render/tests/render_fixture.h"

#include <filesystem>

#include "pageops_testutil.h"
#include "vx/pil.h"
#include "vx/stubs.h"
#include "os/gdi.h"
#include "vx/later.h"
#include "vx/doc.h"

namespace {

namespace rt = rendertest;

constexpr int kW = 320, kH = 200;

// A page utility object made from the window: its page, its display record and the
// window's view of every layer.
struct Util {
    // The object owns its private data, and info is only a pointer into it, so info is valid just
    // as long as o is and is not released on its own.
    OBJ_Object* o = nullptr;
    ISL_UtilInfo* info = nullptr;
    // The layers are walked once, here, so each one must already be on the page when this runs; a
    // layer added afterwards has no view in the utility object. The object keeps the page's window
    // and page pointers, which is why the tests declare it after the page: it is then destroyed
    // first.
    explicit Util(rt::Page& page) {
        o = ISL_UtilInfoAlloc();
        info = static_cast<ISL_UtilInfo*>(OBJ_PrivateDataTrace(o, VX_HERE));
        info->window = page.docwin;
        info->page = page.page;
        // Display record copied by value: the tests change scale, aspect and flags here without
        // touching the page's own record.
        info->display = page.display;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page.page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
            DOC_NewView(o, l);
            // The property value is a pointer carried as an integer. The utility's view gets a map
            // of its own rather than the window's pointer, so the two views do not share one map;
            // a layer without a map is left without one.
            if (auto* m = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(page.docwin, l, DOC_VIEW_MAP))) {
                MPL_Map* copy = MPL_AllocMap();
                *copy = *m;
                ISL_SetViewProperty(o, l, DOC_VIEW_MAP, VXLPARAM(copy));
            }
            ISL_SetViewProperty(o, l, DOC_VIEW_VISIBLE, ISL_GetViewProperty(page.docwin, l, DOC_VIEW_VISIBLE));
            // Duplicated for the same reason as the map, and skipped where the window has no
            // palette for the layer.
            if (auto* pal = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(page.docwin, l, DOC_VIEW_PALETTE)))
                ISL_SetViewProperty(o, l, DOC_VIEW_PALETTE, VXLPARAM(SEL_CLOR_Duplicate(pal)));
        }
    }
    ~Util() {
        // The views hang on o, so they go while it still exists; the object follows.
        DOC_DestroyViewDescriptors(o, 0);
        OBJ_DestroyObjectTrace(o, VX_HERE);
    }
};

// Receives what a merge hands out and releases it at the end of the scope. It must not be copied,
// as both copies would free the same store and colours. cancel starts at -1, a value no test
// expects, so a 0 or a 1 found later was written by the merge.
struct Merged {
    OBJ_Object* store = nullptr;
    SEL_CLOR* colours = nullptr;
    int32_t length = 0, width = 0, cancel = -1;
    ~Merged() {
        if (store) OBJ_DestroyObjectTrace(store, VX_HERE);
        if (colours) SEL_CLOR_Free(colours);
    }
};

// Fills a fresh Merged: the pointers are overwritten, not released, so a second merge into the
// same one would lose the first store. The display record in u.info may come back changed, as the
// second scale test shows.
void Merge(Util& u, int32_t bits, Merged* m) {
    m->store = static_cast<OBJ_Object*>(
        PIL_Merge(u.o, u.info->page, &m->length, &m->width, 302, &m->cancel, bits, &m->colours, 0));
}

// The store saved as a G4 TIFF by the raster save.
std::string SaveG4(OBJ_Object* store, const std::string& name) {
    const std::string path = rt::Path(name + ".tif");
    rt::File f(path, FLR_CREATE);
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = HEL_Data(header);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    // The header is new, so the sizes come from the store itself, and both pairs, page and image,
    // get the same values.
    h->length = h->imageLength = r->length;
    h->width = h->imageWidth = r->width;
    h->xres = h->yres = 200;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    // After a failed save the path is still returned, and the tool that reads it reports the rest.
    EXPECT_EQ(PIL_SaveRast(store, f.h, header, nullptr, 768 | 4, 0, nullptr, nullptr, nullptr, -1, nullptr), 0);
    OBJ_DestroyObjectTrace(header, VX_HERE);
    return path;
}

class PageMerge : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
    // gtest runs TearDown even when SetUp skips the test, so the flag ties the close to an open
    // that was reached. The open stands before the skip for the same reason: a skipped test still
    // closes what it opened.
    bool opened = false;
    void TearDown() override {
        if (opened) HEL_CloseHeaderLib();
    }
    void SetUp() override {
        rt::Engine();
        // Other suites of the binary close the header library after them.
        HEL_OpenHeaderLib();
        opened = true;
        if (!rt::HaveConvert() || !marktest::Have("tiffcmp") || !marktest::Have("tiffcp"))
            GTEST_SKIP() << "ImageMagick or libtiff tools missing";
    }
};

TEST_F(PageMerge, OneBilevelLayerEqualsItsFileAndTwoMergeToTheirUnion) {
    const std::string a = rt::ToTiff(rt::Blobs("merge_one", kW, kH, 31), "merge_one");
    struct Source {
        std::string path;
        int w, h;
    };
    std::vector<Source> sources = {{a, kW, kH}};
    // The fax page of mgetty-viewfax (scripts/packages.txt).
    const std::string viewfax = "/usr/share/doc/mgetty-viewfax/viewfax.tif";
    // An optional second source: without the package the loop runs on the drawn picture alone. The
    // size given here must be the file's own, since the merge's width and length are compared with
    // it.
    if (std::filesystem::exists(viewfax))
        sources.push_back({viewfax, 1728, 2292});
    for (const Source& src : sources) {
        SCOPED_TRACE(src.path);
        rt::Page page(src.w, src.h);
        ASSERT_NE(page.Add(src.path), nullptr);
        Util u(page);
        Merged m;
        Merge(u, 1, &m);
        ASSERT_NE(m.store, nullptr);
        EXPECT_EQ(m.cancel, 0);
        EXPECT_EQ(m.width, src.w);
        EXPECT_EQ(m.length, src.h);
        const std::string saved = SaveG4(m.store, "merge_one_saved");
        // Both as one G4 strip, so that the comparison is of pixels.
        rastertest::Run({"tiffcp", "-c", "g4", "-r", "99999", src.path, rt::Path("merge_one_src.tif")});
        // 99999 rows a strip is more than the 2292 lines of the longest source, so the strip is
        // never split.
        rastertest::Run({"tiffcp", "-c", "g4", "-r", "99999", saved, rt::Path("merge_one_out.tif")});
        int status = -1;
        // -t makes tiffcmp ignore differences in the directory tags, so the 200 dpi that SaveG4
        // writes does not count against a source of another resolution. status starts at -1, so a
        // command that never ran does not pass.
        const std::string out = marktest::Shell("tiffcmp -t " + rt::Path("merge_one_src.tif") + " " +
                                                    rt::Path("merge_one_out.tif") + " 2>&1",
                                                &status);
        EXPECT_EQ(status, 0) << out;
    }
    const std::string b = rt::ToTiff(rt::Blobs("merge_two", kW, kH, 32), "merge_two");
    rt::Page page(kW, kH);
    ASSERT_NE(page.Add(a), nullptr);
    ASSERT_NE(page.Add(b), nullptr);
    Util u(page);
    Merged m;
    Merge(u, 1, &m);
    ASSERT_NE(m.store, nullptr);
    const markkit::Page got = pagetest::PageOf(m.store);
    const markkit::Page pa = markkit::ReadPbm(rt::Path("merge_one.pbm")), pb = markkit::ReadPbm(rt::Path("merge_two.pbm"));
    ASSERT_EQ(got.width, kW);
    ASSERT_EQ(got.lines, kH);
    int64_t wrong = 0, fromB = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            // A pixel black in either source must be black in the merge: a white, b black and
            // merged white adds 1.
            wrong += got.Black(x, y) != (pa.Black(x, y) || pb.Black(x, y));
            // Pixels black in b alone. At least one is needed, or a merge that dropped the second
            // layer would still equal the union.
            fromB += pb.Black(x, y) && !pa.Black(x, y);
        }
    EXPECT_GT(fromB, 0);
    EXPECT_EQ(wrong, 0);
}

// The lines an edit layer of this test holds, in display pixels: one across, one down, one
// slanted, and the box each may paint inside (a pixel around it).
struct Line {
    int x1, y1, x2, y2;
};
constexpr Line kLines[] = {{20, 30, 290, 30}, {150, 10, 150, 190}, {40, 180, 280, 60}};

// The element library's layer drawing, standing in: the lines in black, one pixel wide.
void DrawLines(COM_GUI* gui, OBJ_Object*, OBJ_Object*, SEL_DSP* display) {
    namespace g = os::gdi;
    g::HPEN pen = g::CreatePen(g::PS_SOLID, 1, SEL_CLOR_XlatCOLOURtoGUI(0, display));
    // The previous pen is kept and selected again before the delete, as GDI wants no object
    // deleted while it is selected into a context.
    g::HGDIOBJ old = g::SelectObject(g::HDC(gui->dc), pen);
    for (const Line& l : kLines) {
        g::MoveToEx(g::HDC(gui->dc), l.x1, l.y1, nullptr);
        // LineTo leaves out its end point: the line from 20 to 290 paints x = 20 to 289.
        g::LineTo(g::HDC(gui->dc), l.x2, l.y2);
    }
    g::SelectObject(g::HDC(gui->dc), old);
    g::DeleteObject(pen);
}

TEST_F(PageMerge, AnEditLayerOfLinesChangesOnlyTheirBoxes) {
    if (!marktest::Have("tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
    const std::string a = rt::ToTiff(rt::Blobs("merge_lines", kW, kH, 36), "merge_lines");
    rt::Page page(kW, kH);
    ASSERT_NE(page.Add(a), nullptr);
    OBJ_Object* edit = DOC_CreateNewLayer(3, 0);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(OBJ_InsertObjectTrace(page.page, page.page, edit, VX_HERE), 0);
    // The layer spans the raster, as a layer drawn over a scanned page does.
    MPL_Rect extent{};
    // The property value is the address of a rectangle, so its bytes are copied out from there.
    memcpy(&extent, reinterpret_cast<const void*>(ISL_GetProperty(page.layers[0].layer, DOC_PROP_EXTENT)),
           sizeof extent);
    ISL_SetProperty(edit, DOC_PROP_EXTENT, VXLPARAM(&extent));
    // Starts from the current table and replaces one entry, so the other element functions stay as
    // they were. It has to be set before the merge, which draws the edit layer through it.
    vx::later::Elements e = vx::later::Get().elements;
    e.drawLayer = DrawLines;
    vx::later::Set(e);
    Util u(page);
    Merged m;
    Merge(u, 1, &m);
    ASSERT_NE(m.store, nullptr);
    ASSERT_EQ(m.width, kW);
    ASSERT_EQ(m.length, kH);
    const std::string saved = SaveG4(m.store, "merge_lines_saved");
    int status = -1;
    const std::string info = marktest::Shell("tiffinfo -D " + saved + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    // "rror" matches both "Error" and "error".
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    const markkit::Page got = pagetest::PageOf(m.store), src = markkit::ReadPbm(rt::Path("merge_lines.pbm"));
    // min and max are needed because the slanted line runs upward: {40, 180, 280, 60} gives x 39
    // to 281 and y 59 to 181. Its whole box counts as inside, not just the pixels near the line.
    auto inBox = [](int x, int y) {
        for (const Line& l : kLines)
            if (x >= std::min(l.x1, l.x2) - 1 && x <= std::max(l.x1, l.x2) + 1 && y >= std::min(l.y1, l.y2) - 1 &&
                y <= std::max(l.y1, l.y2) + 1)
                return true;
        return false;
    };
    int64_t outside = 0, inside = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (got.Black(x, y) != src.Black(x, y)) ++(inBox(x, y) ? inside : outside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
    // The straight lines are whole in the merge.
    int64_t missing = 0;
    // The bounds stop short of 290 and 190, the end points LineTo does not paint.
    for (int x = 20; x < 290; ++x) missing += !got.Black(x, 30);
    for (int y = 10; y < 190; ++y) missing += !got.Black(150, y);
    EXPECT_EQ(missing, 0);
}

TEST_F(PageMerge, DitheredColourIsBilevelWithTwoColours) {
    const std::string ppm = rt::Path("merge_colour.ppm");
    std::string data = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) data += char(x * 255 / kW), data += char(y * 255 / kH), data += char(90);
    rt::WriteBytes(ppm, data);
    const std::string tif = rt::Path("merge_colour.tif");
    ASSERT_EQ(rastertest::Run({"convert", ppm, "-compress", "none", "-type", "Palette", "-depth", "8", tif}), 0);
    rt::Page page(kW, kH);
    ASSERT_NE(page.Add(tif), nullptr);
    Util u(page);
    // Set on the utility's copy of the display, after the copy is made and before the merge reads
    // it.
    u.info->display.more[PIL_DSP_DITHER_FLAG] = 1;
    Merged m;
    Merge(u, 1, &m);
    ASSERT_NE(m.store, nullptr);
    ASSERT_NE(m.colours, nullptr);
    EXPECT_EQ(m.colours->bits, 1);
    EXPECT_EQ(m.colours->coloursUsed, 2);
    // Read back as run tables: bilevel lines, half dark where the colours are dark.
    const markkit::Page got = pagetest::PageOf(m.store);
    const int64_t black = pagetest::BlackOf(got);
    // Wide limits, as dithering fixes no exact count: of 64000 pixels, more than 6400 and fewer
    // than 57600 must be black.
    EXPECT_GT(black, int64_t(kW) * kH / 10);
    EXPECT_LT(black, int64_t(kW) * kH * 9 / 10);
}

TEST_F(PageMerge, SecondScaleIsFoldedIntoTheMergeForATurnedHeader) {
    const std::string a = rt::ToTiff(rt::Blobs("merge_fold", kW, kH, 33), "merge_fold");
    for (int32_t rotation : {90, 0}) {
        SCOPED_TRACE(rotation);
        rt::Page page(kW, kH);
        ASSERT_NE(page.Add(a), nullptr);
        // The header's rotation is the one thing that differs between the rounds, so the different
        // results follow from it. Page and utility are built anew each time because folding
        // rewrites the display's scale and aspect.
        HEL_Data(page.layers[0].header)->rotation = rotation;
        Util u(page);
        u.info->display.aspect = 2.0;
        Merged m;
        Merge(u, 1, &m);
        ASSERT_NE(m.store, nullptr);
        if (rotation == 90) {
            // Merged at 2.0 both ways, then halved down: twice as wide, as long as it was.
            EXPECT_EQ(u.info->display.aspect, 1.0);
            EXPECT_EQ(u.info->display.scale, 2.0);
            EXPECT_EQ(m.width, 2 * kW);
            EXPECT_EQ(m.length, kH);
        } else {
            EXPECT_EQ(u.info->display.aspect, 2.0) << "nothing to fold";
        }
    }
}

TEST_F(PageMerge, RefusedMemoryCheckGivesNullAndCancel) {
    const std::string a = rt::ToTiff(rt::Blobs("merge_mem", kW, kH, 34), "merge_mem");
    const std::string b = rt::ToTiff(rt::Blobs("merge_mem2", kW, kH, 35), "merge_mem2");
    rt::Page page(kW, kH);
    ASSERT_NE(page.Add(a), nullptr);
    ASSERT_NE(page.Add(b), nullptr);
    Util u(page);
    auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(s, nullptr);
    // The settings are shared beyond this test, so the threshold is put back right after the
    // merge, before any check can end the test early.
    const auto kept = s->lowMemoryStopThr;
    s->lowMemoryStopThr = INT32_MAX / 2;
    Merged m;
    Merge(u, 1, &m);
    s->lowMemoryStopThr = kept;
    EXPECT_EQ(m.store, nullptr);
    EXPECT_EQ(m.cancel, 1);
}

TEST_F(PageMerge, BitmapsAreOneBitForModeZeroAndHoldThePage) {
    const std::string a = rt::ToTiff(rt::Blobs("merge_bmp", kW, kH, 36), "merge_bmp");
    rt::Page page(kW, kH);
    ASSERT_NE(page.Add(a), nullptr);
    Util u(page);
    for (int32_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        auto* b = static_cast<SEL_BMAP*>(PIL_MergeToBitmap(u.o, mode, kW, kH));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_WIDTH), kW);
        EXPECT_EQ(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_HEIGHT), kH);
        EXPECT_EQ(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_BITS), mode == 0 ? 1 : 24);
        // Blobs on white: neither every byte nor none is the white fill.
        const uint8_t white = mode == 0 ? 0x00 : 0xFF;
        // A white pixel is a 0 bit in the one-bit bitmap and three 0xFF bytes in the 24-bit one,
        // so whole white bytes are counted in both.
        const auto n = std::count(b->pixels, b->pixels + b->imageBytes, white);
        EXPECT_GT(n, int64_t(b->imageBytes) / 4);
        EXPECT_LT(n, int64_t(b->imageBytes));
        SEL_BMAP_Free(b);
    }
    // A width of zero is refused with null, so there is nothing to free.
    EXPECT_EQ(PIL_MergeToBitmap(u.o, 0, 0, kH), nullptr);
}

} // namespace
