// Models with depth read through the 3D library with a scripted CAD++ library bound in process
// under its row: the library sees the calls and argument cells the construction makes for the
// trims, sweeps and bounded surfaces, and every object and temporary it hands out comes back.
#include <gtest/gtest.h>

#include "files.h"
#include "iges_made.h"
#include "iges_peer.h"
#include "igesread.h"
#include "row_binder.h"
#include "vector_layer.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/isl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

// Named, not anonymous: the unity build joins the test files.
namespace igescadpp {

using igestest::MadeEntity;

// ---- the scripted library: one line a minimal object, conversion or object freed ----
struct Script {
    std::string log;
    std::map<intptr_t, int> names;   // handle -> its number in the log
    intptr_t next = 0x1000;
    int temporaries = 0, objects = 0;
    int failConversions = 0;          // the next conversions that answer 1
    std::string arrays;               // the points of every point array, one line each
    std::map<intptr_t, std::string> cells;   // live temporary -> its coordinates; array -> its last point
    std::string places;               // the points, directions and placements each object was given
} g;

void* Temporary(const std::string& cells = "") {
    ++g.temporaries;
    void* h = reinterpret_cast<void*>(g.next += 16);
    g.cells[intptr_t(h)] = cells;
    return h;
}
int32_t Freed(void* h) {
    g.cells.erase(intptr_t(h));
    return --g.temporaries, 0;
}
std::string Cells(const void* h) {
    auto it = g.cells.find(intptr_t(h));
    return it == g.cells.end() ? (h ? "?" : "-") : it->second;
}
std::string Name(const void* h) {
    auto it = g.names.find(intptr_t(h));
    return it == g.names.end() ? (h ? "?" : "-") : "h" + std::to_string(it->second);
}
std::string Num(double v) {
    if (std::fabs(v) < 1e-9) v = 0;
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}
double Halves(const E3D_CadCell* run, int at) {
    const uint32_t w[2] = {uint32_t(run[at].i), uint32_t(run[at + 1].i)};
    double d;
    std::memcpy(&d, w, sizeof d);
    return d;
}
std::string Bound(const E3D_CadCell& c) { return c.p ? Num(*static_cast<const double*>(c.p)) : "-"; }

// Coordinates that went through the conic's frame and back keep a few 1e-9 of noise.
std::string Coordinate(double v) { return Num(std::fabs(v) < 1e-7 ? 0 : v); }
std::string Triple(double x, double y, double z) {
    return "(" + Coordinate(x) + "," + Coordinate(y) + "," + Coordinate(z) + ")";
}

extern "C" {
void* S_Point(double x, double y, double z) { return Temporary(Triple(x, y, z)); }
void* S_Direction(double x, double y, double z) { return Temporary(Triple(x, y, z)); }
void* S_Points(int32_t n, const double* p) {
    std::string line;
    for (int32_t i = 0; i < n; ++i)
        line += (i ? "|" : "(") + Num(p[3 * i]) + "," + Num(p[3 * i + 1]) + "," + Num(p[3 * i + 2]);
    g.arrays += line + ")\n";
    const int32_t last = n > 0 ? n - 1 : 0;
    return Temporary(n > 0 ? Triple(p[3 * last], p[3 * last + 1], p[3 * last + 2]) : "");
}
void* S_Axis1(void* o, void* a) { return Temporary("at " + Cells(o) + " axis " + Cells(a)); }
void* S_Axis2(void* o, void* a, void* r) { return Temporary("at " + Cells(o) + " axis " + Cells(a) + " ref " + Cells(r)); }
int32_t S_FreeTemporary(void* h) { return Freed(h); }
int32_t S_FreePoints(int32_t, void* h) { return Freed(h); }
}

void* Made(const std::string& line);
std::string Nums(const double* v, int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + Num(v[i]);
    return s + "]";
}

// The temporaries an object is given, read while they live: placements of the conics and
// the plane, the trim's end points, the sweeps' axis and direction.
void Place(int32_t type, const E3D_CadCell* run) {
    std::string line;
    switch (type) {
    case 33: case 36: case 47: case 48: line = Cells(run[type == 47 ? 1 : 2].p); break;
    case 34: case 35: line = Cells(run[3].p); break;
    case 39:
        if (run[6].p || run[7].p) line = "from " + Cells(run[6].p) + " to " + Cells(run[7].p);
        break;
    case 46: line = "dir " + Cells(run[5].p); break;
    case 52: line = Cells(run[1].p); break;
    case 53: line = "dir " + Cells(run[1].p); break;
    default: return;
    }
    if (!line.empty()) g.places += std::to_string(type) + " " + line + "\n";
}

// A B-spline surface's degrees, pole and knot counts, its knots, the first and last weight
// (- when polynomial), the closing flags and the last pole.
std::string Surface(const E3D_CadCell* run) {
    const int64_t n1 = run[3].i, n2 = run[4].i;
    std::string line = " degrees " + std::to_string(run[1].i) + " " + std::to_string(run[2].i) + " poles " +
                       std::to_string(n1) + "x" + std::to_string(n2) + " knots " +
                       Nums(reinterpret_cast<const double*>(run[13].i), int(run[9].i)) + " " +
                       Nums(reinterpret_cast<const double*>(run[14].i), int(run[10].i));
    const auto* w = reinterpret_cast<const double* const*>(run[6].i);
    line += w && n1 > 0 && n2 > 0 ? " weights " + Num(w[0][0]) + ".." + Num(w[n1 - 1][n2 - 1]) : " weights -";
    line += " closed " + std::to_string(run[16].i) + " " + std::to_string(run[17].i);
    const auto* rows = static_cast<void* const*>(run[5].p);
    return line + " last " + (rows && n1 > 0 ? Cells(rows[n1 - 1]) : "-");
}

// The cells each type's line shows: the objects it refers to and the values the cases check.
extern "C" {
void* S_Minimal(int32_t type, const E3D_CadCell* run) {
    Place(type, run);
    std::string line = std::to_string(type);
    switch (type) {
    case 33: line += " r " + Num(run[1].d); break;
    case 34: case 35: line += " " + Num(run[1].d) + " " + Num(run[2].d); break;
    case 36: line += " focal " + Num(run[1].d); break;
    case 37: line += " n " + std::to_string(run[1].i); break;
    case 38: line += " degree " + std::to_string(run[1].i) + " poles " + std::to_string(run[2].i); break;
    case 39:
        line += " " + Name(run[1].p) + " " + Num(Halves(run, 2)) + " " + Num(Halves(run, 4)) + " sense " +
                std::to_string(run[8].i) + " master " + std::to_string(run[9].i);
        break;
    case 40: {
        line += " [";
        const auto* members = static_cast<void* const*>(run[2].p);
        for (int64_t i = 0; i < run[1].i; ++i) line += (i ? "," : "") + Name(members[i]);
        line += "]";
        break;
    }
    case 42: line += " " + Name(run[1].p) + " " + Name(run[2].p) + " master " + std::to_string(run[4].i); break;
    case 44: line += " " + Name(run[1].p) + " " + Name(*static_cast<void* const*>(run[3].p)); break;
    case 47: break;
    case 54: line += Surface(run); break;
    case 52: case 53: line += " " + Name(run[2].p); break;
    case 55: line += " " + Name(run[1].p) + " " + Bound(run[2]) + " " + Bound(run[3]) + " " + Bound(run[4]) + " " + Bound(run[5]); break;
    case 56: line += " " + Name(run[1].p) + " inner " + std::to_string(run[2].i) + " outer " + Name(run[4].p); break;
    default: break;
    }
    return Made(line);
}
// The objects the library makes from a parametric spline's or ruled surface's own data.
void* S_From112(void* n, void* breaks, void* segments) {
    const auto count = int(intptr_t(n));
    return Made("112 n " + std::to_string(count) + " breaks " + Nums(static_cast<const double*>(breaks), count + 1) +
                " last " + Nums(static_cast<const double*>(segments) + 12 * (count - 1), 12));
}
void* S_From114(void* m, void* n, void* u, void* v, void* patches) {
    const auto mm = int(intptr_t(m)), nn = int(intptr_t(n));
    const auto* last = static_cast<const double*>(patches) + 48 * ((mm + 1) * (nn + 1) - 1);
    return Made("114 m " + std::to_string(mm) + " n " + std::to_string(nn) + " u " +
                Nums(static_cast<const double*>(u), mm + 1) + " v " + Nums(static_cast<const double*>(v), nn + 1) +
                " last x " + Num(last[0]) + " y " + Num(last[16]) + " z " + Num(last[32]) + ".." + Num(last[47]));
}
void* S_From118(void* a, void* b, void* form, void* dirflg) {
    return Made("118 " + Name(a) + " " + Name(b) + " form " + std::to_string(intptr_t(form)) + " dirflg " +
                std::to_string(intptr_t(dirflg)));
}
}

void* Made(const std::string& line) {
    ++g.objects;
    void* h = reinterpret_cast<void*>(g.next += 16);
    const int n = int(g.names.size()) + 1;
    g.names[intptr_t(h)] = n;
    g.log += line + " -> h" + std::to_string(n) + "\n";
    return h;
}

extern "C" {
int32_t S_FreeObj(void*) {
    --g.objects;
    return 0;
}
int32_t S_Convert(void* h, E3D_Medium*) {
    g.log += "convert " + Name(h) + "\n";
    if (g.failConversions > 0) return --g.failConversions, 1;
    return 0;
}
}

std::vector<std::pair<const char*, void*>> Entries() {
    return {
        {"CADPP_CreateCartesianPoint", reinterpret_cast<void*>(&S_Point)},
        {"CADPP_CreateDirection", reinterpret_cast<void*>(&S_Direction)},
        {"CADPP_CreateCartesianPointsArray", reinterpret_cast<void*>(&S_Points)},
        {"CADPP_CreateAxis1Placement", reinterpret_cast<void*>(&S_Axis1)},
        {"CADPP_CreateAxis2Placement", reinterpret_cast<void*>(&S_Axis2)},
        {"CADPP_CreateMinimalObj", reinterpret_cast<void*>(&S_Minimal)},
        {"CADPP_CreateMinimalBSplCurveObjFromIGESEnt112", reinterpret_cast<void*>(&S_From112)},
        {"CADPP_CreateMinimalBSplSurfObjFromIGESEnt114", reinterpret_cast<void*>(&S_From114)},
        {"CADPP_CreateMinimalBSplSurfObjFromIGESEnt118", reinterpret_cast<void*>(&S_From118)},
        {"CADPP_FreeCartesianPoint", reinterpret_cast<void*>(&S_FreeTemporary)},
        {"CADPP_FreeDirection", reinterpret_cast<void*>(&S_FreeTemporary)},
        {"CADPP_FreeAxis1Placement", reinterpret_cast<void*>(&S_FreeTemporary)},
        {"CADPP_FreeAxis2Placement", reinterpret_cast<void*>(&S_FreeTemporary)},
        {"CADPP_FreeCartesianPointsArray", reinterpret_cast<void*>(&S_FreePoints)},
        {"CADPP_FreeObj", reinterpret_cast<void*>(&S_FreeObj)},
        {"CADPP_ConvertMinimalObjToVexilor", reinterpret_cast<void*>(&S_Convert)},
    };
}

class IgesCadpp : public vxtest::VectorReadTest {
protected:
    IgesCadpp() : VectorReadTest("iges_cadpp") {}
    void SetUp() override {
        VectorReadTest::SetUp();
        if (!std::filesystem::exists(std::filesystem::path(VX_ENGINE_DIR) / "VX_en3d.so"))
            GTEST_SKIP() << "the 3D library is not built";
    }
    // The file read into a fresh layer whose root group holds a scene; the script's log.
    std::string Read(const std::string& bytes, int failConversions = 0) {
        g = Script{};
        g.failConversions = failConversions;
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(Write("model.igs", bytes), &handle);
        auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        auto* s = d ? static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, E3D_SCENE, 0)) : nullptr;
        EXPECT_NE(s, nullptr);
        if (!s || !handle) return "";
        EEL_AppendObject(d->root, s);
        void* slot = nullptr;
        EXPECT_EQ(iIGES_ReadFile(layer, &slot, handle), 0);
        if (slot) infos_.push_back(slot);
        elements_ = EEL_CountAllObjects(layer);
        EXPECT_EQ(g.temporaries, 0) << "every point, direction and placement freed";
        EXPECT_EQ(g.objects, 0) << "every object freed, the converted ones by the conversion slot";
        return g.log;
    }
    int32_t elements_ = -1;   // the layer's elements after the last read
};

const char* kDep = "00010000";   // physically dependent: drawn only through what refers to it

// A solid of one face: the unit square on the z = 0 plane, its loop the four lines of an edge
// list whose ends are a vertex list's corners, in a shell of that face.
std::vector<MadeEntity> SquareSolid() {
    return {{108, 0, 0, "0.,0.,1.,0.,0,0.,0.,0.,0.;", kDep},
            {502, 1, 0, "4,0.,0.,0.,1.,0.,0.,1.,1.,0.,0.,1.,0.;", kDep},
            {110, 0, 0, "0.,0.,0.,1.,0.,0.;", kDep},
            {110, 0, 0, "1.,0.,0.,1.,1.,0.;", kDep},
            {110, 0, 0, "1.,1.,0.,0.,1.,0.;", kDep},
            {110, 0, 0, "0.,1.,0.,0.,0.,0.;", kDep},
            {504, 1, 0, "4,5,3,1,3,2,7,3,2,3,3,9,3,3,3,4,11,3,4,3,1;", kDep},
            {508, 1, 0, "4,0,13,1,1,0,0,13,2,1,0,0,13,3,1,0,0,13,4,1,0;", kDep},
            {510, 1, 0, "1,1,1,15;", kDep},
            {514, 1, 0, "1,17,1;", kDep},
            {186, 0, 0, "19,1,0;"}};
}

TEST_F(IgesCadpp, TheLibrarySeesTheConstructionsCalls) {
    vxtest::RowBinder row(49, "VX_cadpp_iges_script.dll", Entries());
    const std::string plane = "0.,0.,1.,0.,0,0.,0.,0.,0.;";
    struct Case {
        const char* name;
        std::vector<MadeEntity> entities;
        int failConversions;
        const char* expected;
        const char* places = nullptr;   // the temporaries' coordinates, where the row checks them
    };
    const Case cases[] = {
        {"the revolution trimmed 0 ... 90 in degrees",
         {{110, 0, 0, "0.,0.,0.,0.,0.,1.;", kDep}, {110, 0, 0, "1.,0.,0.,1.,0.,1.;", kDep},
          {120, 0, 0, "1,3,0.,1.5707963267949;"}},
         0, "37 n 2 -> h1\n52 h1 -> h2\n55 h2 0 90 - - -> h3\nconvert h3\n", "52 at (0,0,0) axis (0,0,1)\n"},
        {"the extrusion bounded 0 ... 1 along its direction",
         {{110, 0, 0, "1.,0.,0.,2.,0.,0.;", kDep}, {122, 0, 0, "1,1.,0.,3.;"}},
         0, "37 n 2 -> h1\n53 h1 -> h2\n55 h2 - - 0 1 -> h3\nconvert h3\n", "53 dir (0,0,3)\n"},
        {"the offset surface of a plane", {{108, 0, 0, plane, kDep}, {140, 0, 0, "0.,0.,1.,2.,1;"}}, 0,
         "47 -> h1\n32 -> h2\nconvert h2\n"},
        {"the offset curve of a line, flag 1",
         {{110, 0, 0, "0.,0.,0.,1.,0.,0.;", kDep}, {130, 0, 0, "1,1,0,0,0,0.5,0.,0.,0.,0.,0.,1.,0.,1.;"}}, 0,
         "37 n 2 -> h1\n46 -> h2\nconvert h2\n", "46 dir (0,0,1)\n"},
        // The boundary's arc at (10, 0) from (11, 0) to (10, 1), trimmed at the angles its
        // points make seen from the origin with the points the master, and the 0, 0, 0, 1, 1, 1
        // curve trimmed to 0.2 ... 0.8 by its parameters.
        {"a bounded plane whose boundary holds the arc and the trimmed spline",
         {{108, 0, 0, plane, kDep}, {100, 0, 0, "0.,10.,0.,11.,0.,10.,1.;", kDep},
          {126, 0, 0, "2,2,1,0,1,0,0.,0.,0.,1.,1.,1.,1.,1.,1.,10.,1.,0.,11.,1.,0.,11.,0.,0.,0.2,0.8,0.,0.,1.;", kDep},
          {141, 0, 0, "0,0,1,2,3,1,0,5,1,0;", kDep}, {143, 0, 0, "0,1,1,7;"}},
         0,
         "47 -> h1\n33 r 1 -> h2\n39 h2 0 5.71059 sense 1 master 1 -> h3\n38 degree 2 poles 3 -> h4\n"
         "39 h4 0.2 0.8 sense 1 master 2 -> h5\n40 [h3,h5] -> h6\n42 h1 h6 master 1 -> h7\n44 h1 h7 -> h8\n"
         "56 h1 inner 0 outer h8 -> h9\nconvert h9\n",
         "47 at (0,0,0) axis (0,0,1) ref (1,0,0)\n33 at (10,0,0) axis (0,0,1) ref (1,0,0)\n"
         "39 from (11,0,0) to (10,1,0)\n"},
        // A member of another form cannot be built: the boundary closes up without it.
        {"a boundary skips the member that cannot be built",
         {{108, 0, 0, plane, kDep}, {110, 0, 0, "0.,0.,0.,1.,0.,0.;", kDep}, {110, 1, 0, "1.,0.,0.,0.,1.,0.;", kDep},
          {141, 0, 0, "0,0,1,2,3,1,0,5,1,0;", kDep}, {143, 0, 0, "0,1,1,7;"}},
         0, "47 -> h1\n37 n 2 -> h2\n40 [h2] -> h3\n42 h1 h3 master 1 -> h4\n44 h1 h4 -> h5\n"
            "56 h1 inner 0 outer h5 -> h6\nconvert h6\n"},
        // A composite is all or nothing: without its outer boundary the trimmed surface is left out.
        {"a composite with a member that cannot be built gives none",
         {{108, 0, 0, plane, kDep}, {110, 0, 0, "0.,0.,0.,1.,0.,0.;", kDep}, {110, 1, 0, "1.,0.,0.,0.,1.,0.;", kDep},
          {102, 0, 0, "2,3,5;", kDep}, {142, 0, 0, "0,1,0,7,2;", kDep}, {144, 0, 0, "1,1,0,9;"}},
         0, "47 -> h1\n37 n 2 -> h2\n"},
        // The hole given first: its conversion fails and the exchanged pair is converted.
        {"two boundaries retried exchanged",
         {{108, 0, 0, plane, kDep}, {110, 0, 0, "1.,1.,0.,2.,2.,0.;", kDep}, {110, 0, 0, "0.,0.,0.,4.,4.,0.;", kDep},
          {141, 0, 0, "0,0,1,1,3,1,0;", kDep}, {141, 0, 0, "0,0,1,1,5,1,0;", kDep}, {143, 0, 0, "0,1,2,7,9;"}},
         1,
         "47 -> h1\n37 n 2 -> h2\n40 [h2] -> h3\n42 h1 h3 master 1 -> h4\n44 h1 h4 -> h5\n37 n 2 -> h6\n"
         "40 [h6] -> h7\n42 h1 h7 master 1 -> h8\n44 h1 h8 -> h9\n56 h1 inner 1 outer h5 -> h10\nconvert h10\n"
         "56 h1 inner 1 outer h9 -> h11\nconvert h11\n"},
        // The solid's face: its plane, the loop's lines joined in order, the face converted.
        {"a solid of one square face", SquareSolid(), 0,
         "47 -> h1\n37 n 2 -> h2\n37 n 2 -> h3\n37 n 2 -> h4\n37 n 2 -> h5\n40 [h2,h3,h4,h5] -> h6\n"
         "42 h1 h6 master 1 -> h7\n44 h1 h7 -> h8\n56 h1 inner 0 outer h8 -> h9\nconvert h9\n",
         "47 at (0,0,0) axis (0,0,1) ref (1,0,0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(igestest::MadeFile(c.entities), c.failConversions), c.expected);
        if (c.places) EXPECT_EQ(g.places, c.places);
    }
    // An installed model: something converted, everything handed back.
    for (const std::string& path : igestest::InstalledSamples()) {
        SCOPED_TRACE(path);
        EXPECT_NE(Read(igestest::Bytes(path)).find("convert"), std::string::npos);
    }
}

// Conics and copious data reach the library as the rails of a ruled surface (drawn alone they
// are strokes); the ruled surface and the parametric splines go to the library's own entries.
// Each row gives the calls and the points of every point array handed over.
TEST_F(IgesCadpp, RailsAndSplinesReachTheLibrarysOwnEntries) {
    vxtest::RowBinder row(49, "VX_cadpp_iges_script.dll", Entries());
    const MadeEntity ellipse{104, 0, 0, "1.,0.,4.,0.,0.,-4.,0.,2.,0.,0.,1.;", kDep};
    const MadeEntity hyperbola{104, 0, 0, "-1.,0.,1.,0.,0.,1.,0.,1.,0.,1.25,0.75;", kDep};
    const MadeEntity parabola{104, 0, 0, "0.,0.,1.,-4.,0.,0.,0.,1.,2.,1.,-2.;", kDep};
    const MadeEntity line{110, 0, 0, "0.,0.,0.,1.,0.,0.;", kDep};
    const auto copious = [](int form, const char* params) { return MadeEntity{106, form, 0, params, kDep}; };
    std::string spline112 = "6,3,3,2,0.,1.,3.,0.,1.,0.,0.,0.,2.,0.,0.,0.,0.,0.,0.,1.,2.,0.,0.,3.,4.,0.,0.,5.,6.,0.,0.";
    for (int i = 0; i < 12; i++) spline112 += ",0.";
    std::string spline114 = "3,1,1,1,0.,1.,0.,1.";
    for (int p = 0; p < 4; p++)
        for (int a = 0; a < 48; a++) spline114 += "," + std::to_string(p * 100 + a) + ".";
    const std::string surface128 = "1,1,1,1,1,0,0,0,0,0.,0.,1.,1.,0.,0.,1.,1.,2.,2.,2.,2.,0.,0.,0.,1.,0.,0.,0.,1.,0.,"
                                   "1.,1.,1.,0.,1.,0.,1.";
    const std::string polynomial128 = "2,1,2,1,0,1,1,0,0,0.,0.,0.,1.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,0.,0.,0.,"
                                      "1.,0.,0.,2.,0.,0.,0.,1.,0.,1.,1.,0.,7.,8.,9.,0.,1.,0.,1.";
    struct Case {
        const char* name;
        std::vector<MadeEntity> entities;
        const char* calls;
        const char* arrays;
        const char* places = nullptr;   // the conics' placements and the trims' end points
    };
    const Case cases[] = {
        {"an ellipse and planar pairs at ZT (form 11)",
         {ellipse, copious(11, "1,3,2.,0.,0.,1.,0.,1.,1.;"), {118, 0, 0, "1,3,0,0;"}},
         "34 2 1 -> h1\n39 h1 0 90 sense 1 master 1 -> h2\n37 n 3 -> h3\n118 h2 h3 form 0 dirflg 0 -> h4\nconvert h4\n",
         "(0,0,2|1,0,2|1,1,2)\n", "34 at (0,0,0) axis (0,0,1) ref (1,0,0)\n39 from (2,0,0) to (0,1,0)\n"},
        {"a hyperbola and points (form 12)",
         {hyperbola, copious(12, "2,2,0.,0.,0.,1.,2.,3.;"), {118, 0, 0, "1,3,0,0;"}},
         "35 1 1 -> h1\n39 h1 0 30.9638 sense 1 master 1 -> h2\n37 n 2 -> h3\n118 h2 h3 form 0 dirflg 0 -> h4\n"
         "convert h4\n",
         "(0,0,0|1,2,3)\n", "35 at (0,0,0) axis (0,0,1) ref (1,0,0)\n39 from (1,0,0) to (1.25,0.75,0)\n"},
        {"a hyperbola opening along y and a line",
         {{104, 0, 0, "-1.,0.,4.,0.,0.,-4.,0.,0.,1.,2.,1.41421356237;", kDep}, line, {118, 0, 0, "1,3,0,0;"}},
         "35 1 2 -> h1\n39 h1 90 35.2644 sense 1 master 1 -> h2\n37 n 2 -> h3\n118 h2 h3 form 0 dirflg 0 -> h4\n"
         "convert h4\n",
         "(0,0,0|1,0,0)\n", "35 at (0,0,0) axis (0,0,1) ref (0,1,0)\n39 from (0,1,0) to (2,1.41421,0)\n"},
        {"a hyperbola's left branch: the reference turned towards it",
         {{104, 0, 0, "-1.,0.,1.,0.,0.,1.,0.,-1.,0.,-1.25,-0.75;", kDep}, line, {118, 0, 0, "1,3,0,0;"}},
         "35 1 1 -> h1\n39 h1 180 210.964 sense 1 master 1 -> h2\n37 n 2 -> h3\n118 h2 h3 form 0 dirflg 0 -> h4\n"
         "convert h4\n",
         "(0,0,0|1,0,0)\n", "35 at (0,0,0) axis (0,0,1) ref (-1,0,0)\n39 from (-1,0,0) to (-1.25,-0.75,0)\n"},
        {"a hyperbola's lower branch opening along y", {{104, 0, 0, "-1.,0.,4.,0.,0.,-4.,0.,0.,-1.,2.,-1.41421356237;", kDep}, line, {118, 0, 0, "1,3,0,0;"}},
         "35 1 2 -> h1\n39 h1 270 324.736 sense 1 master 1 -> h2\n37 n 2 -> h3\n118 h2 h3 form 0 dirflg 0 -> h4\n"
         "convert h4\n",
         "(0,0,0|1,0,0)\n", "35 at (0,0,0) axis (0,0,1) ref (0,-1,0)\n39 from (0,-1,0) to (2,-1.41421,0)\n"},
        {"a parabola and points with vectors (form 13)",
         {parabola, copious(13, "3,2,0.,0.,0.,0.,0.,1.,1.,2.,3.,0.,0.,1.;"), {118, 0, 0, "1,3,0,0;"}},
         "36 focal -1 -> h1\n39 h1 63.4349 296.565 sense 1 master 1 -> h2\n37 n 2 -> h3\n"
         "118 h2 h3 form 0 dirflg 0 -> h4\nconvert h4\n",
         "(0,0,0|1,2,3)\n", "36 at (0,0,0) axis (0,0,1) ref (1,0,0)\n39 from (1,2,0) to (1,-2,0)\n"},
        {"points at ZT (form 1) and a closed area (form 63)",
         {copious(1, "1,2,5.,0.,0.,1.,1.;"), copious(63, "1,3,0.,0.,0.,1.,0.,1.,1.;"), {118, 0, 0, "1,3,0,0;"}},
         "37 n 2 -> h1\n37 n 3 -> h2\n118 h1 h2 form 0 dirflg 0 -> h3\nconvert h3\n",
         "(0,0,5|1,1,5)\n(0,0,0|1,0,0|1,1,0)\n"},
        // Copious data of another form makes no polyline, so no ruled surface: the 118 is drawn.
        {"a rail of copious points (form 2) gives no surface",
         {line, copious(2, "2,2,0.,0.,0.,1.,2.,3.;"), {118, 0, 0, "1,3,0,0;"}}, "37 n 2 -> h1\n", "(0,0,0|1,0,0)\n"},
        // Drawn alone, beside a surface that turns the 3D model on, a conic or copious data is
        // strokes: the library sees only the surface.
        {"a conic and copious data drawn alone",
         {{104, 0, 0, ellipse.params}, {106, 11, 0, "1,3,2.,0.,0.,1.,0.,1.,1.;"}, line,
          {110, 0, 0, "0.,1.,0.,1.,1.,0.;", kDep}, {118, 0, 0, "5,7,0,0;"}},
         "37 n 2 -> h1\n37 n 2 -> h2\n118 h1 h2 form 0 dirflg 0 -> h3\nconvert h3\n", "(0,0,0|1,0,0)\n(0,1,0|1,1,0)\n"},
        {"two lines, form 1 and the direction flag",
         {line, {110, 0, 0, "0.,1.,0.,1.,1.,0.;", kDep}, {118, 1, 0, "1,3,1,0;"}},
         "37 n 2 -> h1\n37 n 2 -> h2\n118 h1 h2 form 1 dirflg 1 -> h3\nconvert h3\n", "(0,0,0|1,0,0)\n(0,1,0|1,1,0)\n"},
        // Seen through an offset surface (drawn alone it is iso-lines). Poles go row by row of
        // U; the last pole and weight are the file's last.
        {"a rational surface closed in U, weights all 2", {{128, 0, 0, surface128 + ";", kDep}, {140, 0, 0, "0.,0.,1.,2.,1;"}},
         "54 degrees 1 1 poles 2x2 knots [0,0,1,1] [0,0,1,1] weights 2..2 closed 1 0 last (1,1,1) -> h1\n32 -> h2\nconvert h2\n",
         "(0,0,0|0,1,0)\n(1,0,0|1,1,1)\n"},
        {"a polynomial surface of degrees 2 and 1", {{128, 0, 0, polynomial128 + ";", kDep}, {140, 0, 0, "0.,0.,1.,2.,1;"}},
         "54 degrees 2 1 poles 3x2 knots [0,0,0,1,1,1] [0,0,1,1] weights - closed 0 1 last (7,8,9) -> h1\n"
         "32 -> h2\nconvert h2\n",
         "(0,0,0|0,1,0)\n(1,0,0|1,1,0)\n(2,0,0|7,8,9)\n"},
        {"a parametric spline curve of two segments", {{112, 0, 0, spline112 + ";"}},
         "112 n 2 breaks [0,1,3] last [1,2,0,0,3,4,0,0,5,6,0,0] -> h1\nconvert h1\n", ""},
        {"a parametric spline surface, the last patch's x, y and z blocks", {{114, 0, 0, spline114 + ";"}},
         "114 m 1 n 1 u [0,1] v [0,1] last x 300 y 316 z 332..347 -> h1\nconvert h1\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(igestest::MadeFile(c.entities)), c.calls);
        EXPECT_EQ(g.arrays, c.arrays);
        if (c.places) EXPECT_EQ(g.places, c.places);
    }
}

// The installed models' whole call sequence against one worked out from the file alone by a
// walker of its directory and parameter sections (cadpp_peer.py): the trimmed surfaces of
// hammer and bearing, halter's B-rep solid face by face.
TEST_F(IgesCadpp, InstalledModelsMakeTheCallsTheirFileGives) {
    vxtest::RowBinder row(49, "VX_cadpp_iges_script.dll", Entries());
    const std::string peer = (std::filesystem::path(__FILE__).parent_path() / "cadpp_peer.py").string();
    if (igestest::InstalledSamples().empty()) GTEST_SKIP() << "no installed IGES samples";
    int compared = 0;
    for (const std::string& path : igestest::InstalledSamples()) {
        SCOPED_TRACE(path);
        const std::string expected = vxtest::Shell("/usr/bin/python3 '" + peer + "' '" + path + "' 2>&1");
        if (expected.rfind("unsupported", 0) == 0) continue;
        ASSERT_NE(expected.find("convert"), std::string::npos) << expected.substr(0, 400);
        const std::string got = Read(igestest::Bytes(path));
        if (got != expected) {
            size_t at = 0;
            while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
            const size_t from = got.rfind('\n', at) == std::string::npos ? 0 : got.rfind('\n', at) + 1;
            ADD_FAILURE() << "first difference at line " << std::count(got.begin(), got.begin() + from, '\n') + 1
                          << ":\n ours: " << got.substr(from, 200) << "\n file: " << expected.substr(from, 200);
        }
        ++compared;
    }
    RecordProperty("models", compared);
    EXPECT_GT(compared, 0) << "no installed model the walker knows";
}

// Without the library's entries (its row bound to a library that has none) every slot answers
// none: each kind the construction knows makes nothing, draws nothing in its place, and the read
// still succeeds.
TEST_F(IgesCadpp, WithoutTheLibraryEveryKindMakesNothing) {
    const MadeEntity line{110, 0, 0, "0.,0.,0.,1.,0.,0.;", kDep}, other{110, 0, 0, "0.,1.,0.,1.,1.,0.;", kDep};
    const MadeEntity plane{108, 0, 0, "0.,0.,1.,0.,0,0.,0.,0.,0.;", kDep};
    std::string spline112 = "6,3,3,1,0.,1.";
    for (int i = 0; i < 12; i++) spline112 += "," + std::to_string(i % 3) + ".";
    std::string spline114 = "3,1,1,1,0.,1.,0.,1.";
    for (int a = 0; a < 48; a++) spline114 += "," + std::to_string(a) + ".";
    const std::pair<const char*, std::vector<MadeEntity>> kinds[] = {
        {"112", {{112, 0, 0, spline112 + ";"}}},
        {"114", {{114, 0, 0, spline114 + ";"}}},
        {"118", {line, other, {118, 0, 0, "1,3,0,0;"}}},
        {"120", {{110, 0, 0, "0.,0.,0.,0.,0.,1.;", kDep}, {110, 0, 0, "1.,0.,0.,1.,0.,1.;", kDep},
                 {120, 0, 0, "1,3,0.,1.5707963267949;"}}},
        {"122", {line, {122, 0, 0, "1,1.,0.,3.;"}}},
        {"128", {{128, 0, 0, "1,1,1,1,0,0,1,0,0,0.,0.,1.,1.,0.,0.,1.,1.,1.,1.,1.,1.,0.,0.,0.,1.,0.,0.,0.,1.,0.,"
                             "1.,1.,0.,0.,1.,0.,1.;", kDep}, {140, 0, 0, "0.,0.,1.,2.,1;"}}},
        {"130", {line, {130, 0, 0, "1,1,0,0,0,0.5,0.,0.,0.,0.,0.,1.,0.,1.;"}}},
        {"140", {plane, {140, 0, 0, "0.,0.,1.,2.,1;"}}},
        {"143", {plane, line, {141, 0, 0, "0,0,1,2,3,1,0;", kDep}, {143, 0, 0, "0,1,1,5;"}}},
        {"144", {plane, line, {142, 0, 0, "0,1,0,3,2;", kDep}, {144, 0, 0, "1,1,0,5;"}}},
        {"186", SquareSolid()},
    };
    std::vector<int32_t> bound;
    {
        vxtest::RowBinder script(49, "VX_cadpp_iges_script.dll", Entries());
        for (const auto& [kind, entities] : kinds) {
            SCOPED_TRACE(kind);
            EXPECT_NE(Read(igestest::MadeFile(entities)).find("convert"), std::string::npos) << "the library sees it";
            bound.push_back(elements_);
        }
    }
    vxtest::RowBinder none(49, "VX_cadpp_none.dll", {});
    size_t i = 0;
    for (const auto& [kind, entities] : kinds) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Read(igestest::MadeFile(entities)), "");
        EXPECT_EQ(elements_, bound[i++]) << "nothing drawn in the model's place";
    }
}

}  // namespace igescadpp
