// The core's open and save commands with the real dialogs, answered headless: a two-page
// G4 TIFF opens as a document of tiffinfo's pages, two files open as one document with
// "Open As Multipage", and a save as PDF chosen in the save dialog sets the target
// properties and writes a file qpdf accepts.
#include <cstring>
#include <filesystem>

#include "dlg_document_fixture.h"
#include "vx/cfg.h"
#include "vx/csu_save.h"
#include "vx/csu.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/lst.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

class Commands : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        ASSERT_EQ(FMT_BuildFormatList(), 0);
        keptMultipage_ = system_->openAsMultipage;
    }
    void TearDown() override {
        system_->openAsMultipage = keptMultipage_;
        DocumentDialogs::TearDown();
    }
    // The document of the active window after a command.
    static OBJ_Object* ActiveDocument() {
        OBJ_Object* docwin = COM_GetActiveDocwin();
        OBJ_Object* page = docwin ? PageOf(docwin) : nullptr;
        return page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    }
    static int32_t Pages(OBJ_Object* doc) {
        int32_t n = 0;
        while (PageAt(doc, n + 1)) ++n;
        return n;
    }
    static int TiffPages(const std::string& tif) {
        FILE* p = popen(("tiffinfo '" + tif + "' 2>/dev/null | grep -c 'TIFF Directory'").c_str(), "r");
        int n = 0;
        if (p && fscanf(p, "%d", &n) != 1) n = 0;
        if (p) pclose(p);
        return n;
    }
    void Answer(std::vector<std::string> names, uint32_t filter = 0) {
        od::FileAnswer a;
        a.folder = dir_;
        a.names = std::move(names);
        a.filterIndex = filter;
        od::QueueFileAnswer(a);
    }
    int32_t keptMultipage_ = 0;
};

TEST_F(Commands, OpenGivesTheChosenFilesPagesAndMultipageJoinsTwoFiles) {
    const std::string two = G4Pages("two", 2), one = G4Pages("one", 1);
    ASSERT_EQ(TiffPages(two), 2);
    system_->openAsMultipage = 0;
    Answer({"two.tif"});
    ASSERT_EQ(CSU_OpenFile(), 0);
    OBJ_Object* doc = ActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Pages(doc), TiffPages(two));
    for (int32_t n = 1; n <= 2; ++n) {
        OBJ_Object* layer = OBJ_GetFirstChildTrace(PageAt(doc, n), VX_HERE);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_PAGE_INDEX), n - 1) << "page " << n << " is the file's image " << n - 1;
    }
    EXPECT_NE(Journal("filedialog").find("open explorer multi template=\"MULTIFILE_EXP\""), std::string::npos);

    // Two files with "Open As Multipage": one document of their two pages.
    system_->openAsMultipage = 1;
    std::filesystem::copy_file(one, dir_ + "/more.tif");
    Answer({"one.tif", "more.tif"});
    ASSERT_EQ(CSU_OpenFile(), 0);
    OBJ_Object* joined = ActiveDocument();
    ASSERT_NE(joined, nullptr);
    EXPECT_NE(joined, doc);
    EXPECT_EQ(Pages(joined), 2);
}

TEST_F(Commands, SaveAsPdfSetsTheTargetAndWritesAFileQpdfAccepts) {
    OBJ_Object* docwin = Show(G4Pages("site.plan", 1));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* doc = OBJ_GetRootTrace(PageOf(docwin), VX_HERE);
    // The plain save dialog of the UI configurations that ask for it.
    const int32_t kept = CFG_UIconfigured(21);
    CFG_UIsetConfigure(21, 1);
    // The filter index of PDF among the formats the dialog offers for the object.
    OBJ_Object* page = PageOf(docwin);
    FMT_FormatEntry* list = FMT_GetPossibleFormats(FMT_GetOutputProperties(FMT_GetDocumentProperties(page)));
    uint32_t pdf = 0, pdfFormat = 0;
    for (int32_t i = 0; list && i < LST_Count(list) && !pdf; ++i)
        if (std::string(list[i].extension, strnlen(list[i].extension, sizeof list[i].extension)) == "pdf")
            pdf = uint32_t(i + 1), pdfFormat = list[i].id;
    if (list) LST_DeleteItems(reinterpret_cast<void**>(&list), sizeof(FMT_FormatEntry), 0, LST_Count(list));
    ASSERT_NE(pdf, 0u);
    std::string proposed;
    od::SetFilePresenter([&](const od::OpenFileName& q, bool, od::FileAnswer* out) {
        proposed = q.file ? q.file : "";
        out->folder = dir_;
        out->names = {"site.pdf"};
        out->filterIndex = pdf;
        return true;
    });
    const int32_t r = CSU_FileSaveAs(nullptr, docwin, nullptr);
    od::SetFilePresenter({});
    CFG_UIsetConfigure(21, uint32_t(kept));
    ASSERT_EQ(r, 0);
    EXPECT_EQ(proposed, "site") << "the target's name without its extensions";
    // The page is stored as its layer, which takes the format, file and id chosen.
    OBJ_Object* saved = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(uint32_t(ISL_GetProperty(page, DOC_PROP_SAVE_FORMAT)), 0x1120000u);
    EXPECT_EQ(uint32_t(ISL_GetProperty(saved, DOC_PROP_SAVE_FORMAT)), pdfFormat);
    char full[FLR_FULLNAME_SIZE + FLR_NAME_SIZE] = "";
    FLR_GetFullFilename(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(saved, DOC_PROP_TARGET)), full);
    EXPECT_EQ(std::string(full), dir_ + "/site.pdf");
    char id[96];
    COM_MakeID("site.pdf", id);
    EXPECT_STREQ(reinterpret_cast<const char*>(ISL_GetProperty(saved, DOC_PROP_SAVE_NAME)), id);
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/site.pdf"));
    EXPECT_EQ(rastertest::Run({"qpdf", "--check", dir_ + "/site.pdf"}), 0);
    (void)doc;
}

} // namespace
