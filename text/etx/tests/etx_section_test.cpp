// Sections: the header choice for a page, the walker over a section's blocks, and the
// column layout with keep chains and balancing, driven through RTF read into a tree.
#include "etxlays.h"
#include "etxodoc.h"
#include "etxsrc.h"
#include "rtfctlwd.h"

#include "etx_reader_util.h"
#include "etx_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const char* kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24 ";

uint16_t Word(const char* n) {
    return uint16_t(rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->tokenId);
}

std::vector<EtxObject*> Sections(EtxSource* s) {
    std::vector<EtxObject*> out;
    for (EtxObject* o = etxobj_FirstChild(s->root); o && o != s->root; o = o->next)
        if (o->kind == kSection) out.push_back(o);
    return out;
}

[[maybe_unused]] EtxObject* Document(EtxSource* s) {
    for (EtxObject* o = etxobj_FirstChild(s->root); o && o != s->root; o = o->next)
        if (o->kind == kPageSetup) return o;
    return nullptr;
}

std::string Paras(int count, const char* words = "alpha beta gamma delta epsilon zeta eta theta iota kappa") {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(words) + " " + std::to_string(i) + "\\par ";
    return out;
}

struct Fixture {
    EtxSource* src = nullptr;
    EtxLayoutContext* ctx = nullptr;
    EtxSectionWalker* walker = nullptr;
    explicit Fixture(const std::string& rtf, uint32_t pageFlags = 0) {
        src = ReadRtf(rtf);
        if (!src) return;
        ctx = EtxLayoutContextCreate(etxobj_FirstChild(src->root), 1);
        walker = EtxWalkerCreate(etxobj_FirstChild(src->root), nullptr, &pageFlags, ctx);
    }
    ~Fixture() {
        EtxWalkerRelease(walker);
        if (ctx) EtxLayoutContextRelease(ctx);
        if (src) EtxSrcDestroy(src);
    }
};

TEST(EtxSectionProps, ColumnsAndPageSizes) {
    struct Case {
        const char* words;
        int16_t columns;
        int32_t width0, width1, pageWidth;
    } cases[] = {
        {"\\cols2", 2, 3960, 3960, 12240},
        {"\\quorelpgwsxnp612", 1, 8640, 0, 12240},
        // Past 24 columns the section keeps 24; too narrow a page leaves them a twip each.
        {"\\cols30", 24, 1, 1, 12240},
        // A negative width leaves the column one twip wide.
        {"\\cols2\\colno1\\colw-500", 2, 1, (8640 - 720) / 2, 12240},
        // Per-mille widths take their share of what the explicit ones leave.
        {"\\cols2\\colno1\\colw2000\\colno2\\quorelcolwf500", 2, 2000, (8640 - 2000) / 2, 12240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EtxSource* s = ReadRtf(std::string("{\\rtf1") + c.words + " x\\sect}");
        ASSERT_TRUE(s);
        auto sec = Sections(s);
        ASSERT_FALSE(sec.empty());
        const EtxSectionProps* p = EtxSectionPropsOf(sec[0]);
        EXPECT_EQ(p->columns, c.columns);
        EXPECT_EQ(p->widths[0], c.width0);
        EXPECT_EQ(p->widths[1], c.width1);
        EXPECT_EQ(p->pageWidth, c.pageWidth);
        EtxSrcDestroy(s);
    }
}

TEST(EtxSectionHeaders, VariantLettersAndTitlePage) {
    struct Case {
        bool titlePage;
        char variant;
        int want;  // entry 0 first page, 1 left, 2 right; -1 none
    } cases[] = {
        {false, 'l', 1}, {false, 'r', 2}, {false, 'L', 1}, {false, 'R', 2},
        {true, 'l', 0},  {true, 'r', 0},  {true, 'L', 1},  {true, 'R', 2},
        {false, 'x', -1}, {true, 0, -1},
    };
    EtxSource* s = ReadRtf(std::string(kHead) + "body\\par\\sect}");
    ASSERT_TRUE(s);
    auto sec = Sections(s);
    ASSERT_FALSE(sec.empty());
    EtxSection* body = SectionOf(sec[0]);
    for (EtxObject*& h : body->headers) {
        etxobj_Release(h);
        h = etxgroup_Create();
        ASSERT_TRUE(h);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.variant) + (c.titlePage ? " titlepg" : ""));
        if (c.titlePage) body->props.flags |= 64;
        else body->props.flags &= ~64u;
        auto at = [&](int base) { return c.want < 0 ? nullptr : body->headers[base + c.want]; };
        EXPECT_EQ(EtxSectionHeader(sec[0], c.variant), at(0));
        EXPECT_EQ(EtxSectionFooter(sec[0], c.variant), at(3));
        EXPECT_EQ(EtxSectionHeader2(sec[0], c.variant), at(6));
        EXPECT_EQ(EtxSectionFooter2(sec[0], c.variant), at(9));
    }
    EtxSrcDestroy(s);
}

TEST(EtxSectionWalker, EndsAtItsSectionAndSavesItsPlace) {
    Fixture f(std::string(kHead) + Paras(3) + "\\sect " + Paras(2) + "}");
    ASSERT_TRUE(f.walker);
    ASSERT_EQ(EtxWalkerEnd(f.walker)->kind, kSection);
    EXPECT_EQ(EtxWalkerSection(f.walker), EtxWalkerEnd(f.walker));
    EtxLayoutState st;
    EtxLayoutStateInit(&st, 1, f.ctx);
    EtxBox e{};
    // A short column takes one paragraph; restoring the saved state lays out the same again.
    EtxWalkerState saved{};
    EtxWalkerNextBlock(f.walker);
    EtxWalkerSave(f.walker, &saved);
    const EtxLayoutState st0 = st;
    ASSERT_EQ(EtxLayoutColumn(f.walker, 8640, 300, 1, &e, &st, nullptr, nullptr), 0);
    const int32_t h1 = e.ascent;
    EXPECT_GT(h1, 0);
    EXPECT_FALSE(EtxWalkerEnded(f.walker));
    EtxWalkerRestore(f.walker, &saved);
    st = st0;
    ASSERT_EQ(EtxLayoutColumn(f.walker, 8640, 300, 1, &e, &st, nullptr, nullptr), 0);
    EXPECT_EQ(e.ascent, h1);
    EtxWalkerFreeState(&saved);
    // The rest of the section fits a tall column and ends the walker.
    ASSERT_EQ(EtxLayoutColumn(f.walker, 8640, 12960, 1, &e, &st, nullptr, nullptr), 0);
    EXPECT_TRUE(EtxWalkerEnded(f.walker));
    EXPECT_EQ(EtxLayoutColumn(f.walker, 8640, 12960, 1, &e, &st, nullptr, nullptr), -1);
    // The walker of the next section ends at the document object.
    EtxObject* next = etxobj_WalkNext(EtxWalkerEnd(f.walker));
    EtxSectionWalker* w2 = EtxWalkerCreate(next, nullptr, nullptr, f.ctx);
    ASSERT_TRUE(w2);
    EXPECT_EQ(EtxWalkerEnd(w2)->kind, kPageSetup);
    EtxWalkerRelease(w2);
}

// Two-column sections that run on into the next section on the same page.
TEST(EtxSectionColumns, RunOnSectionsBalanceTheirColumnsUnlessTurnedOff) {
    const std::string rtf = std::string(kHead) + "\\sectd\\cols2 " + Paras(12) + "\\sect\\sectd\\sbknone " +
                            Paras(2) + "}";
    for (uint32_t noBalance : {0u, 1u}) {
        SCOPED_TRACE(noBalance);
        Fixture f(rtf, noBalance);
        ASSERT_TRUE(f.walker);
        EtxSectionProps p;
        EtxWalkerProps(f.walker, &p);
        ASSERT_EQ(p.columns, 2);
        ASSERT_EQ(p.breakKind, Word("sbknone"));
        EtxLayoutState st;
        EtxLayoutStateInit(&st, 1, f.ctx);
        EtxBox e{};
        EEL_OBJECT* g = nullptr;
        ASSERT_EQ(EtxLayoutSection(f.walker, 12960, &e, &st, &g), 0);
        EXPECT_TRUE(EtxWalkerEnded(f.walker));
        ASSERT_TRUE(g);
        EEL_DestroyObject(g);
        // The section continues on the same page.
        EXPECT_EQ(st.flags & 2u, 0u);
        // Laid out again into the height found, the columns show where each ended.
        Fixture again(rtf, noBalance);
        EtxLayoutState st2;
        EtxLayoutStateInit(&st2, 1, again.ctx);
        int32_t heights[kMaxColumns] = {}, used = 0;
        EtxBox e2{};
        ASSERT_EQ(EtxLayoutColumns(again.walker, &p, e.ascent + 20, &e2, &st2, nullptr, &used, heights), 0);
        EXPECT_TRUE(EtxWalkerEnded(again.walker));
        if (!noBalance) {
            EXPECT_LT(e.ascent, 12960 / 2);
            EXPECT_GT(heights[1], 0);
            EXPECT_LE(std::abs(heights[0] - heights[1]), 20) << heights[0] << " " << heights[1];
        } else {
            // Everything stands in the first column.
            EXPECT_EQ(heights[1], 0);
        }
    }
}

TEST(EtxSectionColumns, AFullColumnContinuesInTheNextAndThePageBreaksAfterwards) {
    Fixture f(std::string(kHead) + "\\sectd\\cols2 " + Paras(60) + "\\sect\\sectd " + Paras(1) + "}");
    ASSERT_TRUE(f.walker);
    EtxLayoutState st;
    EtxLayoutStateInit(&st, 1, f.ctx);
    EtxBox e{};
    EEL_OBJECT* g = nullptr;
    // Sixty paragraphs of two lines need more than two columns of 3000 twips.
    ASSERT_EQ(EtxLayoutSection(f.walker, 3000, &e, &st, &g), 0);
    EXPECT_FALSE(EtxWalkerEnded(f.walker));
    EXPECT_LE(e.ascent, 3000);
    EXPECT_GT(e.ascent, 2500);
    if (g) EEL_DestroyObject(g);
    // Page after page until the section is done; then its page break is asked for.
    int pages = 1;
    while (!EtxWalkerEnded(f.walker) && pages < 100) {
        st.flags &= ~7u;
        g = nullptr;
        ASSERT_EQ(EtxLayoutSection(f.walker, 3000, &e, &st, &g), 0);
        if (g) EEL_DestroyObject(g);
        ++pages;
    }
    EXPECT_GT(pages, 2);
    EXPECT_LT(pages, 100);
    EXPECT_NE(st.flags & 2u, 0u);
}

TEST(EtxSectionColumns, AKeepWithNextChainMovesToTheNextColumn) {
    // How tall the first paragraph is alone.
    Fixture alone(std::string(kHead) + Paras(1) + "\\sect}");
    EtxLayoutState st;
    EtxLayoutStateInit(&st, 1, alone.ctx);
    EtxBox e{};
    ASSERT_EQ(EtxLayoutColumn(alone.walker, 3000, 12960, 1, &e, &st, nullptr, nullptr), 0);
    const int32_t one = e.ascent;
    ASSERT_GT(one, 0);
    // The second paragraph fits beside the first but keeps with the third, of which not even
    // a line fits (a third that starts in the column keeps the second with it).
    Fixture f(std::string(kHead) + Paras(1) + "\\keepn " + Paras(1) + "\\pard " + Paras(1) + "\\sect}");
    EtxLayoutStateInit(&st, 1, f.ctx);
    const int32_t H = one * 2 + one / 8;
    ASSERT_EQ(EtxLayoutColumn(f.walker, 3000, H, 1, &e, &st, nullptr, nullptr), 0);
    EXPECT_EQ(e.ascent, one);
    EXPECT_FALSE(EtxWalkerEnded(f.walker));
    // Without the keep the second paragraph stays.
    Fixture g(std::string(kHead) + Paras(3) + "\\sect}");
    EtxLayoutStateInit(&st, 1, g.ctx);
    ASSERT_EQ(EtxLayoutColumn(g.walker, 3000, H, 1, &e, &st, nullptr, nullptr), 0);
    EXPECT_GE(e.ascent, one * 2 - 20);
}

TEST(EtxSectionLayout, TitleAndPageNumbers) {
    Fixture f(std::string(kHead) + "\\sectd\\sbkodd " + Paras(1) + "\\sect}");
    ASSERT_TRUE(f.walker);
    EtxLayoutState st;
    EtxLayoutStateInit(&st, 1, f.ctx);
    st.pageNumberBasis = 5;
    st.pageIndex = 3;
    st.sectionStartPage = 1;
    EtxBox e{};
    EEL_OBJECT* g = nullptr;
    ASSERT_EQ(EtxLayoutSection(f.walker, 12960, &e, &st, &g), 0);
    if (g) EEL_DestroyObject(g);
    EXPECT_EQ(st.printedPage, 7);
    EXPECT_EQ(st.leftMargin, 1800);
    EXPECT_EQ(st.topMargin, 1440);
    // An odd-page break asks for a new page numbered on.
    EXPECT_NE(st.flags & 2u, 0u);
    EXPECT_EQ(st.pageNumberBasis, 8);
    EXPECT_EQ(EtxLayoutSection(f.walker, 12960, &e, &st, nullptr), -1);
}

}  // namespace

namespace {

// Pages as the section layout makes them: each section page by page, a run-on section
// going on below the one before on the same page.
int CountPages(EtxSource* s) {
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxLayoutState& st = c->state;
    int pages = 1, used = 0;
    EtxObject* first = etxobj_FirstChild(s->root);
    while (first && first != s->root && pages < 1000) {
        EtxSectionWalker* w = EtxWalkerCreate(first, nullptr, nullptr, c);
        if (!w) break;
        EtxSectionProps p;
        EtxWalkerProps(w, &p);
        const int32_t H = p.pageHeight - p.marginTop - p.marginBottom;
        while (!EtxWalkerEnded(w) && pages < 1000) {
            st.flags = (st.flags & ~7u) | (used == 0 ? 32u : 0u);
            st.currentY = used;
            EtxBox e{};
            const int32_t r = EtxLayoutSection(w, H - used, &e, &st, nullptr);
            if (EtxWalkerEnded(w) && !(st.flags & 2u)) {
                used += e.ascent;
                break;
            }
            if (r != 0 && used == 0 && !EtxWalkerEnded(w)) break;  // nothing fits a whole page
            ++pages;
            used = 0;
        }
        EtxObject* end = EtxWalkerEnd(w);
        EtxWalkerRelease(w);
        first = end ? etxobj_WalkNext(end) : nullptr;
    }
    // The document's end asks for a page that nothing fills.
    if (used == 0 && pages > 1) --pages;
    EtxLayoutContextRelease(c);
    return pages;
}

// LibreOffice's page counts of several documents, converted in one start.
std::vector<int> PeerPages(const std::vector<std::string>& docs) {
    std::vector<int> out(docs.size(), -1);
    const std::string dir = etxtest::TempDir("etx-sections");
    if (dir.empty()) return out;
    etxtest::ConvertToPdf(dir, docs);
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string info = etxtest::Output("pdfinfo " + dir + "/in" + std::to_string(i) +
                                                 ".pdf 2>/dev/null | sed -n 's/^Pages: *//p'");
        if (!info.empty()) out[i] = std::atoi(info.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return out;
}

TEST(EtxSectionPeer, PageCountsMatchLibreOffice) {
    if (etxtest::Output("command -v soffice pdfinfo").empty()) GTEST_SKIP() << "no soffice or pdfinfo";
    const std::string letter = "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\\widowctrl ";
    const std::string a4 = "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417\\margb1417\\widowctrl ";
    const char* longWords =
        "the quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches nearby";
    struct Case {
        const char* name;
        std::string rtf;
    } cases[] = {
        {"one column", std::string(kHead) + letter + Paras(90, longWords) + "}"},
        {"page breaks", std::string(kHead) + a4 + Paras(20, longWords) + "\\page " + Paras(30, longWords) + "}"},
        {"two columns", std::string(kHead) + letter + "\\sectd\\cols2 " + Paras(120, longWords) + "}"},
        {"sections", std::string(kHead) + a4 + "\\sectd " + Paras(30, longWords) + "\\sect\\sectd\\cols3 " +
                         Paras(60, longWords) + "\\sect\\sectd\\sbkpage " + Paras(10, longWords) + "}"},
        {"keep chains", std::string(kHead) + letter + Paras(20, longWords) + "\\keepn " + Paras(6, longWords) +
                            "\\pard " + Paras(40, longWords) + "}"},
    };
    std::vector<std::string> docs;
    for (const Case& c : cases) docs.push_back(c.rtf);
    const std::vector<int> peers = PeerPages(docs);
    for (size_t i = 0; i < docs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int peer = peers[i];
        if (peer < 1) GTEST_SKIP() << "LibreOffice made no PDF";
        EtxSource* s = ReadRtf(c.rtf);
        ASSERT_TRUE(s);
        // Every document runs over several pages.
        EXPECT_GT(peer, 1);
        EXPECT_EQ(CountPages(s), peer);
        EtxSrcDestroy(s);
    }
}

}  // namespace
