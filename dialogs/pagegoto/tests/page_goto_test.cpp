// Go to page and the page count box on a 12-page G4 TIFF whose pages load while the
// dialogs are open: the relative and absolute entries, the beeps, the count that grows a
// page a tick, and the box that is not shown on the last page.
#include "dlg_document_fixture.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

// A document that holds the first pages of a G4 TIFF and takes the next one from it each
// time its next page is asked for, as a long document loads.
struct Lazy {
    OBJ_Object* doc = nullptr;
    OBJ_Object* source = nullptr;
};
Lazy g_lazy;

class PageGoto : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        OBJ_SetDocumentHooks(nullptr, &saved_);
    }
    void TearDown() override {
        OBJ_SetDocumentHooks(&saved_, nullptr);
        g_lazy = Lazy{};
        DocumentDialogs::TearDown();
    }
    OBJ_Object* LazyDocument(int pages, int loaded) {
        g_lazy.source = Open(G4Pages("source", pages));
        if (!g_lazy.source) return nullptr;
        g_lazy.doc = DOC_CreateNewDocument("lazy");
        held_.push_back(g_lazy.doc);
        for (int i = 0; i < loaded; i++) MoveOne();
        OBJ_DocumentHooks hooks = saved_;
        hooks.loadNextSibling = [](OBJ_Object* o) -> VXSTATUS {
            if (OBJ_GetParentTrace(o, VX_HERE) != g_lazy.doc) return -1;
            return MoveOne() ? 0 : -1;
        };
        OBJ_SetDocumentHooks(&hooks, nullptr);
        return g_lazy.doc;
    }
    static bool MoveOne() {
        OBJ_Object* p = OBJ_GetFirstChildTrace(g_lazy.source, VX_HERE);
        if (!p) return false;
        OBJ_RemoveObjectTrace(p, VX_HERE);
        OBJ_Object* last = OBJ_IsFirstChildLoadedTrace(g_lazy.doc, VX_HERE) ? OBJ_GetFirstChildTrace(g_lazy.doc, VX_HERE) : nullptr;
        while (last && OBJ_IsNextSiblingLoadedTrace(last, VX_HERE)) last = OBJ_GetNextSiblingTrace(last, VX_HERE);
        return OBJ_InsertObjectTrace(g_lazy.doc, last ? last : g_lazy.doc, p, VX_HERE) == 0;
    }
    OBJ_DocumentHooks saved_{};
    int32_t Loaded(OBJ_Object* any) {
        auto* last = reinterpret_cast<OBJ_Object*>(DOC_Get(any, DOC_GET_LAST_LOADED, 0, 0));
        return last ? int32_t(DOC_Get(last, DOC_GET_PAGE_NUMBER, 0, 0)) : 0;
    }
    // Runs the dialog: ticks until `count` pages are counted, types the entry and presses
    // OK; a dialog still open afterwards is cancelled.
    int32_t Go(OBJ_Object* docwin, const std::string& entry, int32_t count, int32_t* shownCount = nullptr) {
        Drive([=](win::HWND d, int call) {
            if (call > 200) return false;
            if (int32_t(od::GetDlgItemInt(d, 113, nullptr, true)) < count) {
                os::clock::Advance(10);
                return true;
            }
            if (shownCount) *shownCount = int32_t(od::GetDlgItemInt(d, 113, nullptr, true));
            if (call < 1000 && !entry.empty()) {
                od::SetDlgItemText(d, 111, entry);
                Command(d, 1);
            }
            return false;
        });
        const int32_t r = DLG_PageGoto(docwin);
        od::SetDialogPresenter({});
        return r;
    }
};

TEST_F(PageGoto, RelativeAndAbsoluteEntriesWhileThePagesLoad) {
    OBJ_Object* doc = LazyDocument(12, 4);
    ASSERT_NE(doc, nullptr);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    ASSERT_NE(CSL_PageGoto(docwin, 3), nullptr);
    ASSERT_LT(Loaded(doc), 10) << "the pages are loaded on demand";
    struct Case {
        const char* entry;
        int32_t result;
    } cases[] = {{"+2", 5}, {"-5", -100}, {"0", -100}, {"11", -100}, {"7", 7}, {"+0", -100}, {"x", -100}};
    for (const Case& c : cases) {
        const size_t beeps = Beeps();
        int32_t counted = 0;
        EXPECT_EQ(Go(docwin, c.entry, 10, &counted), c.result) << c.entry;
        EXPECT_EQ(counted, 10) << c.entry;
        EXPECT_EQ(Beeps() - beeps, c.result == -100 ? 1u : 0u) << c.entry;
    }
    // Once the count has grown past it, 11 is a page; the timer stops at the last one.
    int32_t counted = 0;
    EXPECT_EQ(Go(docwin, "11", 12, &counted), 11);
    EXPECT_EQ(counted, 12);
    EXPECT_EQ(Loaded(doc), 12);
    // Cancel gives -100 whatever was typed.
    Drive([](win::HWND d, int) {
        od::SetDlgItemText(d, 111, "4");
        Command(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_PageGoto(docwin), -100);
}

TEST_F(PageGoto, CountBoxLoadsTheRestAndIsNotShownOnTheLastPage) {
    OBJ_Object* doc = LazyDocument(5, 2);
    ASSERT_NE(doc, nullptr);
    OBJ_Object* first = OBJ_GetFirstChildTrace(doc, VX_HERE);
    ASSERT_NE(first, nullptr);
    ASSERT_LT(OBJ_CountLoadedChildrenTrace(doc, VX_HERE), 5);
    int calls = 0;
    Drive([&](win::HWND, int) {
        ++calls;
        os::clock::Advance(10);
        return calls < 100;
    });
    EXPECT_EQ(DLG_PageCntDlg(first), 5);
    EXPECT_EQ(OBJ_CountLoadedChildrenTrace(doc, VX_HERE), 5);
    EXPECT_LT(calls, 100) << "the box ends itself at the last page";
    const size_t dialogs = os::journal::Of("dialog").size();
    OBJ_Object* last = OBJ_GetLastChildTrace(doc, VX_HERE);
    EXPECT_EQ(DLG_PageCntDlg(last), 5);
    EXPECT_EQ(os::journal::Of("dialog").size(), dialogs) << "no box for the last page";
}

} // namespace
