// The MI read entry, its section loop, the part structure and instances, the mapping and the
// closing steps.
#include "miread.h"

#include "geometry.h"
#include "hatches.h"
#include "rasters.h"
#include "texts.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"
#include "vx/stubs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <new>
#include <stdexcept>

namespace {

// The element copy that fails (a positive number) or throws (a negative one), for tests.
int32_t g_miFailCopyAt = 0;

}  // namespace

namespace {

constexpr uint16_t kMsgProgress = 301;
// The cap for one part. Instances multiply from level to level: four nested levels of ten
// references each would already ask for 10000 placements of the lowest part. It also keeps
// instance numbers within the 16-bit tables that AddInstance and AddReference fill.
constexpr int32_t kMaxInstances = 10000;

// FLR_Seek splits the 64-bit position: the low half comes back as the result, the high half
// through the pointer. The low half goes through uint32_t so that a set top bit does not spread
// into the high half: high 1 with low -2147483648 is 6442450944.
int64_t Position(OBJ_Object* h) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_CUR);
    return (int64_t(high) << 32) | uint32_t(low);
}

// The reverse split of Position. A seek does not clear s.eof, so callers that go back after
// reading to the end reset that flag themselves.
void SeekTo(OBJ_Object* h, int64_t at) {
    int32_t high = int32_t(at >> 32);
    FLR_Seek(h, int32_t(at & 0xFFFFFFFF), &high, FLR_SEEK_SET);
}

// Leaves the handle at the end of the file, so a caller must seek before it reads.
int64_t FileSize(OBJ_Object* h) {
    int32_t high = 0;
    const int32_t low = FLR_Seek(h, 0, &high, FLR_SEEK_END);
    // A negative low half alone is a valid size between 2 and 4 GB; the size counts as failed when
    // both halves are negative.
    if (low < 0 && high < 0) return -1;
    return (int64_t(high) << 32) | uint32_t(low);
}

// Looks for the end marker anywhere in the last 1023 bytes, or in the whole of a shorter file, so
// text after the marker does no harm. A short read counts as no marker. The handle is left near
// the end.
bool EndMarkerNearEnd(OBJ_Object* h, int64_t size) {
    if (size <= 0) return false;
    const int64_t n = size < 1023 ? size : 1023;
    char tail[1024] = {};
    SeekTo(h, size - n);
    if (FLR_Read(h, tail, int32_t(n)) != int32_t(n)) return false;
    for (int64_t i = 0; i + 4 <= n; i++)
        if (std::memcmp(tail + i, "##~~", 4) == 0) return true;
    return false;
}

// The part count the table of contents implies: the steps of its line-count walk, less one.
int32_t CountParts(MiReadState& s) {
    // Without a table of contents the count is 0. mi_Read still allocates its five spare part rows
    // then.
    if (findSection(s, "#~2") != 0) return 0;
    int32_t steps = 0;
    bool last = false;
    while (!last && !s.eof) {
        const int32_t k = readLong(s);
        if (s.eof) break;
        steps++;
        // The bound is inclusive, so a count of 4 passes up to five lines. The 64-bit counter ends
        // even when k is the largest int32_t, where a 32-bit one would overflow.
        for (int64_t i = 0; i <= int64_t(k) && !s.eof; i++) {
            readLine(s);
            last = mi_LineBegins(s.line, "LAST:");
            if (last) break;
        }
        // A negative count passes no lines at all, so the walk has lost its footing and stops with
        // the steps it has.
        if (k < 0) break;
    }
    if (last) {
        const char* c = std::strchr(s.line, ':');
        s.lastRecordId = SEL_OS_atol(c ? c + 1 : s.line);
    }
    // A part row takes five lines at least: more steps than that are not rows.
    const int64_t most = s.fileSize / 10 + 1;
    // The step that meets LAST: is not a part, hence the one less. With a 1000-byte file the bound
    // is 101, so a damaged table claiming 5000 steps yields 101 parts, and the row allocation
    // stays in proportion to the file.
    return steps > 0 ? int32_t(steps - 1 > most ? most : steps - 1) : 0;
}

// Empties a part's structure tables and sets pointers, counts and capacities back together, so
// none describes a freed block. Both scales survive the reset. Used before section 5 fills a part
// and again in CleanUp.
void FreeGeometry(MiPartGeometry& g) {
    mi_Free(g.parent);
    mi_Free(g.instanceInParent);
    mi_Free(g.transformIndex);
    mi_Free(g.references);
    mi_Free(g.transforms);
    const double scale = g.scale, stored = g.storedScale;
    g = MiPartGeometry{};
    g.scale = scale;
    g.storedScale = stored;
}

// The failed flag is sticky: after one failure the later calls return null without allocating, so
// AllocateTables tests once at the end. A capacity is set only when its table exists. Tables made
// before the failure stay in the state, where CleanUp frees them.
template <typename T>
T* Table(MiReadState& s, int32_t count, int32_t* capacity, bool* failed) {
    if (*failed) return nullptr;
    auto* p = static_cast<T*>(mi_Alloc(size_t(count), sizeof(T), true));
    if (!p) *failed = true;
    else if (capacity) *capacity = count;
    (void)s;
    return p;
}

// The tables the table of contents sizes.
int32_t AllocateTables(MiReadState& s) {
    // One set of working tables serves all parts in turn, so each is sized for the largest part
    // and not for the sum: parts with 40 and 100 points give maxPoints 100 and a table of 105
    // rows.
    for (int32_t i = 0; i < s.partCount; i++) {
        const MiPart& p = s.parts[i];
        if (p.counts[0] > s.maxPoints) s.maxPoints = p.counts[0];
        if (p.counts[1] > s.maxGeometry) s.maxGeometry = p.counts[1];
        if (p.counts[2] > s.maxContours) s.maxContours = p.counts[2];
        if (p.counts[4] > s.maxTexts) s.maxTexts = p.counts[4];
        if (p.counts[3] > s.max71) s.max71 = p.counts[3];
        if (p.counts[5] > 0) s.anyHatch = true;
    }
    bool failed = false;
    MiDrawing& d = s.drawing;
    d.points = Table<MiPoint>(s, s.maxPoints + 5, &d.pointCapacity, &failed);
    d.pointSet = Table<uint8_t>(s, s.maxPoints + 5, nullptr, &failed);
    d.definitions = Table<MiDefinition>(s, s.count41 + 5, &d.definitionCapacity, &failed);
    d.styles = Table<MiTextStyle>(s, s.count42 + 5, &d.styleCapacity, &failed);
    // The boundary table exists only when some part counts hatches, and is null otherwise. It is
    // sized by the geometry count, not by the number of hatches.
    if (s.anyHatch) d.boundaries = Table<MiBoundary>(s, s.maxGeometry + 5, &d.boundaryCapacity, &failed);
    s.layerIds = Table<uint16_t>(s, s.count41 + 10, &s.layerCapacity, &failed);
    s.layerUsed = Table<int32_t>(s, s.count41 + 10, nullptr, &failed);
    s.boundaryListsKept = s.anyHatch;
    if (!failed && !mi_AllocateHatchTables(s)) failed = true;
    mi_SetLayers(s);
    return failed ? kMiNoMemory : 0;
}

// ---- part structure ----

struct PendingReference {
    // Zero-based part indexes, not the ids of the file. References wait in this form until the
    // whole section is read, because mi_ReadParts places instances from the last record backwards.
    int32_t parent, sub;
    MiTransform t;
};

// Adds one placement matrix to a part, growing the table by 30 rows when it is full. Pointer and
// capacity change only after the growth succeeds, so a failure leaves the part's own fields as
// they were.
bool AppendTransform(MiPartGeometry& g, const MiTransform& t) {
    if (g.transformCount >= g.transformCapacity) {
        const int32_t capacity = g.transformCapacity + (g.transformCapacity ? 30 : kMiTransformsAtStart);
        auto* grown = static_cast<MiTransform*>(mi_Grow(g.transforms, size_t(capacity), sizeof(MiTransform)));
        if (!grown) return false;
        g.transforms = grown;
        g.transformCapacity = capacity;
    }
    g.transforms[g.transformCount++] = t;
    return true;
}

// Three parallel tables share one index, the instance number. The count rises only after all three
// have grown, so a failure halfway leaves the old count valid for each. The values are stored in
// 16 bits.
bool AddInstance(MiPartGeometry& g, int32_t parent, int32_t inParent, int32_t transform) {
    const int32_t n = g.instances + 1;
    for (uint16_t** a : {&g.parent, &g.instanceInParent, &g.transformIndex}) {
        auto* grown = static_cast<uint16_t*>(mi_Grow(*a, size_t(n < 3 ? 3 : n), sizeof(uint16_t)));
        if (!grown) return false;
        *a = grown;
    }
    g.parent[g.instances] = uint16_t(parent);
    g.instanceInParent[g.instances] = uint16_t(inParent);
    g.transformIndex[g.instances] = uint16_t(transform);
    g.instances = n;
    return true;
}

// References lie flat in pairs: the one numbered r takes slots 2r (sub-part) and 2r + 1 (its
// instance). The third reference, to instance 2 of part 4, writes 4 into slot 4 and 2 into slot 5.
bool AddReference(MiPartGeometry& g, int32_t sub, int32_t instance) {
    auto* grown = static_cast<uint16_t*>(mi_Grow(g.references, size_t(g.referenceCount + 1) * 2, sizeof(uint16_t)));
    if (!grown) return false;
    g.references = grown;
    g.references[2 * g.referenceCount] = uint16_t(sub);
    g.references[2 * g.referenceCount + 1] = uint16_t(instance);
    g.referenceCount++;
    return true;
}

// Decides the record layout by a trial read of the first record: fewer than five lines between its
// leading part and the "|~" line mean the short form, so four lines give true and five give false.
// It uses up the lines, so the caller must restore the position.
bool ShortForm(MiReadState& s) {
    skipLines(s, 1);
    readLine(s);
    skipLines(s, readInt(s));
    readLine(s);
    int32_t lines = 0;
    while (readLine(s) == 0 && !mi_LineBegins(s.line, "|~") && lines < 5) lines++;
    return lines < 5;
}

}  // namespace

// Works in two passes. The records are read first, giving each part its scale and offsets and
// gathering references; then the references are turned into instances, which needs the complete
// list. Returns 0, kMiNoMemory or kMiNotMi, and anything but 0 ends the read.
int32_t mi_ReadParts(MiReadState& s) {
    // Without a structure no instance tables are made. The lookups below then find no parent and
    // use the identity matrix.
    if (s.structureCount <= 0 || s.partCount <= 0) {
        skipLines(s, 1);
        return 0;
    }
    // ShortForm reads ahead and may reach the end of the file, so both the position and the eof
    // flag are put back before the real pass.
    const int64_t start = Position(s.handle);
    s.shortForm = ShortForm(s);
    SeekTo(s.handle, start);
    s.eof = false;
    for (int32_t i = 0; i < s.partCount; i++) {
        MiPartGeometry& g = s.parts[i].geometry;
        // Section 5 may come more than once; tables from an earlier pass are freed here before new
        // ones replace them.
        FreeGeometry(g);
        g.scale = g.storedScale = 1.0;
        g.transforms = static_cast<MiTransform*>(mi_Alloc(kMiTransformsAtStart, sizeof(MiTransform), true));
        if (!g.transforms) return kMiNoMemory;
        g.transformCapacity = kMiTransformsAtStart;
    }
    PendingReference* refs = nullptr;
    int32_t refCount = 0, refCapacity = 0;
    int32_t* recordOfRef = nullptr;
    int32_t status = 0;
    int32_t lastPart = -1;
    for (int32_t r = 0; r < s.structureCount && !s.eof && status == 0; r++) {
        if (readLine(s) != 0) break;
        if (mi_LineIsSectionEnd(s)) {
            // The line already read belongs to the next section. The flag makes mi_Read dispatch
            // it instead of reading past it.
            s.sectionPending = true;
            break;
        }
        const int32_t id = readInt(s);
        if (acceptId(s, id) != 0) continue;
        // The subtraction is done in 64 bits, so an extreme id cannot wrap into the valid range.
        // With a first part id of 10, id 12 is index 2.
        const int64_t index = int64_t(id) - s.firstPartId;
        if (index < 0 || index >= s.partCount) {
            mi_RecordFault(s);
            skipRecord(s);
            continue;
        }
        MiPartGeometry& g = s.parts[index].geometry;
        g.scale = 1.0;
        g.offsetX = g.offsetY = 0;
        const int32_t n = readInt(s);
        const MiDefinition* psta = nullptr;
        for (int32_t i = 0; i < n && !s.eof; i++) {
            const MiDefinition* d = mi_Definition(s, readInt(s));
            // When several definitions of this kind are named, the last one counts.
            if (d && d->kind == kMiDefPartScale) psta = d;
        }
        readLine(s);
        double scale = 1.0;
        if (!s.shortForm) {
            // The number is read even when the definition overrides it and the scale stays 1,
            // because the offsets follow it in the record. The short form carries none of the
            // three, leaving scale 1 and offsets 0.
            const double v = readNumber(s);
            if (!(psta && psta->ints[1] != 0)) scale = v;
            g.offsetX = readNumber(s);
            g.offsetY = readNumber(s);
            if (s.is3D) readLine(s);
        }
        g.scale = scale;
        lastPart = int32_t(index);
        skipLines(s, s.is3D ? 3 : 2);
        const int32_t m = readInt(s);
        for (int32_t k = 0; k < m && !s.eof; k++) {
            if (skipLines(s, 3) != 0) break;
            if (skipLines(s, readInt(s)) != 0) break;
            const int32_t subId = readInt(s);
            PendingReference ref{int32_t(index), 0, {}};
            for (double& t : ref.t.t) t = readNumber(s);
            skipLines(s, s.shortForm ? 3 : 4);
            // An id below the first part id rejects the whole file, while one past the last part,
            // or a part that refers to itself, costs only that reference.
            if (subId < s.firstPartId) {
                status = kMiNotMi;
                break;
            }
            const int64_t sub = int64_t(subId) - s.firstPartId;
            if (sub >= s.partCount || sub == index) {
                mi_RecordFault(s);
                continue;
            }
            ref.sub = int32_t(sub);
            if (refCount >= refCapacity) {
                // Both tables grow together, 16, 32, 64 and on. Each pointer is taken over as soon
                // as its own growth succeeds, so the frees at the end have the current blocks even
                // when the second growth fails; the capacity rises only when both did.
                const int32_t capacity = refCapacity ? refCapacity * 2 : 16;
                auto* grown = static_cast<PendingReference*>(mi_Grow(refs, size_t(capacity), sizeof(PendingReference)));
                auto* rec = grown ? static_cast<int32_t*>(mi_Grow(recordOfRef, size_t(capacity), sizeof(int32_t))) : nullptr;
                if (grown) refs = grown;
                if (rec) recordOfRef = rec;
                if (!grown || !rec) {
                    status = kMiNoMemory;
                    break;
                }
                refCapacity = capacity;
            }
            // Remembers which record the reference came from, so that the placing pass can take a
            // record's references as one group.
            recordOfRef[refCount] = r;
            refs[refCount++] = ref;
        }
        if (status == 0 && !mi_LineBegins(s.line, "|~")) expectRecordEnd(s);
    }
    // The last part record that was read sets the scale of the whole drawing. mi_MakeMapping
    // multiplies the extents by it, so the mapping is made after this section.
    if (lastPart >= 0) s.drawingScale *= s.parts[lastPart].geometry.scale;
    // Instances top-down: the last record's references first, so that every parent's
    // instances exist before its sub-parts are placed in each of them.
    for (int32_t i = refCount - 1; i >= 0 && status == 0;) {
        // Finds the start of the group that ends at i. With records {0, 0, 1, 1, 1}, i = 4 gives
        // first = 2, and the next round, i = 1, gives first = 0. Groups go backwards, but inside a
        // group file order is kept.
        int32_t first = i;
        while (first > 0 && recordOfRef[first - 1] == recordOfRef[i]) first--;
        for (int32_t k = first; k <= i && status == 0; k++) {
            const PendingReference& ref = refs[k];
            MiPartGeometry& parent = s.parts[ref.parent].geometry;
            MiPartGeometry& sub = s.parts[ref.sub].geometry;
            // The sub-part keeps one such scale, so when several parents place it, the parent
            // handled last wins.
            sub.storedScale = parent.scale;
            if (!AppendTransform(sub, ref.t)) {
                status = kMiNoMemory;
                break;
            }
            // A parent with no instance yet is a top part and counts as one placement. If the top
            // places A twice and A places B three times, A gets 2 instances and B gets 6, using 3
            // matrices that are each shared by two instances.
            const int32_t placements = parent.instances > 0 ? parent.instances : 1;
            for (int32_t j = 0; j < placements && status == 0; j++) {
                // Past the cap the remaining placements are dropped and noted; the read itself
                // goes on.
                if (sub.instances >= kMaxInstances) {
                    mi_CutFault(s);
                    break;
                }
                if (!AddReference(parent, ref.sub, sub.instances) ||
                    !AddInstance(sub, ref.parent, j, sub.transformCount - 1))
                    status = kMiNoMemory;
            }
        }
        i = first - 1;
    }
    // A part that nothing refers to still has to be drawn once, so it gets a single instance
    // without a parent.
    for (int32_t i = 0; i < s.partCount && status == 0; i++) {
        MiPartGeometry& g = s.parts[i].geometry;
        if (g.instances == 0 && !AddInstance(g, kMiNoParent, 0, 0)) status = kMiNoMemory;
    }
    mi_Free(refs);
    mi_Free(recordOfRef);
    // A rejected file keeps no half-built instances. Transforms and references stay in the parts
    // until CleanUp frees them.
    if (status == kMiNotMi)
        for (int32_t i = 0; i < s.partCount; i++) {
            MiPartGeometry& g = s.parts[i].geometry;
            mi_Free(g.parent), mi_Free(g.instanceInParent), mi_Free(g.transformIndex);
            g.parent = g.instanceInParent = g.transformIndex = nullptr;
            g.instances = 0;
        }
    return status;
}

// ---- instance transform ----

namespace {

// Two rows of three: x becomes t[0]x + t[1]y + t[2], and y becomes t[3]x + t[4]y + t[5].
const MiTransform kIdentity{{1, 0, 0, 0, 1, 0}};

// Anything out of range gives the identity matrix, so callers may pass an unchecked instance. The
// reference points into the part's table and lasts only as long as that table.
const MiTransform& TransformOf(const MiPartGeometry& g, int32_t instance) {
    if (instance < 0 || instance >= g.instances || !g.transformIndex) return kIdentity;
    const int32_t t = g.transformIndex[instance];
    return t < g.transformCount && g.transforms ? g.transforms[t] : kIdentity;
}

// Returns -1 for a top instance, a missing table or a parent index outside the parts; the walks up
// the tree stop on that.
int32_t ParentOf(const MiReadState& s, const MiPartGeometry& g, int32_t instance) {
    if (instance < 0 || instance >= g.instances || !g.parent) return -1;
    const int32_t p = g.parent[instance];
    return p < s.partCount ? p : -1;
}

// An instance belongs to one particular instance of its parent; this gives that number, so a walk
// can go on from the right copy.
int32_t InParent(const MiPartGeometry& g, int32_t instance) {
    return instance >= 0 && instance < g.instances && g.instanceInParent ? g.instanceInParent[instance] : 0;
}

// Turns the first two entries of a matrix, read as cosine and minus sine, into an angle in
// radians. Clamping keeps asin and acos from returning NaN when rounding gives something like
// 1.0000001.
double PairAngle(double t1, double t2) {
    t1 = t1 > 1 ? 1 : t1 < -1 ? -1 : t1;
    t2 = t2 > 1 ? 1 : t2 < -1 ? -1 : t2;
    double a = std::asin(std::fabs(t2));
    // For a pure rotation both functions give the same first-quadrant angle. A gap above 0.08
    // means the pair is scaled or skewed, and the angle falls back to a quarter turn or zero.
    if (std::fabs(a - std::acos(std::fabs(t1))) > 0.08) a = std::fabs(t1) < 0.00001 ? M_PI / 2 : 0;
    // When both entries are nonzero their signs choose the quadrant: (0.866, -0.5) stays at 30
    // degrees, (0.866, 0.5) becomes 330.
    if (t2 > 0 && t1 < 0) return a + M_PI;
    if (t2 > 0 && t1 > 0) return 2 * M_PI - a;
    if (t2 < 0 && t1 < 0) return M_PI - a;
    return a;
}

}  // namespace

// Gives the matrix that places the current instance in its parent or, with parent set, the one
// that places that parent in its own parent. A missing level gives the identity, so the result is
// never null.
const MiTransform* mi_InstanceLink(const MiReadState& s, bool parent) {
    if (!s.parts || s.drawing.part < 0 || s.drawing.part >= s.partCount) return &kIdentity;
    const MiPartGeometry& q = s.parts[s.drawing.part].geometry;
    if (!parent) return ParentOf(s, q, s.instance) >= 0 ? &TransformOf(q, s.instance) : &kIdentity;
    const int32_t r = ParentOf(s, q, s.instance);
    if (r < 0) return &kIdentity;
    const MiPartGeometry& g = s.parts[r].geometry;
    return ParentOf(s, g, InParent(q, s.instance)) >= 0 ? &TransformOf(g, InParent(q, s.instance)) : &kIdentity;
}

// Carries a point from part coordinates up through the parents. The first two levels apply scales
// and offsets, the later ones the matrix alone with its shift. For scale 2, an unrotated matrix
// with shift 10, a top parent of scale 0.5 and no offsets, x = 3 gives 2 * 3 + 10 * 0.5 = 11.
MiPoint mi_InstanceTransform(const MiReadState& s, double x, double y) {
    if (!s.parts || s.drawing.part < 0 || s.drawing.part >= s.partCount) return {x, y};
    const MiPartGeometry& q = s.parts[s.drawing.part].geometry;
    const int32_t i = s.instance < 0 ? 0 : s.instance;
    const int32_t r = ParentOf(s, q, i);
    const MiTransform& T = r >= 0 ? TransformOf(q, i) : kIdentity;
    const double d = s.shortForm ? 1.0 : q.scale;
    const double l = s.shortForm || r < 0 ? 1.0 : s.parts[r].geometry.scale;
    // The parent's offset is taken off here and added back at the next level, turned by the
    // parent's own matrix. Where nothing is rotated the two cancel and the part's own offset
    // remains.
    const double C = q.offsetX - (r >= 0 ? s.parts[r].geometry.offsetX : 0);
    const double D = q.offsetY - (r >= 0 ? s.parts[r].geometry.offsetY : 0);
    const double* t = T.t;
    double X = d * (t[0] * x + t[1] * y) + t[2] * l + (t[0] * C + t[1] * D);
    double Y = d * (t[3] * x + t[4] * y) + t[5] * l + double(float(t[3] * C + t[4] * D));
    if (r < 0) return {X, Y};
    const MiPartGeometry& rg = s.parts[r].geometry;
    const int32_t k = InParent(q, i);
    const int32_t g0 = ParentOf(s, rg, k);
    const MiTransform& P = g0 >= 0 ? TransformOf(rg, k) : kIdentity;
    const double* p = P.t;
    const double st = rg.storedScale;
    const double X2 = p[0] * X + p[1] * Y + p[2] * st + p[0] * rg.offsetX + p[1] * rg.offsetY;
    const double Y2 = p[3] * X + p[4] * Y + p[5] * st + p[3] * rg.offsetX + p[4] * rg.offsetY;
    X = X2, Y = Y2;
    // Further ancestors: parent links come from the file, so a cycle or a chain longer than
    // the part count ends the walk with the transform so far.
    int32_t part = g0, inst = InParent(rg, k);
    for (int32_t steps = 0; part >= 0 && steps < s.partCount; steps++) {
        const MiPartGeometry& gg = s.parts[part].geometry;
        const int32_t up = ParentOf(s, gg, inst);
        if (up < 0) break;
        const double* n = TransformOf(gg, inst).t;
        // A stored scale of zero counts as 1, so the divisions below stay finite.
        const double sc = gg.storedScale == 0 ? 1.0 : gg.storedScale;
        const double X3 = n[0] * X + n[1] * Y + n[2] / sc;
        const double Y3 = n[3] * X + n[4] * Y + n[5] / sc;
        X = X3, Y = Y3;
        inst = InParent(gg, inst);
        part = up;
    }
    return {X, Y};
}

// Works out scale and angle for the current part and instance and leaves them in the state, so it
// has to run again whenever either changes. Section calls it before points and before the texts of
// structured files.
void mi_InstanceScaleAndAngle(MiReadState& s) {
    s.instanceScale = 1.0;
    s.instanceAngle = 0;
    s.nonUniform = false;
    if (!s.parts || s.drawing.part < 0 || s.drawing.part >= s.partCount) return;
    const MiPartGeometry& q = s.parts[s.drawing.part].geometry;
    const int32_t i = s.instance < 0 ? 0 : s.instance;
    double scale = q.scale;
    double product = 1.0;
    int32_t part = s.drawing.part, inst = i;
    // Parent links may form a cycle; the level bound ends the walk then.
    for (int32_t level = 0; part >= 0 && level <= s.partCount; level++) {
        const MiPartGeometry& g = s.parts[part].geometry;
        const int32_t up = ParentOf(s, g, inst);
        if (up < 0) break;
        const double* t = TransformOf(g, level == 0 ? inst : 0).t;
        if (level < 3) s.instanceAngle += PairAngle(t[0], t[1]);
        // For a pure rotation the squares add up to 1 and the scale is left alone: 30 degrees
        // gives 0.75 + 0.25. An entry pair of (0.5, 0) gives 0.25, which falls outside the band,
        // marks the instance as scaled and halves the scale.
        product *= t[0] * t[0] + t[1] * t[1];
        if (product < 0.9 || product > 1.1) {
            s.nonUniform = true;
            scale *= std::fmax(std::fabs(t[0]), std::fabs(t[1]));
        }
        inst = level == 0 ? InParent(g, inst) : 0;
        part = up;
    }
    // The negated test also catches NaN, which would pass a plain "less than" check.
    if (!(std::fabs(scale) >= 0.00001)) scale = 1;
    s.instanceScale = scale;
}

// Adds the instance's rotation, folds the sum into one turn and returns tenths of a degree. Values
// within 0.01 of a quarter turn snap to it: 89.995 gives 900, 359.996 gives 0, and -30 gives 3300.
int32_t mi_SnappedTenths(const MiReadState& s, double degrees) {
    double a = degrees + s.instanceAngle * 180.0 / M_PI;
    a = std::fmod(a, 360.0);
    if (a < 0) a += 360.0;
    for (double k = 0; k <= 360; k += 90)
        if (std::fabs(a - k) < 0.01) a = k == 360 ? 0 : k;
    return mi_Saturate(std::round(a * 10));
}

// ---- mapping ----

void mi_MakeMapping(MiReadState& s) {
    if (s.mappingMade) return;
    // Sections 5, 61 and 72 all ask for the mapping, and the first one makes it. The flag is set
    // before anything can fail, so a failed creation is not tried again.
    s.mappingMade = true;
    // A mapping handed in by the caller is used as it stands.
    if (s.drawing.mapping) return;
    auto* m = static_cast<EflImportInfo*>(EFL_CreateInfo(s.page, kMiFormat));
    if (!m) return;
    s.drawing.mapping = m;
    m->xMin = s.xMin * s.drawingScale;
    m->xMax = s.xMax * s.drawingScale;
    m->yMin = s.yMin * s.drawingScale;
    m->yMax = s.yMax * s.drawingScale;
    const double height = std::fabs(s.yMax - s.yMin) * s.drawingScale;
    // A kept map under 15 high gets the fixed factor of 1200 and skips the factor calculation
    // below: a height of 11 gives a y offset of 13200.
    if (s.keepMap && height < 15) {
        m->xScale = m->yScale = 1200;
        const double y = height * 1200;
        m->yOffset = y < 2147483647.0 && y > -2147483648.0 ? int32_t(y) : 0;
        return;
    }
    EFL_SetMapFactor(s.page, m, kMiFormat);
    if (s.keepMap) return;
    m->xScale *= s.unitsPerInch;
    m->yScale *= s.unitsPerInch;
    // The offsets use the factors after the unit conversion, so this order matters. With xMin 2
    // and a final xScale of 1200 the x offset is -2400.
    m->xOffset = mi_Saturate(-(s.xMin * m->xScale));
    if (s.yDown) m->yOffset = mi_Saturate(m->yOffset * s.unitsPerInch);
    else m->yOffset = mi_Saturate(-(s.yMax * m->yScale));
}

// ---- adding elements ----

int32_t mi_AddElement(MiReadState& s, EEL_OBJECT* e) {
    // Polygons of more than three points are compressed in place, so the caller's element may come
    // back changed.
    if (e->type == EEL_TYPE_POLYGON && e->u.polygon.pointCount > 3) EGF_CompressPolygon(e, e);
    EEL_OBJECT* target = s.root;
    // Elements on the construction layer gather in a group of their own, made on first use, which
    // Close hangs into the drawing at the end. If the group cannot be made they go straight to the
    // root.
    if (s.currentLayer == s.constructionLayer && s.layerCount > 0) {
        if (!s.constructionGroup) {
            s.constructionGroup = EEL_AllocObject(EEL_TYPE_GROUP);
            if (s.constructionGroup) RMM_ChownName(s.constructionGroup, "miread", __LINE__);
        }
        if (s.constructionGroup) target = s.constructionGroup;
    }
    s.copies++;
    // The test switch: -3 throws on the third copy only, 3 refuses the third and all later copies,
    // and 0 does nothing.
    if (g_miFailCopyAt < 0 && s.copies == -g_miFailCopyAt) throw std::runtime_error("element copy");
    EEL_OBJECT* copy = g_miFailCopyAt > 0 && s.copies >= g_miFailCopyAt ? nullptr : EEL_PutObject(target, e, s.view);
    if (!copy) {
        EFL_LogError(kMiMsgNotAdded, nullptr);
        return -1;
    }
    // A layer number outside the table falls back to attribute 0. The used flags tell Close which
    // layers need an object.
    const bool inside = s.currentLayer >= 0 && s.currentLayer < s.layerCount;
    copy->attribute = uint16_t(inside ? s.currentLayer : 0);
    if (inside && s.layerUsed && s.currentLayer < s.layerCapacity) s.layerUsed[s.currentLayer] = 1;
    return 0;
}

// ---- the read ----

namespace {

// SEL_UPDATE_BUSY is no progress handle of our own: no level is started on it here, and CleanUp
// does not end it.
void Progress(MiReadState& s, const char* base) {
    s.progress = SEL_UPDATE_Start(kMsgProgress, base, 0, 1, 0);
    if (s.progress && s.progress != SEL_UPDATE_BUSY) s.progressLevel = SEL_UPDATE_StartLevel(s.progress, 20, 1);
}

// Section 6: the next part, or the current part again for its next instance.
int32_t NextPart(MiReadState& s, bool atEnd) {
    if (!atEnd) readLine(s);
    // After an id or end error, a header that names a part already reached does not advance the
    // part index. Reading resumes at a section 6 line found from there.
    if (!atEnd && (s.idError || s.endError) && s.instance >= 0) {
        for (int32_t i = 0; i <= s.drawing.part && i < s.partCount; i++)
            if (std::strcmp(s.parts[i].name, s.line) == 0 && i != s.drawing.part + 1) {
                if (findSection(s, "#~6") == 0) s.sectionPending = true;
                return 0;
            }
    }
    // Instance -1, set by mi_Read, means no part has begun. The saved position lies after the name
    // line, which is where later instances start again.
    if (s.instance < 0) {
        s.partStart = Position(s.handle);
        s.instance = 0;
        s.drawing.part = 0;
        s.lastId = 0;
        return 0;
    }
    const MiPart* q = s.drawing.part < s.partCount ? &s.parts[s.drawing.part] : nullptr;
    // Instances are made by reading the part's sections again: a part with three instances is read
    // three times, with s.instance 0, 1 and 2. A part without points is not repeated. The 1
    // returned tells the caller that the file has gone back.
    if (q && q->geometry.instances > 1 && s.instance + 1 < q->geometry.instances && q->counts[0] > 0) {
        SeekTo(s.handle, s.partStart);
        s.eof = false;
        s.instance++;
        // The ids of the part come round again, so the last id is forgotten before they are
        // checked.
        s.lastId = 0;
        return 1;
    }
    if (atEnd) return 0;
    s.instance = 0;
    s.drawing.part++;
    s.partStart = Position(s.handle);
    return 0;
}

// The tag is an index into the part's counts, not a section number. Outside a valid part the count
// is 0.
int32_t SkipCounted(MiReadState& s, int32_t tag) {
    mi_StartSection(s, s.drawing.part >= 0 && s.drawing.part < s.partCount ? s.parts[s.drawing.part].counts[tag] : 0);
    while (mi_NextRecord(s)) skipRecord(s);
    return 0;
}

// Returns 0 to go on and anything else to end the read. A handler may stop short of its section's
// end, since mi_Read passes over lines until the next "#~".
int32_t Section(MiReadState& s, int32_t section) {
    switch (section) {
    case 2: {
        // One table of contents sizes the read: a second one is passed over.
        if (s.drawing.points) return readLine(s), 0;
        // Published before the tables are filled and withdrawn by CleanUp, because the state is
        // freed right after the read.
        mi_SetState(&s);
        const int32_t r = mi_ReadTableOfContents(s);
        return r != 0 ? r : AllocateTables(s);
    }
    case 3: return mi_ReadDrawingParameters(s);
    case 5: {
        const int32_t r = mi_ReadParts(s);
        // The drawing scale is final only once the parts are read, so the mapping comes second.
        if (r == 0) mi_MakeMapping(s);
        return r;
    }
    case 6: return NextPart(s, false) > 0 ? 0 : 0;
    case 31: return mi_RasterSection(s);
    // These tables are null until section 2 has been read; a definition or style section that
    // comes earlier is passed over.
    case 41: return s.drawing.definitions ? mi_ReadDefinitions(s) : 0;
    case 42: return s.drawing.styles ? mi_ReadTextStyles(s) : 0;
    case 61: {
        mi_MakeMapping(s);
        // A repeated part arrives here with a new instance number, so scale and angle are worked
        // out anew before its dash styles and points.
        mi_InstanceScaleAndAngle(s);
        const int32_t r = mi_MakeDashStyles(s);
        return r != 0 ? r : mi_PointSection(s);
    }
    case 62: return mi_GeometrySection(s);
    case 63: return mi_ContourSection(s);
    case 71: return mi_LeaderSection(s);
    case 72:
        mi_MakeMapping(s);
        if (s.structureCount > 0) mi_InstanceScaleAndAngle(s);
        return mi_TextSection(s);
    case 81: return mi_FillSection(s);
    case 82: return SkipCounted(s, 6);
    case 91: return SkipCounted(s, 7);
    default: readLine(s); return 0;
    }
}

// Runs only when the read succeeded. It attaches the construction group, hands over the mapping,
// describes the used layers and last sets the page's format and extent, which are taken once the
// elements are in place.
void Close(MiReadState& s, void** mapping) {
    if (s.constructionGroup) {
        MPL_Rect mer{};
        // Taken before the group is attached: the frame follows the drawing's rectangle, and the
        // group is given the same one.
        EEL_MER all = s.root->u.group.mer;
        EEL_OBJECT frame{};
        frame.type = EEL_TYPE_POLYGON;
        frame.attribute = 0xFFFF;
        // A closed outline: the first corner is repeated as the fifth.
        EEL_POINT corners[5] = {{all.x1, all.y1}, {all.x2, all.y1}, {all.x2, all.y2}, {all.x1, all.y2}, {all.x1, all.y1}};
        frame.u.polygon.points = corners;
        frame.u.polygon.pointCount = 5;
        frame.u.polygon.penNumber = 0xFFFF;
        EEL_SetObjectFlags(&frame, 16);
        EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
        if (group) {
            RMM_ChownName(group, "miread", __LINE__);
            EEL_SetGroupFlags(group, 78);
            EEL_PutObject(group, &frame, s.view);
            EEL_OBJECT* c = s.constructionGroup;
            // The drawing owns the group from here on, and clearing the pointer keeps CleanUp from
            // destroying it. If the outer group could not be made, the pointer stays and CleanUp
            // does destroy it.
            s.constructionGroup = nullptr;
            EEL_AppendObject(group, c);
            group->u.group.mer = all;
            EEL_AppendObject(s.root, group);
        }
        (void)mer;
    }
    if (mapping && !s.mappingGiven && s.drawing.mapping) {
        *mapping = s.drawing.mapping;
        // Ownership passes to the caller; a pointer left here would be freed by CleanUp.
        s.drawing.mapping = nullptr;
    }
    EEL_EDTDESC* d = s.edit;
    if (d && s.layerUsed) {
        const int32_t n = s.layerCount + 1;
        if (!d->cadLayers) {
            d->cadLayers = static_cast<OBJ_Object**>(RMM_CallocName(size_t(n), sizeof(OBJ_Object*), "miread", __LINE__));
            if (d->cadLayers) d->cadLayerCount = 0;
        }
        for (int32_t i = 0; d->cadLayers && i < s.layerCount && i < s.layerCapacity; i++) {
            // Only layers that received an element get an object, and one already in the table is
            // kept.
            if (!s.layerUsed[i] || d->cadLayers[i]) continue;
            void* data = nullptr;
            OBJ_Object* o = OBJ_CreateObjectTrace(1, 1, sizeof(EEL_CADLAYER), &data, __FILE__, __LINE__);
            if (!o) continue;
            auto* c = static_cast<EEL_CADLAYER*>(data ? data : OBJ_PrivateDataTrace(o, __FILE__, __LINE__));
            if (i == s.constructionLayer) std::snprintf(c->name, sizeof c->name, "CONSTRUCTION");
            else if (i == s.hiddenLayer) std::snprintf(c->name, sizeof c->name, "HIDDEN");
            else if (i < s.asspCount)
                if (const MiDefinition* def = mi_Definition(s, s.layerIds[i])) std::snprintf(c->name, sizeof c->name, "%s", def->name);
            // The construction and hidden layers start invisible, and so does a layer whose name
            // merely contains CONSTRUCTION.
            c->visible = i == s.constructionLayer || i == s.hiddenLayer || std::strstr(c->name, "CONSTRUCTION") ? 0 : 1;
            c->property50 = 0;
            c->property51 = 1;
            c->layerColour = 0x8000000;
            c->colour = 0x8000000;
            d->cadLayers[i] = o;
            // The count is the highest filled index plus one, so the table may have gaps: with
            // only layers 0 and 3 used in a new table it is 4, and slots 1 and 2 are null.
            if (d->cadLayerCount < uint32_t(i + 1)) d->cadLayerCount = uint32_t(i + 1);
        }
    }
    if (d) d->formatId = uint32_t(kMiFormat);
    ISL_SetProperty(s.page, DOC_PROP_FORMAT, kMiFormat);
    auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(s.page, DOC_GET_DESCRIPTOR, 0, 0));
    MPL_Rect extent{};
    if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(s.page, DOC_PROP_EXTENT, VXLPARAM(&extent));
}

// Releases what the read still owns, after success and failure alike. The progress level ends
// before the progress it belongs to.
void CleanUp(MiReadState& s, const char* base) {
    if (s.progressLevel) SEL_UPDATE_End(s.progressLevel);
    if (s.progress && s.progress != SEL_UPDATE_BUSY) SEL_UPDATE_End(s.progress);
    EFL_TerminateErrorLog(base);
    if (s.parts)
        for (int32_t i = 0; i < s.partRows; i++) FreeGeometry(s.parts[i].geometry);
    mi_Free(s.parts);
    mi_Free(s.drawing.firstPointIds);
    mi_Free(s.drawing.points);
    mi_Free(s.drawing.pointSet);
    mi_Free(s.drawing.boundaries);
    mi_FreeHatchTables(s);
    mi_Free(s.drawing.definitions);
    mi_Free(s.drawing.styles);
    mi_Free(s.layerIds);
    mi_Free(s.layerUsed);
    if (s.constructionGroup) EEL_DestroyObject(s.constructionGroup);
    // Only a mapping made by this read and not handed over by Close is freed.
    if (!s.mappingGiven && s.drawing.mapping) RMM_Free(s.drawing.mapping);
    mi_SetState(nullptr);
}

}  // namespace

// The whole read: check the end marker, count the parts in a first pass, then go through the file
// again section by section. The early returns free their two blocks by hand, because the error log
// and progress that CleanUp ends have not been started yet.
int32_t mi_Read(OBJ_Object* page, void** mapping, OBJ_Object* handle, int32_t failCopyAt) {
    if (!page || !handle) return -1;
    g_miFailCopyAt = failCopyAt;
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* edit = data ? EEL_GetEdtDesc(data) : nullptr;
    auto* scratch = static_cast<EEL_POINT*>(mi_Alloc(kMiScratchPoints, sizeof(EEL_POINT), false));
    if (!scratch) return kMiNoMemory;
    auto* sp = static_cast<MiReadState*>(mi_Alloc(1, sizeof(MiReadState), true));
    if (!sp) {
        mi_Free(scratch);
        return kMiNoMemory;
    }
    MiReadState& s = *sp;
    s.scratch = scratch;
    s.handle = handle;
    s.fileSize = FileSize(handle);
    if (!EndMarkerNearEnd(handle, s.fileSize)) {
        mi_Free(sp);
        mi_Free(scratch);
        return kMiNotMi;
    }
    if (!edit || !edit->root) {
        MSG_LogMsg_Named(-1, kMiMsgNoDestination, 0, 0, "miread", __LINE__);
        mi_Free(sp);
        mi_Free(scratch);
        return kMiNoVectorData;
    }
    EFL_InitializeErrorLog();
    s.page = page;
    s.edit = edit;
    s.root = edit->root;
    // Repeated instances read the same bytes again, so the budget is far above the file size: 64
    // times that plus 1 MiB, which is 1112576 for a 1000-byte file.
    s.byteBudget = s.fileSize * 64 + (int64_t(1) << 20);
    s.drawing.mapping = mapping && *mapping ? static_cast<EflImportInfo*>(*mapping) : nullptr;
    // Remembers whose mapping it is: one from the caller is neither handed back nor freed.
    s.mappingGiven = s.drawing.mapping != nullptr;
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    s.keepMap = file && file->miInputAutoScale != 0;
    // The settings hold no switch for a downward y: the hub's own mapping is the only form.
    s.yDown = false;
    SeekTo(handle, 0);
    const int32_t parts = CountParts(s);
    // The counting pass has moved the position and may have hit the end, so position, flag and
    // byte count all start again for the real pass.
    SeekTo(handle, 0);
    s.eof = false;
    s.bytesRead = 0;
    s.instance = -1;
    s.drawing.part = -1;
    s.drawingScale = 1.0;
    s.instanceScale = 1.0;
    s.view = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, page, DOC_VIEW_MAP));
    char base[FLR_NAME_SIZE + 2] = {};
    auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE));
    if (source) FLR_GetBaseFilename(source, base);
    Progress(s, base);
    if (s.view) MPL_SetElemMap(1200, 1200, 0, 0, const_cast<MPL_Map*>(s.view));
    int32_t status = 0;
    // The spare rows also give a file with no counted parts a table to work with.
    s.partRows = parts + 5;
    s.parts = static_cast<MiPart*>(mi_Alloc(size_t(s.partRows), sizeof(MiPart), true));
    s.drawing.firstPointIds = static_cast<int32_t*>(mi_Alloc(size_t(s.partRows), sizeof(int32_t), true));
    if (!s.parts || !s.drawing.firstPointIds) status = kMiNoMemory;
    // mi_InstanceTransform multiplies by the scale, so a row left at zero would collapse its part
    // to a point, even in files without a structure section.
    for (int32_t i = 0; s.parts && i < s.partRows; i++) s.parts[i].geometry.scale = s.parts[i].geometry.storedScale = 1.0;
    // Handlers may throw. Catching here lets CleanUp and the frees below run on that path too.
    try {
        bool haveLine = status == 0 && readLine(s) == 0;
        bool ended = false;
        while (status == 0) {
            // haveLine is set when the line in hand is still to be handled, as after a handler
            // that ran into the next section's line. Running out of lines ends the loop with
            // status 0, so Close still runs.
            if (!haveLine && readLine(s) != 0) break;
            haveLine = false;
            if (mi_LineBegins(s.line, "##~~")) {
                // The last part's further instances are read before the end.
                if (NextPart(s, true) > 0) continue;
                ended = true;
                break;
            }
            // The mark may stand anywhere in the line, and the digits after it are the section
            // number: "#~41" gives 41.
            const char* at = std::strstr(s.line, "#~");
            if (!at) continue;
            // Only a handler that stops on the next section's line hands it back.
            s.sectionPending = false;
            status = Section(s, SEL_OS_atol(at + 2));
            haveLine = s.sectionPending;
        }
        (void)ended;
        // After a failure the closing steps are skipped, but elements already put in the root are
        // not taken out.
        if (status == 0) Close(s, mapping);
    } catch (const std::exception&) {
        MSG_DispError_Named(-1, 0, kMiMsgFault, 0, 0, "miread", __LINE__);
        status = -1;
    }
    CleanUp(s, base);
    mi_Free(sp);
    mi_Free(scratch);
    return status;
}

extern "C" int32_t iMI_ReadFile(OBJ_Object* page, void** mapping, OBJ_Object* handle) {
    // No exception may cross the C interface; one raised outside the inner try of mi_Read becomes
    // -1 here.
    try {
        return mi_Read(page, mapping, handle, 0);
    } catch (...) {
        return -1;
    }
}
