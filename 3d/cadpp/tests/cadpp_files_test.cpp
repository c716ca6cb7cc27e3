// Real files read as 3D models by the IGES reader, their surfaces and B-rep faces converted by
// the stand-in, against OpenCASCADE's own reading of the same files: the faces converted, the
// area and the box of the triangles emitted through slot 48.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IGESControl_Reader.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include "entry.h"
#include "files.h"
#include "igesread.h"
#include "vector_layer.h"
#include "viw_fixture.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace fs = std::filesystem;

namespace {

// What the conversions emitted through the tables the reader's slot 115 hands over.
struct Emitted {
    int converted = 0, failed = 0;
    size_t triangles = 0;
    double area = 0;
    double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
};
Emitted* g_emitted = nullptr;
E3D_SlotTriangle g_triangle = nullptr;

int32_t Triangle(E3D_Medium* t, const double* p, const double* n) {
    Emitted& e = *g_emitted;
    const double u[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]}, v[3] = {p[6] - p[0], p[7] - p[1], p[8] - p[2]};
    e.area += 0.5 * std::sqrt(std::pow(u[1] * v[2] - u[2] * v[1], 2) + std::pow(u[2] * v[0] - u[0] * v[2], 2) +
                              std::pow(u[0] * v[1] - u[1] * v[0], 2));
    for (int k = 0; k < 9; k++) e.box[k % 3] = std::min(e.box[k % 3], p[k]), e.box[3 + k % 3] = std::max(e.box[3 + k % 3], p[k]);
    ++e.triangles;
    return g_triangle(t, p, n);
}

// The stand-in's conversion with slot 48 recorded on the way to the 3D library's own.
int32_t RecordedConvert(void* handle, E3D_Medium* t) {
    E3D_Medium copy = *t;
    g_triangle = t->triangleFN;
    copy.triangleFN = &Triangle;
    const int32_t r = cadpp::ConvertMinimalObjToVexilor(handle, &copy);
    ++(r == 0 ? g_emitted->converted : g_emitted->failed);
    return r;
}

#define ENTRY(name) {"CADPP_" #name, reinterpret_cast<void*>(&cadpp::name)}

class CadppFiles : public vxtest::VectorReadTest {
protected:
    CadppFiles() : VectorReadTest("cadpp_files") {}
    void SetUp() override {
        VectorReadTest::SetUp();
        if (!fs::exists(fs::path(VX_ENGINE_DIR) / "VX_en3d.so")) GTEST_SKIP() << "the 3D library is not built";
        void* memory[4] = {reinterpret_cast<void*>(&RMM_AllocName), reinterpret_cast<void*>(&RMM_CallocName),
                           reinterpret_cast<void*>(&RMM_ReAllocName), reinterpret_cast<void*>(&RMM_Free)};
        ASSERT_EQ(cadpp::Startup(nullptr, memory, nullptr, nullptr), 0);
    }
    void TearDown() override {
        EXPECT_EQ(cadpp::cadpp_LiveHandles(), 0) << "the reader freed every object";
        cadpp::Shutdown();
        VectorReadTest::TearDown();
    }
    int32_t Read(const std::string& path, OBJ_Object** layerOut) {
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(path, &handle);
        *layerOut = layer;
        if (!layer || !handle) return -999;
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        auto* s = static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, E3D_SCENE, 0));
        if (!d || !s) return -998;
        EEL_AppendObject(d->root, s);
        void* slot = nullptr;
        const int32_t r = iIGES_ReadFile(layer, &slot, handle);
        if (slot) infos_.push_back(slot);
        return r;
    }
    viwtest::RowBinder row{49, "CADPP_recorded.dll",
                           {ENTRY(CreateCartesianPoint), ENTRY(CreateDirection), ENTRY(CreateCartesianPointsArray),
                            ENTRY(CreateAxis1Placement), ENTRY(CreateAxis2Placement), ENTRY(FreeCartesianPoint),
                            ENTRY(FreeDirection), ENTRY(FreeCartesianPointsArray), ENTRY(FreeAxis1Placement),
                            ENTRY(FreeAxis2Placement), ENTRY(FreeObj), ENTRY(CreateMinimalObj),
                            ENTRY(CreateMinimalBSplCurveObjFromIGESEnt112),
                            ENTRY(CreateMinimalBSplSurfObjFromIGESEnt114),
                            ENTRY(CreateMinimalBSplSurfObjFromIGESEnt118),
                            {"CADPP_ConvertMinimalObjToVexilor", reinterpret_cast<void*>(&RecordedConvert)}}};
};

struct Peer {
    int faces = 0;
    size_t triangles = 0;
    double area = 0;
    double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
};

// OpenCASCADE's reading: its faces, their exact area, and the box of its mesh at the same
// deflections, from the mesh's own nodes.
Peer OpenCascadeHere(const std::string& path) {
    Peer p;
    IGESControl_Reader reader;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return p;
    reader.TransferRoots();
    const TopoDS_Shape shape = reader.OneShape();
    GProp_GProps props;
    BRepGProp::SurfaceProperties(shape, props);
    p.area = props.Mass();
    for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
        ++p.faces;
        const TopoDS_Face& f = TopoDS::Face(x.Current());
        Bnd_Box b;
        BRepBndLib::Add(f, b);
        BRepMesh_IncrementalMesh(f, 0.001 * std::sqrt(b.SquareExtent()), false, 0.5, false);
        TopLoc_Location loc;
        const Handle(Poly_Triangulation)& tri = BRep_Tool::Triangulation(f, loc);
        if (!tri.IsNull()) p.triangles += size_t(tri->NbTriangles());
        for (int i = 1; !tri.IsNull() && i <= tri->NbNodes(); i++) {
            const gp_Pnt q = tri->Node(i).Transformed(loc.Transformation());
            const double c[3] = {q.X(), q.Y(), q.Z()};
            for (int a = 0; a < 3; a++) p.box[a] = std::min(p.box[a], c[a]), p.box[3 + a] = std::max(p.box[3 + a], c[a]);
        }
    }
    return p;
}

// The peer runs in a child: its reader keeps process-wide registrations it never frees.
Peer OpenCascade(const std::string& path) {
    Peer p;
    int fd[2];
    if (pipe(fd) != 0) return p;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        const Peer q = OpenCascadeHere(path);
        _exit(write(fd[1], &q, sizeof q) == ssize_t(sizeof q) ? 0 : 1);
    }
    close(fd[1]);
    if (pid < 0 || read(fd[0], &p, sizeof p) != ssize_t(sizeof p)) p = Peer{};
    close(fd[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return p;
}

TEST_F(CadppFiles, RealFilesConvertTheFacesOpenCascadeReads) {
    const std::string files[] = {"/usr/share/opencascade/data/iges/bearing.iges",
                                 "/usr/share/opencascade/data/iges/hammer.iges",
                                 "/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"};
    // A cylinder whose outer loop cuts a slot across its seam, as occt-draw writes it from
    // face 317 of the installed Bottom sample: a revolution through angles that, rounded to ten
    // digits, span a hair more than the turn.
    std::vector<std::string> list(std::begin(files), std::end(files));
    const fs::path bottom = "/usr/share/opencascade/data/occ/Bottom.brep", slot = dir_ / "slot.igs";
    if (fs::exists(bottom) && std::system("command -v occt-draw >/dev/null") == 0) {
        std::ofstream(dir_ / "w.tcl") << "pload MODELING DATAEXCHANGE\nrestore " << bottom
                                      << " s\nexplode s f\nbrepiges s_317 " << slot << "\n";
        vxtest::Shell("cd '" + dir_.string() + "' && timeout 120 occt-draw -b -f w.tcl 2>&1");
        list.push_back(slot.string());
    }
    for (const std::string& path : list) {
        SCOPED_TRACE(path);
        if (!fs::exists(path)) {
            ADD_FAILURE() << "sample missing";
            continue;
        }
        Emitted ours;
        g_emitted = &ours;
        OBJ_Object* layer = nullptr;
        ASSERT_EQ(Read(path, &layer), 0);
        g_emitted = nullptr;
        const Peer occ = OpenCascade(path);
        ASSERT_GT(occ.faces, 0) << "OpenCASCADE read the file";
        double diag = 0;
        for (int a = 0; a < 3; a++) diag += std::pow(occ.box[3 + a] - occ.box[a], 2);
        diag = std::sqrt(diag);
        EXPECT_EQ(ours.converted, occ.faces) << "faces converted (" << ours.failed << " failed)";
        EXPECT_NEAR(ours.area, occ.area, 0.005 * occ.area) << "area of the emitted triangles";
        // A face meshed over a sliver of its surface gives a few coarse triangles, folded over
        // each other.
        EXPECT_GE(2 * ours.triangles, occ.triangles) << "as fine a mesh as OpenCASCADE's";
        EXPECT_LE(ours.triangles, 2 * occ.triangles) << "as fine a mesh as OpenCASCADE's";
        for (int a = 0; a < 6; a++) EXPECT_NEAR(ours.box[a], occ.box[a], 0.001 * diag) << "box coordinate " << a;
        // The scene box of the 3D library's view selector 0 (x0, x1, y0, y1, z0, z1).
        double scene[6] = {0, 0, 0, 0, 0, 0};
        EEL3D_GetView(layer, int32_t(0), VXLPARAM(0), reinterpret_cast<VXLPARAM>(scene));
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(scene[2 * a], occ.box[a], 0.001 * diag) << "scene box, axis " << a;
            EXPECT_NEAR(scene[2 * a + 1], occ.box[3 + a], 0.001 * diag) << "scene box, axis " << a;
        }
        std::printf("%s: faces %d (%d failed) / %d, triangles %zu / %zu, area %.7g / %.7g\n", fs::path(path).filename().c_str(),
                    ours.converted, ours.failed, occ.faces, ours.triangles, occ.triangles, ours.area, occ.area);
    }
}

}  // namespace
