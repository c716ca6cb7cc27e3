// Command handlers for pages, layers and the views of document windows.
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "os/window.h"
#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/viw_layers_window.h"
#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "dde/dde_frame.h"
#include "dde/dde_internal.h"

using namespace vx::api::dde;

namespace {

namespace win = os::window;

// Answers text commands about pages, layers and the views of document windows. A handler reads its
// argument strings through A, resolves ids to engine objects, checks the values it restricts,
// hands the work to an engine operation and, where the command has an answer, formats it into the
// reply; 0 means success and other values are error codes. Pairs such as get and set, or plain and
// visible, share a helper that takes the difference as a parameter. The only data held here are
// constant tables, so changes land in engine objects, view properties or the system settings. The
// handlers become reachable through the name table at the end, which PageViewHandlers gives out.
constexpr int32_t kCurrentPage = 107, kPermissions = 27, kDisplayRecord = 35, kHotspotView = 18;
constexpr int32_t kLayerKind = 106, kFileFormat = 132, kRotation = 139, kLayerTitle = 100;
constexpr int32_t kFitting = 154, kFitCode = 155, kFitAlign = 156;
// Upper bound on the ids ImportPages makes room for, whatever range the command asks for.
constexpr int kMostIds = 4000;

// Null gives id 0, so a lookup can be nested straight into a call. Where a handler does not test
// the lookup first, as in GetLayerRGBColor, it is the engine operation that gets the 0 and
// decides.
uint32_t IdOf(OBJ_Object* o) { return o ? OBJ_GetObjectIDTrace(o, VX_HERE) : 0; }
int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : 0; }
// The property value is a pointer carried in an integer. Null in gives null out, and several
// handlers compare the result with a page to learn whether that page is the one on screen.
OBJ_Object* PageOf(OBJ_Object* docwin) {
    return docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, kCurrentPage)) : nullptr;
}
// The page an optional argument names in the window, the window's page without one.
OBJ_Object* PageArg(OBJ_Object* docwin, const Args& A, int k) {
    // A missing argument is replaced by the text "0", so leaving the page out and writing 0 take
    // the same path through DSVR_PageFromArgs.
    return DSVR_PageFromArgs(docwin, A.Has(k) ? A.T(k) : "0");
}
// Goes through TypeOf, so a failed lookup can be passed in without a null test first.
bool IsPage(OBJ_Object* page) { return TypeOf(page) == OBJ_TYPE_PAGE; }

// The descriptor of the object in the window's view; made when `make` and there is none.
OBJ_Object* ViewOf(OBJ_Object* docwin, OBJ_Object* object, bool make) {
    // The callers here pass make as false and use the result as a test of whether the page already
    // has a view in this window; asking must not create one. A null window or object simply counts
    // as having no view.
    if (!docwin || !object) return nullptr;
    auto* d = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0));
    return d || !make ? d : DOC_NewView(docwin, object);
}

// Writes the count, then appends the ids one by one, stopping at the first Put or Add that fails.
// Ids 12 and 15 with ",%lu" give "2,12,15", and an empty list gives "0". The array is not read
// when count is 0, so a null pointer is fine then.
int32_t Ids(char* reply, const char* countFormat, const char* separator, int32_t count, const uint32_t* ids) {
    int32_t r = Put(reply, countFormat, count);
    for (int32_t i = 0; i < count && r == 0; ++i) r = Add(reply, separator, (unsigned long)ids[i]);
    return r;
}

// ---- permission words: API bits and the engine's ----------------------------------------------

struct PermBit {
    // Both numbers are bit positions, not masks. Rows with page false describe permissions that
    // exist for layers and are passed over when a page is handled.
    int api, engine;
    bool page;
};
// The mapping is one to one over engine bits 0 to 9. API bit 1 (value 2), for example, is engine
// bit 4 (0x10), which the permission setters below test by its mask. API bits 6 and 7 have no row
// and are ignored; 10 and 11 are for layers.
constexpr PermBit kPermBits[] = {{0, 0, true}, {1, 4, true},  {2, 5, true},   {3, 1, true},  {4, 3, true},
                                 {5, 6, true}, {8, 8, true},  {9, 9, true},   {10, 7, false}, {11, 2, false}};
// Builds the API word from nothing, so engine bits without a row are not reported. Engine word
// 0x13 has bits 0, 1 and 4, which become API bits 0, 3 and 1, giving 11. Engine bit 7 reads as
// 1024 for a layer and as nothing for a page.
int32_t PermsToAPI(uint32_t engine, bool page) {
    int32_t api = 0;
    for (const PermBit& b : kPermBits)
        if ((b.page || !page) && (engine & (1u << b.engine))) api |= 1 << b.api;
    return api;
}
// Starts from the engine's present word so that bits the API cannot express survive. A bit with a
// row is set or cleared outright: the API word replaces the old permissions and does not add to
// them. For a page, word 0x84 with API value 3 gives 0x95: bits 0 and 4 come on, while the layer
// bits 2 and 7 stay as they were.
uint32_t PermsFromAPI(uint32_t word, int32_t api, bool page) {
    for (const PermBit& b : kPermBits) {
        if (!b.page && page) continue;
        if (api & (1 << b.api)) word |= 1u << b.engine;
        else word &= ~(1u << b.engine);
    }
    // Keeps the low 16 bits of the word; anything above them in the old value is dropped.
    return word & 0xFFFF;
}

// ---- display records ---------------------------------------------------------------------------

// The nine entries of a layer's display record in the order of the set command's values.
int32_t* Entry(SEL_DSP* d, int entry) {
    // Returns the address inside the record, so the same lookup serves reading and writing.
    // Callers dereference it without a null test, so an entry number put into kLayerParms must
    // have a case here.
    switch (entry) {
    case 1: return &d->showSwitches;
    case 2: return &d->renderSwitches;
    case 3: return &d->sample;
    case 4: return &d->scaleToGrey;
    case 5: return &d->invert;
    case 6: return &d->negative;
    case 13: return &d->overrideSwitch;
    case 14: return &d->rotation;
    case 15: return &d->mirror;
    default: return nullptr;
    }
}
// One row describes one value of the display commands. low and high bound what the set command
// accepts, with -1 meaning leave as it is; set tells how an accepted value is stored and get how
// the stored one is reported.
struct LayerParm {
    int entry, low, high;
    enum { Flag, Value, Four } set;
    enum { NotZero, IsOne, Same, IsFour } get;
};
// The row index ties both commands together: row i is argument 2 + i of SetLayerDisplayParms and
// place i in the reply of GetLayerDisplayParms, so moving a row changes both. The fifth row stores
// 4 when given 1 and reports 1 when it finds 4. The third reports 1 for a stored 1 alone, so a
// stored 2 reads as 0.
constexpr LayerParm kLayerParms[9] = {
    {5, -1, 1, LayerParm::Flag, LayerParm::NotZero},  {6, -1, 1, LayerParm::Flag, LayerParm::NotZero},
    {13, -1, 1, LayerParm::Flag, LayerParm::IsOne},   {14, -1, 3, LayerParm::Value, LayerParm::Same},
    {15, -1, 1, LayerParm::Four, LayerParm::IsFour},  {1, -1, 1, LayerParm::Flag, LayerParm::NotZero},
    {2, -1, 1, LayerParm::Flag, LayerParm::NotZero},  {3, -1, 1, LayerParm::Flag, LayerParm::NotZero},
    {4, -1, 1, LayerParm::Flag, LayerParm::NotZero},
};

// The result points at the view's own record: SetLayerDisplayParms writes through it and makes no
// further call to store the values. A null window or object gives null, which lets callers test
// once after several lookups.
SEL_DSP* DisplayRecord(OBJ_Object* docwin, OBJ_Object* object) {
    return docwin && object ? reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, object, kDisplayRecord)) : nullptr;
}

// ---- pages and layers --------------------------------------------------------------------------

int32_t DeleteLayer(int32_t n, char** a, char*) {
    DSVR_ARGS("DeleteLayer");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    // The command names the layer before the page, while the lookup wants window, page, layer.
    // Without a page argument 0 goes in its place.
    OBJ_Object* layer = API_LoadedLayerFromIDs(IdOf(docwin), n == 3 ? A.U(2) : 0, A.U(1));
    if (!layer) return VN_ERR_INVALID_LAYER;
    // When a page is named, the layer must hang directly under it. This is checked before the
    // deletion, so a layer of another page is refused and not removed.
    if (n == 3 && OBJ_GetParentTrace(layer, VX_HERE) != DSVR_PageFromArgs(docwin, A.T(2))) return VN_ERR_INVALID_PAGE;
    return IMPL_DeleteObject(IdOf(layer));
}
// With no page argument the window's current page is the one deleted.
int32_t DeletePage(int32_t n, char** a, char*) {
    DSVR_ARGS("DeletePage");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageArg(docwin, A, 1);
    return page ? IMPL_DeleteObject(IdOf(page)) : VN_ERR_INVALID_PAGE;
}
// The same operation as NewView with its second argument fixed at 0. The reply is the id of the
// new window.
int32_t DuplicateDocwin(int32_t n, char** a, char* reply) {
    DSVR_ARGS("DuplicateDocwin");
    uint32_t id = 0;
    const int32_t r = IMPL_NewView(A.U(0), 0, &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
// file, title and flagsAt are positions in the argument list, not values. Any nonzero number at
// flagsAt becomes flag bit 0, and extraFlags is merged on top.
int32_t SaveObjectOf(const Args& A, int saveAs, int file, int title, int flagsAt, OBJ_Object* docwin, OBJ_Object* o,
                     int16_t format, int32_t extraFlags) {
    const uint32_t flags = (A.I(flagsAt) != 0 ? 1u : 0u) | uint32_t(extraFlags);
    (void)saveAs;
    return IMPL_SaveObject(IdOf(docwin), IdOf(o), flags, format, A.TOrNull(file), A.TOrNull(title));
}
int32_t SavePage(int32_t n, char** a, char*) {
    DSVR_ARGS("SavePage");
    // Only when argument 1 is 1 must a file name be present; otherwise an empty one is let through
    // to the save operation.
    if (A.I(1) == 1 && !*A.T(2)) return VN_ERR_INVALID_PARAMETERS;
    const int32_t sel = A.I(4);
    // The selector is checked before any lookup because the last line turns it into a format with
    // a two-way choice: 0 becomes 600 and 1 becomes 601.
    if (sel != 0 && sel != 1) return VN_ERR_INVALID_FORMAT;
    OBJ_Object* docwin = API_DocwinFromID(A.U(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageArg(docwin, A, 6);
    if (!page) return VN_ERR_INVALID_OBJECT;
    return SaveObjectOf(A, 1, 2, 3, 5, docwin, page, int16_t(sel == 0 ? 600 : 601), 0);
}
int32_t ExportPage(int32_t n, char** a, char*) {
    DSVR_ARGS("ExportPage");
    if (A.I(1) == 1 && !*A.T(2)) return VN_ERR_INVALID_PARAMETERS;
    // The selector is at 5 and the flag at 4 here, the reverse of SavePage, so the two argument
    // lists are not interchangeable.
    const int32_t sel = A.I(5);
    if (sel != 0 && sel != 1) return VN_ERR_INVALID_FORMAT;
    OBJ_Object* docwin = API_DocwinFromID(A.U(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageArg(docwin, A, 6);
    if (!page) return VN_ERR_INVALID_PAGE;
    // Bit 1 of the flags is set in both cases and marks the difference from SavePage; argument 4
    // adds bit 0. The flags are therefore 2 or 3.
    return IMPL_SaveObject(IdOf(docwin), IdOf(page), A.I(4) ? 3u : 2u, int16_t(sel == 0 ? 600 : 601), A.TOrNull(2),
                           A.TOrNull(3));
}
// Shared by SaveLayer and ExportLayer, which differ in extraFlags alone. The layer is looked up
// with page 0, as these commands have no page argument.
int32_t SaveLayerAs(const Args& A, int32_t extraFlags) {
    if (A.I(2) == 1 && !*A.T(3)) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = API_DocwinFromID(A.U(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* layer = API_LayerFromIDs(IdOf(docwin), 0, A.U(1));
    if (!layer) return VN_ERR_INVALID_OBJECT;
    // Turns a count of quarter turns into 0, 90, 180 or 270. In C++ the remainder of a negative
    // number is negative or zero, hence the added 4: 5 gives 90, and -3 gives -3 + 4 = 1, also 90.
    // -1 means leave the rotation alone, so three quarter turns must be given as 3. The property
    // is set on the layer itself before saving and is not put back afterwards.
    if (A.I(7) != -1) ISL_SetProperty(layer, kRotation, VXLPARAM(((A.I(7) % 4 + 4) % 4) * 90));
    const uint32_t flags = (A.I(5) != 0 ? 1u : 0u) | uint32_t(extraFlags);
    return IMPL_SaveObject(IdOf(docwin), IdOf(layer), flags, int16_t(A.I(6)), A.TOrNull(3), A.TOrNull(4));
}
int32_t SaveLayer(int32_t n, char** a, char*) {
    DSVR_ARGS("SaveLayer");
    return SaveLayerAs(A, 0);
}
// Passes 2 as the extra flag, the same bit ExportPage sets.
int32_t ExportLayer(int32_t n, char** a, char*) {
    DSVR_ARGS("SaveLayer");
    return SaveLayerAs(A, 2);
}

int32_t FitLayerToWindow(int32_t n, char** a, char*) {
    DSVR_ARGS("FitLayerToWindow");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return 0;
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 5 ? A.T(4) : nullptr, A.T(1));
    if (!layer) return VN_ERR_INVALID_OBJECT;
    const int32_t fit = A.I(2), align = A.I(3);
    // Two zeros switch fitting off and leave the stored fit and alignment codes alone. A single
    // zero falls through to the tables, where 0 has no row, and is refused.
    if (fit == 0 && align == 0) return ISL_SetProperty(layer, kFitting, 0) == 0 ? 0 : VN_ERR_FAILURE;
    // Pairs of command number and engine code. Fit 4 with alignment 22, for example, becomes 5 and
    // 2. An engine code may itself be 0, as for fit 8, so -1 is what marks a number that was not
    // found.
    static const int32_t kFits[][2] = {{3, 1}, {4, 5}, {5, 6}, {6, 4}, {8, 0}};
    static const int32_t kAligns[][2] = {{1, 5}, {2, 7}, {3, 9}, {4, 1}, {5, 3}, {22, 2}, {23, 6}, {24, 4}, {25, 8}};
    int32_t f = -1, al = -1;
    for (auto& m : kFits)
        if (m[0] == fit) f = m[1];
    for (auto& m : kAligns)
        if (m[0] == align) al = m[1];
    // Both numbers are settled before the first property is written, so a bad alignment cannot
    // leave the layer with a new fit code and an old alignment.
    if (f < 0 || al < 0) return VN_ERR_INVALID_PARAMETERS;
    ISL_SetProperty(layer, kFitCode, f);
    ISL_SetProperty(layer, kFitAlign, al);
    // Fitting is switched on after both codes are in place, and the view is fitted last so that it
    // works from all three.
    ISL_SetProperty(layer, kFitting, 1);
    // The page passed is the layer's own parent, which need not be the page the window is showing.
    CSL_ViewFit(docwin, OBJ_GetParentTrace(layer, VX_HERE));
    return 0;
}
int32_t GetDirtyPageIDs(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDirtyPageIDs");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* list = nullptr;
    // On success the list belongs to this handler, which destroys it below. It may also be null,
    // and the reply is then "0".
    const int32_t r = IMPL_GetPageIDs(IdOf(docwin), &list);
    if (r != 0) return r;
    std::vector<uint32_t> ids;
    for (int32_t i = 0, c = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < c; ++i) {
        OBJ_Object* p = OBJ_ListGetObjectTrace(list, i, VX_HERE);
        // The three checks are joined by or, so a page that meets several of them is still listed
        // once.
        if (DOC_Validate(p, 7, 1, 0) || DOC_Validate(p, 6, 1, 0) || DOC_Validate(p, 8, 0, 0)) ids.push_back(IdOf(p));
    }
    // Only ids were taken from the list, so it can go before the reply is formatted.
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    return Ids(reply, "%u", ",%lu", int32_t(ids.size()), ids.data());
}
int32_t GetDisplayLayer(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDisplayLayer");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    int16_t visible = 0;
    const int32_t r = IMPL_GetDisplayLayer(A.U(0), A.U(1), &visible);
    return r == 0 ? Put(reply, "%d", int(visible)) : r;
}
int32_t GetDocwinRefresh(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetDocwinRefresh");
    int16_t ignore = 0;
    const int32_t r = IMPL_GetDocumentWindowRefresh(A.U(0), &ignore);
    return r == 0 ? Put(reply, "%d", int(ignore)) : r;
}
int32_t GetLayerDirtyStatus(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerDirtyStatus");
    if (!reply) return VN_ERR_INVALID_LAYER;
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 3 ? A.T(2) : nullptr, A.T(1));
    if (!layer) return VN_ERR_INVALID_LAYER;
    return Put(reply, "%d", int(DSVR_StateBits(layer, 0, 5)));
}
int32_t GetLayerDisplayParms(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerDisplayParms");
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 3 ? A.T(2) : nullptr, A.T(1));
    // The window and the layer may each be null here. DisplayRecord turns either case into null,
    // and both end in the same error.
    SEL_DSP* d = DisplayRecord(DSVR_DocwinFromArg(A.T(0)), layer);
    if (!d) return VN_ERR_INVALID_OBJECT;
    int32_t v[9];
    for (int i = 0; i < 9; ++i) {
        // Reads the raw entry; the row's get rule then turns it into the number the command
        // reports. A mirror entry of 4, for example, comes out as 1.
        const int32_t e = *Entry(d, kLayerParms[i].entry);
        switch (kLayerParms[i].get) {
        case LayerParm::NotZero: v[i] = e != 0; break;
        case LayerParm::IsOne: v[i] = e == 1; break;
        case LayerParm::Same: v[i] = e; break;
        case LayerParm::IsFour: v[i] = e == 4; break;
        }
    }
    return Put(reply, "%d,%d,%d,%d,%d,%d,%d,%d,%d", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}
int32_t SetLayerDisplayParms(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerDisplayParms");
    // All nine values are checked before the record is looked up, so one bad value leaves the
    // layer's display unchanged.
    for (int i = 0; i < 9; ++i)
        if (A.I(2 + i) < kLayerParms[i].low || A.I(2 + i) > kLayerParms[i].high) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 12 ? A.T(11) : nullptr, A.T(1));
    SEL_DSP* d = DisplayRecord(docwin, layer);
    if (!d) return VN_ERR_INVALID_OBJECT;
    for (int i = 0; i < 9; ++i) {
        const int32_t value = A.I(2 + i);
        // -1 keeps the present value, which lets a caller change one setting without knowing the
        // other eight.
        if (value == -1) continue;
        // Four stores 4 for any nonzero value, Flag stores 0 or 1, and Value stores the number
        // itself. So 1 as the fifth value puts 4 into the mirror entry, and 3 as the fourth puts 3
        // into the rotation.
        int32_t* e = Entry(d, kLayerParms[i].entry);
        *e = kLayerParms[i].set == LayerParm::Four ? (value ? 4 : 0) : kLayerParms[i].set == LayerParm::Flag ? value != 0
                                                                                                               : value;
    }
    // The window is redrawn only if the layer lies on the page it shows; a change on another page
    // is not visible yet.
    if (OBJ_GetParentTrace(layer, VX_HERE) == PageOf(docwin)) IMPL_Refresh(IdOf(docwin));
    return 0;
}
int32_t GetPageDisplayParms(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageDisplayParms");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageArg(docwin, A, 1);
    if (!page) return VN_ERR_INVALID_PAGE;
    // A query must not bring a view into being, so a page that has none in this window is an
    // error.
    if (!ViewOf(docwin, page, false)) return VN_ERR_INVALID_OBJECT;
    SEL_DSP* d = DisplayRecord(docwin, page);
    if (!d) return VN_ERR_INVALID_OBJECT;
    // Rotation is reported as stored, while the other three are cut down to 0 or 1. A mirror entry
    // counts as on only when it is exactly 4, the value SetPageDisplayParms writes.
    return Put(reply, "%d,%d,%d,%d", d->invert != 0, d->negative != 0, int(d->rotation), d->mirror == 4);
}
int32_t SetPageDisplayParms(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPageDisplayParms");
    const int32_t inv = A.I(1), v2 = A.I(2), v3 = A.I(3), v4 = A.I(4);
    // The limits are tested together before anything is applied. -1 is allowed everywhere and
    // means no change; the rotation goes up to 3, the switches up to 1.
    if (inv < -1 || inv > 1 || v2 < -1 || v2 > 1 || v3 < -1 || v3 > 3 || v4 < -1 || v4 > 1)
        return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    OBJ_Object* page = PageArg(docwin, A, 5);
    // The window was not tested on its own: ViewOf returns null for a null window, so this line
    // covers that case too.
    if (!page || !ViewOf(docwin, page, false)) return VN_ERR_INVALID_OBJECT;
    // Inversion goes through its own view operation, while the other three are written as view
    // properties.
    if (inv != -1) CSL_ViewInvert(docwin, page, inv);
    if (v2 != -1) ISL_SetViewProperty(docwin, page, DOC_VIEW_NEGATIVE, v2 != 0);
    if (v3 != -1) ISL_SetViewProperty(docwin, page, DOC_VIEW_ROTATION, v3);
    if (v4 != -1) ISL_SetViewProperty(docwin, page, DOC_VIEW_MIRROR, v4 ? 4 : 0);
    // The redraw is needed only for the page on screen. Scale mode and maps are set before
    // CSL_ViewRefresh, so that the refresh runs on the updated view.
    if (page == PageOf(docwin)) {
        ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, 9);
        DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin), 0);
        CSL_ViewRefresh(docwin, page, 1);
        // The user interface is refreshed only when the changed window is also the active one.
        if (IdOf(docwin) == API_ActiveDocwinID()) COM_UI_Refresh(docwin);
    }
    return 0;
}
// page is the position of the optional page argument. It is 2 for the query and 3 for the set
// command, where the new format takes position 2. The set path returns before reply is touched, so
// its caller may pass null.
int32_t LayerFileFormat(const Args& A, int page, char* reply, bool set) {
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), A.Has(page) ? A.T(page) : nullptr, A.T(1));
    if (!layer) return VN_ERR_INVALID_LAYER;
    if (set) return IMPL_SetFileFormat(layer, A.I(2));
    int32_t format = 0;
    const int32_t r = IMPL_GetFileFormat(layer, &format);
    return r == 0 ? Put(reply, "%d", int(format)) : r;
}
int32_t GetLayerFileFormat(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerFileFormat");
    return LayerFileFormat(A, 2, reply, false);
}
int32_t SetLayerFileFormat(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerFileFormat");
    return LayerFileFormat(A, 3, nullptr, true);
}
int32_t GetLayerFilename(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerFilename");
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 3 ? A.T(2) : nullptr, A.T(1));
    if (!layer) return VN_ERR_INVALID_OBJECT;
    // The name is written straight into the reply with kReplySize as its limit, so the buffer must
    // be at least that large. With no reply buffer nothing is asked and the result is 0.
    return reply ? IMPL_GetFilename(layer, reply, kReplySize) : 0;
}
int32_t SetLayerFilename(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerFilename");
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 4 ? A.T(3) : nullptr, A.T(1));
    return layer ? IMPL_SetFilename(layer, A.T(2)) : VN_ERR_INVALID_OBJECT;
}
int32_t GetLayerIDs(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerIDs");
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageArg(docwin, A, 1);
    if (!page) return VN_ERR_INVALID_PAGE;
    int16_t count = 0;
    void* list = nullptr;
    const int32_t r = IMPL_GetLayerIDs(&count, &list, IdOf(page));
    if (r != 0) return r;
    // A null list or a negative count is treated as no layers, so that Ids cannot read through a
    // null pointer.
    const int32_t c = list ? (count < 0 ? 0 : count) : 0;
    const int32_t w = Ids(reply, "%d", ",%lu", c, static_cast<const uint32_t*>(list));
    // The engine hands the list over and this handler must free it. That has to wait until Ids has
    // formatted the reply, as Ids reads the list directly.
    if (list) RMM_Free(list);
    return w;
}
// Takes the result of the engine call as well, so callers can pass everything on and the error
// comes back unchanged. The four numbers need a buffer each because all of the texts are in use at
// once in the single Put.
int32_t MerReply(char* reply, int32_t r, double x1, double y1, double x2, double y2) {
    if (r != 0) return r;
    char b[4][64];
    return Put(reply, "%s, %s, %s, %s", Real(b[0], 64, x1, 3), Real(b[1], 64, y1, 3), Real(b[2], 64, x2, 3),
               Real(b[3], 64, y2, 3));
}
// The layer is resolved to an object first, and its own id then goes to the engine. Only the
// visible variant also needs the window, since what is visible depends on it. The page argument at
// 3 is optional.
int32_t LayerMER(const Args& A, char* reply, bool visible) {
    OBJ_Object* layer = API_LoadedLayerFromIDs(A.U(0), A.Has(3) ? A.U(3) : 0, A.U(1));
    if (!layer) return VN_ERR_INVALID_LAYER;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const int32_t r = visible ? IMPL_GetVisibleObjectMER(&x1, &y1, &x2, &y2, A.U(0), IdOf(layer), A.I(2))
                              : IMPL_GetObjectMER(&x1, &y1, &x2, &y2, IdOf(layer), A.I(2));
    return MerReply(reply, r, x1, y1, x2, y2);
}
int32_t GetLayerMER(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerMER");
    return LayerMER(A, reply, false);
}
int32_t GetVisibleLayerMER(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetVisibleLayerMER");
    return LayerMER(A, reply, true);
}
// The page form of LayerMER. Here argument 1 names the page and there is no further id.
int32_t PageMER(const Args& A, char* reply, bool visible) {
    OBJ_Object* page = API_PageFromIDs(A.U(0), A.U(1));
    if (!page) return VN_ERR_INVALID_PAGE;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const int32_t r = visible ? IMPL_GetVisibleObjectMER(&x1, &y1, &x2, &y2, A.U(0), IdOf(page), A.I(2))
                              : IMPL_GetObjectMER(&x1, &y1, &x2, &y2, IdOf(page), A.I(2));
    return MerReply(reply, r, x1, y1, x2, y2);
}
int32_t GetPageMER(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageMER");
    return PageMER(A, reply, false);
}
int32_t GetVisiblePageMER(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetVisiblePageMER");
    return PageMER(A, reply, true);
}
int32_t GetLayerPerms(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerPerms");
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 3 ? A.T(2) : nullptr, A.T(1));
    if (!layer) return VN_ERR_INVALID_OBJECT;
    // The false lets the two layer permissions through, so the reply may contain 1024 and 2048;
    // GetPagePerms passes true and never reports them.
    return Put(reply, "%d", int(PermsToAPI(uint32_t(ISL_GetProperty(layer, kPermissions)), false)));
}
int32_t GetPagePerms(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPagePerms");
    OBJ_Object* page = PageArg(DSVR_DocwinFromArg(A.T(0)), A, 1);
    // Tests the type and not merely for null, since the permission table is read with the page
    // rule below.
    if (!IsPage(page)) return VN_ERR_INVALID_OBJECT;
    return Put(reply, "%d", int(PermsToAPI(uint32_t(ISL_GetProperty(page, kPermissions)), true)));
}
int32_t SetPagePerms(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPagePerms");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageArg(docwin, A, 2);
    if (!IsPage(page)) return VN_ERR_INVALID_OBJECT;
    // The old word is needed twice: as the base that keeps the bits the API does not cover, and to
    // see afterwards what changed.
    const uint32_t before = uint32_t(ISL_GetProperty(page, kPermissions));
    const uint32_t after = PermsFromAPI(before, A.I(1), true);
    ISL_SetProperty(page, kPermissions, VXLPARAM(after));
    // Once a page loses engine bit 4 (API value 2), its hotspot view in this window is switched
    // off as well. The two further tests restrict this to a page that has a view here with the
    // property on.
    if (!(after & 0x10) && ViewOf(docwin, page, false) && ISL_GetViewProperty(docwin, page, kHotspotView))
        ISL_SetViewProperty(docwin, page, kHotspotView, 0);
    if (page == PageOf(docwin)) VIW_DisplayComponent(docwin);
    // The exclusive or leaves the bits that differ. 0x13 changed to 0x03 gives 0x10 and rebuilds
    // the whole user interface; a change in other bits needs only the lighter refresh.
    if ((before ^ after) & 0x10) CSU_RebuildUI();
    else COM_UI_Refresh(docwin);
    return 0;
}
int32_t SetLayerPerms(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerPerms");
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 4 ? A.T(3) : nullptr, A.T(1));
    if (!layer) return VN_ERR_INVALID_OBJECT;
    const uint32_t before = uint32_t(ISL_GetProperty(layer, kPermissions));
    const uint32_t after = PermsFromAPI(before, A.I(2), false);
    ISL_SetProperty(layer, kPermissions, VXLPARAM(after));
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    // 0x74 covers engine bits 2, 4, 5 and 6, which are API bits 11, 1, 2 and 5. A change confined
    // to other permissions does not refresh the user interface.
    if ((before ^ after) & 0x74) COM_UI_Refresh(docwin);
    // A layer without engine bit 4 may still hold one of the page's two active places. Both ids
    // are compared because the layer can be in either, and the active layer is left alone when it
    // is some other one.
    if (!(after & 0x10) && docwin) {
        uint32_t raster = 0, active = 0;
        if (IMPL_GetActiveLayer(IdOf(docwin), IdOf(PageOf(docwin)), &raster, &active) == 0 &&
            (raster == IdOf(layer) || active == IdOf(layer)))
            IMPL_SetActiveLayer(IdOf(docwin), IdOf(layer), 0);
    }
    // Runs even if the word did not change, so the layers window is brought up to date after each
    // successful call that has a window.
    if (docwin) VIW_UpdateLayersWin(docwin, PageOf(docwin));
    return 0;
}
int32_t GetLayerRGBColor(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerRGBColor");
    uint32_t layerID = A.U(1);
    // With a nonzero page the number is resolved within that page and replaced by the layer's id.
    // If that finds nothing the id becomes 0. Without a page the argument goes to the engine as it
    // was given.
    if (n == 3 && A.U(2) != 0) layerID = IdOf(API_LayerFromIDs(A.U(0), A.U(2), layerID));
    int16_t red = 0, green = 0, blue = 0;
    const int32_t r = IMPL_GetLayerRGBColor(A.U(0), layerID, &red, &green, &blue);
    return r == 0 ? Put(reply, "%d,%d,%d", red, green, blue) : r;
}
int32_t GetNumberLayers(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetNumberLayers");
    // -1 names no window, so there is no current page to fall back on and a page must be given as
    // the second argument.
    if (A.I(0) == -1 && n == 1) return VN_ERR_INVALID_PAGE;
    int16_t count = 0;
    const int32_t r = IMPL_GetNumberLayers(A.U(0), n == 2 ? A.U(1) : 0, &count);
    // The count comes in a signed 16-bit variable. Going through uint16_t prints a count above
    // 32767 properly: 40000 would otherwise show as a negative number.
    return r == 0 ? Put(reply, "%u", unsigned(uint16_t(count))) : r;
}
// A number naming a document window is that window's id; anything else passes as it is.
uint32_t WindowOrObject(const Args& A) {
    // If the text resolves to no window, the number itself is passed on and the engine operation
    // judges whether it names something usable.
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    return docwin ? IdOf(docwin) : A.U(0);
}
int32_t GetNumberPages(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetNumberPages");
    int16_t count = 0;
    const int32_t r = IMPL_GetNumberPages(WindowOrObject(A), &count);
    return r == 0 ? Put(reply, "%u", unsigned(uint16_t(count))) : r;
}
int32_t GetPageCalibration(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageCalibration");
    double scale = 0;
    int16_t units = 0, set = 0;
    const int32_t r = IMPL_GetPageCalibration(A.U(0), A.U(1), &scale, &units, &set);
    if (r != 0) return r;
    // An uncalibrated page answers with "0" alone; a calibrated one with 1, the scale and the
    // units. A reader must look at the first field before expecting the others.
    if (!set) return Put(reply, "0");
    char b[80];
    return Put(reply, "1,%s,%u", Real(b, sizeof b, scale, 16), unsigned(uint16_t(units)));
}
int32_t SetPageCalibration(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPageCalibration");
    return IMPL_SetPageCalibration(A.U(0), A.U(1), A.R(2), int16_t(A.I(3)));
}
int32_t GetPageDirtyStatus(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageDirtyStatus");
    OBJ_Object* page = PageArg(DSVR_DocwinFromArg(A.T(0)), A, 2);
    if (!page) return VN_ERR_INVALID_OBJECT;
    // Argument 1 goes where GetLayerDirtyStatus passes a fixed 0, which is why the optional page
    // is at position 2 here.
    return Put(reply, "%d", int(DSVR_StateBits(page, A.I(1), 5)));
}
// Clears the state, then sets bits 0 to 3; the caption follows.
void SetStateBits(OBJ_Object* object, OBJ_Object* docwin, int32_t bits) {
    // Clearing comes first, so the bits describe the whole new state and do not add to the old
    // one. 6 leaves the object modified and deleted, and 0 sets nothing after the clearing.
    DOC_Set(object, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    DOC_Set(object, DOC_SET_CLEAR_DELETED, 0, 0);
    if (bits & 1) DOC_Set(object, DOC_SET_CLEAR_MODIFIED, 0, 0);
    if (bits & 2) DOC_Set(object, DOC_SET_MODIFIED, 0, 0);
    if (bits & 4) DOC_Set(object, DOC_SET_DELETED, 0, 0);
    if (bits & 8) DOC_Set(object, DOC_SET_NEW, 0, 0);
    // The window is updated last, so that it shows the final state and not one of the steps.
    // Without a window the state is still set.
    if (docwin) VIW_UpdateWindow(docwin, 0);
}
int32_t SetLayerDirtyStatus(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerDirtyStatus");
    // Layers accept any combination of the four bits, so 0 to 15 are valid.
    if (A.I(2) < 0 || A.I(2) > 15) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* layer = DSVR_LayerFromArgs(A.T(0), n == 4 ? A.T(3) : nullptr, A.T(1));
    if (!layer) return VN_ERR_INVALID_OBJECT;
    SetStateBits(layer, DSVR_DocwinFromArg(A.T(0)), A.I(2));
    return 0;
}
int32_t SetPageDirtyStatus(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPageDirtyStatus");
    // Only bits 0, 1 and 3 are accepted for a page; bit 2, which marks an object deleted, is
    // refused. So 11 passes while 4 and 16 fail. A negative number fails too, because its sign bit
    // is set.
    if (A.I(1) & ~0xB) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    OBJ_Object* page = PageArg(docwin, A, 2);
    if (!page) return VN_ERR_INVALID_OBJECT;
    SetStateBits(page, docwin, A.I(1));
    return 0;
}
// One body for both page format commands. The query needs the reply, while the set path leaves
// before using it and reads the new format from argument 2.
int32_t PageFileFormat(const Args& A, char* reply, bool set) {
    OBJ_Object* page = API_PageFromIDs(A.U(0), A.U(1));
    if (!page) return VN_ERR_INVALID_OBJECT;
    if (set) return IMPL_SetFileFormat(page, A.I(2));
    int32_t format = 0;
    const int32_t r = IMPL_GetFileFormat(page, &format);
    return r == 0 ? Put(reply, "%d", int(format)) : r;
}
int32_t GetPageFileFormat(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageFileFormat");
    return PageFileFormat(A, reply, false);
}
int32_t SetPageFileFormat(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPageFileFormat");
    return PageFileFormat(A, nullptr, true);
}
int32_t GetPageFilename(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageFilename");
    // A missing page argument becomes id 0 in the lookup.
    OBJ_Object* page = API_PageFromIDs(A.U(0), A.Has(1) ? A.U(1) : 0);
    if (!page) return VN_ERR_INVALID_OBJECT;
    return reply ? IMPL_GetFilename(page, reply, kReplySize) : 0;
}
int32_t SetPageFilename(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPageFilename");
    OBJ_Object* page = PageArg(DSVR_DocwinFromArg(A.T(0)), A, 2);
    return page ? IMPL_SetFilename(page, A.T(1)) : VN_ERR_INVALID_OBJECT;
}
int32_t GetPageID(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageID");
    uint32_t id = 0;
    const int32_t r = IMPL_GetPageID(WindowOrObject(A), int16_t(A.I(1)), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t GetPageIDs(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageIDs");
    OBJ_Object* list = nullptr;
    // A zero in the first argument stands for the active window. As in GetDirtyPageIDs, the
    // returned list is destroyed here once its ids are copied.
    const int32_t r = IMPL_GetPageIDs(A.U(0) ? A.U(0) : API_ActiveDocwinID(), &list);
    if (r != 0) return r;
    std::vector<uint32_t> ids;
    for (int32_t i = 0, c = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < c; ++i)
        ids.push_back(IdOf(OBJ_ListGetObjectTrace(list, i, VX_HERE)));
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    return Ids(reply, "%u", ",%lu", int32_t(ids.size()), ids.data());
}
int32_t GetPageNumber(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetPageNumber");
    OBJ_Object* page = PageArg(DSVR_DocwinFromArg(A.T(0)), A, 1);
    if (!page) return VN_ERR_INVALID_OBJECT;
    int16_t number = 0;
    const int32_t r = IMPL_GetPageNumber(IdOf(page), &number);
    return r == 0 ? Put(reply, "%u", unsigned(uint16_t(number))) : r;
}
int32_t GetParentPageID(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetParentPageID");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_OBJECT;
    OBJ_Object* page = PageArg(docwin, A, 1);
    if (!page) return VN_ERR_INVALID_OBJECT;
    uint32_t id = 0;
    const int32_t r = IMPL_GetParentID(IdOf(page), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t GetUse4Up(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetUse4Up");
    int32_t v = 0;
    const int32_t r = IMPL_GetProperty(A.U(0), 0x11016, 0, &v);
    return r == 0 ? Put(reply, "%u", unsigned(v)) : r;
}
// Reads the property for the page the window is showing, so the answer can differ after a page
// change. The numbers the three callers pass are view properties; the matching set commands go
// through ViewSwitch with a different set of ids.
int32_t ViewFlag(const Args& A, char* reply, int32_t property) {
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    return Put(reply, "%u", unsigned(ISL_GetViewProperty(docwin, PageOf(docwin), property)));
}
int32_t GetViewHairlines(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetViewHairlines");
    return ViewFlag(A, reply, 29);
}
int32_t GetViewMonochrome(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetViewMonochrome");
    return ViewFlag(A, reply, 31);
}
int32_t GetViewWireframes(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetViewWireframes");
    return ViewFlag(A, reply, 30);
}
int32_t GetVisiblePageArea(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetVisiblePageArea");
    int16_t units = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Leaving out the page sends 0 in its place.
    const int32_t r = IMPL_GetVisiblePageArea(A.U(0), n == 2 ? A.U(1) : 0, &units, &x1, &y1, &x2, &y2);
    return r == 0 ? Put(reply, "%u,%ld,%ld,%ld,%ld", unsigned(uint16_t(units)), long(x1), long(y1), long(x2), long(y2))
                  : r;
}
int32_t GetZoomFactor(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetZoomFactor");
    double scale = 0;
    int32_t x = 0, y = 0;
    const int32_t r = IMPL_GetZoomFactor(A.U(0), 0, &scale, &x, &y);
    if (r != 0) return r;
    char b[64];
    return Put(reply, "%s,%ld,%ld", Real(b, sizeof b, scale, 6), long(x), long(y));
}
int32_t GotoBookmark(int32_t n, char** a, char*) {
    DSVR_ARGS("GotoBookmark");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    if (!*A.T(1)) return VN_ERR_INVALID_OBJECT;
    OBJ_Object* current = PageOf(docwin);
    OBJ_Object* found = nullptr;
    // The search starts from the current page. A bookmark that is not found is no error here: the
    // command ends with 0 and the window stays where it is.
    if (!current || ISL_PageBookmarkSearch(current, VXLPARAM(A.T(1)), &found) != 0 || !found) return 0;
    // If the bookmark lies on the page already shown, there is neither a notice nor a page change.
    if (found != current) {
        // The notice goes out before the window moves, while the old page is still the current
        // one.
        API_NotifyChangePage(docwin, found);
        return IMPL_GotoPageID(IdOf(docwin), IdOf(found));
    }
    return 0;
}
int32_t GotoPage(int32_t n, char** a, char*) {
    DSVR_ARGS("GotoPage");
    // Page number 0 is refused here. Other numbers, negative ones included, are cut to 16 bits and
    // judged by the engine.
    if (A.I(1) == 0) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_GotoPage(A.U(0), int16_t(A.I(1)));
}
int32_t GotoPageID(int32_t n, char** a, char*) {
    DSVR_ARGS("GotoPageID");
    if (A.U(1) == 0) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_GotoPageID(A.U(0), A.U(1));
}
int32_t GotoPageRelative(int32_t n, char** a, char*) {
    DSVR_ARGS("GotoPageRelative");
    return IMPL_GotoPageRelative(A.U(0), int16_t(A.I(1)));
}
int32_t ImportLayer(int32_t n, char** a, char* reply) {
    DSVR_ARGS("ImportLayer");
    if (!*A.T(1)) return VN_ERR_INVALID_FILENAME;
    // With -1 as the window, argument 4 is taken as the object id of the page and no window is
    // involved. Otherwise the page is looked up in the window, and leaving it out selects the
    // window's current page.
    OBJ_Object* page = A.I(0) == -1 ? OBJ_GetObjectFromIDTrace(uint32_t(DSVR_ArgLoose(A.T(4))), VX_HERE)
                                    : PageArg(API_DocwinFromID(A.U(0)), A, 4);
    if (!page) return VN_ERR_INVALID_OBJECT;
    const int16_t location = int16_t(A.I(5));
    // Location 0 skips the check; any other value must pass API_CheckLocation before the file is
    // imported.
    if (location != 0 && API_CheckLocation(location) != 0) return VN_ERR_INVALID_LOCATION;
    uint32_t id = 0;
    const int32_t r = IMPL_ImportLayer(IdOf(page), location, A.T(1), &id);
    if (r != 0) return r;
    // The title can be set only now, as it needs the new layer's id. Its result does not change
    // the reply, because the layer exists by this point and the caller needs the id.
    if (*A.T(2)) IMPL_SetPropertyString(id, kLayerTitle, 0, A.T(2));
    return Put(reply, "%lu", (unsigned long)id);
}
int32_t ImportPage(int32_t n, char** a, char* reply) {
    DSVR_ARGS("ImportPage");
    uint32_t id = 0;
    // Argument 6 is passed ahead of the two texts at 4 and 5. In ImportPages the matching value is
    // at 7, since 5 and 6 hold the page range there.
    const int32_t r = IMPL_ImportPage(A.U(0), int16_t(A.I(1)), int16_t(A.I(2)), A.U(3), int16_t(A.I(6)), A.T(4),
                                      A.T(5), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
// The range is checked before room for its ids is made: a reversed or negative range never
// sizes an allocation.
int32_t ImportPages(int32_t n, char** a, char* reply) {
    DSVR_ARGS("ImportPages");
    const int32_t first = A.I(5), last = A.I(6);
    int32_t room = kMostIds;
    // A first page of -1 skips the range test, so last is not examined and the full room of 4000
    // ids is used.
    if (first != -1) {
        if (first < 1 || first > last) return VN_ERR_INVALID_PARAMETERS;
        // The range counts both ends: pages 3 to 7 need 5 ids, and 1 to 5000 is cut to 4000. As
        // first is at least 1 here, the sum cannot overflow even for the largest last.
        room = last - first + 1 > kMostIds ? kMostIds : last - first + 1;
    }
    std::vector<uint32_t> ids;
    try {
        ids.assign(size_t(room), 0);
    } catch (...) {
        // Running out of memory becomes an error code, so the exception does not leave the
        // handler.
        return VN_ERR_MEMORY;
    }
    int32_t count = 0;
    const int32_t r = IMPL_ImportPages(A.U(0), int16_t(A.I(1)), int16_t(A.I(2)), A.U(3), int16_t(A.I(7)), A.T(4),
                                       first, last, room, ids.data(), &count);
    if (r != 0) return r;
    // The reported count is forced into 0 to room before it is used as a limit, so the loop below
    // cannot read beyond the vector.
    count = count < 0 ? 0 : count > room ? room : count;
    // No imported page gives "0". Otherwise the reply holds the ids alone, parted by a comma and a
    // space, without the leading count that GetPageIDs writes.
    if (count == 0) return Put(reply, "%lu", 0ul);
    int32_t w = Put(reply, "%lu", (unsigned long)ids[0]);
    for (int32_t i = 1; i < count && w == 0; ++i) w = Add(reply, ", %lu", (unsigned long)ids[i]);
    return w;
}
// A layer by id, or else by number within the active window's page.
OBJ_Object* LayerByIdOrNumber(uint32_t v) {
    // The id wins: a number that is both a layer's id and a position in the active page selects
    // the layer with that id, which is found without regard to any window.
    if (OBJ_Object* l = API_LayerFromID(v)) return l;
    return API_LayerFromIDs(API_ActiveDocwinID(), 0, v);
}
int32_t MoveLayer(int32_t n, char** a, char*) {
    DSVR_ARGS("MoveLayer");
    OBJ_Object* layer = LayerByIdOrNumber(A.U(0));
    OBJ_Object* rel = LayerByIdOrNumber(A.U(1));
    // TypeOf accepts null, so this rejects a layer that was not found as well as an object of
    // another type.
    if (TypeOf(layer) != OBJ_TYPE_LAYER || TypeOf(rel) != OBJ_TYPE_LAYER) return VN_ERR_INVALID_LAYER;
    return IMPL_MoveLayer(IdOf(layer), IdOf(rel), A.I(2), A.I(3), A.I(4), A.I(5), A.I(6));
}
int32_t NewExternalView(int32_t n, char** a, char*) {
    DSVR_ARGS("NewExternalView");
    // Argument 1 is reduced to a switch: 1 stays 1 and anything else becomes 0. NewView does the
    // same.
    return IMPL_NewExternalView(A.U(0), int16_t(A.I(1) == 1 ? 1 : 0), A.U(2), A.I(3));
}
int32_t NewLayer(int32_t n, char** a, char* reply) {
    DSVR_ARGS("NewLayer");
    if (A.I(1) < 1 || A.I(1) > 5) return VN_ERR_INVALID_PARAMETERS;
    uint32_t pageID = n == 3 ? A.U(2) : 0;
    // A nonzero page id is used directly, and the window argument is then not looked at. The
    // window matters only when its current page has to be the target.
    if (!pageID) {
        OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
        if (!docwin) return VN_ERR_INVALID_DOCWIN;
        pageID = IdOf(PageOf(docwin));
    }
    uint32_t id = 0;
    const int32_t r = IMPL_NewLayer(pageID, int16_t(A.I(1)), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t NewPage(int32_t n, char** a, char* reply) {
    DSVR_ARGS("NewPage");
    if (A.I(2) < 0 || A.I(2) > 3) return VN_ERR_INVALID_PARAMETERS;
    OBJ_Object* docwin = API_DocwinFromID(A.U(0));
    // The first argument may name a window or a document. For a document, the first window on its
    // root is used, because the new page is made in relation to the page a window shows.
    if (!docwin) {
        OBJ_Object* doc = API_DocumentFromID(A.U(0));
        if (doc) API_FirstDocwinOfDocument(&docwin, OBJ_GetRootTrace(doc, VX_HERE));
    }
    if (!docwin) return VN_ERR_INVALID_OBJECT;
    uint32_t id = 0;
    const int32_t r =
        IMPL_NewPage(IdOf(PageOf(docwin)), int16_t(A.I(1)), int16_t(A.I(2)), A.U(3), int16_t(A.I(4)), A.T(5), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t NewView(int32_t n, char** a, char* reply) {
    DSVR_ARGS("NewView");
    uint32_t id = 0;
    const int32_t r = IMPL_NewView(A.U(0), int16_t(A.I(1) == 1 ? 1 : 0), &id);
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}
int32_t Refresh(int32_t n, char** a, char*) {
    DSVR_ARGS("Refresh");
    return IMPL_Refresh(A.U(0));
}
int32_t ReorderLayers(int32_t n, char** a, char*) {
    DSVR_ARGS("ReorderLayers");
    OBJ_Object* page = API_PageFromIDs(A.U(0), n == 4 ? A.U(3) : 0);
    if (!page) return VN_ERR_INVALID_PAGE;
    OBJ_Object* layer = API_LayerOfPage(page, A.U(1));
    // The number is tried among the page's own layers first, and then as the id of any layer.
    if (!layer) layer = API_LayerFromID(A.U(1));
    if (!layer) return VN_ERR_INVALID_LAYER;
    // The lookup by id can return a layer of another page, so the parent is compared before the
    // order is changed.
    if (OBJ_GetParentTrace(layer, VX_HERE) != page) return VN_ERR_INVALID_PAGE;
    return IMPL_ReorderLayers(IdOf(layer), int16_t(A.I(2)));
}
int32_t ReorderPage(int32_t n, char** a, char*) {
    DSVR_ARGS("ReorderPage");
    return IMPL_ReorderPage(A.U(1), int16_t(A.I(2)), int16_t(A.I(3)), A.U(4));
}
int32_t ResizePage(int32_t n, char** a, char* reply) {
    DSVR_ARGS("ResizePage");
    OBJ_Object* page = nullptr;
    const uint32_t docwin = A.U(0) ? A.U(0) : API_ActiveDocwinID();
    const int32_t r = IMPL_ResizePage(docwin, A.R(1), A.R(2), &page);
    if (r != 0) return r;
    // When the operation gives back a page, a new window is made for it and the reply is that
    // window's id. Otherwise the reply is the id of the window the command worked on.
    return Put(reply, "%lu", (unsigned long)(page ? IMPL_CreateNewDocwinForNewDocument(docwin, page) : docwin));
}
int32_t SetDisplayLayer(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDisplayLayer");
    return IMPL_SetDisplayLayer(A.U(0), A.U(1), A.I(2));
}
int32_t SetDocwinRefresh(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDocwinRefresh");
    return IMPL_SetDocumentWindowRefresh(A.U(0), int16_t(A.I(1)));
}
int32_t SetDocwinScrollBars(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDocwinScrollBars");
    return IMPL_SetDocumentScrollBars(A.U(0), A.I(1));
}
int32_t SetPageScrollBars(int32_t n, char** a, char*) {
    DSVR_ARGS("SetPageScrollBars");
    return IMPL_SetPageScrollBars(A.U(0), A.U(1), A.I(2));
}
int32_t SetFullScreenRepaints(int32_t n, char** a, char*) {
    DSVR_ARGS("SetFullScreenRepaints");
    // The settings are edited in place and belong to the system, not to a window, which is why the
    // command has no window argument.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!sys) return VN_ERR_FAILURE;
    // Bit 3 of the display flags lets a scroll shift the window's picture and draw only the
    // uncovered strip; full-screen repaints take it away, so every scroll redraws the window.
    if (A.I(0)) sys->optMode &= ~0x8;
    else sys->optMode |= 0x8;
    return 0;
}
int32_t SetInvert(int32_t n, char** a, char*) {
    DSVR_ARGS("SetInvert");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageOf(docwin);
    // A failed inversion ends here, so that view and user interface are refreshed only after a
    // real change.
    if (CSL_ViewInvert(docwin, page, A.I(1)) != 0) return VN_ERR_FAILURE;
    CSL_ViewRefresh(docwin, page, 1);
    COM_UI_Refresh(docwin);
    return 0;
}
int32_t SetLayerColor(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerColor");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageArg(docwin, A, 3);
    if (!page) return VN_ERR_INVALID_PAGE;
    OBJ_Object* layer = API_LayerOfPage(page, A.U(1));
    // The number was not found among the page's layers, so it is tried as an object id. The class
    // test keeps an id that belongs to some other sort of object from being used as a layer.
    if (!layer) {
        OBJ_Object* o = OBJ_GetObjectFromIDTrace(A.U(1), VX_HERE);
        layer = o && OBJ_GetClassTrace(o, VX_HERE) == 1 ? o : nullptr;
    }
    if (!layer) return VN_ERR_INVALID_LAYER;
    uint32_t colour = 0;
    // 0 skips the conversion and leaves the colour at 0. Together with the range test that
    // follows, the accepted numbers are 0 to 15, and other values get the same error.
    if (A.I(2) != 0 && DSVR_ColourOfNumber(A.I(2), &colour) != 0) return VN_ERR_INVALID_PARAMETERS;
    if (A.I(2) < 0 || A.I(2) > 15) return VN_ERR_INVALID_PARAMETERS;
    return CSU_LayerSetColour(docwin, page, layer, colour) == 0 ? 0 : VN_ERR_FAILURE;
}
int32_t SetLayerRGBColor(int32_t n, char** a, char*) {
    DSVR_ARGS("SetLayerRGBColor");
    OBJ_Object* docwin = API_DocwinFromID(A.U(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* layer = API_LayerFromIDs(A.U(0), n == 6 ? A.U(5) : 0, A.U(1));
    if (!layer) return VN_ERR_INVALID_LAYER;
    return IMPL_SetLayerRGBColor(A.U(0), IdOf(layer), int16_t(A.I(2)), int16_t(A.I(3)), int16_t(A.I(4)));
}
int32_t SetScrollBars(int32_t n, char** a, char*) {
    DSVR_ARGS("SetScrollBars");
    const VXHANDLE w = DSVR_DocwinWindowFromArg(A.T(0));
    if (!w) return VN_ERR_INVALID_DOCWIN;
    // Bit 0 stands for the horizontal bar and bit 1 for the vertical one, so 3 shows both and 0
    // neither. As in the Win32 call of this name, a range whose two ends are equal hides the bar.
    win::SetScrollRange(w, win::SB_HORZ, 0, (A.I(1) & 1) ? 10000 : 0, true);
    win::SetScrollRange(w, win::SB_VERT, 0, (A.I(1) & 2) ? 10000 : 0, true);
    return 0;
}
int32_t ScrollOrZoomStep(const Args& A, int32_t property) {
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    // The property takes the address of a float, so the number is narrowed from double into a
    // local first. Its address is what goes into the integer parameter, not the number.
    float step = float(A.R(1));
    ISL_SetViewProperty(docwin, PageOf(docwin), property, VXLPARAM(&step));
    return 0;
}
int32_t SetScrollStep(int32_t n, char** a, char*) {
    DSVR_ARGS("SetScrollStep");
    return ScrollOrZoomStep(A, 33);
}
int32_t SetZoomStep(int32_t n, char** a, char*) {
    DSVR_ARGS("SetZoomStep");
    return ScrollOrZoomStep(A, 16);
}
int32_t SetScrollView(int32_t n, char** a, char*) {
    DSVR_ARGS("SetScrollView");
    if (A.I(1) < 1 || A.I(1) > 25) return VN_ERR_INVALID_PARAMETERS;
    const int32_t r = IMPL_SetProperty(A.U(0), 0x100B, 0, A.I(1));
    // The engine reports an unknown id as a bad object. For this command that id names a window,
    // so the error is translated and others pass unchanged.
    return r == VN_ERR_INVALID_OBJECT ? VN_ERR_INVALID_DOCWIN : r;
}
// The set side of the three view switches. Argument 1 goes to the engine as it is, and an unknown
// id is reported as a bad window in the way SetScrollView does.
int32_t ViewSwitch(const Args& A, int32_t property) {
    const int32_t r = IMPL_SetProperty(A.U(0), property, 0, A.I(1));
    return r == VN_ERR_INVALID_OBJECT ? VN_ERR_INVALID_DOCWIN : r;
}
int32_t SetViewHairlines(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewHairlines");
    return ViewSwitch(A, 0x1100D);
}
int32_t SetViewWireframes(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewWireframes");
    return ViewSwitch(A, 0x1100E);
}
int32_t SetViewMonochrome(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewMonochrome");
    return ViewSwitch(A, 0x1100F);
}
int32_t SetViewMode(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewMode");
    // The same argument is resolved twice: to the native window, which takes messages and scroll
    // ranges, and to the engine object, which holds the view properties.
    const VXHANDLE w = DSVR_DocwinWindowFromArg(A.T(0));
    if (!w) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    OBJ_Object* page = PageOf(docwin);
    const int32_t flag = A.I(2);
    switch (A.I(1)) {
    case 1: win::SendMessage(w, win::WM_COMMAND, 1136, 0); return 0;
    case 2:
    case 3:
        // Mode 2 is the horizontal bar and 3 the vertical one. The native range and the page's
        // view property are changed together, so that they agree when the window is repainted.
        win::SetScrollRange(w, A.I(1) == 2 ? win::SB_HORZ : win::SB_VERT, 0, flag ? 10000 : 0, true);
        ISL_SetViewProperty(docwin, page, A.I(1) == 2 ? 12 : 13, flag);
        win::InvalidateRect(w, nullptr, true);
        return 0;
    // These two modes are accepted and change nothing, unlike an unknown mode, which is an error.
    case 4:
    case 5: return 0;
    case 6:
        // The message carries no on or off value, so it is sent only when the wanted state differs
        // from the present one. Asking for an inversion that is already on therefore does nothing.
        if ((flag != 0) != (ISL_GetViewProperty(docwin, page, DOC_VIEW_INVERT) == 1)) win::SendMessage(w, win::WM_COMMAND, 1131, 0);
        return 0;
    case 7:
    case 8:
    case 9: {
        // Indexed by mode less 7, so mode 8 sets property 7. A further mode would need its own
        // entry as well as a case label.
        static const int32_t kProps[] = {2, 7, 10};
        ISL_SetViewProperty(docwin, page, kProps[A.I(1) - 7], flag);
        ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, 9);
        win::InvalidateRect(w, nullptr, true);
        return 0;
    }
    default: return VN_ERR_INVALID_PARAMETERS;
    }
}
int32_t SetNegative(int32_t n, char** a, char*) {
    DSVR_ARGS("SetNegative");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    ISL_SetViewProperty(docwin, PageOf(docwin), DOC_VIEW_NEGATIVE, A.I(1));
    VIW_SetProperty(docwin, 108, 1);
    // The property is set whether or not there is a native window; only the repaint depends on
    // one.
    if (const VXHANDLE w = DSVR_DocwinWindowFromArg(A.T(0))) win::InvalidateRect(w, nullptr, true);
    return 0;
}
int32_t SetViewRotation(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewRotation");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    OBJ_Object* page = PageOf(docwin);
    // The native window must exist too, although the rotations below work on the engine objects
    // alone.
    if (!docwin || !page || !DSVR_DocwinWindowFromArg(A.T(0))) return VN_ERR_INVALID_DOCWIN;
    // 1 and 2 turn the view from where it stands, so repeating them turns it further. 3 to 6 set a
    // fixed angle, and repeating them has no added effect.
    switch (A.I(1)) {
    case 1: CSU_ViewRotateCW(docwin, page); return 0;
    case 2: CSU_ViewRotateCCW(docwin, page); return 0;
    case 3: CSU_ViewRotate0Abs(docwin, page); return 0;
    case 4: CSU_ViewRotate90Abs(docwin, page); return 0;
    case 5: CSU_ViewRotate180Abs(docwin, page); return 0;
    case 6: CSU_ViewRotate270Abs(docwin, page); return 0;
    default: return VN_ERR_INVALID_PARAMETERS;
    }
}
int32_t SetViewWindow(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewWindow");
    return IMPL_SetViewWindow(A.U(0), 0, A.I(1), A.I(2), A.I(3), A.I(4), A.I(5));
}
int32_t SetViewRotate(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewRotate");
    return IMPL_SetViewRotate(A.U(0), 0, A.I(1));
}
int32_t SetZoom(int32_t n, char** a, char*) {
    DSVR_ARGS("SetZoom");
    int32_t zoom = A.I(1);
    // 9 and 10 are the zooms that carry a factor of their own and go to a different operation;
    // other values pass straight to IMPL_SetZoom.
    if (zoom != 9 && zoom != 10) return IMPL_SetZoom(A.U(0), 0, zoom);
    // A factor alone makes three arguments, and a factor with two more whole numbers makes five.
    // Four would leave one of that pair missing.
    if (n != 3 && n != 5) return VN_ERR_INVALID_ARG_COUNT;
    // The number of arguments outranks the zoom given: with five, 9 is sent as 10.
    if (n == 5) zoom = 10;
    return IMPL_SetZoomFactor(A.U(0), 0, zoom, A.R(2), A.I(3), A.I(4));
}
int32_t UnloadPage(int32_t n, char** a, char*) {
    DSVR_ARGS("UnloadPage");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    // The page must be named. 0, which DeletePage takes as the window's current page, is refused
    // here, so a page is not unloaded by default.
    if (A.U(1) == 0) return VN_ERR_INVALID_PAGE;
    OBJ_Object* page = DSVR_PageFromArgs(docwin, A.T(1));
    return page ? IMPL_UnloadPage(IdOf(page)) : VN_ERR_INVALID_PAGE;
}
int32_t UnloadPages(int32_t n, char** a, char*) {
    DSVR_ARGS("UnloadPages");
    return IMPL_UnloadPages(A.U(0));
}
int32_t ChangeDetailLevel(int32_t n, char** a, char*) {
    DSVR_ARGS("ChangeDetailLevel");
    return IMPL_ChangeDetailLevel(A.U(0), A.I(1));
}


int32_t GetLayerColor(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerColor");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    if (!docwin) return VN_ERR_INVALID_DOCWIN;
    OBJ_Object* page = PageArg(docwin, A, 2);
    // A page that is not found is no error yet, since the number may still be an object id, which
    // the next step tries without a page.
    OBJ_Object* layer = page ? API_LayerOfPage(page, A.U(1)) : nullptr;
    if (!layer) {
        OBJ_Object* o = OBJ_GetObjectFromIDTrace(A.U(1), VX_HERE);
        layer = o && OBJ_GetClassTrace(o, VX_HERE) == 1 ? o : nullptr;
    }
    if (!layer) return VN_ERR_INVALID_LAYER;
    if (!reply) return VN_ERR_INVALID_PARAMETERS;
    // The stored colour is turned back into the number SetLayerColor accepts. It is read for this
    // window, so another window may give a different answer for the same layer.
    return Put(reply, "%d", int(DSVR_NumberOfColour(uint32_t(ISL_GetViewProperty(docwin, layer, DOC_VIEW_COLOUR)))));
}
int32_t GetLayerFormat(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerFormat");
    OBJ_Object* docwin = DSVR_DocwinFromArg(A.T(0));
    OBJ_Object* layer = docwin ? API_LoadedLayerFromIDs(IdOf(docwin), n == 3 ? A.U(2) : 0, A.U(1)) : nullptr;
    if (!layer) return VN_ERR_INVALID_LAYER;
    const int32_t kind = int32_t(ISL_GetProperty(layer, kLayerKind));
    int32_t format = 0;
    // Maps the engine's layer kinds to the command's own codes. Kind 1 gives 2 and kind 11 gives
    // 3. Kinds 2 to 4, 6 to 8 and 12 give 7 if one bit of the file format is set and 1 if not.
    // Others, such as 5, stay at 0.
    if (kind == 1) format = 2;
    else if ((kind >= 2 && kind <= 4) || (kind >= 6 && kind <= 8) || kind == 12)
        format = (uint32_t(ISL_GetProperty(layer, kFileFormat)) & 0x2000000) ? 7 : 1;
    else if (kind == 11) format = 3;
    return Put(reply, "%d", int(format));
}
int32_t GetLayerInfo(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerInfo");
    OBJ_Object* layer = nullptr;
    // A window of -1 with no page means the layer is named by its id alone, and the engine is then
    // given 0 for the window.
    const bool byId = A.I(0) == -1 && n == 2;
    if (byId) layer = API_LayerFromID(A.U(1));
    else layer = API_LayerFromIDs(A.U(0), n == 3 ? A.U(2) : 0, A.U(1));
    if (!layer) return byId ? VN_ERR_INVALID_LAYER : VN_ERR_INVALID_OBJECT;
    int16_t type = 0, tiles = 0, format = 0, subPage = 0, rotation = 0;
    int32_t colours = 0, width = 0, length = 0, xres = 0, yres = 0, tileWidth = 0, tileLength = 0, elements = 0,
            selected = 0;
    // The operation writes its texts without a bound: working buffers, cut on the way out.
    std::vector<char> header(1040, 0), data(1040, 0), file(1040, 0);
    const int32_t r = IMPL_GetLayerInfo(byId ? 0 : A.U(0), IdOf(layer), &type, &colours, &width, &length, &xres, &yres,
                                        &tiles, &tileWidth, &tileLength, &elements, &selected, &format, &subPage,
                                        header.data(), data.data(), file.data(), &rotation);
    if (r != 0) return r;
    // The last byte of each buffer is set to zero, so the texts end there at the latest when they
    // are formatted.
    header.back() = data.back() = file.back() = 0;
    // Engine types 2, 6 and 7 become 1, 2 and 7 in the reply; any other type is reported as 0.
    const int t = type == 2 ? 1 : type == 6 ? 2 : type == 7 ? 7 : 0;
    // The reply has seventeen fields in a fixed order, with the three texts in quotation marks.
    // Readers depend on the position, so a new field belongs at the end.
    return Put(reply, "%d,\"%s\",\"%s\",%ld,%ld,%ld,%ld,%ld,%d,%ld,%ld,%ld,%ld,%d,\"%s\",%d,%d", t, header.data(),
               data.data(), long(colours), long(width), long(length), long(xres), long(yres), int(tiles),
               long(tileWidth), long(tileLength), long(elements), long(selected), int(format), file.data(),
               int(subPage), int(rotation));
}
int32_t GetLayerProperties(int32_t n, char** a, char* reply) {
    DSVR_ARGS("GetLayerProperties");
    if (!API_LayerFromID(A.U(0))) return VN_ERR_INVALID_LAYER;
    const int32_t size = A.I(1);
    // The size comes from the command, so it is bounded before it decides an allocation. Anything
    // above kReplySize could not be answered in full.
    if (size <= 0 || size > kReplySize) return VN_ERR_INVALID_PARAMETERS;
    std::vector<char> block;
    try {
        // One byte more than the engine is told about, kept for the closing zero that is written
        // below.
        block.assign(size_t(size) + 1, 0);
    } catch (...) {
        return VN_ERR_MEMORY;
    }
    const int32_t r = IMPL_GetLayerProperties(A.U(0), A.T(2), size, block.data());
    // Result 2 is let through like 0, and whatever the block then holds is still sent as the
    // reply.
    if (r != 0 && r != 2) return r;
    block.back() = 0;
    return Put(reply, "%s", block.data());
}
int32_t ImportLayerToRegion(int32_t n, char** a, char* reply) {
    DSVR_ARGS("ImportLayerToRegion");
    uint32_t id = 0;
    const int32_t r = IMPL_ImportLayerToRegion(&id, A.U(0), A.U(1), A.T(2), A.T(3), int16_t(A.I(4)), A.R(5), A.R(6),
                                               A.R(7), A.R(8), A.I(9), A.I(11));
    return r == 0 ? Put(reply, "%lu", (unsigned long)id) : r;
}

// ---- the 3D view -------------------------------------------------------------------------------

int32_t Autospin(int32_t n, char** a, char*) {
    DSVR_ARGS("Autospin");
    return IMPL_Autospin(A.U(0), 0, A.I(1));
}
int32_t PerspectiveView(int32_t n, char** a, char*) {
    DSVR_ARGS("PerspectiveView");
    if (A.I(1) != 0 && A.I(1) != 1) return VN_ERR_INVALID_PARAMETERS;
    // The engine turns perspective on with 1024 and off with 1025.
    return IMPL_SetViewPosition(A.U(0), 0, A.I(1) == 1 ? 1024 : 1025);
}
int32_t SetAutospinAngle(int32_t n, char** a, char*) {
    DSVR_ARGS("SetAutospinAngle");
    // The three angles may be 0 to 360, both ends included, and all are tested before the engine
    // is called.
    for (int k = 1; k <= 3; ++k)
        if (A.R(k) < 0 || A.R(k) > 360) return VN_ERR_INVALID_PARAMETERS;
    if (A.I(4) < 0 || A.I(4) > 100) return VN_ERR_INVALID_PARAMETERS;
    // Argument 4 runs the other way in the engine: 100 is passed as 0, 30 as 70 and 0 as 100.
    return IMPL_SetAutospinAngle(A.U(0), 0, A.R(1), A.R(2), A.R(3), 100 - A.I(4), A.I(5));
}
int32_t SetDisplayStyle(int32_t n, char** a, char*) {
    DSVR_ARGS("SetDisplayStyle");
    return IMPL_SetDisplayStyle(A.U(0), 0, A.I(1), A.I(2));
}
int32_t SetSolidPaneMode(int32_t n, char** a, char*) {
    DSVR_ARGS("SetSolidPaneMode");
    return IMPL_SetSolidPaneMode(A.U(0), 0, A.I(1));
}
int32_t SetStepRotateAngle(int32_t n, char** a, char*) {
    DSVR_ARGS("SetStepRotateAngle");
    return IMPL_SetStepRotateAngle(A.U(0), 0, A.R(1), A.I(2));
}
int32_t SetViewAction(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewAction");
    return IMPL_SetViewAction(A.U(0), A.I(1));
}
int32_t SetViewPosition(int32_t n, char** a, char*) {
    DSVR_ARGS("SetViewPosition");
    // The limit also keeps 1024 and 1025 out. The same operation takes them as the perspective
    // switch, which has its own command in PerspectiveView.
    if (A.I(1) < 0 || A.I(1) > 6) return VN_ERR_INVALID_PARAMETERS;
    return IMPL_SetViewPosition(A.U(0), 0, A.I(1));
}
int32_t ShowBoundingBox(int32_t n, char** a, char*) {
    DSVR_ARGS("ShowBoundingBox");
    return IMPL_ShowBoundingBox(A.U(0), 0, A.I(1));
}
int32_t ShowCrossSectionWindow(int32_t n, char** a, char*) {
    DSVR_ARGS("ShowCrossSectionWindow");
    // Any nonzero result becomes the general failure code, so the engine's own code is not seen by
    // the caller.
    return IMPL_ShowCrossSectionWindow(A.I(0)) == 0 ? 0 : VN_ERR_FAILURE;
}
int32_t StepRotate(int32_t n, char** a, char*) {
    DSVR_ARGS("StepRotate");
    return IMPL_StepRotate(A.U(0), 0, A.I(1), A.I(2));
}

// Pairs the command names with their functions; a new handler cannot be reached through this table
// until it has a row. The pair of nulls marks the end and must stay last, because the table is
// given out without a length. The rows are not in strict alphabetical order, so a search must not
// rely on sorting.
const DSVR_Binding kHandlers[] = {
    {"Autospin", Autospin},
    {"ChangeDetailLevel", ChangeDetailLevel},
    {"DeleteLayer", DeleteLayer},
    {"DeletePage", DeletePage},
    {"DuplicateDocwin", DuplicateDocwin},
    {"ExportLayer", ExportLayer},
    {"ExportPage", ExportPage},
    {"FitLayerToWindow", FitLayerToWindow},
    {"GetDirtyPageIDs", GetDirtyPageIDs},
    {"GetDisplayLayer", GetDisplayLayer},
    {"GetDocwinRefresh", GetDocwinRefresh},
    {"GetLayerColor", GetLayerColor},
    {"GetLayerDirtyStatus", GetLayerDirtyStatus},
    {"GetLayerFormat", GetLayerFormat},
    {"GetLayerInfo", GetLayerInfo},
    {"GetLayerProperties", GetLayerProperties},
    {"ImportLayerToRegion", ImportLayerToRegion},
    {"GetLayerDisplayParms", GetLayerDisplayParms},
    {"GetLayerFileFormat", GetLayerFileFormat},
    {"GetLayerFilename", GetLayerFilename},
    {"GetLayerIDs", GetLayerIDs},
    {"GetLayerMER", GetLayerMER},
    {"GetLayerPerms", GetLayerPerms},
    {"GetLayerRGBColor", GetLayerRGBColor},
    {"GetNumberLayers", GetNumberLayers},
    {"GetNumberPages", GetNumberPages},
    {"GetPageCalibration", GetPageCalibration},
    {"GetPageDirtyStatus", GetPageDirtyStatus},
    {"GetPageDisplayParms", GetPageDisplayParms},
    {"GetPageFileFormat", GetPageFileFormat},
    {"GetPageFilename", GetPageFilename},
    {"GetPageID", GetPageID},
    {"GetPageIDs", GetPageIDs},
    {"GetPageMER", GetPageMER},
    {"GetPageNumber", GetPageNumber},
    {"GetPagePerms", GetPagePerms},
    {"GetParentPageID", GetParentPageID},
    {"GetUse4Up", GetUse4Up},
    {"GetViewHairlines", GetViewHairlines},
    {"GetViewMonochrome", GetViewMonochrome},
    {"GetViewWireframes", GetViewWireframes},
    {"GetVisibleLayerMER", GetVisibleLayerMER},
    {"GetVisiblePageArea", GetVisiblePageArea},
    {"GetVisiblePageMER", GetVisiblePageMER},
    {"GetZoomFactor", GetZoomFactor},
    {"GotoBookmark", GotoBookmark},
    {"GotoPage", GotoPage},
    {"GotoPageID", GotoPageID},
    {"GotoPageRelative", GotoPageRelative},
    {"ImportLayer", ImportLayer},
    {"ImportPage", ImportPage},
    {"ImportPages", ImportPages},
    {"MoveLayer", MoveLayer},
    {"NewExternalView", NewExternalView},
    {"NewLayer", NewLayer},
    {"NewPage", NewPage},
    {"NewView", NewView},
    {"PerspectiveView", PerspectiveView},
    {"Refresh", Refresh},
    {"ReorderLayers", ReorderLayers},
    {"ReorderPage", ReorderPage},
    {"ResizePage", ResizePage},
    {"SaveLayer", SaveLayer},
    {"SavePage", SavePage},
    {"SetAutospinAngle", SetAutospinAngle},
    {"SetDisplayLayer", SetDisplayLayer},
    {"SetDisplayStyle", SetDisplayStyle},
    {"SetDocwinRefresh", SetDocwinRefresh},
    {"SetDocwinScrollBars", SetDocwinScrollBars},
    {"SetFullScreenRepaints", SetFullScreenRepaints},
    {"SetInvert", SetInvert},
    {"SetLayerColor", SetLayerColor},
    {"SetLayerDirtyStatus", SetLayerDirtyStatus},
    {"SetLayerDisplayParms", SetLayerDisplayParms},
    {"SetLayerFileFormat", SetLayerFileFormat},
    {"SetLayerFilename", SetLayerFilename},
    {"SetLayerPerms", SetLayerPerms},
    {"SetLayerRGBColor", SetLayerRGBColor},
    {"SetNegative", SetNegative},
    {"SetPageCalibration", SetPageCalibration},
    {"SetPageDirtyStatus", SetPageDirtyStatus},
    {"SetPageDisplayParms", SetPageDisplayParms},
    {"SetPageFileFormat", SetPageFileFormat},
    {"SetPageFilename", SetPageFilename},
    {"SetPagePerms", SetPagePerms},
    {"SetPageScrollBars", SetPageScrollBars},
    {"SetScrollBars", SetScrollBars},
    {"SetScrollStep", SetScrollStep},
    {"SetScrollView", SetScrollView},
    {"SetSolidPaneMode", SetSolidPaneMode},
    {"SetStepRotateAngle", SetStepRotateAngle},
    {"SetViewAction", SetViewAction},
    {"SetViewHairlines", SetViewHairlines},
    {"SetViewMode", SetViewMode},
    {"SetViewMonochrome", SetViewMonochrome},
    {"SetViewPosition", SetViewPosition},
    {"SetViewRotate", SetViewRotate},
    {"SetViewRotation", SetViewRotation},
    {"SetViewWindow", SetViewWindow},
    {"SetViewWireframes", SetViewWireframes},
    {"SetZoom", SetZoom},
    {"SetZoomStep", SetZoomStep},
    {"ShowBoundingBox", ShowBoundingBox},
    {"ShowCrossSectionWindow", ShowCrossSectionWindow},
    {"StepRotate", StepRotate},
    {"UnloadPage", UnloadPage},
    {"UnloadPages", UnloadPages},
    {nullptr, nullptr},
};

} // namespace

// The one function here visible to other source files. The table is constant and lives as long as
// the program, so the caller may keep the pointer and must not free it.
const DSVR_Binding* PageViewHandlers() { return kHandlers; }
