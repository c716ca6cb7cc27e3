// The view group on a document window's page: the pages show the view's values, a turn and
// the scroll bars reach the window, and SetAll carries the view to the other pages.
#include "dlg_document_fixture.h"
#include "os/controls.h"
#include "vx/com.h"

namespace {

using namespace dlgtest;

class OptionsWindow : public DocumentDialogs {
protected:
    COM_GUI* Gui(OBJ_Object* docwin) { return reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, 102)); }
    struct Found {
        int32_t id;
        win::HWND h;
    };
    static bool FindId(win::HWND w, intptr_t p) {
        auto* f = reinterpret_cast<Found*>(p);
        if (win::GetDlgCtrlID(w) != f->id) return true;
        f->h = w;
        return false;
    }
    static win::HWND Item(win::HWND d, int32_t id) {
        Found f{id, 0};
        win::EnumChildWindows(d, &FindId, intptr_t(&f));
        return f.h;
    }
    static void SetCheck(win::HWND d, int32_t id, bool on) {
        win::HWND c = Item(d, id);
        ASSERT_NE(c, 0u) << id;
        win::SendMessage(c, os::controls::BM_SETCHECK, on ? os::controls::BST_CHECKED : os::controls::BST_UNCHECKED, 0);
        win::SendMessage(win::GetParent(c), win::WM_COMMAND, uintptr_t(id), intptr_t(c));
    }
    // Rows of the page list: Display, Scale and rotation, Show, Window (the pages built so far).
    static void Row(win::HWND d, int32_t row) {
        win::HWND list = win::GetDlgItem(d, 10107);
        win::SendMessage(list, win::LB_SETCURSEL, uintptr_t(row), 0);
        win::SendMessage(d, win::WM_COMMAND, uintptr_t(10107 | (win::LBN_SELCHANGE << 16)), intptr_t(list));
    }
};

TEST_F(OptionsWindow, TheViewPagesEditTheWindowsViewAndSetAllReachesEveryPage) {
    OBJ_Object* docwin = Show(G4Pages("three", 3));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    int32_t rows = 0;
    bool rotationShown = false;
    Drive([&](win::HWND d, int call) {
        if (call == 0) {
            rows = int32_t(win::SendMessage(win::GetDlgItem(d, 10107), win::LB_GETCOUNT, 0, 0));
            Row(d, 1);
            return true;
        }
        if (call == 1) {
            rotationShown = win::SendMessage(Item(d, 2014), os::controls::BM_GETCHECK, 0, 0) == os::controls::BST_CHECKED;
            SetCheck(d, 2014, false);
            SetCheck(d, 2017, true);   // 90 degrees
            Row(d, 3);
            return true;
        }
        if (call == 2) {
            SetCheck(d, 2401, true);
            Command(d, 10112);   // SetAll
            return true;
        }
        return false;
    });
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 32, 0), 1);
    EXPECT_EQ(rows, 4);
    EXPECT_TRUE(rotationShown);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, 3), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, 12), 1);
    // The horizontal bar's box sets the window's range.
    int32_t lo = -1, hi = -1;
    ASSERT_TRUE(win::GetScrollRange(win::HWND(ISL_GetProperty(docwin, 109)), win::SB_HORZ, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10000);
    for (int32_t n = 2; n <= 3; ++n) {
        OBJ_Object* p = PageAt(page, n);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(ISL_GetViewProperty(docwin, p, 3), 1) << n;
        EXPECT_EQ(ISL_GetViewProperty(docwin, p, 12), 1) << n;
    }
}

TEST_F(OptionsWindow, TheDisplayPageMirrorsThePageAndSwitchesItsView) {
    OBJ_Object* docwin = Show(G4Pages("mirror", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const VXLPARAM sampled = ISL_GetViewProperty(docwin, page, 7);
    bool sampleShown = !sampled;
    Drive([&](win::HWND d, int call) {
        if (call == 0) {
            Row(d, 0);
            return true;
        }
        sampleShown = win::SendMessage(Item(d, 2106), os::controls::BM_GETCHECK, 0, 0) == os::controls::BST_CHECKED;
        SetCheck(d, 2102, true);
        SetCheck(d, 2103, true);
        Command(d, 1);
        return true;
    });
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 32, 0), 1);
    EXPECT_EQ(sampleShown, sampled == 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, 4), 4);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, 31), 1);
}

TEST_F(OptionsWindow, CancelLeavesTheViewAlone) {
    OBJ_Object* docwin = Show(G4Pages("one", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    Drive([&](win::HWND d, int call) {
        if (call == 0) {
            Row(d, 1);
            return true;
        }
        SetCheck(d, 2014, false);
        SetCheck(d, 2016, true);
        Command(d, 2);
        return true;
    });
    EXPECT_EQ(CDL_Options(VXLPARAM(0), Gui(docwin), 32, 0), 1);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, 3), 0);
}

} // namespace
