// The MI hatches and fills: pattern lines, the boundary shapes the geometry records leave,
// contours, "HAT" patterns, text frames and "PFA" polygons with their holes.
#include "hatches.h"

#include "miread.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/egf_shapes.h"
#include "vx/eel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Turns the hatch and fill records of an MI part into engine polygons with holes. Boundary shapes,
// contour id lists and text frames are stored first, in growing pools and in tables sized
// beforehand. Fills name hatches, contours and frames by id, and contours name boundaries by id,
// so those records must be read before the fills of the same part. mi_FillRecord chains the pieces
// into the shared scratch block and passes it to mi_AddElement. Static buffers and the scratch
// block hold one fill at a time, so two fills cannot be built at once.
constexpr double kTolerance = 0.00011;
constexpr double kInch = 0.39370078740157477;
constexpr uint32_t kSolidColourCode = 402866449;  // 0x343460
constexpr int32_t kArcPoints = 400;

// Null when there are no parts or the part index is out of range; the id lookups then fall back to
// scanning, and fills take no holes.
const MiPart* CurrentPart(const MiReadState& s) {
    return s.parts && s.drawing.part >= 0 && s.drawing.part < s.partCount ? &s.parts[s.drawing.part] : nullptr;
}

// A pool grown by doubling, never past a bound set by the file's size, so that a small file
// cannot make the read hold more than a few times its own size.
template <typename T>
bool Room(MiReadState& s, T** block, int32_t* capacity, int32_t count, int32_t more) {
    // The sum is taken in 64 bits so that count plus more cannot wrap before it is compared with
    // the bound.
    const int64_t need = int64_t(count) + more;
    if (need <= *capacity) return true;
    // The bound counts elements, not bytes: a file of 10000 bytes allows 20000 of them, and a tiny
    // one still gets 4096.
    const int64_t bound = std::max<int64_t>(4096, s.fileSize * 2);
    if (need > bound) {
        mi_CutFault(s);
        return false;
    }
    // With 64 slots full and one more needed, the block goes to 128; a large request takes its
    // exact size instead.
    int64_t grown = std::max<int64_t>(need, std::max<int32_t>(64, *capacity * 2));
    grown = std::min(grown, bound);
    // Growing may move the block, so pointers into a pool must not be held across a call to Room.
    T* p = static_cast<T*>(*block ? mi_Grow(*block, size_t(grown), sizeof(T)) : mi_Alloc(size_t(grown), sizeof(T), true));
    // On failure the caller's pointer and capacity stay as they were, so the entries already
    // stored are still described correctly.
    if (!p) return false;
    *block = p;
    *capacity = int32_t(grown);
    return true;
}

// Compared axis by axis, not by distance. This tolerance decides whether two pieces of a contour
// join, in drawing units before any mapping.
bool Same(MiPoint a, MiPoint b) { return std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance; }

// The points of one boundary record in drawing units, in their own order: in the pool, or
// stroked into buf. The count (0: the record adds nothing).
int32_t PiecePoints(MiReadState& s, const MiBoundary& b, bool thin, MiPoint* buf, const MiPoint** out) {
    // The result may point into the pool or into buf, so it holds only until the pool grows or buf
    // is used again.
    const MiDrawing& d = s.drawing;
    // An entry kept without points has count 0 and index -1 and stops here; the contour that names
    // it then fails as a whole.
    if (b.points <= 0 || b.at < 0 || int64_t(b.at) + b.points > d.shapeCount) return 0;
    const MiPoint* p = d.shapePoints + b.at;
    switch (b.shape) {
    case kMiShapeLine:
    case kMiShapePoints: *out = p; return b.shape == kMiShapeLine ? 2 : b.points;
    case kMiShapeArc:
    case kMiShapeCircle: {
        const MiPoint c = p[0];
        // An arc is stored as centre, start, end; a circle as centre and one point on its rim,
        // which serves only to give the radius.
        const MiPoint end = b.shape == kMiShapeArc ? p[2] : p[1];
        const double r = std::hypot(end.x - c.x, end.y - c.y);
        double a0 = 0, sweep = 2 * M_PI;
        if (b.shape == kMiShapeArc) {
            a0 = std::atan2(p[1].y - c.y, p[1].x - c.x);
            sweep = std::atan2(end.y - c.y, end.x - c.x) - a0;
            // Arcs run towards growing angles. From 170 to -170 degrees the difference is -340,
            // which becomes a sweep of 20; equal start and end angles give a full turn.
            if (sweep <= 0) sweep += 2 * M_PI;
        }
        // Steps of at most 5 degrees: a sweep of 88 degrees gives 18 steps and so 19 points.
        int32_t n = int32_t(std::ceil(sweep / (5 * kMiDegree))) + 1;
        n = std::clamp(n, 2, kArcPoints);
        int32_t k = 0;
        // Thinning takes every second point of an arc but leaves circles alone. It saves scratch
        // space in fills with many holes.
        const int32_t step = thin && b.shape == kMiShapeArc && n > 2 ? 2 : 1;
        for (int32_t i = 0; i < n; i += step) {
            const double a = a0 + sweep * i / (n - 1);
            buf[k++] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
        }
        if (b.shape == kMiShapeArc) {
            // An arc ends on its end point exactly, so that the chain stays joined.
            buf[0] = p[1];
            // When the step jumps over the last point, one slot is added for it. With n = 20 the
            // loop stops at i = 18 after 10 points, and the end point becomes the 11th; with n =
            // 19 the loop reaches it itself.
            if ((n - 1) % step != 0) k++;
            buf[k - 1] = end;
        }
        *out = buf;
        return k;
    }
    default: return 0;
    }
}

// Tries the slot that the id would have if each record had left one entry: with a first id of 200,
// id 205 is looked for in slot 5. Refused or dropped records shift the slots, so the id is checked
// there and a scan follows when it differs.
const MiBoundary* BoundaryById(const MiReadState& s, int32_t id) {
    const MiDrawing& d = s.drawing;
    const MiPart* part = CurrentPart(s);
    const int64_t guess = part ? int64_t(id) - part->firstIds[1] : -1;
    if (guess >= 0 && guess < d.boundaryCount && d.boundaries[guess].id == id) return &d.boundaries[guess];
    for (int32_t i = 0; i < d.boundaryCount; i++)
        if (d.boundaries[i].id == id) return &d.boundaries[i];
    return nullptr;
}

// Works like BoundaryById, but counts from the first id of the part's contour section.
const MiContour* ContourById(const MiReadState& s, int32_t id) {
    const MiDrawing& d = s.drawing;
    const MiPart* part = CurrentPart(s);
    const int64_t guess = part ? int64_t(id) - part->firstIds[2] : -1;
    if (guess >= 0 && guess < d.contourCount && d.contours[guess].id == id) return &d.contours[guess];
    for (int32_t i = 0; i < d.contourCount; i++)
        if (d.contours[i].id == id) return &d.contours[i];
    return nullptr;
}

// The polygon being built: its points in the scratch block (extended work) and the outlines'
// point counts.
struct Outlines {
    // Points used so far in s.scratch, over all outlines together; the outlines lie there one
    // after another, in the order of sizes.
    int32_t points = 0;
    int32_t parts = 0;
    uint16_t sizes[512];
    bool cut = false;
};

// Stores the point in work units. A full block sets cut, which ends the outline at hand; the
// caller closes it within the space there is.
bool Append(MiReadState& s, Outlines& o, MiPoint p) {
    if (o.points >= kMiScratchPoints) {
        if (!o.cut) mi_CutFault(s);
        o.cut = true;
        return false;
    }
    s.scratch[o.points++] = mi_ToWork(s, p.x, p.y);
    return true;
}

// One outline from a contour's chain of records; false when a piece adds nothing.
bool ContourOutline(MiReadState& s, Outlines& o, int32_t contourId, bool thin) {
    // Chains the pieces end to end, turning those that were stored the other way round. On failure
    // o.points goes back to where it stood, so the outlines before this one remain usable.
    const MiContour* c = ContourById(s, contourId);
    if (!c || c->count <= 0 || o.parts >= int32_t(sizeof o.sizes / sizeof o.sizes[0])) return false;
    // Two buffers, because the next piece is stroked for comparison while p may still point into
    // the first one.
    static MiPoint bufA[kArcPoints], bufB[kArcPoints];
    const int32_t start = o.points;
    MiPoint first{}, end{};
    bool any = false;
    for (int32_t i = 0; i < c->count; i++) {
        // A list position beyond the stored ids reads as id 0.
        const int32_t ref = c->at + i < s.drawing.contourIdCount ? s.drawing.contourIds[c->at + i] : 0;
        const MiBoundary* b = BoundaryById(s, ref);
        const MiPoint* p = nullptr;
        const int32_t n = b ? PiecePoints(s, *b, thin, bufA, &p) : 0;
        if (n <= 0) {
            o.points = start;
            return false;
        }
        bool reverse = false;
        if (!any) {
            // The first piece runs so that its far end meets the next one.
            if (i + 1 < c->count) {
                const int32_t nref = s.drawing.contourIds[c->at + i + 1];
                const MiBoundary* nb = BoundaryById(s, nref);
                const MiPoint* q = nullptr;
                const int32_t m = nb ? PiecePoints(s, *nb, thin, bufB, &q) : 0;
                // Turned only when its start touches the next piece and its end does not. With
                // (0,0)-(5,0) followed by (0,0)-(0,5), the first piece runs from (5,0) to (0,0),
                // and the second carries on from there.
                if (m > 0 && (Same(p[0], q[0]) || Same(p[0], q[m - 1])) && !Same(p[n - 1], q[0]) && !Same(p[n - 1], q[m - 1]))
                    reverse = true;
            }
        } else if (!Same(p[0], end) && Same(p[n - 1], end)) {
            reverse = true;
        }
        for (int32_t k = 0; k < n; k++) {
            const MiPoint q = reverse ? p[n - 1 - k] : p[k];
            // The joint is shared by both pieces, so it goes in once.
            if (any && k == 0 && Same(q, end)) continue;
            if (!any) first = q;
            any = true;
            end = q;
            if (!Append(s, o, q)) break;
        }
        if (o.cut) break;
    }
    // Closed by its first point, unless the chain came back to it already.
    if (!o.cut && !Same(end, first)) Append(s, o, first);
    else if (!o.cut) s.scratch[o.points - 1] = s.scratch[start];
    // This also covers the case where the closing point itself was the one that did not fit.
    if (o.cut && o.points == kMiScratchPoints) {
        // The outline still closes within the block.
        s.scratch[o.points - 1] = s.scratch[start];
    }
    const int32_t size = o.points - start;
    // Part sizes are stored in 16 bits, so a longer outline is dropped, not stored with a wrapped
    // count.
    if (size < 2 || size > 0xFFFF) {
        o.points = start;
        return false;
    }
    o.sizes[o.parts++] = uint16_t(size);
    return true;
}

// The corners are already in work units and go in without mi_ToWork. The first is repeated at the
// end, hence five points.
bool FrameOutline(MiReadState& s, Outlines& o, const MiTextFrame& f) {
    if (o.parts >= int32_t(sizeof o.sizes / sizeof o.sizes[0]) || o.points + 5 > kMiScratchPoints) return false;
    for (int32_t i = 0; i < 4; i++) s.scratch[o.points++] = f.corners[i];
    s.scratch[o.points++] = f.corners[0];
    o.sizes[o.parts++] = 5;
    return true;
}

const MiTextFrame* FrameById(const MiReadState& s, int32_t id) {
    for (int32_t i = 0; i < s.drawing.frameCount; i++)
        if (s.drawing.frames[i].id == id) return &s.drawing.frames[i];
    return nullptr;
}

// Missing system settings count as switched off; a hatched fill then takes style 1 in place of its
// own pattern.
bool HatchSwitchOn() {
    const auto* sys = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return sys && (sys->useVectorHatching & 1);
}

}  // namespace

bool mi_AllocateHatchTables(MiReadState& s) {
    MiDrawing& d = s.drawing;
    // The capacity is set only after the block was had, so a failed table does not claim room it
    // lacks.
    auto table = [&](auto** block, int32_t count, int32_t* capacity) {
        using T = std::remove_pointer_t<std::remove_reference_t<decltype(*block)>>;
        *block = static_cast<T*>(mi_Alloc(size_t(count), sizeof(T), true));
        if (*block) *capacity = count;
        return *block != nullptr;
    };
    bool ok = table(&d.hatches, s.max71 + 5, &d.hatchCapacity);
    // Contours and frames serve only fills, so drawings without hatches do not pay for them.
    if (s.anyHatch) {
        ok = ok && table(&d.contours, s.maxContours + 5, &d.contourCapacity);
        ok = ok && table(&d.frames, s.maxTexts + 5, &d.frameCapacity);
    }
    return ok;
}

void mi_FreeHatchTables(MiReadState& s) {
    MiDrawing& d = s.drawing;
    mi_Free(d.shapePoints);
    mi_Free(d.hatchLines);
    mi_Free(d.hatches);
    mi_Free(d.contours);
    mi_Free(d.contourIds);
    mi_Free(d.frames);
    // The pointers are cleared so that a second call frees nothing twice.
    d.shapePoints = nullptr, d.hatchLines = nullptr, d.hatches = nullptr;
    d.contours = nullptr, d.contourIds = nullptr, d.frames = nullptr;
}

void mi_ResetHatchPart(MiReadState& s) {
    MiDrawing& d = s.drawing;
    // hatchLineCount and hatchesMade run on: definitions keep indices into the pattern lines for
    // the whole drawing, and the running number keeps pattern names apart between parts.
    d.shapeCount = d.contourCount = d.contourIdCount = d.frameCount = d.hatchCount = 0;
}

// Gives -1 when lists are not kept, n is not positive or the pool cannot grow. pts must not point
// into the pool itself, which may move before the copy.
int32_t mi_PoolPoints(MiReadState& s, const MiPoint* pts, int32_t n) {
    MiDrawing& d = s.drawing;
    if (!s.boundaryListsKept || n <= 0 || !Room(s, &d.shapePoints, &d.shapeCapacity, d.shapeCount, n)) return -1;
    std::memcpy(d.shapePoints + d.shapeCount, pts, size_t(n) * sizeof(MiPoint));
    const int32_t at = d.shapeCount;
    d.shapeCount += n;
    return at;
}

namespace {

void KeepEntry(MiReadState& s, const MiBoundary& b) {
    MiDrawing& d = s.drawing;
    if (!s.boundaryListsKept || !d.boundaries) return;
    if (d.boundaryCount >= d.boundaryCapacity) {
        mi_RecordFault(s);
        return;
    }
    d.boundaries[d.boundaryCount++] = b;
}

}  // namespace

void mi_KeepBoundary(MiReadState& s, int32_t id, int32_t count, int32_t first, int32_t last, int32_t shape,
                     const MiPoint* pts, int32_t n) {
    if (!s.boundaryListsKept) return;
    const int32_t at = pts ? mi_PoolPoints(s, pts, n) : -1;
    // An entry is made even when its points could not be stored, so that the id still takes its
    // slot and BoundaryById's first try keeps working.
    KeepEntry(s, MiBoundary{id, count, first, last, at >= 0 ? shape : int32_t(kMiShapeNone), at, at >= 0 ? n : 0});
}

void mi_KeepBoundaryFromPool(MiReadState& s, int32_t id, int32_t count, int32_t first, int32_t last, int32_t at) {
    if (!s.boundaryListsKept) return;
    // Takes everything from at to the end of the pool: with at = 40 and 52 points stored, the
    // entry gets 12. Nothing else may be pooled between the first point and this call.
    const int32_t n = at >= 0 ? s.drawing.shapeCount - at : 0;
    KeepEntry(s, MiBoundary{id, count, first, last, n > 0 ? int32_t(kMiShapePoints) : int32_t(kMiShapeNone), at, n});
}

void mi_ReadHatchLines(MiReadState& s, MiDefinition* d, int32_t n) {
    MiDrawing& dr = s.drawing;
    // ints[1] is the index of the first stored line and ints[2] the number really stored, which
    // can be below the n the record announced.
    d->ints[1] = dr.hatchLineCount;
    d->ints[2] = 0;
    for (int32_t i = 0; i < n && !s.eof; i++) {
        MiHatchLine line{};
        line.offset = readNumber(s);
        if (mi_LineBegins(s.line, "|~")) return;
        line.spacing = readNumber(s);
        line.angle = readNumber(s);
        line.colour = readInt(s);
        line.lineType = readInt(s);
        if (mi_LineBegins(s.line, "|~")) return;
        // The five values are read before room is asked for, so a full pool loses the line but not
        // the place in the record.
        if (!Room(s, &dr.hatchLines, &dr.hatchLineCapacity, dr.hatchLineCount, 1)) continue;
        dr.hatchLines[dr.hatchLineCount++] = line;
        d->ints[2]++;
    }
}

int32_t mi_ContourList(MiReadState& s, int32_t id) {
    skipLines(s, 2);
    const int32_t n = readInt(s);
    MiDrawing& d = s.drawing;
    // A contour that cannot be kept is still read through, so that the next record starts in the
    // right place.
    const bool keep = s.boundaryListsKept && d.contours && d.contourCount < d.contourCapacity;
    if (s.boundaryListsKept && !keep) mi_RecordFault(s);
    // The list starts at the current end of the shared id pool, and its count grows with each id
    // that was really stored.
    MiContour c{id, d.contourIdCount, 0};
    for (int32_t i = 0; i < n && !s.eof; i++) {
        const int32_t ref = readInt(s);
        if (mi_LineBegins(s.line, "|~")) break;
        if (keep && Room(s, &d.contourIds, &d.contourIdCapacity, d.contourIdCount, 1)) {
            d.contourIds[d.contourIdCount++] = ref;
            c.count++;
        }
    }
    if (keep) d.contours[d.contourCount++] = c;
    // If the loop already met the record end, skipping again would swallow the following record.
    if (!mi_LineBegins(s.line, "|~")) skipRecord(s);
    return 0;
}

void mi_KeepTextFrame(MiReadState& s, int32_t id, const EEL_MER& box) {
    MiDrawing& d = s.drawing;
    // An inverted box is dropped; one of zero width or height is kept.
    if (!s.boundaryListsKept || !d.frames || box.x2 < box.x1 || box.y2 < box.y1) return;
    // Each corner moves away from the opposite one by a ninth of the diagonal.
    const double cx = (double(box.x1) + box.x2) / 2, cy = (double(box.y1) + box.y2) / 2;
    // A box from 0 to 180 has its centre at 90 and a half width of 90 / 0.9 = 100, so the frame
    // runs from -10 to 190.
    const double hx = (double(box.x2) - box.x1) / 2 / 0.9, hy = (double(box.y2) - box.y1) / 2 / 0.9;
    MiTextFrame f{id, {{mi_Saturate(cx - hx), mi_Saturate(cy - hy)}, {mi_Saturate(cx + hx), mi_Saturate(cy - hy)},
                       {mi_Saturate(cx + hx), mi_Saturate(cy + hy)}, {mi_Saturate(cx - hx), mi_Saturate(cy + hy)}}};
    // Only the latest frame is compared, so the lines of one text record must arrive without
    // another record's line between them.
    if (d.frameCount > 0 && d.frames[d.frameCount - 1].id == id) {
        // A further line of the same record: the union.
        MiTextFrame& g = d.frames[d.frameCount - 1];
        // Corner 0 holds the least and corner 2 the greatest coordinates. Those two are merged,
        // and the other two are rebuilt from them.
        g.corners[0] = {std::min(g.corners[0].x, f.corners[0].x), std::min(g.corners[0].y, f.corners[0].y)};
        g.corners[2] = {std::max(g.corners[2].x, f.corners[2].x), std::max(g.corners[2].y, f.corners[2].y)};
        g.corners[1] = {g.corners[2].x, g.corners[0].y};
        g.corners[3] = {g.corners[0].x, g.corners[2].y};
        return;
    }
    if (d.frameCount >= d.frameCapacity) {
        mi_RecordFault(s);
        return;
    }
    d.frames[d.frameCount++] = f;
}

int32_t mi_HatchRecord(MiReadState& s) {
    const int32_t id = readInt(s);
    // acceptId has already skipped the rest of a refused record, so reading on here would eat the
    // next one.
    if (acceptId(s, id) != 0) return 0;
    const int32_t colour = readInt(s);
    skipLines(s, s.layerMode == 4 ? 3 : 2);
    const int32_t dcount = readInt(s);
    const int32_t happ = readInt(s);
    // Only the first of the dcount references is used.
    skipLines(s, dcount - 1);
    const double ox = readNumber(s), oy = readNumber(s);
    const double angle = readNumber(s);
    const double factor = readNumber(s);
    if (mi_LineBegins(s.line, "|~")) return 0;
    MiDrawing& d = s.drawing;
    // The pattern number stays 0 until a pattern line is added to the engine's table.
    MiHatch h{factor, colour, id, 0};
    const MiDefinition* def = mi_Definition(s, happ);
    if (def && def->kind == kMiDefHatch && s.edit) {
        char name[28];
        // All lines of one hatch share this name.
        std::snprintf(name, sizeof name, "ME10_HATCH%d", d.hatchesMade);
        const double height = std::fabs(s.yMax - s.yMin) * s.drawingScale;
        // The smallest spacing allowed depends on the drawing's scaled height: 10 gives 4, 297
        // gives 50, and 297 in inches gives 100.
        double least = height >= 15 ? 50 : 4;
        if (height > 100 && std::strcmp(s.units, "in") == 0) least = std::max(least, 100.0);
        for (int32_t i = 0; i < def->ints[2]; i++) {
            const int32_t at = def->ints[1] + i;
            if (at < 0 || at >= d.hatchLineCount) break;
            const MiHatchLine& line = d.hatchLines[at];
            auto* rec = static_cast<HatchPattern*>(mi_Alloc(1, sizeof(HatchPattern), true));
            if (!rec) return 0;
            std::snprintf(rec->name, sizeof rec->name, "%s", name);
            // A line without a positive spacing of its own uses the record's factor alone.
            // mi_LengthX multiplies by 4096, which the division takes out again.
            double spacing = mi_LengthX(s, line.spacing > 0 ? line.spacing * factor : factor) / 4096.0;
            // Written as a negated test so that a spacing that is not a number also falls back to
            // the least one.
            if (!(spacing >= least)) spacing = least;
            rec->spacing = std::min(spacing, 1e9);
            rec->originX = std::isfinite(ox) ? ox : 0;
            rec->originY = std::isfinite(oy) ? oy : 0;
            const double degrees = (angle + line.angle) / kMiDegree;
            rec->angle = std::isfinite(degrees) ? degrees : 0;
            rec->colour = mi_Colour(line.colour);
            const double offset = mi_LengthX(s, line.offset) / 4096.0;
            rec->offset = std::isfinite(offset) ? offset : 0;
            if (line.lineType != 0) {
                const int32_t style = mi_LineType(s, line.lineType);
                const auto* dash = EGF_GetDashRecordByStyle(static_cast<CFG_DashRecord*>(s.edit->dashTable), style);
                if (dash) {
                    const int32_t n = std::min<int32_t>(dash->count, 40);
                    for (int32_t k = 0; k < n; k++) rec->dashes[k] = mi_LengthX(s, dash->lengths[k] * kInch) / 4096.0;
                    rec->dashCount = uint8_t(n);
                    rec->mode = dash->pattern;
                }
            }
            const int32_t number = EGF_AddHatchPattern(reinterpret_cast<HatchPattern**>(&s.edit->hatchTable), rec);
            mi_Free(rec);
            // With several lines, the last positive number is the one the hatch keeps.
            if (number > 0) h.pattern = number;
        }
    }
    d.hatchesMade++;
    // A hatch that finds no slot cannot be found by its fills, which are then treated like fills
    // without a hatch.
    if (d.hatches && d.hatchCount < d.hatchCapacity) d.hatches[d.hatchCount++] = h;
    else mi_RecordFault(s);
    expectRecordEnd(s);
    return 0;
}

int32_t mi_FillRecord(MiReadState& s) {
    const int32_t id = readInt(s);
    if (acceptId(s, id) != 0) return 0;
    skipLines(s, readInt(s));
    const int32_t hatchId = readInt(s);
    const int32_t outer = readInt(s);
    const int32_t f = readInt(s);
    int32_t shown924 = 0, shown925 = 0;
    (void)shown924, (void)shown925;
    // Fills are passed over while both an id fault and a record fault stand, or when the outlines
    // they need were not kept.
    if ((s.idError && s.endError) || !s.boundaryListsKept) {
        skipRecord(s);
        return 0;
    }
    static int32_t refs[4096];
    int32_t nrefs = 0;
    for (int32_t i = 0; i < f && !s.eof; i++) {
        const int32_t r = readInt(s);
        if (mi_LineBegins(s.line, "|~")) break;
        // References beyond the 4096th are still read, to reach the record end, but not stored.
        if (nrefs < int32_t(sizeof refs / sizeof refs[0])) refs[nrefs++] = r;
        else if (nrefs == int32_t(sizeof refs / sizeof refs[0])) mi_CutFault(s);
    }
    if (!mi_LineBegins(s.line, "|~")) expectRecordEnd(s);
    const MiDrawing& d = s.drawing;
    const MiHatch* hatch = nullptr;
    for (int32_t i = 0; hatchId != 0 && i < d.hatchCount; i++)
        if (d.hatches[i].id == hatchId) hatch = &d.hatches[i];

    EEL_OBJECT e = mi_FreshElement(s, EEL_TYPE_POLYGON);
    EEL_POLYGON& g = e.u.polygon;
    const int32_t layer = s.currentLayer;
    if (hatch) {
        g.area.lineColour = g.area.fillColour = mi_Colour(hatch->colour);
        // The low four bits of areaFlags choose the kind of fill. With a factor of 0 or less they
        // stay as the fresh element has them, and only the colour is set.
        if (hatch->factor > 0) {
            g.area.areaFlags = (g.area.areaFlags & ~0xFu) | 4u;
            g.hatchStyle = uint32_t(HatchSwitchOn() ? hatch->pattern : 1);
        }
    } else {
        // Fills without a known hatch go to the hidden layer; the current layer is put back once
        // the polygon is added.
        s.currentLayer = s.hiddenLayer;
        g.area.lineColour = g.area.fillColour = mi_Colour(int32_t(kSolidColourCode));
        g.area.areaFlags = (g.area.areaFlags & ~0xFu) | 3u;
    }
    g.area.width.value = s.writerVersion > 2.11 ? 2.0 : 0.0;

    static Outlines o;
    o = Outlines{};
    static const MiTextFrame* frames[4096];
    int32_t frameCount = 0;
    const MiPart* part = CurrentPart(s);
    // The outer contour comes first and the holes follow it. If it fails, no polygon is made at
    // all.
    if (ContourOutline(s, o, outer, false)) {
        for (int32_t i = 0; i < nrefs; i++) {
            const int32_t r = refs[i];
            // The id ranges of the part tell contours from texts: with contours from 300 on and a
            // count of 10, reference 305 is a contour and 310 is not.
            const int64_t asContour = part ? int64_t(r) - part->firstIds[2] : -1;
            const int64_t asText = part ? int64_t(r) - part->firstIds[4] : -1;
            bool ok = false;
            if (part && asContour >= 0 && asContour < part->counts[2] && ContourById(s, r)) {
                // With more than 30 references, the arcs of the holes are stroked at half density.
                ok = ContourOutline(s, o, r, nrefs > 30);
            } else if (part && asText >= 0 && asText < part->counts[4]) {
                const MiTextFrame* t = FrameById(s, r);
                ok = t && FrameOutline(s, o, *t);
                if (ok) frames[frameCount++] = t;
            }
            // The first reference that fails ends the list; the polygon keeps the holes found
            // before it.
            if (!ok) break;
        }
    }
    int32_t status = 0;
    if (o.parts > 0) {
        g.points = s.scratch;
        g.pointCount = uint32_t(o.points);
        // A single outline is passed without a part table; the count of 0 says so.
        g.partCount = o.parts > 1 ? uint32_t(o.parts) : 0;
        g.partSizes = o.parts > 1 ? o.sizes : nullptr;
        status = mi_AddElement(s, &e);
    }
    s.currentLayer = layer;
    // Each text frame used as a hole also becomes a polygon with its fill bits cleared. This must
    // follow the main polygon, since it writes over the scratch block that one pointed to.
    for (int32_t i = 0; i < frameCount && status == 0; i++) {
        EEL_OBJECT b = mi_FreshElement(s, EEL_TYPE_POLYGON);
        for (int32_t k = 0; k < 4; k++) s.scratch[k] = frames[i]->corners[k];
        s.scratch[4] = frames[i]->corners[0];
        b.u.polygon.points = s.scratch;
        b.u.polygon.pointCount = 5;
        b.u.polygon.area.lineColour = b.u.polygon.area.fillColour = 0;
        b.u.polygon.area.areaFlags &= ~0xFu;
        status = mi_AddElement(s, &b);
    }
    return status;
}

int32_t mi_FillSection(MiReadState& s) {
    const MiPart* part = CurrentPart(s);
    // A part without a table entry gets a count of 0, so the loop below reads nothing.
    mi_StartSection(s, part ? part->counts[5] : 0);
    while (mi_NextRecord(s)) {
        int32_t r = 0;
        if (mi_Keyword3(s.line, "PFA")) r = mi_FillRecord(s);
        else skipRecord(s);
        // A nonzero result ends the section and goes to the caller; damaged records are reported
        // through the fault calls and do not end it.
        if (r != 0) return r;
    }
    return 0;
}
