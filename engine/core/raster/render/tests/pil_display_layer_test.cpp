// A raster layer painted for a view outside the page render: the store taken for each
// display scale (no tolerance at the edge), and a damaged preview retired and repainted.
#include "raster/render/tests/render_testutil.h"

namespace {

using namespace rastertest;
using namespace rendertest;

// A store of an all-black page: what a paint from it looks like is plain to see.
OBJ_Object* BlackStore(int w, int h, const std::string& name) {
    std::string pbm = Path(name + ".pbm");
    WriteBytes(pbm, "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
                        std::string(size_t((w + 7) / 8) * size_t(h), char(0xFF)));
    return G4Store(pbm, name);
}

size_t BlackBits(const std::string& packed) {
    size_t n = 0;
    for (unsigned char c : packed) n += size_t(__builtin_popcount(c));
    return n;
}

// The full store's own paint at a scale: what the layer must show when the full store serves.
std::string FullPaint(OBJ_Object* full, int w, int h, double scale) {
    Layer only(full, w, h);
    View v(w, h, scale, 0);
    SEL_BMAP* b = Mono(v.bw, v.bh);
    EXPECT_EQ(PIL_RenderRaster(nullptr, b, only.layer, v.map, &v.d, &v.d, nullptr), 0);
    std::string s = Packed(b);
    SEL_BMAP_Free(b);
    ISL_SetProperty(only.layer, DOC_PROP_RASTER_DATA, 0); // the store stays the caller's
    return s;
}

TEST(PilDispRastLayer, ScalesChooseTheStoreAndADamagedPreviewIsRepainted) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    if (!Have("/usr/bin/convert") && !Have("/usr/local/bin/convert")) GTEST_SKIP() << "convert missing";
    CodedPage page = MakePage("disp");
    ASSERT_NE(page.store, nullptr);
    OBJ_Object* preview = BlackStore(page.w / 4, page.h / 4, "disp_black");
    ASSERT_NE(preview, nullptr);
    R(preview)->rastClass = RSL_CLASS_PREVIEW;
    R(preview)->scale = 4.0;
    const std::string full02 = FullPaint(page.store, page.w, page.h, 0.2);
    Link(page.store, preview);
    Layer layer(page.store, page.w, page.h);

    struct Case {
        double scale;
        bool fromPreview;
    } cases[] = {{0.2, true}, {0.5, false}, {2.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        View v(page.w, page.h, c.scale, 0);
        SEL_BMAP* b = Mono(v.bw, v.bh);
        ASSERT_EQ(PIL_DispRastLayer(layer.layer, b, &v.d, v.map, nullptr), 0);
        const std::string got = Packed(b);
        if (c.fromPreview) {
            // A quarter-size preview covers all but the rounded-up last column.
            EXPECT_GE(BlackBits(got), size_t(v.bw - 1) * size_t(v.bh));
        } else {
            Link(page.store, nullptr);
            EXPECT_TRUE(got == FullPaint(page.store, page.w, page.h, c.scale));
            Link(page.store, preview);
        }
        EXPECT_EQ(v.d.scale, c.scale); // put back
        SEL_BMAP_Free(b);
    }
    // A preview one ten-thousandth too coarse: the painting with a tolerance takes it, this
    // one keeps the full image.
    R(preview)->scale = 4.0004;
    {
        View v(page.w, page.h, 0.25, 0);
        SEL_BMAP* b = Mono(v.bw, v.bh);
        ASSERT_EQ(PIL_DispRastLayer(layer.layer, b, &v.d, v.map, nullptr), 0);
        EXPECT_LT(BlackBits(Packed(b)), size_t(v.bw) * size_t(v.bh) / 2);
        SEL_BMAP_Free(b);
        EXPECT_EQ(pil_ChooseRast(page.store, 0.25, &v.d), preview);
    }
    R(preview)->scale = 4.0;
    // A preview whose G4 data is junk: it becomes class 2 and the full image is painted.
    OBJ_Object* broken = nullptr;
    {
        static const std::string junk(4000, '\0');
        PipeLine* q = ICL_OpenPipeLine();
        ASSERT_EQ(TRL_OpenReadBuff(q, int32_t(junk.size()), junk.data()), 0);
        ICL_GetCurTrans(q)->outputForm = TRL_G4;
        ASSERT_EQ(TRL_OpenRSLWrite(q, page.h / 4, page.w / 4, page.h / 4, page.w / 4, &broken), 0);
        ASSERT_EQ(ICL_PoolCopy(q), 0);
        ICL_ClosePipeLine(q);
        R(broken)->rastClass = RSL_CLASS_PREVIEW;
        R(broken)->scale = 4.0;
    }
    Link(page.store, broken);
    Link(broken, preview);
    R(preview)->rastClass = RSL_CLASS_UNUSABLE;
    View v(page.w, page.h, 0.2, 0);
    SEL_BMAP* b = Mono(v.bw, v.bh);
    ASSERT_EQ(PIL_DispRastLayer(layer.layer, b, &v.d, v.map, nullptr), 0);
    EXPECT_EQ(RSL_GetClass(R(broken)), RSL_CLASS_UNUSABLE);
    EXPECT_TRUE(Packed(b) == full02);
    // Without a map nothing is painted and nothing failed; without a bitmap it fails.
    EXPECT_EQ(PIL_DispRastLayer(layer.layer, b, &v.d, nullptr, nullptr), 0);
    EXPECT_EQ(PIL_DispRastLayer(layer.layer, nullptr, &v.d, v.map, nullptr), -1);
    SEL_BMAP_Free(b);
}

} // namespace
