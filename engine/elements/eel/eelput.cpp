// Puts and copies of elements: every owned block is duplicated so that source and copy live
// and die independently; the paste's colour transform is shared and counted.
#include "eelint.h"

#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <cstring>
#include <unordered_map>

namespace {

// Makes new elements from existing ones, either put into a target container or copied as a
// free-standing tree. Make allocates the element, copies the body flat, clears the pointers that
// came with it and lets DupOwned supply the new element's blocks; Place then appends it and widens
// the target's rectangle. Put gives the element a new element's flags, PutNoDup does the same but
// lets a paste share its source's raster, and Copy keeps the source's flags. Colour transforms are
// shared between pastes, with their owners counted in a map that RetainTransform and
// ReleaseTransform keep.
enum class Mode { Put, PutNoDup, Copy };

// The counts are keyed by the transform's address and kept outside the elements, so each holder
// has to go through RetainTransform and ReleaseTransform for them to stay true.
struct EelPutState {
    // References of shared colour transforms; a transform absent here has one owner.
    std::unordered_map<void*, int32_t> transformRefs;
} g_eelput;

// A paste owns a duplicate of its raster store.
OBJ_Object* DupRast(OBJ_Object* r) { return r ? RSL_DupRast(r) : nullptr; }

void LogData() { MSG_LogMsg_Named(-1, eel::kMsgNoData, 0, 0, VX_HERE); }

// Duplicates n bytes of p into p (NULL stays NULL); false when memory runs out.
bool DupBytes(void** p, size_t n) {
    // A count of 0 also ends with a null pointer, so an element never keeps a pointer to a source
    // block that it has no items for.
    if (!*p || n == 0) {
        *p = nullptr;
        return true;
    }
    void* q = RMM_CallocName(1, n, VX_HERE);
    if (!q) {
        *p = nullptr;
        LogData();
        return false;
    }
    memcpy(q, *p, n);
    *p = q;
    return true;
}

// The pointer goes through a void* local because a T** cannot be passed as a void**. The result is
// stored back on failure too, when it is null.
template <class T> bool Dup(T** p, size_t count) {
    void* v = *p;
    bool ok = DupBytes(&v, count * sizeof(T));
    *p = static_cast<T*>(v);
    return ok;
}

// A string into a block of its length plus `extra`; empty strings become none on a put.
bool DupString(char** s, size_t extra, bool emptyIsNone) {
    if (!*s) return true;
    size_t n = strlen(*s);
    // On a put an empty text becomes a null pointer; on a copy it stays a string, as a block
    // holding just the terminator.
    if (n == 0 && emptyIsNone) {
        *s = nullptr;
        return true;
    }
    // Only the n characters are copied below, so the terminator comes from the zeroed block and
    // `extra` must be at least 1.
    char* q = static_cast<char*>(RMM_CallocName(1, n + extra, VX_HERE));
    if (!q) {
        *s = nullptr;
        LogData();
        return false;
    }
    memcpy(q, *s, n);
    *s = q;
    return true;
}

// Clears every pointer of the new element that still names the source's blocks, so that a
// failure half way frees only what was duplicated for the copy.
void ClearOwned(EEL_OBJECT* e) {
    auto& u = e->u;
    // A new owning pointer in any element class needs a line here as well as in DupOwned, since
    // Make's flat copy brings the source's pointer along.
    switch (EGF_GetObjectClass(e)) {
    // Member links are cleared too: the members belong to the source, and PutWhole and
    // EEL_CopyObject add new ones afterwards.
    case EEL_CLASS_GROUP: u.group.first = u.group.last = nullptr; u.group.name = nullptr; break;
    case EEL_CLASS_ARC: u.arc.extraPoints = nullptr; break;
    case EEL_CLASS_LINE: u.line.extraPoints = nullptr; break;
    case EEL_CLASS_ELLIPSE: u.ellipse.extraPoints = nullptr; break;
    case EEL_CLASS_INFINITE: u.infinite.extraPoints = nullptr; break;
    case EEL_CLASS_POLYLINE: u.polyline.points = u.polyline.extraPoints = nullptr; break;
    case EEL_CLASS_POLYGON:
        u.polygon.points = u.polygon.extraPoints = nullptr;
        u.polygon.partSizes = nullptr;
        u.polygon.partMers = nullptr;
        break;
    case EEL_CLASS_TEXT: u.text.text = nullptr; break;
    case EEL_CLASS_ANNOTATION: u.annotation.text = nullptr; break;
    case EEL_CLASS_HIGHLIGHT: u.highlight.text = nullptr; break;
    case EEL_CLASS_PASTE:
        u.paste.raster = nullptr;
        u.paste.colourTable = nullptr;
        u.paste.colourTransform = nullptr;
        break;
    case EEL_CLASS_FTEXT: u.ftext.textObject = nullptr; break;
    case EEL_CLASS_CLOUD: u.cloud.outline = nullptr; u.cloud.outlineCount = 0; break;
    case EEL_CLASS_EXTENDED: u.extended.string1 = u.extended.string2 = nullptr; break;
    case EEL_CLASS_DIAMOND: u.diamond.corners = nullptr; break;
    case EEL_CLASS_METAFILE: u.metafile.bits = nullptr; break;
    case EEL_CLASS_PATH: u.path.points = nullptr; u.path.first = u.path.last = nullptr; break;
    case EEL_CLASS_COMPLEX:
        u.complex.points = nullptr;
        u.complex.memberOrdinals = nullptr;
        u.complex.first = u.complex.last = nullptr;
        break;
    case EEL_CLASS_REGION: u.region.points = nullptr; u.region.partSizes = nullptr; break;
    case EEL_CLASS_HOTSPOT: u.hotspot.data = nullptr; break;
    default: break;
    }
}

// The element with the source's body and its own duplicates of the owned blocks.
bool DupOwned(EEL_OBJECT* e, const EEL_OBJECT* s, Mode mode) {
    auto& u = e->u;
    const auto& v = s->u;
    bool put = mode != Mode::Copy;
    // Strings that are put get four bytes beyond their text, copied ones just the terminator.
    // Group names always get one.
    size_t strExtra = put ? 4 : 1;
    switch (EGF_GetObjectClass(s)) {
    case EEL_CLASS_GROUP:
        u.group.name = v.group.name;
        return DupString(&u.group.name, 1, false);
    case EEL_CLASS_ARC:
        u.arc.extraPoints = v.arc.extraPoints;
        return Dup(&u.arc.extraPoints, v.arc.extraPointCount);
    case EEL_CLASS_LINE:
        u.line.extraPoints = v.line.extraPoints;
        return Dup(&u.line.extraPoints, v.line.extraPointCount);
    case EEL_CLASS_ELLIPSE:
        u.ellipse.extraPoints = v.ellipse.extraPoints;
        return Dup(&u.ellipse.extraPoints, v.ellipse.extraPointCount);
    case EEL_CLASS_INFINITE:
        u.infinite.extraPoints = v.infinite.extraPoints;
        return Dup(&u.infinite.extraPoints, v.infinite.extraPointCount);
    case EEL_CLASS_POLYLINE:
        u.polyline.points = v.polyline.points;
        u.polyline.extraPoints = v.polyline.extraPoints;
        return Dup(&u.polyline.points, v.polyline.pointCount) &&
               Dup(&u.polyline.extraPoints, v.polyline.extraPointCount);
    case EEL_CLASS_POLYGON: {
        u.polygon.points = v.polygon.points;
        u.polygon.extraPoints = v.polygon.extraPoints;
        if (!Dup(&u.polygon.points, v.polygon.pointCount) ||
            !Dup(&u.polygon.extraPoints, v.polygon.extraPointCount))
            return false;
        // A single part needs no part arrays; a copy drops them, a put keeps them.
        bool parts = put ? v.polygon.partCount != 0 : v.polygon.partCount >= 2;
        // With one part, a put duplicates the one-entry arrays, while a copy sets the count to 0
        // and leaves them null, so count and arrays agree either way. With three parts both modes
        // duplicate three entries.
        if (!parts) {
            if (!put) u.polygon.partCount = 0;
            return true;
        }
        u.polygon.partSizes = v.polygon.partSizes;
        u.polygon.partMers = v.polygon.partMers;
        return Dup(&u.polygon.partSizes, v.polygon.partCount) &&
               Dup(&u.polygon.partMers, v.polygon.partCount);
    }
    case EEL_CLASS_REGION: {
        u.region.points = v.region.points;
        if (!Dup(&u.region.points, v.region.pointCount)) return false;
        bool parts = put ? v.region.partCount != 0 : v.region.partCount >= 2;
        if (!parts) {
            if (!put) u.region.partCount = 0;
            return true;
        }
        u.region.partSizes = v.region.partSizes;
        return Dup(&u.region.partSizes, v.region.partCount);
    }
    case EEL_CLASS_TEXT:
        u.text.text = v.text.text;
        return DupString(&u.text.text, strExtra, put);
    case EEL_CLASS_ANNOTATION:
        u.annotation.text = v.annotation.text;
        return DupString(&u.annotation.text, strExtra, put);
    case EEL_CLASS_HIGHLIGHT:
        u.highlight.text = v.highlight.text;
        return DupString(&u.highlight.text, strExtra, put);
    case EEL_CLASS_EXTENDED:
        u.extended.string1 = v.extended.string1;
        u.extended.string2 = v.extended.string2;
        return DupString(&u.extended.string1, strExtra, put) &&
               DupString(&u.extended.string2, strExtra, put);
    case EEL_CLASS_PASTE:
        if (v.paste.raster) {
            // A no-duplicate put takes over the source's raster pointer itself, so both elements
            // then name one raster store. The colour table below is copied in every mode.
            u.paste.raster = mode == Mode::PutNoDup ? v.paste.raster : DupRast(v.paste.raster);
            if (!u.paste.raster) {
                LogData();
                return false;
            }
        }
        if (v.paste.colourTable) {
            u.paste.colourTable = SEL_CLOR_Copy(static_cast<const SEL_CLOR*>(v.paste.colourTable));
            if (!u.paste.colourTable) {
                LogData();
                return false;
            }
        }
        // A no-duplicate put borrows the transform with the raster; the others own a share.
        if (v.paste.colourTransform) {
            u.paste.colourTransform = v.paste.colourTransform;
            // Counted only after the raster and the colour table have succeeded, so a return above
            // leaves no share behind for a paste that was never finished.
            if (mode != Mode::PutNoDup) eel::RetainTransform(v.paste.colourTransform);
        }
        return true;
    case EEL_CLASS_FTEXT:
        if (v.ftext.textObject) {
            u.ftext.textObject = ETX_ObjClone(v.ftext.textObject);
            if (!u.ftext.textObject) {
                LogData();
                return false;
            }
        }
        return true;
    case EEL_CLASS_CLOUD: {
        // A new outline array, sized by the defining points, filled when the cloud is drawn.
        const EEL_POINT* c = v.cloud.corners;
        // Corners 0 and 3 give the width, corners 0 and 1 the height. The differences are taken in
        // 64 bits, where two 32-bit coordinates cannot overflow.
        int64_t dx = int64_t(c[0].x) - c[3].x, dy = int64_t(c[0].y) - c[1].y;
        // A cloud 2703360 wide and 1351680 high gets (2 + 1 + 2) * 102 = 510 points. The added 2
        // makes up for the rounding down of both divisions, so even a tiny cloud gets 204.
        int64_t n = ((dx < 0 ? -dx : dx) / 1351680 + (dy < 0 ? -dy : dy) / 1351680 + 2) * 102;
        // Caps the array at 16777216 points, so that corners far apart cannot ask for an enormous
        // block.
        if (n > (int64_t(1) << 24)) n = int64_t(1) << 24;
        u.cloud.outline = static_cast<EEL_POINT*>(RMM_CallocName(size_t(n), sizeof(EEL_POINT), VX_HERE));
        // The count starts at 0 although the array has room, because no outline point has been
        // worked out yet.
        u.cloud.outlineCount = 0;
        if (!u.cloud.outline) {
            LogData();
            return false;
        }
        return true;
    }
    case EEL_CLASS_DIAMOND:
        u.diamond.corners = v.diamond.corners;
        return Dup(&u.diamond.corners, 4);
    case EEL_CLASS_METAFILE:
        u.metafile.bits = v.metafile.bits;
        return Dup(&u.metafile.bits, v.metafile.bitsSize);
    case EEL_CLASS_PATH:
        u.path.points = v.path.points;
        // A put path starts with an empty rectangle, to be built up from its new members; a copy
        // keeps the source's.
        if (put) EEL_InitMer(&u.path.mer);
        return Dup(&u.path.points, v.path.pointCount);
    case EEL_CLASS_COMPLEX:
        u.complex.points = v.complex.points;
        u.complex.memberOrdinals = v.complex.memberOrdinals;
        return Dup(&u.complex.points, v.complex.pointCount) &&
               Dup(&u.complex.memberOrdinals, v.complex.memberOrdinalCount);
    case EEL_CLASS_HOTSPOT:
        u.hotspot.data = v.hotspot.data;
        return DupBytes(&u.hotspot.data, v.hotspot.dataSize);
    default: return true;
    }
}

// A new element of the source's type with the source's body and its own blocks; for a put
// the flags are a new element's but for MSK, for a copy the header is the source's.
EEL_OBJECT* Make(const EEL_OBJECT* s, Mode mode) {
    EEL_OBJECT* e = EEL_AllocObject(s->type);
    if (!e) return nullptr;
    uint32_t flags = e->flags;
    // Copies only as many bytes as the source's class uses, starting at the union, so the header,
    // with its tree links, stays that of the new element.
    memcpy(&e->u, &s->u, eel::BlockSize(EGF_GetObjectClass(s)) - offsetof(EEL_OBJECT, u));
    ClearOwned(e);
    e->attribute = s->attribute;
    // For a put only bits 8 and 9 come from the source. Source flags 0x2300 and fresh flags 0x1
    // give 0x301.
    e->flags = mode == Mode::Copy ? s->flags : (flags & ~(3u << 8)) | (s->flags & (3u << 8));
    if (!DupOwned(e, s, mode)) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    return e;
}

// Only these three classes hold a rectangle that grows with their members; for any other target,
// Widen does nothing.
EEL_MER* MerSlot(EEL_OBJECT* c) {
    switch (EGF_GetObjectClass(c)) {
    case EEL_CLASS_GROUP: return &c->u.group.mer;
    case EEL_CLASS_PATH: return &c->u.path.mer;
    case EEL_CLASS_COMPLEX: return &c->u.complex.mer;
    default: return nullptr;
    }
}

void Widen(EEL_OBJECT* target, const EEL_MER& m) {
    EEL_MER* tm = target ? MerSlot(target) : nullptr;
    if (tm) EEL_ExpandMer(tm, &m);
}

// Appends and widens the target by the element's MER, as the element's class asks.
EEL_OBJECT* Place(EEL_OBJECT* target, EEL_OBJECT* e, const MPL_Map* map) {
    switch (EGF_GetObjectClass(e)) {
    case EEL_CLASS_INFINITE:
        // The direction is worked out again from the two points before the element is appended.
        // The classes grouped here are appended without widening the target.
        EGF_LineFromPoints(&e->u.infinite.direction, &e->u.infinite.pointA, &e->u.infinite.pointB);
        [[fallthrough]];
    case EEL_CLASS_HOTSPOT:
    case EEL_CLASS_EXTENDED:
    case EEL_CLASS_HIGHLIGHT:
    case EEL_CLASS_PATH:
    case EEL_CLASS_COMPLEX:
        if (target) EEL_AppendObject(target, e);
        return e;
    case EEL_CLASS_ICON:
    case EEL_CLASS_GROUP: break;   // the stored MER as copied
    case EEL_CLASS_METAFILE: {
        // Read before the recalculation, so that the target grows by the placement as it was
        // copied from the source.
        EEL_MER stored = e->u.metafile.placement;
        EEL_CalcObjectMer(map, e);
        if (target) EEL_AppendObject(target, e);
        Widen(target, stored);
        return e;
    }
    default: EEL_CalcObjectMer(map, e); break;
    }
    if (target) EEL_AppendObject(target, e);
    EEL_MER m;
    // If no rectangle can be had, the element is still in the target, which then simply does not
    // grow.
    if (EEL_GetObjectMer(e, &m, map) == 0) Widen(target, m);
    return e;
}

EEL_OBJECT* PutClass(EEL_OBJECT* target, EEL_OBJECT* s, const MPL_Map* map, int32_t cls,
                     Mode mode = Mode::Put) {
    // A source of another class gives null and leaves the target's contents alone. This check is
    // what ties each public put routine to its one class.
    if (!s || EGF_GetObjectClass(s) != cls) return nullptr;
    EEL_OBJECT* e = Make(s, mode);
    return e ? Place(target, e, map) : nullptr;
}

EEL_OBJECT* PutWhole(EEL_OBJECT* target, EEL_OBJECT* s, const MPL_Map* map, Mode mode) {
    if (!s) return nullptr;
    switch (EGF_GetObjectClass(s)) {
    case EEL_CLASS_GROUP: {
        EEL_OBJECT* g = Make(s, Mode::Put);
        if (!g) return nullptr;
        // A group put as a whole loses its name, whereas EEL_PutGroupHdr, which goes through
        // PutClass, keeps it.
        if (g->u.group.name) RMM_Free(g->u.group.name);
        g->u.group.name = nullptr;
        // Must be emptied before the loop: each member placed in the new group widens this
        // rectangle, and the source's would otherwise be included in the union.
        EEL_InitMer(&g->u.group.mer);
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(s, &cursor, EEL_FILTER_OWN_ALL)) {
            // The result is not checked, so a member that cannot be put, such as a viewport, is
            // left out and the rest of the group still goes in.
            PutWhole(g, cursor, map, mode);
        }
        // The group joins the target only once it is filled, and the target then grows in one step
        // by the finished rectangle.
        if (target) EEL_AppendObject(target, g);
        Widen(target, g->u.group.mer);
        return g;
    }
    case EEL_CLASS_PATH:
    case EEL_CLASS_COMPLEX: {
        bool path = EGF_GetObjectClass(s) == EEL_CLASS_PATH;
        EEL_OBJECT* e = Make(s, Mode::Put);
        if (!e) return nullptr;
        EEL_InitMer(path ? &e->u.path.mer : &e->u.complex.mer);
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(s, &cursor, EEL_FILTER_OWN_LIVE)) PutWhole(e, cursor, map, Mode::Put);
        if (path) {
            EEL_MER m;
            // The local is only scratch. What widens the target below is the rectangle held in the
            // path itself.
            EEL_CalcPathMer(&m, e, map);
        }
        if (target) EEL_AppendObject(target, e);
        Widen(target, path ? e->u.path.mer : e->u.complex.mer);
        return e;
    }
    // These classes are refused in whole puts, at the top as well as inside a group.
    // EEL_CopyObject does copy viewports and flowing texts.
    case EEL_CLASS_VIEWPORT:
    case EEL_CLASS_FTEXT:
    case EEL_CLASS_NONE: return nullptr;
    default: return PutClass(target, s, map, EGF_GetObjectClass(s), mode);
    }
}

} // namespace

namespace eel {

void RetainTransform(void* t) {
    auto it = g_eelput.transformRefs.find(t);
    // An absent transform already has one owner, so its first share makes 2. Starting at 1 would
    // let the first release forget the share while two pastes still hold the transform.
    if (it == g_eelput.transformRefs.end()) g_eelput.transformRefs.emplace(t, 2);
    else it->second++;
}

// True means the caller was the last owner and the transform is its to free. With two owners the
// first release brings the count to 1, drops the entry and returns false; the second finds no
// entry and returns true.
bool ReleaseTransform(void* t) {
    auto it = g_eelput.transformRefs.find(t);
    if (it == g_eelput.transformRefs.end()) return true;
    if (--it->second <= 1) g_eelput.transformRefs.erase(it);
    return false;
}

OBJ_Object* DupRaster(OBJ_Object* raster) { return DupRast(raster); }

} // namespace eel

EEL_OBJECT* EEL_PutObject(EEL_OBJECT* t, EEL_OBJECT* s, const MPL_Map* m) {
    eel::Touch(t);
    return PutWhole(t, s, m, Mode::Put);
}
EEL_OBJECT* EEL_PutObjectNoDup(EEL_OBJECT* t, EEL_OBJECT* s, const MPL_Map* m) {
    eel::Touch(t);
    return PutWhole(t, s, m, Mode::PutNoDup);
}

// Touches the target before the put, then returns the new element, or null when the class does not
// match or memory runs out. With a null target the element is made but joins no container.
#define EEL_PUT_ROUTINE(name, cls) \
    EEL_OBJECT* name(EEL_OBJECT* t, EEL_OBJECT* s, const MPL_Map* m) { return eel::Touch(t), PutClass(t, s, m, cls); }
// The routines for paths, complex lines and group headers put the element without its members;
// EEL_PutObject is the one that brings the members along.
EEL_PUT_ROUTINE(EEL_PutLine, EEL_CLASS_LINE)
EEL_PUT_ROUTINE(EEL_PutArc, EEL_CLASS_ARC)
EEL_PUT_ROUTINE(EEL_PutEllipse, EEL_CLASS_ELLIPSE)
EEL_PUT_ROUTINE(EEL_PutArrow, EEL_CLASS_ARROW)
EEL_PUT_ROUTINE(EEL_PutCrossout, EEL_CLASS_CROSSOUT)
EEL_PUT_ROUTINE(EEL_PutPolyline, EEL_CLASS_POLYLINE)
EEL_PUT_ROUTINE(EEL_PutPolygon, EEL_CLASS_POLYGON)
EEL_PUT_ROUTINE(EEL_PutDiamond, EEL_CLASS_DIAMOND)
EEL_PUT_ROUTINE(EEL_PutCloud, EEL_CLASS_CLOUD)
EEL_PUT_ROUTINE(EEL_PutText, EEL_CLASS_TEXT)
EEL_PUT_ROUTINE(EEL_PutAnnotn, EEL_CLASS_ANNOTATION)
EEL_PUT_ROUTINE(EEL_PutIcon, EEL_CLASS_ICON)
EEL_PUT_ROUTINE(EEL_PutPaste, EEL_CLASS_PASTE)
EEL_PUT_ROUTINE(EEL_PutMetafile, EEL_CLASS_METAFILE)
EEL_PUT_ROUTINE(EEL_PutRegion, EEL_CLASS_REGION)
EEL_PUT_ROUTINE(EEL_PutInfinite, EEL_CLASS_INFINITE)
EEL_PUT_ROUTINE(EEL_PutHotspot, EEL_CLASS_HOTSPOT)
EEL_PUT_ROUTINE(EEL_PutExtended, EEL_CLASS_EXTENDED)
EEL_PUT_ROUTINE(EEL_PutHighlight, EEL_CLASS_HIGHLIGHT)
EEL_PUT_ROUTINE(EEL_PutPath, EEL_CLASS_PATH)
EEL_PUT_ROUTINE(EEL_PutComplexLine, EEL_CLASS_COMPLEX)
EEL_PUT_ROUTINE(EEL_PutGroupHdr, EEL_CLASS_GROUP)
#undef EEL_PUT_ROUTINE

EEL_OBJECT* EEL_PutPasteNoDup(EEL_OBJECT* t, EEL_OBJECT* s, const MPL_Map* m) {
    eel::Touch(t);
    return PutClass(t, s, m, EEL_CLASS_PASTE, Mode::PutNoDup);
}

// Takes polylines only and calculates no rectangle: the element keeps the one copied from the
// source, and the target grows by the rectangle passed in, or not at all when that is null.
EEL_OBJECT* EEL_PutRuboutObject(EEL_OBJECT* t, EEL_OBJECT* s, const EEL_MER* mer,
                                const MPL_Map*) {
    if (!s || EGF_GetObjectClass(s) != EEL_CLASS_POLYLINE) return nullptr;
    eel::Touch(t);
    EEL_OBJECT* e = Make(s, Mode::Put);
    if (!e) return nullptr;
    if (t) EEL_AppendObject(t, e);
    if (mer) Widen(t, *mer);
    return e;
}

// Copies a whole tree by calling itself for each member. It needs no map, because the rectangles
// come over with the bodies and are not worked out again.
EEL_OBJECT* EEL_CopyObject(EEL_OBJECT* s) {
    if (!s) return nullptr;
    int32_t cls = EGF_GetObjectClass(s);
    if (cls == EEL_CLASS_NONE) return nullptr;
    EEL_OBJECT* e = Make(s, Mode::Copy);
    if (!e) return nullptr;
    // The top of the copied tree belongs to no container until the caller appends it. Members get
    // their links from the append in the loop below.
    e->prev = e->next = e->parent = nullptr;
    // Groups leave deleted members out; paths and complex lines keep them all.
    uint32_t filter = cls == EEL_CLASS_GROUP ? EEL_FILTER_OWN_LIVE : EEL_FILTER_OWN_ALL;
    if (cls == EEL_CLASS_GROUP || cls == EEL_CLASS_PATH || cls == EEL_CLASS_COMPLEX) {
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(s, &cursor, filter)) {
            EEL_OBJECT* m = EEL_CopyObject(cursor);
            // A member that cannot be copied is left out, so the copy can hold fewer members than
            // its source and still be returned.
            if (m) EEL_AppendObject(e, m);
        }
    }
    return e;
}
