// Creation and classification of elements, and their flag words.
#include "eelint.h"

#include "vx/msg.h"
#include "vx/rmm.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

// Selects the case in ApplyDefaults. NONE and ZERO have no case there and leave the body cleared.
enum Defaults { NONE, ZERO, GROUP, ARC, LINE, ELLIPSE, CIRCLE, ARROW, POLYLINE, POLYGON, TEXT,
                BOOKMARK, CLOUD, DIAMOND, CROSSOUT, METAFILE, PATH, REGION, INFINITE };

// `created` of 0 makes EEL_AllocObject refuse the type. `type` is what EGF_GetObjectType reports
// for the row, and `cls` decides the block's size.
struct TypeRow {
    uint8_t cls, type, created, defaults;
};

// The row macro drops `code`, so a row's place alone is its index: the rows in eeltypes.inc must
// run in code order from 0 without gaps. Index 128 is the last, which the checks against 128 rely
// on.
constexpr TypeRow kTypes[129] = {
#define EEL_TYPE_ROW(code, cls, type, created, d) {cls, type, created, d},
#include "eeltypes.inc"
#undef EEL_TYPE_ROW
};

// Counts the allocations still allowed to succeed. -1 never fails; 2 lets two through, then fails
// every later one until it is set again.
struct EelAllocState {
    int32_t failAfter = -1;
} g_eelalloc;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint16_t kNoPen = 0xFFFF;

// Writes only what differs from zero, so the body must be cleared beforehand, and the header
// filled too, since BOOKMARK edits the flags.
void ApplyDefaults(EEL_OBJECT* e, int d) {
    auto& u = e->u;
    switch (d) {
    case GROUP: EEL_InitMer(&u.group.mer); break;
    case ARC:
        u.arc.line.colour = kWhite;
        u.arc.penNumber = kNoPen;
        u.arc.arcFlags = 1;
        break;
    case LINE:
        u.line.line.colour = kWhite;
        u.line.penNumber = kNoPen;
        break;
    case ELLIPSE:
    case CIRCLE:
        u.ellipse.startAngle = 0;
        // Both share the ellipse body: an ellipse gets a full turn of 360 degrees in millionths, a
        // circle keeps an end angle of 0.
        u.ellipse.endAngle = d == ELLIPSE ? 360000000 : 0;
        u.ellipse.area.lineColour = kWhite;
        u.ellipse.area.fillColour = kWhite;
        u.ellipse.hatchStyle = 303;
        u.ellipse.penNumber = kNoPen;
        u.ellipse.rotation = -1;
        break;
    case ARROW:
        u.arrow.headSize.value = 10.0;
        u.arrow.colour = kWhite;
        u.arrow.arrowFlags = 0x2000;
        u.arrow.penNumber = kNoPen;
        break;
    case POLYLINE:
        u.polyline.line.colour = kWhite;
        u.polyline.penNumber = kNoPen;
        u.polyline.headSize.value = 10.0;
        u.polyline.polylineFlags = 0xB44;
        break;
    case POLYGON:
        u.polygon.area.lineColour = kWhite;
        u.polygon.area.fillColour = 0;
        u.polygon.area.areaFlags = 3;
        u.polygon.fillRule = 1;
        u.polygon.curveFlags = 1;
        u.polygon.hatchStyle = 303;
        u.polygon.penNumber = kNoPen;
        u.polygon.open3 = 1000;
        break;
    case TEXT: {
        EEL_TextParms& p = u.text.parms;
        p.colour = kWhite;
        strcpy(p.fontName, "Arial");
        p.height.value = 20.0;
        p.width.value = 10.0;
        p.textFlags = 0x00200000;
        p.charset = 1;
        p.penNumber = kNoPen;
        break;
    }
    // Clears the lowest 2-bit field, the one EEL_SetObjectFlags sets for EEL_SETF_VIS.
    case BOOKMARK: e->flags &= ~3u; break;
    case CLOUD:
        u.cloud.lineColour = kWhite;
        u.cloud.fillColour = kWhite;
        u.cloud.areaFlags = 3;
        u.cloud.penNumber = kNoPen;
        break;
    case DIAMOND:
        u.diamond.area.lineColour = kWhite;
        u.diamond.area.fillColour = kWhite;
        u.diamond.area.areaFlags = 3;
        u.diamond.curveFlags = 1;
        u.diamond.penNumber = kNoPen;
        break;
    case CROSSOUT:
        u.crossout.line.colour = kWhite;
        u.crossout.penNumber = kNoPen;
        break;
    case METAFILE:
        u.metafile.kind = 1;
        u.metafile.mappingMode = 8;
        break;
    case PATH: u.path.factor = 1.0f; break;
    case REGION: u.region.fillMode = 1; break;
    case INFINITE:
        u.infinite.direction.slope = MPL_UNDEFINED_F;
        u.infinite.direction.intercept = MPL_UNDEFINED_F;
        break;
    default: break;
    }
}

// 2-bit field setter: 1 when on, else 0.
inline uint32_t Field(uint32_t word, int shift, bool on) {
    // Both bits are cleared first, so a field holding 2 or 3 becomes 1 when on. With word 0xC,
    // shift 2 and on, the result is 0x4; other fields stay.
    return (word & ~(3u << shift)) | (uint32_t(on) << shift);
}

// Header plus only the union member that the class uses, so a block can be shorter than an
// EEL_OBJECT: reading another member, or copying the whole struct, may run past its end. A class
// without a case gets the header alone.
constexpr size_t BlockBytes(int32_t cls) {
    size_t body = 0;
    switch (cls) {
#define EEL_BODY(c, m) case c: body = sizeof(static_cast<EEL_OBJECT*>(nullptr)->u.m); break;
        EEL_BODY(1, group) EEL_BODY(4, arc) EEL_BODY(5, line) EEL_BODY(6, ellipse)
        EEL_BODY(7, arrow) EEL_BODY(8, polyline) EEL_BODY(9, polygon) EEL_BODY(10, text)
        EEL_BODY(11, annotation) EEL_BODY(12, paste) EEL_BODY(15, viewport) EEL_BODY(24, icon)
        EEL_BODY(26, ftext) EEL_BODY(27, cloud) EEL_BODY(28, extended) EEL_BODY(29, diamond)
        EEL_BODY(30, crossout) EEL_BODY(31, highlight) EEL_BODY(32, metafile)
        EEL_BODY(33, path) EEL_BODY(34, complex) EEL_BODY(35, region)
        EEL_BODY(36, infinite) EEL_BODY(96, hotspot)
#undef EEL_BODY
    default: body = 0; break;
    }
    return offsetof(EEL_OBJECT, u) + body;
}

// Each type's block size, worked out once.
constexpr auto kBlockBytes = [] {
    std::array<uint16_t, 129> a{};
    // Sizes are kept in 16 bits, so no block may exceed 65535 bytes.
    for (size_t t = 0; t < a.size(); ++t) a[t] = uint16_t(BlockBytes(kTypes[t].cls));
    return a;
}();

constexpr size_t kLargestBlock = [] {
    size_t m = 0;
    for (uint16_t b : kBlockBytes) m = b > m ? b : m;
    // Rounded up to a multiple of the alignment, so that every row of the prototype array starts
    // aligned. With an alignment of 8, 100 becomes 104.
    return (m + alignof(EEL_OBJECT) - 1) / alignof(EEL_OBJECT) * alignof(EEL_OBJECT);
}();

// Each creatable type's new block, its header and defaults filled once: a new element is a
// copy of it rather than a cleared block filled field by field.
struct Prototypes {
    alignas(EEL_OBJECT) unsigned char block[129][kLargestBlock];
    Prototypes() {
        memset(block, 0, sizeof block);
        for (size_t t = 0; t < 129; ++t) {
            // Rows skipped here stay zero and are never copied, as EEL_AllocObject refuses those
            // types first.
            if (!kTypes[t].created) continue;
            auto* e = reinterpret_cast<EEL_OBJECT*>(block[t]);
            e->type = OBJTYPE(t);
            e->attribute = 0xFFFF;
            // Set before the defaults, because BOOKMARK takes bits out of it.
            e->flags = EEL_FLAGS_VIS;
            ApplyDefaults(e, kTypes[t].defaults);
            if (t >= 89 && t <= 92) e->flags |= EEL_FLAGS_MSK;
        }
    }
};

// Made on first use, out of the allocation's way.
[[gnu::noinline]] const Prototypes& MadePrototypes() {
    static const Prototypes p;
    return p;
}

// Spares later allocations the check of the function's static. Threads that meet null together all
// store the same address, and the release and acquire pair makes the filled blocks visible with
// the pointer.
std::atomic<const Prototypes*> g_prototypes{nullptr};

inline const unsigned char* PrototypeOf(OBJTYPE type) {
    const Prototypes* p = g_prototypes.load(std::memory_order_acquire);
    if (!p) g_prototypes.store(p = &MadePrototypes(), std::memory_order_release);
    return p->block[type];
}

} // namespace

namespace eel {

void FailAllocationsAfter(int32_t n) { g_eelalloc.failAfter = n; }

size_t BlockSize(int32_t cls) { return BlockBytes(cls); }

} // namespace eel

// Null for an unknown or uncreatable type, without a message; a failed allocation is logged as
// well.
EEL_OBJECT* EEL_AllocObject(OBJTYPE type) {
    if (type > 128 || !kTypes[type].created) return nullptr;
    bool fail = g_eelalloc.failAfter == 0;
    if (g_eelalloc.failAfter > 0) g_eelalloc.failAfter--;
    const size_t bytes = kBlockBytes[type];
    auto* e = fail ? nullptr : static_cast<EEL_OBJECT*>(RMM_AllocName(1, bytes, __FILE__, __LINE__));
    if (!e) {
        MSG_LogMsg_Named(-1, eel::kMsgNoElement, 0, 0, __FILE__, __LINE__);
        return nullptr;
    }
    // Covers the whole block, so it needs no clearing after the allocation.
    memcpy(static_cast<void*>(e), PrototypeOf(type), bytes);
    // A block at the address of a tree that went without the library's word indexes afresh.
    eel::TouchRoot(e);
    return e;
}

OBJTYPE EGF_GetObjectType(const EEL_OBJECT* e) {
    return !e || e->type > 128 ? 0 : kTypes[e->type].type;
}

int32_t EGF_GetObjectClass(const EEL_OBJECT* e) { return eel::ClassOf(e); }

// Without EEL_SETF_STA_ONLY the mask replaces five fields: a flag missing from it is switched off,
// not left alone. The state in bits 10 and 11 changes only when a state flag is given. Returns the
// new word in that case, otherwise the mask itself.
uint32_t EEL_SetObjectFlags(EEL_OBJECT* e, uint32_t mask) {
    uint32_t f = e->flags;
    bool sta = mask & (EEL_SETF_STA | EEL_SETF_STA_ONLY);
    if (!(mask & EEL_SETF_STA_ONLY)) {
        f = Field(f, 0, mask & EEL_SETF_VIS);
        f = Field(f, 2, mask & EEL_SETF_SEL);
        f = Field(f, 4, mask & EEL_SETF_DEL);
        f = Field(f, 6, mask & EEL_SETF_SHA);
        f = Field(f, 8, mask & EEL_SETF_MSK);
    }
    if (sta) {
        // ONE gives 1 and neither flag gives 0. TWO gives 2, except that a state of 1 stays 1: 0
        // becomes 2, 1 remains 1.
        uint32_t v;
        if (mask & EEL_SETF_STA_ONE) v = 1;
        else if (!(mask & EEL_SETF_STA_TWO)) v = 0;
        else v = EEL_FLAG_STA(f) == 1 ? 1 : 2;
        f = (f & ~(3u << 10)) | (v << 10);
    }
    // Selection and change state leave every walk that takes both selected and unselected
    // elements as it was.
    if ((e->flags ^ f) & ~((3u << 2) | (3u << 10))) eel::Touch(e);
    e->flags = f;
    return sta ? f : mask;
}

// Does nothing for null or for an element of another class. All six fields are rewritten, so flags
// absent from the mask go off, and bits 12 to 15 are cleared whatever it holds.
void EEL_SetGroupFlags(EEL_OBJECT* g, uint32_t mask) {
    if (!g || EGF_GetObjectClass(g) != EEL_CLASS_GROUP) return;
    uint32_t f = g->u.group.groupFlags & ~0xF000u;
    f = Field(f, 0, mask & EEL_GSET_UNB);
    f = Field(f, 2, mask & EEL_GSET_MOV);
    f = Field(f, 4, mask & EEL_GSET_SCL);
    f = Field(f, 8, mask & EEL_GSET_HOT);
    f = Field(f, 10, mask & EEL_GSET_MSTR);
    f = Field(f, 6, mask & EEL_GSET_MSK);
    if (g->u.group.groupFlags != f) eel::Touch(g);
    g->u.group.groupFlags = f;
}
