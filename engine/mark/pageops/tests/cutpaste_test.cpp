// Paste builds from coded lines (the line records they write, PackBits strips of libtiff,
// builds open side by side) and cuts of a layer shown in a window (past the edge against
// ImageMagick's crop and extent, through a map of another resolution, the orientation
// code, a rectangle wholly outside, and an element left alone when the cut fails).
#include "raster/render/tests/render_fixture.h"

#include <sstream>

#include "pageops_testutil.h"
#include "vx/com.h"
#include "vx/eel.h"
#include "vx/stubs.h"

namespace {

namespace rt = rendertest;
using marktest::Bytes;

// The line records of a store's strip 0 (or another plane), each as its words or bytes.
Rast* StoreOf(OBJ_Object* o) { return static_cast<Rast*>(OBJ_PrivateDataTrace(o, VX_HERE)); }

// Entries are read in order from 0 and each is drained before the next, so asking for entry 2
// reads and drops 0 and 1. A store that can't be opened gives an empty list, which the callers'
// size or equality checks then report.
std::vector<Bytes> Records(OBJ_Object* store, int32_t entry = 0) {
    Rast* r = StoreOf(store);
    std::vector<Bytes> out;
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    RSL_Con* h = RSL_OpenRast(store, &whole, RSL_OPEN_READ);
    if (!h) return out;
    int32_t len = 0;
    for (int32_t e = 0; e <= entry; ++e) {
        Bytes all;
        while (uint8_t* b = RSL_GetBlock(h, e, &len)) all.append(reinterpret_cast<char*>(b), size_t(len));
        if (e < entry) continue;
        // Each record is a 4-byte length n followed by n bytes. The step comes from
        // TRL_RECORD_BYTES rather than 4 + n, so any filler after the bytes is stepped over and
        // kept out of the result. The length is copied with memcpy because the position in the
        // string need not be aligned.
        for (size_t at = 0; at + 4 <= all.size();) {
            uint32_t n;
            memcpy(&n, all.data() + at, 4);
            out.push_back(all.substr(at + 4, n));
            at += TRL_RECORD_BYTES(n);
        }
    }
    RSL_CloseRast(h);
    return out;
}

// The store's lines as its reader gives them.
std::vector<Bytes> ReadLines(OBJ_Object* store) {
    Rast* r = StoreOf(store);
    marktest::Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t form = -1, n = 0, w = 0;
    // The reader stage sets form, which the sink stage then takes, so the two must be added in
    // this order. After a failure the later steps are skipped, but the pipeline is still closed
    // before the result is checked.
    int32_t rc = TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr);
    if (rc == 0) rc = ICL_AddTransToPipe(p, marktest::SinkProc, &sink, 0, ICL_KIND_SINK, form);
    if (rc == 0) rc = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(rc, 0);
    return marktest::Flat(sink);
}

std::vector<int32_t> Words(const Bytes& b) { return marktest::Entries(b); }

// Holds one open build. Close hands the finished store to the caller, who must destroy it, and
// clears b so that the destructor doesn't close the build a second time. If a failed assertion
// leaves the test early, the destructor closes the build and destroys the store itself.
struct Build {
    void* b;
    Build(int32_t w, int32_t h, int32_t type) : b(PIL_BuildPaste_Open(w, h, type)) {}
    OBJ_Object* Close() {
        OBJ_Object* s = static_cast<OBJ_Object*>(PIL_BuildPaste_Close(b));
        b = nullptr;
        return s;
    }
    ~Build() {
        if (b) pagetest::Destroy(static_cast<OBJ_Object*>(PIL_BuildPaste_Close(b)));
    }
};

class PasteBuild : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
};

TEST_F(PasteBuild, LineCodesWriteTheirRecords) {
    {
        Build b(10, 2, TRL_TBL);
        ASSERT_NE(b.b, nullptr);
        const Bytes raw = marktest::B({0xF0, 0x00});
        // The count is 0, yet the record below covers all 10 pixels: a raw bilevel line is taken
        // to the build's width.
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 11, 0, raw.data()), 0);
        // Runs alternate and start with white: 3 white, 2 black, 5 white. The count passed with
        // them is their sum in pixels, 10, not the number of runs.
        const uint16_t runs[] = {3, 2, 5};
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 14, 10, runs), 0);
        OBJ_Object* s = b.Close();
        const auto rec = Records(s);
        ASSERT_EQ(rec.size(), 2u);
        // Entries are the 1-based columns where the colour changes, closed by width + 1. The bits
        // 1111 0000 00 turn black at 1 and white at 5, and three 11s follow.
        EXPECT_EQ(Words(rec[0]), (std::vector<int32_t>{1, 5, 11, 11, 11}));
        // White 3 puts the change to black at 4, and black 2 the change back at 6. The last white
        // run ends at 6 + 5 = 11 and adds that entry itself, hence four 11s here against three for
        // the raw line.
        EXPECT_EQ(Words(rec[1]), (std::vector<int32_t>{4, 6, 11, 11, 11, 11}));
        Rast* r = StoreOf(s);
        EXPECT_EQ(r->imageWidth, 10);
        EXPECT_EQ(r->imageLength, 2);
        EXPECT_EQ(r->dataType, TRL_TBL);
        pagetest::Destroy(s);
    }
    {
        Build b(2, 1, TRL_RGB);
        const Bytes px = marktest::B({10, 20, 30, 40, 50, 60});
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 11, 2, px.data()), 0);
        // A refused code must write nothing: the build has room for one line, and each plane below
        // still holds just the record of the line before.
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 71, 2, px.data()), -1);
        OBJ_Object* s = b.Close();
        EXPECT_EQ(StoreOf(s)->planes, 3);
        EXPECT_EQ(StoreOf(s)->dataType, TRL_PLANES);
        // The interleaved pixels are split by plane: bytes 0 and 3 go to the first, 1 and 4 to the
        // second, 2 and 5 to the third.
        EXPECT_EQ(Records(s, 0), std::vector<Bytes>{marktest::B({10, 40})});
        EXPECT_EQ(Records(s, 1), std::vector<Bytes>{marktest::B({20, 50})});
        EXPECT_EQ(Records(s, 2), std::vector<Bytes>{marktest::B({30, 60})});
        pagetest::Destroy(s);
    }
    {
        Build b(4, 2, TRL_8BIT);
        const uint16_t runs[] = {1, 1};
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 14, 2, runs), -1);
        const Bytes packed = marktest::B({0xFD, 7}); // four bytes of 7
        // The count is that of the coded bytes, 2, not of the 4 pixels they unpack to. 0xFD is -3
        // as a signed byte, so the byte after it is repeated 1 + 3 = 4 times.
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 12, 2, packed.data()), 0);
        const Bytes raw = marktest::B({1, 2, 3, 4, 5, 6}); // longer than the width: cut to it
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 11, 6, raw.data()), 0);
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 99, 1, raw.data()), -1);
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(nullptr, 11, 1, raw.data()), -1);
        OBJ_Object* s = b.Close();
        // Two records for five calls: the run-length line, the unknown code and the call without a
        // build were refused without using up a line.
        EXPECT_EQ(Records(s), (std::vector<Bytes>{marktest::B({7, 7, 7, 7}), marktest::B({1, 2, 3, 4})}));
        pagetest::Destroy(s);
    }
    EXPECT_EQ(PIL_BuildPaste_Close(nullptr), nullptr);
}

// Runs that never reach the count stop at the line's end, and zero runs join their neighbours.
TEST_F(PasteBuild, RunLengthsStopAtTheWidth) {
    Build b(8, 2, TRL_TBL);
    std::vector<uint16_t> runs(40, 0);
    runs[0] = 2, runs[1] = 3, runs[2] = 0, runs[3] = 1; // white 2, black 3 + 1
    EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 14, 100000, runs.data()), 0);
    std::vector<uint16_t> wide(40, 60000);
    EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 14, 70000, wide.data()), 0);
    OBJ_Object* s = b.Close();
    const auto rec = Records(s);
    ASSERT_EQ(rec.size(), 2u);
    // White 2 puts the change to black at 3. The zero white run joins black 3 and 1 into one run
    // of 4, so white returns at 7. The runs cover only 6 of the 8 pixels; the rest stays white and
    // the record closes with 9s.
    EXPECT_EQ(Words(rec[0]), (std::vector<int32_t>{3, 7, 9, 9, 9}));
    // The first white run is already longer than the line, so it is cut at 9 and no black is left.
    EXPECT_EQ(Words(rec[1]), (std::vector<int32_t>{9, 9, 9, 9}));
    pagetest::Destroy(s);
}

// Two builds interleaved keep their own buffers: each store is its own lines.
TEST_F(PasteBuild, TwoOpenBuildsStayApart) {
    std::mt19937 rng(7);
    Build a(3000, 20, TRL_TBL), c(17, 20, TRL_TBL);
    ASSERT_NE(a.b, nullptr);
    ASSERT_NE(c.b, nullptr);
    markkit::Page pa = pagetest::Blank(3000, 20), pc = pagetest::Blank(17, 20);
    for (auto& v : pa.bits) v = uint8_t(rng());
    for (auto& v : pc.bits) v = uint8_t(rng() & 0x0F);
    // Lines are added in turn, so a line buffer shared by the builds would mix a 3000-pixel line
    // with a 17-pixel one.
    for (int32_t y = 0; y < 20; ++y) {
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(a.b, 11, 0, pa.bits.data() + size_t(y) * pa.Stride()), 0);
        EXPECT_EQ(PIL_BuildPaste_AddDGN88Line(c.b, 11, 0, pc.bits.data() + size_t(y) * pc.Stride()), 0);
    }
    // Byte 2 of a 17-pixel line holds pixels 16 to 23, and only its top bit lies within the width.
    // The expected page is cleaned only after the lines were added, so the build did receive the
    // stray bits and has to drop them. 3000 pixels fill 375 whole bytes, so the other page needs
    // no such step.
    for (int32_t y = 0; y < 20; ++y) pc.bits[size_t(y) * pc.Stride() + 2] &= 0x80; // past the width
    OBJ_Object* sa = a.Close();
    OBJ_Object* sc = c.Close();
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(sa), pa));
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(sc), pc));
    pagetest::Destroy(sa);
    pagetest::Destroy(sc);
}

struct Strips {
    int32_t width = 0, length = 0, photometric = 0;
    std::vector<Bytes> strips;
};

// The script prints width, length and photometric, then one hex word per strip. If it fails,
// everything stays zero and empty, and the caller's check of the width stops the test.
Strips ReadStrips(const std::string& tif) {
    Strips s;
    int status = -1;
    std::istringstream in(marktest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) +
                                              "/tiff_strips.py " + tif, &status));
    if (status != 0) return s;
    in >> s.width >> s.length >> s.photometric;
    std::string hex;
    while (in >> hex) {
        Bytes b;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) b.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        s.strips.push_back(b);
    }
    return s;
}

// A line of each strip, PackBits-coded by libtiff, builds the store of the uncoded file.
TEST_F(PasteBuild, PackBitsStripsOfTiffcpBuildTheUncodedImage) {
    if (!marktest::Have("tiffcp") || !rt::HaveConvert()) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
    rt::Engine();
    const std::string pbm = rt::Blobs("bpst_blobs", 613, 97, 5);
    const std::string g4 = rt::ToTiff(pbm, "bpst_blobs");
    const std::string packed = rt::Path("bpst_packed.tif"), plain = rt::Path("bpst_plain.tif");
    // One row per strip makes strip y the coded form of line y, so strips can be fed to the build
    // one by one.
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "packbits", "-r", "1", g4, packed}), 0);
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "none", "-r", "1", g4, plain}), 0);
    const Strips p = ReadStrips(packed), u = ReadStrips(plain);
    ASSERT_EQ(p.width, 613);
    ASSERT_EQ(int32_t(p.strips.size()), 97);
    ASSERT_EQ(int32_t(u.strips.size()), 97);
    Build b(p.width, p.length, TRL_TBL);
    markkit::Page want = pagetest::Blank(u.width, u.length);
    for (int32_t y = 0; y < p.length; ++y) {
        Bytes line = p.strips[size_t(y)], raw = u.strips[size_t(y)];
        // Min-is-black data is inverted into the engine's 1 = black, coded and uncoded alike.
        if (p.photometric == 1) {
            // The uncoded bytes are inverted and then packed again, because flipping the packed
            // line itself would also flip its count bytes. On this path the build therefore gets a
            // line packed by TRL_MSB_to_PBIT instead of the strip as libtiff coded it.
            for (char& c : raw) c = char(~c);
            std::vector<uint8_t> coded(line.size() * 2 + 8);
            line.assign(reinterpret_cast<char*>(coded.data()),
                        size_t(TRL_MSB_to_PBIT(reinterpret_cast<const uint8_t*>(raw.data()), coded.data(), p.width)));
        }
        ASSERT_EQ(PIL_BuildPaste_AddDGN88Line(b.b, 12, int32_t(line.size()), line.data()), 0);
        memcpy(want.bits.data() + size_t(y) * want.Stride(), raw.data(), want.Stride());
    }
    OBJ_Object* s = b.Close();
    EXPECT_TRUE(pagetest::Same(pagetest::PageOf(s), want));
    // The expected page is also held against the source picture; otherwise a wrong black and white
    // sense, applied to both sides alike, would go unnoticed.
    EXPECT_TRUE(pagetest::Same(want, markkit::ReadPbm(pbm)));
    pagetest::Destroy(s);
}

// ---- cut --------------------------------------------------------------------------------

constexpr VXHANDLE kWindow = 0x7A11;

// A page with one layer, reachable through a window handle. The handle is the same constant for
// each test, so the destructor must unregister it; that runs before the page member is destroyed,
// and the handle never points to a dead page.
struct CutWindow {
    rt::Page page;
    OBJ_Object* layer = nullptr;
    COM_GUI gui{};
    CutWindow(int w, int h, const std::string& tif) : page(w, h) {
        layer = page.Add(tif);
        COM_InitGUI(&gui);
        gui.hwnd = kWindow;
        COM_RegisterHWnd(kWindow, page.docwin);
    }
    ~CutWindow() { COM_UnregisterHWnd(kWindow); }
    MPL_Map* Map() { return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(page.docwin, layer, DOC_VIEW_MAP)); }
    // The pixel rectangle as extended WORK coordinates of `map`.
    std::vector<int32_t> Rect(int32_t x1, int32_t x2, int32_t y1, int32_t y2, MPL_Map* map = nullptr) {
        // Both ends are inclusive, so columns 250 to 399 are 150 pixels. The order x1, x2, y1, y2
        // is kept up to the returned vector, which goes to PIL_Cut as it is.
        MPL_Rect c{x1, x2, y1, y2}, wk{}, xw{};
        MPL_COMPtoWORK(&c, &wk, Map());
        // WORK coordinates belong to one map. To express the rectangle in another, it goes through
        // PAGE coordinates, which both maps share.
        if (map) {
            MPL_Rect pg{};
            MPL_WORKtoPAGE(&wk, &pg, Map());
            MPL_PAGEtoWORK(&pg, &wk, map);
        }
        MPL_WORKtoXWORK(&wk, &xw);
        return {xw.x1, xw.x2, xw.y1, xw.y2};
    }
};

// Owns the raster and colour table a cut leaves in it, and also a table the test puts in
// beforehand, so the test must not free either.
struct Element {
    EEL_PASTE e{};
    ~Element() {
        pagetest::Destroy(e.raster);
        if (e.colourTable) SEL_CLOR_Free(static_cast<SEL_CLOR*>(e.colourTable));
    }
};

class Cut : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
    void SetUp() override {
        rt::Engine();
        HEL_OpenHeaderLib();
        if (!rt::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    }
};

markkit::Page Convert(const std::string& src, const std::string& geometry, const std::string& size,
                      const std::string& name) {
    // The crop returns only what lies inside the picture: 150x50+250+10 of a 300x120 page gives
    // 50x50. Clearing the crop's offset lets the extent start at its own corner and add the
    // missing 100 columns in white on the right.
    const std::string out = rt::Path(name + ".pbm");
    EXPECT_EQ(rastertest::Run({"convert", src, "-crop", geometry, "+repage", "-background", "white",
                               "-extent", size, out}),
              0);
    return markkit::ReadPbm(out);
}

TEST_F(Cut, PastTheRightEdgeEqualsCropAndExtentAtAnyResolution) {
    constexpr int W = 300, H = 120;
    const std::string pbm = rt::Blobs("cut_blobs", W, H, 11);
    CutWindow win(W, H, rt::ToTiff(pbm, "cut_blobs"));
    ASSERT_NE(win.layer, nullptr);
    const markkit::Page want = Convert(pbm, "150x50+250+10", "150x50", "cut_want");
    ASSERT_EQ(want.width, 150);
    // Starts at -1 so that the check for 0 shows the cut wrote it.
    int32_t cancel = -1;
    {
        Element el;
        el.e.colourTable = SEL_CLOR_Alloc(16); // an old map is released
        const auto r = win.Rect(W - 50, W + 99, 10, 59);
        ASSERT_EQ(PIL_Cut(&win.gui, r.data(), win.layer, nullptr, &el.e, &cancel, win.Map()), 0);
        EXPECT_EQ(cancel, 0);
        ASSERT_NE(el.e.raster, nullptr);
        EXPECT_TRUE(pagetest::Same(pagetest::PageOf(el.e.raster), want));
        ASSERT_NE(el.e.colourTable, nullptr);
        EXPECT_EQ(static_cast<SEL_CLOR*>(el.e.colourTable)->bits, 1);
        EXPECT_EQ(el.e.orientation, 0);
    }
    {
        // The window's map at another resolution: carried through page coordinates.
        MPL_Map* other = MPL_AllocMap();
        // Rectangle and cut both get this map, while the layer keeps its own. The numbers differ
        // from those above, but the same pixels must come out.
        MPL_SetElemMap(2400, 2400, 0, 0, other);
        MPL_SetCOMPloc(0, 0, W, H, other);
        MPL_SetMapExact(1.0, 1.0, 0, 0, other, 4096);
        Element el;
        const auto r = win.Rect(W - 50, W + 99, 10, 59, other);
        ASSERT_EQ(PIL_Cut(&win.gui, r.data(), win.layer, nullptr, &el.e, &cancel, other), 0);
        EXPECT_TRUE(pagetest::Same(pagetest::PageOf(el.e.raster), want));
        MPL_FreeMap(other);
    }
}

TEST_F(Cut, GreyPastTheEdgeFillsWithWhiteAndOutsideIsBlankOfTheRectangle) {
    constexpr int W = 200, H = 80;
    const std::string pgm = rt::GreyPicture("cut_grey", W, H);
    CutWindow win(W, H, rt::ToTiff(pgm, "cut_grey"));
    ASSERT_NE(win.layer, nullptr);
    int32_t cancel = 0;
    Element el;
    // Columns 170 to 219: 30 inside the picture and 20 past its edge.
    const auto r = win.Rect(W - 30, W + 19, 0, 9);
    ASSERT_EQ(PIL_Cut(&win.gui, r.data(), win.layer, nullptr, &el.e, &cancel, win.Map()), 0);
    Rast* s = StoreOf(el.e.raster);
    ASSERT_EQ(s->width, 50);
    ASSERT_EQ(s->length, 10);
    const auto lines = ReadLines(el.e.raster);
    ASSERT_EQ(lines.size(), 10u);
    const Bytes src = marktest::ReadFile(pgm);
    // The picture has one byte per pixel, so the last W * H bytes are the data and the header
    // needs no parsing.
    const size_t data = src.size() - size_t(W) * H;
    // Pixels are indices into the cut's own table, so the fill value is looked up there rather
    // than taken to be 255.
    const int32_t white = SEL_CLOR_GetNearestIndex(static_cast<SEL_CLOR*>(el.e.colourTable), 0xFFFFFF, 0);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 50; ++x) {
            const uint8_t want = x < 30 ? uint8_t(src[data + size_t(y) * W + size_t(W - 30 + x)]) : uint8_t(white);
            ASSERT_EQ(uint8_t(lines[size_t(y)][size_t(x)]), want) << x << "," << y;
        }

    // Wholly below, and wholly to the right: a white raster of the rectangle's size.
    for (const auto& box : {win.Rect(10, 29, H + 40, H + 46), win.Rect(W + 5, W + 24, 3, 9)}) {
        // Both boxes are 20 columns by 7 lines, so one set of checks serves the two.
        Element o;
        ASSERT_EQ(PIL_Cut(&win.gui, box.data(), win.layer, nullptr, &o.e, &cancel, win.Map()), 0);
        Rast* b = StoreOf(o.e.raster);
        EXPECT_EQ(b->width, 20);
        const auto got = ReadLines(o.e.raster);
        EXPECT_EQ(int32_t(got.size()), b->length);
        EXPECT_EQ(b->length, 7);
        for (const Bytes& l : got) EXPECT_EQ(l, Bytes(20, char(white)));
    }
}

// A palette without white gets the standard colours merged in; the edge is filled with white.
TEST_F(Cut, PaletteWithoutWhiteIsMergedAndFilledWithWhite) {
    constexpr int W = 60, H = 20;
    std::string ppm = "P6\n60 20\n255\n";
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Two reds by two greens with a fixed blue give four colours, none of them white.
            ppm.push_back(char(x < 30 ? 200 : 10));
            ppm.push_back(char(y < 10 ? 30 : 90));
            ppm.push_back(char(60));
        }
    const std::string src = rt::Path("cut_pal.ppm");
    marktest::WriteFile(src, ppm);
    CutWindow win(W, H, rt::ToTiff(src, "cut_pal", true));
    ASSERT_NE(win.layer, nullptr);
    auto* layerMap = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, win.layer, DOC_VIEW_PALETTE));
    ASSERT_NE(layerMap, nullptr);
    int32_t cancel = 0;
    Element el;
    const auto r = win.Rect(W - 10, W + 9, 0, 4);
    ASSERT_EQ(PIL_Cut(&win.gui, r.data(), win.layer, nullptr, &el.e, &cancel, win.Map()), 0);
    auto* merged = static_cast<SEL_CLOR*>(el.e.colourTable);
    ASSERT_NE(merged, nullptr);
    // The element frees its table, so sharing the layer's would leave the layer with a freed one.
    ASSERT_NE(merged, layerMap);
    // More than 256 colours would not fit the one-byte pixels.
    EXPECT_LE(merged->coloursUsed, 256);
    EXPECT_GT(merged->coloursUsed, layerMap->coloursUsed);
    for (int32_t i = 0; i < layerMap->coloursUsed; ++i) {
        const SEL_CLOR_Entry& e = layerMap->entries[i];
        // The colour is tried with red in the low byte and in the high byte, and either match
        // counts.
        EXPECT_EQ(SEL_CLOR_IsColourPresent(merged, uint32_t(e.red) | uint32_t(e.green) << 8 | uint32_t(e.blue) << 16) ||
                      SEL_CLOR_IsColourPresent(merged, uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue),
                  1);
    }
    const int32_t white = SEL_CLOR_GetNearestIndex(merged, 0xFFFFFF, 0);
    ASSERT_GE(white, 0);
    // The nearest index exists even in a table without white, so the entry itself must be checked
    // to be pure white.
    EXPECT_EQ(merged->entries[white].red, 255);
    EXPECT_EQ(merged->entries[white].green, 255);
    EXPECT_EQ(merged->entries[white].blue, 255);
    const auto lines = ReadLines(el.e.raster);
    ASSERT_EQ(lines.size(), 5u);
    for (const Bytes& l : lines) {
        ASSERT_EQ(l.size(), 20u);
        for (int x = 10; x < 20; ++x) EXPECT_EQ(uint8_t(l[size_t(x)]), uint8_t(white)) << x;
    }
}

TEST_F(Cut, TurnedAndMirroredGivesFiveAndAFailureLeavesTheElement) {
    constexpr int W = 120, H = 60;
    const std::string pbm = rt::Blobs("cut_turn", W, H, 3);
    CutWindow win(W, H, rt::ToTiff(pbm, "cut_turn"));
    ASSERT_NE(win.layer, nullptr);
    // Taken while the view still has its original map; the last call below uses it once an equal
    // map is back in place.
    const auto r = win.Rect(0, 19, 0, 9);
    MPL_Map* turned = MPL_AllocMap();
    *turned = *win.Map();
    MPL_SetElemMap(1200, 1200, 1, 4, turned);
    MPL_SetCOMPloc(0, 0, W, H, turned);
    MPL_SetMapExact(1.0, 1.0, 0, 0, turned, 4096);
    // Copied before the view's map is replaced, since Map() returns the turned one from then on.
    MPL_Map* plain = MPL_AllocMap();
    *plain = *win.Map();
    ISL_SetViewProperty(win.page.docwin, win.layer, DOC_VIEW_MAP, VXLPARAM(turned));
    int32_t cancel = 0;
    Element el;
    // The rectangle is computed anew because Map() now gives the turned map, and r holds
    // coordinates of the former one.
    ASSERT_EQ(PIL_Cut(&win.gui, win.Rect(0, 19, 0, 9).data(), win.layer, nullptr, &el.e, &cancel, turned), 0);
    EXPECT_EQ(el.e.orientation, 5);
    ISL_SetViewProperty(win.page.docwin, win.layer, DOC_VIEW_MAP, VXLPARAM(plain));

    // Without a layer nothing of the element changes.
    Element kept;
    SEL_CLOR* old = SEL_CLOR_Alloc(16);
    kept.e.colourTable = old;
    EXPECT_EQ(PIL_Cut(&win.gui, r.data(), nullptr, nullptr, &kept.e, &cancel, win.Map()), -1);
    // A successful cut releases the old table, so finding the same pointer shows that the refusal
    // came before that step.
    EXPECT_EQ(kept.e.colourTable, old);
    EXPECT_EQ(kept.e.raster, nullptr);
}

} // namespace
