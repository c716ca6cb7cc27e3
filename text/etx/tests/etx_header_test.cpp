// Headers and footers on their pages, the page object the layout hands out, the formatted
// page with its header and footer sizes, and the page labels and range texts of sheets.
#include "etxfdoc.h"
#include "etxegf.h"
#include "etxlayd.h"
#include "etxodoc.h"
#include "etxohdr.h"
#include "etxofrm.h"
#include "etxopgh.h"
#include "etxopage.h"
#include "etxosect.h"
#include "etxotext.h"
#include "etxrdest.h"
#include "rtfctlwd.h"

#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/eel.h"
#include "vx/egf_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const char* kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24 ";
const char* kWords = "the quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches";

std::string Paras(int count, int from = 0) {
    std::string out;
    for (int i = from; i < from + count; ++i) out += "P" + std::to_string(i) + " " + kWords + "\\par ";
    return out;
}

using etxtest::Collect;
using etxtest::Lines;
using etxtest::Normal;

struct Doc {
    EtxFmtDoc* doc = nullptr;
    explicit Doc(const std::string& rtf) {
        if (EtxSource* s = ReadRtf(rtf)) doc = EtxFmtDocCreate(s, 0x32050000u, 1);
    }
    ~Doc() { EtxFmtDocRelease(doc); }
};

// LibreOffice's pages of each document: the first and last line of text of each.
// First, second and last line of a page.
struct Ends {
    std::string first, second, last;
};

std::vector<std::vector<Ends>> PeerEnds(const std::vector<std::string>& docs) {
    std::vector<std::vector<Ends>> out(docs.size());
    const std::string dir = etxtest::TempDir("etx-headers");
    if (dir.empty()) return out;
    etxtest::ConvertToPdf(dir, docs);
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string text =
            etxtest::Output("pdftotext -layout " + dir + "/in" + std::to_string(i) + ".pdf - 2>/dev/null");
        std::stringstream pages(text);
        for (std::string page; std::getline(pages, page, '\f');) {
            std::istringstream in(page);
            Ends e;
            for (std::string l; std::getline(in, l);) {
                if (Normal(l).empty()) continue;
                if (e.first.empty()) e.first = Normal(l);
                else if (e.second.empty()) e.second = Normal(l);
                e.last = Normal(l);
            }
            if (!e.first.empty()) out[i].push_back(e);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return out;
}

TEST(EtxHeaderPeer, HeadersAndFootersOfEveryPageMatchLibreOffice) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    const std::string letter = etxtest::kLetterPage;
    const std::string a4 = etxtest::kA4Page;
    struct Case {
        const char* name;
        std::string rtf;
    } cases[] = {
        {"one header and footer",
         std::string(kHead) + letter + "{\\header \\pard Running head\\par}{\\footer \\pard Page \\chpgn\\par}" +
             Paras(110) + "}"},
        {"title page and left and right",
         std::string(kHead) + letter + "\\facingp\\titlepg{\\headerf \\pard First head\\par}" +
             "{\\headerl \\pard Left head\\par}{\\headerr \\pard Right head\\par}" +
             "{\\footerf \\pard First foot\\par}{\\footerl \\pard Left foot \\chpgn\\par}" +
             "{\\footerr \\pard Right foot \\chpgn\\par}" + Paras(130) + "}"},
        {"a4 and a tall header",
         std::string(kHead) + a4 + "\\margt900\\headery400{\\header \\pard Head one\\par Head two\\par "
                                   "Head three\\par}{\\footer \\pard \\chpgn\\par}" +
             Paras(140) + "}"},
    };
    std::vector<std::string> docs;
    for (const Case& c : cases) docs.push_back(c.rtf);
    const auto peers = PeerEnds(docs);
    for (size_t i = 0; i < docs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (peers[i].empty()) GTEST_SKIP() << "LibreOffice made no PDF";
        Doc d(c.rtf);
        ASSERT_TRUE(d.doc);
        int pages = 0;
        for (; pages < 100; ++pages) {
            EEL_OBJECT* e = nullptr;
            if (!EtxFmtDocSheet(d.doc, pages, &e)) break;
            const std::vector<std::string> lines = Lines(e);
            EEL_DestroyObject(e);
            ASSERT_GE(lines.size(), 3u);
            if (size_t(pages) >= peers[i].size()) continue;
            const Ends& peer = peers[i][size_t(pages)];
            EXPECT_EQ(lines.front(), peer.first) << "page " << pages + 1;
            EXPECT_EQ(lines.back(), peer.last) << "page " << pages + 1;
            // The body starts at the same word below the header.
            EXPECT_EQ(lines[1].substr(0, lines[1].find(' ')), peer.second.substr(0, peer.second.find(' ')))
                << "page " << pages + 1;
        }
        EXPECT_EQ(pages, int(peers[i].size()));
        EXPECT_GT(pages, 2);
    }
}

// Left and right headers go by the page index; a section that restarts its numbering goes by
// the printed number, so its page 2 is a left page even as the document's first.
TEST(EtxHeaderVariant, LeftAndRightByIndexOrByTheRestartedPrintedNumber) {
    struct Case {
        uint16_t index, sectionStart, basis;
        uint32_t flags;
        char variant;
    } cases[] = {
        {0, 0, kPropUnset, 0, 'r'}, {1, 0, kPropUnset, 0, 'L'}, {2, 0, kPropUnset, 0, 'R'},
        {3, 3, kPropUnset, 0, 'l'},
        {0, 0, 2, 8, 'l'},  // restarted at 2: the first page is a left page
        {1, 0, 2, 8, 'R'},  // printed 3
        {4, 4, 1, 8, 'r'},  // restarted at 1 on index 4
        {5, 4, 1, 8, 'L'},
        {0, 0, 2, 0, 'r'},  // a basis carried over without a restart: by the index
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.index << " " << k.basis << " " << k.flags);
        EtxLayoutState st{};
        st.pageIndex = k.index, st.sectionStartPage = k.sectionStart, st.pageNumberBasis = k.basis;
        EtxSectionProps p{};
        p.flags = k.flags;
        EXPECT_EQ(EtxPageVariant(&st, &p), k.variant);
    }
    // Through the whole layout: the restarted section's first page shows its left header.
    Doc d(std::string(kHead) + "\\facingp\\sectd\\pgnrestart\\pgnstarts2{\\headerl \\pard LEFTHEAD\\par}"
          "{\\headerr \\pard RIGHTHEAD\\par}" + Paras(120) + "}");
    ASSERT_TRUE(d.doc);
    for (int sheet = 0; sheet < 3; ++sheet) {
        EEL_OBJECT* e = nullptr;
        ASSERT_TRUE(EtxFmtDocSheet(d.doc, sheet, &e));
        const std::vector<std::string> lines = Lines(e);
        EEL_DestroyObject(e);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), sheet % 2 == 0 ? "LEFTHEAD" : "RIGHTHEAD") << sheet;
    }
}

// Headers lie at their distance from the top, footers end at theirs from the bottom, and the
// body starts below a header taller than the margin leaves room for.
TEST(EtxHeaderPlacement, HeaderAndFooterPositionsAndTheBodyBelowATallHeader) {
    const std::string rtf = std::string(kHead) + "\\margt900\\headery400{\\header \\pard H1\\par H2\\par H3\\par}" +
                            "{\\footer \\pard F1\\par}" + Paras(3) + "}";
    EtxSource* s = ReadRtf(rtf);
    ASSERT_TRUE(s);
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_TRUE(c);
    int32_t w = 0, h = 0;
    EEL_OBJECT* page = nullptr;
    ASSERT_EQ(EtxPageLayout(c, &w, &h, &page, 0), 0);
    ASSERT_TRUE(page);
    EtxObject* po = EtxPageOfElement(page);
    ASSERT_TRUE(po);
    // Three 12-point lines below 400 twips push the body past the 900-twip margin.
    const int32_t top = EtxPageHeaderSize(po);
    EXPECT_GT(top, 400 + 3 * 240);
    EXPECT_LT(top, 400 + 3 * 360);
    EXPECT_EQ(EtxPageFooterSize(po), 1440);
    std::map<int32_t, std::map<int32_t, std::string>> lines;
    Collect(page, 0, lines);
    ASSERT_GE(lines.size(), 5u);
    auto it = lines.begin();
    EXPECT_EQ(Normal(it->second.begin()->second), "H1");
    EXPECT_NEAR(it->first, EtxToElement(400, 1), EtxToElement(40, 1));
    EXPECT_EQ(Normal(lines.rbegin()->second.begin()->second), "F1");
    EXPECT_LT(lines.rbegin()->first, EtxToElement(15840 - 720 - 200, 1));
    EXPECT_GT(lines.rbegin()->first, EtxToElement(15840 - 720 - 400, 1));
    std::advance(it, 3);
    EXPECT_EQ(Normal(it->second.begin()->second).substr(0, 2), "P0");
    EXPECT_GE(it->first, EtxToElement(top, 1));
    EEL_DestroyObject(page);
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

// A row of cells in a header or footer stands as it does in the body: its cells side by side
// on one line at the body's x positions (before, they came out as three stacked lines).
TEST(EtxHeaderPlacement, ARowOfCellsInAHeaderOrFooterLiesAsInTheBody) {
    const std::string row = "\\trowd\\trgaph108\\cellx3000\\cellx6000\\cellx9000 \\pard\\intbl LEFT\\cell "
                            "\\pard\\intbl\\qc MIDDLE\\cell \\pard\\intbl\\qr RIGHT\\cell\\row ";
    // x of each text on the line it stands on.
    auto cells = [](const std::string& rtf, bool last) {
        std::map<std::string, std::pair<int32_t, int32_t>> at;
        EtxSource* s = ReadRtf(rtf);
        EtxLayoutContext* c = s ? EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1) : nullptr;
        int32_t w = 0, h = 0;
        EEL_OBJECT* page = nullptr;
        if (c && EtxPageLayout(c, &w, &h, &page, 0) == 0 && page) {
            std::map<int32_t, std::map<int32_t, std::string>> lines;
            Collect(page, 0, lines);
            auto take = [&at](const std::pair<const int32_t, std::map<int32_t, std::string>>& line) {
                for (const auto& [x, text] : line.second)
                    if (!Normal(text).empty()) at[Normal(text)] = {line.first, x};
            };
            if (!lines.empty()) take(last ? *lines.rbegin() : *lines.begin());
            EEL_DestroyObject(page);
        }
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(s);
        return at;
    };
    const auto body = cells(std::string(kHead) + row + "\\pard after\\par}", false);
    ASSERT_EQ(body.size(), 3u);
    for (const bool footer : {false, true}) {
        SCOPED_TRACE(footer ? "footer" : "header");
        const auto got = cells(std::string(kHead) + (footer ? "{\\footer " : "{\\header ") + row +
                                   "\\pard\\par}\\pard body\\par}",
                               footer);
        ASSERT_EQ(got.size(), 3u) << "the three cells on one line";
        const int32_t y = got.at("LEFT").first;
        for (const char* t : {"LEFT", "MIDDLE", "RIGHT"}) {
            ASSERT_TRUE(got.count(t)) << t;
            EXPECT_EQ(got.at(t).first, y) << t;
            EXPECT_EQ(got.at(t).second, body.at(t).second) << t;
        }
    }
}

TEST(EtxHeaderObject, TypeBlockAndTheEmptyHeader) {
    EtxObject* list = etxgroup_Create();
    ASSERT_TRUE(list);
    EtxObject* h = EtxHdrFtrCreate(list, 2 + 8);
    ASSERT_TRUE(h);
    EXPECT_EQ(EtxHdrFtrType(h), 10);
    EXPECT_EQ(EtxHdrFtrContent(h), list);
    EXPECT_EQ(EtxHdrFtrIsDocument(h), 0);
    // Nothing to lay out: no height, no elements.
    EXPECT_EQ(EtxHdrFtrHeight(h, 8000), 0);
    EXPECT_EQ(EtxHdrFtrTakeElements(h), nullptr);
    EtxObject* copy = etxobj_Copy(h);
    ASSERT_TRUE(copy);
    EXPECT_EQ(EtxHdrFtrType(copy), 10);
    // The block is copied, its content shared.
    EXPECT_NE(EtxHdrFtrOf(copy)->block, EtxHdrFtrOf(h)->block);
    EXPECT_EQ(EtxHdrFtrContent(copy), list);
    etxobj_Release(copy);
    etxobj_Release(h);

    // An empty \header (its content one document object) serves no page; \headerl then
    // stands alone on left pages.
    EtxSource* s = ReadRtf(std::string(kHead) + "{\\header }{\\headerl \\pard L\\par}" + Paras(1) + "\\sect " +
                           Paras(1) + "}");
    ASSERT_TRUE(s);
    EtxObject* section = nullptr;
    for (EtxObject* o = etxobj_FirstChild(s->root); o; o = etxobj_WalkNext(o))
        if (o->kind == kSection) {
            section = o;
            break;
        }
    ASSERT_TRUE(section);
    EXPECT_TRUE(EtxSectionHeader(section, 'L'));
    EXPECT_FALSE(EtxSectionHeader(section, 'R'));
    EtxSrcDestroy(s);
}

TEST(EtxPageObject, SizesCopiesAndColumnLetters) {
    EEL_OBJECT* g = etxegf_NewGroup(0);
    ASSERT_TRUE(g);
    EEL_InitMer(&g->u.group.mer);
    const EtxBox extent{0, 12240, 12240, 15840, 0, 0};
    EtxObject* p = EtxPageCreate(g, nullptr, nullptr, nullptr, 1800, 1500, 1300, &extent, 7, "chapter");
    ASSERT_TRUE(p);
    EXPECT_EQ(EtxPageHeaderSize(p), 1500);
    EXPECT_EQ(EtxPageFooterSize(p), 1300);
    EXPECT_EQ(etxobj_GetBox(p)->ascent, 15840);
    EXPECT_STREQ(EtxPageOf(p)->name, "chapter");
    // A word-processing page has no row: no letters.
    EXPECT_EQ(EtxPageDrawsLetters(p, nullptr), 0);
    EtxObject* copy = etxobj_Copy(p);
    ASSERT_TRUE(copy);
    EXPECT_NE(EtxPageOf(copy)->group, EtxPageOf(p)->group);
    etxobj_Release(copy);
    ASSERT_TRUE(EtxPageOf(p)->group);
    EXPECT_EQ(EGF_GetObjectClass(EtxPageOf(p)->group), EEL_CLASS_GROUP);
    etxobj_Release(p);

    // A spreadsheet page with a row of columns draws the letters (outside print windows).
    EtxObject* row = etxgroup_Create();
    ASSERT_TRUE(row);
    EtxPageColumns columns{};
    columns.spreadsheet = 1, columns.count = 3, columns.left = 0;
    columns.right[0] = 1000, columns.right[1] = 2000, columns.right[2] = 3000;
    EEL_OBJECT* g2 = etxegf_NewGroup(0);
    ASSERT_TRUE(g2);
    EEL_InitMer(&g2->u.group.mer);
    EtxObject* sheetPage = EtxPageCreate(g2, nullptr, row, &columns, 1800, 1440, 1440, &extent, 1, nullptr);
    ASSERT_TRUE(sheetPage);
    EXPECT_EQ(EtxPageDrawsLetters(sheetPage, nullptr), 1);
    EXPECT_EQ(row->refCount, 2);
    columns.spreadsheet = 0;
    EtxObject* plain = EtxPageCreate(nullptr, nullptr, row, &columns, 0, 0, 0, &extent, 1, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(EtxPageDrawsLetters(plain, nullptr), 0);
    etxobj_Release(plain);
    etxobj_Release(sheetPage);
    EXPECT_EQ(row->refCount, 1);
    etxobj_Release(row);

    struct Case {
        int32_t k;
        const char* label;
    } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {52, "BA"}, {255, "IV"}, {9999, "IV"}};
    for (const Case& c : cases) {
        char out[3];
        EtxPageColumnLabel(c.k, out);
        EXPECT_STREQ(out, c.label) << c.k;
    }
}

TEST(EtxFmtPage, HeaderSizesPalettesAndSeveralPagesToASheet) {
    const std::string rtf = std::string(kHead) + "{\\colortbl;\\red255\\green0\\blue0;}\\margt2000\\margb1700 " +
                            Paras(200) + "}";
    {
        Doc d(rtf);
        ASSERT_TRUE(d.doc);
        EtxObject* fp = EtxFmtDocProduceSheet(d.doc, 1, 1);
        ASSERT_TRUE(fp);
        EXPECT_EQ(EtxFmtPageOf(fp)->sheet, 1);
        EXPECT_EQ(EtxFmtPageHeaderSize(fp), 2000);
        EXPECT_EQ(EtxFmtPageFooterSize(fp), 1700);
        EXPECT_TRUE(EtxFmtPageGetPalette(fp));
        EXPECT_EQ(etxobj_GetBox(fp)->width, 12240);
        // The page holds the document: it outlives the caller's reference.
        EXPECT_EQ(d.doc->refCount, 2);
        EtxObject* copy = etxobj_Copy(fp);
        ASSERT_TRUE(copy);
        EXPECT_EQ(d.doc->refCount, 3);
        etxobj_Release(copy);
        etxobj_Release(fp);
        EXPECT_EQ(d.doc->refCount, 1);
        // Measured only: no element, sizes 0.
        EtxObject* measured = EtxFmtDocProduceSheet(d.doc, 2, 0);
        ASSERT_TRUE(measured);
        EXPECT_EQ(EtxFmtPageOf(measured)->element, nullptr);
        EXPECT_EQ(EtxFmtPageHeaderSize(measured), 0);
        etxobj_Release(measured);
    }
    {
        Doc d(rtf);
        d.doc->arrangement = 4;
        EtxObject* fp = EtxFmtDocProduceSheet(d.doc, 0, 1);
        ASSERT_TRUE(fp);
        EXPECT_EQ(EtxFmtPageHeaderSize(fp), 0);
        EXPECT_EQ(EtxFmtPageFooterSize(fp), 0);
        EXPECT_EQ(etxobj_GetBox(fp)->width, 2 * 12240);
        etxobj_Release(fp);
    }
    // The export's element carries the formatted page, which owns the source.
    EEL_OBJECT* e = EtxFmtDocCreateEGF(nullptr, 0, ReadRtf(rtf), nullptr);
    ASSERT_TRUE(e);
    ASSERT_EQ(EGF_GetObjectClass(e), EEL_CLASS_FTEXT);
    EXPECT_TRUE(EtxFmtPageOf(static_cast<EtxObject*>(e->u.ftext.textObject)));
    EtxFmtDocFreeElement(e);
}

TEST(EtxFmtDocLabels, LabelsAndPageRangesAreCutToTheirBuffers) {
    const std::string grows = std::string(kHead) + "\\sectd\\quorelpgexpandx1 " + Paras(200) + "}";
    Doc d(grows);
    ASSERT_TRUE(d.doc);
    d.doc->arrangement = 3;
    ASSERT_EQ(EtxFmtDocSheet(d.doc, 2, nullptr), 1);
    char buf[64];
    // No label: the pages of the sheet, the first sheet's empty slot counted.
    ASSERT_EQ(EtxFmtDocPageRangeText(d.doc, 0, buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find('1'), std::string::npos) << buf;
    ASSERT_EQ(EtxFmtDocPageRangeText(d.doc, 2, buf, sizeof buf), 0);
    EXPECT_NE(std::string(buf).find('4'), std::string::npos) << buf;
    EXPECT_NE(std::string(buf).find('5'), std::string::npos) << buf;
    char tiny[4];
    ASSERT_EQ(EtxFmtDocPageRangeText(d.doc, 2, tiny, sizeof tiny), 0);
    EXPECT_EQ(std::string(tiny).size(), 3u);
    // A label wins, as " label", cut and terminated.
    ASSERT_EQ(EtxFmtDocSetLabel(d.doc, 1, "an overlong label of more than thirty-one characters"), 0);
    ASSERT_EQ(EtxFmtDocGetLabel(d.doc, 1, buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf).size(), 31u);
    ASSERT_EQ(EtxFmtDocPageRangeText(d.doc, 1, tiny, sizeof tiny), 0);
    EXPECT_STREQ(tiny, " an");
    EXPECT_EQ(EtxFmtDocGetLabel(d.doc, 1, buf, 0), -1);
    EXPECT_EQ(EtxFmtDocGetLabel(d.doc, 999, buf, sizeof buf), -1);
    // One page to a sheet and no label: no range.
    d.doc->arrangement = 1;
    EXPECT_EQ(EtxFmtDocPageRangeText(d.doc, 2, buf, sizeof buf), -1);
    // Pages that do not grow with their content have no range text.
    Doc plain(std::string(kHead) + Paras(20) + "}");
    ASSERT_EQ(EtxFmtDocSheet(plain.doc, 0, nullptr), 1);
    EXPECT_EQ(EtxFmtDocPageRangeText(plain.doc, 0, buf, sizeof buf), -1);
}

// A positioned frame met in the body is laid out and placed on the page the page layout
// describes: its text stands at its position and the body's lines make room for it.
TEST(EtxPageFrames, APositionedFrameIsPlacedOnItsPageAndTextFlowsAroundIt) {
    EtxSource* body = ReadRtf(std::string(kHead) + Paras(2) + "\\pard Q " + kWords + " " + kWords + " " + kWords +
                              " " + kWords + "\\par " + Paras(30, 2) + "}");
    EtxSource* inner = ReadRtf(std::string(kHead) + "FRAMED words inside the frame\\par " + Paras(4) + "}");
    ASSERT_TRUE(body && inner);
    // The frame: page-relative, 3000 twips wide, its content the second source's paragraphs.
    EtxObject* frame = etxofrm_Create();
    ASSERT_TRUE(frame);
    EtxFrame* f = FrameOf(frame);
    const uint16_t phpg = uint16_t(rtfparse_TokenLookupInfoByName("phpg", 4)->tokenId);
    const uint16_t pvpg = uint16_t(rtfparse_TokenLookupInfoByName("pvpg", 4)->tokenId);
    f->hReference = phpg, f->vReference = pvpg;
    f->hAlignment = f->vAlignment = kPropUnset;
    f->hOffset = 6000, f->vOffset = 4000, f->width = 3000, f->flags |= 8u;
    f->content = etxgroup_Create();
    ASSERT_TRUE(f->content);
    while (EtxObject* o = etxobj_FirstChild(inner->root)) {
        if (o->kind == kPageSetup) break;
        etxobj_Clone(o);
        etxobj_Unlink(o);
        etxobj_AppendChild(f->content, o);
        etxobj_Release(o);
    }
    // In front of the first run of the third paragraph.
    EtxObject* at = nullptr;
    int paras = 0;
    for (EtxObject* o = etxobj_FirstChild(body->root); o; o = etxobj_WalkNext(o)) {
        if (o->kind == kParagraph) ++paras;
        if (paras == 2 && o->kind == kTextRun) {
            at = o;
            break;
        }
    }
    ASSERT_TRUE(at);
    // The tree takes the frame's reference.
    ASSERT_EQ(etxobj_InsertBefore(at, frame), 0);
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(body->root), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_TRUE(c);
    int32_t w, h;
    EEL_OBJECT* page = nullptr;
    ASSERT_EQ(EtxPageLayout(c, &w, &h, &page, 0), 0);
    ASSERT_TRUE(c->page);
    EXPECT_EQ(c->page->pageWidth, 12240);
    EXPECT_EQ(EtxCtxHasFloat(c, frame), 1);
    EXPECT_EQ(f->contentX, 6000);
    EXPECT_EQ(f->contentY, 4000);
    EXPECT_GT(f->height, 200);
    std::map<int32_t, std::map<int32_t, std::string>> lines;
    Collect(page, 0, lines);
    EXPECT_TRUE(f->elements);
    // A copy draws from elements of its own.
    EtxObject* copy = etxobj_Copy(frame);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(FrameOf(copy)->elements);
    EXPECT_NE(FrameOf(copy)->elements, f->elements);
    etxobj_Release(copy);
    // Body lines beside the frame stop left of it (the gap to the right margin is too narrow
    // for text, so the frame takes it): they hold fewer characters than the lines below.
    size_t beside = 0, besideChars = 0, below = 0, belowChars = 0;
    const int32_t top = EtxToElement(4000, 1), bottom = EtxToElement(4000 + f->height, 1);
    for (auto& [y, pieces] : lines) {
        std::string l;
        for (auto& [x, t] : pieces) l += t;
        if (y > top && y + EtxToElement(250, 1) < bottom) ++beside, besideChars += l.size();
        else if (y > bottom + EtxToElement(600, 1) && y < EtxToElement(12000, 1)) ++below, belowChars += l.size();
    }
    ASSERT_GT(beside, 1u);
    ASSERT_GT(below, 1u);
    EXPECT_LT(double(besideChars) / double(beside), 0.75 * double(belowChars) / double(below));
    EEL_DestroyObject(page);
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(body);
    EtxSrcDestroy(inner);
}

// The line elements with their end points, pages' offsets applied.
void Leaves(const EEL_OBJECT* e, int32_t cls, int32_t dx, int32_t dy, std::vector<EEL_MER>& out) {
    for (; e; e = e->next) {
        const int32_t k = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (k == EEL_CLASS_GROUP) {
            Leaves(e->u.group.first, cls, dx, dy, out);
        } else if (k == EEL_CLASS_FTEXT) {
            if (EtxPage* p = EtxPageOf(static_cast<EtxObject*>(e->u.ftext.textObject)))
                Leaves(p->group, cls, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y, out);
        } else if (k == cls && k == EEL_CLASS_LINE) {
            const EEL_LINE& l = e->u.line;
            out.push_back({l.start.x + dx, l.end.x + dx, l.start.y + dy, l.end.y + dy});
        }
    }
}

// An object anchored in a header is drawn with it: at the header's place on every page.
TEST(EtxHeaderPlacement, ObjectsAnchoredInAHeaderArePlacedWithIt) {
    EtxSource* s = ReadRtf(std::string(kHead) + "{\\header \\pard Head text\\par}" + Paras(60) + "}");
    ASSERT_TRUE(s);
    EtxObject* doc = nullptr;
    for (EtxObject* o = etxobj_FirstChild(s->root); o && !doc; o = etxobj_WalkNext(o))
        if (o->kind == kPageSetup) doc = o;
    ASSERT_TRUE(doc);
    EtxObject* header = EtxSectionHeader(EtxDocSections(doc), 'r');
    ASSERT_TRUE(header);
    EtxObject* content = EtxHdrFtrContent(header);
    ASSERT_TRUE(content && etxobj_FirstChild(content));
    // A frame already laid out: a 2000-twip rule, anchored at the start of the header's line.
    EtxObject* frame = etxofrm_Create();
    ASSERT_TRUE(frame);
    EEL_OBJECT* rule = etxegf_NewLine(EtxToElement(2000, 1), 30, 0x0000FF, 0x0000FF, 1, nullptr);
    ASSERT_TRUE(rule);
    FrameOf(frame)->elements = rule;
    ASSERT_EQ(etxobj_InsertBefore(etxobj_FirstChild(content), frame), 0);
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_TRUE(c);
    for (int32_t page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        int32_t w = 0, h = 0;
        EEL_OBJECT* e = nullptr;
        ASSERT_EQ(EtxPageLayout(c, &w, &h, &e, page), 0);
        std::vector<EEL_MER> lines;
        Leaves(e, EEL_CLASS_LINE, 0, 0, lines);
        EEL_DestroyObject(e);
        ASSERT_EQ(lines.size(), 1u);
        // At the left margin and the header distance (720 twips from the top).
        EXPECT_NEAR(std::min(lines[0].x1, lines[0].x2), EtxToElement(1800, 1), EtxToElement(30, 1));
        EXPECT_NEAR(std::min(lines[0].y1, lines[0].y2), EtxToElement(720, 1), EtxToElement(60, 1));
    }
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

// Two floats that keep pushing each other: from pass 7 on, a count that returns to the one of
// two passes before takes the later floats off the page behind a page break, once a float.
TEST(EtxPageFitting, TheOscillationCheckPutsAPageBreakInFrontOfTheFloatsItTakes) {
    EtxSource* s = ReadRtf(std::string(kHead) + "one two three\\par four\\par}");
    ASSERT_TRUE(s);
    EtxObject* run = nullptr;
    for (EtxObject* o = etxobj_FirstChild(s->root); o && !run; o = etxobj_WalkNext(o))
        if (o->kind == kTextRun) run = o;
    ASSERT_TRUE(run);
    EtxObject* a = etxofrm_Create();
    EtxObject* b = etxofrm_Create();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(etxobj_InsertAfter(run, a), 0);
    ASSERT_EQ(etxobj_InsertAfter(a, b), 0);
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    ASSERT_TRUE(c);
    const EtxFloatRect ra{1000, 3000, 1000, 2000, 2, a, nullptr, 1, nullptr};
    const EtxFloatRect rb{1000, 3000, 3000, 4000, 2, b, nullptr, 1, nullptr};
    ASSERT_GE(EtxCtxAddFloat(c, &ra), 0);
    ASSERT_GE(EtxCtxAddFloat(c, &rb), 0);
    struct Case {
        int32_t pass;
        int32_t h5, h6, h7;
        int32_t answer;
    } cases[] = {
        {6, 2, 1, 2, -1},  // too early
        {7, 2, 2, 2, -1},  // no change between passes
        {7, 1, 2, 1, -1},  // back to the smaller count
        {7, 2, 1, 2, 0},   // two, one, two: the first of the last two floats goes
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pass);
        EtxOscillation o;
        o.history[k.pass - 2] = k.h5, o.history[k.pass - 1] = k.h6, o.history[k.pass] = k.h7;
        EXPECT_EQ(EtxPageCheckOscillation(c, &o, k.pass), k.answer);
        if (k.answer == 0) {
            ASSERT_TRUE(o.insertedBreak);
            EXPECT_EQ(etxobj_Next(o.insertedBreak), a);
            EXPECT_EQ(EtxCtxHasFloat(c, a), 0);
            EXPECT_EQ(EtxCtxHasFloat(c, b), 1);
            EXPECT_EQ(o.stop, 0);
            // Kept on the page by that break (inside a table cell, say), the float is not
            // taken again: the passes would start over for ever, a new break each time.
            ASSERT_EQ(EtxCtxRemoveFloat(c, b), 0);
            ASSERT_GE(EtxCtxAddFloat(c, &ra), 0);
            ASSERT_GE(EtxCtxAddFloat(c, &rb), 0);
            EtxObject* const inserted = o.insertedBreak;
            EXPECT_EQ(EtxPageCheckOscillation(c, &o, k.pass), -1);
            EXPECT_EQ(o.insertedBreak, inserted);
            EXPECT_EQ(EtxCtxHasFloat(c, a), 1);
        } else {
            EXPECT_FALSE(o.insertedBreak);
        }
        etxobj_Release(o.insertedBreak);
    }
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

}  // namespace
