// Page objects: the page's group drawn where its element stands, with the current page number
// set for whatever is drawn with it, and the column letters of a spreadsheet page.
#include "etxopage.h"
#include "etxegf.h"
#include "etxospc.h"
#include "etxsub.h"

#include "os/gdi.h"
#include "vx/com.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace etx {

namespace {

constexpr int32_t kPrintWindow = 386;

// Takes the pointer by reference and clears it, so a second call on the same pointer does nothing.
void Destroy(EEL_OBJECT*& e) {
    if (e) EEL_DestroyObject(e);
    e = nullptr;
}

int32_t Release(EtxObject* o) {
    EtxPage* p = EtxPageOf(o);
    Destroy(p->group);
    etxobj_Release(p->row);
    p->row = nullptr;
    RMM_Free(p->columns);
    p->columns = nullptr;
    return 0;
}

// The struct assignment first copies the source's pointers as they stand, so each owned one must
// then be replaced or counted: the group gets its own copy, the row one more reference, the column
// table a fresh allocation. If one were left out, two pages would give up the same thing in
// Release.
EtxObject* Copy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kPage, int32_t(sizeof(EtxPage)));
    if (!c) return nullptr;
    EtxPage* p = EtxPageOf(c);
    *p = *static_cast<const EtxPage*>(Body(o));
    p->group = p->group ? EEL_CopyObject(p->group) : nullptr;
    etxobj_Clone(p->row);
    if (p->columns) {
        auto* t = static_cast<EtxPageColumns*>(RMM_AllocName(1, sizeof(EtxPageColumns), "etxopage.c", __LINE__));
        if (t) std::memcpy(t, p->columns, sizeof *t);
        // Stored even when the allocation gave NULL, as the source's table would otherwise be
        // freed by both pages. A copy without a table draws no column letters.
        p->columns = t;
    }
    return c;
}

const EtxBox* Box(EtxObject* o) { return &EtxPageOf(o)->extent; }

// The group handed out still belongs to the page, which destroys it in Release.
void* StdObj(EtxObject* o, int32_t, void*) {
    EtxPage* p = EtxPageOf(o);
    EtxSetCurrentPageNumber(p->pageNumber);
    return p->group;
}

int32_t Render(EtxObject* o, void* view, void* layer, void* target, void* context, const EtxPlacement* at) {
    EtxPage* p = EtxPageOf(o);
    auto* v = static_cast<OBJ_Object*>(view);
    auto* l = static_cast<OBJ_Object*>(layer);
    auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(v, l, DOC_VIEW_MAP));
    EtxSetCurrentPageNumber(p->pageNumber);
    // The members' rectangles in the view's map, which decide what the drawing skips.
    if (map && p->group) EEL_CalcObjectMer(const_cast<MPL_Map*>(map), p->group);
    etxsub_DrawElement(v, l, static_cast<COM_GUI*>(target), static_cast<SEL_DSP*>(context), p->group, at);
    auto* gui = static_cast<COM_GUI*>(target);
    // The letters need a map and a drawing target besides the view property. When one of them is
    // absent the page itself is already drawn, so this still returns 0.
    if (!map || !gui || !EtxPageDrawsLetters(o, v) || !ISL_GetViewProperty(v, l, DOC_VIEW_ROWS_AND_COLUMNS)) return 0;
    double fx = 1.0, fy = 1.0;
    if (MPL_GetResXFactor(1, 1, map, &fx) != 0) fx = 1.0;
    if (MPL_GetResYFactor(1, 1, map, &fy) != 0) fy = 1.0;
    // The letters stand in a band 512 units (times the vertical factor) above the page.
    const int32_t band = 512 * int32_t(fy);
    const int32_t x0 = at ? at->x : 0, y0 = at ? at->y : 0;
    const float sx = at ? at->scaleX : 1.0f;
    const EtxPageColumns& t = *p->columns;
    int32_t from = t.left;
    // Column i runs from the right edge of column i - 1 to its own; column 0 starts at the table's
    // left edge.
    for (int32_t i = 0; i < t.count; ++i) {
        const int32_t to = t.right[i];
        // 1440 twips become 4096 work units before scaling. With x0 = 0, both factors 1, a left
        // margin of 1440 and an edge at 720, the result is 2160 * 4096 / 1440 = 6144.
        auto work = [&](int32_t twips) { return x0 + int32_t((twips + p->leftMargin) * sx * fx * 4096.0 / 1440.0); };
        MPL_Rect src{work(from), work(to), y0 - band, y0};
        MPL_Rect px{};
        MPL_XWORKtoDISP(&src, &px, map);
        char label[3];
        EtxPageColumnLabel(i, label);
        // Sorting the corners gives left <= right and top <= bottom whichever way the map's axes
        // run.
        const EtxSubRect r{std::min(px.x1, px.x2), std::min(px.y1, px.y2), std::max(px.x1, px.x2),
                           std::max(px.y1, px.y2)};
        etxsub_DrawTab(uintptr_t(gui->dc), std::max(1, r.bottom - r.top), &r, label);
        from = to;
    }
    return 0;
}

}  // namespace

EtxPage* EtxPageOf(EtxObject* o) { return o && o->kind == kPage ? static_cast<EtxPage*>(Body(o)) : nullptr; }

void FillPageRoutines(KindRoutines* t) {
    t[kPage].release = Release;
    t[kPage].copy = Copy;
    t[kPage].getBox = Box;
    t[kPage].getStdObj = StdObj;
    t[kPage].render = Render;
}

// The row gains a reference, while the column table, extent and name are copied, so the caller
// keeps its own.
EtxObject* EtxPageCreate(EEL_OBJECT* pageGroup, EEL_OBJECT* extra, EtxObject* row, const EtxPageColumns* columns,
                         int32_t left, int32_t top, int32_t bottom, const EtxBox* extent, uint16_t number,
                         const char* name) {
    etxobj_Routines();
    EtxObject* o = etxobj_Create(kPage, int32_t(sizeof(EtxPage)));
    EEL_OBJECT* g = o ? etxegf_NewGroup(0) : nullptr;
    if (!g) {
        etxobj_Release(o);
        Destroy(pageGroup);
        Destroy(extra);
        return nullptr;
    }
    EEL_InitMer(&g->u.group.mer);
    EtxPage* p = EtxPageOf(o);
    for (EEL_OBJECT* e : {pageGroup, extra}) {
        if (!e) continue;
        EEL_MER m;
        // An element whose rectangle can't be had, or has 0x7FFFFFFF as x1 or x2, leaves the
        // group's rectangle alone but is still appended below.
        if (EEL_GetObjectMer(e, &m, nullptr) == 0 && m.x1 != 0x7FFFFFFF && m.x2 != 0x7FFFFFFF)
            EEL_ExpandMer(&g->u.group.mer, &m);
        EEL_AppendObject(g, e);
    }
    p->group = g;
    p->row = etxobj_Clone(row);
    if (row && columns && columns->count > 0) {
        p->columns = static_cast<EtxPageColumns*>(RMM_AllocName(1, sizeof(EtxPageColumns), "etxopage.c", __LINE__));
        if (p->columns) {
            std::memcpy(p->columns, columns, sizeof *columns);
            // Render runs through `right` up to this count, so it must not pass the array's 256
            // entries.
            p->columns->count = std::min(columns->count, kPageColumnsMax);
        }
    }
    p->leftMargin = left, p->topMargin = top, p->bottomMargin = bottom;
    if (extent) p->extent = *extent;
    p->pageNumber = number;
    if (name) {
        // strncpy writes no terminator when the name fills the space, so the last byte is set by
        // hand; at most 31 characters are kept.
        std::strncpy(p->name, name, sizeof p->name - 1);
        p->name[sizeof p->name - 1] = 0;
    }
    return o;
}

int32_t EtxPageHeaderSize(EtxObject* o) {
    EtxPage* p = EtxPageOf(o);
    return p ? p->topMargin : 0;
}

int32_t EtxPageFooterSize(EtxObject* o) {
    EtxPage* p = EtxPageOf(o);
    return p ? p->bottomMargin : 0;
}

// The object returned is the element's own, without a reference taken for the caller.
EtxObject* EtxPageOfElement(const EEL_OBJECT* e) {
    if (!e || EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) != EEL_CLASS_FTEXT) return nullptr;
    auto* o = static_cast<EtxObject*>(e->u.ftext.textObject);
    return EtxPageOf(o) ? o : nullptr;
}

// Out-of-range columns take the nearest label: -1 gives "A" and 300 gives the label of 255.
void EtxPageColumnLabel(int32_t k, char out[3]) { etxsub_ColumnLabel(std::clamp(k, 0, kPageColumnsMax - 1), out); }

// A NULL view passes the window test, so the answer then depends on the page alone.
int32_t EtxPageDrawsLetters(EtxObject* o, OBJ_Object* view) {
    EtxPage* p = EtxPageOf(o);
    if (!p || !p->row || !p->columns || p->columns->count <= 0 || p->columns->spreadsheet != 1) return 0;
    if (view && OBJ_GetTypeTrace(view, __FILE__, __LINE__) == kPrintWindow) return 0;
    return 1;
}

}  // namespace etx
