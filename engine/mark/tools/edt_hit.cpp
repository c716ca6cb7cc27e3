// Edit permissions refined by the selection, the hit tests (smallest frame under a point,
// clickable elements, hotspot groups, handles) and the selection highlights.
#include <cmath>

#include <algorithm>
#include <initializer_list>

#include "edt_entries.h"
#include "edt_tools.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/egf_gui.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/viw.h"

namespace vx::edt {
namespace {

// Decides whether an editing command may run on the present selection, and finds the element,
// clickable part or handle under a point. A command id is turned into a permission index, the
// element library judges that index first, and the switch here can then only narrow its answer.
// Element hits run through one enumeration whose callback keeps the best candidate in a HitRecord.
// Handle hits and handle drawing both build the selection's frame from the same work rectangle and
// ask EGF_DefineControl for each position, so the two must change together or clicks will miss
// what is drawn.
struct PermRow {
    int32_t command, index;
};
// A command with this index skips CheckPermsByIndex, yet iEDT_CheckPermsByTool still refuses it
// while one of the blocking tools is current.
constexpr int32_t kAlways = -1;
// Two commands may share an index, as 1294 and 1307 share 29. An index without a case in
// CheckPermsByIndex, such as 46 for command 1045, is left to the element library alone.
constexpr PermRow kToolPerms[] = {
    {0, kAlways}, {1045, 46}, {1075, 37}, {1076, 38}, {1077, 39}, {1078, 40}, {1079, 41}, {1080, 42},
    {1084, 52}, {1085, 53}, {1235, 0}, {1236, 1}, {1237, 2}, {1238, 3}, {1239, 4}, {1240, 5}, {1241, 6},
    {1242, 7}, {1243, 8}, {1244, 9}, {1245, 10}, {1246, 11}, {1247, 12}, {1248, 13}, {1249, 14}, {1250, 15},
    {1251, 16}, {1252, 17}, {1253, 18}, {1254, 19}, {1255, 47}, {1284, kAlways}, {1285, 20}, {1286, 21},
    {1287, 22}, {1288, 23}, {1289, 24}, {1293, 28}, {1294, 29}, {1307, 29}, {1297, 32}, {1298, 33},
    {1299, 34}, {1300, 35}, {1301, 36}, {1302, 51}, {1303, 54}, {1304, 55}, {1305, 25}, {1306, 26},
};
// Kept apart from kAlways so that a command missing from the table is refused instead of passing
// unchecked.
constexpr int32_t kRefused = -2;

// Masks over the kind bits of EEL_EvaluateSelectedObjects. kGroups and kBound share bit 0x40000,
// so one selection can match both.
constexpr uint64_t kHotspots = 0x410000, kNotes = 0x8000, kText = 0x4000, kGroups = 0xC0000, kBound = 0x2040000;
// The low mask includes the text bit 0x4000 but neither the note bit nor the hotspot bits, which
// are tested against features of their own. The second mask covers kind bits 37 to 39, hence the
// 64-bit argument.
bool Drawing(uint64_t k) { return (k & 0x1CA27FFFull) || ((k >> 32) & 0xE0); }

bool Page3D(OBJ_Object* docwin, OBJ_Object* page) {
    return docwin && page && ISL_GetViewProperty(docwin, page, DOC_VIEW_3D_MODE) == 1;
}

bool GroupToolCurrent(OBJ_Object* docwin) { return docwin && VIW_GetCurrentGroupTool(docwin) != 0; }

// The element library draws frames and handles, and sizes handles, on the GUI record's own
// context: outside a paint the record has none, so the window's is lent to it meanwhile.
class GuiDc {
public:
    // With a null record nothing is lent, and the destructor tests the same pointer.
    explicit GuiDc(COM_GUI* gui) : gui_(gui), hold_(gui) {
        if (gui_) saved_ = gui_->dc, gui_->dc = hold_.dc();
    }
    // The destructor body runs before hold_ is destroyed, so the record has its old context back
    // before the lent one goes.
    ~GuiDc() {
        if (gui_) gui_->dc = saved_;
    }
    // A copy would put the saved context back a second time, possibly over one lent since.
    GuiDc(const GuiDc&) = delete;
    GuiDc& operator=(const GuiDc&) = delete;

private:
    COM_GUI* gui_;
    VXHANDLE saved_ = 0;
    WindowDc hold_;
};

// Elements inside the document window's context region (the right-button drag's
// rectangle, window pixels), by selection state.
int32_t InContextRegion(OBJ_Object* docwin, OBJ_Object* layer, bool selected) {
    auto* d = docwin ? static_cast<vx::views::DocwinRecord*>(OBJ_PrivateDataTrace(docwin, VX_HERE)) : nullptr;
    const MPL_Map* map = LayerMap(docwin, layer);
    // The private data is cast without a type check, so the magic number has to match before any
    // field is read.
    if (!d || d->magic != vx::views::kDocwinMagic || !map) return 0;
    const MPL_Point a = ToXwork(map, d->rightDrag[0], d->rightDrag[1]), b = ToXwork(map, d->rightDrag[2], d->rightDrag[3]);
    // The drag may run in any direction and the map may turn the axes, so the corners are sorted
    // after conversion. The fields go x1, x2, y1, y2, not corner by corner.
    EEL_MER frame{std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
    OBJ_Object* view = LayerView(docwin, layer);
    return selected ? EEL_CountSelectedObjectsByFrame(view ? view : layer, &frame)
                    : EEL_CountUnselectedObjectsByFrame(view ? view : layer, &frame);
}

} // namespace

int32_t ToolPermsIndex(int32_t command) {
    for (const PermRow& r : kToolPerms)
        if (r.command == command) return r.index;
    return kRefused;
}

int32_t CheckPermsByIndex(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t index, int32_t mode) {
    // The library's refusal is final; the cases below can only take permission away.
    if (!EEL_CheckPermsByIndex(docwin, page, layer, index, mode)) return 0;
    OBJ_Object* view = LayerView(docwin, layer);
    // These three run only when a case calls them, so an index that ignores the selection costs no
    // walk over the elements. A null layer counts as an empty selection.
    auto selected = [&] { return layer ? EEL_CountSelectedObjects(view ? view : layer) : 0; };
    auto unselected = [&] { return layer ? EEL_CountUnselectedObjects(view ? view : layer) : 0; };
    auto kinds = [&] { return layer ? EEL_EvaluateSelectedObjects(layer, 1) : 0; };
    const EEL_EDTDESC* data = EditData(layer);
    switch (index) {
    case 13: {
        const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
        return s && s->object ? 1 : 0;
    }
    case 20: return layer && EEL_ObjectsPresent(layer) ? 1 : 0;
    case 21:
    case 22: {
        if (selected() == 0) return 0;
        // A mixed selection needs the feature of each kind it holds: kinds 0x14000 has a hotspot
        // bit and the text bit, so both 1010 and 97 must be on. Notes alone need neither here,
        // unlike under index 32.
        const uint64_t k = kinds();
        if ((k & kHotspots) && !Feature(1010)) return 0;
        if (Drawing(k) && !Feature(97)) return 0;
        return 1;
    }
    case 23: return unselected() > 0 ? 1 : 0;
    case 24:
    case 33:
    case 36: return selected() > 0 ? 1 : 0;
    case 25:
    // With everything selected there is nothing left to reorder against, so both counts must be
    // above zero.
    case 26: return selected() > 0 && unselected() > 0 ? 1 : 0;
    case 28: return selected() > 1 ? 1 : 0;
    case 29: return (kinds() & kBound) ? 1 : 0;
    case 32: {
        if (selected() == 0) return 0;
        const uint64_t k = kinds();
        if ((k & kNotes) && !Feature(125)) return 0;
        if ((k & kHotspots) && !Feature(1011)) return 0;
        if (Drawing(k) && !Feature(95)) return 0;
        return 1;
    }
    case 34: {
        if (selected() != 1) return 0;
        const uint64_t k = kinds();
        // Groups are turned away before the other bits are looked at, so a group is refused even
        // if note or text bits are set beside its own.
        if (k & kGroups) return 0;
        if (k & kNotes) return Feature(124) ? 1 : 0;
        if (k & kText) return Feature(97) ? 1 : 0;
        return 0;
    }
    case 35: return selected() > 0 && !(kinds() & (kNotes | kHotspots)) ? 1 : 0;
    // Without edit data there is no list to consult, and the library's permission stands.
    case 37: return !data || data->undoList ? 1 : 0;
    case 38: return !data || data->redoList ? 1 : 0;
    case 39:
    case 52: {
        if (Page3D(docwin, page)) return 0;
        if (index == 52 && GroupToolCurrent(docwin)) return 0;
        const int32_t kind = layer ? int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)) : 0;
        // On these layer kinds the answer is that of index 32, including the library's check for
        // it, so an empty selection refuses. The recursion is one level deep because case 32 does
        // not call back.
        if (kind == 4 || kind == 6 || kind == 7) return CheckPermsByIndex(docwin, page, layer, 32, mode);
        return 1;
    }
    case 40: return Page3D(docwin, page) ? 0 : 1;
    case 41: return EDT_GetClipboardData(docwin) ? 1 : 0;
    case 51: return selected() == 1 && (kinds() & kHotspots) && Feature(1010) ? 1 : 0;
    case 53: return GroupToolCurrent(docwin) || Page3D(docwin, page) ? 0 : 1;
    case 54: return !Page3D(docwin, page) && InContextRegion(docwin, layer, false) > 0 ? 1 : 0;
    case 55: return !Page3D(docwin, page) && InContextRegion(docwin, layer, true) > 0 ? 1 : 0;
    default: return 1;
    }
}

int32_t PointInFrame(const MPL_Point& p, double* area, EEL_OBJECT* e, const MPL_Map* map) {
    MPL_Rect r{};
    if (!e || EEL_GetObjectMerInDSP(e, &r, map) == -1) return 0;
    // The frame is half open: one from 10 to 20 holds x = 10 but not x = 20.
    if (!(r.x1 <= p.x && p.x < r.x2 && r.y1 <= p.y && p.y < r.y2)) return 0;
    // Computed in double because a product such as 100000 by 100000 does not fit 32 bits. The area
    // is written only on a hit, so callers must test the result first.
    if (area) *area = (double(r.y2) - r.y1) * (double(r.x2) - r.x1);
    return 1;
}

// The frame is the rectangle turned to display pixels and grown by 2: each display axis
// follows one work axis through a monotone scale, floor and turn. The window is the point's
// neighbourhood of 4 pixels taken back to work units, kept only when its own image reaches
// 3 pixels past the point on every side: a rectangle outside it then lands at least a pixel
// clear of the point even after growing by 2.
bool NearWindow(const MPL_Point& p, const MPL_Map* map, MPL_Rect* work) {
    // Leaves room for the 4 pixels added and subtracted below, which would otherwise overflow at
    // the ends of the range.
    if (!map || p.x < INT32_MIN + 8 || p.x > INT32_MAX - 8 || p.y < INT32_MIN + 8 || p.y > INT32_MAX - 8)
        return false;
    const MPL_Rect around{p.x - 4, p.x + 4, p.y - 4, p.y + 4};
    MPL_Rect w{}, back{};
    MPL_DISPtoXWORK(&around, &w, map);
    MPL_XWORKtoDISP(&w, &back, map);
    // For p.x = 100 the window spans 96 to 104, and its image must reach 97 or lower and 103 or
    // higher. Rounding in a coarse map can fail this, as does an image with reversed sides. The
    // result is then false, work stays untouched and the caller tests each element in full.
    if (!(back.x1 <= p.x - 3 && back.x2 >= p.x + 3 && back.y1 <= p.y - 3 && back.y2 >= p.y + 3)) return false;
    *work = w;
    return true;
}

namespace {
// False when the element's rectangle, refreshed as the display frame's would be, lies
// outside the window.
bool MayHold(EEL_OBJECT* e, const HitRecord& h) {
    EEL_CalcObjectMer(h.map, e);
    EEL_MER m{};
    if (EEL_GetObjectMer(e, &m, h.map) != 0) return false;
    // The stored rectangle may have its sides reversed, and the overlap test needs them in order.
    const int32_t x1 = std::min(m.x1, m.x2), x2 = std::max(m.x1, m.x2);
    const int32_t y1 = std::min(m.y1, m.y2), y2 = std::max(m.y1, m.y2);
    // Touching edges count as overlap. This test only discards elements; PointInFrame still
    // decides the hit.
    return x2 >= h.nearWork.x1 && x1 <= h.nearWork.x2 && y2 >= h.nearWork.y1 && y1 <= h.nearWork.y2;
}

int32_t Hit(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out, uint32_t filter) {
    if (out) *out = nullptr;
    EEL_EDTDESC* d = EditData(layer);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    if (!d || !d->root || !map) return 0;
    HitRecord h{point, nullptr, 0.0, map};
    // When no usable window exists, near is false and the callback skips the quick rejection,
    // which costs time but changes no result.
    h.near = NearWindow(point, map, &h.nearWork);
    EEL_EnumerateObject(LayerView(c.docwin, layer), d->root, filter, iEDT_Callback_PtOnObject, VXLPARAM(&h));
    if (out) *out = h.best;
    // Returns the type of the element found, or 0 when the point hits nothing.
    return h.best ? int32_t(h.best->type) : 0;
}
} // namespace

// The same search as HitSelected; only the enumeration filter differs.
int32_t HitUnselected(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out) {
    return Hit(c, layer, point, out, 30265);
}
int32_t HitSelected(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out) {
    return Hit(c, layer, point, out, 30261);
}

// Returns the kind whose centre lies nearest the point, measured in work units, or 0 if there is
// none. Unlike Hit, it needs a non-null out.
int32_t FindClickable(Ctx& c, OBJ_Object* layer, const MPL_Point& xw, EEL_OBJECT** out) {
    *out = nullptr;
    const MPL_Map* map = LayerMap(c.docwin, layer);
    OBJ_Object* view = LayerView(c.docwin, layer);
    if (!map || !view) return 0;
    double best = INFINITY;
    int32_t bestKind = 0;
    for (int32_t kind : {96, 11, 28, 31}) {
        const EEL_CRITERION crit[] = {{1, 0, {kind}, 0}, {6, 0, {xw.x}, 0}, {7, 0, {xw.y}, 0}, {0, 0, {0}, 0}};
        EEL_OBJECT** list = EEL_FindObjectByCriteria(view, crit, nullptr, EEL_FILTER_LIVE);
        if (!list) continue;
        for (EEL_OBJECT** p = list; *p; ++p) {
            // Kind 11 is measured from its own centre, the other kinds from their parent's, but
            // the element handed back is the one found, not the parent.
            EEL_OBJECT* owner = kind == 11 ? *p : EEL_GetParent(*p);
            EEL_POINT centre{};
            if (!owner || EEL_GetObjectCenter(owner, &centre, map) < 0) continue;
            const double d = std::hypot(double(centre.x) - xw.x, double(centre.y) - xw.y);
            // The strict comparison keeps the earlier find on equal distances, so the order of the
            // kinds above settles ties.
            if (d < best) best = d, *out = *p, bestKind = kind;
        }
        // The array belongs to this function once returned. The skips above leave only the inner
        // loop's current step, so this line is still reached.
        RMM_Free(list);
    }
    return bestKind;
}

int32_t HitGroupHandle(Ctx& c, OBJ_Object* layer, const MPL_Point& point) {
    EEL_MER mer{};
    const MPL_Map* map = LayerMap(c.docwin, layer);
    // An empty selection has no frame, and its marker value must not go through the map as a
    // coordinate.
    if (!map || !EEL_GetSelectedObjectsMer(layer, &mer) || mer.x1 == EEL_MER_EMPTY) return 0;
    MPL_Point a{mer.x1, mer.y1}, b{mer.x2, mer.y2}, da{}, db{};
    MPL_PT_XWORKtoDISP(&a, &da, map);
    MPL_PT_XWORKtoDISP(&b, &db, map);
    const MPL_Rect frame{std::min(da.x, db.x), std::max(da.x, db.x), std::min(da.y, db.y), std::max(da.y, db.y)};
    GuiDc lend(c.gui);
    // Both edges count here, unlike in PointInFrame.
    auto in = [&](const MPL_Rect& r) { return r.x1 <= point.x && point.x <= r.x2 && r.y1 <= point.y && point.y <= r.y2; };
    const int32_t tool = VIW_GetCurrentGroupTool(c.docwin);
    // Each of these positions is the sum of two of the values 1, 2, 4 and 8 (5 is 1 + 4). They are
    // tested first and under any tool, so they win where handles overlap on a small frame.
    for (uint32_t pos : {5u, 6u, 10u, 9u}) {
        MPL_Rect h{};
        EGF_DefineControl(c.gui, &frame, pos, &h);
        if (in(h)) return int32_t(pos);
    }
    if (tool == EDT_GROUP_MOVE) {
        for (uint32_t pos : {1u, 4u, 2u, 8u}) {
            MPL_Rect h{};
            EGF_DefineControl(c.gui, &frame, pos, &h);
            if (in(h)) return int32_t(pos);
        }
    } else if (tool == EDT_GROUP_ROTATE && c.area) {
        // While the rotate tool is current, the first two drag points hold the rotation centre in
        // work units.
        MPL_Point centre{c.area->dragPoints[0], c.area->dragPoints[1]}, dc{};
        MPL_PT_XWORKtoDISP(&centre, &dc, map);
        MPL_Rect h{};
        EGF_DefineCenterControl(c.gui, &dc, &h);
        // 16 lies above the sums of the position bits, so it cannot be taken for a frame handle.
        if (in(h)) return 16;
    }
    return 0;
}

void DrawSelectionFrame(COM_GUI* gui, const MPL_Rect& frame) {
    const auto* p = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    EGF_DrawFrame(gui, &frame, 1, p ? p->workGroupMerColour : 0, 5);
}

void DrawGroupHighlights(Ctx& c, OBJ_Object* layer) {
    EEL_EDTDESC* d = EditData(layer);
    const MPL_Map* map = LayerMap(c.docwin, layer);
    OBJ_Object* view = LayerView(c.docwin, layer);
    // Any tool other than select, move and rotate also draws nothing, as no branch below matches
    // it.
    if (!d || !map || !EEL_CountSelectedObjects(view ? view : layer)) return;
    EEL_MER mer{};
    if (!EEL_GetSelectedObjectsMer(layer, &mer) || mer.x1 == EEL_MER_EMPTY) return;
    MPL_Point a{mer.x1, mer.y1}, b{mer.x2, mer.y2}, da{}, db{};
    MPL_PT_XWORKtoDISP(&a, &da, map);
    MPL_PT_XWORKtoDISP(&b, &db, map);
    const MPL_Rect frame{std::min(da.x, db.x), std::max(da.x, db.x), std::min(da.y, db.y), std::max(da.y, db.y)};
    const int32_t tool = VIW_GetCurrentGroupTool(c.docwin);
    GuiDc lend(c.gui);
    if (tool == EDT_GROUP_SELECT) {
        // The callback receives only the GUI record and resolves the window and edit layer from it
        // again.
        EEL_EnumerateObject(view, d->root, EEL_FILTER_LIVE_SELECTED, iEDT_Callback_HighlightObject, VXLPARAM(c.gui));
        DrawSelectionFrame(c.gui, frame);
    } else if (tool == EDT_GROUP_MOVE) {
        DrawSelectionFrame(c.gui, frame);
        for (uint32_t pos : {1u, 5u, 4u, 6u, 2u, 10u, 8u, 9u}) {
            MPL_Rect h{};
            EGF_DefineControl(c.gui, &frame, pos, &h);
            EGF_DrawScaleControl(c.gui, &h);
        }
    } else if (tool == EDT_GROUP_ROTATE) {
        DrawSelectionFrame(c.gui, frame);
        for (uint32_t pos : {5u, 6u, 10u, 9u}) {
            MPL_Rect h{};
            EGF_DefineControl(c.gui, &frame, pos, &h);
            EGF_DrawRotateControl(c.gui, &h, pos);
        }
        if (c.area) {
            MPL_Point centre{c.area->dragPoints[0], c.area->dragPoints[1]}, dc{};
            MPL_PT_XWORKtoDISP(&centre, &dc, map);
            EGF_DrawCenterControl(c.gui, &dc);
        }
    }
}

// The edt_ functions from here on forward unchanged, so behaviour belongs in the functions they
// call.
int32_t edt_PointInFrame(const MPL_Point& point, double* area, EEL_OBJECT* element, const MPL_Map* map) {
    return PointInFrame(point, area, element, map);
}
int32_t edt_HitUnselected(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out) {
    return HitUnselected(c, layer, point, out);
}
int32_t edt_HitSelected(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out) {
    return HitSelected(c, layer, point, out);
}
int32_t edt_FindClickable(Ctx& c, OBJ_Object* layer, const MPL_Point& xwork, EEL_OBJECT** out) {
    return FindClickable(c, layer, xwork, out);
}
int32_t edt_HitGroupHandle(Ctx& c, OBJ_Object* layer, const MPL_Point& point) { return HitGroupHandle(c, layer, point); }
void edt_DrawGroupHighlights(Ctx& c, OBJ_Object* layer) { DrawGroupHighlights(c, layer); }
void edt_DrawSelectionFrame(COM_GUI* gui, const MPL_Rect& frame) { DrawSelectionFrame(gui, frame); }
int32_t edt_CheckPermsByIndex(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t index, int32_t mode) {
    return CheckPermsByIndex(docwin, page, layer, index, mode);
}

} // namespace vx::edt

using namespace vx::edt;

VX_EXPORT int32_t iEDT_CheckPermsByTool(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t command,
                                        int32_t mode) {
    const int32_t index = ToolPermsIndex(command);
    if (index == kRefused) return 0;
    if (index != kAlways && !CheckPermsByIndex(docwin, page, layer, index, mode)) return 0;
    const int32_t current = docwin ? VIW_GetCurrentTool(docwin) : 0;
    // While one of these tools is current each command is refused, even one marked kAlways:
    // command 0 passes the table but gets 0 when the current tool is 1300.
    if (current == 1293 || current == 1294 || (current >= 1297 && current <= 1307)) return 0;
    return 1;
}

VX_EXPORT int32_t iEDT_CheckPermsByObject(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t kind,
                                          int32_t mode) {
    // The index goes straight to the check, so neither the command table nor the current-tool rule
    // applies here.
    return CheckPermsByIndex(docwin, page, layer, EEL_OBJTYPEtoPermsIndex(OBJTYPE(kind)), mode);
}

VX_EXPORT int32_t iEDT_Callback_PtOnObject(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    auto* h = reinterpret_cast<HitRecord*>(user);
    double area = 0;
    if (!h || !e || (h->near && !MayHold(e, *h))) return 0;
    // The smallest frame wins, so an element of 20 by 10 pixels (200) inside one of 100 by 50
    // (5000) can still be picked. Equal areas keep the one met first.
    if (PointInFrame(h->point, &area, e, h->map) && (!h->best || area < h->area)) h->best = e, h->area = area;
    // Zero is returned on a hit too, since a smaller frame may still follow.
    return 0;
}

VX_EXPORT int32_t iEDT_Callback_HighlightObject(void*, EEL_OBJECT* e, VXLPARAM gui, EEL_ENUMCTX* context) {
    Ctx c;
    if (!Resolve(reinterpret_cast<COM_GUI*>(gui), &c)) return 0;
    // Members inside a group are passed over, so only top-level elements get a frame.
    if (context && context->depth > 0) return 0;
    iEDT_highlightObject(c.gui, c.edit, e);
    return 0;
}

VX_EXPORT int32_t iEDT_highlightObject(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* e) {
    Ctx c;
    if (!Resolve(gui, &c)) return 0;
    // A null layer falls back to the edit layer; iEDT_highlightSelectedObjectsFrame has no such
    // fallback and returns at once.
    const MPL_Map* map = LayerMap(c.docwin, layer ? layer : c.edit);
    MPL_Rect r{};
    if (!map || !e || EEL_GetObjectMerInDSP(e, &r, map) == -1) return 0;
    const auto* p = static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    GuiDc lend(gui);
    EGF_DrawFrame(gui, &r, 2, p ? p->objectMerColour : 0, 2);
    return 0;
}

VX_EXPORT int32_t iEDT_highlightSelectedObjectsFrame(COM_GUI* gui, OBJ_Object* layer) {
    Ctx c;
    if (!Resolve(gui, &c) || !layer) return 0;
    const MPL_Map* map = LayerMap(c.docwin, layer);
    EEL_MER mer{};
    if (!map || !EEL_GetSelectedObjectsMer(layer, &mer) || mer.x1 == EEL_MER_EMPTY) return 0;
    MPL_Point a{mer.x1, mer.y1}, b{mer.x2, mer.y2}, da{}, db{};
    MPL_PT_XWORKtoDISP(&a, &da, map);
    MPL_PT_XWORKtoDISP(&b, &db, map);
    GuiDc lend(gui);
    DrawSelectionFrame(gui, {std::min(da.x, db.x), std::max(da.x, db.x), std::min(da.y, db.y), std::max(da.y, db.y)});
    return 0;
}

VX_EXPORT int32_t iEDT_DrawHighlights(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer) {
    // Null arguments and a window without a view give -1; a wrong window type or absent edit data
    // gives 0.
    if (!docwin || !page || !layer) return -1;
    if (!IsDocwin(docwin)) return 0;
    Ctx c;
    c.gui = gui ? gui : reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, 102));
    ResolveDocwin(docwin, &c);
    if (!c.view) return -1;
    if (!c.area || !EditData(layer)) return 0;
    // Selection marks and the running sketch belong to the edit layer, so other layers skip this
    // block.
    if (layer == c.edit) {
        if (c.gui && c.gui->hwnd && !c.area->highlightsSuppressed) DrawGroupHighlights(c, layer);
        // The sketch is left out while a floating preview is present.
        if (c.area->gesture && !c.area->floatingPreview[0])
            SketchElement(c.gui, layer, &c.area->element, c.view, LayerMap(docwin, layer));
    }
    if (c.area->sketchCursorShown) {
        // Cleared before the tool is set up and the cursor shown again, so that both calls start
        // from a state with no cursor on screen. This part runs for any layer passed in.
        c.area->sketchCursorShown = 0;
        EDT_InitSketchTool(c.gui, layer);
        ShowSketchCursor(c, layer);
    }
    return 0;
}
