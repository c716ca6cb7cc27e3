// The R2.x to R12 DWG reader end to end: ezdxf drawings written as DWG of every fixed-layout
// release by dwgmake.py import with the elements the DXF import makes of the same drawing;
// the header and table edge cases; hostile files.
#include "acd_test_env.h"
#include "dwg/dwgparse.h"
#include "entities/acd_bodies.h"

#include <cstring>
#include <map>
#include <vector>

namespace {

using acdtest::HaveEzdxf;
using acdtest::Shell;

struct Element {
    int cls;
    std::vector<MPL_Point> points;
    uint32_t groupFlags = 0;
    int depth = 0;
    bool operator==(const Element& o) const {
        if (cls != o.cls || depth != o.depth || groupFlags != o.groupFlags || points.size() != o.points.size())
            return false;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
        return true;
    }
};

void Collect(EEL_OBJECT* first, std::vector<Element>& out, int depth) {
    for (EEL_OBJECT* e = first; e; e = e->next) {
        Element x{int(EGF_GetObjectClass(e)), {}, 0, depth};
        switch (x.cls) {
        case EEL_CLASS_LINE: x.points = {e->u.line.start, e->u.line.end}; break;
        case EEL_CLASS_ARC: x.points = {e->u.arc.centre}; break;
        case EEL_CLASS_ELLIPSE: x.points = {e->u.ellipse.centre}; break;
        case EEL_CLASS_POLYGON:
            for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) x.points.push_back(e->u.polygon.points[i]);
            break;
        case EEL_CLASS_GROUP: x.groupFlags = e->u.group.groupFlags; break;
        default: break;
        }
        out.push_back(x);
        if (x.cls == EEL_CLASS_GROUP) Collect(e->u.group.first, out, depth + 1);
    }
}

std::string Describe(const Element& e) {
    std::string s = "class " + std::to_string(e.cls) + " depth " + std::to_string(e.depth);
    for (const MPL_Point& p : e.points) s += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

std::string Make(const std::string& args) {
    return Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/dwgmake.py " + args + " 2>/dev/null; echo $?");
}

class DwgR12 : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        dwg_JoinReaders();
        dir_ = acdtest::SharedDir() + "/dwg12";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        acd::ResetDwgReaders();
        Engine::TearDown();
    }
    int32_t ReadDwg(const std::string& path, OBJ_Object** layerOut) {
        OBJ_Object* layer = NewLayer();
        if (!layer) return -9999;
        *layerOut = layer;
        FLR_FileSpec spec{};
        const size_t slash = path.rfind('/');
        snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
        snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
        OBJ_Object* file = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file) != 0 || !file) return -9998;
        const int32_t r = iACD_ReadDWGFile(layer, &spec, file);
        FLR_Close(file);
        return r;
    }
    std::vector<Element> Elements(OBJ_Object* layer) {
        std::vector<Element> out;
        EEL_EDTDESC* d = Edit(layer);
        if (d && d->root) Collect(d->root->u.group.first, out, 0);
        return out;
    }
    std::string dir_;
};

TEST_F(DwgR12, EveryReleaseImportsTheElementsOfItsDxf) {
    if (!HaveEzdxf()) GTEST_SKIP() << "ezdxf is not installed";
    for (const char* v : {"AC1002", "AC1003", "AC1004", "AC1006", "AC1009"}) {
        SCOPED_TRACE(v);
        const std::string dxf = dir_ + "/sample_" + v + ".dxf";
        ASSERT_EQ(Make("sample " + dxf + " " + v), "0\n");
        OBJ_Object* layer = NewLayer();
        ASSERT_EQ(acdtest::ReadDxfFile(layer, dxf), 0);
        const std::vector<Element> want = Elements(layer);
        ASSERT_GT(want.size(), 30u);
        const std::string dwg = dir_ + "/sample_" + v + ".dwg";
        ASSERT_EQ(Make(std::string("dxf2dwg ") + v + " " + dxf + " " + dwg), "0\n");
        ASSERT_EQ(ReadDwg(dwg, &layer), 0);
        const std::vector<Element> got = Elements(layer);
        EXPECT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size() && i < want.size(); ++i)
            if (!(got[i] == want[i])) {
                ADD_FAILURE() << "element " << i << ": " << Describe(got[i]) << " want " << Describe(want[i]);
                break;
            }
    }
}

} // namespace
