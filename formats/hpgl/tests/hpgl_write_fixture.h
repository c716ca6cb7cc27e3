// A page of edit elements the writer's tests build and save as a plot.
#pragma once

#include "hpglwrite.h"
#include "hpgl_test_dir.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Gives each test a page with one layer at 300 dpi and a folder of its own. The builders fill in
// an element and hand it to Add, which hangs it on the layer's edit data; Save then writes the
// layer as a plot and Bytes reads the file back for comparison. Dash and hatch styles go into
// tables on the same edit data, so a style is made first and its id passed to the builder.
// Settings are changed through settings_ and put back from saved_ after the test.
class HpglWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = HpglTestDir("hpgl_write");
        ASSERT_FALSE(dir_.empty());
        page_ = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
        layer_ = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_TRUE(page_ && layer_);
        ASSERT_EQ(OBJ_InsertObjectTrace(page_, nullptr, layer_, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(layer_, 0, __FILE__, __LINE__), nullptr);
        Resolution(300);
        settings_ = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
        ASSERT_NE(settings_, nullptr);
        // Copied before the test body can change anything, as TearDown writes this copy back.
        saved_ = *settings_;
    }
    void TearDown() override {
        // TearDown also runs when an assertion stopped SetUp, so the pointers may still be null;
        // without settings_ there is no real copy to restore.
        if (settings_) CFG_SetDefaults(CFG_HPGL, &saved_, 0);
        if (page_) OBJ_DestroyObjectTrace(page_, __FILE__, __LINE__);
        std::error_code ec;
        // VX_KEEP set to any value, even an empty one, leaves the plots for inspection. The error
        // code keeps a failed removal from throwing.
        if (!getenv("VX_KEEP")) std::filesystem::remove_all(dir_, ec);
    }
    // Coordinates count 4096 to the pixel, so the resolution decides their size on paper: X(600)
    // is 2 inches at 300 dpi. At 1016 dpi a pixel is one plotter unit, and 10 * 4096 is written as
    // 10.
    void Resolution(int32_t dpi) {
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP));
        ASSERT_NE(map, nullptr);
        MPL_SetResolution(dpi, dpi, 0, 0, map);
    }
    EEL_EDTDESC* D() { return EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA))); }
    // The geometry must be complete by now, because the extents are computed here. A test that
    // alters the element later calls EEL_CalcObjectMer itself.
    EEL_OBJECT* Add(EEL_OBJECT* e) {
        EEL_AppendObject(D()->root, e);
        EEL_CalcObjectMer(nullptr, e);
        return e;
    }
    static EEL_POINT* Points(const std::vector<EEL_POINT>& pts) {
        auto* p = static_cast<EEL_POINT*>(RMM_CallocName(pts.empty() ? 1 : pts.size(), sizeof(EEL_POINT), __FILE__, __LINE__));
        for (size_t i = 0; i < pts.size(); ++i) p[i] = pts[i];
        return p;
    }
    // Pixels to extended units.
    static int32_t X(double pixels) { return int32_t(pixels * 4096); }
    // Colours are 0xRRGGBB, but white and black swap in the plot: the default 0xFFFFFF is written
    // as 0,0,0. Pens above 255 come out as pen 0.
    EEL_OBJECT* Line(EEL_POINT a, EEL_POINT b, uint32_t colour = 0xFFFFFF, uint16_t pen = 1, EEL_MEAS width = {0, 0, 0},
                     uint32_t style = 0) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        e->attribute = pen;
        e->u.line.start = a, e->u.line.end = b;
        e->u.line.line.colour = colour;
        e->u.line.line.width = width;
        e->u.line.line.lineStyle = style;
        return Add(e);
    }
    EEL_OBJECT* Polyline(const std::vector<EEL_POINT>& pts, uint32_t colour = 0xFFFFFF, uint16_t pen = 1,
                         uint32_t style = 0) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        e->attribute = pen;
        e->u.polyline.points = Points(pts);
        e->u.polyline.pointCount = uint32_t(pts.size());
        e->u.polyline.line.colour = colour;
        e->u.polyline.line.lineStyle = style;
        return Add(e);
    }
    // fill: the engine's fill style (0 none, 1 solid, 3 translucent, 4 hatched).
    EEL_OBJECT* Polygon(const std::vector<EEL_POINT>& pts, uint32_t fill, uint32_t fillColour, uint32_t lineColour,
                        std::vector<uint16_t> parts = {}, uint32_t hatch = 0, uint16_t pen = 1) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYGON);
        e->attribute = pen;
        e->u.polygon.points = Points(pts);
        e->u.polygon.pointCount = uint32_t(pts.size());
        // 1 gives a closed outline written in polygon mode; a test sets 0 afterwards for an open
        // one drawn with plain pen moves.
        e->u.polygon.curveFlags = 1;
        e->u.polygon.area.areaFlags = fill;
        e->u.polygon.area.fillColour = fillColour;
        e->u.polygon.area.lineColour = lineColour;
        e->u.polygon.hatchStyle = hatch;
        // Sizes count the points of successive parts and should add up to the point count: {2, 3}
        // makes points 0 to 1 the first part and 2 to 4 the second.
        if (!parts.empty()) {
            e->u.polygon.partCount = uint32_t(parts.size());
            e->u.polygon.partSizes =
                static_cast<uint16_t*>(RMM_CallocName(parts.size(), sizeof(uint16_t), __FILE__, __LINE__));
            for (size_t i = 0; i < parts.size(); ++i) e->u.polygon.partSizes[i] = parts[i];
        }
        return Add(e);
    }
    EEL_OBJECT* Circle(EEL_POINT centre, int32_t r, uint32_t fill, uint32_t fillColour, uint32_t lineColour) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ELLIPSE);
        e->attribute = 1;
        e->u.ellipse.centre = centre;
        // The corner is an absolute point, not a pair of radii, so the centre is added in.
        e->u.ellipse.corner = {centre.x + r, centre.y + r};
        e->u.ellipse.area.areaFlags = fill;
        e->u.ellipse.area.fillColour = fillColour;
        e->u.ellipse.area.lineColour = lineColour;
        return Add(e);
    }
    EEL_OBJECT* Arc(EEL_POINT centre, int32_t r, int32_t start, int32_t end, uint32_t colour = 0xFFFFFF) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARC);
        e->attribute = 1;
        e->u.arc.centre = centre;
        e->u.arc.radius = {r, r};
        // Angles are in millionths of a degree: 90000000 is written as a sweep of 90.
        e->u.arc.startAngle = start, e->u.arc.endAngle = end;
        e->u.arc.line.colour = colour;
        return Add(e);
    }
    // A dash record of the layer's own (pattern bit 1: adaptive); gives its style id.
    uint32_t DashStyle(const std::vector<double>& mm, uint8_t pattern = 0) {
        CFG_DashRecord* r = EGF_CreateDashRecord();
        EXPECT_NE(r, nullptr);
        for (size_t i = 0; i < mm.size() && i < 40; ++i) r->lengths[i] = mm[i];
        r->count = uint8_t(mm.size());
        // Unit 3 is millimetres. Positive lengths are strokes, negative ones gaps and zero a dot,
        // so {2, -1} draws 2 mm and skips 1 mm.
        r->unit = 3;
        r->pattern = pattern;
        // The first record becomes the head of the layer's table with id 1; later ones are chained
        // to it, and the id is read only once the record is in the table.
        if (!D()->dashTable) {
            r->id = 1;
            D()->dashTable = r;
        } else {
            EGF_AppendDashRecord(static_cast<CFG_DashRecord*>(D()->dashTable), r);
        }
        return uint32_t(r->id);
    }
    // A hatch style of the layer's own, one line family per angle; spacing in pixels.
    int32_t HatchStyle(const std::vector<double>& angles, double spacing, uint32_t colour) {
        HatchPattern r{};
        snprintf(r.name, sizeof r.name, "TEST_HATCH%zu", angles.size());
        r.spacing = spacing;
        r.colour = colour;
        int32_t number = -1;
        for (double a : angles) {
            r.angle = a;
            const int32_t n = EGF_AddHatchPattern(reinterpret_cast<HatchPattern**>(&D()->hatchTable), &r);
            // The first family's number stands for the whole style; with no angles the result
            // stays -1.
            if (number < 0) number = n;
        }
        return number;
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    MPL_Map* Map() { return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP)); }
    int32_t Save(const std::string& name, OBJ_Object* layer = nullptr) {
        // Elements were added since the root's extents were last computed, so they are renewed
        // here. A layer passed in is written as it stands.
        if (!layer) EEL_CalcObjectMer(Map(), D()->root);
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
        snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
        OBJ_Object* h = nullptr;
        // Differs from the writer results the tests expect, 0, 32768 and -1, so a failed open is
        // not mistaken for one of them.
        if (FLR_OpenFile(&spec, FLR_WRITE | FLR_RANDOM, &h) != 0 || !h) return -9999;
        const int32_t r = iHPGL_WriteFile(layer ? layer : layer_, h);
        FLR_Close(h);
        return r;
    }
    std::string Bytes(const std::string& name) const {
        // Binary mode keeps escape and high-bit bytes as written; a file that cannot be opened
        // reads as an empty string.
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir_;
    OBJ_Object* page_ = nullptr;
    OBJ_Object* layer_ = nullptr;
    CFG_HpglSettings* settings_ = nullptr;
    CFG_HpglSettings saved_{};
};
