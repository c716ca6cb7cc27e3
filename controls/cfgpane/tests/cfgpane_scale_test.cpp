// Format input scales, snapping and CAD entity highlighting, and the ASCII template file.
#include "cfgpane_fixture.h"

#include <fstream>
#include <vector>

#include "os/profile.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace {

using namespace cfgtest;

constexpr int16_t kDgn = 508;

TEST_F(ConfigurationTest, InputScaleFactorConvertsBetweenInchAndCm) {
    ASSERT_EQ(control_->put_FormatInputScaleFactor(kDgn, vx::cfgpane::VN_UNITS_INCH, 1.0), S_OK);
    double f = 0;
    ASSERT_EQ(control_->get_FormatInputScaleFactor(kDgn, vx::cfgpane::VN_UNITS_CM, &f), S_OK);
    EXPECT_DOUBLE_EQ(f, 2.54);
    ASSERT_EQ(control_->get_FormatInputScaleFactor(kDgn, vx::cfgpane::VN_UNITS_INCH, &f), S_OK);
    EXPECT_DOUBLE_EQ(f, 1.0);
    f = 9;
    EXPECT_EQ(control_->get_FormatInputScaleFactor(kDgn, vx::cfgpane::VN_UNITS_MM, &f), -4);
    EXPECT_EQ(f, 9);
    EXPECT_EQ(control_->put_FormatInputScaleFactor(kDgn, vx::cfgpane::VN_UNITS_FT, 1.0), -4);
    EXPECT_EQ(control_->put_FormatInputScaleFactor(7, vx::cfgpane::VN_UNITS_INCH, 1.0), -11);
}

TEST_F(ConfigurationTest, FitSizesComeBackInTheAskedUnit) {
    ASSERT_EQ(control_->SetFormatInputScaleToFit(kDgn, vx::cfgpane::VN_UNITS_INCH, 2.0, 3.0), S_OK);
    double w = 0, h = 0;
    ASSERT_EQ(control_->GetFormatScaleToFitWidth(kDgn, vx::cfgpane::VN_UNITS_MM, &w), S_OK);
    ASSERT_EQ(control_->GetFormatScaleToFitHeight(kDgn, vx::cfgpane::VN_UNITS_MM, &h), S_OK);
    EXPECT_DOUBLE_EQ(w, 50.8);
    EXPECT_DOUBLE_EQ(h, 76.2);
    ASSERT_EQ(control_->GetFormatScaleToFitWidth(kDgn, vx::cfgpane::VN_UNITS_FT, &w), S_OK);
    EXPECT_NEAR(w, 2.0 / 12, 1e-12);
    EXPECT_EQ(control_->GetFormatScaleToFitWidth(kDgn, vx::cfgpane::VN_UNITS_M, &w), -4);
    EXPECT_EQ(control_->SetFormatInputScaleToFit(kDgn, vx::cfgpane::VN_UNITS_INCH, -1.0, 3.0), -4);
}

CFG_MeasurementWindowSettings* Snap() {
    return static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 0));
}

TEST_F(ConfigurationTest, SnapOffStillStoresRangesAndSwitches) {
    ASSERT_TRUE(Snap());
    std::string before = ReadSettings();
    ASSERT_EQ(control_->SetSnapToObject(vx::cfgpane::VN_SNAPTO_OFF, 10, 20, vx::cfgpane::VN_MEASUREMENT_UNITS_MM,
                                        vx::cfgpane::VN_SNAPTO_MODE_ALL, vx::cfgpane::VN_MEASUREMENT_UNITS_PIXEL, 7,
                                        0x00FF00, VARIANT_FALSE),
              S_OK);
    CFG_MeasurementWindowSettings* m = Snap();
    EXPECT_EQ(m->snapOn, 2);
    EXPECT_EQ(m->xSpacing.unit, 3); // engine mm
    EXPECT_DOUBLE_EQ(m->xSpacing.value, 10);
    EXPECT_DOUBLE_EQ(m->ySpacing.value, 20);
    EXPECT_EQ(m->markerSize, 7);
    EXPECT_EQ(m->markerColor, 0x00FF00u);
    EXPECT_EQ(m->snapEndpoint, 1);
    EXPECT_EQ(m->snapMidpoint, 2);
    EXPECT_EQ(m->snapCenter, 4);
    EXPECT_EQ(m->snapNode, 8);
    EXPECT_EQ(m->snapQuadrant, 16);
    EXPECT_EQ(m->snapInsertion, 128);
    EXPECT_EQ(ReadSettings(), before); // not saved
    ASSERT_EQ(control_->SetSnapToObject(255, 1, 1, vx::cfgpane::VN_MEASUREMENT_UNITS_INCH, 0,
                                        vx::cfgpane::VN_MEASUREMENT_UNITS_PIXEL, 3, 0, VARIANT_TRUE),
              S_OK);
    EXPECT_EQ(m->snapOn, 255);
    EXPECT_EQ(m->snapEndpoint + m->snapMidpoint + m->snapCenter + m->snapNode + m->snapQuadrant + m->snapInsertion, 0);
    EXPECT_FALSE(os::profile::GetSection(SettingsFile(), "Measurement Window").empty());
}

TEST_F(ConfigurationTest, SnapRefusesBadUnitsAndRangesUnchanged) {
    CFG_MeasurementWindowSettings* m = Snap();
    ASSERT_TRUE(m);
    m->snapOn = 1;
    m->markerSize = 5;
    for (int32_t unit : {int32_t(vx::cfgpane::VN_MEASUREMENT_UNITS_DEG), int32_t(vx::cfgpane::VN_MEASUREMENT_UNITS_RAD), 0, 13})
        EXPECT_EQ(control_->SetSnapToObject(1, 1, 1, vx::cfgpane::VN_MEASUREMENT_UNITS_MM, 1, unit, 9, 0, VARIANT_FALSE),
                  S_FALSE)
            << unit;
    EXPECT_EQ(control_->SetSnapToObject(2, -1, 1, vx::cfgpane::VN_MEASUREMENT_UNITS_MM, 1, 3, 9, 0, VARIANT_FALSE),
              S_FALSE);
    EXPECT_EQ(m->snapOn, 1);
    EXPECT_EQ(m->markerSize, 5);
}

struct Highlight {
    int calls = 0;
    int32_t entities = 0, colour = 0, rate = 0, criteria = 0;
    int16_t fixed = 0;
    double size = 0;
} g_highlight;

TEST_F(ConfigurationTest, HighlightRefusesNegativeValuesWithoutAnEngineCall) {
    g_highlight = {};
    Engine().highlightCADEntityCfg = [](int32_t e, int32_t c, int16_t f, double s, int32_t r, int32_t k) {
        ++g_highlight.calls;
        g_highlight = {g_highlight.calls, e, c, r, k, f, s};
        return 5;
    };
    EXPECT_EQ(control_->HighlightCADEntityCfg(1, 255, VARIANT_TRUE, 2.0, -1, 1), S_FALSE);
    EXPECT_EQ(control_->HighlightCADEntityCfg(1, 255, VARIANT_TRUE, -0.5, 1, 1), S_FALSE);
    EXPECT_EQ(g_highlight.calls, 0);
    EXPECT_EQ(control_->HighlightCADEntityCfg(vx::cfgpane::VN_CAD_ENTITY_INDEXING_MTEXT, vx::cfgpane::VN_RGB_RED,
                                              VARIANT_TRUE, 2.5, 3, vx::cfgpane::VN_CAD_ENTITY_INDEXING_CRITERIA_CASE),
              5); // unmapped
    EXPECT_EQ(g_highlight.calls, 1);
    EXPECT_EQ(g_highlight.entities, 2);
    EXPECT_EQ(g_highlight.colour, 16711680);
    EXPECT_EQ(g_highlight.fixed, -1);
    EXPECT_DOUBLE_EQ(g_highlight.size, 2.5);
    EXPECT_EQ(g_highlight.rate, 3);
    EXPECT_EQ(g_highlight.criteria, 4);
}

TEST_F(ConfigurationTest, AsciiTemplateTakesExistingFilesAndKeepsTheOldNameOtherwise) {
    std::string name = dir_ + "/\xE5\x9B\xB3\xE9\x9D\xA2.tif";
    std::ofstream(name) << "template";
    Bstr wide(name);
    ASSERT_EQ(control_->put_AsciiTemplateFilename(wide.get()), S_OK);
    Bstr got;
    ASSERT_EQ(control_->get_AsciiTemplateFilename(got.put()), S_OK);
    EXPECT_EQ(got.Utf8(), name);
    Bstr missing(dir_ + "/missing.txt");
    EXPECT_EQ(control_->put_AsciiTemplateFilename(missing.get()), -100);
    Bstr empty("");
    EXPECT_EQ(control_->put_AsciiTemplateFilename(empty.get()), -100);
    EXPECT_EQ(control_->put_AsciiTemplateFilename(nullptr), -100);
    Bstr tooLong(dir_ + "/" + std::string(600, 'a'));
    EXPECT_EQ(control_->put_AsciiTemplateFilename(tooLong.get()), -100);
    ASSERT_EQ(control_->get_AsciiTemplateFilename(got.put()), S_OK);
    EXPECT_EQ(got.Utf8(), name);
}

} // namespace
