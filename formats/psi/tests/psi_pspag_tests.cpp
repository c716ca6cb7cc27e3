// The page index over real documents (groff output, pstoedit's two-page example, an EPS with
// a preview) and over the structure cases the index must decide.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <vector>

#include "pspag.h"
#include "psi_fixture.h"

namespace {
// Gives "" for a file that cannot be opened, which RealDocumentsCountTheirPages uses to pass over
// an example document that is not installed.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// Collects standard output and drops the exit status, so a command that failed shows up as empty
// or short output; callers have to check what they got.
std::string commandOutput(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}
// The pattern starts with a line feed, so a comment on the very first line is not counted, and its
// colon keeps "%%Pages:" out. Lines inside embedded documents do count, unlike in the index.
int countPageComments(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("\n%%Page:"); at != std::string::npos; at = text.find("\n%%Page:", at + 1)) ++n;
    return n;
}
}  // namespace

// Googletest builds a new fixture for each test, so texts and pages start empty there, but within
// one test they grow with each indexOf call.
class PsiPageIndexTest : public PsiTest {
protected:
    // The page count, and every page's ranges checked inside the text.
    int32_t indexOf(const std::string& text, bool* none = nullptr) {
        // The stream is given a pointer into the stored copy, not into the caller's string, which
        // may be a temporary.
        texts.push_back(text);
        PsStream* s = PS_OpenStringStream(texts.back().data(), int32_t(texts.back().size()));
        PsPageIndex* x = PS_OpenPageIndex(s);
        // A null index is a legal outcome here. The count is still asked for, and the structure
        // cases expect 0 for it.
        if (none) *none = x == nullptr;
        const int32_t count = PS_PageCount(x);
        // A negative count means the text is run straight through, -3 standing for three showpage
        // words. The loop then does not run and pages gains nothing.
        for (int32_t p = 1; x && p <= count; ++p) {
            // A fresh index per page: the selection is built once.
            PsPageIndex* y = p == 1 ? x : PS_OpenPageIndex(s);
            const int32_t n = PS_PageRangeCount(y, p);
            // One element more than needed, so data() points at real storage even when the page
            // has 0 ranges.
            std::vector<int64_t> off(size_t(n) + 1), len(size_t(n) + 1);
            EXPECT_EQ(PS_PageRanges(y, p, off.data(), len.data()), n);
            std::string page;
            for (int32_t i = 0; i < n; ++i) {
                EXPECT_GE(off[size_t(i)], 0);
                EXPECT_LE(off[size_t(i)] + len[size_t(i)], int64_t(text.size()));
                // Joining the ranges in the order given rebuilds the text for this page alone,
                // prolog included, which later checks search and render.
                page += text.substr(size_t(off[size_t(i)]), size_t(len[size_t(i)]));
            }
            pages.push_back(page);
            // Page 1 borrows x itself, which is freed after the loop; freeing it here would leave
            // the later use of x dangling.
            if (y != x) PS_FreePageIndex(y);
        }
        PS_FreePageIndex(x);
        PS_ReleaseStream(s);
        return count;
    }
    // A deque keeps its elements in place on push_back. In a vector, growth would move short
    // strings and break the data pointers held by open streams.
    std::deque<std::string> texts;
    // Page texts in page order, appended across calls. A test that indexes several documents must
    // clear this before it relies on positions.
    std::vector<std::string> pages;
};

TEST_F(PsiPageIndexTest, RealDocumentsCountTheirPages) {
    std::string doc = "First page.\n";
    // Three ".bp" page breaks after the first page make four pages, the 4 expected below.
    for (int i = 0; i < 3; ++i) doc += ".bp\nPage " + std::to_string(i + 2) + " text.\n";
    const char* tmp = std::getenv("VX_TEST_TMP");
    const std::string src = std::string(tmp ? tmp : "/tmp") + "/psi_pag_" + std::to_string(getpid()) + ".ms";
    // The unnamed stream closes at the end of the statement, so the file is complete before groff
    // reads it.
    std::ofstream(src) << doc;
    const std::string groff = commandOutput("groff -Tps " + src);
    std::remove(src.c_str());
    ASSERT_FALSE(groff.empty());
    EXPECT_EQ(indexOf(groff), countPageComments(groff));
    EXPECT_EQ(countPageComments(groff), 4);
    // Each page alone holds its own %%Page: line and the prolog.
    ASSERT_EQ(pages.size(), 4u);
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(countPageComments(pages[p]), 1) << p;
        // The space after the number ends the match, so "%%Page: 1 " would not be satisfied by
        // page 10.
        EXPECT_NE(pages[p].find("%%Page: " + std::to_string(p + 1) + " "), std::string::npos) << p;
        EXPECT_NE(pages[p].find("%%EndProlog"), std::string::npos);
    }
    const std::string two = slurp("/usr/share/doc/pstoedit/examples/twopages.ps");
    if (!two.empty()) {
        pages.clear();
        // No structuring comments: its two showpage words, run straight through.
        EXPECT_EQ(countPageComments(two), 0);
        EXPECT_EQ(indexOf(two), -2);
    }
}

TEST_F(PsiPageIndexTest, StructureCases) {
    // The first line is 15 characters with its line feed. The PSCRIPT.DRV case cuts exactly that
    // much off the full document to put its own header in front, so a change to this line must
    // change that number too.
    const std::string head = "%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%BeginProlog\n/x 1 def\n%%EndProlog\n";
    const std::string two = head + "%%Page: 1 1\n1 showpage\n%%PageTrailer\n%%Page: 2 2\n2 showpage\n"
                                   "%%PageTrailer\n%%Trailer\n%%EOF\n";
    // A null index goes with count 0. The declared "%%Pages:" number can make "%%Page:" lines
    // usable, but it is not itself the result: the form feed case declares 2 and expects 1.
    struct Case {
        std::string text;
        int32_t count;
        bool none;
    } cases[] = {
        {two, 2, false},
        // No structure, three showpage words (one behind "%" is no word): straight through, -3.
        {"1 showpage\n2 showpage\n%showpage\n3 showpage\n", -3, false},
        // %%Page: lines with neither %%PageTrailer nor %%Pages:: unusable, the showpage count kept.
        {"%!PS-Adobe-3.0\n%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n", -2, false},
        {"%!PS-Adobe-3.0\n%%Page: 1 1\n%%Page: 2 2\n", 0, true},
        // An embedded EPS with its own pages does not split the outer ones.
        {head + "%%Page: 1 1\n%%BeginDocument: a.eps\n%%Page: 1 1\n%%Page: 2 2\n%%EndDocument\nshowpage\n"
                "%%PageTrailer\n%%Page: 2 2\nshowpage\n%%PageTrailer\n%%Trailer\n",
         2, false},
        {head + "%%Page: 1 1\n%%BeginDocument: a.eps\nshowpage\n%%PageTrailer\n", 0, true},
        {head + "%%Page: 1 1\n%%BeginResource: font F\nshowpage\n%%PageTrailer\n", 0, true},
        {"%!PS-Adobe-3.0\n%%Creator: PSCRIPT.DRV Version 4\n%%Pages: 2\n" + two.substr(15), -2, false},
        {"%!PS-Adobe-3.0\n%%Creator: Pro/ENGINEER\n%%Pages: 1\n%%Page: 1 1\n%%PageTrailer\n", 0, true},
        // "%%Pages:" with "(atend)" is not counted: as if there were none.
        {"%!PS-Adobe-3.0\n%%Pages: (atend)\n%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n", -2, false},
        {"%!PS-Adobe-3.0\n%%Pages: 2\n%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n", 2, false},
        // A comment after a form feed is found like one after a line feed.
        {head + "%%Page: 1 1\n\f%%PageTrailer\n%%Trailer\n", 1, false},
        // Pages counted by %%PageTrailer lines when there are more of them.
        {head + "%%Page: 1 1\n%%PageTrailer\n%%PageTrailer\n", 2, false},
    };
    for (const Case& c : cases) {
        bool none = false;
        EXPECT_EQ(indexOf(c.text, &none), c.count) << c.text;
        EXPECT_EQ(none, c.none) << c.text;
    }
    // The printer driver's creator line is remembered.
    EXPECT_EQ(ctx->printerDriver, 0);
    // The flag had to be 0 after the loop, although a creator line with another driver name came
    // up in it. This text must then set it, so the order of the two checks matters.
    indexOf("%!PS-Adobe-3.0\n%%Creator: ADOBEPS4.DRV Version 4.10\n%%Pages: 1\n%%Page: 1 1\nshowpage\n%%PageTrailer\n");
    EXPECT_NE(ctx->printerDriver, 0);
    // An EPS with a preview: one page without %%Page: lines.
    std::string eps("\xC5\xD0\xD3\xC6\x1E\0\0\0", 8);
    // The 8 bytes above and these 22 zeros make 30, or 0x1E, the value of the header's fifth byte:
    // the PostScript starts where the header says it does.
    eps += std::string(22, '\0') + "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n0 0 moveto showpage\n";
    // Positive 1, not -1: the single page is indexed and its ranges are checked like those of a
    // structured document.
    EXPECT_EQ(indexOf(eps), 1);
}

TEST_F(PsiPageIndexTest, BoundingBoxOnlyFromTheHeader) {
    const std::string a = "%!PS-Adobe-3.0\n%%BoundingBox: 1 2 3 4\n%%EndComments\nshowpage\n";
    // Runs first so that the flag is 1 when the loop below starts; a value left over from an
    // earlier document would then fail there.
    indexOf(a);
    EXPECT_EQ(ctx->boundingBoxPresent, 1);
    EXPECT_EQ(ctx->boundingBox[3], 4.0f);
    EXPECT_EQ(ctx->dscConforming, 1);
    // Four ways to miss: after the end of the header comments, deferred with "(atend)", under a
    // first line without "Adobe", and behind a line of 1,100 blanks.
    for (const std::string& t : {std::string("%!PS-Adobe-3.0\n%%EndComments\n%%BoundingBox: 1 2 3 4\nshowpage\n"),
                                 std::string("%!PS-Adobe-3.0\n%%BoundingBox: (atend)\nshowpage\n"),
                                 std::string("%!PS\n%%BoundingBox: 1 2 3 4\nshowpage\n"),
                                 "%!PS-Adobe-3.0\n" + std::string(1100, ' ') + "\n%%BoundingBox: 1 2 3 4\nshowpage\n"}) {
        indexOf(t);
        EXPECT_EQ(ctx->boundingBoxPresent, 0) << t.substr(0, 60);
    }
}

TEST_F(PsiPageIndexTest, TablesAreNeverOverrun) {
    // 2,000 %%Page: lines: more than the entry table holds, so no index.
    std::string many = "%!PS-Adobe-3.0\n%%Pages: 2000\n";
    for (int i = 1; i <= 2000; ++i) many += "%%Page: " + std::to_string(i) + " " + std::to_string(i) + "\nshowpage\n";
    bool none = false;
    indexOf(many, &none);
    EXPECT_TRUE(none);
    // 650 resources on the first page, replayed before the second: near the table's limit.
    std::string res = "%!PS-Adobe-3.0\n%%Pages: 2\n%%Page: 1 1\n";
    for (int i = 0; i < 650; ++i) res += "%%BeginResource: x\n%%EndResource\n";
    res += "%%PageTrailer\n%%Page: 2 2\n%%PageTrailer\n%%Trailer\n";
    // Opened by hand, since indexOf gives back page texts and this test needs the number of
    // ranges.
    texts.push_back(res);
    PsStream* s = PS_OpenStringStream(texts.back().data(), int32_t(texts.back().size()));
    PsPageIndex* x = PS_OpenPageIndex(s);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(PS_PageCount(x), 2);
    const int32_t n = PS_PageRangeCount(x, 2);
    // The 650 resources span 1,300 comment lines, and the replay must yield more ranges than that,
    // yet stay within PS_DSC_SELECTION.
    EXPECT_GT(n, 1300);
    EXPECT_LE(n, PS_DSC_SELECTION);
    // A page past the end has no ranges here, whereas PS_OpenInputFile turns such a request into
    // the last page.
    EXPECT_EQ(PS_PageRangeCount(x, 3), 0);
    PS_FreePageIndex(x);
    PS_ReleaseStream(s);
}

TEST_F(PsiPageIndexTest, InputFileOfOnePage) {
    const char* tmp = std::getenv("VX_TEST_TMP");
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/psi_pag_in_" + std::to_string(getpid());
    std::ofstream(base + ".tr") << "One.\n.bp\nTwo.\n.bp\nThree.\n";
    ASSERT_EQ(std::system(("groff -Tps " + base + ".tr > " + base + ".ps").c_str()), 0);
    const std::string path = base + ".ps";
    auto readAll = [](PsStream* s) {
        std::string out;
        unsigned char buf[4096];
        for (int32_t k; (k = s->read(s, buf, int32_t(sizeof buf))) > 0;) out.append(reinterpret_cast<char*>(buf), size_t(k));
        return out;
    };
    const std::string whole = slurp(path);
    // Asking for page 9 of three must give page 3.
    struct {
        int32_t asked;
        const char* has;
        const char* hasNot;
    } cases[] = {{2, "%%Page: 2 2", "%%Page: 1 1"}, {9, "%%Page: 3 3", "%%Page: 2 2"}, {1, "%%Page: 1 1", "%%Page: 3 3"}};
    for (const auto& c : cases) {
        PsStream* s = PS_OpenInputFile(path.c_str(), c.asked, nullptr);
        ASSERT_NE(s, nullptr);
        const std::string text = readAll(s);
        PS_ReleaseStream(s);
        EXPECT_NE(text.find(c.has), std::string::npos) << c.asked;
        EXPECT_EQ(text.find(c.hasNot), std::string::npos) << c.asked;
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        EXPECT_EQ(text.rfind("%!PS-Adobe", 0), 0u) << "the prolog comes first";
        EXPECT_LT(text.size(), whole.size());
    }
    // Page count 0: the whole file.
    PsStream* s = PS_OpenInputFile(path.c_str(), 0, nullptr);
    EXPECT_EQ(readAll(s), whole);
    PS_ReleaseStream(s);
    std::remove((base + ".tr").c_str());
    std::remove(path.c_str());
}

namespace {
// Ghostscript's grey rendering of the first page of the text at 72 dpi: width, height, rows.
struct Grey {
    // A width of 0 marks a failed rendering.
    int w = 0, h = 0;
    std::string pixels;
};
Grey render(const std::string& path) {
    Grey g;
    const std::string pgm = commandOutput("gs -q -dSAFER -dBATCH -dNOPAUSE -dFirstPage=1 -dLastPage=1 "
                                          "-sDEVICE=pgmraw -r72 -sOutputFile=- " + path + " 2>/dev/null");
    // The header's three numbers after "P5", with "#" comment lines between them.
    size_t at = 2;
    int values[3] = {0, 0, 0};
    for (int k = 0; k < 3 && at < pgm.size(); ++k) {
        while (at < pgm.size() && (std::isspace(uint8_t(pgm[at])) || pgm[at] == '#'))
            if (pgm[at] == '#') at = pgm.find('\n', at);
            else ++at;
        size_t end = at;
        while (end < pgm.size() && std::isdigit(uint8_t(pgm[end]))) ++end;
        // For a header "P5 612 792 255" the three rounds store the width 612, the height 792 and
        // the largest grey value 255.
        values[k] = std::atoi(pgm.substr(at, end - at).c_str());
        at = end;
    }
    if (pgm.compare(0, 2, "P5") != 0 || values[2] == 0) return g;
    g.w = values[0];
    g.h = values[1];
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixels whose value happens to be that of a blank.
    ++at;
    const size_t n = size_t(g.w) * size_t(g.h);
    if (pgm.size() >= at + n) g.pixels = pgm.substr(at, n);
    return g;
}
// Shared ink over the larger ink count.
double inkOverlap(const Grey& a, const Grey& b) {
    if (a.w != b.w || a.h != b.h || a.pixels.size() != b.pixels.size()) return 0;
    size_t inkA = 0, inkB = 0, both = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        // Without the cast a white pixel of 255 would be -1 where char is signed, and would count
        // as ink.
        const bool x = uint8_t(a.pixels[i]) < 128, y = uint8_t(b.pixels[i]) < 128;
        inkA += x;
        inkB += y;
        both += x && y;
    }
    const size_t most = std::max(inkA, inkB);
    // Dividing by the larger count punishes extra ink on either side: 100 and 90 dark pixels with
    // 90 shared give 0.9. Two blank pages agree fully.
    return most ? double(both) / double(most) : 1.0;
}
}  // namespace

TEST_F(PsiPageIndexTest, EachPageAloneDrawsWhatPsselectExtracts) {
    if (::access("/usr/bin/psselect", X_OK) != 0 || ::access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "no psutils";
    const char* tmp = std::getenv("VX_TEST_TMP");
    const std::string base = std::string(tmp ? tmp : "/tmp") + "/psi_pag_sel_" + std::to_string(getpid());
    // The lines sit at the left, in the centre and three inches down, so that the pages share
    // little ink.
    std::ofstream(base + ".tr") << "One, the first.\n.bp\n.ce\nTwo, centred.\n.bp\n.sp 3i\nThree, lower.\n";
    ASSERT_EQ(std::system(("groff -Tps " + base + ".tr > " + base + ".ps").c_str()), 0);
    const std::string doc = slurp(base + ".ps");
    ASSERT_EQ(indexOf(doc), 3);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t p = 0; p < pages.size(); ++p) {
        const std::string ours = base + "_ours.ps", theirs = base + "_sel.ps";
        std::ofstream(ours, std::ios::binary) << pages[p];
        ASSERT_EQ(std::system(("psselect -q -p" + std::to_string(p + 1) + " " + base + ".ps " + theirs).c_str()), 0);
        const Grey a = render(ours), b = render(theirs);
        ASSERT_GT(a.w, 0) << p;
        EXPECT_GE(inkOverlap(a, b), 0.98) << "page " << p + 1;
        // Pages differ from each other, so a wrong range would show.
        if (p > 0) EXPECT_LT(inkOverlap(a, render(base + "_prev.ps")), 0.9) << p;
        // Keeps this page for the comparison in the next round and leaves no "_ours.ps" to delete
        // at the end.
        std::rename(ours.c_str(), (base + "_prev.ps").c_str());
        std::remove(theirs.c_str());
    }
    for (const char* ext : {".tr", ".ps", "_prev.ps"}) std::remove((base + ext).c_str());
}
