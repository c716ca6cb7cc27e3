// Whether each built-in command is enabled and checked for a window and page: a rule table
// over a few named facts of the loaded objects. It runs for every menu item and button on
// each refresh, so it reads what is loaded and never the disk.
#include "csl_internal.h"

#include "os/window.h"
#include "vx/later.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/doc_dyna.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace vx::views {
namespace {

// Page and layer access bits.
enum : int32_t { A_PRINT = 0x02, A_EXPORT = 0x04, A_RASTER = 0x08, A_CHANGE = 0x10, A_REMOVE = 0x20,
                 A_DISPLAY = 0x40, A_INFO = 0x80 };

// The facts a rule reads, gathered once per query.
struct Facts {
    // The active view of the window passed in, which may differ from that window. Rules that care
    // about the caller's own argument take givenWindow instead.
    OBJ_Object* window = nullptr;
    OBJ_Object* page = nullptr;
    OBJ_Object* doc = nullptr;     // the root, of the document model: a document or a page alone
    bool rootIsDocument = false;   // the root is a document (it can hold more pages)
    OBJ_Object* raster = nullptr;  // displayed raster layer
    OBJ_Object* edit = nullptr;    // active edit layer, only with edit data
    // mode3D tells how the page is being viewed and is read only while the page is shown; has3D
    // tells that a valid dynamic layer is loaded. Either can be true without the other, so rules
    // test them separately.
    bool shown = false, mode3D = false, model = false, has3D = false, content = false;
    // These go by position among all children of the page, deleted ones included, whereas layers
    // counts valid ones only. A deleted first layer leaves firstLayerValid false even when layers
    // is 1.
    bool firstLayerValid = false, secondLayerValid = false;
    int32_t layers = 0;
    int32_t pageAccess = 0;
    int32_t layerAccess = 0;  // bits some valid layer has
    uint32_t kinds = 0;       // bit k: a layer of kind k exists (k < 32)
    bool rasterShown = false; // a raster layer shown in the window
    bool oneBitRaster = false; // a raster layer of a one-bit image
    // Counts what could be merged, and is only gathered until it reaches 2, so it is a threshold
    // value and not a total.
    int32_t consolidation = 0;
};

// A null object gives -1, so callers can compare the type without a null test of their own.
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
bool Deleted(OBJ_Object* o) { return DOC_Validate(o, 8, 0, 0) != 0; }
// The type test comes first, so a null pointer or another kind of object is turned down before
// DOC_Validate is asked.
bool ValidLayer(OBJ_Object* o) { return TypeOf(o) == OBJ_TYPE_LAYER && !Deleted(o); }
int32_t Kind(OBJ_Object* layer) { return int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)); }
int32_t Access(OBJ_Object* o) { return int32_t(ISL_GetProperty(o, DOC_PROP_PERMISSIONS)); }
// The range test must precede the shift, because shifting a 32-bit value by a negative count or by
// 32 or more is undefined.
bool HasKind(const Facts& f, int32_t k) { return k >= 0 && k < 32 && (f.kinds & (1u << k)); }
bool LayerShown(OBJ_Object* window, OBJ_Object* layer) { return Nb().viewGet(window, layer, 11) != 0; }

// The page's loaded layers, first to last.
template <class F> void ForLayers(OBJ_Object* page, F f) {
    // Each step asks whether the next object is loaded before fetching it. A layer that is not
    // loaded ends the walk, so layers after it are not visited even if they are in memory.
    if (!page || !OBJ_IsFirstChildLoadedTrace(page, VX_HERE)) return;
    int32_t index = 0;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; ++index) {
        f(l, index);
        if (!OBJ_IsNextSiblingLoadedTrace(l, VX_HERE)) break;
        l = OBJ_GetNextSiblingTrace(l, VX_HERE);
    }
}

// The result depends on order: first the page, then the root above it, then the view state, and
// last the layers. Later parts use earlier ones, and anything not reached keeps its default of
// null, zero or false.
Facts Gather(OBJ_Object* window, OBJ_Object* object) {
    Facts f;
    f.window = OBJ_GetActiveView(window);
    // A page given by the caller wins over the page the window holds. For any other object, or
    // none, the window is asked for its page.
    if (TypeOf(object) == OBJ_TYPE_PAGE) {
        f.page = object;
    } else {
        auto* p = reinterpret_cast<OBJ_Object*>(Nb().windowGet(f.window, 107));
        if (TypeOf(p) == OBJ_TYPE_PAGE) f.page = p;
    }
    // The root is taken from the caller's object when there is one, so doc may be known while page
    // is still null. Rules such as R_DOC work in that state.
    OBJ_Object* base = object ? object : f.page;
    OBJ_Object* root = base ? OBJ_GetRootTrace(base, VX_HERE) : nullptr;
    // A file of one page opens as a page with no document above it; it is still the thing
    // the file commands save, print and describe.
    if (root && OBJ_GetClassTrace(root, VX_HERE) == 1) f.doc = root;
    f.rootIsDocument = TypeOf(root) == OBJ_TYPE_DOCUMENT;
    // With no page the access bits and layer facts stay zero, so rules that need content or page
    // access turn their commands off without a null test.
    if (!f.page) return f;
    f.shown = f.window && Nb().shown(f.window, f.page);
    if (f.shown) {
        f.raster = reinterpret_cast<OBJ_Object*>(Nb().viewGet(f.window, f.page, 19));
        auto* edit = reinterpret_cast<OBJ_Object*>(Nb().viewGet(f.window, f.page, 18));
        // An active layer that is deleted or has no edit data leaves edit null, so a rule that
        // finds f.edit set may read its access bits and kind directly.
        if (ValidLayer(edit) && ISL_GetProperty(edit, DOC_PROP_EDIT_DATA)) f.edit = edit;
        f.mode3D = Nb().viewGet(f.window, f.page, 51) == 1;
    }
    f.model = IsModelPage(f.page);
    f.pageAccess = Access(f.page);
    ForLayers(f.page, [&](OBJ_Object* l, int32_t index) {
        bool valid = ValidLayer(l);
        if (index == 0) f.firstLayerValid = valid;
        if (index == 1) f.secondLayerValid = valid;
        if (!valid) return;
        ++f.layers;
        int32_t kind = Kind(l);
        // Layers of kinds 3 and 8 give 0x108, that is 0x008 | 0x100. A kind outside 0 to 31 sets
        // no bit, yet still counts in layers.
        if (kind >= 0 && kind < 32) f.kinds |= 1u << kind;
        if (kind == DOC_LAYER_DYNAMIC) f.has3D = true;
        // The bits are merged over all valid layers, so a set bit says that at least one layer
        // grants it, not that the active layer does.
        f.layerAccess |= Access(l);
        if (kind == DOC_LAYER_RASTER && f.window && LayerShown(f.window, l)) f.rasterShown = true;
        // A one-bit raster takes a display colour for its ink: the layer colour command
        // colours it (two scans laid over each other in two colours).
        if ((kind == DOC_LAYER_RASTER || kind == 10) && !f.oneBitRaster) {
            const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_RASTER_HEADER)));
            f.oneBitRaster = h && h->colours && SEL_CLOR_GetNumBits(h->colours) < 2;
        }
        // One removable layer with edit data counts 1 plus the entries in its list: with three
        // entries it gives 4. Two such layers without lists give 2. Counting stops at 2 because
        // R_CONSOLIDATE asks for no more.
        if (f.consolidation < 2 && ISL_GetProperty(l, DOC_PROP_EDIT_DATA) && (Access(l) & A_REMOVE)) {
            f.consolidation += 1;
            if (OBJ_Object* list = vx::later::Get().elements.cadLayers(l))
                f.consolidation += OBJ_ListGetCountTrace(list, VX_HERE);
        }
    });
    f.content = f.layers > 0;
    return f;
}

// Every requested bit must be present: access 0x18 satisfies A_RASTER | A_CHANGE, 0x10 alone does
// not. Without a page the answer is false.
bool PageAccess(const Facts& f, int32_t bits) { return f.page && (f.pageAccess & bits) == bits; }
// Since layerAccess is merged from several layers, asking for two bits at once could be met by two
// different layers. The rules here ask for one bit at a time.
bool LayerAccess(const Facts& f, int32_t bits) { return (f.layerAccess & bits) == bits; }
// Some loaded page of the document (or the page that is the root) holds a layer.
bool DocHasObjects(const Facts& f) {
    if (!f.doc || !OBJ_IsFirstChildLoadedTrace(f.doc, VX_HERE)) return false;
    // When the root is itself a page its children are the layers, so one child is enough; the loop
    // below would look for pages among them.
    if (TypeOf(f.doc) == OBJ_TYPE_PAGE) return OBJ_GetFirstChildTrace(f.doc, VX_HERE) != nullptr;
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(f.doc, VX_HERE); p;) {
        if (TypeOf(p) == OBJ_TYPE_PAGE && OBJ_IsFirstChildLoadedTrace(p, VX_HERE) && OBJ_GetFirstChildTrace(p, VX_HERE))
            return true;
        if (!OBJ_IsNextSiblingLoadedTrace(p, VX_HERE)) break;
        p = OBJ_GetNextSiblingTrace(p, VX_HERE);
    }
    return false;
}
// A page beside the page in its document, among the loaded ones: a page not loaded yet
// still stands there as a placeholder, so a sibling of any kind but a deleted one counts.
bool PageBeside(const Facts& f, bool after) {
    if (!f.rootIsDocument || !f.page) return false;
    OBJ_Object* o = f.page;
    // The hop limit keeps a sibling chain that loops back on itself from hanging the user
    // interface.
    for (int hops = 0; hops < 100000; ++hops) {
        bool loaded = after ? OBJ_IsNextSiblingLoadedTrace(o, VX_HERE) : OBJ_IsPrevSiblingLoadedTrace(o, VX_HERE);
        // Not loaded counts as no page: the walk does not fetch from disk to find out.
        if (!loaded) return false;
        o = after ? OBJ_GetNextSiblingTrace(o, VX_HERE) : OBJ_GetPrevSiblingTrace(o, VX_HERE);
        if (!o) return false;
        // A deleted sibling is stepped over. With a deleted page next and a good one behind it,
        // the second hop returns true.
        if (!Deleted(o)) return true;
    }
    return false;
}
bool PageBefore(const Facts& f) { return PageBeside(f, false); }
bool PageAfter(const Facts& f) { return PageBeside(f, true); }
// Without a window the answer is 0, which matches none of the tool ids the rules compare with.
int32_t CurrentTool(const Facts& f) { return f.window ? vx::later::Get().views.currentTool(f.window) : 0; }
bool ToolPerms(const Facts& f, int32_t id, int32_t mode) {
    // The edit layer may be null here: R_EDIT_PERMS and R_ERASE_TOOL call this without requiring
    // one, while the drawing and group rules test for it first.
    return EDT_CheckPermsByTool(f.window, f.page, f.edit, id, mode) != 0;
}
// Any window given by the caller is enough. Without one, the active MDI child must exist and not
// be minimized.
bool WindowOrChild(OBJ_Object* given) {
    if (given) return true;
    VXHANDLE child = Nb().activeMdiChild();
    return child && !Nb().windowIconic(child);
}
bool WatermarkConfigured() {
    const auto* w = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    return w && w->hasMessages == 1;
}
bool BannerConfigured() {
    const auto* w = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!w) return false;
    for (const char* b : w->banner)
        if (b && *b) return true;
    return false;
}
bool HasEditElements(OBJ_Object* layer) {
    bool any = false;
    // The enumeration takes a plain callback, so the lambda captures nothing and reports through
    // the user pointer: one call for any element sets the flag.
    vx::later::Get().elements.enumerateElements(layer, [](void*, void* u) { *static_cast<bool*>(u) = true; }, &any);
    return any;
}
void CloseWindow(VXHANDLE h) {
    // SendMessage returns only after the window has handled WM_CLOSE, so a rule that closes a tool
    // window has done so before its answer goes back.
    if (h && Nb().windowExists(h)) os::window::SendMessage(os::window::HWND(h), 0x0010 /* WM_CLOSE */, 0, 0);
}

// What a rule asks for the command to be enabled.
enum Rule : uint8_t {
    R_ALWAYS, R_NEVER, R_MISSING, R_DOC_SAVE, R_DOC_PRINT, R_CLIENT, R_MAIL, R_DOC, R_CLIENT_CONTENT,
    R_WINDOW_OR_CHILD, R_TWAIN, R_CLIENT_1052, R_INTERCEPT, R_RECENT, R_EDIT_PERMS, R_EDIT_PERMS_2D, R_OLE,
    R_FIND, R_CONTENT, R_LAYERS, R_DETAIL, R_DETAIL_FINER, R_DETAIL_COARSER, R_FIT, R_2D_CONTENT, R_REFWND,
    R_ANNOTATIONS, R_2D_LAYERS, R_MIRROR, R_RASTER_SHOWN, R_ROWCOL, R_NOT_MODEL_CHILD, R_WIRE, R_MONO, R_SHOWN,
    R_WATERMARK, R_PAGE_NEIGHBOUR, R_PAGE_BEFORE, R_PAGE_AFTER, R_ATTRIBUTES, R_FONTREMAP, R_NOT_3D,
    R_NEW_LAYER, R_LAYER_EXPORT, R_LAYER_ACTIVE, R_LAYER_DISPLAY, R_LAYER_COLOUR, R_LAYER_REORDER,
    R_LAYER_REMOVE, R_LAYER_INFO, R_LAYER_ATTRIBUTES, R_LAYER_MOVE, R_LAYER_COMPARE, R_CONSOLIDATE,
    R_DRAW_TOOL, R_ERASE_TOOL, R_TOOL_PREFS, R_FILL, R_GROUP, R_UTIL_SHOWN, R_UTIL, R_UTIL_CROP, R_UTIL_UNDO,
    R_STAMP, R_BANNER, R_RASTERIZE, R_LAYERS_WINDOW, R_LINE_WIDTH, R_NO_WINDOW, R_3D_PAGE_MODE, R_3D_PAGE,
    R_3D, R_3D_CONTENT, R_3D_MODEL, R_COLOUR,
};
// What makes it show checked.
enum Check : uint8_t {
    C_NONE, C_SCAN, C_ZOOM_WINDOW, C_VIEW_IS, C_VIEW_SET, C_WORD, C_WORD_IS, C_REFWND, C_TOOL, C_TOOL_PLAIN,
    C_TOOL_EDIT, C_BUTTON_BOX, C_STATUS, C_WINDOW,
};
// OFFER_NOT turns a disabled answer into 4 in CSL_CheckCommandFeasibility. ROOT_DOC is read only
// by the stamp and banner rules, which then refuse a page that has no document above it.
enum : uint8_t { OFFER_NOT = 1, ROOT_DOC = 2 };

// One row covers the ids from first to last, both included. ruleArg is the notification number
// passed on by the client rules. checkArg depends on the check: a view property, a view word, a
// button box number or a ToolWindow value. checkValue is compared only by C_VIEW_IS and C_WORD_IS.
struct RuleRow {
    int16_t first, last;
    Rule rule;
    int32_t ruleArg;
    Check check;
    int16_t checkArg, checkValue;
    uint8_t flags;
};

// Which tool window a C_WINDOW check looks at.
enum ToolWindow : int16_t { W_DETAIL, W_LAYERS, W_SYMBOL, W_MEASURE, W_THUMB, W_EXPLORER, W_3DMEASURE, W_SECTION,
                            W_3DTRANSFORM, W_LINEWIDTH };

// Rows are grouped by rule and not sorted by id, so the lookup is linear and takes the first
// match. A row for a single id inside a wider range would have to stand before that range. A new
// built-in command needs a row here, or it is logged as unknown and stays disabled.
const RuleRow kRules[] = {
    {-29, -11, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {-2, -1, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1024, 1027, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1032, 1033, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1040, 1040, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1044, 1044, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1072, 1072, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1074, 1074, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1081, 1081, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1124, 1124, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1174, 1174, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1196, 1197, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1225, 1227, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1231, 1231, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1234, 1234, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1284, 1284, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1324, 1324, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1374, 1374, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1379, 1386, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1388, 1394, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1402, 1404, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1409, 1409, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1442, 1442, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1446, 1449, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1451, 1451, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1484, 1484, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1504, 1507, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1509, 1509, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1511, 1514, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1519, 1519, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1567, 1567, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1579, 1591, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1594, 1595, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1599, 1600, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1625, 1629, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1632, 1647, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1675, 1680, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {5000, 5004, R_ALWAYS, 0, C_NONE, 0, 0, 0},
    {1028, 1029, R_DOC_SAVE, 0, C_NONE, 0, 0, 0},
    {1069, 1069, R_DOC_SAVE, 0, C_NONE, 0, 0, 0},
    {1030, 1030, R_ALWAYS, 0, C_SCAN, 0, 0, 0},
    {1031, 1031, R_DOC_PRINT, 0, C_NONE, 0, 0, 0},
    {1054, 1054, R_DOC_PRINT, 0, C_NONE, 0, 0, 0},
    {1070, 1070, R_DOC_PRINT, 0, C_NONE, 0, 0, 0},
    {1073, 1073, R_DOC_PRINT, 0, C_NONE, 0, 0, 0},
    {1034, 1034, R_CLIENT, 32784, C_NONE, 0, 0, OFFER_NOT},
    {1041, 1041, R_CLIENT, 32785, C_NONE, 0, 0, OFFER_NOT},
    {1042, 1042, R_MAIL, 0, C_NONE, 0, 0, 0},
    {1043, 1043, R_DOC, 0, C_NONE, 0, 0, 0},
    {1175, 1182, R_DOC, 0, C_NONE, 0, 0, 0},
    {1199, 1203, R_DOC, 0, C_NONE, 0, 0, 0},
    {1045, 1046, R_CLIENT_CONTENT, 32803, C_NONE, 0, 0, OFFER_NOT},
    {1071, 1071, R_CLIENT_CONTENT, 32803, C_NONE, 0, 0, OFFER_NOT},
    {1047, 1048, R_WINDOW_OR_CHILD, 0, C_NONE, 0, 0, 0},
    {1490, 1490, R_WINDOW_OR_CHILD, 0, C_NONE, 0, 0, 0},
    {1049, 1050, R_TWAIN, 0, C_NONE, 0, 0, OFFER_NOT},
    {1051, 1051, R_CLIENT, 32803, C_NONE, 0, 0, OFFER_NOT},
    {1052, 1052, R_CLIENT_1052, 32798, C_NONE, 0, 0, OFFER_NOT},
    {1053, 1053, R_INTERCEPT, 0, C_NONE, 0, 0, OFFER_NOT},
    {1055, 1064, R_RECENT, 0, C_NONE, 0, 0, OFFER_NOT},
    {1075, 1077, R_EDIT_PERMS, 0, C_NONE, 0, 0, 0},
    {1079, 1079, R_EDIT_PERMS, 0, C_NONE, 0, 0, 0},
    {1084, 1085, R_EDIT_PERMS, 0, C_NONE, 0, 0, 0},
    {1078, 1078, R_EDIT_PERMS_2D, 0, C_NONE, 0, 0, 0},
    {1080, 1080, R_EDIT_PERMS_2D, 0, C_NONE, 0, 0, 0},
    {1082, 1082, R_OLE, 0, C_NONE, 0, 0, 0},
    {1083, 1083, R_FIND, 0, C_NONE, 0, 0, 0},
    {1099, 1099, R_CONTENT, 0, C_ZOOM_WINDOW, 0, 0, 0},
    {1159, 1159, R_CONTENT, 0, C_ZOOM_WINDOW, 0, 0, 0},
    {1100, 1100, R_LAYERS, 0, C_NONE, 0, 0, 0},
    {1101, 1101, R_DETAIL, 0, C_NONE, 0, 0, 0},
    {1102, 1102, R_DETAIL_FINER, 0, C_NONE, 0, 0, 0},
    {1105, 1105, R_DETAIL_FINER, 0, C_NONE, 0, 0, 0},
    {1103, 1104, R_DETAIL_COARSER, 0, C_NONE, 0, 0, 0},
    {1125, 1125, R_FIT, 0, C_VIEW_IS, 6, 1, 0},
    {1126, 1126, R_2D_CONTENT, 0, C_VIEW_IS, 6, 0, 0},
    {1129, 1129, R_2D_CONTENT, 0, C_VIEW_IS, 6, 4, 0},
    {1127, 1127, R_CONTENT, 0, C_VIEW_IS, 6, 5, 0},
    {1128, 1128, R_CONTENT, 0, C_VIEW_IS, 6, 6, 0},
    {1130, 1130, R_CONTENT, 0, C_NONE, 0, 0, 0},
    {1132, 1135, R_CONTENT, 0, C_NONE, 0, 0, 0},
    {1142, 1145, R_CONTENT, 0, C_NONE, 0, 0, 0},
    {1157, 1157, R_CONTENT, 0, C_NONE, 0, 0, 0},
    {1131, 1131, R_CONTENT, 0, C_VIEW_SET, 1, 0, 0},
    {1136, 1136, R_REFWND, 0, C_REFWND, 14, 0, 0},
    {1137, 1139, R_ANNOTATIONS, 0, C_NONE, 0, 0, 0},
    {1140, 1140, R_2D_LAYERS, 0, C_NONE, 0, 0, 0},
    {1170, 1170, R_2D_LAYERS, 0, C_NONE, 0, 0, 0},
    {1172, 1172, R_2D_LAYERS, 0, C_NONE, 0, 0, 0},
    {1151, 1151, R_MIRROR, 0, C_VIEW_IS, 4, 4, 0},
    {1152, 1152, R_RASTER_SHOWN, 0, C_VIEW_IS, 7, 1, 0},
    {1153, 1153, R_RASTER_SHOWN, 0, C_VIEW_SET, 2, 0, 0},
    {1160, 1160, R_RASTER_SHOWN, 0, C_VIEW_SET, 10, 0, 0},
    {1156, 1156, R_NEVER, 0, C_NONE, 0, 0, 0},
    {1158, 1158, R_LAYERS, 0, C_NONE, 0, 0, 0},
    {1185, 1185, R_LAYERS, 0, C_NONE, 0, 0, 0},
    {1161, 1161, R_ROWCOL, 0, C_VIEW_SET, 34, 0, 0},
    {1162, 1164, R_NOT_MODEL_CHILD, 0, C_NONE, 0, 0, 0},
    {1165, 1165, R_WIRE, 0, C_VIEW_SET, 30, 0, 0},
    {1166, 1166, R_WIRE, 0, C_VIEW_SET, 29, 0, 0},
    {1167, 1167, R_MONO, 0, C_VIEW_SET, 31, 0, 0},
    {1168, 1168, R_SHOWN, 0, C_WORD, VW_ORTHO_SNAP, 0, 0},
    {1169, 1169, R_SHOWN, 0, C_WORD, VW_GRID_SNAP, 0, 0},
    {1171, 1171, R_WATERMARK, 0, C_VIEW_SET, 49, 0, 0},
    {1173, 1173, R_2D_LAYERS, 0, C_WORD, VW_GRID_DISPLAY, 0, 0},
    {1183, 1184, R_PAGE_NEIGHBOUR, 0, C_NONE, 0, 0, 0},
    {1186, 1187, R_PAGE_NEIGHBOUR, 0, C_NONE, 0, 0, 0},
    {1192, 1193, R_PAGE_NEIGHBOUR, 0, C_NONE, 0, 0, 0},
    {1198, 1198, R_PAGE_NEIGHBOUR, 0, C_NONE, 0, 0, 0},
    {1188, 1189, R_PAGE_BEFORE, 0, C_NONE, 0, 0, 0},
    {1190, 1191, R_PAGE_AFTER, 0, C_NONE, 0, 0, 0},
    {1194, 1194, R_ATTRIBUTES, 0, C_NONE, 0, 0, 0},
    {1195, 1195, R_FONTREMAP, 0, C_NONE, 0, 0, 0},
    {1204, 1204, R_NOT_3D, 0, C_NONE, 0, 0, 0},
    {1229, 1229, R_NOT_3D, 0, C_NONE, 0, 0, 0},
    {1205, 1211, R_NEW_LAYER, 0, C_NONE, 0, 0, 0},
    {1212, 1212, R_LAYER_EXPORT, 0, C_NONE, 0, 0, 0},
    {1213, 1213, R_LAYER_ACTIVE, 0, C_NONE, 0, 0, 0},
    {1223, 1223, R_LAYER_ACTIVE, 0, C_NONE, 0, 0, 0},
    {1214, 1214, R_LAYER_DISPLAY, 0, C_NONE, 0, 0, 0},
    {1222, 1222, R_LAYER_DISPLAY, 0, C_NONE, 0, 0, 0},
    {1228, 1228, R_LAYER_DISPLAY, 0, C_NONE, 0, 0, 0},
    {1215, 1215, R_LAYER_COLOUR, 0, C_NONE, 0, 0, 0},
    {1216, 1216, R_LAYER_REORDER, 0, C_NONE, 0, 0, 0},
    {1217, 1217, R_LAYER_REMOVE, 0, C_NONE, 0, 0, 0},
    {1219, 1219, R_LAYER_INFO, 0, C_NONE, 0, 0, 0},
    {1220, 1220, R_LAYER_ATTRIBUTES, 0, C_NONE, 0, 0, 0},
    {1221, 1221, R_LAYER_MOVE, 0, C_NONE, 0, 0, 0},
    {1224, 1224, R_LAYER_COMPARE, 0, C_NONE, 0, 0, 0},
    {1230, 1230, R_CONSOLIDATE, 0, C_NONE, 0, 0, 0},
    {1235, 1246, R_DRAW_TOOL, 0, C_TOOL_PLAIN, 0, 0, 0},
    {1248, 1249, R_DRAW_TOOL, 0, C_TOOL_PLAIN, 0, 0, 0},
    {1253, 1254, R_DRAW_TOOL, 0, C_TOOL_PLAIN, 0, 0, 0},
    {1250, 1251, R_ERASE_TOOL, 0, C_TOOL_EDIT, 0, 0, 0},
    {1252, 1252, R_TOOL_PREFS, 0, C_NONE, 0, 0, 0},
    {1282, 1282, R_TOOL_PREFS, 0, C_NONE, 0, 0, 0},
    {1275, 1278, R_FILL, 0, C_NONE, 0, 0, 0},
    {1281, 1281, R_FILL, 0, C_NONE, 0, 0, 0},
    {1285, 1289, R_GROUP, 0, C_TOOL, 0, 0, 0},
    {1293, 1294, R_GROUP, 0, C_TOOL, 0, 0, 0},
    {1297, 1307, R_GROUP, 0, C_TOOL, 0, 0, 0},
    {1326, 1326, R_UTIL_SHOWN, 0, C_NONE, 0, 0, 0},
    {1334, 1334, R_UTIL_SHOWN, 0, C_NONE, 0, 0, 0},
    {1360, 1360, R_UTIL_SHOWN, 0, C_NONE, 0, 0, 0},
    {1365, 1365, R_UTIL_SHOWN, 0, C_NONE, 0, 0, 0},
    {1327, 1327, R_UTIL, 0, C_NONE, 0, 0, 0},
    {1330, 1331, R_UTIL, 0, C_NONE, 0, 0, 0},
    {1333, 1333, R_UTIL, 0, C_NONE, 0, 0, 0},
    {1335, 1335, R_UTIL, 0, C_NONE, 0, 0, 0},
    {1355, 1357, R_UTIL, 0, C_NONE, 0, 0, 0},
    {1361, 1363, R_UTIL, 0, C_NONE, 0, 0, 0},
    {1366, 1371, R_UTIL, 0, C_NONE, 0, 0, 0},
    {1329, 1329, R_UTIL_CROP, 0, C_NONE, 0, 0, 0},
    {1332, 1332, R_UTIL_UNDO, 0, C_NONE, 0, 0, 0},
    {1344, 1344, R_STAMP, 0, C_NONE, 0, 0, 0},
    {1372, 1372, R_STAMP, 0, C_NONE, 0, 0, 0},
    {1345, 1345, R_STAMP, 0, C_NONE, 0, 0, ROOT_DOC},
    {1346, 1346, R_BANNER, 0, C_NONE, 0, 0, 0},
    {1373, 1373, R_BANNER, 0, C_NONE, 0, 0, 0},
    {1347, 1347, R_BANNER, 0, C_NONE, 0, 0, ROOT_DOC},
    {1364, 1364, R_RASTERIZE, 0, C_NONE, 0, 0, 0},
    {1375, 1375, R_ALWAYS, 0, C_BUTTON_BOX, 1, 0, 0},
    {1377, 1377, R_ALWAYS, 0, C_BUTTON_BOX, 2, 0, 0},
    {1378, 1378, R_ALWAYS, 0, C_BUTTON_BOX, 3, 0, 0},
    {1376, 1376, R_ALWAYS, 0, C_STATUS, 0, 0, 0},
    {1387, 1387, R_ALWAYS, 0, C_WINDOW, W_DETAIL, 0, 0},
    {1400, 1400, R_LAYERS_WINDOW, 0, C_WINDOW, W_LAYERS, 0, 0},
    {1401, 1401, R_ALWAYS, 0, C_WINDOW, W_SYMBOL, 0, 0},
    {1410, 1410, R_ALWAYS, 0, C_WINDOW, W_MEASURE, 0, 0},
    {1445, 1445, R_ALWAYS, 0, C_WINDOW, W_THUMB, 0, 0},
    {1395, 1395, R_LINE_WIDTH, 0, C_WINDOW, W_LINEWIDTH, 0, 0},
    {1485, 1489, R_NO_WINDOW, 0, C_NONE, 0, 0, 0},
    {1524, 1524, R_3D_PAGE_MODE, 0, C_NONE, 0, 0, 0},
    {1525, 1525, R_3D_PAGE, 0, C_VIEW_IS, 51, 0, 0},
    {1526, 1526, R_3D_PAGE, 0, C_VIEW_IS, 51, 1, 0},
    {1527, 1527, R_3D, 0, C_NONE, 0, 0, 0},
    {1529, 1539, R_3D, 0, C_NONE, 0, 0, 0},
    {1541, 1541, R_3D, 0, C_NONE, 0, 0, 0},
    {1543, 1546, R_3D, 0, C_NONE, 0, 0, 0},
    {1555, 1560, R_3D, 0, C_NONE, 0, 0, 0},
    {1564, 1565, R_3D, 0, C_NONE, 0, 0, 0},
    {1593, 1593, R_3D, 0, C_NONE, 0, 0, 0},
    {1528, 1528, R_3D, 0, C_WORD, VW_PERSPECTIVE, 0, 0},
    {1540, 1540, R_3D, 0, C_WORD, VW_AUTOSPIN, 0, 0},
    {1542, 1542, R_3D, 0, C_WORD, VW_BOUNDING_BOX, 0, 0},
    {1547, 1547, R_3D, 0, C_WORD_IS, VW_RENDER_STYLE, 3, 0},
    {1548, 1548, R_3D, 0, C_WORD_IS, VW_RENDER_STYLE, 2, 0},
    {1549, 1549, R_3D, 0, C_WORD_IS, VW_RENDER_STYLE, 1, 0},
    {1550, 1550, R_3D, 0, C_WORD_IS, VW_RENDER_STYLE, 0, 0},
    {1551, 1551, R_3D, 0, C_WORD_IS, VW_ANIMATION_RENDER_STYLE, 3, 0},
    {1552, 1552, R_3D, 0, C_WORD_IS, VW_ANIMATION_RENDER_STYLE, 2, 0},
    {1553, 1553, R_3D, 0, C_WORD_IS, VW_ANIMATION_RENDER_STYLE, 1, 0},
    {1554, 1554, R_3D, 0, C_WORD_IS, VW_ANIMATION_RENDER_STYLE, 0, 0},
    {1561, 1561, R_3D_CONTENT, 0, C_TOOL, 0, 0, 0},
    {1596, 1596, R_3D_CONTENT, 0, C_TOOL, 0, 0, 0},
    {1562, 1563, R_CONTENT, 0, C_TOOL, 0, 0, 0},
    {1566, 1566, R_3D_MODEL, 0, C_TOOL, 0, 0, 0},
    {1597, 1597, R_3D_MODEL, 0, C_TOOL, 0, 0, 0},
    {1568, 1568, R_ALWAYS, 0, C_WINDOW, W_EXPLORER, 0, 0},
    {1569, 1569, R_ALWAYS, 0, C_WINDOW, W_3DMEASURE, 0, 0},
    {1578, 1578, R_ALWAYS, 0, C_WINDOW, W_SECTION, 0, 0},
    {1592, 1592, R_ALWAYS, 0, C_WINDOW, W_3DTRANSFORM, 0, 0},
    {1725, 1743, R_COLOUR, 0, C_NONE, 0, 0, 0},
};

// Id 1242 lies in the row 1235 to 1246 and gets R_DRAW_TOOL with C_TOOL_PLAIN. Id 1247 falls
// between two rows and gives null.
const RuleRow* FindRule(int32_t id) {
    for (const RuleRow& r : kRules)
        if (id >= r.first && id <= r.last) return &r;
    return nullptr;
}

bool DrawToolBase(const Facts& f) {
    return !f.mode3D && f.shown && f.edit && PageAccess(f, A_CHANGE) && (Access(f.edit) & A_CHANGE);
}

// Answers from the gathered facts where it can and asks the application for the rest. It is not a
// pure query: R_FIND and R_LINE_WIDTH close their tool window when their command is no longer
// possible.
bool Enabled(const RuleRow& r, int32_t id, const Facts& f, OBJ_Object* givenWindow) {
    switch (r.rule) {
    case R_ALWAYS: return true;
    case R_NEVER:
    case R_MISSING: return false;
    // Permission is read from the root object here, not from the page, because the command acts on
    // the whole document.
    case R_DOC_SAVE: return f.doc && DocHasObjects(f) && (Access(f.doc) & A_CHANGE);
    case R_DOC_PRINT: return f.doc && DocHasObjects(f) && (Access(f.doc) & A_PRINT);
    case R_CLIENT: return Nb().notifyRequired(r.ruleArg) != 0;
    case R_MAIL: return COM_IsCMCMailSupported() && f.content && PageAccess(f, A_PRINT) && !f.has3D;
    case R_DOC: return f.doc != nullptr;
    case R_CLIENT_CONTENT: return Nb().notifyRequired(r.ruleArg) != 0 && f.content;
    case R_WINDOW_OR_CHILD: return WindowOrChild(givenWindow);
    case R_TWAIN: return TWAIN_IsAvailable() != 0;
    case R_CLIENT_1052: return Nb().notifyRequired(r.ruleArg) != 0 && Nb().menuNotifyRequired(id) != 0;
    case R_INTERCEPT: return Nb().menuNotifyRequired(id) != 0;
    // The ids 1055 to 1064 stand for positions in the recent list. With three files the limit is
    // 1058, so 1055, 1056 and 1057 are enabled.
    case R_RECENT: return id < 1055 + Nb().recentFiles();
    case R_EDIT_PERMS: return f.window && f.shown && f.firstLayerValid && ToolPerms(f, id, 1);
    case R_EDIT_PERMS_2D: return !f.mode3D && f.window && f.shown && f.firstLayerValid && ToolPerms(f, id, 1);
    case R_OLE: return !f.mode3D && f.shown && f.firstLayerValid && !f.has3D && OLE_IsOleAvailable() != 0;
    case R_FIND: {
        // Masks out the raster bit, so any other layer kind keeps the command on. A page with
        // raster layers alone, or with no valid layer, turns it off and closes an open Find
        // window.
        bool on = (f.kinds & ~(1u << DOC_LAYER_RASTER)) != 0;
        if (!on) CloseWindow(COM_GetFindWnd());
        return on;
    }
    case R_CONTENT: return f.content;
    case R_LAYERS: return f.layers > 0;
    case R_DETAIL: return FMT_IsDetalFormat(f.window) != 0;
    case R_DETAIL_FINER:
    case R_DETAIL_COARSER: {
        int32_t state = -1;
        if (!FMT_IsDetalFormat(f.window) || !FMT_IsRangeReached(f.window, &state)) return false;
        // State 1 blocks finer, 0 blocks coarser and 2 blocks both. With state 1, commands 1102
        // and 1105 are off while 1103 and 1104 stay on.
        return r.rule == R_DETAIL_FINER ? state != 1 && state != 2 : state != 0 && state != 2;
    }
    case R_FIT: return f.content && !Nb().windowClassIs(Nb().activeMdiChild(), "Vexilor:RoiDetailClass");
    case R_2D_CONTENT: return !f.mode3D && f.content;
    case R_REFWND: {
        const auto* w = static_cast<const CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
        // The configured floating reference window makes the command available even with an empty
        // page; otherwise a valid layer is needed.
        return (w && w->floatingReferenceWindow) || f.layers > 0;
    }
    case R_ANNOTATIONS:
        return !f.mode3D && f.content && Nb().viewWord(f.window, f.page, VW_ANNOTATION_OVERRIDE) == 0 &&
               (HasKind(f, 4) || HasKind(f, 8) || HasKind(f, 12));
    case R_2D_LAYERS: return !f.mode3D && f.layers > 0;
    case R_MIRROR: return !f.mode3D && !f.has3D && f.content;
    case R_RASTER_SHOWN: return !f.mode3D && f.content && f.rasterShown;
    case R_ROWCOL: return !f.mode3D && f.content && (HasKind(f, 8) || HasKind(f, 3) || HasKind(f, 11));
    case R_NOT_MODEL_CHILD: return !f.model && WindowOrChild(givenWindow);
    case R_WIRE:
        // Raster layers and kind 4 do not count: a page holding just those two gives zero after
        // the mask and the command is off.
        return !f.mode3D && !f.has3D && f.content && (f.kinds & ~((1u << DOC_LAYER_RASTER) | (1u << 4)));
    case R_MONO:
        // Unlike R_WIRE, a page of raster layers alone qualifies, provided one of them is shown in
        // the window.
        return !f.mode3D && !f.has3D && f.content && ((f.kinds & ~(1u << DOC_LAYER_RASTER)) || f.rasterShown);
    case R_SHOWN: return f.shown;
    case R_WATERMARK: return !f.mode3D && f.content && WatermarkConfigured();
    case R_PAGE_NEIGHBOUR: return PageBefore(f) || PageAfter(f);
    case R_PAGE_BEFORE: return PageBefore(f);
    case R_PAGE_AFTER: return PageAfter(f);
    case R_ATTRIBUTES:
        if (f.layers <= 0) return false;
        // A page with no parent, or with no known root, has no document format to consult and is
        // allowed. Otherwise format property bit 0x1000 of the document's save format turns the
        // command off.
        if (!OBJ_GetParentTrace(f.page, VX_HERE) || !f.doc) return true;
        return !(FMT_GetFormatProperties(FMT_FormatId(ISL_GetProperty(f.doc, DOC_PROP_SAVE_FORMAT))) & 0x1000);
    case R_FONTREMAP: {
        // The remap table comes from the plug-in that reads the page's file.
        if (!f.page || f.has3D) return false;
        bool remap = false;
        ForLayers(f.page, [&](OBJ_Object* l, int32_t) {
            // ForLayers has no early exit, so the flag spares the remaining layers the table
            // lookup once one has been found.
            if (!remap && ValidLayer(l) && DOC_DynaGetFontRemapTable(l)) remap = true;
        });
        return remap;
    }
    case R_NOT_3D: return !f.mode3D;
    case R_NEW_LAYER: return !f.mode3D && PageAccess(f, A_CHANGE);
    case R_LAYER_EXPORT: return !f.mode3D && f.content && LayerAccess(f, A_EXPORT);
    case R_LAYER_ACTIVE:
        return !f.mode3D && f.layers > 0 && PageAccess(f, A_CHANGE) && LayerAccess(f, A_CHANGE) &&
               (f.kinds & ~(1u << DOC_LAYER_DYNAMIC));
    case R_LAYER_DISPLAY:
        // Only a model page viewed in 3D is excluded; another page viewed in 3D still qualifies.
        // The page and at least one layer must both grant display.
        return !(f.mode3D && f.model) && f.layers > 0 && PageAccess(f, A_DISPLAY) && LayerAccess(f, A_DISPLAY);
    case R_LAYER_COLOUR:
        // Two conditions on the kinds. A page with only a many-coloured raster fails the first,
        // one with a one-bit raster passes it through oneBitRaster, and one with only dynamic
        // layers passes the first but fails the last.
        return !(f.mode3D && f.model) && f.content &&
               ((f.kinds & ~((1u << 10) | (1u << DOC_LAYER_RASTER))) || f.oneBitRaster) &&
               (f.kinds & ~(1u << DOC_LAYER_DYNAMIC));
    // Besides two valid layers, the child in second position must itself be valid.
    case R_LAYER_REORDER: return !f.mode3D && f.layers > 1 && PageAccess(f, A_CHANGE) && f.secondLayerValid;
    case R_LAYER_REMOVE: return !f.mode3D && f.layers > 0 && PageAccess(f, A_CHANGE) && LayerAccess(f, A_REMOVE);
    case R_LAYER_INFO: return f.layers > 0 && LayerAccess(f, A_INFO);
    case R_LAYER_ATTRIBUTES: return f.layers > 0 && PageAccess(f, A_CHANGE) && LayerAccess(f, A_CHANGE);
    case R_LAYER_MOVE: return !f.mode3D && f.layers > 1 && PageAccess(f, A_CHANGE) && !f.has3D;
    // An active edit layer blocks comparison, so the command becomes available only once editing
    // is ended.
    case R_LAYER_COMPARE: return !f.mode3D && f.layers > 1 && !f.edit;
    case R_CONSOLIDATE: return PageAccess(f, A_CHANGE) && LayerAccess(f, A_REMOVE) && f.consolidation >= 2;
    case R_DRAW_TOOL: return DrawToolBase(f) && ToolPerms(f, id, 1);
    case R_ERASE_TOOL: return f.window && f.shown && f.firstLayerValid && ToolPerms(f, id, 1);
    case R_TOOL_PREFS:
        return !f.mode3D && f.window && f.edit && PageAccess(f, A_CHANGE) && (Access(f.edit) & A_CHANGE);
    case R_FILL: {
        if (!f.edit || !PageAccess(f, A_CHANGE) || !(Access(f.edit) & A_CHANGE)) return false;
        int32_t kind = Kind(f.edit);
        // An edit layer of kind 7 takes just two of the fill commands. With tool 1238 active on
        // such a layer, 1275 is enabled and 1276 is not; on kind 3, 8 or 11 both are.
        bool kindOk = kind == 3 || kind == 8 || kind == 11 || (kind == 7 && (id == 1275 || id == 1277));
        int32_t tool = CurrentTool(f);
        return kindOk && (tool == 1237 || tool == 1238 || tool == 1239 || tool == 1242);
    }
    case R_GROUP: return !f.mode3D && f.edit && (Access(f.edit) & A_CHANGE) && PageAccess(f, A_CHANGE) &&
                         ToolPerms(f, id, 1);
    case R_UTIL_SHOWN:
        // Stricter than R_UTIL: the raster layer must also be visible in the window, not merely be
        // the page's displayed raster.
        return f.content && f.shown && f.raster && PageAccess(f, A_RASTER | A_CHANGE) &&
               LayerShown(f.window, f.raster);
    case R_UTIL: return f.content && f.shown && f.raster && PageAccess(f, A_RASTER | A_CHANGE);
    case R_UTIL_CROP:
        return f.content && f.shown && f.raster && PageAccess(f, A_RASTER | A_CHANGE) && (Access(f.raster) & A_CHANGE);
    case R_UTIL_UNDO:
        // Asks for no raster layer and no change permission: what counts is that the page holds an
        // undo object.
        return f.layers > 0 && f.shown && PageAccess(f, A_RASTER) && ISL_GetProperty(f.page, DOC_PROP_UNDO_OBJECT);
    case R_STAMP:
        if ((r.flags & ROOT_DOC) && !f.rootIsDocument) return false;
        return f.content && f.shown && f.raster && PageAccess(f, A_RASTER | A_CHANGE) &&
               (CFG_UIconfigured(1044) || WatermarkConfigured());
    case R_BANNER:
        if ((r.flags & ROOT_DOC) && !f.rootIsDocument) return false;
        return f.content && f.shown && f.raster && PageAccess(f, A_RASTER | A_CHANGE) &&
               (CFG_UIconfigured(1045) || BannerConfigured());
    case R_RASTERIZE: {
        if (!PageAccess(f, A_RASTER | A_CHANGE)) return false;
        bool any = false;
        ForLayers(f.page, [&](OBJ_Object* l, int32_t) {
            // The test on any skips the remaining layers after a hit, and a raster layer is
            // accepted before its elements would be enumerated.
            if (!any && ValidLayer(l)) any = Kind(l) == DOC_LAYER_RASTER || HasEditElements(l);
        });
        return any;
    }
    case R_LAYERS_WINDOW: return !(f.mode3D && f.model);
    case R_LINE_WIDTH: {
        int32_t t = CurrentTool(f);
        // Tools 1235 to 1243 and four single ids use a line width. Switching to 1244, for
        // instance, turns the command off and closes the line width window.
        bool on = (t >= 1235 && t <= 1243) || t == 1245 || t == 1248 || t == 1250 || t == 1253;
        if (!on) CloseWindow(COM_GetLineWidthWnd());
        return on;
    }
    // Looks at the caller's argument and not at f.window, which is the result of a lookup and not
    // what was passed in.
    case R_NO_WINDOW: return givenWindow == nullptr;
    case R_3D_PAGE_MODE: return f.page && vx::later::Get().views.is3D(f.page) && f.mode3D;
    case R_3D_PAGE: return f.page && vx::later::Get().views.is3D(f.page);
    case R_3D: return f.mode3D;
    case R_3D_CONTENT: return f.mode3D && f.content;
    case R_3D_MODEL: return f.mode3D && f.model;
    case R_COLOUR: return COM_CheckColourButton(id) != 0;
    }
    // Reached when a rule value has no case above; such a command is disabled.
    return false;
}

// A zero handle means the tool window is not open, and an unknown value gives the same, so
// C_WINDOW then shows the command unchecked.
VXHANDLE ToolWindowOf(int16_t w) {
    switch (w) {
    case W_DETAIL: return COM_GetDetailWnd();
    case W_LAYERS: return COM_GetLayersWnd();
    case W_SYMBOL: return COM_GetSymbolWnd();
    case W_MEASURE: return COM_GetMeasurementWnd();
    case W_THUMB: return COM_GetThumbnailWnd();
    case W_EXPLORER: return COM_GetModelExplorerWnd();
    case W_3DMEASURE: return COM_Get3DMeasurementTools();
    case W_SECTION: return COM_GetCrosSectionWnd();
    case W_3DTRANSFORM: return COM_Get3DTransformationWnd();
    case W_LINEWIDTH: return COM_GetLineWidthWnd();
    default: return 0;
    }
}

bool Checked(const RuleRow& r, int32_t id, const Facts& f) {
    switch (r.check) {
    case C_NONE: return false;
    case C_SCAN: return ISI_ISScanUIVisible() != 0;
    case C_ZOOM_WINDOW: return Nb().windowGet(f.window, 126) != 0;
    // Commands that share a property act as a radio group: 1125, 1126 and 1129 all read property 6
    // and are checked at 1, 0 and 4, so one at most shows a mark.
    case C_VIEW_IS: return f.page && Nb().viewGet(f.window, f.page, r.checkArg) == r.checkValue;
    case C_VIEW_SET: return f.page && Nb().viewGet(f.window, f.page, r.checkArg) != 0;
    case C_WORD: return Nb().viewWord(f.window, f.page, r.checkArg) != 0;
    case C_WORD_IS: return Nb().viewWord(f.window, f.page, r.checkArg) == r.checkValue;
    // Property 14 is written out here, so changing checkArg in the row for 1136 has no effect on
    // this test.
    case C_REFWND: return COM_GetReferenceWindow() != 0 || (f.page && Nb().viewGet(f.window, f.page, 14) != 0);
    case C_TOOL_PLAIN:
    case C_TOOL: return f.window && CurrentTool(f) == id;
    // Beyond the tool being current, the page must have an active edit layer, so the mark goes
    // away when editing ends.
    case C_TOOL_EDIT: return f.edit && CurrentTool(f) == id;
    case C_BUTTON_BOX: return COM_UI_IsButtonBox(r.checkArg) != 0;
    case C_STATUS: return COM_GetStatusWnd() != 0;
    case C_WINDOW: return ToolWindowOf(r.checkArg) != 0;
    }
    return false;
}

} // namespace
} // namespace vx::views

using namespace vx::views;

// The answer combines bit 1 for enabled and bit 2 for checked, so 3 means both. The value 4 stands
// alone and marks a command that is not offered.
int32_t CSL_CheckCommandFeasibility(int32_t id, OBJ_Object* window, OBJ_Object* object) {
    if (IsSystemMenuId(id)) return 1;
    // External commands have no rule row; their state is kept in their own flags. In query 0x50
    // the 0x10 bit asks for the enabled and checked flags, and leaving out 0x20 keeps the call
    // from coming back here.
    if (id >= CSL_FIRST_EXTERNAL) return CSL_CheckCommandEnabling(window, object, id, 0x50);
    const RuleRow* r = FindRule(id);
    if (!r) {
        // An id without a row is logged and disabled, before any facts are gathered for it.
        MSG_LogMsg(0, 34124, id, 0);
        return 0;
    }
    Facts f = Gather(window, object);
    // Must run before Checked: for 1395 it may close the line width window, and the check that
    // follows then looks at the state after closing.
    int32_t result = Enabled(*r, id, f, window) ? 1 : 0;
    // The mark does not depend on the command being enabled: a disabled command whose window is
    // open gives 2.
    if (Checked(*r, id, f)) result |= 2;
    // The 4 replaces the result, so a check mark found above is dropped. For 1060 with three
    // recent files the answer is 4 and not 0.
    if (!(result & 1) && (r->flags & OFFER_NOT)) return 4;
    return result;
}
