// The active layer, consolidation and remove-layers dialogs, driven through their templates
// by the headless dialog script.
#include "viw_fixture.h"

#include "vx/csl_handlers.h"
#include "views/csl/csl_internal.h"
#include "views/viw/viw_layer_dialogs.h"
#include "vx/viw_floating.h"
#include "vx/cfg_rec.h"

namespace viwtest {
namespace {

namespace dlg = os::dialog;

// Filled by the two callbacks below, which are plain functions and so can reach the test only
// through a global. SetUp assigns a new record, so the counts a test reads are its own.
struct Heard {
    std::vector<std::pair<OBJ_Object*, OBJ_Object*>> deleted;  // window, layer
    int saves = 0;
};
Heard g_heard;

// The window and the layer are kept as bare pointers for comparison. The tests don't dereference
// the layer, which has been removed from its page by the time they look at it.
void DeleteLayer(OBJ_Object* docwin, OBJ_Object*, OBJ_Object* layer) { g_heard.deleted.emplace_back(docwin, layer); }
// Counts the attempt and then fails it, so a test can tell "the save was asked for" (saves is 1)
// from "the save was never reached" (saves is 0).
int32_t FailedSave(OBJ_Object*, OBJ_Object*, int32_t, int32_t) {
    g_heard.saves++;
    return -1;
}

// Every test starts with one document window showing a page that has a single raster layer. A
// dialog is answered in advance, by a queued answer or a presenter, because the call that runs it
// returns only after the dialog has ended. The index given to SelectIndex is a line of the
// dialog's list, which can differ from the layer's position in the page.
class LayerDialogTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // The skip leaves SetUp here, but the framework still calls TearDown, so TearDown must not
        // rely on anything set up below this line.
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        g_heard = Heard{};
        vx::later::EngineApi api{};
        api.notifyDeleteLayer = DeleteLayer;
        vx::later::Set(api);
        vx::views::SetSaveServices({FailedSave});
        ListWritableFormats();
        docwin_ = Show(FaxPage(dir_, "layers"));
        ASSERT_NE(docwin_, nullptr);
        page_ = PageOf(docwin_);
        // The raster is the page's first child and Add appends after it, so the vectors expected
        // from Layers() begin with raster_ for as long as it is in the page.
        raster_ = OBJ_GetFirstChildTrace(page_, VX_HERE);
        ASSERT_NE(raster_, nullptr);
    }
    void TearDown() override {
        // An answer that a test queued but did not use up would otherwise be taken by a dialog of
        // the next test.
        dlg::ClearDialogAnswers();
        dlg::ClearAnswers();
        // A presenter may capture locals of the test body by reference. Those are gone by now, so
        // it must not stay installed.
        dlg::SetDialogPresenter({});
        ViewWindowTest::TearDown();
    }
    // A vector layer of a kind at the end of the page, with its data in memory.
    OBJ_Object* Add(const char* name, int32_t kind, int32_t permissions) {
        OBJ_Object* layer = DOC_CreateLayer(name, nullptr, DOC_LOADED, 0, kind, 3);
        EXPECT_NE(layer, nullptr);
        // The insertion point is asked of the page on every call, so layers added one after
        // another stand in the order of the calls. The line numbers used in the tests depend on
        // that.
        auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page_, DOC_GET_BEFORE_DELETED, 0, 0));
        EXPECT_EQ(OBJ_InsertObjectTrace(page_, after, layer, VX_HERE), 0);
        // The bits decide which dialog lists the layer: the tests give 0x10 for the active layer
        // dialog and 0x20 for the remove-layers dialog. With 0 the layer is in the page but
        // neither of them offers it.
        ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, permissions);
        ISL_SetProperty(layer, DOC_PROP_DATA_PRESENT, 1);
        return layer;
    }
    // Walks the siblings in page order, the raster included, so comparing with an exact vector
    // checks the order of the layers as well as their presence.
    std::vector<OBJ_Object*> Layers() const {
        std::vector<OBJ_Object*> out;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page_, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            out.push_back(l);
        return out;
    }
    // The active edit layer's pointer as a number, or 0 when the page has none in this window.
    VXLPARAM Current() const { return ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER); }

    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* raster_ = nullptr;
};

// A presenter is used here instead of a queued answer because the controls have to be read while
// the dialog is still up.
TEST_F(LayerDialogTest, ActiveLayerOfARasterOnlyPageHasNoModeButtons) {
    ISL_SetProperty(raster_, DOC_PROP_PERMISSIONS, 0x10);
    // The starting values are ones the checks below reject, so the test also fails if the
    // presenter is never called.
    bool radiosShown = true;
    VXLPARAM lines = -1;
    std::string text;
    dlg::SetDialogPresenter([&](win::HWND dialog) {
        radiosShown = win::IsWindowVisible(win::GetDlgItem(dialog, 652)) || win::IsWindowVisible(win::GetDlgItem(dialog, 653));
        const win::HWND list = win::GetDlgItem(dialog, 650);
        lines = win::SendMessage(list, win::LB_GETCOUNT, 0, 0);
        char line[600] = {};
        win::SendMessage(list, win::LB_GETTEXT, 0, intptr_t(line));
        text = line;
        // Command 1 is OK. It ends the dialog, and the same 1 comes back through "ended".
        win::SendMessage(dialog, win::WM_COMMAND, 1, 0);
        return true;
    });
    int32_t ended = 0;
    ASSERT_EQ(vx::views::RunActiveLayer(docwin_, page_, &ended), 0);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(radiosShown);
    EXPECT_EQ(lines, 1) << "raster mode lists the raster layer";
    EXPECT_NE(text.find("layers"), std::string::npos) << text;
}

TEST_F(LayerDialogTest, ActiveLayerChoosesExactlyTheLineItShows) {
    // A kind-10 layer the list leaves out sits between the listed ones.
    OBJ_Object* first = Add("first", 3, 0x10);
    Add("hidden kind", 10, 0x10);
    OBJ_Object* second = Add("second", 7, 0x10);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(first));

    // The current line changes nothing.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("CHANGEACTIVELAYER").SelectIndex(650, 0).Click(1));
    EXPECT_EQ(CSU_LayerActive(docwin_, page_), 0);
    EXPECT_EQ(Current(), VXLPARAM(first));

    dlg::QueueDialogAnswer(dlg::DialogAnswer("CHANGEACTIVELAYER").SelectIndex(650, 1).Click(1));
    EXPECT_EQ(CSU_LayerActive(docwin_, page_), 0);
    EXPECT_EQ(Current(), VXLPARAM(second));
    EXPECT_EQ(ISL_GetViewProperty(docwin_, second, DOC_VIEW_VISIBLE), 1) << "made visible";

    // A cleared selection and OK clear the current layer; cancel keeps it.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("CHANGEACTIVELAYER").SelectIndex(650, 0).Click(2));
    // Cancel is told from OK by the return value: -1 here, 0 for the runs that end with OK, even
    // the one that changes nothing.
    EXPECT_EQ(CSU_LayerActive(docwin_, page_), -1);
    EXPECT_EQ(Current(), VXLPARAM(second));
    dlg::QueueDialogAnswer(dlg::DialogAnswer("CHANGEACTIVELAYER").Click(651).Click(1));
    EXPECT_EQ(CSU_LayerActive(docwin_, page_), 0);
    EXPECT_EQ(Current(), 0);
}

TEST_F(LayerDialogTest, ALayerWhoseDataFailToLoadStaysAndTheDialogStaysOpen) {
    Add("loaded", 3, 0x10);
    // A layer whose file is gone: its data are not in memory yet.
    OBJ_Object* missing = Add("missing", 3, 0x10);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    // Nothing writes a file of this name into the folder, so the storage object can be made but
    // loading from it fails.
    snprintf(spec.name, sizeof spec.name, "%s", "gone.tg4");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    ISL_SetProperty(missing, DOC_PROP_SOURCE, VXLPARAM(storage));  // the layer takes the storage's reference
    ISL_SetProperty(missing, DOC_PROP_LOAD_STATE, DOC_ON_FILE);
    ISL_SetProperty(missing, DOC_PROP_DATA_PRESENT, 0);
    ASSERT_EQ(ISL_GetProperty(missing, DOC_PROP_DATA_PRESENT), 0);

    // OK is expected to leave the dialog open after the failed load, so the script needs End(0) to
    // close it. "ended" is then 0; had OK closed the dialog, it would be 1.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("CHANGEACTIVELAYER").SelectIndex(650, 1).Click(1).End(0));
    int32_t ended = -1;
    ASSERT_EQ(vx::views::RunActiveLayer(docwin_, page_, &ended), 0);
    EXPECT_EQ(ended, 0) << "OK did not end the dialog";
    const std::vector<OBJ_Object*> layers = Layers();
    EXPECT_NE(std::find(layers.begin(), layers.end(), missing), layers.end()) << "the layer stays in the page";
    EXPECT_NE(Current(), VXLPARAM(missing));
}

TEST_F(LayerDialogTest, SetActiveLayerRefusesRasterAndUnpermittedLayers) {
    ISL_SetProperty(raster_, DOC_PROP_PERMISSIONS, 0x10);
    OBJ_Object* locked = Add("locked", 3, 0);
    OBJ_Object* edit = Add("edit", 4, 0x10);
    // The third argument counts the page's layers from 0 with the raster included: 0 is the
    // raster, 1 is "locked", 2 is "edit". The raster and the layer without the permission are
    // refused with different codes.
    EXPECT_EQ(VIW_SetActiveLayer(page_, docwin_, 0, 0), -4501);
    EXPECT_EQ(VIW_SetActiveLayer(page_, docwin_, 1, 0), -1);
    // Index 9 is past the three layers and still returns 0, so a return of 0 alone does not prove
    // that a layer became active.
    EXPECT_EQ(VIW_SetActiveLayer(page_, docwin_, 9, 0), 0);
    EXPECT_NE(Current(), VXLPARAM(locked));
    EXPECT_EQ(VIW_SetActiveLayer(page_, docwin_, 2, 0), 0);
    EXPECT_EQ(Current(), VXLPARAM(edit));
}

// Of the three selected layers only b is modified, so b is the only one that raises a question. By
// then a has been removed; the stop keeps b and also c, which is never reached although it is
// unmodified and selected.
TEST_F(LayerDialogTest, StopOnTheSecondOfThreeRemovesOnlyTheFirst) {
    ISL_SetProperty(raster_, DOC_PROP_PERMISSIONS, 0);
    OBJ_Object* a = Add("a", 3, 0x20);
    OBJ_Object* b = Add("b", 4, 0x20);
    OBJ_Object* c = Add("c", 7, 0x20);
    DOC_Set(b, DOC_SET_MODIFIED, 0, 0);
    // A second window on the same page, with the same active layer, shows that the notice and the
    // clearing are done per window and not just for the window the command came from.
    OBJ_Object* other = CSL_WindowDuplicateDefault(docwin_, page_);
    ASSERT_NE(other, nullptr);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(a));
    ISL_SetViewProperty(other, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(a));

    dlg::QueueAnswer(dlg::IDCANCEL);  // "stop" at b
    dlg::QueueDialogAnswer(dlg::DialogAnswer("REMOVELAYERS").SelectIndex(160, 0).SelectIndex(160, 1).SelectIndex(160, 2).Click(1));
    COM_GUI gui = *vx::views::OBJ_GetViewGui(nullptr, docwin_);
    // A stop in the middle still returns 0, so the result has to be read from the layers that are
    // left.
    EXPECT_EQ(CSU_LayerRemove(&gui, page_), 0);
    const std::vector<OBJ_Object*> layers = Layers();
    EXPECT_EQ(layers, (std::vector<OBJ_Object*>{raster_, b, c}));
    ASSERT_EQ(g_heard.deleted.size(), 2u) << "one notice per document window";
    EXPECT_EQ(g_heard.deleted[0].second, a);
    EXPECT_EQ(g_heard.deleted[1].second, a);
    EXPECT_NE(g_heard.deleted[0].first, g_heard.deleted[1].first);
    EXPECT_EQ(Current(), 0) << "the removed current layer is cleared in every window";
    EXPECT_EQ(ISL_GetViewProperty(other, page_, DOC_VIEW_ACTIVE_EDIT_LAYER), 0);
    EXPECT_EQ(g_heard.saves, 0);
}

TEST_F(LayerDialogTest, AFailedSaveKeepsTheLayer) {
    ISL_SetProperty(raster_, DOC_PROP_PERMISSIONS, 0);
    OBJ_Object* a = Add("a", 3, 0x20);
    DOC_Set(a, DOC_SET_MODIFIED, 0, 0);
    // Yes leads to FailedSave, which returns -1. The layer is then neither removed nor reported as
    // deleted, yet the dialog itself ends normally with 1.
    dlg::QueueAnswer(dlg::IDYES);  // save first
    dlg::QueueDialogAnswer(dlg::DialogAnswer("REMOVELAYERS").SelectIndex(160, 0).Click(1));
    int32_t ended = 0;
    ASSERT_EQ(vx::views::RunRemoveLayers(nullptr, docwin_, page_, &ended), 0);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(g_heard.saves, 1);
    EXPECT_EQ(Layers(), (std::vector<OBJ_Object*>{raster_, a}));
    EXPECT_TRUE(g_heard.deleted.empty());
}

TEST_F(LayerDialogTest, RemovingEveryLayerDestroysTheReferenceChild) {
    ISL_SetProperty(raster_, DOC_PROP_PERMISSIONS, 0x20);
    Add("a", 3, 0x20);
    OBJ_Object* kept = Add("kept", 3, 0);
    // The window's embedded reference window.
    ASSERT_EQ(viw_CreateRefChild(docwin_), 0);
    // The handle is copied because the record's own field is reset to 0 when the child goes, and
    // the test still has to ask whether that window exists.
    const VXHANDLE child = vx::views::Docwin(docwin_)->referenceChild;
    ASSERT_TRUE(win::IsWindow(child));
    dlg::QueueDialogAnswer(dlg::DialogAnswer("REMOVELAYERS").Click(2));
    EXPECT_EQ(VIW_Remove(nullptr, docwin_, page_), 0);
    EXPECT_EQ(Layers().size(), 3u) << "cancel removes nothing";

    // A layer without the removal permission is not listed: two lines.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("REMOVELAYERS").SelectIndex(160, 0).SelectIndex(160, 1).Click(1));
    EXPECT_EQ(VIW_Remove(nullptr, docwin_, page_), 0);
    EXPECT_EQ(Layers(), (std::vector<OBJ_Object*>{kept}));
    EXPECT_TRUE(win::IsWindow(child));
    ISL_SetProperty(kept, DOC_PROP_PERMISSIONS, 0x20);
    dlg::QueueDialogAnswer(dlg::DialogAnswer("REMOVELAYERS").SelectIndex(160, 0).Click(1));
    EXPECT_EQ(VIW_Remove(nullptr, docwin_, page_), 0);
    EXPECT_TRUE(Layers().empty());
    EXPECT_FALSE(win::IsWindow(child));
    EXPECT_EQ(vx::views::Docwin(docwin_)->referenceChild, VXHANDLE(0));
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_RASTER_LAYER), 0);
}

TEST_F(LayerDialogTest, TheColourDialogGivesEachSelectedLayerThePopupsColour) {
    OBJ_Object* edit = Add("edit", 3, 0x10);
    // Colours are 0x00BBGGRR, so this is green and 0x0000FF further down is red. Both starting
    // values differ from red, so a change shows.
    ISL_SetViewProperty(docwin_, raster_, DOC_VIEW_COLOUR, 0x00FF00);
    ISL_SetViewProperty(docwin_, edit, DOC_VIEW_COLOUR, 0x000000);
    auto* view = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    ASSERT_NE(view, nullptr);

    // Cancel changes nothing; the colour button without a selection keeps the dialog.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTLAYERS").Click(1024).Click(2));
    EXPECT_EQ(CSU_LayerColor(docwin_, page_), -1);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, edit, DOC_VIEW_COLOUR), 0);

    // Line 1 (the edit layer) takes red from the popup's third line.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTLAYERS").SelectIndex(1022, 1).Click(1024).Click(1));
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTCOLOURPOPUP").SelectIndex(661, 2));
    EXPECT_EQ(CSU_LayerColor(docwin_, page_), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, edit, DOC_VIEW_COLOUR), 0x0000FF);
    EXPECT_EQ(VIW_GetLayerColour(), 0x0000FFu);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, raster_, DOC_VIEW_COLOUR), 0x00FF00) << "an unselected line keeps its colour";

    // The default colour on a raster layer is the View setting "RastColor".
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTLAYERS").SelectIndex(1022, 0).Click(1024).Click(1));
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTCOLOURPOPUP").SelectIndex(661, 0));
    EXPECT_EQ(CSU_LayerColor(docwin_, page_), 0);
    EXPECT_EQ(uint32_t(ISL_GetViewProperty(docwin_, raster_, DOC_VIEW_COLOUR)), view->rastColor);
}

TEST_F(LayerDialogTest, ConsolidationMergesTheSelectedEditLayersIntoTheFirst) {
    // Add is not used here because merging needs layers with edit data, which DOC_CreateNewLayer
    // provides when the element library is in force. The check of DOC_PROP_EDIT_DATA below
    // confirms it.
    auto edit = [&](int32_t kind) {
        OBJ_Object* layer = DOC_CreateNewLayer(kind, 3);
        EXPECT_NE(layer, nullptr);
        auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page_, DOC_GET_BEFORE_DELETED, 0, 0));
        EXPECT_EQ(OBJ_InsertObjectTrace(page_, after, layer, VX_HERE), 0);
        ISL_SetProperty(layer, DOC_PROP_PERMISSIONS, 0x20);
        return layer;
    };
    // The element library installs its record once per process, and the fixture puts the
    // stand-ins back: without the library's edit data there is nothing to merge.
    if (vx::later::Get().elements.createEditData == vx::later::StandIns().elements.createEditData)
        GTEST_SKIP() << "the element library's record is not in force in this process";
    OBJ_Object* first = edit(3);
    OBJ_Object* second = edit(7);
    if (!ISL_GetProperty(first, DOC_PROP_EDIT_DATA)) GTEST_SKIP() << "no element library";
    COM_GUI gui = *vx::views::OBJ_GetViewGui(nullptr, docwin_);
    auto asked = [] { return os::journal::Of("messagebox").size(); };

    // One line selected: no question, nothing merged.
    os::journal::Clear();
    // The list opens with its lines selected, so 1021 clears the selection first and the index
    // then leaves exactly one line chosen.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTLAYERS").Click(1021).SelectIndex(1022, 0).Click(1));
    EXPECT_EQ(CSU_LayerConsolidate(&gui, page_), 0);
    EXPECT_EQ(asked(), 0u);
    EXPECT_EQ(Layers(), (std::vector<OBJ_Object*>{raster_, first, second}));

    // Every line starts selected; "stop" keeps both.
    dlg::QueueAnswer(dlg::IDCANCEL);
    // The journal was cleared before the first run, which asked nothing, so a count of 1 belongs
    // to this run. The call returns 0 after a stop too, and the layer count is what shows that
    // nothing was merged.
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTLAYERS").Click(1));
    EXPECT_EQ(CSU_LayerConsolidate(&gui, page_), 0);
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(Layers().size(), 3u);

    dlg::QueueAnswer(dlg::IDYES);
    dlg::QueueDialogAnswer(dlg::DialogAnswer("SELECTLAYERS").Click(1));
    EXPECT_EQ(CSU_LayerConsolidate(&gui, page_), 0);
    // Second is gone from the page and first, the earlier of the two, is the one that stays and
    // takes its content.
    EXPECT_EQ(Layers(), (std::vector<OBJ_Object*>{raster_, first}));
    EXPECT_NE(DOC_Validate(first, 7, 0, 0), 0) << "the target is marked changed";
}

} // namespace
} // namespace viwtest
