// The page list over a binder of a G4 page and a sub-document of three G4 pages: the list
// opens down to a current page inside the sub-document and selects it, lines open and
// close, the page numbers of the System setting, and OK goes to the chosen page with the
// client told when it asked for page changes.
#include "dlg_document_fixture.h"
#include "vx/later.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

std::vector<OBJ_Object*> g_changed;
int32_t WantsPageChanges(int32_t n) { return n == 32783; }
void PageChanged(OBJ_Object* docwin) { g_changed.push_back(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin, ISL_WINPROP_PAGE))); }

class PageList : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        g_changed.clear();
        vx::later::EngineApi api{};
        api.notifyRequired = WantsPageChanges;
        api.notifyChangePage = PageChanged;
        vx::later::Set(api);
    }
    // The binder: page "Cover", then the document "Sub" of pages "S1" to "S3".
    void MakeBinder() {
        OBJ_Object* cover = Open(G4Pages("cover", 1));
        sub_ = Open(G4Pages("sub", 3));
        ASSERT_TRUE(cover && sub_);
        binder_ = DOC_CreateNewDocument("Binder");
        OBJ_Object* page = PageAt(cover, 1);
        OBJ_RemoveObjectTrace(page, VX_HERE);
        ISL_SetProperty(page, DOC_PROP_NAME, VXLPARAM("Cover"));
        ASSERT_EQ(OBJ_InsertObjectTrace(binder_, binder_, page, VX_HERE), 0);
        held_.erase(std::find(held_.begin(), held_.end(), sub_));
        ISL_SetProperty(sub_, DOC_PROP_NAME, VXLPARAM("Sub"));
        ASSERT_EQ(OBJ_InsertObjectTrace(binder_, binder_, sub_, VX_HERE), 0);
        held_.push_back(binder_);
        cover_ = page;
        for (int i = 1; i <= 3; i++) {
            subPages_.push_back(OBJ_GetNthChildTrace(sub_, i, VX_HERE));
            ISL_SetProperty(subPages_.back(), DOC_PROP_NAME, VXLPARAM(("S" + std::to_string(i)).c_str()));
        }
        docwin_ = NewWindow(binder_);
        ASSERT_NE(docwin_, nullptr);
        ISL_SetProperty(docwin_, ISL_WINPROP_PAGE, VXLPARAM(subPages_[1]));
        ASSERT_EQ(VIW_DisplayComponent(docwin_), 0);
    }
    static std::vector<std::string> Lines(win::HWND d) {
        std::vector<std::string> out;
        for (intptr_t i = 0, n = od::SendDlgItemMessage(d, 672, win::LB_GETCOUNT, 0, 0); i < n; i++) {
            char text[200] = {};
            od::SendDlgItemMessage(d, 672, win::LB_GETTEXT, uintptr_t(i), intptr_t(text));
            out.push_back(text);
        }
        return out;
    }
    static void Pick(win::HWND d, intptr_t at) { od::SendDlgItemMessage(d, 672, win::LB_SETCURSEL, uintptr_t(at), 0); }
    OBJ_Object* binder_ = nullptr;
    OBJ_Object* sub_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* cover_ = nullptr;
    std::vector<OBJ_Object*> subPages_;
};

TEST_F(PageList, OpensDownToTheCurrentPageAndGoesToTheChosenOne) {
    MakeBinder();
    std::vector<std::string> first, closed, reopened;
    intptr_t selected = -1, spaced = 0;
    Drive([&](win::HWND d, int) {
        first = Lines(d);
        selected = od::SendDlgItemMessage(d, 672, win::LB_GETCURSEL, 0, 0);
        // Double clicks close and open the sub-document; then OK on its first page.
        Pick(d, 1);
        Command(d, 672, win::LBN_DBLCLK);
        closed = Lines(d);
        // The space key opens it again, and the list box does nothing more with the key.
        spaced = win::SendMessage(d, od::WM_VKEYTOITEM, 0x20, intptr_t(win::GetDlgItem(d, 672)));
        reopened = Lines(d);
        Pick(d, 2);
        Command(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_PageContents(docwin_), 0);
    EXPECT_EQ(first, (std::vector<std::string>{"   Cover", "- Sub", "     S1", "     S2", "     S3"}));
    EXPECT_EQ(selected, 3);
    EXPECT_EQ(closed, (std::vector<std::string>{"   Cover", "+ Sub"}));
    EXPECT_EQ(reopened, first);
    EXPECT_EQ(spaced, -2);
    EXPECT_EQ(ISL_GetProperty(docwin_, ISL_WINPROP_PAGE), VXLPARAM(subPages_[0]));
    EXPECT_EQ(g_changed, std::vector<OBJ_Object*>{subPages_[0]});
    // OK on the sub-document's line takes its first page; Cancel changes nothing.
    Drive([&](win::HWND d, int) {
        Pick(d, 1);
        Command(d, 1);
        return false;
    });
    ISL_SetProperty(docwin_, ISL_WINPROP_PAGE, VXLPARAM(cover_));
    EXPECT_EQ(DLG_PageContents(docwin_), 0);
    EXPECT_EQ(ISL_GetProperty(docwin_, ISL_WINPROP_PAGE), VXLPARAM(subPages_[0]));
    Drive([&](win::HWND d, int) {
        Pick(d, 0);
        Command(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_PageContents(docwin_), 0);
    EXPECT_EQ(ISL_GetProperty(docwin_, ISL_WINPROP_PAGE), VXLPARAM(subPages_[0]));
    EXPECT_EQ(g_changed.size(), 2u);
}

TEST_F(PageList, PageNumbersFollowTheSystemSetting) {
    MakeBinder();
    CFG_SystemSettings s = *system_;
    s.pageNumberingInDialogs = 1;
    CFG_SetDefaults(CFG_SYSTEM, &s, 0);
    std::vector<std::string> lines;
    Drive([&](win::HWND d, int) {
        lines = Lines(d);
        Command(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_PageContents(docwin_), 0);
    s.pageNumberingInDialogs = 0;
    CFG_SetDefaults(CFG_SYSTEM, &s, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"   Cover, M2552 1", "- Sub, M2552 2", "     S1, M2552 1",
                                               "     S2, M2552 2", "     S3, M2552 3"}));
}

} // namespace
