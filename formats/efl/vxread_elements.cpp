// The reader of the engine's own vector file, main dialect: one record into its element, a
// head waiting for its follow-up, groups and paths with their members, hotspot annotation
// groups and pasted rasters. Every field is taken inside the record's body.
#include "vxread.h"
#include "efl_internal.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/stubs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace vf = vxformat;
using namespace vxread;

namespace vxread {

// n points of the file's layout (two little-endian 32-bit words each) from bytes known to hold
// them: on a little-endian machine that layout is the record's own, copied whole.
void TakePoints(EEL_POINT* out, const uint8_t* in, size_t n) {
    // The block copy below is right only while a point in memory is exactly two 32-bit words with
    // no padding, so a changed record stops the build here.
    static_assert(sizeof(EEL_POINT) == 8);
    // An empty body may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n == 0) return;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    memcpy(out, in, 8 * n);
#else
    // Other byte orders decode point by point through Fields, point i from bytes 8 * i to 8 * i +
    // 7, so the result is the same as that of the block copy.
    const Fields f{in, 8 * n};
    for (size_t i = 0; i < n; ++i) out[i] = f.pt(8 * i);
#endif
}

// Null stands alike for nothing to copy, a body too short for n points and a failed allocation, so
// a caller sets its count from the result and not from n. The block returned belongs to the
// caller, in practice to the element it is hung on.
EEL_POINT* CopyPoints(const Fields f, size_t at, size_t n) {
    if (!n || !f.has(at, 8 * n)) return nullptr;
    auto* p = static_cast<EEL_POINT*>(RMM_AllocName(int32_t(n), sizeof(EEL_POINT), VX_HERE));
    if (!p) return nullptr;
    TakePoints(p, f.p + at, n);
    return p;
}

// The element library's class of each type code, asked once per code for the process: the
// call across libraries cost as much as the rest of a member's adoption.
static int32_t ClassOfType(const EEL_OBJECT* e) {
    static std::atomic<int8_t> known[129] = {};   // the class + 1; 0 while not asked
    // The table covers type codes 0 to 128; a higher one is asked each time, since it would index
    // past the end.
    if (e->type > 128) return EGF_GetObjectClass(e);
    std::atomic<int8_t>& k = known[e->type];
    int8_t c = k.load(std::memory_order_relaxed);
    // Relaxed order is enough: two threads that find 0 both ask and store the same value, and no
    // other data is published through the entry. Class 0 is held as 1, which keeps it apart from
    // an entry not asked yet.
    if (c == 0) k.store(c = int8_t(EGF_GetObjectClass(e) + 1), std::memory_order_relaxed);
    return c - 1;
}

// Moves a just-built element into the tree as a put would leave its copy: the put's flags and
// no empty blocks. No rectangle is worked out here: the layer's closing pass works out every
// one under the final map, so a put's copy and its measuring (of texts above all) were spent
// twice on each element. False for the classes a put treats otherwise.
// `cls` is e's class: where a reader knows it from the type it made, the choice below folds
// away with the look-up.
[[gnu::always_inline]] inline bool Adopt(EEL_OBJECT* parent, EEL_OBJECT* e, int32_t cls) {
    // Frees a block whose count is 0 and clears the pointer, so a stored element has either points
    // with a count or neither. A block with a count above 0 is left alone.
    auto none = [](auto*& p, uint32_t n) {
        if (p && n == 0) {
            RMM_Free(p);
            p = nullptr;
        }
    };
    auto& u = e->u;
    switch (cls) {
    case EEL_CLASS_LINE: none(u.line.extraPoints, u.line.extraPointCount); break;
    case EEL_CLASS_ARC: none(u.arc.extraPoints, u.arc.extraPointCount); break;
    case EEL_CLASS_ELLIPSE: none(u.ellipse.extraPoints, u.ellipse.extraPointCount); break;
    case EEL_CLASS_ARROW:
    case EEL_CLASS_CROSSOUT: break;
    case EEL_CLASS_POLYLINE:
        none(u.polyline.points, u.polyline.pointCount);
        none(u.polyline.extraPoints, u.polyline.extraPointCount);
        break;
    case EEL_CLASS_POLYGON:
        none(u.polygon.points, u.polygon.pointCount);
        none(u.polygon.extraPoints, u.polygon.extraPointCount);
        // Part sizes and part rectangles run under the same partCount, so both are tested against
        // it.
        none(u.polygon.partSizes, u.polygon.partCount);
        none(u.polygon.partMers, u.polygon.partCount);
        break;
    case EEL_CLASS_TEXT:
        // The text counterpart of a count of 0: finishText allocates four zero bytes even for an
        // empty string, and that block is dropped here.
        if (u.text.text && !*u.text.text) {
            RMM_Free(u.text.text);
            u.text.text = nullptr;
        }
        break;
    // Left before the flags are changed or e is linked, so on false the caller still owns an
    // unchanged element and can hand it to a put.
    default: return false;
    }
    // Of the flags the record gave, only bits 8 and 9 survive: 0x7FF is cut to 0x300 before
    // EEL_FLAGS_VIS is added.
    e->flags = (e->flags & (3u << 8)) | EEL_FLAGS_VIS;
    // From here the tree owns e, and a caller that gets true must not destroy it.
    EEL_AppendObject(parent, e);
    return true;
}

// The starting rectangle of a group that has seen no member; NoMer recognises it and the first
// real rectangle replaces it.
constexpr EEL_MER kNoMer{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};

// Entered by the closing pass's walk: its members are walked and it takes their union.
inline bool EnteredGroup(const EEL_OBJECT* g) { return g->type == 1 || g->type == 2 || g->type == 13; }

// Taken by the closing pass's walk: shown and not deleted.
inline bool Walked(const EEL_OBJECT* e) { return EEL_FLAG_VIS(e->flags) && !EEL_FLAG_DEL(e->flags); }

// All four sides must carry the marker. A rectangle with only some sides at that value counts as a
// real one.
inline bool NoMer(const EEL_MER& m) {
    return m.x1 == EEL_MER_EMPTY && m.x2 == EEL_MER_EMPTY && m.y1 == EEL_MER_EMPTY && m.y2 == EEL_MER_EMPTY;
}

// A member's rectangle into the group being read, as the closing pass widens it
// (EEL_ExpandMer, without a call per element).
inline void AheadShow(Ahead::Open& o, const EEL_MER& m, bool shows) {
    // An empty rectangle is skipped, since taking the minimum and maximum with the marker would
    // mix its value into the union.
    if (shows && !NoMer(m)) {
        EEL_MER& a = o.own;
        // The first real rectangle is taken as it stands, later ones widen it: x 0 to 10, y 0 to 5
        // joined with x 5 to 20, y -3 to 4 gives x 0 to 20, y -3 to 5.
        if (NoMer(a)) a = m;
        else a = {std::min(a.x1, m.x1), std::max(a.x2, m.x2), std::min(a.y1, m.y1), std::max(a.y2, m.y2)};
    }
    // The first member is noted even when it is hidden or has no rectangle, because a masked group
    // shows that member alone and groupRecord must know whether it shows.
    if (!o.hasFirst) o.hasFirst = true, o.first = m, o.firstShows = shows;
}

// The element just stored, as the closing pass would refresh it and widen its group.
[[gnu::always_inline]] inline void AheadTake(EEL_OBJECT* parent, EEL_OBJECT* e, int32_t cls) {
    Ahead& a = S().ahead;
    if (!a.on) return;
    Ahead::Open& o = a.open.back();
    EEL_MER m;
    // While `on` is set the stack holds at least the root, and its top must be the group the
    // element went into. Anything else means the stack no longer follows the reading, so the whole
    // calculation is given up and not only this element.
    if (o.g != parent) {
        a.on = false;
        return;
    }
    // Lines, arcs, ellipses, arrows and crossouts return their rectangle; polylines, polygons and
    // texts need the map, and their rectangle is read back from the element. The cases are the
    // classes Adopt accepts, so a class added there needs a case here or it turns the calculation
    // off.
    switch (cls) {
    case EEL_CLASS_LINE: m = EGF_CalcLineMer(e); break;
    case EEL_CLASS_ARC: m = EGF_CalcArcMer(e); break;
    case EEL_CLASS_ELLIPSE: m = EGF_CalcEllipseMer(e); break;
    case EEL_CLASS_ARROW: m = EGF_CalcArrowMer(e); break;
    case EEL_CLASS_CROSSOUT: m = EGF_CalcCrossoutMer(e); break;
    case EEL_CLASS_POLYLINE: EGF_CalcPolylineMer(e, &a.map), m = e->u.polyline.mer; break;
    case EEL_CLASS_POLYGON: EGF_CalcPolygonMer(e, &a.map), m = e->u.polygon.mer; break;
    case EEL_CLASS_TEXT: EGF_CalcTextMer(e, &a.map), m = e->u.text.mer; break;
    default: a.on = false; return;
    }
    AheadShow(o, m, true);
}

// The slower way in, for a null parent or a class Adopt refuses: the put stores its own copy and e
// is freed whatever the outcome, so the caller never touches e again.
[[gnu::noinline]] static int32_t PutCopy(EEL_OBJECT* parent, EEL_OBJECT* e,
                                         EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*), bool withMap) {
    State& s = S();
    // The stored copy is not measured here, so the rectangles gathered so far would lack it; they
    // are dropped for the rest of this reading.
    s.ahead.on = false;
    EEL_OBJECT* stored = put(parent, e, withMap ? s.map : nullptr);
    EEL_DestroyObject(e);
    if (!stored) {
        iEFL_LogError(kErrNotStored, s.fileName);
        return kNotStored;
    }
    return kOk;
}

// Store for an element whose class the caller knows.
[[gnu::always_inline]] inline int32_t StoreAs(int32_t cls, EEL_OBJECT* parent, EEL_OBJECT* e,
                                              EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*),
                                              bool withMap = false) {
    // A null parent has no list to append to, so it goes to the put, as does an element that Adopt
    // hands back unchanged.
    if (parent && Adopt(parent, e, cls)) {
        AheadTake(parent, e, cls);
        return kOk;
    }
    return PutCopy(parent, e, put, withMap);
}

// Takes e over in every case: it ends up in the tree or is destroyed, and the status tells which.
// For readers that don't name the class at compile time; the class is looked up from the type.
int32_t Store(EEL_OBJECT* parent, EEL_OBJECT* e, EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*),
              bool withMap) {
    return StoreAs(ClassOfType(e), parent, e, put, withMap);
}

// Ends the wait of a head whose follow-up did not come: the missing record's code is logged, 211
// for a hotspot group, and the head is freed. With nothing waiting it only clears the parent and
// the code.
void DropPending() {
    State& s = S();
    if (s.pending) {
        Log(kMsgObject, s.pendingCode, 0, __LINE__);
        EEL_DestroyObject(s.pending);
        s.pending = nullptr;
    }
    if (s.hotGroup) {
        Log(kMsgObject, 211, 0, __LINE__);
        EEL_DestroyObject(s.hotGroup);
        // hotSpot is a member of hotGroup, so only the group is destroyed and both pointers are
        // cleared together.
        s.hotGroup = s.hotSpot = nullptr;
    }
    s.pendingParent = nullptr;
    s.pendingCode = 0;
}

} // namespace vxread

namespace {

State& st() { return S(); }

// 0x3C is the character '<'. From this version on the readers take the style numbers and extra
// points at the end of a record.
bool fromVersion3C() { return st().version >= 0x3C; }

// One head can wait at a time, so an earlier one is logged and freed first. The state owns e until
// takePending hands it out or DropPending frees it.
void setPending(EEL_OBJECT* parent, EEL_OBJECT* e, uint16_t follow) {
    State& s = st();
    if (s.pending || s.hotGroup) DropPending();
    s.pending = e, s.pendingParent = parent, s.pendingCode = follow;
}

// A head whose follow-up record lies next in the window, whole, is finished with it at once,
// as that record would finish it; else it waits for it.
using Finish = int32_t (*)(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields f);
[[gnu::always_inline]] inline int32_t awaitFollowUp(EEL_OBJECT* parent, EEL_OBJECT* e, uint16_t follow, Finish finish) {
    State& s = st();
    // Done before the look ahead, so that an older head left without its follow-up is reported
    // even when this one is finished at once.
    if (s.pending || s.hotGroup) DropPending();
    uint32_t n = 0;
    // A polyline head with its record 21 lying next, for example, never passes through s.pending:
    // finish receives the head and the points' body directly, and e is its to store or free.
    if (const uint8_t* p = TakeNext(follow, &n)) return finish(parent, e, Fields{p, n});
    s.pending = e, s.pendingParent = parent, s.pendingCode = follow;
    return kOk;
}

// A code that doesn't match leaves the waiting head where it is and gives null, which the readers
// take as a follow-up to ignore. On a match the caller owns the element; pendingParent is not
// cleared here.
EEL_OBJECT* takePending(uint16_t code) {
    State& s = st();
    if (!s.pending || s.pendingCode != code) return nullptr;
    EEL_OBJECT* e = s.pending;
    s.pending = nullptr, s.pendingCode = 0;
    return e;
}

EEL_OBJECT* alloc(uint32_t type, uint16_t attribute) {
    EEL_OBJECT* e = EEL_AllocObject(type);
    if (e) e->attribute = attribute;
    return e;
}

// The outline block of lines, polylines, arrows and arcs (bytes 16 to 30), inside a body
// checked to hold it.
[[gnu::always_inline]] inline void outline(const Layout<31> f, EEL_MEAS& width, uint32_t& colour, uint32_t& lineStyle, uint32_t& flags,
             At<31, 3> triple = 27) {
    vxread_ReadMeasure(&width, f.i32(17), f.u8(21));
    lineStyle = vxread_MapLineStyle(f.u8(22));
    // The low 11 bits are replaced: bits 0 to 2 from byte 23 and bits 3 to 10 from byte 24. Byte
    // 23 = 2 and byte 24 = 5 give 2 | 40 = 42.
    flags = (flags & ~0x7FFu) | (f.u8(23) & 7u) | uint32_t(f.u8(24)) << 3;
    // The triple takes three bytes, so 28 is the last offset that fits a 31-byte layout; the newer
    // arrow record uses it because its byte 27 holds the end flags.
    colour = f.colour(16, triple);
}

// Extra points: only for an element whose first style number is above 0.
void extra(const Fields f, size_t at, size_t n, uint32_t firstStyle, uint16_t* count, EEL_POINT** points) {
    // Points that the body doesn't hold in full are left out altogether and the element is still
    // stored, with its count and pointer as they were.
    if (firstStyle == 0 || n == 0 || !f.has(at, 8 * n)) return;
    *points = CopyPoints(f, at, n);
    *count = *points ? uint16_t(n) : 0;
}

// From version '<': a style number of table 605 + t and one of 608 at o (inside f), then the count
// of extra points and the points; each field read when the body holds it.
[[gnu::always_inline]] inline void styleTail(const Fields f, size_t o, int t, uint32_t& renderer, uint32_t& open,
                                             uint16_t* count, EEL_POINT** points) {
    // Two style numbers of four bytes and a two-byte count make the 10 bytes, so the points begin
    // at o + 10. Callers pass an o no greater than f.n, or the remaining length would wrap.
    Layout<10> b;
    if (Layout<10>::Of(Fields{f.p + o, f.n - o}, &b)) {
        renderer = MapStyle(t, b.u32(0));
        open = MapStyle(3, b.u32(4));
        extra(f, o + 10, b.u16(8), renderer, count, points);
        return;
    }
    renderer = MapStyle(t, f.u32(o));
    open = MapStyle(3, f.u32(o + 4));
    extra(f, o + 10, f.u16(o + 8), renderer, count, points);
}

// The same for ellipses and polygons: a style number of table 607 and two of 608 at o, the
// count of extra points and the points; the offset after them back.
size_t areaStyles(const Fields f, size_t o, uint32_t& renderer, uint32_t& open1, uint32_t& open2, uint16_t* count,
                  EEL_POINT** points) {
    renderer = MapStyle(2, f.u32(o));
    open1 = MapStyle(3, f.u32(o + 4));
    open2 = MapStyle(3, f.u32(o + 8));
    const size_t n = f.u16(o + 12);
    extra(f, o + 14, n, renderer, count, points);
    // The offset steps over the announced points even when extra took none of them, since the
    // fields behind them lie there all the same: o = 74 with 2 points gives 74 + 14 + 16 = 104.
    return o + 14 + 8 * n;
}

// Any selector outside 22 to 24, the plain code 20 among them, gives type 8.
uint32_t polylineType(uint16_t sel) { return sel == 22 ? 17 : sel == 23 ? 18 : sel == 24 ? 19 : 8; }

// Selectors without a case of their own, such as the plain code 100, give type 9. The element
// keeps the type and not the selector, so a wrong pair here changes what the element is.
uint32_t polygonType(uint16_t sel) {
    switch (sel) {
    case 102: return 3;
    case 103: return 65;
    case 104: return 68;
    case 105: return 89;
    case 106: return 92;
    case 122: return 76;
    case 123: return 84;
    case 124: return 100;
    case 125: return 73;
    case 126: return 81;
    case 127: return 97;
    default: return 9;
    }
}

// Selectors 111 to 121 index the 11 entries directly, 111 giving 14 and 121 giving 98; the plain
// code 110 and all others give 6.
uint32_t ellipseType(uint16_t sel) {
    static constexpr uint32_t k[] = {14, 67, 66, 91, 90, 75, 83, 99, 74, 82, 98};
    return sel >= 111 && sel <= 121 ? k[sel - 111] : 6;
}

// Codes 1400 and 1401 have no type of their own and fall to 1.
uint32_t groupType(uint16_t sel) { return sel == 1402 ? 13 : sel == 1403 ? 2 : sel == 1404 ? 102 : 1; }

// The selector at `off` when the body has it, else the record's own code.
uint16_t selector(const Fields f, size_t off, uint16_t code) { return f.has(off, 2) ? f.u16(off) : code; }

// Spreads the file's flag byte over every second bit of the low ten, which are cleared first. Bits
// 0x40 and 0x20 land in crossed order, on 6 and 8: 0x21 gives bits 0 and 8, that is 0x101.
uint32_t groupFlags(uint32_t g, uint8_t b) {
    g &= ~0x3FFu;
    if (b & 0x01) g |= 1u << 0;
    if (b & 0x02) g |= 1u << 2;
    if (b & 0x04) g |= 1u << 4;
    if (b & 0x40) g |= 1u << 6;
    if (b & 0x20) g |= 1u << 8;
    return g;
}

int32_t line(EEL_OBJECT* parent, const Fields f, uint16_t, uint16_t a) {
    Layout<51> b;
    // The end point at bytes 43 to 50 is the last field each line record has; a shorter body is
    // refused before anything is allocated.
    if (!Layout<51>::Of(f, &b)) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_LINE, a);
    if (!e) return kNoMemory;
    EEL_LINE& l = e->u.line;
    outline(b, l.line.width, l.line.colour, l.line.lineStyle, l.line.lineFlags);
    vxread_SetDisplayFlags(&e->flags, b.u8(26));
    l.start = b.pt(35), l.end = b.pt(43);
    // Only a body longer than 51 bytes has the style tail; without it the style and extra point
    // fields stay as the allocation left them.
    if (fromVersion3C() && f.n > 51) styleTail(f, 51, 0, l.rendererWord, l.open1, &l.extraPointCount, &l.extraPoints);
    return StoreAs(EEL_CLASS_LINE, parent, e, EEL_PutLine);
}

int32_t ownPoints(const Fields f, uint32_t count, uint16_t code, EEL_POINT** out);

// A head's points record into its own block, then the element stored; refused with the head
// freed.
[[gnu::always_inline]] inline int32_t withPoints(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields f, uint16_t code,
                                                 uint32_t count, EEL_POINT** points, int32_t cls,
                                                 EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*)) {
    // Any result but zero counts as a failure, so this test relies on kOk being zero.
    if (int32_t r = ownPoints(f, count, code, points)) {
        EEL_DestroyObject(e);
        return r;
    }
    return StoreAs(cls, parent, e, put);
}

// Reached from awaitFollowUp when the points lie next in the window and from polylinePoints when
// they came later; in both cases e is no longer in the state.
int32_t finishPolyline(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields f) {
    EEL_POLYLINE& p = e->u.polyline;
    return withPoints(parent, e, f, 21, p.pointCount, &p.points, EEL_CLASS_POLYLINE, EEL_PutPolyline);
}

// A polyline head's end heads (bytes 39 to 73), from a body checked to hold them or field by
// field from a shorter one.
template <class Body> void polylineEnds(const Body& f, EEL_POLYLINE& p) {
    p.polylineFlags = EndFlags(p.polylineFlags, f.u8(39), 0);
    // Bits 6 to 8 come from byte 40 and bits 9 to 11 from byte 41: 3 and 1 give 0xC0 | 0x200 =
    // 0x2C0. The bits below are the end flags set on the line before.
    p.polylineFlags = (p.polylineFlags & ~0xFC0u) | uint32_t(f.u8(40) & 7) << 6 | uint32_t(f.u8(41) & 7) << 9;
    p.endWings[0] = f.pt(42), p.endWings[1] = f.pt(50);
    p.startWings[0] = f.pt(58), p.startWings[1] = f.pt(66);
}

int32_t polylineHead(EEL_OBJECT* parent, const Fields f, uint16_t code, uint16_t a) {
    Layout<37> b;
    if (!Layout<37>::Of(f, &b)) return kBad;
    // Bodies of 39 bytes or more name their kind at byte 37, and that value goes before the
    // record's code; shorter ones fall back on the code.
    EEL_OBJECT* e = alloc(polylineType(selector(f, 37, code)), a);
    if (!e) return kNoMemory;
    EEL_POLYLINE& p = e->u.polyline;
    outline(b, p.line.width, p.line.colour, p.line.lineStyle, p.line.lineFlags);
    vxread_SetDisplayFlags(&e->flags, b.u8(26));
    // The head brings only the count. It has to be set before the follow-up is awaited, since
    // finishPolyline allocates and checks the points by it.
    p.pointCount = b.u16(35);
    if (f.n > 39) {
        Layout<74> ends;
        // A full body goes through the checked layout once; one that ends between bytes 40 and 73
        // takes the same fields through Fields, which knows the body's length.
        if (Layout<74>::Of(f, &ends)) polylineEnds(ends, p);
        else polylineEnds(f, p);
        if (fromVersion3C() && f.n > 74) styleTail(f, 74, 0, p.rendererWord, p.open3, &p.extraPointCount, &p.extraPoints);
    }
    return awaitFollowUp(parent, e, 21, finishPolyline);
}

// A points record into the shared buffer: as many as its head announced, never more than
// the buffer holds.
bool sharedPoints(const Fields f, uint32_t count, uint16_t code, EEL_POINT** out) {
    State& s = st();
    // The count is widened before it is multiplied, so the byte length cannot wrap in 32 bits. A
    // body longer than needed is accepted and its rest ignored.
    if (count > kMaxPoints || !f.has(0, 8 * size_t(count))) {
        Log(kMsgObject, code, 0, __LINE__);
        return false;
    }
    // The buffer belongs to the state and is overwritten by the next points or string. A caller
    // may only lend it to an element and must clear the element's pointer before destroying it.
    auto* p = reinterpret_cast<EEL_POINT*>(s.points);
    TakePoints(p, f.p, count);
    *out = count ? p : nullptr;
    // A count of 0 is a success with a null pointer.
    return true;
}

// The same, into the element's own block.
int32_t ownPoints(const Fields f, uint32_t count, uint16_t code, EEL_POINT** out) {
    *out = nullptr;
    // The pointer was cleared first, so a caller that destroys the element after a refusal finds
    // no stray block on it.
    if (count > kMaxPoints || !f.has(0, 8 * size_t(count))) {
        Log(kMsgObject, code, 0, __LINE__);
        return kBad;
    }
    // An element announced without points is valid and is stored with a null block.
    if (!count) return kOk;
    // The body holds them: checked above.
    *out = static_cast<EEL_POINT*>(RMM_AllocName(count, sizeof(EEL_POINT), VX_HERE));
    if (*out) TakePoints(*out, f.p, count);
    if (!*out) {
        Log(kMsgMemory, 0, 0, __LINE__);
        Log(kMsgObject, code, 0, __LINE__);
        return kNoMemory;
    }
    return kOk;
}

int32_t polylinePoints(EEL_OBJECT*, const Fields f, uint16_t, uint16_t) {
    // The points belong to the parent noted with the head, and the parent handed to this reader is
    // ignored. A points record with no head waiting for it is passed over without an error.
    EEL_OBJECT* parent = st().pendingParent;
    EEL_OBJECT* e = takePending(21);
    return e ? finishPolyline(parent, e, f) : kOk;
}

int32_t arrow(EEL_OBJECT* parent, const Fields& f, uint16_t code, uint16_t a) {
    Layout<67> b;
    // Code 40 is the shorter form with one pair of wings, ending at byte 66. The other form has
    // two pairs, from byte 51 and from byte 67, and so needs 83 bytes.
    if (!Layout<67>::Of(f, &b) || (code != 40 && f.n < 83u)) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_ARROW, a);
    if (!e) return kNoMemory;
    EEL_ARROW& r = e->u.arrow;
    if (code == 40) outline(b, r.width, r.colour, r.lineStyle, r.arrowFlags, 27);
    else outline(b, r.width, r.colour, r.lineStyle, r.arrowFlags, 28);
    vxread_SetDisplayFlags(&e->flags, f.u8(26));
    r.tail = f.pt(35), r.tip = f.pt(43);
    if (code == 40) {
        r.tipWings[0] = f.pt(51), r.tipWings[1] = f.pt(59);
        // The short form knows no tail wings: both are put on the tail point itself, and the six
        // tail end bits, 11 to 16, are cleared to match.
        r.tailWings[0] = r.tailWings[1] = r.tail;
        r.arrowFlags &= ~(0x3Fu << 11);
    } else {
        r.arrowFlags = EndFlags(r.arrowFlags, f.u8(27), 11);
        for (int i = 0; i < 2; ++i) {
            // In this form the tail wings come first, at 51 and 59, and the tip wings follow at 67
            // and 75; in the short form 51 and 59 hold the tip wings.
            r.tailWings[i] = f.pt(size_t(51 + 8 * i));
            r.tipWings[i] = f.pt(size_t(67 + 8 * i));
        }
    }
    const int32_t status = Store(parent, e, EEL_PutArrow);
    // The superseded form is reported only after the arrow has been stored; a failed store keeps
    // its own status.
    return status == kOk && code == 40 ? kSuperseded : status;
}

int32_t arc(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    Layout<59> b;
    if (!Layout<59>::Of(f, &b)) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_ARC, a);
    if (!e) return kNoMemory;
    EEL_ARC& r = e->u.arc;
    outline(b, r.line.width, r.line.colour, r.line.lineStyle, r.line.lineFlags);
    vxread_SetDisplayFlags(&e->flags, f.u8(26));
    r.centre = f.pt(35);
    r.radius = f.pt(43);
    r.startAngle = f.i32(51), r.endAngle = f.i32(55);
    if (fromVersion3C() && f.n > 59) {
        // Bits 0 and 1 come from byte 59, bits 2 and 3 from byte 34. That byte lies in the part
        // each arc record has but is used only here: byte 59 = 1 and byte 34 = 2 give 1 | 8 = 9.
        r.arcFlags = (r.arcFlags & ~0xFu) | (f.u8(59) & 3u) | uint32_t(f.u8(34) & 3) << 2;
        // Byte 59 is the arc's own, so the tail begins at 60, one byte later than the length test
        // suggests; a 60-byte body leaves it empty.
        styleTail(f, 60, 1, r.rendererWord, r.open1, &r.extraPointCount, &r.extraPoints);
    }
    return Store(parent, e, EEL_PutArc);
}

int32_t ellipse(EEL_OBJECT* parent, const Fields& f, uint16_t code, uint16_t a) {
    if (f.n < 57) return kBad;
    EEL_OBJECT* e = alloc(ellipseType(selector(f, 57, code)), a);
    if (!e) return kNoMemory;
    EEL_ELLIPSE& el = e->u.ellipse;
    vxread_ReadMeasure(&el.area.width, f.i32(17), f.u8(21));
    el.area.lineStyle = vxread_MapLineStyle(f.u8(22));
    // A 1 in byte 29 overrides the flags in byte 26 and sets the low four bits to 3. Polygon heads
    // use the same rule.
    el.area.areaFlags = (el.area.areaFlags & ~0xFu) | (f.u8(29) == 1 ? 3u : f.u8(26) & 0xFu);
    // Tenths of a degree past 21474 wrap as the 32-bit field does.
    el.rotation = int32_t(uint32_t(int64_t(f.i16(30)) * 100000));
    vxread_SetDisplayFlags(&e->flags, f.u8(32));
    el.area.lineColour = vxread_ReadColour(f, 16, 33);
    el.area.fillColour = vxread_ReadColour(f, 28, 36);
    el.centre = f.pt(41), el.corner = f.pt(49);
    if (f.n > 59) el.hatchStyle = f.u16(59);
    // Start angle, end angle and rotation lie together at 62 to 73 and are taken only as a set.
    if (f.n > 61 && f.has(62, 12)) {
        el.startAngle = f.i32(62), el.endAngle = f.i32(66);
        // Replaces the value worked out from the tenths at byte 30, in the same unit: 450 tenths
        // became 45000000 there, and the 32-bit field holds such a number directly.
        el.rotation = f.i32(70);
    }
    if (fromVersion3C() && f.n > 74 && f.has(74, 14)) {
        // The two single bytes after the extra points move with the number of points, so they are
        // found from the returned offset, and each is checked against the body's length.
        const size_t u = areaStyles(f, 74, el.rendererWord, el.open1, el.open2, &el.extraPointCount, &el.extraPoints);
        if (f.n > u) el.openByte = f.u8(u);
        if (f.n > u + 1) el.extraPointMode = f.u8(u + 1) & 3u;
    }
    return Store(parent, e, EEL_PutEllipse);
}

int32_t finishPolygon(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields f) {
    EEL_POLYGON& p = e->u.polygon;
    return withPoints(parent, e, f, 101, p.pointCount, &p.points, EEL_CLASS_POLYGON, EEL_PutPolygon);
}

// What follows a polygon head's part sizes, each field read when the body holds it: the hatch
// style and a word, then from version '<' three style numbers, extra points, the clip mode and
// a word. A tail without extra points that holds all of them is read through its layout.
[[gnu::always_inline]] inline void polygonTail(const Fields f, EEL_POLYGON& p) {
    Layout<22> b;
    // The fixed layout puts the clip mode at 18, which holds only without extra points: two points
    // would move it to 34. Such tails, and shorter or older ones, go field by field below.
    if (fromVersion3C() && Layout<22>::Of(f, &b) && b.u16(16) == 0) {
        p.hatchStyle = b.u16(0);
        p.open2 = b.u16(2);
        p.rendererWord = MapStyle(2, b.u32(4));
        p.open5 = MapStyle(3, b.u32(8));
        p.open6 = MapStyle(3, b.u32(12));
        p.clipMode = b.u8(18);
        p.extraPointMode = b.u8(19) & 3u;
        p.open3 = b.u16(20);
        return;
    }
    if (f.n > 0) p.hatchStyle = f.u16(0);
    if (f.n > 2) p.open2 = uint32_t(f.u8(2)) | uint32_t(f.u8(3)) << 8;
    if (fromVersion3C() && f.n > 4 && f.has(4, 14)) {
        // Starting at 4 the styles end at 18 when there are no points, the same place the layout
        // above reads the clip mode from.
        const size_t u = areaStyles(f, 4, p.rendererWord, p.open5, p.open6, &p.extraPointCount, &p.extraPoints);
        if (f.n > u) p.clipMode = f.u8(u);
        if (f.n > u + 1) {
            p.extraPointMode = f.u8(u + 1) & 3u;
            p.open3 = f.u16(u + 2);
        }
    }
}

int32_t polygonHead(EEL_OBJECT* parent, const Fields f, uint16_t code, uint16_t a) {
    State& s = st();
    Layout<41> b;
    if (!Layout<41>::Of(f, &b)) return kBad;
    EEL_OBJECT* e = alloc(polygonType(selector(f, 41, code)), a);
    if (!e) return kNoMemory;
    EEL_POLYGON& p = e->u.polygon;
    vxread_ReadMeasure(&p.area.width, b.i32(17), b.u8(21));
    p.area.lineStyle = vxread_MapLineStyle(b.u8(22));
    // Bits 0 to 3 come from byte 26, or are 3 when byte 29 is 1, and bits 4 to 11 come from byte
    // 25: byte 25 = 0x12 and byte 26 = 5 give 0x125.
    p.area.areaFlags = (p.area.areaFlags & ~0xFFFu) | (b.u8(29) == 1 ? 3u : b.u8(26) & 0xFu) | uint32_t(b.u8(25)) << 4;
    p.fillRule = b.u8(27) & 1u;
    vxread_SetDisplayFlags(&e->flags, b.u8(30));
    p.area.lineColour = b.colour(16, 31);
    p.area.fillColour = b.colour(28, 34);
    if (s.version >= 4) {
        const uint8_t m = b.u8(37);
        // Bits 2 and 3 take the low two bits of the byte, bit 0 is set when 0x10 is absent, and
        // bit 1 ends up clear: 0x02 gives 9 and 0x12 gives 8.
        p.curveFlags = (p.curveFlags & ~0xFu) | uint32_t(m & 3) << 2 | ((m & 0x10) ? 0u : 1u);
    }
    p.pointCount = b.u16(39);
    if (f.n > 43) {
        const size_t k = f.u16(43);
        // The k sizes take two bytes each from 45, so with k = 3 the tail starts at 51. The check
        // comes before they are read and makes the tail's length, f.n - 45 - 2 * k, unable to
        // wrap.
        if (!f.has(45, 2 * k)) {
            EEL_DestroyObject(e);
            return kBad;
        }
        if (!TakePartSizes(f, 45, k, &p.partSizes, &p.partCount)) {
            EEL_DestroyObject(e);
            return kNoMemory;
        }
        polygonTail(Fields{f.p + 45 + 2 * k, f.n - 45 - 2 * k}, p);   // the part sizes are inside f
    }
    // Has to follow the tail, which sets hatchStyle: in versions 5 to 0x2D a hatch number still 0
    // at this point becomes 1.
    if (s.version >= 5 && s.version <= 0x2D && p.hatchStyle == 0) p.hatchStyle = 1;
    // Uses the curve flags and overrides the area flags set above, so it has to stay after both:
    // in versions up to 0x2D a polygon with curve bits 0 and 1 clear loses its low four area
    // flags.
    if (s.version <= 0x2D && (p.curveFlags & 3) == 0) p.area.areaFlags &= ~0xFu;
    return awaitFollowUp(parent, e, 101, finishPolygon);
}

// Works as polylinePoints does, for the head waiting on code 101.
int32_t polygonPoints(EEL_OBJECT*, const Fields f, uint16_t, uint16_t) {
    EEL_OBJECT* parent = st().pendingParent;
    EEL_OBJECT* e = takePending(101);
    return e ? finishPolygon(parent, e, f) : kOk;
}

} // namespace

// Shared with the style-referencing dialect, which has the same region records.
int32_t vxread_RegionHead(EEL_OBJECT* parent, const Fields& f, uint16_t a, bool pendingFollow);
int32_t vxread_RegionPoints(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f);
int32_t vxread_HotspotHead(const Fields& f, uint16_t a, EEL_OBJECT** out);
int32_t vxread_HotspotData(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f);
int32_t vxread_MetafileHead(const Fields& f, uint16_t a, EEL_OBJECT** out);
int32_t vxread_MetafileBits(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f);
int32_t vxread_PasteRaster(EEL_OBJECT* parent, EEL_OBJECT* e, uint16_t code);
int32_t vxread_PathRecord(EEL_OBJECT* parent, const Fields& f, uint16_t a, bool e, EEL_OBJECT** out);
EEL_OBJECT* vxread_HotspotGroup(const Fields& f, uint16_t a, EEL_POINT anchor, bool corners, int32_t icon);
int32_t vxread_HotspotGroupData(EEL_OBJECT* parent, const Fields& f);

int32_t vxread_RegionHead(EEL_OBJECT* parent, const Fields& f, uint16_t a, bool pendingFollow) {
    if (f.n < 7) return kBad;
    const size_t k = f.u16(5);
    // The part sizes are checked before the element is allocated, so this refusal has nothing to
    // free.
    if (!f.has(7, 2 * k)) return kBad;
    EEL_OBJECT* e = alloc(35, a);
    if (!e) return kNoMemory;
    EEL_REGION& r = e->u.region;
    r.shape = f.u8(0), r.fillMode = f.u8(1), r.combineMode = f.u8(2);
    r.pointCount = f.u16(3);
    if (!TakePartSizes(f, 7, k, &r.partSizes, &r.partCount)) {
        EEL_DestroyObject(e);
        return kNoMemory;
    }
    // With pendingFollow the head waits for record 42 under its parent. Without it only the
    // element is parked, with no parent or code set, so that caller has to collect it from the
    // state itself.
    if (pendingFollow) setPending(parent, e, 42);
    else st().pending = e;
    return kOk;
}

// The points are only lent to the region from the shared buffer for the length of the put, which
// keeps its own copy. The element is freed in each case.
int32_t vxread_RegionPoints(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f) {
    EEL_REGION& r = e->u.region;
    if (!sharedPoints(f, r.pointCount, 42, &r.points)) {
        EEL_DestroyObject(e);
        return kBad;
    }
    EEL_OBJECT* stored = EEL_PutRegion(parent, e, nullptr);
    // Cleared before the element is destroyed, which would otherwise try to free the state's
    // buffer.
    r.points = nullptr;
    EEL_DestroyObject(e);
    if (!stored) {
        iEFL_LogError(kErrNotStored, st().fileName);
        return kNotStored;
    }
    return kOk;
}

int32_t vxread_HotspotHead(const Fields& f, uint16_t a, EEL_OBJECT** out) {
    if (f.n < 17) return kBad;
    EEL_OBJECT* e = alloc(96, a);
    if (!e) return kNoMemory;
    // Holds the length the data record must supply, with no data behind it yet; vxread_HotspotData
    // reads it and resets it at once.
    e->u.hotspot.dataSize = f.u32(0);
    const uint8_t b = f.u8(16);
    // 255 stands for 1, any other value keeps its low three bits: 10 gives 2.
    e->u.hotspot.open1 = b == 255 ? 1u : b & 7u;
    *out = e;
    return kOk;
}

int32_t vxread_HotspotData(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f) {
    EEL_HOTSPOT& h = e->u.hotspot;
    const size_t n = h.dataSize;
    // The size stays 0 until the block is filled, so an element destroyed on the way never claims
    // data it lacks.
    h.dataSize = 0;
    // The head's size decides: a shorter body is refused, and the bytes of a longer one past that
    // size are ignored.
    if (!f.has(0, n)) {
        Log(kMsgObject, 601, 0, __LINE__);
        EEL_DestroyObject(e);
        return kBad;
    }
    if (n) {
        h.data = RMM_AllocName(int32_t(n), 1, VX_HERE);
        if (!h.data) {
            EEL_DestroyObject(e);
            return kNoMemory;
        }
        memcpy(h.data, f.p, n);
        h.dataSize = uint32_t(n);
    }
    return Store(parent, e, EEL_PutHotspot);
}

int32_t vxread_MetafileHead(const Fields& f, uint16_t a, EEL_OBJECT** out) {
    if (f.n < 32) return kBad;
    EEL_OBJECT* e = alloc(32, a);
    if (!e) return kNoMemory;
    EEL_METAFILE& m = e->u.metafile;
    m.placement = f.mer(0);
    m.bitsSize = f.u32(16);
    m.kind = f.u32(20), m.mappingMode = f.u32(24);
    m.rotation = f.i16(28);
    // The byte at 31 is signed and is widened as such, so 0xFF becomes 0xFFFFFFFF and not 255.
    m.open1 = f.u8(30), m.open2 = uint32_t(int32_t(f.i8(31)));
    *out = e;
    return kOk;
}

int32_t vxread_MetafileBits(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f) {
    EEL_METAFILE& m = e->u.metafile;
    // The size announced by the head is given up for the length of the body that really came; an
    // empty body gives a metafile with no bits.
    m.bitsSize = 0;
    if (f.n) {
        m.bits = static_cast<uint8_t*>(RMM_AllocName(int32_t(f.n), 1, VX_HERE));
        if (!m.bits) {
            EEL_DestroyObject(e);
            return kNoMemory;
        }
        memcpy(m.bits, f.p, f.n);
        m.bitsSize = uint32_t(f.n);
    }
    return Store(parent, e, EEL_PutMetafile);
}

// The raster record after a paste head: its header read, the raster read from the handle by
// the raster plug-in, the file positioned after the record.
int32_t vxread_PasteRaster(EEL_OBJECT* parent, EEL_OBJECT* e, uint16_t code) {
    // Takes e over: each failure below destroys it, and the last line hands it to Store.
    State& s = st();
    vf::VxRecordHeader h{};
    const int64_t at = s.in.pos();
    if (!ReadHeader(&h, s.version) || h.code != code) {
        Log(kMsgRasterHeader, code, 0, __LINE__);
        // A header that is missing or has another code is not consumed; the position returns to
        // where it began.
        s.in.seek(at);
        EEL_DestroyObject(e);
        return kBad;
    }
    if (int64_t(h.length) > s.in.left()) {
        Log(kMsgRasterData, code, 0, __LINE__);
        // A raster announced longer than the rest of the file leaves nothing behind it to read, so
        // reading moves to the end and does not take raster bytes for records.
        s.in.seek(s.in.end);
        EEL_DestroyObject(e);
        return kBad;
    }
    const int64_t after = s.in.pos() + int64_t(h.length);
    // The plug-in reads from the file handle and not through the window, so the two are brought
    // into step before the call and again after it.
    s.in.sync();
    const int32_t r = PIL_PasteV3Read(s.in.h, &e->u.paste);
    s.in.resume();
    // Moves to the end noted beforehand, however much of the record the plug-in consumed and
    // whether or not it succeeded; the next record is found only this way.
    s.in.seek(after);
    if (r != 0 || !e->u.paste.raster) {
        Log(kMsgRasterData, code, 0, __LINE__);
        EEL_DestroyObject(e);
        return kBad;
    }
    if (auto* map = static_cast<SEL_CLOR*>(e->u.paste.colourTable)) {
        if (map->coloursUsed > 2) e->u.paste.colour = 0xFFFFFF;
        // Tolerates a table without entries and stops at 256, whatever count the table states.
        for (int32_t i = 0; map->entries && i < map->coloursUsed && i < 256; ++i) {
            const SEL_CLOR_Entry& c = map->entries[i];
            // Each palette entry is entered as a colour with red in the high byte: 0x12, 0x34,
            // 0x56 become 0x123456.
            AddColour(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
        }
    }
    return Store(parent, e, EEL_PutPaste);
}

int32_t vxread_PathRecord(EEL_OBJECT* parent, const Fields& f, uint16_t a, bool e65, EEL_OBJECT** out) {
    State& s = st();
    if (f.n < 23) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_PATH, a);
    if (!e) return kNoMemory;
    EEL_PATH& p = e->u.path;
    // Older versions of the main dialect take only the display flags at byte 22; their other
    // fields stay as allocated.
    if (e65 || fromVersion3C()) {
        const size_t n = f.u8(0);
        p.outlineMode = f.u8(1);
        // The file holds thousandths: 1500 becomes 1.5.
        p.factor = float(double(f.u32(2)) * 0.001);
        if (e65) {
            // The same four style fields are filled in both branches. The style-referencing form
            // copies each style from the source to the target, the main one maps its number
            // through MapStyle.
            p.rendererWord = uint32_t(vxwrite_CopyStyle(f.i32(6), 12, s.source, s.target));
            p.open3 = uint32_t(vxwrite_CopyStyle(f.i32(10), 9, s.source, s.target));
            p.open4 = uint32_t(vxwrite_CopyStyle(f.i32(14), 9, s.source, s.target));
            p.styleNumber = uint32_t(vxwrite_CopyStyle(f.i32(18), 13, s.source, s.target));
        } else {
            p.rendererWord = MapStyle(2, f.u32(6));
            p.open3 = MapStyle(3, f.u32(10));
            p.open4 = MapStyle(3, f.u32(14));
            p.styleNumber = MapStyle(4, f.u32(18));
        }
        // As in extra, points count only with a renderer style above 0. The count comes from one
        // byte, so it fits pointCount.
        if (p.rendererWord > 0 && n > 0 && f.has(23, 8 * n)) {
            p.points = CopyPoints(f, 23, n);
            p.pointCount = p.points ? uint8_t(n) : 0;
        }
        if (e65 || f.n > 23 + 8 * n) {
            // These three bytes follow the announced points even when those were not taken: with n
            // = 2 they lie at 39, 40 and 41.
            p.field = f.i8(23 + 8 * n);
            p.open1 = uint32_t(int32_t(f.i8(24 + 8 * n)));
            p.open2 = uint32_t(int32_t(f.i8(25 + 8 * n)));
        }
    }
    vxread_SetDisplayFlags(&e->flags, f.u8(22));
    // The path joins its parent before its members are read, the reverse of a group. The caller
    // reads the members into *out, and a failure among them leaves the path in the tree with what
    // it has.
    EEL_AppendObject(parent, e);
    *out = e;
    return kOk;
}

// The icon, group and hotspot of a hotspot annotation; the hotspot's data follow.
EEL_OBJECT* vxread_HotspotGroup(const Fields&, uint16_t a, EEL_POINT anchor, bool, int32_t icon) {
    EEL_OBJECT* i = alloc(24, a);
    EEL_OBJECT* g = alloc(EEL_TYPE_GROUP, a);
    EEL_OBJECT* h = alloc(96, a);
    // The three are allocated first and checked together, so a failure in one frees the others,
    // none of which is linked yet.
    if (!i || !g || !h) {
        for (EEL_OBJECT* x : {i, g, h})
            if (x) EEL_DestroyObject(x);
        return nullptr;
    }
    EEL_SetGroupFlags(g, 0x16);
    i->u.icon.anchor = anchor;
    i->u.icon.iconValue = uint16_t(icon);
    h->u.hotspot.open1 = 0;
    EEL_AppendObject(g, i);
    EEL_AppendObject(g, h);
    g->u.group.name = SerialName("HA");
    State& s = st();
    // Whatever waited before is dropped while the new group is not yet in the state; the other
    // order would free the group just made.
    DropPending();
    s.hotGroup = g, s.hotSpot = h;
    // The pointer only tells success: the state keeps the group until record 211 or DropPending
    // takes it.
    return g;
}

int32_t vxread_HotspotGroupData(EEL_OBJECT* parent, const Fields& f) {
    State& s = st();
    EEL_OBJECT* g = s.hotGroup;
    EEL_OBJECT* h = s.hotSpot;
    // Cleared before anything can fail, so no way out leaves the state pointing at a freed or
    // adopted group.
    s.hotGroup = s.hotSpot = nullptr;
    if (!g) return kOk;
    // The zeroed byte past the body's length makes the data end in a zero even when the body has
    // none.
    auto* data = static_cast<uint8_t*>(RMM_CallocName(int32_t(f.n + 1), 1, VX_HERE));
    if (!data) {
        EEL_DestroyObject(g);
        return kNoMemory;
    }
    if (f.n) memcpy(data, f.p, f.n);
    h->u.hotspot.data = data;
    h->u.hotspot.dataSize = uint16_t(f.n);
    // The group's rectangle is worked out before it joins, and the parent is widened by hand
    // because appending alone doesn't do it. Only group and path parents have a rectangle to
    // widen.
    EEL_CalcGroupMer(s.map, g);
    EEL_AppendObject(parent, g);
    const int32_t cls = EGF_GetObjectClass(parent);
    if (cls == EEL_CLASS_GROUP) EEL_ExpandMer(&parent->u.group.mer, &g->u.group.mer);
    if (cls == EEL_CLASS_PATH) EEL_ExpandMer(&parent->u.path.mer, &g->u.group.mer);
    return kOk;
}

namespace {

// The optional tail of a text head (bytes 128 to 152), read by the body's length `n`: from a
// body checked to hold all of it or field by field from a shorter one.
template <class Body> void textTail(const Body& f, size_t n, uint8_t unit, EEL_TextParms& p) {
    // Each step tests the length on its own, since the tail may end after any of them: with n =
    // 140 the fields up to byte 139 are taken and the second measure is not.
    if (n > 128) {
        p.charAngle = f.i16(128), p.slant = f.i16(130);
        p.charset = f.u8(132);
        vxread_ReadMeasure(&p.extra1, f.i32(134), unit);
    }
    // Byte 138 fills bits 10 and 11 and byte 139 bits 12 and 13. The later steps own bits 14 to 16
    // and 21 to 23, so no step undoes another.
    if (n > 138) p.textFlags = (p.textFlags & ~0x3C00u) | uint32_t(f.u8(138) & 3) << 10 | uint32_t(f.u8(139) & 3) << 12;
    if (n > 140) {
        vxread_ReadMeasure(&p.extra2, f.i32(140), unit);
        p.textFlags = (p.textFlags & ~0x1C000u) | uint32_t(f.u8(144) & 7) << 14;
    }
    if (n > 145) p.textFlags = (p.textFlags & ~0xE00000u) | uint32_t(f.u8(145) & 7) << 21;
    if (n >= 151) {
        p.open1 = uint32_t(int32_t(f.i8(146)));
        p.open2 = uint32_t(int32_t(f.i8(147)));
        p.colour2 = AddColour(f.rgb(148));
    }
    if (n >= 154) p.open3 = uint32_t(int32_t(f.i8(152)));
}

// Filled in place: the parameters are a fifth of a text's block. The body holds the head's
// first 123 bytes.
void textHead(const Layout<123> b, EEL_TextParms& p) {
    State& s = st();
    const Fields& f = b.all;
    // The second colour starts as a copy of the first and stays so unless the tail holds one at
    // byte 148.
    p.colour = p.colour2 = b.colour(16, 120);
    const uint8_t b17 = b.u8(17), unit = b.u8(18);
    // Byte 17 is split: its low five bits stay in place and the next two move to bits 7 and 8, so
    // 0x45 gives 5 | 0x100 = 0x105. Bits 5 and 6 are not touched.
    p.textFlags = (p.textFlags & ~0x19Fu) | (b17 & 0x1Fu) | uint32_t((b17 >> 5) & 3) << 7;
    vxread_ReadMeasure(&p.height, b.i32(19), unit);
    vxread_ReadMeasure(&p.width, b.i32(23), unit);
    p.angle = b.i16(27);
    p.faceFlags = uint32_t(int32_t(b.i8(29)));
    // The name to its first zero, within its field (the body holds the field's 81 bytes).
    static_assert(sizeof p.fontName <= 123 - 38);
    memset(p.fontName, 0, sizeof p.fontName);
    constexpr size_t room = sizeof p.fontName - 1;
    // Without a zero in the first `room` bytes the name is cut there; the last byte, cleared
    // above, ends it either way.
    const void* z = memchr(f.p + 38, 0, room);
    memcpy(p.fontName, f.p + 38, z ? size_t(static_cast<const uint8_t*>(z) - (f.p + 38)) : room);
    Layout<154> tail;
    if (Layout<154>::Of(f, &tail)) textTail(tail, f.n, unit, p);
    else textTail(f, f.n, unit, p);
    // In versions up to 0x29 a width equal to the height is stored as 0. The height is tested
    // first to keep the division from a zero.
    if (s.version <= 0x29 && p.height.value != 0 && p.width.value / p.height.value == 1.0) p.width.value = 0;
    // Before version 0x2D, sub-version 1, the byte is a class that has to be translated. It stands
    // after the tail because the tail sets charset.
    if (s.version < 0x2D || (s.version == 0x2D && s.sub < 1)) p.charset = vxread_FontKindFromClass(p.charset);
    // A body this short has no byte 139, so on a bidirectional system bits 12 and 13 take the
    // value 1 in its place.
    if (f.n <= 138 && WIN_InBidi()) p.textFlags = (p.textFlags & ~0x3000u) | 1u << 12;
}

} // namespace

// A text head (also a line style's member); NULL when the body is too short or no memory.
EEL_OBJECT* vxread_TextHead(const Fields f, uint16_t a);
// The caller owns the result. Null has two causes, which textHeadRecord tells apart by testing the
// length again.
EEL_OBJECT* vxread_TextHead(const Fields f, uint16_t a) {
    Layout<123> b;
    if (!Layout<123>::Of(f, &b)) return nullptr;
    EEL_OBJECT* e = alloc(EEL_TYPE_TEXT, a);
    if (!e) return nullptr;
    EEL_TEXT& t = e->u.text;
    t.mer = b.mer(0);
    t.anchor = b.pt(30);
    textHead(b, t.parms);
    vxread_SetDisplayFlags(&e->flags, b.u8(119));
    return e;
}

// A string into the shared buffer, terminated; false when it does not fit.
bool vxread_SharedString(const Fields& f, char** out);
bool vxread_SharedString(const Fields& f, char** out) {
    State& s = st();
    // The buffer must also hold the closing zero, so a string of exactly kPointBuffer bytes is
    // already refused. The string lasts until the buffer is next used.
    if (f.n >= kPointBuffer) {
        Log(kMsgObject, 201, 0, __LINE__);
        return false;
    }
    if (f.n) memcpy(s.points, f.p, f.n);   // an empty body has no buffer
    s.points[f.n] = 0;
    *out = reinterpret_cast<char*>(s.points);
    return true;
}

namespace {

int32_t finishText(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields f, bool annotation) {
    State& s = st();
    char** text = annotation ? &e->u.annotation.text : &e->u.text.text;
    if (!annotation) {
        // The shared buffer's limit is kept although a plain text gets a block of its own, so
        // texts and annotations accept the same lengths.
        if (f.n >= kPointBuffer) {
            Log(kMsgObject, 201, 0, __LINE__);
            EEL_DestroyObject(e);
            return kBad;
        }
        // The put's block: the string to its first zero and four zero bytes.
        const size_t n = f.n ? strnlen(reinterpret_cast<const char*>(f.p), f.n) : 0;   // an empty body has no bytes
        *text = static_cast<char*>(RMM_AllocName(1, n + 4, VX_HERE));
        if (!*text) {
            Log(kMsgMemory, 0, 0, __LINE__);
            Log(kMsgObject, 201, 0, __LINE__);
            EEL_DestroyObject(e);
            return kNoMemory;
        }
        if (n) memcpy(*text, f.p, n);
        memset(*text + n, 0, 4);
        // The text goes into the tree with its block and is not copied. The map matters only if
        // the put has to be used, since it measures the text.
        return StoreAs(EEL_CLASS_TEXT, parent, e, EEL_PutText, true);
    }
    if (!vxread_SharedString(f, text)) {
        EEL_DestroyObject(e);
        return kBad;
    }
    EEL_OBJECT* stored = annotation ? EEL_PutAnnotn(parent, e, s.map) : EEL_PutText(parent, e, s.map);
    *text = nullptr;
    // The string lies in the state's buffer, so the pointer is cleared before the element is
    // destroyed.
    EEL_DestroyObject(e);
    if (!stored) {
        iEFL_LogError(kErrNotStored, s.fileName);
        return kNotStored;
    }
    return kOk;
}

// True also when there are no file settings, so annotations of the hotspot kind become groups
// unless retain32Hotspots is set.
bool makeGroups() {
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    return !file || file->retain32Hotspots == 0;
}

int32_t annotationHead(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 127) return kBad;
    const EEL_MER rect = f.mer(0);
    if (f.i8(121) == 1 && makeGroups()) {
        const bool corners = (f.u8(119) & 2) != 0;
        // Each side is halved before the sum, which keeps it within 32 bits for any coordinates; 3
        // and 5 give 1 + 2 = 3.
        EEL_POINT at = corners ? EEL_POINT{rect.x1 / 2 + rect.x2 / 2, rect.y1 / 2 + rect.y2 / 2} : f.pt(16);
        // Three numbers per slot, counted from 1: slot 2 with size 1 gives 2 * 3 + 1 + 1 = 8.
        const int32_t icon = int32_t(f.i8(122)) * 3 + f.i8(123) + 1;
        return vxread_HotspotGroup(f, a, at, corners, icon) ? kOk : kNoMemory;
    }
    EEL_OBJECT* e = alloc(EEL_TYPE_ANNOTATION, a);
    if (!e) return kNoMemory;
    EEL_ANNOTATION& n = e->u.annotation;
    EEL_TextParms& p = n.parms;
    n.mer = rect;
    n.anchor = f.pt(16);
    const uint8_t unit = f.u8(24), b26 = f.u8(26), b119 = f.u8(119);
    p.colour = vxread_ReadColour(f, 25, 124);
    p.textFlags = (p.textFlags & ~0x19Fu) | (b26 & 0x1Fu) | uint32_t((b26 >> 5) & 3) << 7;
    p.textFlags &= ~0x1E0000u;
    // Bits 17 to 20 were just cleared; bit 0 of byte 119 sets bit 17 and bit 1 sets bit 19.
    if (b119 & 1) p.textFlags |= 1u << 17;
    if (b119 & 2) p.textFlags |= 1u << 19;
    p.faceFlags = uint32_t(int32_t(f.i8(27)));
    vxread_ReadMeasure(&p.height, f.i32(28), unit);
    vxread_ReadMeasure(&p.width, f.i32(32), unit);
    p.angle = f.i16(36);
    memset(p.fontName, 0, sizeof p.fontName);
    // Stops at the first zero or one byte before the end of the field, so the zeros written above
    // always close the name.
    for (size_t i = 0; i < sizeof p.fontName - 1 && f.u8(38 + i); ++i) p.fontName[i] = char(f.u8(38 + i));
    vxread_SetDisplayFlags(&e->flags, f.u8(120));
    n.customIcon = uint32_t(int32_t(f.i8(121)));
    n.iconSlot = f.u8(122);
    n.iconSize = uint32_t(int32_t(f.i8(123)));
    if (f.n > 129) {
        p.charAngle = f.i16(129), p.slant = f.i16(131);
        p.charset = f.u8(133);
        vxread_ReadMeasure(&p.extra1, f.i32(135), unit);
        vxread_ReadMeasure(&p.extra2, f.i32(139), unit);
        p.textFlags = (p.textFlags & ~0xC00u) | uint32_t(f.u8(143) & 3) << 10;
    }
    // Needs byte 146 and so stands apart from the next line: a 146-byte body has byte 145 but not
    // this one, and keeps its bits 12 to 16.
    if (f.n > 146) p.textFlags = (p.textFlags & ~0x1F000u) | uint32_t(f.u8(144) & 3) << 12 | uint32_t(f.u8(146) & 7) << 14;
    if (f.n > 145) p.textFlags = (p.textFlags & ~0xE00000u) | uint32_t(f.u8(145) & 7) << 21;
    setPending(parent, e, 211);
    return kOk;
}

int32_t icon(EEL_OBJECT* parent, const Fields& f, uint16_t code, uint16_t a) {
    if (f.n < 25) return kBad;
    // The selector at byte 32 wins over the record's code, and a body too short for it uses the
    // code; 128 gives type 101, all else 24.
    EEL_OBJECT* e = alloc(selector(f, 32, code) == 128 ? 101 : 24, a);
    if (!e) return kNoMemory;
    e->u.icon.mer = f.mer(0);
    e->u.icon.anchor = f.pt(16);
    // The byte is signed and widened as such: 0xFF becomes 0xFFFF.
    e->u.icon.iconValue = uint16_t(int16_t(f.i8(24)));
    return Store(parent, e, EEL_PutIcon);
}

int32_t cloudHead(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 33) return kBad;
    EEL_OBJECT* e = alloc(27, a);
    if (!e) return kNoMemory;
    EEL_CLOUD& k = e->u.cloud;
    k.lineColour = vxread_ReadColour(f, 16, 25);
    k.fillColour = vxread_ReadColour(f, 17, 28);
    vxread_ReadMeasure(&k.width, f.i32(18), f.u8(22));
    k.lineStyle = vxread_MapLineStyle(f.u8(23));
    k.areaFlags = (k.areaFlags & ~0xFu) | (f.u8(24) & 0xFu);
    k.open1 = f.u16(31);
    if (f.n >= 35) k.penNumber = f.u16(33);
    // The corners come in record 203, which vxread_Corners completes; until then the state owns
    // the cloud.
    setPending(parent, e, 203);
    return kOk;
}

int32_t crossoutHead(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 35) return kBad;
    EEL_OBJECT* e = alloc(30, a);
    if (!e) return kNoMemory;
    EEL_CROSSOUT& x = e->u.crossout;
    x.line.colour = vxread_ReadColour(f, 16, 25);
    vxread_ReadMeasure(&x.line.width, f.i32(18), f.u8(22));
    x.line.lineStyle = vxread_MapLineStyle(f.u8(23));
    x.open1[0] = f.u16(31);
    // The same packing as in outline, here from bytes 33 and 34.
    x.line.lineFlags = (x.line.lineFlags & ~0x7FFu) | (f.u8(33) & 7u) | uint32_t(f.u8(34)) << 3;
    setPending(parent, e, 205);
    return kOk;
}

} // namespace

// The four points of a cloud's or crossout's record.
int32_t vxread_Corners(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f, uint16_t code);
// Takes e over in every case. The 32 bytes are four corners for a cloud, code 203, and two strokes
// of two ends each for a crossout, code 205.
int32_t vxread_Corners(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields& f, uint16_t code) {
    if (f.n < 32) {
        Log(kMsgObject, code, 0, __LINE__);
        EEL_DestroyObject(e);
        return kBad;
    }
    if (code == 203) {
        for (int i = 0; i < 4; ++i) e->u.cloud.corners[i] = f.pt(size_t(8 * i));
        return Store(parent, e, EEL_PutCloud);
    }
    e->u.crossout.stroke1[0] = f.pt(0), e->u.crossout.stroke1[1] = f.pt(8);
    e->u.crossout.stroke2[0] = f.pt(16), e->u.crossout.stroke2[1] = f.pt(24);
    return Store(parent, e, EEL_PutCrossout);
}

// A group header stored on its own: its members are put into it before it joins its parent,
// so every put touches a group that has no siblings yet.
EEL_OBJECT* vxread_PutGroup(EEL_OBJECT* parent, EEL_OBJECT* g);
void vxread_JoinGroup(EEL_OBJECT* parent, EEL_OBJECT* made);
EEL_OBJECT* vxread_PutGroup(EEL_OBJECT*, EEL_OBJECT* g) {
    // The null parent keeps the new header out of the tree: the caller owns it until
    // vxread_JoinGroup. The element built from the record is freed whether or not the put worked.
    EEL_OBJECT* made = EEL_PutGroupHdr(nullptr, g, nullptr);
    EEL_DestroyObject(g);
    if (!made) iEFL_LogError(kErrNotStored, st().fileName);
    return made;
}
void vxread_JoinGroup(EEL_OBJECT* parent, EEL_OBJECT* made) {
    EEL_AppendObject(parent, made);
    const int32_t cls = EGF_GetObjectClass(parent);
    EEL_MER* to = cls == EEL_CLASS_GROUP ? &parent->u.group.mer : cls == EEL_CLASS_PATH ? &parent->u.path.mer : nullptr;
    // Uses the group's rectangle as it is now, so a group must join only after its members have
    // been read.
    if (to) EEL_ExpandMer(to, &made->u.group.mer);
}

namespace {

// The readers of the commonest elements' records (lines, polylines, polygons, texts) by record
// code, NULL for other codes: their bodies are taken where they lie in the read window, since
// they read nothing more from the file.
using InPlaceReader = int32_t (*)(EEL_OBJECT* parent, const Fields f, uint16_t code, uint16_t a);
InPlaceReader InPlace(uint16_t code);

// Reads records into `group` until the `end` code, a header that cannot be read, or a status other
// than kOk. Nested groups and paths come back here through vxread_ReadRecord.
int32_t members(EEL_OBJECT* group, OBJ_Object* h, uint16_t end, const uint8_t version[2]) {
    State& s = st();
    // Bounds the recursion at 256 levels so that a deeply nested file cannot exhaust the stack;
    // the refusal takes its own step back to keep the count balanced.
    if (++s.depth > 256) {
        --s.depth;
        return kBad;
    }
    int32_t status = kOk;
    const uint8_t v = version[0];
    for (;;) {
        vf::VxRecordHeader hd{};
        size_t room = 0;
        if (!ReadHeader(&hd, v, &room)) break;
        if (hd.code == end) {
            // An end record may have a body of its own. It is skipped, by no more than the bytes
            // left.
            if (hd.length && !s.in.seek(s.in.pos() + std::min<int64_t>(hd.length, s.in.left()))) status = kBad;
            break;
        }
        // A group's members are mostly such elements: read here without the general dispatch.
        const InPlaceReader r = InPlace(hd.code);
        if (r && hd.length && hd.length <= room) {
            const uint8_t* p = s.in.buf + s.in.at;
            // The window is moved on before the call, because a head's reader looks for its
            // follow-up at the current position and would otherwise find its own body.
            s.in.at += hd.length;
            status = r(group, Fields{p, hd.length}, hd.code, hd.attribute);
        } else {
            status = vxread_ReadRecord(group, h, hd.code, hd.attribute, hd.length, version, nullptr, s.mapsInUse);
        }
        if (status != kOk) break;
    }
    --s.depth;
    // The file's end record inside a member list means the list was never closed, which is an
    // error here though not at the top level.
    return status == kEnd ? kBad : status;
}

int32_t groupRecord(EEL_OBJECT* parent, OBJ_Object* h, const Fields& f, uint16_t code, uint16_t a,
                    const uint8_t version[2]) {
    if (f.n < 18) return kBad;
    EEL_OBJECT* g = alloc(code == 400 ? 1 : groupType(selector(f, 67, code)), a);
    if (!g) return kNoMemory;
    g->u.group.mer = f.mer(0);
    g->u.group.groupFlags = groupFlags(g->u.group.groupFlags, f.u8(17));
    // The name runs from byte 18 to its first zero, at most 40 characters. If its block cannot be
    // allocated the group is read without a name.
    if (code != 400 && f.n > 18 && f.u8(18)) {
        char name[41] = {};
        for (size_t i = 0; i < 40 && f.u8(18 + i); ++i) name[i] = char(f.u8(18 + i));
        g->u.group.name = static_cast<char*>(RMM_AllocName(int32_t(strlen(name) + 1), 1, VX_HERE));
        if (g->u.group.name) memcpy(g->u.group.name, name, strlen(name) + 1);
    }
    EEL_OBJECT* made = vxread_PutGroup(parent, g);
    if (!made) return kNotStored;
    Ahead& ahead = st().ahead;
    // The rectangles can be followed only into a shown group of a kind the closing pass enters,
    // lying directly in the group now on top of the stack.
    if (ahead.on && (ahead.open.back().g != parent || !EnteredGroup(made) || !Walked(made))) ahead.on = false;
    // Pushed before the members are read, so that AheadTake finds this group as the parent of
    // each.
    if (ahead.on) ahead.open.push_back({made, kNoMer, kNoMer, false, false});
    const int32_t status = members(made, h, vf::kRecEndMembers, version);
    // A member may have turned the calculation off, in which case the stack is left as it is for
    // AheadStop to clear.
    if (ahead.on) {
        const Ahead::Open o = ahead.open.back();
        ahead.open.pop_back();
        if (o.g != made || ahead.open.empty() || ahead.open.back().g != parent) {
            ahead.on = false;
        } else {
            // Set before the group joins, since vxread_JoinGroup widens the parent with it.
            made->u.group.mer = o.own;
            // A masked group shows its first member, a group without members nothing.
            if (EEL_GROUP_MSK(made->u.group.groupFlags)) AheadShow(ahead.open.back(), o.first, o.hasFirst && o.firstShows);
            else AheadShow(ahead.open.back(), o.own, true);
        }
    }
    // Done even after a failure among the members: the tree keeps what was read, and the group
    // gets an owner.
    vxread_JoinGroup(parent, made);
    return status;
}

int32_t viewport(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 293) return kBad;
    EEL_OBJECT* e = alloc(15, a);
    if (!e) return kNoMemory;
    for (int i = 0; i < 4; ++i) e->u.viewport.corners[i] = f.pt(size_t(8 * i));
    EEL_AppendObject(parent, e);
    return kOk;
}

int32_t oldPaste(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    State& s = st();
    if (f.n < 57) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_PASTE, a);
    if (!e) return kNoMemory;
    EEL_PASTE& p = e->u.paste;
    p.colour = p.colour2 = vxread_ReadColour(f, 52, 0);
    p.rect = f.mer(16);
    p.rotation = f.i16(32);
    p.open1 = p.open2 = f.u16(34);
    p.rop = f.u8(53) & 7u;
    vxread_SetDisplayFlags(&e->flags, f.u8(55));
    vf::VxRecordHeader h{};
    if (!ReadHeader(&h, s.version) || int64_t(h.length) > s.in.left()) {
        Log(kMsgRasterHeader, 1301, 0, __LINE__);
        EEL_DestroyObject(e);
        return kBad;
    }
    // The same hand-over to the raster plug-in as in vxread_PasteRaster, with the end of the
    // record noted first because the plug-in moves the file.
    const int64_t after = s.in.pos() + int64_t(h.length);
    s.in.sync();
    void* raster = PIL_PasteV2Read(s.in.h, f.i32(36), int32_t(f.u32(40) & 0xFFFF));
    s.in.resume();
    s.in.seek(after);
    if (!raster) {
        Log(kMsgRasterData, 1301, 0, __LINE__);
        EEL_DestroyObject(e);
        return kBad;
    }
    p.raster = static_cast<OBJ_Object*>(raster);
    // Only an object of type 0x1CE has its private data taken as a Rast; others are stored without
    // the setting from byte 54.
    if (OBJ_GetTypeTrace(p.raster, VX_HERE) == 0x1CE)
        if (Rast* r = static_cast<Rast*>(OBJ_PrivateDataTrace(p.raster, VX_HERE))) RSL_SetNegative(r, f.u8(54));
    return Store(parent, e, EEL_PutPaste);
}

int32_t paste(EEL_OBJECT* parent, const Fields& f, uint16_t a) {
    if (f.n < 40) return kBad;
    EEL_OBJECT* e = alloc(EEL_TYPE_PASTE, a);
    if (!e) return kNoMemory;
    EEL_PASTE& p = e->u.paste;
    p.rect = f.mer(16);
    p.rotation = f.i16(32);
    p.colour = vxread_ReadColour(f, 34, 37);
    p.rop = f.u8(35) & 7u;
    vxread_SetDisplayFlags(&e->flags, f.u8(36));
    if (f.n > 44) {
        p.rop2 = f.u8(44) & 7u;
        // The second colour shares byte 34 with the first and has a triple of its own at 45.
        p.colour2 = vxread_ReadColour(f, 34, 45);
    }
    // The raster must be the very next record, with code 2301; the paste belongs to the callee
    // from here.
    return vxread_PasteRaster(parent, e, 2301);
}

int32_t finishPlainText(EEL_OBJECT* parent, EEL_OBJECT* e, const Fields f) { return finishText(parent, e, f, false); }

int32_t textHeadRecord(EEL_OBJECT* parent, const Fields f, uint16_t, uint16_t a) {
    EEL_OBJECT* e = vxread_TextHead(f, a);
    if (!e) return f.n < 123 ? kBad : kNoMemory;
    return awaitFollowUp(parent, e, 201, finishPlainText);
}

int32_t textStringRecord(EEL_OBJECT*, const Fields f, uint16_t, uint16_t) {
    EEL_OBJECT* p = st().pendingParent;
    EEL_OBJECT* e = takePending(201);
    return e ? finishPlainText(p, e, f) : kOk;
}

// Called through the table: each reader keeps only the registers it needs.
constexpr size_t kInPlaceCodes = 202;
// Built at compile time and indexed by record code; unset entries are null. 201 is the highest
// code set, so a reader for a higher one needs kInPlaceCodes raised too.
constexpr std::array<InPlaceReader, kInPlaceCodes> kInPlace = [] {
    std::array<InPlaceReader, kInPlaceCodes> t{};
    t[10] = line;
    for (uint16_t c : {20, 22, 23, 24}) t[c] = polylineHead;
    t[21] = polylinePoints;
    for (uint16_t c : {100, 102, 103, 104, 105, 106, 122, 123, 124, 125, 126, 127}) t[c] = polygonHead;
    t[101] = polygonPoints;
    t[200] = textHeadRecord;
    t[201] = textStringRecord;
    return t;
}();

InPlaceReader InPlace(uint16_t code) { return code < kInPlaceCodes ? kInPlace[code] : nullptr; }

} // namespace

namespace {

// Whether a font list position record points at a list.
bool FontListAt(const Fields f) { return f.n >= 10 && f.u16(0) == 0 && f.u32(2) != 0; }

// Records that leave the rectangles ahead as they are: the arrows, arcs, ellipses and
// crossouts (their rectangles come from their own points), groups, markers, numbers and the
// line style, level, hatch and pattern tables, which make no element and change nothing the
// elements' rectangles depend on. Fonts, every other element kind and unknown records turn
// them off; a font list only once a text may have been measured without its fonts.
bool KeepsAhead(uint16_t code, const Fields f) {
    if (code >= 110 && code <= 121) return true;
    switch (code) {
    case 310: {
        const Ahead& a = S().ahead;
        // A list is harmless while the root is the only open group and has no member yet, for then
        // no text can have been measured.
        return !FontListAt(f) || (a.open.size() == 1 && !a.open[0].hasFirst);
    }
    case 40:
    case 1040:
    case 1030:
    case 204:
    case 205:
    case 30:
    case 311:
    case 400:
    case 401:
    case 603:
    case 604:
    case 1001:
    case 1002:
    case 1003:
    case 1004:
    case 1005:
    case 1006:
    case 1007: return true;
    default: return code >= 1400 && code <= 1404;
    }
}

} // namespace

namespace vxread {

void AheadBegin(EEL_OBJECT* root, const MPL_Map* view, int32_t resolution) {
    Ahead& a = S().ahead;
    a.open.clear();
    // The root must be the one noted in a.root beforehand, of a kind the pass enters, and still
    // empty, since members already in it would be missing from the union.
    a.on = root && root == a.root && view && EnteredGroup(root) && !root->u.group.first;
    // Cleared at once, so the note serves for one start only.
    a.root = nullptr;
    if (!a.on) return;
    a.map = *view;
    // Changes the state's own copy of the map and leaves the caller's as it was.
    if (resolution > 0) MPL_SetElemMap(resolution, resolution, 0, 0, &a.map);
    a.open.push_back({root, kNoMer, kNoMer, false, false});
}

bool AheadFinish(EEL_OBJECT* root, const MPL_Map* map) {
    Ahead& a = S().ahead;
    // The result stands only if nothing turned the calculation off, each group opened was closed
    // again, and the final map equals the one measured with, byte for byte.
    const bool kept = a.on && a.open.size() == 1 && a.open[0].g == root && map && memcmp(map, &a.map, sizeof *map) == 0;
    if (kept) root->u.group.mer = a.open[0].own;
    // The state is cleared whether or not the result was kept; false tells the caller that the
    // rectangles still have to be worked out.
    AheadStop();
    return kept;
}

void AheadStop() {
    Ahead& a = S().ahead;
    a.on = false, a.root = nullptr;
    a.open.clear();
}

} // namespace vxread

int32_t vxread_ReadRecord(EEL_OBJECT* parent, OBJ_Object* h, uint16_t code, uint16_t a, uint32_t length,
                          const uint8_t version[2], uint32_t* out, bool) {
    State& s = st();
    if (code == vf::kRecEnd) return kEnd;
    const InPlaceReader inPlace = InPlace(code);
    // A body lying whole in the window is read where it is. Otherwise it is first copied to the
    // buffer and the same reader is called on the copy below.
    if (inPlace)
        if (const uint8_t* p = s.in.take(length)) return inPlace(parent, Fields{p, length}, code, a);
    Bytes& body = BodyBuffer();
    body.clear();
    if (length) {
        if (int32_t r = ReadBody(code, length, body)) return r;
    }
    const Fields f{body.data(), body.size()};
    if (inPlace) return inPlace(parent, f, code, a);
    // Decided before the record is read, so that a font or an unfollowed element cannot leave its
    // mark on rectangles still in use. The in-place readers don't pass here; they settle it in
    // AheadTake.
    if (s.ahead.on && !KeepsAhead(code, f)) s.ahead.on = false;
    switch (code) {
    case 30: return kSuperseded;
    case 40:
    case 1040: return arrow(parent, f, code, a);
    case 41: return vxread_RegionHead(parent, f, a, true);
    case 42: {
        EEL_OBJECT* p = s.pendingParent;
        EEL_OBJECT* e = takePending(42);
        return e ? vxread_RegionPoints(p, e, f) : kOk;
    }
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
    case 115:
    case 116:
    case 117:
    case 118:
    case 119:
    case 120:
    case 121: return ellipse(parent, f, code, a);
    case 128:
    case 500: return icon(parent, f, code, a);
    case 130: return viewport(parent, f, a);
    case 202: return cloudHead(parent, f, a);
    case 203:
    case 205: {
        EEL_OBJECT* p = s.pendingParent;
        EEL_OBJECT* e = takePending(code);
        return e ? vxread_Corners(p, e, f, code) : kOk;
    }
    case 204: return crossoutHead(parent, f, a);
    case 210: return annotationHead(parent, f, a);
    case 211: {
        // A hotspot group and an ordinary head never wait together, since setting one drops the
        // other, so this test decides whose data the record holds.
        if (s.hotGroup) return vxread_HotspotGroupData(parent, f);
        EEL_OBJECT* p = s.pendingParent;
        EEL_OBJECT* e = takePending(211);
        return e ? finishText(p, e, f, true) : kOk;
    }
    case 310:
        if (FontListAt(f)) {
            // Kept for record 311, which moves the reading past the list.
            s.fontListEnd = f.u32(6);
            return ReadFontList(f.u32(2), f.u32(6));
        }
        return kOk;
    case 311:
        // Moves forward only: once reading has passed that position, or if no list was noted, the
        // record does nothing.
        if (s.fontListEnd > s.in.pos()) s.in.seek(s.fontListEnd);
        return kOk;
    case 400:
    case 1400:
    case 1401:
    case 1402:
    case 1403:
    case 1404: return groupRecord(parent, h, f, code, a, version);
    case 401:
    case 603:
    case 604: return kOk;
    case 600: {
        EEL_OBJECT* e = nullptr;
        if (int32_t r = vxread_HotspotHead(f, a, &e)) return r;
        setPending(parent, e, 601);
        return kOk;
    }
    case 601: {
        EEL_OBJECT* p = s.pendingParent;
        EEL_OBJECT* e = takePending(601);
        return e ? vxread_HotspotData(p, e, f) : kOk;
    }
    case 602: {
        EEL_OBJECT* path = nullptr;
        if (int32_t r = vxread_PathRecord(parent, f, a, false, &path)) return r;
        // The path is already in its parent, so the status of its members is returned as it is and
        // nothing is undone.
        return members(path, h, vf::kRecEndPath, version);
    }
    case 1001:
        if (out && f.n >= 4) *out = f.u32(0);
        return kOk;
    case 1006:
        if (out && f.n >= 1) *out = uint32_t(int32_t(f.i8(0)));
        return kOk;
    case 1002: return LineStyle(f, s.version >= 0x3C && s.sub > 1, false);
    case 1003: return Level(f, a, false);
    case 1004: return HatchHeadRecord(f, false);
    case 1005: return HatchLine(f);
    case 1007: return BitmapPattern(f);
    case 1008: {
        EEL_OBJECT* e = nullptr;
        if (int32_t r = vxread_MetafileHead(f, a, &e)) return r;
        setPending(parent, e, 1009);
        return kOk;
    }
    case 1009: {
        EEL_OBJECT* p = s.pendingParent;
        EEL_OBJECT* e = takePending(1009);
        return e ? vxread_MetafileBits(p, e, f) : kOk;
    }
    case 1030: return arc(parent, f, a);
    case 1300: return oldPaste(parent, f, a);
    case 2300: return paste(parent, f, a);
    // An unknown record is logged and does not stop the reading: its body has been consumed above,
    // so the next header follows.
    default: Log(kMsgUnknown, code, VXLPARAM(s.in.pos() - 7), __LINE__); return kOk;
    }
}
