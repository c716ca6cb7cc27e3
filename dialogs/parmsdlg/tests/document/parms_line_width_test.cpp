// The tool parameter dialog as a person meets it: on a 300-dpi page's new edit layer the
// Line page takes red, 2 mm and the second line style; the next line drawn with the mouse
// has them, and the page rasterized at 300 dpi shows it 24 pixels thick.
#include "dlg_document_fixture.h"
#include "viw_raster_testutil.h"

#include <algorithm>
#include <cstring>

#include "os/dialog.h"
#include "vx/viw.h"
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
        edit_ = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER));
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
            .SelectText(2101, EGF_XlatCOLOURtoSTR(0xFF0000))
            .SelectData(2106, MPL_UNIT_MM)
            .Type(2105, "2")
            .SelectIndex(2108, 1);
    }
    // The renderer's full render of the window's page, as 0xRRGGBB a pixel.
    std::vector<uint32_t> RenderedColours(int32_t w, int32_t h) {
        viwtest::bmp::HDC dc = viwtest::bmp::CreateCompatibleDC(0);
        viwtest::bmp::BitmapInfoHeader hd{};
        hd.width = w;
        hd.height = -h;
        hd.bitCount = 32;
        void* bits = nullptr;
        viwtest::bmp::HBITMAP b = viwtest::bmp::CreateDIBSection(dc, &hd, nullptr, 0, &bits);
        os::Handle old = viwtest::bmp::SelectObject(dc, b);
        COM_GUI g;
        COM_InitGUI(&g);
        g.dc = dc;
        g.hwnd = window_;
        auto* dsp = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_PARAMS));
        int32_t update[4] = {};
        if (dsp) {
            std::memcpy(update, &dsp->more[PIL_DSP_UPDATE_LEFT], sizeof update);
            dsp->more[PIL_DSP_UPDATE_LEFT] = 0, dsp->more[PIL_DSP_UPDATE_TOP] = 0;
            dsp->more[PIL_DSP_UPDATE_RIGHT] = w - 1, dsp->more[PIL_DSP_UPDATE_BOTTOM] = h - 1;
        }
        EXPECT_EQ(RNDR_PageDocwinDisplay(&g, docwin_, page_, 0), 0);
        if (dsp) std::memcpy(&dsp->more[PIL_DSP_UPDATE_LEFT], update, sizeof update);
        std::vector<uint8_t> rows;
        int32_t sw = 0, sh = 0;
        uint32_t depth = 0;
        std::vector<uint32_t> out;
        if (os::gdi::GetSurfaceBits(dc, &rows, &sw, &sh, &depth) && depth == 32 && sw == w && sh == h) {
            out.resize(size_t(w) * h);
            for (size_t i = 0; i < out.size(); i++) {
                uint32_t v = 0;
                std::memcpy(&v, rows.data() + i * 4, 4);
                out[i] = v & 0xFFFFFF;
            }
        }
        viwtest::bmp::SelectObject(dc, old);
        viwtest::bmp::DeleteObject(b);
        viwtest::bmp::DeleteDC(dc);
        return out;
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
    EXPECT_EQ(d->defaults.line.colour, 0xFF0000u);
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
    EXPECT_EQ(line.colour, 0xFF0000u);
    EXPECT_EQ(line.width.unit, uint32_t(MPL_UNIT_MM));
    EXPECT_DOUBLE_EQ(line.width.value, 2.0);
    EXPECT_EQ(line.lineStyle, 1u);

    // The page at 300 dpi: the window at 1:1 shows the raster's own pixels (300 of them
    // an inch), and the renderer draws what the window shows into a fresh surface.
    ASSERT_EQ(Run("VIEW_1TO1"), 0);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin_, edit_, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(MPL_SC_XWORKtoDISP(300 * 4096, map), 300);
    // The window's 500 x 400 pixels of the page.
    const int w = 500, h = 400;
    const std::vector<uint32_t> px = RenderedColours(w, h);
    ASSERT_EQ(px.size(), size_t(w) * h);
    // The line picked as "Red" is drawn red.
    EXPECT_GT(std::count(px.begin(), px.end(), 0xFF0000u), 1000);
    EXPECT_EQ(std::count(px.begin(), px.end(), 0x0000FFu), 0);
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (uint32_t v : px) ppm += {char(v >> 16), char(v >> 8), char(v)};
    rastertest::WriteBytes(dir_ + "/page.ppm", ppm);
    ASSERT_EQ(rastertest::Run({"convert", dir_ + "/page.ppm", dir_ + "/page.png"}), 0);
    // The PNG as ImageMagick reads it, the line's colour dark against the white page.
    ASSERT_EQ(rastertest::Run({"convert", dir_ + "/page.png", "-colorspace", "gray", "-threshold", "50%",
                               dir_ + "/line.pbm"}),
              0);
    const rastertest::Pnm line2 = rastertest::ReadPnm(dir_ + "/line.pbm");
    ASSERT_EQ(line2.width, w);
    ASSERT_EQ(line2.height, h);
    // The thickness is the line's extent down a column: a dashed line leaves some columns
    // empty, and a line that lets the page through draws every other pixel of its band.
    const int rb = (w + 7) / 8;
    int thickest = 0;
    for (int x = 0; x < w; x++) {
        int first = -1, last = -1;
        for (int y = 0; y < h; y++)
            if ((uint8_t(line2.raster[size_t(y) * rb + x / 8]) >> (7 - x % 8)) & 1) {
                if (first < 0) first = y;
                last = y;
            }
        if (first >= 0) thickest = std::max(thickest, last - first + 1);
    }
    ASSERT_GT(thickest, 0) << "the line is on the page";
    EXPECT_NEAR(thickest, 24, 1);
}

} // namespace
