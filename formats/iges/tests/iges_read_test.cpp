// The read entry over made files and files occt-draw writes: the page count, the edit
// elements a flat model's strokes become, the refusals, and members that list themselves.
#include <gtest/gtest.h>

#include "files.h"
#include "getlib.h"
#include "iges_made.h"
#include "iges_occt.h"
#include "drawlib.h"
#include "igsout.h"
#include "igesread.h"
#include "vector_layer.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <map>
#include <functional>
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
    // `page`: the page index the document chose (layer property 146), when not negative.
    int32_t Read(const std::string& path, OBJ_Object** layer, EflImportInfo** info, int32_t page = -1) {
        OBJ_Object* handle = nullptr;
        *layer = Layer(path, &handle);
        if (!*layer || !handle) return -999;
        if (page >= 0) ISL_SetProperty(*layer, DOC_PROP_PAGE_INDEX, page);
        void* slot = nullptr;
        const int32_t r = iIGES_ReadFile(*layer, &slot, handle);
        if (slot) infos_.push_back(slot);
        *info = static_cast<EflImportInfo*>(slot);
        return r;
    }
    // The entity types and forms occt-draw's listtypes gives for a file beside those the
    // generator wrote: equal when the generator writes records occt-draw reads as such.
    void ExpectListedAsWritten(const std::string& path, const std::vector<MadeEntity>& entities) {
        std::ofstream(dir_ / "t.tcl") << "pload DATAEXCHANGE\nigesread " << path << " r *\nlisttypes\n";
        const std::string log = vxtest::Shell("cd '" + dir_.string() + "' && timeout 120 occt-draw -b -f t.tcl 2>&1");
        std::map<std::pair<int, int>, int> listed, written;
        for (const MadeEntity& e : entities) written[{e.type, e.form}]++;
        std::istringstream lines(log);
        std::string line;
        while (std::getline(lines, line)) {
            int count = 0, type = 0, form = 0;
            if (std::sscanf(line.c_str(), " %d %d %d", &count, &type, &form) == 3) listed[{type, form}] += count;
        }
        EXPECT_EQ(listed, written) << log;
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

namespace {

// Each allocation of one read failing in turn (a drawing of views, notes, a dimension, a hatch
// and a composite listing itself): the read answers -6403 or -1 and, once its page, handle and
// mapping record are gone, leaves no block of the memory manager behind.
TEST_F(IgesRead, EveryAllocationOfAReadMayFail) {
    const std::string path = Write("fail.igs", igestest::MadeFile({
        {410, 0, 0, "1,1.,0,0,0,0,0,0;"},
        {410, 0, 0, "2,0.5,0,0,0,0,0,0;"},
        {404, 0, 0, "2,1,0.,0.,3,150.,0.,0;"},
        {212, 0, 0, "1,5,20.,5.,1,1.570796327,0.,0,0,10.,60.,0.,5HHELLO;"},
        {214, 1, 0, "1,4.,1.,0.,40.,5.,0.,5.;", "00010100"},
        {106, 11, 0, "1,5,0.,20.,20.,60.,20.,60.,50.,20.,50.,20.,20.;", "00010000"},
        {230, 0, 0, "11,1,0.,0.,0.,5.,0.7853981635,0;"},
        {100, 0, 0, "0.,0.,0.,10.,0.,0.,10.;"},
        {102, 0, 0, "2,17,15;"},
    }, true));
    auto readOnce = [&](int32_t failAt, int32_t* asked) {
        std::vector<OBJ_Object*> pages, handles;
        OBJ_Object* handle = nullptr;
        OBJ_Object* layer = vxtest::VectorLayerOver(path, &handle, &pages, &handles);
        int32_t r = -999;
        void* slot = nullptr;
        if (layer && handle) {
            RMM_FailAllocation(failAt);
            r = iIGES_ReadFile(layer, &slot, handle);
            *asked = RMM_FailAllocation(0);
        }
        for (OBJ_Object* h : handles) FLR_Close(h);
        for (OBJ_Object* o : pages) OBJ_DestroyObjectTrace(o, __FILE__, __LINE__);
        RMM_Free(slot);
        return r;
    };
    int32_t asked = 0, ignored = 0;
    ASSERT_EQ(readOnce(0, &asked), 0);  // the first read binds what stays bound
    ASSERT_EQ(readOnce(0, &asked), 0);
    ASSERT_GT(asked, 10);
    int32_t before = 0, after = 0;
    RMM_GetRMMStatistics(&before, nullptr, nullptr, nullptr, nullptr);
    for (int32_t n = 1; n <= asked; ++n) {
        SCOPED_TRACE(n);
        const int32_t r = readOnce(n, &ignored);
        EXPECT_TRUE(r == -6403 || r == -1) << r;
        RMM_GetRMMStatistics(&after, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(after, before);
    }
}

// A drawing of two views (scale 1 at the origin, 0.5 at x = 150) holding notes in fonts 1
// and 1001, a linear dimension with its leaders, witness lines and note, and a square
// boundary hatched at 45 degrees. The generator's types and forms are those occt-draw lists;
// the read gives text elements in both IGES fonts and hatch lines inside each view's square.
TEST_F(IgesRead, GeneratedDrawingReadsAsItsEntities) {
    const std::vector<MadeEntity> entities = {
        {410, 0, 0, "1,1.,0,0,0,0,0,0;"},
        {410, 0, 0, "2,0.5,0,0,0,0,0,0;"},
        {404, 0, 0, "2,1,0.,0.,3,150.,0.,0;"},
        {212, 0, 0, "1,5,20.,5.,1,1.570796327,0.,0,0,10.,60.,0.,5HHELLO;"},
        {212, 0, 0, "1,5,20.,5.,1001,1.570796327,0.,0,0,10.,70.,0.,5HWORLD;"},
        {212, 0, 0, "1,3,9.,3.,1,1.570796327,0.,0,0,46.,2.,0.,3H100;", "00010100"},
        {214, 1, 0, "1,4.,1.,0.,40.,5.,0.,5.;", "00010100"},
        {214, 1, 0, "1,4.,1.,0.,60.,5.,100.,5.;", "00010100"},
        {106, 40, 0, "1,3,0.,0.,0.,0.,1.,0.,8.;", "00010100"},
        {106, 40, 0, "1,3,0.,100.,0.,100.,1.,100.,8.;", "00010100"},
        {216, 0, 0, "11,13,15,17,19;"},
        {106, 11, 0, "1,5,0.,20.,20.,60.,20.,60.,50.,20.,50.,20.,20.;", "00010000"},
        {230, 0, 0, "23,1,0.,0.,0.,5.,0.7853981635,0;"},
    };
    const std::string path = Write("drawing.igs", igestest::MadeFile(entities, true));
    if (std::system("command -v occt-draw >/dev/null 2>&1") == 0) ExpectListedAsWritten(path, entities);
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(path, &layer, &info), 0);
    ASSERT_NE(info, nullptr);
    std::set<std::string> fonts;
    int hatch[2] = {0, 0}, outside = 0;
    // The square of each view in work units, one unit of slack.
    auto box = [&](double ox, double s, double x, double y) { return igs_ToExtendedWork(info, ox + s * x, s * y); };
    const EEL_POINT lo[2] = {box(0, 1, 20, 20), box(150, 0.5, 20, 20)}, hi[2] = {box(0, 1, 60, 50), box(150, 0.5, 60, 50)};
    std::function<void(const EEL_OBJECT*)> walk = [&](const EEL_OBJECT* e) {
        for (; e; e = e->next) {
            if (e->type == EEL_TYPE_GROUP) walk(e->u.group.first);
            if (e->type == EEL_TYPE_TEXT) fonts.insert(e->u.text.parms.fontName);
            if (e->type != EEL_TYPE_POLYLINE || e->u.polyline.pointCount != 2) continue;
            const EEL_POINT a = e->u.polyline.points[0], b = e->u.polyline.points[1];
            const int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
            if (dx == 0 || dy == 0 || std::llabs(std::llabs(dx) - std::llabs(dy)) > 2) continue;  // not at 45 degrees
            bool in = false;
            for (int v = 0; v < 2; v++) {
                const int32_t x0 = std::min(lo[v].x, hi[v].x) - 1, x1 = std::max(lo[v].x, hi[v].x) + 1;
                const int32_t y0 = std::min(lo[v].y, hi[v].y) - 1, y1 = std::max(lo[v].y, hi[v].y) + 1;
                if (std::min(a.x, b.x) >= x0 && std::max(a.x, b.x) <= x1 && std::min(a.y, b.y) >= y0 &&
                    std::max(a.y, b.y) <= y1) {
                    hatch[v]++;
                    in = true;
                    break;
                }
            }
            outside += !in;
        }
    };
    walk(Root(layer)->u.group.first);
    EXPECT_TRUE(fonts.count("igs1"));
    EXPECT_TRUE(fonts.count("igs1001"));
    EXPECT_GT(hatch[0], 5);
    EXPECT_GT(hatch[1], 2);
    EXPECT_EQ(outside, 0);
    // Both names are remap targets no font file answers to: a fall-back face draws them; the
    // test records which.
    for (const char* name : {"igs1", "igs1001"}) {
        SCOPED_TRACE(name);
        char face[FNT_NAME_SIZE] = {};
        std::snprintf(face, sizeof face, "%s", name);
        FNT_FontSize size{};
        int32_t substituted = -1;
        ASSERT_EQ(FNT_GetFontSize(face, &size, &substituted), 0);
        EXPECT_EQ(substituted, 1);
        EXPECT_STRNE(face, name);
        EXPECT_NE(face[0], 0);
        RecordProperty(std::string("fallback_face_") + name, face);
        std::printf("%s is drawn in \"%s\"\n", name, face);
    }
    // The host opens the drawing as a user does and paints it.
    const std::string png = (dir_ / "drawing.png").string();
    ASSERT_EQ(std::system(("HOME='" + dir_.string() + "' timeout 120 " VX_ENGINE_DIR "/vxhost --png '" + png +
                           "' --size 800x600 -- '" + path + "' >/dev/null 2>&1").c_str()), 0);
    if (std::system("/usr/bin/python3 -c 'import PIL, numpy' 2>/dev/null") == 0) {
        const std::string ink = vxtest::Shell(
            "/usr/bin/python3 -c \"import numpy as np; from PIL import Image; "
            "c = np.asarray(Image.open('" + png + "').convert('L')) < 160; w = c.shape[1]; "
            "print(w, c.shape[0], int(c[:, :w // 2].sum()), int(c[:, w // 2:].sum()))\"");
        int w = 0, h = 0;
        long left = 0, right = 0;
        // Ink darker than the grey around the page, in each view's half of the sheet.
        ASSERT_EQ(std::sscanf(ink.c_str(), "%d %d %ld %ld", &w, &h, &left, &right), 4) << ink;
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 600);
        EXPECT_GT(left, 1000) << "the first view";
        EXPECT_GT(right, 400) << "the second view";
    }
}

// The files of the notes, labels, dimensions and symbols cases, as the generator writes them:
// occt-draw lists each one's entity types and forms as written.
TEST_F(IgesRead, OcctDrawListsTheDraftingFilesAsWritten) {
    if (std::system("command -v occt-draw >/dev/null 2>&1") != 0) GTEST_SKIP() << "no occt-draw";
    const std::string note = "1,5,20.,5.,1,1.570796327,0.,0,0,10.,60.,0.,5HHELLO;";
    auto leader = [](int32_t form) { return MadeEntity{214, form, 0, "1,2.,1.,0.,0.,0.,10.,0.;", "00010100"}; };
    const MadeEntity line{110, 0, 0, "0.,5.,0.,10.,5.,0.;"};
    const std::vector<std::vector<MadeEntity>> files = {
        {leader(1), leader(3), leader(5), leader(6), leader(12), leader(13)},
        {{212, 0, 0, note}, {406, 34, 0, "3,1,1,2,4;"}, {406, 35, 0, "3,1,1,2,4;"}, {406, 18, 0, "1,1.;"}},
        {{212, 0, 0, note}, {406, 31, 0, "4,0.,0.,10.,0.,10.,1.,0.,1.;"}, leader(1), {210, 0, 0, "1,1,5,0,1,3;"}},
        {{212, 0, 0, note}, line, {228, 0, 0, "0,1,3,0;"}, {228, 1, 0, "1,1,3,0;"}},
        // An ordinate dimension of form 1 has a witness line and a leader (occt-draw makes one with
        // a leader alone form 0).
        {line, leader(1), {106, 40, 0, "1,3,0.,0.,0.,0.,1.,0.,8.;", "00010100"}, {218, 0, 0, "1,3;"},
         {218, 1, 0, "1,5,3;"}, {222, 0, 0, "1,3,0.,0.;"}, {222, 1, 0, "1,3,0.,0.,3;"}, {216, 0, 0, "1,3,3,0,0;"},
         {206, 0, 0, "1,3,3,0.,0.;"}, {220, 0, 0, "1,3,1;"}},
        {line, {214, 1, 0, "1,2.,1.,0.,10.,0.,10.,1.;"}, {214, 1, 0, "1,2.,1.,0.,0.,10.,1.,10.;"},
         {202, 0, 0, "0,0,0,0.,0.,10.,3,5;"}},
        {{110, 0, 0, "0.,0.,0.,4.,0.,0.;"}, {110, 0, 0, "4.,0.,0.,4.,4.,0.;"}, {110, 0, 0, "4.,4.,0.,0.,4.,0.;"},
         {110, 0, 0, "0.,4.,0.,0.,0.,0.;"}, {102, 0, 0, "4,1,3,5,7;"}, {230, 0, 0, "9,1,0.,0.5,0.,1.,0.,0;"},
         {230, 1, 0, "9,1,0.,0.5,0.,1.,0.,0;"}},
    };
    for (size_t i = 0; i < files.size(); i++) {
        SCOPED_TRACE(i);
        ExpectListedAsWritten(Write("drafting" + std::to_string(i) + ".igs", igestest::MadeFile(files[i], true)), files[i]);
    }
}

// The units flag and name of the global section give centimetres per file unit. With auto
// scale on, the drawing is fitted whatever its unit; with it off, the vector hub's factor for
// `IGS Input Units` (the scale factor as it is, per pixel, per inch) is turned into inches at
// the layer's resolution (0), inches (1) or centimetres (2); any other value leaves it.
TEST_F(IgesRead, UnitsAndTheUnitsSettingScaleTheLoadInformation) {
    struct Case {
        int flag;
        const char* name;
        double cm;
    };
    const Case cases[] = {
        {0, "IN", 2.54},     {1, "IN", 2.54},       {2, "MM", 0.1},     {4, "FT", 30.48},   {5, "MI", 160934.4},
        {6, "M", 100.0},     {7, "KM", 100000.0},   {8, "MIL", 0.00254}, {9, "UM", 0.0001}, {10, "CM", 1.0},
        {11, "UIN", 2.54e-06}, {12, "MM", 1.0},     {-1, "MM", 1.0},
        // Flag 3: by the name, letter by letter, either case.
        {3, "MM", 0.1},      {3, "M", 100.0},       {3, "MI", 160934.4}, {3, "MIL", 0.00254}, {3, "UI", 2.54e-06},
        {3, "F", 30.48},     {3, "K", 100000.0},    {3, "C", 1.0},      {3, "mm", 0.1},     {3, "mil", 0.00254},
        {3, "UM", 0.0001},   {3, "MX", 1.0},        {3, "X", 1.0},
    };
    constexpr double kInch = 0.39370078740157477;
    const CFG_FileSettings defaults = *file_;
    const double F = 2.5;
    double fitted = 0;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("flag ") + std::to_string(c.flag) + " " + c.name);
        const std::string name = std::to_string(std::strlen(c.name)) + "H" + c.name;
        const std::string path = Write("units" + std::to_string(n++) + ".igs",
                                       igestest::MadeFile({{110, 0, 0, "0.,0.,0.,40.,20.,0.;"}}, false,
                                                          "1H,,1H;,,,,,,,,,,,1.0," + std::to_string(c.flag) + "," +
                                                              name + ";"));
        *file_ = defaults;
        file_->igsInputScaleFactor = F;
        file_->igsInputAutoScale = 1;
        OBJ_Object* layer = nullptr;
        EflImportInfo* info = nullptr;
        ASSERT_EQ(Read(path, &layer, &info), 0);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->xMax, 40.0);
        EXPECT_EQ(info->yMax, 20.0);
        if (fitted == 0) fitted = info->xScale;
        EXPECT_GT(fitted, 0);
        EXPECT_EQ(info->xScale, fitted);  // fitted to the page: the unit plays no part
        for (int units = 0; units < 4; units++) {
            SCOPED_TRACE(units);
            file_->igsInputAutoScale = 0;
            file_->igsInputUnits = units;
            ASSERT_EQ(Read(path, &layer, &info), 0);
            ASSERT_NE(info, nullptr);
            auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
            ASSERT_NE(map, nullptr);
            const double xr = MPL_GetXres(map), yr = MPL_GetYres(map);
            const double sx = map->sourceXRes > 0 ? map->sourceXRes : 1, sy = map->sourceYRes > 0 ? map->sourceYRes : 1;
            const double want[4][2] = {{F / sx * c.cm * kInch, F / sy * c.cm * kInch},
                                       {F * xr * c.cm * kInch, F * yr * c.cm * kInch},
                                       {F * xr * kInch * c.cm, F * yr * kInch * c.cm},
                                       {0, 0}};
            EXPECT_DOUBLE_EQ(info->xScale, want[units][0]);
            EXPECT_DOUBLE_EQ(info->yScale, want[units][1]);
        }
    }
    *file_ = defaults;
}

// A caller that hands a load information record keeps it as it was: no record is made, and
// its extents and factors are not touched, whatever the units settings say.
TEST_F(IgesRead, ACallersLoadInformationIsLeftAsItWas) {
    const std::string path = Write("given.igs", igestest::MadeFile({{110, 0, 0, "0.,0.,0.,40.,20.,0.;"}}, false,
                                                                  "1H,,1H;,,,,,,,,,,,1.0,4,2HFT;"));
    file_->igsInputAutoScale = 0;
    file_->igsInputUnits = 2;
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(path, &handle);
    ASSERT_TRUE(layer && handle);
    auto* given = static_cast<EflImportInfo*>(RMM_Calloc(1, sizeof(EflImportInfo)));
    ASSERT_NE(given, nullptr);
    infos_.push_back(given);
    given->xScale = 3.5, given->yScale = 4.5;
    given->xMin = -7, given->yMin = -8, given->xMax = 9, given->yMax = 10;
    given->xResolution = given->yResolution = 300;
    const EflImportInfo before = *given;
    void* slot = given;
    ASSERT_EQ(iIGES_ReadFile(layer, &slot, handle), 0);
    EXPECT_EQ(slot, given);
    EXPECT_EQ(std::memcmp(&before, given, sizeof before), 0);
    EXPECT_NE(Root(layer)->u.group.first, nullptr);  // the drawing is still read
}

// Three drawings over three views: page index 2 shows the third drawing, whose views are
// drawn in the reverse of its listed order (each instance goes to the front of the list).
TEST_F(IgesRead, ThePageIndexChoosesTheDrawingAndItsViews) {
    const std::string path = Write("pages.igs", igestest::MadeFile({
        {410, 0, 0, "1,1.,0,0,0,0,0,0;"},   // A (1)
        {410, 0, 0, "2,1.,0,0,0,0,0,0;"},   // B (3)
        {410, 0, 0, "3,1.,0,0,0,0,0,0;"},   // C (5)
        {404, 0, 0, "1,1,0.,0.,0;"},        // the first drawing: A alone
        {404, 0, 0, "1,3,500.,0.,0;"},      // the second: B at x = 500
        {404, 0, 0, "3,1,0.,0.,3,100.,0.,5,200.,0.,0;"},  // the third: A, B and C
        {110, 0, 0, "0.,0.,0.,10.,5.,0.;"},
    }, true));
    EXPECT_EQ(iIGES_DrawingCount(Open(path)), 3);
    const double origins[3][3] = {{0, -1, -1}, {500, -1, -1}, {200, 100, 0}};
    for (int page = 0; page < 3; page++) {
        SCOPED_TRACE(page);
        OBJ_Object* layer = nullptr;
        EflImportInfo* info = nullptr;
        ASSERT_EQ(Read(path, &layer, &info, page), 0);
        ASSERT_NE(info, nullptr);
        std::vector<Stroke> strokes;
        int groups = 0;
        Collect(Root(layer)->u.group.first, &strokes, &groups);
        std::vector<double> drawn;
        for (const Stroke& st : strokes) {
            ASSERT_EQ(st.size(), 2u);
            for (double ox : origins[page]) {
                if (ox >= 0 && Same(st, info, {{ox, 0}, {ox + 10, 5}})) drawn.push_back(ox);
            }
        }
        std::vector<double> want;
        for (double ox : origins[page]) if (ox >= 0) want.push_back(ox);
        EXPECT_EQ(strokes.size(), want.size());
        EXPECT_EQ(drawn, want);  // C, B, A on the third page
    }
}

// No drawing: one page, or eight with `IGS Input Multiple Pages`, page i drawn through the
// i-th preset view; the elements' rectangle is the box of the turned drawing.
TEST_F(IgesRead, PresetViewPagesTurnTheDrawing) {
    const std::string path = Write("preset.igs", igestest::MadeFile({
        {106, 11, 0, "1,5,0.,0.,0.,40.,0.,40.,20.,0.,20.,0.,0.;"},
    }));
    file_->igsInputMultiplePages = 0;
    EXPECT_EQ(iIGES_DrawingCount(Open(path)), 1);
    file_->igsInputMultiplePages = 1;
    ASSERT_EQ(iIGES_DrawingCount(Open(path)), 8);
    for (int page = 0; page < 8; page++) {
        SCOPED_TRACE(page);
        double m[16];
        drw_PresetView(page, m);
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (auto [x, y] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {40.0, 20.0}, {0.0, 20.0}}) {
            for (int k = 0; k < 2; k++) {
                const double v = m[4 * k] * x + m[4 * k + 1] * y + m[4 * k + 3];
                lo[k] = std::min(lo[k], v), hi[k] = std::max(hi[k], v);
            }
        }
        OBJ_Object* layer = nullptr;
        EflImportInfo* info = nullptr;
        ASSERT_EQ(Read(path, &layer, &info, page), 0);
        ASSERT_NE(info, nullptr);
        EXPECT_NEAR(info->xMin, lo[0], 1e-9);
        EXPECT_NEAR(info->yMin, lo[1], 1e-9);
        EXPECT_NEAR(info->xMax, hi[0], 1e-9);
        EXPECT_NEAR(info->yMax, hi[1], 1e-9);
        const auto* mer = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(layer, DOC_PROP_EXTENT));
        ASSERT_NE(mer, nullptr);
        // The rectangle is in work units, the elements' points in extended work units.
        const EEL_POINT a = igs_ToExtendedWork(info, lo[0], lo[1]), b = igs_ToExtendedWork(info, hi[0], hi[1]);
        const double wx0 = std::min(a.x, b.x) / 4096.0, wx1 = std::max(a.x, b.x) / 4096.0;
        const double wy0 = std::min(a.y, b.y) / 4096.0, wy1 = std::max(a.y, b.y) / 4096.0;
        EXPECT_NEAR(mer->x1, wx0, 1.0);
        EXPECT_NEAR(mer->x2, wx1, 1.0);
        EXPECT_NEAR(mer->y1, wy0, 1.0);
        EXPECT_NEAR(mer->y2, wy1, 1.0);
    }
    // The top view is the drawing as it is; the bottom view mirrors it in y.
    double top[16], bottom[16];
    drw_PresetView(0, top);
    drw_PresetView(5, bottom);
    EXPECT_EQ(top[0], 1.0);
    EXPECT_EQ(top[5], 1.0);
    EXPECT_NEAR(bottom[5], -1.0, 1e-12);
    file_->igsInputMultiplePages = 0;
}

// What each entity of the simple kinds draws in 2D, as a table: the null entity and unknown
// types draw nothing; copious data by form; rays and unbounded lines are silent; a plane of
// form 0 draws nothing but makes the drawing three-dimensional.
TEST_F(IgesRead, SimpleEntitiesDrawByTypeAndForm) {
    using Pts = std::vector<std::pair<double, double>>;
    struct Case {
        const char* what;
        std::vector<MadeEntity> entities;
        std::vector<Pts> strokes;
        int groups;
        bool flat;
    };
    const char* five = "1,5,0.,0.,0.,10.,0.,10.,10.,20.,10.,20.,20.;";
    const Case cases[] = {
        {"null entity", {{0, 0, 0, "0.;"}}, {}, 0, true},
        {"unknown type", {{777, 0, 0, "1.,2.;"}}, {}, 0, true},
        {"copious 11, one pair: a move only", {{106, 11, 0, "1,1,0.,5.,5.;"}}, {}, 0, true},
        {"copious 11, no pair", {{106, 11, 0, "1,0,0.;"}}, {}, 0, true},
        {"copious 63: one stroke", {{106, 63, 0, "1,3,0.,0.,0.,10.,0.,10.,10.;"}}, {{{0, 0}, {10, 0}, {10, 10}}}, 0, true},
        {"copious 20, odd pairs", {{106, 20, 0, five}}, {{{0, 0}, {10, 0}}, {{10, 10}, {20, 10}}}, 1, true},
        {"copious 31, odd pairs", {{106, 31, 0, five}}, {{{0, 0}, {10, 0}}, {{10, 10}, {20, 10}}}, 1, true},
        {"copious 40: witness line from the second pair", {{106, 40, 0, five}},
         {{{10, 0}, {10, 10}}, {{20, 10}, {20, 20}}}, 1, true},
        {"copious 40, one pair", {{106, 40, 0, "1,1,0.,5.,5.;"}}, {}, 0, true},
        {"copious of another form", {{106, 99, 0, five}}, {}, 0, true},
        {"line form 0", {{110, 0, 0, "0.,0.,0.,7.,3.,0.;"}}, {{{0, 0}, {7, 3}}}, 0, true},
        {"ray and unbounded line", {{110, 1, 0, "0.,0.,0.,7.,3.,0.;"}, {110, 2, 0, "0.,0.,0.,7.,3.,0.;"}}, {}, 0, true},
        {"unbounded plane", {{108, 0, 0, "0.,0.,1.,0.,0,0.,0.,0.,1.;"}}, {}, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OBJ_Object* layer = nullptr;
        EflImportInfo* info = nullptr;
        ASSERT_EQ(Read(Write("simple" + std::to_string(n++) + ".igs", igestest::MadeFile(c.entities)), &layer, &info), 0);
        ASSERT_NE(info, nullptr);
        std::vector<Stroke> strokes;
        int groups = 0;
        Collect(Root(layer)->u.group.first, &strokes, &groups);
        ASSERT_EQ(strokes.size(), c.strokes.size());
        for (size_t i = 0; i < strokes.size(); i++) {
            const Pts& want = c.strokes[i];
            std::vector<EEL_POINT> expect;
            for (auto [x, y] : want) expect.push_back(igs_ToExtendedWork(info, x, y));
            ASSERT_EQ(strokes[i].size(), expect.size()) << i;
            for (size_t k = 0; k < expect.size(); k++) {
                EXPECT_EQ(strokes[i][k].x, expect[k].x) << i << "/" << k;
                EXPECT_EQ(strokes[i][k].y, expect[k].y) << i << "/" << k;
            }
        }
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == 3, c.flat);
    }
}

// A views-visible associativity of form 4 shows its entities only in the views it lists, with
// that view's font, colour and weight, once each: an independent one through the directory
// walk, a dependent one through the associativity. An entity of no view shows in every view.
TEST_F(IgesRead, PerViewAttributesOfAViewsVisibleAssociativity) {
    MadeEntity independent{110, 0, 0, "0.,0.,0.,10.,0.,0.;"};
    independent.view = 7;
    MadeEntity dependent{110, 0, 0, "0.,9.,0.,10.,9.,0.;", "00010000"};
    dependent.view = 7;
    const std::string path = Write("views.igs", igestest::MadeFile({
        {410, 0, 0, "1,1.,0,0,0,0,0,0;"},                 // 1
        {410, 0, 0, "2,1.,0,0,0,0,0,0;"},                 // 3
        {404, 0, 0, "2,1,0.,0.,3,100.,0.,0;"},            // 5
        {402, 4, 0, "1,1,2,0,5,3,2,9,13;"},               // 7: view 1 with font 2, colour 5, weight 3
        independent,                                       // 9
        {110, 0, 0, "0.,5.,0.,10.,5.,0.;"},               // 11: every view
        dependent,                                         // 13
    }, true));
    // The font, colour and width a line's own entry gives for font 2, colour 5 and weight 3.
    MadeEntity own{110, 0, 0, "0.,0.,0.,10.,0.,0.;"};
    own.colour = 5, own.weight = 3;
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    std::string ownFile = igestest::MadeFile({own});
    ownFile.replace(ownFile.find("D      1") - 72 + 24, 8, "       2");  // the line font field
    ASSERT_EQ(Read(Write("own.igs", ownFile), &layer, &info), 0);
    const EEL_OBJECT* ref = Root(layer)->u.group.first;
    ASSERT_TRUE(ref && ref->type == EEL_TYPE_POLYLINE);
    const EEL_LineParms want = ref->u.polyline.line;
    EXPECT_NE(want.lineStyle, 0u);

    ASSERT_EQ(Read(path, &layer, &info), 0);
    std::vector<const EEL_OBJECT*> lines;
    std::function<void(const EEL_OBJECT*)> walk = [&](const EEL_OBJECT* e) {
        for (; e; e = e->next) {
            if (e->type == EEL_TYPE_GROUP) walk(e->u.group.first);
            if (e->type == EEL_TYPE_POLYLINE) lines.push_back(e);
        }
    };
    walk(Root(layer)->u.group.first);
    int listedIn[2][2] = {}, everyIn[2] = {0, 0};
    for (const EEL_OBJECT* e : lines) {
        const Stroke st(e->u.polyline.points, e->u.polyline.points + e->u.polyline.pointCount);
        for (int v = 0; v < 2; v++) {
            const double ox = v == 0 ? 0 : 100;
            for (int k = 0; k < 2; k++) {
                const double y = k == 0 ? 0 : 9;
                if (!Same(st, info, {{ox, y}, {ox + 10, y}})) continue;
                listedIn[k][v]++;
                EXPECT_EQ(e->u.polyline.line.colour, want.colour);
                EXPECT_EQ(e->u.polyline.line.width.value, want.width.value);
                EXPECT_EQ(e->u.polyline.line.lineStyle, want.lineStyle);
            }
            if (Same(st, info, {{ox, 5}, {ox + 10, 5}})) everyIn[v]++;
        }
    }
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k == 0 ? "independent" : "dependent");
        EXPECT_EQ(listedIn[k][0], 1);
        EXPECT_EQ(listedIn[k][1], 0);
    }
    EXPECT_EQ(everyIn[0], 1);
    EXPECT_EQ(everyIn[1], 1);
}

// The nine line-font dash records are made by the first read of a layer and found again by
// the next: the table does not grow, and each font keeps its own pattern, with or without
// the language's names for them (here none is loaded).
TEST_F(IgesRead, LineFontDashRecordsAreMadeOnceALayer) {
    const std::string path = Write("fonts.igs", igestest::MadeFile({{110, 0, 0, "0.,0.,0.,10.,0.,0.;"}}));
    OBJ_Object* handle = nullptr;
    OBJ_Object* layer = Layer(path, &handle);
    ASSERT_TRUE(layer && handle);
    using Table = std::map<int32_t, std::pair<int32_t, int>>;  // string id: dash number, segments
    auto table = [&] {
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
        Table t;
        int records = 0;
        for (auto* r = d ? static_cast<const CFG_DashRecord*>(d->dashTable) : nullptr; r; r = r->next, records++)
            t[r->stringId] = {r->id, r->count};
        EXPECT_EQ(records, int(t.size()));
        return t;
    };
    const std::map<int32_t, int> segments = {{1077, 0}, {983, 2}, {1030, 2}, {984, 4}, {985, 6},
                                             {1060, 2}, {968, 4}, {969, 6}, {1070, 6}};
    Table first;
    for (int read = 0; read < 2; read++) {
        SCOPED_TRACE(read);
        OBJ_Object* h = read == 0 ? handle : Open(path);
        ASSERT_NE(h, nullptr);
        void* slot = nullptr;
        ASSERT_EQ(iIGES_ReadFile(layer, &slot, h), 0);
        infos_.push_back(slot);
        const Table t = table();
        ASSERT_EQ(t.size(), 9u);
        for (auto [string, count] : segments) {
            ASSERT_TRUE(t.count(string)) << string;
            EXPECT_EQ(t.at(string).second, count) << string;
        }
        if (read == 0) first = t;
        else EXPECT_EQ(t, first);
    }
}

// A stroke longer than the output buffer goes out as several polylines, each starting at the
// last point of the one before: all 50,000 points are there, in order.
TEST_F(IgesRead, ALongStrokeIsKeptWholeAcrossElements) {
    constexpr int kPoints = 50000;
    std::string params = "1," + std::to_string(kPoints) + ",0.";
    for (int i = 0; i < kPoints; i++) params += "," + std::to_string(i % 1000) + ".," + std::to_string(i / 1000) + ".";
    params += ";";
    OBJ_Object* layer = nullptr;
    EflImportInfo* info = nullptr;
    ASSERT_EQ(Read(Write("long.igs", igestest::MadeFile({{106, 11, 0, params}}, true)), &layer, &info), 0);
    std::vector<Stroke> strokes;
    int groups = 0;
    Collect(Root(layer)->u.group.first, &strokes, &groups);
    ASSERT_GT(strokes.size(), 1u);
    std::vector<EEL_POINT> joined = strokes[0];
    for (size_t s = 1; s < strokes.size(); s++) {
        ASSERT_FALSE(strokes[s].empty());
        EXPECT_EQ(strokes[s][0].x, joined.back().x) << s;
        EXPECT_EQ(strokes[s][0].y, joined.back().y) << s;
        joined.insert(joined.end(), strokes[s].begin() + 1, strokes[s].end());
    }
    ASSERT_EQ(joined.size(), size_t(kPoints));
    for (int i = 0; i < kPoints; i += 997) {
        const EEL_POINT p = igs_ToExtendedWork(info, i % 1000, i / 1000);
        EXPECT_EQ(joined[i].x, p.x) << i;
        EXPECT_EQ(joined[i].y, p.y) << i;
    }
}

}  // namespace
