// IQuorelViewEvents: the events the engine raises in a view's document window reach the
// control through the file's entries, and the control's own NewestPageID. A window names
// its control by a token (property 148) that dies with the control, so a window that
// outlives its control, or a token reused, never reaches freed memory.
#include <map>

#include "view_control.h"
#include "view_engine.h"
#include "view_events.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"

namespace vx::view {

using namespace os::com;

namespace {

constexpr const char* kViewEventsSource = "events";
// The window property OwnerOf reads the token from.
constexpr int32_t kViewEventsOwner = 148;

// Maps tokens to controls without owning them. The token is only a lookup key and is never turned
// into a pointer, so a stale one simply isn't found. Counting starts above zero, so a property of
// 0 matches no control.
struct LiveViews {
    uintptr_t nextToken = 0x5E0C0001;
    std::map<uintptr_t, ViewControl*> byToken;
};
LiveViews g_views;

// Gives the numeric id that events carry in place of an engine pointer, cut to the 32 bits of an
// I4 argument.
int32_t Id(VXLPARAM object) { return int32_t(ViewControl::IdOf(reinterpret_cast<OBJ_Object*>(object), kViewEventsSource)); }

// A text the engine passed, or none.
BSTR Text(const char* text) { return text && *text ? ctl::NewBstr(text) : nullptr; }

// Shared by both hotspot events. Without a point the event still fires, with x and y at 0. A null
// highlighting leaves the argument out altogether, so HotspotActivated carries six arguments and
// HotspotHighlighted seven.
void Hotspot(DISPID dispid, VXLPARAM docwin, VXLPARAM layer, VXLPARAM point, VXLPARAM id, VXLPARAM data,
             const VARIANT_BOOL* highlighting) {
    ctl::MemberFrame([&] {
        auto* window = reinterpret_cast<OBJ_Object*>(docwin);
        ViewControl* c = ViewControl::OwnerOf(window);
        if (!c) return S_OK;
        double x = 0, y = 0;
        if (const auto* p = reinterpret_cast<const MPL_Point*>(point)) {
            // A point that cannot be placed suppresses the event.
            if (Engine().hotspotPoint(&x, &y, window, reinterpret_cast<OBJ_Object*>(layer), p->x, p->y, 1) != 0)
                return S_OK;
        }
        std::vector<Variant> args{Variant::I4(Id(docwin)), Variant::I4(Id(layer)), Variant::R8(x), Variant::R8(y),
                                  Variant::OwnBstr(Text(reinterpret_cast<const char*>(id))),
                                  Variant::OwnBstr(Text(reinterpret_cast<const char*>(data)))};
        if (highlighting) args.push_back(Variant::Bool(*highlighting != 0));
        c->Events().Fire(dispid, std::move(args));
        return S_OK;
    });
}

// Runs fire with the control that owns the window, or does nothing when there is none. The engine
// gets 0 in both cases, so it can't tell whether an event was raised.
template <class F>
int32_t WithOwner(VXLPARAM docwin, F&& fire) {
    ctl::MemberFrame([&] {
        if (ViewControl* c = ViewControl::OwnerOf(reinterpret_cast<OBJ_Object*>(docwin))) fire(c);
        return S_OK;
    });
    return 0;
}

} // namespace

// The window's property 148 has to hold the returned token before OwnerOf can find the control.
uintptr_t RegisterViewToken(ViewControl* control) {
    const uintptr_t token = g_views.nextToken++;
    g_views.byToken[token] = control;
    return token;
}

// Has to run before the control is destroyed, because the map holds a plain pointer. An unknown
// token is ignored.
void ForgetViewToken(uintptr_t token) { g_views.byToken.erase(token); }

// Trusts a token only if the control it names still has this same window as its Docwin. A control
// that has moved to another window is therefore not found through its old one.
ViewControl* ViewControl::OwnerOf(OBJ_Object* docwin) {
    if (!docwin) return nullptr;
    auto it = g_views.byToken.find(uintptr_t(ISL_GetProperty(docwin, kViewEventsOwner)));
    if (it == g_views.byToken.end() || it->second->Docwin() != docwin) return nullptr;
    return it->second;
}

// Called by the control itself, after a crop or deskew in the mouse handlers has produced a page.
void ViewControl::FireNewestPageID(OBJ_Object* page) {
    Events().Fire(IQuorelViewEvents_Id::NewestPageID, {Variant::I4(int32_t(IdOf(page, kViewEventsSource)))});
}

} // namespace vx::view

using namespace vx::view;
using os::com::Variant;

extern "C" {

int32_t iVIEWCTRL_FireUserScroll(VXLPARAM docwin) {
    return WithOwner(docwin, [](ViewControl* c) { c->Events().Fire(IQuorelViewEvents_Id::UserScroll); });
}

int32_t iVIEWCTRL_FireUserZoom(VXLPARAM docwin) {
    return WithOwner(docwin, [](ViewControl* c) { c->Events().Fire(IQuorelViewEvents_Id::UserZoom); });
}

int32_t iVIEWCTRL_FireChangePage(VXLPARAM docwin, VXLPARAM page) {
    return WithOwner(docwin, [&](ViewControl* c) {
        auto* p = reinterpret_cast<OBJ_Object*>(page);
        // The page number travels as a 16-bit value, and a change to no page reports 0.
        const auto number = int16_t(p ? DOC_Get(p, DOC_GET_PAGE_NUMBER, 0, 0) : 0);
        c->Events().Fire(IQuorelViewEvents_Id::ChangePage,
                         {Variant::I4(Id(docwin)), Variant::I4(Id(page)), Variant::I2(number)});
    });
}

int32_t iVIEWCTRL_FirePrintComplete(VXLPARAM docwin, VXLPARAM state) {
    // Any nonzero state is reported as 1.
    return WithOwner(docwin, [&](ViewControl* c) {
        c->Events().Fire(IQuorelViewEvents_Id::PrintComplete,
                         {Variant::I4(Id(docwin)), Variant::I2(int16_t(state != 0 ? 1 : 0))});
    });
}

// Raises VectorObjectPlaced, despite the entry's name. The window serves only to find the control;
// listeners get the layer id and the object number.
int32_t iVIEWCTRL_FireEditVectorObject(VXLPARAM docwin, VXLPARAM layer, VXLPARAM object) {
    return WithOwner(docwin, [&](ViewControl* c) {
        c->Events().Fire(IQuorelViewEvents_Id::VectorObjectPlaced, {Variant::I4(Id(layer)), Variant::I4(int32_t(object))});
    });
}

int32_t iVIEWCTRL_FireSelectVectorObject(VXLPARAM docwin, VXLPARAM layer, VXLPARAM object) {
    return WithOwner(docwin, [&](ViewControl* c) {
        c->Events().Fire(IQuorelViewEvents_Id::SelectVectorObject, {Variant::I4(Id(layer)), Variant::I4(int32_t(object))});
    });
}

int32_t iVIEWCTRL_FireClickVectorObject(VXLPARAM docwin, VXLPARAM layer, VXLPARAM object) {
    return WithOwner(docwin, [&](ViewControl* c) {
        c->Events().Fire(IQuorelViewEvents_Id::ClickVectorObject, {Variant::I4(Id(layer)), Variant::I4(int32_t(object))});
    });
}

int32_t iVIEWCTRL_FireHotspotHighlighted(VXLPARAM docwin, VXLPARAM layer, VXLPARAM point, VXLPARAM id, VXLPARAM data,
                                         VXLPARAM highlighting) {
    // Hotspot tests this for nonzero and builds its own Bool argument from the result.
    const os::com::VARIANT_BOOL on = highlighting != 0 ? os::com::VARIANT_TRUE : os::com::VARIANT_FALSE;
    Hotspot(IQuorelViewEvents_Id::HotspotHighlighted, docwin, layer, point, id, data, &on);
    return 0;
}

int32_t iVIEWCTRL_FireHotspotActivated(VXLPARAM docwin, VXLPARAM layer, VXLPARAM point, VXLPARAM id, VXLPARAM data) {
    // The null pointer is what drops the highlighting argument.
    Hotspot(IQuorelViewEvents_Id::HotspotActivated, docwin, layer, point, id, data, nullptr);
    return 0;
}

} // extern "C"
