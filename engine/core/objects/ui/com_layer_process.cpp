// Layer process lists: a working view of a page in which exactly the layers an operation
// runs over are marked displayed, and the rectangle those layers cover.
#include <climits>
#include <initializer_list>

#include "objects/ui/com_internal.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/sel_os.h"

using namespace vx::comui;

namespace {

// Prepares a work view of a page: gives it views of the page and its layers, copies settings over
// from the user's view, then marks the layers picked by the flag bits and reports the rectangle
// they cover. COM_NewPrepElems keeps a fixed order: views first, then marks cleared, then one pass
// per flag, with Mark gathering each pass's rectangle in a fresh Union. Without a user view it
// stops once the views exist, and the flags have no effect.
bool Valid(OBJ_Object* o) { return Svc().docValidate(o, 8, 0, 0) == 0; }

const MPL_Rect* Extent(OBJ_Object* layer) { return reinterpret_cast<const MPL_Rect*>(Svc().getProperty(layer, 125)); }

struct Union {
    MPL_Rect r{0, 0, 0, 0};   // unset: the first extent replaces it
    int32_t marked = 0;
};

void Mark(OBJ_Object* work, OBJ_Object* layer, Union& u) {
    Svc().setViewProperty(work, layer, 11, 1);
    if (const MPL_Rect* e = Extent(layer)) MPL_AdjustMER(&u.r, e);
    ++u.marked;
}

} // namespace

int32_t COM_NewPrepElems(OBJ_Object* userView, OBJ_Object* workView, OBJ_Object* page, MPL_Rect* dispRect,
                         MPL_Rect* rect, int32_t flags) {
    if (!page || !Svc().newView(workView, page)) return -1;
    if (userView) Svc().setViewProperty(workView, page, 38, Svc().getViewProperty(userView, page, 35));
    auto* dsp = reinterpret_cast<SEL_DSP*>(Svc().getViewProperty(workView, page, 35));
    // With no rect from the caller, the result goes straight into the work view's own descriptor;
    // dispRect falls back the same way.
    if (!rect && dsp) rect = reinterpret_cast<MPL_Rect*>(dsp->workRect);
    if (!dispRect && dsp) dispRect = reinterpret_cast<MPL_Rect*>(dsp->displayRect);
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
        Svc().newView(workView, l);
        if (!userView) continue;
        Svc().setViewProperty(workView, l, 37, Svc().getViewProperty(userView, l, 24));
        Svc().setViewProperty(workView, l, 38, Svc().getViewProperty(userView, l, 35));
        Svc().setViewProperty(workView, l, 8, Svc().getViewProperty(userView, l, 8));
    }
    if (!userView) return 0;
    // The passes below only set property 11 and never clear it, so it must be 0 on the layers
    // before they run.
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        Svc().setViewProperty(workView, l, 11, 0);

    bool failed = false;
    auto put = [&](const Union& u, bool mustMark) {
        if (mustMark && u.marked == 0) {
            failed = true;
            return;
        }
        // Replaces rect instead of growing it: with several flags the marks add up, but rect holds
        // the last pass's union.
        if (rect) *rect = u.r;
    };
    OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE);
    auto each = [&](auto pick) {
        Union u;
        for (OBJ_Object* l = first; l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            if (Valid(l) && pick(l)) Mark(workView, l, u);
        return u;
    };
    // Asks the user's view, because the work view's marks have just been cleared.
    auto shown = [&](OBJ_Object* l) { return Svc().getViewProperty(userView, l, 11) == 1; };
    if (flags & 0x008) {
        Union u;
        if (first && Valid(first)) Mark(workView, first, u);
        // An absent or invalid first layer is no failure here, unlike an empty result in the other
        // passes.
        if (u.marked) put(u, false);
    }
    if (flags & 0x010) put(each([&](OBJ_Object* l) { return l != first; }), true);
    if (flags & 0x020) put(each(shown), true);
    if (flags & 0x040) put(each([](OBJ_Object*) { return true; }), true);
    for (int32_t bit : {0x080, 0x100}) {
        if (!(flags & bit)) continue;
        auto* l = reinterpret_cast<OBJ_Object*>(Svc().getViewProperty(userView, page, bit == 0x080 ? 19 : 18));
        Union u;
        if (l) Mark(workView, l, u);
        put(u, true);
    }
    if (flags & 0x200)
        put(each([&](OBJ_Object* l) { return shown(l) && Svc().getProperty(l, 106) == 1; }), true);
    if (flags & 0x400)
        put(each([&](OBJ_Object* l) { return shown(l) && Svc().getProperty(l, 106) != 1; }), true);
    if ((flags & 0x004) && dispRect && rect) {
        auto* userDsp = reinterpret_cast<const SEL_DSP*>(Svc().getViewProperty(userView, page, 35));
        // Runs after the passes, so the converted display rectangle replaces their union in rect;
        // the copy keeps the caller's dispRect as it was.
        MPL_Rect src = *dispRect;
        MPL_DISPtoPAGE_Info(&src, rect, userDsp);
    }
    if (failed) {
        MSG_LogMsgLine(33908, 0, 0);
        return -1;
    }
    return 0;
}
