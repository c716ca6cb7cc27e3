// The mesh builder: welding, edge pairing, vertex normals and the output arrays, by the cases
// that decide them, against an exact grouping of OpenCASCADE's STLs, and through every failed
// allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "e3dmem.h"
#ifdef VX_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#include "../../../os/testsupport/temp_dir.h"
#include "vx/en3d.h"
#include "vx/rmm.h"

namespace {

// Only the first of the five statistics matters here. The other four are collected because the
// call fills five outputs.
int32_t MeshInUse() {
    int32_t inUse = 0, a = 0, b = 0, c = 0, d = 0;
    RMM_GetRMMStatistics(&inUse, &a, &b, &c, &d);
    return inUse;
}

// Holds the counts and arrays that MESH_RelateData hands out. There is no destructor, so whoever
// relates into an Out must call Free.
struct Out {
    uint32_t vc = 0, nc = 0, tc = 0;
    double* v = nullptr;
    double* n = nullptr;
    uint32_t** vt = nullptr;
    uint32_t** nt = nullptr;
    void Free() {
        // The vertex pointer stands for all four arrays: if it is null, nothing was handed out.
        // The two index tables need the triangle count to be freed, so tc must still hold its
        // value from relating. Clearing v makes a second call do nothing.
        if (v) RMM_Free(v), RMM_Free(n), MESH_FreeTrisArr(vt, tc), MESH_FreeTrisArr(nt, tc);
        v = nullptr;
    }
};

// A session over the triangles (nine corners and a normal each), related.
struct Mesh {
    MeshState* s = MESH_InitMeshState();
    Out out;
    uint32_t boundaries = 0;
    // Opens the session first and then sets the two switches, before any triangle is submitted.
    // The checks are EXPECT, since a constructor cannot leave the test the way ASSERT does.
    Mesh(bool weld, bool normals) {
        EXPECT_EQ(MESH_BeginSession(s), 0);
        MESH_SetWeldingCalc(s, weld);
        MESH_SetVertexNormalCalc(s, normals);
    }
    // The output arrays are released by their own calls, apart from the state that produced them.
    ~Mesh() {
        out.Free();
        MESH_DestroyMeshState(s);
    }
    int32_t Add(const std::vector<double>& c, const double* n) { return MESH_SubmitTriangleFaceNorm(s, c.data(), n); }
    // Counts boundary edges after a successful relating: a triangle has three edges, so 3 minus
    // its paired ones are open. Two triangles sharing one edge give 2 + 2 = 4. After a failed
    // relating the count keeps its earlier value.
    int32_t Relate() {
        const int32_t r = MESH_RelateData(s, &out.vc, &out.v, &out.nc, &out.n, &out.tc, &out.vt, &out.nt);
        if (r == 0) {
            boundaries = 0;
            for (uint32_t i = 0; i < s->session->triangleCount; ++i) boundaries += 3 - s->session->triangles[i].sharedEdges;
        }
        return r;
    }
};

// The 12 triangles of the unit cube, consistently wound outwards, with face normals.
std::vector<std::pair<std::vector<double>, std::vector<double>>> Cube() {
    std::vector<std::pair<std::vector<double>, std::vector<double>>> t;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            // Taking the other two axes in cyclic order keeps (u, w, axis) right-handed. For axis
            // 0 they are y and z, and y cross z is +x, so the corners run counter-clockwise seen
            // from the positive side.
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            auto P = [&](double a, double b) {
                std::vector<double> p(3);
                p[axis] = side, p[u] = a, p[w] = b;
                return p;
            };
            std::vector<double> q[4] = {P(0, 0), P(1, 0), P(1, 1), P(0, 1)};
            // The face at 0 looks the other way, so exchanging two opposite corners reverses its
            // winding to match the normal of -1.
            if (!side) std::swap(q[1], q[3]);
            std::vector<double> n(3, 0.0);
            n[axis] = side ? 1 : -1;
            auto tri = [&](int a, int b, int c) {
                std::vector<double> v;
                for (int i : {a, b, c}) v.insert(v.end(), q[i].begin(), q[i].end());
                t.push_back({v, n});
            };
            // Both triangles use the diagonal from corner 0 to corner 2, which becomes an edge
            // shared inside the face.
            tri(0, 1, 2), tri(0, 2, 3);
        }
    }
    return t;
}

TEST(En3dMesh, StateDefaultsAndSessionRules) {
    MeshState* s = MESH_InitMeshState();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tolerance, 0.001);
    EXPECT_EQ(s->angle, 45.0);
    EXPECT_EQ(s->welding, 0);
    EXPECT_EQ(s->vertexNormals, 0);
    const double tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, n[3] = {0, 0, 1};
    EXPECT_EQ(MESH_SubmitTriangleFaceNorm(s, tri, n), -1) << "no session";
    EXPECT_EQ(MESH_RelateData(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(MESH_BeginSession(s), 0);
    MeshSession* open = s->session;
    // A second begin is refused and must leave the open session in place, not replace it.
    EXPECT_EQ(MESH_BeginSession(s), -1);
    EXPECT_EQ(s->session, open);
    for (auto f : {&MESH_BeginSession, &MESH_EndSession, &MESH_DestroyMeshState}) EXPECT_EQ(f(nullptr), -1);
    EXPECT_EQ(MESH_SetWeldingCalc(nullptr, 1), -1);
    EXPECT_EQ(MESH_SetVertexNormalCalc(nullptr, 1), -1);
    EXPECT_EQ(MESH_SubmitTriangleFaceNorm(s, nullptr, n), -1);
    EXPECT_EQ(MESH_SubmitTriangleFaceNorm(s, tri, nullptr), -1);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Spoils one of the twelve numbers at a time: 0 to 8 are corner coordinates, 9 to 11 the
    // normal. Odd positions get NaN and even ones minus infinity, so i = 4 puts -inf in c[4] and i
    // = 9 puts NaN in m[0].
    for (int i = 0; i < 12; ++i) {
        double c[9], m[3];
        std::memcpy(c, tri, sizeof c), std::memcpy(m, n, sizeof m);
        (i < 9 ? c[i] : m[i - 9]) = i % 2 ? nan : -inf;
        EXPECT_EQ(MESH_SubmitTriangleFaceNorm(s, c, m), -1) << i;
    }
    EXPECT_EQ(s->session->triangleCount, 0u) << "refused triangles are not counted";
    EXPECT_EQ(MESH_SubmitTriangleFaceNorm(s, tri, n), 0);
    // A NULL output relates and hands out nothing; a second relating fails.
    EXPECT_EQ(MESH_RelateData(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_NE(s->session->vertices, nullptr);
    Out o;
    EXPECT_EQ(MESH_RelateData(s, &o.vc, &o.v, &o.nc, &o.n, &o.tc, &o.vt, &o.nt), -1);
    EXPECT_EQ(MESH_EndSession(s), 0);
    EXPECT_EQ(MESH_EndSession(s), 0) << "no session open";
    EXPECT_EQ(MESH_DestroyMeshState(s), 0);
}

// Only corner 0 moves between the two triangles, the other two are identical. The vertex count is
// therefore 3 when corner 0 is shared and 4 when it is not.
TEST(En3dMesh, WeldingAsATable) {
    const double n[3] = {0, 0, 1};
    struct Case {
        const char* what;
        bool weld;
        double x0, x1;   // corner 0's x in the first and the second triangle
        uint32_t vertices;
    } cases[] = {
        {"exact duplicates share without welding", false, 0.25, 0.25, 3},
        {"near duplicates stay apart without welding", false, 0.25, 0.2505, 4},
        {"near the origin 0.0005 apart weld", true, 0.0, 0.0005, 3},
        {"far from the origin their keys differ too much", true, 100.0, 100.0005, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m(c.weld, false);
        EXPECT_EQ(m.Add({c.x0, 0, 0, 1 + c.x0, 1, 0, c.x0, 1, 0}, n), 0);
        EXPECT_EQ(m.Add({c.x1, 0, 0, 1 + c.x0, 1, 0, c.x0, 1, 0}, n), 0);
        ASSERT_EQ(m.Relate(), 0);
        EXPECT_EQ(m.out.vc, c.vertices);
        // Normals off: one normal per triangle, the triangle's own number at every corner.
        EXPECT_EQ(m.out.nc, 2u);
        for (uint32_t t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(m.out.nt[t][k], t);
        // Element 5 is the z of the second normal, 1 * 3 + 2.
        EXPECT_EQ(m.out.n[5], 1.0);
    }
}

// Keys within the tolerance of one another can lie in separate nodes: X's node holds Z too
// (its key 8e-7 above X's), Y's node lies 1.5e-6 above, and W's insertion rotates Y above X.
// Z given again then meets Y's node first; it must still weld to the Z already stored.
TEST(En3dMesh, AnExactDuplicateUnderANeighboursKeyWelds) {
    const double n[3] = {0, 0, 1};
    // The roots set the squared lengths: Y has 1.0000015 and Z 1.0000008, against 1 for X and 2
    // for W. Z is thus 8e-7 from X and 7e-7 from Y, while X and Y are 1.5e-6 apart.
    const double y = std::sqrt(1.0000015), z = std::sqrt(1.0000008), w = std::sqrt(2.0);
    Mesh m(true, false);
    EXPECT_EQ(m.Add({1, 0, 0, 0, y, 0, 0, 0, z}, n), 0);
    EXPECT_EQ(m.Add({w, 0, 0, 0, 0, z, 0, y, 0}, n), 0);
    ASSERT_EQ(m.Relate(), 0);
    // The four are X, Y, Z and W. X, Y and Z lie on different axes, so close keys alone must not
    // weld them.
    EXPECT_EQ(m.out.vc, 4u);
    EXPECT_EQ(m.out.vt[1][1], m.out.vt[0][2]);
    EXPECT_EQ(m.out.vt[1][2], m.out.vt[0][1]);
}

TEST(En3dMesh, VertexNormalsStopAtCreases) {
    {
        SCOPED_TRACE("cube: every edge between faces is a crease");
        Mesh m(true, true);
        const auto cube = Cube();
        for (auto& t : cube) ASSERT_EQ(m.Add(t.first, t.second.data()), 0);
        ASSERT_EQ(m.Relate(), 0);
        EXPECT_EQ(m.out.vc, 8u);
        // Eight corners with three faces each make 24. The two triangles of a face share their
        // normals at the diagonal, otherwise there would be 36.
        EXPECT_EQ(m.out.nc, 24u);
        EXPECT_EQ(m.boundaries, 0u);
        // Every corner's normal is its own face's.
        for (uint32_t t = 0; t < m.out.tc; ++t)
            for (int k = 0; k < 3; ++k) {
                const double* got = m.out.n + 3 * m.out.nt[t][k];
                for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], cube[t].second[i]);
            }
    }
    const double up[3] = {0, 0, 1};
    {
        SCOPED_TRACE("coplanar pair: one normal per vertex");
        Mesh m(true, true);
        m.Add({0, 0, 0, 1, 0, 0, 1, 1, 0}, up);
        m.Add({0, 0, 0, 1, 1, 0, 0, 1, 0}, up);
        ASSERT_EQ(m.Relate(), 0);
        // Two triangles have six corners, but the two on the diagonal are shared, leaving four
        // vertices with one normal each.
        EXPECT_EQ(m.out.nc, 4u);
        EXPECT_EQ(m.out.nt[0][0], m.out.nt[1][0]);
        EXPECT_EQ(m.out.nt[0][2], m.out.nt[1][1]);
        EXPECT_EQ(m.boundaries, 4u);
    }
    for (double tilt : {45.0, 44.0}) {
        SCOPED_TRACE(tilt);
        // Two faces folded along the y axis so that their normals' dot product is cos(tilt);
        // at exactly the crease angle the test is strictly greater: not smoothed.
        Mesh m(true, true);
        const double r = tilt * 0.01745329251888889;
        // Perpendicular to the second face's slanted side (cos r, 0, -sin r), and its dot product
        // with the upward normal is cos r.
        const double n2[3] = {std::sin(r), 0, std::cos(r)};
        // Derives the crease angle from the very cosine the faces use, with the same degree
        // factor, so that rounding in 45.0 does not decide the case.
        if (tilt == 45.0) m.s->angle = std::acos(n2[2]) / 0.01745329251888889;
        m.Add({0, 0, 0, 0, 1, 0, -1, 0, 0}, up);
        m.Add({0, 0, 0, std::cos(r), 0, -std::sin(r), 0, 1, 0}, n2);
        ASSERT_EQ(m.Relate(), 0);
        // Unsmoothed, each of the six corners has its own normal. Smoothed, the two vertices on
        // the fold have one each and the two tips add two, making four.
        EXPECT_EQ(m.out.nc, tilt == 45.0 ? 6u : 4u);
    }
}

TEST(En3dMesh, ThreeTrianglesOnOneEdgeAndGrowth) {
    const double n[3] = {0, 0, 1};
    {
        Mesh m(false, false);
        // The three triangles share only the edge from corner 0 to corner 1, and all run along it
        // in the same direction, so pairing does not depend on winding. That edge is number 2: an
        // edge carries the number of the corner opposite it.
        for (double z : {1.0, 2.0, 3.0}) m.Add({0, 0, 0, 1, 0, 0, 0.5, 1, z}, n);
        ASSERT_EQ(m.Relate(), 0);
        EXPECT_EQ(m.s->session->triangles[0].sharedEdges, 1u);
        EXPECT_EQ(m.s->session->triangles[1].sharedEdges, 1u);
        EXPECT_EQ(m.s->session->triangles[2].sharedEdges, 0u);
        EXPECT_EQ(m.s->session->triangles[2].edges[2]->neighbour, -1) << "the third waits and is a boundary";
        EXPECT_EQ(m.s->session->triangles[0].edges[2]->neighbour, 1);
    }
    {
        Mesh m(true, true);
        // Kept only to compare addresses. Growth can move the array, so a triangle pointer must
        // not be used across a later Add.
        const MeshTriangle* first = nullptr;
        for (int i = 0; i < 25001; ++i) {
            ASSERT_EQ(m.Add({double(i), 0, 0, i + 1.0, 0, 0, double(i), 1, 0}, n), 0);
            if (i == 0) first = m.s->session->triangles;
            if (i == 24999) EXPECT_EQ(m.s->session->triangles, first) << "one block of 25,000";
        }
        EXPECT_NE(m.s->session->triangles, first) << "the 25,001st grew the array";
        ASSERT_EQ(m.Relate(), 0);
        EXPECT_EQ(m.out.tc, 25001u);
        // The first triangle brings vertices 0, 1 and 2. Each later one reuses its neighbour's
        // corner and adds two, so corner 1 of triangle i is vertex 2i + 1, which is 50001 for i =
        // 25000.
        EXPECT_EQ(m.out.vt[25000][1], 50001u);
    }
}

// Triangles may still come after relating: one on a boundary edge pairs with the triangle that
// waited there, though relating marked the edge a boundary.
TEST(En3dMesh, ATriangleAfterRelatingPairsWithTheEdgeThatWaited) {
    const double n[3] = {0, 0, 1};
    Mesh m(false, false);
    m.Add({0, 0, 0, 1, 0, 0, 0, 1, 0}, n);
    ASSERT_EQ(m.Relate(), 0);
    // The shared edge runs from (1, 0, 0) to (0, 1, 0), corners 0 and 2 of the new triangle, hence
    // its edge 1 below.
    EXPECT_EQ(m.Add({1, 0, 0, 1, 1, 0, 0, 1, 0}, n), 0);
    EXPECT_EQ(m.s->session->triangles[0].sharedEdges, 1u);
    EXPECT_EQ(m.s->session->triangles[1].edges[1]->neighbour, 0);
}

TEST(En3dMesh, AFanOfAMillionTrianglesWalksWithoutRecursion) {
    // A closed double cone: a million triangles around the top centre, each rim edge closed
    // by a triangle of the bottom cone at once, so no edge waits long in its bucket. Off the
    // origin, so that the rim's keys differ.
    Mesh m(false, true);
    const int n = 1000000;
    // An ellipse, because the points of a circle would all have the same squared length.
    auto X = [](double a) { return 7 * std::cos(a); };
    auto Y = [](double a) { return 3 * std::sin(a); };
    for (int i = 0; i < n; ++i) {
        // The modulo brings the last triangle back to angle 0 exactly. Cosine and sine of a
        // rounded full turn could differ in the last bits from the first rim point, and without
        // welding the cone would stay open.
        const double a = 2 * M_PI * i / n, b = 2 * M_PI * ((i + 1) % n) / n;
        const double up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
        ASSERT_EQ(m.Add({0, 0, 0.01, X(a), Y(a), 0, X(b), Y(b), 0}, up), 0);
        ASSERT_EQ(m.Add({0, 0, -0.01, X(b), Y(b), 0, X(a), Y(a), 0}, down), 0);
    }
    ASSERT_EQ(m.Relate(), 0);
    EXPECT_EQ(m.boundaries, 0u);
    // Top triangles have even numbers, so 2n - 2 is the last one, next to triangle 0 around the
    // centre.
    EXPECT_EQ(m.out.nt[0][0], m.out.nt[2 * n - 2][0]) << "the top centre has one normal";
    EXPECT_EQ(m.out.nc, 2u + 2u * n) << "each rim vertex a normal on either side, crease between";
}

TEST(En3dMesh, EveryFailedAllocationLeavesNoBlock) {
    const auto cube = Cube();
    const int32_t before = MeshInUse();
    int64_t total = 0;
    // Moves the failure one allocation further in each round, through building, submitting,
    // relating and freeing. The loop ends with the first round that makes fewer allocations than
    // failAt, which is a round without a failure and must succeed completely.
    for (int64_t failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        e3d::FailAllocationsFrom(failAt);
        MeshState* s = MESH_InitMeshState();
        int32_t r = s ? MESH_BeginSession(s) : -1;
        int accepted = 0;
        if (r == 0) {
            MESH_SetWeldingCalc(s, 1), MESH_SetVertexNormalCalc(s, 1);
            // Submitting goes on after a refusal, so a later relating has to cope with whichever
            // triangles got in and report exactly that many.
            for (auto& t : cube) accepted += MESH_SubmitTriangleFaceNorm(s, t.first.data(), t.second.data()) == 0;
        }
        Out o;
        if (r == 0) r = MESH_RelateData(s, &o.vc, &o.v, &o.nc, &o.n, &o.tc, &o.vt, &o.nt);
        if (r == 0) EXPECT_EQ(o.tc, uint32_t(accepted));
        o.Free();
        MESH_DestroyMeshState(s);
        const int64_t made = e3d::AllocationsMade();
        e3d::FailAllocationsFrom(0);
        EXPECT_EQ(MeshInUse(), before);
        if (failAt > made) {
            total = made;
            EXPECT_EQ(r, 0);
            EXPECT_EQ(accepted, 12);
            break;
        }
    }
    // Guards against an empty proof: if the allocations were not being counted, the loop would end
    // in its first round.
    EXPECT_GT(total, 5);
}

// OpenCASCADE's STLs of its BREP samples beside an exact grouping of the same corners in
// numpy: the welded vertex count and the boundary edges agree.
std::string Have(const char* path) { return std::filesystem::exists(path) ? path : ""; }

TEST(En3dMeshPeer, OcctStlsWeldAsNumpyGroupsThem) {
    if (Have("/usr/bin/occt-draw").empty()) GTEST_SKIP() << "no occt-draw";
    const std::string folder = vxtest::MakeTempDir("en3d_mesh_peer");
    ASSERT_FALSE(folder.empty());
    // Removes the folder on every way out of the test, including the early return of a failed
    // ASSERT.
    struct Gone {
        std::string d;
        ~Gone() { std::filesystem::remove_all(d); }
    } gone{folder};
    struct Sample {
        const char* brep;
        double deflection;
    } samples[] = {{"bottle.brep", 0.5}, {"Motor-c.brep", 1.0}, {"Pump_Nut.brep", 0.2}};
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.brep);
        const std::string brep = std::string("/usr/share/opencascade/data/occ/") + sample.brep;
        if (!std::filesystem::exists(brep)) continue;
        const std::string stl = folder + "/m.stl", tcl = folder + "/m.tcl", py = folder + "/m.py";
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before the shell reads it.
        std::ofstream(tcl) << "pload ALL\nrestore " << brep << " s\nincmesh s " << sample.deflection << "\nwritestl s " << stl
                           << "\nexit\n";
        ASSERT_EQ(std::system(("cd " + folder + " && occt-draw -b -f " + tcl + " > /dev/null 2>&1").c_str()) >= 0, true);
        std::ifstream in(stl, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GT(bytes.size(), 84u);
        uint32_t count;
        std::memcpy(&count, bytes.data() + 80, 4);
        // A binary STL is an 80-byte header, a 4-byte count and 50 bytes per triangle, so 12
        // triangles take 684 bytes. A text or truncated file fails here.
        ASSERT_EQ(bytes.size(), 84u + size_t(count) * 50);
        // The script skips each record's normal, numbers the distinct corners and sorts each
        // edge's ends so that direction does not matter. An edge used an odd number of times
        // leaves one side unpaired, as in the builder: two uses leave none, three leave one.
        std::ofstream(py) << "import numpy as np, sys\n"
                             "d = np.fromfile(sys.argv[1], dtype=np.uint8, offset=84).reshape(-1, 50)\n"
                             "c = d[:, 12:48].copy().view('<f4').reshape(-1, 3, 3).astype(np.float64)\n"
                             "u, inv = np.unique(c.reshape(-1, 3), axis=0, return_inverse=True)\n"
                             "t = inv.reshape(-1, 3)\n"
                             "e = np.sort(np.concatenate([t[:, [1, 2]], t[:, [2, 0]], t[:, [0, 1]]]), axis=1)\n"
                             "_, m = np.unique(e, axis=0, return_counts=True)\n"
                             "print(len(u), int((m % 2).sum()))\n";
        FILE* p = popen(("/usr/bin/python3 " + py + " " + stl).c_str(), "r");
        ASSERT_NE(p, nullptr);
        unsigned long peerVertices = 0, peerBoundaries = 0;
        const int got = std::fscanf(p, "%lu %lu", &peerVertices, &peerBoundaries);
        pclose(p);
        ASSERT_EQ(got, 2);
#ifdef VX_HAVE_ASSIMP
        {
            // assimp's join of the same corners, their normals removed first.
            Assimp::Importer importer;
            // Joining compares normals too, so with them kept, corners at a crease would stay
            // separate and the count would exceed the distinct positions.
            importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
            const aiScene* scene = importer.ReadFileFromMemory(
                bytes.data(), bytes.size(), aiProcess_RemoveComponent | aiProcess_JoinIdenticalVertices, "stl");
            ASSERT_NE(scene, nullptr);
            unsigned long joined = 0;
            for (unsigned m = 0; m < scene->mNumMeshes; ++m) joined += scene->mMeshes[m]->mNumVertices;
            EXPECT_EQ(joined, peerVertices) << "assimp's join";
        }
#endif
        for (bool weld : {false, true}) {
            SCOPED_TRACE(weld ? "welded" : "exact");
            Mesh m(weld, true);
            for (uint32_t i = 0; i < count; ++i) {
                float f[12];
                // Records are 50 bytes long, so their floats are not aligned and have to be copied
                // out. The first three are the normal, the next nine the corners, and widening
                // them to double is exact.
                std::memcpy(f, bytes.data() + 84 + size_t(i) * 50, sizeof f);
                std::vector<double> c(f + 3, f + 12);
                const double n[3] = {f[0], f[1], f[2]};
                ASSERT_EQ(m.Add(c, n), 0);
            }
            ASSERT_EQ(m.Relate(), 0);
            if (!weld) {
                EXPECT_EQ(m.out.vc, peerVertices);
                EXPECT_EQ(m.boundaries, peerBoundaries);
            } else {
                // Every exact duplicate welds; corners within the tolerance weld as well, so the
                // count can only fall below the exact grouping, and by a few vertices.
                std::printf("%s welded: %u vertices, %u boundary edges; exact grouping %lu, %lu\n", sample.brep,
                            m.out.vc, m.boundaries, peerVertices, peerBoundaries);
                EXPECT_LE(m.out.vc, peerVertices);
                // Integer division sets the limit at one percent rounded down: 250 vertices allow
                // 2 to merge, fewer than 100 allow none.
                EXPECT_LE(peerVertices - m.out.vc, peerVertices / 100);
                EXPECT_LE(m.boundaries, peerBoundaries);
            }
        }
    }
}

}  // namespace
