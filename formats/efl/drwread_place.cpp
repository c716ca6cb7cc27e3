// Where the drawing reader's elements go: into the open group or the root, the members of a
// compound path joined into one shape, each copy rotated, shrunk and fitted into its frame.
#include "drwread.h"
#include "efl_internal.h"

#include "vx/eel.h"

#include <algorithm>
#include <cstdlib>

using namespace drwread;

namespace {

// Header values count whole units, element coordinates 1/4096 of one, so a header value of 3 meets
// a coordinate as 12288.
constexpr int32_t kUnit = 4096;

bool Memberless(int32_t code) { return code == 22 || code == 26 || code == 30; }
bool PolylineCode(int32_t c) { return c == 0 || c == 8 || c == 14 || c == 18 || c == 19 || c == 20 || c == 23; }
bool PolygonCode(int32_t c) {
    switch (c) {
    case 1: case 3: case 9: case 10: case 11: case 13: case 15: case 16: case 17: case 24: case 27: case 28: return true;
    default: return false;
    }
}

// The result can be null, because an innermost group that could not be made still awaits its
// members. Both callers look for that case before they put anything there.
EEL_OBJECT* Target() {
    DrwReadState& s = S();
    if (!s.groups.empty() && s.groups.back().awaited > 0) return s.groups.back().group;
    return s.root;
}

// The first point replaces the whole box, since min and max against the empty marker would let the
// marker into the result. Sums arrive in 64 bits and are clamped, so a far point stops at the
// int32_t limit.
void Widen(EEL_MER& m, int64_t x, int64_t y) {
    const int32_t cx = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    const int32_t cy = int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    if (m.x1 == EEL_MER_EMPTY && m.x2 == EEL_MER_EMPTY) {
        m = EEL_MER{cx, cx, cy, cy};
        return;
    }
    m.x1 = std::min(m.x1, cx), m.x2 = std::max(m.x2, cx);
    m.y1 = std::min(m.y1, cy), m.y2 = std::max(m.y2, cy);
}

bool Empty(const EEL_MER& m) { return m.x1 == EEL_MER_EMPTY && m.x2 == EEL_MER_EMPTY; }

// Measures the members themselves and does not consult a group's stored box, which CloseComplete
// refreshes only after the transform. Deleted members are left out, and a class without a case
// adds nothing.
void ExtentInto(const EEL_OBJECT* e, EEL_MER& m, int depth) {
    if (!e) return;
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_GROUP:
        if (depth > kMaxNesting + 1) return;
        for (const EEL_OBJECT* c = e->u.group.first; c; c = c->next)
            if (!EEL_FLAG_DEL(c->flags)) ExtentInto(c, m, depth + 1);
        return;
    case EEL_CLASS_LINE:
        Widen(m, e->u.line.start.x, e->u.line.start.y), Widen(m, e->u.line.end.x, e->u.line.end.y);
        return;
    case EEL_CLASS_ARROW:
        Widen(m, e->u.arrow.tail.x, e->u.arrow.tail.y), Widen(m, e->u.arrow.tip.x, e->u.arrow.tip.y);
        return;
    case EEL_CLASS_ELLIPSE: {
        const EEL_ELLIPSE& el = e->u.ellipse;
        // The corner gives the half axes on whichever side of the centre it lies: centre (100, 50)
        // with corner (70, 90) yields 30 and 40, so the box runs from 70 to 130 and from 10 to 90.
        const int64_t rx = std::llabs(int64_t(el.corner.x) - el.centre.x), ry = std::llabs(int64_t(el.corner.y) - el.centre.y);
        Widen(m, el.centre.x - rx, el.centre.y - ry), Widen(m, el.centre.x + rx, el.centre.y + ry);
        return;
    }
    case EEL_CLASS_POLYLINE:
        for (uint32_t i = 0; e->u.polyline.points && i < e->u.polyline.pointCount; ++i)
            Widen(m, e->u.polyline.points[i].x, e->u.polyline.points[i].y);
        return;
    case EEL_CLASS_POLYGON:
        for (uint32_t i = 0; e->u.polygon.points && i < e->u.polygon.pointCount; ++i)
            Widen(m, e->u.polygon.points[i].x, e->u.polygon.points[i].y);
        return;
    case EEL_CLASS_TEXT: {
        EGF_CalcTextMer(const_cast<EEL_OBJECT*>(e), S().map);
        const EEL_MER& t = e->u.text.mer;
        if (!Empty(t)) Widen(m, t.x1, t.y1), Widen(m, t.x2, t.y2);
        return;
    }
    default: return;
    }
}

void ReleaseCollected() {
    // Swapping with an empty vector gives the memory back, which clear() need not do. A shape from
    // drwread_BuildCompound points into this vector, so it must be copied first.
    std::vector<EEL_POINT>().swap(S().collected);
}

// Every group whose last member has arrived closes: moved by its origin, transformed, and
// counted as a member of the group around it.
void CloseComplete() {
    DrwReadState& s = S();
    // Closing one group can complete the next: with the inner at 0 and the outer at 1, the inner
    // pops, the outer drops to 0 and closes on the following pass.
    while (!s.groups.empty() && s.groups.back().awaited <= 0) {
        const GroupEntry done = s.groups.back();
        if (done.group) {
            // The move comes first because drwread_Transform rotates about a centre that already
            // includes the origin; reversed, the group would turn about the wrong point.
            EEL_MoveObject(s.view, done.group, int32_t(done.header.ox) * kUnit, int32_t(done.header.oy) * kUnit);
            drwread_Transform(done.group, &done.header, s.view);
            EEL_CalcGroupMer(s.map, done.group);
        }
        s.groups.pop_back();
        if (s.groups.empty()) {
            s.groupUnavailable = false;
            return;
        }
        // Under a missing outer group the mark stays set. The closed group is counted below even
        // when it was never made, or the outer count would not run out.
        if (s.groups.back().group) s.groupUnavailable = false;
        --s.groups.back().awaited;
    }
}

// Points of a shape borrowed for the placement are given back before the shape is freed.
void FreeBuilt(EEL_OBJECT* e) {
    if (!e) return;
    if (EGF_GetObjectClass(e) == EEL_CLASS_POLYGON) e->u.polygon.points = nullptr, e->u.polygon.pointCount = 0;
    else if (EGF_GetObjectClass(e) == EEL_CLASS_POLYLINE) e->u.polyline.points = nullptr, e->u.polyline.pointCount = 0;
    EEL_FreeObject(e);
}

// Puts one element into the root or the open group; -1 means the copy failed. An element marked
// `built` comes from drwread_BuildCompound and is freed here, any other stays with the caller.
int32_t Place(int32_t code, EEL_OBJECT* element, const Header* header, bool built) {
    DrwReadState& s = S();
    if (s.groups.empty()) {
        if (Memberless(code)) return 0;
        EEL_OBJECT* copy = element ? drwread_PutElement(s.root, code, element, s.view) : nullptr;
        if (built) FreeBuilt(element);
        ReleaseCollected();
        if (!copy) {
            if (!element) return 0;
            return -1;
        }
        drwread_Transform(copy, header, s.view);
        return 0;
    }
    // Counted though nothing is drawn, because a group closes by count: left out, this member
    // would make the group take in later elements that belong outside it.
    if (s.groupUnavailable || Memberless(code) || !element) {
        if (built) FreeBuilt(element);
        drwread_CountMember();
        return 0;
    }
    EEL_OBJECT* copy = drwread_PutElement(Target(), code, element, s.view);
    if (built) FreeBuilt(element);
    if (!copy) return -1;
    drwread_Transform(copy, header, s.view);
    drwread_CountMember();
    return 0;
}

} // namespace

EEL_MER drwread_Extent(const EEL_OBJECT* e) {
    EEL_MER m;
    EEL_InitMer(&m);
    m = EEL_MER{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
    ExtentInto(e, m, 0);
    return m;
}

EEL_OBJECT* drwread_PutElement(EEL_OBJECT* target, int32_t code, EEL_OBJECT* e, OBJ_Object*) {
    const MPL_Map* map = S().map;
    EEL_OBJECT* copy = nullptr;
    if (target && e) {
        const int cls = EGF_GetObjectClass(e);
        // Code and class must agree, otherwise the copy stays null and is logged: code 6 with a
        // polyline ends in kErrNoCopy.
        if (PolylineCode(code) && cls == EEL_CLASS_POLYLINE) {
            EGF_CalcPolylineMer(e, map);
            copy = EEL_PutPolyline(target, e, map);
        } else if (PolygonCode(code) && cls == EEL_CLASS_POLYGON) {
            EGF_CalcPolygonMer(e, map);
            copy = EEL_PutPolygon(target, e, map);
        } else if (code == 6 && cls == EEL_CLASS_LINE) {
            copy = EEL_PutLine(target, e, map);
        } else if (code == kText && cls == EEL_CLASS_TEXT) {
            EGF_CalcTextMer(e, map);
            copy = EEL_PutText(target, e, map);
        } else if ((code == 22 || code == 26) && cls == EEL_CLASS_PASTE) {
            copy = EEL_PutPaste(target, e, map);
        } else if (code == kArrow && cls == EEL_CLASS_ARROW) {
            copy = EEL_PutArrow(target, e, map);
        }
    }
    if (!copy) iEFL_LogError(kErrNoCopy, "");
    return copy;
}

// Rotates, shrinks, then pushes into the frame, and the order matters because each step measures
// or moves what the one before left. The result is 0 in every case.
int32_t drwread_Transform(EEL_OBJECT* e, const Header* h, OBJ_Object* view) {
    if (!e || !h) return 0;
    if (h->rotation != 0) {
        const EEL_POINT c{(int32_t(h->cx) + h->ox) * kUnit, (int32_t(h->cy) + h->oy) * kUnit};
        EEL_RotateObject(view, e, &c, h->rotation, 0);
    }
    if (h->hShrink != 0 || h->vShrink != 0) {
        const EEL_MER m = drwread_Extent(e);
        if (!Empty(m)) {
            const double w = double(int64_t(m.x2) - m.x1), hgt = double(int64_t(m.y2) - m.y1);
            // The shrink is an amount, not a factor: a width of 40960 with hShrink 2 gives 1 -
            // 8192 / 40960 = 0.8. Style bit 0x20 makes the height follow the horizontal factor,
            // and the tests for 0 avoid a division by zero.
            const double fx = w != 0 ? 1.0 - double(h->hShrink) * kUnit / w : 1.0;
            const double fy = (h->style & 0x20) ? fx : hgt != 0 ? 1.0 - double(h->vShrink) * kUnit / hgt : 1.0;
            const EEL_POINT o{m.x1, m.y1};
            EEL_ScaleObject(view, e, &o, fx, fy);
        }
    }
    const EEL_MER m = drwread_Extent(e);
    if (Empty(m)) return 0;
    const int64_t l = int64_t(h->left) * kUnit, r = int64_t(h->right) * kUnit;
    const int64_t t = int64_t(h->top) * kUnit, b = int64_t(h->bottom) * kUnit;
    int64_t dx = 0, dy = 0;
    // Each axis is corrected on one side only, left before right but bottom before top, so a shape
    // larger than the frame may still overhang the opposite edge. With the left edge at 0, a box
    // from -4096 to 8192 moves by 4096.
    if (m.x1 < l) dx = l - m.x1;
    else if (m.x2 > r) dx = r - m.x2;
    if (m.y2 > b) dy = b - m.y2;
    else if (m.y1 < t) dy = t - m.y1;
    if (dx != 0 || dy != 0)
        EEL_MoveObject(view, e, int32_t(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX)),
                       int32_t(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX)));
    return 0;
}

void drwread_CountMember() {
    DrwReadState& s = S();
    if (s.groups.empty()) return;
    if (--s.groups.back().awaited > 0) return;
    CloseComplete();
}

int32_t drwread_AppendPoints(int32_t code, EEL_OBJECT* e) {
    std::vector<EEL_POINT>& to = S().collected;
    auto add = [&](const EEL_POINT* p, size_t n) {
        if (!p) return;
        // The inner min keeps the unsigned subtraction from wrapping at the limit. Points beyond
        // it are dropped silently: with 10 places left, a run of 25 adds its first 10.
        n = std::min(n, kMaxCollected - std::min(kMaxCollected, to.size()));
        to.insert(to.end(), p, p + n);
    };
    if (code == kText || code == 22 || code == 26) return -1;
    const int cls = EGF_GetObjectClass(e);
    if (PolygonCode(code) && cls == EEL_CLASS_POLYGON) add(e->u.polygon.points, e->u.polygon.pointCount);
    else if (PolylineCode(code) && cls == EEL_CLASS_POLYLINE) add(e->u.polyline.points, e->u.polyline.pointCount);
    else if (code == 6 && cls == EEL_CLASS_LINE) {
        const EEL_POINT two[2] = {e->u.line.start, e->u.line.end};
        add(two, 2);
    } else if (code == kArrow && cls == EEL_CLASS_ARROW) {
        const EEL_POINT two[2] = {e->u.arrow.tail, e->u.arrow.tip};
        add(two, 2);
    }
    return 0;
}

// The compound's element over the collected points (borrowed: the compound record keeps
// them until the placement); NULL without points.
EEL_OBJECT* drwread_BuildCompound() {
    DrwReadState& s = S();
    Compound& c = s.compound;
    s.compoundPending = false;
    c.awaited = 0;
    if (c.kind == 27) s.skipNext = true;
    if (s.collected.empty()) return nullptr;
    if (c.kind == 20) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        if (!e) return nullptr;
        // Copies the whole attribute record, so the point fields it brings along must be
        // overwritten below.
        e->u.polyline = c.attributes;
        e->u.polyline.points = s.collected.data();
        e->u.polyline.pointCount = uint32_t(s.collected.size());
        e->u.polyline.extraPoints = nullptr, e->u.polyline.extraPointCount = 0;
        return e;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
    if (!e) return nullptr;
    EEL_POLYGON& p = e->u.polygon;
    p.area.width = c.attributes.line.width;
    p.area.lineStyle = c.attributes.line.lineStyle;
    p.area.lineColour = c.attributes.line.colour;
    // Bits 11 to 18 of the line flags become bits 4 to 11 of the area flags: 0x1800 gives 3, then
    // 0x30. The low four bits are left for the fill.
    p.area.areaFlags = (p.area.areaFlags & ~0xFF0u) | (((c.attributes.line.lineFlags >> 11) & 0xFFu) << 4);
    p.area.fillColour = drwread_Colour(c.fillColour);
    if (c.fill & 0x40) p.area.areaFlags = (p.area.areaFlags & ~0xFu) | 1u;
    size_t n = s.collected.size();
    if (n > 1 && s.collected[n - 1].x == s.collected[0].x && s.collected[n - 1].y == s.collected[0].y) --n;
    p.points = s.collected.data();
    p.pointCount = uint32_t(n);
    return e;
}

int32_t drwread_PlaceElement(int32_t code, EEL_OBJECT* element, EEL_OBJECT*, const Header* header,
                             const Compound* compound, VXLPARAM, int32_t members, OBJ_Object*) {
    DrwReadState& s = S();
    if (code == kReset) {
        s.groups.clear();
        s.compoundPending = false;
        ReleaseCollected();
        s.skipNext = s.groupUnavailable = s.compoundDiscard = false;
        return 0;
    }
    if (code == kOpenGroup) {
        // Read before push_back, like Target(), because afterwards the new entry is the innermost
        // one and both would describe it.
        const bool enclosingMissing = !s.groups.empty() && s.groups.back().awaited > 0 && !s.groups.back().group;
        EEL_OBJECT* target = Target();
        s.groups.push_back(GroupEntry{members, nullptr, header ? *header : Header{}});
        // The entry exists even for a group that is not made, so its members are counted off
        // against it. groupUnavailable keeps Place from drawing them.
        if (s.skipNext || enclosingMissing || int32_t(s.groups.size()) > kMaxNesting) {
            s.skipNext = false;
            s.groupUnavailable = true;
        } else {
            EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
            EEL_OBJECT* copy = nullptr;
            if (g) {
                EEL_SetGroupFlags(g, 7);
                copy = EEL_PutGroupHdr(target, g, s.map);
                EEL_FreeObject(g);
            }
            if (!copy) {
                iEFL_LogError(kErrNoCopy, "");
                return -1;
            }
            s.groups.back().group = copy;
        }
        // A group of no members is complete at once.
        if (members <= 0) CloseComplete();
        return 0;
    }
    if (code == kOpenCompound) {
        ReleaseCollected();
        if (compound) s.compound = *compound;
        s.compoundPending = s.compound.awaited > 0;
        // The members of a skipped compound still arrive and must be consumed, so the skip becomes
        // compoundDiscard, which drops their points after the last one.
        if (s.skipNext) {
            s.skipNext = false;
            s.compoundDiscard = true;
        }
        return 0;
    }
    if (s.compoundPending) {
        --s.compound.awaited;
        if (!Memberless(code) && element) {
            // The root is only a workbench: the member must be a real object to be rotated, shrunk
            // and fitted. Its points are then collected and the copy is removed and destroyed.
            EEL_OBJECT* copy = drwread_PutElement(s.root, code, element, s.view);
            if (!copy) return -1;
            drwread_Transform(copy, header, s.view);
            const int32_t r = drwread_AppendPoints(code, copy);
            EEL_RemoveObject(s.root, copy);
            EEL_DestroyObject(copy);
            if (r != 0) return -1;
        }
        if (s.compound.awaited > 0) return 0;
        s.compoundPending = false;
        if (s.compoundDiscard) {
            s.compoundDiscard = false;
            ReleaseCollected();
            return 0;
        }
        const Header h = s.compound.header;
        const int32_t kind = s.compound.kind;
        EEL_OBJECT* built = drwread_BuildCompound();
        // Without a shape the compound goes in as code 30, which draws nothing but counts. In a
        // group the whole compound is one member, as its parts returned above uncounted.
        return Place(built ? kind : 30, built, &h, true);
    }
    if (s.skipNext) {
        s.skipNext = false;
        return 0;
    }
    return Place(code, element, header, false);
}
