// Reference attachments: other designs and other models read by a nested reader into groups.
#include "dgn8a_test_util.h"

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

}  // namespace
