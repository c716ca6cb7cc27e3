// Layouts: an ezdxf R2000 drawing with TILEMODE 0, its sheet and four viewports (plain,
// twisted, half scale, off): masked groups clipped to their rectangles holding the model
// lines where the view puts them, frames on the sheet, dashes at their paper length; the
// boundaries that clip handles name.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "entities/acd_bodies.h"
#include "entities/acd_layouts.h"
#include "vx/cfg_rec.h"

#include <cmath>
#include <vector>

namespace {

using acdtest::Shell;

class Layouts : public acdtest::Engine {};

struct Page {
    double ox = 0, oy = 0, sx = 1, sy = 1;
    double X(double x) const { return ox + sx * x; }
    double Y(double y) const { return oy + sy * y; }
};

TEST_F(Layouts, ViewportsAreMaskedGroupsOfTheirModelView) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string path = acdtest::SharedDir() + "/layout.dxf";
    Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py layout " + path);
    OBJ_Object* layer = NewLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
    EEL_EDTDESC* d = Edit(layer);
    ASSERT_TRUE(d && d->root);
    std::vector<EEL_OBJECT*> groups, frames, paperLines;
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) {
        const uint32_t cls = EGF_GetObjectClass(e);
        if (cls == EEL_CLASS_GROUP && EEL_GROUP_MSK(e->u.group.groupFlags)) groups.push_back(e);
        if (cls == EEL_CLASS_POLYGON) frames.push_back(e);
        if (cls == EEL_CLASS_LINE) paperLines.push_back(e);
    }
    // The sheet draws its two paper-space lines; the four viewports their groups and frames.
    ASSERT_EQ(paperLines.size(), 2u);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(frames.size(), 4u);
    Page page;
    page.ox = paperLines[0]->u.line.start.x, page.oy = paperLines[0]->u.line.start.y;
    page.sx = (paperLines[0]->u.line.end.x - page.ox) / 400.0;
    page.sy = (paperLines[1]->u.line.end.y - page.oy) / 300.0;
    ASSERT_GT(std::fabs(page.sx), 1);
    const double tol = 2;
    struct Viewport {
        double cx, cy, scale;
        size_t lines;
    };
    const Viewport views[4] = {{100, 100, 1, 3}, {300, 100, 1, 3}, {100, 230, 0.5, 3}, {300, 230, 1, 0}};
    std::vector<uint32_t> dashed;
    for (size_t v = 0; v < 4; ++v) {
        SCOPED_TRACE(v);
        EEL_OBJECT* clip = groups[v]->u.group.first;
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->type, 89u);
        ASSERT_EQ(clip->u.polygon.pointCount, 4u);
        const EEL_POINT* c = clip->u.polygon.points;
        EXPECT_NEAR(c[0].x, page.X(views[v].cx - 60), tol);
        EXPECT_NEAR(c[0].y, page.Y(views[v].cy - 40), tol);
        EXPECT_NEAR(c[2].x, page.X(views[v].cx + 60), tol);
        EXPECT_NEAR(c[2].y, page.Y(views[v].cy + 40), tol);
        std::vector<EEL_OBJECT*> lines;
        for (EEL_OBJECT* e = clip->next; e; e = e->next)
            if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) lines.push_back(e);
        ASSERT_EQ(lines.size(), views[v].lines);   // the viewport that is off draws nothing
        if (lines.empty()) continue;
        const EEL_LINE& first = lines[0]->u.line;   // model (0, 0) to (100, 0); view centre (50, 25)
        const double s = views[v].scale;
        if (v == 1) {
            // Twisted by 30 degrees: the line keeps its length and turns.
            const double dx = (first.end.x - first.start.x) / page.sx, dy = (first.end.y - first.start.y) / page.sy;
            EXPECT_NEAR(std::hypot(dx, dy), 100 * s, 0.05);
            EXPECT_NEAR(std::fabs(std::atan2(dy, dx)) * 57.29577951308232, 30, 0.05);
        } else {
            EXPECT_NEAR(first.start.x, page.X(views[v].cx + (0 - 50) * s), tol);
            EXPECT_NEAR(first.start.y, page.Y(views[v].cy + (0 - 25) * s), tol);
            EXPECT_NEAR(first.end.x, page.X(views[v].cx + (100 - 50) * s), tol);
            EXPECT_NEAR(first.end.y, page.Y(views[v].cy + (0 - 25) * s), tol);
            dashed.push_back(lines[2]->u.line.line.lineStyle);
        }
    }
    // $PSLTSCALE 1: the dashes of the full and the half-scale viewport have one paper length.
    ASSERT_EQ(dashed.size(), 2u);
    auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
    CFG_DashRecord* a = EGF_GetDashRecordByStyle(table, int32_t(dashed[0]));
    CFG_DashRecord* b = EGF_GetDashRecordByStyle(table, int32_t(dashed[1]));
    ASSERT_TRUE(a && b);
    ASSERT_GT(a->count, 0);
    EXPECT_NEAR(a->lengths[0], b->lengths[0], 1e-9 * std::fabs(a->lengths[0]));
}

// A viewport's boundary from the entity its clip handle names, through a paper context
// that maps a drawing unit to 4,096 extended work units (y downwards).
TEST_F(Layouts, BoundaryEntitiesBecomeClipPolygonsOrOutlines) {
    AcdDriverState& s = acd::State();
    acd_ResetDriverState(&s);
    std::vector<uint8_t> buffer(655360);
    s.workBuffer = buffer.data();
    AcdViewContext* paper = acd_NewViewContext(nullptr, nullptr);
    ASSERT_NE(paper, nullptr);
    auto stored = [](uint16_t kind, void* body) {
        AcdStoredEntity e{};
        e.header.kind = kind;
        e.header.colour = 3;
        e.header.linetypeScale = 2;
        e.header.layerIndex = -1;
        e.header.extrusion[2] = 1;
        e.body = body;
        return e;
    };
    // Every point of a polygon relative to (cx, cy) in drawing units.
    auto points = [](const EEL_OBJECT* e, double cx, double cy) {
        std::vector<std::pair<double, double>> v;
        for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i)
            v.emplace_back(e->u.polygon.points[i].x / 4096.0 - cx, -e->u.polygon.points[i].y / 4096.0 - cy);
        return v;
    };
    AcdCircleBody circle{{10, 10, 0}, 5};
    AcdEllipseBody ellipse{{0, 0, 0}, {8, 0, 0}, 0.5, 0, 6.2831853068};
    AcdPolylineVertex corners[4] = {{0, 0, 0, 0, 0, 0}, {30, 0, 0, 0, 0, 0}, {30, 20, 0, 0, 0, 0}, {0, 20, 0, 0, 0, 0}};
    AcdLwPolylineBody lw{1, 4, 0, 0, corners};
    double fit[3][3] = {{0, 0, 0}, {10, 10, 0}, {20, 0, 0}};
    AcdSplineBody spline{};
    spline.degree = 3;
    spline.fitCount = 3;
    spline.fitPoints = fit;
    spline.startTangent[0] = 1, spline.endTangent[0] = 1;
    for (int32_t clip : {1, 0}) {
        SCOPED_TRACE(clip);
        AcdStoredEntity c = stored(18, &circle);
        EEL_OBJECT* e = acd_BuildViewportBoundary(&c, paper, clip);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, EEL_TYPE_POLYGON);
        EXPECT_EQ(EEL_FLAG_MSK(e->flags), clip ? 1u : 0u);   // the clip variant masks
        EXPECT_EQ(e->u.polygon.area.lineColour, e->u.polygon.area.fillColour);
        EXPECT_EQ(e->u.polygon.dashScale, 2);
        EXPECT_GE(e->u.polygon.pointCount, 8u);
        for (auto [x, y] : points(e, 10, 10)) EXPECT_NEAR(std::hypot(x, y), 5, 1e-3);
        EEL_DestroyObject(e);

        AcdStoredEntity el = stored(35, &ellipse);
        e = acd_BuildViewportBoundary(&el, paper, clip);
        ASSERT_NE(e, nullptr);
        for (auto [x, y] : points(e, 0, 0)) EXPECT_NEAR((x / 8) * (x / 8) + (y / 4) * (y / 4), 1, 1e-3);
        EEL_DestroyObject(e);

        AcdStoredEntity p = stored(77, &lw);
        e = acd_BuildViewportBoundary(&p, paper, clip);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, clip ? 92 : EEL_TYPE_POLYGON);
        const auto v = points(e, 0, 0);
        ASSERT_EQ(v.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].first, corners[i].x, 1e-3);
            EXPECT_NEAR(v[i].second, corners[i].y, 1e-3);
        }
        EEL_DestroyObject(e);

        // The fitted spline runs through its fit points.
        AcdStoredEntity f = stored(36, &spline);
        e = acd_BuildViewportBoundary(&f, paper, clip);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, clip ? 92 : EEL_TYPE_POLYGON);
        const auto w = points(e, 0, 0);
        ASSERT_GE(w.size(), 3u);
        EXPECT_NEAR(w.front().first, 0, 1e-3);
        EXPECT_NEAR(w.back().first, 20, 1e-3);
        double top = 0;
        for (auto [x, y] : w) top = std::max(top, y);
        EXPECT_NEAR(top, 10, 0.5);
        EEL_DestroyObject(e);

        AcdLineBody line{{0, 0, 0}, {1, 1, 0}};
        AcdStoredEntity other = stored(19, &line);
        EXPECT_EQ(acd_BuildViewportBoundary(&other, paper, clip), nullptr);
        EXPECT_EQ(acd_BuildViewportBoundary(nullptr, paper, clip), nullptr);
    }
    acd_FreeViewContext(paper);
    s.workBuffer = nullptr;
}

} // namespace

// A layer frozen in one viewport only leaves that viewport's view and stays in the others,
// as ezdxf reads the viewports' frozen layers: R2000 names them by handle (group 331), R12 by
// name in the viewport's extended data (which ezdxf writes but does not read back: there the
// list it wrote is the reference).
TEST_F(Layouts, ViewportFrozenLayersLeaveOnlyTheirViewport) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    for (const char* version : {"R12", "R2000"}) {
        SCOPED_TRACE(version);
        const std::string path = acdtest::SharedDir() + "/frozen_" + version + ".dxf";
        const std::string frozen = Shell("/usr/bin/python3 -c \"\nimport ezdxf\ndoc = ezdxf.new('" + std::string(version) +
                                         "')\ndoc.layers.add('HIDDEN', color=1)\nmsp = doc.modelspace()\n"
                                         "msp.add_line((0, 0), (100, 50))\n"
                                         "msp.add_circle((50, 25), 10, dxfattribs={'layer': 'HIDDEN'})\n"
                                         "psp = doc.layout('Layout1')\n"
                                         "psp.page_setup(size=(400, 300), margins=(0, 0, 0, 0), units='mm')\n"
                                         "for x in (100, 300):\n"
                                         "    v = psp.add_viewport(center=(x, 100), size=(120, 80), view_center_point=(50, 25), "
                                         "view_height=80)\n"
                                         "v.frozen_layers = ['HIDDEN']\n"
                                         "doc.header['\\$TILEMODE'] = 0\ndoc.saveas('" + path + "')\n"
                                         "read = ezdxf.readfile('" + path + "') if doc.dxfversion > 'AC1009' else doc\n"
                                         "for v in read.layout('Layout1').viewports():\n"
                                         "    if v.dxf.id != 1: print('HIDDEN' in v.frozen_layers, end=' ')\n\"");
        ASSERT_EQ(frozen, "False True ");
        OBJ_Object* layer = NewLayer();
        ASSERT_EQ(acdtest::ReadDxfFile(layer, path), 0) << Log();
        EEL_EDTDESC* d = Edit(layer);
        ASSERT_TRUE(d && d->root);
        std::vector<std::pair<int, int>> shown;   // lines and circles of each viewport
        for (EEL_OBJECT* g = d->root->u.group.first; g; g = g->next) {
            if (EGF_GetObjectClass(g) != EEL_CLASS_GROUP || !EEL_GROUP_MSK(g->u.group.groupFlags)) continue;
            std::pair<int, int> n{0, 0};
            for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
                const uint32_t cls = EGF_GetObjectClass(e);
                n.first += cls == EEL_CLASS_LINE;
                n.second += cls == EEL_CLASS_ELLIPSE || cls == EEL_CLASS_ARC;
            }
            shown.push_back(n);
        }
        EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}));
    }
}
