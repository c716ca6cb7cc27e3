// The command door's entry for the page, layer, tool-setting, report, help and preference
// handlers: the ids turned into their calls.
#include "vx/csl_handlers.h"

#include "views/csl/csl_internal.h"
#include "vx/csu.h"

namespace vx::views {

// Maps a command id to one handler call and passes the handler's answer back unchanged. The switch
// takes the ids that have a handler of their own. An id without a case falls through to range
// tests, which hand the id itself to a shared handler for new layers, reports, help or
// preferences, and what remains goes to CSU_ToolCommand. The untyped extra and gui arguments are
// reinterpreted once at the top, as an object and a COM_GUI, so callers must pass pointers of
// these types or null.
int32_t PageLayerCommand(int32_t id, int32_t, OBJ_Object* window, OBJ_Object* page, VXLPARAM extra, VXLPARAM gui) {
    auto* g = reinterpret_cast<COM_GUI*>(gui);
    auto* object = reinterpret_cast<OBJ_Object*>(extra);
    // Only 1183, 1184 and 1643 use the root, since they work on the whole tree and not on one
    // page. Without a page it stays null and is passed on as null.
    OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    switch (id) {
    case 1163: return CSU_WindowDuplicateDefault(window, page);
    case 1162:
    case 1164: return CSU_WindowDuplicateCopyView(window, page);
    case 1168: return CSU_ToggleSnapOrtho(window, page);
    case 1169: return CSU_ToggleSnapGrid(window, page);
    case 1175: return CSU_PageNewStart(window, page);
    case 1176: return CSU_PageNewBefore(window, page);
    case 1177: return CSU_PageNewAfter(window, page);
    case 1178: return CSU_PageNewEnd(window, page);
    case 1179: return CSU_PageImportStart(g, page);
    case 1180: return CSU_PageImportBefore(g, page);
    case 1181: return CSU_PageImportAfter(g, page);
    case 1182: return CSU_PageImportEnd(g, page);
    case 1183: return CSU_ReorderPages(g, root);
    case 1184: return CSU_PageRemove(g, root);
    case 1186: return CSU_PageContents(window);
    case 1187: return CSU_PageGoto(window);
    case 1188: return CSU_PageGotoFirst(window);
    case 1189: return CSU_PageGotoPrevious(window);
    case 1190: return CSU_PageGotoNext(window);
    case 1191: return CSU_PageGotoLast(window);
    case 1193: return CSU_PageReplace(g, page);
    case 1194: return CSU_PageEditAttributes(g, page);
    case 1195: return CSU_PageFontRemap(window, page);
    case 1199: return CSU_PageScanReplace(window, page);
    case 1200: return CSU_PageScanBefore(window);
    case 1201: return CSU_PageScanAfter(window);
    case 1202: return CSU_PageScanEnd(window);
    case 1203: return CSU_PageScanStart(window);
    case 1211: return CSU_LayerImport(g, page);
    case 1212: return CSU_LayerExport(g, window, page);
    case 1213: return CSU_LayerActive(window, page);
    case 1214: return CSU_LayerDisplay(window, page);
    case 1215: return CSU_LayerColor(window, page);
    case 1216: return CSU_LayerReorder(g, page);
    case 1217: return CSU_LayerRemove(g, page);
    case 1220: return CSU_LayerAttributes(g, page, object);
    case 1221: return CSU_MoveLayer(window);
    case 1224: return CSU_LayerCompare(window, page);
    case 1230: return CSU_LayerConsolidate(g, page);
    // Both ids open the same preferences, and the handler is not told which of the two was given.
    case 1252:
    case 1282: return CSU_LayerToolPreferences(window, page, object);
    case 1275: return CSU_SetCurrToolFillTransparent(window, page, object);
    case 1276: return CSU_SetCurrToolFillOpaque(window, page, object);
    case 1277: return CSU_SetCurrToolFillTranslucent(window, page, object);
    case 1278: return CSU_SetCurrToolFillErase(window, page, object);
    case 1281: return CSU_SetCurrToolFillHatch(window, page, object);
    case 1519: return CSU_GenCmdRpt();
    case 1625: return CSL_MemoryHeapwalk();
    case 1627: return CSL_ObjectStats();
    case 1634: return CSU_HelpSetCursor();
    case 1641: return CSU_DDECommandReport();
    case 1644: return CSU_CFGReport();
    case 1646: return CSU_WriteApiErrorMessagesReport();
    case 1647: return CSU_CAPIFunctionReport();
    case 1505: return CSU_HelpIndex(g);
    case 1506: return CSU_HelpKeyboard(g);
    case 1507: return CSU_HelpCommands(g);
    case 1509: return CSU_HelpAboutDialog(g);
    case 1511: return CSU_VersionInfo(g);
    case 1512: return CSU_HelpIndexAPI(g);
    case 1513: return CSU_HelpSearch(g);
    case 1514: return CSU_HelpContents(g);
    case 1379: return CSU_GlobalSystemPrefs(g);
    case 1380: return CSU_GlobalFilePrefs(g);
    case 1381: return CSU_GlobalViewPrefs(g);
    case 1382: return CSU_GlobalToolPrefs(g);
    case 1383: return CSU_Global3DPrefs(g);
    case 1385: return CSU_GlobalEditPrefs(g);
    case 1386: return CSU_GlobalFormatPrefs(g);
    case 1409: return CSU_GlobalLocalePrefs(g);
    case 1442: return CSU_GlobalWatermarkPrefs(g);
    // An id without a case leaves the switch and meets the range tests below. A new case for an id
    // inside one of those ranges therefore takes it away from the range's shared handler.
    default: break;
    }
    // The id travels along because CSU_NewLayer picks the layer kind from it: 1206 gives kind 7,
    // for example.
    if (id >= 1205 && id <= 1210) return CSU_NewLayer(window, page, id);
    // The switch has already answered 1641, 1644, 1646 and 1647, so 1640, 1642, 1643 and 1645
    // arrive here. Of these only 1643 is given the root.
    if (id >= 1640 && id <= 1647) return CSU_ReportCommand(id, id == 1643 ? root : nullptr);
    // Only 1508 and 1510 get this far, the other ids of the range having cases above.
    if ((id >= 1505 && id <= 1514)) return CSU_HelpCommand(id, g);
    if ((id >= 1379 && id <= 1393) || id == 1409 || id == 1442) return CSU_Preferences(id, g);
    // The last resort takes ids unknown to this function too, so telling a valid id from an
    // invalid one is left to CSU_ToolCommand.
    return CSU_ToolCommand(window, page, id);
}

} // namespace vx::views
