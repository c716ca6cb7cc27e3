// Remap tables and the automatic remaps of foreign names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fonts/fnt_internal.h"

using namespace vx::fnt;

namespace {

// Both names are cut to the record's fixed fields by snprintf, so a name that is too long is
// shortened and still ends in a zero byte. Fields not set here stay zero.
RemapRecord Rec(const char* source, const char* target, float w = 1.0f, float h = 1.0f, uint32_t style = 0) {
    RemapRecord r{};
    snprintf(r.source, sizeof r.source, "%s", source);
    snprintf(r.target, sizeof r.target, "%s", target);
    r.widthFactor = w;
    r.heightFactor = h;
    r.styleFlags = style;
    return r;
}

class Remaps : public ::testing::Test {
protected:
    void SetUp() override { t_ = RemapTblMake(nullptr); }
    // A result of 0 means the last reference is gone. A test that clones t_ must therefore drop
    // its extra reference itself, or the check here fails.
    void TearDown() override { EXPECT_EQ(FNT_RemapTblDestroy(t_), 0); }
    RemapTbl* t_ = nullptr;
};

TEST_F(Remaps, SourcesCompareWithoutCaseAndFreedSlotsAreReused) {
    RemapRecord a = Rec("Helvetica", "Arial"), b = Rec("HELVETICA", "Arial Narrow", 0.85f);
    ASSERT_EQ(FNT_RemapTblDefineRemap(t_, &a), 0);
    ASSERT_EQ(FNT_RemapTblDefineRemap(t_, &b), 0);
    // The second definition differs from the first in case alone, so it replaces that entry and
    // the mark stays at 1.
    EXPECT_EQ(RemapTblMark(t_), 1);
    RemapRecord* got = FNT_RemapTblRemap(t_, "helvetica");
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->target, "Arial Narrow");
    EXPECT_FLOAT_EQ(got->widthFactor, 0.85f);

    RemapRecord c = Rec("Courier", "Courier New");
    ASSERT_EQ(FNT_RemapTblDefineRemap(t_, &c), 0);
    // Slot 0 becomes free while Courier keeps slot 1. The next definition, Times, has to land in
    // slot 0, which the query by index below shows.
    EXPECT_EQ(FNT_RemapTblDeleteRemap(t_, "Helvetica"), 0);
    EXPECT_EQ(FNT_RemapTblDeleteRemap(t_, "Helvetica"), -1);   // already free
    EXPECT_EQ(FNT_RemapTblRemap(t_, "Helvetica"), nullptr);
    RemapRecord d = Rec("Times", "Times New Roman");
    ASSERT_EQ(FNT_RemapTblDefineRemap(t_, &d), 0);
    ASSERT_NE(FNT_RemapTblQueryRemap(t_, 0), nullptr);
    EXPECT_STREQ(FNT_RemapTblQueryRemap(t_, 0)->source, "Times");
    // The mark is the reach of the slots used so far, not the number of live entries: delete and
    // redefine leave it at 2, and so does FNT_RemapTblClearAll at the end.
    EXPECT_EQ(RemapTblMark(t_), 2);

    RemapRecord u = Rec("times", "Garamond");
    EXPECT_EQ(FNT_RemapTblUpdateRemap(t_, &u), 0);
    EXPECT_STREQ(FNT_RemapTblRemap(t_, "TIMES")->target, "Garamond");
    RemapRecord missing = Rec("Nobody", "x");
    // An update changes an existing entry and never adds one, so an unknown source is an error.
    EXPECT_EQ(FNT_RemapTblUpdateRemap(t_, &missing), -1);

    EXPECT_EQ(FNT_RemapTblClearAll(t_), 0);
    EXPECT_EQ(FNT_RemapTblQueryRemap(t_, 0), nullptr);
    EXPECT_EQ(RemapTblMark(t_), 2);
}

TEST_F(Remaps, GrowsByFiftyAndCopiesRaiseTheRevision) {
    // 51 entries are one more than a block of fifty, so the table must have grown to 100, and
    // "face 50" must be found past the old end.
    for (int i = 0; i < 51; ++i) {
        RemapRecord r = Rec(("Face " + std::to_string(i)).c_str(), "Arial");
        ASSERT_EQ(FNT_RemapTblDefineRemap(t_, &r), 0);
    }
    EXPECT_EQ(RemapTblCapacity(t_), 100);
    EXPECT_EQ(RemapTblMark(t_), 51);
    ASSERT_NE(FNT_RemapTblRemap(t_, "face 50"), nullptr);

    RemapTbl* copy = FNT_RemapTblDuplicate(t_);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(FNT_RemapTblQueryRev(copy), FNT_RemapTblQueryRev(t_) + 1);
    EXPECT_NE(FNT_RemapTblRemap(copy, "Face 0"), nullptr);
    // Copying back raises the revision again: from 0 in t_ to 1 in the duplicate, then to 2 in t_.
    ASSERT_EQ(FNT_RemapTblCopy(t_, copy), 0);
    EXPECT_EQ(FNT_RemapTblQueryRev(t_), 2);

    // A clone is the same table with one more reference, unlike a duplicate. FNT_RemapTblDestroy
    // returns the references left, hence 1 and then 0.
    EXPECT_EQ(FNT_RemapTblClone(copy), copy);
    EXPECT_EQ(FNT_RemapTblDestroy(copy), 1);
    EXPECT_EQ(FNT_RemapTblDestroy(copy), 0);
}

TEST(RemapNulls, EveryOperationOnNoTableFails) {
    RemapRecord r = Rec("a", "b");
    // Destroying no table gives 0, the same answer as dropping a last reference.
    EXPECT_EQ(FNT_RemapTblDestroy(nullptr), 0);
    EXPECT_EQ(FNT_RemapTblQueryRev(nullptr), 0);
    EXPECT_EQ(FNT_RemapTblRemap(nullptr, "a"), nullptr);
    EXPECT_EQ(FNT_RemapTblQueryRemap(nullptr, 0), nullptr);
    EXPECT_EQ(FNT_RemapTblDefineRemap(nullptr, &r), -1);
    EXPECT_EQ(FNT_RemapTblDeleteRemap(nullptr, "a"), -1);
    EXPECT_EQ(FNT_RemapTblDuplicate(nullptr), nullptr);
    EXPECT_EQ(RemapTblMark(nullptr), 0);
}

// ---- automatic remaps ----------------------------------------------------------------------

struct Proposal {
    std::string target;
    uint32_t style;
    float width, height;
};

// Collects the proposals for one name. AutoRemapNext rewrites n in place and keeps its position in
// st, so both must live across the whole loop. A nonzero answer ends the walk, and limit stops one
// that would go on.
std::vector<Proposal> Walk(const char* name, uint8_t charset, int limit = 20) {
    char n[kRemapName];
    snprintf(n, sizeof n, "%s", name);
    AutoRemapState st{};
    std::vector<Proposal> out;
    RemapRecord r{};
    while (int(out.size()) < limit && AutoRemapNext(n, charset, &r, &st) == 0) {
        // The proposal stands in the record and in the name buffer alike, and the next step starts
        // from that rewritten name.
        EXPECT_STREQ(r.target, n);
        out.push_back({r.target, r.styleFlags, r.widthFactor, r.heightFactor});
    }
    return out;
}

TEST(AutoRemap, ProposalsOfTheBuiltInTables) {
    auto cg = Walk("CG Times", 0);
    ASSERT_FALSE(cg.empty());
    EXPECT_EQ(cg[0].target, "Times New Roman");
    // The factors undo each other in area: 1000/1050 is about 0.952, and 0.952 times 1.05 is about
    // 1.
    EXPECT_FLOAT_EQ(cg[0].width, float(1000.0 / 1050.0));
    EXPECT_FLOAT_EQ(cg[0].height, 1.05f);

    auto ps = Walk("ABCDEF+TimesNewRomanPSMT Bold", 0);
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(ps[0].target, "Times-Roman - PS");
    // The flag is masked out because this check leaves open whether other style bits are set; the
    // Futura case below compares the whole value.
    EXPECT_EQ(ps[0].style & FNT_REMAP_BOLD, uint32_t(FNT_REMAP_BOLD));

    auto narrow = Walk("Helvetica-Narrow", 0);
    ASSERT_FALSE(narrow.empty());
    EXPECT_EQ(narrow[0].target, "ArialMT");
    EXPECT_FLOAT_EQ(narrow[0].width, 0.85f);

    auto jp = Walk("Arial", 128);
    // Under character set 128 the walk has exactly one proposal, so the size is checked as well as
    // the name.
    ASSERT_EQ(jp.size(), 1u);
    EXPECT_EQ(jp[0].target, "Arial Narrow");

    auto styled = Walk("Futura (Bd Italic)", 0);
    ASSERT_FALSE(styled.empty());
    EXPECT_EQ(styled[0].target, "Futura");
    EXPECT_EQ(styled[0].style, uint32_t(FNT_REMAP_BOLD | FNT_REMAP_ITALIC));

    // The key table's later rows go on past a proposal made again: the document names of the
    // standard faces reach the faces the system has.
    const struct {
        const char* name;
        const char* reached;
    } standard[] = {{"Helvetica", "Arial"}, {"Times", "Times New Roman"}, {"Courier", "Courier New"}};
    for (const auto& c : standard) {
        std::vector<std::string> targets;
        for (const Proposal& p : Walk(c.name, 0)) targets.push_back(p.target);
        // The whole walk is searched because the system face need not be the first proposal.
        EXPECT_NE(std::find(targets.begin(), targets.end(), c.reached), targets.end()) << c.name;
    }

    // "Arial" then goes on through the key table and the bold flag renames the PS face.
    auto bold = Walk("Arial Bold", 0);
    ASSERT_GE(bold.size(), 1u);
    EXPECT_EQ(bold[0].target, "Arial-BoldMT");
}

TEST(AutoRemap, EveryWalkEnds) {
    // The extension step proposes from the first key again; a repeat ends the walk.
    for (const char* name : {"CYRIL.shx", "Times.x", "SWISS.ttf", "Courier.fnt", "Kanji.cfn", "SY.a", "NEWT.b"}) {
        auto w = Walk(name, 0, 500);
        // The bound lies far below the limit of 500, so a walk that was merely cut off by the
        // limit would fail here.
        EXPECT_LT(w.size(), 60u) << name;
    }
    EXPECT_TRUE(Walk("Nothing known", 0).empty());
}

TEST(AutoRemap, PsNamesTakeTheirStyle) {
    struct Case {
        const char* in;
        bool bold, italic;
        const char* out;
    } cases[] = {
        {"TimesNewRomanPSMT", true, true, "TimesNewRomanPS-BoldItalicMT"},
        {"TimesNewRomanPSMT", false, true, "TimesNewRomanPS-ItalicMT"},
        {"TimesNewRomanPSMT", true, false, "TimesNewRomanPS-BoldMT"},
        {"ArialMT", true, false, "Arial-BoldMT"},
        {"ArialMT", false, false, "ArialMT"},
        {"arialmt", true, false, "arialmt"},
    };
    for (const Case& c : cases) {
        char n[kRemapName];
        snprintf(n, sizeof n, "%s", c.in);
        // The name is changed in place and may grow, as from ArialMT to Arial-BoldMT, so the
        // buffer has the full kRemapName size. The last row shows that the match minds case:
        // arialmt stays as it is even when bold is asked for.
        AdjustPsName(n, c.bold, c.italic);
        EXPECT_STREQ(n, c.out) << c.in;
    }
}

} // namespace
