// Notes, labels, symbols and sectioned areas drawn from made files: the text elements, the
// decorations their properties attach, and the hatch inside a boundary.
#include <gtest/gtest.h>

#include "iges_pass.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using igestest::DrawEntry;
using igestest::MadeEntity;
using igestest::Pass;
using igestest::Strokes;

// A note of one 10-character string 10 wide and 1 high at (0, 0), its property pointers after.
std::string Note(int32_t font, const std::string& props) {
    return "1,10,10.,1.," + std::to_string(font) + ",1.570796327,0.,0,0,0.,0.,0.,10Habcdefghij,0," + props + ";";
}

int Texts(const Pass& p, std::string* font) {
    int n = 0;
    for (const EEL_OBJECT* e : p.Elements())
        if (e->type == EEL_TYPE_TEXT) {
            n++;
            if (font) *font = e->u.text.parms.fontName;
        }
    return n;
}

TEST(IgesNotes, UnderscoresOverscoresAndTheSpacingProperty) {
    const MadeEntity under{406, 34, 0, "3,1,1,2,4;"}, over{406, 35, 0, "3,1,1,2,4;"}, spacing{406, 18, 0, "1,1.;"};
    std::string font;
    Strokes s = DrawEntry({{212, 0, 0, Note(1001, "1,3")}, under}, 1, [&](const Pass& p) { EXPECT_EQ(Texts(p, &font), 1); });
    EXPECT_EQ(font, "igs1001");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0][0].first, 1, 1e-3);
    EXPECT_NEAR(s[0][0].second, -0.128, 1e-3);
    EXPECT_NEAR(s[0][1].first, 4, 1e-3);
    s = DrawEntry({{212, 0, 0, Note(5, "1,3")}, over}, 1, [&](const Pass& p) { Texts(p, &font); });
    EXPECT_EQ(font, "igs1");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_NEAR(s[0][0].second, 1.128, 1e-3);
    // The spacing property before the underscore stops the search; after it, not.
    EXPECT_TRUE(DrawEntry({{212, 0, 0, Note(1, "2,3,5")}, spacing, under}, 1).empty());
    EXPECT_EQ(DrawEntry({{212, 0, 0, Note(1, "2,5,3")}, spacing, under}, 1).size(), 1u);
    // A run outside the string is skipped.
    EXPECT_TRUE(DrawEntry({{212, 0, 0, Note(1, "1,3")}, {406, 34, 0, "3,1,2,1,4;"}}, 1).empty());
}

TEST(IgesNotes, LabelsSymbolsAndBoxes) {
    const MadeEntity note{212, 0, 0, Note(1, "0")}, line{110, 0, 0, "0.,-5.,0.,10.,-5.,0.;"};
    const MadeEntity box{406, 31, 0, "4,0.,0.,10.,0.,10.,1.,0.,1.;"};
    // A label draws its note and its box; a negative note pointer draws nothing.
    Strokes s = DrawEntry({note, box, {210, 0, 0, "1,0,0,1,3;"}}, 5, [](const Pass& p) { EXPECT_EQ(Texts(p, nullptr), 1); });
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].size(), 5u);
    EXPECT_TRUE(DrawEntry({note, box, {210, 0, 0, "-1,0,0,1,3;"}}, 5).empty());
    // A symbol of form 0 without a note draws its geometry; of form 1 its note too.
    EXPECT_EQ(DrawEntry({note, line, {228, 0, 0, "0,1,3,0;"}}, 5).size(), 1u);
    DrawEntry({note, line, {228, 1, 0, "1,1,3,0;"}}, 5, [](const Pass& p) { EXPECT_EQ(Texts(p, nullptr), 1); });
}

TEST(IgesNotes, SectionedAreasHatchInsideTheirBoundary) {
    // A 4 x 4 square of four lines in a composite, hatched at 0 with lines one unit apart.
    const std::vector<MadeEntity> square = {
        {110, 0, 0, "0.,0.,0.,4.,0.,0.;"}, {110, 0, 0, "4.,0.,0.,4.,4.,0.;"},
        {110, 0, 0, "4.,4.,0.,0.,4.,0.;"}, {110, 0, 0, "0.,4.,0.,0.,0.,0.;"},
        {102, 0, 0, "4,1,3,5,7;"}};
    std::vector<MadeEntity> area = square;
    area.push_back({230, 0, 0, "9,1,0.,0.5,0.,1.,0.,0;"});
    Strokes s = DrawEntry(area, 11);
    int inside = 0;
    for (const auto& st : s)
        if (st.size() == 2 && st[0].second == st[1].second && st[0].second > 0 && st[0].second < 4) {
            inside++;
            EXPECT_NEAR(std::fabs(st[1].first - st[0].first), 4.0, 1e-3);
        }
    EXPECT_EQ(inside, 4);  // y = 0.5, 1.5, 2.5, 3.5
    // Without an angle it hatches at pi / 4; in form 1 the boundary alone bounds nothing.
    area.back() = {230, 0, 0, "9,1,0.,0.,0.,1.,,0;"};
    bool diagonal = false;
    for (const auto& st : DrawEntry(area, 11))
        if (st.size() == 2 && std::fabs(std::fabs(st[1].second - st[0].second) - std::fabs(st[1].first - st[0].first)) < 1e-3 &&
            std::fabs(st[1].first - st[0].first) > 0.5)
            diagonal = true;
    EXPECT_TRUE(diagonal);
    area.back() = {230, 1, 0, "9,1,0.,0.5,0.,1.,0.,0;"};
    EXPECT_EQ(DrawEntry(area, 11).size(), 4u);  // the four lines, no hatch
}

}  // namespace
