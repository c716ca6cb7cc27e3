// Tool selection, the message road and the tool commands, through the core's stubs.
#include "tools_fixture.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/stubs.h"

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace edttest {
namespace {

using ToolSelect = ToolsTest;

// What the frame window hears of the tools.
struct FrameHeard {
    os::window::WndProc previous = nullptr;
    std::vector<std::pair<uintptr_t, intptr_t>> refresh;  // message 2224
};
FrameHeard g_frame;
intptr_t HearFrame(os::window::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == 0x0400 + 1200) g_frame.refresh.push_back({wp, lp});
    return os::window::CallWindowProc(g_frame.previous, w, m, wp, lp);
}

TEST_F(ToolSelect, LineToolSetsModeKindCursorAndTellsTheFrame) {
    g_frame = FrameHeard{};
    g_frame.previous = reinterpret_cast<os::window::WndProc>(
        os::window::SetWindowLongPtr(frame_, os::window::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&HearFrame)));
    EXPECT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_LINE), 1);
    os::window::SetWindowLongPtr(frame_, os::window::GWLP_WNDPROC, reinterpret_cast<intptr_t>(g_frame.previous));
    ASSERT_EQ(g_frame.refresh.size(), 1u);
    EXPECT_EQ(g_frame.refresh[0].first, 30u);
    EXPECT_EQ(g_frame.refresh[0].second, 2);
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), EDT_TOOL_LINE);
    EXPECT_EQ(VIW_GetCurrentObject(docwin_), 5);
    EXPECT_TRUE(VIW_GetProperty(docwin_, 120) & VIW_MODE_EDIT_TOOL);
    EXPECT_EQ(Record()->cursorId, 104);
    EXPECT_EQ(area_->element.attribute, 0xFFFF);
    EXPECT_EQ(area_->freshlySelected, 1);
    // Ending the tool clears it all again.
    EDT_DeselectTool(gui_, edit_);
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), 0);
    EXPECT_EQ(VIW_GetCurrentObject(docwin_), 0);
    EXPECT_FALSE(VIW_GetProperty(docwin_, 120) & VIW_MODE_EDIT_TOOL);
    EXPECT_EQ(Record()->cursorId, 195);
    EXPECT_EQ(area_->freshlySelected, 0);
}

TEST_F(ToolSelect, RefusedKindAnswersNoAndLeavesNoTool) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_BOX), 1);
    // Nothing is selected: the core cannot set up a move, and the caller hears so.
    EXPECT_EQ(EDT_SelectTool(gui_, edit_, EDT_GROUP_MOVE), 0);
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), 0);
    EXPECT_EQ(VIW_GetCurrentObject(docwin_), 0);
}

TEST_F(ToolSelect, ThreeDViewKeepsThePreviousTool) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_LINE), 1);
    vx::later::Views v{};
    v.is3D = [](OBJ_Object*) -> int32_t { return 1; };
    vx::later::Set(v);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, 1);
    EXPECT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_BOX), 0);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_3D_MODE, 0);
    vx::later::Reset();
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), EDT_TOOL_LINE);
    EXPECT_EQ(VIW_GetCurrentObject(docwin_), 5);
}

TEST_F(ToolSelect, UnsentCodesAndTheSwallowedClick) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_LINE), 1);
    for (int32_t code : {2026, 2029, 2032, 2033, 2038, 2039, 2040, 2024, 2042}) EXPECT_EQ(Send(code), 1) << code;
    // A drawing tool takes a click.
    EXPECT_EQ(Send(EDT_LEFT_DOWN, 30, 40), 0);
    area_->swallowLeftClick = 1;
    EXPECT_EQ(Send(EDT_LEFT_DOWN), 1);
    EXPECT_EQ(area_->swallowLeftClick, 1);
    EXPECT_EQ(Send(EDT_LEFT_UP), 1);
    EXPECT_EQ(area_->swallowLeftClick, 0);
    EXPECT_EQ(Send(EDT_LEFT_DOWN), 0);
    // A key goes on to the core while drawing.
    EXPECT_EQ(Send(EDT_CHARACTER, 0, 0, 'a'), 1);
}

// Code 2026 is nobody's: the router, the raster layer's routine and every element
// procedure answer 1.
TEST_F(ToolSelect, CodeTwentyTwentySixIsAnsweredOneEverywhere) {
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    const int32_t m[5] = {2026, 0, 0, 40, 40};
    EXPECT_EQ(vx::edt::LayerProc(c, edit_, m, map_), 1);
    EXPECT_EQ(vx::edt::LayerProc(c, nullptr, m, map_), 1);
    for (uint32_t kind : {2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 17u, 18u, 19u, 24u, 40u, 65u, 69u, 81u,
                          97u, 101u, 102u, 128u}) {
        area_->element.type = kind;
        EXPECT_EQ(vx::edt::ObjectProc(c, edit_, m), 1) << kind;
        EXPECT_EQ(vx::edt::ToolProc(c, edit_, m), 1) << kind;
        EXPECT_EQ(EDT_Proc(gui_, m), 1) << kind;
    }
    area_->element.type = 0;
}

TEST_F(ToolSelect, ToolCommandsToggleAndRefuse) {
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_TOOL_LINE), 0);
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), EDT_TOOL_LINE);
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_TOOL_LINE), 0);
    EXPECT_EQ(VIW_GetCurrentTool(docwin_), 0);
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, 1999), 1);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_TOOL_BOX), 1);
}

TEST_F(ToolSelect, MeasurementRowsFollowTheTool) {
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_TOOL_LINE), 1);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    vx::edt::FillMeasurementRows(c);
    // Mode, kind, then the line rows.
    ASSERT_EQ(area_->measurementRowCount, 7);
    EXPECT_EQ(area_->measurementRows[0].label, 3235);
    int32_t mode = 0;
    memcpy(&mode, area_->measurementRows[0].value, 4);
    EXPECT_EQ(mode, 3237);
    EXPECT_EQ(area_->measurementRows[2].label, 2911);
    EXPECT_EQ(area_->measurementRows[6].label, 2231);
    EXPECT_EQ(area_->measurementRows[6].kind, 10);
    vx::edt::ClearMeasurementRows(area_);
    EXPECT_EQ(area_->measurementRowCount, 0);
}

// Without leave to edit outside the image, storing an erase area that reaches past the page
// does not grow the page; with leave, the page takes the layer's new extent.
TEST_F(ToolSelect, AnEraseAreaKeepsThePageExtent) {
    // The element library's own services, as it installs them when it loads.
    EEL_InstallCoreHooksForTests();
    // The extent of the page's layers.
    auto pageExtent = [&] {
        MPL_Rect r{};
        MPL_InitPageRect(&r);
        EXPECT_EQ(DOC_Get(page_, DOC_GET_EXTENT, 0, VXLPARAM(&r)), 0);
        return r;
    };
    auto eraseBeyondThePage = [&](int32_t allow) {
        CFG_SystemSettings s = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        s.allowEditsOutsideImage = allow;
        ASSERT_EQ(CFG_SetDefaults(CFG_SYSTEM, &s, 0), 0);
        VIW_SetCurrentTool(docwin_, EDT_TOOL_ERASEAREA);
        area_->element.type = 3;  // an erase area box
        // A box from inside the page to far past its right and bottom edges.
        const MPL_Rect page = pageExtent();
        const MPL_Point pa{page.x1 + (page.x2 - page.x1) / 2, page.y1 + (page.y2 - page.y1) / 2};
        const MPL_Point pb{page.x2 + (page.x2 - page.x1) / 2, page.y2 + (page.y2 - page.y1) / 2};
        MPL_Point a{}, b{};
        MPL_PT_PAGEtoWORK(&pa, &a, map_);
        MPL_PT_PAGEtoWORK(&pb, &b, map_);
        EEL_OBJECT* box = EEL_AllocObject(3);
        ASSERT_NE(box, nullptr);
        box->attribute = 0xFFFF;
        EEL_POINT pts[4] = {{a.x * 4096, a.y * 4096}, {b.x * 4096, a.y * 4096}, {b.x * 4096, b.y * 4096}, {a.x * 4096, b.y * 4096}};
        box->u.polygon.points = pts;
        box->u.polygon.pointCount = 4;
        EEL_OBJECT* put = EEL_PutObject(vx::edt::EditData(edit_)->root, box, map_);
        box->u.polygon.points = nullptr;
        box->u.polygon.pointCount = 0;
        EEL_DestroyObject(box);
        ASSERT_NE(put, nullptr);
        vx::edt::EditData(edit_)->open1 = 1;
        vx::edt::Ctx c;
        ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
        vx::edt::RefreshAfterEdit(c, edit_);
    };
    const MPL_Rect before = pageExtent();
    ASSERT_LT(before.x1, before.x2);
    eraseBeyondThePage(0);
    const MPL_Rect kept = pageExtent();
    EXPECT_EQ(kept.x1, before.x1);
    EXPECT_EQ(kept.x2, before.x2);
    EXPECT_EQ(kept.y1, before.y1);
    EXPECT_EQ(kept.y2, before.y2);
    eraseBeyondThePage(1);
    const MPL_Rect grown = pageExtent();
    EXPECT_GT(grown.x2, before.x2);
    EXPECT_GT(grown.y2, before.y2);
}

// An OCR region goes to a file of a unique name in the drawings folder, in the File
// settings' OCR format, the engine's clients hear its name and the answer is the core's;
// without a folder to write in, nothing is made and the answer is -1.
std::vector<std::string> g_ocrFiles;
TEST_F(ToolSelect, AnOcrRegionIsHandedOverAsAFile) {
    g_ocrFiles.clear();
    vx::later::EngineApi api{};
    api.notifyOCRRegion = [](const char* file) { g_ocrFiles.push_back(file ? file : ""); };
    vx::later::Set(api);
    auto* f = const_cast<CFG_FileSettings*>(static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)));
    ASSERT_NE(f, nullptr);
    const CFG_FileSettings saved = *f;
    const std::string drawings = dir_ + "/drawings";
    std::filesystem::create_directories(drawings);
    snprintf(f->documentDir, sizeof f->documentDir, "%s", drawings.c_str());
    f->ocrRegionRasterFormat = 0x304;
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(OBJ_GetFirstChildTrace(page_, VX_HERE)));
    int32_t inch[4] = {0, 1200, 0, 1200};
    const int32_t core = ISL_PrepareRegionForOCR(docwin_, page_, inch, 0x304, (dir_ + "/direct").c_str());
    g_ocrFiles.clear();
    EXPECT_EQ(vx::edt::PrepareOcrRegion(docwin_, page_, inch), core);
    ASSERT_EQ(g_ocrFiles.size(), 1u);
    const std::filesystem::path made(g_ocrFiles[0]);
    EXPECT_EQ(made.parent_path(), std::filesystem::path(drawings));
    EXPECT_TRUE(std::filesystem::exists(made));
    // A second region gets a name of its own.
    EXPECT_EQ(vx::edt::PrepareOcrRegion(docwin_, page_, inch), core);
    ASSERT_EQ(g_ocrFiles.size(), 2u);
    EXPECT_NE(g_ocrFiles[1], g_ocrFiles[0]);
    // The File settings' format goes with it: without one the core refuses the region.
    f->ocrRegionRasterFormat = 0;
    EXPECT_EQ(vx::edt::PrepareOcrRegion(docwin_, page_, inch), -1);
    EXPECT_EQ(g_ocrFiles.size(), 2u);
    // No folder: no name, no file, nobody told.
    f->ocrRegionRasterFormat = 0x304;
    snprintf(f->documentDir, sizeof f->documentDir, "%s", (dir_ + "/missing").c_str());
    EXPECT_EQ(vx::edt::PrepareOcrRegion(docwin_, page_, inch), -1);
    EXPECT_EQ(g_ocrFiles.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing"));
    snprintf(f->documentDir, sizeof f->documentDir, "%s", saved.documentDir);
    f->ocrRegionRasterFormat = saved.ocrRegionRasterFormat;
}

} // namespace
} // namespace edttest
