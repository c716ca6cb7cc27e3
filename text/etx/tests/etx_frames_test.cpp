// Positioned-frame paragraphs as the reader links them and the page layout gathers and places
// them, against LibreOffice's rendering of the same RTF.
#include "etxegf.h"
#include "etxfdoc.h"
#include "etxlayd.h"
#include "etxlays.h"
#include "etxofrm.h"
#include "etxoshp.h"
#include "etxopage.h"
#include "etxopgh.h"
#include "etxsrc.h"
#include "rtfctlwd.h"

#include "etx_draw_util.h"
#include "etx_page_view.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/eel.h"
#include "vx/fmt.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;
using etxtest::Pieces;

const char* kHead =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\paperw12240\\paperh15840"
    "\\margl1440\\margr1440\\margt1440\\margb1440\\fs24 ";
const char* kWords = "the quick brown fox jumps over the lazy dog while seven wizards quietly judge boxing matches";
const char* kFrameWords = "\\pvpg\\phpg\\posx6480\\posy4320\\absw3600\\dxfrtext180\\dfrmtxtx180\\dfrmtxty0 ";

std::string Body(int from, int count, bool twice) {
    std::string out;
    for (int i = from; i < from + count; ++i)
        out += "\\pard P" + std::to_string(i) + " " + kWords + (twice ? std::string(" ") + kWords : "") + "\\par ";
    return out;
}

// Two body paragraphs, a page-placed frame, and body text to flow around it.
std::string FrameDoc() {
    return std::string(kHead) + Body(0, 2, false) + "\\pard" + kFrameWords + "FRAMED words inside the frame " +
           kWords + "\\par " + Body(2, 19, true) + "}";
}

EtxObject* FrameOfParagraph(EtxObject* p) { return reinterpret_cast<EtxObject*>(EtxParaGetCallerWord(p)); }

std::vector<EtxObject*> Paragraphs(EtxObject* root) {
    std::vector<EtxObject*> out;
    for (EtxObject* o = etxobj_FirstChild(root); o; o = etxobj_WalkNext(o))
        if (o->kind == kParagraph) out.push_back(o);
    return out;
}

// Paragraphs with equal frame words make one frame, linked from its first and latest
// paragraph; other words start a frame of their own; a plain paragraph ends the run; cells
// take no frame.
TEST(EtxFrameReading, FramedParagraphsAreLinkedToTheirFrames) {
    const std::string other = "\\pvpg\\phpg\\posx1440\\posy9000\\absw2000 ";
    EtxSource* s = ReadRtf(std::string(kHead) + "\\pard plain one\\par \\pard" + kFrameWords + "A\\par \\pard" +
                           kFrameWords + "B\\par \\pard" + kFrameWords + "C\\par \\pard" + other +
                           "D\\par \\pard plain two\\par }");
    ASSERT_TRUE(s);
    const std::vector<EtxObject*> p = Paragraphs(s->root);
    ASSERT_GE(p.size(), 6u);
    EXPECT_FALSE(FrameOfParagraph(p[0]));
    EtxObject* f = FrameOfParagraph(p[1]);
    ASSERT_TRUE(FrameOf(f));
    EXPECT_EQ(FrameOfParagraph(p[3]), f);  // the latest
    EXPECT_FALSE(FrameOfParagraph(p[2]));  // neither first nor latest
    EXPECT_EQ(FrameOf(f)->first, p[1]);
    EXPECT_EQ(FrameOf(f)->last, p[3]);
    EXPECT_EQ(FrameOf(f)->width, 3600);
    EXPECT_EQ(FrameOf(f)->hOffset, 6480);
    EXPECT_EQ(FrameOf(f)->vOffset, 4320);
    EXPECT_EQ(FrameOf(f)->distanceX, 180);
    EXPECT_TRUE(FrameOf(f)->document);  // the page its content is laid out in
    EtxObject* g = FrameOfParagraph(p[4]);
    ASSERT_TRUE(FrameOf(g));
    EXPECT_NE(g, f);
    EXPECT_EQ(FrameOf(g)->hOffset, 1440);
    EXPECT_FALSE(FrameOfParagraph(p[5]));
    EtxSrcDestroy(s);
    // Frame words in a table's cells leave the cells in their row.
    s = ReadRtf(std::string(kHead) + "\\trowd\\cellx3000\\cellx6000\\pard\\intbl" + kFrameWords +
                "a\\cell b\\cell\\row \\pard after\\par }");
    ASSERT_TRUE(s);
    for (EtxObject* q : Paragraphs(s->root)) EXPECT_FALSE(FrameOfParagraph(q));
    EtxSrcDestroy(s);
}

// The first laid-out piece of text starting with `word`: its left and the top of its line in
// twips.
bool Find(const EEL_OBJECT* e, int32_t dx, int32_t dy, const std::string& word, int32_t* x, int32_t* y) {
    std::vector<etxtest::PageText> texts;
    etxtest::PageTexts(e, dx, dy, texts);
    for (const etxtest::PageText& t : texts)
        if (t.text.rfind(word, 0) == 0) {
            *x = t.x, *y = t.top;
            return true;
        }
    return false;
}


struct PeerWord {
    double x = -1, y = -1;
};

// LibreOffice's first occurrence of each word on page 1, in twips.
std::map<std::string, PeerWord> PeerWords(const std::string& rtf) {
    std::map<std::string, PeerWord> out;
    const std::string dir = etxtest::TempDir("etx-frames");
    if (dir.empty()) return out;
    etxtest::WriteAll(dir + "/in.rtf", rtf);
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir " + dir + " in.rtf >/dev/null 2>&1");
    const std::string box = etxtest::Output("pdftotext -bbox -f 1 -l 1 " + dir + "/in.pdf - 2>/dev/null");
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]+)</word>)re");
    for (auto it = std::sregex_iterator(box.begin(), box.end(), word); it != std::sregex_iterator(); ++it) {
        const std::string w = (*it)[3];
        if (!out.count(w)) out[w] = PeerWord{std::atof((*it)[1].str().c_str()) * 20, std::atof((*it)[2].str().c_str()) * 20};
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return out;
}

// The framed words stand where LibreOffice puts them, within 3 pixels at 100 dpi, measured
// from the first body line; where they stand on our page comes back.
void ExpectFramedWhereLibreOffice(const EEL_OBJECT* page, const std::map<std::string, PeerWord>& peer, int32_t* fx,
                                  int32_t* fy) {
    int32_t x0 = 0, y0 = 0;
    ASSERT_TRUE(Find(page, 0, 0, "P0", &x0, &y0));
    ASSERT_TRUE(Find(page, 0, 0, "FRAMED", fx, fy));
    const double tolerance = 3 * 14.4;
    EXPECT_NEAR(*fx - x0, peer.at("FRAMED").x - peer.at("P0").x, tolerance);
    EXPECT_NEAR(*fy - y0, peer.at("FRAMED").y - peer.at("P0").y, tolerance);
}

// The reader links the framed paragraph, the walker gathers it into its frame, and the page
// places it where LibreOffice does, with the body's lines stopping left of it.
// A document read and its first page laid out; all of it goes with the value.
struct LaidOutPage {
    explicit LaidOutPage(const std::string& rtf) : s(ReadRtf(rtf)) {
        if (s) c = EtxPageContextCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0, nullptr, 1);
        int32_t w = 0, h = 0;
        laid = c && EtxPageLayout(c, &w, &h, &page, 0) == 0;
    }
    ~LaidOutPage() {
        if (page) EEL_DestroyObject(page);
        if (c) EtxLayoutContextRelease(c);
        if (s) EtxSrcDestroy(s);
    }
    LaidOutPage(const LaidOutPage&) = delete;
    LaidOutPage& operator=(const LaidOutPage&) = delete;
    // The frame standing in the body's list once the page is laid out.
    EtxObject* Frame() const {
        for (EtxObject* o = etxobj_FirstChild(s->root); o; o = etxobj_WalkNext(o))
            if (o->kind == kFrame) return o;
        return nullptr;
    }
    EtxSource* s = nullptr;
    EtxLayoutContext* c = nullptr;
    EEL_OBJECT* page = nullptr;
    bool laid = false;
};

TEST(EtxFramePeers, APositionedFrameStandsWhereLibreOfficePutsItAndTextFlowsAroundIt) {
    const std::string rtf = FrameDoc();
    const std::map<std::string, PeerWord> peer = PeerWords(rtf);
    if (!peer.count("FRAMED") || !peer.count("P0")) GTEST_SKIP() << "LibreOffice gave no PDF";
    LaidOutPage laid(rtf);
    ASSERT_TRUE(laid.laid);
    EtxSource* s = laid.s;
    EtxLayoutContext* c = laid.c;
    EEL_OBJECT* page = laid.page;
    // The frame now stands in the body's list, its paragraph in its own content.
    EtxObject* frame = laid.Frame();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(FrameOf(frame)->content);
    EXPECT_EQ(EtxCtxHasFloat(c, frame), 1);
    for (EtxObject* p : Paragraphs(s->root)) EXPECT_FALSE(FrameOfParagraph(p));
    int32_t fx = 0, fy = 0;
    ExpectFramedWhereLibreOffice(page, peer, &fx, &fy);
    // Body lines beside the frame end left of it: they hold about half of a full line.
    std::vector<std::tuple<int32_t, int32_t, std::string>> pieces;
    Pieces(page, 0, 0, pieces);
    const EtxFrame* f = FrameOf(frame);
    std::map<int32_t, size_t> besideLines, belowLines;
    for (auto& [x, y, t] : pieces) {
        if (x >= fx - 180 && x < fx + f->width) continue;  // the frame's own lines
        if (y > fy && y < fy + f->height - 200) besideLines[y] += t.size();
        else if (y > fy + f->height + 600 && y < 12000) belowLines[y] += t.size();
    }
    ASSERT_GT(besideLines.size(), 1u);
    ASSERT_GT(belowLines.size(), 1u);
    auto mean = [](const std::map<int32_t, size_t>& m) {
        double n = 0;
        for (auto& [y, k] : m) n += double(k);
        return n / double(m.size());
    };
    EXPECT_LT(mean(besideLines), 0.7 * mean(belowLines));
}

// The last framed paragraph's shading lies under the whole frame, below its text.
TEST(EtxFrameShading, TheLastParagraphsShadingCoversTheFrame) {
    const std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
                            "{\\colortbl;\\red200\\green200\\blue200;}\\fs24 " + Body(0, 2, false) + "\\pard" +
                            kFrameWords + "\\cbpat1\\shading10000 FRAMED shaded " + kWords + "\\par " +
                            Body(2, 6, true) + "}";
    LaidOutPage laid(rtf);
    ASSERT_TRUE(laid.laid);
    EtxObject* frame = laid.Frame();
    ASSERT_TRUE(frame);
    const EtxFrame* f = FrameOf(frame);
    auto* elements = static_cast<EEL_OBJECT*>(f->elements);
    ASSERT_TRUE(elements && elements->u.group.first);
    // The first member is the shading, as tall as the frame and as wide.
    EEL_OBJECT* under = elements->u.group.first;
    ASSERT_EQ(EGF_GetObjectClass(under), EEL_CLASS_GROUP);
    ASSERT_TRUE(under->u.group.first);
    EEL_MER m;
    ASSERT_EQ(EEL_GetObjectMer(under->u.group.first, &m, nullptr), 0);
    EXPECT_NEAR(std::abs(m.y2 - m.y1), EtxToElement(f->height, 1), EtxToElement(40, 1));
    EXPECT_NEAR(std::abs(m.x2 - m.x1), EtxToElement(f->width, 1), EtxToElement(40, 1));
}

// A frame whose words go on into a header's paragraph takes only the body's paragraphs: the
// header, freed when the group round it ends, leaves nothing of it to the frame laid out later.
TEST(EtxFrameShading, AFrameGoingOnIntoAHeaderIsLaidOutFromItsOwnParagraphs) {
    const std::string rtf = std::string(kHead) + Body(0, 1, false) + "\\pard" + kFrameWords + "FRAMED one\\par " +
                            "{{\\headerf\\pard" + kFrameWords + "header words\\par}}" + Body(1, 2, false) + "}";
    LaidOutPage laid(rtf);
    ASSERT_TRUE(laid.laid);
    EtxObject* frame = laid.Frame();
    ASSERT_TRUE(frame);
    const EtxFrame* f = FrameOf(frame);
    ASSERT_TRUE(f->content && f->last);
    EXPECT_EQ(etxobj_Parent(f->last), f->content);
}

// A frame's paragraphs lie in one text: a header or a note read right after a framed body
// paragraph, with the frame's words still in force or given again, neither goes on with the
// body's frame nor takes it, so the frame ends where the body's framed paragraphs end.
TEST(EtxFrameReading, AHeaderOrANoteAfterAFramedParagraphLeavesTheBodysFrameAlone) {
    const std::string again = std::string("\\pard") + kFrameWords;
    for (const std::string& between :
         {std::string("{\\header head\\par}"), std::string("{\\header{\\par}head\\par}{\\footnote n}"),
          "{\\header" + again + "head\\par}", std::string("{\\footnote note\\par}")}) {
        SCOPED_TRACE(between);
        const std::string rtf = std::string(kHead) + "\\pard plain\\par {\\pard" + kFrameWords + "FRAMED\\par " +
                                between + "}\\pard after\\par }";
        LaidOutPage laid(rtf);
        ASSERT_TRUE(laid.laid);
        EtxObject* frame = laid.Frame();
        ASSERT_TRUE(FrameOf(frame) && FrameOf(frame)->content);
        // What the frame took: the framed paragraph alone (and the page it is laid out in).
        EXPECT_EQ(Paragraphs(FrameOf(frame)->content).size(), 1u);
        std::string taken;
        EtxTreeText(FrameOf(frame)->content, &taken);
        EXPECT_NE(taken.find("FRAMED"), std::string::npos);
        EXPECT_EQ(taken.find("after"), std::string::npos);
        const std::vector<EtxObject*> body = Paragraphs(laid.s->root);
        ASSERT_FALSE(body.empty());
        EXPECT_EQ(etxobj_Parent(body.back()), laid.s->root);
    }
}

// Frame words in an embedded object's result: the frame the body's walk meets takes the
// object, and no paragraph of the result names the frame afterwards (through it the frame held
// itself, and the document was never freed).
TEST(EtxFrameReading, AnObjectsResultInsideAFrameNamesNoFrame) {
    LaidOutPage laid(std::string(kHead) + "{\\object\\result\\posy\\par} after\\par }");
    ASSERT_TRUE(laid.laid);
    EtxObject* frame = laid.Frame();
    ASSERT_TRUE(FrameOf(frame) && FrameOf(frame)->content);
    int named = 0, paragraphs = 0;
    std::vector<EtxObject*> groups{FrameOf(frame)->content};
    for (size_t k = 0; k < groups.size(); ++k)
        for (EtxObject* o = etxobj_FirstChild(groups[k]); o; o = o == etxobj_LastChild(groups[k]) ? nullptr : etxobj_Next(o)) {
            if (o->kind == kParagraph && ++paragraphs && FrameOfParagraph(o) == frame) ++named;
            if (etxobj_FirstChild(o)) groups.push_back(o);
        }
    EXPECT_GT(paragraphs, 0);
    EXPECT_EQ(named, 0);
}

// Frame words in force over a text box, a shape's text or an annotation whose section break
// (or the document's end, in a shape's text still open) ends the section of a header read
// before it: the header's paragraph names the frame that takes the box. Through it the frame
// held itself, and nothing of the document was freed.
TEST(EtxFrameReading, AFrameTakingATextHeldBesideTheTreeIsFreedWithTheDocument) {
    const auto blocks = [] {
        int32_t inUse = 0, allocations = 0, peak = 0;
        RMM_GetRMMStatistics(&inUse, &allocations, &peak, nullptr, nullptr);
        return inUse;
    };
    // The formatted document holds the source; each sheet holds the document.
    const auto produce = [](const std::string& rtf) {
        EtxSource* s = EtxSrcCreate(nullptr, FMT_RTF);
        ASSERT_TRUE(s);
        EtxSrcAppendRtf(s, rtf.data(), int32_t(rtf.size()));
        EtxSrcAppendRtf(s, nullptr, 0);
        EtxFmtDoc* d = EtxFmtDocCreate(s, FMT_RTF, 1);
        ASSERT_TRUE(d);
        for (int32_t sheet = 0; sheet < 4; ++sheet) etxobj_Release(EtxFmtDocProduceSheet(d, sheet, 1));
        EtxFmtDocRelease(d);
    };
    for (const char* rtf : {"0\\absh\\par{\\header\\cell}\\do\\dptxbxtext\\sect\\",
                            "0\\absh\\par{\\header\\cell}{\\shp{\\*\\shpinst{\\shptxt\\sect}}}\\sect\\",
                            "0\\absh\\par{\\header\\cell}{\\*\\atnid x}{\\*\\annotation\\sect}\\",
                            "0s0\\absh\\par{\\header\\cell}\\shp\\shptxt\\"}) {
        SCOPED_TRACE(rtf);
        produce(rtf);  // the first run fills the tables and caches kept for the process
        const int32_t before = blocks();
        produce(rtf);
        EXPECT_EQ(blocks(), before);
    }
}

// The footnote area: its notes stand 250 twips down under the separator, an area they fit
// becomes 250 twips taller than they are, and notes that do not fit go on from where they stopped, under
// a separator across the text.
TEST(EtxFrameNotes, TheFootnoteAreaKeepsRoomForItsSeparatorAndCarriesOverWhatDoesNotFit) {
    EtxSource* body = ReadRtf(std::string(kHead) + Body(0, 3, false) + "}");
    ASSERT_TRUE(body);
    EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(body->root), nullptr, nullptr, 0, nullptr, 1);
    ASSERT_TRUE(c);
    int32_t w = 0, h = 0;
    ASSERT_EQ(EtxPageLayout(c, &w, &h, nullptr, 0), 0);
    ASSERT_TRUE(c->page);
    struct Case {
        const char* name;
        int notes;
        int32_t height;
        bool exact, carried;
    } cases[] = {{"all fit", 2, 3000, false, false}, {"cut by the exact height", 8, 900, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EtxSource* notes = ReadRtf(std::string(kHead) + Body(0, k.notes, false) + "}");
        ASSERT_TRUE(notes);
        EtxObject* frame = etxofrm_Create();
        EtxFrame* f = FrameOf(frame);
        f->content = etxgroup_Create();
        while (EtxObject* o = etxobj_FirstChild(notes->root)) {
            if (o->kind == kPageSetup) break;
            etxobj_Unlink(o);
            etxobj_AppendChild(f->content, o);
        }
        f->flags |= 4u | 16u;
        f->height = k.height;
        if (k.exact) f->flags |= 2u;
        // Notes carried over from the page before draw the separator across the text.
        EtxCtxSetContinuedNote(c, k.carried ? etxgroup_Create() : nullptr);
        ASSERT_EQ(EtxFrameLayout(frame, &c->state, 1), 0);
        EtxCtxSetContinuedNote(c, nullptr);
        std::vector<std::tuple<int32_t, int32_t, std::string>> pieces;
        Pieces(static_cast<EEL_OBJECT*>(f->elements), 0, 0, pieces);
        ASSERT_FALSE(pieces.empty());
        EXPECT_NEAR(std::get<1>(pieces.front()), 250, 2);  // the first note's line top
        const EEL_OBJECT* separator = nullptr;
        for (const EEL_OBJECT* e = static_cast<EEL_OBJECT*>(f->elements)->u.group.first; e; e = e->next)
            if (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) == EEL_CLASS_LINE) separator = e;
        ASSERT_TRUE(separator);
        const int32_t length = separator->u.line.end.x - separator->u.line.start.x;
        if (k.carried) {
            // Where the notes go on from, inside the area's content.
            ASSERT_TRUE(f->resume);
            bool inside = false;
            for (EtxObject* up = etxobj_Parent(f->resume); up && !inside; up = etxobj_Parent(up))
                inside = up == f->content;
            EXPECT_TRUE(inside);
            EXPECT_NEAR(length, EtxToElement(12240 - 2 * 1440, 1), 4);
        } else {
            EXPECT_FALSE(f->resume);
            // Notes that fit make the area: their height and the 250 twips above them.
            EXPECT_NEAR(f->height, std::get<1>(pieces.back()) + 274, 3);
            EXPECT_NEAR(length, EtxToElement(2880, 1), 4);
        }
        etxobj_Release(frame);
        EtxSrcDestroy(notes);
    }
    EtxLayoutContextRelease(c);
    EtxSrcDestroy(body);
}

// A frame and its copies stand on the page as one float: placing a copy moves it, and it
// leaves the page with the last of them, whichever goes first, context or frames.
TEST(EtxFrameCopies, CopiesShareOneFloat) {
    EtxFramePage page{12240, 15840, 1440, 0, 1, 9360, 0, 0};
    for (bool contextFirst : {false, true}) {
        SCOPED_TRACE(contextFirst ? "context released first" : "frames released first");
        EtxLayoutContext* c = EtxLayoutContextCreate(nullptr, 1);
        EtxLayoutState& st = c->state;
        st.leftMargin = 1440, st.topMargin = 1440, st.bottomMargin = 1440, st.currentX = 1440;
        EtxObject* o = etxofrm_Create();
        EtxFrame* f = FrameOf(o);
        f->hReference = uint16_t(etxtest::Word("phpg")), f->vReference = uint16_t(etxtest::Word("pvpg"));
        f->hAlignment = f->vAlignment = kPropUnset;
        f->width = 2000, f->height = 1000, f->hOffset = 4000, f->vOffset = 3000;
        ASSERT_EQ(EtxFramePlace(o, &st, &page), 0);
        ASSERT_EQ(c->floatCount, 1);
        EtxObject* copy = etxobj_Copy(o);
        ASSERT_TRUE(copy);
        EXPECT_EQ(EtxCtxHasFloat(c, copy), 1);
        FrameOf(copy)->vOffset = 5000;
        ASSERT_EQ(EtxFramePlace(copy, &st, &page), 0);
        EXPECT_EQ(c->floatCount, 1);
        ASSERT_TRUE(c->floats);
        EXPECT_EQ(c->floats->top, 5000);
        EXPECT_EQ(c->floats->flags & 1u, 0u);  // moved
        if (contextFirst) {
            EtxLayoutContextRelease(c);
            etxobj_Release(o);
            etxobj_Release(copy);
            continue;
        }
        etxobj_Release(o);
        EXPECT_EQ(c->floatCount, 1);
        EXPECT_EQ(EtxCtxHasFloat(c, copy), 1);
        etxobj_Release(copy);
        EXPECT_EQ(c->floatCount, 0);
        EXPECT_EQ(c->floats, nullptr);
        EtxLayoutContextRelease(c);
    }
}

// A bordered frame of a given size shows its border round the whole frame, where LibreOffice
// draws it, not only round its text.
TEST(EtxFramePeers, ABorderedFrameIsBoxedAtItsSize) {
    if (etxtest::Output("command -v soffice pdftoppm").empty()) GTEST_SKIP() << "no soffice or poppler";
    const std::string rtf = std::string(kHead) + "\\pard Before.\\par\\pard\\pvpg\\phpg\\posx2880\\posy4320\\absw3600"
                            "\\absh-2000\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0\\box\\brdrs\\brdrw20 Boxed words.\\par"
                            "\\pard\\plain\\fs24 After.\\par}";
    const std::string dir = etxtest::TempDir("etx-frame-box");
    ASSERT_FALSE(dir.empty());
    etxtest::ConvertToPdf(dir, {rtf});
    etxtest::Output("cd " + dir + " && pdftoppm -r 100 -gray -f 1 -l 1 -singlefile in0.pdf in0 >/dev/null 2>&1");
    const etxtest::Gray peer = etxtest::ReadPgm(dir + "/in0.pgm");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (peer.px.empty()) GTEST_SKIP() << "LibreOffice made no page";
    EtxSource* s = ReadRtf(rtf);
    ASSERT_TRUE(s);
    EtxFmtDoc* doc = EtxFmtDocCreate(s, 0x32050000u, 100);
    ASSERT_TRUE(doc);
    EEL_OBJECT* page = nullptr;
    ASSERT_EQ(EtxFmtDocSheet(doc, 0, &page), 1);
    const etxtest::Gray ours = etxtest::Draw(page);
    EEL_DestroyObject(page);
    EtxFmtDocRelease(doc);
    const auto peerRows = etxtest::Bands(etxtest::Lines(peer, true, 150)), peerCols = etxtest::Bands(etxtest::Lines(peer, false, 80));
    const auto ourRows = etxtest::Bands(etxtest::Lines(ours, true, 150)), ourCols = etxtest::Bands(etxtest::Lines(ours, false, 80));
    std::string shown = "peer rows";
    for (double v : peerRows) shown += " " + std::to_string(int(v));
    shown += " cols";
    for (double v : peerCols) shown += " " + std::to_string(int(v));
    shown += " | ours rows";
    for (double v : ourRows) shown += " " + std::to_string(int(v));
    shown += " cols";
    for (double v : ourCols) shown += " " + std::to_string(int(v));
    SCOPED_TRACE(shown);
    ASSERT_EQ(peerRows.size(), 2u);
    ASSERT_EQ(peerCols.size(), 2u);
    ASSERT_EQ(ourRows.size(), 2u);
    ASSERT_EQ(ourCols.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(ourRows[k], peerRows[k], 3) << k;
        EXPECT_NEAR(ourCols[k], peerCols[k], 3) << k;
    }
}

// A frame placed by its paragraph (\pvpara) stands where that paragraph begins on the page,
// as LibreOffice puts it.
TEST(EtxFramePeers, AParagraphPlacedFrameStandsAtItsParagraph) {
    std::string rtf = kHead;
    for (int i = 0; i < 8; ++i)
        rtf += "\\pard P" + std::to_string(i) + " some words of the body that fill a line or two of text across the page width here.\\par ";
    rtf += "\\pard\\pvpara\\phmrg\\posx4000\\posy0\\absw3000\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0 FRAMED words.\\par\\pard\\plain\\fs24 ";
    for (int i = 0; i < 8; ++i)
        rtf += "\\pard Q" + std::to_string(i) + " more words of the body that fill a line or two of text across the page width here.\\par ";
    rtf += "}";
    const std::map<std::string, PeerWord> peer = PeerWords(rtf);
    if (!peer.count("FRAMED") || !peer.count("P0")) GTEST_SKIP() << "LibreOffice gave no PDF";
    LaidOutPage laid(rtf);
    ASSERT_TRUE(laid.laid);
    EEL_OBJECT* page = laid.page;
    int32_t fx = 0, fy = 0;
    ExpectFramedWhereLibreOffice(page, peer, &fx, &fy);
}

// A paragraph-placed frame holding a table, after a frame and before a paragraph-placed
// shape, whose float lies within 200 twips below another float: the block starts at its
// float. Each case breaks one of the conditions and leaves the block where it was.
TEST(EtxFramePlacement, ATableFrameJustBelowAFloatStartsTheBlockAtItsFloat) {
    struct Case {
        const char* name;
        int otherL, otherR, otherT, otherB;  // the other float
        int ownTop, blockPos;
        bool prevFrame, shapeByPara, table;
        int expected;
    } cases[] = {
        {"float in the band", 2000, 5000, 2700, 2900, 3000, 1000, true, true, true, 3000},
        {"float ending at the band's top", 2000, 5000, 2500, 2799, 3000, 1000, true, true, true, 1000},
        {"float touching the band's top", 2000, 5000, 2500, 2800, 3000, 1000, true, true, true, 3000},
        {"float beside the frame", 6000, 8000, 2700, 2900, 3000, 1000, true, true, true, 1000},
        {"frame not below the block", 2000, 5000, 2700, 2900, 3000, 3500, true, true, true, 3500},
        {"no frame before", 2000, 5000, 2700, 2900, 3000, 1000, false, true, true, 1000},
        {"shape placed by the margin", 2000, 5000, 2700, 2900, 3000, 1000, true, false, true, 1000},
        {"no table in the frame", 2000, 5000, 2700, 2900, 3000, 1000, true, true, false, 1000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EtxSource* src = ReadRtf(std::string(kHead) + "\\trowd\\cellx3000 \\pard\\intbl A\\cell\\row " +
                                 "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright500\\shpbottom500\\shpbxcolumn" +
                                 (k.shapeByPara ? "\\shpbypara" : "\\shpbymargin") +
                                 "\\shpwr2{\\sp{\\sn shapeType}{\\sv 1}}}}\\pard B\\par}");
        ASSERT_TRUE(src);
        EtxObject *row = nullptr, *shape = nullptr, *para = nullptr;
        for (EtxObject* o = etxobj_FirstChild(src->root); o; o = etxobj_WalkNext(o)) {
            if (o->kind == kTableRow && !row) row = o;
            if (o->kind == kShape && !shape) shape = o;
            if (o->kind == kParagraph && row && !para) para = o;
        }
        ASSERT_TRUE(row && shape && para);
        EtxObject* inner = k.table ? row : para;
        etxobj_Unlink(inner);
        etxobj_Unlink(shape);
        EtxObject* parent = etxgroup_Create();
        EtxObject* before = k.prevFrame ? etxofrm_Create() : etxgroup_Create();
        EtxObject* frame = etxofrm_Create();
        EtxObject* content = etxgroup_Create();
        ASSERT_TRUE(parent && before && frame && content);
        etxobj_AppendChild(content, inner);
        EtxFrame* f = FrameOf(frame);
        f->content = content;
        f->vReference = uint16_t(etxtest::Word("pvpara"));
        etxobj_AppendChild(parent, before);
        etxobj_AppendChild(parent, frame);
        etxobj_AppendChild(parent, shape);
        EtxLayoutContext* c = EtxLayoutContextCreate(nullptr, 1);
        ASSERT_TRUE(c);
        EtxFloatRect own{2000, 5000, k.ownTop, k.ownTop + 1000, 2u, nullptr, nullptr, 1, nullptr, nullptr};
        EtxFloatRect other{k.otherL, k.otherR, k.otherT, k.otherB, 2u, nullptr, nullptr, 1, nullptr, nullptr};
        ASSERT_EQ(EtxCtxAddFloat(c, &other), 0);
        ASSERT_EQ(EtxCtxAddFloat(c, &own), 0);
        f->floatRect = c->floats->next;
        EtxLayoutState& st = c->state;
        st.blockPos = k.blockPos;
        EtxFrameJoinFloatAbove(frame, &st);
        EXPECT_EQ(st.blockPos, k.expected);
        f->floatRect = nullptr;
        EtxLayoutContextRelease(c);
        etxobj_Release(parent);
        EtxSrcDestroy(src);
    }
}

}  // namespace

// A page that grows to its contents across grows as wide as a table wider than it.
TEST(EtxFramePages, APageGrowingAcrossTakesTheWidthOfAWiderTable) {
    for (const bool expand : {false, true}) {
        SCOPED_TRACE(expand);
        const std::string rtf = std::string("{\\rtf1\\ansi") + (expand ? "\\quorelpgexpandx1" : "") +
                                "\\pgwsxn2000\\pghsxn8000\\marglsxn100\\margrsxn100"
                                "\\trowd\\cellx3000\\cellx7000\\intbl A\\cell B\\cell\\row}";
        EtxSource* body = ReadRtf(rtf);
        ASSERT_TRUE(body);
        EtxLayoutContext* c = EtxPageContextCreate(etxobj_FirstChild(body->root), nullptr, nullptr, 0, nullptr, 1);
        ASSERT_TRUE(c);
        int32_t w = 0, h = 0;
        ASSERT_EQ(EtxPageLayout(c, &w, &h, nullptr, 0), 0);
        if (expand) EXPECT_GE(w, 7000);
        else EXPECT_EQ(w, 2000);
        EtxLayoutContextRelease(c);
        EtxSrcDestroy(body);
    }
}
