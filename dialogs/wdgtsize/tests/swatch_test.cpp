// The colour and fill swatches drawn on their controls, compared pixel for pixel with
// pictures ImageMagick draws of the same shapes.
#include <cstdio>
#include <string>
#include <vector>

#include "dlg_fields.h"
#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/gdi.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;
namespace og = os::gdi;

enum : int32_t { kSwatch = 70 };

// Fixture that lets the library draw on a real static control, reads the pixels back through the
// control's DC and counts how many differ from a reference picture. It needs ImageMagick's convert
// and compare on the command path and writes its pictures to dir_.
class Swatches : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        od::Template t;
        // Dialog and control are both visible, since drawing through the DC of a hidden window is
        // clipped away.
        t.style = ow::WS_POPUP | ow::WS_VISIBLE;
        t.cx = 100;
        t.cy = 60;
        od::Item i;
        i.className = "STATIC";
        i.id = kSwatch;
        i.x = 10;
        i.y = 10;
        i.cx = 40;
        i.cy = 30;
        i.style = ow::WS_CHILD | ow::WS_VISIBLE;
        t.items.push_back(i);
        bytes_ = od::BuildTemplate(t);
        dialog_ = od::CreateDialogIndirectParam(bytes_.data(), bytes_.size(), 0, nullptr, 0);
        ASSERT_NE(dialog_, 0u);
        ow::Rect r;
        // The template's sizes are in dialog units, so the size in pixels has to be asked from the
        // window.
        ow::GetClientRect(ow::GetDlgItem(dialog_, kSwatch), &r);
        w_ = r.right;
        h_ = r.bottom;
        // The fill test cuts 12 pixels from each side, so both sizes must exceed 24 for an inside
        // to remain.
        ASSERT_GT(w_, 24);
        ASSERT_GT(h_, 24);
    }
    void TearDown() override {
        ow::DestroyWindow(dialog_);
        Library::TearDown();
    }
    // The control's pixels from (x, y), w by h, as a PNG file.
    std::string Shot(const std::string& name, int x = 0, int y = 0, int w = 0, int h = 0) {
        // A width of 0 means the whole control, and the height passed in is then replaced too.
        if (!w) w = w_, h = h_;
        ow::HWND c = ow::GetDlgItem(dialog_, kSwatch);
        og::HDC dc = og::GetDC(c);
        const std::string ppm = dir_ + "/" + name + ".ppm", png = dir_ + "/" + name + ".png";
        FILE* f = fopen(ppm.c_str(), "wb");
        // Binary PPM: a text header with the size and the maximum of 255, then three bytes per
        // pixel, row by row.
        fprintf(f, "P6\n%d %d\n255\n", w, h);
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) {
                // A COLORREF is 0x00BBGGRR, so writing the low byte first gives the red, green,
                // blue order of PPM: 0x0000FF becomes FF 00 00.
                const og::COLORREF p = og::GetPixel(dc, xx, yy);
                fputc(int(p & 0xFF), f), fputc(int((p >> 8) & 0xFF), f), fputc(int((p >> 16) & 0xFF), f);
            }
        fclose(f);
        og::ReleaseDC(c, dc);
        EXPECT_EQ(system(("convert '" + ppm + "' '" + png + "'").c_str()), 0);
        return png;
    }
    // Differing pixels between our picture and ImageMagick's drawing of `draw`.
    long Differ(const std::string& ours, const std::string& base, const std::string& draw, int w, int h) {
        const std::string peer = ours + ".peer.png";
        // base and draw go into the shell command as they are, so callers bring their own quotes,
        // as in "'#808080'", where a bare # would start a shell comment. +antialias turns
        // smoothing off, without which edge pixels would never match exactly.
        const std::string make = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:" + base +
                                 " +antialias " + draw + " '" + peer + "'";
        EXPECT_EQ(system(make.c_str()), 0) << make;
        // compare prints the AE count, the number of differing pixels, on stderr, hence the
        // redirection; null: discards the difference picture. The count is read and the exit
        // status ignored, since compare exits with 1 when the pictures merely differ.
        const std::string cmd = "compare -metric AE '" + ours + "' '" + peer + "' null: 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char out[64] = {};
        fgets(out, sizeof out, p);
        pclose(p);
        return atol(out);
    }
    // Paints the control mid-grey before a drawing, so pixels the library leaves alone can be
    // recognised. The marker tests expect exactly this grey afterwards.
    void Clear() {
        ow::HWND c = ow::GetDlgItem(dialog_, kSwatch);
        og::HDC dc = og::GetDC(c);
        og::Rect r{0, 0, w_, h_};
        og::HBRUSH grey = og::CreateSolidBrush(0x808080);
        og::FillRect(dc, &r, grey);
        og::DeleteObject(grey);
        og::ReleaseDC(c, dc);
    }
    std::vector<uint8_t> bytes_;
    ow::HWND dialog_ = 0;
    int w_ = 0, h_ = 0;
};

TEST_F(Swatches, ColourSwatchFillsOrOutlinesAsThePageAsks) {
    // The first number of the record decides how the swatch treats its colour: 1 is used here for
    // a page and 256 for the global page.
    const int32_t page[6] = {1, 0, 0, 0, 0, 0}, global[6] = {256, 0, 0, 0, 0, 0};
    // ImageMagick's rectangle includes both corners, so the last pixel is at w_ - 1, h_ - 1.
    const std::string box = "-draw 'rectangle 0,0 " + std::to_string(w_ - 1) + "," + std::to_string(h_ - 1) + "'";
    struct Case {
        uint32_t colour;
        const int32_t* record;
        std::string base, draw;
    } cases[] = {
        {0xFF0000, page, "red", ""},        // engine colours are 0xRRGGBB
        {0x0000FF, page, "blue", ""},
        {0xFFFFFF, page, "black", ""},      // a page's white shows as the display shows it
        {0x00FF00, global, "lime", ""},
        {0xFFFFFF, global, "black", "-fill none -stroke white " + box},   // white outline, black inside
        {0x000000, global, "white", "-fill none -stroke black " + box},
        {0x000000, nullptr, "white", "-fill none -stroke black " + box},
    };
    int k = 0;
    for (const Case& c : cases) {
        Clear();
        dlg_DrawColourSwatch(dialog_, kSwatch, c.colour, c.record);
        const std::string png = Shot("colour" + std::to_string(k++));
        EXPECT_EQ(Differ(png, c.base, c.draw, w_, h_), 0) << std::hex << c.colour;
    }
    // The markers draw nothing.
    for (uint32_t marker : {kColourNotSet, kColourMixed}) {
        Clear();
        dlg_DrawColourSwatch(dialog_, kSwatch, marker, page);
        EXPECT_EQ(Differ(Shot("marker"), "'#808080'", "", w_, h_), 0);
    }
}

TEST_F(Swatches, FillSwatchDrawsTheInnerRectangleInItsColours) {
    const int32_t page[6] = {1, 0, 0, 0, 0, 0}, global[6] = {256, 0, 0, 0, 0, 0};
    // Solid: the inside of the 3-pixel frame at inset 9 is the fill colour.
    Clear();
    dlg_DrawFillSwatch(dialog_, kSwatch, 0xFF0000, 0x00FF00, 1, page);
    // The inset of 9 plus the frame's 3 pixels make 12, the first pixel inside. A control 60
    // pixels wide would leave 60 - 24 = 36 to compare.
    const int in = 12;
    EXPECT_EQ(Differ(Shot("solid", in, in, w_ - 2 * in, h_ - 2 * in), "lime", "", w_ - 2 * in, h_ - 2 * in), 0);
    // The frame: a red band on the inset line.
    EXPECT_EQ(Differ(Shot("frame", 9, h_ / 2, 1, 1), "red", "", 1, 1), 0);
    // Hollow: the inside shows the control's pattern (bitmap 805), as style 4 fills it.
    Clear();
    dlg_DrawFillSwatch(dialog_, kSwatch, 0x0000FF, 0x00FF00, 0, page);
    const std::string hollow = Shot("hollow", in, in, w_ - 2 * in, h_ - 2 * in);
    EXPECT_GT(Differ(hollow, "'#808080'", "", w_ - 2 * in, h_ - 2 * in), 0) << "the pattern is drawn";
    Clear();
    dlg_DrawFillSwatch(dialog_, kSwatch, 0x0000FF, 0x00FF00, 4, page);
    const std::string patterned = Shot("patterned", in, in, w_ - 2 * in, h_ - 2 * in);
    // Both pictures are drawn by the library here, so compare is run on them directly; Differ
    // would draw its own reference.
    const std::string cmd = "compare -metric AE '" + hollow + "' '" + patterned + "' null: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    char out[64] = {};
    fgets(out, sizeof out, p);
    pclose(p);
    EXPECT_STREQ(out, "0");
    // Markers, and white on the global page, draw nothing of the frame.
    Clear();
    dlg_DrawFillSwatch(dialog_, kSwatch, 0x0000FF, 0x00FF00, kFillMixed, page);
    // There is no Clear between the two calls: both must leave the grey as it is, and one picture
    // checks them together.
    dlg_DrawFillSwatch(dialog_, kSwatch, kColourNotSet, 0x00FF00, 1, page);
    EXPECT_EQ(Differ(Shot("none"), "'#808080'", "", w_, h_), 0);
    dlg_DrawFillSwatch(dialog_, kSwatch, 0x0000FF, 0xFFFFFF, 1, global);
    const os::gdi::COLORREF face = os::controls::GetSysColor(os::controls::COLOR_BTNFACE);
    char colour[32];
    // Splits the button face colour into red, green and blue, low byte first. The quotes keep the
    // shell from reading the parentheses.
    snprintf(colour, sizeof colour, "'rgb(%u,%u,%u)'", face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF);
    EXPECT_EQ(Differ(Shot("face"), colour, "", w_, h_), 0);
}

} // namespace
