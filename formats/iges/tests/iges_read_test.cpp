// The read entry over made files and files occt-draw writes: the page count, the edit
// elements a flat model's strokes become, the refusals, and members that list themselves.
#include <gtest/gtest.h>

#include "files.h"
#include "getlib.h"
#include "iges_made.h"
#include "iges_occt.h"
#include "igsout.h"
#include "igesread.h"
#include "vector_layer.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using igestest::MadeEntity;

class IgesRead : public vxtest::VectorReadTest {
protected:
    IgesRead() : VectorReadTest("iges_read") {}
    OBJ_Object* Open(const std::string& path) {
        FLR_FileSpec spec{};
        snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) == 0 && h) handles_.push_back(h);
        return h;
    }
    // Reads the file into a fresh layer: its status, and the mapping record it handed back.
    int32_t Read(const std::string& path, OBJ_Object** layer, EflImportInfo** info) {
        OBJ_Object* handle = nullptr;
        *layer = Layer(path, &handle);
        if (!*layer || !handle) return -999;
        void* slot = nullptr;
        const int32_t r = iIGES_ReadFile(*layer, &slot, handle);
        if (slot) infos_.push_back(slot);
        *info = static_cast<EflImportInfo*>(slot);
        return r;
    }
    static EEL_OBJECT* Root(OBJ_Object* layer) {
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        return d ? d->root : nullptr;
    }
};

// The strokes of a layer: each polyline's points, groups opened.
using Stroke = std::vector<EEL_POINT>;
void Collect(const EEL_OBJECT* first, std::vector<Stroke>* out, int* groups) {
    for (const EEL_OBJECT* e = first; e; e = e->next) {
        if (e->type == EEL_TYPE_GROUP) {
            (*groups)++;
            Collect(e->u.group.first, out, groups);
        } else if (e->type == EEL_TYPE_POLYLINE) {
            out->emplace_back(e->u.polyline.points, e->u.polyline.points + e->u.polyline.pointCount);
        }
    }
}

bool Same(const Stroke& s, const EflImportInfo* info, std::initializer_list<std::pair<double, double>> model) {
    if (s.size() != model.size()) return false;
    size_t i = 0;
    for (auto [x, y] : model) {
        const EEL_POINT p = igs_ToExtendedWork(info, x, y);
        if (p.x != s[i].x || p.y != s[i].y) return false;
        i++;
    }
    return true;
}

TEST_F(IgesRead, FlatStrokesBecomePolylinesAndGroups) {
    const std::string path = Write("flat.igs", igestest::MadeFile({
        {110, 0, 0, "0.,0.,0.,100.,0.,0.;"},
        {110, 1, 0, "0.,0.,0.,5.,5.,0.;"},                // a ray: nothing
        {106, 11, 0, "1,3,0.,10.,10.,20.,10.,20.,30.;"},  // one stroke of three points
        {106, 20, 0, "1,5,0.,0.,50.,10.,50.,0.,60.,10.,60.,99.,99.;"},  // two segments, grouped
        {102, 0, 0, "2,9,1;"},                            // lists itself and the first line
        {110, 0, 0, "100.,0.,0.,100.,50.,0.;"},
    }));
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(path, &layer, &info), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->xResolution, 1200);
    EXPECT_EQ(info->xMin, 0.0);
    EXPECT_EQ(info->xMax, 100.0);
    EXPECT_EQ(info->yMax, 60.0);  // the unpaired last pair draws nothing and measures nothing
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_FORMAT), 0x24080000);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT), 0x08050000);
    EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND), 3);
    std::vector<Stroke> strokes;
    int groups = 0;
    EEL_OBJECT* root = Root(layer);
    ASSERT_NE(root, nullptr);
    Collect(root->u.group.first, &strokes, &groups);
    EXPECT_EQ(groups, 1);
    ASSERT_EQ(strokes.size(), 6u);  // line, stroke, two segments, the composite's line, line
    EXPECT_TRUE(Same(strokes[0], info, {{0, 0}, {100, 0}}));
    EXPECT_TRUE(Same(strokes[1], info, {{10, 10}, {20, 10}, {20, 30}}));
    EXPECT_TRUE(Same(strokes[2], info, {{0, 50}, {10, 50}}));
    EXPECT_TRUE(Same(strokes[3], info, {{0, 60}, {10, 60}}));
    EXPECT_TRUE(Same(strokes[4], info, {{0, 0}, {100, 0}}));
    EXPECT_TRUE(Same(strokes[5], info, {{100, 0}, {100, 50}}));
}

TEST_F(IgesRead, PageCountsAndRefusals) {
    const std::string none = Write("none.igs", igestest::MadeFile({{110, 0, 0, "0.,0.,0.,1.,1.,0.;"}}));
    const std::string three = Write("three.igs", igestest::MadeFile({{404, 0, 0, "0,0;"}, {110, 0, 0, "0.,0.,0.,1.,1.,0.;"},
                                                                     {404, 0, 0, "0,0;"}, {404, 0, 0, "0,0;"}}));
    EXPECT_EQ(iIGES_DrawingCount(Open(three)), 3);
    file_->igsInputMultiplePages = 0;
    EXPECT_EQ(iIGES_DrawingCount(Open(none)), 1);
    file_->igsInputMultiplePages = 1;
    EXPECT_EQ(iIGES_DrawingCount(Open(none)), 8);
    file_->igsInputMultiplePages = 0;
    EXPECT_EQ(iIGES_DrawingCount(Open(none)), 1);

    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    EXPECT_EQ(Read(Write("text.igs", std::string(400, 'x')), &layer, &info), -6401);
    // Depth goes to the medium 3D interface of the 3D library in the engine folder; the
    // drawing's projection still becomes edit elements.
    const std::string deep = Write("deep.igs", igestest::MadeFile({{110, 0, 0, "0.,0.,0.,1.,1.,5.;"}}));
    EXPECT_EQ(Read(deep, &layer, &info), 0);
    EXPECT_NE(Root(layer)->u.group.first, nullptr);
}

// occt-draw's flat compound of a line wire, a circle and a half circle: every line element's
// end points are the 110 entities' points after the mapping, and the extents are occt-draw's
// optimal bounding box of the shape it reads back, within the chords. (A B-spline makes any
// drawing three-dimensional, which the 3D library shows.)
TEST_F(IgesRead, OcctDrawFlatDrawingReadsAsItsEntities) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "no occt-draw";
    const std::string out = (dir_ / "flat.igs").string();
    double box[6] = {};
    std::string log;
    ASSERT_TRUE(igestest::OcctWriteAndBound(dir_,
                                            "polyline p 0 0 0 100 0 0 100 50 0 0 50 0 0 0 0\n"
                                            "circle c1 50 25 0 20\nmkedge e1 c1\n"
                                            "circle c2 120 25 0 10\nmkedge e2 c2 0 3.14159265358979\n"
                                            "compound p e1 e2 c\n",
                                            out, box, &log))
        << log;
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(out, &layer, &info), 0);
    std::vector<Stroke> strokes;
    int groups = 0;
    Collect(Root(layer)->u.group.first, &strokes, &groups);
    EXPECT_EQ(strokes.size(), 6u);  // four lines, two arcs
    const std::vector<std::vector<std::pair<double, double>>> want = {
        {{0, 0}, {100, 0}}, {{100, 0}, {100, 50}}, {{100, 50}, {0, 50}}, {{0, 50}, {0, 0}}};
    for (const auto& w : want) {
        bool found = false;
        for (const Stroke& s : strokes) found = found || Same(s, info, {w[0], w[1]});
        EXPECT_TRUE(found) << w[0].first << "," << w[0].second << " - " << w[1].first << "," << w[1].second;
    }
    const double chord = 0.05;
    EXPECT_NEAR(info->xMin, box[0], chord);
    EXPECT_NEAR(info->yMin, box[1], chord);
    EXPECT_NEAR(info->xMax, box[3], chord);
    EXPECT_NEAR(info->yMax, box[4], chord);
}

}  // namespace
