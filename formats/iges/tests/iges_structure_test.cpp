// Subfigures, arrays, associativities and drawings placing made members: positions,
// numbering, the subordinate and use rules, the depth rule and refused arrays.
#include <gtest/gtest.h>

#include "drawctx.h"
#include "iges_pass.h"
#include "structure.h"
#include "temp_dir.h"
#include "vx/msg.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using igestest::DrawEntry;
using igestest::MadeEntity;
using igestest::Strokes;

// A unit line from the origin along x, physically dependent (subordinate 01).
const MadeEntity kUnit{110, 0, 0, "0.,0.,0.,1.,0.,0.;", "00010000"};

std::vector<std::pair<double, double>> Starts(const Strokes& s) {
    std::vector<std::pair<double, double>> out;
    for (const auto& st : s) out.push_back(st[0]);
    return out;
}

bool Has(const std::vector<std::pair<double, double>>& v, double x, double y) {
    for (auto [a, b] : v)
        if (std::fabs(a - x) < 1e-3 && std::fabs(b - y) < 1e-3) return true;
    return false;
}

TEST(IgesStructure, ArraysNumberAndPlaceTheirCopies) {
    // 2 columns x 3 rows 10 apart: positions 1..6 column by column; {1, 3} is (0,0) and (0,20).
    const std::string grid = "1,1.,0.,0.,0.,2,3,10.,10.,0.,";
    Strokes s = DrawEntry({kUnit, {412, 0, 0, grid + "2,0,1,3;"}}, 3);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(Has(Starts(s), 0, 0) && Has(Starts(s), 0, 20));
    EXPECT_EQ(DrawEntry({kUnit, {412, 0, 0, grid + "2,1,1,3;"}}, 3).size(), 4u);
    EXPECT_TRUE(DrawEntry({kUnit, {412, 0, 0, grid + "2,2,1,3;"}}, 3).empty());
    EXPECT_EQ(DrawEntry({kUnit, {412, 0, 0, grid + "0,0;"}}, 3).size(), 6u);
    // A ring of four unrotated copies about (5, 5).
    s = DrawEntry({kUnit, {414, 0, 0, "1,4,5.,5.,0.,10.,0.,1.5707963267948966,0,0;"}}, 3);
    ASSERT_EQ(s.size(), 4u);
    for (auto [x, y] : std::initializer_list<std::pair<double, double>>{{15, 5}, {5, 15}, {-5, 5}, {5, -5}})
        EXPECT_TRUE(Has(Starts(s), x, y)) << x << "," << y;
    for (const auto& st : s) EXPECT_NEAR(st[1].first - st[0].first, 1.0, 1e-3);
    // A billion copies: none, at once.
    EXPECT_TRUE(DrawEntry({kUnit, {412, 0, 0, "1,1.,0.,0.,0.,100000,10000,1.,1.,0.,0,0;"}}, 3).empty());
}

// Arrays past a million copies draw none and say so once a read, whichever kind they are.
TEST(IgesStructure, HugeArraysAreRefusedAndLoggedOnce) {
    const std::string log = (std::filesystem::path(vxtest::TempRoot()) / ("iges_arrays_" + std::to_string(getpid()) + ".log")).string();
    const std::string bytes = igestest::MadeFile({kUnit, {412, 0, 0, "1,1.,0.,0.,0.,100000,10000,1.,1.,0.,0,0;"},
                                                  {414, 0, 0, "1,2000000000,5.,5.,0.,10.,0.,0.1,0,0;"},
                                                  {414, 0, 0, "1,1000001,5.,5.,0.,10.,0.,0.1,0,0;"},
                                                  {414, 0, 0, "1,1000000,5.,5.,0.,10.,0.,0.1,1,0,1;"}});
    igestest::Memory m(bytes);
    const int32_t last = utl_ReadSections(m.handle);
    ASSERT_EQ(gtl_BuildDirectory(last), 0);
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG), 0);
    Strokes s;
    {
        igestest::Pass p;   // one read: its passes share the message
        for (int32_t seq : {3, 5, 7}) {
            IgesEntity e{};
            drw_ReadEntity(seq, &e);
            drw_DrawEntity(&e);
        }
        igestest::Points(p.root->u.group.first, &s);
        EXPECT_TRUE(s.empty());
        // A million is still an array: here only its first copy chosen (LC 1, DO 0).
        IgesEntity e{};
        drw_ReadEntity(9, &e);
        drw_DrawEntity(&e);
        s.clear();
        igestest::Points(p.root->u.group.first, &s);
        EXPECT_EQ(s.size(), 1u);
    }
    MSG_Logout();
    gtl_FreeDirectory(last);
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::remove(log.c_str());
    size_t entries = 0;
    for (size_t at = text.find("LOG:"); at != std::string::npos; at = text.find("LOG:", at + 1)) ++entries;
    EXPECT_EQ(entries, 1u) << text;
}

TEST(IgesStructure, SubfiguresAndTheirRules) {
    const MadeEntity free{110, 0, 0, "0.,5.,0.,1.,5.,0.;"};  // subordinate 00: not through a definition
    const MadeEntity blank{124, 0, 0, "1.,0.,0.,100.,0.,1.,0.,100.,0.,0.,1.,0.;", "01000000"};
    // A 408 at the origin with scale 1 draws the members where they lie; an empty scale is 1.
    Strokes s = DrawEntry({kUnit, free, {308, 0, 0, "1,4Hpart,2,1,3;"}, {408, 0, 0, "5,0.,0.,0.,1.;"}}, 7);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(Has(Starts(s), 0, 0));
    s = DrawEntry({kUnit, {308, 0, 0, "1,4Hpart,1,1;"}, {408, 0, 0, "3,2.,3.,0.,;"}}, 5);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(Has(Starts(s), 2, 3));
    EXPECT_NEAR(s[0][1].first, 3.0, 1e-3);
    // A matrix of blank status 1 is ignored.
    MadeEntity placed{408, 0, 0, "3,0.,0.,0.,1.;"};
    placed.matrix = 7;
    s = DrawEntry({kUnit, {308, 0, 0, "1,4Hpart,1,1;"}, placed, blank}, 5);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(Has(Starts(s), 0, 0));
    // Depth 2 holding depth 3 draws the outer members, not the inner definition.
    const MadeEntity inner{308, 0, 0, "3,5Hinner,1,1;", "00010000"};
    s = DrawEntry({kUnit, inner, {110, 0, 0, "0.,9.,0.,1.,9.,0.;", "00010000"}, {308, 0, 0, "2,5Houter,2,3,5;"},
                   {408, 0, 0, "7,0.,0.,0.,1.;"}}, 9);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(Has(Starts(s), 0, 9));
}

// Definitions each naming the one below twice, 24 deep: 16 million unit lines drawn in full.
// A read draws a bounded number of members and finishes.
TEST(IgesStructure, DefinitionsReusedAtEveryLevelDrawABoundedNumberOfMembers) {
    std::vector<MadeEntity> made{kUnit};
    int32_t below = 1;
    constexpr int kLevels = 24;
    for (int d = 1; d <= kLevels; ++d) {
        const std::string name = "d" + std::to_string(d);
        made.push_back({308, 0, 0,
                        std::to_string(d) + "," + std::to_string(name.size()) + "H" + name + ",2," +
                            std::to_string(below) + "," + std::to_string(below) + ";",
                        d < kLevels ? "00010000" : "00000000"});
        below = int32_t(2 * made.size() - 1);
    }
    made.push_back({408, 0, 0, std::to_string(below) + ",0.,0.,0.,1.;"});
    const Strokes s = DrawEntry(made, int32_t(2 * made.size() - 1));
    EXPECT_FALSE(s.empty());
    EXPECT_LE(s.size(), 250000u);
}

TEST(IgesStructure, GroupsDrawingsAndNetworks) {
    const MadeEntity grouped{110, 0, 0, "0.,0.,0.,1.,0.,0.;", "00030000"};
    const MadeEntity annotation{110, 0, 0, "0.,2.,0.,1.,2.,0.;", "00030100"};
    const MadeEntity loose{110, 0, 0, "0.,4.,0.,1.,4.,0.;", "00000000"};
    // A group (402 form 7) draws subordinate-3 members that are not annotation.
    Strokes s = DrawEntry({grouped, annotation, loose, {402, 7, 0, "3,1,3,5;"}}, 7);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(Has(Starts(s), 0, 0));
    // A drawing draws subordinate annotation (switch 1 or 3); in the drawing pass every entry
    // it reads is marked as annotation first, so the loose entry alone stays out.
    s = DrawEntry({grouped, annotation, loose, {404, 0, 0, "0,3,1,3,5;"}}, 7);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(Has(Starts(s), 0, 0) && Has(Starts(s), 0, 2));
    // A network subfigure instance clears the flat flag in the measuring pass.
    igestest::Pass p;
    igs_Context().Pass = 1;
    igs_Context().Flat = 1;
    const std::string bytes = igestest::MadeFile({kUnit, {320, 0, 0, "1,3Hnet,1,1,0,,0,0;"}, {420, 0, 0, "3,0.,0.,0.,1.,1.,1.,0,,0,0;"}});
    igestest::Memory m(bytes);
    const int32_t last = utl_ReadSections(m.handle);
    ASSERT_EQ(gtl_BuildDirectory(last), 0);
    IgesEntity e{};
    drw_ReadEntity(5, &e);
    drw_DrawEntity(&e);
    EXPECT_EQ(igs_Context().Flat, 0);
    gtl_FreeDirectory(last);
}

}  // namespace
