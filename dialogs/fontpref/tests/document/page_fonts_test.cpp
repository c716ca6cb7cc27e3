// The page font dialog over a document whose pages carry their own font remap tables (a
// file read through a dynamic resource): each page's dialog edits that page's table.
#include "dlg_remap_documents.h"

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

RemapTbl* g_tables[2] = {};

class PageFonts : public RemapDocuments {
protected:
    void SetUp() override {
        RemapDocuments::SetUp();
        for (RemapTbl*& t : g_tables) {
            t = NewRemapTable({"Helv", "Tms Rmn"});
            ASSERT_NE(t, nullptr);
        }
    }
    void TearDown() override {
        for (RemapTbl*& t : g_tables) {
            if (t) FNT_RemapTblDestroy(t);
            t = nullptr;
        }
        RemapDocuments::TearDown();
    }
    OBJ_Object* doc_ = nullptr;
};

TEST_F(PageFonts, EachPagesDialogEditsThatPagesTable) {
    doc_ = RemapDocument("fonts", {g_tables[0], g_tables[1]});
    ASSERT_NE(doc_, nullptr);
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
    const RemapRecord* helv = FNT_RemapTblRemap(g_tables[0], "Helv");
    ASSERT_NE(helv, nullptr);
    EXPECT_FLOAT_EQ(helv->widthFactor, 2.0f);
    EXPECT_NE(FNT_RemapTblRemap(g_tables[0], "Tms Rmn"), nullptr);
    EXPECT_EQ(FNT_RemapTblRemap(g_tables[1], "Tms Rmn"), nullptr);
    const RemapRecord* other = FNT_RemapTblRemap(g_tables[1], "Helv");
    ASSERT_NE(other, nullptr);
    EXPECT_FLOAT_EQ(other->widthFactor, 1.0f);

    // Cancel on both pages changes neither table.
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS").SelectText(3601, "Helv").Click(3615).Click(2));
    od::QueueDialogAnswer(od::DialogAnswer("FONTPREFS").SelectText(3601, "Helv").Click(3615).Click(2));
    EXPECT_EQ(DLG_PageFontPrefs(&gui, doc_), 0);
    EXPECT_NE(FNT_RemapTblRemap(g_tables[0], "Helv"), nullptr);
    EXPECT_NE(FNT_RemapTblRemap(g_tables[1], "Helv"), nullptr);
}

} // namespace
