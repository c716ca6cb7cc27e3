// Internal helpers of the element library shared by its modules.
#pragma once

#include "vx/eel.h"
#include "vx/rbtree.h"
#include "vx/later.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

typedef struct COM_GUI COM_GUI;
typedef struct EGF_MODE EGF_MODE;

namespace eel {

// A cache line asked for ahead of its use. The compiler's own prefetch vanished from the
// search's file, so on x86-64 the instruction is written out; it never faults, wherever the
// address falls.
inline void Ask(const void* p) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

// Records (and the blocks made with them) lie mostly one after another in the order a walk
// meets them, too far behind the processor's own fetching: the bytes a few records ahead are
// asked for by address, which reads no record on the way.
inline void AskAhead(const EEL_OBJECT* e) {
    constexpr ptrdiff_t ahead = 3072;
    const char* at = reinterpret_cast<const char*>(e);
    const char* n = reinterpret_cast<const char*>(e->next);
    // As many lines as lie between this record and the next, when it follows near by.
    const ptrdiff_t span = n > at && n - at <= 512 ? n - at : 192;
    for (ptrdiff_t k = 0; k <= span; k += 64) Ask(at + ahead + k);
}

// The class of an element as EGF_GetObjectClass answers, without a call through the
// library's exported entry: the closing passes ask it several times per element.
inline constexpr uint8_t kClassOfType[129] = {
#define EEL_TYPE_ROW(code, cls, type, created, d) cls,
#include "eeltypes.inc"
#undef EEL_TYPE_ROW
};
inline int32_t ClassOf(const EEL_OBJECT* e) { return !e || e->type > 128 ? 0 : kClassOfType[e->type]; }

inline bool IsEmptyMer(const EEL_MER& m) {
    return m.x1 == EEL_MER_EMPTY && m.x2 == EEL_MER_EMPTY && m.y1 == EEL_MER_EMPTY && m.y2 == EEL_MER_EMPTY;
}

// a grown to take in b; an empty a becomes b.
inline void TakeIn(EEL_MER& a, const EEL_MER& b) {
    if (IsEmptyMer(a)) {
        a = b;
        return;
    }
    a.x1 = a.x1 < b.x1 ? a.x1 : b.x1, a.x2 = a.x2 > b.x2 ? a.x2 : b.x2;
    a.y1 = a.y1 < b.y1 ? a.y1 : b.y1, a.y2 = a.y2 > b.y2 ? a.y2 : b.y2;
}

// The one conversion of a double to a coordinate or angle: toward zero, saturating at the
// int32 range, NaN as 0.
inline int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

// The same toward zero into 64 bits, for sums that saturate afterwards.
inline int64_t Trunc64(double v) {
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return INT64_C(9200000000000000000);
    if (v <= -9.2e18) return -INT64_C(9200000000000000000);
    return int64_t(v);
}

// A 64-bit sum or difference brought back into the int32 range.
inline int32_t Sat(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// The display frame of an element in two steps, so a caller can reject by the rectangle in
// work units before any conversion: the rectangle refreshed as the frame's is (0, or -1 when
// the element has none), then that rectangle turned to display pixels and grown by 2 (-1
// when it is empty).
int32_t FrameMer(EEL_OBJECT* e, EEL_MER* out, const MPL_Map* map);
int32_t MerToFrame(const EEL_MER& m, MPL_Rect* out, const MPL_Map* map);

// A window of work units outside which no element's display frame meets the display box;
// false when the map cannot give one that is safe (the caller then tests every frame).
bool BoxWindow(const MPL_Rect& box, const MPL_Map* map, EEL_MER* work);

// Marks of change for the rectangle index (eelindex): the tree holding an element, a root,
// the tree of a layer or view (or the element's when the object has none), every tree.
// A call that changes an element's place, rectangle, visibility or deletion marks it.
void Touch(const EEL_OBJECT* element);
// Changes per tree, by a hash of the root's address; two trees sharing a slot only rebuild
// each other's index. Marked inline: every new element and every append marks one.
constexpr uint32_t kRootSlots = 4096;
extern uint32_t g_rootEdits[kRootSlots];
inline uint32_t RootSlot(const EEL_OBJECT* root) {
    const auto v = uint64_t(reinterpret_cast<uintptr_t>(root));
    return uint32_t((v >> 4) * 0x9E3779B97F4A7C15ull >> 52) % kRootSlots;
}
inline void TouchRoot(const EEL_OBJECT* root) {
    if (root) g_rootEdits[RootSlot(root)]++;
}
void TouchObject(OBJ_Object* object, const EEL_OBJECT* element = nullptr);
void TouchAll();
// A root going away: its index is dropped.
void ForgetIndex(const EEL_OBJECT* root);
// Tests: the rectangles an index over the tree holds (-1: no index).
int32_t IndexedEntries(const EEL_OBJECT* root);

// The rectangle find through the index of the view's tree: the elements of the walk with
// the filter whose frame meets the display box, in walk order, work being the box's window
// (BoxWindow). False when no index serves; the caller then walks.
bool IndexedBoxFind(OBJ_Object* view, uint32_t filter, const MPL_Map* map,
                    const MPL_Rect& display, const EEL_MER& work, std::vector<EEL_OBJECT*>* out);

// Bytes an element of the class takes (header and body).
size_t BlockSize(int32_t cls);

// The member list of a container: the group's, or a path's or complex line's own.
EEL_OBJECT** FirstSlot(EEL_OBJECT* container);
EEL_OBJECT** LastSlot(EEL_OBJECT* container);

inline bool IsEnteredGroup(const EEL_OBJECT* e) {
    return e->type == 1 || e->type == 2 || e->type == 13;
}

// Whether the walk's filter takes the element.
inline bool Admitted(const EEL_OBJECT* e, uint32_t filter) {
    uint32_t f = e->flags;
    if (EEL_FLAG_SEL(f) ? !(filter & EEL_F_SELECTED) : !(filter & EEL_F_UNSELECTED)) return false;
    if (!EEL_FLAG_VIS(f) && !(filter & EEL_F_INVISIBLE)) return false;
    if (EEL_FLAG_DEL(f) ? !(filter & EEL_F_DELETED) : !(filter & EEL_F_LIVE)) return false;
    return true;
}

// The member after the cursor (the first one for none) that the filter admits.
inline OBJTYPE NextMember(EEL_OBJECT* container, EEL_OBJECT** cursor, uint32_t filter) {
    bool back = filter & EEL_F_REVERSE;
    EEL_OBJECT* e;
    if (*cursor) e = back ? (*cursor)->prev : (*cursor)->next;
    else e = back ? *LastSlot(container) : *FirstSlot(container);
    for (; e; e = back ? e->prev : e->next) {
        if (Admitted(e, filter)) {
            *cursor = e;
            return e->type;
        }
    }
    return 0;
}

// The tree walk of EEL_EnumerateObject, calling step(first, element, ctx): the public walk
// calls through a pointer; a walk inside the library may hand in its own step, which the
// compiler then sees into (a search over many small texts spends as much in the calls).
template <class Step>
int32_t VisitTree(void* first, EEL_OBJECT* e, uint32_t filter, Step& step, EEL_ENUMCTX* ctx) {
    if (!IsEnteredGroup(e)) return ctx->stop ? int32_t(ctx->stop) : step(first, e, ctx);
    uint32_t g = e->u.group.groupFlags;
    if (EEL_GROUP_HOT(g) && !(filter & EEL_F_HOT_GROUPS)) return 0;
    if (!EEL_GROUP_UNB(g) && !(filter & EEL_F_UNBOUND_GROUPS)) return 0;
    int32_t result = 0;
    if ((filter & EEL_F_BEFORE) && (!EEL_GROUP_MSTR(g) || (filter & EEL_F_MASTER_BEFORE))) {
        ctx->beforeCall = 1;
        if (!ctx->stop) result = step(first, e, ctx);
        ctx->beforeCall = 0;
    }
    if ((filter & EEL_F_DESCEND_ALL) || ((filter & EEL_F_DESCEND_TOP) && ctx->depth == 0)) {
        EEL_OBJECT* saved = ctx->container;
        ctx->container = e;
        ctx->depth++;
        EEL_OBJECT* cursor = nullptr;
        // A member that is no group is stepped here: a call per element cost as much as the step.
        while (!ctx->stop && NextMember(e, &cursor, filter)) {
            // A group's members mostly lie one after another as they were made: asking for the
            // memory ahead keeps a walk over a large drawing from waiting on each (a hint only).
            __builtin_prefetch(reinterpret_cast<const char*>(cursor) + 512);
            __builtin_prefetch(reinterpret_cast<const char*>(cursor) + 1024);
            result = IsEnteredGroup(cursor) ? VisitTree(first, cursor, filter, step, ctx) : step(first, cursor, ctx);
        }
        ctx->depth--;
        ctx->container = saved;
    }
    if ((filter & EEL_F_AFTER) && !ctx->stop) return step(first, e, ctx);
    return result;
}

// The whole walk from e: its elements, then step(first, NULL, ctx) as the end.
template <class Step> int32_t WalkTree(void* first, EEL_OBJECT* e, uint32_t filter, Step& step) {
    EEL_ENUMCTX ctx{};
    ctx.filter = filter;
    if (e) VisitTree(first, e, filter, step, &ctx);
    return step(first, nullptr, &ctx);
}

// The document's style lists (root property 164) the drawing looks styles up in.
constexpr int kPathStyleList = 4;
constexpr int kComplexLineList = 5;

// Log message ids of the library.
enum : int32_t { kMsgNoEdtDesc = 33947, kMsgNoElement = 33948, kMsgNoData = 33949 };

// Tests: allocations of elements fail after n more succeed (-1: never).
void FailAllocationsAfter(int32_t n);

// A duplicate of a paste's raster store (RSL_DupRast).
OBJ_Object* DupRaster(OBJ_Object* raster);

// A paste's colour transform is shared by its copies: each copy retains it, and only the
// last release (true) destroys it.
void RetainTransform(void* transform);
bool ReleaseTransform(void* transform);

// The layer of a layer or of its view descriptor; its edit data; the map of its view.
OBJ_Object* LayerOf(OBJ_Object* object);
EEL_EDTDESC* LayerData(OBJ_Object* layer);
const MPL_Map* LayerMap(OBJ_Object* object, OBJ_Object* layer);
void FlushBoth(EEL_EDTDESC* d);

// Tests: the tree's red-black invariants (0 when they hold) and a record's reference count.
int32_t RBTreeCheck(const ::RBTree* tree);
int32_t RBTreeReferences(::RBTree* tree, const void* key);

// The members of the core's record that the settings read: dash tables and validators.
void AddSettingsMembers(vx::later::Elements& record);

// The members the font library draws decorations through: pen and brush set-up and reset.
void AddModeMembers(vx::later::Elements& record);

// A keeping scope, opened by every layer or element draw: inside the outermost, elements
// drawn on its context share solid pens, brushes and text fonts of equal attributes, made
// once and released when the scope ends (nothing made for the draw outlives it).
void BeginKeeping(VXHANDLE dc);
void EndKeeping();
bool KeepingFor(VXHANDLE dc);
// The text fonts kept for the scope, released (served by the text drawing).
void ReleaseKeptFonts();
struct KeepingScope {
    explicit KeepingScope(VXHANDLE dc) { BeginKeeping(dc); }
    ~KeepingScope() { EndKeeping(); }
    KeepingScope(const KeepingScope&) = delete;
    KeepingScope& operator=(const KeepingScope&) = delete;
};
// While a polygon element of a scope draws, a mode it fills with may stay selected for the
// next polygon (LeaveMode instead of EGF_ResetMode); whatever else draws on the context first
// puts back what was there (PutBackLeftModes; every other mode set-up and reset does it too).
struct LeavingModes {
    LeavingModes();
    ~LeavingModes();
    LeavingModes(const LeavingModes&) = delete;
    LeavingModes& operator=(const LeavingModes&) = delete;
    bool was;
};
bool MayLeaveModes();
void LeaveMode(COM_GUI* gui, EGF_MODE* m);
void PutBackLeftModes();

// Tests: the 256 byte widths EGF_CalcTextWids uses instead of a font's (NULL: the font's).
void SetTextWidthsForTests(const float* widths);

// Whether the font description of text attributes without a CAD layer or display depends on
// nothing but them and the map (no measure in a user unit, which the locale defines).
bool SpecDependsOnlyOnParmsAndMap(const EEL_TextParms& p);

// EGF_CalcTextMer for a walk under one map that nothing changes: mapKnown says the last text
// measured in it left the kept attributes with this map's content, so the map is not compared
// again. True when the text leaves them so.
bool CalcTextMerUnderMap(EEL_OBJECT* e, const MPL_Map* map, bool mapKnown);

// While one lives, the text rectangles keep the fonts of several set-ups (a walk measuring
// many texts meets a few, alternating); when the last ends only the last used stays, so a walk
// or a read leaves the same memory behind however many set-ups it met.
struct TextFontBurst {
    TextFontBurst();
    ~TextFontBurst();
    TextFontBurst(const TextFontBurst&) = delete;
    TextFontBurst& operator=(const TextFontBurst&) = delete;
};

// The members the settings build the hatch table through.
void AddHatchMembers(vx::later::Elements& record);

// The members the engine start-up registers the private clipboard format through.
void AddGuiMembers(vx::later::Elements& record);

// Installs what the core reaches the element library through.
void InstallCoreHooks();
// Whether the bidirectional-text library is there: asked on first use, kept for the process.
int32_t InBidi();
// Tests that bind or unbind that library: the next use asks again.
void ForgetBidi();

} // namespace eel

// The shared frame of the move, turn and scale walks.
namespace eel {

// What every transform hands to the MER routines: the layer's map, the view record of its
// page and the document's style set.
struct XformEnv {
    const MPL_Map* map = nullptr;
    const EEL_VIEWREC* view = nullptr;
    void* styles = nullptr;
};
XformEnv TransformEnv(OBJ_Object* object);

// A coordinate moved by a displacement, saturated to the int32 range.
inline int32_t Shift(int32_t v, int64_t d) { return Sat(int64_t(v) + d); }

// Recomputes the MER an element keeps (classes with a computed one need nothing).
void RefreshMer(EEL_OBJECT* e, const XformEnv& env);
// EEL_GetObjectMer of an element, without the call through the library's exported entry
// (a transform walk asks it of every element).
int32_t ObjectMer(EEL_OBJECT* e, EEL_MER* out, const MPL_Map* map);
// EEL_SetObjectFlags(e, EEL_SETF_STA_ONLY | EEL_SETF_STA_TWO), a transform's mark on each
// element it changed: only the change state moves, so no tree is marked edited.
inline void MarkTransformed(EEL_OBJECT* e) {
    const uint32_t f = e->flags;
    const uint32_t v = ((f >> 10) & 3u) == 1 ? 1u : 2u;
    e->flags = (f & ~(3u << 10)) | (v << 10);
}
// Widens the walk's current group by the element's MER (highlights stay out).
void WidenParent(EEL_OBJECT* e, EEL_ENUMCTX* ctx, const MPL_Map* map);
// A group's visit in a transform walk: emptied before its members, widening after them.
void GroupVisit(EEL_OBJECT* g, EEL_ENUMCTX* ctx, const MPL_Map* map);
// A polyline's wing points that follow its points: the end head's and the start head's.
int32_t PolylineWings(EEL_OBJECT* e, EEL_POINT** wings);
// The walk of a selection transform: root group, filter 0x79B4, root MER, both lists flushed.
void TransformSelection(OBJ_Object* object, EEL_ENUMPROC cb, VXLPARAM request);

// EEL_RotatePointByXAngle over a run of points.
void TurnPoints(int32_t xangle, const EEL_POINT* centre, EEL_POINT* points, uint32_t count);

// Shape conversions of elliptical arcs, reused by the rotation.
EEL_POINT* ArcPoints(EEL_POINT c, int32_t rx, int32_t ry, int32_t start, int32_t end,
                     bool reverse, uint32_t* count);

// The display pixels of a one-pixel line's points (extended work units in): each the pixel
// its line crosses in the middle of the point's column (row, when steep), as the device steps
// its lines between pixel middles; a corner gives one on each of its lines.
std::vector<MPL_Point> ThinLinePixels(const MPL_Point* in, uint32_t n, const MPL_Map* map);
// The current dash state's mode bits, read without a copy of the state.
uint8_t DashMode();
// The pattern's mode alone set for one drawing and given back at the end: a one-pixel line
// reads nothing of the pattern but its mode, so the rest stays as it was (the whole state,
// 700-odd bytes, was copied out and back for every glyph's outline).
class DashModeOnly {
public:
    explicit DashModeOnly(uint8_t mode);
    ~DashModeOnly();
    DashModeOnly(const DashModeOnly&) = delete;
    DashModeOnly& operator=(const DashModeOnly&) = delete;

private:
    uint8_t was_;
};
// The same into `out` (emptied first), whose storage the caller keeps.
void ThinLinePixels(const MPL_Point* in, uint32_t n, const MPL_Map* map, std::vector<MPL_Point>& out);

// A pen's widths (extended work units, display pixels) where the display's colour mask table
// gives the colour a width of its own; false, and the widths left, where it gives none.
bool MaskWidths(const SEL_DSP* d, uint32_t colour, const MPL_Map* map, int32_t* xwork, int32_t* disp);

} // namespace eel

namespace eel {

template <class F> void EachOf(EEL_POINT* p, uint32_t n, F&& f) {
    if (!p) return;
    for (uint32_t i = 0; i < n; i++) f(p[i]);
}

// Every point of an element whose transform is a transform of its points alone: the
// geometry of the class and its extra points (paths, groups, pastes and metafiles aside).
template <class F> void EachPoint(EEL_OBJECT* e, F&& f) {
    auto& u = e->u;
    switch (ClassOf(e)) {
    case EEL_CLASS_ARC:
        f(u.arc.centre);
        EachOf(u.arc.extraPoints, u.arc.extraPointCount, f);
        break;
    case EEL_CLASS_LINE:
        f(u.line.start), f(u.line.end);
        EachOf(u.line.extraPoints, u.line.extraPointCount, f);
        break;
    case EEL_CLASS_ELLIPSE:
        f(u.ellipse.centre), f(u.ellipse.corner);
        EachOf(u.ellipse.extraPoints, u.ellipse.extraPointCount, f);
        break;
    case EEL_CLASS_ARROW:
        f(u.arrow.tail), f(u.arrow.tip);
        EachOf(u.arrow.tipWings, 2, f);
        EachOf(u.arrow.tailWings, 2, f);
        break;
    case EEL_CLASS_POLYLINE: {
        EachOf(u.polyline.points, u.polyline.pointCount, f);
        EachOf(u.polyline.extraPoints, u.polyline.extraPointCount, f);
        EEL_POINT* wings[2];
        int32_t n = PolylineWings(e, wings);
        for (int32_t i = 0; i < n; i++) EachOf(wings[i], 2, f);
        break;
    }
    case EEL_CLASS_POLYGON:
        EachOf(u.polygon.points, u.polygon.pointCount, f);
        EachOf(u.polygon.extraPoints, u.polygon.extraPointCount, f);
        break;
    case EEL_CLASS_TEXT: f(u.text.anchor); break;
    case EEL_CLASS_ANNOTATION: f(u.annotation.anchor); break;
    case EEL_CLASS_ICON: f(u.icon.anchor); break;
    case EEL_CLASS_HIGHLIGHT: f(u.highlight.anchor); break;
    case EEL_CLASS_VIEWPORT: EachOf(u.viewport.corners, 4, f); break;
    case EEL_CLASS_CLOUD:
        // The corners follow the outline, so a later rebuild keeps the cloud in place.
        EachOf(u.cloud.outline, u.cloud.outlineCount, f);
        EachOf(u.cloud.corners, 4, f);
        break;
    case EEL_CLASS_DIAMOND: EachOf(u.diamond.corners, 4, f); break;
    case EEL_CLASS_CROSSOUT:
        EachOf(u.crossout.stroke1, 2, f);
        EachOf(u.crossout.stroke2, 2, f);
        break;
    case EEL_CLASS_REGION: EachOf(u.region.points, u.region.pointCount, f); break;
    case EEL_CLASS_INFINITE:
        f(u.infinite.pointA), f(u.infinite.pointB);
        EachOf(u.infinite.extraPoints, u.infinite.extraPointCount, f);
        u.infinite.direction = {MPL_UNDEFINED_F, MPL_UNDEFINED_F};
        break;
    default: break;
    }
}

} // namespace eel

// The library exports its C interface only: the tests reach these internals through C
// entries of their own.
extern "C" {
VX_EXPORT void EEL_InstallCoreHooksForTests(void);
VX_EXPORT void EEL_FailAllocationsAfterForTests(int32_t n);
VX_EXPORT void EEL_SetTextWidthsForTests(const float* widths);
VX_EXPORT void EEL_ForgetBidiForTests(void);
VX_EXPORT int32_t EEL_IndexedEntriesForTests(const EEL_OBJECT* root);
VX_EXPORT int32_t EEL_RBTreeCheckForTests(const RBTree* tree);
VX_EXPORT int32_t EEL_RBTreeReferencesForTests(RBTree* tree, const void* key);
VX_EXPORT int32_t EEL_BoxWindowForTests(const MPL_Rect* box, const MPL_Map* map, EEL_MER* work);
VX_EXPORT int32_t EEL_MaskWidthsForTests(const SEL_DSP* d, uint32_t colour, const MPL_Map* map, int32_t* xwork,
                                         int32_t* disp);
VX_EXPORT int32_t EEL_ReleaseTransformForTests(void* transform);
VX_EXPORT void EEL_BeginKeepingForTests(VXHANDLE dc);
VX_EXPORT void EEL_EndKeepingForTests(void);
}

// Tests: a keeping scope, opened and closed through the entries above.
struct KeepingForTests {
    explicit KeepingForTests(VXHANDLE dc) { EEL_BeginKeepingForTests(dc); }
    ~KeepingForTests() { EEL_EndKeepingForTests(); }
    KeepingForTests(const KeepingForTests&) = delete;
    KeepingForTests& operator=(const KeepingForTests&) = delete;
};
