// The page font dialog over a document whose pages carry their own font remap tables (a
// file read through a dynamic resource): each page's dialog edits that page's table.
#include "dlg_document_fixture.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "os/dialog.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/flr.h"
#include "vx/fnt.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

// A file of two pages, each with its own remap table.
struct TwoPageFile {
    int next = 0;
    RemapTbl* tables[2] = {};
};
TwoPageFile g_file;

int32_t FileCall(int32_t op, void*, intptr_t arg) {
    auto* block = reinterpret_cast<intptr_t*>(arg);
    switch (op) {
    case DOC_DYNA_RELEASE:
    case DOC_DYNA_NAME_PAGE:
    case DOC_DYNA_COMPLETE_NAME:
    case DOC_DYNA_AFTER_CONTENT: return 0;
    case DOC_DYNA_NEXT_PAGE:
        if (g_file.next >= 2) return -1;
        block[0] = g_file.next++;
        return 0;
    case DOC_DYNA_FONT_REMAP:
        if (block[0] < 0 || block[0] > 1) return -1;
        block[1] = reinterpret_cast<intptr_t>(g_file.tables[block[0]]);
        return 0;
    default: return -1;
    }
}

class PageFonts : public DocumentDialogs {
protected:
    void SetUp() override {
        DocumentDialogs::SetUp();
        g_file = TwoPageFile{};
        for (RemapTbl*& t : g_file.tables) {
            t = FNT_RemapTblCreate();
            ASSERT_NE(t, nullptr);
            for (const char* name : {"Helv", "Tms Rmn"}) {
                RemapRecord r{};
                std::snprintf(r.source, sizeof r.source, "%s", name);
                std::snprintf(r.target, sizeof r.target, "%s", "DejaVu Sans");
                r.widthFactor = r.heightFactor = 1.0f;
                ASSERT_EQ(FNT_RemapTblDefineRemap(t, &r), 0);
            }
        }
    }
    void TearDown() override {
        for (RemapTbl* t : g_file.tables)
            if (t) FNT_RemapTblDestroy(t);
        g_file = TwoPageFile{};
        DocumentDialogs::TearDown();
    }
    OBJ_Object* doc_ = nullptr;
};

TEST_F(PageFonts, EachPagesDialogEditsThatPagesTable) {
    const std::string file = dir_ + "/fonts.vhub";
    { std::ofstream(file) << "hub"; }
    FLR_FileSpec spec{};
    std::snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", "fonts.vhub");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    doc_ = DOC_CreateNewDocument("fonts");
    ASSERT_NE(doc_, nullptr);
    held_.push_back(doc_);
    ISL_SetProperty(doc_, DOC_PROP_SOURCE, VXLPARAM(storage));
    ISL_SetProperty(doc_, 142, VXLPARAM(DOC_CreateDynaResource(FileCall, nullptr)));
    // Both pages read from the file: the window shows the first, the second is loaded.
    OBJ_Object* docwin = NewWindow(doc_);
    ASSERT_NE(docwin, nullptr);
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc_, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE)) {
        OBJ_Object* resolved = nullptr;
        DOC_ResolveUnknown(p, &resolved);
        DOC_LoadAllData(resolved ? resolved : p);
    }
    int pages = 0;
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc_, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
        pages += OBJ_IsFirstChildLoadedTrace(p, VX_HERE) &&
                 DOC_DynaGetFontRemapTable(OBJ_GetFirstChildTrace(p, VX_HERE)) != nullptr;
    ASSERT_EQ(pages, 2);

    // The first page's Helv twice as wide; the second page loses Tms Rmn.
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS").SelectText(3601, "Helv").Type(3607, "2").Click(1));
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS").SelectText(3601, "Tms Rmn").Click(3615).Click(1));
    COM_GUI gui{};
    EXPECT_EQ(DLG_PageFontPrefs(&gui, doc_), 1);
    const RemapRecord* helv = FNT_RemapTblRemap(g_file.tables[0], "Helv");
    ASSERT_NE(helv, nullptr);
    EXPECT_FLOAT_EQ(helv->widthFactor, 2.0f);
    EXPECT_NE(FNT_RemapTblRemap(g_file.tables[0], "Tms Rmn"), nullptr);
    EXPECT_EQ(FNT_RemapTblRemap(g_file.tables[1], "Tms Rmn"), nullptr);
    const RemapRecord* other = FNT_RemapTblRemap(g_file.tables[1], "Helv");
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(other->widthFactor, 1.0f);

    // Cancel on both pages changes neither table.
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS").SelectText(3601, "Helv").Click(3615).Click(2));
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS").SelectText(3601, "Helv").Click(3615).Click(2));
    EXPECT_EQ(DLG_PageFontPrefs(&gui, doc_), 0);
    EXPECT_NE(FNT_RemapTblRemap(g_file.tables[0], "Helv"), nullptr);
    EXPECT_NE(FNT_RemapTblRemap(g_file.tables[1], "Helv"), nullptr);
}

} // namespace
