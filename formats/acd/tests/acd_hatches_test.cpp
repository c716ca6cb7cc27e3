// Hatches: HATCH entities that ezdxf writes, read through the DXF entry; their polygons'
// contours against ezdxf's own flattened boundary paths, their pattern references, island
// fill rules and gradient records; the body's copy and release; and hostile counts.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "entities/acd_hatches.h"
#include "vx/egf_shapes.h"
#include "vx/style.h"

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace {

using acdtest::Shell;

// Compares converted HATCH entities with what an independent DXF library says about the same
// drawing. A Python script writes the drawing and prints one record per hatch; the fixture reads
// the drawing into a layer inside a document, and the resulting polygons are matched to the
// records by position. Further tests cover the deep copy of a hatch body under failing
// allocations, small hand-written drawings with unusual paths or counts, and the rendered ink. The
// fixture holds one document at a time, so polygons taken from one read must not be used after the
// next.
struct PeerHatch {
    size_t paths = 0;
    double size = 0;
    std::vector<std::vector<std::array<double, 2>>> outlines;
};

// Projects p onto the line through a and b and clamps the parameter to the segment, so points
// beyond an end measure to that end. For p (12, 3) and the segment (0, 0) to (10, 0), t is 1.2,
// clamped to 1, and the distance is hypot(2, 3), about 3.6. A segment of no length takes t = 0 and
// measures to a, which avoids a division by zero.
double SegmentDistance(const std::array<double, 2>& p, const std::array<double, 2>& a, const std::array<double, 2>& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double l = dx * dx + dy * dy;
    double t = l > 0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l : 0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// Takes the nearest segment over all outlines. Nothing joins the last point to the first, so a
// closed outline has to repeat its first point. Outlines of fewer than two points add nothing, and
// without any segment the result stays 1e300, which fails every tolerance.
double DistanceToPeer(const PeerHatch& h, const std::array<double, 2>& p) {
    double best = 1e300;
    for (const auto& o : h.outlines)
        for (size_t i = 0; i + 1 < o.size(); ++i) best = std::min(best, SegmentDistance(p, o[i], o[i + 1]));
    return best;
}

class Hatches : public acdtest::Engine {
protected:
    // The page in a document: gradients go to the document's style lists.
    int32_t Read(const std::string& path) {
        // A test may read several drawings in turn; the earlier document has to go before a new
        // layer and page are made. Setup failures give -9999, which the tests see as a failed
        // read.
        DropDocument();
        layer_ = NewLayer();
        if (!layer_) return -9999;
        doc_ = DOC_CreateNewDocument("hatches");
        if (!doc_ || OBJ_InsertObjectTrace(doc_, nullptr, page_, __FILE__, __LINE__) != 0) return -9999;
        return acdtest::ReadDxfFile(layer_, path);
    }
    // Read put the page into this document, so the page pointer is cleared along with it. Calling
    // this twice is harmless because a null document returns at once.
    void DropDocument() {
        if (!doc_) return;
        OBJ_DestroyObjectTrace(doc_, __FILE__, __LINE__);
        doc_ = nullptr;
        page_ = nullptr;
    }
    void TearDown() override {
        // The document is an engine object, so it is destroyed before the base class takes its
        // turn.
        DropDocument();
        Engine::TearDown();
    }
    OBJ_Object* doc_ = nullptr;
    // Lists the polygons directly under the root group in drawing order; members of nested groups
    // are not searched. The contour test depends on that order to pair polygons with peer records.
    std::vector<EEL_OBJECT*> Polygons() {
        std::vector<EEL_OBJECT*> out;
        EEL_EDTDESC* d = Edit(layer_);
        if (!d || !d->root) return out;
        for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
            if (EGF_GetObjectClass(e) == EEL_CLASS_POLYGON) out.push_back(e);
        return out;
    }
    OBJ_Object* layer_ = nullptr;
};

TEST_F(Hatches, ContoursFollowEzdxfsBoundaryPaths) {
    if (!acdtest::HaveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
    const std::string path = acdtest::SharedDir() + "/hatches.dxf";
    // The script both writes the drawing to the path and prints the peer's data, so it must run
    // before the read. Its output is words: HATCH with label, path count and size, then PATH with
    // a point count and that many x y pairs.
    std::istringstream in(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py hatches " + path));
    std::vector<std::pair<std::string, PeerHatch>> peer;
    std::string tag;
    while (in >> tag) {
        if (tag == "HATCH") {
            PeerHatch h;
            std::string label;
            in >> label >> h.paths >> h.size;
            peer.emplace_back(label, h);
        } else if (tag == "PATH") {
            size_t n = 0;
            in >> n;
            std::vector<std::array<double, 2>> o(n);
            for (auto& p : o) in >> p[0] >> p[1];
            // A PATH belongs to the latest HATCH, so one that comes first would have nowhere to
            // go.
            ASSERT_FALSE(peer.empty());
            peer.back().second.outlines.push_back(o);
        }
    }
    // Also stops the test when the script failed and printed nothing.
    ASSERT_EQ(peer.size(), 18u);
    ASSERT_EQ(Read(path), 0) << Log();
    std::vector<EEL_OBJECT*> polygons = Polygons();
    // Pairing is by index from here on, so one dropped or extra polygon would shift every later
    // comparison.
    ASSERT_EQ(polygons.size(), peer.size());
    std::map<std::string, EEL_OBJECT*> by;
    for (size_t i = 0; i < peer.size(); ++i) by[peer[i].first] = polygons[i];

    // Four line edges and a closed four-vertex polyline path: each corner twice.
    const EEL_POLYGON& sq = by["lines"]->u.polygon;
    // Each of the four edges contributes its start and its end, 4 x 2 = 8 points. Point 0 is
    // therefore the corner (0, 0), and point 3, the end of the second edge, is (10, 10).
    ASSERT_EQ(sq.pointCount, 8u);
    EXPECT_EQ(by["polyline"]->u.polygon.pointCount, 8u);
    // The square from (0, 0) to (10, 10) gives the page mapping of the drawing's units.
    const double ox = sq.points[0].x, oy = sq.points[0].y;
    // Both scales come from that one opposite corner and keep their signs, so an axis that runs
    // the other way on the page is still mapped back correctly.
    const double sx = (sq.points[3].x - ox) / 10, sy = (sq.points[3].y - oy) / 10;
    // Guards the divisions below, and a collapsed square can't pass as a valid mapping.
    ASSERT_GT(std::fabs(sx), 1);
    for (size_t i = 0; i < peer.size(); ++i) {
        SCOPED_TRACE(peer[i].first);
        const PeerHatch& h = peer[i].second;
        const EEL_POLYGON& g = polygons[i]->u.polygon;
        // Each boundary path becomes one part of a single polygon, and the part sizes have to add
        // up to the point count.
        ASSERT_EQ(g.partCount, h.paths);
        ASSERT_NE(g.partSizes, nullptr);
        uint32_t sum = 0;
        for (uint32_t k = 0; k < g.partCount; ++k) sum += g.partSizes[k];
        EXPECT_EQ(sum, g.pointCount);
        EXPECT_GT(g.pointCount, 2u);
        // Allows 0.1% of the hatch's size for curve flattening plus two page units for rounding. A
        // hatch of size 10 at 100 page units per drawing unit gets 0.01 + 0.02 = 0.03.
        const double tolerance = 0.001 * h.size + 2 / std::fabs(sx);
        double worst = 0;
        for (uint32_t k = 0; k < g.pointCount; ++k) {
            const std::array<double, 2> p{(g.points[k].x - ox) / sx, (g.points[k].y - oy) / sy};
            // The check runs one way: every converted point must lie near the peer's outline. A
            // stretch of outline that the polygon leaves out would not show here.
            worst = std::max(worst, DistanceToPeer(h, p));
        }
        EXPECT_LE(worst, tolerance);
    }

    // Patterns: the second ANSI31 refers to the first's pattern; the user pattern has its own.
    EEL_EDTDESC* d = Edit(layer_);
    ASSERT_NE(d, nullptr);
    auto* table = static_cast<HatchPattern*>(d->hatchTable);
    const EEL_POLYGON& a = by["ansi31"]->u.polygon;
    const EEL_POLYGON& b = by["ansi31b"]->u.polygon;
    const EEL_POLYGON& u = by["user"]->u.polygon;
    // The low four bits of the flags hold the kind of fill; this test meets 1 for solid, 4 for
    // pattern, and 9 and 10 for gradients.
    EXPECT_EQ(a.area.areaFlags & 0xF, 4u);
    EXPECT_EQ(b.area.areaFlags & 0xF, 4u);
    // The polygon keeps a number that is looked up in the layer's hatch table, so equal numbers
    // mean one shared pattern.
    EXPECT_EQ(a.hatchStyle, b.hatchStyle);
    EXPECT_NE(u.hatchStyle, a.hatchStyle);
    HatchPattern* ansi = EGF_GetHatchPattern(table, nullptr, int32_t(a.hatchStyle));
    ASSERT_NE(ansi, nullptr);
    EXPECT_STRCASEEQ(ansi->name, "ANSI31");
    HatchPattern* mine = EGF_GetHatchPattern(table, nullptr, int32_t(u.hatchStyle));
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine->name, "MYLINES");
    // Pattern lines form a linked list; this pattern has exactly two, the first with two dashes
    // and the second continuous.
    ASSERT_NE(mine->nextLine, nullptr);
    EXPECT_EQ(mine->nextLine->nextLine, nullptr);
    EXPECT_EQ(mine->dashCount, 2);
    EXPECT_EQ(mine->nextLine->dashCount, 0);
    // A line at 30 degrees and one at 210 look the same, so the angle is taken modulo 180: 210 +
    // 360 = 570, which leaves 30.
    EXPECT_NEAR(std::fabs(std::fmod(mine->angle + 360, 180.0)), 30, 1e-6) << mine->angle;

    // Solid fills: islands alternate under styles 0 and 1, not under 2.
    EXPECT_EQ(by["island0"]->u.polygon.fillRule & 1, 1u);
    EXPECT_EQ(by["island1"]->u.polygon.fillRule & 1, 1u);
    EXPECT_EQ(by["island2"]->u.polygon.fillRule & 1, 0u);
    EXPECT_EQ(by["island0"]->u.polygon.area.areaFlags & 0xF, 1u);

    // Gradients: linear kinds fill 9, radial 10; "linear" in lower case is LINEAR.
    EXPECT_EQ(by["linear"]->u.polygon.area.areaFlags & 0xF, 9u);
    EXPECT_EQ(by["cylinder"]->u.polygon.area.areaFlags & 0xF, 9u);
    EXPECT_EQ(by["spherical"]->u.polygon.area.areaFlags & 0xF, 10u);
    EXPECT_EQ(by["lower"]->u.polygon.area.areaFlags & 0xF, 9u);
    EXPECT_EQ(by["linear"]->u.polygon.extraPointCount, 2u);
    EXPECT_EQ(by["spherical"]->u.polygon.extraPointCount, 3u);
    OBJ_Object* root = OBJ_GetRootTrace(layer_, __FILE__, __LINE__);
    auto* descriptors = root ? reinterpret_cast<STYLE_List*>(ISL_GetProperty(root, DOC_PROP_STYLE_LIST_3)) : nullptr;
    auto* ramps = root ? reinterpret_cast<STYLE_List*>(ISL_GetProperty(root, DOC_PROP_STYLE_LIST_0)) : nullptr;
    // The flags and point counts above are checked either way; only the comparison of the stored
    // records is skipped.
    if (!descriptors || !ramps) GTEST_SKIP() << "the page keeps no gradient style lists";
    struct Want {
        const char* label;
        uint32_t kind;
        uint8_t stops;
        std::array<uint32_t, 3> colours;
        std::array<uint16_t, 3> positions;
    };
    // Red sits in the lowest byte and blue in the third.
    const uint32_t red = 0x0000FF, blue = 0xFF0000;
    // Two-stop ramps leave their positions at 0, while the three-stop cylinder spreads them over 0
    // to 1000. Unused third colours are padding, as the loop below stops at the stop count.
    const Want wants[] = {{"linear", 9, 2, {red, blue, 0}, {0, 0, 0}},
                          {"cylinder", 9, 3, {red, blue, red}, {0, 500, 1000}},
                          {"spherical", 10, 2, {blue, red, 0}, {0, 0, 0}},
                          {"lower", 9, 2, {red, blue, 0}, {0, 0, 0}}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.label);
        const EEL_POLYGON& g = by[w.label]->u.polygon;
        int32_t length = 0;
        void* data = nullptr;
        // The polygon stores a key into the document's style list, not the record itself. The
        // length is checked before the cast, so a record of another shape is never read as a
        // descriptor.
        ASSERT_EQ(STYLE_QueryData(descriptors, int32_t(g.rendererWord), &length, &data), 0);
        ASSERT_EQ(length, int32_t(sizeof(AcdGradientDescriptor)));
        const auto* desc = static_cast<const AcdGradientDescriptor*>(data);
        EXPECT_EQ(desc->words[0], 0x303u);
        EXPECT_EQ(desc->words[2], w.kind);
        // The angle is kept in millionths of a degree, 30 x 1,000,000, with 2 units of slack for
        // rounding.
        EXPECT_NEAR(double(desc->words[6]), 30000000.0, 2);   // 30 degrees against the plan view
        EXPECT_EQ(desc->words[12], 1u);
        EXPECT_EQ(desc->words[15], 0xFFu);
        // The renderer's words: the descriptor routes the polygon to it, one ramp fills and outlines.
        EXPECT_EQ(g.open6, g.open5);
        ASSERT_EQ(STYLE_QueryData(ramps, int32_t(g.open5), &length, &data), 0);
        ASSERT_EQ(length, int32_t(sizeof(AcdGradientRamp)));
        const auto* ramp = static_cast<const AcdGradientRamp*>(data);
        EXPECT_EQ(ramp->transform[0], 1.0f);
        EXPECT_EQ(ramp->transform[3], 1.0f);
        // Has to stop the test on a mismatch, since the loop indexes the ramp by the expected
        // count.
        ASSERT_EQ(ramp->count, w.stops);
        for (int k = 0; k < w.stops; ++k) {
            // The top byte is masked off, so only the three colour channels are compared.
            EXPECT_EQ(ramp->colour[k] & 0xFFFFFF, w.colours[k]) << k;
            EXPECT_EQ(ramp->opacity[k], 255) << k;
            EXPECT_EQ(ramp->position[k], w.positions[k]) << k;
        }
    }
    // "lower" shares the records of "linear": the style lists keep one of each.
    EXPECT_EQ(by["lower"]->u.polygon.rendererWord, by["linear"]->u.polygon.rendererWord);
}

// The block store's deep copy owns every array; the release frees them all.
TEST(HatchBodies, CopyOwnsEveryArrayAndReleaseFreesThem) {
    // The source body points at arrays on the stack, so it may be copied from but never handed to
    // acd_FreeHatchBody. Its paths cover a polyline, a spline beside a plain line edge, and no
    // edges at all.
    AcdHatchVertex vertices[3] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    double control[4][3] = {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {3, 0, 0}};
    double weights[4] = {1, 1, 1, 1};
    AcdHatchEdge polyline{};
    // The edge type selects the union member in use: 0 is the polyline and 4 the spline. Setting
    // the wrong type would make the copy follow pointers from another member.
    polyline.edgeType = 0;
    polyline.u.polyline.vertexCount = 3;
    polyline.u.polyline.vertices = vertices;
    AcdHatchEdge edges[2]{};
    edges[0].edgeType = 4;
    edges[0].u.spline.degree = 3;
    // A cubic with 4 control points needs 4 + 3 + 1 = 8 knots.
    edges[0].u.spline.knotCount = 8;
    edges[0].u.spline.controlCount = 4;
    edges[0].u.spline.knots = knots;
    edges[0].u.spline.controlPoints = control;
    edges[0].u.spline.weights = weights;
    edges[1].edgeType = 1;
    AcdHatchPath paths[3] = {{2, 1, &polyline, 0}, {0, 2, edges, 0}, {0, 0, nullptr, 0}};
    double dashes[2] = {1, -0.5};
    AcdHatchPatternLine line{0.5, 0, 0, 0, 1, 2, dashes};
    uint32_t colours[2] = {1, 5};
    AcdHatchBody from{};
    from.pathCount = 3;
    from.paths = paths;
    from.defLineCount = 1;
    from.defLines = &line;
    from.gradient.gradColourCount = 2;
    from.gradient.gradColours = colours;
    const int32_t before = acd_AllocationsForTests();
    AcdHatchBody to{};
    ASSERT_EQ(acd_CopyHatchBody(&to, &from), 0);
    // Differing pointers show that an array was duplicated, and the values read through the copy
    // show that its contents came along.
    EXPECT_NE(to.paths, from.paths);
    EXPECT_NE(to.paths[0].edges[0].u.polyline.vertices, vertices);
    EXPECT_EQ(to.paths[0].edges[0].u.polyline.vertices[1].bulge, 1);
    EXPECT_NE(to.paths[1].edges[0].u.spline.knots, knots);
    EXPECT_EQ(to.paths[1].edges[0].u.spline.controlPoints[1][1], 2);
    EXPECT_EQ(to.paths[2].edges, nullptr);   // a path without edges gets no edge array
    EXPECT_NE(to.defLines[0].dashes, dashes);
    EXPECT_EQ(to.defLines[0].dashes[1], -0.5);
    EXPECT_EQ(to.gradient.gradColours[1], 5u);
    acd_FreeHatchBody(&to);
    EXPECT_EQ(to.gradient.gradColours, nullptr);
    // Still above the earlier reading after the release, so this counter tells how many
    // allocations were made, not how many are held.
    EXPECT_GT(acd_AllocationsForTests() - before, 0);
    // Every failing allocation of the copy leaves nothing behind.
    for (int32_t n = 1; n <= 12; ++n) {
        // Makes the n-th allocation fail, so successive rounds break the copy at successive
        // arrays. Once n is past the copy's last allocation the copy succeeds, and only then does
        // the test own something to release.
        acd_FailAllocationForTests(n);
        AcdHatchBody partial{};
        const int32_t r = acd_CopyHatchBody(&partial, &from);
        // Turned off at once, so that the failure can't hit an allocation outside the copy.
        acd_FailAllocationForTests(0);
        if (r == 0) acd_FreeHatchBody(&partial);
        else EXPECT_EQ(r, ACD_ERR_NO_MEMORY);
    }
}

// Counts no drawing holds: the hatch is dropped, the read goes on and ends.
TEST_F(Hatches, APathAroundATextIsKeptInsideTheOuterPath) {
    // An outer square 0..10 and an inner path reaching to 14 whose source object is the
    // drawing's TEXT (handle 1A), another entity (handle 2B) or none.
    auto square = [](int lo, int hi) {
        // Four line edges, counter-clockwise from (lo, lo), each with its start in groups 10 and
        // 20 and its end in 11 and 21.
        const std::string a = std::to_string(lo), b = std::to_string(hi);
        return "93\n4\n72\n1\n10\n" + a + "\n20\n" + a + "\n11\n" + b + "\n21\n" + a + "\n72\n1\n10\n" + b +
               "\n20\n" + a + "\n11\n" + b + "\n21\n" + b + "\n72\n1\n10\n" + b + "\n20\n" + b + "\n11\n" + a +
               "\n21\n" + b + "\n72\n1\n10\n" + a + "\n20\n" + b + "\n11\n" + a + "\n21\n" + a + "\n";
    };
    auto drawing = [&](const std::string& source) {
        // Group 97 counts the path's source objects and 330 names one by handle; with no source
        // the groups are left out altogether.
        std::string inner = "92\n16\n" + square(2, 14);
        if (!source.empty()) inner += "97\n1\n330\n" + source + "\n";
        return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
               "0\nLINE\n5\n2B\n8\n0\n10\n0\n20\n0\n11\n20\n21\n20\n"
               "0\nTEXT\n5\n1A\n8\n0\n10\n3\n20\n3\n40\n1\n1\nT\n"
               "0\nHATCH\n5\n3C\n8\n0\n2\nSOLID\n70\n1\n91\n2\n92\n1\n" + square(0, 10) + "97\n0\n" + inner +
               "75\n0\n76\n1\n98\n0\n0\nENDSEC\n0\nEOF\n";
    };
    // The hatch's reach beside the line's (0, 0) - (20, 20).
    auto reach = [&](const std::string& source) {
        const std::string path = acdtest::SharedDir() + "/text_hatch.dxf";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before it is read.
        std::ofstream(path, std::ios::binary) << drawing(source);
        EXPECT_EQ(Read(path), 0) << Log();
        double lineMax = 0, hatchMax = -1e300, origin = 0;
        EEL_EDTDESC* d = Edit(layer_);
        for (EEL_OBJECT* e = d && d->root ? d->root->u.group.first : nullptr; e; e = e->next)
            if (EGF_GetObjectClass(e) == EEL_CLASS_LINE) {
                origin = std::min(e->u.line.start.x, e->u.line.end.x);
                lineMax = std::max(e->u.line.start.x, e->u.line.end.x);
            }
        for (EEL_OBJECT* p : Polygons())
            for (uint32_t i = 0; i < p->u.polygon.pointCount; ++i) hatchMax = std::max(hatchMax, double(p->u.polygon.points[i].x));
        // The line spans 20 drawing units, which turns page units back into drawing units: a hatch
        // ending halfway along it gives 10. Without a polygon the result is hugely negative and
        // fails the checks.
        return 20 * (hatchMax - origin) / (lineMax - origin);
    };
    // With the text as its source the inner path may not reach past the outer square's edge at 10;
    // a line as source, or no source, leaves it at its own 14.
    EXPECT_NEAR(reach("1A"), 10, 0.05);
    EXPECT_NEAR(reach("2B"), 14, 0.05);
    EXPECT_NEAR(reach(""), 14, 0.05);
}

TEST_F(Hatches, HostileCountsDropTheHatch) {
    const std::string path = acdtest::SharedDir() + "/hostile_hatch.dxf";
    // Three hatches: one claims 2,000,000,000 paths but holds a single edge, one has a polyline
    // path with -5 vertices, and the last is a proper square. Because the good one follows the bad
    // ones, it is found only if the reader picks up again at the next entity.
    std::string body =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
        "0\nHATCH\n8\n0\n2\nSOLID\n70\n1\n91\n2000000000\n92\n1\n93\n4\n"
        "72\n1\n10\n0\n20\n0\n11\n1\n21\n0\n75\n0\n76\n1\n98\n0\n"
        "0\nHATCH\n8\n0\n2\nSOLID\n70\n1\n91\n1\n92\n2\n72\n0\n73\n1\n93\n-5\n10\n0\n20\n0\n75\n0\n76\n1\n98\n0\n"
        "0\nHATCH\n8\n0\n2\nSOLID\n70\n1\n91\n1\n92\n1\n93\n4\n"
        "72\n1\n10\n0\n20\n0\n11\n10\n21\n0\n72\n1\n10\n10\n20\n0\n11\n10\n21\n10\n"
        "72\n1\n10\n10\n20\n10\n11\n0\n21\n10\n72\n1\n10\n0\n20\n10\n11\n0\n21\n0\n75\n0\n76\n1\n98\n0\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n5\n0\nENDSEC\n0\nEOF\n";
    {
        // The inner scope closes the file before the read opens it.
        std::ofstream out(path, std::ios::binary);
        out << body;
    }
    // Dropping a hatch is not an error of the load, so the result must still be 0.
    ASSERT_EQ(Read(path), 0) << Log();
    std::vector<EEL_OBJECT*> polygons = Polygons();
    ASSERT_EQ(polygons.size(), 1u);   // only the well-formed one
    EXPECT_EQ(polygons[0]->u.polygon.pointCount, 8u);
}

} // namespace

namespace {

// The solid hatches drawn by vxhost against ezdxf's drawing add-on: their ink overlaps.
TEST(HatchRender, SolidHatchesInkAsEzdxfs) {
    if (!acdtest::HaveEzdxf() || !acdtest::HavePython("matplotlib") || !acdtest::HavePython("PIL"))
        GTEST_SKIP() << "no python3-ezdxf, python3-matplotlib or python3-pil";
    const std::string out = acdtest::SharedDir() + "/render-hatches";
    std::filesystem::create_directories(out);
    const std::string path = out + "/solids.dxf";
    Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/ezdxf_hatches.py solids " + path);
    std::istringstream lines(Shell("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/render_compare.py " VX_ENGINE_DIR
                                   "/vxhost '" + out + "' '" + path + "' 2>/dev/null"));
    std::string name, value;
    // The comparison script's errors are discarded, so a failed run shows up here as missing
    // output.
    ASSERT_TRUE(lines >> name >> value);
    EXPECT_GE(atof(value.c_str()), 0.95) << value;
    // A low overlap still reaches this line, as EXPECT goes on after a failure; when the ASSERT
    // above fails, the drawing and any renderings stay on disk.
    std::filesystem::remove_all(out);
}

} // namespace
