// UI globals: the window registry, the frame, the tool window handles and the process-wide
// switches of the common UI layer, and the services it asks of its neighbours.
#include <cstdio>
#include <cstring>
#include <string>

#include "objects/ui/com_internal.h"
#include "os/folders.h"
#include "os/profile.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "vx/sel_cp.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/res.h"
#include "vx/later.h"
#include "views/viw/viw_internal.h"
#include "vx/alloc_guard.h"
#include "vx/services.h"


namespace vx::comui {
namespace {

// The buffer is emptied first, so a message that can't be loaded shows up as an empty string and
// the fallback is used.
std::string Text(MSGID id, const char* fallback) {
    char buf[128];
    buf[0] = 0;
    MSG_LoadStringEx(0, id, buf, sizeof buf);
    return buf[0] ? std::string(buf) : std::string(fallback);
}

// These wrappers guard against a null object: reads then give 0 and writes give -1, without
// reaching the ISL layer.
VXLPARAM DefGetProperty(OBJ_Object* o, int32_t id) { return o ? ISL_GetProperty(o, id) : 0; }
VXSTATUS DefSetProperty(OBJ_Object* o, int32_t id, VXLPARAM v) { return o ? ISL_SetProperty(o, id, v) : -1; }
VXLPARAM DefGetViewProperty(OBJ_Object* v, OBJ_Object* o, int32_t id) { return o ? ISL_GetViewProperty(v, o, id) : 0; }
VXSTATUS DefSetViewProperty(OBJ_Object* v, OBJ_Object* o, int32_t id, VXLPARAM x) {
    return o ? ISL_SetViewProperty(v, o, id, x) : -1;
}
VXLPARAM DefDocGet(OBJ_Object* o, int32_t s, VXLPARAM a, VXLPARAM b) { return DOC_Get(o, s, a, b); }
VXLPARAM DefDocValidate(OBJ_Object* o, int32_t s, VXLPARAM a, VXLPARAM b) { return DOC_Validate(o, s, a, b); }
OBJ_Object* DefNewView(OBJ_Object* v, OBJ_Object* o) { return DOC_NewView(v, o); }
int32_t DefIs3D(OBJ_Object* page) { return page ? vx::later::Get().views.is3D(page) : 0; }
VXLPARAM DefRecordField(OBJ_Object* docwin, int32_t field) { return vx::views::RecordField(docwin, field); }
void DefSetRecordField(OBJ_Object* docwin, int32_t field, VXLPARAM value) {
    vx::views::SetRecordField(docwin, field, value);
}
// Looks the registry up backwards, from document window to handle. If several windows share a
// docwin, the one at the lowest index wins. On -1 the output is left untouched; on success all
// fields but hwnd are zero.
int32_t DefDocwinGUI(OBJ_Object* docwin, COM_GUI* out) {
    // The registry knows the window of a document window.
    int32_t n = RegistryCount();
    for (int32_t i = 0; i < n; ++i) {
        VXHANDLE h;
        OBJ_Object* o;
        if (RegistryAt(i, &h, &o) && o == docwin) {
            COM_InitGUI(out);
            out->hwnd = h;
            return 0;
        }
    }
    return -1;
}
int32_t DefCurrentTool(OBJ_Object* w) { return w ? vx::later::Get().views.currentTool(w) : 0; }
int32_t DefSetDocwinTool(OBJ_Object* w, int32_t t) { return w ? vx::later::Get().views.setDocwinTool(w, t) : -1; }
int32_t DefEditStatus(const COM_GUI* gui) { return EDT_SetStatusMsg(gui); }
int32_t DefRefreshMenus(OBJ_Object* w, int32_t r) { return RES_RefreshMenus(w, r); }
int32_t DefBuildMenus() { return RES_BuildMenus(); }
int32_t DefDestroyMenus() { return CFG_DestroyMenuObjs(); }
int32_t DefDestroyBoxes() { return CFG_DestroyButtonBoxes(); }
int32_t DefFreeExtern() { return RES_FreeExternResource(); }
int32_t DefReadCfgSection(int32_t tag) { return CFG_ReadCFGSection(tag); }
int32_t DefUiConfigured(int32_t id) { return CFG_UIconfigured(id); }
int32_t DefShowVexilor(int32_t show) { return OLE_ShowVexilor(show); }
int32_t DefSendDlgItem(VXLPARAM d, int32_t c, uint32_t m, VXWPARAM w, VXLPARAM l) {
    return DLG_SendDlgItemMessageUI(d, c, m, w, l);
}
int32_t DefScreenColours() { return SEL_SCRN_GetColours(); }
int32_t DefPlatform() { return SEL_OS_GetPlatform(); }
VXHANDLE DefLoadAndSetCursor(int32_t slot) { return RES_LoadnSetCursor(slot); }
VXHANDLE DefSetCursor(VXHANDLE c) { return RES_SetCursor(c); }
VXHANDLE DefWaitCursor() { return 0; }
// The setting is stored as text. A missing category or text that doesn't start with a number gives
// 0.
int32_t DefSetExts() {
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    return f ? atoi(f->setExts) : 0;
}
// Returns 0 even when there is no name, so callers have to look for an empty buffer, as
// FindHelpFile does.
int32_t DefLanguageHelpFile(char* buffer, int32_t size) {
    const char* s = MSG_QueryCurrentLanguageStr(10);
    snprintf(buffer, size_t(size), "%s", s ? s : "");
    return 0;
}
int32_t DefEngineFolder(char* buffer, int32_t size) {
    const char* s = SEL_GetSystemPath();
    snprintf(buffer, size_t(size), "%s", s ? s : "");
    return 0;
}
void DefSetHelpFileName(const char* name) { SEL_SetHLPFilename(name); }
// Hands out a pointer into the settings record, which the caller doesn't own. It is null without
// the category, and COM_ColourWindCommand then ignores the palette click.
const uint32_t* DefPalette() {
    const auto* p = static_cast<const CFG_ColorPalette*>(CFG_GetDefaults(CFG_COLOR_PALETTE, 0));
    return p ? p->colours : nullptr;
}
int32_t DefSetToolColour(OBJ_Object*, int32_t, int32_t, uint32_t) { return -1; }
int32_t DefHasEditData(OBJ_Object* layer) { return layer && ISL_GetProperty(layer, DOC_PROP_EDIT_DATA) ? 1 : 0; }
// n is 1 for the ribbon, 2 for the tool bar and 3 for the 3D bar. With the category present its
// record is changed in place and then saved through CFG_SetDefaults.
int32_t DefWriteBoxVisibility(int32_t n, int32_t on) {
    auto* w = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    if (w) {
        if (n == 1) w->ribbon = on;
        if (n == 2) w->toolBar = on;
        if (n == 3) w->bar3D = on;
        return CFG_SetDefaults(CFG_INITIAL_WINDOW, nullptr, 1);
    }
    // Without the category the word is written on its own.
    static const char* const kKeys[] = {"Ribbon", "ToolBar", "3dBar"};
    // The range check protects the array access: n = 2 reads kKeys[1], "ToolBar".
    if (n >= 1 && n <= 3) return CFG_WriteIniValue("Initial Window", kKeys[n - 1], on ? "1" : "0", nullptr);
    return -1;
}
// The old list has to go before the new one is built.
void DefRebuildFormats() {
    FMT_DestroyFormatList();
    FMT_BuildFormatList();
}
void DefDestroyDialogFonts() { FNT_DestroyDialogFont(); }
void DefUpdateUIFont() { SEL_UpdateUIUnicodeFont(); }
uint32_t DefSketchColour() {
    const auto* ui = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    return ui ? ui->sketchToolColour : 0;
}
uint32_t DefToScreenColour(uint32_t c) { return SEL_CLOR_XlatCOLOURtoGUI(c, nullptr); }
void DefModeFlags(const SEL_DSP*, int32_t* lower, int32_t* plus) {
    // The record names no such words yet: nothing is forced.
    *lower = 0;
    *plus = 0;
}
// The buffer needs room for at least one byte. Emptying it first lets AddLine recognise a text
// that wasn't loaded.
void DefLoadText(int32_t id, char* buffer, int32_t size) {
    buffer[0] = 0;
    MSG_LoadStringEx(0, MSGID(id), buffer, size);
}

// The entries are matched to the fields of ComServices by position alone. Several neighbours have
// the same signature, such as DefBuildMenus and DefDestroyMenus, so a swap would compile without
// complaint. A new service must be inserted here at the position of its field.
const ComServices kDefaults = {
    DefGetProperty, DefSetProperty, DefGetViewProperty, DefSetViewProperty, DefDocGet, DefDocValidate,
    DefNewView, DefIs3D, DefRecordField, DefSetRecordField, DefDocwinGUI, DefCurrentTool, DefSetDocwinTool,
    DefEditStatus, DefRefreshMenus, DefBuildMenus, DefDestroyMenus, DefDestroyBoxes, DefFreeExtern,
    DefReadCfgSection, DefUiConfigured, DefShowVexilor, DefSendDlgItem, DefScreenColours, DefPlatform,
    DefLoadAndSetCursor, DefSetCursor, DefWaitCursor, DefSetExts, DefLanguageHelpFile, DefEngineFolder,
    DefSetHelpFileName, DefPalette, DefSetToolColour, DefHasEditData, DefWriteBoxVisibility,
    DefRebuildFormats, DefDestroyDialogFonts, DefUpdateUIFont, DefSketchColour, DefToScreenColour, DefLoadText, DefModeFlags,
};

// One registry entry. A window handle occurs at most once, because COM_RegisterHWnd updates an
// existing entry, but several handles may share one docwin.
struct Pair {
    VXHANDLE hwnd;
    OBJ_Object* docwin;
};

// Process-wide state of this layer. The services start as the defaults, so Svc() can be used
// before SetComServices has been called.
struct GlobalState {
    ComServices services = kDefaults;
    // Null until the first registration. The LST functions take its address and may change it, so
    // each insert or delete must store the pointer back.
    Pair* registry = nullptr;   // counted array
    ToolWindows tools{};
    int32_t iconicDialogs = 0;
    int32_t cmcMail = 0;
    // Borrowed pointer: it is stored and handed back, and resetting clears it without freeing.
    void* extensions = nullptr;
} g_global;

// Linear search by handle. The index holds only until the registry is next changed.
int32_t Find(VXHANDLE hwnd) {
    int32_t n = LST_Count(g_global.registry);
    for (int32_t i = 0; i < n; ++i)
        if (g_global.registry[i].hwnd == hwnd) return i;
    return -1;
}

} // namespace

void SetComServices(const ComServices& given, ComServices* previous) {
    vx::MergeServices(g_global.services, given, kDefaults, previous);
}

// Returns a reference to the live table, so code that calls Svc() each time sees replaced services
// at once.
const ComServices& Svc() { return g_global.services; }
const ToolWindows& Tools() { return g_global.tools; }

// Sends synchronously, so data may point to a local record of the caller. A result of 0 can mean a
// missing or dead window as well as a receiver that answered 0.
VXLPARAM SendFrame(VXHANDLE window, VXWPARAM word, VXLPARAM data) {
    if (!window || !os::window::IsWindow(window)) return 0;
    return os::window::SendMessage(window, COM_WM_FRAME, word, data);
}

// Only queues the message and returns 1 if that worked. The receiver runs later, so data must not
// point to anything on the caller's stack.
VXLPARAM PostFrame(VXHANDLE window, VXWPARAM word, VXLPARAM data) {
    if (!window || !os::window::IsWindow(window)) return 0;
    return os::window::PostMessage(window, COM_WM_FRAME, word, data) ? 1 : 0;
}

int32_t RegistryCount() { return LST_Count(g_global.registry); }

// Returns false for an index out of range and leaves both outputs as they were. A caller that
// removes entries while walking must allow for the indexes moving.
bool RegistryAt(int32_t i, VXHANDLE* hwnd, OBJ_Object** docwin) {
    if (i < 0 || i >= LST_Count(g_global.registry)) return false;
    *hwnd = g_global.registry[i].hwnd;
    *docwin = g_global.registry[i].docwin;
    return true;
}

// Empties the registry and clears the tool handles, flags and extension pointer. The services stay
// as installed, and so does the frame window, which the MSG module keeps.
void ResetUIState() {
    void* a = g_global.registry;
    // LST_DeleteItems is called only for an existing array; a null registry is already empty.
    if (a) LST_DeleteItems(&a, sizeof(Pair), 0, LST_Count(a));
    g_global.registry = static_cast<Pair*>(a);
    g_global.tools = ToolWindows{};
    g_global.iconicDialogs = 0;
    g_global.cmcMail = 0;
    g_global.extensions = nullptr;
}

} // namespace vx::comui

using namespace vx::comui;

// Registering a known window again just replaces its docwin and succeeds. A new window is
// appended.
int32_t COM_RegisterHWnd(VXHANDLE hwnd, OBJ_Object* docwin) {
    int32_t i = Find(hwnd);
    if (i >= 0) {
        g_global.registry[i].docwin = docwin;
        return 0;
    }
    void* a = g_global.registry;
    int32_t n = LST_Count(a);
    // n is the count before the insert and therefore the index of the new slot: with two entries
    // the new one goes to index 2. On failure the function returns before the registry pointer is
    // touched.
    if (LST_InsertItems(&a, sizeof(Pair), n, 1) != 0) return -1;
    g_global.registry = static_cast<Pair*>(a);
    g_global.registry[n] = Pair{hwnd, docwin};
    return 0;
}

// An unknown window counts as success, so unregistering twice does no harm.
int32_t COM_UnregisterHWnd(VXHANDLE hwnd) {
    int32_t i = Find(hwnd);
    if (i < 0) return 0;
    void* a = g_global.registry;
    LST_DeleteItems(&a, sizeof(Pair), i, 1);
    g_global.registry = static_cast<Pair*>(a);
    return 0;
}

// Null means no gui, an unregistered window, or a window registered with a null docwin.
OBJ_Object* COM_GetDocWinObject(const COM_GUI* gui) {
    if (!gui) return nullptr;
    int32_t i = Find(gui->hwnd);
    return i < 0 ? nullptr : g_global.registry[i].docwin;
}

// Returns the object's own private data, not a copy, so the pointer is of use only as long as the
// document window object lives.
void* COM_GetDocWinDesc(const COM_GUI* gui) {
    OBJ_Object* o = COM_GetDocWinObject(gui);
    return o ? OBJ_PrivateDataTrace(o, VX_HERE) : nullptr;
}

// The handle is kept by the MSG module, not in g_global, so both modules share one frame window.
void COM_SetFrameWnd(VXHANDLE hwnd) { MSG_SetFrameWnd(hwnd); }
VXHANDLE COM_GetFrameWnd(void) { return MSG_GetFrameWnd(); }

void COM_InitGUI(COM_GUI* gui) {
    if (gui) memset(gui, 0, sizeof *gui);
}

// Any nonzero flag is stored and returned as 1.
int32_t COM_SetIconicDialogs(int32_t flag) { return g_global.iconicDialogs = flag ? 1 : 0; }
int32_t COM_GetIconicDialogs(void) { return g_global.iconicDialogs; }

// Any flag but 1 is stored and returned unchanged. Flag 1 is a request that the system setting
// must confirm: a value of 0 switches support off again.
int32_t COM_SetCMCMailSupport(int32_t flag) try {
    g_global.cmcMail = flag;
    if (flag != 1) return flag;
    // The section and key names come from the message texts, with "Mail" and "CMC" as fallbacks. A
    // missing entry reads as "0".
    std::string v = os::profile::GetSystemString(Text(34114, "Mail"), Text(34118, "CMC"), "0");
    int32_t value = atoi(v.c_str());
    if (value == 0) g_global.cmcMail = 0;
    // Returns the number from the setting, not the stored flag. For a setting of "2" this returns
    // 2, while COM_IsCMCMailSupported returns 1.
    return value;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)
int32_t COM_IsCMCMailSupported(void) { return g_global.cmcMail; }

void COM_SetExtensions(void* record) { g_global.extensions = record; }
void* COM_GetExtensions(void) { return g_global.extensions; }

VXLPARAM COM_ExternalLoad(const COM_GUI* gui, const char* fileName, const char* text, int32_t option) {
    // The record goes to another module: nothing of this stack frame may travel with it.
    COM_ExternalRequest r;
    // Clears the padding and the unused tail of the text arrays as well, which assigning the
    // fields one by one would not do.
    memset(&r, 0, sizeof r);
    if (gui) r.gui = *gui;
    // Names too long for the field are cut and still terminated; a null name leaves the field
    // empty.
    if (fileName) snprintf(r.fileName, sizeof r.fileName, "%s", fileName);
    if (text) snprintf(r.text, sizeof r.text, "%s", text);
    r.option = option;
    // The record lives on this stack, so it has to be sent and not posted: SendFrame returns only
    // after the receiver is done with it.
    return SendFrame(COM_GetFrameWnd(), COM_FRAME_EXTERNAL_LOAD, reinterpret_cast<VXLPARAM>(&r));
}

// Uses the same frame word as COM_ExternalLoad. Here the gui, file name and text stay zero, while
// view and value are filled, so the receiver can only tell the two requests apart by the fields.
VXLPARAM COM_NewExternalView(int32_t view, int32_t value, int32_t option) {
    COM_ExternalRequest r;
    memset(&r, 0, sizeof r);
    r.view = view;
    r.value = value;
    r.option = option;
    return SendFrame(COM_GetFrameWnd(), COM_FRAME_EXTERNAL_LOAD, reinterpret_cast<VXLPARAM>(&r));
}

// ---- Tool windows ---------------------------------------------------------------------------

namespace {

// Invalidates the whole window without erasing its background, then has it painted at once instead
// of waiting for the message loop.
VXLPARAM Repaint(VXHANDLE h) {
    if (!h || !os::window::IsWindow(h)) return 0;
    os::window::InvalidateRect(h, nullptr, false);
    return os::window::UpdateWindow(h) ? 1 : 0;
}
// For tool windows that refresh themselves on a message of their own. The work is done later, when
// the window takes the message from its queue.
VXLPARAM Post(VXHANDLE h, uint32_t message, VXWPARAM w) {
    if (!h || !os::window::IsWindow(h)) return 0;
    return os::window::PostMessage(h, message, w, 0) ? 1 : 0;
}
// Waits until the window has handled the reset, unlike Post and PostFrame.
VXLPARAM Reset(VXHANDLE h) { return SendFrame(h, COM_FRAME_RESET, 0); }

} // namespace

// The setter returns the new handle, not the previous one. It doesn't check the handle; the
// helpers above test it with IsWindow on each use. A window that closes should be set back to 0,
// since the system may reuse handle values.
#define VX_TOOL(field, setter, getter)                                                 \
    VXHANDLE setter(VXHANDLE hwnd) { return g_global.tools.field = hwnd; }             \
    VXHANDLE getter(void) { return g_global.tools.field; }

// The first argument must be a field of ToolWindows, which is also what lets ResetUIState clear
// all the handles in one assignment.
VX_TOOL(detail, COM_SetDetailWnd, COM_GetDetailWnd)
VX_TOOL(find, COM_SetFindWnd, COM_GetFindWnd)
VX_TOOL(layers, COM_SetLayersWnd, COM_GetLayersWnd)
VX_TOOL(crossSection, COM_SetCrosSectionWnd, COM_GetCrosSectionWnd)
VX_TOOL(modelExplorer, COM_SetModelExplorerWnd, COM_GetModelExplorerWnd)
VX_TOOL(transform3D, COM_Set3DTransformationWnd, COM_Get3DTransformationWnd)
VX_TOOL(lineWidth, COM_SetLineWidthWnd, COM_GetLineWidthWnd)
VX_TOOL(reference, COM_SetReferenceWnd, COM_GetReferenceWindow)
VX_TOOL(thumbnail, COM_SetThumbnailWnd, COM_GetThumbnailWnd)
VX_TOOL(symbol, COM_SetSymbolWnd, COM_GetSymbolWnd)
VX_TOOL(measurement, COM_SetMeasurementWnd, COM_GetMeasurementWnd)
VX_TOOL(meas3D, COM_Set3DMeasurementTools, COM_Get3DMeasurementTools)
VX_TOOL(status, COM_SetStatusWnd, COM_GetStatusWnd)
#undef VX_TOOL

VXLPARAM COM_UpdateDetailWindow(void) { return Repaint(g_global.tools.detail); }
// Reset has the window rebuild its state through a frame message, whereas the update above only
// repaints what it already has.
VXLPARAM COM_ResetDetailWnd(void) { return Reset(g_global.tools.detail); }
VXLPARAM COM_UpdateFindWnd(void) { return Repaint(g_global.tools.find); }
VXLPARAM COM_ResetFindWnd(void) { return Reset(g_global.tools.find); }
// Posted as a command, so the caller goes on before the layers window has refreshed.
VXLPARAM COM_UpdateLayersWnd(void) { return Post(g_global.tools.layers, os::window::WM_COMMAND, 1452); }
VXLPARAM COM_ResetLayersWnd(void) { return Reset(g_global.tools.layers); }
VXLPARAM COM_UpdateCrosSectionWnd(void) { return Repaint(g_global.tools.crossSection); }
VXLPARAM COM_ResetCrosSectionWnd(void) { return Reset(g_global.tools.crossSection); }
// The model explorer gets its reset posted rather than sent, so this returns 1 once the message is
// queued, not when the window is up to date.
VXLPARAM COM_UpdateModelExplorerWnd(void) { return PostFrame(g_global.tools.modelExplorer, COM_FRAME_RESET, 0); }
VXLPARAM COM_UpdateModelExplorerItemState(void) {
    return PostFrame(g_global.tools.modelExplorer, COM_FRAME_ITEM_STATES, 0);
}
VXLPARAM COM_Update3DTransformationWnd(void) { return PostFrame(g_global.tools.transform3D, COM_FRAME_RESET, 0); }
VXLPARAM COM_UpdateLineWidthWindow(void) { return Repaint(g_global.tools.lineWidth); }
VXLPARAM COM_ResetLineWidthWnd(void) { return Reset(g_global.tools.lineWidth); }

// Notifies the shared reference window and also the one recorded for the document window, if it
// has its own. A null docwin stands for the active one.
VXLPARAM COM_UpdateReferenceWindow(OBJ_Object* docwin) {
    VXLPARAM r = Post(g_global.tools.reference, os::window::WM_USER + 19, 0);
    if (!docwin) docwin = COM_GetActiveDocwin();
    if (docwin) {
        auto own = VXHANDLE(Svc().recordField(docwin, kRefWindow));
        // The comparison avoids posting twice to the same window. When this second post is made,
        // its result replaces that of the first.
        if (own && own != g_global.tools.reference) r = Post(own, os::window::WM_USER + 19, 0);
    }
    return r;
}
VXLPARAM COM_ResetReferenceWnd(void) { return Reset(g_global.tools.reference); }
VXLPARAM COM_UpdateThumbnailWnd(void) { return Post(g_global.tools.thumbnail, os::window::WM_USER + 19, 0); }
VXLPARAM COM_ResetThumbnailWnd(void) { return Reset(g_global.tools.thumbnail); }
VXLPARAM COM_UpdateSymbolWnd(void) { return Post(g_global.tools.symbol, os::window::WM_COMMAND, 1403); }
VXLPARAM COM_ResetSymbolWnd(void) { return Reset(g_global.tools.symbol); }
// Initialising and updating differ only in the command number posted to the same window.
VXLPARAM COM_InitMeasurementWnd(void) { return Post(g_global.tools.measurement, os::window::WM_COMMAND, 1426); }
VXLPARAM COM_UpdateMeasurementWnd(void) { return Post(g_global.tools.measurement, os::window::WM_COMMAND, 1427); }
// Posts only if the object's record has a nonzero calibrate field; otherwise, or for a null
// object, it returns 0 without a message.
VXLPARAM COM_DoMeasurementCalibrate(OBJ_Object* object) {
    if (!object || !Svc().recordField(object, kCalibrate)) return 0;
    return Post(g_global.tools.measurement, os::window::WM_COMMAND, 1429);
}
VXLPARAM COM_ResetMeasurementWnd(void) { return Reset(g_global.tools.measurement); }
VXLPARAM COM_Reset3DMeasurementTools(void) { return Reset(g_global.tools.meas3D); }
