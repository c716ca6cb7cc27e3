// Placing a symbol's elements on the edit layer, the symbol tool's drag, and saving the
// selection as a symbol file through a test vector hub bound under its own library id.
#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>

#include "draw_fixture.h"
#include "edt_group.h"
#include "edt_symbol.h"
#include "tools_fixture.h"
#include "os/clock.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "vx/cfg.h"
#include "vx/dlg.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

using SymbolPlacement = ToolsTest;

TEST_F(SymbolPlacement, TheCopyLandsWithItsCornerAtThePointAndOneUndoItem) {
    OBJ_Object* symbol = DOC_CreateNewLayer(3, 0);
    ASSERT_NE(symbol, nullptr);
    if (!vx::edt::EditData(symbol)) ASSERT_NE(EEL_CreateEdtDesc(symbol, 0, VX_HERE), nullptr);
    EEL_OBJECT* e = EEL_AllocObject(6);
    e->u.ellipse.centre = MPL_Point{100 * 4096, 80 * 4096};
    e->u.ellipse.corner = MPL_Point{130 * 4096, 90 * 4096};
    e->attribute = 0xFFFF;
    ASSERT_NE(EEL_PutObject(vx::edt::EditData(symbol)->root, e, map_), nullptr);
    EEL_DestroyObject(e);

    EEL_EDTDESC* d = vx::edt::EditData(edit_);
    auto undoItems = [&] {
        int n = 0;
        for (auto* i = static_cast<EEL_UNDOITEM*>(d->undoList); i; i = i->newer) ++n;
        return n;
    };
    const int32_t x = 20 * 4096, y = 30 * 4096;
    auto* placed = static_cast<EEL_OBJECT*>(iEDT_PlaceSymbol(docwin_, edit_, symbol, x, y));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(d->root->u.group.last, placed);
    EXPECT_EQ(EEL_FLAG_STA(placed->flags), 1u);
    EEL_MER m{};
    ASSERT_EQ(EEL_GetObjectMer(placed, &m, vx::edt::LayerMap(docwin_, edit_)), 0);
    EEL_MER source{};
    ASSERT_EQ(EEL_GetObjectMer(vx::edt::EditData(symbol)->root, &source, map_), 0);
    EXPECT_EQ(m.x1, x);
    EXPECT_EQ(m.y1, y);
    EXPECT_EQ(m.x2 - m.x1, source.x2 - source.x1);
    EXPECT_EQ(undoItems(), 1);
    EXPECT_TRUE(vx::edt::Changed(edit_));
    // Undo takes the whole copy away.
    ASSERT_EQ(EEL_UndoLastAction(vx::edt::LayerView(docwin_, edit_), nullptr), 0);
    EXPECT_EQ(EEL_FLAG_DEL(placed->flags), 1u);
    EXPECT_EQ(iEDT_PlaceSymbol(docwin_, edit_, nullptr, x, y), nullptr);
    EXPECT_EQ(iEDT_PlaceSymbol(docwin_, nullptr, symbol, x, y), nullptr);
    OBJ_DestroyObjectTrace(symbol, VX_HERE);
}


// ---- saving ----

// What the test libraries do: the entity dialog's answer and the file it names, and the
// vector hub's writer (bytes written before it answers, and its answer).
struct SymbolScript {
    int32_t dialogAnswer = 1;
    std::string chooses;       // a full name the dialog puts in place of the one offered
    std::string offered;       // the full name the dialog was offered
    std::string writes = "SYMBOL";
    int32_t writerAnswer = 0;
    int writerCalls = 0;
    std::string names;
};
SymbolScript g_symbol;

extern "C" int32_t ScriptedEntityInfo(COM_GUI*, DLG_EntityInfoRequest* r) {
    auto* target = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(r->layer, DOC_PROP_TARGET));
    char full[600] = "";
    if (target && FLR_GetFullFilename(target, full)) g_symbol.offered = full;
    if (!g_symbol.chooses.empty()) {
        FLR_FileSpec spec{};
        FLR_SplitPath(g_symbol.chooses.c_str(), spec.folder, spec.name);
        ISL_SetProperty(r->layer, DOC_PROP_TARGET, VXLPARAM(FLR_CreateFileStorage(&spec, 0, -1)));
    }
    return g_symbol.dialogAnswer;
}

extern "C" int32_t ScriptedSymbolWriter(OBJ_Object* layer, OBJ_Object* handle, const char* name, const char* second) {
    g_symbol.writerCalls++;
    g_symbol.names = std::string(name) + "|" + second;
    if (!layer || !EEL_ObjectsSelected(layer)) return -1;
    if (!g_symbol.writes.empty()) FLR_Write(handle, g_symbol.writes.data(), int32_t(g_symbol.writes.size()));
    return g_symbol.writerAnswer;
}

class SymbolSave : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        g_symbol = SymbolScript{};
        os::module::SetSystemEntry(kDialogs, "iDLG_EditEntityInfo", (void*)&ScriptedEntityInfo);
        os::module::SetSystemModule(kDialogs, true);
        os::module::SetSystemEntry(kHub, "iEFL_WriteSelectedObjectsAsSymbol", (void*)&ScriptedSymbolWriter);
        os::module::SetSystemModule(kHub, true);
        dialogs_ = os::module::LoadLibrary(kDialogs);
        hub_ = os::module::LoadLibrary(kHub);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(18, dialogs_);
        folder_ = dir_ + "/symbols";
        std::filesystem::create_directories(folder_);
        auto files = *static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        kept_ = files;
        snprintf(files.symbolDir, sizeof files.symbolDir, "%s", folder_.c_str());
        CFG_SetDefaults(CFG_FILE, &files, 0);
        vx::edt::ResetSymbolMemoryForTest();
        os::dialog::ClearAnswers();
        // Questions are asked (shown, not only logged).
        mode_ = MSG_GetCurMode();
        MSG_ChangeMode(MSG_MODE_SHOW);
        // One selected ellipse on the edit layer.
        EEL_OBJECT* e = EEL_AllocObject(6);
        e->u.ellipse.centre = MPL_Point{100 * 4096, 80 * 4096};
        e->u.ellipse.corner = MPL_Point{130 * 4096, 90 * 4096};
        e->attribute = 0xFFFF;
        ASSERT_NE(EEL_PutObject(vx::edt::EditData(edit_)->root, e, map_), nullptr);
        EEL_DestroyObject(e);
        EEL_SelectAll(vx::edt::LayerView(docwin_, edit_));
        ASSERT_TRUE(EEL_ObjectsSelected(edit_));
        ASSERT_TRUE(vx::edt::Resolve(gui_, &c_));
    }
    void TearDown() override {
        MSG_ChangeMode(mode_);
        CFG_SetDefaults(CFG_FILE, &kept_, 0);
        os::dialog::ClearAnswers();
        vx::imh::ClearTable();
        if (dialogs_) os::module::FreeLibrary(dialogs_);
        if (hub_) os::module::FreeLibrary(hub_);
        os::module::SetSystemModule(kDialogs, false);
        os::module::SetSystemModule(kHub, false);
        vx::edt::ResetSymbolMemoryForTest();
        ToolsTest::TearDown();
    }
    void BindHub() {
        vx::imh::ClearTable();
        vx::imh::SetRowModule(18, dialogs_);
        vx::imh::SetRowModule(0, hub_);
    }
    // No vector hub: the engine folder's library is kept out of its row.
    void NoHub() {
        vx::imh::ClearTable();
        vx::imh::SetRowModule(18, dialogs_);
        vx::imh::SetRowModule(0, 0);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t FilesIn(const std::string& folder) const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
        return n;
    }

    static constexpr const char* kDialogs = "VX_dlgsym.dll";
    static constexpr const char* kHub = "VX_eflsym.dll";
    os::Handle dialogs_ = 0, hub_ = 0;
    std::string folder_;
    CFG_FileSettings kept_{};
    int32_t mode_ = 0;
    vx::edt::Ctx c_;
};

// A confirmed save writes the writer's bytes under the offered name, in the symbol folder
// with the symbol extension, the base name given as both names.
TEST_F(SymbolSave, AConfirmedSaveWritesTheSymbolUnderTheOfferedName) {
    BindHub();
    ASSERT_EQ(vx::edt::SaveSymbol(c_, edit_), 0);
    ASSERT_FALSE(g_symbol.offered.empty());
    const std::filesystem::path offered(g_symbol.offered);
    EXPECT_EQ(offered.parent_path().string(), folder_);
    if (const char* ext = FMT_GetFormatExtension(vx::edt::kSymbolFormat); ext && *ext)
        EXPECT_EQ(offered.extension().string(), std::string(".") + ext);
    EXPECT_EQ(Read(g_symbol.offered), "SYMBOL");
    EXPECT_EQ(g_symbol.names, offered.stem().string() + "|" + offered.stem().string());
    EXPECT_EQ(FilesIn(folder_), 1u) << "a scratch file was left";
}

// Over an existing file: the writer absent (its stub answers success and writes nothing),
// failing after part of the file, or the question answered 4: the old file stays whole and
// nothing else is left in the folder; only a complete write replaces it.
TEST_F(SymbolSave, AnExistingSymbolIsReplacedOnlyByACompleteWrite) {
    const std::string old = folder_ + "/old.sym";
    struct Case {
        const char* what;
        bool hub;
        std::string writes;
        int32_t writerAnswer;
        int answer;       // the button pressed at the question whether to write over
        int32_t result;
        const char* after;
    } cases[] = {
        {"no vector hub", false, "", 0, os::dialog::IDOK, -1, "OLD SYMBOL"},
        {"writer fails midway", true, "PART", -1, os::dialog::IDOK, -1, "OLD SYMBOL"},
        {"writer writes nothing", true, "", 0, os::dialog::IDOK, -1, "OLD SYMBOL"},
        {"cancelled: answer 4", true, "NEW", 0, os::dialog::IDCANCEL, 0, "OLD SYMBOL"},
        {"complete write", true, "NEW", 0, os::dialog::IDOK, 0, "NEW"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        { std::ofstream(old, std::ios::binary) << "OLD SYMBOL"; }
        if (k.hub) BindHub();
        else NoHub();
        g_symbol.chooses = old;
        g_symbol.writes = k.writes;
        g_symbol.writerAnswer = k.writerAnswer;
        g_symbol.writerCalls = 0;
        os::dialog::ClearAnswers();
        os::dialog::QueueAnswer(k.answer);
        EXPECT_EQ(vx::edt::SaveSymbol(c_, edit_), k.result);
        EXPECT_EQ(Read(old), k.after);
        EXPECT_EQ(FilesIn(folder_), 1u) << "a reserved or partial file was left";
        if (k.answer == os::dialog::IDCANCEL) EXPECT_EQ(g_symbol.writerCalls, 0);
    }
}

// A cancelled dialog writes nothing, leaves no reserved name behind and keeps the folder
// of the last save that was done.
TEST_F(SymbolSave, ACancelledDialogLeavesNothingAndKeepsTheLastFolder) {
    BindHub();
    const std::string other = dir_ + "/elsewhere";
    std::filesystem::create_directories(other);
    g_symbol.chooses = other + "/first.sym";
    ASSERT_EQ(vx::edt::SaveSymbol(c_, edit_), 0);
    EXPECT_EQ(Read(other + "/first.sym"), "SYMBOL");
    g_symbol.chooses.clear();
    g_symbol.dialogAnswer = 2;
    g_symbol.writerCalls = 0;
    EXPECT_EQ(vx::edt::SaveSymbol(c_, edit_), 0);
    EXPECT_EQ(g_symbol.writerCalls, 0);
    EXPECT_EQ(std::filesystem::path(g_symbol.offered).parent_path().string(), other);
    EXPECT_EQ(FilesIn(other), 1u);
    EXPECT_EQ(FilesIn(folder_), 0u);
    // Nothing selected: no dialog at all.
    EEL_DeselectAll(vx::edt::LayerView(docwin_, edit_));
    g_symbol.offered.clear();
    EXPECT_EQ(vx::edt::SaveSymbol(c_, edit_), 0);
    EXPECT_TRUE(g_symbol.offered.empty());
}

// GROUP_SVSYM shows error 876 when the save fails and nothing when it is done.
TEST_F(SymbolSave, TheGroupCommandShowsItsErrorOnlyWhenTheSaveFails) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_GROUP_SELECT), 1);
    NoHub();
    os::journal::Clear();
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, vx::edt::EDT_GROUP_SVSYM), 0);  // no hub: nothing written
    EXPECT_EQ(os::journal::Of("messagebox").size(), 1u);
    BindHub();
    os::journal::Clear();
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, vx::edt::EDT_GROUP_SVSYM), 0);
    EXPECT_TRUE(os::journal::Of("messagebox").empty());
    EXPECT_EQ(Read(g_symbol.offered), "SYMBOL");
}


// ---- the symbol tool ----

class SymbolTool : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        binder_ = std::make_unique<ClientBinder>();
        // The page shown as the window fits it, its maps set once and for all.
        VIW_DisplayComponent(docwin_);
        os::window::PumpMessages();
        map_ = vx::edt::LayerMap(docwin_, edit_);
        symbol_ = DOC_CreateNewLayer(3, 0);
        ASSERT_NE(symbol_, nullptr);
        if (!vx::edt::EditData(symbol_)) {
            ASSERT_NE(EEL_CreateEdtDesc(symbol_, 0, VX_HERE), nullptr);
        }
        // A box of 40 x 30 window pixels.
        EEL_OBJECT* e = EEL_AllocObject(3);
        const MPL_Point a = At(10, 10), b = At(50, 40);
        EEL_POINT pts[4] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}};
        e->u.polygon.points = pts;
        e->u.polygon.pointCount = 4;
        e->attribute = 0xFFFF;
        EGF_CalcPolygonMer(e, map_);
        ASSERT_NE(EEL_PutObject(vx::edt::EditData(symbol_)->root, e, map_), nullptr);
        e->u.polygon.points = nullptr;
        e->u.polygon.pointCount = 0;
        EEL_DestroyObject(e);
        EEL_CalcGroupMer(map_, vx::edt::EditData(symbol_)->root);
        session_ = *static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        auto s = session_;
        s.object = symbol_;  // the store owns it now
        CFG_SetDefaults(CFG_SESSION, &s, 0);
        prefs_ = *static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
        auto p = prefs_;
        p.idleSketchLagTime = 300;
        CFG_SetDefaults(CFG_UI_PREFERENCES, &p, 0);
        view_->more[EDT_DSP_SNAP_GRID] = 0;
    }
    void TearDown() override {
        if (symbol_) {
            auto s = session_;
            s.object = nullptr;
            CFG_SetDefaults(CFG_SESSION, &s, 0);
            CFG_SetDefaults(CFG_UI_PREFERENCES, &prefs_, 0);
        }
        binder_.reset();
        ToolsTest::TearDown();
    }
    int Elements() const {
        int n = 0;
        for (EEL_OBJECT* e = vx::edt::EditData(edit_)->root->u.group.first; e; e = e->next) ++n;
        return n;
    }
    // Window pixels in the edit layer's extended work units, by its map as it is now.
    MPL_Point At(int32_t x, int32_t y) const { return vx::edt::ToXwork(vx::edt::LayerMap(docwin_, edit_), x, y); }
    void Rest() {
        os::clock::Advance(400);
        os::window::PumpMessages();
    }

    std::unique_ptr<ClientBinder> binder_;
    OBJ_Object* symbol_ = nullptr;
    CFG_SessionSettings session_{};
    CFG_UIPreferences prefs_{};
};

// The frame and the resting preview are drawn inverting and taken off by Escape, which
// places nothing; a release places one copy with its corner at the pointer, one undo
// item and one notice (the preview announced nothing).
TEST_F(SymbolTool, DragShowsFrameAndPreviewAndTheReleasePlacesOneCopy) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_SYMBOL), 1);
    area_->element.type = 2;
    os::window::InvalidateRect(window_, nullptr, false);
    os::window::PumpMessages();
    const viwtest::Pixels before = viwtest::WindowPixels(window_);
    Send(EDT_LEFT_DOWN, 60, 60);
    EXPECT_NE(viwtest::WindowPixels(window_), before) << "no frame";
    Send(EDT_LEFT_MOVE, 100, 90);
    Rest();
    ASSERT_EQ(area_->floatingPreview[0], 1) << "no preview where the pointer rested";
    EEL_MER m{};
    ASSERT_EQ(EEL_GetObjectMer(reinterpret_cast<EEL_OBJECT*>(area_->floatingPreview[5]), &m,
                               vx::edt::LayerMap(docwin_, edit_)), 0);
    EXPECT_EQ(m.x1, At(100, 90).x);
    EXPECT_EQ(m.y1, At(100, 90).y);
    EXPECT_TRUE(g_placed.empty());
    Send(EDT_CHARACTER, 100, 90, 27);
    os::window::PumpMessages();
    EXPECT_EQ(viwtest::WindowPixels(window_), before) << "Escape left frame or preview";
    EXPECT_EQ(Elements(), 0);
    EXPECT_EQ(area_->floatingPreview[5], 0);

    Send(EDT_LEFT_DOWN, 60, 60);
    Send(EDT_LEFT_MOVE, 120, 100);
    Rest();
    Send(EDT_LEFT_UP, 120, 100);
    ASSERT_EQ(Elements(), 1);
    EEL_OBJECT* placed = vx::edt::EditData(edit_)->root->u.group.last;
    ASSERT_EQ(EEL_GetObjectMer(placed, &m, vx::edt::LayerMap(docwin_, edit_)), 0);
    EXPECT_EQ(m.x1, At(120, 100).x);
    EXPECT_EQ(m.y1, At(120, 100).y);
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].element, placed);
    EXPECT_EQ(area_->gesture, 0);
    EXPECT_EQ(EEL_UndoLastAction(vx::edt::LayerView(docwin_, edit_), nullptr), 0);
    EXPECT_EQ(EEL_FLAG_DEL(placed->flags), 1u);
}

// Without a current symbol a press starts nothing.
TEST_F(SymbolTool, WithoutASymbolAPressStartsNothing) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_SYMBOL), 1);
    area_->element.type = 2;
    auto s = session_;
    s.object = nullptr;
    CFG_SetDefaults(CFG_SESSION, &s, 0);  // the store destroys the symbol
    symbol_ = nullptr;
    Send(EDT_LEFT_DOWN, 60, 60);
    EXPECT_EQ(area_->gesture, 0);
    Send(EDT_LEFT_UP, 60, 60);
    EXPECT_EQ(Elements(), 0);
    CFG_SetDefaults(CFG_UI_PREFERENCES, &prefs_, 0);
}

// A hotspot made under the hotspot tool's symbol shape holds a copy of the symbol, its
// corner at the placement point, before the hotspot element.
TEST_F(SymbolTool, AHotspotFromTheSymbolHoldsItsCopyAtThePoint) {
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    g_dialog.answer = "X";  // should the data be asked for
    area_->element.type = 2;
    EEL_POINT* pts = reinterpret_cast<EEL_POINT*>(area_->points);
    area_->element.u.polygon.points = pts;
    pts[0] = At(80, 70);
    EEL_OBJECT* group = vx::edt::CreateHotspot(c, edit_, 2);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(EEL_GROUP_HOT(group->u.group.groupFlags), 1u);
    EEL_OBJECT* copy = group->u.group.first;
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(copy->next->type, 96u);
    EEL_MER m{};
    ASSERT_EQ(EEL_GetObjectMer(copy, &m, vx::edt::LayerMap(docwin_, edit_)), 0);
    EXPECT_EQ(m.x1, pts[0].x);
    EXPECT_EQ(m.y1, pts[0].y);
    EXPECT_EQ(Elements(), 1);
}

} // namespace
} // namespace edttest
