// The vector pens over the engine's pen records, and the embedded pen flags of HP-GL files.
#include "cfgpane_fixture.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace {

using namespace cfgtest;

// The fields start at -7, a number the tests never store in a pen. It also differs from the -1
// that stands for "keep" or "no value" in the pattern arguments, so a field still at -7 was not
// written.
struct Pen {
    int32_t colour = -7;
    double width = -7;
    int32_t units = -7;
    int16_t count = -7;
    double d[4] = {-7, -7, -7, -7};
};

// Spreads the struct over the eight out pointers of GetVectorPen and passes its answer on, so a
// refused read can be checked both by code and by the marks left in the struct.
HRESULT Read(IINIVectorPens* pens, int16_t n, Pen* p) {
    return pens->GetVectorPen(n, &p->colour, &p->width, &p->units, &p->count, &p->d[0], &p->d[1], &p->d[2], &p->d[3]);
}

// The steps build on one another: pen 4 keeps what the previous step stored, so moving or removing
// a step changes what later ones expect.
TEST_F(ConfigurationTest, PensKeepTheirUnitAndConvertWidths) {
    Ptr<IINIVectorPens> pens = As<IINIVectorPens>(IID_IINIVectorPens);
    ASSERT_TRUE(pens);
    ASSERT_EQ(pens->SetVectorPen(4, 0x102030, 25.4, vx::cfgpane::VN_UNITS_MM, 2, 1.0, 2.0, -1.0, -1.0), S_OK);
    Pen p;
    ASSERT_EQ(Read(pens.get(), 4, &p), S_OK);
    EXPECT_EQ(p.colour, 0x102030);
    EXPECT_DOUBLE_EQ(p.width, 25.4);
    EXPECT_EQ(p.units, vx::cfgpane::VN_UNITS_MM);
    EXPECT_EQ(p.count, 2);
    EXPECT_DOUBLE_EQ(p.d[1], 2.0);
    double inches = 0;
    // The pen was stored as 25.4 mm, which is one inch; the tolerance allows for rounding in the
    // conversion.
    ASSERT_EQ(pens->get_VectorPenWidth(4, vx::cfgpane::VN_UNITS_INCH, &inches), S_OK);
    EXPECT_NEAR(inches, 1.0, 1e-9);
    EXPECT_EQ(pens->SetVectorPen(4, 0, 1.0, vx::cfgpane::VN_UNITS_CM, 0, 0, 0, 0, 0), -4);

    // -1 keeps: the colour put leaves width and pattern; the pattern put leaves the colour.
    ASSERT_EQ(control_->put_VectorPenColor(4, 0x00FF00), S_OK);
    ASSERT_EQ(control_->SetVectorPenPattern(4, 1, 3.0, -1.0, -1.0, -1.0), S_OK);
    ASSERT_EQ(Read(pens.get(), 4, &p), S_OK);
    EXPECT_EQ(p.colour, 0x00FF00);
    EXPECT_DOUBLE_EQ(p.width, 25.4);
    EXPECT_EQ(p.count, 1);
    EXPECT_DOUBLE_EQ(p.d[0], 3.0);
    // The count says one value but the second is 4.0 instead of -1, and the call is refused.
    EXPECT_EQ(control_->SetVectorPenPattern(4, 1, 3.0, 4.0, -1.0, -1.0), -4);
    // 16777216 is 0x1000000, one more than the largest 24-bit colour 0xFFFFFF.
    EXPECT_EQ(control_->put_VectorPenColor(4, 16777216), -4);
    int32_t colour = 0;
    ASSERT_EQ(control_->get_VectorPenColor(4, &colour), S_OK);
    EXPECT_EQ(colour, 0x00FF00) << "a refused colour changes nothing";
    // 72 points make one inch, so the read below must give 1.0 again, this time from a width
    // stored in another unit.
    ASSERT_EQ(control_->put_VectorPenWidth(4, vx::cfgpane::VN_UNITS_POINTS, 72), S_OK);
    ASSERT_EQ(control_->get_VectorPenWidth(4, vx::cfgpane::VN_UNITS_INCH, &inches), S_OK);
    EXPECT_NEAR(inches, 1.0, 1e-9);

    // A fresh struct, because p already holds values and could not show that the refused read of
    // pen 256 wrote nothing.
    Pen untouched;
    EXPECT_EQ(Read(pens.get(), 256, &untouched), -4);
    EXPECT_EQ(untouched.colour, -7);
    EXPECT_EQ(untouched.count, -7);
    EXPECT_EQ(control_->LoadPenSettings(nullptr), -100);
}

TEST_F(ConfigurationTest, EmbeddedPenFlagsAreSingleFlagsNoneOrAll) {
    Ptr<IINIVectorPens> pens = As<IINIVectorPens>(IID_IINIVectorPens);
    // Each put writes the HPGL section: two of the six values stand for them all.
    for (int32_t v : {2, 240}) {
        ASSERT_EQ(pens->put_EmbeddedPenSetting(v), S_OK) << v;
        int32_t back = 0;
        ASSERT_EQ(pens->get_EmbeddedPenSetting(&back), S_OK);
        EXPECT_EQ(back, v);
    }
    // 3 is 1 and 2 combined, and a combination is refused just as 0 is.
    for (int32_t v : {0, 3, 16, 256, -1}) EXPECT_EQ(control_->put_EmbeddedPenSetting(v), -4) << v;
    auto* hpgl = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    ASSERT_TRUE(hpgl);
    // Written straight into the engine's record, since the put would not accept it. 19 is 16 + 2 +
    // 1 and the getter gives 3: it leaves out the 16, yet reports a combination that the put
    // refuses.
    hpgl->useEmbeddedPens = 19;
    int32_t v = 0;
    ASSERT_EQ(control_->get_EmbeddedPenSetting(&v), S_OK);
    EXPECT_EQ(v, 3);
}

} // namespace
