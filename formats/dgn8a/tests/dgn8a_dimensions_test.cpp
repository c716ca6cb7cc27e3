// Dimension elements drawn by their tools' composers: one group each, of the expected kinds.
#include "dgn8a_test_util.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <map>
#include <set>

using namespace dgn8atest;

namespace {

struct DimPoint {
    double x, y, offset = 0;
    uint8_t flags = 0;
};

// Decoded type-33 data: the tool, its points, sizes and an unrotated 2D orientation.
void* Dimension(uint8_t tool, const std::vector<DimPoint>& pts, const std::string& note = "", uint16_t style = 0,
                double H = 10, double w = 8) {
    std::string d = Zeros(200);
    d = dgn8test::At(d, 0, Le16(style));
    d[29] = char(tool);
    d[31] = char(pts.size());
    d = dgn8test::At(d, 16, Dbl({1e4}));
    d = dgn8test::At(d, 48, Dbl({w, H}));
    d = dgn8test::At(d, 104, Dbl({2}));
    d = dgn8test::At(d, 168, Dbl({1, 0, 0, 1}));
    std::string block;
    for (const DimPoint& p : pts) {
        std::string one = Dbl({p.x, p.y, 0, p.offset}) + Zeros(16);
        one[42] = char(p.flags);
        block += one;
    }
    std::string text = note;
    text.resize(32, '\0');
    return Decoded(d, {{DGN8H_PTR_POINTS_33, block + text}});
}

// A style table of records keyed 1.. with the given centre-mark size and extension values.
DGN8H_Table* Styles(uint32_t count, double mark = 0, double extOffset = 0.001, double extLength = 0.002) {
    auto* t = static_cast<DGN8H_Table*>(RMM_Calloc(1, sizeof(DGN8H_Table)));
    auto* recs = static_cast<DGN8H_DimStyleRecord*>(RMM_Calloc(count, sizeof(DGN8H_DimStyleRecord)));
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t key = uint16_t(i + 1);
        memcpy(recs[i].data, &key, 2);
        const int32_t accuracy = 0;
        memcpy(recs[i].data + 40, &accuracy, 4);
        memcpy(recs[i].data + 120, &extOffset, 8);
        memcpy(recs[i].data + 128, &extLength, 8);
        memcpy(recs[i].data + 264, &mark, 8);
        recs[i].data[53] = 16;
    }
    t->count = count;
    t->entries = recs;
    return t;
}

class Dgn8Dimensions : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = static_cast<CFG_FileSettings*>(const_cast<void*>(static_cast<const void*>(CFG_GetDefaults(CFG_FILE, 0))));
        ASSERT_NE(file_, nullptr);
        saved_ = file_->enableDgnDimensions;
        file_->enableDgnDimensions = 1;
    }
    void TearDown() override { file_->enableDgnDimensions = saved_; }

    // The groups made and, for the one group, the count of each element kind.
    static std::map<int, int> Kinds(EEL_OBJECT* group) {
        std::map<int, int> k;
        for (EEL_OBJECT* e : Members(group)) ++k[int(e->type)];
        return k;
    }
    static std::vector<EEL_OBJECT*> Of(EEL_OBJECT* group, int type) {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* e : Members(group))
            if (int(e->type) == type) out.push_back(e);
        return out;
    }
    CFG_FileSettings* file_ = nullptr;
    int32_t saved_ = 1;
};

TEST_F(Dgn8Dimensions, SwitchedOffUnknownToolsAndNoStyleMakeNothing) {
    {
        MemoryReader m(1.0);
        m.Run(33, Dimension(1, {{0, 0}, {100, 0}}));   // no style table: nothing, the record frees the points
        EXPECT_EQ(m.Count(), 0u);
        Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(2));
        for (uint8_t tool : {0, 10, 20, 49, 54, 255}) m.Run(33, Dimension(tool, {{0, 0}, {100, 0}}));
        EXPECT_EQ(m.Count(), 0u);
        file_->enableDgnDimensions = 0;
        m.Run(33, Dimension(1, {{0, 0}, {100, 0}}));
        EXPECT_EQ(m.Count(), 0u);
        file_->enableDgnDimensions = 1;
        m.Run(33, Dimension(1, {{0, 0}, {100, 0}}));
        ASSERT_EQ(m.Count(), 1u);
        EXPECT_EQ(m.Last()->type, EEL_TYPE_GROUP);
        EEL_OBJECT* reference = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_SetGroupFlags(reference, 14);
        EXPECT_EQ(m.Last()->u.group.groupFlags, reference->u.group.groupFlags);
        EEL_DestroyObject(reference);
    }
}

TEST_F(Dgn8Dimensions, StyleLookupByKey) {
    MemoryReader m(1.0);
    Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(3));
    const auto* recs = static_cast<const DGN8H_DimStyleRecord*>(m.r.dimStyles->entries);
    const struct {
        uint16_t id;
        int record;
    } cases[] = {{0, 0}, {153, 0}, {154, 1}, {155, 2}, {156, 0}, {9999, 0}, {1, 0}};
    for (const auto& c : cases) EXPECT_EQ(dgn8a::DimensionStyle(&m.r, c.id), &recs[c.record]) << c.id;
    MemoryReader none(1.0);
    EXPECT_EQ(dgn8a::DimensionStyle(&none.r, 0), nullptr);
}

TEST_F(Dgn8Dimensions, LinearStackedAndChained) {
    const std::vector<DimPoint> pts = {{0, 0, 30}, {100, 0}, {250, 0}, {400, 0}};
    MemoryReader stacked(1.0), chained(1.0);
    Deliver(stacked.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(1));
    Deliver(chained.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(1));
    stacked.Run(33, Dimension(4, pts));
    chained.Run(33, Dimension(1, pts));
    ASSERT_EQ(stacked.Count(), 1u);
    ASSERT_EQ(chained.Count(), 1u);
    // Values at the style's 0 decimals of scale 1e4 times 1e-4: stacked from the datum, chained
    // from the end before.
    const std::vector<std::string> values[2] = {{"100", "250", "400"}, {"100", "150", "150"}};
    int i = 0;
    for (EEL_OBJECT* g : {stacked.Last(), chained.Last()}) {
        const auto k = Kinds(g);
        EXPECT_EQ(k.at(EEL_TYPE_TEXT), 3);
        EXPECT_EQ(k.at(EEL_TYPE_ARROW), 6);
        std::vector<std::string> texts;
        for (EEL_OBJECT* t : Of(g, EEL_TYPE_TEXT)) texts.push_back(t->u.text.text);
        EXPECT_EQ(texts, values[i++]);
    }
    // Stacked: the datum's extension line and its two continuations run up from point 0.
    size_t datum = 0;
    for (EEL_OBJECT* l : Of(stacked.Last(), EEL_TYPE_LINE)) {
        const auto p = PointsOf(l);
        if (p[0].first == 0 && p[1].first == 0) ++datum;
    }
    EXPECT_EQ(datum, 3u);
    // Stacked: the dimension lines' heights grow by d = 2H + 2 = 22 from the base at offset 30;
    // chained: all on the one line at the base.
    auto heights = [&](EEL_OBJECT* g) {
        std::set<double> ys;
        for (EEL_OBJECT* a : Of(g, EEL_TYPE_ARROW)) ys.insert(a->u.arrow.tip.y / -4096.0);
        return ys;
    };
    EXPECT_EQ(heights(stacked.Last()), (std::set<double>{30, 52, 74}));
    EXPECT_EQ(heights(chained.Last()), (std::set<double>{30}));
}

TEST_F(Dgn8Dimensions, DiameterInsideAndOutside) {
    MemoryReader m(1.0);
    Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(1));
    m.Run(33, Dimension(12, {{0, 0}, {50, 0}, {10, 10}}));     // third point inside
    m.Run(33, Dimension(12, {{0, 0}, {50, 0}, {200, 100}, {260, 100}}));   // outside, a further leader piece
    ASSERT_EQ(m.Count(), 2u);
    const auto inside = Kinds(m.Made()[0]), outside = Kinds(m.Made()[1]);
    EXPECT_EQ(inside.at(EEL_TYPE_ARROW), 2);
    EXPECT_EQ(inside.at(EEL_TYPE_TEXT), 1);
    EXPECT_EQ(std::string(Of(m.Made()[0], EEL_TYPE_TEXT)[0]->u.text.text), "100");
    // The whole diameter: its line spans 100 across the centre.
    const auto lines = Of(m.Made()[0], EEL_TYPE_LINE);
    ASSERT_GE(lines.size(), 1u);
    const auto p = PointsOf(lines[0]);
    EXPECT_NEAR(std::hypot(p[1].first - p[0].first, p[1].second - p[0].second), 100, 1e-3);
    EXPECT_NEAR((p[0].first + p[1].first) / 2, 0, 1e-3);
    EXPECT_EQ(outside.at(EEL_TYPE_ARROW), 1);
    EXPECT_EQ(outside.at(EEL_TYPE_TEXT), 1);
    EXPECT_GE(outside.at(EEL_TYPE_LINE), 3);   // to the far point, the short line, the further piece
}

TEST_F(Dgn8Dimensions, CentreMarksAndNotes) {
    const struct {
        double mark, offset, length;
        size_t lines;
    } marks[] = {{5, 0.001, 0.002, 2}, {0, 0, 0.002, 2}, {0, 0.1, 0.002, 4}, {0, 0.01, 0.002, 6}};
    for (const auto& c : marks) {
        MemoryReader m(1.0);
        Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(1, c.mark, c.offset, c.length));
        m.Run(33, Dimension(19, {{0, 0}, {50, 0}}));
        ASSERT_EQ(m.Count(), 1u);
        EXPECT_EQ(Members(m.Last()).size(), c.lines) << c.mark << " " << c.offset;
        EXPECT_EQ(Of(m.Last(), EEL_TYPE_LINE).size(), c.lines);
    }
    MemoryReader m(1.0);
    Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(1));
    m.Run(33, Dimension(53, {{0, 0}, {50, 40}}));                      // empty note: leader and terminator
    m.Run(33, Dimension(53, {{0, 0}, {50, 40}, {90, 40}}, "NOTE A"));   // a text and a further piece
    ASSERT_EQ(m.Count(), 2u);
    EXPECT_EQ(Kinds(m.Made()[0]), (std::map<int, int>{{EEL_TYPE_LINE, 1}, {EEL_TYPE_ARROW, 1}}));
    EXPECT_EQ(Kinds(m.Made()[1]), (std::map<int, int>{{EEL_TYPE_LINE, 2}, {EEL_TYPE_ARROW, 1}, {EEL_TYPE_TEXT, 1}}));
    const EEL_OBJECT* t = Of(m.Made()[1], EEL_TYPE_TEXT)[0];
    EXPECT_STREQ(t->u.text.text, "NOTE A");
    EXPECT_EQ(t->u.text.parms.textFlags & 0x3FFu, 0x12u);   // the last point right of the one before
    // The arrow's tip on point 0.
    const EEL_OBJECT* a = Of(m.Made()[1], EEL_TYPE_ARROW)[0];
    EXPECT_EQ(a->u.arrow.tip.x, 0);
    EXPECT_EQ(a->u.arrow.tip.y, 0);
}

TEST_F(Dgn8Dimensions, RadiusAxisAngleAndHostilePoints) {
    MemoryReader m(1.0);
    Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(1));
    m.Run(33, Dimension(11, {{0, 0}, {30, 40}, {80, 80}}));
    m.Run(33, Dimension(17, {{0, 0}, {30, 40}, {10, 10}}));
    m.Run(33, Dimension(52, {{0, 0}, {0, 100}}));
    ASSERT_EQ(m.Count(), 3u);
    for (EEL_OBJECT* g : m.Made()) EXPECT_EQ(Of(g, EEL_TYPE_TEXT).empty(), false);
    EXPECT_STREQ(Of(m.Made()[0], EEL_TYPE_TEXT)[0]->u.text.text, "50");
    const auto axis = Of(m.Made()[2], EEL_TYPE_TEXT);
    ASSERT_EQ(axis.size(), 2u);
    EXPECT_STREQ(axis[0]->u.text.text, "100");
    EXPECT_STREQ(axis[1]->u.text.text, "90^");
    // Too few points, a count past the block and points that are not numbers draw nothing.
    const size_t before = m.Count();
    m.Run(33, Dimension(1, {{0, 0}}));
    m.Run(33, Dimension(12, {{0, 0}, {1, 1}}));
    m.Run(33, Dimension(1, {{0, 0}, {NAN, 0}}));
    void* cut = Dimension(4, {{0, 0}, {10, 0}});
    static_cast<uint8_t*>(cut)[31] = 200;
    m.Run(33, cut);
    EXPECT_EQ(m.Count(), before + 1);   // the cut one draws its two points
}

}  // namespace

namespace {

TEST_F(Dgn8Dimensions, AngularArcsArmsAndTexts) {
    MemoryReader m(1.0);
    DGN8H_Table* styles = Styles(1);
    const double none = 0;
    memcpy(static_cast<DGN8H_DimStyleRecord*>(styles->entries)[0].data + 256, &none, 8);
    Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, styles);
    // A quarter turn of radius 100: two arrows, the arc in two pieces beside the centred text,
    // two arm lines, the text "90 " (mode 0 keeps a blank).
    m.Run(33, Dimension(9, {{0, 0}, {100, 0}, {0, 100}}));
    ASSERT_EQ(m.Count(), 1u);
    EXPECT_EQ(Kinds(m.Last()), (std::map<int, int>{{EEL_TYPE_LINE, 2}, {EEL_TYPE_ARROW, 2}, {EEL_TYPE_POLYLINE, 2},
                                                    {EEL_TYPE_TEXT, 1}}));
    EXPECT_STREQ(Of(m.Last(), EEL_TYPE_TEXT)[0]->u.text.text, "90 ");
    // The arc spacing default 2H + data 104 = 22 is written back into the style.
    double spacing = 0;
    memcpy(&spacing, static_cast<DGN8H_DimStyleRecord*>(m.r.dimStyles->entries)[0].data + 256, 8);
    EXPECT_EQ(spacing, 22);
    // Coinciding first points draw nothing; a narrow arc draws its two short outside pieces.
    m.Run(33, Dimension(9, {{0, 0}, {0, 0}, {0, 100}}));
    EXPECT_EQ(m.Count(), 1u);
    m.Run(33, Dimension(9, {{0, 0}, {10, 0}, {10, 0.5}}));
    ASSERT_EQ(m.Count(), 2u);
    EXPECT_EQ(Kinds(m.Last()).at(EEL_TYPE_POLYLINE), 2);
    EXPECT_EQ(Kinds(m.Last()).at(EEL_TYPE_ARROW), 2);
    // Four points of the size tool: two arcs one after the other; of the location tool the second
    // arc 22 farther out.
    m.Run(33, Dimension(5, {{0, 0}, {100, 0}, {0, 100}, {-100, 0}}));
    m.Run(33, Dimension(7, {{0, 0}, {100, 0}, {0, 100}, {-100, 0}}));
    ASSERT_EQ(m.Count(), 4u);
    EXPECT_EQ(Kinds(m.Made()[2]).at(EEL_TYPE_TEXT), 2);
    std::vector<std::string> texts;
    for (EEL_OBJECT* t : Of(m.Made()[2], EEL_TYPE_TEXT)) texts.push_back(t->u.text.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"90 ", "90 "}));
    double far = 0;
    for (EEL_OBJECT* p : Of(m.Made()[3], EEL_TYPE_POLYLINE))
        for (auto [x, y] : PointsOf(p)) far = std::max(far, std::hypot(x, y));
    EXPECT_NEAR(far, 122, 1e-3);
    // An arm point outside the square of half side r draws its arm toward the centre.
    m.Run(33, Dimension(9, {{0, 0}, {50, 0}, {0, 200}}));
    ASSERT_EQ(m.Count(), 5u);
    const auto arms = Of(m.Last(), EEL_TYPE_LINE);
    ASSERT_EQ(arms.size(), 2u);
    const auto p = PointsOf(arms[1]);
    EXPECT_GT(p[0].second, p[1].second);
}

}  // namespace

namespace {

TEST_F(Dgn8Dimensions, ParallelDiameterAndOrdinate) {
    MemoryReader m(1.0);
    Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, Styles(1));
    // The third point above the centre: a horizontal diameter line at its height, 100 long.
    m.Run(33, Dimension(13, {{0, 0}, {50, 0}, {10, 80}}));
    m.Run(33, Dimension(13, {{0, 0}, {50, 0}, {0, 0}}));   // the third point on the centre: nothing
    ASSERT_EQ(m.Count(), 1u);
    EXPECT_EQ(Kinds(m.Last()), (std::map<int, int>{{EEL_TYPE_LINE, 3}, {EEL_TYPE_ARROW, 2}, {EEL_TYPE_TEXT, 1}}));
    const auto first = PointsOf(Of(m.Last(), EEL_TYPE_LINE)[0]);
    EXPECT_EQ(first, (std::vector<std::pair<double, double>>{{-50, 80}, {50, 80}}));
    EXPECT_STREQ(Of(m.Last(), EEL_TYPE_TEXT)[0]->u.text.text, "100");
    // An ordinate of three points along x: the datum's leader and a leader and value per point.
    m.Run(33, Dimension(16, {{0, 0, 40}, {70, 10}, {150, -5}}));
    ASSERT_EQ(m.Count(), 2u);
    EXPECT_EQ(Kinds(m.Last()), (std::map<int, int>{{EEL_TYPE_LINE, 3}, {EEL_TYPE_TEXT, 3}}));
    std::vector<std::string> texts;
    for (EEL_OBJECT* t : Of(m.Last(), EEL_TYPE_TEXT)) texts.push_back(t->u.text.text);
    EXPECT_EQ(texts[0], "0");
    EXPECT_EQ(texts.size(), 3u);
}

// Value texts of every measuring tool over points numpy draws, against Python's decimal
// rounding (half up at the style's decimals) of the distances and angles numpy measures from
// the same points: linear chained (tools 1, 2, 3 and 15) and stacked (the x distances),
// radius and extended radius, diameter (12, 13 and 14) and extended diameter (twice the
// radius), ordinate (on a horizontal axis its leaders run along it, so the value is the
// distance across it from the datum's leader), the angular tools over three points (at point
// 0, in degrees, mode 0 keeping its blank) and axis angle (the length, then the angle with
// four decimals and "^"). Leading zeros go, as do trailing ones. Centre marks and notes carry
// no value.
TEST_F(Dgn8Dimensions, ValueTextsEqualDecimalRoundingOfMeasuredPoints) {
    dgn8test::Folder dir;
    const std::string script = dir / "values.py";
    std::ofstream(script) << R"(import math
from decimal import Decimal, ROUND_HALF_UP
import numpy as np
rng = np.random.default_rng(11)
def text(v, n, lead=True):
    q = Decimal(repr(float(v))).quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_UP)
    t = format(q, "f")
    if "." in t:
        t = t.rstrip("0").rstrip(".")
    if t in ("-0", ""):
        t = "0"
    if lead and len(t) > 1:
        t = t.lstrip("0") or "0"
    return t
def angle(p):
    a = math.degrees(math.atan2(p[2][1] - p[0][1], p[2][0] - p[0][0]) - math.atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]))
    return a + 360 if a < 0 else a
for accuracy, n in ((0, 0), (129, 1), (132, 3), (136, 4)):
    for tool in (1, 4, 11, 17, 12, 18, 16, 9, 52, 2, 3, 15, 14, 5, 6, 7, 8, 50, 51, 13):
        k = 2 if tool == 52 else 3 if tool in (5, 6, 7, 8, 9, 50, 51, 11, 17, 12, 18, 14, 13) else 4
        p = np.round(rng.uniform(-300, 300, (k, 2)), 3)
        if tool in (1, 4, 16, 2, 3, 15):
            p[:, 0] = np.sort(p[:, 0])
        if tool in (5, 6, 7, 8, 9, 50, 51):
            p[2] = p[0] + (p[2] - p[0]) * 0 + np.round(rng.uniform(20, 200) * np.array([math.cos(1.3), math.sin(1.3)]), 3)
            p[1] = p[0] + np.round(rng.uniform(20, 200) * np.array([math.cos(0.2), math.sin(0.2)]), 3)
        d = lambda a, b: float(np.hypot(*(p[b] - p[a])))
        if tool in (1, 2, 3, 15): t = [text(abs(p[i][0] - p[i - 1][0]), n) for i in range(1, k)]
        if tool == 4: t = [text(abs(p[i][0] - p[0][0]), n) for i in range(1, k)]
        if tool in (11, 17): t = [text(d(0, 1), n)]
        if tool in (12, 18, 14, 13): t = [text(2 * d(0, 1), n)]
        if tool == 16: t = [text(abs(p[i][1] - p[0][1]), n) for i in range(k)]
        if tool in (5, 6, 7, 8, 9, 50, 51): t = [text(angle(p), n, False) + " "]
        if tool == 52:
            g = math.degrees(math.atan2(p[1][1] - p[0][1], p[1][0] - p[0][0]))
            t = [text(d(0, 1), n), text(g + 360 if g < 0 else g, 4, False) + "^"]
        print(accuracy, tool, k, " ".join("%r %r" % (x, y) for x, y in p), "|", "|".join(t))
)";
    int rc = -1;
    std::istringstream cases(Shell("/usr/bin/python3 '" + script + "'", &rc));
    ASSERT_EQ(rc, 0);
    std::string line;
    int seen = 0;
    while (std::getline(cases, line)) {
        std::istringstream in(line);
        int32_t accuracy = 0;
        int tool = 0;
        size_t k = 0;
        in >> accuracy >> tool >> k;
        std::vector<DimPoint> pts(k);
        for (DimPoint& q : pts) in >> q.x >> q.y;
        pts[0].offset = 30;
        std::string rest;
        std::getline(in, rest);
        std::vector<std::string> want;
        std::istringstream texts(rest.substr(rest.find('|') + 2));
        for (std::string t; std::getline(texts, t, '|');) want.push_back(t);
        MemoryReader m(1.0);
        DGN8H_Table* styles = Styles(1);
        memcpy(static_cast<DGN8H_DimStyleRecord*>(styles->entries)[0].data + 40, &accuracy, 4);
        Deliver(m.r, HREADER_KIND_DIMSTYLE_TABLE, styles);
        m.Run(33, Dimension(uint8_t(tool), pts));
        ASSERT_EQ(m.Count(), 1u) << line;
        std::vector<std::string> got;
        for (EEL_OBJECT* t : Of(m.Last(), EEL_TYPE_TEXT)) got.push_back(t->u.text.text);
        EXPECT_EQ(got, want) << line;
        ++seen;
    }
    EXPECT_EQ(seen, 80);
}

}  // namespace
