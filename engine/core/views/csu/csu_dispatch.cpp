// The command door: a command id goes through the 3D pre-process to its handler, or to the
// client's menu intercept when no handler has it.
#include "csl_internal.h"
#include "vx/csl_handlers.h"
#include "csl_merge_commands.h"
#include "csl_raster_util.h"
#include "vx/csu_save.h"

namespace vx::views {
namespace {

// Bundles the arguments of CSU_DoCommand so that adapters with different needs share one
// signature. Window and page are the caller's own values, either of which may be NULL. They are
// not replaced by the active view here, so resolving them is left to the handler behind the
// adapter.
struct Call {
    int32_t id, code;
    OBJ_Object* window;
    OBJ_Object* page;
    // Both are integers wide enough for a pointer, and the adapter decides what they mean for its
    // id. File reads extra as a number for 1048 but as a layer for 1080, and gui is cast to a
    // COM_GUI record.
    VXLPARAM extra, gui;
};
using Handler = int32_t (*)(const Call&);

// Takes a Call only to fit the Handler type. The check works on no window or page.
int32_t TableIntegrity(const Call&) { return CSL_CheckTableIntegrity(); }
int32_t AccelIntegrity(const Call&) { return CSU_CheckAccelKeyIntegrity(); }
// The raster utilities: extra is where a made page goes (NULL: it gets its windows).
int32_t RasterUtil(const Call& c) { return RasterUtilCommand(c.id, c.window, c.page, c.extra); }
int32_t Merges(const Call& c) { return MergeCommand(c.id, c.window, c.page, c.extra); }
// Page, layer, tool-setting, report, help and preference handlers.
int32_t Pages(const Call& c) { return PageLayerCommand(c.id, c.code, c.window, c.page, c.extra, c.gui); }
// The view handlers on the window and page; a watermark switch and perspective toggle.
int32_t View(const Call& c) {
    switch (c.id) {
    case 1125: return CSU_ViewFit(c.window, c.page);
    case 1126: return CSU_View1to1(c.window, c.page);
    case 1127: return CSU_ViewHFit(c.window, c.page);
    case 1128: return CSU_ViewVFit(c.window, c.page);
    case 1129: return CSU_ViewActualSize(c.window, c.page);
    case 1130: return CSU_ViewRefresh(c.window, c.page);
    case 1131: return CSU_ViewInvert(c.window, c.page);
    case 1132: return CSU_ViewRotateCCW(c.window, c.page);
    case 1133: return CSU_ViewRotateCW(c.window, c.page);
    case 1134: return CSU_ViewMagnify(c.window, c.page);
    case 1135: return CSU_ViewReduce(c.window, c.page);
    case 1157: return CSU_ViewRotate180(c.window, c.page);
    case 1142: return CSU_ViewRotate0Abs(c.window, c.page);
    case 1143: return CSU_ViewRotate90Abs(c.window, c.page);
    case 1144: return CSU_ViewRotate180Abs(c.window, c.page);
    case 1145: return CSU_ViewRotate270Abs(c.window, c.page);
    case 1159: return CSU_ViewZoom(c.window, c.page);
    case 1136: return CSU_ReferenceWindow(c.window, c.page);
    // Two ids share one handler here, so the id goes along as the last argument to let the handler
    // tell them apart. The preference ids 1100 and 1140 below work the same way.
    case 1138:
    case 1139: return CSU_ViewMinMaxAnnotations(c.window, c.page, c.id);
    case 1100:
    case 1140: return CSU_PageViewPreferences(c.window, c.page, reinterpret_cast<COM_GUI*>(c.gui), c.id);
    // Scrolling by a line: up, down, left, right.
    case 1636: return CSU_ViewScroll(c.window, c.page, 4, c.code);
    // The directions are single bits and do not follow the order of the ids: 1636 gives 4, 1637
    // gives 8, 1638 gives 1 and 1639 gives 2. The code goes through unchanged.
    case 1637: return CSU_ViewScroll(c.window, c.page, 8, c.code);
    case 1638: return CSU_ViewScroll(c.window, c.page, 1, c.code);
    case 1639: return CSU_ViewScroll(c.window, c.page, 2, c.code);
    // Detail levels: one finer, one coarser, the coarsest, the finest.
    case 1102: return CSU_ChangeDetailLevel(c.window, c.page, 2);
    // The step cannot be computed from the id: 1102 to 1104 give 2 to 4, but 1105 gives 1, not 5.
    case 1103: return CSU_ChangeDetailLevel(c.window, c.page, 3);
    case 1104: return CSU_ChangeDetailLevel(c.window, c.page, 4);
    case 1105: return CSU_ChangeDetailLevel(c.window, c.page, 1);
    // For a model page, OBJ_Check3DCommand has already set view property 51 to 0 for this id, or
    // to 1 for 1526, before the handler runs. The handler is reached only when the pre-process did
    // not answer 0.
    case 1525: return CSU_ViewGoToDrawingMode(c.window, c.page);
    case 1526: return CSU_ViewGoTo3dModelingMode(c.window, c.page);
    case 1541: return CSU_3DPageViewPreferences(c.window, c.page, reinterpret_cast<COM_GUI*>(c.gui), c.id);
    case 1170: return CSU_MoveGrid(c.window, c.page);
    case 1171: return CSU_ViewWatermark(c.window, c.page, -1);
    case 1173: return CSU_DisplayGrid(c.window, c.page);
    case 1375: return CSU_ViewRibbon();
    case 1377: return CSU_ToolBar();
    case 1378: return CSU_3DBar();
    case 1528: return CSU_ViewSetPerspective(c.window, c.page, 0xF0F);
    case 1151: return CSU_ViewMirror(c.window, c.page);
    case 1152: return CSU_ViewSample(c.window, c.page);
    case 1153: return CSU_ViewNegative(c.window, c.page);
    case 1160: return CSU_ViewScaleToGray(c.window, c.page);
    case 1161: return CSU_ViewDisplayRowsCols(c.window, c.page);
    case 1165: return CSU_ViewWireframe(c.window, c.page);
    case 1166: return CSU_ViewHairline(c.window, c.page);
    case 1167: return CSU_ViewMonochrome(c.window, c.page);
    // An id that a table row sends here without a case of its own ends up in CSU_ViewToggle, so a
    // new row for this adapter usually needs a new case too.
    default: return CSU_ViewToggle(c.id, c.window, c.page);
    }
}
// The 3D view handlers: standard views, the dialogs of the 3D transforms, the switches,
// render styles, step turns about an axis, the dynamic tools and the 3D tools.
int32_t View3D(const Call& c) {
    auto* g = reinterpret_cast<COM_GUI*>(c.gui);
    // Indexed by id - 1547, so it must keep one entry for each id from 1547 to 1554. The second
    // half repeats the first with 0x400 added: 1548 gives 2 and 1552 gives 0x402.
    static const int32_t kStyles[] = {3, 2, 1, 0, 0x403, 0x402, 0x401, 0x400};
    // Indexed by id - 1555 for the six ids up to 1560. Each neighbouring pair shares one higher
    // bit and differs in the lowest: 1557 gives 5 and 1558 gives 4. Reordering the entries would
    // change which turn a command makes.
    static const int32_t kAxes[] = {3, 2, 5, 4, 9, 8};
    // The view number is the offset in the range, 0 to 6, so 1532 asks for view 3.
    if (c.id >= 1529 && c.id <= 1535) return CSU_ViewSetView(c.window, c.page, c.id - 1529);
    if (c.id == 1537) return CSU_3dtRotate(c.window, c.page, g);
    if (c.id == 1538) return CSU_3dtPan(c.window, c.page, g);
    if (c.id == 1539) return CSU_3dtScale(c.window, c.page, g);
    if (c.id >= 1547 && c.id <= 1554) return CSU_ViewSetRenderStyle(c.window, c.page, kStyles[c.id - 1547]);
    if (c.id >= 1555 && c.id <= 1560) return CSU_SolidpaneRotate(c.window, c.page, kAxes[c.id - 1555], c.code);
    if (c.id == 1561) return CSU_DynamicRotate(c.window, c.page);
    if (c.id == 1562) return CSU_DynamicPan(c.window, c.page);
    if (c.id == 1563) return CSU_DynamicZoom(c.window, c.page);
    switch (c.id) {
    case 1540: return CSU_ViewSetAutospin(c.window, c.page, 0xF0F);
    case 1542: return CSU_ViewSetBoundingBox(c.window, c.page, 0xF0F);
    case 1543: return CSU_ViewSetBackgroundColourViaDialog(c.window, c.page, g);
    // The table's tool ids from 1565 upwards come here, with the id passed on for
    // CSU_3DToolCommand to choose by. Note its argument order: the GUI record comes before window
    // and page.
    default: return CSU_3DToolCommand(c.id, g, c.window, c.page);
    }
}
// The File, Edit and context-menu handlers beside saving.
int32_t File(const Call& c) {
    auto* g = reinterpret_cast<COM_GUI*>(c.gui);
    switch (c.id) {
    case 1025: return CSU_NewFile();
    case 1026: return CSU_OpenFile();
    case 1031: return CSU_FaxDocument(c.window);
    case 1032: return CSU_PrintDocument(c.window);
    case 1033: return CSU_PrintSetup(g);
    case 1072: return CSU_BatchPrint();
    case 1073: return CSU_PrintPreview(c.window);
    // All three ids open the same information dialog. The id is not passed on, and
    // CSU_DocumentInfo runs its gate as 1043, so the client's intercept and the enabling test see
    // 1043 for 1158 and 1219 as well.
    case 1043:
    case 1158:
    case 1219: return CSU_DocumentInfo(c.page, g);
    case 1047: return CSU_CloseDocument(c.window);
    // Here extra is the ask argument, cut to 32 bits, and code is the flag. The window is not
    // passed, since the handler works from the active view.
    case 1048: return CSU_CloseAllWindows(int32_t(c.extra), c.code);
    case 1080: return CSU_LayerEditPreferences(c.window, c.page, reinterpret_cast<OBJ_Object*>(c.extra));
    case 1082: return CSU_CopyToOleObject(c.window, c.page);
    case 1083: return CSU_EditFindText(c.window, g);
    case 1084: return CSU_CutRegionContext(c.window, c.page);
    case 1085: return CSU_CopyRegionContext(c.window, c.page);
    case 1303: return CSU_SelectRegionContext(c.window, c.page);
    case 1304: return CSU_DeselectRegionContext(c.window, c.page);
    case 1099: return CSU_ViewZoomContext(c.window, c.page);
    // Of the ids the table sends to this adapter, only 1626 has no case and lands here. A new File
    // row without a case would run this enumeration too.
    default: return CSU_EnumerateActiveEdit(c.window);
    }
}
// Save and save as: gui is the caller's GUI record or 0.
int32_t FileSave(const Call& c) {
    const auto* g = reinterpret_cast<const COM_GUI*>(c.gui);
    // The row covers 1028 and 1029 only, so anything other than 1028 is save as. Widening the row
    // would turn the added ids into save as.
    return c.id == 1028 ? CSU_FileSave(g, c.window, nullptr) : CSU_FileSaveAs(g, c.window, nullptr);
}

// One row per handler. A row without a function names a handler still to come: its ids act
// as ids without a row until it is filled.
struct Row {
    // Both ends are included, so a row for a single id repeats it.
    int32_t first, last;
    // A label for the reader of the table. Find looks at the range and the function only.
    const char* handler;
    Handler call;
};
// The rows are not sorted by id and need not be, because Find scans from the top and the first
// match wins. Keep the ranges apart, or a later row loses its ids to an earlier one. Ranges are
// split where the adapter changes: 1360 to 1361 and 1365 to 1371 go to RasterUtil, while 1364
// between them goes to Merges. Widening a range over a gap hands the new ids to the default case
// of its adapter.
const Row kDispatch[] = {
    {1025, 1025, "CSU_NewFile", File},
    {1026, 1026, "CSU_OpenFile", File},
    {1028, 1029, "CSU_FileSave / CSU_FileSaveAs", FileSave},
    {1031, 1033, "CSU_FaxDocument / CSU_PrintDocument / CSU_PrintSetup", File},
    {1072, 1073, "CSU_BatchPrint / CSU_PrintPreview", File},
    {1043, 1043, "CSU_DocumentInfo", File},
    {1158, 1158, "CSU_DocumentInfo", File},
    {1219, 1219, "CSU_DocumentInfo", File},
    {1045, 1046, "CSU_ToolCommand", Pages},
    {1075, 1079, "CSU_ToolCommand", Pages},
    {1235, 1246, "CSU_ToolCommand", Pages},
    {1248, 1251, "CSU_ToolCommand", Pages},
    {1253, 1254, "CSU_ToolCommand", Pages},
    {1285, 1289, "CSU_ToolCommand", Pages},
    {1293, 1294, "CSU_ToolCommand", Pages},
    {1297, 1302, "CSU_ToolCommand", Pages},
    {1305, 1307, "CSU_ToolCommand", Pages},
    {1047, 1048, "CSU_CloseDocument / CSU_CloseAllWindows", File},
    {1080, 1080, "CSU_LayerEditPreferences", File},
    {1082, 1083, "CSU_CopyToOleObject / CSU_EditFindText", File},
    {1084, 1085, "CSU_CutRegionContext / CSU_CopyRegionContext", File},
    {1303, 1304, "CSU_SelectRegionContext / CSU_DeselectRegionContext", File},
    {1099, 1099, "CSU_ViewZoomContext", File},
    {1100, 1100, "CSU_PageViewPreferences", View},
    {1140, 1140, "CSU_PageViewPreferences", View},
    {1541, 1541, "CSU_3DPageViewPreferences", View},
    {1102, 1105, "CSU_ChangeDetailLevel", View},
    {1125, 1130, "view handlers", View},
    {1131, 1131, "CSU_ViewInvert", View},
    {1132, 1135, "view handlers", View},
    {1142, 1145, "view handlers", View},
    {1151, 1153, "view handlers", View},
    {1157, 1157, "CSU_ViewRotate180", View},
    {1159, 1159, "CSU_ViewZoom", View},
    {1160, 1161, "view handlers", View},
    {1165, 1167, "view handlers", View},
    {1170, 1170, "CSU_MoveGrid", View},
    {1173, 1173, "CSU_DisplayGrid", View},
    {1136, 1136, "CSU_ReferenceWindow", View},
    {1138, 1139, "CSU_ViewMinMaxAnnotations", View},
    {1171, 1171, "CSU_ViewWatermark", View},
    {1162, 1164, "CSU_WindowDuplicateCopyView / CSU_WindowDuplicateDefault", Pages},
    {1168, 1169, "CSU_ToggleSnapOrtho / CSU_ToggleSnapGrid", Pages},
    {1175, 1191, "page handlers", Pages},
    {1193, 1195, "page handlers", Pages},
    {1199, 1203, "page scan handlers", Pages},
    {1205, 1210, "new layer", Pages},
    {1211, 1217, "layer handlers", Pages},
    {1220, 1221, "layer handlers", Pages},
    {1224, 1224, "CSU_LayerCompare", Pages},
    {1230, 1230, "CSU_LayerConsolidate", Pages},
    {1252, 1252, "CSU_LayerToolPreferences", Pages},
    {1282, 1282, "CSU_LayerToolPreferences", Pages},
    {1275, 1278, "fill style of the current tool", Pages},
    {1281, 1281, "CSU_SetCurrToolFillHatch", Pages},
    {1327, 1327, "VIW_DeskewCancel", RasterUtil},
    {1326, 1326, "CSU_UtilDespeckle", RasterUtil},
    {1333, 1334, "CSU_UtilResizeDialog / CSU_UtilCropAuto", RasterUtil},
    {1344, 1347, "CSU_UtilWatermark / CSU_UtilBanner", Merges},
    {1360, 1361, "CSU_UtilCropMinimal / CSU_UtilDeskewAuto", RasterUtil},
    {1364, 1364, "CSU_UtilRasterize", Merges},
    {1365, 1371, "raster data commands", RasterUtil},
    {1372, 1373, "CSU_UtilWatermark / CSU_UtilBanner", Merges},
    {1329, 1331, "CSU_UtilCrop / CSU_UtilCropSet / CSU_UtilCropShift", RasterUtil},
    {1332, 1332, "CSU_UtilUndo", RasterUtil},
    {1335, 1335, "CSU_UtilCropStandard", RasterUtil},
    {1362, 1362, "CSU_UtilDeskewUI", RasterUtil},
    {1375, 1375, "CSU_ViewRibbon", View},
    {1377, 1378, "CSU_ToolBar / CSU_3DBar", View},
    {1379, 1383, "option pages", Pages},
    {1385, 1386, "option pages", Pages},
    {1393, 1393, "options dialog", Pages},
    {1409, 1409, "CSU_GlobalLocalePrefs", Pages},
    {1442, 1442, "CSU_GlobalWatermarkPrefs", Pages},
    {1505, 1507, "help commands", Pages},
    {1509, 1509, "CSU_HelpAboutDialog", Pages},
    {1511, 1514, "help commands", Pages},
    {1519, 1519, "CSU_GenCmdRpt", Pages},
    {1634, 1634, "CSU_HelpSetCursor", Pages},
    {1525, 1526, "CSU_ViewGoToDrawingMode / CSU_ViewGoTo3dModelingMode", View},
    {1528, 1528, "CSU_ViewSetPerspective", View},
    {1529, 1535, "CSU_ViewSetView", View3D},
    {1537, 1540, "CSU_3dtRotate / CSU_3dtPan / CSU_3dtScale / CSU_ViewSetAutospin", View3D},
    {1542, 1543, "CSU_ViewSetBoundingBox / CSU_ViewSetBackgroundColourViaDialog", View3D},
    {1547, 1563, "CSU_ViewSetRenderStyle / CSU_SolidpaneRotate / dynamic tools", View3D},
    {1565, 1566, "CSU_3DMarkup / CSU_3DMarkupText", View3D},
    {1569, 1569, "CSU_ViewSet3DMeasurementTool", View3D},
    {1592, 1592, "CSU_3DTransformation", View3D},
    {1594, 1594, "CSU_3DModelExplorerShowAllParts", View3D},
    {1596, 1597, "CSU_3DSelection / CSU_3DMarkupDimension", View3D},
    {1599, 1599, "CSU_3DModelExplorerHidePart", View3D},
    {1625, 1625, "CSL_MemoryHeapwalk", Pages},
    {1627, 1627, "CSL_ObjectStats", Pages},
    {1626, 1626, "CSU_EnumerateActiveEdit", File},
    {1632, 1632, "CSL_CheckTableIntegrity", TableIntegrity},
    {1633, 1633, "CSU_CheckAccelKeyIntegrity", AccelIntegrity},
    {1636, 1639, "CSU_ViewScroll", View},
    {1640, 1640, "CSL_CommandList", Pages},
    {1641, 1642, "CSU_DDECommandReport / DDE table integrity", Pages},
    {1643, 1646, "report commands", Pages},
    {1647, 1647, "CSU_CAPIFunctionReport", Pages},
};

// Answers NULL both for an id in no row and for a row whose function is still empty, so the caller
// treats the two alike. For example, 1173 finds View and 1175 finds Pages, but 1174 lies in no row
// and gives NULL.
Handler Find(int32_t id) {
    for (const Row& r : kDispatch)
        if (id >= r.first && id <= r.last) return r.call;
    return nullptr;
}

} // namespace
} // namespace vx::views

using namespace vx::views;

// The answer is the handler's own when a row has one. Without a handler it is 0 if the client took
// the command and CSU_NOT_HANDLED if not. An id below 1024 is turned away with -1 before anything
// else is asked.
int32_t CSU_DoCommand(int32_t id, int32_t code, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra,
                      VXLPARAM gui) {
    if (id < 1024) return -1;
    // Runs ahead of the table, so ids without a row pass through it too. A pre-process answer of 0
    // ends the command here with -1. For a page that is not a 3D model the check itself answers
    // -1, which is not 0, and the dispatch goes on.
    if (OBJ_Check3DCommand(id, code, window, page, extra, gui) == 0) return -1;
    if (Handler h = Find(id)) return h(Call{id, code, window, page, extra, gui});
    // Only commands without a handler are offered to the client at this point; the handlers ask
    // the intercept in their own gates. The active window stands in for a missing one because the
    // intercept reads its GUI record from the window.
    OBJ_Object* w = window ? window : Nb().activeDocwin();
    return CSU_CheckMenuIntercept(id, w) == CSU_INTERCEPTED ? 0 : CSU_NOT_HANDLED;
}
