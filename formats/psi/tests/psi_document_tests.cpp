// PostScript documents opened through the entry and loaded page by page: page counts of real
// files, the page callback's contract, budgets and hostile input, and two documents at once.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "psi_child.h"
#include "psi_document_util.h"
#include "recording_device.h"
#include "vx/cfg.h"
#include "vx/egf_shapes.h"
#include "vx/mpl.h"
#include "vx/lst.h"
#include "vx/stubs.h"

namespace fs = std::filesystem;
using namespace psi_doc;

namespace {
const char* const kPstoeditExamples[] = {
    "cliptst2.ps", "closepathtest.ps", "colrtest.ps", "eofill.ps", "eschertr.ps", "figtext.ps",
    "illusion.ps", "imagetest_1.ps", "imagetest_2.ps", "imagetest_3.ps", "largetextspace.ps", "letters.ps",
    "oneimg.ps", "pathtest.ps", "spiral.ps", "textmat.ps", "twopages.ps", "woglim.ps"};
const std::string kExamples = "/usr/share/doc/pstoedit/examples/";

class PsiDocumentTest : public ::testing::Test {
protected:
    // The first document of the process binds the plug-in and reads the settings once.
    // The font library keeps the faces the text elements measured with.
    static void SetUpTestSuite() {
        for (const char* e : kPstoeditExamples) {
            FLR_FileSpec s = specOf(kExamples + e);
            if (PsiDocument* d = psi_CreateDocument(&s, 1200)) {
                for (int32_t p = 0; p < d->pageCount; ++p) load(d, p);
                psi_DestroyDocument(d);
            }
        }
        FLR_FileSpec s = specOf(kExamples + "twopages.ps");
        if (void* r = PSI_CreateDynaLoadResource(&s, 1200)) OBJ_DestroyObjectTrace(static_cast<OBJ_Object*>(r), "test", 0);
    }
    void SetUp() override {
        blocksBefore = blocksInUse();
        folder = std::make_unique<psi_peer::PeerTempDir>("psi_doc_");
        ASSERT_FALSE(folder->path.empty());
    }
    void TearDown() override {
        psdrv_SetPageBudget(0, 0);
        EXPECT_EQ(blocksInUse(), blocksBefore) << "blocks not freed after the documents";
    }
    PsiDocument* open(const std::string& path) {
        const FLR_FileSpec s = specOf(path);
        return psi_CreateDocument(&s, 1200);
    }
    std::string doc(const std::string& name, const std::string& text) { return write(folder->path, name, text); }
    // Real files for the page counts: pstoedit's examples and those made here by Debian tools.
    std::vector<std::string> realFiles() {
        std::vector<std::string> out;
        for (const char* e : kPstoeditExamples)
            if (fs::exists(kExamples + e)) out.push_back(kExamples + e);
        if (fs::exists("/usr/share/doc/hp2xx/examples/pages.2.eps")) out.push_back("/usr/share/doc/hp2xx/examples/pages.2.eps");
        const std::string man = folder->path + "/gzip.ps";
        if (fs::exists("/usr/share/man/man1/gzip.1.gz") &&
            std::system(("zcat /usr/share/man/man1/gzip.1.gz | groff -Tps -man > " + man + " 2>/dev/null").c_str()) == 0 &&
            fs::file_size(man) > 0)
            out.push_back(man);
        const std::string eps = folder->path + "/dos.eps";
        const std::string plain = doc("plain.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n%%Pages: 1\n"
                                                   "%%EndComments\n%%Page: 1 1\n10 10 moveto 90 90 lineto stroke\nshowpage\n%%EOF\n");
        if (std::system(("epstool --quiet --add-tiff4-preview " + plain + " " + eps + " >/dev/null 2>&1").c_str()) == 0 &&
            fs::exists(eps))
            out.push_back(eps);
        return out;
    }
    std::unique_ptr<psi_peer::PeerTempDir> folder;
    int32_t blocksBefore = 0;
};

// The page contract's operations on a four-page file without page comments.
const char* const kFourShowpages =
    "%!PS\n/box { newpath 0 0 moveto 100 0 rlineto 0 100 rlineto closepath fill } def\n"
    "box showpage 100 100 translate box showpage\n200 200 translate box showpage\n300 300 translate box showpage\n";
// Two pages with page comments, a stroke each.
const char* const kTwoIndexedPages = "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%Page: 1 1\n"
                                     "0 0 moveto 10 10 lineto stroke showpage\n%%Page: 2 2\n"
                                     "0 0 moveto 20 20 lineto stroke showpage\n%%EOF\n";
}  // namespace

TEST_F(PsiDocumentTest, RealFilesHaveTheirPagesThroughTheEntryAndTheStub) {
    const std::vector<std::string> files = realFiles();
    ASSERT_GE(files.size(), 18u) << "pstoedit's examples are installed by the test set-up";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        PsiDocument* d = open(f);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->pageCount, pagesOf(f));
        for (int32_t p = 0; p < d->pageCount; ++p) {
            OBJ_Object* data = load(d, p);
            ASSERT_NE(data, nullptr) << "page " << p;
            EXPECT_NE(rootOf(data)->u.group.first, nullptr) << "page " << p << " has elements";
        }
        EXPECT_EQ(psi_PageCallback(1, d, 0), 0);
        // The export and the core's stub give a resource that the core releases.
        FLR_FileSpec s = specOf(f);
        OBJ_Object* r = iPSI_CreateDynaLoadResource(&s, 1200);
        ASSERT_NE(r, nullptr);
        OBJ_DestroyObjectTrace(r, "test", __LINE__);
        void* viaStub = PSI_CreateDynaLoadResource(&s, 1200);
        ASSERT_NE(viaStub, nullptr);
        OBJ_DestroyObjectTrace(static_cast<OBJ_Object*>(viaStub), "test", __LINE__);
    }
}

TEST_F(PsiDocumentTest, PageCallbackContract) {
    PsiDocument* d = open(doc("four.ps", kFourShowpages));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pageCount, 4);
    EXPECT_EQ(d->pageIndexed, 0) << "no page comments: run straight through";
    // Page 3 first runs pages 1 to 3 and keeps them all.
    OBJ_Object* third = load(d, 2);
    ASSERT_NE(third, nullptr);
    ASSERT_GE(LST_Count(d->pages), 3);
    for (int i = 0; i < 3; ++i) EXPECT_NE(d->pages[i], nullptr) << i;
    // Each page holds its own square: page n's lies n - 1 hundred points up and right.
    for (int i = 0; i < 3; ++i) {
        const auto polys = ofType(d->pages[i], EEL_TYPE_POLYGON);
        if (polys.size() != 1u) { ADD_FAILURE() << i; continue; }
        EXPECT_NEAR(polys[0]->u.polygon.mer.x1 / 4096.0, i * 100 * 400 / 72.0, 2) << i;
    }
    EXPECT_EQ(load(d, 2), third) << "a loaded page is given again without a run";
    EXPECT_EQ(psi_PageCallback(4, d, 1), 0);
    EXPECT_NE(d->pages[1], nullptr) << "a sequential file keeps its pages";
    EXPECT_EQ(psi_PageCallback(4, d, 9), -1);
    OBJ_Object* fourth = load(d, 3);
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(ofType(fourth, EEL_TYPE_POLYGON).size(), 1u);
    intptr_t page = -1;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(psi_PageCallback(2, d, reinterpret_cast<intptr_t>(&page)), 0);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(psi_PageCallback(2, d, reinterpret_cast<intptr_t>(&page)), -1) << "past the end";
    EXPECT_EQ(page, 3);
    EXPECT_EQ(d->currentPage, 3);
    EXPECT_EQ(psi_PageCallback(5, d, 0), 0);
    for (int op : {6, 7, 8, 9, 10}) EXPECT_EQ(psi_PageCallback(op, d, 0), -1) << op;
    EXPECT_EQ(psi_PageCallback(1, d, 0), 0);
    EXPECT_EQ(psi_PageCallback(1, nullptr, 0), -1);
}

TEST_F(PsiDocumentTest, IndexedPagesRunAloneAndUnload) {
    PsiDocument* d = open(doc("two.ps", kTwoIndexedPages));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pageCount, 2);
    EXPECT_EQ(d->pageIndexed, 1);
    // The second page first: it runs alone from its byte ranges.
    OBJ_Object* second = load(d, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(d->context, nullptr) << "an indexed file's context goes after each page";
    EXPECT_EQ(LST_Count(d->pages), 2);
    EXPECT_EQ(d->pages[0], nullptr) << "page 1 was not run for page 2";
    OBJ_Object* first = load(d, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(psi_PageCallback(4, d, 1), 0);
    EXPECT_EQ(d->pages[1], nullptr);
    EXPECT_EQ(psi_PageCallback(4, d, 1), -1) << "not loaded any more";
    EXPECT_EQ(psi_PageCallback(5, d, 0), 0);
    EXPECT_EQ(psi_PageCallback(1, d, 0), 0);
    // A one-page structured file: its index is dropped, and its page needs no name.
    PsiDocument* one = open(doc("one.ps", "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
                                          "0 0 moveto 10 10 lineto stroke showpage\n%%EOF\n"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->pageCount, 1);
    EXPECT_EQ(one->pageIndexed, 1);
    EXPECT_EQ(psi_PageCallback(5, one, 0), -1);
    EXPECT_NE(load(one, 0), nullptr);
    EXPECT_EQ(psi_PageCallback(1, one, 0), 0);
}

// Each page load reads the file anew: a page loaded after the file was rewritten runs from the
// new file's pages, not from where the old file's pages lay.
TEST_F(PsiDocumentTest, IndexedPagesFollowTheFileWhenItChanges) {
    auto twoPages = [](const std::string& prologue, int32_t strokes) {
        std::string page2;
        for (int32_t i = 0; i < strokes; ++i)
            page2 += "0 " + std::to_string(10 * i) + " moveto 20 20 lineto stroke\n";
        return "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n" + prologue + "%%Page: 1 1\n"
               "0 0 moveto 10 10 lineto stroke showpage\n%%Page: 2 2\n" + page2 + "showpage\n%%EOF\n";
    };
    const std::string path = doc("changing.ps", twoPages("", 1));
    PsiDocument* d = open(path);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->pageCount, 2);
    ASSERT_EQ(d->pageIndexed, 1);
    EXPECT_EQ(ofType(load(d, 0), EEL_TYPE_POLYLINE).size(), 1u);
    EXPECT_EQ(ofType(load(d, 1), EEL_TYPE_POLYLINE).size(), 1u);
    EXPECT_EQ(psi_PageCallback(4, d, 1), 0);
    // The pages move: a longer prologue before them, and page 2 with three strokes.
    write(folder->path, "changing.ps", twoPages("%%BeginProlog\n/unused 1 def\n%%EndProlog\n", 3));
    EXPECT_EQ(ofType(load(d, 1), EEL_TYPE_POLYLINE).size(), 3u);
    EXPECT_EQ(psi_PageCallback(1, d, 0), 0);
}

// A page whose job cannot run the document (here a path longer than run takes) is a page
// that cannot be made: the callback fails it instead of giving an empty page as the page.
TEST_F(PsiDocumentTest, APageWhoseJobCannotRunTheDocumentFails) {
    const std::string indexed = kTwoIndexedPages;
    const std::string sequential = "%!PS\n0 0 moveto 10 10 lineto stroke showpage\n"
                                   "0 0 moveto 20 20 lineto stroke showpage\n";
    // The folder within what a file name holds, the whole name past what run takes.
    const std::string deep = folder->path + "/" + std::string(250 - std::min<size_t>(folder->path.size() + 1, 249), 'a');
    fs::create_directories(deep);
    const std::string name = "document-at-the-end-of-a-long-path.ps";
    for (const std::string* body : {&indexed, &sequential}) {
        for (const std::string& where : {folder->path, deep}) {
            const bool runs = where == folder->path;
            SCOPED_TRACE((body == &indexed ? "indexed, " : "sequential, ") + std::string(runs ? "short" : "long") + " path");
            PsiDocument* d = open(write(where, name, *body));
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->pageCount, 2);
            for (int32_t p = 0; p < 2; ++p) {
                OBJ_Object* page = load(d, p);
                EXPECT_EQ(page != nullptr, runs) << "page " << p;
                if (page) EXPECT_EQ(ofType(page, EEL_TYPE_POLYLINE).size(), 1u) << "page " << p;
            }
            EXPECT_EQ(psi_PageCallback(1, d, 0), 0);
        }
    }
    // A page the document leaves blank is still its page.
    PsiDocument* blank = open(doc("blank.ps", "%!PS\nshowpage\n"));
    ASSERT_NE(blank, nullptr);
    OBJ_Object* page = load(blank, 0);
    EXPECT_NE(page, nullptr);
    EXPECT_EQ(psi_PageCallback(1, blank, 0), 0);
}

TEST_F(PsiDocumentTest, HostileDocumentsStayBounded) {
    // A page that never shows: its budget ends it, page 1 stays whole.
    psdrv_SetPageBudget(2000000, 0);
    PsiDocument* d = open(doc("loop.ps", "%!PS\n0 0 moveto 50 50 lineto stroke showpage\n"
                                         "0 0 moveto 20 20 lineto stroke { } loop\n"));
    ASSERT_NE(d, nullptr);
    OBJ_Object* first = load(d, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ofType(first, EEL_TYPE_POLYLINE).size(), 1u);
    EXPECT_EQ(d->pageCount, 1) << "one showpage word is counted";
    OBJ_Object* second = load(d, 1);
    ASSERT_NE(second, nullptr) << "what the page drew before the loop stays";
    EXPECT_EQ(d->lastStatus, PSE_TIMEOUT);
    EXPECT_EQ(ofType(second, EEL_TYPE_POLYLINE).size(), 1u);
    EXPECT_EQ(psi_PageCallback(1, d, 0), 0);
    // A truncated file and garbage end their run; the document still opens.
    const std::string tiger = fs::exists(kExamples + "eschertr.ps") ? kExamples + "eschertr.ps" : "";
    std::string text;
    if (!tiger.empty()) {
        std::ifstream f(tiger, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        text = s.str().substr(0, s.str().size() / 2);
    }
    for (const std::string& body :
         {text, std::string("%!PS\n{ 1 2 3"), std::string("%!PS\n%%Pages: 3\n%%Page: 1 1\n((((\n%%Page: 2 2\n"),
          std::string("\xC5\xD0\xD3\xC6\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 12), std::string(4096, '\0')}) {
        PsiDocument* h = open(doc("hostile.ps", body));
        if (!h) continue;
        for (int32_t p = 0; p < h->pageCount && p < 50; ++p) load(h, p);
        EXPECT_EQ(psi_PageCallback(1, h, 0), 0);
    }
    // Ten thousand pages count and load to the last.
    std::string many = "%!PS\n";
    for (int i = 0; i < 10000; ++i) many += "showpage\n";
    PsiDocument* m = open(doc("many.ps", many));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pageCount, 10000);
    EXPECT_NE(load(m, 9999), nullptr);
    EXPECT_EQ(psi_PageCallback(1, m, 0), 0);
}

TEST_F(PsiDocumentTest, ProceduresOperatorsRunSpendThePageBudget) {
    // Each page draws a line, then hands an endless procedure to an operator: the page ends
    // at its budget with the line kept, as the same loop at the top level does.
    const std::string line = "%!PS\n0 0 moveto 50 50 lineto stroke\n";
    const std::string font = "/Helvetica findfont 12 scalefont setfont 10 10 moveto ";
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"top level", "{ } loop"},
        {"image data", "10 10 8 [1 0 0 1 0 0] { { } loop } image"},
        {"imagemask data", "10 10 true [1 0 0 1 0 0] { { } loop } imagemask"},
        {"kshow", font + "{ { } loop } (ab) kshow"},
        {"BuildChar", "/T3 << /FontType 3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
                      "/Encoding StandardEncoding /BuildChar { { } loop } >> definefont pop "
                      "/T3 findfont 12 scalefont setfont 10 10 moveto (a) show"},
        {"PaintProc", "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
                      "/PaintProc { { } loop } >> matrix makepattern setpattern 0 0 100 100 rectfill"},
        {"settransfer", "{ { } loop } settransfer 0.5 setgray 0 0 10 10 rectfill"},
        {"setcolortransfer", "{ { } loop } dup dup dup setcolortransfer 0.5 setgray 0 0 10 10 rectfill"},
        {"tint transform", "[/Separation /Spot /DeviceGray { { } loop }] setcolorspace 0.5 setcolor 0 0 10 10 rectfill"},
        {"nested twice", "10 10 8 [1 0 0 1 0 0] { " + font + "{ { } loop } (ab) kshow } image"},
        {"inside stopped", "{ 10 10 8 [1 0 0 1 0 0] { { } loop } image } stopped pop { } loop"},
    };
    for (const auto& c : cases) {
        const std::string path = doc("nested.ps", line + c.body + "\nshowpage\n");
        struct Outcome {
            int32_t status, lines;
        } out{-1, -1};
        const bool ended = psi_child::run(
            [&] {
                // A page that never ends would hold the test: the alarm ends the child instead.
                alarm(120);
                psdrv_SetPageBudget(2000000, 60000);
                Outcome o{-1, -1};
                if (PsiDocument* d = open(path)) {
                    if (OBJ_Object* page = load(d, 0)) o.lines = int32_t(ofType(page, EEL_TYPE_POLYLINE).size());
                    o.status = d->lastStatus;
                    psi_PageCallback(1, d, 0);
                }
                return o;
            },
            &out);
        if (!ended) {
            ADD_FAILURE() << c.what << ": the page did not end";
            continue;
        }
        EXPECT_EQ(out.status, PSE_TIMEOUT) << c.what;
        EXPECT_EQ(out.lines, 1) << c.what << ": what the page drew before the loop stays";
    }
}

TEST_F(PsiDocumentTest, TwoDocumentsAlternateAsEachAlone) {
    const std::string a = kExamples + "twopages.ps";
    const std::string b = doc("four.ps", kFourShowpages);
    auto signature = [](OBJ_Object* data) {
        std::ostringstream s;
        walk(rootOf(data), [&](EEL_OBJECT* e, int depth) {
            s << depth << ':' << e->type;
            if (e->type == EEL_TYPE_POLYGON) s << '/' << e->u.polygon.pointCount << '/' << e->u.polygon.mer.x1;
            if (e->type == EEL_TYPE_TEXT && e->u.text.text) s << '/' << e->u.text.text;
            s << ';';
        });
        return s.str();
    };
    std::map<std::string, std::vector<std::string>> alone;
    for (const std::string& f : {a, b}) {
        PsiDocument* d = open(f);
        ASSERT_NE(d, nullptr);
        for (int32_t p = 0; p < d->pageCount; ++p) alone[f].push_back(signature(load(d, p)));
        psi_PageCallback(1, d, 0);
    }
    PsiDocument* da = open(a);
    PsiDocument* db = open(b);
    ASSERT_TRUE(da && db);
    for (int32_t p = 0; p < 4; ++p) {
        if (p < da->pageCount) EXPECT_EQ(signature(load(da, p)), alone[a][size_t(p)]) << "a " << p;
        EXPECT_EQ(signature(load(db, p)), alone[b][size_t(p)]) << "b " << p;
    }
    psi_PageCallback(1, da, 0);
    psi_PageCallback(1, db, 0);
}

TEST_F(PsiDocumentTest, DrawingsLieInGhostscriptsBoundingBoxes) {
    if (psi_peer::shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
    // Thin-lined drawings and images, whose elements' rectangles are their ink.
    for (const char* e : {"colrtest.ps", "eschertr.ps", "oneimg.ps", "woglim.ps", "twopages.ps"}) {
        const std::string f = kExamples + e;
        if (!fs::exists(f)) continue;
        const auto theirs = ghostscriptBoxes(f);
        PsiDocument* d = open(f);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(size_t(d->pageCount), theirs.size()) << e;
        for (int32_t p = 0; p < d->pageCount && p < int32_t(theirs.size()); ++p) {
            double ours[4];
            OBJ_Object* data = load(d, p);
            // The first page of twopages.ps also writes text, whose rectangles are the font's cells.
            const bool text = std::string(e) == "twopages.ps" && p == 0;
            ASSERT_TRUE(data && drawnBox(data, ours, text)) << e << " " << p;
            const double tolerance = text ? 15 : 2;
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(ours[k], theirs[size_t(p)][size_t(k)], tolerance) << e << " page " << p << " edge " << k;
        }
        psi_PageCallback(1, d, 0);
    }
}

namespace {
// The letters and digits of a text, ligatures spelt out, as a multiset.
std::map<char, int> letters(const std::string& utf8) {
    std::map<char, int> m;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = uint8_t(utf8[i]);
        if (c == 0xEF && i + 2 < utf8.size() && uint8_t(utf8[i + 1]) == 0xAC) {
            const unsigned char k = uint8_t(utf8[i + 2]);
            if (k == 0x81 || k == 0x82) ++m['f'], ++m[k == 0x81 ? 'i' : 'l'];
            i += 2;
            continue;
        }
        if (c == 1 || c == 2) {
            ++m['f'], ++m[c == 1 ? 'i' : 'l'];
            continue;
        }
        if (std::isalnum(c)) ++m[char(c)];
    }
    return m;
}
double overlap(const std::map<char, int>& a, const std::map<char, int>& b) {
    long both = 0, na = 0, nb = 0;
    for (const auto& [k, v] : a) {
        na += v;
        const auto it = b.find(k);
        if (it != b.end()) both += std::min(v, it->second);
    }
    for (const auto& [k, v] : b) nb += v;
    return na + nb == 0 ? 1.0 : double(both) / double(std::max(na, nb));
}
}  // namespace

TEST_F(PsiDocumentTest, TextElementsSpellGhostscriptsText) {
    if (psi_peer::shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
    std::vector<std::string> files;
    for (const char* e : {"figtext.ps", "letters.ps", "textmat.ps", "largetextspace.ps"})
        if (fs::exists(kExamples + e)) files.push_back(kExamples + e);
    const std::string man = folder->path + "/gzip.ps";
    if (std::system(("zcat /usr/share/man/man1/gzip.1.gz 2>/dev/null | groff -Tps -man > " + man + " 2>/dev/null").c_str()) == 0 &&
        fs::file_size(man) > 0)
        files.push_back(man);
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        PsiDocument* d = open(f);
        ASSERT_NE(d, nullptr);
        for (int32_t p = 0; p < d->pageCount; ++p) {
            std::string ours;
            for (EEL_OBJECT* t : ofType(load(d, p), EEL_TYPE_TEXT))
                if (t->u.text.text) ours += std::string(t->u.text.text) + " ";
            const std::string theirs = psi_peer::shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -dFirstPage=" +
                                                       std::to_string(p + 1) + " -dLastPage=" + std::to_string(p + 1) +
                                                       " -sOutputFile=- '" + f + "' 2>/dev/null");
            // Ghostscript writes a page's text at its showpage only.
            if (theirs.find_first_not_of(" \r\n") == std::string::npos) continue;
            const double o = overlap(letters(ours), letters(theirs));
            EXPECT_GE(o, 0.98) << "page " << p << "\nours: " << ours.substr(0, 300) << "\ntheirs: " << theirs.substr(0, 300);
        }
        psi_PageCallback(1, d, 0);
    }
}

TEST_F(PsiDocumentTest, RenderRefusesAPageOfNoOrHugeSize) {
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    ASSERT_TRUE(fs::exists(render));
    for (const char* size : {"-100 -100", "-5 700", "1e9 1e9", "3e38 10"}) {
        const std::string f = doc("sized.ps", std::string("%!PS\n<< /PageSize [") + size +
                                                  "] >> setpagedevice 0 0 moveto 50 50 lineto stroke showpage\n");
        const std::string out = folder->path + "/sized.pgm";
        const int status = std::system((render + " '" + f + "' 1 -r 100 " + out + " 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status)) << size << ": ended by a signal";
        EXPECT_EQ(WEXITSTATUS(status), 1) << size;
    }
}

// A page cut short by a kill or a full disk never takes the old page's place: psi-render
// under a file-size limit below the page (killed by it, or told the write failed) leaves the
// old picture whole and nothing beside it; without the limit the new page replaces it.
TEST_F(PsiDocumentTest, RenderCutShortLeavesTheOldPage) {
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    ASSERT_TRUE(fs::exists(render));
    const std::string f = doc("page.ps", "%!PS\n0 0 moveto 300 300 lineto stroke showpage\n");
    const std::string out = folder->path + "/page.pgm";
    const std::string old(5000, 'o');
    // ulimit -f counts blocks of 1,024 bytes: the grey A4 page at 100 dpi is near 1 MB.
    for (const char* signal : {"", "trap '' XFSZ; "}) {
        std::ofstream(out, std::ios::binary) << old;
        const int status = std::system(("bash -c \"" + std::string(signal) + "ulimit -f 64; exec '" + render +
                                        "' '" + f + "' 1 -r 100 '" + out + "'\" 2>/dev/null").c_str());
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal << "a cut page reported success";
        std::ifstream in(out, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old) << signal << "the old page was lost";
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(folder->path)) files += e.path().extension() == ".pgm";
        EXPECT_EQ(files, 1u) << signal << "a temporary was left";
    }
    ASSERT_EQ(std::system(("'" + render + "' '" + f + "' 1 -r 100 '" + out + "'").c_str()), 0);
    EXPECT_GT(fs::file_size(out), 800000u);
}

TEST_F(PsiDocumentTest, RenderedDrawingsMatchGhostscriptsPictures) {
    if (psi_peer::shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    ASSERT_TRUE(fs::exists(render));
    double w, h;
    psdrv_PagePoints(0, 0, &w, &h);
    // The drawings and images among the examples (text pages are compared by their words), in
    // colour, taken to grey alike.
    for (const char* e : {"eschertr.ps", "illusion.ps", "oneimg.ps", "twopages.ps", "woglim.ps", "imagetest_1.ps",
                          "imagetest_2.ps", "imagetest_3.ps", "cliptst2.ps", "pathtest.ps", "colrtest.ps"}) {
        const std::string f = kExamples + e;
        if (!fs::exists(f)) continue;
        const int32_t pages = pagesOf(f);
        for (int32_t p = 1; p <= pages; ++p) {
            const std::string ours = folder->path + "/ours.ppm", theirs = folder->path + "/gs.ppm";
            if (std::system((render + " '" + f + "' " + std::to_string(p) + " -r 100 -c " + ours).c_str()) != 0) {
                ADD_FAILURE() << e << " page " << p << " not drawn";
                continue;
            }
            char size[160];
            std::snprintf(size, sizeof size, "-dDEVICEWIDTHPOINTS=%.0f -dDEVICEHEIGHTPOINTS=%.0f", w, h);
            psi_peer::shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r100 -dTextAlphaBits=1 -dGraphicsAlphaBits=1 " +
                            std::string(size) + " -dFirstPage=" + std::to_string(p) + " -dLastPage=" + std::to_string(p) +
                            " -sOutputFile=" + theirs + " '" + f + "' 2>/dev/null");
            auto slurp = [](const std::string& path) {
                std::ifstream in(path, std::ios::binary);
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            };
            psi_rec::Picture a, b;
            if (!psi_rec::readPgm(slurp(theirs), &b)) continue;  // Ghostscript made no page of it
            ASSERT_TRUE(psi_rec::readPgm(slurp(ours), &a)) << e;
            psi_rec::toGrey(&a), psi_rec::toGrey(&b);
            // One pixel of rounding in the page size between the two.
            const int32_t cw = std::min(a.width, b.width), ch = std::min(a.height, b.height);
            auto crop = [&](psi_rec::Picture& p) {
                std::vector<uint8_t> g(size_t(cw) * size_t(ch));
                for (int32_t y = 0; y < ch; ++y)
                    std::memcpy(&g[size_t(y) * size_t(cw)], &p.grey[size_t(y) * size_t(p.width)], size_t(cw));
                p.grey = g, p.width = cw, p.height = ch;
            };
            ASSERT_LE(std::abs(a.width - b.width) + std::abs(a.height - b.height), 2) << e;
            crop(a), crop(b);
            EXPECT_GE(psi_rec::inkOverlap(a, b, 1), 0.97) << e << " page " << p;
        }
    }
}

namespace {
struct PeerChar {
    double x, y;
    char c;
};
// Ghostscript's characters of one page: left edge and baseline in points from the top left.
std::vector<PeerChar> ghostscriptChars(const std::string& file, int32_t page) {
    const std::string xml = psi_peer::shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -dTextFormat=0 -dFirstPage=" +
                                            std::to_string(page + 1) + " -dLastPage=" + std::to_string(page + 1) +
                                            " -sOutputFile=- '" + file + "' 2>/dev/null");
    std::vector<PeerChar> out;
    for (size_t at = xml.find("<char bbox=\""); at != std::string::npos; at = xml.find("<char bbox=\"", at + 1)) {
        double x0, y0, x1, y1;
        if (std::sscanf(xml.c_str() + at, "<char bbox=\"%lf %lf %lf %lf\" c=\"", &x0, &y0, &x1, &y1) != 4) continue;
        const size_t c = xml.find("c=\"", at);
        if (c != std::string::npos && c + 3 < xml.size()) out.push_back({x0, y0, xml[c + 3]});
    }
    return out;
}
}  // namespace

// Each string a man page shows lands where Ghostscript puts its first letter.
TEST_F(PsiDocumentTest, ShownStringsStartWhereGhostscriptsTextStarts) {
    if (psi_peer::shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
    const std::string man = folder->path + "/gzip.ps";
    if (std::system(("zcat /usr/share/man/man1/gzip.1.gz 2>/dev/null | groff -Tps -man > " + man + " 2>/dev/null").c_str()) != 0 ||
        !fs::exists(man) || fs::file_size(man) == 0)
        GTEST_SKIP() << "no groff or gzip's manual";
    PsiDocument* d = open(man);
    ASSERT_NE(d, nullptr);
    // groff names its paper, which Ghostscript then uses as well.
    double pageHeight = 792;
    {
        std::ifstream in(man);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("%%DocumentMedia:", 0) == 0) {
                double w = 0, h = 0;
                char name[64];
                if (std::sscanf(line.c_str(), "%%%%DocumentMedia: %63s %lf %lf", name, &w, &h) == 3 && h > 0) pageHeight = h;
                break;
            }
    }
    const double k = 72.0 / 400 / 4096;
    int checked = 0;
    for (int32_t p = 0; p < d->pageCount; ++p) {
        const std::vector<PeerChar> theirs = ghostscriptChars(man, p);
        for (EEL_OBJECT* t : ofType(load(d, p), EEL_TYPE_TEXT)) {
            const char* s = t->u.text.text;
            if (!s || !std::isalnum(uint8_t(s[0]))) continue;
            const double x = t->u.text.anchor.x * k, y = pageHeight + t->u.text.anchor.y * k;
            double best = 1e9;
            for (const PeerChar& c : theirs)
                if (c.c == s[0]) best = std::min(best, std::max(std::abs(c.x - x), std::abs(c.y - y)));
            // The peer writes whole points.
            EXPECT_LE(best, 1.5) << "page " << p << " \"" << s << "\" at " << x << ", " << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    psi_PageCallback(1, d, 0);
}

// With colour management in the File settings, the document's CMYK transform is the one the
// interpreter's images use.
TEST_F(PsiDocumentTest, ColourManagementReachesTheInterpreter) {
    const std::string cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    const std::string srgb = "/usr/share/color/icc/colord/sRGB.icc";
    if (PIL_IsColorMgtAvailable() != 1 || !fs::exists(cmyk) || !fs::exists(srgb)) GTEST_SKIP() << "no colour management";
    auto* settings = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(settings, nullptr);
    const CFG_FileSettings saved = *settings;
    settings->pdfColorManagement = 1;
    std::snprintf(settings->pdfSelectedRgbProfile, sizeof settings->pdfSelectedRgbProfile, "%s", srgb.c_str());
    std::snprintf(settings->pdfSelectedCmykProfile, sizeof settings->pdfSelectedCmykProfile, "%s", cmyk.c_str());
    // No page comments: one context runs the pages in turn and stays.
    PsiDocument* d = open(doc("cmyk.ps", "%!PS\n100 100 scale 2 1 8 [2 0 0 1 0 0] <ff00000000ff0000> false 4 colorimage\n"
                                         "showpage\n"));
    *settings = saved;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->colour.on, 1);
    EXPECT_NE(d->colour.cmykTransform, nullptr);
    load(d, 0);
    ASSERT_NE(d->context, nullptr);
    EXPECT_EQ(d->context->colorManaged, 1);
    EXPECT_EQ(d->context->cmykTransform, d->colour.cmykTransform);
    psi_PageCallback(1, d, 0);
}

// A string shown through a device font is as long as Ghostscript's, upright and turned: the
// text element's face keeps its own proportions (a fixed half-height width drew serif text a
// tenth short), and the turn changes nothing of that.
TEST_F(PsiDocumentTest, ShownStringsAreAsLongAsGhostscriptsAtAnyAngle) {
    if (psi_peer::shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
    const struct {
        const char* face;
        int angle;
    } cases[] = {{"Times-Roman", 0}, {"Times-Roman", 90}, {"Times-Roman", 30}, {"Helvetica", -45}, {"Courier", 90}};
    const char* const strings[] = {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"};
    MPL_Map* map = MPL_AllocMap();
    ASSERT_NE(map, nullptr);
    MPL_SetElemMap(400, 400, 0, 0, map);
    MPL_SetMap(1.0, 1.0, 0, 0, map);
    const double k = 72.0 / 400 / 4096;
    for (const auto& c : cases) {
        std::string program = "/" + std::string(c.face) + " findfont 24 scalefont setfont 300 400 translate " +
                              std::to_string(c.angle) + " rotate\n";
        for (int i = 0; i < 2; ++i)
            program += "-250 " + std::to_string(i * 60 - 30) + " moveto (" + strings[i] + ") show\n";
        const std::string file = doc("turned.ps", "%!PS\n" + program + "showpage\n");
        // Ghostscript's own advance of each string, in points of the page.
        const std::string measured = psi_peer::shell(
            "gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE -c '/show { currentpoint matrix defaultmatrix itransform 3 -1 roll "
            "systemdict /show get exec currentpoint matrix defaultmatrix itransform 3 -1 roll sub dup mul 3 1 roll exch sub "
            "dup mul add sqrt = } bind def' -f '" + file + "' 2>/dev/null");
        std::istringstream in(measured);
        std::vector<double> theirs;
        for (double v; in >> v;) theirs.push_back(v);
        ASSERT_EQ(theirs.size(), 2u) << measured;
        PsiDocument* d = open(file);
        ASSERT_NE(d, nullptr);
        const std::vector<EEL_OBJECT*> texts = ofType(load(d, 0), EEL_TYPE_TEXT);
        ASSERT_EQ(texts.size(), 2u) << c.face << " " << c.angle;
        for (int i = 0; i < 2; ++i) {
            EEL_POINT corners[4] = {};
            EGF_CalcTextRect(texts[size_t(i)], 0, int16_t(std::strlen(strings[i])), corners, map);
            const double ours = std::hypot(double(corners[1].x - corners[0].x), double(corners[1].y - corners[0].y)) * k;
            EXPECT_NEAR(ours, theirs[size_t(i)], 1.0) << c.face << " at " << c.angle << ": " << strings[i];
        }
        psi_PageCallback(1, d, 0);
    }
    MPL_FreeMap(map);
}

// Text drawn by psi-render is as large as Ghostscript's at every resolution: the pages'
// elements are at 400 per inch under a 1200 page, and the text's size must follow the view's
// scale per element, not per page pixel (it came out three times too small, the more so the
// higher the resolution).
TEST_F(PsiDocumentTest, RenderedTextIsAsLargeAsGhostscripts) {
    if (psi_peer::shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
    const std::string man = folder->path + "/gzip.ps";
    if (std::system(("zcat /usr/share/man/man1/gzip.1.gz 2>/dev/null | groff -Tps -man > " + man + " 2>/dev/null").c_str()) != 0 ||
        !fs::exists(man) || fs::file_size(man) == 0)
        GTEST_SKIP() << "no groff or gzip's manual";
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    auto slurp = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    auto ink = [](const psi_rec::Picture& p) {
        long n = 0;
        for (uint8_t g : p.grey) n += g < 128;
        return double(n);
    };
    for (int dpi : {100, 300}) {
        const std::string ours = folder->path + "/ours.pgm", theirs = folder->path + "/gs.pgm";
        ASSERT_EQ(std::system((render + " '" + man + "' 1 -r " + std::to_string(dpi) + " " + ours).c_str()), 0);
        psi_peer::shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r" + std::to_string(dpi) +
                        " -dTextAlphaBits=1 -dFirstPage=1 -dLastPage=1 -sOutputFile=" + theirs + " '" + man + "' 2>/dev/null");
        psi_rec::Picture a, b;
        ASSERT_TRUE(psi_rec::readPgm(slurp(theirs), &b)) << "gs made no page";
        ASSERT_TRUE(psi_rec::readPgm(slurp(ours), &a));
        ASSERT_GT(ink(b), 0);
        // Faces differ (the system's serif against the peer's own), their ink does not by much.
        const double ratio = ink(a) / ink(b);
        EXPECT_GT(ratio, 0.75) << dpi << " dpi";
        EXPECT_LT(ratio, 1.33) << dpi << " dpi";
    }
}

// A colour photograph drawn at a third of its size keeps its pixels: painted as one rectangle
// per run of equal samples, runs under a pixel set none and the picture came out mostly white.
// Every column differs from the next, rows run dark to light (the two row orders, and a quarter
// turn, are placed alike).
TEST_F(PsiDocumentTest, ColourImagesDrawnSmallerThanTheirSamplesKeepTheirPixels) {
    if (psi_peer::shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    ASSERT_TRUE(fs::exists(render));
    constexpr int kSide = 150, kDpi = 24;  // 150 samples over 150 pt: 50 pixels at 24 dpi
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            for (int v : {x * 255 / (kSide - 1), 40 + y * 200 / (kSide - 1), (x * 37 + y * 11) % 256})
                hex += digits[v >> 4], hex += digits[v & 15];
        hex += '\n';
    }
    double w, h;
    psdrv_PagePoints(0, 0, &w, &h);
    char size[160];
    std::snprintf(size, sizeof size, "-dDEVICEWIDTHPOINTS=%.0f -dDEVICEHEIGHTPOINTS=%.0f", w, h);
    for (const char* matrix : {"150 0 0 -150 0 150", "150 0 0 150 0 0", "0 150 150 0 0 0"}) {
        SCOPED_TRACE(matrix);
        const std::string f = doc("photo.ps", std::string("%!PS\n100 100 translate 150 150 scale\n/DeviceRGB setcolorspace\n"
                                                          "<< /ImageType 1 /Width 150 /Height 150 /ImageMatrix [") +
                                                  matrix + "] /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n"
                                                  "/DataSource currentfile /ASCIIHexDecode filter >> image\n" +
                                                  hex + ">\nshowpage\n");
        const std::string ours = folder->path + "/ours.ppm", theirs = folder->path + "/gs.ppm";
        ASSERT_EQ(std::system((render + " '" + f + "' 1 -r " + std::to_string(kDpi) + " -c " + ours).c_str()), 0);
        psi_peer::shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r" + std::to_string(kDpi) + " " + size +
                        " -sOutputFile=" + theirs + " '" + f + "' 2>/dev/null");
        psi_rec::Picture a, b;
        ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(theirs), &b)) << "gs made no page";
        ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(ours), &a));
        psi_rec::toGrey(&a), psi_rec::toGrey(&b);
        // The image's box, two pixels in from its edges, in five by five blocks.
        const int32_t x0 = 100 * kDpi / 72 + 2, y0 = b.height - 250 * kDpi / 72 + 2, span = 50 - 4;
        ASSERT_LE(y0 + span, std::min(a.height, b.height));
        long white = 0, peerWhite = 0;
        for (int by = 0; by < 5; ++by)
            for (int bx = 0; bx < 5; ++bx) {
                double sa = 0, sb = 0;
                int n = 0;
                for (int y = y0 + by * span / 5; y < y0 + (by + 1) * span / 5; ++y)
                    for (int x = x0 + bx * span / 5; x < x0 + (bx + 1) * span / 5; ++x, ++n) {
                        const uint8_t ga = a.grey[size_t(y) * size_t(a.width) + size_t(x)];
                        const uint8_t gb = b.grey[size_t(y) * size_t(b.width) + size_t(x)];
                        sa += ga, sb += gb, white += ga >= 250, peerWhite += gb >= 250;
                    }
                EXPECT_NEAR(sa / n, sb / n, 8) << "block " << bx << "," << by;
            }
        EXPECT_EQ(peerWhite, 0);
        EXPECT_LE(white, 5) << "white pixels in the picture";
    }
}

// Binary image data read by readstring right after the token that ends its line: with CR LF as
// the line end the data begin after the pair, as they do after a lone LF.
TEST_F(PsiDocumentTest, BinaryDataAfterCrLfStartsAfterTheLineEnd) {
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    ASSERT_TRUE(fs::exists(render));
    // Stripes one sample wide: data one byte late draw their inverse.
    std::string samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) samples += char((x + y) % 2 ? 0xff : (x * 13 + y * 7) % 120);
    auto eps = [&](const std::string& name, const std::string& eol) {
        return doc(name, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 160 160\n/picstr 16 string def\n"
                         "0 0 translate 160 160 scale\n16 16 8 [16 0 0 -16 0 16] { currentfile picstr readstring pop } image" +
                             eol + samples + "\nshowpage\n");
    };
    const std::string lf = eps("lf.eps", "\n"), crlf = eps("crlf.eps", "\r\n");
    psi_rec::Picture a, b;
    for (auto [file, picture] : {std::pair{lf, &a}, std::pair{crlf, &b}}) {
        const std::string out = file + ".pgm";
        ASSERT_EQ(std::system((render + " '" + file + "' 1 -r 100 " + out).c_str()), 0);
        ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(out), picture));
    }
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // Over the picture's box in the LF twin.
    int32_t x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x)
            if (a.grey[size_t(y) * size_t(a.width) + size_t(x)] < 250)
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    ASSERT_GT(x1 - x0, 150) << "the LF twin draws its picture";
    ASSERT_GT(y1 - y0, 150);
    double sum = 0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const size_t i = size_t(y) * size_t(a.width) + size_t(x);
            sum += std::abs(int(a.grey[i]) - int(b.grey[i]));
        }
    const double mean = sum / double(int64_t(x1 - x0 + 1) * (y1 - y0 + 1));
    EXPECT_LT(mean, 5.0);
    std::printf("CR LF twin: mean difference %.3f grey levels over %dx%d pixels\n", mean, x1 - x0 + 1, y1 - y0 + 1);
}

// ASCII85 text of bytes, as a section a program runs through currentfile's ASCII85Decode.
std::string ascii85(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const size_t n = std::min<size_t>(4, bytes.size() - i);
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k) word = word << 8 | (k < n ? uint8_t(bytes[i + k]) : 0u);
        if (n == 4 && word == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) group[k] = char('!' + word % 85), word /= 85;
        out.append(group, n + 1);
        if (out.size() % 72 < 5) out += '\n';
    }
    return out + "~>";
}

// A document that defines a resource category of its own, its procedures written to run with
// the category as the current dictionary (as the language has them), defines a procedure set
// in it and draws with what it finds: the box is inked as Ghostscript inks it, also when the
// whole program lies in an ASCII85 section.
TEST_F(PsiDocumentTest, ResourcesOfACategoryTheDocumentDefinesAreFound) {
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    ASSERT_TRUE(fs::exists(render));
    const std::string program =
        "true setglobal /BoxCategory 12 dict begin\n"
        "/Category /BoxCategory def /InstanceType /dicttype def /Instances 10 dict def\n"
        "/DefineResource { dup Instances 4 -2 roll put } bind def\n"
        "/FindResource { Instances exch get } bind def\n"
        "/UndefineResource { Instances exch undef } bind def\n"
        "/ResourceStatus { Instances exch known { 1 -1 true } { false } ifelse } bind def\n"
        "/ResourceForAll { pop pop pop } bind def /ResourceFileName { pop pop () } bind def\n"
        "currentdict end /Category defineresource pop\n"
        "/Boxes 4 dict dup begin /Box { 0 setgray 20 20 160 160 rectfill } bind def end /BoxCategory defineresource pop\n"
        "false setglobal /Boxes /BoxCategory resourcestatus { pop pop /Boxes /BoxCategory findresource begin Box end } if\n";
    const std::string head = "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 200\n%%Pages: 1\n%%Page: 1 1\n";
    for (const auto& [name, body] :
         {std::pair<std::string, std::string>{"category.ps", program},
          {"category85.ps", "currentfile /ASCII85Decode filter cvx exec\n" + ascii85(program) + "\n"}}) {
        SCOPED_TRACE(name);
        const std::string file = doc(name, head + body + "showpage\n%%EOF\n"), out = file + ".pgm";
        ASSERT_EQ(std::system((render + " '" + file + "' 1 -r 100 " + out).c_str()), 0);
        psi_rec::Picture p;
        ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(out), &p));
        size_t ink = 0;
        for (uint8_t v : p.grey) ink += v < 128;
        // 160 pt square at 100 dpi: 222 pixels a side.
        EXPECT_NEAR(double(ink), 222.0 * 222.0, 222.0 * 4);
        if (psi_peer::have("gs")) {
            const std::string theirs = file + ".gs.pgm";
            psi_peer::shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r100 -sPAPERSIZE=a4 -sOutputFile='" + theirs +
                            "' '" + file + "' 2>/dev/null");
            psi_rec::Picture g;
            ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(theirs), &g));
            size_t gsInk = 0;
            for (uint8_t v : g.grey) gsInk += v < 128;
            EXPECT_NEAR(double(ink), double(gsInk), 222.0 * 4);
        }
    }
}

// The bottom-left 200 pt square of an A4 page drawn at 100 dpi.
psi_rec::Picture lowerLeft(const psi_rec::Picture& page) {
    psi_rec::Picture out;
    out.width = out.height = std::min({278, page.width, page.height});
    out.grey.resize(size_t(out.width) * size_t(out.height));
    for (int32_t y = 0; y < out.height; ++y)
        for (int32_t x = 0; x < out.width; ++x)
            out.grey[size_t(y) * size_t(out.width) + size_t(x)] =
                page.grey[size_t(page.height - out.height + y) * size_t(page.width) + size_t(x)];
    return out;
}

// Drawing the earlier sessions found wrong and that now holds, beside Ghostscript: a clip by the
// even-odd rule leaves the hole unpainted, and Type 3 glyphs taken by charpath are filled and
// stroked as their procedures draw them.
TEST_F(PsiDocumentTest, EvenOddClipsAndType3CharpathsDrawAsGhostscriptDoes) {
    if (!psi_peer::have("gs")) GTEST_SKIP() << "no Ghostscript";
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    const std::string type3 =
        "8 dict begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def /FontBBox [0 0 1000 1000] def\n"
        "/Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for Encoding 65 /box put Encoding 66 /tri put\n"
        "/CharProcs 3 dict def CharProcs begin /.notdef {} def\n"
        "/box { 100 100 moveto 800 0 rlineto 0 800 rlineto -800 0 rlineto closepath\n"
        "  300 300 moveto 0 400 rlineto 400 0 rlineto 0 -400 rlineto closepath fill } def\n"
        "/tri { 100 100 moveto 800 0 rlineto -400 800 rlineto closepath fill } def end\n"
        "/BuildGlyph { 1000 0 0 0 1000 1000 setcachedevice exch /CharProcs get exch 2 copy known not { pop /.notdef } if get exec } def\n"
        "/BuildChar { 1 index /Encoding get exch get 1 index /BuildGlyph get exec } def\n"
        "currentdict end /T3 exch definefont pop /T3 findfont 80 scalefont setfont\n";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"eoclip.ps", "newpath 20 20 moveto 160 0 rlineto 0 160 rlineto -160 0 rlineto closepath\n"
                      "60 60 moveto 80 0 rlineto 0 80 rlineto -80 0 rlineto closepath eoclip newpath 0 0 200 200 rectfill\n"},
        {"charpath-fill.ps", type3 + "20 40 moveto (AB) true charpath fill\n"},
        {"charpath-stroke.ps", type3 + "20 40 moveto (AB) true charpath 4 setlinewidth stroke\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = doc(c.name, "%!PS-Adobe-3.0\n%%Pages: 1\n%%Page: 1 1\n" + c.body + "showpage\n%%EOF\n");
        const std::string out = file + ".pgm", theirs = file + ".gs.pgm";
        ASSERT_EQ(std::system((render + " '" + file + "' 1 -r 100 " + out).c_str()), 0);
        psi_peer::shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r100 -sPAPERSIZE=a4 -sOutputFile='" + theirs + "' '" +
                        file + "' 2>/dev/null");
        psi_rec::Picture a, g;
        ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(out), &a));
        ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(theirs), &g));
        const psi_rec::Picture ours = lowerLeft(a), gs = lowerLeft(g);
        size_t ink = 0;
        for (uint8_t v : ours.grey) ink += v < 128;
        EXPECT_GT(ink, 1000u);
        const double overlap = psi_rec::inkOverlap(ours, gs, 2);
        EXPECT_GE(overlap, 0.9);
        std::printf("%s: ink overlap with Ghostscript %.4f\n", c.name, overlap);
    }
}

// cairo writes its text as Type 42 fonts: the glyphs come from the TrueType data in sfnts.
TEST_F(PsiDocumentTest, Type42TextOfCairoInksAsGhostscripts) {
    if (psi_peer::shell("command -v gs").empty()) GTEST_SKIP() << "no ghostscript";
    const std::string eps = folder->path + "/cairo.eps";
    const std::string py = "import cairo\n"
                           "s = cairo.PSSurface('" + eps + "', 300, 120)\ns.set_eps(True)\nc = cairo.Context(s)\n"
                           "c.select_font_face('DejaVu Sans')\nc.set_font_size(34)\nc.move_to(10, 50)\n"
                           "c.show_text('Hello Type 42')\nc.set_font_size(20)\nc.move_to(10, 95)\n"
                           "c.show_text('quick brown fox, jumps!')\ns.finish()\n";
    const std::string script = doc("cairo_eps.py", py);
    if (std::system(("/usr/bin/python3 " + script + " 2>/dev/null").c_str()) != 0 || !fs::exists(eps))
        GTEST_SKIP() << "no pycairo";
    ASSERT_NE(psi_peer::shell("grep -c 'FontType 42' " + eps), "0\n");
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    const std::string ours = folder->path + "/ours.pgm", theirs = folder->path + "/gs.pgm";
    ASSERT_EQ(std::system((render + " '" + eps + "' 1 -r 100 " + ours).c_str()), 0);
    double w, h;
    psdrv_PagePoints(0, 0, &w, &h);
    char size[160];
    std::snprintf(size, sizeof size, "-dDEVICEWIDTHPOINTS=%.0f -dDEVICEHEIGHTPOINTS=%.0f", w, h);
    psi_peer::shell("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r100 -dTextAlphaBits=1 -dGraphicsAlphaBits=1 " +
                    std::string(size) + " -sOutputFile=" + theirs + " '" + eps + "' 2>/dev/null");
    psi_rec::Picture a, b;
    ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(ours), &a));
    ASSERT_TRUE(psi_rec::readPgm(psi_peer::slurp(theirs), &b));
    const int32_t cw = std::min(a.width, b.width), ch = std::min(a.height, b.height);
    ASSERT_LE(std::abs(a.width - b.width) + std::abs(a.height - b.height), 2);
    for (psi_rec::Picture* p : {&a, &b}) {
        std::vector<uint8_t> g(size_t(cw) * size_t(ch));
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(&g[size_t(y) * size_t(cw)], &p->grey[size_t(y) * size_t(p->width)], size_t(cw));
        p->grey = g, p->width = cw, p->height = ch;
    }
    size_t ink = 0;
    for (uint8_t v : a.grey) ink += v < 128;
    EXPECT_GT(ink, 1000u) << "the text draws";
    const double overlap = psi_rec::inkOverlap(a, b, 1);
    EXPECT_GE(overlap, 0.9);
    std::printf("Type 42 text: ink overlap with Ghostscript %.4f\n", overlap);
}
