// The tool parameter dialog as a person meets it: on a 300-dpi page's new edit layer the
// Line page takes red, 2 mm and the second line style; the next line drawn with the mouse
// has them, and the page rasterized at 300 dpi shows it 24 pixels thick.
#include "dlg_document_fixture.h"
#include "viw_raster_testutil.h"

#include <algorithm>
#include <cstring>

#include "os/dialog.h"
#include "views/viw/viw.h"
#include "vx/csl.h"
#include "vx/csl_rasterize.h"
#include "vx/csu.h"
#include "vx/eel.h"
#include "vx/rmm.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

class LineToolParms : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(viwtest::InstallElements());
        // 4 by 3 inches at 300 dpi.
        const std::string tif = dir_ + "/blank.tif";
        ASSERT_EQ(rastertest::Run({"convert", "-size", "1200x900", "xc:white", "-monochrome", "-density", "300",
                                   "-compress", "Group4", tif}),
                  0);
        docwin_ = Show(tif);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        page_ = PageOf(docwin_);
        ASSERT_EQ(Run("NEW_EDIT"), 0);
        edit_ = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page_, 18));
        ASSERT_NE(edit_, nullptr);
        ASSERT_NE(Edit(), nullptr);
        ASSERT_EQ(Run("TOOL_LINE"), 0);
    }
    EEL_EDTDESC* Edit() const {
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(edit_, DOC_PROP_EDIT_DATA));
        return data ? EEL_GetEdtDesc(data) : nullptr;
    }
    int32_t Run(const char* name) {
        const int32_t r = CSU_DoCommand(CSL_StrToCommandID(name), 0, docwin_, nullptr, 0, 0);
        win::PumpMessages();
        return r;
    }
    void Mouse(int32_t x, int32_t y, int button) {
        win::Point p{x, y};
        win::ClientToScreen(window_, &p);
        win::input::MouseMove(p.x, p.y);
        win::PumpMessages();
        if (button) {
            win::input::MouseButton(win::input::Button::Left, button > 0);
            win::PumpMessages();
        }
    }
    int32_t Dialog(const od::DialogAnswer& a) {
        od::QueueDialogAnswer(a);
        auto* gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
        return DLG_LayerToolparmsDialogBox(gui, edit_, 1252, nullptr);
    }
    od::DialogAnswer RedTwoMillimetres() const {
        return od::DialogAnswer("DLG_TOOLPARMS_DLG")
            .SelectText(2101, EGF_XlatCOLOURtoSTR(0x0000FF))
            .SelectData(2106, MPL_UNIT_MM)
            .Type(2105, "2")
            .SelectIndex(2108, 1)
            .Click(2121);
    }
    std::vector<EEL_OBJECT*> Elements() const {
        std::vector<EEL_OBJECT*> out;
        EEL_EDTDESC* d = Edit();
        EEL_OBJECT* e = nullptr;
        while (d && d->root && EEL_GetNextObject(d->root, &e, EEL_FILTER_OWN_LIVE) && e) out.push_back(e);
        return out;
    }

    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* edit_ = nullptr;
    VXHANDLE window_ = 0;
};

TEST_F(LineToolParms, CancelLeavesTheLayersDefaultsAsTheyWere) {
    EEL_EDTDESC* d = Edit();
    const auto before = d->defaults;
    Dialog(RedTwoMillimetres().Click(2));
    EXPECT_EQ(std::memcmp(&before, &d->defaults, sizeof before), 0);
}

TEST_F(LineToolParms, TheNextLineIsRedAndTwoMillimetresThickAtThreeHundredDpi) {
    Dialog(RedTwoMillimetres().Click(1));
    EEL_EDTDESC* d = Edit();
    EXPECT_EQ(d->defaults.line.colour, 0x0000FFu);
    EXPECT_EQ(d->defaults.line.thickness.unit, MPL_UNIT_MM);
    EXPECT_DOUBLE_EQ(d->defaults.line.thickness.value, 2.0);
    EXPECT_EQ(d->defaults.line.lineStyle, 1);

    // A level line across the middle of the page, as the window shows it.
    Mouse(150, 200, 1);
    Mouse(250, 200, 0);
    Mouse(350, 200, -1);
    const std::vector<EEL_OBJECT*> drawn = Elements();
    ASSERT_EQ(drawn.size(), 1u);
    const EEL_LineParms& line = drawn[0]->u.line.line;
    EXPECT_EQ(line.colour, 0x0000FFu);
    EXPECT_EQ(line.width.unit, uint32_t(MPL_UNIT_MM));
    EXPECT_DOUBLE_EQ(line.width.value, 2.0);
    EXPECT_EQ(line.lineStyle, 1u);

    // The page at 300 dpi, the line solid for the count: red falls below the threshold.
    CSL_RasterizeRecord* r = nullptr;
    ASSERT_EQ(CSL_RasterizeSetup(docwin_, page_, &r, 0), 0);
    ASSERT_NE(r, nullptr);
    r->colourMode = 1;
    r->conversionLevel = 200;
    r->explicitResolution = 1;
    r->xres = r->yres = 300;
    OBJ_Object* out = nullptr;
    viwtest::Switches sw;
    sw.Set(26, 0);   // into a new page, not in place
    EXPECT_EQ(CSL_Rasterize(docwin_, page_, r, &out), 0);
    RMM_Free(r);
    ASSERT_NE(out, nullptr);
    const viwtest::Raster got = viwtest::RasterOf(viwtest::FirstRaster(out));
    OBJ_DestroyObjectTrace(out, VX_HERE);
    ASSERT_EQ(got.w, 1200);
    ASSERT_EQ(got.h, 900);
    viwtest::WritePbm(got, dir_ + "/line.pbm");
    ASSERT_EQ(rastertest::Run({"convert", dir_ + "/line.pbm", dir_ + "/line.png"}), 0);
    // The thickness in the PNG, down the middle column, as ImageMagick reads it.
    const viwtest::Raster png = viwtest::RasterOfFile(dir_ + "/line.png", dir_ + "/again.pbm");
    ASSERT_TRUE(png == got);
    // The line is dashed: the thickest column of the middle half is the line's width.
    const int rb = (got.w + 7) / 8;
    int thickest = 0;
    for (int x = got.w / 4; x < 3 * got.w / 4; x++) {
        int n = 0;
        for (int y = 0; y < got.h; y++) n += (uint8_t(got.rows[size_t(y) * rb + x / 8]) >> (7 - x % 8)) & 1;
        thickest = std::max(thickest, n);
    }
    ASSERT_GT(thickest, 0) << "the line is on the page";
    EXPECT_NEAR(thickest, 24, 1);
}

} // namespace
