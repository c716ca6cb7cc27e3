// The drawing tools on the sample drawing, headless through the window layer's input: each
// tool leaves its element where the drag was and touches no page pixel outside it (the
// rubber band is drawn and taken off again), the element is on the edit layer, and Undo
// and Redo take it off and put it back, on the first page and on the second; Edit Text on a
// selected text shows its words and its Escape changes nothing.
#include "app_fixture.h"
#include "commands.h"
#include "os/bitmap.h"
#include "os/clipboard.h"
#include "os/dialog.h"
#include "os/gdi.h"

namespace rttest {
namespace {

namespace win = os::window;

struct Pixels {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> p;
    uint32_t At(int32_t x, int32_t y) const { return p[size_t(y) * size_t(w) + size_t(x)]; }
};

class MarkupTest : public AppTest {
protected:
    static void SetUpTestSuite() {
        const std::string dir = AppEnvironment::dir + "/markup";
        fs::create_directories(dir);
        ASSERT_EQ(Sh("'" VX_SOURCE_ROOT "/scripts/make_sample.sh' '" + dir + "/sample.tif'"), 0);
        ASSERT_EQ(Sh("tiffcp '" + dir + "/sample.tif' '" + dir + "/sample.tif' '" + dir + "/two.tif'"), 0);
    }
    // What the view's window holds now, without painting it again.
    Pixels Screen() {
        win::PumpMessages();
        Pixels s;
        win::Rect r{};
        win::GetClientRect(window->QuorelX.window, &r);
        s.w = r.right, s.h = r.bottom;
        s.p.resize(size_t(s.w) * size_t(s.h));
        // One copy of the window into a top-down 32-bit section: a GetPixel a pixel is minutes
        // of a sanitizer run.
        os::gdi::HDC dc = os::bitmap::GetDC(window->QuorelX.window);
        os::gdi::HDC mem = os::bitmap::CreateCompatibleDC(dc);
        os::bitmap::BitmapInfoHeader h{};
        h.width = s.w, h.height = -s.h, h.bitCount = 32;
        void* bits = nullptr;
        const os::bitmap::HBITMAP b = os::bitmap::CreateDIBSection(mem, &h, nullptr, os::bitmap::DIB_RGB_COLORS, &bits);
        const os::bitmap::HBITMAP old = b ? os::bitmap::SelectObject(mem, b) : os::bitmap::HBITMAP{};
        if (bits && os::gdi::BitBlt(mem, 0, 0, s.w, s.h, dc, 0, 0, os::gdi::SRCCOPY)) {
            const auto* q = static_cast<const os::bitmap::RGBQuad*>(bits);
            for (size_t i = 0; i < s.p.size(); ++i) s.p[i] = os::bitmap::RGB(q[i].red, q[i].green, q[i].blue);
        } else {
            ADD_FAILURE() << "the window could not be copied";
        }
        if (old) os::bitmap::SelectObject(mem, old);
        if (b) os::bitmap::DeleteObject(b);
        os::bitmap::DeleteDC(mem);
        os::bitmap::ReleaseDC(window->QuorelX.window, dc);
        return s;
    }
    // The view painted afresh from the document.
    Pixels Painted() {
        win::InvalidateRect(window->QuorelX.window, nullptr, false);
        win::UpdateWindow(window->QuorelX.window);
        return Screen();
    }
    void Drag(int x1, int y1, int x2, int y2, bool wiggle) {
        auto move = [&](int x, int y) {
            win::Point p{x, y};
            win::ClientToScreen(window->QuorelX.window, &p);
            win::input::MouseMove(p.x, p.y);
            win::PumpMessages();
        };
        move(x1, y1);
        win::input::MouseButton(win::input::Button::Left, true);
        win::PumpMessages();
        const int n = 12;
        for (int i = 1; i <= n; ++i) {
            // A freehand stroke wanders across the page's lines; a box's corner moves straight.
            const int dy = wiggle ? ((i % 2) ? 25 : -25) : 0;
            move(x1 + (x2 - x1) * i / n, y1 + (y2 - y1) * i / n + (i < n ? dy : 0));
        }
        win::input::MouseButton(win::input::Button::Left, false);
        win::PumpMessages();
    }
    // Pixels of b that differ from a, inside and outside the rectangle.
    static void Differences(const Pixels& a, const Pixels& b, const win::Rect& r, long* inside, long* outside) {
        *inside = *outside = 0;
        for (int32_t y = 0; y < a.h; ++y)
            for (int32_t x = 0; x < a.w; ++x)
                if (a.At(x, y) != b.At(x, y)) {
                    const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                    ++(in ? *inside : *outside);
                }
    }
    static long Ink(const Pixels& s, const win::Rect& r) {
        long n = 0;
        for (int32_t y = std::max(0, r.top); y < std::min(s.h, r.bottom); ++y)
            for (int32_t x = std::max(0, r.left); x < std::min(s.w, r.right); ++x) {
                const uint32_t c = s.At(x, y) & 0xFFFFFF;
                // The markup's pen is coloured; the page is black and white (grey when scaled).
                const int rr = int(c & 0xFF), gg = int((c >> 8) & 0xFF), bb = int((c >> 16) & 0xFF);
                n += std::max({rr, gg, bb}) - std::min({rr, gg, bb}) > 60;
            }
        return n;
    }
};

struct ToolCase {
    const char* word;
    bool wiggle;
};
const ToolCase kTools[] = {{"line", false}, {"box", false}, {"sketch", true}};

TEST_F(MarkupTest, EachToolDrawsWhereTheDragWasAndUndoAndRedoFollow) {
    const std::string file = Copy("../markup/two.tif", "markup/drawn.tif");
    rt::MainWindow& w = Start(file, 1100, 800);
    if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present() || !w.QuorelX.window) GTEST_SKIP() << "no markup control";
    win::Rect view{};
    ASSERT_TRUE(win::GetClientRect(w.QuorelX.window, &view));
    for (int page = 1; page <= 2; ++page) {
        if (page == 2) {
            w.KWDisplayTool("next");
            ASSERT_EQ(w.CurrentPage, 2);
        }
        int row = 0;
        for (const ToolCase& t : kTools) {
            SCOPED_TRACE(std::string(t.word) + " on page " + std::to_string(page));
            const os::forms::Button* b =
                    w.Form().FindToolbar("tbView")->Find(t.word == std::string("box") ? "fillarea" : t.word);
            ASSERT_TRUE(b && b->enabled) << "its button is off";
            w.ReleaseToolButtons();
            w.KWDisplayTool(t.word);
            // Each tool its own strip of the page, across its grid lines.
            const int x1 = view.right * (15 + 25 * row) / 100, x2 = x1 + view.right * 18 / 100;
            const int y1 = view.bottom * 25 / 100, y2 = view.bottom * 60 / 100;
            ++row;
            const Pixels before = Painted();
            const size_t undoBefore = size_t(w.UndoIndex);
            Drag(x1, y1, x2, y2, t.wiggle);
            const Pixels drawn = Screen();
            const win::Rect near{x1 - 8, y1 - 35, x2 + 9, y2 + 36};
            long in = 0, out = 0;
            Differences(before, drawn, near, &in, &out);
            EXPECT_EQ(out, 0) << "page pixels changed outside the element";
            EXPECT_GT(Ink(drawn, near), 20) << "no ink where the drag was";
            // The sketch cursor, a dot under the pointer, is the window's and not the page's.
            const win::Rect pointer{x2 - 3, y2 - 3, x2 + 4, y2 + 4};
            // What the window shows is what the document paints.
            const Pixels again = Painted();
            Differences(drawn, again, pointer, &in, &out);
            EXPECT_EQ(out, 0) << "the window differs from its own repaint";
            EXPECT_EQ(size_t(w.UndoIndex), undoBefore + 1);
            EXPECT_TRUE(w.Form().Menu("mnuUndo")->enabled);
            ASSERT_TRUE(w.Form().ClickMenu("mnuUndo"));
            Differences(before, Painted(), pointer, &in, &out);
            EXPECT_EQ(out, 0) << "undo left the element";
            ASSERT_TRUE(w.Form().Menu("mnuRedo")->enabled);
            w.RedoLast();
            Differences(again, Painted(), pointer, &in, &out);
            EXPECT_EQ(out, 0) << "redo did not put it back";
            // On the edit layer: hiding it shows the page as it was.
            w.SetLayerVisibility(true, false);
            Differences(before, Painted(), pointer, &in, &out);
            EXPECT_EQ(out, 0) << "the element is not on the edit layer";
            w.SetLayerVisibility(true, true);
            // The next tool draws on the page without this one's element.
            ASSERT_TRUE(w.Form().ClickMenu("mnuUndo"));
        }
    }
}

// Copy and Cut of the Edit menu on a page just opened, before anything was drawn: each takes
// the area dragged (the page's pixels go on the clipboard, the view stays as it was, the cut
// draws its cover), where they refused with a warning and the drag zoomed in instead.
TEST_F(MarkupTest, CopyAndCutTakeAnAreaOfAPageJustOpened) {
    struct Case {
        const char* item;
        bool covers;
    };
    for (const Case& k : {Case{"mnuCopy", false}, Case{"mnuCut", true}}) {
        SCOPED_TRACE(k.item);
        const std::string file = Copy("one.tif", std::string("markup/") + k.item + ".tif");
        rt::MainWindow& w = Start(file, 1100, 800);
        if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present() || !w.QuorelX.window) GTEST_SKIP() << "no markup control";
        win::Rect view{};
        ASSERT_TRUE(win::GetClientRect(w.QuorelX.window, &view));
        ASSERT_TRUE(os::clipboard::OpenClipboard(w.Form().hWnd()));
        os::clipboard::EmptyClipboard();
        os::clipboard::CloseClipboard();
        const Pixels before = Painted();
        ASSERT_TRUE(w.Form().ClickMenu(k.item));
        EXPECT_EQ(w.PanelText(3).rfind("Warning", 0), std::string::npos) << w.PanelText(3);
        // Over the black square in the page's top left.
        const int x1 = view.right * 20 / 100, y1 = view.bottom * 20 / 100, x2 = view.right * 40 / 100, y2 = view.bottom * 40 / 100;
        Drag(x1, y1, x2, y2, false);
        EXPECT_TRUE(os::clipboard::IsClipboardFormatAvailable(os::clipboard::CF_DIB)) << "nothing on the clipboard";
        long in = 0, out = 0;
        Differences(before, Painted(), win::Rect{x1 - 4, y1 - 4, x2 + 5, y2 + 5}, &in, &out);
        EXPECT_EQ(out, 0) << "the view changed outside the area (zoomed)";
        // The cover's outline; the copy leaves at most the tool's dot under the pointer.
        if (k.covers) EXPECT_GT(in, 2 * (x2 - x1)) << "no cover where the cut was";
        else EXPECT_LE(in, 1) << "the copy changed the page";
        w.ChangesPending = w.AdditionsPending = false;
        window.reset();
    }
}

// Dark pixels of the view above and below its middle row.
struct Halves {
    long top = 0, bottom = 0;
};
Halves DarkHalves(const Pixels& s, int32_t fromY, int32_t toY) {
    Halves h;
    for (int32_t y = std::max(0, fromY); y < std::min(s.h, toY); ++y)
        for (int32_t x = 0; x < s.w; ++x) {
            const uint32_t c = s.At(x, y) & 0xFFFFFF;
            if ((c & 0xFF) < 80 && ((c >> 8) & 0xFF) < 80 && ((c >> 16) & 0xFF) < 80) ++(y < s.h / 2 ? h.top : h.bottom);
        }
    return h;
}

// A bottom-up BMP (its last row stored first, as every ordinary one is) with a black band
// across its top: it shows with the band at the top; a line approved on its bottom half
// stays there, the band with it; and the page exported to PDF has the band at its top and
// the line below, as poppler draws it.
TEST_F(MarkupTest, ABottomUpBitmapShowsUprightAndKeepsAnApprovedLineWhereItWasDrawn) {
    if (Sh("command -v pdftoppm >/dev/null") != 0) GTEST_SKIP() << "poppler missing";
    const std::string file = AppEnvironment::dir + "/markup/band.bmp";
    ASSERT_EQ(Sh("convert -size 400x300 xc:white -fill black -draw 'rectangle 0,0 399,59' -type Palette BMP3:'" + file + "'"), 0);
    rt::MainWindow& w = Start(file, 1100, 800);
    if (!w.QuorelMarkup1.Present() || !w.QuorelEdit1.Present() || !w.QuorelX.window) GTEST_SKIP() << "no markup control";
    win::Rect view{};
    ASSERT_TRUE(win::GetClientRect(w.QuorelX.window, &view));
    const Halves shown = DarkHalves(Painted(), 0, view.bottom);
    EXPECT_GT(shown.top, 1000) << "the band is not at the top";
    EXPECT_EQ(shown.bottom, 0) << "the band shows at the bottom";
    w.ReleaseToolButtons();
    w.KWDisplayTool("line");
    const int y = view.bottom * 70 / 100;
    Drag(view.right * 30 / 100, y, view.right * 70 / 100, y, false);
    w.ApproveChanges();
    const Pixels approved = Painted();
    const Halves after = DarkHalves(approved, 0, view.bottom);
    EXPECT_GT(after.top, shown.top / 2) << "the band left the top on approval";
    EXPECT_GT(DarkHalves(approved, y - 6, y + 7).bottom, 20) << "the approved line is not where it was drawn";
    EXPECT_EQ(DarkHalves(approved, view.bottom - y - 6, view.bottom - y + 7).top, 0) << "the line landed mirrored";
    // The exported page as poppler draws it, brought to the bitmap's size: the band black,
    // the line in the lower half, white between.
    w.ExportPdfCmd();
    const std::string pdf = AppEnvironment::dir + "/markup/band.pdf", drawn = AppEnvironment::dir + "/markup/band-drawn";
    ASSERT_EQ(Sh("pdftoppm -r 72 -gray -singlefile '" + pdf + "' '" + drawn + "'"), 0);
    const auto mean = [&](const char* crop) {
        return std::stod("0" + ShOut("convert '" + drawn + ".pgm' -resize '400x300!' -crop " + crop +
                                     " +repage -format '%[fx:mean]' info:"));
    };
    EXPECT_LT(mean("400x50+0+5"), 0.2) << "the exported band is not at the top";
    EXPECT_LT(mean("400x140+0+160"), 0.995) << "the exported line is not in the lower half";
    EXPECT_GT(mean("400x80+0+70"), 0.99) << "the exported page has ink where it was white";
}

// Modify > Edit Text on a text drawn with Draw > Text and selected by a click of Select
// Changes: the dialog's title and every control's text are words of the language file (none
// reads "[string not available]"), and Escape closes it with the page, the text, the undo
// list and the document's state as they were.
TEST_F(MarkupTest, EditTextOfASelectedTextShowsItsWordsAndEscapeChangesNothing) {
    namespace od = os::dialog;
    const std::string file = Copy("../markup/sample.tif", "markup/edittext.tif");
    rt::MainWindow& w = Start(file, 1100, 800);
    if (!w.QuorelMarkup1.Present() || !w.QuorelX.window) GTEST_SKIP() << "no markup control";
    win::Rect view{};
    ASSERT_TRUE(win::GetClientRect(w.QuorelX.window, &view));
    const int x = view.right / 2, y = view.bottom / 2;
    const Pixels blank = Painted();
    ASSERT_TRUE(w.Form().ClickMenu("mnuText"));
    od::QueueDialogAnswer(od::DialogAnswer("DLG_TEXTENTRY").Type(5100, "HELLO").Click(od::IDOK));
    Drag(x, y, x, y, false);
    ASSERT_TRUE(w.ChangesPending) << "no text was placed";
    EXPECT_FALSE(w.Form().Menu("mnuEditText")->enabled) << "Edit Text with nothing selected";
    // Where the text shows: what changed on the page.
    const Pixels drawn = Painted();
    win::Rect ink{drawn.w, drawn.h, 0, 0};
    for (int32_t py = 0; py < drawn.h; ++py)
        for (int32_t px = 0; px < drawn.w; ++px)
            if (blank.At(px, py) != drawn.At(px, py))
                ink = {std::min(ink.left, px), std::min(ink.top, py), std::max(ink.right, px + 1), std::max(ink.bottom, py + 1)};
    ASSERT_LT(ink.left, ink.right) << "the text shows nowhere";
    ASSERT_TRUE(w.Form().ClickMenu("mnuSelect"));
    Drag((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2, (ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2, false);
    ASSERT_TRUE(w.Form().Menu("mnuEditText")->enabled) << "the click selected no text";
    const Pixels before = Painted();
    const int undo = w.UndoIndex;
    // The dialog as the display would show it: its texts read once, then Escape.
    std::vector<std::pair<std::string, std::string>> texts;   // class, text; the dialog's own first
    int turns = 0;
    od::SetDialogPresenter([&](win::HWND d) {
        if (turns++ == 0) {
            texts.push_back({"dialog", win::GetWindowText(d)});
            for (win::HWND c = win::GetFirstChild(d); c; c = win::GetNextSibling(c))
                if (win::IsWindowVisible(c)) texts.push_back({win::GetClassName(c), win::GetWindowText(c)});
            win::input::Key(win::VK_ESCAPE, true);
            win::input::Key(win::VK_ESCAPE, false);
        }
        return turns < 50;
    });
    os::journal::Clear();
    ASSERT_TRUE(w.Form().ClickMenu("mnuEditText"));
    od::SetDialogPresenter({});
    ASSERT_FALSE(texts.empty()) << "Edit Text opened no dialog";
    EXPECT_LT(turns, 50) << "Escape did not close it";
    EXPECT_EQ(texts[0].second, "Text");
    std::vector<std::string> buttons;
    for (const auto& [cls, text] : texts) {
        EXPECT_NE(text, "[string not available]") << cls;
        if (cls == "BUTTON") buttons.push_back(text);
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel", "Paste"}));
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::pair<std::string, std::string>{"EDIT", "HELLO"}), texts.end())
        << "the dialog does not hold the selected text";
    long in = 0, out = 0;
    Differences(before, Painted(), win::Rect{}, &in, &out);
    EXPECT_EQ(out, 0) << "Escape changed the page";
    EXPECT_EQ(w.UndoIndex, undo);
    EXPECT_TRUE(w.Form().Menu("mnuEditText")->enabled) << "the text is no longer selected";
}

} // namespace
} // namespace rttest
