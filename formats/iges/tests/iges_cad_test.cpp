// Surfaces and B-rep solids of real files read as 3D models through the CAD conversion stand-in
// of the engine folder, against OpenCASCADE's own reading of the same files: the faces
// converted, the area of the emitted triangles and their box.
#include <gtest/gtest.h>

#include "files.h"
#include "igesread.h"
#include "vector_layer.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <IGESControl_Reader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Puts two independent readings of the same model side by side and compares them as numbers. Read
// has iIGES_ReadFile fill a scene placed in a fresh layer, and Meshes starts Walk, which adds up
// the scene's triangle meshes in an Emitted. The test then loads the same path with OpenCASCADE,
// measures its shape and checks both sets of figures within tolerances relative to the model's
// size.
struct Emitted {
    std::vector<double> areas;
    int meshes = 0;
    size_t triangles = 0;
    double area = 0;
    // Minimum x, y, z, then maximum x, y, z. It starts inside out so the first vertex sets all
    // six; without triangles it stays that way and cannot match a real box.
    double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
};

class IgesCad : public vxtest::VectorReadTest {
protected:
    IgesCad() : VectorReadTest("iges_cad") {}
    void SetUp() override {
        VectorReadTest::SetUp();
        for (const char* lib : {"VX_en3d.so", "CADPP.so"})
            if (!fs::exists(fs::path(VX_ENGINE_DIR) / lib)) GTEST_SKIP() << lib << " is not built";
    }
    // Returns the reader's own result, 0 being what the test accepts, or -999 without a layer or
    // handle and -998 without an edit description or scene; in both those cases *scene stays null.
    int32_t Read(const std::string& path, E3D_Object** scene) {
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = Layer(path, &handle);
        *scene = nullptr;
        if (!layer || !handle) return -999;
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        auto* s = static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, E3D_SCENE, 0));
        if (!d || !s) return -998;
        // The reader is handed the layer and never the scene itself, so the scene must hang under
        // the root before the call.
        EEL_AppendObject(d->root, s);
        *scene = reinterpret_cast<E3D_Object*>(s);
        void* slot = nullptr;
        const int32_t r = iIGES_ReadFile(layer, &slot, handle);
        if (slot) infos_.push_back(slot);
        return r;
    }
};

// Every mesh under a container: one per face converted. Containers (scene, object, part,
// groups) keep their children first in their bodies.
void Walk(const E3D_Object* o, Emitted* e, int depth = 0) {
    // Siblings are followed by the loop and children by recursion, so the limit of 100 bounds
    // nesting, not the length of a list.
    for (; o && depth < 100; o = o->next) {
        if (o->type == E3D_PRIMITIVE) {
            if (o->u.prim.kind != 13) continue;
            const auto* b = static_cast<const E3D_TriMeshBlock*>(o->u.prim.data);
            ++e->meshes;
            // Added even for a mesh without triangles, which keeps one area per counted mesh.
            e->areas.push_back(0);
            for (uint32_t i = 0; i < b->count; i++) {
                const E3D_Point* p = b->items[i].p;
                const double ux = p[1].x - p[0].x, uy = p[1].y - p[0].y, uz = p[1].z - p[0].z;
                const double vx = p[2].x - p[0].x, vy = p[2].y - p[0].y, vz = p[2].z - p[0].z;
                // Half the length of the cross product: (0,0,0), (2,0,0), (0,3,0) give a product
                // of (0,0,6) and an area of 3.
                const double a = 0.5 * std::sqrt(std::pow(uy * vz - uz * vy, 2) + std::pow(uz * vx - ux * vz, 2) +
                                                 std::pow(ux * vy - uy * vx, 2));
                e->area += a;
                e->areas.back() += a;
                for (int k = 0; k < 3; k++) {
                    const double c[3] = {p[k].x, p[k].y, p[k].z};
                    // This a is an axis index and hides the triangle's area of the same name.
                    for (int a = 0; a < 3; a++)
                        e->box[a] = std::min(e->box[a], c[a]), e->box[3 + a] = std::max(e->box[3 + a], c[a]);
                }
            }
            e->triangles += b->count;
        } else if (o->type == E3D_SCENE || o->type == 44 || o->type == 45 || o->type == 47 || o->type == 48 ||
                   o->type == 50) {
            // Every container type listed is read through the scene's layout, so a type may join
            // the list only if its child list sits in the same place.
            Walk(o->u.scene.children.first, e, depth + 1);
        }
    }
}
Emitted Meshes(E3D_Object* scene) {
    Emitted out;
    if (scene) Walk(scene->u.scene.children.first, &out);
    return out;
}

std::string Halter() {
    for (const char* p : {"/usr/share/doc/calculix-cgx-examples/examples/cad/halter.igs"})
        if (fs::exists(p)) return p;
    return "";
}

TEST_F(IgesCad, RealFilesConvertTheFacesOpenCascadeReads) {
    for (const std::string& path : {std::string("/usr/share/opencascade/data/iges/bearing.iges"),
                                    std::string("/usr/share/opencascade/data/iges/hammer.iges"), Halter()}) {
        // A missing sample counts as a failure, but the remaining files are still compared.
        if (path.empty() || !fs::exists(path)) {
            ADD_FAILURE() << "sample missing: " << path;
            continue;
        }
        SCOPED_TRACE(path);
        E3D_Object* scene = nullptr;
        ASSERT_EQ(Read(path, &scene), 0);
        const Emitted ours = Meshes(scene);

        IGESControl_Reader reader;
        ASSERT_EQ(reader.ReadFile(path.c_str()), IFSelect_RetDone);
        reader.TransferRoots();
        const TopoDS_Shape shape = reader.OneShape();
        int faces = 0;
        std::vector<double> occAreas;
        // The explorer visits a face once per occurrence, so a face shared by two solids counts
        // twice.
        for (TopExp_Explorer x(shape, TopAbs_FACE); x.More(); x.Next()) {
            ++faces;
            GProp_GProps fp;
            BRepGProp::SurfaceProperties(x.Current(), fp);
            occAreas.push_back(fp.Mass());
        }
        // Prints the face areas paired by index for reading only; -1 marks the side that has run
        // out of faces.
        if (getenv("VX_CAD_FACES"))
            for (size_t i = 0; i < std::max(occAreas.size(), ours.areas.size()); i++)
                std::printf("face %zu %.6g %.6g\n", i, i < ours.areas.size() ? ours.areas[i] : -1.0,
                            i < occAreas.size() ? occAreas[i] : -1.0);
        GProp_GProps props;
        BRepGProp::SurfaceProperties(shape, props);
        Bnd_Box exact;
        BRepBndLib::Add(shape, exact);
        const double diag = std::sqrt(exact.SquareExtent());
        // The deflection is absolute, so a diagonal of 200 allows 0.2. Meshing must come before
        // AddOptimal, which takes its box from the triangulation stored in the shape.
        BRepMesh_IncrementalMesh mesh(shape, 0.001 * diag, false, 0.5, false);
        Bnd_Box meshed;
        BRepBndLib::AddOptimal(shape, meshed, true, false);
        double b[6];
        meshed.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
        const double mdiag = std::sqrt(meshed.SquareExtent());

        EXPECT_EQ(ours.meshes, faces) << "faces converted";
        EXPECT_NEAR(ours.area, props.Mass(), 0.005 * props.Mass()) << "area of the emitted triangles";
        for (int a = 0; a < 6; a++) EXPECT_NEAR(ours.box[a], b[a], 0.001 * mdiag) << "box coordinate " << a;
        std::printf("%s: faces %d / %d, triangles %zu, area %.6g / %.6g, box %g %g %g %g %g %g / %g %g %g %g %g %g\n",
                    fs::path(path).filename().c_str(), ours.meshes, faces, ours.triangles, ours.area, props.Mass(),
                    ours.box[0], ours.box[1], ours.box[2], ours.box[3], ours.box[4], ours.box[5], b[0], b[1], b[2], b[3],
                    b[4], b[5]);
    }
}

}  // namespace
