// The raster process, the content range, the pixel counts and despeckle, each reached
// through the core's stubs, on pages made here and by the kit (numpy sums, the kit's
// connected-component oracle).
#include <array>

#include "deskew.h"
#include "pageops_testutil.h"
#include "platform/sel_progress.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

using namespace marktest;
using namespace markkit;
using namespace pagetest;

namespace {

// Drives the raster operations on small pages with known contents and compares results with
// expectations from three sources: arithmetic on the drawn pixels, the geometry function the
// rotation uses, and outside tools run through the shell. A test builds a page, loads it into a
// store or a layer, calls the operation, then reads the result back as a page or as byte lines.
// The helpers between the tests do that loading and reading through pipelines. Results handed out
// by an operation belong to the test, which destroys them beside its inputs. Tests that need
// numpy, PIL or ImageMagick skip when these are missing.
class PageOps : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so the engine is up before the body
    // runs and goes down after it; objects must therefore be destroyed inside the body.
    EngineWithMark engine;
};

// Tries the imports in a real interpreter and reads the exit status, so a missing interpreter and
// a missing module both give false. Error output is dropped because a skip is a normal outcome
// here.
bool Kit() { return system("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") == 0; }

// Passes no palette pointer, so palette cases must call PIL_RastProcess directly. The cancel
// argument is never null: without one from the caller, the address of a local zero is passed, and
// its final value is lost.
OBJ_Object* Process(OBJ_Object* store, MPL_Map* map, double angle, int32_t keep, MPL_Rect* clip, int32_t* len,
                    int32_t* wid, int32_t* cancel = nullptr) {
    int32_t own = 0;
    return static_cast<OBJ_Object*>(
        PIL_RastProcess(nullptr, store, map, angle, keep, clip, len, wid, nullptr, cancel ? cancel : &own));
}

TEST_F(PageOps, RasterProcessTable) {
    Page pg = Blank(1000, 800);
    // Draws 15 lines, y = 100 to 660, each 840 pixels long. Their farthest point lies 420 columns
    // and 300 lines from the centre; turned by 2 degrees it reaches at most about 430 and 315,
    // inside the half size of 500 by 400. The later black count relies on that margin.
    for (int32_t y = 100; y < 700; y += 40)
        for (int32_t x = 80; x < 920; ++x) Set(pg, x, y);
    OBJ_Object* store = StoreOf(pg);
    ASSERT_NE(store, nullptr);
    int32_t len = 0, wid = 0;

    // Angle 0 without a clip copies.
    OBJ_Object* copy = Process(store, nullptr, 0.0, 0, nullptr, &len, &wid);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Same(PageOf(copy), pg));
    // The length comes back as lines and the width as pixels. The unequal sides of 800 and 1000
    // would expose a swap of the two.
    EXPECT_EQ(len, 800);
    EXPECT_EQ(wid, 1000);
    Destroy(copy);

    // The turned size is the rotation's own; keep size cuts the read size out of its centre.
    const double angle = -2.0;
    vx::mark::DeskewGeometry g{};
    // Takes lines before width, then the angle, the keep flag and the aspect ratio. With keep at 0
    // it yields the enlarged size that the next call must report.
    ASSERT_TRUE(vx::mark::deskew2_Geometry(800, 1000, angle, 0, 1.0, &g));
    OBJ_Object* turned = Process(store, nullptr, angle, 0, nullptr, &len, &wid);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(wid, g.outWidth);
    EXPECT_EQ(len, g.outLines);
    const Page whole = PageOf(turned);
    OBJ_Object* kept = Process(store, nullptr, angle, 1, nullptr, &len, &wid);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(wid, 1000);
    EXPECT_EQ(len, 800);
    const Page centre = PageOf(kept);
    // Integer division drops an odd pixel: a turned width of 1028 or of 1029 both give dx = 14.
    // The kept page has to round the same way, or the comparison below is off by a column.
    const int32_t dx = (whole.width - 1000) / 2, dy = (whole.lines - 800) / 2;
    // The flag also ends both loops, so a mismatch is reported once with its offsets and not for
    // each pixel.
    bool same = true;
    for (int32_t y = 0; y < 800 && same; ++y)
        for (int32_t x = 0; x < 1000 && same; ++x) same = centre.Black(x, y) == whole.Black(x + dx, y + dy);
    EXPECT_TRUE(same) << "kept page is not the centre " << dx << ", " << dy << " of the turned one";
    EXPECT_EQ(BlackOf(centre), BlackOf(whole)) << "the lines lie inside the kept size";
    Destroy(kept);

    // A map of 300 by 200 dpi gives the rotation an aspect ratio of 1.5.
    MPL_Map* map = MPL_AllocMap();
    ASSERT_NE(map, nullptr);
    MPL_SetCOMPloc(0, 0, 1000, 800, map);
    MPL_SetElemMap(300, 200, 0, 0, map);
    // The expected ratio of 1.5 holds only if the map gives back exactly 300 and 200, so this is
    // settled before the rotation is judged.
    ASSERT_EQ(MPL_GetXres(map), 300);
    ASSERT_EQ(MPL_GetYres(map), 200);
    ASSERT_TRUE(vx::mark::deskew2_Geometry(800, 1000, angle, 0, 1.5, &g));
    OBJ_Object* aspect = Process(store, map, angle, 0, nullptr, &len, &wid);
    ASSERT_NE(aspect, nullptr);
    EXPECT_EQ(wid, g.outWidth);
    EXPECT_EQ(len, g.outLines);
    Destroy(aspect);

    // A mirrored map turns by the negated angle.
    MPL_SetElemMap(200, 200, 0, 0, map);
    map->compRotation = 4;
    OBJ_Object* mirrored = Process(store, map, angle, 0, nullptr, &len, &wid);
    OBJ_Object* negated = Process(store, nullptr, -angle, 0, nullptr, &len, &wid);
    ASSERT_NE(mirrored, nullptr);
    ASSERT_NE(negated, nullptr);
    EXPECT_TRUE(Same(PageOf(mirrored), PageOf(negated)));
    // The page called whole was turned by -2 without a map. Differing from it shows that the
    // mirror setting took effect; matching the +2 turn alone would not rule out a rotation that
    // ignores the sign.
    EXPECT_FALSE(Same(PageOf(mirrored), whole));
    Destroy(mirrored);
    Destroy(negated);
    Destroy(turned);

    // A clip needs a map; a non-store is refused.
    MPL_Rect clip{10, 20, 10, 20};
    EXPECT_EQ(Process(store, nullptr, 0.0, 1, &clip, &len, &wid), nullptr);
    // This is a valid object of another kind: a layer that could hold a raster, not the raster
    // store itself.
    OBJ_Object* notAStore = DOC_CreateNewLayer(DOC_LAYER_RASTER, 0);
    EXPECT_EQ(Process(notAStore, nullptr, 0.0, 0, nullptr, &len, &wid), nullptr);
    EXPECT_EQ(Process(nullptr, nullptr, 0.0, 0, nullptr, &len, &wid), nullptr);
    Destroy(notAStore);
    MPL_FreeMap(map);
    Destroy(store);
}

// The 8-bit lines of a store, one string of bytes per line.
std::vector<Bytes> LinesOf(OBJ_Object* store) {
    // Width and length come from the store's private data, and the rectangle built from them has
    // inclusive ends, hence the minus one on both.
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t form = -1, n = 0, w = 0;
    // Each later step runs only if the one before returned 0, while the pipeline is closed on
    // every path. The checks are EXPECT because ASSERT returns without a value and cannot be used
    // in a function that returns one.
    int32_t rc = TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr);
    if (rc == 0) rc = ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_8BIT);
    if (rc == 0) rc = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(form, TRL_8BIT);
    std::vector<Bytes> lines = Flat(sink);
    // Cuts off bytes beyond the page width, so joined lines can be compared with the input, which
    // has none. A line that came out short would be filled with zero bytes.
    for (Bytes& l : lines) l.resize(size_t(r->width));
    return lines;
}

// Writes three bytes for each used entry in the order red, green, blue, the layout the script
// reshapes into rows of three. Fields are read by name, so the order of the entry's members does
// not matter.
Bytes PaletteBytes(const SEL_CLOR* m) {
    Bytes b;
    for (int32_t i = 0; i < m->coloursUsed; ++i) b += B({m->entries[i].red, m->entries[i].green, m->entries[i].blue});
    return b;
}

// A palette without white comes back merged with the 16 standard colours, and the lines are
// re-indexed into it: numpy checks every pixel keeps its colour and the map holds white.
TEST_F(PageOps, PaletteWithoutWhiteIsMergedAndReindexed) {
    if (system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) GTEST_SKIP() << "numpy missing";
    const std::vector<std::array<int, 3>> colours = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {12, 12, 12},
                                                     {140, 140, 20}, {90, 10, 160}, {240, 230, 200}, {70, 70, 70}};
    SEL_CLOR* old = SEL_CLOR_Alloc(256);
    ASSERT_NE(old, nullptr);
    // Each triple is stored back to front: {200, 30, 30} becomes the initialiser {30, 30, 200, 0}.
    // Both palettes are later written out by the same function, so the comparison does not depend
    // on this order.
    for (size_t i = 0; i < colours.size(); ++i)
        old->entries[i] = SEL_CLOR_Entry{uint8_t(colours[i][2]), uint8_t(colours[i][1]), uint8_t(colours[i][0]), 0};
    old->coloursUsed = int32_t(colours.size());
    old->greyKind = 0;
    const int32_t w = 61, h = 23;
    Source src{{}, TRL_8BIT};
    Bytes in;
    for (int32_t y = 0; y < h; ++y) {
        Bytes line;
        for (int32_t x = 0; x < w; ++x) line.push_back(char((x * 3 + y * 5) % int32_t(colours.size())));
        in += line;
        src.groups.push_back({line});
    }
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    // The results of both calls are combined with a bitwise or, so both stages are added
    // regardless, and the copy runs only when both returned 0.
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_8BIT) |
                TRL_OpenRSLWrite(p, h, w, h, w, &store);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    ASSERT_EQ(r, 0);

    // The call replaces this pointer when it merges, so the old palette needs its own name for the
    // comparison and for freeing.
    SEL_CLOR* map = old;
    int32_t len = 0, wid = 0, cancel = 0;
    // Angle 0 without a clip leaves the geometry alone, so input and output pixels correspond one
    // to one and only their indices may differ.
    auto* copy = static_cast<OBJ_Object*>(PIL_RastProcess(nullptr, store, nullptr, 0.0, 0, nullptr, &len, &wid, &map, &cancel));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(map, old) << "the map pointer names the merged palette";
    // Line bytes are the indices, so more than 256 entries could not be addressed.
    EXPECT_LE(map->coloursUsed, 256);
    EXPECT_GE(map->coloursUsed, int32_t(colours.size()));
    Bytes out;
    for (const Bytes& l : LinesOf(copy)) out += l;
    ASSERT_EQ(out.size(), in.size());

    const std::string d = TempDir("paltopal");
    WriteFile(d + "/old.pal", PaletteBytes(old));
    WriteFile(d + "/new.pal", PaletteBytes(map));
    WriteFile(d + "/in.idx", in);
    WriteFile(d + "/out.idx", out);
    int status = -1;
    // The index range is checked before new[o] is looked up. A pixel counts as bad if any of its
    // three channels differs. A failed assert ends Python with a nonzero status, and the redirect
    // puts its message into the text that the checks below print.
    const std::string said = Shell(
        "/usr/bin/python3 -c \"import numpy as n, sys; d = sys.argv[1]; "
        "r = lambda f: n.fromfile(d + '/' + f, dtype=n.uint8); "
        "old = r('old.pal').reshape(-1, 3); new = r('new.pal').reshape(-1, 3); i = r('in.idx'); o = r('out.idx'); "
        "assert (o < len(new)).all(), 'index past the map'; "
        "assert (new == 255).all(axis=1).any(), 'no white'; "
        "bad = (new[o] != old[i]).any(axis=1).sum(); assert bad == 0, '%d pixels changed colour' % bad; "
        "print('ok', len(new))\" " + d + " 2>&1", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.substr(0, 2), "ok") << said;

    // A palette that holds white, and a grey map, are left alone.
    old->entries[6] = SEL_CLOR_Entry{255, 255, 255, 0};
    // A separate pointer is used because map still names the merged palette, which has to be freed
    // at the end.
    SEL_CLOR* same = old;
    OBJ_Object* kept = static_cast<OBJ_Object*>(PIL_RastProcess(nullptr, store, nullptr, 0.0, 0, nullptr, &len, &wid, &same, &cancel));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(same, old);
    Bytes back;
    for (const Bytes& l : LinesOf(kept)) back += l;
    // Equal bytes show that no index was translated, which an unchanged palette pointer alone
    // would not prove.
    EXPECT_EQ(back, in);
    Destroy(kept);
    Destroy(copy);
    // Two palettes are freed, and the earlier check that the pointers differ keeps this from being
    // a double free.
    SEL_CLOR_Free(map);
    SEL_CLOR_Free(old);
    Destroy(store);
}

TEST_F(PageOps, ClipThroughTheMapMovesItsComponentToTheOrigin) {
    Page pg = Blank(200, 100);
    for (int32_t x = 50; x < 60; ++x) Set(pg, x, 40);
    OBJ_Object* store = StoreOf(pg);
    MPL_Map* map = MPL_AllocMap();
    MPL_SetCOMPloc(30, 20, 200, 100, map);
    MPL_SetElemMap(200, 200, 0, 0, map);
    // The call is expected to move the component in the caller's map, so its position is saved
    // first.
    const MPL_Rect before = map->compRect;
    MPL_Rect clip{};
    // The WORK rectangle of columns 40 to 79, lines 30 to 49 once the component sits at 0, 0.
    MPL_Map probe = *map;
    // The far edges must be reduced before the near ones are set to zero, as they need the old
    // near values. The work is done on a copy, because shifting the real map would already do the
    // move under test.
    probe.compRect.x2 -= probe.compRect.x1;
    probe.compRect.y2 -= probe.compRect.y1;
    probe.compRect.x1 = probe.compRect.y1 = 0;
    // The order is x1, x2, y1, y2 with inclusive ends: 40 columns and 20 lines.
    MPL_Rect comp{40, 79, 30, 49};
    ASSERT_EQ(MPL_COMPtoWORK(&comp, &clip, &probe), 0);
    int32_t len = 0, wid = 0;
    OBJ_Object* cut = Process(store, map, 0.0, 0, &clip, &len, &wid);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(map->compRect.x1, 0);
    EXPECT_EQ(map->compRect.y1, 0);
    // Only the position may change; the far edge has to keep the component's extent.
    EXPECT_EQ(map->compRect.x2, before.x2 - before.x1);
    EXPECT_EQ(wid, 40);
    EXPECT_EQ(len, 20);
    const Page got = PageOf(cut);
    EXPECT_EQ(BlackOf(got), 10);
    EXPECT_TRUE(got.Black(10, 10) && got.Black(19, 10) && !got.Black(20, 10));
    Destroy(cut);
    MPL_FreeMap(map);
    Destroy(store);
}

TEST_F(PageOps, LayerProcessTakesTheLayersRaster) {
    Page pg = Blank(64, 32);
    Set(pg, 5, 5);
    // The store goes into the layer and is not destroyed separately; destroying the layer at the
    // end covers both.
    OBJ_Object* layer = LayerOf(StoreOf(pg));
    int32_t len = 0, wid = 0, cancel = 0;
    auto* copy = static_cast<OBJ_Object*>(
        PIL_LayerProcess(nullptr, layer, nullptr, 0.0, 0, nullptr, &len, &wid, nullptr, &cancel));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Same(PageOf(copy), pg));
    Destroy(copy);
    // Not a raster layer, or no raster: NULL.
    OBJ_Object* vector = DOC_CreateNewLayer(2, 0);
    EXPECT_EQ(PIL_LayerProcess(nullptr, vector, nullptr, 0.0, 0, nullptr, &len, &wid, nullptr, &cancel), nullptr);
    OBJ_Object* empty = DOC_CreateNewLayer(DOC_LAYER_RASTER, 0);
    EXPECT_EQ(PIL_LayerProcess(nullptr, empty, nullptr, 0.0, 0, nullptr, &len, &wid, nullptr, &cancel), nullptr);
    EXPECT_EQ(PIL_LayerProcess(nullptr, nullptr, nullptr, 0.0, 0, nullptr, &len, &wid, nullptr, &cancel), nullptr);
    Destroy(vector);
    Destroy(empty);
    Destroy(layer);
}

TEST_F(PageOps, ContentRangeAndCrop) {
    struct Case {
        const char* name;
        std::vector<std::array<int32_t, 4>> boxes; // x0, x1, y0, y1 inclusive
        // Uses the order of the boxes: first and last column, first and last line. The cut size
        // follows from it, as in 199 - 100 + 1 = 100 by 60 - 50 + 1 = 11. The white page gives a
        // first column of 299, its last one, and an end before it, so start greater than end means
        // nothing was found.
        std::array<int32_t, 4> range;
        int32_t cutW, cutL; // 0: no cut
    };
    const std::vector<Case> cases = {
        {"block", {{100, 199, 50, 60}}, {100, 199, 50, 60}, 100, 11},
        {"corner pixel", {{0, 0, 0, 0}}, {0, 0, 0, 0}, 1, 1},
        {"two marks", {{3, 3, 90, 95}, {280, 299, 7, 7}}, {3, 299, 7, 95}, 297, 89},
        {"all white", {}, {299, -2, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        Page pg = Blank(300, 100);
        for (auto& b : c.boxes)
            for (int32_t y = b[2]; y <= b[3]; ++y)
                for (int32_t x = b[0]; x <= b[1]; ++x) Set(pg, x, y);
        OBJ_Object* store = StoreOf(pg);
        // Filled with 7 so that the white page's expected values cannot be there unless the call
        // wrote them.
        int32_t range[4] = {7, 7, 7, 7}, cancel = 0;
        ASSERT_EQ(PIL_GetAutoCropRange(nullptr, store, range, &cancel), 0) << c.name;
        EXPECT_EQ((std::array<int32_t, 4>{range[0], range[1], range[2], range[3]}), c.range) << c.name;
        // A marker that is never followed. In the refused case it must still be there, which a
        // null start value could not tell apart from a null written by the call.
        OBJ_Object* cut = reinterpret_cast<OBJ_Object*>(0x1);
        const int32_t rc = PIL_AutoCropRast(store, &cut);
        if (c.cutW == 0) {
            // Nothing to cut to: refused, and nothing handed out.
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_EQ(cut, reinterpret_cast<OBJ_Object*>(0x1)) << c.name;
        } else {
            ASSERT_EQ(rc, 0) << c.name;
            const Page got = PageOf(cut);
            EXPECT_EQ(got.width, c.cutW) << c.name;
            EXPECT_EQ(got.lines, c.cutL) << c.name;
            EXPECT_EQ(BlackOf(got), BlackOf(pg)) << c.name;
            EXPECT_TRUE(got.Black(0, c.range[2] == 0 ? 0 : got.lines - 1) || c.boxes.size() > 1) << c.name;
            Destroy(cut);
        }
        // From here the layer holds the store, so only the layer is destroyed. The layer call must
        // find the same last column, including the -2 of the white page.
        OBJ_Object* layer = LayerOf(store);
        int32_t again[4] = {};
        EXPECT_EQ(PIL_GetAutoCropLayerRange(nullptr, layer, again, &cancel), 0);
        EXPECT_EQ(again[1], c.range[1]);
        Destroy(layer);
    }
    // An 8-bit raster is not measured.
    OBJ_Object* grey = GreyStore(40, 10, 0);
    int32_t range[4], cancel = 0;
    EXPECT_EQ(PIL_GetAutoCropRange(nullptr, grey, range, &cancel), -1);
    Destroy(grey);
    EXPECT_EQ(PIL_GetAutoCropRange(nullptr, nullptr, range, &cancel), -1);
}

TEST_F(PageOps, PixelCounts) {
    int32_t black = -7, white = -7;
    OBJ_Object* layer = LayerOf(StoreOf(Blank(100, 50)));
    ASSERT_EQ(PIL_RastCount(layer, &black, &white), 0);
    EXPECT_EQ(black, 0);
    // The blank page has 100 x 50 = 5000 pixels.
    EXPECT_EQ(white, 5000);
    Destroy(layer);
    OBJ_Object* grey = LayerOf(GreyStore(30, 4, 0));
    EXPECT_EQ(PIL_RastCount(grey, &black, &white), -1);
    Destroy(grey);
    EXPECT_EQ(PIL_RastCount(nullptr, &black, &white), -1);
    // Placed after the hand-made cases so that these still run where the Python modules are
    // missing.
    if (!Kit()) GTEST_SKIP() << "numpy/PIL missing";
    const std::string dir = TempDir("pagecount");
    const std::string f = dir + "/count.pbm";
    // A width of 1237 is 154 bytes and 5 bits, so packed rows end in 3 unused bits that must not
    // be counted. Black and white together have to make 1237 x 1603 = 1982911.
    Shell(Python() + "text " + f + " 1237 1603 2 4");
    const Page pg = ReadPbm(f);
    ASSERT_GT(pg.width, 0);
    const std::string sums = Shell(
        "/usr/bin/python3 -c \"import numpy as n, PIL.Image as I, sys; a = n.array(I.open(sys.argv[1]).convert('1')) == 0; "
        "print(int(a.sum()), int((~a).sum()))\" " + f);
    layer = LayerOf(StoreOf(pg));
    ASSERT_EQ(PIL_RastCount(layer, &black, &white), 0);
    // The newline matches the one that Python's print adds.
    EXPECT_EQ(std::to_string(black) + " " + std::to_string(white) + "\n", sums);
    Destroy(layer);
}

TEST_F(PageOps, DespeckleModesMatchTheOracle) {
    if (!Kit()) GTEST_SKIP() << "numpy/PIL missing";
    const std::string dir = TempDir("pagedespeck");
    const std::string clean = dir + "/clean.pbm", dots = dir + "/dots.pbm", noisy = dir + "/noisy.pbm";
    Shell(Python() + "text " + clean + " 420 300 1 3");
    Shell(Python() + "specks " + clean + " " + dots + " 160 5");
    Shell(Python() + "specks " + dots + " " + noisy + " 160 6 1");
    const Page pg = ReadPbm(noisy);
    ASSERT_GT(pg.width, 0);
    struct Case {
        int32_t mode, blackArea, blackSize, whiteArea, whiteSize;
        // Lists what the oracle must do for a mode, in order. Modes 2 and 3 run the same two
        // passes in opposite order, which can differ because removing specks of one colour can
        // join or split areas of the other. Mode 7 is expected to act like mode 0, cleaning black
        // only.
        std::vector<std::pair<bool, std::pair<int, int>>> passes; // white?, area, size
    };
    const std::vector<Case> cases = {
        {0, 12, 4, 20, 5, {{false, {12, 4}}}},
        {1, 12, 4, 20, 5, {{true, {20, 5}}}},
        {2, 12, 4, 20, 5, {{false, {12, 4}}, {true, {20, 5}}}},
        {3, 12, 4, 20, 5, {{true, {20, 5}}, {false, {12, 4}}}},
        {7, 9, 3, 30, 6, {{false, {9, 3}}}},
    };
    for (const Case& c : cases) {
        std::string from = noisy;
        // Each pass reads the file the previous one wrote: mode 2 goes from noisy to want2_0 to
        // want2_1, and the last file is the expected page.
        for (size_t i = 0; i < c.passes.size(); ++i) {
            const std::string to = dir + "/want" + std::to_string(c.mode) + "_" + std::to_string(i) + ".pbm";
            Shell(Python() + "despeck " + from + " " + to + " " + std::to_string(c.passes[i].second.first) + " " +
                  std::to_string(c.passes[i].second.second) + " " + (c.passes[i].first ? "1" : "0"));
            from = to;
        }
        const Page want = ReadPbm(from);
        OBJ_Object* layer = LayerOf(StoreOf(pg));
        int32_t cancel = 0;
        auto* got = static_cast<OBJ_Object*>(PIL_LayerDespeckle(nullptr, layer, c.blackArea, c.blackSize, c.whiteArea,
                                                                c.whiteSize, c.mode, nullptr, nullptr, &cancel));
        ASSERT_NE(got, nullptr) << "mode " << c.mode;
        EXPECT_TRUE(Same(PageOf(got), want)) << "mode " << c.mode;
        Destroy(got);
        Destroy(layer);
    }
    // Mode 0 with a black area of 0 copies.
    OBJ_Object* layer = LayerOf(StoreOf(pg));
    int32_t cancel = 0;
    // The white limits are still given as 20 and 5, but mode 0 must not use them, so the page
    // comes back with its specks.
    auto* copy = static_cast<OBJ_Object*>(PIL_LayerDespeckle(nullptr, layer, 0, 4, 20, 5, 0, nullptr, nullptr, &cancel));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(Same(PageOf(copy), pg));
    Destroy(copy);
    // An 8-bit layer is not despeckled.
    OBJ_Object* grey = LayerOf(GreyStore(30, 4, 0));
    EXPECT_EQ(PIL_LayerDespeckle(nullptr, grey, 10, 3, 0, 0, 0, nullptr, nullptr, &cancel), nullptr);
    Destroy(grey);
    Destroy(layer);
}

// Cancel pressed in the progress box that the operations nest in: NULL, and the flag says so.
TEST_F(PageOps, CancelInTheProgressBoxGivesNull) {
    Page pg = Blank(200, 120);
    for (int32_t x = 20; x < 180; ++x) Set(pg, x, 60);
    OBJ_Object* layer = LayerOf(StoreOf(pg));
    int gui = 0;
    SEL_UPDATE_Box* box = SEL_UPDATE_Start(0, nullptr, 1, 0, 0);
    ASSERT_NE(box, nullptr);
    // Pressed once, after the box exists, and never again: the press has to last through all three
    // calls below.
    vx::update::PressCancel();
    int32_t cancel = 0;
    EXPECT_EQ(PIL_LayerDespeckle(&gui, layer, 30, 30, 0, 0, 0, nullptr, nullptr, &cancel), nullptr);
    EXPECT_EQ(cancel, 1);
    // Cleared before each call, so a 1 afterwards comes from that call and not from the one
    // before.
    cancel = 0;
    int32_t len = 0, wid = 0;
    EXPECT_EQ(PIL_LayerProcess(&gui, layer, nullptr, 1.0, 1, nullptr, &len, &wid, nullptr, &cancel), nullptr);
    EXPECT_EQ(cancel, 1);
    cancel = 0;
    double angle = 0;
    // This call returns a status and not an object, so a cancel shows as -1.
    EXPECT_EQ(PIL_GetLayerDeskewAngle(&gui, layer, &angle, &cancel), -1);
    EXPECT_EQ(cancel, 1);
    // The box must end before the repeat, otherwise the pending cancel would stop that call too.
    SEL_UPDATE_End(box);
    // Without the box the same calls succeed.
    cancel = 0;
    OBJ_Object* fine = static_cast<OBJ_Object*>(PIL_LayerDespeckle(&gui, layer, 30, 30, 0, 0, 0, nullptr, nullptr, &cancel));
    EXPECT_NE(fine, nullptr);
    EXPECT_EQ(cancel, 0);
    Destroy(fine);
    Destroy(layer);
}

// A page in a store of the given form: bilevel run tables, or 0 and 255 bytes (one plane or
// three).
OBJ_Object* StoreIn(const Page& pg, int32_t form) {
    if (form == TRL_TBL) return StoreOf(pg);
    Source src{{}, form};
    for (int32_t y = 0; y < pg.lines; ++y) {
        // Rows start white and black pixels are set to 0. For three planes the same row is used
        // three times, so the colour page is a grey one and its first plane is enough to read it
        // back.
        Bytes row(size_t(pg.width), '\xff');
        for (int32_t x = 0; x < pg.width; ++x)
            if (pg.Black(x, y)) row[size_t(x)] = 0;
        src.groups.push_back(form == TRL_PLANES ? Group{row, row, row} : Group{row});
    }
    OBJ_Object* store = nullptr;
    PipeLine* p = ICL_OpenPipeLine();
    int32_t r = ICL_AddTransToPipe(p, SourceProc, &src, 0, ICL_KIND_SOURCE, form) |
                TRL_OpenRSLWrite(p, pg.lines, pg.width, pg.lines, pg.width, &store);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(r, 0);
    return store;
}

// The store's lines as a page: bytes below 128 (of the first plane) are black.
Page AnyPageOf(OBJ_Object* store) {
    Rast* rs = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    Sink sink;
    PipeLine* p = ICL_OpenPipeLine();
    RSL_Rect whole{0, rs->width - 1, 0, rs->length - 1};
    int32_t form = -1, n = 0, w = 0;
    int32_t r = TRL_OpenRSLRead(p, &form, &whole, &n, &w, 0, store, nullptr);
    // The sink takes the form that opening the read reported, so one function serves bilevel, grey
    // and plane stores.
    if (r == 0) r = ICL_AddTransToPipe(p, SinkProc, &sink, 0, ICL_KIND_SINK, form);
    if (r == 0) r = ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    EXPECT_EQ(r, 0);
    if (form == TRL_TBL) return FromTables(Flat(sink), rs->width);
    Page pg = Blank(rs->width, rs->length);
    // Lines or bytes that did not arrive stay white in the page instead of being read past the
    // end.
    for (int32_t y = 0; y < pg.lines && size_t(y) < sink.got.size(); ++y) {
        const Bytes& row = sink.got[size_t(y)][0];
        // The cast to unsigned matters where char is signed: a white byte of 255 would be -1 there
        // and count as black.
        for (int32_t x = 0; x < pg.width && size_t(x) < row.size(); ++x)
            if (uint8_t(row[size_t(x)]) < 128) Set(pg, x, y);
    }
    return pg;
}

// Pixels where the pages differ, at the best shift of b by up to 8 pixels each way (the two
// turns centre their sizes apart: the colour turn's output is K / 5 pixels wider), over a's
// black.
double Mismatch(const Page& a, const Page& b) {
    // Both unpacked to a byte a pixel first, b over a's area and 8 pixels around it (white
    // outside b): the 289 shifts then compare plain bytes.
    constexpr int32_t kShift = 8;
    // The margin on both sides lets each shift index the buffer without a bounds test. For a 400 x
    // 300 page, ub is 416 x 316 bytes.
    const int32_t pw = a.width + 2 * kShift;
    std::vector<uint8_t> ua(size_t(a.width) * size_t(std::max(a.lines, 0))), ub(size_t(pw) * size_t(a.lines + 2 * kShift));
    for (int32_t y = 0; y < a.lines; ++y)
        for (int32_t x = 0; x < a.width; ++x) ua[size_t(y) * size_t(a.width) + size_t(x)] = a.Black(x, y);
    for (int32_t y = -kShift; y < a.lines + kShift; ++y)
        for (int32_t x = -kShift; x < a.width + kShift; ++x)
            ub[size_t(y + kShift) * size_t(pw) + size_t(x + kShift)] =
                x >= 0 && y >= 0 && x < b.width && y < b.lines && b.Black(x, y);
    int64_t best = INT64_MAX;
    for (int32_t dy = -kShift; dy <= kShift; ++dy)
        for (int32_t dx = -kShift; dx <= kShift; ++dx) {
            int64_t n = 0;
            for (int32_t y = 0; y < a.lines; ++y) {
                const uint8_t* ra = ua.data() + size_t(y) * size_t(a.width);
                // Points at b's pixel (dx, y + dy). Adding the margin keeps the offset between 0
                // and 16 even for a shift of -8.
                const uint8_t* rb = ub.data() + size_t(y + dy + kShift) * size_t(pw) + size_t(dx + kShift);
                for (int32_t x = 0; x < a.width; ++x) n += ra[x] != rb[x];
            }
            best = std::min(best, n);
        }
    // The divisor is at least 1, so a page without black does not divide by zero. The result can
    // exceed 1, as white pixels of a that are black in b count too.
    return double(best) / double(std::max<int64_t>(BlackOf(a), 1));
}

// +10 degrees turns the page counter-clockwise, as ImageMagick's -rotate -10 does, in every
// form; the opposite turn is far from it.
TEST_F(PageOps, PositiveAnglesTurnCounterClockwiseLikeImageMagick) {
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
    const std::string dir = TempDir("rastsense");
    const std::string page = dir + "/page.pbm";
    // A long bar and a square above its right end: any turn or mirror shows.
    Shell("convert -size 400x300 xc:white -fill black -draw 'rectangle 50,150 350,189' -draw 'rectangle 270,60 329,119' "
          "-threshold 50% " + page);
    const Page pg = ReadPbm(page);
    ASSERT_EQ(pg.width, 400);
    // Turning enlarges the canvas, so the result is cut back to 400 x 300 around the centre and
    // made bilevel again. The signed number in the name keeps the two turns in separate files.
    auto magick = [&](double deg) {
        char name[32];
        snprintf(name, sizeof name, "/im%+.0f.pbm", deg);
        Shell("convert " + page + " -background white -rotate " + std::to_string(deg) +
              " -gravity center -extent 400x300 -threshold 50% " + dir + name);
        return ReadPbm(dir + name);
    };
    const Page ccw = magick(-10), cw = magick(10);
    ASSERT_EQ(ccw.width, 400);
    ASSERT_EQ(ccw.lines, 300);
    for (int32_t form : {int32_t(TRL_TBL), int32_t(TRL_8BIT), int32_t(TRL_PLANES)}) {
        OBJ_Object* store = StoreIn(pg, form);
        ASSERT_NE(store, nullptr);
        int32_t len = 0, wid = 0;
        OBJ_Object* turned = Process(store, nullptr, 10.0, 1, nullptr, &len, &wid);
        ASSERT_NE(turned, nullptr) << form;
        const Page ours = AnyPageOf(turned);
        EXPECT_EQ(ours.width, 400);
        EXPECT_EQ(ours.lines, 300);
        // The drawing has about 15640 black pixels, so 0.06 allows some 940 differing ones for
        // unlike edge handling, while the wrong direction must differ in more than about 4690.
        EXPECT_LT(Mismatch(ccw, ours), 0.06) << "form " << form;
        EXPECT_GT(Mismatch(cw, ours), 0.3) << "form " << form;
        Destroy(turned);
        Destroy(store);
    }
}

} // namespace
