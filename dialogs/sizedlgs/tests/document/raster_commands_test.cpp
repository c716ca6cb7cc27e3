// The despeckle, resize and rasterize dialogs through the core's commands on pages made by
// ImageMagick: what is typed reaches the operation, and the result is checked by Debian's
// tools and Python.
#include "dlg_document_fixture.h"
#include "viw_raster_testutil.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "os/controls.h"
#include "os/dialog.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/csl_rasterize.h"
#include "vx/csu.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;
namespace oc = os::controls;

// Black components of a P4 file (8-connected) larger than the given number of pixels.
const char* kComponents =
    "import sys\n"
    "d=open(sys.argv[1],'rb').read().split(b'\\n',2)\n"
    "w,h=map(int,d[1].split()); raw=d[2]; rb=(w+7)//8\n"
    "on=lambda x,y:(raw[y*rb+x//8]>>(7-x%8))&1\n"
    "seen=set(); n=0\n"
    "for y in range(h):\n"
    "  for x in range(w):\n"
    "    if on(x,y) and (x,y) not in seen:\n"
    "      st=[(x,y)]; seen.add((x,y)); size=0\n"
    "      while st:\n"
    "        a,b=st.pop(); size+=1\n"
    "        for dx in (-1,0,1):\n"
    "          for dy in (-1,0,1):\n"
    "            p=(a+dx,b+dy)\n"
    "            if 0<=p[0]<w and 0<=p[1]<h and p not in seen and on(*p): seen.add(p); st.append(p)\n"
    "      n+=size>int(sys.argv[2])\n"
    "print(n)\n";

class RasterCommands : public DocumentDialogs {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, so the tests can call convert without
        // checking for it themselves.
        DocumentDialogs::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    }
    // Counts the components by way of a script written to the test directory. It uses EXPECT
    // because a function that returns a value cannot use ASSERT; when the script fails, the test
    // is marked failed and goes on.
    int Components(const std::string& pbm, int above) {
        rastertest::WriteBytes(dir_ + "/components.py", kComponents);
        const std::string out = dir_ + "/components.txt";
        EXPECT_EQ(rastertest::Run({"/usr/bin/python3", dir_ + "/components.py", pbm, std::to_string(above)}, out), 0);
        return std::atoi(rastertest::ReadBytes(out).c_str());
    }
    VXHANDLE Parent(OBJ_Object* docwin) { return WindowOf(docwin); }
};

TEST_F(RasterCommands, DespeckleTypedInTheDialogReachesTheOperation) {
    // A scanned page with specks: 2 x 2 dots and some 3 x 3 ones, apart from each other.
    std::vector<std::string> args{"convert", "-size", "600x400", "xc:white", "-fill", "black"};
    // Twelve dots to a row and five rows, 45 and 70 pixels apart, so no two can join. Both corners
    // of a rectangle are drawn, so s = 1 gives 2 x 2 = 4 pixels and s = 2 gives 3 x 3 = 9; one in
    // four of the 60 is large, which makes 15.
    for (int i = 0; i < 60; i++) {
        const int x = 20 + (i % 12) * 45, y = 20 + (i / 12) * 70, s = i % 4 == 0 ? 2 : 1;
        args.insert(args.end(), {"-draw", "rectangle " + std::to_string(x) + "," + std::to_string(y) + " " +
                                              std::to_string(x + s) + "," + std::to_string(y + s)});
    }
    const std::string tif = dir_ + "/specks.tif";
    args.insert(args.end(), {"-monochrome", "-density", "300", "-compress", "Group4", tif});
    ASSERT_EQ(rastertest::Run(args), 0);
    ASSERT_EQ(rastertest::Run({"convert", tif, dir_ + "/specks.pbm"}), 0);
    // The 4-pixel dots are not above 4, so this counts the 3 x 3 ones and confirms the input
    // before the dialog is tried.
    const int large = Components(dir_ + "/specks.pbm", 4);
    ASSERT_EQ(large, 15);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    viwtest::Switches sw;
    sw.Set(26, 0);   // the result as a new page
    // The answer is queued first because the command does not return until its dialog is closed.
    od::QueueDialogAnswer(od::DialogAnswer("DESPECKLE").SetText(142, "4").SetText(145, "3").SetText(147, "0")
                              .SetText(148, "0").Click(1));
    OBJ_Object* out = nullptr;
    ASSERT_EQ(CSU_UtilDespeckle(docwin, PageOf(docwin), &out), 0);
    ASSERT_NE(out, nullptr);
    const viwtest::Raster got = viwtest::RasterOf(viwtest::FirstRaster(out));
    ASSERT_EQ(got.w, 600);
    viwtest::WritePbm(got, dir_ + "/despeckled.pbm");
    // With 0 as the bound a speck of any size counts, so 15 means that the 45 small dots are gone
    // and the large ones stayed.
    EXPECT_EQ(Components(dir_ + "/despeckled.pbm", 0), large) << "only the dots above 4 pixels stay";

    // White box 10 with white speck 150: refused with 2511 naming the largest speck, 100.
    os::journal::Clear();
    // The first click, OK, is refused and leaves the dialog open; the second cancels it, which is
    // where the -2 comes from.
    od::QueueDialogAnswer(od::DialogAnswer("DESPECKLE").SetText(142, "4").SetText(145, "3").SetText(147, "150")
                              .SetText(148, "10").Click(1).Click(2));
    OBJ_Object* none = nullptr;
    EXPECT_EQ(CSU_UtilDespeckle(docwin, PageOf(docwin), &none), -2);
    EXPECT_EQ(none, nullptr);
    EXPECT_GT(Shown(), 0) << "the limit is shown";
}

TEST_F(RasterCommands, ResizeToFourInchesWideKeepsTheProportions) {
    const std::string tif = dir_ + "/letter.tif";
    // 2550 x 3300 pixels at 300 per inch make a page of 8.5 x 11 inches.
    ASSERT_EQ(rastertest::Run({"convert", "-size", "2550x3300", "xc:white", "-fill", "black", "-draw",
                               "rectangle 200,200 2300,400", "-monochrome", "-density", "300", "-units",
                               "PixelsPerInch", "-compress", "Group4", tif}),
              0);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    viwtest::Switches sw;
    sw.Set(26, 1);   // in place, for the save of the file itself
    bool proportional = false;
    std::string height;
    Drive([&](win::HWND d, int) {
        // A click toggles the box, so it is sent just when the box is not yet checked.
        if (od::IsDlgButtonChecked(d, 4609) != oc::BST_CHECKED)   // keep the aspect
            win::SendMessage(win::GetDlgItem(d, 4609), oc::BM_CLICK, 0, 0);
        proportional = od::IsDlgButtonChecked(d, 4609) == oc::BST_CHECKED;
        win::SetWindowText(win::GetDlgItem(d, 4604), "4");
        // The notifications of typing and of leaving the field are sent by hand. They come before
        // the height is read, since the height has to have followed the new width by then.
        Command(d, 4604, oc::EN_CHANGE);
        Command(d, 4604, oc::EN_KILLFOCUS);
        height = win::GetWindowText(win::GetDlgItem(d, 4607));
        Command(d, 1);
        return true;
    });
    OBJ_Object* out = nullptr;
    ASSERT_EQ(CSU_UtilResizeDialog(docwin, PageOf(docwin), Parent(docwin), &out), 0);
    // The callback refers to locals of this test, so it is removed before they go.
    os::dialog::SetDialogPresenter({});
    EXPECT_TRUE(proportional);
    // 4 x 3300 / 2550 is about 5.176 inches; the margin allows for the rounding of the text in the
    // field.
    EXPECT_NEAR(std::atof(height.c_str()), 4 * 3300.0 / 2550, 0.01) << height;
    OBJ_Object* layer = viwtest::FirstRaster(PageOf(docwin));
    const Header* h = viwtest::HeaderOf(layer);
    ASSERT_NE(h, nullptr);
    // The resolution stays at 300, so the 4 inches become 1200 pixels and the height 1200 x 3300 /
    // 2550 = 1552.9, hence 1553 give or take one.
    EXPECT_EQ(h->width, 1200);
    EXPECT_NEAR(h->length, 1553, 1);
    EXPECT_EQ(h->xres, 300);
    EXPECT_EQ(h->yres, 300);
    // The resized raster as identify reads it.
    viwtest::WritePbm(viwtest::RasterOf(layer), dir_ + "/resized.pbm");
    const std::string size = dir_ + "/size.txt";
    ASSERT_EQ(rastertest::Run({"identify", "-format", "%w %h", dir_ + "/resized.pbm"}, size), 0);
    EXPECT_EQ(rastertest::ReadBytes(size), std::to_string(h->width) + " " + std::to_string(h->length));
}

TEST_F(RasterCommands, RasterizeTakesTheThresholdAndTheSizeAtTheChosenResolution) {
    const std::string tif = dir_ + "/page.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "1200x900", "xc:white", "-fill", "black", "-draw",
                               "rectangle 100,100 1100,200", "-monochrome", "-density", "300", "-compress", "Group4",
                               tif}),
              0);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    viwtest::Switches sw;
    sw.Set(26, 0);
    std::string width, height;
    Drive([&](win::HWND d, int) {
        const win::HWND kinds = win::GetDlgItem(d, 6405);
        const auto n = win::SendMessage(kinds, oc::CB_GETCOUNT, 0, 0);
        // The entry is found by its item data and not by its position. Setting the selection from
        // code sends no notification to the dialog, so CBN_SELCHANGE follows by hand.
        for (intptr_t i = 0; i < n; ++i)
            if (win::SendMessage(kinds, oc::CB_GETITEMDATA, VXWPARAM(i), 0) == 1) {
                win::SendMessage(kinds, oc::CB_SETCURSEL, VXWPARAM(i), 0);
                Command(d, 6405, oc::CBN_SELCHANGE);
            }
        win::SendMessage(win::GetDlgItem(d, 6409), oc::TBM_SETPOS, 1, 256);   // the right end
        if (od::IsDlgButtonChecked(d, 6419) != oc::BST_CHECKED)
            win::SendMessage(win::GetDlgItem(d, 6419), oc::BM_CLICK, 0, 0);
        win::SetWindowText(win::GetDlgItem(d, 6421), "150");
        // Read while the dialog is open, because the fields are gone after OK.
        width = win::GetWindowText(win::GetDlgItem(d, 6413));
        height = win::GetWindowText(win::GetDlgItem(d, 6416));
        Command(d, 1);
        return true;
    });
    OBJ_Object* out = nullptr;
    ASSERT_EQ(CSU_UtilRasterize(docwin, PageOf(docwin), Parent(docwin), &out), 0);
    os::dialog::SetDialogPresenter({});
    ASSERT_NE(out, nullptr);
    const auto* session = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    ASSERT_NE(session, nullptr);
    // The choices have to reach the session settings as well as the raster.
    EXPECT_EQ(session->rasterizeBilevelThreshold, 255);
    EXPECT_EQ(session->mergeDpi, 150);
    // The widget's size at 150 dpi, as identify reads the raster.
    const viwtest::Raster got = viwtest::RasterOf(viwtest::FirstRaster(out));
    viwtest::WritePbm(got, dir_ + "/rasterized.pbm");
    const std::string size = dir_ + "/size.txt";
    ASSERT_EQ(rastertest::Run({"identify", "-format", "%w %h", dir_ + "/rasterized.pbm"}, size), 0);
    // Inches times 150 dots, rounded to whole pixels: a field showing 4 gives 600. The expected
    // size comes from the dialog's own text, so the test checks that what was shown is what was
    // made.
    const long w = std::lround(std::atof(width.c_str()) * 150), h = std::lround(std::atof(height.c_str()) * 150);
    EXPECT_EQ(rastertest::ReadBytes(size), std::to_string(w) + " " + std::to_string(h)) << width << " x " << height;
}

} // namespace
