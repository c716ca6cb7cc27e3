// The layer pick over a page of a G4 TIFF with added layers: the filters of the flags and
// the commands, no dialog for a single suitable layer, message 1149 for none, the list's
// choice; and the layer compare modes, live while the dialog is open, undone by Cancel,
// with the dialog's place kept as left, right, top, bottom.
#include <cstring>

#include "dlg_document_fixture.h"
#include "os/controls.h"
#include "views/viw/viw_internal.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

class LayerPickers : public DocumentDialogs {
protected:
    OBJ_Object* AddLayer(OBJ_Object* page, const char* name, int32_t kind, uint32_t perms) {
        OBJ_Object* l = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, kind, 0);
        EXPECT_EQ(OBJ_InsertObjectTrace(page, page, l, VX_HERE), 0);
        ISL_SetProperty(l, DOC_PROP_PERMISSIONS, VXLPARAM(perms));
        return l;
    }
    static int32_t ModeOf(OBJ_Object* docwin) {
        return static_cast<vx::views::DocwinRecord*>(OBJ_PrivateDataTrace(docwin, VX_HERE))->render.compareMode;
    }
    static size_t Invalidations(OBJ_Object* docwin) {
        const std::string w = "invalidate " + std::to_string(WindowOf(docwin));
        size_t n = 0;
        for (const auto& e : os::journal::Of("window")) n += e.text.rfind(w, 0) == 0;
        return n;
    }
};

TEST_F(LayerPickers, PickFiltersTheLayersAndAsksOnlyAmongSeveral) {
    OBJ_Object* doc = Open(G4Pages("pick", 1));
    ASSERT_NE(doc, nullptr);
    OBJ_Object* page = PageAt(doc, 1);
    OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
    ISL_SetProperty(raster, DOC_PROP_PERMISSIONS, VXLPARAM(DOC_PERM_READ | DOC_PERM_DELETE));
    OBJ_Object* empty = AddLayer(page, "empty", 2, DOC_PERM_DELETE | DOC_PERM_CREATE);
    OBJ_Object* fixed = AddLayer(page, "fixed", 1, DOC_PERM_READ);
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = frame_;
    // Deletable and not an empty vector layer: only the raster; no dialog.
    const size_t dialogs = os::journal::Of("dialog").size();
    EXPECT_EQ(DLG_SelectLayer(&gui, page, 538, 537, 484, 1, 1, 1212), nullptr) << "command 1212 needs bit 2";
    EXPECT_EQ(Boxes(), std::vector<int>{1149});
    EXPECT_EQ(DLG_SelectLayer(&gui, page, 535, 534, 484, 1, 1, 1220), raster);
    // Two raster layers suit: the list, whose first entry OK takes.
    EXPECT_EQ(DLG_SelectLayer(&gui, page, 324, 377, 323, 0, 1, 0), raster);
    EXPECT_EQ(os::journal::Of("dialog").size(), dialogs + 1);
    // Without the element filter the empty vector layer suits too: the user picks it.
    od::QueueDialogAnswer(od::DialogAnswer("SELECTLAYER").SelectIndex(5001, 1).Click(1));
    EXPECT_EQ(DLG_SelectLayer(&gui, page, 535, 534, 484, 1, 0, 1220), empty);
    od::QueueDialogAnswer(od::DialogAnswer("SELECTLAYER").Click(2));
    EXPECT_EQ(DLG_SelectLayer(&gui, page, 535, 534, 484, 1, 0, 0), nullptr);
    // The list holds the suiting layers in page order.
    std::vector<std::string> listed;
    Drive([&](win::HWND d, int) {
        for (intptr_t i = 0, n = od::SendDlgItemMessage(d, 5001, win::LB_GETCOUNT, 0, 0); i < n; i++) {
            char text[100] = {};
            od::SendDlgItemMessage(d, 5001, win::LB_GETTEXT, uintptr_t(i), intptr_t(text));
            listed.push_back(text);
        }
        return false;
    });
    EXPECT_EQ(DLG_SelectLayer(&gui, page, 324, 377, 323, 0, 0, 0), nullptr);
    EXPECT_EQ(listed, (std::vector<std::string>{NameOf(raster), "empty", "fixed"}));
    od::SetDialogPresenter({});
    od::QueueDialogAnswer(od::DialogAnswer("SELECTLAYER").SelectIndex(5001, 1).Click(1));
    EXPECT_EQ(DLG_SelectLayer(&gui, page, 324, 377, 323, 0, 1, 0), fixed);
}

TEST_F(LayerPickers, CompareModeIsLiveAndCancelPutsTheFirstOneBack) {
    OBJ_Object* docwin = Show(G4Pages("compare", 1));
    ASSERT_NE(docwin, nullptr);
    ASSERT_EQ(ModeOf(docwin), 0);
    int32_t during = -1;
    size_t paintsDuring = 0;
    const size_t before = Invalidations(docwin);
    Drive([&](win::HWND d, int) {
        EXPECT_EQ(od::IsDlgButtonChecked(d, 5900), 1u);
        win::SendMessage(win::GetDlgItem(d, 5902), os::controls::BM_CLICK, 0, 0);
        during = ModeOf(docwin);
        paintsDuring = Invalidations(docwin) - before;
        Command(d, 2);
        return false;
    });
    EXPECT_EQ(DLG_LayerCompare(docwin), 0);
    EXPECT_EQ(during, 2);
    EXPECT_GE(paintsDuring, 1u);
    EXPECT_EQ(ModeOf(docwin), 0);
    EXPECT_GT(Invalidations(docwin) - before, paintsDuring) << "repainted when the mode went back";
    // OK keeps the chosen mode; the dialog's place is kept left, right, top, bottom.
    od::QueueDialogAnswer(od::DialogAnswer("LAYERCOMPARE").Click(5903).Click(1));
    Drive({});
    od::SetDialogPresenter({});
    EXPECT_EQ(DLG_LayerCompare(docwin), 0);
    EXPECT_EQ(ModeOf(docwin), 3);
    auto* w = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    const int32_t* r = w->layerCompareRect;
    EXPECT_LT(r[0], r[1]);
    EXPECT_LT(r[2], r[3]);
    // A stored place is where the dialog opens next.
    CFG_InitialWindowSettings moved = *w;
    const int32_t width = r[1] - r[0], height = r[3] - r[2];
    const int32_t place[4] = {40, 40 + width, 60, 60 + height};
    memcpy(moved.layerCompareRect, place, sizeof place);
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &moved, 0);
    win::Rect at{};
    Drive([&](win::HWND d, int) {
        win::GetWindowRect(d, &at);
        Command(d, 1);
        return false;
    });
    EXPECT_EQ(DLG_LayerCompare(docwin), 0);
    EXPECT_EQ(at.left, 40);
    EXPECT_EQ(at.top, 60);
    EXPECT_EQ(ModeOf(docwin), 3);
}

} // namespace
