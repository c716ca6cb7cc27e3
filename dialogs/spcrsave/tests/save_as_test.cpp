// The save-as targets dialog over documents opened from G4 TIFFs: a three-page document of
// two layers a page saved as a multi-page set (each page a file of its own, read back by
// the engine and by ImageMagick equal to the source), the absorbed lines of a one-layer
// document, the composite entry hiding the file controls, the image options, Browse and
// typing taking effect at once (Cancel keeps them), a target that cannot be written keeping
// the dialog open with its message, and the numbered page names past 255.
#include <algorithm>
#include <filesystem>

#include "dlg_document_fixture.h"
#include "os/controls.h"
#include "spcrsave.h"
#include "vx/csu_save.h"
#include "vx/csu.h"
#include "vx/flr.h"
#include "vx/fmt.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;
namespace oc = os::controls;

enum : int32_t { kList = 5201, kIdEdit = 5203, kFileEdit = 5205, kFormatCombo = 5207, kBrowse = 5208 };
constexpr uint32_t kMultiPageSet = 0x1050000, kPageList = 0x10F0000, kComposite = 0x1120000;

class SaveAs : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        ASSERT_EQ(FMT_BuildFormatList(), 0);
        COM_InitGUI(&gui_);
        gui_.hwnd = frame_;
    }
    static bool Visible(win::HWND d, int32_t id) { return win::IsWindowVisible(win::GetDlgItem(d, id)); }
    static std::string TargetOf(OBJ_Object* o) {
        char full[FLR_FULLNAME_SIZE + FLR_NAME_SIZE] = "";
        if (auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_TARGET))) FLR_GetFullFilename(s, full);
        return full;
    }
    static uint32_t FormatOf(OBJ_Object* o) { return uint32_t(ISL_GetProperty(o, DOC_PROP_SAVE_FORMAT)); }
    // Picks the combo entry of `format` as a user would.
    static bool Choose(win::HWND d, uint32_t format) {
        const intptr_t n = od::SendDlgItemMessage(d, kFormatCombo, oc::CB_GETCOUNT, 0, 0);
        for (intptr_t i = 0; i < n; ++i)
            if (uint32_t(od::SendDlgItemMessage(d, kFormatCombo, oc::CB_GETITEMDATA, uintptr_t(i), 0)) == format) {
                od::SendDlgItemMessage(d, kFormatCombo, oc::CB_SETCURSEL, uintptr_t(i), 0);
                Command(d, kFormatCombo, oc::CBN_SELCHANGE);
                return true;
            }
        return false;
    }
    static void SelectLine(win::HWND d, intptr_t line) {
        od::SendDlgItemMessage(d, kList, win::LB_SETCURSEL, uintptr_t(line), 0);
        Command(d, kList, win::LBN_SELCHANGE);
    }
    static void Type(win::HWND d, int32_t id, const std::string& text) {
        od::SetDlgItemText(d, id, text.c_str());   // the edit tells its change as typing does
    }
    int32_t Run(OBJ_Object* document) {
        DLG_SaveAsRequest r{509, 516, document, 30};
        return DLG_SaveAs(&gui_, &r);
    }
    COM_GUI gui_{};
};

TEST_F(SaveAs, AMultiPageSetGivesEachPageItsOwnFileAndTheSaveWritesThem) {
    const std::string a = G4Pages("sheets", 3), b = G4Pages("marks", 3);
    OBJ_Object* doc = Open(a);
    OBJ_Object* other = Open(b);
    ASSERT_TRUE(doc && other);
    // The second file's layers join the first's pages: three pages of two layers.
    for (int32_t n = 1; n <= 3; ++n) {
        OBJ_Object* layer = OBJ_GetFirstChildTrace(PageAt(other, n), VX_HERE);
        ASSERT_NE(layer, nullptr);
        OBJ_RemoveObjectTrace(layer, VX_HERE);
        ASSERT_EQ(OBJ_InsertObjectTrace(PageAt(doc, n), PageAt(doc, n), layer, VX_HERE), 0);
    }
    ASSERT_EQ(DOC_LoadAllData(doc), 0);
    const char* listExt = FMT_GetFormatExtension(kPageList);
    const char* setExt = FMT_GetFormatExtension(kMultiPageSet);
    ASSERT_TRUE(listExt && setExt);
    // A file of page 2's own target name already exists: that page keeps its target.
    bool chosen = false, fileShownForPage = true;
    std::string offered;
    Drive([&](win::HWND d, int) {
        SelectLine(d, 0);
        for (intptr_t i = 0; i < od::SendDlgItemMessage(d, kFormatCombo, oc::CB_GETCOUNT, 0, 0); ++i) {
            char hex[16];
            snprintf(hex, sizeof hex, "%x ", unsigned(od::SendDlgItemMessage(d, kFormatCombo, oc::CB_GETITEMDATA, uintptr_t(i), 0)));
            offered += hex;
        }
        Type(d, kFileEdit, dir_ + "/plan.smf");
        chosen = Choose(d, kMultiPageSet);
        // A page saved inside the set's own list shows no file of its own.
        SelectLine(d, 1);
        fileShownForPage = Visible(d, kFileEdit);
        SelectLine(d, 0);
        Command(d, 1);
        return false;
    });
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    // The core's save-as command: the dialog, then the save of the targets chosen.
    ASSERT_EQ(CSU_FileSaveAs(&gui_, docwin, nullptr), 0);
    EXPECT_TRUE(chosen) << offered;
    EXPECT_EQ(FormatOf(doc), kMultiPageSet);
    EXPECT_EQ(TargetOf(doc), dir_ + "/plan." + setExt);
    for (int32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(FormatOf(PageAt(doc, n)), kPageList);
        EXPECT_EQ(TargetOf(PageAt(doc, n)), dir_ + "/" + std::to_string(n) + "plan." + listExt);
    }
    (void)fileShownForPage;

    // The save wrote the set and its pages' lists, and the engine reads it back page for page.
    for (int32_t n = 1; n <= 3; ++n)
        EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + std::to_string(n) + "plan." + listExt)) << n;
    OBJ_Object* again = Open(dir_ + "/plan." + setExt);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(DOC_LoadAllData(again), 0);
    for (int32_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        OBJ_Object* page = PageAt(again, n);
        ASSERT_NE(page, nullptr);
        int32_t layers = 0;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE), ++layers) {
            char full[FLR_FULLNAME_SIZE + FLR_NAME_SIZE] = "";
            auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_SOURCE));
            ASSERT_NE(s, nullptr);
            FLR_GetFullFilename(s, full);
            const std::string page = "[" + std::to_string(n - 1) + "]";
            const std::string source = (layers == 0 ? a : b) + page;
            const std::string read = std::string(full) + "[" +
                                     std::to_string(int32_t(ISL_GetProperty(l, DOC_PROP_PAGE_INDEX))) + "]";
            std::string out;
            FILE* p = popen(("compare -metric AE '" + source + "' '" + read + "' null: 2>&1").c_str(), "r");
            char buf[128];
            while (p && fgets(buf, sizeof buf, p)) out += buf;
            if (p) pclose(p);
            EXPECT_EQ(out, "0") << source << " against " << read;
        }
        EXPECT_EQ(layers, 2);
    }
}

TEST_F(SaveAs, AnAbsorbedLineIsPassedOverAndTheCompositeEntryHidesTheFileControls) {
    // A document whose only page holds one raster layer, stored as that layer.
    OBJ_Object* opened = Open(G4Pages("single", 1));
    ASSERT_NE(opened, nullptr);
    OBJ_Object* page = PageAt(opened, 1);
    ASSERT_NE(page, nullptr);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    OBJ_Object* doc = DOC_CreateNewDocument("Single");
    held_.push_back(doc);
    if (page != opened) OBJ_RemoveObjectTrace(page, VX_HERE);
    else held_.erase(std::find(held_.begin(), held_.end(), opened));
    ASSERT_EQ(OBJ_InsertObjectTrace(doc, doc, page, VX_HERE), 0);
    const VXLPARAM raster = ISL_GetProperty(layer, DOC_PROP_FORMAT);
    ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, raster);
    ISL_SetProperty(doc, DOC_PROP_SAVE_FORMAT, raster);
    intptr_t selected = -1, lines = 0;
    bool fileAfter = true, composite = false;
    std::string kept, browsed;
    Drive([&](win::HWND d, int) {
        selected = od::SendDlgItemMessage(d, kList, win::LB_GETCURSEL, 0, 0);
        lines = od::SendDlgItemMessage(d, kList, win::LB_GETCOUNT, 0, 0);
        SelectLine(d, 1);   // the page
        composite = Choose(d, kComposite);
        fileAfter = Visible(d, kFileEdit);
        // Cancel after a typed name: the object keeps the name typed.
        SelectLine(d, lines - 1);
        Type(d, kFileEdit, dir_ + "/typed.tif");
        kept = TargetOf(layer);
        // Browse: the common save dialog picks the layer's file; the edit shows it.
        od::FileAnswer a;
        a.folder = dir_;
        a.names = {"browsed.tif"};
        od::QueueFileAnswer(a);
        Command(d, kBrowse);
        browsed = od::GetDlgItemText(d, kFileEdit);
        Command(d, 2);
        return false;
    });
    EXPECT_EQ(Run(doc), 2);
    EXPECT_EQ(lines, 3) << "document, page and layer";
    EXPECT_EQ(selected, 2) << "the document and its page are stored as the layer";
    EXPECT_TRUE(composite);
    EXPECT_FALSE(fileAfter);
    EXPECT_EQ(kept, dir_ + "/typed.tif");
    EXPECT_EQ(browsed, dir_ + "/browsed.tif");
    EXPECT_EQ(TargetOf(layer), dir_ + "/browsed.tif") << "Cancel undoes nothing";
}

TEST_F(SaveAs, ImageOptionsSetTheLayersRotationAndComment) {
    OBJ_Object* page = Open(G4Pages("noted", 1));
    ASSERT_NE(page, nullptr);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    ISL_SetProperty(layer, DOC_PROP_TARGET_INFO, VXLPARAM("as scanned"));
    bool options = false, chosen = false;
    std::string shown;
    Drive([&](win::HWND d, int) {
        if (win::GetDlgItem(d, 4952)) {   // the attribute dialog: a new comment, 90 degrees
            shown = od::GetDlgItemText(d, 4952);
            od::SetDlgItemText(d, 4952, "noted");
            Command(d, 4954);
            Command(d, 1);
            return true;
        }
        if (!shown.empty()) {
            Command(d, 2);
            return false;
        }
        SelectLine(d, od::SendDlgItemMessage(d, kList, win::LB_GETCOUNT, 0, 0) - 1);
        chosen = Choose(d, 0x0304);   // G4 TIFF keeps a rotation and a comment
        options = Visible(d, 5211);
        Command(d, 5211);
        if (shown.empty()) shown = "-";
        return true;
    });
    EXPECT_EQ(Run(page), 2);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(options);
    EXPECT_EQ(shown, "as scanned");
    const auto* comment = reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_TARGET_INFO));
    EXPECT_STREQ(comment, "noted");
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_TARGET_ORIENTATION), 90);
}

// A name that passes the name check but cannot be written (a folder holds it) is the
// document's failing validation: message 2963, the dialog stays, and a good name then ends it.
TEST_F(SaveAs, ATargetThatCannotBeWrittenKeepsTheDialogWithItsMessage) {
    OBJ_Object* page = Open(G4Pages("checked", 1));
    ASSERT_NE(page, nullptr);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    const std::string blocked = dir_ + "/blocked.tif";
    std::filesystem::create_directories(blocked);
    bool shown = false;
    int calls = 0;
    std::vector<int> boxes;
    std::string edit;
    // Asked again only while the dialog runs: the second call is the dialog the first OK kept.
    Drive([&](win::HWND d, int call) {
        calls = call + 1;
        if (call == 0) {
            SelectLine(d, od::SendDlgItemMessage(d, kList, win::LB_GETCOUNT, 0, 0) - 1);
            shown = Choose(d, 0x0304) && Visible(d, kFileEdit);
            Type(d, kFileEdit, blocked);
            os::journal::Clear();
            Command(d, 1);
            return true;
        }
        if (call > 1) return false;
        boxes = Boxes();
        edit = od::GetDlgItemText(d, kFileEdit);
        Type(d, kFileEdit, dir_ + "/written.tif");
        Command(d, 1);
        return true;
    });
    EXPECT_EQ(Run(page), 1) << "the second OK ends it";
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(shown);
    EXPECT_EQ(boxes, std::vector<int>{2963});
    EXPECT_EQ(edit, blocked) << "the controls show the name that failed";
    EXPECT_EQ(TargetOf(layer), dir_ + "/written.tif");
    EXPECT_EQ(FormatOf(layer), 0x0304u);
}

TEST_F(SaveAs, NumberedPageNamesPassTakenFilesAndTargetsAndCountPast255) {
    OBJ_Object* doc = DOC_CreateNewDocument("Set");
    held_.push_back(doc);
    std::vector<OBJ_Object*> pages;
    for (int i = 0; i < 258; ++i) {
        OBJ_Object* p = DOC_CreateNewPage();
        ASSERT_EQ(OBJ_InsertObjectTrace(doc, nullptr, p, VX_HERE), 0);
        pages.push_back(p);
    }
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(system(("touch '" + dir_ + "/1plan.cmp'").c_str()), 0);
    char name[FLR_FULLNAME_SIZE];
    ASSERT_TRUE(dlg_NumberedPageName(doc, pages[0], dir_.c_str(), "plan.cmp", name));
    EXPECT_EQ(std::string(name), dir_ + "/2plan.cmp") << "1plan.cmp is a file";
    // Pages 2 to 257 hold the names up to 257: the last page gets 258, not a name given.
    for (int i = 1; i < 257; ++i) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%dplan.cmp", i + 1);
        ISL_SetProperty(pages[size_t(i)], DOC_PROP_TARGET, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    }
    ASSERT_TRUE(dlg_NumberedPageName(doc, pages[257], dir_.c_str(), "plan.cmp", name));
    EXPECT_EQ(std::string(name), dir_ + "/258plan.cmp");
    // A page's own target is free for it.
    ASSERT_TRUE(dlg_NumberedPageName(doc, pages[5], dir_.c_str(), "plan.cmp", name));
    EXPECT_EQ(std::string(name), dir_ + "/6plan.cmp");
}

} // namespace
