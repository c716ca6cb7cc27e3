// Drivers of the staged slots 61 and 63 to 69: tables as long as their counts say, but the
// indexes into them, the grid dimensions, the group and strip counts, the modes and the names
// are the script's (an index may lie past its table or be the all-ones "none").
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "../cvt_fuzz.h"
#include "cvt.h"

// A namespace of its own: the files of a test program may share one translation unit.
namespace {
namespace sets {

using cvtfuzz::Play;

// A table of `count` points, each record an allocation of its own as a reader makes them.
struct Points {
    // The records sit in one vector sized before any address is taken, so the entries of ptrs stay
    // valid. A copy of this struct would still point into the source's records.
    std::vector<E3D_Point> records;
    std::vector<E3D_Point*> ptrs;
    Points(Play& p, size_t count) : records(count), ptrs(count) {
        for (size_t i = 0; i < count; ++i) {
            const auto v = p.Points(1);
            records[i] = {v[0], v[1], v[2]};
            ptrs[i] = &records[i];
        }
    }
    uint32_t Count() const { return uint32_t(ptrs.size()); }
    // An empty table is passed as count 0 with a null pointer, because data() of an empty vector
    // may or may not be null.
    E3D_Point** Data() { return ptrs.empty() ? nullptr : ptrs.data(); }
};

E3D_Material Material(Play& p) {
    E3D_Material m{};
    // The whole record is filled as one run of floats starting at ambient, so this needs ambient
    // to be the first member and the struct to hold nothing but floats.
    float* f = &m.ambient[0];
    for (size_t i = 0; i < sizeof m / sizeof(float); ++i) f[i] = float(p.s.Real());
    return m;
}

struct Materials {
    std::vector<E3D_Material> records;
    std::vector<E3D_Material*> ptrs;
    Materials(Play& p, size_t count) : records(count), ptrs(count) {
        for (size_t i = 0; i < count; ++i) records[i] = Material(p), ptrs[i] = &records[i];
    }
    uint32_t Count() const { return uint32_t(ptrs.size()); }
    E3D_Material** Data() { return ptrs.empty() ? nullptr : ptrs.data(); }
};

// An index near its table's size, past it, or one of the two far values.
uint32_t Index(Play& p, uint32_t size) {
    // One byte makes each index. For a table of 3, byte 9 gives 9 % 5 = 4, while valid indexes end
    // at 2. An empty table gives 0 or 1, both past its end, and the + 2 keeps the divisor from
    // being zero.
    const uint8_t b = p.s.Byte();
    if (b == 255) return E3D_NO_INDEX;
    if (b == 254) return 0x7FFFFFFFu;
    return b % (size + 2);
}

std::vector<uint32_t> Indexes(Play& p, uint32_t count, uint32_t size) {
    std::vector<uint32_t> v(count);
    for (uint32_t& i : v) i = Index(p, size);
    return v;
}

// A name of the script's letters, "@", "/" and "-" among them; NULL for a first byte of 0.
std::string Name(Play& p, bool* none) {
    static const char kLetters[] = "ab@/-1x";
    // A count of 0 means no name and a count of 1 an empty one, so n stands for n - 1 letters.
    // Callers must check none, since the returned string is empty in both cases.
    const int32_t n = p.s.Count(16);
    *none = n == 0;
    std::string s;
    // The - 1 leaves the terminating zero out of the choice: byte 9 gives 9 % 7 = 2, the "@".
    for (int32_t i = 1; i < n; ++i) s += kLetters[p.s.Byte() % (sizeof kLetters - 1)];
    return s;
}

// Strips of `count` points with as many normals.
struct Strips {
    // The strips hold raw pointers into these buffers, so a Strips object must outlive the call
    // that is given its Data().
    std::vector<std::vector<double>> points, normals;
    std::vector<E3D_Strip> strips;
    Strips(Play& p, size_t count) : points(count), normals(count), strips(count) {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t n = uint32_t(p.s.Count(8));
            points[i] = p.Points(n), normals[i] = p.Points(n);
            // The flat coordinates are handed over as points in place, which relies on E3D_Point
            // being exactly three doubles laid out x, y, z without padding.
            strips[i] = {n, reinterpret_cast<E3D_Point*>(points[i].data()), reinterpret_cast<E3D_Point*>(normals[i].data())};
        }
    }
    E3D_Strip* Data() { return strips.empty() ? nullptr : strips.data(); }
};

void StrippedFaces(Play& p) {
    const size_t k = size_t(p.s.Count(3));
    // Each Strips is held by pointer, so growth of this vector moves only the pointers and the
    // addresses stored in groups stay good.
    std::vector<std::unique_ptr<Strips>> strips;
    std::vector<E3D_MaterialD> materials(k);
    std::vector<E3D_StripGroup> groups(k);
    for (size_t i = 0; i < k; ++i) {
        strips.push_back(std::make_unique<Strips>(p, size_t(p.s.Count(3))));
        double* d = &materials[i].ambient[0];
        for (size_t j = 0; j < sizeof materials[i] / sizeof(double); ++j) d[j] = p.s.Real();
        // This bit is drawn after the material's values, so a group passed without a material uses
        // up as much of the script as one with it.
        const bool material = p.s.Byte() & 1;
        groups[i] = {uint32_t(strips[i]->strips.size()), strips[i]->Data(), material ? &materials[i] : nullptr};
    }
    const size_t blocks = size_t(p.s.Count(3));
    std::vector<std::vector<double>> values(blocks);
    // Both vectors have their final size before the loop, and each inner buffer is filled before
    // its address is taken.
    std::vector<const double*> ptrs(blocks);
    for (size_t i = 0; i < blocks; ++i) values[i] = p.s.Reals(16), ptrs[i] = values[i].data();
    bool none = false;
    const std::string name = Name(p, &none);
    p.t->strippedFaces(p.t, k ? groups.data() : nullptr, int32_t(k), blocks ? ptrs.data() : nullptr, int32_t(blocks),
                       none ? nullptr : name.c_str());
}

// One face block over its own tables; a second, chained block may have none of its own.
struct FaceBlock {
    // Members are initialized in this order, which is also the order in which the tables draw from
    // the script. Moving one changes what an existing script means.
    Points vertices, normals, colours;
    Materials materials;
    std::vector<std::vector<uint32_t>> vi, ni;
    std::vector<E3D_Face> faces;
    std::vector<E3D_Face*> ptrs;
    // The block points into the vectors of this same object, so a FaceBlock has to stay alive, and
    // must not be copied, while its b is in use.
    E3D_FaceBlock b{};
    FaceBlock(Play& p, bool own)
        : vertices(p, own ? size_t(p.s.Count(10)) : 0), normals(p, own ? size_t(p.s.Count(6)) : 0),
          colours(p, size_t(p.s.Count(3))), materials(p, size_t(p.s.Count(3))) {
        const size_t n = size_t(p.s.Count(4));
        // All four vectors get their full size before the loop, because ptrs keeps the addresses
        // of the faces.
        vi.resize(n), ni.resize(n), faces.resize(n), ptrs.resize(n);
        // A block without its own vertices and normals still draws indexes, as if the tables had
        // 10 and 6 entries. These are the limits given to Count for a block that owns them, so the
        // indexes are not all confined to 0 and 1.
        const uint32_t size = own ? vertices.Count() : 10;
        for (size_t i = 0; i < n; ++i) {
            E3D_Face& f = faces[i];
            f.type = int32_t(p.s.Byte() % 10);
            vi[i] = Indexes(p, uint32_t(p.s.Count(8)), size);
            ni[i] = Indexes(p, uint32_t(p.s.Count(8)), own ? normals.Count() : 6);
            // The counts match the index lists exactly; only the values inside the lists may point
            // outside the tables.
            f.vertexIndexCount = uint32_t(vi[i].size()), f.vertexIndexes = vi[i].empty() ? nullptr : vi[i].data();
            f.normalIndexCount = uint32_t(ni[i].size()), f.normalIndexes = ni[i].empty() ? nullptr : ni[i].data();
            f.material = Index(p, materials.Count()), f.colour = Index(p, colours.Count());
            f.colourFactor = p.s.Real();
            ptrs[i] = &f;
        }
        b.faceCount = uint32_t(n), b.faces = n ? ptrs.data() : nullptr;
        b.vertexCount = vertices.Count(), b.vertices = vertices.Data();
        b.normalCount = normals.Count(), b.normals = normals.Data();
        b.materialCount = materials.Count(), b.materials = materials.Data();
        b.colourCount = colours.Count(), b.colours = colours.Data();
        b.convex = p.s.Byte() & 1;
    }
};

void FaceSet(Play& p) {
    FaceBlock first(p, true);
    // Declared outside the condition so that the chained block lives until the slot has returned.
    // One bit decides whether it exists and the next whether it has its own vertices and normals.
    std::unique_ptr<FaceBlock> second;
    if (p.s.Byte() & 1) second = std::make_unique<FaceBlock>(p, p.s.Byte() & 1), first.b.next = &second->b;
    // A face set handed back earlier may be continued (the slot's third argument).
    E3D_Object* previous = (p.s.Byte() & 1) ? p.faceSet : nullptr;
    // A null result leaves the earlier face set in place, so a later call can still continue it.
    if (E3D_Object* made = p.t->faceSet(p.t, &first.b, previous)) p.faceSet = made;
}

void LineSet(Play& p) {
    Points vertices(p, size_t(p.s.Count(8))), colours(p, size_t(p.s.Count(3)));
    Materials materials(p, size_t(p.s.Count(2)));
    const size_t n = size_t(p.s.Count(4));
    std::vector<std::vector<uint32_t>> idx(n);
    std::vector<E3D_LineRec> lines(n);
    std::vector<E3D_LineRec*> ptrs(n);
    for (size_t i = 0; i < n; ++i) {
        idx[i] = Indexes(p, uint32_t(p.s.Count(8)), vertices.Count());
        // Braced initializers are evaluated left to right, so the material index is drawn before
        // the colour index.
        lines[i] = {uint32_t(idx[i].size()), idx[i].empty() ? nullptr : idx[i].data(), Index(p, materials.Count()),
                    Index(p, colours.Count()), {0, 0}};
        ptrs[i] = &lines[i];
    }
    E3D_LineSetBlock b{uint32_t(n), n ? ptrs.data() : nullptr, vertices.Count(), vertices.Data(),
                       materials.Count(), materials.Data(), colours.Count(), colours.Data()};
    p.t->lineSet(p.t, &b);
}

void PointSet(Play& p) {
    // The two counts are drawn separately, so there may be fewer or more colours than points.
    Points points(p, size_t(p.s.Count(8))), colours(p, size_t(p.s.Count(8)));
    Materials materials(p, size_t(p.s.Count(2)));
    E3D_PointSetBlock b{points.Count(), points.Data(), materials.Count(), materials.Data(), colours.Count(), colours.Data()};
    p.t->pointSet(p.t, &b);
}

// Grids: a vertex table whose size the script chooses apart from the two dimensions.
void ElevGrid(Play& p) {
    Points vertices(p, size_t(p.s.Count(16))), colours(p, size_t(p.s.Count(9)));
    Materials materials(p, size_t(p.s.Count(9)));
    E3D_ElevGridBlock b{};
    b.vertexCount = vertices.Count(), b.vertices = vertices.Data();
    b.columns = uint32_t(p.s.Count(6)), b.rows = uint32_t(p.s.Count(6));
    // With rows of 2 the product is 0x100000002, which a 32-bit multiplication cuts down to 2, a
    // size that even a tiny vertex table could seem to satisfy.
    if (p.s.Byte() == 255) b.columns = 0x80000001u;   // a product past 32 bits
    b.materialCount = materials.Count(), b.materials = materials.Data();
    b.colourCount = colours.Count(), b.colours = colours.Data();
    b.words[0] = p.s.Byte(), b.words[1] = p.s.Byte();
    p.t->elevGrid(p.t, &b);
}

void Extrusion(Play& p) {
    Points vertices(p, size_t(p.s.Count(16)));
    Materials materials(p, size_t(p.s.Count(2)));
    E3D_ExtrusionBlock b{};
    b.vertexCount = vertices.Count(), b.vertices = vertices.Data();
    // Nothing ties these dimensions to the vertex count: 5 by 4 may come with a table of 3 points.
    b.columns = uint32_t(p.s.Count(6)), b.rows = uint32_t(p.s.Count(6));
    b.crease = p.s.Real(), b.word = p.s.Byte();
    b.materialCount = materials.Count(), b.materials = materials.Data();
    p.t->extrusion(p.t, &b);
}

void Body(Play& p) {
    const size_t k = size_t(p.s.Count(3));
    std::vector<std::vector<E3D_BodyTriangle>> triangles(k);
    std::vector<E3D_FaceGroup> groups(k);
    for (size_t i = 0; i < k; ++i) {
        triangles[i].resize(size_t(p.s.Count(4)));
        for (E3D_BodyTriangle& tr : triangles[i]) {
            // The triangle is copied as raw bytes from the coordinates of six points, so its size
            // must not exceed theirs.
            const auto v = p.Points(6);
            std::memcpy(&tr, v.data(), sizeof tr);
        }
        groups[i].triangleCount = uint32_t(triangles[i].size());
        groups[i].triangles = triangles[i].empty() ? nullptr : triangles[i].data();
        groups[i].material = Material(p);
    }
    const E3D_BodyRecord r{uint32_t(k), k ? groups.data() : nullptr};
    p.t->body(p.t, &r);
}

// A named solid: its identifiers, mode, matrix and name from the script; the sub-meshes of
// mode 1 or the patches of the odd modes.
void NamedSolid(Play& p) {
    E3D_PatchBlock b{};
    // The - 1 lets a count of 0 produce an identifier of -1.
    b.tableIndex = int32_t(p.s.Count(4)) - 1, b.linkId = int32_t(p.s.Count(4)) - 1;
    b.mode = int32_t(p.s.Byte() % 5);
    const auto m = p.s.Reals(16);
    std::memcpy(b.transform, m.data(), sizeof b.transform);
    bool none = false;
    const std::string name = Name(p, &none);
    // The block starts zeroed and the last byte is never written, so a long name is cut and still
    // terminated. An absent name becomes an empty one here, as the field is an array and cannot be
    // null.
    std::memcpy(b.name, name.data(), std::min(name.size(), sizeof b.name - 1));
    const size_t meshes = size_t(p.s.Count(2));
    std::vector<std::unique_ptr<Strips>> strips;
    std::vector<E3D_SubMesh> subs(meshes);
    for (size_t i = 0; i < meshes; ++i) {
        strips.push_back(std::make_unique<Strips>(p, size_t(p.s.Count(3))));
        subs[i] = {int32_t(p.s.Byte()), uint32_t(strips[i]->strips.size()), Material(p), strips[i]->Data()};
    }
    const size_t patches = size_t(p.s.Count(2));
    std::vector<std::vector<double>> knots(patches), control(patches);
    std::vector<E3D_Patch> ps(patches);
    for (size_t i = 0; i < patches; ++i) {
        knots[i] = p.s.Reals(size_t(p.s.Count(8)));
        // A control point takes four doubles: a count of 3 reads 12 values and is reported as 12 /
        // 4 = 3. The knot count is drawn on its own and need not agree with it.
        control[i] = p.s.Reals(4 * size_t(p.s.Count(8)));
        ps[i] = {{0, 0}, uint32_t(knots[i].size()), uint32_t(control[i].size() / 4),
                 knots[i].empty() ? nullptr : knots[i].data(), control[i].empty() ? nullptr : control[i].data()};
    }
    // Both lists are passed whatever the mode, so a mode can meet data meant for another one.
    b.subMeshCount = uint32_t(meshes), b.subMeshes = meshes ? subs.data() : nullptr;
    b.patchCount = uint32_t(patches), b.patches = patches ? ps.data() : nullptr;
    p.t->patchSurface(p.t, &b);
}

}  // namespace sets
}  // namespace

CVT_FUZZ_DRIVER(61, sets::StrippedFaces);
CVT_FUZZ_DRIVER(63, sets::FaceSet);
CVT_FUZZ_DRIVER(64, sets::LineSet);
CVT_FUZZ_DRIVER(65, sets::PointSet);
CVT_FUZZ_DRIVER(66, sets::ElevGrid);
CVT_FUZZ_DRIVER(67, sets::Extrusion);
CVT_FUZZ_DRIVER(68, sets::Body);
CVT_FUZZ_DRIVER(69, sets::NamedSolid);
