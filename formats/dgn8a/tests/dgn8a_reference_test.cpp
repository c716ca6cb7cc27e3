// Reference attachments: other designs and other models read by a nested reader into groups.
#include "dgn8a_test_util.h"

#include "vx/efl.h"

#include <cmath>
#include <sstream>

using namespace dgn8a;
using namespace dgn8atest;

namespace {

// The page's elements and, inside its groups, theirs.
void Flatten(EEL_OBJECT* g, int depth, std::vector<std::pair<EEL_OBJECT*, int>>* out) {
    for (EEL_OBJECT* e : Members(g)) {
        out->push_back({e, depth});
        if (e->type == EEL_TYPE_GROUP) Flatten(e, depth + 1, out);
    }
}

// A loaded page with its elements flattened; the elements live as long as it does.
struct Loaded {
    std::unique_ptr<PageLayer> layer = std::make_unique<PageLayer>();
    std::unique_ptr<Resource> res;  // released before the layer, as a caller's would be
    std::vector<std::pair<EEL_OBJECT*, int>> elements;
    auto begin() const { return elements.begin(); }
    auto end() const { return elements.end(); }
};

Loaded LoadAll(const std::string& design, bool scaleOne) {
    Loaded out;
    out.res = std::make_unique<Resource>(design);
    if (scaleOne) EXPECT_TRUE(MapAtScaleOne(*out.layer));
    OBJ_Object* data = out.res->Load(0, out.layer->layer());
    EXPECT_TRUE(data);
    if (data) Flatten(EEL_GetEdtDesc(data)->root, 0, &out.elements);
    return out;
}

TEST(Dgn8References, AttachedDesignsMergeAndSelfAttachmentsStop) {
    if (!dgn8test::HavePeers()) GTEST_SKIP() << "gsf and python3-olefile are needed";
    dgn8test::Folder dir;
    for (const char* name : {"other.dgn", "main.dgn", "limit.dgn"})
        ASSERT_FALSE(MakeDesign(dir, name, "refs '" + std::string(dir / "") + "'").empty()) << name;
    // At scale one: main's line, then other's line in a group of its own, moved by the
    // attachment's origin (50, 0); the hidden attachment and the self-attachment add nothing.
    const auto main = LoadAll(dir / "main.dgn", true);
    std::vector<std::vector<std::pair<double, double>>> lines[2];
    size_t groups = 0;
    for (auto [e, depth] : main) {
        if (e->type == EEL_TYPE_GROUP) ++groups;
        if (e->type == EEL_TYPE_LINE && depth < 2) lines[depth].push_back(PointsOf(e));
    }
    EXPECT_EQ(groups, 1u);
    ASSERT_EQ(lines[0].size(), 1u);
    ASSERT_EQ(lines[1].size(), 1u);
    EXPECT_EQ(lines[0][0], (std::vector<std::pair<double, double>>{{0, 0}, {100, 40}}));
    // Within the one work unit the merge's offsets are cut to.
    const std::pair<double, double> want[2] = {{50, 0}, {70, 10}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(lines[1][0][k].first, want[k].first, 1.0 / 4096 + 1e-9) << k;
        EXPECT_NEAR(lines[1][0][k].second, want[k].second, 1.0 / 4096 + 1e-9) << k;
    }
    // An attachment of depth 0 still draws; what it attaches does not.
    const auto limit = LoadAll(dir / "limit.dgn", true);
    size_t nestedGroups = 0;
    for (auto [e, depth] : limit)
        if (e->type == EEL_TYPE_GROUP) nestedGroups += depth > 0;
    EXPECT_EQ(nestedGroups, 0u);
}

// Another model of the same file, named with no file name, is drawn moved by its origin; a
// reader whose limit is 0 (reached through an attachment of depth 0) draws no attachments of
// its own, while the same chain at depth -1 does.
TEST(Dgn8References, AnotherModelOfItselfAndAReaderOfLimitZero) {
    if (!dgn8test::HavePeers()) GTEST_SKIP() << "gsf and python3-olefile are needed";
    dgn8test::Folder dir;
    for (const char* name : {"other.dgn", "mid.dgn", "shallow.dgn", "deep.dgn", "models.dgn"})
        ASSERT_FALSE(MakeDesign(dir, name, "refs '" + std::string(dir / "") + "'").empty()) << name;
    using Line = std::vector<std::pair<double, double>>;
    // The lines at each depth and the groups.
    auto lines = [](const Loaded& l, size_t* groups) {
        std::vector<std::vector<Line>> out(4);
        *groups = 0;
        for (auto [e, depth] : l) {
            if (e->type == EEL_TYPE_GROUP) ++*groups;
            if (e->type == EEL_TYPE_LINE && depth < 4) out[size_t(depth)].push_back(PointsOf(e));
        }
        return out;
    };
    // Each merge cuts its offsets to whole work units (1/4096): a few of them a level.
    auto near = [](const std::vector<Line>& got, const std::vector<Line>& want) {
        if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " lines";
        for (size_t i = 0; i < got.size(); ++i)
            for (size_t k = 0; k < want[i].size() && k < got[i].size(); ++k)
                if (std::fabs(got[i][k].first - want[i][k].first) > 8.0 / 4096 ||
                    std::fabs(got[i][k].second - want[i][k].second) > 8.0 / 4096 || got[i].size() != want[i].size())
                    return ::testing::AssertionFailure() << "line " << i << " point " << k << ": " << got[i][k].first
                                                         << ", " << got[i][k].second;
        return ::testing::AssertionSuccess();
    };
    size_t groups = 0;
    const auto models = lines(LoadAll(dir / "models.dgn", true), &groups);
    EXPECT_EQ(groups, 1u);
    EXPECT_EQ(models[0], (std::vector<Line>{{{0, 0}, {100, 40}}}));
    EXPECT_TRUE(near(models[1], {{{5, 55}, {25, 65}}}));
    const auto shallow = lines(LoadAll(dir / "shallow.dgn", true), &groups);
    EXPECT_EQ(groups, 1u);
    EXPECT_TRUE(near(shallow[1], {{{0, 0}, {30, 30}}}));
    EXPECT_TRUE(shallow[2].empty());
    const auto deep = lines(LoadAll(dir / "deep.dgn", true), &groups);
    EXPECT_EQ(groups, 2u);
    EXPECT_TRUE(near(deep[1], {{{0, 0}, {30, 30}}}));
    EXPECT_TRUE(near(deep[2], {{{0, 0}, {20, 10}}}));
}

// A design attaching another at twice its size beyond its own extents, loaded without a
// caller's mapping: the merge widens the page's extents to the union and refits the page.
// Each file's own mapping is the hub's for the range its reader sees: fit.dgn's lines, and
// other.dgn's carried through the attachment's origin and scale (a nested reader maps the
// placed model, and no page fit follows; other.dgn read alone is mapped unplaced and fitted,
// which is not the mapping the merge meets). From those two records, the rectangle the element
// library gives a line and the mapping the page's final fit chose, numpy carries both lines
// through the merge's refit and the fit's move; they lie there within the few work units the
// cut points, moves and offsets lose.
TEST(Dgn8References, AMergeRefitsThePageAsNumpyComputesFromBothMappings) {
    if (!dgn8test::HavePeers()) GTEST_SKIP() << "gsf and python3-olefile are needed";
    dgn8test::Folder dir;
    for (const char* name : {"other.dgn", "fit.dgn"})
        ASSERT_FALSE(MakeDesign(dir, name, "refs '" + std::string(dir / "") + "'").empty()) << name;
    const auto fit = LoadAll(dir / "fit.dgn", false);
    const auto* final = reinterpret_cast<const EFL_ImportInfo*>(ISL_GetProperty(fit.layer->page(), DOC_PROP_IMPORT_SETTINGS));
    ASSERT_TRUE(final);
    std::vector<EEL_OBJECT*> lines[2];
    for (auto [e, depth] : fit)
        if (e->type == EEL_TYPE_LINE && depth < 2) lines[depth].push_back(e);
    ASSERT_EQ(lines[0].size(), 1u);
    ASSERT_EQ(lines[1].size(), 1u);
    // The hub's mapping of a range, as a reader opening on it makes it.
    auto own = [&](double x0, double y0, double x1, double y1) {
        EFL_ImportInfo out{};
        auto* m = static_cast<EFL_ImportInfo*>(EFL_CreateInfo(nullptr, int32_t(kFormatV8)));
        EXPECT_TRUE(m);
        if (!m) return out;
        m->xMin = x0, m->yMin = y0, m->xMax = x1, m->yMax = y1;
        EFL_SetMapFactor2(-1, -1, nullptr, nullptr, fit.layer->map(), m, int32_t(kFormatV8));
        out = *m;
        RMM_Free(m);
        return out;
    };
    const EFL_ImportInfo P = own(0, 0, 100, 40), Q = own(150, 60, 150 + 2 * 20, 60 + 2 * 10);
    EEL_MER mer{};
    ASSERT_EQ(EEL_GetObjectMer(lines[1][0], &mer, fit.layer->map()), 0);
    const EEL_LINE& attached = lines[1][0]->u.line;
    const int32_t margin = std::min(attached.start.x, attached.end.x) - mer.x1;
    char args[512];
    snprintf(args, sizeof args, "%.17g %d %d %.17g %d %d %d %.17g %d %d", P.xScale, P.xOffset, P.yOffset, Q.xScale, Q.xOffset,
             Q.yOffset, margin, final->xScale, final->xOffset, final->yOffset);
    int rc = -1;
    std::istringstream out(Shell("/usr/bin/python3 -c \"import sys, numpy as np\n"
                                 "ps, pox, poy, qs, qox, qoy, m, fs, fox, foy = map(float, sys.argv[1:])\n"
                                 "cut = np.trunc\n"
                                 "own = np.array([[0.0, 0.0], [100.0, 40.0]])\n"
                                 "ref = np.array([150.0, 60.0]) + 2.0 * np.array([[0.0, 0.0], [20.0, 10.0]])\n"
                                 "ext = np.concatenate([own.min(0), own.max(0)])\n"
                                 "def page(pts, s, ox, oy):\n"
                                 "    return np.column_stack([cut((pts[:, 0] * s + ox) * 4096), cut(-(pts[:, 1] * s + oy) * 4096)])\n"
                                 "a, b = page(own, ps, pox, poy), page(ref, qs, qox, qoy)\n"
                                 "lo, hi = b.min(0) - m, b.max(0) + m\n"
                                 "box = [(lo[0] / 4096 - qox) / qs, (-hi[1] / 4096 - qoy) / qs, (hi[0] / 4096 - qox) / qs, (-lo[1] / 4096 - qoy) / qs]\n"
                                 "u = np.concatenate([np.minimum(ext[:2], box[:2]), np.maximum(ext[2:], box[2:])])\n"
                                 "f = min((ext[2] - ext[0]) / (u[2] - u[0]), (ext[3] - ext[1]) / (u[3] - u[1]))\n"
                                 "ps, pox, poy = ps * f, cut(pox * f), cut(poy * f)\n"
                                 "dx, dy = (u[0] * ps + pox) * 4096, (u[3] * ps + poy) * -4096\n"
                                 "a = a * f + [cut(-dx), cut(-dy)]\n"
                                 "pox, poy = cut(pox - dx / 4096), cut(poy + dy / 4096)\n"
                                 "g = ps / qs\n"
                                 "b = b * g + [cut((pox - qox * g) * 4096), cut((poy - qoy * g) * -4096)]\n"
                                 "k = fs / ps\n"
                                 "move = [cut((fox - pox * k) * 4096), cut(-(foy - poy * k) * 4096)]\n"
                                 "print(*u, *(a * k + move).ravel(), *(b * k + move).ravel())\" " + std::string(args), &rc));
    ASSERT_EQ(rc, 0);
    double ext[4], want[2][4];
    for (double& v : ext) out >> v;
    for (auto& line : want)
        for (double& v : line) out >> v;
    ASSERT_TRUE(out);
    // The final fit reads the page's extents from its elements' rectangle in whole page units.
    const double got[4] = {final->xMin, final->yMin, final->xMax, final->yMax};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], ext[i], 2.0 / final->xScale) << i;
    for (int depth = 0; depth < 2; ++depth) {
        const EEL_LINE& l = lines[depth][0]->u.line;
        const double pts[4] = {double(l.start.x), double(l.start.y), double(l.end.x), double(l.end.y)};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(pts[i], want[depth][i], 2) << depth << " " << i;
    }
}

}  // namespace
