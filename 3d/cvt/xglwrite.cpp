// The compressed XGL document of a medium 3D interface: the header at open, one element group
// per mesh writer call, the closing element at close, all compressed as one zlib stream into
// the storage that property 158 of the page's parent names. Numbers are printed in the C
// locale; element texts follow each other without separators.
#include <charconv>
#include <cmath>
#include <cstring>

#include "cvt.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

// Text runs from the mesh writers through the Text appender into s->text, is compressed by Flush
// into s->zipped and written to s->output by Put. xgl_Start has to open output and stream before
// xgl_WriteMesh or xgl_WritePolygonMesh may append, and xgl_Finish ends the stream and releases
// what was opened. Everything shares one Medium3DScene: its id counters tie faces, materials and
// objects together, and its failed flag, once set, makes later calls return -1 and drops the text
// still gathered.
constexpr const char* kXgl = "xglwrite";
// The buffer is allocated one byte larger, because Flush puts a terminator at textUsed, which may
// equal kText.
constexpr size_t kText = 16384;    // texts gathered before each compression call
constexpr size_t kZipped = 65536;  // the compression's output buffer
// The largest double has 309 digits before the point; with sign, point and six decimals that is
// 317 characters.
constexpr size_t kNumber = 400;    // the longest number: a double in fixed form

// Decides for the odd writer kinds and the polygon mesh whether a material is written in full or
// with its ambient and diffuse colours alone.
bool Vrml(const Medium3DScene* s) { return s->sourceFormat == kFormatVrml1 || s->sourceFormat == kFormatVrml97; }

// The bytes the compression placed, written whole; the first failure stops the document.
void Put(Medium3DScene* s, int32_t placed) {
    // A negative count is a failed compression, and one above the buffer's size cannot be a valid
    // length. Zero is no error: there is just nothing to write yet.
    if (placed < 0 || placed > int32_t(kZipped)) {
        s->failed = 1;
        return;
    }
    if (placed > 0 && FLR_Write(s->output, s->zipped, placed) != placed) s->failed = 1;
}

// Compresses the gathered text as a terminated string, since GZX_Zip gets no length. textUsed
// returns to 0 even after a failure, so Room always finds space and the writers need no error
// checks of their own.
void Flush(Medium3DScene* s) {
    if (!s->textUsed) return;
    s->text[s->textUsed] = '\0';
    s->textUsed = 0;
    if (!s->failed) Put(s, GZX_Zip(s->text, s->zipped));
}

// Appends to the scene's text buffer. Its methods return the object, so that calls chain, and
// report no errors: a failure shows only in s->failed.
struct Text {
    Medium3DScene* s;
    E3D_Medium* t;
    char* Room(size_t n) {
        // Nothing is split across two compression calls: with 16380 bytes used, a request for 8
        // flushes first and starts again at 0. n must not exceed kText, and the caller advances
        // textUsed itself by what it really wrote.
        if (s->textUsed + n > kText) Flush(s);
        return s->text + s->textUsed;
    }
    Text& operator<<(const char* lit) {
        const size_t n = std::strlen(lit);
        std::memcpy(Room(n), lit, n);
        s->textUsed += n;
        return *this;
    }
    Text& Int(int64_t v) {
        // An int64_t takes at most 20 characters with its sign. to_chars adds no terminator, so
        // the end pointer alone gives the new length.
        char* p = Room(24);
        s->textUsed = size_t(std::to_chars(p, p + 24, v).ptr - s->text);
        return *this;
    }
    Text& Num(double v, int precision) {
        char* p = Room(kNumber);
        // The fast path serves precision 4 only; other precisions, and values Fixed4 declines, go
        // to to_chars.
        char* end = precision == 4 ? Fixed4(p, v) : nullptr;
        if (!end) end = std::to_chars(p, p + kNumber, v, std::chars_format::fixed, precision).ptr;
        s->textUsed = size_t(end - s->text);
        return *this;
    }
    // Four decimals from the integer nearest v · 10⁴, which gives to_chars' digits unless the
    // product lies within its rounding error of a half (or is too large to be exact): nullptr
    // then, and to_chars decides. Most of a document's text is these numbers.
    static char* Fixed4(char* p, double v) {
        const double a = std::fabs(v);
        // Written as a negated comparison so that NaN is declined too, along with infinity and
        // large values.
        if (!(a < 1e9)) return nullptr;
        const double scaled = a * 10000.0, whole = std::floor(scaled), part = scaled - whole;
        // The tolerance grows with the value and reaches one half at about 5e11, so from a
        // magnitude of about 5e7 up every number goes to to_chars.
        if (std::fabs(part - 0.5) <= 1e-12 * (scaled + 1)) return nullptr;
        // Rounding comes before the split into whole and decimals, so a carry reaches the whole
        // part: 0.99996 scales to 9999.6, n becomes 10000 and the text is 1.0000.
        const uint64_t n = uint64_t(whole) + (part > 0.5 ? 1 : 0);
        // The sign bit is asked rather than v < 0, so that -0.0 and -0.00001 both give -0.0000, as
        // to_chars would.
        if (std::signbit(v)) *p++ = '-';
        p = std::to_chars(p, p + 24, n / 10000).ptr;
        *p++ = '.';
        const uint32_t f = uint32_t(n % 10000);
        // Each digit is placed separately to keep leading zeros: 2.0046 gives n = 20046, f = 46
        // and the decimals 0046.
        p[0] = char('0' + f / 1000), p[1] = char('0' + f / 100 % 10), p[2] = char('0' + f / 10 % 10), p[3] = char('0' + f % 10);
        return p + 4;
    }
    // Three numbers with commas between them. The offset, when given, is added before rounding, so
    // the sum is rounded once.
    Text& Triple(const double* v, int precision = 4, const double* offset = nullptr) {
        for (int i = 0; i < 3; ++i) {
            if (i) *this << ",";
            Num(offset ? v[i] + offset[i] : v[i], precision);
        }
        return *this;
    }
    // A name as XML text: any length, the markup characters escaped.
    Text& Escaped(const char* name) {
        // A null name counts as an empty one. Going byte by byte lets a long name cross a flush,
        // which one copy of the whole could not.
        for (const char* p = name ? name : ""; *p; ++p) {
            switch (*p) {
            case '&': *this << "&amp;"; break;
            case '<': *this << "&lt;"; break;
            case '>': *this << "&gt;"; break;
            case '"': *this << "&quot;"; break;
            default: *Room(1) = *p, ++s->textUsed;
            }
        }
        return *this;
    }
};

// m holds 14 doubles: ambient at 0, diffuse at 3, specular at 6, emissive at 9, shine at 12 and
// alpha at 13. Alpha is written before shine although it lies after it.
void Material(Text& x, int32_t id, const double* m, bool full) {
    x << "<MAT ID=\"";
    x.Int(id) << "\">";
    x << "<AMB>";
    x.Triple(m) << "</AMB>";
    x << "<DIFF>";
    x.Triple(m + 3) << "</DIFF>";
    if (full) {
        x << "<SPEC>";
        x.Triple(m + 6) << "</SPEC>";
        x << "<EMISS>";
        x.Triple(m + 9) << "</EMISS>";
        x << "<ALPHA>";
        x.Num(m[13], 6) << "</ALPHA>";
        x << "<SHINE>";
        x.Num(m[12], 6) << "</SHINE>";
    }
    x << "</MAT>";
}

// Takes the mesh id from the counter without advancing it. The object that follows must name the
// same id, so the counter may not move in between unless the id was kept in meshReference.
void MeshOpen(Text& x, bool surface) {
    x << "<MESH ID=\"";
    x.Int(x.s->meshIdCounter) << "\">";
    if (surface) x << "<SURFACE/>";
}

void Point(Text& x, int64_t id, const double* p, const double* offset = nullptr) {
    x << "<P ID=\"";
    x.Int(id) << "\">";
    x.Triple(p, 4, offset) << "</P>";
}

void Normal(Text& x, int64_t id, const double* n) {
    x << "<N ID=\"";
    x.Int(id) << "\">";
    x.Triple(n) << "</N>";
}

// v holds indices into the vertex array and base is the id of vertex 0: with base 5 the indices 0,
// 1, 2 refer to points 5, 6, 7. Normals are referred to by the same ids, so they have to be
// numbered as the points are.
void Face(Text& x, int64_t material, const uint32_t* v, int64_t base, bool normals) {
    static const char* const open[] = {"<FV1><PREF>", "<FV2><PREF>", "<FV3><PREF>"};
    static const char* const close[] = {"</FV1>", "</FV2>", "</FV3>"};
    x << "<F><MATREF>";
    x.Int(material) << "</MATREF>";
    for (int k = 0; k < 3; ++k) {
        x << open[k];
        // Widened before the addition, as index plus base can exceed 32 bits.
        x.Int(int64_t(v[k]) + base) << "</PREF>";
        if (normals) {
            x << "<NREF>";
            x.Int(int64_t(v[k]) + base) << "</NREF>";
        }
        x << close[k];
    }
    x << "</F>";
}

void Transform(Text& x) {
    const Medium3DScene* s = x.s;
    x << "<TRANSFORM>";
    x << "<FORWARD>";
    x.Triple(s->forward) << "</FORWARD>";
    x << "<UP>";
    x.Triple(s->up) << "</UP>";
    x << "<POSITION>";
    x.Triple(s->position) << "</POSITION>";
    // A scale within 0.00001 of 1 is left out.
    if (std::fabs(s->scale - 1.0) > 1e-5) {
        x << "<SCALE>";
        x.Num(s->scale, 6) << "</SCALE>";
    }
    x << "</TRANSFORM>";
}

// A null name leaves out both the data block and the name element, while an empty one still writes
// them.
void Object(Text& x, const char* name, int32_t meshReference, bool transform) {
    x << "<OBJECT>";
    if (name) {
        x << "<DATA ORG=\"Quorel Corporation\">";
        x << "<STR NAME=\"OBJECTNAME\">";
        x.Escaped(name) << "</STR>";
        x << "</DATA>";
        x << "<NAME>";
        x.Escaped(name) << "</NAME>";
    }
    x << "<MESHREF>";
    x.Int(meshReference) << "</MESHREF>";
    if (transform) Transform(x);
    x << "</OBJECT>";
}

// Refers to the counter's current mesh, so it has to follow the mesh before the counter changes.
// It writes no transform.
void FixedObject(Text& x, bool line) {
    x << "<OBJECT>";
    x << "<DATA ORG=\"Quorel Corporation\">";
    // The literal opens the element and holds its text; the next statement closes it.
    x << (line ? "<STR NAME=\"LINE\">line" : "<STR NAME=\"POINT\">point");
    x << "</STR>";
    x << "</DATA>";
    x << "<MESHREF>";
    x.Int(x.s->meshIdCounter) << "</MESHREF>";
    x << "</OBJECT>";
}

// Line refers to this style by lineStyleId, so a mesh with lines writes it first.
void LineStyle(Text& x) {
    const Medium3DScene* s = x.s;
    x << "<LINESTYLE ID=\"";
    x.Int(s->lineStyleId) << "\">";
    x << "<LINEWIDTH>";
    x.Num(s->lineWidth, 6) << "</LINEWIDTH>";
    x << "<LINEPATTERN>" << s->linePattern << "</LINEPATTERN>";
    x << "</LINESTYLE>";
}

void Line(Text& x, int64_t material, const uint32_t* ends, int64_t base) {
    x << "<L><MATREF>";
    x.Int(material) << "</MATREF>";
    x << "<LV1><PREF>";
    x.Int(int64_t(ends[0]) + base) << "</PREF></LV1>";
    x << "<LV2><PREF>";
    x.Int(int64_t(ends[1]) + base) << "</PREF></LV2>";
    x << "<LINESTYLEREF>";
    x.Int(x.s->lineStyleId) << "</LINESTYLEREF>";
    x << "</L>";
}

void PointStyle(Text& x) {
    x << "<POINTSTYLE ID=\"";
    x.Int(x.s->pointStyleId) << "\">";
    x << "<POINTSIZE>";
    x.Num(x.s->pointSize, 6) << "</POINTSIZE>";
    x << "</POINTSTYLE>";
}

// The index is the finished point id; unlike in Line, no base is added here.
void PointElement(Text& x, int64_t material, int64_t index) {
    x << "<PT><MATREF>";
    x.Int(material) << "</MATREF>";
    x << "<PV1><PREF>";
    x.Int(index) << "</PREF></PV1>";
    x << "<POINTSTYLEREF>";
    x.Int(x.s->pointStyleId) << "</POINTSTYLEREF>";
    x << "</PT>";
}

// Points (and normals) 0 to n - 1 from the arrays, numbered from `base`.
void Points(Text& x, const double* v, const double* n, uint32_t count, int64_t base, uint32_t from = 0) {
    // Without vertices the normals are dropped too, as their ids would match no point.
    if (!v) return;
    // base shifts the ids and from the place read: with both at 4, the first point is id 4 read
    // from v + 12. All points come before the first normal.
    for (uint32_t i = 0; i < count; ++i) Point(x, base + i, v + 3 * (size_t(from) + i));
    if (n)
        for (uint32_t i = 0; i < count; ++i) Normal(x, base + i, n + 3 * (size_t(from) + i));
}

// Null triangles are skipped but keep their place, so perTriangle is indexed by the triangle's
// number and not by the count of faces written. Without perTriangle every face takes the one
// material.
void Faces(Text& x, int64_t material, int64_t base, bool normals, const int32_t* perTriangle = nullptr) {
    const Medium3DScene* s = x.s;
    if (!s->triangles) return;
    for (uint32_t i = 0; i < s->triangleCount; ++i)
        if (s->triangles[i]) Face(x, perTriangle ? perTriangle[i] : material, s->triangles[i], base, normals);
}

// ---- the writers ----
void SurfaceMesh(Text& x, const char* name, bool normals) {
    Medium3DScene* s = x.s;
    MeshOpen(x, true);
    Points(x, s->vertices, normals ? s->vertexNormals : nullptr, s->vertexCount, 0);
    // Faces refer to normals only when the line above wrote them.
    Faces(x, s->materialReference, 0, normals && s->vertexNormals);
    x << "</MESH>";
    // For an IGES source the variant without normals leaves the transform out; the one with
    // normals obeys transformFlag alone.
    const bool transform = s->transformFlag && (normals || s->sourceFormat != kFormatIges);
    Object(x, name, s->meshIdCounter, transform);
}

// With lineOutput off nothing is written, yet xgl_WriteMesh still counts the call as a success.
void LineSet(Text& x) {
    Medium3DScene* s = x.s;
    if (!s->lineOutput) return;
    MeshOpen(x, false);
    LineStyle(x);
    // The position is added to each point here, because the object written below carries no
    // transform.
    if (s->lineVertices)
        for (uint32_t i = 0; i < s->lineVertexCount; ++i) Point(x, i, s->lineVertices + 3 * size_t(i), s->position);
    if (s->segments)
        for (uint32_t i = 0; i < s->segmentCount; ++i)
            if (s->segments[i]) Line(x, s->materialReference, s->segments[i], 0);
    x << "</MESH>";
    FixedObject(x, true);
}

void PointSet(Text& x) {
    Medium3DScene* s = x.s;
    MeshOpen(x, false);
    PointStyle(x);
    // lineVertexCount is the number of points here as well; pointCount counts the references to
    // them.
    if (s->points)
        for (uint32_t i = 0; i < s->lineVertexCount; ++i) Point(x, i, s->points + 3 * size_t(i));
    if (s->pointReferences)
        for (uint32_t i = 0; i < s->pointCount; ++i)
            if (s->pointReferences[i]) PointElement(x, s->materialReference, *s->pointReferences[i]);
    x << "</MESH>";
    FixedObject(x, false);
}

// Maps the even kinds 2, 4, up to 16 to the slots 0 to 7 of stage, base and counter.
int StageIndex(int32_t kind) { return kind / 2 - 1; }

void StageOpen(Text& x, int32_t kind) {
    Medium3DScene* s = x.s;
    const int k = StageIndex(kind);
    MeshOpen(x, true);
    // Kept for StageClose, so that the object names this mesh even if the counter has moved by
    // then.
    s->meshReference = s->meshIdCounter;
    if (kind == 2 || kind == 6 || kind == 8 || kind == 10 || kind == 12) s->firstMaterial = 1;
    // Kind 2 numbers its points from 1, the other staged kinds from 0.
    s->base[k] = kind == 2 ? 1 : 0;
    // Kind 10 is spared here and at the close, so its material ids run on from one mesh to the
    // next.
    if (kind != 10) s->counter[k] = 0;
}

// A false transform suppresses the element whatever the flag says. The key comparison comes before
// the object is written.
void StageClose(Text& x, const char* name, bool compare, bool transform) {
    if (compare) c3d_TransformKeyCompare(x.t);
    x << "</MESH>";
    Object(x, name, x.s->meshReference, transform && x.s->transformFlag);
}

// A material block of a staged writer when the current material changed.
void ChangedMaterial(Text& x, int k) {
    // An unchanged material writes nothing and leaves the counter alone, so the next faces refer
    // to the last one written. The first change in a mesh gets id 1, except that kind 10 does not
    // come through here.
    if (!c3d_MaterialChanged(x.t)) return;
    ++x.s->counter[k];
    Material(x, x.s->counter[k], x.s->material, true);
}

// One mesh takes several calls, steered by the caller through s->stage: 0 opens it, 1 appends a
// part and may repeat, 2 closes it with its object. Other values write nothing.
void Staged(Text& x, int32_t kind, const char* name) {
    Medium3DScene* s = x.s;
    const int k = StageIndex(kind);
    const int32_t stage = s->stage[k];
    if (stage == 0) {
        StageOpen(x, kind);
        return;
    }
    uint32_t& base = s->base[k];
    if (stage == 2) {
        switch (kind) {
        case 4: StageClose(x, name, false, true); break;
        // Kind 6 has already added the position to its points, and its object gets no transform.
        case 6: StageClose(x, name, true, false); break;
        default: StageClose(x, name, true, true); break;
        }
        base = kind == 2 ? 1 : 0;
        if (kind != 10) s->counter[k] = 0;
        return;
    }
    if (stage != 1) return;
    switch (kind) {
    // Each patch has its own arrays with indices from 0. After a patch of 4 vertices, with ids 1
    // to 4, base is 5, so index 0 of the next patch becomes point 5.
    case 2:
        ChangedMaterial(x, k);
        x << "<PATCH>";
        Points(x, s->vertices, s->vertexNormals, s->vertexCount, base);
        Faces(x, s->counter[k], base, s->vertexNormals != nullptr);
        x << "</PATCH>";
        base += s->vertexCount;
        break;
    case 4: {
        // Per-triangle materials need both the values and the ids; if either is missing, all faces
        // use materialReference.
        const bool table = s->triangleMaterials && s->triangleMaterialIds;
        if (table)
            for (uint32_t i = 0; i < s->triangleCount; ++i)
                if (c3d_FaceMaterialIds(x.t, i))
                    Material(x, s->triangleMaterialIds[i], s->triangleMaterials + 14 * size_t(i), true);
        x << "<PATCH>";
        // Here the arrays span the whole mesh: base is both the first id and the first vertex
        // read. The triangles index the whole mesh as well, which is why the faces take base 0.
        Points(x, s->vertices, s->vertexNormals, s->vertexCount, base, base);
        Faces(x, s->materialReference, 0, s->vertexNormals != nullptr, table ? s->triangleMaterialIds : nullptr);
        x << "</PATCH>";
        base += s->vertexCount;
        break;
    }
    case 6:
        ChangedMaterial(x, k);
        x << "<PATCH>";
        LineStyle(x);
        // Ids continue from base across patches, and the segments are shifted by the same base, so
        // base may advance only after both loops.
        if (s->lineVertices)
            for (uint32_t i = 0; i < s->lineVertexCount; ++i)
                Point(x, int64_t(base) + i, s->lineVertices + 3 * size_t(i), s->position);
        if (s->segments)
            for (uint32_t i = 0; i < s->segmentCount; ++i)
                if (s->segments[i]) Line(x, s->counter[k], s->segments[i], base);
        x << "</PATCH>";
        base += s->lineVertexCount;
        break;
    case 8:
        ChangedMaterial(x, k);
        x << "<PATCH>";
        PointStyle(x);
        // A call adds one point, with lineVertexCount as its id. The caller has to change that
        // count between calls to keep ids apart within the mesh.
        if (s->points) Point(x, s->lineVertexCount, s->points);
        PointElement(x, s->counter[k], s->lineVertexCount);
        x << "</PATCH>";
        break;
    case 10:
        if (s->triangleMaterials) {
            // Triangle i gets material i + 1. Null triangles have their material written too,
            // which keeps the numbers of the later ones in step.
            for (uint32_t i = 0; i < s->triangleCount; ++i) Material(x, int32_t(i) + 1, s->triangleMaterials + 14 * size_t(i), true);
        } else {
            ++s->counter[k];
            Material(x, s->counter[k], s->material, true);
        }
        Points(x, s->vertices, s->vertexNormals, s->vertexCount, 0);
        if (s->triangles)
            for (uint32_t i = 0; i < s->triangleCount; ++i)
                if (s->triangles[i])
                    Face(x, s->triangleMaterials ? int32_t(i) + 1 : s->counter[k], s->triangles[i], 0, s->vertexNormals);
        break;
    case 12:
        // Material and point ids are fixed and base does not advance, so a second append to the
        // same mesh would repeat them.
        Material(x, 1, s->material, true);
        Points(x, s->vertices, s->vertexNormals, s->vertexCount, 0);
        Faces(x, 1, 0, s->vertexNormals != nullptr);
        break;
    case 14:
    case 16: {
        // Kind 16 never writes normals, even when the scene has them. Both kinds take their
        // material id from the scene instead of a counter.
        const bool normals = kind == 14 && s->vertexNormals;
        Material(x, s->solidMaterialId, s->material, true);
        Points(x, s->vertices, normals ? s->vertexNormals : nullptr, s->vertexCount, base);
        Faces(x, s->solidMaterialId, base, normals);
        base += s->vertexCount;
        break;
    }
    }
}

}  // namespace

int32_t xgl_WriteMesh(E3D_Medium* t, const char* name) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s || !s->output || s->failed) return -1;
    const int32_t kind = s->writerKind;
    // Accepted are 1 to 10, 12, 14 and 16; the check also keeps StageIndex within its slots.
    if (kind < 1 || kind > 16 || kind == 11 || kind == 13 || kind == 15) return -1;
    Text x{s, t};
    // Odd kinds write a finished mesh or object in one call, even kinds go through the stages.
    if (kind & 1) {
        // Set before the lookup, which may put the id of a material already written in its place.
        s->materialReference = s->materialIdCounter;
        s->cornerWord = 0;
        // Kind 7 only places another object on the mesh in meshReference, so it needs no material.
        const int32_t isNew = kind != 7 ? c3d_MaterialListLookup(t) : 0;
        c3d_TransformKeyCompare(t);
        if (isNew) Material(x, s->materialIdCounter, s->material, Vrml(s));
        switch (kind) {
        case 1: SurfaceMesh(x, name, false); break;
        case 9: SurfaceMesh(x, name, true); break;
        case 3: LineSet(x); break;
        case 5: PointSet(x); break;
        case 7: Object(x, nullptr, s->meshReference, s->transformFlag != 0); break;
        }
        // Advances even when the material was found or none was written, so ids can have gaps.
        ++s->materialIdCounter;
    } else {
        Staged(x, kind, name);
    }
    s->written = 1;
    // Text may still wait in the buffer, so a write error can surface in a later call or only in
    // xgl_Finish.
    return s->failed ? -1 : 0;
}

// Builds a mesh in the same three stages as kind 2, but takes its materials from the list shared
// with the odd kinds rather than from a counter per mesh.
int32_t xgl_WritePolygonMesh(E3D_Medium* t, const char* name) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s || !s->output || s->failed) return -1;
    Text x{s, t};
    uint32_t& base = s->base[C3D_STAGE_2];
    switch (s->stage[C3D_STAGE_2]) {
    case 0:
        MeshOpen(x, true);
        s->meshReference = s->meshIdCounter;
        // Point ids start at 1, and base runs on through the patches until the mesh is closed.
        base = 1;
        break;
    case 1: {
        s->cornerWord = 0;
        // Without a mesh id the patch is skipped, and this counts as success.
        if (s->meshIdCounter < 1) return 0;
        int32_t isNew = 0;
        // The counter's value is the reference unless the lookup found the material: then the
        // faces keep the id it was written with (taking the counter would name no material).
        s->materialReference = s->materialIdCounter;
        if (s->writerKind != 7) {
            isNew = c3d_MaterialListLookup(t);
            if (!isNew) --s->materialIdCounter;
        }
        c3d_TransformKeyCompare(t);
        if (isNew) Material(x, s->materialIdCounter, s->material, Vrml(s));
        x << "<PATCH>";
        Points(x, s->vertices, s->vertexNormals, s->vertexCount, base);
        Faces(x, s->materialReference, base, false);
        x << "</PATCH>";
        base += s->vertexCount;
        break;
    }
    case 2:
        x << "</MESH>";
        Object(x, name, s->meshReference, s->transformFlag != 0);
        base = 1;
        break;
    default: return -1;
    }
    s->written = 1;
    return s->failed ? -1 : 0;
}

// Sets the scene's defaults, finds the storage, takes the buffers, starts the compression and
// writes the header. On any failure it returns -1.
int32_t xgl_Start(E3D_Medium* t) {
    Medium3DContext* c = c3d_Context(t);
    Medium3DScene* s = c ? c->scene : nullptr;
    if (!s) return -1;
    s->written = 0;
    s->meshIdCounter = 0;
    s->materialIdCounter = 1;
    s->materialReference = 1;
    s->meshReference = 0;
    s->lineOutput = 1;
    s->materialListFlag = 1;
    s->pointStyleId = 1;
    s->pointSize = 2.0;
    s->lineStyleId = 1;
    s->lineWidth = 1.0;
    // Five bytes, to include the terminator.
    std::memcpy(s->linePattern, "FFFF", 5);
    const double forward[3] = {0, 0, 1}, up[3] = {0, 1, 0}, one[3] = {1.0, 1.0, 1.0};
    const double direction[3] = {-0.3, 0.25, 0.6}, ambient[3] = {0.1, 0.1, 0.1};
    std::memset(s->position, 0, sizeof s->position);
    std::memcpy(s->forward, forward, sizeof forward);
    std::memcpy(s->up, up, sizeof up);
    std::memcpy(s->lightDiffuse, one, sizeof one);
    std::memcpy(s->lightSpecular, one, sizeof one);
    std::memcpy(s->lightDirection, direction, sizeof direction);
    std::memcpy(s->ambientLight, ambient, sizeof ambient);
    std::memcpy(s->background, one, sizeof one);
    s->scale = 1.0;

    // The loader sets the output on the document, which may lie above the layer's parent:
    // the first one set from the parent up is taken.
    OBJ_Object* storage = nullptr;
    // The walk begins above c->page, so a property on the page itself is not seen. A null page
    // ends in -1.
    for (OBJ_Object* o = c->page ? OBJ_GetParentTrace(c->page, kXgl, __LINE__) : nullptr; o && !storage;
         o = OBJ_GetParentTrace(o, kXgl, __LINE__))
        storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_3D_DATA));
    if (!storage) return -1;
    // Made only once a storage is known, so the return above has nothing to free.
    if (c3d_MatrixStackMake(&s->matrices, 32) != 0) return -1;
    s->text = static_cast<char*>(RMM_AllocName(1, kText + 1, kXgl, __LINE__));
    s->zipped = static_cast<unsigned char*>(RMM_AllocName(1, kZipped, kXgl, __LINE__));
    OBJ_Object* out = nullptr;
    // Opened for writing: the output starts empty, and a file is replaced whole on close.
    if (!s->text || !s->zipped || FLR_Open(storage, FLR_WRITE, &out) != 0 || !out) {
        RMM_Free(s->text), RMM_Free(s->zipped);
        s->text = nullptr, s->zipped = nullptr;
        c3d_MatrixStackFree(&s->matrices);
        return -1;
    }
    // Stored before the compression starts: if that fails, xgl_Finish still finds the output to
    // abandon and close, and the buffers to free.
    s->output = out;
    s->storage = storage;
    if (GZX_Zip_Init() < 0) {
        s->failed = 1;
        return -1;
    }
    // Set only after a successful start, so that xgl_Finish never ends a stream that was not
    // begun.
    s->streamOpen = 1;
    c3d_TransformKeyInit(t);
    Text x{s, t};
    x << "<WORLD>";
    // Only the part after the last backslash is named: dir\part.wrl gives part.wrl. A forward
    // slash does not separate.
    const char* slash = std::strrchr(s->fileName, '\\');
    x << "<NAME>";
    x.Escaped(slash ? slash + 1 : s->fileName) << "</NAME>";
    x << "<LIGHTING>";
    x << "<AMBIENT>";
    // Three decimals here, 0.100, where the other colours have four.
    x.Triple(s->ambientLight, 3) << "</AMBIENT>";
    x << "<DIRECTIONALLIGHT>";
    x << "<DIFFUSE>";
    x.Triple(s->lightDiffuse) << "</DIFFUSE>";
    x << "<SPECULAR>";
    x.Triple(s->lightSpecular) << "</SPECULAR>";
    x << "<DIRECTION>";
    x.Triple(s->lightDirection) << "</DIRECTION>";
    x << "</DIRECTIONALLIGHT>";
    x << "</LIGHTING>";
    x << "<BACKGROUND>";
    x << "<BACKCOLOR>";
    x.Triple(s->background) << "</BACKCOLOR>";
    x << "</BACKGROUND>";
    return s->failed ? -1 : 0;
}

// Also cleans up after an xgl_Start that failed midway. The result is 0 only if an output was open
// and nothing failed.
int32_t xgl_Finish(E3D_Medium* t) {
    Medium3DScene* s = c3d_Scene(t);
    if (!s) return -1;
    c3d_MaterialListFree(s);
    int32_t r = -1;
    if (s->output) {
        if (s->streamOpen) {
            // Sixteen bytes cover the closing element's eight characters and its terminator.
            if (s->textUsed + 16 > kText) Flush(s);
            // Nine bytes, terminator included, since GZX_Zip_Stop gets no length. This last text
            // goes out with the end of the stream and not through Flush.
            std::memcpy(s->text + s->textUsed, "</WORLD>", 9);
            s->textUsed = 0;
            // The stream is ended even after a failure, so that the next document starts fresh.
            const int32_t placed = GZX_Zip_Stop(s->text, s->zipped);
            if (!s->failed) Put(s, placed);
            s->streamOpen = 0;
        }
        // Has to come before the close, which would otherwise put the incomplete document in place
        // of the old file.
        if (s->failed) FLR_AbandonWrite(s->output);
        FLR_Close(s->output);
        s->output = nullptr;
        // A memory storage keeps what was written: a failed document leaves it empty.
        OBJ_Object* empty = nullptr;
        if (s->failed && FLR_GetStorageType(s->storage) == FLR_KIND_MEMORY && FLR_Open(s->storage, FLR_WRITE, &empty) == 0 &&
            empty)
            FLR_Close(empty);
        r = s->failed ? -1 : 0;
    }
    RMM_Free(s->text), RMM_Free(s->zipped);
    // Cleared so that no later call can use or free the buffers again.
    s->text = nullptr, s->zipped = nullptr;
    c3d_MatrixStackFree(&s->matrices);
    return r;
}
