// Command handlers for hotspots, vector objects, object and tool attributes, the active tool
// and layer, undo and redo, symbols and the raster operations with their result windows.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vx/api.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/isl_hotspot.h"
#include "vx/obj.h"
#include "vx/sel_num.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"


using namespace vx::api::dde;

namespace {

// Resolves the window, page and layer ids in a command's arguments, runs the engine operation on
// them and writes its results as text. The handlers start with DSVR_ARGS and read arguments by
// position; LoadedLayer, AnyLayer, ViewLayer and UserObject turn positions or views into an
// object, and a failed lookup through them ends the run before the operation. Operations that make
// a new page hand it to ResultWindow, which replies with the id of a window showing it. An object
// id of 0 stands for none, which is what a null pointer becomes here.
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }

// The value is read after the call that fills it, in any order of evaluation.
template <typename T>
int32_t Number(char* reply, int32_t r, const T& v) {
    return r == 0 ? Put(reply, "%d", int(v)) : r;
}

// The layer of a document window, layer and optional page argument, its data loaded; 0 when none.
uint32_t LoadedLayer(const Args& A, int docwin, int layer, int page) {
    // docwin, layer and page are argument positions, not ids. A page position of -1 marks a row
    // without a page argument; then, and when the argument was left out, page id 0 is used.
    return IdOf(API_LoadedLayerFromIDs(A.U(docwin), page >= 0 && A.Has(page) ? A.U(page) : 0, A.U(layer)));
}
// Unlike LoadedLayer this tries the layer's own id first, so the window and page arguments count
// only when that finds nothing.
uint32_t AnyLayer(const Args& A, int docwin, int layer, int page) {
    return IdOf(DSVR_LayerFromArgs(A.T(docwin), page >= 0 && A.Has(page) ? A.T(page) : nullptr, A.T(layer)));
}

// The window showing an operation's new page: its id is the reply; none, no reply.
int32_t ResultWindow(char* reply, int32_t r, uint32_t docwin, OBJ_Object* page) {
    if (r != 0) return r;
    const uint32_t shown = page ? IMPL_CreateNewDocwinForNewDocument(docwin, page) : 0;
    // When the operation made no page, or the page got no window, the run still succeeds and the
    // reply stays as it was.
    return shown ? Put(reply, "%lu", (unsigned long)shown) : 0;
}

// ---- hotspots -----------------------------------------------------------------------------------

int32_t ActivateAllHotspots(int32_t n, char** a, char*) {
    DSVR_ARGS("ActivateAllHotspots");
    const uint32_t layer = AnyLayer(A, 0, 1, 2);
    return layer ? IMPL_ActivateAllHotspots(A.U(0), layer) : VN_ERR_INVALID_OBJECT;
}
int32_t ActivateHotspot(int32_t n, char** a, char*) {
    DSVR_ARGS("ActivateHotspot");
    const uint32_t layer = AnyLayer(A, 0, 1, 3);
    return layer ? IMPL_ActivateHotspot(A.U(0), layer, A.T(2)) : VN_ERR_INVALID_OBJECT;
}
// A layer the window's view of the page names by a view property (18 hotspots, 19 crop).
OBJ_Object* ViewLayer(OBJ_Object* docwin, OBJ_Object* page, int32_t property) {
    // The view is the page's descriptor for this one window, so the layer found depends on the
    // window as well as on the page.
    auto* view = docwin && page ? reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) : nullptr;
    return view ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(view, page, property)) : nullptr;
}
int32_t DeleteHotspot(int32_t n, char** a, char*) {
    DSVR_ARGS("DeleteHotspot");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    // The page is an optional third argument, and page 0 is taken without it. The hotspot layer
    // then comes from the view, which is why this row takes no layer id.
    OBJ_Object* page = DSVR_PageFromArgs(docwin, n == 3 ? A.T(2) : "0");
    if (!page) return VN_ERR_INVALID_OBJECT;
    OBJ_Object* layer = ViewLayer(docwin, page, 18);
    return layer ? IMPL_DeleteHotspot(IdOf(layer), A.T(1)) : VN_ERR_INVALID_OBJECT;
}
int32_t GetHotspotBLOB(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetHotspotBLOB");
    std::vector<uint8_t> block;
    try {
        block.assign(32000, 0);
    } catch (...) {
        return VN_ERR_MEMORY;
    }
    const uint32_t layer = LoadedLayer(A, 0, 2, 3);
    if (!layer) return VN_ERR_INVALID_OBJECT;
    uint16_t length = 0;
    // At most 31,999 bytes are asked for: at two hex digits each they make 63,998 characters, just
    // inside the 63,999 a reply can hold.
    const int32_t r = IMPL_GetHotspotBLOB(layer, A.T(1), 31999, block.data(), &length);
    if (r != 0) return r;
    // Add appends to what the reply holds, so the reply is emptied first; a hotspot without data
    // then leaves an empty text and not an earlier content.
    int32_t w = Put(reply, "%s", "");
    // Each byte takes two digits with a leading zero: 10 and 255 give "0AFF".
    for (uint16_t i = 0; i < length && i < 31999 && w == 0; ++i) w = Add(reply, "%02X", unsigned(block[i]));
    return w;
}
int32_t GetHotspotPromptDataFlag(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetHotspotPromptDataFlag");
    int32_t v = 0;
    return Number(reply, IMPL_GetHotspotPromptDataFlag(&v), v);
}
int32_t SetHotspotPromptDataFlag(int32_t n, char** a, char*) {
    DSVR_ARGS("SetHotspotPromptDataFlag");
    return IMPL_SetHotspotPromptDataFlag(A.I(0));
}
int32_t PlaceHotspot(int32_t n, char** a, char*) {
    DSVR_ARGS("PlaceHotspot");
    // The same operation as in PlaceHotspotAndData, with an empty data text; the arguments after
    // the hotspot's name sit one position lower here.
    return IMPL_PlaceHotspot(A.U(0), int16_t(A.I(1)), A.T(2), "", int16_t(A.I(3)), A.I(4), A.I(5), A.I(6), A.I(7));
}
int32_t PlaceHotspotAndData(int32_t n, char** a, char*) {
    DSVR_ARGS("PlaceHotspotAndData");
    return IMPL_PlaceHotspot(A.U(0), int16_t(A.I(1)), A.T(2), A.T(3), int16_t(A.I(4)), A.I(5), A.I(6), A.I(7),
                             A.I(8));
}
// Every failure, of the lookup or of the change, is -1.
int32_t SetHotspot(int32_t n, char** a, char*) {
    DSVR_ARGS("SetHotspot");
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), nullptr, A.T(1));
    // The present and the new hotspot id must both be non-empty, while the data text may be empty.
    if (!layer || !*A.T(2) || !*A.T(3)) return VN_ERR_FAILURE;
    return ISL_SetHotspot(layer, A.T(2), A.T(3), A.T(4)) == 0 ? 0 : VN_ERR_FAILURE;
}
int32_t SetHotspotData(int32_t n, char** a, char*) {
    DSVR_ARGS("SetHotspotData");
    const uint32_t layer = AnyLayer(A, 0, 1, -1);
    return layer ? IMPL_SetHotspotData(layer, A.T(2), A.T(3)) : VN_ERR_INVALID_OBJECT;
}
int32_t SetHotspotIcon(int32_t n, char** a, char*) {
    DSVR_ARGS("SetHotspotIcon");
    const uint32_t layer = AnyLayer(A, 0, 1, -1);
    return layer ? IMPL_SetHotspotIcon(layer, A.T(2), int16_t(A.I(3))) : VN_ERR_INVALID_OBJECT;
}
int32_t SetHotspotID(int32_t n, char** a, char*) {
    DSVR_ARGS("SetHotspotID");
    const uint32_t layer = AnyLayer(A, 0, 1, -1);
    return layer ? IMPL_SetHotspotID(layer, A.T(2), A.T(3)) : VN_ERR_INVALID_OBJECT;
}
int32_t SetHotspotResourceID(int32_t n, char** a, char*) {
    DSVR_ARGS("SetHotspotResourceID");
    return IMPL_SetHotspotResourceID(int16_t(A.I(0)), int16_t(A.I(1)));
}

// ---- tools and attributes -----------------------------------------------------------------------

// The old DDE tool numbers to API tool ids; 0 when the number has none.
int32_t ApiTool(int32_t tool) {
    // Tools 1 to 15 move up by 3, so 1 becomes 4 and 15 becomes 18. The three numbers after them
    // do not follow that rule and are listed singly.
    if (tool >= 1 && tool <= 15) return tool + 3;
    switch (tool) {
    case 16: return 29;
    case 17: return 31;
    case 18: return 32;
    default: return 0;
    }
}
int32_t GetSystemToolAttribute(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetSystemToolAttribute");
    const int32_t tool = ApiTool(A.I(0));
    // The operation writes into the reply itself, so a missing buffer is refused before the call.
    if (!tool || !reply) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_GetSystemToolAttribute(tool, A.I(1), reply);
}
int32_t SetSystemToolAttribute(int32_t n, char** a, char*) {
    DSVR_ARGS("SetSystemToolAttribute");
    const int32_t tool = ApiTool(A.I(0));
    if (!tool) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetSystemToolAttribute(tool, A.I(1), A.T(2), A.I(3));
}
// Layer tool attributes pass tool 0 unchanged.
bool LayerTool(int32_t given, int32_t* tool) {
    *tool = given == 0 ? 0 : ApiTool(given);
    // A 0 in *tool is ambiguous, hence the separate result: given 0 yields true with tool 0, while
    // given 19 yields false with tool 0.
    return given == 0 || *tool != 0;
}
int32_t GetLayerToolAttribute(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerToolAttribute");
    int32_t tool = 0;
    // The tool is checked before the layer is loaded, so a bad tool is reported first even when
    // the layer is missing too.
    if (!LayerTool(A.I(2), &tool) || !reply) return VN_ERR_INVALID_PARAMETERS;
    const uint32_t layer = LoadedLayer(A, 0, 1, 4);
    return layer ? IMPL_GetLayerToolAttribute(layer, tool, A.I(3), reply) : VN_ERR_INVALID_OBJECT;
}
int32_t SetLayerToolAttribute(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerToolAttribute");
    int32_t tool = 0;
    if (!LayerTool(A.I(2), &tool)) return VN_ERR_INVALID_PARAMETERS;
    // The page stands at position 6 here but at 4 in GetLayerToolAttribute, because the new value
    // and one more number come before it.
    const uint32_t layer = LoadedLayer(A, 0, 1, 6);
    return layer ? IMPL_SetLayerToolAttribute(layer, tool, A.I(3), A.T(4), A.I(5)) : VN_ERR_INVALID_OBJECT;
}
int32_t GetToolAttribute(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetToolAttribute");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    // The tool number goes on as given; the renumbering of ApiTool applies only to the system and
    // layer tool rows.
    return IMPL_GetToolAttribute(A.U(0), A.I(1), A.I(2), reply);
}
int32_t SetToolAttribute(int32_t n, char** a, char*) {
    DSVR_ARGS("SetToolAttribute");
    return IMPL_SetToolAttribute(A.U(0), A.I(1), A.I(2), A.T(3), A.I(4));
}
int32_t GetObjectAttribute(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetObjectAttribute");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    const uint32_t layer = LoadedLayer(A, 0, 1, 4);
    return layer ? IMPL_GetObjectAttribute(layer, A.U(2), A.I(3), reply) : VN_ERR_INVALID_OBJECT;
}
int32_t SetObjectAttribute(int32_t n, char** a, char*) {
    DSVR_ARGS("SetObjectAttribute");
    const uint32_t layer = LoadedLayer(A, 0, 1, 6);
    return layer ? IMPL_SetObjectAttribute(layer, A.U(2), A.I(3), A.T(4), A.I(5)) : VN_ERR_INVALID_OBJECT;
}
int32_t GetTool(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetTool");
    // Testing the window here makes an unknown one give VN_ERR_INVALID_DOCWIN, whatever code the
    // operation would choose.
    if (!API_DocwinFromID(A.U(0))) return VN_ERR_INVALID_DOCWIN;
    int32_t tool = 0;
    return Number(reply, IMPL_GetActiveTool(&tool, A.U(0), 0), tool);
}
int32_t SetTool(int32_t n, char** a, char*) {
    DSVR_ARGS("SetTool");
    return IMPL_SetActiveTool(A.U(0), 0, A.I(1));
}
int32_t GetActiveLayer(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetActiveLayer");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    uint32_t raster = 0, active = 0;
    const int32_t r = IMPL_GetActiveLayer(A.U(0), A.U(1), &raster, &active);
    // Both ids share one reply: raster layer 12 and active layer 15 give "12,15".
    return r == 0 ? Put(reply, "%lu,%lu", (unsigned long)raster, (unsigned long)active) : r;
}
int32_t SetActiveLayer(int32_t n, char** a, char*) {
    DSVR_ARGS("SetActiveLayer");
    return IMPL_SetActiveLayer(A.U(0), A.U(1), A.I(2));
}

// ---- vector objects, undo and redo --------------------------------------------------------------

int32_t SelectVectorObject(int32_t n, char** a, char*) {
    DSVR_ARGS("SelectVectorObject");
    return IMPL_SelectVectorObject(A.U(0), A.U(1), int16_t(A.I(2)));
}
int32_t DeleteVectorObject(int32_t n, char** a, char*) {
    DSVR_ARGS("DeleteVectorObject");
    return IMPL_DeleteVectorObject(A.U(0), A.U(1));
}
int32_t SelectedSetCommand(int32_t n, char** a, char*) {
    DSVR_ARGS("SelectedSetCommand");
    return IMPL_SelectedSetCommand(A.U(0), int16_t(A.I(1)));
}
int32_t EditUndo(int32_t n, char** a, char*) {
    DSVR_ARGS("EditUndo");
    // In the undo and redo rows the page comes before the layer: argument 1 is the page and 2 the
    // layer, unlike the layer attribute rows above, where argument 1 is the layer.
    const uint32_t layer = LoadedLayer(A, 0, 2, 1);
    return layer ? IMPL_EditUndo(layer) : VN_ERR_INVALID_OBJECT;
}
int32_t EditRedo(int32_t n, char** a, char*) {
    DSVR_ARGS("EditRedo");
    const uint32_t layer = LoadedLayer(A, 0, 2, 1);
    return layer ? IMPL_EditRedo(layer) : VN_ERR_INVALID_OBJECT;
}

// ---- symbols ------------------------------------------------------------------------------------

int32_t GetSymbolDir(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetSymbolDir");
    return reply ? IMPL_GetSymbolDir(reply, kReplySize) : VN_ERR_INVALID_PARAMETERS;
}
int32_t SetSymbolDir(int32_t n, char** a, char*) {
    DSVR_ARGS("SetSymbolDir");
    return IMPL_SetSymbolDir(A.T(0));
}
int32_t RefreshSymbolPalette(int32_t n, char** a, char*) {
    DSVR_ARGS("RefreshSymbolPalette");
    return IMPL_RefreshSymbolPalette();
}
int32_t SaveSymbol(int32_t n, char** a, char*) {
    DSVR_ARGS("SaveSymbol");
    return IMPL_SaveSymbol(A.U(0), A.T(1), A.T(2));
}
int32_t PlaceSymbol(int32_t n, char** a, char*) {
    DSVR_ARGS("PlaceSymbol");
    return IMPL_PlaceSymbol(A.U(0), int16_t(A.I(1)), A.I(2), A.I(3));
}
int32_t SetSymbol(int32_t n, char** a, char*) {
    DSVR_ARGS("SetSymbol");
    // A single argument is the symbol's file name; with more, the name is the second and the first
    // is not used.
    return IMPL_SetSymbolFilename(n == 1 ? A.T(0) : A.T(1));
}

// ---- raster operations --------------------------------------------------------------------------

// Merge type bits to the engine's merge types.
constexpr int32_t kMergeTypes[][2] = {{0, 0}, {1, 1}, {2, 2},  {4, 3},  {8, 6},
                                      {16, 7}, {32, 4}, {64, 5}, {128, 8}};
int32_t Merge(int32_t n, char** a, char* reply) {
    DSVR_ARGS("Merge");
    int32_t type = -1;
    // The argument must equal the first number of a row: 8 becomes 6, while 3, the sum of two
    // rows, matches nothing and is refused below.
    for (const auto& t : kMergeTypes)
        if (t[0] == A.I(1)) type = t[1];
    if (type < 0) return VN_ERR_INVALID_PARAMETERS;
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // 200 stands in when the settings are absent or their merge resolution is not positive.
    const int32_t dpi = s && s->mergeDpi > 0 ? s->mergeDpi : 200;
    // With a merge setting of 300, four arguments give 300 by 300, a fifth of 150 gives 150 by
    // 150, and a sixth of 100 makes it 150 by 100.
    const int32_t x = A.Has(4) ? A.I(4) : dpi;
    // With five arguments the one resolution given is both.
    const int32_t y = A.Has(5) ? A.I(5) : A.Has(4) ? x : dpi;
    OBJ_Object* page = nullptr;
    // Without a seventh argument 32767 is passed, the largest signed 16-bit number.
    const int32_t r = IMPL_Merge(A.U(0), type, x, y, A.I(2), A.I(3), A.Has(6) ? A.I(6) : 32767, &page);
    return ResultWindow(reply, r, A.U(0), page);
}
// Serves two commands that do the same work; each has already checked its arguments against its
// own row before it comes here.
int32_t DespeckleRun(const Args& A, char* reply) {
    OBJ_Object* page = nullptr;
    const int32_t r = IMPL_Despeckle(A.U(0), int16_t(A.I(2)), &page);
    return ResultWindow(reply, r, A.U(0), page);
}
int32_t Despeckle(int32_t n, char** a, char* reply) {
    DSVR_ARGS("Despeckle");
    return DespeckleRun(A, reply);
}
int32_t DespeckleDocwin(int32_t n, char** a, char* reply) {
    DSVR_ARGS("DespeckleDocwin");
    return DespeckleRun(A, reply);
}
int32_t DespeckleEx(int32_t n, char** a, char* reply) {
    DSVR_ARGS("DespeckleEx");
    OBJ_Object* page = nullptr;
    const int32_t r = IMPL_DespeckleEx(A.U(0), int16_t(A.I(2)), int16_t(A.I(3)), int16_t(A.I(4)), int16_t(A.I(5)),
                                       int16_t(A.I(6)), &page);
    return ResultWindow(reply, r, A.U(0), page);
}
int32_t DeskewRun(const Args& A, char* reply) {
    OBJ_Object* page = nullptr;
    const int32_t r = IMPL_Deskew(A.U(0), A.R(2), &page);
    return ResultWindow(reply, r, A.U(0), page);
}
int32_t Deskew(int32_t n, char** a, char* reply) {
    DSVR_ARGS("Deskew");
    return DeskewRun(A, reply);
}
int32_t DeskewDocwin(int32_t n, char** a, char* reply) {
    DSVR_ARGS("DeskewDocwin");
    return DeskewRun(A, reply);
}
// Two decimals in a five-byte field: at most four characters.
int32_t Angle(char* reply, int32_t r, const double& angle) {
    // A failure goes back before any formatting. The angle comes by reference because the callers
    // fill it in another argument of the same call, and a copy could be taken too early.
    if (r != 0) return r;
    char b[5] = {};
    SEL_OS_ftoa(b, int32_t(sizeof b), angle, 2);
    return Put(reply, "%s", b);
}
int32_t GuessDeskewAngle(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GuessDeskewAngle");
    double angle = 0;
    return Angle(reply, IMPL_GuessDeskewAngle(A.U(0), &angle), angle);
}
int32_t GetDeskewLimits(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDeskewLimits");
    // DSVR_PageFromArgs accepts the null of an unknown window and IdOf turns a missing page into
    // 0, so it is the operation that decides what to report for them.
    OBJ_Object* page = DSVR_PageFromArgs(DSVR_DocwinFromArg(A.T(0)), n == 3 ? A.T(2) : "0");
    double limit = 0;
    return Angle(reply, IMPL_GetDeskewLimits(IdOf(page), &limit), limit);
}

// ---- user attributes ----------------------------------------------------------------------------

// The object named by the arguments before the attribute id: the window's document, a page or
// a layer other than 0 with its data loaded; window -1 passes -1. False when it is not found.
bool UserObject(const Args& A, int objectArgs, uint32_t* id) {
    // The comma expression stores the id and returns true; no object is looked up for it.
    if (A.I(0) == -1) return *id = uint32_t(-1), true;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    OBJ_Object* page = DSVR_PageFromArgs(docwin, objectArgs >= 2 ? A.T(1) : "0");
    OBJ_Object* object = nullptr;
    // One argument means the document, reached as the root of page 0. With the three arguments 5,
    // 2 and 0 the last branch is taken and gives page 2 of window 5, because layer 0 stands for
    // the page itself.
    if (objectArgs == 1) object = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    else if (objectArgs == 3 && A.I(2) != 0) object = API_LoadedLayerFromIDs(A.U(0), A.U(1), A.U(2));
    else object = page;
    *id = IdOf(object);
    return object != nullptr;
}
int32_t DeleteUserAttribute(int32_t n, char** a, char*) {
    DSVR_ARGS("DeleteUserAttribute");
    // The attribute id is the last argument, so the n - 1 before it tell UserObject what kind of
    // object is meant. The row must refuse an empty run, or the index would be -1.
    if (!*A.T(n - 1)) return VN_ERR_INVALID_PARAMETERS;
    uint32_t object = 0;
    if (!UserObject(A, n - 1, &object)) return VN_ERR_INVALID_OBJECT;
    return IMPL_DeleteUserAttribute(object, A.T(n - 1));
}
int32_t GetUserAttribute(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetUserAttribute");
    if (!reply || !*A.T(n - 1)) return VN_ERR_INVALID_PARAMETERS;
    uint32_t object = 0;
    if (!UserObject(A, n - 1, &object)) return VN_ERR_INVALID_OBJECT;
    uint16_t size = 0;
    // The operation's size is 16 bits: the largest it takes, not the reply's 64,000.
    return IMPL_GetUserAttribute(object, A.T(n - 1), INT16_MAX, &size, reply);
}
int32_t SetUserAttribute(int32_t n, char** a, char*) {
    DSVR_ARGS("SetUserAttribute");
    const char* data = A.T(n - 1);
    // The length counts the closing NUL and has to fit a signed 16-bit number, so the longest data
    // text is 32,766 characters.
    const size_t length = strlen(data) + 1;
    if (!*A.T(n - 2) || length > size_t(INT16_MAX)) return VN_ERR_INVALID_PARAMETERS;
    uint32_t object = 0;
    // The last two arguments are the attribute id and its data, so four arguments leave two for
    // the object: a window and a page.
    if (!UserObject(A, n - 2, &object)) return VN_ERR_INVALID_OBJECT;
    return IMPL_SetUserAttribute(object, A.T(n - 2), int16_t(length), data);
}

// ---- text ---------------------------------------------------------------------------------------

int32_t ExtractText(int32_t n, char** a, char* reply) {
    DSVR_ARGS("ExtractText");
    const uint32_t layer = LoadedLayer(A, 0, 1, 4);
    if (!layer) return VN_ERR_INVALID_OBJECT;
    int32_t count = 0;
    const int32_t r = IMPL_ExtractText(layer, A.T(3), A.I(2), &count);
    // The count is printed as unsigned, so the reply never carries a minus sign.
    return r == 0 ? Put(reply, "%lu", (unsigned long)uint32_t(count)) : r;
}
int32_t FindTextMatch(int32_t n, char** a, char*) {
    DSVR_ARGS("FindTextMatch");
    static constexpr int32_t kDirections[] = {0, 2, 3, 1};
    if (A.I(3) < 1 || A.I(3) > 4) return VN_ERR_INVALID_PARAMETERS;
    // Bit 0 is inverted, bit 1 is kept and higher bits are dropped: 0 becomes 1, 1 becomes 0, 2
    // becomes 3 and 3 becomes 2.
    const int32_t flags = ((A.I(2) & 1) ? 0 : 1) | (A.I(2) & 2);
    // Directions 1 to 4 become 0, 2, 3 and 1; the range check above keeps the index inside the
    // table.
    return IMPL_FindTextMatch(A.U(0), A.T(1), flags, kDirections[A.I(3) - 1]);
}
int32_t ShowTextMatch(int32_t n, char** a, char*) {
    DSVR_ARGS("ShowTextMatch");
    return IMPL_ShowTextMatch(A.U(0), A.I(1));
}
int32_t PlaceText(int32_t n, char** a, char*) {
    DSVR_ARGS("PlaceText");
    // A.I gives 0 for an argument left out, so this puts -1 in its place and keeps a given 0 apart
    // from a missing one.
    const auto or_ = [&](int k) { return A.Has(k) ? A.I(k) : -1; };
    return IMPL_PlaceText(A.U(0), int16_t(A.I(1)), A.I(2), A.I(3), A.T(4), or_(5), int16_t(or_(6)),
                          A.Has(7) ? A.R(7) : -1.0, int16_t(or_(8)), A.Has(9) ? A.T(9) : nullptr, int16_t(or_(10)),
                          int16_t(or_(11)));
}
int32_t TextReplace(int32_t n, char** a, char* reply) {
    DSVR_ARGS("TextReplace");
    const uint32_t layer = LoadedLayer(A, 0, 1, 6);
    if (!layer) return VN_ERR_INVALID_OBJECT;
    int32_t count = 0;
    const int32_t r = IMPL_TextReplace(A.U(0), layer, A.I(2), A.T(3), A.T(4), A.I(5), &count);
    return r == 0 ? Put(reply, "%lu", (unsigned long)uint32_t(count)) : r;
}
int32_t TextSearch(int32_t n, char** a, char* reply) {
    DSVR_ARGS("TextSearch");
    const uint32_t layer = LoadedLayer(A, 0, 1, 5);
    if (!layer) return VN_ERR_INVALID_OBJECT;
    std::vector<char> match;
    try {
        match.assign(size_t(INT16_MAX) + 1, 0);
    } catch (...) {
        return VN_ERR_MEMORY;
    }
    int32_t count = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int16_t type = 0;
    const int32_t r = IMPL_TextSearch(A.U(0), layer, A.I(2), A.T(3), A.I(4), &count, &type, &x1, &y1, &x2, &y2,
                                      INT16_MAX, match.data());
    // Code 2 is handled like success: the count is still reported, and for a single match 2 is
    // also the result when the whole reply fits.
    if (r != 0 && r != 2) return r;
    // Only a single match is described further; any other count, 0 included, is the whole reply.
    if (count != 1) return Put(reply, "%lu", (unsigned long)uint32_t(count));
    // This byte lies behind the 32,767 the operation was told of; setting it to zero makes sure
    // that the %s below ends inside the buffer.
    match.back() = 0;
    // Types 12 and 13 are reported as 9 and 10, and every other type as 0.
    const unsigned kind = type == 12 ? 9u : type == 13 ? 10u : 0u;
    // A match "total" of type 12 between 10,20 and 110,40 gives 1,9,10,20,110,40,"total", the
    // leading 1 being the count.
    const int32_t w = Put(reply, "%lu,%u,%ld,%ld,%ld,%ld,\"%s\"", 1ul, kind, long(x1), long(y1), long(x2), long(y2),
                          match.data());
    // A cut reply gives the code of Put; otherwise the operation's own code, 0 or 2, goes back.
    return w != 0 ? w : r;
}

// ---- raster information and palettes ------------------------------------------------------------

int32_t GetObjectPalette(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetObjectPalette");
    uint32_t colours[256] = {};
    int32_t count = 256;
    const int32_t r = IMPL_GetObjectPalette(A.U(0), A.I(1), &count, colours);
    if (r != 0) return r;
    // The count given back is held between 0 and 256, because the loop below uses it to index the
    // 256 entries of colours.
    count = count < 0 ? 0 : count > 256 ? 256 : count;
    int32_t w = Put(reply, "%d", int(count));
    // Colours are written as signed decimals: 0xFF gives 255, and a value with its top bit set
    // comes out negative.
    for (int32_t i = 0; i < count && w == 0; ++i) w = Add(reply, ",%d", int(colours[i]));
    return w;
}
int32_t GetRasterHeaderTag(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetRasterHeaderTag");
    return reply ? IMPL_GetHeaderTagValue(A.U(0), A.I(1), kReplySize, reply) : VN_ERR_INVALID_PARAMETERS;
}
int32_t GetRasterInfoString(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetRasterInfoString");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    const uint32_t layer = LoadedLayer(A, 0, 1, 2);
    return layer ? IMPL_GetRasterInfoString(reply, kReplySize, layer) : VN_ERR_INVALID_OBJECT;
}
int32_t SetRasterInfoString(int32_t n, char** a, char*) {
    DSVR_ARGS("SetRasterInfoString");
    // Three arguments: the text is the third; four: the page is the third, the text the fourth.
    const uint32_t page = n == 4 ? uint32_t(DSVR_ArgLoose(A.T(2))) : 0;
    // Both forms have the window and the layer in front and the text last, which is why A.T(n - 1)
    // below serves three and four arguments alike.
    const uint32_t layer = IdOf(API_LoadedLayerFromIDs(A.U(0), page, A.U(1)));
    return layer ? IMPL_SetRasterInfoString(layer, A.T(n - 1)) : VN_ERR_INVALID_OBJECT;
}
int32_t GetSymbolList(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetSymbolList");
    char names[2048] = {};
    int32_t count = 0;
    if (IMPL_GetSymbolList(&count, names, int32_t(sizeof names)) != 0) return VN_ERR_FAILURE;
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // The extra zero byte ends the folder text even when the stored directory fills its whole
    // field. The sizeof does not read through file, which may be null here.
    char folder[sizeof file->symbolDir + 1] = {};
    if (file) memcpy(folder, file->symbolDir, sizeof file->symbolDir);
    // This is the count the operation reported, even when fewer names follow it.
    int32_t w = Put(reply, "%d", int(count));
    size_t at = 0;
    // The names lie end to end, each closed by a NUL. Two names of five characters start at 0 and
    // 6, and the empty one at 12 ends the loop; the test of at stops it at the buffer's end when
    // no empty name follows.
    for (int32_t i = 0; i < count && w == 0 && at < sizeof names && names[at]; ++i) {
        w = Add(reply, ",%s%c%s", folder, '\\', &names[at]);
        at += strnlen(&names[at], sizeof names - at) + 1;
    }
    return w;
}

// ---- raster operations with a result window ------------------------------------------------------

int32_t CropLayer(int32_t n, char** a, char* reply) {
    DSVR_ARGS("CropLayer");
    if (A.I(3) < 0 || A.I(3) > 2) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* layer = nullptr;
    // Layer 0 asks for the crop layer that the window's view of page 0 names; any other number is
    // looked up as a layer id.
    if (A.U(2) == 0) {
        OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
        if (!docwin) return VN_ERR_INVALID_DOCWIN;
        OBJ_Object* page = DSVR_PageFromArgs(docwin, "0");
        if (!page) return VN_ERR_INVALID_PAGE;
        layer = ViewLayer(docwin, page, 19);
    } else {
        layer = DSVR_LayerFromArgs(A.T(0), nullptr, A.T(2));
    }
    if (!layer) return VN_ERR_INVALID_LAYER;
    // Receives the page the operation makes; the page in the branch above only served to find the
    // crop layer.
    OBJ_Object* page = nullptr;
    const int32_t r = IMPL_CropLayer(A.U(0), IdOf(layer), int16_t(A.I(4)), int16_t(A.I(3)), A.I(5), A.I(6), A.I(7),
                                     A.I(8), &page);
    return ResultWindow(reply, r, A.U(0), page);
}
int32_t ChangeRaster(int32_t n, char** a, char* reply) {
    DSVR_ARGS("ChangeRaster");
    OBJ_Object* page = nullptr;
    const int32_t r = IMPL_ChangeRaster(A.U(0), A.U(1), int16_t(A.I(2)), int16_t(A.I(3)), int16_t(A.I(4)),
                                        int16_t(A.I(5)), int16_t(A.I(6)), &page);
    return ResultWindow(reply, r, A.U(0), page);
}
// The version number is the only difference between the two commands, so their rows must keep the
// same arguments at the same positions.
int32_t RasterizeRun(const Args& A, char* reply, int32_t version) {
    OBJ_Object* page = nullptr;
    const int32_t r = IMPL_Rasterize(A.U(0), A.U(1), A.I(2), A.I(3), A.I(4), A.I(5), A.I(6), A.I(7), A.I(8), A.R(9),
                                     A.R(10), A.I(11), &page, version);
    return ResultWindow(reply, r, A.U(0), page);
}
int32_t Rasterize(int32_t n, char** a, char* reply) {
    DSVR_ARGS("Rasterize");
    return RasterizeRun(A, reply, 1);
}
int32_t RasterizeEx(int32_t n, char** a, char* reply) {
    DSVR_ARGS("RasterizeEx");
    return RasterizeRun(A, reply, 2);
}
int32_t OCRRegion(int32_t n, char** a, char*) {
    DSVR_ARGS("OCRRegion");
    return IMPL_OCRRegion(A.U(0), A.T(1), int16_t(A.I(2)), int16_t(A.I(3)), A.I(4), A.I(5), A.I(6), A.I(7));
}
int32_t CreatePreviewFile(int32_t n, char** a, char*) {
    DSVR_ARGS("CreatePreviewFile");
    return IMPL_CreatePreviewFile(A.U(0), int16_t(A.I(1)), int16_t(A.I(2)), A.I(3), A.I(4), int16_t(A.I(5)), A.T(6));
}

// The names do not stand in sorted order, and the null pair marks the end. Each name is also the
// one its handler gives to DSVR_ARGS, so renaming a command means changing the binding, the
// handler and the row in ArgRows together.
const DSVR_Binding kHandlers[] = {
    {"ActivateAllHotspots", ActivateAllHotspots},
    {"ActivateHotspot", ActivateHotspot},
    {"ChangeRaster", ChangeRaster},
    {"CreatePreviewFile", CreatePreviewFile},
    {"CropLayer", CropLayer},
    {"DeleteHotspot", DeleteHotspot},
    {"DeleteUserAttribute", DeleteUserAttribute},
    {"ExtractText", ExtractText},
    {"FindTextMatch", FindTextMatch},
    {"GetObjectPalette", GetObjectPalette},
    {"GetRasterHeaderTag", GetRasterHeaderTag},
    {"GetRasterInfoString", GetRasterInfoString},
    {"GetSymbolList", GetSymbolList},
    {"GetUserAttribute", GetUserAttribute},
    {"OCRRegion", OCRRegion},
    {"PlaceText", PlaceText},
    {"Rasterize", Rasterize},
    {"RasterizeEx", RasterizeEx},
    {"SetRasterInfoString", SetRasterInfoString},
    {"SetUserAttribute", SetUserAttribute},
    {"ShowTextMatch", ShowTextMatch},
    {"TextReplace", TextReplace},
    {"TextSearch", TextSearch},
    {"DeleteVectorObject", DeleteVectorObject},
    {"Deskew", Deskew},
    {"DeskewDocwin", DeskewDocwin},
    {"Despeckle", Despeckle},
    {"DespeckleDocwin", DespeckleDocwin},
    {"DespeckleEx", DespeckleEx},
    {"EditRedo", EditRedo},
    {"EditUndo", EditUndo},
    {"GetActiveLayer", GetActiveLayer},
    {"GetDeskewLimits", GetDeskewLimits},
    {"GetHotspotBLOB", GetHotspotBLOB},
    {"GetHotspotPromptDataFlag", GetHotspotPromptDataFlag},
    {"GetLayerToolAttribute", GetLayerToolAttribute},
    {"GetObjectAttribute", GetObjectAttribute},
    {"GetSymbolDir", GetSymbolDir},
    {"GetSystemToolAttribute", GetSystemToolAttribute},
    {"GetTool", GetTool},
    {"GetToolAttribute", GetToolAttribute},
    {"GuessDeskewAngle", GuessDeskewAngle},
    {"Merge", Merge},
    {"PlaceHotspot", PlaceHotspot},
    {"PlaceHotspotAndData", PlaceHotspotAndData},
    {"PlaceSymbol", PlaceSymbol},
    {"RefreshSymbolPalette", RefreshSymbolPalette},
    {"SaveSymbol", SaveSymbol},
    {"SelectedSetCommand", SelectedSetCommand},
    {"SelectVectorObject", SelectVectorObject},
    {"SetActiveLayer", SetActiveLayer},
    {"SetHotspot", SetHotspot},
    {"SetHotspotData", SetHotspotData},
    {"SetHotspotIcon", SetHotspotIcon},
    {"SetHotspotID", SetHotspotID},
    {"SetHotspotPromptDataFlag", SetHotspotPromptDataFlag},
    {"SetHotspotResourceID", SetHotspotResourceID},
    {"SetLayerToolAttribute", SetLayerToolAttribute},
    {"SetObjectAttribute", SetObjectAttribute},
    {"SetSymbol", SetSymbol},
    {"SetSymbolDir", SetSymbolDir},
    {"SetSystemToolAttribute", SetSystemToolAttribute},
    {"SetTool", SetTool},
    {"SetToolAttribute", SetToolAttribute},
    {nullptr, nullptr},
};

} // namespace

const DSVR_Binding* ObjectHandlers() { return kHandlers; }
