// Pages and sheets: the page walk over sections with its frame and alignment, the formatted
// document's snapshots and arrangements, and whole documents against LibreOffice's pages.
#include "etxfdoc.h"
#include "etxlayd.h"
#include "etxodoc.h"
#include "etxoinfo.h"
#include "etxopage.h"
#include "etxosect.h"
#include "etxotext.h"

#include "etx_page_view.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/fmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const char* kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24 ";
const char* kWords =
    "the quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches nearby";

std::string Paras(int count, const char* words = kWords, int from = 0) {
    std::string out;
    for (int i = from; i < from + count; ++i) out += "P" + std::to_string(i) + " " + words + "\\par ";
    return out;
}

struct Doc {
    EtxFmtDoc* doc = nullptr;
    explicit Doc(const std::string& rtf) {
        EtxSource* s = ReadRtf(rtf);
        if (s) doc = EtxFmtDocCreate(s, 0x32050000u, 1);
    }
    ~Doc() { EtxFmtDocRelease(doc); }
    int Sheets() {
        int n = 0;
        while (n < 2000 && EtxFmtDocSheet(doc, n, nullptr)) ++n;
        return n;
    }
};

// The first word at or after where a snapshot resumes.
std::string FirstWord(const EtxPageSnapshot* s, EtxObject* documentStart) {
    if (!s || s->walker == kNoWalker) return {};
    EtxObject* o = nullptr;
    if (!s->walker) o = documentStart;
    else if (!s->walkerState.range) o = s->walker->first;
    else if (s->walkerState.range == kNoRange) o = etxobj_WalkNext(s->walker->end);
    else o = s->walkerState.pos.current;
    // Inside a run the position's spare word is the character offset.
    int32_t from = s->walkerState.range && s->walkerState.range != kNoRange ? int32_t(s->walkerState.pos.spare3) : 0;
    for (; o; o = etxobj_WalkNext(o), from = 0) {
        if (o->kind != kTextRun) continue;
        int32_t n = 0, cs = 0;
        const char* t = EtxTextRunText(o, &n, &cs);
        std::string w;
        for (int32_t i = std::max(0, from); i < n; ++i) {
            if (t[i] == ' ') {
                if (!w.empty()) break;
                continue;
            }
            w += t[i];
        }
        if (!w.empty()) return w;
    }
    return {};
}

// The smallest x and y of the leaves of an element tree (element units), the pages'
// masks left out.
// A page comes inside a formatted-text element that stands where the page's group is drawn.
void LeafMin(const EEL_OBJECT* e, int32_t* x, int32_t* y, int32_t dx = 0, int32_t dy = 0) {
    for (; e; e = e->next) {
        if (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) == EEL_CLASS_GROUP) {
            const EEL_OBJECT* first = e->u.group.first;
            LeafMin(EEL_GROUP_MSK(e->u.group.groupFlags) && first ? first->next : first, x, y, dx, dy);
            continue;
        }
        if (EtxObject* page = EtxPageOfElement(e)) {
            LeafMin(EtxPageOf(page)->group, x, y, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y);
            continue;
        }
        EEL_MER m{};
        if (EEL_GetObjectMer(const_cast<EEL_OBJECT*>(e), &m, nullptr) != 0) continue;
        *x = std::min({*x, m.x1 + dx, m.x2 + dx});
        *y = std::min({*y, m.y1 + dy, m.y2 + dy});
    }
}

TEST(EtxPageLayout, DefaultLetterPageAndItsNumbers) {
    EtxSource* s = ReadRtf(std::string(kHead) + "\\pgnstart5 " + Paras(3) + "}");
    ASSERT_TRUE(s);
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_TRUE(c);
    int32_t w = 0, h = 0;
    EEL_OBJECT* page = nullptr;
    ASSERT_EQ(EtxPageLayout(c, &w, &h, &page, 0), 0);
    ASSERT_TRUE(page);
    EEL_DestroyObject(page);
    EXPECT_EQ(w, 12240);
    EXPECT_EQ(h, 15840);
    EXPECT_EQ(EtxPageCurrentNumber(), 5);
    EXPECT_EQ(c->state.topMargin, 1440);
    // Nothing is left: the next page fails, so the one before is the last.
    EXPECT_EQ(EtxPageLayout(c, &w, &h, nullptr, 1), -1);
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);

    EtxPageFrame f{};
    EtxPageFrameSetup(nullptr, 'r', nullptr, &f);
    EXPECT_EQ(f.pageWidth, 12240);
    EXPECT_EQ(f.pageHeight, 15840);
    EXPECT_EQ(f.topMargin, 1440);
    EXPECT_EQ(f.bottomMargin, 1440);
    EXPECT_EQ(f.headerDistance, 720);
    EXPECT_EQ(f.footerDistance, 720);
    EXPECT_EQ(f.leftMargin, 1800);
    EXPECT_EQ(f.bodyHeight, 15840 - 2880);
    EXPECT_EQ(f.flags & 1u, 1u);
}

// Restoring a snapshot lets the section in force read its state again: a page-number format
// changed since the snapshot was taken is the one the next page uses.
// A paragraph kept together but taller than a page cannot stand whole anywhere: from the top of
// a page it goes on over the pages as any paragraph does, and the text after it follows, rather
// than moving on at every page until the document ends without it.
TEST(EtxPageLayout, AKeptParagraphTallerThanAPageGoesOnOverPages) {
    std::string words;
    for (int i = 0; i < 900; ++i) words += " Kept" + std::to_string(i);
    EtxSource* s = ReadRtf(std::string(kHead) + "\\pard\\keep" + words + "\\par\\pard After.\\par}");
    ASSERT_NE(s, nullptr);
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_NE(c, nullptr);
    std::string text;
    int32_t pages = 0;
    for (; pages < 20; ++pages) {
        int32_t w = 0, h = 0;
        EEL_OBJECT* e = nullptr;
        if (EtxPageLayout(c, &w, &h, &e, pages) != 0) break;
        std::vector<std::tuple<int32_t, int32_t, std::string>> pieces;
        etxtest::Pieces(e, 0, 0, pieces);
        for (auto& [x, y, t] : pieces) text += t + " ";
        EEL_DestroyObject(e);
    }
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
    EXPECT_GE(pages, 2);
    for (const char* w : {"Kept0 ", "Kept450 ", "Kept899 ", "After."}) EXPECT_NE(text.find(w), std::string::npos) << w;
}

TEST(EtxPageSnapshots, RestoringRereadsTheSectionsPageNumberFormat) {
    EtxSource* s = ReadRtf(std::string(kHead) + "\\pgndec " + Paras(80) + "}");
    ASSERT_TRUE(s);
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_TRUE(c);
    int32_t w = 0, h = 0;
    ASSERT_EQ(EtxPageLayout(c, &w, &h, nullptr, 0), 0);
    EtxPageSnapshot* snap = EtxPageSnapshotSave(c);
    ASSERT_TRUE(snap);
    const uint16_t before = c->state.pageNumberFormat;
    EtxSection* section = SectionOf(EtxWalkerSection(c->walker));
    ASSERT_TRUE(section);
    const uint16_t roman = uint16_t(etxtest::Word("pgnucrm"));
    ASSERT_NE(before, roman);
    section->props.pageFormat = roman;
    // Restored whole (sheet 0) and kept (the sheet right after the context's).
    for (int32_t sheet : {0, c->sheet + 1}) {
        c->state.pageNumberFormat = before;
        EtxPageSnapshotRestore(c, snap, sheet);
        EXPECT_EQ(c->state.pageNumberFormat, roman) << sheet;
    }
    EtxPageSnapshotFree(snap);
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(s);
}

TEST(EtxPageLayout, TheOutlineFlagGivesALightGreyPageOutline) {
    for (const int32_t outline : {1, 0}) {
        SCOPED_TRACE(outline);
        EtxSource* s = ReadRtf(std::string(kHead) + Paras(2) + "}");
        ASSERT_TRUE(s);
        EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, outline, nullptr, 1);
        ASSERT_TRUE(c);
        EEL_OBJECT* page = nullptr;
        int32_t w, h;
        ASSERT_EQ(EtxPageLayout(c, &w, &h, &page, 0), 0);
        int grey = 0;
        std::function<void(const EEL_OBJECT*)> walk = [&](const EEL_OBJECT* e) {
            for (; e; e = e->next) {
                if (EtxObject* pg = EtxPageOfElement(e)) walk(EtxPageOf(pg)->group);
                else if (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) == EEL_CLASS_GROUP) walk(e->u.group.first);
                else if (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) == EEL_CLASS_LINE &&
                         e->u.line.line.colour == 0xC0C0C0u) {
                    ++grey;
                    EXPECT_EQ(e->u.line.line.width.value, 30.0);
                }
            }
        };
        walk(page);
        EXPECT_EQ(grey, outline ? 4 : 0);
        EEL_DestroyObject(page);
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(s);
    }
}

TEST(EtxPageLayout, NegativeTopMarginIsExactAndVerticalAlignmentMovesTheBody) {
    EtxSectionProps p{};
    p.pageWidth = 12240, p.pageHeight = 15840, p.marginTop = -2000, p.marginBottom = 1000;
    p.marginLeft = p.marginRight = 1440, p.headerY = p.footerY = 720;
    EtxPageFrame f{};
    EtxPageFrameSetup(&p, 'r', nullptr, &f);
    EXPECT_EQ(f.topMargin, 2000);
    EXPECT_EQ(f.bodyHeight, 15840 - 3000);
    EXPECT_EQ(f.outlineInset, 30);

    struct Case {
        const char* word;
        int32_t dyTwips;  // how far the body moves against top alignment
    } cases[] = {{"", 0}, {"\\vertalb", -1}, {"\\vertalc", -2}, {"\\vertalj", -2}};
    int32_t top = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.word);
        EtxSource* s = ReadRtf(std::string(kHead) + "\\sectd" + k.word + " one\\par two\\par}");
        ASSERT_TRUE(s);
        EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
        ASSERT_TRUE(c);
        EEL_OBJECT* page = nullptr;
        int32_t w, h;
        ASSERT_EQ(EtxPageLayout(c, &w, &h, &page, 0), 0);
        ASSERT_TRUE(page);
        int32_t x = INT32_MAX, y = INT32_MAX;
        LeafMin(page, &x, &y);
        if (k.dyTwips == 0) top = y;
        else if (k.dyTwips == -1) EXPECT_GT(y - top, EtxToElement(10000, 1)) << y << " " << top;
        else {
            EXPECT_GT(y - top, EtxToElement(5000, 1));
            EXPECT_LT(y - top, EtxToElement(7000, 1));
        }
        EEL_DestroyObject(page);
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(s);
    }
}

TEST(EtxFmtDoc, SnapshotsArrangementsAndReentry) {
    const std::string rtf = std::string(kHead) + Paras(400) + "}";
    {
        // Sheet 10 first: the sheets before it are laid out once and their snapshots kept.
        Doc d(rtf);
        ASSERT_TRUE(d.doc);
        EEL_OBJECT* e = nullptr;
        ASSERT_EQ(EtxFmtDocSheet(d.doc, 10, &e), 1);
        ASSERT_TRUE(e);
        EEL_DestroyObject(e);
        EXPECT_EQ(EtxFmtDocSnapshotCount(d.doc), 12);
        for (int t = 0; t <= 11; ++t) EXPECT_TRUE(d.doc->snapshots[size_t(t)]) << t;
        EtxPageSnapshot* kept = d.doc->snapshots[5];
        ASSERT_EQ(EtxFmtDocSheet(d.doc, 3, nullptr), 1);
        EXPECT_EQ(d.doc->snapshots[5], kept);
        // Pages 3 and 4 start at different places.
        EXPECT_EQ(EtxFmtDocSnapshotsEqual(d.doc, 4), 0);
        // A remap-table revision change drops every snapshot.
        d.doc->remapRevision = 1;
        ASSERT_EQ(EtxFmtDocSheet(d.doc, 0, nullptr), 1);
        EXPECT_EQ(EtxFmtDocSnapshotCount(d.doc), 2);
        // A sheet asked for while one is being made answers 0.
        d.doc->bound = 1;
        EXPECT_EQ(EtxFmtDocSheet(d.doc, 0, nullptr), 0);
        d.doc->bound = 0;
        // Past the end; the document information then knows the final page count.
        EXPECT_EQ(EtxFmtDocSheet(d.doc, 1999, nullptr), 0);
        const EtxDocInfo* info = DocInfoOf(PageSetupOf(d.doc->context->layoutDocument)->docSettings);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->pageCount, EtxFmtDocSnapshotCount(d.doc) - 1);
        EXPECT_EQ(info->flags & 1u, 1u);
    }
    int single = 0;
    {
        Doc d(rtf);
        single = d.Sheets();
        EXPECT_GT(single, 4);
    }
    struct Case {
        uint16_t code;
        int perSheet, empty;
    } cases[] = {{2, 2, 0}, {3, 2, 1}, {4, 4, 0}, {8, 8, 0}, {9, 9, 0}, {16, 16, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        Doc d(rtf);
        d.doc->arrangement = k.code;
        EXPECT_EQ(d.Sheets(), (single + k.empty + k.perSheet - 1) / k.perSheet);
    }
    {
        // Arrangement 3: the first slot is empty and page 1 lies on the right.
        Doc d(rtf);
        d.doc->arrangement = 3;
        EEL_OBJECT* e = nullptr;
        ASSERT_EQ(EtxFmtDocSheet(d.doc, 0, &e), 1);
        ASSERT_TRUE(e);
        int32_t x = INT32_MAX, y = INT32_MAX;
        LeafMin(e, &x, &y);
        EXPECT_GE(x, EtxToElement(12240, 1));
        EXPECT_LT(x, EtxToElement(12240 + 3000, 1));
        EEL_DestroyObject(e);
    }
}

// Every formatted text of a laid-out sheet keeps the rectangle of its object at the layout's
// resolution where it stands: the layout measures a text once and moves it many times (into
// its line, paragraph, cell, column, margins), and a move with no layer behind it must not
// measure again at some other scale.
TEST(EtxFmtDoc, MovedTextsKeepTheRectangleOfTheirResolution) {
    const std::string table = "\\trowd\\trgaph108\\cellx2000\\cellx5000\\pard\\intbl A\\cell Second cell\\cell\\row "
                              "\\trowd\\trgaph108\\cellx2000\\cellx5000\\pard\\intbl\\qr 12\\cell\\qc x\\cell\\row ";
    const std::string doc = std::string(kHead) + "\\margl2880\\margr1440{\\header \\pard Header\\par}" +
                            "\\pard\\li720 Indented " + kWords + "\\par " + table + "\\pard\\qc Centred\\par}";
    struct Case {
        uint32_t format;  // a text document and a spreadsheet's pass
        int16_t resolution;
    } const cases[] = {{0x32050000u, 1}, {0x32050000u, 100}, {FMT_EXCEL97, 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.format << std::dec << " at " << k.resolution);
        EtxFmtDoc* d = EtxFmtDocCreate(ReadRtf(doc), k.format, k.resolution);
        ASSERT_TRUE(d);
        EEL_OBJECT* sheet = nullptr;
        ASSERT_EQ(EtxFmtDocSheet(d, 0, &sheet), 1);
        ASSERT_TRUE(sheet);
        int texts = 0;
        std::function<void(EEL_OBJECT*)> walk = [&](EEL_OBJECT* e) {
            for (; e; e = e->next) {
                if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) {
                    walk(e->u.group.first);
                    continue;
                }
                if (EGF_GetObjectClass(e) != EEL_CLASS_FTEXT) continue;
                auto* o = static_cast<EtxObject*>(e->u.ftext.textObject);
                if (EtxObject* page = EtxPageOfElement(e)) walk(EtxPageOf(page)->group);
                if (!o || o->kind != kTextRun) continue;
                EtxRect want{};
                ASSERT_EQ(etxobj_GetMer(o, reinterpret_cast<const EtxPlacement*>(&e->u.ftext.position), &want,
                                        k.resolution), 0);
                const EEL_MER& m = e->u.ftext.mer;
                int16_t n = 0, second = 0;
                const char* t = etxobj_GetText(o, &n, &second);
                EXPECT_TRUE(m.x1 == want.xMin && m.x2 == want.xMax && m.y1 == want.yMin && m.y2 == want.yMax)
                    << std::string(t ? t : "", size_t(t ? n : 0)) << ": (" << m.x1 << ", " << m.x2 << ", " << m.y1
                    << ", " << m.y2 << ") where it stands at (" << want.xMin << ", " << want.xMax << ", "
                    << want.yMin << ", " << want.yMax << ")";
                ++texts;
            }
        };
        walk(sheet);
        EXPECT_GE(texts, 8);
        EEL_DestroyObject(sheet);
        EtxFmtDocRelease(d);
    }
}

TEST(EtxFmtDoc, FormatFlagsAndTheSpreadsheetPass) {
    struct Case {
        uint32_t format, flags;
    } cases[] = {{0x32050000u, 0}, {0x322F0000u, 1}, {0x32190000u, 1}, {0x320D0000u, 2}, {0x321A0000u, 2}};
    int expected = -1;
    for (const Case& k : cases) {
        EtxFmtDoc* d = EtxFmtDocCreate(ReadRtf(std::string(kHead) + Paras(60) + "}"), k.format, 1);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->formatFlags, k.flags) << std::hex << k.format;
        // Without floats both ways give the same pages: one body pass, or the fitting loop too.
        int sheets = 0;
        while (sheets < 100 && EtxFmtDocSheet(d, sheets, nullptr)) ++sheets;
        if (expected < 0) expected = sheets;
        EXPECT_EQ(sheets, expected);
        EXPECT_GT(sheets, 1);
        EtxFmtDocRelease(d);
    }
}

TEST(EtxFmtDoc, CreateEgfOwnsTheSourceOnEveryPath) {
    EXPECT_EQ(EtxFmtDocCreateEGF(nullptr, 0, nullptr, nullptr), nullptr);
    EEL_OBJECT* e = EtxFmtDocCreateEGF(nullptr, 0, ReadRtf(std::string(kHead) + Paras(80) + "}"), nullptr);
    ASSERT_TRUE(e);
    EtxFmtDocFreeElement(e);
    // Past the end: nothing comes back and nothing is left behind (the leak check tells).
    EXPECT_EQ(EtxFmtDocCreateEGF(nullptr, 50, ReadRtf(std::string(kHead) + Paras(3) + "}"), nullptr), nullptr);
}

// LibreOffice's PDFs of several documents, converted in one start: page count and the
// text of each page.
struct PeerDoc {
    int pages = -1;
    std::vector<std::string> firstWords;
};

std::vector<PeerDoc> Peer(const std::vector<std::string>& docs) {
    std::vector<PeerDoc> out(docs.size());
    const std::string dir = etxtest::TempDir("etx-pages");
    if (dir.empty()) return out;
    etxtest::ConvertToPdf(dir, docs);
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string pdf = dir + "/in" + std::to_string(i) + ".pdf";
        const std::string info = etxtest::Output("pdfinfo " + pdf + " 2>/dev/null | sed -n 's/^Pages: *//p'");
        if (info.empty()) continue;
        out[i].pages = std::atoi(info.c_str());
        const std::string text = etxtest::Output("pdftotext -raw " + pdf + " - 2>/dev/null");
        std::stringstream pages(text);
        for (std::string page; std::getline(pages, page, '\f');) {
            std::istringstream words(page);
            std::string w;
            words >> w;
            out[i].firstWords.push_back(w);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return out;
}

TEST(EtxPagePeer, PageCountsAndFirstWordsMatchLibreOffice) {
    if (etxtest::Output("command -v soffice pdfinfo pdftotext").empty()) GTEST_SKIP() << "no soffice or poppler";
    const std::string letter = etxtest::kLetterPage;
    const std::string a4 = etxtest::kA4Page;
    const std::string wide = "\\paperw12240\\paperh15840\\margl2000\\margr1000\\margt1000\\margb2000\\widowctrl ";
    struct Case {
        const char* name;
        std::string rtf;
    } cases[] = {
        {"letter", std::string(kHead) + letter + Paras(90) + "}"},
        {"a4 and page breaks", std::string(kHead) + a4 + Paras(20) + "\\page " + Paras(30, kWords, 20) + "}"},
        {"margins", std::string(kHead) + wide + Paras(70) + "}"},
        {"two columns", std::string(kHead) + letter + "\\sectd\\cols2 " + Paras(120) + "}"},
        {"sections", std::string(kHead) + a4 + "\\sectd " + Paras(30) + "\\sect\\sectd\\sbknone\\cols3 " +
                         Paras(60, kWords, 30) + "\\sect\\sectd\\sbkpage " + Paras(10, kWords, 90) + "}"},
        {"keep chains", std::string(kHead) + letter + Paras(20) + "\\keepn " + Paras(6, kWords, 20) + "\\pard " +
                            Paras(40, kWords, 26) + "}"},
        {"widows", std::string(kHead) + letter + "\\fs28 " + Paras(45, "alpha beta gamma delta epsilon zeta eta theta "
                                                                       "iota kappa lambda mu nu xi omicron pi rho sigma "
                                                                       "tau upsilon phi chi psi omega alpha beta gamma "
                                                                       "delta epsilon zeta eta theta iota kappa lambda") +
                       "}"},
    };
    std::vector<std::string> docs;
    for (const Case& c : cases) docs.push_back(c.rtf);
    const std::vector<PeerDoc> peers = Peer(docs);
    int pages = 0, same = 0;
    for (size_t i = 0; i < docs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const PeerDoc& peer = peers[i];
        if (peer.pages < 1) GTEST_SKIP() << "LibreOffice made no PDF";
        EXPECT_GT(peer.pages, 1);
        Doc d(c.rtf);
        ASSERT_TRUE(d.doc);
        const int ours = d.Sheets();
        EXPECT_EQ(ours, peer.pages);
        for (int p = 0; p < std::min(ours, peer.pages); ++p) {
            const std::string mine = FirstWord(d.doc->snapshots[size_t(p)], etxobj_FirstChild(d.doc->source->root));
            const std::string theirs = p < int(peer.firstWords.size()) ? peer.firstWords[size_t(p)] : "";
            ++pages;
            if (mine == theirs) ++same;
            else ADD_FAILURE() << "page " << p + 1 << ": " << mine << " against " << theirs;
        }
    }
    // Without floats every page starts at LibreOffice's word.
    EXPECT_EQ(same, pages);
}

}  // namespace

namespace {

using namespace etx;

// A bordered paragraph joined by the next one with the same borders hides its bottom line, which
// still goes wherever its frame goes: across the page's left margin too, where it spans what the
// visible top line spans. The walk that moves a column passes over hidden elements.
TEST(EtxPageBorders, AHiddenBottomLineMovesWithTheFrameItBelongsTo) {
    const std::string frame = "\\pard\\brdrt\\brdrs\\brdrw10\\brdrb\\brdrs\\brdrw10 ";
    for (const char* margin : {"\\margl2880", "\\margl1440\\cols2"}) {
        SCOPED_TRACE(margin);
        EtxSource* s = ReadRtf(std::string(kHead) + margin + " " + frame + "One\\par " + frame + "Two\\par}");
        ASSERT_TRUE(s);
        EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
        ASSERT_TRUE(c);
        EEL_OBJECT* page = nullptr;
        int32_t w = 0, h = 0;
        ASSERT_EQ(EtxPageLayout(c, &w, &h, &page, 0), 0);
        ASSERT_TRUE(page);
        // The horizontal lines (x from, x to, visible), top to bottom.
        std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> lines;
        std::function<void(const EEL_OBJECT*)> walk = [&](const EEL_OBJECT* e) {
            for (; e; e = e->next) {
                auto* o = const_cast<EEL_OBJECT*>(e);
                if (EGF_GetObjectClass(o) == EEL_CLASS_GROUP) walk(e->u.group.first);
                if (EtxObject* held = EtxPageOfElement(e)) walk(EtxPageOf(held)->group);
                if (EGF_GetObjectClass(o) != EEL_CLASS_LINE) continue;
                const EEL_POINT a = e->u.line.start, b = e->u.line.end;
                if (a.y == b.y) lines.emplace_back(a.y, std::min(a.x, b.x), std::max(a.x, b.x), EEL_FLAG_VIS(e->flags) != 0);
            }
        };
        walk(page);
        std::sort(lines.begin(), lines.end());
        // One's top, Two's bottom and One's hidden bottom (the between border is none: no line).
        std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> shown, hidden;
        for (const auto& l : lines) (std::get<3>(l) ? shown : hidden).push_back(l);
        ASSERT_EQ(shown.size(), 2u);
        ASSERT_EQ(hidden.size(), 1u);
        const auto& [top, x0, x1, v0] = shown[0];
        const auto& [bottom, bx0, bx1, v1] = shown[1];
        const auto& [y, hx0, hx1, v2] = hidden[0];
        EXPECT_EQ(hx0, x0);
        EXPECT_EQ(hx1, x1);
        EXPECT_EQ(bx0, x0);
        EXPECT_GT(y, top);
        EXPECT_LT(y, bottom);
        EEL_DestroyObject(page);
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(s);
    }
}

TEST(EtxPageBorders, PositionsAroundTheTextOrFromTheEdgeAndDoubleLines) {
    EtxSectionProps p{};
    p.pageWidth = 12240, p.pageHeight = 15840;
    p.marginLeft = p.marginRight = 1440, p.marginTop = p.marginBottom = 1440;
    p.headerY = p.footerY = 720;
    p.borderOptions = int32_t(kPropUnset);
    for (EtxBorder& b : p.borders) b = EtxBorder{0, 20, 100, 0, 0};
    EtxPageFrame f{};
    EtxPageFrameSetup(&p, 'r', nullptr, &f);
    EtxPageBorderLine l[8];
    ASSERT_EQ(EtxPageBorderLines(&p, &f, 1, l), 4);
    // Around the text: each line out by its spacing and half its width.
    EXPECT_EQ(l[0].y, 1440 - 110);
    EXPECT_EQ(l[1].x, 1440 - 110);
    EXPECT_EQ(l[2].y, 15840 - 1440 + 110);
    EXPECT_EQ(l[3].x, 12240 - 1440 + 110);
    // Horizontal lines run between the side lines' centres.
    EXPECT_EQ(l[0].x, 1330);
    EXPECT_EQ(l[0].length, 12240 - 2 * 1330);
    EXPECT_EQ(l[1].y, 1330);
    // From the page edge; the header widens the top.
    p.borderOptions = 0x20;
    ASSERT_EQ(EtxPageBorderLines(&p, &f, 1, l), 4);
    EXPECT_EQ(l[0].y, 110);
    EXPECT_EQ(l[3].x, 12240 - 110);
    p.borderOptions = 0;
    p.borderFlags = 1;
    ASSERT_EQ(EtxPageBorderLines(&p, &f, 1, l), 4);
    EXPECT_EQ(l[0].y, 720 - 110);
    // First page only, and all but the first.
    p.borderOptions = 1;
    EXPECT_EQ(EtxPageBorderLines(&p, &f, 0, l), 0);
    p.borderOptions = 2;
    EXPECT_EQ(EtxPageBorderLines(&p, &f, 1, l), 0);
    EXPECT_EQ(EtxPageBorderLines(&p, &f, 0, l), 4);
    // Double sides: outward by default, inward for 0x21 and 0x29.
    p.borderFlags = 0;
    p.borders[0].flags = 2;
    p.borders[2].flags = 2;
    struct Case {
        int32_t options, topSecond, bottomSecond;
    } cases[] = {{0, 1330 - 40, 14510 + 44}, {0x21, 110 + 40, 15730 - 44}, {0x29, 110 + 40, 15730 - 44}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        p.borderOptions = c.options;
        ASSERT_EQ(EtxPageBorderLines(&p, &f, 1, l), 6);
        int32_t top = -1, bottom = -1;
        for (int i = 0; i < 6; ++i) {
            if (l[i].side == 4) top = l[i].y;
            if (l[i].side == 6) bottom = l[i].y;
        }
        EXPECT_EQ(top, c.topSecond);
        EXPECT_EQ(bottom, c.bottomSecond);
    }
    // No border at all.
    for (EtxBorder& b : p.borders) b.flags = 1;
    EXPECT_EQ(EtxPageBorderLines(&p, &f, 1, l), 0);
}

}  // namespace
