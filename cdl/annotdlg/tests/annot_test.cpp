// The note window, the rich text entry and the highlight tip over a fax page in an engine
// document window, reached through the core's CDL_ stubs with the library's entries of this
// program bound under row 17. The note of the first test comes from a PDF that Python writes
// and qpdf checks and dumps; the pointer drags and keys go through os::window::input.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "dlg_testutil.h"
#include "highlight_tip.h"
#include "note_wnd.h"
#include "os/clock.h"
#include "os/controls.h"
#include "os/text.h"
#include "text_entry_dlg.h"
#include "viw_fixture.h"
#include "vx/cdl.h"
#include "vx/egf_gui.h"
#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace {

using namespace viwtest;
using vx::cdl::NoteWindow;
using vx::cdl::NoteWindowCount;
using vx::cdl::SNoteWnd;
namespace ow = os::window;
namespace oc = os::controls;
namespace od = os::dialog;
namespace og = os::gdi;

// Runs a shell command and returns its standard output; if the command can't be started the result
// is empty.
std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char line[4096];
    while (p && fgets(line, sizeof line, p)) out += line;
    if (p) pclose(p);
    return out;
}

// The text comes from the engine's memory manager, with its terminator, because the note window
// asks RMM_Size how much of the block it may read.
char* Block(const std::string& s) {
    auto* b = static_cast<char*>(RMM_AllocName(s.size() + 1, 1, __FILE__, __LINE__));
    std::memcpy(b, s.c_str(), s.size() + 1);
    return b;
}

// Gives each test a document window with a fax page, its map and the setting that lets notes open.
// Elements made through Note or added to elements_ are destroyed after the test.
class Annot : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(InstallElements());
        vx::cdl::SetInstanceForTests(0x0CD10488u);
        std::filesystem::create_directories(dir_);
        doc_ = Open(FaxPage(dir_, "fax"));
        ASSERT_NE(doc_, nullptr);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        // The tests count on this client size; the limits 2 * 640 and -480 for a far-off corner
        // follow from it.
        ClientSize(window_, 640, 480);
        ow::PumpMessages();
        gui_ = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
        ASSERT_NE(gui_, nullptr);
        ASSERT_EQ(gui_->hwnd, window_);
        OBJ_Object* page = PageOf(docwin_);
        // The same way to the map as SNoteWnd::Build takes, page, first layer, view map, so test
        // and window convert alike.
        OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
        map_ = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin_, layer, DOC_VIEW_MAP)) : nullptr;
        ASSERT_NE(map_, nullptr);
        file_ = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ASSERT_NE(file_, nullptr);
        // Without this setting iCDL_Extended returns before it makes a window.
        file_->pdfPopupAnnotation = 1;
        binder_ = std::make_unique<RowBinder>(17, "VX_cdlannot.dll",
                                              std::vector<std::pair<const char*, void*>>{
                                                  {"iCDL_Extended", reinterpret_cast<void*>(&iCDL_Extended)},
                                                  {"iCDL_GetText", reinterpret_cast<void*>(&iCDL_GetText)},
                                                  {"iCDL_Highlight", reinterpret_cast<void*>(&iCDL_Highlight)}});
        windows_ = ow::TopLevelWindows().size();
    }
    void TearDown() override {
        // An open SNoteWnd holds a bare pointer to its element, so each test closes its notes, or
        // destroys the view, before the elements go here.
        for (EEL_OBJECT* e : elements_) EEL_DestroyObject(e);
        binder_.reset();
        od::SetDialogPresenter({});
        od::ClearDialogAnswers();
        vx::cdl::ForgetHighlightTip();
        vx::cdl::SetInstanceForTests(0);
        ViewWindowTest::TearDown();
    }
    // A note element whose corner and size are given in window pixels of the view.
    EEL_OBJECT* Note(const std::string& title, const std::string& text, ow::Rect at, uint32_t caption = 0xFFFFB4) {
        EEL_OBJECT* e = EEL_AllocObject(28);
        EXPECT_NE(e, nullptr);
        EXPECT_EQ(EGF_GetObjectClass(e), EEL_CLASS_EXTENDED);
        elements_.push_back(e);
        EEL_EXTENDED& r = e->u.extended;
        // The record holds work coordinates, so the pixels a test names are converted here and
        // Build converts them back.
        const MPL_Point corner = Work(ow::Point{at.left, at.top});
        r.x = corner.x, r.y = corner.y;
        // Converted as a rectangle from the origin; the differences are the size free of the map's
        // offset.
        const MPL_Rect size = WorkSize(at.right - at.left, at.bottom - at.top);
        r.width = EEL_MEAS{6, 0, double(size.x2 - size.x1)};
        // Unit 6 makes this purely a window height. Build reads a text size from it when the unit
        // is 7.
        r.height = EEL_MEAS{6, 0, double(size.y2 - size.y1)};
        // Either of the two low bits would be enough for the note to open.
        r.flags = 3;
        r.captionColour = caption;
        r.textColour = 0x000080;
        std::snprintf(r.faceName, sizeof r.faceName, "%s", "DejaVu Sans");
        r.string1 = Block(text), r.string2 = Block(title);
        // The lengths leave out the terminator; a test may lower them to see that the window reads
        // no further.
        r.textLength = uint32_t(text.size()), r.titleLength = uint32_t(title.size());
        const int32_t date[9] = {0, 30, 10, 12, 2, 104, 0, 0, 0};   // 12 March 2004
        std::memcpy(r.date, date, sizeof date);
        return e;
    }
    MPL_Point Work(ow::Point p) const {
        MPL_Point d{p.x, p.y}, w{};
        MPL_PT_DISPtoXWORK(&d, &w, map_);
        return w;
    }
    MPL_Rect WorkSize(int32_t w, int32_t h) const {
        MPL_Rect d{0, w, 0, h}, x{};
        MPL_DISPtoXWORK(&d, &x, map_);
        return x;
    }
    // The screen rectangle of a window in client pixels of the view, the units in which Note takes
    // its place.
    ow::Rect InView(ow::HWND h) const {
        ow::Rect r;
        ow::GetWindowRect(h, &r);
        ow::Point a{r.left, r.top}, b{r.right, r.bottom};
        ow::ScreenToClient(window_, &a), ow::ScreenToClient(window_, &b);
        return ow::Rect{a.x, a.y, b.x, b.y};
    }
    // The id is that of the rich edit inside the note.
    static ow::HWND TextBox(SNoteWnd* n) { return ow::GetDlgItem(n->Handle(), 1); }
    // A drag with the left button, screen coordinates, in steps.
    static void Drag(ow::Point from, ow::Point to) {
        ow::input::MouseMove(from.x, from.y);
        ow::input::MouseButton(ow::input::Button::Left, true);
        // The press is handled before the first move, so the note has captured the mouse and noted
        // its starting point by then.
        ow::PumpMessages();
        for (int k = 1; k <= 4; ++k) {
            // Quarter steps that end exactly on the target: a drag of 60 pixels goes to 15, 30, 45
            // and 60.
            ow::input::MouseMove(from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4);
            ow::PumpMessages();
        }
        ow::input::MouseButton(ow::input::Button::Left, false);
        ow::PumpMessages();
    }

    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    VXHANDLE window_ = 0;
    COM_GUI* gui_ = nullptr;
    // Points at the view's own map, not at a copy, so it is good only while the document window
    // lives.
    const MPL_Map* map_ = nullptr;
    CFG_FileSettings* file_ = nullptr;
    std::unique_ptr<RowBinder> binder_;
    std::vector<EEL_OBJECT*> elements_;
    size_t windows_ = 0;
};

// ---- notes ----

// A one-page PDF with a text annotation and its popup, written object by object with the
// cross-reference table counted by Python.
const char* kPdfScript = R"PY(
import sys
objs = [
 b"<< /Type /Catalog /Pages 2 0 R >>",
 b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
 b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>",
 b"<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /T (Reviewer) /Contents (Check the door width) /M (D:20050101120000) /C [1 1 0.7] /F 4 /Popup 5 0 R >>",
 b"<< /Type /Annot /Subtype /Popup /Rect [130 560 330 700] /Parent 4 0 R /Open false >>",
]
out = bytearray(b"%PDF-1.4\n")
offsets = []
for i, o in enumerate(objs):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
)PY";

// The annotation's fields as qpdf's JSON gives them, one per line.
const char* kReadScript = R"PY(
import json, subprocess, sys
j = json.loads(subprocess.run(["qpdf", "--json=1", "--json-key=objects", sys.argv[1]], capture_output=True, check=True).stdout)
objs = j["objects"]
text = next(v for v in objs.values() if isinstance(v, dict) and v.get("/Subtype") == "/Text")
popup = objs[text["/Popup"]]
def s(v): return v[2:] if v.startswith("u:") else v
print(s(text["/T"])); print(s(text["/Contents"])); print(s(text["/M"]))
print(" ".join(str(x) for x in popup["/Rect"]))
)PY";

TEST_F(Annot, ANoteFromARealPdfOpensOnceShowsItsFieldsAndComesBackWhereItWasLeft) {
    if (!rastertest::Have("/usr/bin/qpdf")) GTEST_SKIP() << "qpdf is not installed";
    const std::string pdf = dir_ + "/note.pdf", make = dir_ + "/make.py", read = dir_ + "/read.py";
    // Each stream is a temporary, closed at the end of its statement, so Python finds the scripts
    // complete.
    std::ofstream(make) << kPdfScript;
    std::ofstream(read) << kReadScript;
    ASSERT_EQ(rastertest::Run({"/usr/bin/python3", make, pdf}), 0);
    // qpdf exits with 0 when it finds neither errors nor warnings, so the file is known to be well
    // formed before its fields are used.
    ASSERT_EQ(rastertest::Run({"qpdf", "--check", pdf}), 0);
    std::istringstream fields(Output("/usr/bin/python3 '" + read + "' '" + pdf + "'"));
    std::string title, contents, date, rect;
    // The script prints one field a line in this order: title, contents, date, rectangle of the
    // popup.
    std::getline(fields, title), std::getline(fields, contents), std::getline(fields, date), std::getline(fields, rect);
    ASSERT_EQ(title, "Reviewer");
    ASSERT_EQ(contents, "Check the door width");
    ASSERT_EQ(date.substr(0, 10), "D:20050101");
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The rectangle is 130 560 330 700. On a page 792 points high its top becomes 792 - 700 = 92
    // and its bottom 792 - 560 = 232, so the note is 200 by 140 at 130, 92.
    std::istringstream(rect) >> x1 >> y1 >> x2 >> y2;
    // The popup's place: PDF points from the bottom left, as pixels of the view from its top.
    EEL_OBJECT* e = Note(title, contents,
                         ow::Rect{int32_t(x1), int32_t(792 - y2), int32_t(x2), int32_t(792 - y1)} /* 200 x 140 */);
    EEL_EXTENDED& r = e->u.extended;
    // "D:20050101120000" has the year at offset 2, the month at 6 and the day at 8. Month and year
    // are shifted to 0 and 105, the form NoteDateText reads.
    const int32_t pdfDate[9] = {0, 0, 12, std::stoi(date.substr(8, 2)), std::stoi(date.substr(6, 2)) - 1,
                                std::stoi(date.substr(2, 4)) - 1900, 0, 0, 0};
    std::memcpy(r.date, pdfDate, sizeof pdfDate);

    EXPECT_EQ(CDL_Extended(gui_, e), 1);
    ASSERT_EQ(NoteWindowCount(), 1u);
    SNoteWnd* n = NoteWindow(0);
    EXPECT_EQ(ow::GetParent(n->Handle()), window_);
    EXPECT_EQ(ow::GetWindowText(n->Handle()), "Reviewer");
    EXPECT_EQ(vx::cdl::Utf8(n->date.c_str()), "01/01/2005");
    EXPECT_EQ(ow::GetWindowText(TextBox(n)), "Check the door width");
    EXPECT_EQ(r.state & 3u, 1u);
    const ow::Rect opened = InView(n->Handle());
    EXPECT_EQ(opened.left, 130);
    EXPECT_EQ(opened.top, 92);
    // The size went to work units and back, so a rounding of one pixel is let through.
    EXPECT_NEAR(opened.right - opened.left, 200, 1);
    EXPECT_NEAR(opened.bottom - opened.top, 140, 1);
    // The corner block stays the same for the life of the window, so this pointer can be read
    // again after the drag, but not after the note has closed.
    auto* corner = reinterpret_cast<const int32_t*>(ow::GetWindowLongPtr(n->Handle(), ow::GWLP_USERDATA));
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner[0], r.x);
    EXPECT_EQ(corner[1], r.y);
    // A second click opens nothing.
    EXPECT_EQ(CDL_Extended(gui_, e), 1);
    EXPECT_EQ(NoteWindowCount(), 1u);

    // Moved by its caption, sized by its corner, closed with Escape.
    ow::Rect screen;
    ow::GetWindowRect(n->Handle(), &screen);
    const ow::Rect band = n->CaptionRect();
    // The drag moves 60 right and 40 down from a point in the caption clear of the close button,
    // so the corner goes from 130, 92 to 190, 132.
    Drag(ow::Point{screen.left + band.left + 20, screen.top + band.top + 4},
         ow::Point{screen.left + band.left + 80, screen.top + band.top + 44});
    const ow::Rect moved = InView(n->Handle());
    EXPECT_EQ(moved.left, 190);
    EXPECT_EQ(moved.top, 132);
    MPL_Point expect = Work(ow::Point{190, 132});
    EXPECT_EQ(corner[0], expect.x) << "the corner block follows every move";
    EXPECT_EQ(corner[1], expect.y);
    // Read again because the window has moved since.
    ow::GetWindowRect(n->Handle(), &screen);
    // Starts one pixel inside the bottom right corner, where the frame sizes both ways, and runs
    // 30 by 20 pixels.
    Drag(ow::Point{screen.right - 1, screen.bottom - 1}, ow::Point{screen.right + 29, screen.bottom + 19});
    const ow::Rect sized = InView(n->Handle());
    const int32_t w = sized.right - sized.left, h = sized.bottom - sized.top;
    EXPECT_EQ(w, moved.right - moved.left + 30);
    EXPECT_EQ(h, moved.bottom - moved.top + 20);
    // With the focus in the text box, Escape takes the way through SNoteEdit::Proc, which posts
    // the cancel command; the note closes when the messages are pumped.
    ow::SetFocus(TextBox(n));
    ow::input::Key(ow::VK_ESCAPE, true);
    ow::input::Key(ow::VK_ESCAPE, false);
    ow::PumpMessages();
    EXPECT_EQ(NoteWindowCount(), 0u);
    // n and corner are gone with the window. r belongs to the element, which outlives it, and now
    // holds what Close wrote.
    EXPECT_EQ(r.state & 3u, 0u);
    EXPECT_EQ(r.x, expect.x);
    EXPECT_EQ(r.y, expect.y);
    // The tolerance is what one pixel measures in work units, plus one for the rounding.
    const MPL_Rect size = WorkSize(w, h), pixel = WorkSize(1, 1);
    EXPECT_NEAR(r.width.value, size.x2 - size.x1, std::abs(pixel.x2 - pixel.x1) + 1);
    EXPECT_NEAR(r.height.value, size.y2 - size.y1, std::abs(pixel.y2 - pixel.y1) + 1);

    // The next click opens it there.
    EXPECT_EQ(CDL_Extended(gui_, e), 1);
    ASSERT_EQ(NoteWindowCount(), 1u);
    const ow::Rect again = InView(NoteWindow(0)->Handle());
    EXPECT_EQ(again.left, 190);
    EXPECT_EQ(again.top, 132);
    EXPECT_NEAR(again.right - again.left, w, 1);
    EXPECT_NEAR(again.bottom - again.top, h, 1);
    // The close button of the caption closes it too.
    SNoteWnd* m = NoteWindow(0);
    // The focus gives the note its active caption, the state in which the close button is drawn.
    ow::SetFocus(TextBox(m));
    const ow::Rect b = m->CloseButtonRect();
    ow::GetWindowRect(m->Handle(), &screen);
    // The centre of the button, moved from window to screen coordinates. The hit test answers
    // HTCLOSE there, and the press that follows closes the note.
    ow::input::Click(screen.left + (b.left + b.right) / 2, screen.top + (b.top + b.bottom) / 2);
    ow::PumpMessages();
    EXPECT_EQ(NoteWindowCount(), 0u);
    EXPECT_EQ(r.state & 3u, 0u);
}

TEST_F(Annot, NothingOpensWhenTheSettingTheFlagsOrTheStateSayNo) {
    EEL_OBJECT* e = Note("T", "text", ow::Rect{10, 10, 210, 150});
    // Each refusal still returns 1, so the count of windows is what shows that nothing opened.
    file_->pdfPopupAnnotation = 0;
    EXPECT_EQ(CDL_Extended(gui_, e), 1);
    EXPECT_EQ(NoteWindowCount(), 0u);
    file_->pdfPopupAnnotation = 1;
    // Flag 4 has neither of the two low bits set.
    e->u.extended.flags = 4;
    EXPECT_EQ(CDL_Extended(gui_, e), 1);
    EXPECT_EQ(NoteWindowCount(), 0u);
    e->u.extended.flags = 1;
    // The flags now allow the note, so it is bit 1 of the state alone that holds it back.
    e->u.extended.state = 2;
    EXPECT_EQ(CDL_Extended(gui_, e), 1);
    EXPECT_EQ(NoteWindowCount(), 0u);
    e->u.extended.state = 0;
    EXPECT_EQ(CDL_Extended(gui_, e), 1);
    EXPECT_EQ(NoteWindowCount(), 1u);
    // Two elements, two windows; both go with the view, and free their elements.
    EEL_OBJECT* f = Note("U", "more", ow::Rect{300, 10, 500, 150});
    EXPECT_EQ(CDL_Extended(gui_, f), 1);
    EXPECT_EQ(NoteWindowCount(), 2u);
    // The notes go here without Close: their WM_DESTROY takes the open mark off the elements, and
    // their destructors empty the list.
    ow::DestroyWindow(window_);
    ow::PumpMessages();
    EXPECT_EQ(NoteWindowCount(), 0u);
    EXPECT_EQ(e->u.extended.state & 3u, 0u);
    EXPECT_EQ(f->u.extended.state & 3u, 0u);
}

TEST_F(Annot, DatesAreWrittenDayFirstAndNormalisedWithoutOverflow) {
    // Where text is null just the shape of the result is checked; those rows are there to drive
    // the sums to the ends of the 32-bit range.
    struct Case {
        int32_t t[9];
        const char* text;
    };
    // Month 14 of 2005, for one, is split into one year and month 2, which counted from 0 is March
    // 2006.
    const Case cases[] = {
        {{0, 0, 0, 1, 0, 105, 0, 0, 0}, "01/01/2005"},
        {{0, 30, 10, 12, 2, 104, 0, 0, 0}, "12/03/2004"},
        {{0, 0, 0, 32, 0, 105, 0, 0, 0}, "01/02/2005"},                // day 32 of January
        {{0, 0, 0, 0, 2, 104, 0, 0, 0}, "29/02/2004"},                 // day 0 of March, leap year
        {{0, 0, 24, 31, 11, 99, 0, 0, 0}, "01/01/2000"},               // midnight after 31 December
        {{0, 0, 0, 1, 14, 105, 0, 0, 0}, "01/03/2006"},                // month 14
        {{0, 0, 0, 1, -1, 105, 0, 0, 0}, "01/12/2004"},                // month -1
        {{-1, 0, 0, 1, 0, 105, 0, 0, 0}, "31/12/2004"},                // a second before
        {{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0}, nullptr},
        {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0, 0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        const std::string t = vx::cdl::NoteDateText(c.t);
        if (c.text) EXPECT_EQ(t, c.text);
        else EXPECT_EQ(std::count(t.begin(), t.end(), '/'), 2) << t;
    }
}

TEST_F(Annot, CaptionTextIsWhiteOnDarkAndBlackOnLightTheDateOnlyWhereItFits) {
    struct Case {
        uint32_t engine;   // 0x00RRGGBB
        og::COLORREF ink;
    };
    // The lightness of 0x202060 is 60, under the limit of 90, hence white ink; 0xFFFFB4 comes to
    // 205 and keeps the black of captionTextColour.
    const Case cases[] = {{0x202060, 0xFFFFFF}, {0xFFFFB4, 0x000000}};
    for (const Case& c : cases) {
        EEL_OBJECT* e = Note("Reviewer", "text", ow::Rect{20, 20, 320, 150}, c.engine);
        ASSERT_EQ(CDL_Extended(gui_, e), 1);
        // The list runs oldest first, so the last one is the note just opened.
        SNoteWnd* n = NoteWindow(NoteWindowCount() - 1);
        const og::COLORREF band = SEL_CLOR_XlatCOLOURtoGUI(c.engine, nullptr) & 0xFFFFFF;
        EXPECT_EQ(n->captionColour, band);
        // The picture of the caption and the client area of the window, as PrintDialog draws it.
        og::HBITMAP bitmap = n->CaptionBitmap(0);
        // The inactive picture has no close button, so its ink comes from the title and the date
        // alone.
        ASSERT_NE(bitmap, 0u);
        og::HDC dc = og::CreateCompatibleDC(0);
        og::HGDIOBJ old = og::SelectObject(dc, bitmap);
        const ow::Rect r = n->CaptionRect();
        size_t ink = 0, fill = 0, other = 0;
        int32_t lastInk = 0;
        for (int32_t y = 0; y < r.bottom - r.top; ++y)
            for (int32_t x = 0; x < r.right - r.left; ++x) {
                const og::COLORREF p = og::GetPixel(dc, x, y) & 0xFFFFFF;
                // The rightmost column with ink tells later whether anything was drawn beyond the
                // title.
                if (p == c.ink) ++ink, lastInk = std::max(lastInk, x);
                else if (p == band) ++fill;
                else ++other;
            }
        // The bitmap belongs to the note; it is selected out and left undeleted.
        og::SelectObject(dc, old);
        og::DeleteDC(dc);
        EXPECT_GT(ink, 20u) << std::hex << c.engine;
        EXPECT_GT(fill, ink);
        EXPECT_GT(lastInk, 90) << "the date drawn after the title";
        // A narrow window leaves the date out.
        ow::SetWindowPos(n->Handle(), 0, 0, 0, 100, 100, ow::SWP_NOMOVE | ow::SWP_NOZORDER);
        // The band has changed with the window, so this call deletes the bitmap read above and
        // draws another. The old handle must not be used again.
        bitmap = n->CaptionBitmap(0);
        dc = og::CreateCompatibleDC(0);
        old = og::SelectObject(dc, bitmap);
        int32_t narrowInk = 0;
        const ow::Rect nr = n->CaptionRect();
        for (int32_t y = 0; y < nr.bottom - nr.top; ++y)
            for (int32_t x = 0; x < nr.right - nr.left; ++x)
                if ((og::GetPixel(dc, x, y) & 0xFFFFFF) == c.ink) narrowInk = std::max(narrowInk, x);
        og::SelectObject(dc, old);
        og::DeleteDC(dc);
        EXPECT_LT(narrowInk, nr.right - nr.left);
        EXPECT_GT(narrowInk, 0) << "the title stays, cut";
        // Closing deletes the object, so n ends with this round of the loop.
        n->Close();
    }
    EXPECT_EQ(NoteWindowCount(), 0u);
}

TEST_F(Annot, TheFocusMakesTheCaptionActiveWithItsCloseButtonAndChangesRedrawIt) {
    EEL_OBJECT* e = Note("Reviewer", "text", ow::Rect{20, 20, 320, 150});
    ASSERT_EQ(CDL_Extended(gui_, e), 1);
    SNoteWnd* n = NoteWindow(0);
    // The note was shown without activation, so neither focus nor activation has set a state yet.
    EXPECT_EQ(n->captionState, -1);
    // No messages need pumping here: the edit sends its focus notice, and the caption has changed
    // when SetFocus returns.
    ow::SetFocus(TextBox(n));
    EXPECT_EQ(n->captionState, 1);
    EXPECT_TRUE(ow::GetWindowLong(n->Handle(), ow::GWL_STYLE) & ow::WS_SYSMENU);
    // The close button sits at the right end of the active caption only.
    const ow::Rect band = n->CaptionRect(), b = n->CloseButtonRect();
    // Reads one pixel just inside the corner of the button, clear of the cross, whose strokes
    // start two pixels in. It has the button face colour when the button is drawn.
    auto faceIn = [&](og::HBITMAP bitmap) {
        og::HDC dc = og::CreateCompatibleDC(0);
        og::HGDIOBJ old = og::SelectObject(dc, bitmap);
        const og::COLORREF p = og::GetPixel(dc, b.left - band.left + 1, b.top - band.top + 1) & 0xFFFFFF;
        og::SelectObject(dc, old);
        og::DeleteDC(dc);
        return p == (oc::GetSysColor(oc::COLOR_BTNFACE) & 0xFFFFFF);
    };
    EXPECT_TRUE(faceIn(n->CaptionBitmap(1)));
    EXPECT_FALSE(faceIn(n->CaptionBitmap(0)));
    // In the right half of the band, which is as exact as the test can be whatever the system's
    // sizes are.
    EXPECT_GT(b.left, (band.left + band.right) / 2);
    // The edit loses the focus to the view and reports it, which turns the caption inactive and
    // takes the system menu style away.
    ow::SetFocus(window_);
    EXPECT_EQ(n->captionState, 0);
    EXPECT_FALSE(ow::GetWindowLong(n->Handle(), ow::GWL_STYLE) & ow::WS_SYSMENU);
    // A setting or colour change throws both pictures away.
    ASSERT_NE(n->bitmaps[0], 0u);
    ow::SendMessage(n->Handle(), 0x001A /* WM_SETTINGCHANGE */, 0, 0);
    // The bitmaps are read directly, since CaptionBitmap would draw a missing one at once and hide
    // that it was discarded.
    EXPECT_EQ(n->bitmaps[0], 0u);
    EXPECT_EQ(n->bitmaps[1], 0u);
    EXPECT_NE(n->CaptionBitmap(0), 0u);
    n->Close();
}

TEST_F(Annot, AZeroSizeFitsTheTextAndTwipsGiveTheTextSize) {
    // Left equals right and top equals bottom, so both measures are 0 and Build sets fitToText.
    EEL_OBJECT* e = Note("Fit", "one line of a note\nand a second, longer line of it", ow::Rect{40, 40, 40, 40});
    ASSERT_EQ(CDL_Extended(gui_, e), 1);
    SNoteWnd* n = NoteWindow(0);
    // Filled by the rich edit's own answer to the resize request, so this also shows that the
    // notification arrived.
    ASSERT_GT(n->naturalWidth, 40);
    ASSERT_GT(n->naturalHeight, 10);
    ow::Rect c;
    ow::GetClientRect(n->Handle(), &c);
    EXPECT_GE(c.right, n->naturalWidth - 1) << "the window holds its text";
    EXPECT_GE(c.bottom, n->naturalHeight - 1);
    EXPECT_EQ(oc::CharFormatAt(TextBox(n), -1).height, 0) << "unit 6 carries no text size";
    // The background stays the window colour; the text its own colour, translated.
    EXPECT_EQ(oc::CharFormatAt(TextBox(n), -1).colour, og::COLORREF(0x800000));
    n->Close();
    // A height in twips is the text size too.
    EEL_OBJECT* t = Note("Twips", "big text", ow::Rect{40, 40, 240, 200});
    // Unit 7 is twips. 480 of them are 24 points, and the value is taken over unchanged as the
    // height of the text.
    t->u.extended.height = EEL_MEAS{7, 0, 480.0};
    ASSERT_EQ(CDL_Extended(gui_, t), 1);
    EXPECT_EQ(oc::CharFormatAt(TextBox(NoteWindow(0)), -1).height, 480);
    NoteWindow(0)->Close();
}

TEST_F(Annot, RecordTextsAreReadNoFurtherThanTheRecordSays) {
    EEL_OBJECT* e = Note("Title that is long", "0123456789", ow::Rect{10, 10, 210, 150});
    EEL_EXTENDED& r = e->u.extended;
    // Both lengths are shorter than the blocks, and the record's word decides: four characters of
    // the text, five of the title.
    r.textLength = 4, r.titleLength = 5;
    std::memset(r.faceName, 'A', sizeof r.faceName);   // no terminator in the field
    // NaN counts as no width, so the note fits its text, while 1e300 is cut to the height of the
    // range before it is turned into an integer.
    r.width.value = std::nan(""), r.height.value = 1e300;
    // The extreme corner values are pulled to the edges of the range, which reaches one view size
    // beyond the view on each side.
    r.x = INT32_MAX, r.y = INT32_MIN;
    ASSERT_EQ(CDL_Extended(gui_, e), 1);
    SNoteWnd* n = NoteWindow(0);
    EXPECT_EQ(ow::GetWindowText(TextBox(n)), "0123");
    EXPECT_EQ(ow::GetWindowText(n->Handle()), "Title");
    // The wide face name is cut to 31 characters, which leaves room for the terminator in a font's
    // face field of 32.
    EXPECT_EQ(n->format.face, std::string(31, 'A'));
    const ow::Rect at = InView(n->Handle());
    EXPECT_LE(at.left, 2 * 640) << "the corner kept near the view";
    EXPECT_GE(at.top, -480);
    n->Close();
}

// ---- rich text entry ----

class RichText : public Annot {
protected:
    void SetUp() override {
        Annot::SetUp();
        // A skip or a failed assertion leaves just the base SetUp, so it has to be asked about
        // here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        // Language files are read from the engine folder: one of the test's own, for them.
        MSG_InitStringSubsystem();
        lang_ = dir_ + "/lang";
        std::filesystem::create_directories(lang_);
        os::folders::SetEngine(lang_);
        ASSERT_EQ(MSG_AddStringFamily(0, lang_.c_str(), "lang*.lng"), 0);
        Language(dlgtest::LangFile::Language("ENU", "English", 0, 1033), "English");
        info_ = std::make_unique<RichTextInfo>();
        std::memset(info_.get(), 0, sizeof *info_);
        font_ = RichTextFont{};
        font_.points = 12;
        font_.weight = 700;
        std::snprintf(font_.faceName, sizeof font_.faceName, "%s", "DejaVu Sans");
        // The record points at a member of the fixture, so what the dialog writes into the font
        // can be read during and after the run.
        info_->font = &font_;
        info_->lengthLimit = 7999;
        info_->colour = 0x02FF0000;   // blue, as a selection change writes it
        info_->editable = 1;
        std::snprintf(info_->text, sizeof info_->text, "%s", "hello");
    }
    void TearDown() override {
        MSG_TermStringSubsystem();
        // The engine folder is shared by the whole program, so it is set back for the tests that
        // follow.
        os::folders::SetEngine(VX_ENGINE_DIR);
        SEL_UpdateUIUnicodeFont();
        Annot::TearDown();
    }
    // Writes the few strings the dialog needs under their message ids, loads that language and
    // then renews the UI font, which depends on it.
    void Language(dlgtest::LangFile file, const std::string& name) {
        file.Add(2792, "Enter the text").Add(3671, "The text").Add(3606, "Font...").Add(377, "OK").Add(151, "Cancel");
        file.Write(lang_ + "/lang" + name + ".lng");
        ASSERT_EQ(MSG_LoadLanguage(name.c_str(), 2), 1);
        SEL_UpdateUIUnicodeFont();
    }
    // Runs the dialog to its end with step called while it is up. The step has to close the dialog
    // itself, as nobody else answers it.
    intptr_t Run(const std::function<void(vx::cdl::STextEntryDlg&)>& step) {
        od::SetDialogPresenter([&](ow::HWND) {
            if (auto* d = vx::cdl::RunningTextEntry()) step(*d);
            return true;
        });
        const intptr_t r = CDL_GetText(window_, info_.get());
        // The presenter refers to step, which lives just for this call, so it is taken away before
        // returning.
        od::SetDialogPresenter({});
        return r;
    }
    std::string lang_;
    std::unique_ptr<RichTextInfo> info_;
    RichTextFont font_{};
};

TEST_F(RichText, TitleAndEditFollowTheEditableFlagAndTheFaceComesBackAsText) {
    struct Case {
        int32_t editable;
        const char* title;
    };
    for (const Case& c : {Case{1, "Enter the text"}, Case{0, "The text"}}) {
        info_->editable = c.editable;
        // These hold what the step sees, because the dialog's windows no longer exist when Run
        // returns.
        std::string title;
        bool enabled = false, fontShown = true;
        std::string face;
        oc::CharFormat f;
        EXPECT_EQ(Run([&](vx::cdl::STextEntryDlg& d) {
                      title = ow::GetWindowText(d.Handle());
                      enabled = ow::IsWindowEnabled(d.edit.Handle());
                      fontShown = ow::IsWindowVisible(d.font.Handle());
                      face = os::text::Utf16ToUtf8(reinterpret_cast<const char16_t*>(font_.faceName));
                      f = oc::CharFormatAt(d.edit.Handle(), 0);
                      d.EndDialog(od::IDCANCEL);
                      d.OnCancel();
                  }),
                  od::IDCANCEL);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(enabled, c.editable != 0);
        EXPECT_FALSE(fontShown);
        EXPECT_EQ(face, "DejaVu Sans") << "UTF-16 in the field while the dialog runs";
        EXPECT_STREQ(font_.faceName, "DejaVu Sans");
        // 12 points at 20 twips each are 240.
        EXPECT_EQ(f.height, 240);
        EXPECT_TRUE(f.effects & oc::CFE_BOLD);
        // The record's 0x02FF0000 without its top byte, blue in GDI's order.
        EXPECT_EQ(f.colour, og::COLORREF(0xFF0000));
        EXPECT_STREQ(info_->text, "hello") << "Cancel keeps the text";
    }
    // Weights other than 700 show normal.
    font_.weight = 800;
    oc::CharFormat f;
    Run([&](vx::cdl::STextEntryDlg& d) {
        f = oc::CharFormatAt(d.edit.Handle(), 0);
        d.OnCancel();
    });
    EXPECT_FALSE(f.effects & oc::CFE_BOLD);
}

TEST_F(RichText, TheFirstColourItemGivesWhiteAndIsSelectedAgain) {
    // -2 is a value CB_GETCURSEL doesn't give, as it reports no selection with -1, so it would
    // show that the step never ran.
    intptr_t first = -2;
    EXPECT_EQ(Run([&](vx::cdl::STextEntryDlg& d) {
                  ASSERT_EQ(d.colours.Send(oc::CB_GETITEMDATA, 0), 0);
                  d.colours.Send(oc::CB_SETCURSEL, 0);
                  // Setting the selection by message raises no CBN_SELCHANGE, so the notification
                  // is handed to the dialog directly.
                  d.OnCommand(9017, int32_t(oc::CBN_SELCHANGE));
                  d.OnCancel();
              }),
              od::IDCANCEL);
    EXPECT_EQ(info_->colour, 0x00FFFFFFu) << "a colour chosen stays, also on Cancel";
    EXPECT_STREQ(info_->text, "hello");
    // The second run starts from the colour the first one left in the record.
    Run([&](vx::cdl::STextEntryDlg& d) {
        first = d.colours.Send(oc::CB_GETCURSEL);
        d.OnCancel();
    });
    EXPECT_EQ(first, 0);
    // Black (engine white) and a plain colour, translated.
    EXPECT_EQ(vx::cdl::STextEntryDlg::GuiColour(0xFFFFFF), 0u);
    // Red and blue change places and the top byte becomes 2: green stays in the middle, and the
    // engine's red 0xFF0000 ends in the low byte.
    EXPECT_EQ(vx::cdl::STextEntryDlg::GuiColour(0x00FF00), 0x0200FF00u);
    EXPECT_EQ(vx::cdl::STextEntryDlg::GuiColour(0xFF0000), 0x020000FFu);
}

TEST_F(RichText, ALongTextComesBackCutAtTheRecordsLimit) {
    const std::string long3000(3000, 'x');
    std::snprintf(info_->text, sizeof info_->text, "%s", long3000.c_str());
    for (int32_t limit : {100, 2500, 7999}) {
        info_->lengthLimit = limit;
        // Filled again in each round, since the round before has cut it.
        std::snprintf(info_->text, sizeof info_->text, "%s", long3000.c_str());
        // The text takes bytes 0 to 2999 and its terminator byte 3000, so these marks start right
        // behind it and would show a write past the end.
        std::memset(info_->text + 3001, 'Z', 100);   // past the text: must stay as it is
        EXPECT_EQ(Run([&](vx::cdl::STextEntryDlg& d) { d.OnOK(); }), od::IDOK);
        // The smaller of the record's limit and 2047 holds: 100 stays 100, while 2500 and 7999
        // both give 2047.
        const size_t expect = std::min<size_t>(size_t(limit), 2047);
        EXPECT_EQ(std::strlen(info_->text), expect) << limit;
        EXPECT_EQ(info_->text[3001], limit < 3000 ? 'Z' : 'Z');
    }
}

TEST_F(RichText, TypedCyrillicReturnsInCodePage1251UnderARussianUi) {
    Language(dlgtest::LangFile::Language("RUS", "Russian", 204, 1049), "Russian");
    ASSERT_EQ(SEL_QueryUICodepage(), 1251u);
    info_->text[0] = 0;
    // The typed word is given as UTF-8, two bytes for each of its six letters; then button 1 is
    // pressed, which ends the dialog with OK.
    od::QueueDialogAnswer(od::DialogAnswer("#495").Type(9016, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82").Click(1));
    EXPECT_EQ(CDL_GetText(window_, info_.get()), od::IDOK);
    // In code page 1251 each letter is one byte, so six bytes come back.
    EXPECT_STREQ(info_->text, "\xCF\xF0\xE8\xE2\xE5\xF2");   // from Python's cp1251 codec
    // Python encodes the same word independently, so the expected bytes do not rest on the table
    // above alone.
    const std::string py = Output("/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write('\\u041f\\u0440\\u0438\\u0432\\u0435\\u0442'.encode('cp1251'))\"");
    EXPECT_EQ(std::string(info_->text), py);
}

// ---- highlight tips ----

TEST_F(Annot, HighlightTipsShowTheEntityAfterTheHoverDelayAndKeepEveryTool) {
    // Kinds 16, 4 and 8 put a word before the text, kind 1 adds quotes as well, and kind 3 shows
    // the text bare.
    struct Case {
        uint32_t kind;
        const char* text;
        ow::Rect at;   // view pixels
        const char* tip;
    };
    const Case cases[] = {{1, "abc", {20, 20, 120, 60}, "TEXT: \"abc\""},
                          {16, "DOOR", {200, 20, 300, 60}, "BLOCK: DOOR"},
                          {3, "plain", {20, 200, 120, 260}, "plain"},
                          {4, "TAG", {200, 200, 300, 260}, "ATTRIB: TAG"},
                          {8, "DEF", {400, 200, 500, 260}, "ATTDEF: DEF"}};
    for (const Case& c : cases) {
        EEL_OBJECT* e = EEL_AllocObject(31);
        ASSERT_NE(e, nullptr);
        elements_.push_back(e);
        e->u.highlight.open[EEL_HIGHLIGHT_KIND] = c.kind;
        e->u.highlight.text = Block(c.text);
        const MPL_Point a = Work(ow::Point{c.at.left, c.at.top}), b = Work(ow::Point{c.at.right, c.at.bottom});
        // MPL_Rect wants x1, x2, y1, y2 with the smaller first, and an axis may be reversed in
        // work coordinates, so the corners are sorted.
        e->u.highlight.mer = MPL_Rect{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
        EXPECT_EQ(CDL_Highlight(gui_, e), 1);
    }
    ow::HWND tip = vx::cdl::HighlightTipWindow();
    ASSERT_NE(tip, 0u);
    // All five areas are tools of one tip window; a later call adds to the earlier ones and does
    // not replace them.
    ASSERT_EQ(ow::SendMessage(tip, oc::TTM_GETTOOLCOUNT, 0, 0), intptr_t(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        oc::TtToolInfo t;
        ASSERT_EQ(ow::SendMessage(tip, oc::TTM_ENUMTOOLSA, i, intptr_t(&t)), 1);
        EXPECT_EQ(t.window, window_);
        EXPECT_EQ(t.text, cases[i].tip);
        // The area went to work units and back, hence the tolerance of one pixel.
        EXPECT_NEAR(t.rect.left, cases[i].at.left, 1);
        EXPECT_NEAR(t.rect.bottom, cases[i].at.bottom, 1);
    }
    for (const Case& c : cases) {
        // The centre of the area, in view pixels and then on the screen, where the pointer is
        // moved.
        ow::Point p{(c.at.left + c.at.right) / 2, (c.at.top + c.at.bottom) / 2};
        ow::ClientToScreen(window_, &p);
        ow::input::MouseMove(p.x, p.y);
        ow::PumpMessages();
        EXPECT_FALSE(ow::IsWindowVisible(tip)) << "not before the delay";
        // The test clock is moved just past the delay, so nothing really waits; the pump after it
        // lets the timer run.
        os::clock::Advance(oc::kToolTipInitialDelay + 10);
        ow::PumpMessages();
        EXPECT_TRUE(ow::IsWindowVisible(tip)) << c.tip;
        EXPECT_EQ(ow::GetWindowText(tip), c.tip);
        // Leaving the area hides it.
        ow::Point out{380, 120};
        // The point 380, 120 lies in none of the five areas.
        ow::ClientToScreen(window_, &out);
        ow::input::MouseMove(out.x, out.y);
        ow::PumpMessages();
        EXPECT_FALSE(ow::IsWindowVisible(tip)) << c.tip;
    }
    // Kind 2 is written like kind 1, and a null text shows as an empty pair of quotes.
    EXPECT_EQ(vx::cdl::HighlightTipText(2, nullptr), "TEXT: \"\"");
}

} // namespace
