// The entity readers: the header groups every entity may carry and the bodies of the
// simple geometry and of BLOCK. Kinds without a reader are passed over whole.
#include "dxf_reader.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace {

// This equals 3.1415926534 / 180, so 180 degrees becomes 3.1415926534. Angles made with it agree
// with a full double-precision pi to about ten digits, so compare them with a tolerance and not
// with ==.
const double kRadians = 0.01745329251888889;

// Driver kinds in the R12 and the R13 numbering.
uint16_t driverKind(int32_t kind, uint16_t version) {
    // Versions below 5 take the R12 numbers. Some kinds split again further on: LWPOLYLINE is 77
    // from version 7, while HATCH is 78 and OLE2FRAME 74 for versions 7 and 8 alone. A HATCH at
    // version 9 or at version 6 therefore gets 0xFFFD.
    const bool r12 = version < 5;
    switch (kind) {
    case DXF_LINE: return r12 ? 1 : 19;
    case DXF_POINT: return r12 ? 2 : 27;
    case DXF_CIRCLE: return r12 ? 3 : 18;
    case DXF_ARC: return r12 ? 8 : 17;
    case DXF_TRACE: return r12 ? 9 : 32;
    case DXF_SOLID: return r12 ? 11 : 31;
    case DXF_3DFACE: return r12 ? 22 : 28;
    case DXF_ELLIPSE: return 35;
    case DXF_BLOCK: return r12 ? 12 : 49;
    case DXF_ENDBLK: return 13;
    case DXF_POLYLINE: return r12 ? 19 : 15;   // the R13 kind follows the flags once read
    // The R13 number is provisional, as for POLYLINE: finishVertex replaces 10 with a kind from 10
    // to 14 once group 70 is known.
    case DXF_VERTEX: return r12 ? 20 : 10;
    case DXF_SEQEND: return r12 ? 17 : 6;
    case DXF_LWPOLYLINE: return version >= 7 ? 77 : 0xFFFE;
    case DXF_SPLINE: return 36;
    case DXF_INSERT: return r12 ? 14 : 7;   // a MINSERT (more than one cell) takes 8 once read
    case DXF_DIMENSION: return 23;
    case DXF_TEXT: return r12 ? 7 : 1;
    case DXF_ATTDEF: return r12 ? 15 : 3;
    case DXF_ATTRIB: return r12 ? 16 : 2;
    case DXF_HATCH: return version >= 7 && version <= 8 ? 78 : 0xFFFD;
    case DXF_VIEWPORT: return r12 ? 24 : 34;
    case DXF_IMAGE: return 0xFFF9;
    case DXF_WIPEOUT: return 0xFFF5;
    case DXF_OLE2FRAME: return version >= 7 && version <= 8 ? 74 : 0xFFF8;
    case DXF_REGION: return 37;
    case DXF_3DSOLID: return 38;
    case DXF_BODY: return 39;
    case DXF_SHAPE: return r12 ? 4 : 33;
    case DXF_MTEXT: return 44;
    case DXF_LEADER: return 45;
    case DXF_TOLERANCE: return 46;
    case DXF_MLINE: return 47;
    default: return 0;
    }
}

// DXF group 370 (hundredths of a millimetre) to the lineweight index; the negative codes
// (by layer, by block, default) fall past the table.
uint8_t lineweightIndex(int32_t value) {
    // The position in the table is the index, and the match is exact with no rounding to a
    // neighbour: 25 is found at position 7, so it gives 7.
    static const int16_t kTable[24] = {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50,
                                       53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    if (value == -1) return 29;
    if (value == -2) return 30;
    if (value < 0) return 31;
    for (int i = 0; i < 24; ++i)
        if (kTable[i] == value) return uint8_t(i);
    // A width the table lacks, such as 26, gets the same 31 as the default code, which is also
    // what dxf_ReadEntity sets when no group 370 comes.
    return 31;
}

// Remembers the last lookup in one name table. Runs of entities often share a layer or linetype,
// and a repeat then costs one string compare instead of a search.
struct NameCache {
    const DxfNames* names = nullptr;
    char last[DXF_NAME] = {};
    int32_t index = -1;
};

int32_t cachedIndex(NameCache& c, const DxfNames* names, const char* name) {
    // Both the table and the name have to match. A miss is remembered too: an index of -1 is
    // returned again for the same unknown name without another search.
    if (c.names == names && strcmp(c.last, name) == 0) return c.index;
    c.names = names;
    snprintf(c.last, sizeof c.last, "%s", name);
    c.index = dxf_FindName(names, name);
    return c.index;
}

// Layers and linetypes have a cache each, because their lookups alternate within an entity and
// would push each other out of a shared one.
NameCache g_layerCache, g_linetypeCache;

// The largest finite float doubles as the mark for "no width given". A vertex starts with it, so a
// real width of 0 can be told apart from a missing one.
const float kNoWidth = 3.4028235e38f;
// A light-weight polyline larger than this is refused; no drawing needs it.
const int32_t kMaxLwVertices = 1 << 22;

// Widths and bulges are single precision: a value past its range is held at the limit.
float toFloat(double v) {
    // NaN is the one value unequal to itself and becomes 0. The limits are tested before the cast
    // because converting a double outside the range of float is undefined in C++.
    if (!(v == v)) return 0;
    if (v > 3.4028235e38) return kNoWidth;
    if (v < -3.4028235e38) return -kNoWidth;
    return float(v);
}

// The next vertex of the light-weight polyline; NULL when it cannot be held.
AcdPolylineVertex* newLwVertex(DxfReader* r) {
    // The count lives in the body and is zeroed for each entity, while the array and its capacity
    // stay in the reader and are reused by the next polyline. Growing may move the array, so
    // vertex pointers taken earlier do not survive this call.
    AcdLwPolylineBody& b = r->body.lwpolyline;
    if (b.count >= kMaxLwVertices) return nullptr;
    // The test keeps one slot spare: with a capacity of 64, the array grows to 128 when 63
    // vertices are held and the 64th is asked for.
    if (b.count + 2 > r->lwCapacity) {
        const int32_t want = r->lwCapacity ? r->lwCapacity * 2 : 64;
        // The result goes to a separate pointer first. When realloc fails the old block is still
        // valid, and the vertices read so far stay in the reader.
        auto* grown = static_cast<AcdPolylineVertex*>(realloc(r->lwVertices, size_t(want) * sizeof(AcdPolylineVertex)));
        if (!grown) return nullptr;
        r->lwVertices = grown;
        r->lwCapacity = want;
    }
    AcdPolylineVertex* v = &r->lwVertices[b.count++];
    memset(v, 0, sizeof *v);
    v->startWidth = v->endWidth = kNoWidth;   // group 43 or 0 unless the vertex gives its own
    return v;
}

// Group 10 opens a vertex, and 20, 40, 41 and 42 then fill the newest one. The same groups before
// the first vertex are read and dropped. Group 38 is not taken here, so the elevation reaches the
// header through commonGroup.
bool lwGroup(DxfReader* r, int16_t code) {
    AcdLwPolylineBody& b = r->body.lwpolyline;
    AcdPolylineVertex* last = b.count > 0 ? &r->lwVertices[b.count - 1] : nullptr;
    switch (code) {
    case 70: b.flags = dxf_ReadInt16(r); return true;
    case 90: dxf_ReadInt32(r); return true;   // the vertices are counted as they come
    case 43: r->lwWidth = dxf_ReadDouble(r), r->lwWidthGiven = 1; return true;
    case 10: {
        // The value is read before a slot is asked for, so the input stays in step with the group
        // codes even when the vertex cannot be held.
        const double x = dxf_ReadDouble(r);
        AcdPolylineVertex* v = newLwVertex(r);
        if (v) v->x = x;
        return true;
    }
    case 20: { const double y = dxf_ReadDouble(r); if (last) last->y = y; return true; }
    case 40: { const double w = dxf_ReadDouble(r); if (last) last->startWidth = toFloat(w); return true; }
    case 41: { const double w = dxf_ReadDouble(r); if (last) last->endWidth = toFloat(w); return true; }
    case 42: { const double k = dxf_ReadDouble(r); if (last) last->bulge = toFloat(k); return true; }
    default: return false;
    }
}

// Settles what can only be known once all groups are in: the final array address, the widths and
// the two summary flags. It has to run after the last group, since group 43 may follow the
// vertices.
void finishLwPolyline(DxfReader* r) {
    AcdLwPolylineBody& b = r->body.lwpolyline;
    b.vertices = r->lwVertices;
    b.hasBulges = b.widthsVary = 0;
    // The array may be left from an earlier polyline, so a body with no vertices can still carry a
    // non-null pointer; the count is what tells how much is valid.
    if (!b.vertices) b.count = 0;
    for (int32_t i = 0; i < b.count; ++i) {
        AcdPolylineVertex& v = b.vertices[i];
        // The constant width (group 43) sets every width, wherever it comes.
        if (r->lwWidthGiven || v.startWidth == kNoWidth) v.startWidth = toFloat(r->lwWidth);
        if (r->lwWidthGiven || v.endWidth == kNoWidth) v.endWidth = toFloat(r->lwWidth);
        v.z = 0;
        if (!isfinite(v.bulge)) v.bulge = 0;
        if (v.bulge != 0) b.hasBulges = 1;
        // Vertex 0 is settled in the first pass, so later vertices are compared with real widths
        // and not with the kNoWidth mark. Start is compared with start and end with end.
        if (v.startWidth != b.vertices[0].startWidth || v.endWidth != b.vertices[0].endWidth) b.widthsVary = 1;
    }
}

// SPLINE: the counts allocate the arrays; values past a count are dropped.
bool splineGroup(DxfReader* r, int16_t code) {
    // The arrays belong to the reader and may still be those of the previous spline. The body's
    // counts are zeroed for each entity, so values arriving before their count group meet a limit
    // of 0 and are dropped.
    AcdSplineBody& b = r->body.spline;
    switch (code) {
    case 70: dxf_ReadInt16(r); return true;
    case 71: b.degree = dxf_ReadInt16(r); return true;
    case 72: {
        const int16_t n = dxf_ReadInt16(r);
        // A repeated count group starts over: the old array goes and the fill position returns to
        // 0. A count of zero or less leaves no array and a count of 0. calloc makes knots the file
        // does not supply read as 0.
        free(r->splineKnots);
        r->splineKnots = n > 0 ? static_cast<double*>(calloc(size_t(n), sizeof(double))) : nullptr;
        b.knotCount = r->splineKnots ? n : 0;
        r->splineFilled[0] = 0;
        return true;
    }
    case 73: {
        const int16_t n = dxf_ReadInt16(r);
        free(r->splineWeights);
        free(r->splinePoints);
        r->splineWeights = n > 0 ? static_cast<double*>(malloc(size_t(n) * sizeof(double))) : nullptr;
        r->splinePoints = n > 0 ? static_cast<double(*)[3]>(calloc(size_t(n), sizeof(double[3]))) : nullptr;
        // Weights and points share controlCount, so they are kept both or not at all. If one
        // allocation fails the other is freed as well, and free accepts the null one.
        if (!r->splineWeights || !r->splinePoints) {
            free(r->splineWeights);
            free(r->splinePoints);
            r->splineWeights = nullptr;
            r->splinePoints = nullptr;
            b.controlCount = 0;
        } else {
            b.controlCount = n;
            // A spline without group 41 is left with every weight at 1; weights that do come
            // overwrite these from the front.
            for (int16_t i = 0; i < n; ++i) r->splineWeights[i] = 1;
        }
        r->splineFilled[1] = r->splineFilled[2] = r->splineFilled[3] = r->splineFilled[4] = 0;
        return true;
    }
    case 40: {
        const double v = dxf_ReadDouble(r);
        if (r->splineKnots && r->splineFilled[0] < b.knotCount) r->splineKnots[r->splineFilled[0]++] = v;
        return true;
    }
    case 41: {
        const double v = dxf_ReadDouble(r);
        if (r->splineWeights && r->splineFilled[1] < b.controlCount) r->splineWeights[r->splineFilled[1]++] = v;
        return true;
    }
    case 10: case 20: case 30: {
        const double v = dxf_ReadDouble(r);
        // Each axis counts its own fill, because the three coordinates arrive as separate groups.
        // Code 20 gives axis 1 and splineFilled[3], so the second group 20 lands in
        // splinePoints[1][1]. An axis that never comes stays 0 from calloc.
        const int32_t axis = code / 10 - 1;
        int32_t& filled = r->splineFilled[2 + axis];
        if (r->splinePoints && filled < b.controlCount) r->splinePoints[filled++][axis] = v;
        return true;
    }
    // Fit points and their end tangents: a spline written with fit points alone has no
    // control points, and the drawing lays its curve through these.
    case 74: {
        // Fit points have their own array, count and fill positions, so they are read
        // independently of the control points and in the same per-axis way: code 31 gives axis 2.
        const int16_t n = dxf_ReadInt16(r);
        free(r->splineFit);
        r->splineFit = n > 0 ? static_cast<double(*)[3]>(calloc(size_t(n), sizeof(double[3]))) : nullptr;
        b.fitCount = r->splineFit ? n : 0;
        r->splineFitFilled[0] = r->splineFitFilled[1] = r->splineFitFilled[2] = 0;
        return true;
    }
    case 11: case 21: case 31: {
        const double v = dxf_ReadDouble(r);
        const int32_t axis = code / 10 - 1;
        int32_t& filled = r->splineFitFilled[axis];
        if (r->splineFit && filled < b.fitCount) r->splineFit[filled++][axis] = v;
        return true;
    }
    case 12: case 22: case 32: {
        const double v = dxf_ReadDouble(r);
        // A tangent component that is infinite or NaN is left out, and the 0 from the cleared body
        // stays.
        if (isfinite(v)) b.startTangent[code / 10 - 1] = v;
        return true;
    }
    case 13: case 23: case 33: {
        const double v = dxf_ReadDouble(r);
        if (isfinite(v)) b.endTangent[code / 10 - 1] = v;
        return true;
    }
    default: return false;
    }
}

void finishVertex(DxfReader* r, uint16_t version) {
    AcdPolylineVertex& v = r->body.vertex;
    int8_t n = 0;
    // The count is the position of the last non-zero index, not how many are non-zero: {4, 5, 6,
    // 0} gives 3, and so does {4, 0, 6, 0}.
    for (int k = 0; k < 4; ++k)
        if (v.faces[k] != 0) n = int8_t(k + 1);
    v.faceCount = n;
    if (!isfinite(v.bulge)) v.bulge = 0;
    if (version >= 5) {
        const uint16_t f = v.flags;
        // The flags are tested from the most specific down. Flags of 192 (128 + 64) give 13, 128
        // alone 14, 64 alone 12, 32 gives 11 and anything else 10. R12 versions skip this and keep
        // 20.
        r->entity.kind = (f & 128) ? ((f & 64) ? 13 : 14) : (f & 64) ? 12 : (f & 32) ? 11 : 10;
    }
}

bool isEedReal(int16_t c) {
    return (c >= 1010 && c <= 1013) || (c >= 1020 && c <= 1023) || (c >= 1030 && c <= 1033) || (c >= 1040 && c <= 1042);
}

// Groups 1000 to 1071: the items of applications the filter keeps join the entity's list.
void extendedData(DxfReader* r, int16_t code) {
    AcdEntityHeader& h = r->entity;
    char text[1025];
    EedItem item{};
    item.code = code;
    if (code == 1001) {
        dxf_ReadString(r, text, sizeof text);
        r->eedAccepted = acd_IsEedAppSelected(text);
        if (!r->eedAccepted) return;
        // The item only borrows the local buffer, so the pointer is good until this function
        // returns, which covers the calls that hand the item to the list.
        item.text = text;
    } else if (!r->eedAccepted) {
        dxf_SkipValue(code, r);
        return;
    } else if (code == 1000 || code == 1002 || code == 1003) {
        dxf_ReadString(r, text, sizeof text);
        item.text = text;
    } else if (code == 1004) {
        uint8_t chunk[127];
        const int32_t n = dxf_ReadBinaryChunk(r, chunk, sizeof chunk);
        item.chunkLength = uint8_t(n < 0 ? 0 : (n > 127 ? 127 : n));
        // The bytes move to the outer buffer because chunk ends with this branch, while the item
        // is handed on further down. The length is held to 0 to 127 first, which fits both buffers
        // and the uint8_t.
        memcpy(text, chunk, item.chunkLength);
        item.chunk = reinterpret_cast<const uint8_t*>(text);
    } else if (code == 1005) {
        dxf_ReadHandle(r, &item.handle);
    } else if (isEedReal(code)) {
        item.real = dxf_ReadDouble(r);
    } else if (code == 1070) {
        item.integer = dxf_ReadInt16(r);
    } else if (code == 1071) {
        item.integer = dxf_ReadInt32(r);
    } else {
        // Codes in the extended range with no branch above, such as 1006, are consumed without
        // adding an item.
        dxf_SkipValue(code, r);
        return;
    }
    int32_t result = 0;
    if (!h.eedList) {
        // A list can only begin with an application name. The first accepted 1001 creates it;
        // later items, including the 1001 of a second application, go through acd_ParseEed.
        if (code != 1001) return;
        h.eedList = acd_NewEedList(&item);
        if (!h.eedList) result = DXF_NO_MEMORY;
    } else {
        result = acd_ParseEed(h.eedList, &item);
    }
    // Running out of memory is only noted here. dxf_ReadEntity reads on to the end of the entity
    // and reports it then, when the next entity is already known.
    if (result == DXF_NO_MEMORY) r->eedFailed = 1;
}

int32_t blockIndexOf(DxfReader* r, const char* name) {
    // The ordinary lookup comes first, and only when it fails are all names compared without
    // regard to case. With several names differing in case alone, the lowest index wins. An
    // unknown name gives a negative result.
    int32_t i = dxf_FindName(&r->blocks, name);
    if (i < 0)
        for (int32_t k = 0; k < r->blocks.count; ++k)
            if (strcasecmp(r->blocks.items[k], name) == 0) return k;
    return i;
}

bool insertGroup(DxfReader* r, int16_t code) {
    AcdInsertBody& b = r->body.insert;
    char text[1025];
    switch (code) {
    case 2: {
        dxf_ReadString(r, text, sizeof text);
        const int32_t i = blockIndexOf(r, text);
        // The body holds a 16-bit index, so anything from 32767 up counts as not found. The -1
        // makes dxf_ReadEntity return DXF_FAILED for this insert.
        b.blockIndex = int16_t(i >= 0 && i < 32767 ? i : -1);
        return true;
    }
    case 10: b.insertion[0] = dxf_ReadDouble(r); return true;
    case 20: b.insertion[1] = dxf_ReadDouble(r); return true;
    case 30: b.insertion[2] = dxf_ReadDouble(r); return true;
    case 41: b.scale[0] = dxf_ReadDouble(r); return true;
    case 42: b.scale[1] = dxf_ReadDouble(r); return true;
    case 43: b.scale[2] = dxf_ReadDouble(r); return true;
    case 44: b.columnSpacing = dxf_ReadDouble(r); return true;
    case 45: b.rowSpacing = dxf_ReadDouble(r); return true;
    case 50: {
        const double v = dxf_ReadDouble(r);
        // fmod takes off whole turns and keeps the sign: 450 becomes 90 degrees and -450 becomes
        // -90, then radians. Infinite or NaN input gives 0.
        b.rotation = isfinite(v) ? fmod(v, 360.0) * kRadians : 0;
        return true;
    }
    case 66: b.attributesFollow = uint16_t(dxf_ReadInt16(r)); return true;
    case 70: b.columnCount = dxf_ReadInt16(r); return true;
    case 71: b.rowCount = dxf_ReadInt16(r); return true;
    case 360: {
        Handle handle{};
        dxf_ReadHandle(r, &handle);
        // A handful of dictionaries is all an insert has; more are dropped.
        if (b.dictionaryCount >= 64) return true;
        // The array belongs to the reader and outlives the insert; only the count in the body
        // starts again at 0. Capacity goes 4, 8, 16 up to 64. If it cannot grow, this handle is
        // dropped and the insert is still read.
        if (b.dictionaryCount >= r->insertDictionaryCapacity) {
            const uint32_t want = r->insertDictionaryCapacity ? r->insertDictionaryCapacity * 2 : 4;
            auto* grown = static_cast<Handle*>(realloc(r->insertDictionaries, want * sizeof(Handle)));
            if (!grown) return true;
            r->insertDictionaries = grown;
            r->insertDictionaryCapacity = want;
        }
        r->insertDictionaries[b.dictionaryCount++] = handle;
        return true;
    }
    default: return false;
    }
}

bool dimensionGroup(DxfReader* r, int16_t code) {
    AcdDimensionBody& b = r->body.dimension;
    char text[1025];
    // The order here is the meaning of the last digit of the group code, and the tens digit picks
    // the axis. Code 24 gives points[4][1], the y of definition3. Reordering the list would send
    // coordinates to the wrong points.
    double* points[7] = {b.definition, b.textMiddle, b.insertion, b.definition2, b.definition3, b.definition4,
                         b.definition5};
    if (code >= 10 && code <= 36 && code % 10 <= 6) {
        points[code % 10][code / 10 - 1] = dxf_ReadDouble(r);
        return true;
    }
    switch (code) {
    case 1:
        dxf_ReadString(r, text, sizeof text);
        snprintf(b.text, sizeof b.text, "%s", text);
        return true;
    case 2: {
        dxf_ReadString(r, text, sizeof text);
        const int32_t i = blockIndexOf(r, text);
        // The index waits in the reader and is copied into the body by dxf_ReadEntity after the
        // last group. A name that is not found gives -1, and the dimension is then refused.
        r->dimensionBlock = int16_t(i >= 0 && i < 32767 ? i : -1);
        return true;
    }
    case 40: b.leaderLength = dxf_ReadDouble(r); return true;
    // Group 50 is the angle a linear dimension measures along. Its block is already laid out
    // at that angle, so it is no turn of the block, which a DXF file does not give.
    case 50: dxf_ReadDouble(r); return true;
    case 51: case 52: case 53: {
        double v = dxf_ReadDouble(r);
        v = isfinite(v) ? fmod(v, 360.0) * kRadians : 0;
        if (code == 51) b.horizontal = v;
        else if (code == 52) b.oblique = v;
        else b.textRotation = v;
        return true;
    }
    case 70: b.type = uint8_t(dxf_ReadInt16(r)); return true;
    default: return false;
    }
}

// The groups TEXT, ATTDEF and ATTRIB share, into the fields each body has at its own place.
struct TextFields {
    // These are pointers into the current body, filled by textFields, so one group reader can
    // serve three layouts. They hold as long as the body keeps that kind.
    double* insert;
    double *height, *rotation, *widthFactor, *oblique;
    double* align;
    int16_t* styleIndex;
    uint8_t *generationFlags, *hJustify, *vJustify;
    char* text;     // 1: the text, the default value or the value
    // A null pointer here or below means that the body has no such field. textGroup then returns
    // false without reading, and commonGroup disposes of the value.
    char* tag;      // 2
    char* prompt;   // 3
    uint8_t* attributeFlags;
    uint16_t* fieldLength;
    // Tells textGroup which group carries the vertical justification, since 73 has another use in
    // the attributes.
    int16_t vCode;   // 73 for TEXT, 74 for the attributes
};

double angleOf(DxfReader* r) {
    // Whole turns are removed and the sign stays, so -90 remains -90 degrees, unlike degrees()
    // below, which makes it 270.
    const double v = dxf_ReadDouble(r);
    return isfinite(v) ? fmod(v, 360.0) * kRadians : 0;
}

bool textGroup(DxfReader* r, const TextFields& f, int16_t code) {
    char text[1025];
    auto string = [&](char* into) {
        dxf_ReadString(r, text, sizeof text);
        // At most 256 characters and the terminator are written, so each target in TextFields has
        // to hold 257 bytes. Longer text is cut.
        snprintf(into, 257, "%s", text);
    };
    switch (code) {
    case 1: string(f.text); return true;
    case 2: if (!f.tag) return false; string(f.tag); return true;
    case 3: if (!f.prompt) return false; string(f.prompt); return true;
    case 7: {
        dxf_ReadString(r, text, sizeof text);
        const int32_t i = dxf_FindName(&r->styles, text);
        *f.styleIndex = int16_t(i >= 0 && i < 32767 ? i : r->defaultStyle);
        return true;
    }
    case 10: f.insert[0] = dxf_ReadDouble(r); return true;
    case 20: f.insert[1] = dxf_ReadDouble(r); return true;
    case 30: f.insert[2] = dxf_ReadDouble(r); return true;
    case 11: f.align[0] = dxf_ReadDouble(r); return true;
    case 21: f.align[1] = dxf_ReadDouble(r); return true;
    case 40: *f.height = dxf_ReadDouble(r); return true;
    case 41: *f.widthFactor = dxf_ReadDouble(r); return true;
    case 50: *f.rotation = angleOf(r); return true;
    case 51: *f.oblique = angleOf(r); return true;
    case 70: if (!f.attributeFlags) return false; *f.attributeFlags = uint8_t(dxf_ReadInt16(r)); return true;
    case 71: *f.generationFlags = uint8_t(dxf_ReadInt16(r)); return true;
    case 72: *f.hJustify = uint8_t(dxf_ReadInt16(r)); return true;
    case 73:
        // Group 73 is the vertical justification in TEXT and the field length in ATTRIB. ATTDEF
        // has neither use for it, so the group is left unread for commonGroup to skip.
        if (f.vCode == 73) {
            *f.vJustify = uint8_t(dxf_ReadInt16(r));
            return true;
        }
        if (!f.fieldLength) return false;
        *f.fieldLength = uint16_t(dxf_ReadInt16(r));
        return true;
    case 74: if (f.vCode != 74) return false; *f.vJustify = uint8_t(dxf_ReadInt16(r)); return true;
    default: return false;
    }
}

TextFields textFields(DxfReader* r, int32_t kind) {
    auto& b = r->body;
    if (kind == DXF_TEXT) {
        AcdTextBody& t = b.text;
        // The initialiser is positional: the values must follow the order of the members of
        // TextFields, and several neighbours share a type, so the compiler would not notice a
        // swap.
        return {t.insert, &t.height, &t.rotation, &t.widthFactor, &t.oblique, t.align, &t.styleIndex,
                &t.generationFlags, &t.hJustify, &t.vJustify, t.text, nullptr, nullptr, nullptr, nullptr, 73};
    }
    if (kind == DXF_ATTDEF) {
        AcdAttdefBody& t = b.attdef;
        return {t.insert, &t.height, &t.rotation, &t.widthFactor, &t.oblique, t.align, &t.styleIndex,
                &t.generationFlags, &t.hJustify, &t.vJustify, t.defaultValue, t.tag, t.prompt, &t.attributeFlags,
                nullptr, 74};
    }
    // Any kind other than TEXT and ATTDEF is taken as ATTRIB, so callers must pass one of these
    // three.
    AcdAttribBody& t = b.attrib;
    return {t.insert, &t.height, &t.rotation, &t.widthFactor, &t.oblique, t.align, &t.styleIndex,
            &t.generationFlags, &t.hJustify, &t.vJustify, t.value, t.tag, t.prompt, &t.attributeFlags,
            &t.fieldLength, 74};
}

// One group any entity may carry.
void commonGroup(DxfReader* r, int16_t code) {
    AcdEntityHeader& h = r->entity;
    char text[1025];
    switch (code) {
    case 5: dxf_ReadHandle(r, &h.handle); break;
    case 6: {
        dxf_ReadString(r, text, 32);
        const int32_t i = cachedIndex(g_linetypeCache, &r->linetypes, text);
        // A linetype missing from the table falls back to a reserved index: 257 for BYBLOCK,
        // otherwise 256, the same value an entity without group 6 starts with.
        h.linetypeIndex = i >= 0 ? uint16_t(i) : (strcmp(text, "BYBLOCK") == 0 ? 257 : 256);
        break;
    }
    case 8: {
        dxf_ReadString(r, text, sizeof text);
        const int32_t i = cachedIndex(g_layerCache, &r->layers, text);
        h.layerIndex = int16_t(i >= 0 ? i : r->defaultLayer);
        break;
    }
    case 38: h.elevation = dxf_ReadDouble(r); break;
    case 39: h.thickness = dxf_ReadDouble(r); break;
    case 48: h.linetypeScale = dxf_ReadDouble(r); break;
    case 62: {
        const int32_t c = dxf_ReadInt16(r);
        // Colour 0 is stored as 257 and values from 258 up as 256; 1 to 257 and negative values
        // pass unchanged.
        h.colour = c == 0 ? 257 : (c >= 258 ? 256 : c);
        break;
    }
    case 60: h.invisible = uint16_t(dxf_ReadInt16(r)); break;
    case 67: h.paperSpace = uint8_t(dxf_ReadInt16(r)); break;
    case 210: h.extrusion[0] = dxf_ReadDouble(r); break;
    case 220: h.extrusion[1] = dxf_ReadDouble(r); break;
    case 230: h.extrusion[2] = dxf_ReadDouble(r); break;
    case 370: h.lineweight = lineweightIndex(dxf_ReadInt16(r)); break;
    default:
        // Whatever nobody has claimed ends here. The value must be consumed even if unknown, or
        // the next read would take it for a group code.
        if (code >= 1000 && code <= 1071) extendedData(r, code);
        else dxf_SkipValue(code, r);
        break;
    }
}

// A coordinate group 1x/2x/3x into points[x]: true when taken.
bool pointGroup(DxfReader* r, int16_t code, double (*points)[3], int32_t count) {
    // Code 21 gives axis 1 of point 1. Codes outside 10 to 39, or a point number at or past count,
    // return false before anything is read, so the group stays available to commonGroup.
    if (code < 10 || code > 39) return false;
    const int32_t axis = code / 10 - 1;
    const int32_t which = code % 10;
    if (which >= count) return false;
    points[which][axis] = dxf_ReadDouble(r);
    return true;
}

double degrees(DxfReader* r) {
    double v = dxf_ReadDouble(r);
    if (!isfinite(v)) return 0;
    // -90 becomes 270, and -450 leaves a remainder of -90 and becomes 270 too. Positive angles are
    // not reduced: 450 stays 450 degrees before the conversion.
    if (v < 0) v = fmod(v, 360.0) + 360.0;   // as adding 360 while negative, in one step
    return v * kRadians;
}

bool bodyGroup(DxfReader* r, int32_t kind, int16_t code) {
    auto& b = r->body;
    switch (kind) {
    case DXF_LINE: {
        // The point pair is a local copy preloaded from the body, since pointGroup sets one
        // coordinate per call and the other five have to survive the copy back.
        double p[2][3] = {{b.line.start[0], b.line.start[1], b.line.start[2]},
                          {b.line.end[0], b.line.end[1], b.line.end[2]}};
        if (!pointGroup(r, code, p, 2)) return false;
        memcpy(b.line.start, p[0], sizeof p[0]);
        memcpy(b.line.end, p[1], sizeof p[1]);
        return true;
    }
    case DXF_POINT:
        if (code == 50) {
            dxf_ReadDouble(r);
            return true;
        }
        // The single point is passed as an array of one row, and the count of 1 limits it to codes
        // 10, 20 and 30.
        return pointGroup(r, code, reinterpret_cast<double(*)[3]>(b.point.location), 1);
    case DXF_CIRCLE:
        if (code == 40) {
            b.circle.radius = dxf_ReadDouble(r);
            return true;
        }
        return pointGroup(r, code, reinterpret_cast<double(*)[3]>(b.circle.centre), 1);
    case DXF_ARC:
        if (code == 40) b.arc.radius = dxf_ReadDouble(r);
        else if (code == 50) b.arc.startAngle = degrees(r);
        else if (code == 51) b.arc.endAngle = degrees(r);
        else return pointGroup(r, code, reinterpret_cast<double(*)[3]>(b.arc.centre), 1);
        return true;
    case DXF_ELLIPSE: {
        if (code == 40) b.ellipse.ratio = dxf_ReadDouble(r);
        else if (code == 41) b.ellipse.startParam = dxf_ReadDouble(r);
        else if (code == 42) b.ellipse.endParam = dxf_ReadDouble(r);
        else if (code % 10 == 0) return pointGroup(r, code, reinterpret_cast<double(*)[3]>(b.ellipse.centre), 1);
        else if (code % 10 == 1) {
            // Codes such as 1001 and 1071 also end in 1. The range check leaves them unread, so
            // they still reach the extended data.
            if (code < 10 || code > 39) return false;
            b.ellipse.majorAxis[code / 10 - 1] = dxf_ReadDouble(r);
        } else {
            return false;
        }
        return true;
    }
    case DXF_TRACE:
    case DXF_SOLID: return pointGroup(r, code, b.trace.corners, 4);
    case DXF_POLYLINE:
        switch (code) {
        case 30: b.polyline.elevation = dxf_ReadDouble(r); return true;
        // The x and y here are consumed and not kept; only the z of group 30 is used, as the
        // elevation.
        case 10: case 20: dxf_ReadDouble(r); return true;
        case 40: b.polyline.startWidth = dxf_ReadDouble(r); return true;
        case 41: b.polyline.endWidth = dxf_ReadDouble(r); return true;
        case 66: dxf_ReadInt16(r); return true;
        case 70: b.polyline.flags = uint16_t(dxf_ReadInt16(r)); return true;
        case 71: b.polyline.mCount = uint16_t(dxf_ReadInt16(r)); return true;
        case 72: b.polyline.nCount = uint16_t(dxf_ReadInt16(r)); return true;
        case 73: b.polyline.mDensity = uint16_t(dxf_ReadInt16(r)); return true;
        case 74: b.polyline.nDensity = uint16_t(dxf_ReadInt16(r)); return true;
        case 75: b.polyline.surfaceType = uint16_t(dxf_ReadInt16(r)); return true;
        default: return false;
        }
    case DXF_VERTEX:
        switch (code) {
        case 10: b.vertex.x = dxf_ReadDouble(r); return true;
        case 20: b.vertex.y = dxf_ReadDouble(r); return true;
        case 30: b.vertex.z = dxf_ReadDouble(r); return true;
        case 40: b.vertex.startWidth = toFloat(dxf_ReadDouble(r)); return true;
        case 41: b.vertex.endWidth = toFloat(dxf_ReadDouble(r)); return true;
        case 42: b.vertex.bulge = toFloat(dxf_ReadDouble(r)); return true;
        case 70: b.vertex.flags = uint16_t(dxf_ReadInt16(r)); return true;
        case 71: case 72: case 73: case 74: b.vertex.faces[code - 71] = dxf_ReadInt16(r); return true;
        default: return false;
        }
    case DXF_LWPOLYLINE: return lwGroup(r, code);
    case DXF_HATCH: return dxf_HatchGroup(r, code);
    case DXF_VIEWPORT: return dxf_ViewportGroup(r, code);
    case DXF_IMAGE: case DXF_WIPEOUT: return dxf_ImageGroup(r, code);
    case DXF_OLE2FRAME: return dxf_OleGroup(r, code);
    case DXF_REGION: case DXF_3DSOLID: case DXF_BODY: return dxf_AcisGroup(r, code);
    case DXF_SPLINE: return splineGroup(r, code);
    case DXF_INSERT: return insertGroup(r, code);
    // The second reader sees only groups that the first has declined, so a code handled in
    // dimensionGroup never reaches the overrides.
    case DXF_DIMENSION: return dimensionGroup(r, code) || dxf_DimensionOverrideGroup(r, code);
    case DXF_TEXT: case DXF_ATTDEF: case DXF_ATTRIB: return textGroup(r, textFields(r, kind), code);
    case DXF_MTEXT: case DXF_SHAPE: case DXF_LEADER: case DXF_MLINE: case DXF_TOLERANCE:
        return dxf_AnnotationGroup(r, kind, code);
    case DXF_3DFACE:
        if (code == 70) {
            b.face.invisibleEdges = uint16_t(dxf_ReadInt16(r));
            return true;
        }
        return pointGroup(r, code, b.face.corners, 4);
    case DXF_BLOCK: {
        char text[1025];
        switch (code) {
        case 2:
            dxf_ReadString(r, text, sizeof text);
            snprintf(b.block.name, sizeof b.block.name, "%s", text);
            return true;
        // Going through uint16_t stops the sign from spreading: a stored -32768 becomes 32768 and
        // not 0xFFFF8000.
        case 70: b.block.flags = uint32_t(uint16_t(dxf_ReadInt16(r))); return true;
        case 10: b.block.base[0] = dxf_ReadDouble(r); return true;
        case 20: b.block.base[1] = dxf_ReadDouble(r); return true;
        case 30: b.block.base[2] = dxf_ReadDouble(r); return true;
        case 1:
            dxf_ReadString(r, text, sizeof text);
            snprintf(b.block.xrefPath, sizeof b.block.xrefPath, "%s", text);
            return true;
        case 3: dxf_SkipValue(code, r); return true;
        default: return false;
        }
    }
    default: return false;
    }
}

} // namespace

// This list decides whether dxf_ReadEntity parses an entity or passes over it, so a new kind needs
// an entry here besides its cases in driverKind and bodyGroup. ENDBLK and SEQEND are listed
// although they have no body groups; their header still counts.
int32_t dxf_HasReader(int32_t kind) {
    switch (kind) {
    case DXF_LINE: case DXF_POINT: case DXF_CIRCLE: case DXF_ARC: case DXF_ELLIPSE: case DXF_TRACE:
    case DXF_SOLID: case DXF_3DFACE: case DXF_BLOCK: case DXF_ENDBLK: case DXF_POLYLINE: case DXF_VERTEX:
    case DXF_SEQEND: case DXF_LWPOLYLINE: case DXF_SPLINE: case DXF_INSERT: case DXF_DIMENSION:
    case DXF_TEXT: case DXF_ATTDEF: case DXF_ATTRIB: case DXF_HATCH: case DXF_VIEWPORT:
    case DXF_IMAGE: case DXF_WIPEOUT: case DXF_OLE2FRAME:
        return 1;
    case DXF_REGION: case DXF_3DSOLID: case DXF_BODY:
        return 1;
    case DXF_MTEXT: case DXF_SHAPE: case DXF_LEADER: case DXF_MLINE: case DXF_TOLERANCE:
        return 1;
    default: return 0;
    }
}

// Skips to the next group 0 whose name is a known kind and returns that kind. The contents of
// unknown entities are consumed on the way, group by group.
int32_t dxf_NextEntity(DxfReader* r) {
    char value[1025];
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code != 0) {
            dxf_SkipValue(code, r);
            continue;
        }
        dxf_ReadString(r, value, sizeof value);
        const int32_t kind = dxf_EntityKind(value);
        if (kind != DXF_NONE) return kind;
    }
}

// Expects the group 0 naming this entity to be consumed already. It reads up to and including the
// next group 0 and puts that kind in *next, on refusal as well, so a caller can go on after any
// result. 0 means the header and body are ready; -1 means the kind has no reader.
int32_t dxf_ReadEntity(DxfReader* r, int32_t kind, int32_t* next) {
    if (!dxf_HasReader(kind)) {
        *next = dxf_NextEntity(r);
        return -1;
    }
    AcdEntityHeader& h = r->entity;
    // Data of the previous entity is let go here and not when its own call ends, so its body stays
    // usable between the two calls.
    dxf_ReleaseHatch(r);
    dxf_ReleaseImage(r);
    dxf_ReleaseOle(r);
    dxf_ReleaseAcis(r);
    h.kind = driverKind(kind, r->info.versionCode);
    // These defaults stand for groups the file leaves out: extrusion along z, 256 for colour and
    // linetype, scale 1 and lineweight index 31.
    h.elevation = h.thickness = 0;
    h.extrusion[0] = h.extrusion[1] = 0, h.extrusion[2] = 1;
    h.linetypeIndex = 256;
    h.colour = 256;
    h.linetypeScale = 1;
    h.paperSpace = 0;
    h.invisible = 0;
    h.lineweight = 31;
    // The previous entity's extended data went with it (the driver copies what it keeps).
    acd_FreeEedList(h.eedList);
    h.eedList = nullptr;
    // Without this reset, an application accepted on the previous entity would let in items that
    // come before this entity's first 1001.
    r->eedAccepted = 0;
    r->eedFailed = 0;
    // Clearing sets every count in the body to 0, which is what keeps arrays left in the reader
    // from being taken as this entity's data. It has to come before the defaults below, which it
    // would otherwise wipe out.
    memset(&r->body, 0, sizeof r->body);
    if (kind == DXF_INSERT) {
        AcdInsertBody& b = r->body.insert;
        b.scale[0] = b.scale[1] = b.scale[2] = 1;
        b.rowCount = b.columnCount = 1;
        // An insert that never gives group 2 keeps -1 and is refused at the end like one with an
        // unknown block.
        b.blockIndex = -1;
    }
    if (kind == DXF_DIMENSION) {
        AcdDimensionBody& b = r->body.dimension;
        b.unused = 65535;
        b.scale[0] = b.scale[1] = b.scale[2] = 1;
        b.styleIndex = -1;
    }
    if (kind == DXF_TEXT || kind == DXF_ATTDEF || kind == DXF_ATTRIB) {
        const TextFields f = textFields(r, kind);
        *f.styleIndex = int16_t(r->defaultStyle);
        *f.widthFactor = 1;
        if (kind == DXF_ATTDEF) r->body.attdef.one = 1;
        if (kind == DXF_ATTRIB) r->body.attrib.one = 1;
        if (kind == DXF_TEXT) r->body.text.spacingFactor = 1;
    }
    // Without groups 40 to 42 this describes a full circle: parameters from 0 to two pi and a
    // ratio of 1.
    if (kind == DXF_ELLIPSE) r->body.ellipse.endParam = 6.283185307179586, r->body.ellipse.ratio = 1;
    // finishVertex does not replace this mark, so a vertex without groups 40 and 41 is handed on
    // with kNoWidth in its widths.
    if (kind == DXF_VERTEX) r->body.vertex.startWidth = r->body.vertex.endWidth = kNoWidth;
    // These two sit in the reader and not in the body, so the memset above does not clear them and
    // the width of the last polyline would carry over.
    if (kind == DXF_LWPOLYLINE) r->lwWidth = 0, r->lwWidthGiven = 0;
    if (kind == DXF_HATCH) dxf_BeginHatch(r);
    if (kind == DXF_VIEWPORT) dxf_BeginViewport(r);
    if (kind == DXF_IMAGE || kind == DXF_WIPEOUT) dxf_BeginImage(r);
    if (kind == DXF_OLE2FRAME) dxf_BeginOle(r);
    if (kind == DXF_REGION || kind == DXF_3DSOLID || kind == DXF_BODY) dxf_BeginAcis(r);
    if (dxf_IsAnnotation(kind) || kind == DXF_DIMENSION) dxf_BeginAnnotation(r, kind);
    char value[1025];
    for (;;) {
        const int16_t code = dxf_ReadGroupCode(r);
        if (code == 0) {
            dxf_ReadString(r, value, sizeof value);
            int32_t k = dxf_EntityKind(value);
            // An unknown name after this entity is passed over whole, so *next holds a kind that
            // dxf_EntityKind recognises.
            if (k == DXF_NONE) k = dxf_NextEntity(r);
            *next = k;
            break;
        }
        // The body reader goes first because codes overlap: 70 or 40 means something else for each
        // kind. Returning false has to mean that the value is still unread, since commonGroup then
        // reads or skips it.
        if (!bodyGroup(r, kind, code)) commonGroup(r, code);
    }
    if (kind == DXF_LWPOLYLINE) finishLwPolyline(r);
    if (kind == DXF_SPLINE) {
        AcdSplineBody& b = r->body.spline;
        // The body gets the pointers only now, because a repeated count group replaces the arrays
        // while reading. The reader goes on owning them.
        b.knots = r->splineKnots;
        b.weights = r->splineWeights;
        b.controlPoints = r->splinePoints;
        b.fitPoints = r->splineFit;
        if (!b.knots) b.knotCount = 0;
        if (!b.controlPoints) b.controlCount = 0;
        if (!b.fitPoints) b.fitCount = 0;
    }
    if (kind == DXF_VERTEX) finishVertex(r, r->info.versionCode);
    if (kind == DXF_HATCH) {
        const int32_t kept = dxf_FinishHatch(r);
        // A non-zero result ends the call and goes to the caller as it is. *next is already set,
        // and the entity takes no number from entityCounter. The finishing steps below work the
        // same way.
        if (kept != 0) return kept;
    }
    if (kind == DXF_REGION || kind == DXF_3DSOLID || kind == DXF_BODY) {
        const int32_t kept = dxf_FinishAcis(r);
        if (kept != 0) return kept;
    }
    if (kind == DXF_IMAGE || kind == DXF_WIPEOUT) {
        const int32_t kept = dxf_FinishImage(r);
        if (kept != 0) return kept;
    }
    if (kind == DXF_OLE2FRAME) {
        const int32_t kept = dxf_FinishOle(r);
        if (kept != 0) return kept;
    }
    if (kind == DXF_VIEWPORT) {
        const int32_t kept = dxf_FinishViewport(r);
        if (kept != 0) return kept;
    }
    if (dxf_IsAnnotation(kind) || kind == DXF_DIMENSION) {
        const int32_t kept = dxf_FinishAnnotation(r, kind);
        if (kept != 0) return kept;
    }
    if (r->eedFailed) return DXF_NO_MEMORY;
    if (kind == DXF_INSERT) {
        AcdInsertBody& b = r->body.insert;
        b.dictionaries = b.dictionaryCount ? r->insertDictionaries : nullptr;
        // More than one cell makes it a MINSERT: 3 rows of 2 columns are 6 cells and give kind 8.
        // R12 versions keep 14 for both.
        if (r->info.versionCode >= 5 && int32_t(b.rowCount) * b.columnCount > 1) h.kind = 8;
        // An insert of a block the drawing does not hold is neither converted nor stored.
        if (b.blockIndex < 0) return DXF_FAILED;
    }
    if (kind == DXF_DIMENSION) {
        r->body.dimension.blockIndex = r->dimensionBlock;
        if (r->dimensionBlock < 0) return DXF_FAILED;
    }
    if (kind == DXF_POLYLINE && r->info.versionCode >= 5) {
        const uint16_t f = r->body.polyline.flags;
        // The first matching flag decides, in the order 64, 16, 8. Flags of 17 give 30, 9 gives
        // 16, and 1 gives 15.
        h.kind = (f & 64) ? 29 : (f & 16) ? 30 : (f & 8) ? 16 : 15;
    }
    h.entityMode = h.paperSpace ? 3 : 5;
    // The position is a running number of the entities delivered, not a byte offset. Refused and
    // skipped entities return earlier and leave no gap in it.
    ++r->entityCounter;
    h.filePosition = r->entityCounter;
    return 0;
}
