// The view preferences on a document window's page: the page shown turned and mirrored as
// the window's own commands do it, the switches reaching the page's view, and the settings
// of one page carried to every page of the document.
#include "dlg_document_fixture.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "vx/viw.h"
#include "vx/csu.h"

namespace {

using namespace dlgtest;

class ViewPrefsWindow : public DocumentDialogs {
protected:
    COM_GUI* Gui(OBJ_Object* docwin) { return reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, ISL_WINPROP_GUI)); }
    // A press of the button itself: it checks itself and tells the dialog.
    static void Click(win::HWND d, int32_t id) { win::SendMessage(win::GetDlgItem(d, id), os::controls::BM_CLICK, 0, 0); }
};

TEST_F(ViewPrefsWindow, TurnedAndMirroredAsTheWindowsOwnCommandsAndTheSwitchesReachThePage) {
    const std::string tif = G4Pages("turn", 1);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    // The same page in a second window, turned by the commands themselves.
    OBJ_Object* other = Show(tif);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(CSU_ViewRotate90Abs(other, PageOf(other)), 0);
    ASSERT_EQ(CSU_ViewMirror(other, PageOf(other)), 0);
    const viwtest::Pixels expected = Rendered(other, 400, 300);

    bool titled = false;
    Drive([&](win::HWND d, int) {
        titled = win::GetWindowText(d) == "M761" || !win::GetWindowText(d).empty();
        Click(d, 3306);   // 90 degrees
        Click(d, 3323);   // mirror
        Click(d, 3341);   // monochrome
        Click(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_ViewPrefs(Gui(docwin), 2, docwin, page), 0);
    EXPECT_TRUE(titled);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_MIRROR), 4);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_MONOCHROME) != 0, true);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_MONOCHROME, 0);   // the comparison is of the turn alone
    EXPECT_TRUE(Rendered(docwin, 400, 300) == expected);
}

TEST_F(ViewPrefsWindow, ApplyToAllPagesReachesEveryPageAndCancelChangesNothing) {
    OBJ_Object* docwin = Show(G4Pages("three", 3));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    Drive([&](win::HWND d, int) {
        Click(d, 3305);   // 180 degrees
        Click(d, 3322);   // invert
        Click(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_ViewPrefs(Gui(docwin), 2, docwin, page), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_INVERT), 0);

    Drive([&](win::HWND d, int) {
        Click(d, 3305);
        Click(d, 3322);
        Click(d, 3328);   // apply to all pages
        return false;
    });
    EXPECT_EQ(DLG_ViewPrefs(Gui(docwin), 2, docwin, page), 0);
    for (int32_t n = 1; n <= 3; ++n) {
        OBJ_Object* p = PageAt(page, n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(ISL_GetViewProperty(docwin, p, DOC_VIEW_ROTATION), 2) << n;
        EXPECT_NE(ISL_GetViewProperty(docwin, p, DOC_VIEW_INVERT), 0) << n;
    }
}

TEST_F(ViewPrefsWindow, TheKeepViewBoxStoresTheWindowsWordAndOtherChangesKeepIt) {
    OBJ_Object* docwin = Show(G4Pages("keep", 3));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    ASSERT_EQ(VIW_GetProperty(docwin, 128), 0);
    bool enabled = false, opened = true;
    Drive([&](win::HWND d, int) {
        enabled = win::IsWindowEnabled(win::GetDlgItem(d, 3338));
        opened = os::dialog::IsDlgButtonChecked(d, 3338) == os::controls::BST_CHECKED;
        Click(d, 3338);
        Click(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_ViewPrefs(Gui(docwin), 2, docwin, page), 0);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(opened);
    EXPECT_EQ(VIW_GetProperty(docwin, 128), 1);
    // Another change applied leaves the word as the box shows it.
    Drive([&](win::HWND d, int) {
        opened = os::dialog::IsDlgButtonChecked(d, 3338) == os::controls::BST_CHECKED;
        Click(d, 3305);
        Click(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_ViewPrefs(Gui(docwin), 2, docwin, page), 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(VIW_GetProperty(docwin, 128), 1);

    OBJ_Object* single = Show(G4Pages("one", 1));
    ASSERT_NE(single, nullptr);
    enabled = true;
    Drive([&](win::HWND d, int) {
        enabled = win::IsWindowEnabled(win::GetDlgItem(d, 3338));
        Click(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_ViewPrefs(Gui(single), 2, single, PageOf(single)), 0);
    EXPECT_FALSE(enabled);
}

TEST_F(ViewPrefsWindow, AWindowModeRunNeedsAWindowAndAPage) {
    EXPECT_EQ(DLG_ViewPrefs(nullptr, 2, nullptr, nullptr), -1);
    EXPECT_EQ(DLG_ViewPrefs(nullptr, 3, nullptr, nullptr), -1);
}

} // namespace
