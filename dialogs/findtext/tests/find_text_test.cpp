// The find window over a G4 page with an edit layer of three texts "door": find next walks
// them and, both ways, wraps without message 588; forward at the last shows 588 once even
// when pressed again while the box is up; match case discards the search; closing keeps
// the window's place and options, which come back after the settings are read anew.
#include <cstring>

#include "dlg_document_fixture.h"
#include "vx/isl_edit_data.h"
#include "os/bitmap.h"
#include "os/controls.h"
#include "os/gdi.h"
#include "vx/isl_search.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

// Shows a one-page document with three texts at different heights and drives the find window
// through the notifications a user's actions would send. Results are read from outside that
// window: the search object kept as a property of the document window gives the current match, and
// the list of message boxes gives what was reported.
class FindText : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        // The skip leaves SetUp before docwin_ is set, and the test body does not run; TearDown
        // still does.
        if (!viwtest::InstallElements()) GTEST_SKIP() << "element library missing";
        docwin_ = Show(G4Pages("plan", 1));
        ASSERT_NE(docwin_, nullptr);
        page_ = PageOf(docwin_);
        layer_ = Texts(page_, {"door one", "a door", "door"});
        COM_InitGUI(&gui_);
        gui_.hwnd = frame_;
    }
    void TearDown() override {
        // The find window belongs to no single test step and may still be open here, so it goes
        // before the base class takes down the document it searches.
        if (VXHANDLE f = COM_GetFindWnd()) win::DestroyWindow(f);
        DocumentDialogs::TearDown();
    }
    // An edit layer over the page's raster with one text per string, down the page.
    OBJ_Object* Texts(OBJ_Object* page, std::initializer_list<const char*> strings) {
        // EXPECT and not ASSERT throughout, because an ASSERT returns without a value and this
        // method returns the layer. A null map therefore has to be guarded again below.
        EXPECT_EQ(DOC_LoadAllData(page), 0);
        OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
        OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
        EXPECT_EQ(OBJ_InsertObjectTrace(page, raster, layer, VX_HERE), 0);
        // The layer takes over the raster's extent, so positions worked out from the raster's
        // rectangle also lie within the layer.
        ISL_SetProperty(layer, DOC_PROP_EXTENT, ISL_GetProperty(raster, DOC_PROP_EXTENT));
        DOC_NewView(docwin_, layer);
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin_, raster, DOC_VIEW_MAP));
        EXPECT_NE(map, nullptr);
        MPL_Rect x{};
        DOC_Get(raster, DOC_GET_EXTENT, 0, VXLPARAM(&x));
        const auto& e = vx::later::Get().elements;
        EEL_EDTDESC* desc = vx::isl::LayerEditData(layer);
        EXPECT_TRUE(desc && desc->root);
        int i = 0;
        for (const char* s : strings) {
            // A fifth across and, for the three strings, at 0.25, 0.5 and 0.75 of the height. The
            // different ordinates are what lets MatchY tell the matches apart.
            const MPL_Point p{int32_t(x.x1 + (double(x.x2) - x.x1) * 0.2),
                              int32_t(x.y1 + (double(x.y2) - x.y1) * (0.25 + 0.25 * i++))};
            MPL_Point w{}, xw{};
            if (map) MPL_PT_PAGEtoWORK(&p, &w, map);
            // The anchor is stored in the XWORK coordinates that ISL_SearchGetPoint also reports,
            // so the page point goes through both conversions first.
            MPL_PT_WORKtoXWORK(&w, &xw);
            EEL_OBJECT* t = e.allocObject(EEL_TYPE_TEXT);
            // 200 twips are 10 points.
            t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 200.0};
            t->u.text.parms.charset = 1;
            t->u.text.anchor = {xw.x, xw.y};
            t->u.text.text = static_cast<char*>(RMM_CallocName(strlen(s) + 1, 1, VX_HERE));
            strcpy(t->u.text.text, s);
            e.appendObject(desc->root, t);
            // The object's rectangle is computed last, once its height, anchor and text are set.
            if (map) e.calcObjectMer(map, t);
        }
        return layer;
    }
    // Opens the find window or, when it is already open, returns the same one; the tests rely on
    // both.
    win::HWND Open() {
        EXPECT_EQ(DLG_FindText(docwin_, &gui_), 0);
        return win::HWND(COM_GetFindWnd());
    }
    // Null while no search is open on the document window, which is how the tests see that a
    // search was discarded.
    OBJ_Object* Search() { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, ISL_WINPROP_TEXT_SEARCH)); }
    // The ordinate of the current match, or INT32_MIN when there is no search or it has no point.
    // Two failed searches would thus compare equal, so a test must rule out INT32_MIN before
    // comparing.
    int32_t MatchY() {
        EEL_POINT p{};
        return Search() && ISL_SearchGetPoint(Search(), &p) == 0 ? p.y : INT32_MIN;
    }
    // CB_SETCURSEL sends no notification by itself, so the CBN_SELCHANGE a user's choice would
    // cause is sent after it. Index 0 is both ways, 1 forward, 2 backward.
    static void Direction(win::HWND f, intptr_t index) {
        od::SendDlgItemMessage(f, 5607, os::controls::CB_SETCURSEL, uintptr_t(index), 0);
        Command(f, 5607, os::controls::CBN_SELCHANGE);
    }
    // Counts the boxes shown so far with this id. The count is never reset within a test, so a
    // second 588 reads as 2.
    static size_t Count(int id) {
        size_t n = 0;
        for (int b : Boxes()) n += b == id;
        return n;
    }
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
    COM_GUI gui_{};
};

TEST_F(FindText, FindNextWalksTheMatchesAndWrapsBothWays) {
    win::HWND f = Open();
    ASSERT_NE(f, 0u);
    EXPECT_EQ(Open(), f) << "one find window";
    od::SetDlgItemText(f, 5601, "door");
    Direction(f, 0);
    std::vector<int32_t> ys;
    // Four presses for three matches: the fourth has to come round to the first.
    for (int i = 0; i < 4; i++) {
        Command(f, 5603);
        ys.push_back(MatchY());
    }
    ASSERT_NE(ys[0], INT32_MIN);
    EXPECT_NE(ys[0], ys[1]);
    EXPECT_NE(ys[1], ys[2]);
    EXPECT_EQ(ys[3], ys[0]) << "both ways goes on at the first match";
    EXPECT_EQ(Count(588), 0u);
    // Forward: at the last match 588, once, also when pressed again while the box shows.
    Direction(f, 1);
    // The walk left the search at the first match; this command takes it straight to the last,
    // where a forward search has nowhere to go.
    Command(f, 5604);
    EXPECT_EQ(MatchY(), ys[2]);
    int asked = 0;
    // The presenter runs while the box is up, so its Command is a press that arrives in the middle
    // of the first one. The counter lets it press once only; otherwise a window that did stack
    // boxes would recurse without end.
    os::dialog::SetPresenter([&](const os::dialog::Box&) {
        if (asked++ == 0) Command(f, 5603);
        return 1;
    });
    Command(f, 5603);
    // Removed before the lambda's captured counter goes out of scope, and so that later boxes are
    // answered as before.
    os::dialog::SetPresenter({});
    EXPECT_EQ(asked, 1) << "the press while the box shows stacks no second box";
    EXPECT_EQ(Count(588), 1u);
    EXPECT_EQ(MatchY(), ys[2]);
    // With the box gone a new press reports again: the block lasts only as long as the box.
    Command(f, 5603);
    EXPECT_EQ(Count(588), 2u);
    // Backward from the last walks back up.
    Direction(f, 2);
    Command(f, 5603);
    EXPECT_EQ(MatchY(), ys[1]);
    // Nothing to find: 589.
    od::SetDlgItemText(f, 5601, "window");
    Command(f, 5603);
    EXPECT_EQ(Count(589), 1u);
    // A pattern without a match leaves no search behind, not even the earlier one for "door".
    EXPECT_EQ(Search(), nullptr);
}

TEST_F(FindText, CoveredMatchMovesIntoTheMiddleOfTheLargerFreeBand) {
    win::HWND f = Open();
    od::SetDlgItemText(f, 5601, "door");
    Direction(f, 1);
    Command(f, 5603);
    ASSERT_NE(Search(), nullptr);
    // The match in the window's client coordinates, through the layer's map.
    auto where = [&]() {
        // The map is fetched at each call because scrolling changes it: the match keeps its XWORK
        // point while its place in the window moves.
        EEL_POINT p{};
        EXPECT_EQ(ISL_SearchGetPoint(Search(), &p), 0);
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin_, layer_, DOC_VIEW_MAP));
        MPL_Point xw{p.x, p.y}, disp{}, at{};
        MPL_PT_XWORKtoDISP(&xw, &disp, map);
        MPL_PT_DISPtoWIN(&disp, &at);
        return at;
    };
    const MPL_Point before = where();
    win::Rect client{};
    win::GetClientRect(WindowOf(docwin_), &client);
    ASSERT_GT(before.y, 0);
    ASSERT_LT(before.y, client.bottom);
    // The find window over the match, its top a fifth down the view: the band below is the
    // larger one.
    win::Rect fr{};
    win::GetWindowRect(f, &fr);
    // With a client height of 500 and a find window 200 high, top is 100, so 100 pixels stay free
    // above and 200 below.
    const int32_t height = fr.bottom - fr.top, top = client.bottom / 5;
    win::Point origin{0, top};
    win::ClientToScreen(WindowOf(docwin_), &origin);
    // The window's left edge goes 20 pixels left of the match, so that the match is covered across
    // as well as down.
    win::Point match{before.x - 20, 0};
    win::ClientToScreen(WindowOf(docwin_), &match);
    // Both checks make sure the window really covers the match; without that the view would have
    // no reason to move and the test would show nothing.
    ASSERT_GT(before.y, top) << "the first match lies below the window's top";
    ASSERT_LT(before.y, top + height) << "and above its bottom";
    win::MoveWindow(f, match.x, origin.y, fr.right - fr.left, height, false);
    Command(f, 5602);
    const MPL_Point after = where();
    ASSERT_GT(client.bottom - (top + height), top);
    // In the example above the band starts at 300 and its middle is (300 + 500) / 2 = 400.
    const int32_t bandTop = top + height, middle = (bandTop + client.bottom) / 2;
    EXPECT_NEAR(after.y, middle, 3) << "before " << before.y;
    EXPECT_NEAR(after.x, before.x, 1) << "only the view's ordinate moves";
}

TEST_F(FindText, MatchIsHighlightedInTheChosenColour) {
    auto reds = [&]() {
        os::bitmap::HDC dc = os::bitmap::GetDC(WindowOf(docwin_));
        std::vector<uint8_t> rows;
        int32_t w = 0, h = 0;
        uint32_t bits = 0;
        size_t n = 0;
        // Other depths count as no red pixels, since the test below reads four bytes as
        // 0x00RRGGBB.
        if (os::gdi::GetSurfaceBits(dc, &rows, &w, &h, &bits) && bits == 32)
            for (size_t i = 0; i + 4 <= rows.size(); i += 4) {
                uint32_t v = 0;
                memcpy(&v, rows.data() + i, 4);
                // The highlight: red stronger than blue, which neither the page's black and
                // white nor the window's grey is.
                const int r = (v >> 16) & 0xFF, b = v & 0xFF;
                // 0xFF0000 counts (255 and 0); grey 0xC0C0C0 fails on its blue of 192, and black
                // on its red of 0.
                n += r >= 0x80 && b < 0x80;
            }
        os::bitmap::ReleaseDC(WindowOf(docwin_), dc);
        return n;
    };
    win::HWND f = Open();
    // A start index of -1 searches the list from its first entry. The colour is found by its text,
    // so its position in the list does not matter.
    const intptr_t red = od::SendDlgItemMessage(f, 5610, os::controls::CB_FINDSTRINGEXACT, uintptr_t(-1), intptr_t("M963"));
    ASSERT_GE(red, 0);
    od::SendDlgItemMessage(f, 5610, os::controls::CB_SETCURSEL, uintptr_t(red), 0);
    Command(f, 5610, os::controls::CBN_SELCHANGE);
    // The baseline: no pixel passes the red test before a search, so those counted later come from
    // the highlight.
    EXPECT_EQ(reds(), 0u);
    od::SetDlgItemText(f, 5601, "door");
    Command(f, 5603);
    ASSERT_NE(Search(), nullptr);
    EXPECT_EQ(ISL_SearchGetHighlightColour(Search()), 0xFF0000u);
    EXPECT_GT(reds(), 20u) << "the match's box highlighted";
}

TEST_F(FindText, MatchCaseDiscardsTheSearch) {
    win::HWND f = Open();
    od::SetDlgItemText(f, 5601, "DOOR");
    Command(f, 5603);
    ASSERT_NE(Search(), nullptr) << "case ignored by default";
    // Bit 0 of the flags is set while case is ignored.
    EXPECT_EQ(ISL_SearchGetFlags(Search()) & 1u, 1u);
    // BM_CLICK both toggles the box and notifies the window, unlike setting the check state
    // directly.
    win::SendMessage(win::GetDlgItem(f, 5608), os::controls::BM_CLICK, 0, 0);
    EXPECT_EQ(od::IsDlgButtonChecked(f, 5608), 1u);
    // The search goes at the click itself, before the next find, so no match found under the old
    // rule stays current.
    EXPECT_EQ(Search(), nullptr);
    Command(f, 5603);
    EXPECT_EQ(Search(), nullptr) << "no DOOR in upper case";
    EXPECT_EQ(Count(589), 1u);
    od::SetDlgItemText(f, 5601, "door");
    Command(f, 5603);
    ASSERT_NE(Search(), nullptr);
    EXPECT_EQ(ISL_SearchGetFlags(Search()) & 1u, 0u);
}

TEST_F(FindText, PlaceAndOptionsComeBackFromTheSettings) {
    win::HWND f = Open();
    od::SetDlgItemText(f, 5601, "door");
    Direction(f, 2);
    win::SendMessage(win::GetDlgItem(f, 5609), os::controls::BM_CLICK, 0, 0);
    od::SendDlgItemMessage(f, 5610, os::controls::CB_SETCURSEL, 2, 0);
    Command(f, 5610, os::controls::CBN_SELCHANGE);
    win::Rect r{};
    win::GetWindowRect(f, &r);
    win::MoveWindow(f, 120, 140, r.right - r.left, r.bottom - r.top, false);
    // Used only in the failure message of the colour check further down.
    char colour[100] = {};
    od::SendDlgItemMessage(f, 5610, os::controls::CB_GETLBTEXT, 2, intptr_t(colour));
    // Command 2 is the Cancel id; closing this way is what stores the place and options.
    Command(f, 2);
    EXPECT_EQ(COM_GetFindWnd(), 0u);
    EXPECT_FALSE(win::IsWindow(f));
    // The settings file is written and read anew.
    ASSERT_EQ(CFG_CloseLib(), 0);
    auto* s = static_cast<CFG_TextSearchSettings*>(CFG_GetDefaults(CFG_TEXT_SEARCH, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->searchString, "door");
    // The record keeps the left edge in rect[0] and the top in rect[2], not in the order of a
    // window rectangle.
    EXPECT_EQ(s->rect[0], 120);
    EXPECT_EQ(s->rect[2], 140);
    f = Open();
    ASSERT_NE(f, 0u);
    win::GetWindowRect(f, &r);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(od::GetDlgItemText(f, 5601), "door");
    EXPECT_EQ(od::SendDlgItemMessage(f, 5607, os::controls::CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(od::IsDlgButtonChecked(f, 5609), 1u);
    EXPECT_EQ(od::IsDlgButtonChecked(f, 5608), 0u);
    EXPECT_EQ(od::SendDlgItemMessage(f, 5610, os::controls::CB_GETCURSEL, 0, 0), 2) << colour;
    // Message 2224 with 21 reads the settings again (no search open).
    CFG_TextSearchSettings changed = *static_cast<CFG_TextSearchSettings*>(CFG_GetDefaults(CFG_TEXT_SEARCH, 0));
    snprintf(changed.searchString, sizeof changed.searchString, "%s", "a door");
    changed.matchCase = 1;
    changed.direction = 1;
    CFG_SetDefaults(CFG_TEXT_SEARCH, &changed, 0);
    win::SendMessage(f, 2224, 21, 0);
    EXPECT_EQ(od::GetDlgItemText(f, 5601), "a door");
    EXPECT_EQ(od::IsDlgButtonChecked(f, 5608), 1u);
    EXPECT_EQ(od::SendDlgItemMessage(f, 5607, os::controls::CB_GETCURSEL, 0, 0), 1);
}

TEST_F(FindText, StoredPatternIsCutAtThirtyWholeCharacters) {
    win::HWND f = Open();
    od::SetDlgItemText(f, 5601, std::string(45, 'd'));
    Command(f, 2);
    auto* s = static_cast<CFG_TextSearchSettings*>(CFG_GetDefaults(CFG_TEXT_SEARCH, 0));
    // strnlen stops at the field's size, so the comparison holds even if the text fills the field
    // without a terminator.
    EXPECT_EQ(std::string(s->searchString, strnlen(s->searchString, sizeof s->searchString)), std::string(30, 'd'));
}

} // namespace
