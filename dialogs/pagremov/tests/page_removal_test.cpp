// Page removal on a five-page G4 TIFF in a document window: pages 2 and 4 go, last first,
// each announced, and the saved file's pages are tiffsplit's pages 1, 3 and 5 of the
// source; every page chosen gives 2255 and a whole document; an intercepting client only
// hears the requests, in ascending order; a window's text search is released first.
#include <filesystem>

#include "dlg_document_fixture.h"
#include "vx/later.h"
#include "vx/fmt.h"
#include "vx/sdf.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

struct Heard {
    std::vector<std::pair<OBJ_Object*, OBJ_Object*>> deleted, intercepted;
    int32_t intercept = 0;
};
Heard g_heard;

int32_t Intercepts(int32_t operation) { return operation == 1 ? g_heard.intercept : 0; }
int32_t Deleted(OBJ_Object* docwin, OBJ_Object* page) {
    g_heard.deleted.push_back({docwin, page});
    return 0;
}
int32_t Intercepted(OBJ_Object* docwin, OBJ_Object* page) {
    g_heard.intercepted.push_back({docwin, page});
    return 0;
}

class PageRemoval : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        g_heard = Heard{};
        vx::later::EngineApi api{};
        api.operationInterceptRequired = Intercepts;
        api.notifyDeletePage = Deleted;
        api.notifyPageDeleteIntercept = Intercepted;
        vx::later::Set(api);
        source_ = G4Pages("five", 5);
        docwin_ = Show(source_);
        ASSERT_NE(docwin_, nullptr);
        doc_ = OBJ_GetRootTrace(PageOf(docwin_), VX_HERE);
        for (int i = 1; i <= 5; i++) pages_.push_back(PageAt(doc_, i));
    }
    // Chooses the entries and presses OK.
    void Remove(std::vector<int> entries) {
        Drive([entries](win::HWND d, int) {
            for (int e : entries) od::SendDlgItemMessage(d, 7000, win::LB_SETSEL, 1, e);
            Command(d, 1);
            return false;
        });
        COM_GUI* gui = reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin_, ISL_WINPROP_GUI));
        EXPECT_EQ(DLG_PageRemove(gui, doc_), 0);
        od::SetDialogPresenter({});
    }
    std::vector<OBJ_Object*> Pages() {
        std::vector<OBJ_Object*> out;
        for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc_, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
            out.push_back(p);
        return out;
    }
    std::string source_;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* doc_ = nullptr;
    std::vector<OBJ_Object*> pages_;
};

TEST_F(PageRemoval, SecondAndFourthGoLastFirstAndTheSavedFileKeepsTheOthers) {
    // The window's search may hold matches on the pages that go: it is released first.
    OBJ_Object* search = OBJ_CreateObjectListTrace(VX_HERE);
    ISL_SetProperty(docwin_, ISL_WINPROP_TEXT_SEARCH, VXLPARAM(search));
    Remove({1, 3});
    EXPECT_EQ(ISL_GetProperty(docwin_, ISL_WINPROP_TEXT_SEARCH), 0);
    EXPECT_EQ(Pages(), (std::vector<OBJ_Object*>{pages_[0], pages_[2], pages_[4]}));
    ASSERT_EQ(g_heard.deleted.size(), 2u);
    EXPECT_EQ(g_heard.deleted[0], std::make_pair(docwin_, pages_[3]));
    EXPECT_EQ(g_heard.deleted[1], std::make_pair(docwin_, pages_[1]));
    EXPECT_TRUE(g_heard.intercepted.empty());
    // Saved as a multi-page TIFF: its pages are the source's first, third and fifth.
    const std::string out = dir_ + "/kept.tif";
    std::filesystem::path p(out);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    ISL_SetProperty(doc_, DOC_PROP_TARGET, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    ISL_SetProperty(doc_, DOC_PROP_SAVE_FORMAT, 0x1080000);
    ASSERT_EQ(FMT_BuildFormatList(), 0);
    ASSERT_EQ(DOC_SaveDocument(doc_, 2, 0), 0);
    ASSERT_EQ(rastertest::Run({"tiffsplit", out, dir_ + "/out_"}), 0);
    ASSERT_EQ(rastertest::Run({"tiffsplit", source_, dir_ + "/src_"}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out_aad.tif"));
    const std::pair<const char*, const char*> same[] = {{"aaa", "aaa"}, {"aab", "aac"}, {"aac", "aae"}};
    for (const auto& s : same)
        EXPECT_EQ(rastertest::Run({"tiffcmp", dir_ + "/out_" + s.first + ".tif", dir_ + "/src_" + s.second + ".tif"}), 0)
            << s.first;
}

TEST_F(PageRemoval, EveryPageChosenKeepsTheDocumentWhole) {
    Remove({0, 1, 2, 3, 4});
    EXPECT_EQ(Boxes(), std::vector<int>{2255});
    EXPECT_EQ(Pages(), pages_);
    EXPECT_TRUE(g_heard.deleted.empty());
    // Nothing chosen: nothing happens and nothing is said.
    Remove({});
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Pages(), pages_);
}

TEST_F(PageRemoval, InterceptingClientHearsTheRequestsInAscendingOrder) {
    g_heard.intercept = 1;
    Remove({3, 0, 2});
    EXPECT_EQ(Pages(), pages_);
    EXPECT_TRUE(g_heard.deleted.empty());
    EXPECT_EQ(g_heard.intercepted, (std::vector<std::pair<OBJ_Object*, OBJ_Object*>>{
                                       {nullptr, pages_[0]}, {nullptr, pages_[2]}, {nullptr, pages_[3]}}));
}

} // namespace
