// The File commands' save procedure on a window over a real G4 page, with the save dialogs
// scripted through the stand-in dialog library 18: a cancelled save-as leaves the save
// settings as they were, an in-place save rewrites the file (checked by libtiff's tools),
// a page export keeps the page's load state whatever happens, and a failing save through
// the attribute dialog stays a failure.
#include "viw_fixture.h"

#include "views/viw/viw_layer_dialogs.h"

#include "os/module.h"
#include "vx/csu_save.h"
#include "vx/dlg.h"
#include "vx/sdf.h"
#include "vx/fmt.h"
#include "vx/lst.h"

namespace viwtest {
namespace {

struct SaveScript {
    int saveAsRuns = 0, entityRuns = 0;
    int32_t saveAsAnswer = 0;  // 1 chooses, anything else cancels
    int32_t entityAnswer = 1;
    OBJ_Object* retarget = nullptr;  // a storage the dialog sets before it answers
    std::string targetSeen;          // the target's file when the dialog opened, and its references
    int32_t targetReferences = 0;
};
SaveScript g_save;

extern "C" int32_t FakeSaveAs(const COM_GUI*, DLG_SaveAsRequest* r) {
    g_save.saveAsRuns++;
    if (auto* t = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(r->object, DOC_PROP_TARGET))) {
        char name[FLR_NAME_SIZE] = "";
        FLR_GetBaseFilename(t, name);
        g_save.targetSeen = name;
        g_save.targetReferences = OBJ_GetReferenceTrace(t, VX_HERE);
    }
    // The dialog fills the save settings as the user goes, before the cancel.
    ISL_SetProperty(r->object, DOC_PROP_SAVE_FORMAT, 0x2109);
    ISL_SetProperty(r->object, DOC_PROP_SAVE_NAME, VXLPARAM("chosen"));
    if (g_save.retarget) {
        OBJ_AddReferenceTrace(g_save.retarget, VX_HERE);
        ISL_SetProperty(r->object, DOC_PROP_TARGET, VXLPARAM(g_save.retarget));
    }
    return g_save.saveAsAnswer;
}
extern "C" int32_t FakeEntityInfo(const COM_GUI*, DLG_EntityInfoRequest* r) {
    g_save.entityRuns++;
    EXPECT_EQ(r->dialogId, 1185);
    EXPECT_EQ(r->mode, 7);
    return g_save.entityAnswer;
}

// The scripted dialogs, bound to row 18 for the life of the binder with their script afresh.
const std::vector<std::pair<const char*, void*>> kDialogs = {
    {"iDLG_SaveAs", reinterpret_cast<void*>(&FakeSaveAs)},
    {"iDLG_EditEntityInfo", reinterpret_cast<void*>(&FakeEntityInfo)}};
struct SaveDialogs : RowBinder {
    SaveDialogs() : RowBinder(18, "VX_dlgsave.dll", kDialogs) { g_save = SaveScript{}; }
};

std::string NameOf(OBJ_Object* o) {
    const auto* n = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_SAVE_NAME));
    return n ? n : "";
}
std::string TargetFile(OBJ_Object* o) {
    char name[FLR_NAME_SIZE] = "";
    if (auto* t = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_TARGET))) FLR_GetBaseFilename(t, name);
    return name;
}

int g_failingSaves = 0;
int32_t FailNotOneLayer(OBJ_Object*, OBJ_Object*, int32_t, int32_t) {
    g_failingSaves++;
    return -5120;
}

class SaveTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        kept_ = {CFG_UIconfigured(26), CFG_UIconfigured(10), CFG_UIconfigured(21), CFG_UIconfigured(1060)};
        CFG_UIsetConfigure(10, 0), CFG_UIsetConfigure(21, 0);
        ListWritableFormats();
    }
    void TearDown() override {
        vx::views::SetSaveServices({});
        const int32_t ids[] = {26, 10, 21, 1060};
        for (int i = 0; i < 4 && !kept_.empty(); ++i) CFG_UIsetConfigure(ids[i], uint32_t(kept_[size_t(i)]));
        ViewWindowTest::TearDown();
    }
    OBJ_Object* Show(const std::string& tif) {
        OBJ_Object* doc = Open(tif);
        OBJ_Object* docwin = doc ? NewWindow(doc) : nullptr;
        if (docwin) win::PumpMessages();
        return docwin;
    }
    std::vector<int32_t> kept_;
};

TEST_F(SaveTest, ACancelledSaveAsLeavesTheSaveSettingsAsTheyWere) {
    SaveDialogs dialogs;
    OBJ_Object* docwin = Show(ThreePages(dir_, "cancel"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = OBJ_GetRootTrace(PageOf(docwin), VX_HERE);
    const VXLPARAM format = ISL_GetProperty(page, DOC_PROP_SAVE_FORMAT);
    const std::string name = NameOf(page), target = TargetFile(page);
    FLR_FileSpec other{};
    snprintf(other.folder, sizeof other.folder, "%s", dir_.c_str());
    snprintf(other.name, sizeof other.name, "elsewhere.tif");
    g_save.retarget = FLR_CreateFileStorage(&other, 0, 0);
    ASSERT_NE(g_save.retarget, nullptr);
    EXPECT_EQ(CSU_DoCommand(1029, 0, docwin, nullptr, 0, 0), -2);
    EXPECT_EQ(g_save.saveAsRuns, 1);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_SAVE_FORMAT), format);
    EXPECT_EQ(NameOf(page), name);
    EXPECT_EQ(TargetFile(page), target);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/elsewhere.tif"));
    OBJ_DestroyObjectTrace(g_save.retarget, VX_HERE);
    g_save.retarget = nullptr;

    // A refused command changes nothing and opens no dialog.
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1029, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_FileSaveAs(nullptr, docwin, nullptr), -1);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1029, CSL_CMD_DISABLED, 0), 0);
    EXPECT_EQ(g_save.saveAsRuns, 1);
}

// A document of a format written beside its source gets a fresh name there before the
// save-as dialog, which the dialog finds as the document's target.
TEST_F(SaveTest, TheSaveAsDialogFindsTheFreshNameBesideTheSource) {
    SaveDialogs dialogs;
    OBJ_Object* docwin = Show(ThreePages(dir_, "beside"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* root = OBJ_GetRootTrace(PageOf(docwin), VX_HERE);
    const VXLPARAM format = ISL_GetProperty(root, DOC_PROP_FORMAT);
    ISL_SetProperty(root, DOC_PROP_FORMAT, VXLPARAM(uint32_t(format) | 0x22000000u));
    EXPECT_EQ(CSU_DoCommand(1028, 0, docwin, nullptr, 0, 0), -2);
    EXPECT_EQ(g_save.saveAsRuns, 1);
    EXPECT_EQ(g_save.targetReferences, 1);
    const std::string& name = g_save.targetSeen;
    EXPECT_EQ(name.size() > 8 ? name.find_first_not_of("0123456789abcdef") : 0, 8u) << name;
    EXPECT_EQ(TargetFile(root), "beside.tif") << "the cancel puts the old target back";
    ISL_SetProperty(root, DOC_PROP_FORMAT, format);
}

TEST_F(SaveTest, AnInPlaceSaveRewritesTheFile) {
    if (!rastertest::Have("/usr/bin/tiffinfo") || !rastertest::Have("/usr/bin/tiffcmp"))
        GTEST_SKIP() << "libtiff tools missing";
    // A document of three pages, and a file of one page, which opens as a page alone.
    struct File {
        std::string path;
        const char* width;
    };
    for (const File& f : {File{ThreePages(dir_, "inplace"), "Image Width: 1200"},
                          File{FaxPage(dir_, "single"), "Image Width: 1728"}}) {
        SCOPED_TRACE(f.path);
        SaveDialogs dialogs;
        const std::string& file = f.path;
        const std::string expected = dir_ + "/expected.tif";
        // The raster the save should write on the first page: the page negated, as ImageMagick
        // makes it.
        ASSERT_EQ(rastertest::Run({"convert", file + "[0]", "-negate", "-compress", "none", expected}), 0);
        OBJ_Object* docwin = Show(file);
        ASSERT_NE(docwin, nullptr);
        CFG_UIsetConfigure(26, 1);
        ASSERT_EQ(CSU_DoCommand(1365, 0, docwin, nullptr, 0, 0), 0);
        ASSERT_EQ(CSU_DoCommand(1028, 0, docwin, nullptr, 0, 0), 0);
        EXPECT_EQ(g_save.saveAsRuns, 0) << "no dialog for a save in place";
        const std::string info = dir_ + "/info.txt";
        ASSERT_EQ(rastertest::Run({"tiffinfo", file}, info), 0);
        const std::string text = rastertest::ReadBytes(info);
        EXPECT_NE(text.find(f.width), std::string::npos) << text;
        EXPECT_NE(text.find("CCITT Group 4"), std::string::npos) << text;
        // Both as plain min-is-white strips, so that tiffcmp compares the pixels.
        const std::string ours = dir_ + "/ours.tif", theirs = dir_ + "/theirs.tif";
        ASSERT_EQ(rastertest::Run({"convert", file + "[0]", "-compress", "none", "-define", "quantum:polarity=min-is-white", ours}), 0);
        ASSERT_EQ(rastertest::Run({"convert", expected, "-compress", "none", "-define", "quantum:polarity=min-is-white", theirs}), 0);
        EXPECT_EQ(rastertest::Run({"tiffcmp", ours, theirs}), 0);
    }
}

// Answering "save" when a changed layer is removed runs the file save: the document is
// written first, then the layer goes.
TEST_F(SaveTest, TheRemoveDialogsSaveWritesTheDocumentBeforeTheLayerGoes) {
    if (!rastertest::Have("/usr/bin/tiffcmp")) GTEST_SKIP() << "libtiff tools missing";
    const std::string file = ThreePages(dir_, "removed");
    const std::string expected = dir_ + "/expected.tif";
    ASSERT_EQ(rastertest::Run({"convert", file + "[0]", "-negate", "-compress", "none", expected}), 0);
    OBJ_Object* docwin = Show(file);
    ASSERT_NE(docwin, nullptr);
    CFG_UIsetConfigure(26, 1);
    ASSERT_EQ(CSU_DoCommand(1365, 0, docwin, nullptr, 0, 0), 0);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(raster, nullptr);
    ISL_SetProperty(raster, DOC_PROP_PERMISSIONS, 0x20);
    os::dialog::QueueAnswer(os::dialog::IDYES);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("REMOVELAYERS").SelectIndex(160, 0).Click(1));
    int32_t ended = 0;
    ASSERT_EQ(vx::views::RunRemoveLayers(nullptr, docwin, page, &ended), 0);
    os::dialog::ClearDialogAnswers();
    os::dialog::ClearAnswers();
    EXPECT_EQ(ended, 1);
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        EXPECT_NE(l, raster) << "the saved layer is removed";
    const std::string ours = dir_ + "/ours.tif", theirs = dir_ + "/theirs.tif";
    ASSERT_EQ(rastertest::Run({"convert", file + "[0]", "-compress", "none", "-define", "quantum:polarity=min-is-white", ours}), 0);
    ASSERT_EQ(rastertest::Run({"convert", expected, "-compress", "none", "-define", "quantum:polarity=min-is-white", theirs}), 0);
    EXPECT_EQ(rastertest::Run({"tiffcmp", ours, theirs}), 0) << "the file holds the changed raster";
}

TEST_F(SaveTest, PageExportKeepsTheLoadStateOnEveryOutcome) {
    SaveDialogs dialogs;
    OBJ_Object* docwin = Show(FaxPage(dir_, "export"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const VXLPARAM state = ISL_GetProperty(page, DOC_PROP_LOAD_STATE);
    const bool wasNew = DOC_Validate(page, 6, 0, 0) != 0;
    // Cancelled, then a save that fails, then one that succeeds.
    EXPECT_EQ(CSU_PageExport(nullptr, docwin, page), -2);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_LOAD_STATE), state);
    EXPECT_EQ(DOC_Validate(page, 6, 0, 0) != 0, wasNew);
    g_save.saveAsAnswer = 1;
    vx::views::SetSaveServices({FailNotOneLayer});
    EXPECT_EQ(CSU_PageExport(nullptr, docwin, page), -5120);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_LOAD_STATE), state);
    EXPECT_EQ(DOC_Validate(page, 6, 0, 0) != 0, wasNew);
    vx::views::SetSaveServices({});
    FLR_FileSpec out{};
    snprintf(out.folder, sizeof out.folder, "%s", dir_.c_str());
    snprintf(out.name, sizeof out.name, "exported.tif");
    g_save.retarget = FLR_CreateFileStorage(&out, 0, 0);
    ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(page, DOC_PROP_FORMAT));
    const int32_t r = CSU_PageExport(nullptr, docwin, page);
    OBJ_DestroyObjectTrace(g_save.retarget, VX_HERE);
    g_save.retarget = nullptr;
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_LOAD_STATE), state);
    EXPECT_EQ(DOC_Validate(page, 6, 0, 0) != 0, wasNew);
    (void)r;
}

TEST_F(SaveTest, TheAttributeRoadPassesAFailingSaveOn) {
    SaveDialogs dialogs;
    g_failingSaves = 0;
    OBJ_Object* docwin = Show(FaxPage(dir_, "attrs"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(PageOf(docwin), VX_HERE);
    ASSERT_NE(layer, nullptr);
    CFG_UIsetConfigure(1060, 1);
    vx::views::SetSaveServices({FailNotOneLayer});
    const VXLPARAM format = ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT);
    EXPECT_EQ(vx::views::SaveProcedure(nullptr, docwin, layer, 3), -5120);
    EXPECT_EQ(g_save.entityRuns, 1);
    EXPECT_EQ(g_failingSaves, 1);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT), format);
    // A cancelled dialog saves nothing.
    g_save.entityAnswer = 2;
    EXPECT_EQ(vx::views::SaveProcedure(nullptr, docwin, layer, 3), -2);
    EXPECT_EQ(g_failingSaves, 1);
}

} // namespace
} // namespace viwtest
