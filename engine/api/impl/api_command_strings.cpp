// A client's changes to the engine's commands: their labels, tips, help ids and button
// bitmaps, commands of its own, menu intercepts, the three button bars and the command
// report. Client ids below 4096 go through the command id table.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vx/csl_handlers.h"
#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/res.h"

#include "impl/api_frame.h"

namespace {

// Takes a client's request, checks it through the frame's call object, turns API command ids into
// the engine's and hands the change to the core. The functions that set command properties share
// KnownCommand, which also asks that the core has data for the command. The button bar functions
// use the bare translation and, when they put a command on a bar, refuse one that is removed.
// Nothing here undoes a core change once it is made, so the order of checks and calls matters.
constexpr int32_t kMaxString = 80;
constexpr int32_t kLowestBitmap = 4000;
// Clients write a separator as 1 while the core's bar lists hold -2. Both bar definition functions
// test for it before they translate ordinary ids.
constexpr int32_t kSeparator = 1, kCoreSeparator = -2;
constexpr int32_t kMenuBar = 5;
// Compared as a whole value in Removed, but used as a single bit where InterceptMenuAction
// compares two command states.
constexpr int32_t kRemoved = 4;
// Registered in place of a menu id that has no translation; the core is not asked for a command
// state under this value.
constexpr int32_t kUntranslated = 65535;

// The engine command of a client id that the core knows, else -1.
int32_t KnownCommand(int32_t commandID) {
    // Ids from 4096 up come back from the translation unchanged, so the data lookup is what tells
    // whether such a command exists. An id of 5000 passes the first test as it is and fails the
    // second when the core has no data for it.
    const int32_t engine = API_TranslateCommandFromAPI(commandID);
    return engine >= 0 && CSL_GetCommandData(engine) ? engine : -1;
}

bool Removed(int32_t engine) { return CSL_CheckCommandEnabling(nullptr, nullptr, engine, 11) == kRemoved; }
bool BarOk(int32_t bar) { return bar >= 1 && bar <= 3; }

// Bitmap slots 1 to 6 and their command properties.
constexpr int32_t kBitmapProperty[7] = {0, 14, 15, 16, 11, 12, 13};

} // namespace

// Keeps the text under a message id that the command holds in slot 2, 8 or 6, for property 1, 2 or
// 3. When the replacement keeps the id, the command's property need not be written again.
int32_t IMPL_SetCommandString(int32_t commandID, int32_t propertyID, const char* pNewString, int32_t bResetMenus) {
    VN_IMPL_FRAME("SetCommandString", "commandID=%d, propertyID=%d, pNewString=%#lX, bResetMenus=%d", int(commandID),
                  int(propertyID), long(uintptr_t(pNewString)), int(bResetMenus));
    const int32_t engine = KnownCommand(commandID);
    if (call.Check(engine >= 0, VN_ERR_UNKNOWN_COMMAND).Failed()) return call.Result();
    // strnlen looks at no more than 81 characters, so a text of 80 passes and a longer one is
    // refused without reading to its end. The trace of the text has to stay below this check
    // because it prints the string.
    call.Check(pNewString && *pNewString && strnlen(pNewString, kMaxString + 1) <= kMaxString &&
                   (bResetMenus == 0 || bResetMenus == 1 || bResetMenus == -1),
               VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    call.Info("pNewString=%s", pNewString);
    // Entry 0 is a filler, so propertyID indexes the table directly. The range check must stay
    // ahead of the read.
    static const int32_t kSlots[4] = {0, 2, 8, 6};
    if (call.Check(propertyID >= 1 && propertyID <= 3, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    const int32_t slot = kSlots[propertyID];
    const auto held = MSGID(CSL_GetCommandProperty(engine, slot));
    // A string the command already has is replaced where it is; otherwise it gets an id.
    if (held == 0 || MSG_ReplaceString(held, pNewString) != held) {
        const MSGID id = MSG_AddString(pNewString);
        // With no id to be had, the command keeps the property it had before.
        if (id == 0xFFFF) return call.Finish(VN_ERR_FAILURE);
        CSL_SetCommandProperty(engine, slot, VXLPARAM(id));
    }
    // 1 and -1 act alike here. The menus are rebuilt when the core reports menu object 5 for the
    // command; for other commands the new text costs no rebuild.
    if (bResetMenus != 0) {
        int32_t key = 0;
        if (CFG_GetMenuObject(&key, engine) && key == kMenuBar) RES_BuildMenus();
    }
    return call.Finish(0);
}

int32_t IMPL_AddExternalCommand(int32_t commandID) {
    VN_IMPL_FRAME("AddExternalCommand", "commandID=%d", int(commandID));
    // The id goes down untranslated, as ids from 4096 up are the same on both sides. A nonzero
    // core result is converted to an API code.
    const int32_t r = CSL_AddExternalCommand(commandID, 0);
    return call.Finish(r == 0 ? 0 : IMPL_ConvertResultToAPI(r));
}

int32_t IMPL_SetCommandHelpID(int32_t commandID, int32_t helpID) {
    VN_IMPL_FRAME("SetCommandHelpID", "commandID=%d, helpID=%d", int(commandID), int(helpID));
    const int32_t engine = KnownCommand(commandID);
    call.Check(engine >= 0, VN_ERR_UNKNOWN_COMMAND).Check(helpID > 0, VN_ERR_INVALID_PARAMETERS);
    if (call.Failed()) return call.Result();
    CSL_SetCommandProperty(engine, 1, VXLPARAM(helpID));
    return call.Finish(0);
}

int32_t IMPL_SetCommandBitmapID(int32_t commandID, int32_t bitmapType, int32_t bitmapID) {
    VN_IMPL_FRAME("SetCommandBitmapID", "commandID=%d, bitmapType=%d, bitmapID=%d", int(commandID), int(bitmapType),
                  int(bitmapID));
    const int32_t engine = KnownCommand(commandID);
    // The bitmap limit is exclusive: 4000 is refused and 4001 is the lowest id taken.
    call.Check(engine >= 0, VN_ERR_UNKNOWN_COMMAND)
        .Check(bitmapType >= 1 && bitmapType <= 6, VN_ERR_INVALID_PARAMETERS)
        .Check(bitmapID > kLowestBitmap, VN_ERR_INVALID_RESOURCE);
    if (call.Failed()) return call.Result();
    // The table has a filler at 0, so the checked type is the index: type 4 sets property 11.
    CSL_SetCommandProperty(engine, kBitmapProperty[bitmapType], VXLPARAM(bitmapID));
    return call.Finish(0);
}

int32_t IMPL_SetCommandBitmapIDs(int32_t commandID, int32_t col_small, int32_t col_medium, int32_t col_large,
                                 int32_t bl_small, int32_t bl_medium, int32_t bl_large) {
    VN_IMPL_FRAME("SetCommandBitmapIDs",
                  "commandID=%d, col_small=%d, col_medium=%d, col_large=%d, bl_small=%d, bl_medium=%d, bl_large=%d",
                  int(commandID), int(col_small), int(col_medium), int(col_large), int(bl_small), int(bl_medium),
                  int(bl_large));
    const int32_t engine = KnownCommand(commandID);
    if (call.Check(engine >= 0, VN_ERR_UNKNOWN_COMMAND).Failed()) return call.Result();
    const int32_t ids[6] = {col_small, col_medium, col_large, bl_small, bl_medium, bl_large};
    // The same six properties as kBitmapProperty, here in parameter order: col_small goes to 13,
    // which is bitmap type 6, and bl_large to 14, which is type 1. The two tables have to change
    // together.
    static const int32_t kProperties[6] = {13, 12, 11, 16, 15, 14};
    int32_t result = 0;
    // Every id is looked at; a refused one leaves its slot and the others still count.
    for (int i = 0; i < 6; ++i) {
        // -1 keeps the bitmap as it is and is no error. With 4001, 4000 and -1 as the first three
        // ids, property 13 is set, 12 is refused, 11 is kept and the call returns
        // VN_ERR_INVALID_RESOURCE.
        if (ids[i] == -1) continue;
        if (ids[i] <= kLowestBitmap) {
            result = VN_ERR_INVALID_RESOURCE;
            continue;
        }
        CSL_SetCommandProperty(engine, kProperties[i], VXLPARAM(ids[i]));
    }
    return call.Finish(result);
}

int32_t IMPL_InterceptMenuAction(int32_t menuID, int32_t state, VXHANDLE hCallbackWnd) {
    VN_IMPL_FRAME("InterceptMenuAction", "menuID=%d, state=%d, hCallbackWnd=%ld", int(menuID), int(state),
                  long(hCallbackWnd));
    int32_t engine = API_TranslateCommandFromAPI(menuID);
    // A menu id without a translation is no error here; the intercept is registered under the
    // substitute value.
    if (engine < 0) engine = kUntranslated;
    // The state has to be read before the registration, which may change it; the second reading
    // below is compared with this one.
    const int32_t before = engine == kUntranslated ? 0 : ISL_TestCommand(nullptr, engine, 1);
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = hCallbackWnd;
    const int32_t r = API_RegisterMenuIntercept(engine, state, &gui);
    const int32_t after = engine == kUntranslated ? 0 : ISL_TestCommand(nullptr, engine, 1);
    // A command that became removed, or stopped being so, needs the UI rebuilt. States 4 and 0
    // differ in that bit and rebuild; 1 and 3 differ by 2 and just refresh. This runs whatever the
    // registration returned.
    if ((before ^ after) & kRemoved) CSU_RebuildUI();
    else COM_UI_Refresh(nullptr);
    return call.Finish(r);
}

int32_t IMPL_ApproveMenuAction(int32_t menuID) {
    VN_IMPL_FRAME("ApproveMenuAction", "menuID=%d", int(menuID));
    if (call.Check(menuID <= 5120, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    const int32_t engine = API_TranslateCommandFromAPI(menuID);
    // An id that does not translate is let pass: nothing is approved and the result is still 0.
    if (engine >= 0) API_ApproveMenuAction(engine);
    return call.Finish(0);
}

int32_t IMPL_GetButtonBarDefinition(int32_t** ppCmdList, int32_t buttonBar) {
    VN_IMPL_FRAME("GetButtonBarDefinition", "ppCmdList=%#lX, buttonBar=%d", long(uintptr_t(ppCmdList)),
                  int(buttonBar));
    if (call.Check(ppCmdList && BarOk(buttonBar), VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    int32_t* list = nullptr;
    if (CSU_GetButtonBarDefinition(&list, buttonBar) != 0 || !list) return call.Finish(VN_ERR_FAILURE);
    // Element 0 is the count, so the commands start at 1. They are translated in place, and a
    // command without an API id reads -1 in the client's list.
    for (int32_t i = 1; i <= list[0]; ++i) {
        list[i] = list[i] == kCoreSeparator ? kSeparator : API_TranslateCommandToAPI(list[i]);
        call.Info("(*ppCmdList)[%d]=%d", int(i), int(list[i]));
    }
    *ppCmdList = list;
    return call.Finish(0);
}

// Translates the caller's own array in place. After a successful call it holds engine ids and must
// be filled anew before it is passed again. An empty list may come with a null pointer.
int32_t IMPL_SetButtonBarDefinition(int32_t buttonBar, int32_t* pCmdList, int32_t numCmds) {
    VN_IMPL_FRAME("SetButtonBarDefinition", "buttonBar=%d, pCmdList=%#lX, numCmds=%d", int(buttonBar),
                  long(uintptr_t(pCmdList)), int(numCmds));
    if (call.Check(BarOk(buttonBar) && numCmds >= 0 && (pCmdList || numCmds == 0), VN_ERR_INVALID_PARAMETERS)
            .Failed())
        return call.Result();
    for (int32_t i = 0; i < numCmds; ++i) {
        int32_t* cmd = &pCmdList[i];
        call.Info("*pCmd=%d", int(*cmd));
        if (*cmd == kSeparator) {
            *cmd = kCoreSeparator;
            continue;
        }
        const int32_t engine = API_TranslateCommandFromAPI(*cmd);
        if (call.Check(engine >= 0, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
        if (call.Check(!Removed(engine), VN_ERR_CMD_ID_NOT_PERMITTED).Failed()) return call.Result();
        *cmd = engine;
    }
    return call.Finish(CSU_SetButtonBarDefinition(buttonBar, pCmdList, numCmds) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_AddButton(int32_t buttonBar, int32_t newCmdID, int32_t relCmdID, int32_t relPsn) {
    VN_IMPL_FRAME("AddButton", "buttonBar=%d, newCmdID=%d, relCmdID=%d, relPsn=%d", int(buttonBar), int(newCmdID),
                  int(relCmdID), int(relPsn));
    if (call.Check(BarOk(buttonBar), VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    const bool separator = newCmdID == kSeparator;
    int32_t command = 0;
    if (!separator) {
        command = API_TranslateCommandFromAPI(newCmdID);
        if (call.Check(command >= 0, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
        if (call.Check(!Removed(command), VN_ERR_CMD_ID_NOT_PERMITTED).Failed()) return call.Result();
    }
    // Positions 3 and 4 are given relative to a command, which must translate. For 1 and 2
    // relCmdID is ignored and 0 goes down.
    int32_t relative = 0;
    if (relPsn == 3 || relPsn == 4) {
        relative = API_TranslateCommandFromAPI(relCmdID);
        call.Check(relative >= 0, VN_ERR_INVALID_PARAMETERS);
    } else {
        call.Check(relPsn == 1 || relPsn == 2, VN_ERR_INVALID_PARAMETERS);
    }
    if (call.Failed()) return call.Result();
    // The core takes the position as a negative code: 3 goes down as -3.
    const int32_t code = -relPsn;
    const int32_t r = separator ? CSU_AddButtonSeparator(buttonBar, relative, code)
                                : CSU_AddButtonBarCommand(buttonBar, command, relative, code);
    return call.Finish(r != 0 ? VN_ERR_FAILURE : 0);
}

// A command is deleted by its id, so relCmdID and relPsn count just for a separator, which has no
// id of its own and is found through its neighbour.
int32_t IMPL_DeleteButton(int32_t buttonBar, int32_t delCmdID, int32_t relCmdID, int32_t relPsn) {
    VN_IMPL_FRAME("DeleteButton", "buttonBar=%d, delCmdID=%d, relCmdID=%d, relPsn=%d", int(buttonBar), int(delCmdID),
                  int(relCmdID), int(relPsn));
    if (call.Check(BarOk(buttonBar), VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    int32_t r = 0;
    if (delCmdID == kSeparator) {
        const int32_t relative = API_TranslateCommandFromAPI(relCmdID);
        if (call.Check((relPsn == 3 || relPsn == 4) && relative >= 0, VN_ERR_INVALID_PARAMETERS).Failed())
            return call.Result();
        // Position 3 goes down as -3 and position 4 as -1, so the plain negation of AddButton does
        // not hold for this call.
        r = CSU_DeleteButtonSeparator(buttonBar, relative, relPsn == 3 ? -3 : -1);
    } else {
        const int32_t command = API_TranslateCommandFromAPI(delCmdID);
        if (call.Check(command >= 0, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
        r = CSU_DeleteButtonBarCommand(buttonBar, command);
    }
    return call.Finish(r != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_RebuildButtonBar(int32_t buttonBar) {
    VN_IMPL_FRAME("RebuildButtonBar", "buttonBar=%d", int(buttonBar));
    if (call.Check(BarOk(buttonBar), VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    return call.Finish(CSU_RebuildButtonBar(buttonBar) != 0 ? VN_ERR_FAILURE : 0);
}

int32_t IMPL_GenerateCommandReport(const char* szFilename) {
    VN_IMPL_FRAME("GenerateCommandReport", "szFilename=%#lX", long(uintptr_t(szFilename)));
    if (call.Check(szFilename && *szFilename, VN_ERR_INVALID_FILENAME).Failed()) return call.Result();
    call.Info("szFilename=%s", szFilename);
    FLR_FileSpec spec;
    // The cleared record also ends both strings: the copies below bring no terminator, and the
    // strict size tests leave at least one zero byte in each field.
    memset(&spec, 0, sizeof spec);
    const char* slash = strrchr(szFilename, '\\');
    const char* base = slash ? slash + 1 : szFilename;
    // The length leaves out the backslash itself. For C:\tmp\report.txt the folder is C:\tmp and
    // the name report.txt; without a backslash the folder stays empty.
    const size_t folder = slash ? size_t(slash - szFilename) : 0;
    // A name or folder the record cannot hold is refused, not cut.
    if (call.Check(*base && strlen(base) < sizeof spec.name && folder < sizeof spec.folder, VN_ERR_INVALID_FILENAME)
            .Failed())
        return call.Result();
    memcpy(spec.name, base, strlen(base));
    memcpy(spec.folder, szFilename, folder);
    return call.Finish(CSL_GenerateCommandReport(&spec) != 0 ? VN_ERR_FAILURE : 0);
}
