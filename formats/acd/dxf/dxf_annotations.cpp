// The readers of MTEXT, SHAPE, LEADER, MLINE and TOLERANCE, with the dimension-style
// overrides a LEADER or TOLERANCE carries in its "ACAD" extended data.
#include "dxf_reader.h"
#include "entities/acd_dimensions.h"
#include "vx/fnt.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace {

// Turns the DXF groups of five annotation entities into the engine's entity bodies, and collects
// dimension-style overrides for leaders, tolerances and dimensions. dxf_BeginAnnotation must come
// first, dxf_AnnotationGroup then takes one group at a time, and dxf_FinishAnnotation derives what
// needs the whole entity, such as rotations, glyph numbers and multiline points. Growing data
// lives in buffers on the DxfReader, and the finished body only points into them, so it is valid
// until dxf_ReleaseAnnotation or the next begin. The group readers return true once they have
// consumed the group's value; false means it is still unread. Running out of memory is noted in
// eedFailed and reported at the finish.
const double kRadians = 0.01745329251888889;
// An MTEXT text past this many bytes is cut: no drawing needs more.
const uint32_t kMaxMText = 1u << 22;
// Leader vertices and multiline points past these counts drop the entity.
const int32_t kMaxLeaderVertices = 32767;
const int32_t kMaxMlinePoints = 1 << 20;

// Reads degrees and gives radians, with whole turns removed and the sign kept: 450 becomes 90
// degrees, about 1.5708, and -90 stays negative. An infinite or NaN value becomes 0.
double angleOf(DxfReader* r) {
    const double v = dxf_ReadDouble(r);
    return isfinite(v) ? fmod(v, 360.0) * kRadians : 0;
}

// An unknown name, or an index that would not fit below 32767, falls back to the default style.
int16_t styleIndexOf(DxfReader* r, const char* name) {
    const int32_t i = dxf_FindName(&r->styles, name);
    return int16_t(i >= 0 && i < 32767 ? i : r->defaultStyle);
}

// Adds one chunk to the growing text and keeps it NUL-ended after each call. False means out of
// memory only; a chunk that would reach kMaxMText is dropped whole and still counts as success.
// The length lives in the body and the capacity in the reader.
bool appendMText(DxfReader* r, const char* chunk) {
    AcdTextBody& b = r->body.text;
    const uint32_t n = uint32_t(strlen(chunk));
    if (b.mtextLength + n >= kMaxMText) return true;
    if (b.mtextLength + n + 1 > r->mtextCapacity) {
        // Capacity doubles from 1024: with 1000 bytes held, a chunk of 100 needs 1101 and gets
        // 2048. The limit above keeps the doubling far from overflow.
        uint32_t want = r->mtextCapacity ? r->mtextCapacity : 1024;
        while (want < b.mtextLength + n + 1) want *= 2;
        // The old buffer stays owned by the reader when realloc fails, so it is still freed by
        // dxf_ReleaseAnnotation.
        auto* grown = static_cast<char*>(realloc(r->mtextText, want));
        if (!grown) return false;
        r->mtextText = grown;
        r->mtextCapacity = want;
    }
    memcpy(r->mtextText + b.mtextLength, chunk, n);
    b.mtextLength += n;
    r->mtextText[b.mtextLength] = 0;
    return true;
}

bool mtextGroup(DxfReader* r, int16_t code) {
    AcdTextBody& b = r->body.text;
    char text[1025];
    switch (code) {
    case 1: case 3:
        dxf_ReadString(r, text, sizeof text);
        if (!appendMText(r, text)) r->eedFailed = 1;
        return true;
    case 7: dxf_ReadString(r, text, sizeof text); b.styleIndex = styleIndexOf(r, text); return true;
    // The insertion point also serves as the alignment point in x and y.
    case 10: b.insert[0] = b.align[0] = dxf_ReadDouble(r); return true;
    case 20: b.insert[1] = b.align[1] = dxf_ReadDouble(r); return true;
    case 30: b.insert[2] = dxf_ReadDouble(r); return true;
    case 40: b.height = dxf_ReadDouble(r); return true;
    case 41: b.rectWidth = dxf_ReadDouble(r); return true;
    case 43: b.rectHeight = dxf_ReadDouble(r); return true;
    case 44: b.spacingFactor = dxf_ReadDouble(r); return true;
    case 50: b.rotation = angleOf(r); return true;
    case 71: b.hJustify = uint8_t(dxf_ReadInt16(r)); return true;
    case 72: b.direction = uint8_t(dxf_ReadInt16(r)); return true;
    // The direction may come before or after the angle of group 50, so both halves wait in spare
    // fields, with bits 1 and 2 of backgroundColour marking which arrived. dxf_FinishAnnotation
    // turns them into a rotation and clears all three fields.
    case 11: b.spare3 = dxf_ReadDouble(r); b.backgroundColour |= 1; return true;   // x-axis direction, kept aside
    case 21: b.spare1 = dxf_ReadDouble(r); b.backgroundColour |= 2; return true;
    default: return false;
    }
}

bool shapeGroup(DxfReader* r, int16_t code) {
    AcdShapeBody& b = r->body.shape;
    char text[1025];
    switch (code) {
    case 10: b.insert[0] = dxf_ReadDouble(r); return true;
    case 20: b.insert[1] = dxf_ReadDouble(r); return true;
    case 30: b.insert[2] = dxf_ReadDouble(r); return true;
    case 40: b.size = dxf_ReadDouble(r); return true;
    case 41: b.widthFactor = dxf_ReadDouble(r); return true;
    case 50: b.rotation = angleOf(r); return true;
    case 51: b.oblique = angleOf(r); return true;
    case 2:
        dxf_ReadString(r, text, sizeof text);
        snprintf(r->shapeName, sizeof r->shapeName, "%s", text);   // looked up at the end
        return true;
    default: return false;
    }
}

// The next coordinate of a counted point array: each axis fills its own next slot.
bool nextCoordinate(double (*points)[3], int32_t count, int32_t* filled, int32_t axis, double value) {
    // The value was already read by the caller, so a refused coordinate is lost without upsetting
    // the group stream. Counting each axis separately lets x, y and z come in any order within a
    // point.
    if (!points || filled[axis] >= count) return false;
    points[filled[axis]++][axis] = value;
    return true;
}

// The file bytes after the current group: a count that asks for more values than they can
// hold (each at least four bytes) is refused.
uint64_t bytesLeft(const DxfReader* r) {
    const uint64_t at = dxf_Position(r);
    // A position past the end gives 0, where the unsigned subtraction would wrap to a huge number.
    return r->fileSize > at ? r->fileSize - at : 0;
}

// Zeroed memory matters here: a vertex whose z never arrives gets 0. Null stands for a count of
// zero or less as well as for a failed allocation, so callers check the count first and may then
// take null as out of memory.
double (*newPoints(int32_t count))[3] {
    if (count <= 0) return nullptr;
    return static_cast<double(*)[3]>(calloc(size_t(count), sizeof(double[3])));
}

bool leaderGroup(DxfReader* r, int16_t code) {
    AcdLeaderBody& b = r->body.leader;
    switch (code) {
    case 71: b.arrowheadFlag = uint16_t(dxf_ReadInt16(r)); return true;
    case 72: b.pathType = uint16_t(dxf_ReadInt16(r)); return true;
    case 3: {
        // The style the leader names gives its arrow size and colour where no override does.
        char text[1025];
        dxf_ReadString(r, text, sizeof text);
        const int32_t i = dxf_FindName(&r->dimStyles, text);
        // 65535 marks a style that was not found, so a real index has to stay below it.
        b.dimStyleIndex = uint16_t(i >= 0 && i < 65535 ? i : 65535);
        return true;
    }
    case 76: {
        const int32_t n = dxf_ReadInt16(r);
        // Only the first count allocates; a count past what a leader holds drops it.
        if (r->leaderPoints) return true;
        // Twelve bytes is the least three coordinates can take, so a count of 100 needs 1200 bytes
        // still to come. A refused count leaves leaderPoints null, and the coordinates that follow
        // are then read and dropped.
        if (n <= 0 || n > kMaxLeaderVertices || uint64_t(n) * 12 > bytesLeft(r)) return true;
        r->leaderPoints = newPoints(n);
        if (!r->leaderPoints) {
            r->eedFailed = 1;
            return true;
        }
        b.vertexCount = int16_t(n);
        return true;
    }
    case 10: case 20: case 30:
        // Codes 10, 20 and 30 map to axes 0, 1 and 2.
        nextCoordinate(r->leaderPoints, b.vertexCount, r->leaderFilled, code / 10 - 1, dxf_ReadDouble(r));
        return true;
    default: return false;
    }
}

bool toleranceGroup(DxfReader* r, int16_t code) {
    AcdToleranceBody& b = r->body.tolerance;
    char text[1025];
    switch (code) {
    case 1: dxf_ReadString(r, text, sizeof text); snprintf(b.text, sizeof b.text, "%s", text); return true;
    case 3: {
        dxf_ReadString(r, text, sizeof text);
        const int32_t i = dxf_FindName(&r->dimStyles, text);
        // Here -1 marks a style that was not found, as the field is signed, unlike the leader's.
        b.dimStyleIndex = int16_t(i >= 0 && i < 32767 ? i : -1);
        return true;
    }
    case 10: b.insert[0] = dxf_ReadDouble(r); return true;
    case 20: b.insert[1] = dxf_ReadDouble(r); return true;
    case 30: b.insert[2] = dxf_ReadDouble(r); return true;
    // The x-axis direction gives the rotation.
    case 11: b.align[0] = dxf_ReadDouble(r); return true;
    case 21: b.align[1] = dxf_ReadDouble(r); return true;
    default: return false;
    }
}

bool mlineGroup(DxfReader* r, int16_t code) {
    AcdMlineBody& b = r->body.mline;
    // Runs after either count, and does nothing until both are positive, so groups 72 and 73 may
    // come in either order. Coordinates that arrive before then are dropped.
    auto allocate = [&]() {
        const int32_t nv = b.vertexCount, ne = b.elementCount;
        if (r->mlineVertices || nv <= 0 || ne <= 0) return;
        // The extra vertex leaves room for the closing copy, so the point count computed at the
        // finish stays within this limit.
        if (int64_t(nv + 1) * ne > kMaxMlinePoints) return;
        // Each vertex brings three coordinates, each of its elements a parameter group.
        if (uint64_t(nv) * 12 > bytesLeft(r) || uint64_t(nv) * uint64_t(ne) * 8 > bytesLeft(r)) return;
        r->mlineVertices = newPoints(nv);
        r->mlineMiters = newPoints(nv);
        r->mlineOffsets = static_cast<double*>(calloc(size_t(nv) * size_t(ne), sizeof(double)));
        if (!r->mlineVertices || !r->mlineMiters || !r->mlineOffsets) r->eedFailed = 1;
    };
    switch (code) {
    case 72:
        // Once the arrays exist the counts are frozen, because they size the arrays and
        // vertexCount is the stride of mlineOffsets. A later count is read and ignored.
        if (!r->mlineVertices) b.vertexCount = dxf_ReadInt16(r), allocate();
        else dxf_ReadInt16(r);
        return true;
    case 73:
        if (!r->mlineVertices) b.elementCount = dxf_ReadInt16(r), allocate();
        else dxf_ReadInt16(r);
        return true;
    case 71: r->mlineClosed = (dxf_ReadInt16(r) & 2) != 0; return true;
    // The x coordinate has to come before the element groups of its vertex, since group 41 takes
    // the current vertex from the number of x values stored so far.
    case 11: case 21: case 31: {
        const double v = dxf_ReadDouble(r);
        const int32_t axis = code / 10 - 1;
        if (r->mlineVertices && r->mlineFilled[axis] < b.vertexCount) {
            if (axis == 0) r->mlineElement = -1;   // a new vertex: its elements' parameters follow
            r->mlineVertices[r->mlineFilled[axis]++][axis] = v;
        }
        return true;
    }
    case 13: case 23: case 33: {
        const double v = dxf_ReadDouble(r);
        const int32_t axis = code / 10 - 1;
        // Slots 0 to 2 of mlineFilled count the vertex axes and slots 3 to 5 the miter axes. A
        // miter that never arrives stays zero, which puts all elements on the vertex itself.
        if (r->mlineMiters && r->mlineFilled[3 + axis] < b.vertexCount) r->mlineMiters[r->mlineFilled[3 + axis]++][axis] = v;
        return true;
    }
    case 74:
        dxf_ReadInt16(r);
        // Each group 74 opens the next element of the current vertex. The index starts at -1, so
        // the first one gives element 0.
        ++r->mlineElement;
        r->mlineParameter = 0;
        return true;
    case 41: {
        const double v = dxf_ReadDouble(r);
        const int32_t vertex = r->mlineFilled[0] - 1, element = r->mlineElement;
        // Only the first parameter of an element is its offset along the miter; the rest are read
        // and passed over. Offsets are grouped by element: with 5 vertices, element 1 of vertex 2
        // goes to slot 1 * 5 + 2 = 7.
        if (r->mlineOffsets && vertex >= 0 && vertex < b.vertexCount && element >= 0 && element < b.elementCount &&
            r->mlineParameter++ == 0)
            r->mlineOffsets[element * b.vertexCount + vertex] = v;
        return true;
    }
    case 340: {
        Handle h{};
        dxf_ReadHandle(r, &h);
        b.styleIndex = acd_FindTableRecord(0x49, h);
        return true;
    }
    case 10: case 20: case 30: case 12: case 22: case 32: case 40: case 42: case 75: case 2:
        // These values play no part in the points computed here, but they are claimed so that the
        // group counts as handled.
        dxf_SkipValue(code, r);
        return true;
    default: return false;
    }
}

// Extended data of "ACAD" on a LEADER or TOLERANCE: dimension variables by DIMSTYLE code.
bool overrideGroup(DxfReader* r, int32_t kind, int16_t code) {
    char text[1025];
    if (code == 1001) {
        dxf_ReadString(r, text, sizeof text);
        if (strcmp(text, "ACAD") == 0) {
            r->overrideState = 1;
            return true;
        }
        // A new application name ends ACAD's section, so the groups after it return false below
        // and are left to the caller.
        r->overrideState = 0;
        // Other applications join the entity's extended data as any entity's do.
        r->eedAccepted = acd_IsEedAppSelected(text);
        if (!r->eedAccepted) return true;
        EedItem item{};
        // This item starts the list when the entity has none, and otherwise is added to the
        // existing one.
        item.code = 1001;
        item.text = text;
        AcdEntityHeader& h = r->entity;
        int32_t result = 0;
        if (!h.eedList) {
            h.eedList = acd_NewEedList(&item);
            if (!h.eedList) result = DXF_NO_MEMORY;
        } else {
            result = acd_ParseEed(h.eedList, &item);
        }
        if (result == DXF_NO_MEMORY) r->eedFailed = 1;
        return true;
    }
    // Nothing has been read at this point, so the caller can still treat the group as an ordinary
    // one.
    if (r->overrideState == 0 || code < 1000 || code > 1071) return false;
    switch (r->overrideState) {
    case 1:   // the override list's name
        dxf_SkipValue(code, r);
        r->overrideState = 2;
        return true;
    case 2:   // the opening brace
        dxf_SkipValue(code, r);
        r->overrideState = 3;
        return true;
    case 3:
        if (code == 1002) {
            dxf_SkipValue(code, r);
            r->overrideState = 5;   // closed: the rest of ACAD's data is passed over
            return true;
        }
        if (code == 1070) {
            r->overrideCode = dxf_ReadInt16(r);
            r->overrideState = 4;
            return true;
        }
        dxf_SkipValue(code, r);
        return true;
    case 4: {
        // Set before the value is looked at, so that each way out of this case, skipped values
        // included, goes on to the next code and value pair.
        r->overrideState = 3;
        const int32_t c = r->overrideCode;
        // Which variables are kept depends on the entity, and the type of the value group must
        // match too: a leader takes 40 and 41 as reals, a tolerance 40, 140 and 147. Anything else
        // is skipped.
        const bool leader = kind == DXF_LEADER;
        bool isText = leader && (c == 5 || c == 6 || c == 7) && (code == 1000 || code == 1003);
        bool real = (leader ? (c == 40 || c == 41) : (c == 147 || c == 140 || c == 40)) && code == 1040;
        const bool handle = !leader && c == 340 && code == 1005;
        // The leader's arrowhead blocks may come as handles too.
        const bool arrowHandle = leader && (c == 342 || c == 343 || c == 344) && code == 1005;
        bool colour = c == 176 && code == 1070;
        bool word = false;
        bool dimHandle = false;
        if (kind == DXF_DIMENSION) {
            // A dimension keeps every variable its data overrides.
            isText = (code == 1000 || code == 1003) && c >= 3 && c <= 7;
            real = code == 1040;
            word = code == 1070 && c != 176;
            colour = code == 1070 && c == 176;
            dimHandle = code == 1005;
        }
        if (!isText && !real && !handle && !arrowHandle && !colour && !word && !dimHandle) {
            dxf_SkipValue(code, r);
            return true;
        }
        // Created on the first override that is kept, so an entity without one ends with a null
        // overrides pointer.
        if (!r->annotationOverrides) r->annotationOverrides = acd_NewDimStyleOverride();
        if (!r->annotationOverrides) {
            dxf_SkipValue(code, r);
            r->eedFailed = 1;
            return true;
        }
        if (isText) {
            dxf_ReadString(r, text, sizeof text);
            // Names are cut to 31 characters before they are handed on.
            text[31] = 0;
            acd_ApplyDimStyleOverrides(c, text, r->annotationOverrides);
        } else if (real) {
            const double v = dxf_ReadDouble(r);
            acd_ApplyDimStyleOverrides(c, &v, r->annotationOverrides);
        } else if (word) {
            const int16_t v = dxf_ReadInt16(r);
            acd_ApplyDimStyleOverrides(c, &v, r->annotationOverrides);
        } else if (colour) {
            const int16_t v = dxf_ReadInt16(r);
            // Colour 0 is handed on as 257; a positive colour such as 3 stays as it is.
            const uint16_t w = uint16_t(v == 0 ? 257 : v);
            acd_ApplyDimStyleOverrides(c, &w, r->annotationOverrides);
        } else {
            // What remains are handles: the leader's arrowheads, the tolerance's variable 340 and
            // each handle of a dimension.
            Handle h{};
            dxf_ReadHandle(r, &h);
            acd_ApplyDimStyleOverrides(c, &h, r->annotationOverrides);
        }
        return true;
    }
    default:
        dxf_SkipValue(code, r);
        return true;
    }
}

} // namespace

bool dxf_DimensionOverrideGroup(DxfReader* r, int16_t code) { return overrideGroup(r, DXF_DIMENSION, code); }

// Dimensions are left out although they share the override reader: their extended data comes in
// through dxf_DimensionOverrideGroup, and dxf_FinishAnnotation attaches the result.
bool dxf_IsAnnotation(int32_t kind) {
    return kind == DXF_MTEXT || kind == DXF_SHAPE || kind == DXF_LEADER || kind == DXF_MLINE || kind == DXF_TOLERANCE;
}

// The reader owns all these blocks and the body merely points to them, so the entity must be done
// with before this runs. The pointers are nulled so that a second call frees nothing twice; the
// body's own pointers and lengths are left as they were.
void dxf_ReleaseAnnotation(DxfReader* r) {
    free(r->mtextText);
    free(r->leaderPoints);
    free(r->mlineVertices);
    free(r->mlineMiters);
    free(r->mlineOffsets);
    free(r->mlinePoints);
    acd_FreeDimStyleOverride(r->annotationOverrides);
    r->mtextText = nullptr;
    r->mtextCapacity = 0;
    r->leaderPoints = nullptr;
    r->mlineVertices = r->mlineMiters = r->mlinePoints = nullptr;
    r->mlineOffsets = nullptr;
    r->annotationOverrides = nullptr;
}

// Drops the previous entity's buffers, then sets the starting values that differ from zero. The
// rest of the body must already be zero: mtextLength and the multiline counts, for instance, are
// read before any group has set them.
void dxf_BeginAnnotation(DxfReader* r, int32_t kind) {
    dxf_ReleaseAnnotation(r);
    memset(r->leaderFilled, 0, sizeof r->leaderFilled);
    memset(r->mlineFilled, 0, sizeof r->mlineFilled);
    r->mlineElement = -1;
    r->mlineParameter = 0;
    r->mlineClosed = 0;
    r->overrideState = 0;
    r->overrideCode = 0;
    auto& b = r->body;
    switch (kind) {
    case DXF_MTEXT:
        b.text.isMText = 1;
        b.text.direction = 1;
        b.text.widthFactor = 1;
        b.text.spacingFactor = 1;
        b.text.hJustify = 1;
        b.text.styleIndex = int16_t(r->defaultStyle);
        break;
    case DXF_SHAPE: b.shape.widthFactor = 1; r->shapeName[0] = 0; break;
    case DXF_LEADER: b.leader.arrowheadFlag = 1; b.leader.dimStyleIndex = 65535; break;
    case DXF_MLINE: b.mline.styleIndex = -1; break;
    case DXF_TOLERANCE: {
        AcdToleranceBody& t = b.tolerance;
        t.styleIndex = int16_t(dxf_FindName(&r->styles, "STANDARD"));
        // Without a style named STANDARD the drawing's default text style is used.
        if (t.styleIndex < 0) t.styleIndex = int16_t(r->defaultStyle);
        t.hJustify = 4;
        t.height = r->header.dimTxt;
        t.gap = r->header.dimGap;
        t.widthFactor = 1;
        t.spacingFactor = 1;
        const int32_t d = dxf_FindName(&r->dimStyles, "STANDARD");
        t.dimStyleIndex = int16_t(d >= 0 && d < 32767 ? d : -1);
        // Starts as the direction (1, 0), which the finish reads as no turn, so a tolerance
        // without groups 11 and 21 keeps its rotation.
        t.align[0] = 1;
        break;
    }
    default: break;
    }
}

bool dxf_AnnotationGroup(DxfReader* r, int32_t kind, int16_t code) {
    switch (kind) {
    case DXF_MTEXT: return mtextGroup(r, code);
    case DXF_SHAPE: return shapeGroup(r, code);
    // The entity's own codes are tried first. The override reader can follow because a refusal
    // leaves the value unread.
    case DXF_LEADER: return leaderGroup(r, code) || overrideGroup(r, kind, code);
    case DXF_MLINE: return mlineGroup(r, code);
    case DXF_TOLERANCE: return toleranceGroup(r, code) || overrideGroup(r, kind, code);
    default: return false;
    }
}

int32_t dxf_FinishAnnotation(DxfReader* r, int32_t kind) {
    auto& b = r->body;
    // The group readers can only say whether they took a group, so an allocation that failed on
    // the way shows up here.
    if (r->eedFailed) return DXF_NO_MEMORY;
    switch (kind) {
    case DXF_MTEXT: {
        AcdTextBody& t = b.text;
        t.mtext = r->mtextText;
        if (!t.mtext) t.mtextLength = 0;
        // The x-axis direction (11, 21), when given and not (1, 0), gives the rotation.
        if ((t.backgroundColour & 3) && !(t.spare3 == 1 && t.spare1 == 0) && (t.spare3 != 0 || t.spare1 != 0))
            t.rotation = atan2(t.spare1, t.spare3);
        t.spare1 = t.spare3 = 0;
        t.backgroundColour = 0;
        return 0;
    }
    case DXF_SHAPE: {
        AcdShapeBody& s = b.shape;
        // The name is looked up in each shape file in turn and the first hit wins. The file index
        // has to fit in 8 bits and the glyph number in 16; without such a match the entity fails.
        for (int32_t i = 0; i < r->shapeFiles.count; ++i) {
            const char* file = r->shapeFiles.items[i];
            if (!file[0]) continue;
            int32_t glyph = -1;
            if (FNT_FindGlyph(file, reinterpret_cast<const uint8_t*>(r->shapeName), &glyph) == 0 && glyph >= 0 &&
                glyph <= 65535 && i <= 255) {
                s.styleIndex = uint8_t(i);
                s.shapeNumber = uint16_t(glyph);
                return 0;
            }
        }
        return DXF_FAILED;
    }
    case DXF_LEADER: {
        AcdLeaderBody& l = b.leader;
        l.vertices = r->leaderPoints;
        // Only the vertices the file gave are drawn.
        l.vertexCount = int16_t(std::min<int32_t>(l.vertexCount, std::min(r->leaderFilled[0], r->leaderFilled[1])));
        if (!l.vertices) l.vertexCount = 0;
        l.overrides = r->annotationOverrides;
        return 0;
    }
    case DXF_DIMENSION:
        b.dimension.overrides = r->annotationOverrides;
        return 0;
    case DXF_TOLERANCE: {
        AcdToleranceBody& t = b.tolerance;
        // As for MTEXT, only a direction other than (1, 0) and (0, 0) replaces the rotation; align
        // served just to hold it and is cleared below.
        if (!(t.align[0] == 1 && t.align[1] == 0) && (t.align[0] != 0 || t.align[1] != 0))
            t.rotation = atan2(t.align[1], t.align[0]);
        t.align[0] = t.align[1] = 0;
        t.overrides = r->annotationOverrides;
        return 0;
    }
    case DXF_MLINE: {
        AcdMlineBody& m = b.mline;
        // A multiline whose counts were missing or refused becomes an empty one, not an error.
        if (!r->mlineVertices || !r->mlineOffsets || m.vertexCount <= 0 || m.elementCount <= 0) {
            m.vertexCount = m.elementCount = 0;
            m.points = nullptr;
            return 0;
        }
        // Only vertices with both x and y are used. m.vertexCount must keep the declared count
        // until the loops are done, because it is still the stride of mlineOffsets.
        const int32_t nv = std::min<int32_t>(m.vertexCount, std::min(r->mlineFilled[0], r->mlineFilled[1])),
                      ne = m.elementCount;
        if (nv <= 0) {
            m.vertexCount = m.elementCount = 0;
            m.points = nullptr;
            return 0;
        }
        if (nv >= 32767) r->mlineClosed = 0;   // no room for the closing copy in the count
        // Each element gets its own run of this many points: 4 vertices of a closed multiline with
        // 2 elements give runs of 5, so 10 points in all.
        const int32_t per = nv + (r->mlineClosed ? 1 : 0);
        r->mlinePoints = newPoints(per * ne);
        if (!r->mlinePoints) return DXF_NO_MEMORY;
        for (int32_t k = 0; k < ne; ++k) {
            for (int32_t j = 0; j < nv; ++j) {
                // The two strides differ: offsets use the declared count, points use the length of
                // the run. With 6 vertices declared, 4 given and the line closed, element 1 reads
                // from slot 6 and writes from slot 5.
                const double t = r->mlineOffsets[k * m.vertexCount + j];
                for (int a = 0; a < 3; ++a)
                    r->mlinePoints[k * per + j][a] = r->mlineVertices[j][a] + t * r->mlineMiters[j][a];
            }
            // The closing copy repeats the first point of the run, so each element ends where it
            // began.
            if (r->mlineClosed) memcpy(r->mlinePoints[k * per + nv], r->mlinePoints[k * per], sizeof(double[3]));
        }
        // From here the count includes the closing copy; it is at most 32767 and so fits in 16
        // bits.
        m.vertexCount = int16_t(per);
        m.points = r->mlinePoints;
        return 0;
    }
    default: return 0;
    }
}
