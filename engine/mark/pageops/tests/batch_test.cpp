// The batch pipe through the core's stubs: one pipe of every step against the steps run one
// pipe each, mirror and negate against ImageMagick, counts against numpy, the crop
// rectangle on its side branch, and an 8-bit palette without white written with the
// palette its lines were re-indexed into.
#include <cmath>

#include "deskew.h"
#include "pageops_testutil.h"
#include "vx/hel.h"
#include "vx/stubs.h"

using namespace marktest;
using namespace markkit;
using namespace pagetest;

namespace {

// The engine is the first member, so it is constructed before dir and still stands while a test
// body destroys its stores and layers.
class Batch : public ::testing::Test {
protected:
    EngineWithMark engine;
    std::string dir = TempDir("batch");
};

// A raster layer with a header of the store's size (the layer owns both).
OBJ_Object* LayerWithHeader(OBJ_Object* store, SEL_CLOR* colours = nullptr) {
    OBJ_Object* layer = LayerOf(store);
    OBJ_Object* header = HEL_AllocateHeader();
    Header* h = HEL_Data(header);
    // The store's private data give its length and width, which go into both size pairs of the
    // header, so the pipe and the layer agree on the size.
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(store, VX_HERE));
    h->length = r->length, h->width = r->width;
    h->imageLength = uint32_t(r->length), h->imageWidth = uint32_t(r->width);
    // The header's own table is freed before the pointer is replaced, or it would leak. From here
    // the header owns colours; with the default null it has none.
    SEL_CLOR_Free(h->colours);
    h->colours = colours;
    EXPECT_EQ(ISL_SetProperty(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header)), 0);
    return layer;
}

// One record serves all kinds: Deskew reads angle and aspect, Crop reads rect, Resize reads from
// and to. Fields of other kinds are ignored.
struct Step {
    enum Kind { Deskew, Despeckle, Crop, Resize, Mirror, Negate } kind;
    double angle = 0, aspect = 1;
    RSL_Rect rect{};
    MPL_Rect from{}, to{};
};

// Adds one step; the size follows it.
int32_t Add(PipeLine* p, const Step& s, int32_t* length, int32_t* width) {
    // On entry length and width are the size of the lines reaching this step, on return the size
    // it hands on. Deskew and crop write the new size themselves; despeckle, mirror and negate
    // keep it.
    switch (s.kind) {
    case Step::Deskew: return PIL_BatchDeskew(p, nullptr, length, width, s.angle, s.aspect, nullptr);
    case Step::Despeckle: return PIL_BatchDespeckle(p, *width, 30, 30, 0);
    case Step::Crop: {
        // The call takes a writable rectangle and s is const, so it gets a copy.
        RSL_Rect r = s.rect;
        return PIL_BatchCrop(p, &r, *length, *width, length, width, nullptr);
    }
    case Step::Resize: {
        // The corners are inclusive, hence the + 1: a target of {0, 499, 0, 199} gives a width of
        // 500 and a length of 200.
        const int32_t e = PIL_BatchResize(p, &s.from, &s.to, 0, 0, nullptr);
        *width = s.to.x2 - s.to.x1 + 1, *length = s.to.y2 - s.to.y1 + 1;
        return e;
    }
    case Step::Mirror: return PIL_BatchMirror(p, *width);
    case Step::Negate: return PIL_BatchNegate(p);
    }
    return -1;
}

// The counts stay at -1, which no count can be, and the range stays zero when the pipe was built
// without measuring.
struct Piped {
    OBJ_Object* store = nullptr;
    int32_t black = -1, white = -1;
    int32_t range[4] = {0, 0, 0, 0};
};

// A pipe over the layer with the steps, the counts and the crop rectangle.
Piped Pipe(OBJ_Object* layer, const std::vector<Step>& steps, bool measure) {
    Piped out;
    auto* p = static_cast<PipeLine*>(PIL_BatchCreatePipe());
    EXPECT_NE(p, nullptr);
    Rast* r = static_cast<Rast*>(
        OBJ_PrivateDataTrace(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA)), VX_HERE));
    // Both ends are inclusive, so a page 1000 wide and 800 long gives {0, 999, 0, 799}.
    RSL_Rect whole{0, r->width - 1, 0, r->length - 1};
    int32_t length = 0, width = 0;
    int32_t e = PIL_BatchRead(p, layer, &whole, &length, &width);
    // Return codes are joined with OR, so a failure in one step survives later successes and one
    // check before the run is enough.
    for (const Step& s : steps) e |= Add(p, s, &length, &width);
    // Measuring is added after the steps, so it sees their result. The pipe is given addresses
    // inside out, which therefore has to stay in place until the run is over.
    if (measure) {
        e |= PIL_BatchGetCropRectangle(p, length, width, out.range);
        e |= PIL_BatchRasterCount(p, &out.black, &out.white, width);
    }
    // The pipe keeps its progress step until it runs, so the cancel flag lives in this function
    // and not in a narrower block.
    int32_t cancel = 0;
    e |= PIL_BatchUpdateBox(p, 304, length, 1, &cancel, " ", nullptr, 0);
    e |= PIL_BatchWrite(p, &out.store, nullptr, length, width);
    EXPECT_EQ(e, 0);
    // A pipe that could not be built in full is not run, but it is closed either way. Callers
    // check the store before they use it.
    if (e == 0) EXPECT_EQ(PIL_BatchRunPipe(p), 0);
    EXPECT_EQ(PIL_BatchClosePipe(p), 0);
    return out;
}

Page Document() {
    Page pg = Blank(1000, 800);
    // Bars three lines thick stand in for text, 24 lines apart, with a left edge that varies: y =
    // 120 starts at x = 120, y = 144 at x = 144. The modulo 5 leaves gaps 37 pixels wide, at y =
    // 120 for instance from x = 185 to 221.
    for (int32_t y = 120; y < 680; y += 24)
        for (int32_t x = 100 + y % 50; x < 880; ++x)
            if ((x / 37 + y / 24) % 5) Set(pg, x, y), Set(pg, x, y + 1), Set(pg, x, y + 2);
    // The products scatter the specks but repeat on every run: k = 1 lands on (919, 729).
    for (int32_t k = 0; k < 400; ++k) Set(pg, (k * 7919) % 1000, (k * 104729) % 800);   // specks
    return pg;
}

TEST_F(Batch, OnePipeEqualsTheStepsRunApart) {
    for (double aspect : {1.0, 2.0}) {
        SCOPED_TRACE(aspect);
        const Page pg = Document();
        OBJ_Object* layer = LayerWithHeader(StoreOf(pg));
        std::vector<Step> steps(6);
        steps[0].kind = Step::Deskew, steps[0].angle = 1.5, steps[0].aspect = aspect;
        steps[1].kind = Step::Despeckle;
        // The deskewed page's size depends on the angle and aspect. This crop brings it back to
        // 1009 - 10 + 1 = 1000 by 804 - 5 + 1 = 800, which is what the resize below takes as its
        // source.
        steps[2].kind = Step::Crop, steps[2].rect = RSL_Rect{10, 1009, 5, 804};
        // Width shrinks to a half and length to a quarter, so a mix-up of the two axes would show.
        steps[3].kind = Step::Resize, steps[3].from = MPL_Rect{0, 999, 0, 799}, steps[3].to = MPL_Rect{0, 499, 0, 199};
        steps[4].kind = Step::Mirror;
        steps[5].kind = Step::Negate;
        Piped all = Pipe(layer, steps, true);
        ASSERT_NE(all.store, nullptr);
        // Each step through a pipe of its own, from the store the step before wrote.
        OBJ_Object* current = layer;
        // Each layer owns its store, so all are kept for the final clean-up. The last store
        // belongs to the last layer; all.store has no layer and is destroyed by itself.
        std::vector<OBJ_Object*> layers{layer};
        Piped last;
        for (const Step& s : steps) {
            last = Pipe(current, {s}, false);
            ASSERT_NE(last.store, nullptr);
            // The next pipe reads its size from the layer, so every intermediate store gets a
            // fresh header of its own size.
            current = LayerWithHeader(last.store);
            layers.push_back(current);
        }
        const Page a = PageOf(all.store), b = PageOf(last.store);
        EXPECT_EQ(a.width, 500);
        EXPECT_EQ(a.lines, 200);
        EXPECT_TRUE(Same(a, b));
        // The counts and the range saw the final lines.
        EXPECT_EQ(all.black, BlackOf(a));
        EXPECT_EQ(all.white, int64_t(a.width) * a.lines - BlackOf(a));
        int32_t want[4] = {0, 0, 0, 0};
        // The reference range is measured on the written store, after the run, and must match what
        // the side branch found while the lines went by.
        EXPECT_EQ(PIL_GetAutoCropRange(nullptr, all.store, want, nullptr), 0);
        EXPECT_EQ(std::vector<int32_t>(all.range, all.range + 4), std::vector<int32_t>(want, want + 4));
        Destroy(all.store);
        for (OBJ_Object* l : layers) Destroy(l);
    }
}

TEST_F(Batch, MirrorAndNegateEqualImageMagickAndCountsEqualNumpy) {
    if (!Have("convert") || system("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "ImageMagick or numpy missing";
    const Page pg = Document();
    WritePbm(dir + "/doc.pbm", pg);
    // Flop mirrors left to right, as the mirror step does; flip would turn the page upside down.
    Shell("convert " + dir + "/doc.pbm -flop -negate " + dir + "/flop.pbm");
    OBJ_Object* layer = LayerWithHeader(StoreOf(pg));
    std::vector<Step> steps(2);
    steps[0].kind = Step::Mirror;
    steps[1].kind = Step::Negate;
    Piped got = Pipe(layer, steps, true);
    ASSERT_NE(got.store, nullptr);
    EXPECT_TRUE(Same(PageOf(got.store), ReadPbm(dir + "/flop.pbm")));
    // Mode L turns the bitmap into bytes of 0 and 255, so zero means black. The script prints
    // black first, then white and a newline, the form the expected string is built in.
    WriteFile(dir + "/count.py", "import sys, numpy\nfrom PIL import Image\n"
                                 "a = numpy.array(Image.open(sys.argv[1]).convert('L'))\n"
                                 "print(int((a == 0).sum()), int((a != 0).sum()))\n");
    const std::string counts = Shell("/usr/bin/python3 " + dir + "/count.py " + dir + "/flop.pbm");
    EXPECT_EQ(counts, std::to_string(got.black) + " " + std::to_string(got.white) + "\n");
    Destroy(got.store);
    Destroy(layer);
}

TEST_F(Batch, DeskewOfAPaletteWithoutWhiteHandsBackTheMergedPalette) {
    const int32_t w = 40, h = 30;
    Source src{{}, TRL_8BIT};
    for (int32_t y = 0; y < h; ++y) {
        Bytes line(size_t(w), '\0');
        // Indices run 0 to 3 along the diagonals, so the expected colour of a pixel follows from x
        // + y alone.
        for (int32_t x = 0; x < w; ++x) line[size_t(x)] = char((x + y) % 4);
        src.groups.push_back({line});
    }
    OBJ_Object* store = nullptr;
    PipeLine* made = ICL_OpenPipeLine();
    ASSERT_EQ(ICL_AddTransToPipe(made, SourceProc, &src, 0, ICL_KIND_SOURCE, TRL_8BIT) |
                  TRL_OpenRSLWrite(made, h, w, h, w, &store),
              0);
    ASSERT_EQ(ICL_PoolCopy(made), 0);
    ICL_ClosePipeLine(made);
    SEL_CLOR* palette = SEL_CLOR_Alloc(256);
    const SEL_CLOR_Entry colours[4] = {{10, 20, 200, 0}, {200, 30, 10, 0}, {40, 180, 40, 0}, {90, 90, 90, 0}};
    // The four colours repeat through all 256 entries, so no entry, used or not, is white.
    for (int i = 0; i < 256; ++i) palette->entries[i] = colours[i % 4];
    palette->coloursUsed = 4;
    OBJ_Object* layer = LayerWithHeader(store, palette);

    auto* p = static_cast<PipeLine*>(PIL_BatchCreatePipe());
    RSL_Rect whole{0, w - 1, 0, h - 1};
    int32_t length = 0, width = 0;
    int32_t e = PIL_BatchRead(p, layer, &whole, &length, &width);
    SEL_CLOR* merged = nullptr;
    // At angle zero the pixels keep their places and only the palette changes. The merged table
    // comes back to the test, which passes it to the write step and frees it at the end.
    e |= PIL_BatchDeskew(p, layer, &length, &width, 0.0, 1.0, &merged);
    ASSERT_NE(merged, nullptr) << "the lines now index another palette";
    OBJ_Object* out = nullptr;
    e |= PIL_BatchWrite(p, &out, merged, length, width);
    ASSERT_EQ(e, 0);
    ASSERT_EQ(PIL_BatchRunPipe(p), 0);
    PIL_BatchClosePipe(p);
    Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(out, VX_HERE));
    ASSERT_NE(r->colours, nullptr);
    // A nearest match need not be exact, so the three channels are checked as well.
    const int32_t white = SEL_CLOR_GetNearestIndex(r->colours, 0xFFFFFF, 0);
    EXPECT_EQ(r->colours->entries[white].red, 255);
    EXPECT_EQ(r->colours->entries[white].green, 255);
    EXPECT_EQ(r->colours->entries[white].blue, 255);
    // Every pixel keeps its colour through the written palette.
    Sink sink;
    PipeLine* back = ICL_OpenPipeLine();
    int32_t form = -1, n = 0, k = 0;
    ASSERT_EQ(TRL_OpenRSLRead(back, &form, &whole, &n, &k, 0, out, nullptr), 0);
    ASSERT_EQ(form, TRL_8BIT);
    ASSERT_EQ(ICL_AddTransToPipe(back, SinkProc, &sink, 0, ICL_KIND_SINK, TRL_8BIT), 0);
    ASSERT_EQ(ICL_PoolCopy(back), 0);
    ICL_ClosePipeLine(back);
    ASSERT_EQ(sink.got.size(), size_t(h));
    int wrong = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const SEL_CLOR_Entry& want = colours[(x + y) % 4];
            // The index goes through uint8_t because char may be signed, which would turn an index
            // of 200 into -56.
            const SEL_CLOR_Entry& got = r->colours->entries[uint8_t(sink.got[size_t(y)][0][size_t(x)])];
            wrong += got.red != want.red || got.green != want.green || got.blue != want.blue;
        }
    EXPECT_EQ(wrong, 0);
    SEL_CLOR_Free(merged);
    Destroy(out);
    Destroy(layer);
}

TEST_F(Batch, DeskewAngleFollowsTheAspectRatio) {
    // arctan(2 tan 1 degree), about 2 degrees, with the pipe's own two constants.
    const double want = std::atan(std::tan(1.0 * 0.01745329251888889) * 2.0) * 57.29577951654374;
    EXPECT_NEAR(want, 1.99939, 1e-4);
    Page pg = Blank(300, 200);
    // One line of 260 black pixels, so more than 250 should be left after the rotation.
    for (int32_t x = 20; x < 280; ++x) Set(pg, x, 100);
    OBJ_Object* layer = LayerWithHeader(StoreOf(pg));
    std::vector<Step> steps(1);
    steps[0].kind = Step::Deskew, steps[0].angle = 1.0, steps[0].aspect = 2.0;
    Piped got = Pipe(layer, steps, false);
    ASSERT_NE(got.store, nullptr);
    vx::mark::DeskewGeometry g{};
    // The geometry takes lines before width, and the corrected angle with its sign reversed
    // against the one given to the pipe.
    ASSERT_TRUE(vx::mark::deskew2_Geometry(200, 300, -want, 0, 2.0, &g));
    const Page a = PageOf(got.store);
    EXPECT_EQ(a.width, g.outWidth);
    EXPECT_EQ(a.lines, g.outLines);
    EXPECT_EQ(BlackOf(a) > 250, true);
    Destroy(got.store);
    Destroy(layer);
}

TEST_F(Batch, OperationsOnAFormTheyCannotTake) {
    auto* p = static_cast<PipeLine*>(PIL_BatchCreatePipe());
    ASSERT_NE(p, nullptr);
    int32_t length = 10, width = 10, lo = 0, wo = 0;
    RSL_Rect r{0, 5, 0, 5};
    const MPL_Rect a{0, 9, 0, 9}, b{0, 4, 0, 4};
    // Nothing has been read into this pipe. Mirror and deskew can still be added, while crop,
    // resize, thumbnail and a read without a layer answer -1; the pipe must close cleanly without
    // a run.
    EXPECT_EQ(PIL_BatchMirror(p, 10), 0);
    EXPECT_EQ(PIL_BatchDeskew(p, nullptr, &length, &width, 1.0, 1.0, nullptr), 0);
    EXPECT_EQ(PIL_BatchCrop(p, &r, 10, 10, &lo, &wo, nullptr), -1);
    EXPECT_EQ(PIL_BatchResize(p, &a, &b, 0, 0, nullptr), -1);
    EXPECT_EQ(PIL_BatchThumbnail(p, nullptr, &a, &b, 0, 0), -1);
    EXPECT_EQ(PIL_BatchRead(p, nullptr, &r, &lo, &wo), -1);
    EXPECT_EQ(PIL_BatchClosePipe(p), 0);
}

} // namespace
