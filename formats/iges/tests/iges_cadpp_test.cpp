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
} g;

void* Temporary() {
    ++g.temporaries;
    return reinterpret_cast<void*>(g.next += 16);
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

extern "C" {
void* S_Point(double, double, double) { return Temporary(); }
void* S_Direction(double, double, double) { return Temporary(); }
void* S_Points(int32_t, const double*) { return Temporary(); }
void* S_Axis1(void*, void*) { return Temporary(); }
void* S_Axis2(void*, void*, void*) { return Temporary(); }
int32_t S_FreeTemporary(void*) { return --g.temporaries, 0; }
int32_t S_FreePoints(int32_t, void*) { return --g.temporaries, 0; }

// The cells each type's line shows: the objects it refers to and the values the cases check.
void* S_Minimal(int32_t type, const E3D_CadCell* run) {
    std::string line = std::to_string(type);
    switch (type) {
    case 33: line += " r " + Num(run[1].d); break;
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
    case 52: case 53: line += " " + Name(run[2].p); break;
    case 55: line += " " + Name(run[1].p) + " " + Bound(run[2]) + " " + Bound(run[3]) + " " + Bound(run[4]) + " " + Bound(run[5]); break;
    case 56: line += " " + Name(run[1].p) + " inner " + std::to_string(run[2].i) + " outer " + Name(run[4].p); break;
    default: break;
    }
    ++g.objects;
    void* h = reinterpret_cast<void*>(g.next += 16);
    const int n = int(g.names.size()) + 1;
    g.names[intptr_t(h)] = n;
    g.log += line + " -> h" + std::to_string(n) + "\n";
    return h;
}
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
        EXPECT_EQ(g.temporaries, 0) << "every point, direction and placement freed";
        EXPECT_EQ(g.objects, 0) << "every object freed, the converted ones by the conversion slot";
        return g.log;
    }
};

const char* kDep = "00010000";   // physically dependent: drawn only through what refers to it

TEST_F(IgesCadpp, TheLibrarySeesTheConstructionsCalls) {
    vxtest::RowBinder row(49, "VX_cadpp_iges_script.dll", Entries());
    const std::string plane = "0.,0.,1.,0.,0,0.,0.,0.,0.;";
    struct Case {
        const char* name;
        std::vector<MadeEntity> entities;
        int failConversions;
        const char* expected;
    };
    const Case cases[] = {
        {"the revolution trimmed 0 ... 90 in degrees",
         {{110, 0, 0, "0.,0.,0.,0.,0.,1.;", kDep}, {110, 0, 0, "1.,0.,0.,1.,0.,1.;", kDep},
          {120, 0, 0, "1,3,0.,1.5707963267949;"}},
         0, "37 n 2 -> h1\n52 h1 -> h2\n55 h2 0 90 - - -> h3\nconvert h3\n"},
        {"the extrusion bounded 0 ... 1 along its direction",
         {{110, 0, 0, "1.,0.,0.,2.,0.,0.;", kDep}, {122, 0, 0, "1,1.,0.,3.;"}},
         0, "37 n 2 -> h1\n53 h1 -> h2\n55 h2 - - 0 1 -> h3\nconvert h3\n"},
        {"the offset surface of a plane", {{108, 0, 0, plane, kDep}, {140, 0, 0, "0.,0.,1.,2.,1;"}}, 0,
         "47 -> h1\n32 -> h2\nconvert h2\n"},
        {"the offset curve of a line, flag 1",
         {{110, 0, 0, "0.,0.,0.,1.,0.,0.;", kDep}, {130, 0, 0, "1,1,0,0,0,0.5,0.,0.,0.,0.,0.,1.,0.,1.;"}}, 0,
         "37 n 2 -> h1\n46 -> h2\nconvert h2\n"},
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
         "56 h1 inner 0 outer h8 -> h9\nconvert h9\n"},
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(igestest::MadeFile(c.entities), c.failConversions), c.expected);
    }
    // An installed model: something converted, everything handed back.
    for (const std::string& path : igestest::InstalledSamples()) {
        SCOPED_TRACE(path);
        EXPECT_NE(Read(igestest::Bytes(path)).find("convert"), std::string::npos);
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

}  // namespace igescadpp
