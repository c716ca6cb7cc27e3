// The page host: pages made of the host's own controls, the owner-drawn page list and the
// 3D buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "dlg_pages.h"
#include "dlg_supp.h"
#include "dlg_picture.h"
#include "dlg_testutil.h"
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "os/resource.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace og = os::gdi;
namespace oc = os::controls;
using dlgtest::Canvas;

constexpr int32_t kAlpha = 700, kBeta = 701, kButton3d = 50, kButtonPlain = 51;

// What HostProc has seen since the last reset. It is global because the window procedure has no
// access to the fixture.
struct Run {
    int shown = 0;          // 2227 messages
    int plainDrawn = -1;    // the routine's answer for a button of another text
} g_run;

// The host routine works on this table and on g_current with each message, so both have to stay
// valid until the host window is destroyed.
DLG_PageEntry g_table[4];
int32_t g_current = 0;

// Stands between the window and dlg_PageHostMessage. It counts the page messages itself, records
// the routine's answer for the plain button, and passes the rest on. WM_INITDIALOG gives 1
// whatever the routine answers.
intptr_t HostProc(ow::HWND host, uint32_t m, uintptr_t w, intptr_t l) {
    if (m == kPageShown) {
        ++g_run.shown;
        return 1;
    }
    // The message is tested before the cast, as l points to a DrawItemStruct only in WM_DRAWITEM.
    if (m == ow::WM_DRAWITEM && reinterpret_cast<const ow::DrawItemStruct*>(l)->ctlId == uint32_t(kButtonPlain)) {
        g_run.plainDrawn = dlg_PageHostMessage(host, m, w, l, g_table, &g_current);
        return 1;
    }
    const int32_t r = dlg_PageHostMessage(host, m, w, l, g_table, &g_current);
    return m == od::WM_INITDIALOG ? 1 : r;
}

// Makes buttons and edit fields in turn, with ids from 3000 and a step of 20 units: three controls
// stand at x 10, 30 and 50. Pages made this way share their ids, so tests tell them apart by tag
// and by number of controls.
std::vector<uint8_t> PageTemplate(int controls) {
    od::Template t;
    t.style = ow::WS_CHILD;
    for (int i = 0; i < controls; ++i)
        dlgtest::AddItem(t, i % 2 ? "EDIT" : "BUTTON", uint32_t(3000 + i), int16_t(10 + 20 * i), 5, 16, 12,
                         ow::WS_TABSTOP);
    return od::BuildTemplate(t);
}

// Registers a host and its page templates for each test. A test fills g_table with Table, then
// calls Open, and switches pages with Select.
class PageHost : public dlgtest::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(dlgtest::LangFile::Language("ENG", "English", 0, 1033).Add(kAlpha, "Alpha").Add(kBeta, "Beta"),
                    "English");
        ASSERT_NE(DLG_GetInstance(), 0u);
        od::Template host;
        host.style = ow::WS_POPUP | ow::WS_CAPTION | od::DS_SETFONT;
        host.cx = 300, host.cy = 160;
        dlgtest::AddItem(host, "LISTBOX", kPageList, 4, 4, 56, 120,
                         ow::LBS_OWNERDRAWFIXED | ow::LBS_HASSTRINGS | ow::LBS_NOTIFY);
        // The placeholder's top left corner is the origin from which the controls of a page are
        // placed.
        dlgtest::AddItem(host, "STATIC", kPagePlaceholder, 67, 8, 200, 120, 0);
        dlgtest::AddItem(host, "BUTTON", 1, 4, 140, 40, 14, oc::BS_DEFPUSHBUTTON);
        dlgtest::AddItem(host, "BUTTON", kButton3d, 60, 140, 40, 16, oc::BS_OWNERDRAW);
        // The host routine knows its 3D button by this text. The button with the text "Other" has
        // the same owner-drawn style, and the routine must leave it alone.
        host.items.back().text = "wmp3dButton";
        dlgtest::AddItem(host, "BUTTON", kButtonPlain, 110, 140, 40, 16, oc::BS_OWNERDRAW);
        host.items.back().text = "Other";
        os::resource::Register(dlg_GetInstance(), os::resource::RT_DIALOG, "PAGEHOST", od::BuildTemplate(host));
        os::resource::Register(dlg_GetInstance(), os::resource::RT_DIALOG, "PAGE_A", PageTemplate(2));
        os::resource::Register(dlg_GetInstance(), os::resource::RT_DIALOG, "PAGE_B", PageTemplate(3));
        std::vector<uint8_t> bad = PageTemplate(3);
        bad.resize(bad.size() - 3);   // the last control's class name runs past the end
        os::resource::Register(dlg_GetInstance(), os::resource::RT_DIALOG, "PAGE_BAD", bad);
        g_run = {};
        // The counts are taken before a host exists; a test that destroys its host compares with
        // them to see that no window or atom is left over.
        windows_ = ow::WindowCount();
        atoms_ = ow::GlobalAtomCount();
    }
    void Table(const char* first, const char* second) {
        // Clears the page state that an earlier test left, and leaves zeroed entries after the two
        // used ones. The list then has exactly two rows.
        std::memset(g_table, 0, sizeof g_table);
        g_table[0] = DLG_PageEntry{first, 515, kAlpha, {0, 0}, {}};
        g_table[1] = DLG_PageEntry{second, 501, kBeta, {0, 0}, {}};
        g_current = 0;
    }
    ow::HWND Open() { return od::CreateDialogParam(dlg_GetInstance(), "PAGEHOST", 0, HostProc, 0); }
    // A page's controls carry a window property named after the page's caption. They come in
    // sibling order, so two results can be compared as they are.
    static std::vector<ow::HWND> Tagged(ow::HWND host, const char* name) {
        std::vector<ow::HWND> out;
        for (ow::HWND c = ow::GetFirstChild(host); c; c = ow::GetNextSibling(c))
            if (ow::GetProp(c, name)) out.push_back(c);
        return out;
    }
    // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE that a user's click would
    // cause is sent by hand.
    static void Select(ow::HWND host, int index) {
        od::SendDlgItemMessage(host, kPageList, ow::LB_SETCURSEL, uintptr_t(index), 0);
        ow::SendMessage(host, ow::WM_COMMAND, uint32_t(kPageList) | (ow::LBN_SELCHANGE << 16),
                        intptr_t(ow::GetDlgItem(host, kPageList)));
    }
    size_t windows_ = 0, atoms_ = 0;
};

TEST_F(PageHost, PagesAreTheHostsOwnControlsAndNeverShareThem) {
    Table("PAGE_A", "PAGE_B");
    ow::HWND host = Open();
    ASSERT_NE(host, 0u);
    EXPECT_EQ(g_run.shown, 1);
    EXPECT_FALSE(ow::IsWindowVisible(ow::GetDlgItem(host, kPagePlaceholder)));
    EXPECT_EQ(od::SendDlgItemMessage(host, kPageList, ow::LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(od::SendDlgItemMessage(host, kPageList, ow::LB_GETCURSEL, 0, 0), 0);
    auto a = Tagged(host, "Alpha");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_TRUE(Tagged(host, "Beta").empty());
    for (ow::HWND c : a) {
        EXPECT_EQ(ow::GetParent(c), host);
        EXPECT_TRUE(ow::IsWindowVisible(c));
    }
    // The page on show holds one global atom, named after its caption.
    EXPECT_EQ(ow::GlobalAtomCount(), atoms_ + 1);
    EXPECT_NE(ow::GlobalFindAtom("Alpha"), 0);

    // The first control sits at the placeholder's origin plus its own place, in the
    // host's base units: x = ((bx + bx div 4) du) div 4 + 1, y = (by du) div 8 + 1.
    const oc::TextCell cell = oc::CellOf(VXHANDLE(ow::SendMessage(host, oc::WM_GETFONT, 0, 0)));
    const int bx = cell.aveWidth, by = cell.height;
    ow::Rect p{}, c{};
    ow::GetWindowRect(ow::GetDlgItem(host, kPagePlaceholder), &p);
    ow::Point o{};
    ow::ClientToScreen(host, &o);
    // Turns the placeholder's pixel offset back into dialog units, cutting off the fraction. With
    // a cell of 6 by 13, the horizontal base is 6 + 6/4 = 7, and an offset of 118 pixels gives
    // 118/7*4 = 67.
    const int ox = int(double(p.left - o.x) / (bx + bx / 4) * 4), oy = int(double(p.top - o.y) / by * 8);
    EXPECT_EQ(g_table[0].state.originX, ox);
    EXPECT_EQ(g_table[0].state.originY, oy);
    ow::GetWindowRect(ow::GetDlgItem(host, 3000), &c);
    // Integer division as in the routine: with a base of 7 and an origin of 67, x is 7*77/4 + 1 =
    // 134 + 1 = 135. The order of the operations matters, as dividing first would lose more of the
    // fraction.
    EXPECT_EQ(c.left - o.x, ((bx + bx / 4) * (10 + ox)) / 4 + 1);
    EXPECT_EQ(c.top - o.y, (by * (5 + oy)) / 8 + 1);
    EXPECT_EQ(c.right - c.left, ((bx + bx / 4) * 16) / 4 + 1);
    EXPECT_EQ(c.bottom - c.top, (by * 12) / 8 + 1);

    // Selecting the page that is shown changes nothing.
    Select(host, 0);
    EXPECT_EQ(g_run.shown, 1);
    EXPECT_EQ(Tagged(host, "Alpha"), a);

    Select(host, 1);
    EXPECT_EQ(g_run.shown, 2);
    EXPECT_EQ(g_current, 1);
    EXPECT_TRUE(Tagged(host, "Alpha").empty());
    // The handles kept from before must be dead: the old page is destroyed on a switch, not just
    // hidden.
    for (ow::HWND old : a) EXPECT_FALSE(ow::IsWindow(old));
    EXPECT_EQ(Tagged(host, "Beta").size(), 3u);
    EXPECT_EQ(ow::GlobalFindAtom("Alpha"), 0);
    // Still one more than at the start, since the atom of Alpha is given back when that of Beta is
    // added.
    EXPECT_EQ(ow::GlobalAtomCount(), atoms_ + 1);

    ow::DestroyWindow(host);
    EXPECT_EQ(ow::WindowCount(), windows_);
    EXPECT_EQ(ow::GlobalAtomCount(), atoms_);
    // The table outlives the window, so the entry itself must no longer name the released atom.
    EXPECT_EQ(g_table[1].state.atom, 0);
}

TEST_F(PageHost, MissingOrDamagedTemplateShowsAnEmptyPageAndStillSends2227) {
    for (const char* name : {"NO_SUCH_PAGE", "PAGE_BAD"}) {
        // Both rounds expect a count of 1, so the count of the round before has to go.
        g_run = {};
        Table(name, "PAGE_B");
        ow::HWND host = Open();
        ASSERT_NE(host, 0u);
        EXPECT_EQ(g_run.shown, 1) << name;
        EXPECT_TRUE(Tagged(host, "Alpha").empty()) << name;
        // The first controls of PAGE_BAD are whole, yet none of them may be left on the host: a
        // damaged template gives no part of a page.
        EXPECT_EQ(ow::GetDlgItem(host, 3000), 0u) << name;
        // A failed page must not block the host; the good second page still comes up in full.
        Select(host, 1);
        EXPECT_EQ(Tagged(host, "Beta").size(), 3u);
        ow::DestroyWindow(host);
        EXPECT_EQ(ow::WindowCount(), windows_) << name;
        EXPECT_EQ(ow::GlobalAtomCount(), atoms_) << name;
    }
}

// The host going away between two pages (index -1) still gives the atoms back.
TEST_F(PageHost, DestroyedWhileSwitchingReleasesThePage) {
    Table("PAGE_A", "PAGE_B");
    ow::HWND host = Open();
    ASSERT_NE(host, 0u);
    // The page Alpha is still up when its index is lost, so its atom has to be released without
    // the help of g_current.
    g_current = -1;
    ow::DestroyWindow(host);
    EXPECT_EQ(ow::GlobalAtomCount(), atoms_);
    EXPECT_EQ(ow::WindowCount(), windows_);
}

TEST_F(PageHost, ListRowsAreIconHighWithTwoThirdsForTheCaption) {
    ow::MeasureItemStruct m;
    m.ctlType = ow::ODT_LISTBOX;
    EXPECT_EQ(dlg_PageHostMessage(0, ow::WM_MEASUREITEM, 0, intptr_t(&m), g_table, &g_current), 1);
    // The integer division makes this 32 + 64/3 = 32 + 21 = 53.
    EXPECT_EQ(m.itemHeight, uint32_t(32 + 32 * 2 / 3));
    m.ctlType = 0;   // a menu's
    EXPECT_EQ(dlg_PageHostMessage(0, ow::WM_MEASUREITEM, 0, intptr_t(&m), g_table, &g_current), 0);
}

// Pixels of a 3D button drawn into a memory context.
TEST_F(PageHost, ThreeDButtonFrameShadowAndDither) {
    struct Case {
        uint32_t state;
        og::COLORREF corner, top, inner, innerTop, bottomInner, face, faceNext;
    };
    // corner (0,0); edge (5,0); (5,1); (5,2); (5,h-2); face (10,10); its neighbour (11,10)
    const Case cases[] = {
        {0, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0x7F7F7F, 0xC0C0C0, 0xC0C0C0},
        {ow::ODS_SELECTED, 0xFFFFFF, 0, 0, 0x7F7F7F, 0, 0xC0C0C0, 0xC0C0C0},
    };
    for (const Case& c : cases) {
        Canvas k(40, 20);
        og::Rect all{0, 0, 40, 20};
        // The white ground makes untouched pixels visible: the corner must stay white in both
        // states, so the frame leaves it out.
        og::FillRect(k.dc, &all, og::HBRUSH(og::GetStockObject(og::WHITE_BRUSH)));
        ow::DrawItemStruct d;
        d.ctlType = oc::ODT_BUTTON;
        d.itemAction = ow::ODA_DRAWENTIRE;
        d.itemState = c.state;
        d.dc = k.dc;
        d.rcItem = {0, 0, 40, 20};
        dlg_Draw3DButton(&d, nullptr, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(og::GetPixel(k.dc, 0, 0), c.corner) << c.state;
        EXPECT_EQ(og::GetPixel(k.dc, 5, 0), c.top) << c.state;
        EXPECT_EQ(og::GetPixel(k.dc, 5, 1), c.inner) << c.state;
        EXPECT_EQ(og::GetPixel(k.dc, 5, 2), c.innerTop) << c.state;
        // The canvas is 20 high, so y 18 is the row just inside the bottom edge. It is grey on a
        // raised button and black on a pressed one.
        EXPECT_EQ(og::GetPixel(k.dc, 5, 18), c.bottomInner) << c.state;
        EXPECT_EQ(og::GetPixel(k.dc, 10, 10), c.face) << c.state;
        EXPECT_EQ(og::GetPixel(k.dc, 0, 10), 0u) << c.state;   // left edge
        EXPECT_EQ(og::GetPixel(k.dc, 39, 10), 0u) << c.state;  // right edge
    }
    // The focus action alone draws nothing.
    Canvas k(40, 20);
    og::Rect all{0, 0, 40, 20};
    og::FillRect(k.dc, &all, og::HBRUSH(og::GetStockObject(og::WHITE_BRUSH)));
    ow::DrawItemStruct d;
    d.ctlType = oc::ODT_BUTTON;
    d.itemAction = ow::ODA_FOCUS;
    d.dc = k.dc;
    d.rcItem = {0, 0, 40, 20};
    dlg_Draw3DButton(&d, nullptr, nullptr, nullptr, nullptr, 0);
    // Still the white of the ground, where a drawn button would have its black top edge.
    EXPECT_EQ(og::GetPixel(k.dc, 5, 0), 0xFFFFFFu);
}

// The host's picture with its 3D button, as a PNG made twice: the same bytes each run, and
// a button of another text is left to its dialog.
TEST_F(PageHost, ThreeDButtonPictureIsStable) {
    std::string shots[2];
    for (int run = 0; run < 2; ++run) {
        Table("PAGE_A", "PAGE_B");
        ow::HWND host = Open();
        ASSERT_NE(host, 0u);
        ow::Rect r{};
        ow::GetClientRect(host, &r);
        Canvas k(r.right, r.bottom);
        ASSERT_TRUE(od::PrintDialog(host, k.dc));
        ow::Rect b{};
        ow::GetWindowRect(ow::GetDlgItem(host, kButton3d), &b);
        ow::Point o{};
        ow::ClientToScreen(host, &o);
        // The button's top edge is black and its face light grey.
        EXPECT_EQ(og::GetPixel(k.dc, b.left - o.x + 5, b.top - o.y), 0u);
        EXPECT_EQ(og::GetPixel(k.dc, b.left - o.x + 10, b.top - o.y + 8), 0xC0C0C0u);
        // The 0 differs from the -1 set at the start, which shows that the routine was asked and
        // declined, not that the button was left out of the picture.
        EXPECT_EQ(g_run.plainDrawn, 0);
        const std::string ppm = dir_ + "/host" + std::to_string(run) + ".ppm", png = ppm + ".png";
        ASSERT_TRUE(dlgtest::WritePpm(k.dc, r.right, r.bottom, ppm));
        // The -strip option drops metadata such as dates, which would make the two files differ
        // although their pixels are the same.
        ASSERT_EQ(system(("convert '" + ppm + "' -strip '" + png + "'").c_str()), 0);
        std::ifstream in(png, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        shots[run] = s.str();
        ow::DestroyWindow(host);
    }
    // Two empty strings would be equal as well, so the comparison below means something only after
    // this check.
    EXPECT_FALSE(shots[0].empty());
    EXPECT_EQ(shots[0], shots[1]);
}

} // namespace
