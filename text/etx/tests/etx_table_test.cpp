// Tables: cell layout records, row layout (heights, borders, merges, alignment, spreading,
// right-to-left and deleted rows), the table walker with repeated header rows, and pages of
// tables beside LibreOffice's rendering of the same files.
#include "etxfdoc.h"
#include "etxocell.h"
#include "etxopage.h"
#include "etxorow.h"
#include "etxotbl.h"

#include "etx_draw_util.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "vx/cfg.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "vx/egf_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;

const std::string kHead = std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24") +
                          etxtest::kLetterPage;

// A row of cells with the given right edges and texts.
std::string Row(const std::vector<int>& edges, const std::vector<std::string>& texts, const std::string& rowWords = "",
                const std::string& cellWords = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs"
                                               "\\brdrw10\\clbrdrr\\brdrs\\brdrw10") {
    std::string s = "\\trowd\\trgaph108" + rowWords;
    for (int e : edges) s += cellWords + "\\cellx" + std::to_string(e);
    s += " ";
    for (const std::string& t : texts) s += "\\pard\\intbl " + t + "\\cell ";
    return s + "\\row ";
}

// Every text piece of a laid-out page with its position in twips.
using Piece = std::tuple<int32_t, int32_t, std::string>;
void Pieces(const EEL_OBJECT* e, int32_t dx, int32_t dy, std::vector<Piece>& out, int32_t res = 1) {
    etxtest::PageWords(e, dx, dy, out, res);
}

struct Doc {
    EtxFmtDoc* doc = nullptr;
    explicit Doc(const std::string& rtf, int16_t resolution = 1) {
        if (EtxSource* s = ReadRtf(rtf)) doc = EtxFmtDocCreate(s, 0x32050000u, resolution);
    }
    ~Doc() { EtxFmtDocRelease(doc); }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    int Sheets() {
        int n = 0;
        while (n < 500 && EtxFmtDocSheet(doc, n, nullptr)) ++n;
        return n;
    }
    std::vector<Piece> Page(int sheet) {
        std::vector<Piece> out;
        EEL_OBJECT* page = nullptr;
        if (EtxFmtDocSheet(doc, sheet, &page) != 1 || !page) return out;
        Pieces(page, 0, 0, out);
        EEL_DestroyObject(page);
        return out;
    }
};

std::string Words(std::vector<Piece> pieces) {
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return std::get<1>(a) / 60 != std::get<1>(b) / 60 ? std::get<1>(a) < std::get<1>(b) : std::get<0>(a) < std::get<0>(b);
    });
    std::string s;
    for (const Piece& p : pieces) s += std::get<2>(p) + "|";
    return s;
}

std::string Show(const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += std::to_string(int(x)) + " ";
    return s;
}

// The lines of a text, each as its blank-separated words.
std::vector<std::vector<std::string>> TextLines(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (!w.empty()) out.push_back(w);
    }
    return out;
}

// Our page's words grouped into lines by their baselines.
std::vector<std::vector<std::string>> PageLines(std::vector<Piece> pieces) {
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) {
        return std::get<1>(a) != std::get<1>(b) ? std::get<1>(a) < std::get<1>(b) : std::get<0>(a) < std::get<0>(b);
    });
    std::vector<std::vector<std::string>> out;
    int32_t y = -100000;
    for (const Piece& p : pieces) {
        if (std::abs(std::get<1>(p) - y) > 60 || out.empty()) out.emplace_back();
        y = std::get<1>(p);
        std::istringstream words(std::get<2>(p));
        for (std::string x; words >> x;) out.back().push_back(x);
    }
    for (auto& l : out) std::sort(l.begin(), l.end());
    return out;
}

// Whether one line holds every word of `row`.
bool OnOneLine(const std::vector<std::vector<std::string>>& lines, const std::vector<std::string>& row) {
    for (const auto& l : lines) {
        bool all = true;
        for (const std::string& w : row) all = all && std::find(l.begin(), l.end(), w) != l.end();
        if (all) return true;
    }
    return false;
}

TEST(EtxTablePeer, CellBordersAndRowsLieWhereLibreOfficePutsThem) {
    if (etxtest::Output("command -v soffice pdftoppm pdftotext").empty()) GTEST_SKIP() << "no soffice or poppler";
    const std::string dir = etxtest::TempDir("etx-tables");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/t.html",
                      "<html><body><p>Before</p><table border=1 cellspacing=0 cellpadding=4 width=500>"
                      "<tr><td>alpha</td><td>beta</td><td>gamma</td></tr><tr><td>one</td><td>two</td><td>three</td></tr>"
                      "</table><p>After</p></body></html>\n");
    etxtest::HtmlToRtfAndText(dir, "t");
    const std::string lo = "cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir + "/profile --headless ";
    // An ODT table: the HTML read by the word processor and saved as ODT first.
    etxtest::Output(lo + "--infilter=\"HTML (StarWriter)\" --convert-to odt --outdir " + dir + "/odt " + dir +
                    "/t.html >/dev/null 2>&1 && " + lo + "--convert-to \"rtf:Rich Text Format\" --outdir " + dir +
                    "/odt " + dir + "/odt/t.odt >/dev/null 2>&1");
    etxtest::WriteAll(dir + "/t.md", "| alpha | beta | gamma |\n|---|---|---|\n| one | two | three |\n");
    etxtest::Output("pandoc -s -t rtf -o " + dir + "/pandoc.rtf " + dir + "/t.md 2>/dev/null");
    etxtest::WriteAll(dir + "/t.tex", "\\documentclass{article}\\begin{document}\\begin{tabular}{|l|l|l|}\\hline "
                                      "alpha & beta & gamma\\\\ \\hline one & two & three\\\\ \\hline"
                                      "\\end{tabular}\\end{document}\n");
    etxtest::Output("cd " + dir + " && latex2rtf -o latex.rtf t.tex >/dev/null 2>&1");
    struct Case {
        const char* name;
        std::string rtf;
    };
    std::vector<Case> cases = {
        {"written", kHead + "\\pard Before\\par " + Row({2880, 5760, 8640}, {"alpha", "beta", "gamma"}) +
                        Row({2880, 5760, 8640}, {"one", "two", "three"}) + "\\pard After\\par}"},
        {"written, doubles and a wide gap",
         kHead + "\\pard Before\\par " +
             Row({2000, 5000, 9000}, {"alpha", "beta", "gamma"}, "\\trleft-200",
                 "\\clbrdrl\\brdrdb\\brdrw20\\clbrdrr\\brdrs\\brdrw30\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10") +
             Row({2000, 5000, 9000}, {"one", "two", "three"}, "\\trleft-200",
                 "\\clbrdrl\\brdrdb\\brdrw20\\clbrdrr\\brdrs\\brdrw30\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10") +
             "\\pard After\\par}"},
    };
    for (const auto& [name, file] : std::vector<std::pair<const char*, std::string>>{
             {"html", "lo/t.rtf"}, {"odt", "odt/t.rtf"}, {"pandoc", "pandoc.rtf"}, {"latex2rtf", "latex.rtf"}}) {
        const std::string bytes = etxtest::ReadAll(dir + "/" + file);
        if (!bytes.empty()) cases.push_back({name, bytes});
    }
    // A writer that is missing, or a conversion LibreOffice did not finish, adds no case.
    std::vector<std::string> docs;
    for (const Case& c : cases) docs.push_back(c.rtf);
    etxtest::ConvertToPdf(dir, docs);
    std::vector<etxtest::Gray> peers;
    std::vector<std::string> texts;
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string n = "in" + std::to_string(i);
        etxtest::Output("cd " + dir + " && pdftoppm -r 100 -gray -f 1 -l 1 -singlefile " + n + ".pdf " + n + " >/dev/null 2>&1");
        peers.push_back(etxtest::ReadPgm(dir + "/" + n + ".pgm"));
        texts.push_back(etxtest::Output("pdftotext -layout -f 1 -l 1 " + dir + "/" + n + ".pdf - 2>/dev/null"));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (peers[i].px.empty()) GTEST_SKIP() << "LibreOffice made no page";
        Doc d(c.rtf, 100);
        ASSERT_TRUE(d.doc);
        EEL_OBJECT* page = nullptr;
        ASSERT_EQ(EtxFmtDocSheet(d.doc, 0, &page), 1);
        const etxtest::Gray ours = etxtest::Draw(page);
        std::vector<Piece> pieces;
        Pieces(page, 0, 0, pieces, 100);
        EEL_DestroyObject(page);
        // Vertical cell borders: dark columns longer than any letter.
        const std::vector<double> peerV = etxtest::Bands(etxtest::Lines(peers[i], false, 30));
        const std::vector<double> oursV = etxtest::Bands(etxtest::Lines(ours, false, 30));
        SCOPED_TRACE("peer columns " + Show(peerV) + "ours " + Show(oursV));
        ASSERT_EQ(oursV.size(), peerV.size());
        for (size_t k = 0; k < peerV.size(); ++k) EXPECT_NEAR(oursV[k], peerV[k], 2.0) << k;
        // Each row's cell texts on one line, on both sides.
        const auto theirs = TextLines(texts[i]);
        const auto mine = PageLines(pieces);
        for (const std::vector<std::string>& row : {std::vector<std::string>{"alpha", "beta", "gamma"},
                                                    std::vector<std::string>{"one", "two", "three"}}) {
            EXPECT_TRUE(OnOneLine(theirs, row)) << row[0];
            EXPECT_TRUE(OnOneLine(mine, row)) << row[0];
        }
    }
}

std::string Rows(int from, int count, const std::string& rowWords = "") {
    std::string s;
    for (int i = from; i < from + count; ++i)
        s += Row({3000, 6000}, {"r" + std::to_string(i) + "a", "r" + std::to_string(i) + "b"}, rowWords);
    return s;
}

// The words of each page of a PDF.
std::vector<std::vector<std::string>> PdfPages(const std::string& pdf) {
    std::vector<std::vector<std::string>> out;
    std::stringstream pages(etxtest::Output("pdftotext -raw " + pdf + " - 2>/dev/null"));
    for (std::string page; std::getline(pages, page, '\f');) {
        std::istringstream words(page);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (!w.empty()) out.push_back(w);
    }
    return out;
}

std::vector<std::string> SortedWords(const std::vector<Piece>& pieces) {
    std::vector<std::string> w;
    for (const Piece& p : pieces) {
        std::istringstream words(std::get<2>(p));
        for (std::string x; words >> x;) w.push_back(x);
    }
    std::sort(w.begin(), w.end());
    return w;
}

TEST(EtxTablePeer, LongTablesBreakOntoLibreOfficesPagesWithTheirHeaderRows) {
    if (etxtest::Output("command -v soffice pdfinfo pdftotext").empty()) GTEST_SKIP() << "no soffice or poppler";
    const std::string header = Row({3000, 6000}, {"Head1a", "Head1b"}, "\\trhdr") +
                               Row({3000, 6000}, {"Head2a", "Head2b"}, "\\trhdr");
    struct Case {
        const char* name;
        std::string rtf;
    } cases[] = {
        {"200 rows", kHead + "\\pard Before\\par " + Rows(0, 200) + "\\pard After\\par}"},
        {"two header rows over three pages", kHead + "\\pard Before\\par " + header + Rows(0, 100) + "\\pard After\\par}"},
    };
    const std::string dir = etxtest::TempDir("etx-longtables");
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> docs;
    for (const Case& c : cases) docs.push_back(c.rtf);
    etxtest::ConvertToPdf(dir, docs);
    std::error_code ec0;
    // LibreOffice reads trhdr without repeating the rows: its own document with the same rows
    // marked as heading rows is the peer of the header case.
    {
        const std::string lo = "cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                               "/profile --headless ";
        etxtest::Output(lo + "--convert-to fodt in1.rtf >/dev/null 2>&1");
        std::string x = etxtest::ReadAll(dir + "/in1.fodt");
        const size_t at = x.find("<table:table-row");
        size_t to = at;
        for (int k = 0; k < 2 && to != std::string::npos; ++k) {
            to = x.find("</table:table-row>", to);
            if (to != std::string::npos) to += std::strlen("</table:table-row>");
        }
        if (at != std::string::npos && to != std::string::npos) {
            x = x.substr(0, at) + "<table:table-header-rows>" + x.substr(at, to - at) + "</table:table-header-rows>" +
                x.substr(to);
            etxtest::WriteAll(dir + "/in1.fodt", x);
            std::filesystem::remove(dir + "/in1.pdf", ec0);
            etxtest::Output(lo + "--convert-to pdf in1.fodt >/dev/null 2>&1");
        }
    }
    std::vector<int> pages;
    std::vector<std::vector<std::vector<std::string>>> texts;
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string pdf = dir + "/in" + std::to_string(i) + ".pdf";
        const std::string info = etxtest::Output("pdfinfo " + pdf + " 2>/dev/null | sed -n 's/^Pages: *//p'");
        pages.push_back(info.empty() ? -1 : std::atoi(info.c_str()));
        texts.push_back(PdfPages(pdf));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (pages[i] < 1) GTEST_SKIP() << "LibreOffice made no PDF";
        Doc d(docs[i]);
        ASSERT_TRUE(d.doc);
        const int ours = d.Sheets();
        EXPECT_EQ(ours, pages[i]);
        for (int p = 0; p < std::min(ours, int(texts[i].size())); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            std::vector<std::string> theirs = texts[i][size_t(p)];
            std::sort(theirs.begin(), theirs.end());
            const std::vector<std::string> mine = SortedWords(d.Page(p));
            EXPECT_EQ(mine, theirs);
            if (i == 1) {
                // Both header rows head every page.
                for (const char* w : {"Head1a", "Head1b", "Head2a", "Head2b"})
                    EXPECT_EQ(std::count(mine.begin(), mine.end(), w), 1) << w;
            }
        }
        if (i == 1) EXPECT_GE(ours, 3);
    }
}

// One table read into a source, its rows laid out one after another by the table walker
// into pages of a given height.
struct Table {
    EtxSource* source = nullptr;
    EtxLayoutContext* context = nullptr;
    EtxTableWalker* walker = nullptr;
    std::vector<EtxRowLayout*> rows;  // every row laid out, with one reference each
    std::vector<int32_t> results;
    explicit Table(const std::string& rtf) {
        source = ReadRtf(rtf);
        if (!source) return;
        EtxObject* first = etxobj_FirstChild(source->root);
        while (first && !EtxStandsInTable(first)) first = etxobj_WalkNext(first);
        context = EtxLayoutContextCreate(first, 1);
        if (first && context) walker = EtxTableCreate(first, context);
    }
    ~Table() {
        for (EtxRowLayout* r : rows) EtxRowLayoutRelease(r);
        EtxTableRelease(walker);
        EtxLayoutContextRelease(context);
        EtxSrcDestroy(source);
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    // Lays out until the table ends, each call into `height` (a fresh column each time a row
    // does not finish); the groups of the calls' pieces in `pieces`.
    void Run(int32_t height = 12960, int32_t width = 9360, std::vector<Piece>* pieces = nullptr) {
        if (!walker) return;
        EtxLayoutState& st = context->state;
        int32_t used = 0;
        for (int32_t calls = 0; calls < 2000 && !EtxTableExhausted(walker); ++calls) {
            EtxBox e{};
            EEL_OBJECT* g = nullptr;
            st.currentY = used;
            EtxRowLayout* row = EtxRowLayoutAddRef(walker->current);
            const int32_t r = EtxTableLayout(walker, width, height - used, &e, &st, &g);
            if (g && pieces) Pieces(g, 0, EtxToElement(used, 1), *pieces);
            if (g) EEL_DestroyObject(g);
            rows.push_back(row);
            results.push_back(r);
            used += e.ascent + e.descent;
            if (r == 0) st.flags &= ~32u;
            if (r != 0 || used >= height) {
                used = 0;
                st.flags |= 32u;
            }
            EtxTableAdvance(walker);
        }
    }
};

TEST(EtxTableCells, SpansAbsentAndZeroWidthCells) {
    const std::string three = "\\trowd\\trgaph108\\cellx2000\\cellx5000\\cellx9000 ";
    struct Case {
        const char* name;
        std::string row;
        int32_t cells;                   // cells left after spans
        std::vector<int32_t> rights;     // record right edges, -1 for an absent slot
        std::vector<int32_t> finished;   // 1 for a cell finished before any layout
    } cases[] = {
        {"span 0 is 1", three + "\\pard\\intbl\\quorelcellspan0 a\\cell b\\cell c\\cell\\row ", 3, {2000, 5000, 9000}, {0, 0, 0}},
        {"span 300 is 1", three + "\\pard\\intbl\\quorelcellspan300 a\\cell b\\cell c\\cell\\row ", 3, {2000, 5000, 9000}, {0, 0, 0}},
        {"span 2 over two columns", three + "\\pard\\intbl\\quorelcellspan2 a\\cell\\quorelcellspan1 c\\cell\\row ", 2, {5000, 9000}, {0, 0}},
        {"span 256 in three cells", three + "\\pard\\intbl\\quorelcellspan256 a\\cell\\row ", 1, {9000}, {0}},
        {"row ends after the first cell", three + "\\pard\\intbl a\\cell\\row ", 3, {2000, -1, -1}, {0, 1, 1}},
        {"zero-width cell", "\\trowd\\trgaph108\\cellx2000\\cellx2000\\cellx4000 \\pard\\intbl a\\cell b\\cell c\\cell\\row ", 3,
         {2000, 2000, 4000}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(kHead + c.row + "\\pard after\\par}");
        ASSERT_TRUE(t.walker);
        EtxRowLayout* R = t.walker->current;
        ASSERT_TRUE(R && R != kNoRowLayout);
        EtxRowBorderSpace space{};
        R->cellCount = etxocell_SetupRow(R->cells, R->cellCount, 0, R->def.cells, R->first, R->end, R, 0, &space);
        EXPECT_EQ(R->cellCount, c.cells);
        for (size_t i = 0; i < c.rights.size(); ++i) {
            EtxCellRecord* r = R->cells[i];
            if (c.rights[i] < 0) {
                EXPECT_EQ(r, kCellAbsent) << i;
                continue;
            }
            ASSERT_TRUE(r && r != kCellAbsent) << i;
            EXPECT_EQ(CellRight(r->def), c.rights[i]) << i;
            EXPECT_EQ(etxocell_Finished(r), c.finished[i]) << i;
            if (!c.finished[i]) EXPECT_EQ(r->innerWidth, c.rights[i] - r->left - 216) << i;
        }
        t.Run();
        EXPECT_EQ(t.results.front(), 0);
    }
    // The cell object keeps its span within 1 to 256 as read.
    for (const auto& [word, span] : std::vector<std::pair<std::string, int32_t>>{
             {"\\quorelcellspan0", 1}, {"\\quorelcellspan300", 1}, {"\\quorelcellspan-5", 1}, {"\\quorelcellspan2", 2}, {"\\quorelcellspan256", 256}}) {
        EtxSource* s = ReadRtf(kHead + three + "\\pard\\intbl" + word + " a\\cell\\row }");
        ASSERT_TRUE(s);
        int32_t seen = -1;
        for (EtxObject* o = s->root; o; o = etxobj_WalkNext(o))
            if (CellOf(o)) seen = EtxCellSpan(o);
        EXPECT_EQ(seen, span) << word;
        EtxSrcDestroy(s);
    }
}

TEST(EtxTableRows, HeightRules) {
    const std::string lines = "one\\line two\\line three\\line four\\line five";
    struct Case {
        const char* name;
        std::string words, text;
        int32_t low, high;  // the laid-out height lies within
    } cases[] = {
        {"grows with its content", "", "one", 270, 300},
        {"exactly 600", "\\trrh-600", "one", 600, 600},
        {"exactly 600, content cut", "\\trrh-600", lines, 600, 600},
        {"at least 600", "\\trrh600", "one", 600, 620},
        {"at least 600, taller content", "\\trrh600", lines, 1300, 1500},
        {"a minimum taller than a page is one page", "\\trrh30000", "one", 12000, 12959},
        {"an exact height of 32767 is one page", "\\trrh-32767", "one", 12000, 12959},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(kHead + Row({3000, 6000}, {c.text, "b"}, c.words) + "\\pard after\\par}");
        ASSERT_TRUE(t.walker);
        std::vector<Piece> pieces;
        t.Run(12960, 9360, &pieces);
        ASSERT_FALSE(t.rows.empty());
        EXPECT_EQ(t.results.front(), 0);
        const int32_t h = t.rows.front()->def.head.height;
        EXPECT_GE(h, c.low);
        EXPECT_LE(h, c.high);
    }
}

// A row's layout keeps only the cells its definition counts: the row below reads the row
// above's definition from its own copy, and a save holds the slots up to the last one in use,
// its restore emptying any slot filled since.
TEST(EtxTableRows, DefinitionCopiesAndSavesHoldTheCountedCells) {
    Table t(kHead + Row({2000, 4000, 6000}, {"a", "b", "c"}) + Row({2000, 4000, 6000}, {"d", "e", "f"}) +
            "\\pard after\\par}");
    ASSERT_TRUE(t.walker);
    t.Run();
    ASSERT_EQ(t.rows.size(), 2u);
    EtxRowLayout* first = t.rows[0];
    EtxRowLayout* second = t.rows[1];
    ASSERT_EQ(first->def.head.cellCount, 3);
    EXPECT_FALSE(first->hasPrev);
    ASSERT_TRUE(second->hasPrev);
    EXPECT_EQ(second->prevDef.head.cellCount, 3);
    EXPECT_EQ(std::memcmp(second->prevDef.cells, first->def.cells, 3 * sizeof(EtxCellDef)), 0);
    for (int32_t i = 0; i < kMaxCellDefs; ++i) EXPECT_EQ(second->codes[i], 0) << i;

    // The laid-out row holds its three cells; a slot filled after the save is emptied again.
    ASSERT_EQ(second->cellCount, 3);
    EtxRowSave* save = EtxRowLayoutSave(second);
    ASSERT_TRUE(save);
    EXPECT_EQ(save->count, 3);
    EtxCellRecord* kept[3] = {second->cells[0], second->cells[1], second->cells[2]};
    second->cells[7] = kCellAbsent;
    EtxRowLayoutRestore(second, save);
    EXPECT_EQ(second->cells[7], nullptr);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(second->cells[i], kept[i]) << i;
    for (int32_t i = 3; i < kMaxCellDefs; ++i) EXPECT_EQ(second->cells[i], nullptr) << i;
    EtxRowSaveFree(save);
}

TEST(EtxTableRows, ExactHeightCutsTheContentAtIt) {
    // Drawn at 100 dpi: the lines that fit in 600 twips show, nothing of the cell below them.
    Doc d(kHead + Row({3000, 6000}, {"one\\line two\\line three\\line four\\line five", "b"}, "\\trrh-600") +
          "\\pard\\par}", 100);
    ASSERT_TRUE(d.doc);
    EEL_OBJECT* page = nullptr;
    ASSERT_EQ(EtxFmtDocSheet(d.doc, 0, &page), 1);
    const etxtest::Gray g = etxtest::Draw(page);
    EEL_DestroyObject(page);
    const int top = 1440 * 100 / 1440, bottom = (1440 + 601) * 100 / 1440;
    int above = 0, below = 0;
    for (int y = top + 2; y < 400; ++y)
        for (int x = 100; x < 190; ++x)
            if (g.Dark(x, y)) (y < bottom - 1 ? above : below) += y == bottom || y == bottom + 1 ? 0 : 1;
    EXPECT_GT(above, 50);
    EXPECT_EQ(below, 0);
}

TEST(EtxTableRows, KeptRowsMoveWholeOthersSplit) {
    // Paragraphs fill most of the page; the table's tall second row does not fit below them.
    std::string before;
    for (int i = 0; i < 40; ++i) before += "line " + std::to_string(i) + "\\par ";
    const std::string tall = "t1\\line t2\\line t3\\line t4\\line t5\\line t6\\line t7\\line t8";
    for (const auto& [words, whole] : std::vector<std::pair<std::string, bool>>{{"", false}, {"\\trkeep", true}}) {
        SCOPED_TRACE(words);
        Doc d(kHead + "\\pard " + before + Row({3000, 6000}, {"first", "row"}, words) +
              Row({3000, 6000}, {tall, "x"}, words) + "\\pard after\\par}");
        ASSERT_TRUE(d.doc);
        const std::string page1 = Words(d.Page(0)), page2 = Words(d.Page(1));
        EXPECT_NE(page1.find("first|"), std::string::npos);
        EXPECT_NE(page2.find("t8|"), std::string::npos);
        EXPECT_EQ(page1.find("t1|") == std::string::npos, whole) << page1;
        EXPECT_EQ(page2.find("t1|") != std::string::npos, whole) << page2;
    }
}

TEST(EtxTableRows, AlignmentDirectionAndDoubleBorders) {
    struct Case {
        const char* name;
        std::string rtf;
        std::string word;
        int32_t x;  // of the word's piece, twips from the page's left
    } cases[] = {
        {"left", Row({3000}, {"cell"}), "cell", 1440},
        {"centred", Row({3000}, {"cell"}, "\\trqc"), "cell", 1440 + (9360 - 3000) / 2},
        {"right", Row({3000}, {"cell"}, "\\trqr"), "cell", 1440 + 9360 - 3000},
        {"right to left: the first cell on the right", Row({3000, 6000}, {"first", "second"}, "\\rtlrow"), "first", 1440 + 3108},
        {"right to left: the second cell on the left", Row({3000, 6000}, {"first", "second"}, "\\rtlrow"), "second", 1440 + 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d(kHead + c.rtf + "\\pard after\\par}");
        ASSERT_TRUE(d.doc);
        bool found = false;
        for (const Piece& p : d.Page(0))
            if (std::get<2>(p) == c.word) {
                EXPECT_NEAR(std::get<0>(p), c.x, 3);
                found = true;
            }
        EXPECT_TRUE(found);
    }
    // A double border of 15 reserves 45 twips above the text, a single one its width.
    int32_t tops[2] = {0, 0};
    const char* words[2] = {"\\clbrdrt\\brdrs\\brdrw15", "\\clbrdrt\\brdrdb\\brdrw15"};
    for (int k = 0; k < 2; ++k) {
        Table t(kHead + "\\pard x\\par " + Row({3000}, {"cell"}, "", words[k]) + "\\pard after\\par}");
        std::vector<Piece> pieces;
        t.Run(12960, 9360, &pieces);
        ASSERT_EQ(pieces.size(), 1u);
        tops[k] = std::get<1>(pieces[0]);
    }
    EXPECT_NEAR(tops[1] - tops[0], 30, 1);
}

// The line elements of a tree: pen width and colour.
void LineElements(const EEL_OBJECT* e, std::vector<std::pair<double, uint32_t>>& out) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) LineElements(e->u.group.first, out);
        else if (e->type == EEL_TYPE_LINE) out.emplace_back(e->u.line.line.width.value, e->u.line.line.colour);
    }
}

TEST(EtxTableRows, DoubleBordersDrawTwoLinesWithAWhiteMiddle) {
    Table t(kHead + Row({3000}, {"cell"}, "", "\\clbrdrl\\brdrdb\\brdrw15") + "\\pard after\\par}");
    ASSERT_TRUE(t.walker);
    EtxLayoutState& st = t.context->state;
    EtxBox e{};
    EEL_OBJECT* g = nullptr;
    ASSERT_EQ(EtxTableLayout(t.walker, 9360, 12960, &e, &st, &g), 0);
    ASSERT_TRUE(g);
    std::vector<std::pair<double, uint32_t>> lines;
    LineElements(g, lines);
    EEL_DestroyObject(g);
    // The triple-width line, a line of the border's width on each side, and the white middle.
    std::vector<std::pair<double, uint32_t>> want = {{45, 0xFFFFFF}, {15, 0xFFFFFF}, {15, 0xFFFFFF}, {15, 0}};
    EXPECT_EQ(lines, want);
}

TEST(EtxTableRows, DeletedRowsAreInvisibleWhenTrackedChangesAreNotShown) {
    auto* f = const_cast<CFG_FileSettings*>(static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)));
    ASSERT_NE(f, nullptr);
    const CFG_FileSettings before = *f;
    for (const int32_t display : {0, 1}) {
        SCOPED_TRACE(display);
        f->wordDisplayTrackedChanges = display;
        if (display && f->wordDeletedTextMark == 0) f->wordDeletedTextMark = 1;
        // The row's end mark is deleted; its text is plain.
        Table t(kHead + "\\trowd\\cellx3000 \\pard\\intbl gone\\cell{\\deleted\\row}" + Row({3000}, {"kept"}) +
                "\\pard after\\par}");
        ASSERT_TRUE(t.walker);
        EXPECT_EQ((t.walker->current->def.head.flags & 8u) != 0, display == 0);
        std::vector<Piece> pieces;
        t.Run(12960, 9360, &pieces);
        ASSERT_EQ(t.rows.size(), 2u);
        EXPECT_EQ(t.results[0], 0);
        EXPECT_EQ(Words(pieces), display ? "gone|kept|" : "kept|");
    }
    *f = before;
}

// The widths of the clip boxes of a tree, in twips.
void ClipWidths(const EEL_OBJECT* e, std::vector<int32_t>& out) {
    for (; e; e = e->next) {
        if (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) != EEL_CLASS_GROUP) continue;
        const EEL_OBJECT* first = e->u.group.first;
        if ((e->u.group.groupFlags & 0x40) && first) {
            EEL_MER m{};
            if (EEL_GetObjectMer(const_cast<EEL_OBJECT*>(first), &m, nullptr) == 0)
                out.push_back(int32_t(int64_t(std::abs(m.x2 - m.x1)) * 1440 / EtxToElement(1440, 1)));
        }
        ClipWidths(first, out);
    }
}

TEST(EtxTableRows, TextRunsOverEmptyCellsUpToTheFirstFullOne) {
    const std::string noWrap = "\\quorelcellwrap0\\clbrdrl\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
    const std::string text = "a text much wider than its cell runs on and on and on";
    struct Case {
        const char* name;
        std::string cells;
        int32_t clip;  // width of the first cell's clip
        size_t lines;  // vertical border lines drawn
    } cases[] = {
        {"over one empty cell", Row({2000, 4000, 6000}, {text, "", "full"}, "", noWrap), 4000, 4},
        {"stopped by a full cell", Row({2000, 4000, 6000}, {text, "full", ""}, "", noWrap), 2000, 6},
        {"forced over a full one", Row({2000, 4000, 6000}, {text, "full", ""}, "", noWrap + "\\quorelclforcedspread"), 6000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(kHead + c.cells + "\\pard after\\par}");
        ASSERT_TRUE(t.walker);
        EtxBox e{};
        EEL_OBJECT* g = nullptr;
        ASSERT_EQ(EtxTableLayout(t.walker, 9360, 12960, &e, &t.context->state, &g), 0);
        ASSERT_TRUE(g);
        std::vector<int32_t> clips;
        ClipWidths(g, clips);
        std::vector<std::pair<double, uint32_t>> lines;
        LineElements(g, lines);
        EEL_DestroyObject(g);
        ASSERT_FALSE(clips.empty());
        EXPECT_NEAR(clips.front(), c.clip, 2);
        EXPECT_EQ(lines.size(), c.lines);
    }
}

// A row whose first cell carries `first` and whose second is plain.
std::string MergeRow(const std::string& first, const std::string& a, const std::string& b) {
    const std::string edges = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10";
    return "\\trowd\\trgaph108" + first + edges + "\\cellx3000" + edges + "\\cellx6000 \\pard\\intbl " + a +
           "\\cell \\pard\\intbl " + b + "\\cell \\row ";
}

TEST(EtxTableRows, VerticalMergesWithinFourTwips) {
    for (const auto& [edge, merged] : std::vector<std::pair<int, bool>>{{3000, true}, {3003, true}, {2997, true}, {3004, false}}) {
        SCOPED_TRACE(edge);
        Table t(kHead + Row({3000, 6000}, {"top", "b"}, "", "\\clvmgf") +
                Row({edge, 6000}, {"", "d"}, "", "\\clvmrg") + "\\pard after\\par}");
        ASSERT_TRUE(t.walker);
        t.Run();
        ASSERT_EQ(t.rows.size(), 2u);
        EXPECT_EQ(t.rows[0]->codes[0], merged ? 10 : 13);
        EXPECT_EQ(t.rows[1]->codes[0], merged ? 11 : 14);
    }
    // Two cells whose edges both lie near the merged column's: only the first continues it.
    Table t(kHead + MergeRow("\\clvmgf", "top", "b") + "\\trowd\\clvmrg\\cellx3000\\clvmrg\\cellx3002\\cellx6000 "
                                                    "\\pard\\intbl\\cell\\cell c\\cell\\row \\pard after\\par}");
    ASSERT_TRUE(t.walker);
    t.Run();
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1]->codes[0], 11);
    EXPECT_EQ(t.rows[1]->codes[1], 14);
}

TEST(EtxTableCells, StackedTextIsCentred) {
    Doc d(kHead + Row({3000}, {"abc"}, "", "\\quorelclorient255") + "\\pard after\\par}");
    ASSERT_TRUE(d.doc);
    std::vector<int32_t> xs;
    for (const Piece& p : d.Page(0))
        if (std::get<2>(p) != "after") xs.push_back(std::get<0>(p));
    ASSERT_EQ(xs.size(), 3u);
    // Each letter's left lies half a letter left of the cell's middle (its text at 1440).
    for (int32_t x : xs) EXPECT_NEAR(x, 1440 + (3000 - 216) / 2 - 55, 45);
}

TEST(EtxTableHeaders, ACutHeaderRowGoesOnFirstOnTheNextPage) {
    // A header row taller than a page: cut at page 1's end, its rest first on page 2.
    std::string tall = "h1";
    for (int i = 2; i <= 60; ++i) tall += "\\line h" + std::to_string(i);
    Doc d(kHead + Row({3000, 6000}, {tall, "hx"}, "\\trhdr") + Rows(0, 3) + "\\pard after\\par}");
    ASSERT_TRUE(d.doc);
    ASSERT_GE(d.Sheets(), 2);
    const std::string page1 = Words(d.Page(0)), page2 = Words(d.Page(1));
    EXPECT_EQ(page1.rfind("h1|", 0), 0u) << page1;
    EXPECT_EQ(page1.find("h60|"), std::string::npos) << page1;
    EXPECT_EQ(page1.find("r0a|"), std::string::npos) << page1;
    EXPECT_EQ(page2.rfind("h", 0), 0u) << page2;
    EXPECT_NE(page2.find("h60|"), std::string::npos) << page2;
    EXPECT_EQ(page2.find("h1|"), std::string::npos) << page2;
    EXPECT_LT(page2.find("h60|"), page2.find("r0a|")) << page2;
    EXPECT_NE(page2.find("r2b|"), std::string::npos) << page2;
    // Every header line shows once.
    for (int i = 1; i <= 60; ++i) {
        const std::string w = "h" + std::to_string(i) + "|";
        EXPECT_EQ((page1 + page2).find(w) != std::string::npos, true) << w;
    }
}

TEST(EtxTableHeaders, ATableEndingInACutHeaderRowFinishesIt) {
    std::string tall = "h1";
    for (int i = 2; i <= 60; ++i) tall += "\\line h" + std::to_string(i);
    Doc d(kHead + Row({3000, 6000}, {tall, "hx"}, "\\trhdr") + "\\pard after\\par}");
    ASSERT_TRUE(d.doc);
    ASSERT_EQ(d.Sheets(), 2);
    const std::string all = Words(d.Page(0)) + Words(d.Page(1));
    for (int i = 1; i <= 60; ++i) {
        const std::string w = "h" + std::to_string(i) + "|";
        const size_t at = all.find(w);
        EXPECT_NE(at, std::string::npos) << w;
        if (at != std::string::npos) EXPECT_EQ(all.find(w, at + 1), std::string::npos) << w;
    }
    EXPECT_NE(Words(d.Page(1)).find("after|"), std::string::npos);
}

// A header row taller than a page is cut once and finished on the next page; repeated in
// front of every continuation it would take each page again and leave the rows only what
// its rest leaves, page after page. Every header line and every row shows once, the rows
// filling the pages after the header's rest.
TEST(EtxTableHeaders, AHeaderRowTallerThanAPageIsNotRepeated) {
    std::string tall = "h1";
    for (int i = 2; i <= 60; ++i) tall += "\\line h" + std::to_string(i);
    Doc d(kHead + Row({3000, 6000}, {tall, "hx"}, "\\trhdr") + Rows(0, 150) + "\\pard after\\par}");
    ASSERT_TRUE(d.doc);
    const int sheets = d.Sheets();
    std::string all;
    for (int i = 0; i < sheets; ++i) all += Words(d.Page(i));
    std::vector<std::string> words;
    for (int i = 1; i <= 60; ++i) words.push_back("h" + std::to_string(i) + "|");
    for (int i = 0; i < 150; ++i) words.push_back("r" + std::to_string(i) + "b|");
    for (const std::string& w : words) {
        const size_t at = all.find(w);
        EXPECT_NE(at, std::string::npos) << w;
        if (at != std::string::npos) EXPECT_EQ(all.find(w, at + 1), std::string::npos) << w;
    }
    // Two pages of the header, then the rows at about 40 a page.
    EXPECT_LE(sheets, 7);
    EXPECT_EQ(Words(d.Page(2)).rfind("r", 0), 0u) << Words(d.Page(2));
}

// Header rows that fit a page but leave less than a line below them: repeated in front of
// every continuation they would leave the long row nothing, page after page. They stand on
// the first page only, and the row's lines follow over the next pages, each once.
TEST(EtxTableHeaders, HeaderRowsLeavingNoRoomForALineAreNotRepeated) {
    std::string lines = "b1";
    for (int i = 2; i <= 100; ++i) lines += "\\line b" + std::to_string(i);
    Doc d(kHead + Row({3000, 6000}, {"h1", "h2"}, "\\trhdr\\trrh-12890") + Row({3000, 6000}, {lines, "bx"}) +
          "\\pard after\\par}");
    ASSERT_TRUE(d.doc);
    const int sheets = d.Sheets();
    std::string all;
    for (int i = 0; i < sheets; ++i) all += Words(d.Page(i));
    for (int i = 1; i <= 100; ++i) {
        const std::string w = "b" + std::to_string(i) + "|";
        const size_t at = all.find(w);
        EXPECT_NE(at, std::string::npos) << w;
        if (at != std::string::npos) EXPECT_EQ(all.find(w, at + 1), std::string::npos) << w;
    }
    EXPECT_LE(sheets, 4);
    EXPECT_NE(all.find("after|"), std::string::npos);
}

TEST(EtxTableHeaders, HeaderRowsAreCountedAndRowOneFollowsThem) {
    Table t(kHead + Row({3000}, {"H1"}, "\\trhdr") + Row({3000}, {"H2"}, "\\trhdr") + Rows(0, 2) + "\\pard after\\par}");
    ASSERT_TRUE(t.walker);
    EXPECT_EQ(t.walker->headerRows, 2);
    EXPECT_EQ(t.walker->rowNumber, 1);
    std::vector<Piece> pieces;
    // Measuring leaves the walker as it was.
    EtxBox e{};
    EtxRowLayout* before = t.walker->current;
    ASSERT_EQ(EtxTableLayout(t.walker, 9360, 12960, &e, &t.context->state, nullptr), 0);
    EXPECT_EQ(t.walker->cutHeader, nullptr);
    EXPECT_EQ(t.walker->current, before);
}

TEST(EtxTableRows, MergedContentSpansItsRows) {
    // Three rows, the first column merged down all of them: the merged text sits at the top,
    // the middle or the bottom of the three rows together.
    struct Case {
        const char* name;
        const char* align;
        int32_t row;  // the row whose band holds the merged text
    } cases[] = {{"top", "\\clvertalt", 0}, {"centred", "\\clvertalc", 1}, {"bottom", "\\clvertalb", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table t(kHead + MergeRow(std::string("\\clvmgf") + c.align, "merged", "r0") + MergeRow("\\clvmrg", "", "r1") +
                MergeRow("\\clvmrg", "", "r2") + "\\pard after\\par}");
        ASSERT_TRUE(t.walker);
        std::vector<Piece> pieces;
        t.Run(12960, 9360, &pieces);
        std::map<std::string, int32_t> y;
        for (const Piece& p : pieces) y[std::get<2>(p)] = std::get<1>(p);
        ASSERT_TRUE(y.count("merged") && y.count("r0") && y.count("r1") && y.count("r2"));
        const std::string at = "r" + std::to_string(c.row);
        EXPECT_NEAR(y["merged"], y[at], 20);
        ASSERT_EQ(t.rows.size(), 3u);
        EXPECT_EQ(t.rows[0]->codes[0], 10);
        EXPECT_EQ(t.rows[1]->codes[0], 12);
        EXPECT_EQ(t.rows[2]->codes[0], 11);
    }
    // Merged content taller than its rows makes the last of them taller.
    Table t(kHead + MergeRow("\\clvmgf", "m1\\line m2\\line m3\\line m4\\line m5\\line m6", "r0") +
            MergeRow("\\clvmrg", "", "r1") + "\\pard after\\par}");
    ASSERT_TRUE(t.walker);
    t.Run();
    ASSERT_EQ(t.rows.size(), 2u);
    const int32_t first = t.rows[0]->def.head.height, second = t.rows[1]->def.head.height;
    EXPECT_LT(first, 400);
    EXPECT_GE(first + second, 6 * 270);
}

// The sizes of the filled boxes of a tree, in twips.
void Boxes(const EEL_OBJECT* e, std::vector<std::pair<int32_t, int32_t>>& out) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            Boxes(e->u.group.first, out);
        } else if (cls == EEL_CLASS_POLYGON) {
            EEL_MER m{};
            if (EEL_GetObjectMer(const_cast<EEL_OBJECT*>(e), &m, nullptr) != 0) continue;
            const int32_t unit = EtxToElement(1440, 1);
            out.emplace_back(int32_t(int64_t(std::abs(m.x2 - m.x1)) * 1440 / unit),
                             int32_t(int64_t(std::abs(m.y2 - m.y1)) * 1440 / unit));
        }
    }
}

TEST(EtxTableRows, RotatedTextLeavesTheHeightAndShadingFillsTheCell) {
    // Text turned to run upwards does not make its row taller.
    Table t(kHead + MergeRow("\\cltxbtlr", "a long text that would need many lines at this width", "x") + "\\pard after\\par}");
    ASSERT_TRUE(t.walker);
    t.Run();
    ASSERT_FALSE(t.rows.empty());
    EXPECT_LT(t.rows.front()->def.head.height, 400);
    // A shaded cell gets a shading box as wide and high as the cell; its neighbour none.
    Table shaded(kHead + "\\trowd\\trgaph108\\clshdng5000\\cellx3000\\cellx6000\\trrh-1440 \\pard\\intbl a\\cell "
                         "\\pard\\intbl b\\cell\\row \\pard\\par}");
    ASSERT_TRUE(shaded.walker);
    EtxBox e{};
    EEL_OBJECT* g = nullptr;
    ASSERT_EQ(EtxTableLayout(shaded.walker, 9360, 12960, &e, &shaded.context->state, &g), 0);
    ASSERT_TRUE(g);
    std::vector<std::pair<int32_t, int32_t>> boxes;
    Boxes(g, boxes);
    EEL_DestroyObject(g);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].first, 3000, 2);
    EXPECT_NEAR(boxes[0].second, 1440, 2);
}

// The top of each word of page 1 that pdftotext -bbox finds, in twips.
std::map<std::string, double> WordTops(const std::string& pdf) {
    std::map<std::string, double> out;
    const std::string html = etxtest::Output("pdftotext -bbox -f 1 -l 1 " + pdf + " - 2>/dev/null");
    for (size_t at = 0; (at = html.find("<word ", at)) != std::string::npos;) {
        const size_t y = html.find("yMin=\"", at), open = html.find('>', at), close = html.find("</word>", at);
        if (y == std::string::npos || open == std::string::npos || close == std::string::npos) break;
        out.emplace(html.substr(open + 1, close - open - 1), std::atof(html.c_str() + y + 6) * 20);
        at = close;
    }
    return out;
}

TEST(EtxTablePeer, MergedCellsPlaceTheirTextWhereLibreOfficeDoes) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    struct Case {
        const char* name;
        std::string rtf;
    } cases[] = {
        {"top", kHead + MergeRow("\\clvmgf\\clvertalt", "merged", "r0") + MergeRow("\\clvmrg", "", "r1") +
                    MergeRow("\\clvmrg", "", "r2") + "\\pard after\\par}"},
        {"centred", kHead + MergeRow("\\clvmgf\\clvertalc", "merged", "r0") + MergeRow("\\clvmrg", "", "r1") +
                        MergeRow("\\clvmrg", "", "r2") + "\\pard after\\par}"},
        {"bottom", kHead + MergeRow("\\clvmgf\\clvertalb", "merged", "r0") + MergeRow("\\clvmrg", "", "r1") +
                       MergeRow("\\clvmrg", "", "r2") + "\\pard after\\par}"},
    };
    const std::string dir = etxtest::TempDir("etx-merges");
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> docs;
    for (const Case& c : cases) docs.push_back(c.rtf);
    etxtest::ConvertToPdf(dir, docs);
    std::vector<std::map<std::string, double>> peers;
    for (size_t i = 0; i < docs.size(); ++i) peers.push_back(WordTops(dir + "/in" + std::to_string(i) + ".pdf"));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    for (size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto& peer = peers[i];
        if (peer.empty()) GTEST_SKIP() << "LibreOffice made no PDF";
        Doc d(docs[i]);
        ASSERT_TRUE(d.doc);
        std::map<std::string, int32_t> ours;
        for (const Piece& p : d.Page(0)) ours.emplace(std::get<2>(p), std::get<1>(p));
        // The merged text against the row texts, on both sides: measured from r0.
        for (const char* w : {"merged", "r1", "r2", "after"}) {
            ASSERT_TRUE(peer.count(w) && ours.count(w)) << w;
            EXPECT_NEAR(ours[w] - ours["r0"], peer.at(w) - peer.at("r0"), 60) << w;
        }
    }
}

TEST(EtxTableRows, SpreadsheetRowsDrawTheirNumberWhenTheViewShowsRowsAndColumns) {
    Table t(kHead + Row({1440, 2880}, {"a", "b"}, "\\quorelspreadsht1") + "\\pard after\\par}");
    ASSERT_TRUE(t.walker);
    t.Run();
    ASSERT_FALSE(t.rows.empty());
    EtxObject* row = t.rows.front()->row;
    ASSERT_TRUE(RowOf(row));
    EXPECT_EQ(RowOf(row)->def.spreadsheet, 1);
    EXPECT_EQ(RowOf(row)->rowNumber, 1);
    EXPECT_GT(RowOf(row)->extent.ascent, 0);
    for (const int32_t shown : {1, 0}) {
        SCOPED_TRACE(shown);
        etxtest::Canvas c;
        ISL_SetViewProperty(nullptr, c.layer, DOC_VIEW_ROWS_AND_COLUMNS, VXLPARAM(shown));
        // At 300 pixels right and 200 down (4096 extended work units a pixel): the number stands left of it.
        const EtxPlacement at{4096 * 300, 4096 * 200, 1.0f, 1.0f, 1.0f, 0};
        etxobj_Routines()[kTableRow].render(row, nullptr, c.layer, &c.gui, &c.dsp, &at);
        const etxtest::Gray g = c.Read();
        int ink = 0, elsewhere = 0;
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                if (g.px[size_t(y) * size_t(g.w) + size_t(x)] < 250) (x >= 280 && x <= 300 && y >= 198 && y <= 225 ? ink : elsewhere)++;
        EXPECT_EQ(ink > 0, shown == 1);
        EXPECT_EQ(elsewhere, 0);
    }
}

TEST(EtxTableRows, CellTextLongerThanAPageShowsEveryWordOnce) {
    std::string words;
    for (int i = 0; i < 1500; ++i) words += "w" + std::to_string(i) + " ";
    {
        const std::string body = Row({6000}, {words});
        Doc d(kHead + body + "\\pard after\\par}");
        ASSERT_TRUE(d.doc);
        const int pages = d.Sheets();
        EXPECT_GE(pages, 2);
        std::vector<std::string> all;
        for (int p = 0; p < pages; ++p) {
            const std::vector<std::string> w = SortedWords(d.Page(p));
            EXPECT_FALSE(w.empty()) << p;
            all.insert(all.end(), w.begin(), w.end());
        }
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all.size(), 1501u);
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    }
}

// The same words as one plain paragraph: each page keeps the lines it placed, the first one
// included.
TEST(EtxTableRows, APlainParagraphLongerThanAPageShowsEveryWordOnce) {
    std::string words;
    for (int i = 0; i < 1500; ++i) words += "w" + std::to_string(i) + " ";
    Doc d(kHead + std::string("\\pard ") + words + "\\par}");
    ASSERT_TRUE(d.doc);
    const int pages = d.Sheets();
    EXPECT_GE(pages, 2);
    std::vector<std::string> all;
    for (int p = 0; p < pages; ++p) {
        const std::vector<std::string> w = SortedWords(d.Page(p));
        EXPECT_FALSE(w.empty()) << p;
        all.insert(all.end(), w.begin(), w.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), 1500u);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// A row that would run into a positioned frame goes below it; the rows after it follow.
TEST(EtxTableRows, RowsGoBelowAFrameInTheirWay) {
    std::string rtf = kHead + "\\pard Before the table.\\par\\pard\\pvpg\\phpg\\posx1440\\posy3000\\absw9360\\absh-1000"
                              "\\dxfrtext0\\dfrmtxtx0\\dfrmtxty0 FRAMED words.\\par\\pard\\plain\\fs24 ";
    for (int i = 0; i < 12; ++i)
        rtf += Row({4000, 8000}, {"Row" + std::to_string(i) + "A", "Row" + std::to_string(i) + "B"});
    Doc d(rtf + "\\pard After.\\par}");
    ASSERT_TRUE(d.doc);
    const std::vector<Piece> page = d.Page(0);
    // The frame stands from 3000 to 4000 twips down the page.
    std::map<int, int32_t> rows;
    for (const Piece& p : page) {
        const std::string& t = std::get<2>(p);
        if (t.size() > 4 && t.rfind("Row", 0) == 0 && t.back() == 'A') rows[std::atoi(t.c_str() + 3)] = std::get<1>(p);
    }
    ASSERT_EQ(rows.size(), 12u) << Words(page);
    int below = 0;
    for (auto& [i, y] : rows) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_TRUE(y + 240 <= 3000 || y >= 4000) << y;
        if (y >= 4000) ++below;
        if (i > 0) EXPECT_GT(y, rows[i - 1]);
    }
    // The first row below the frame starts at its bottom.
    for (auto& [i, y] : rows)
        if (y >= 4000) {
            EXPECT_LT(y, 4000 + 300);
            break;
        }
    EXPECT_GT(below, 0);
}

// A paragraph-placed frame that the table's first row starts with moves down with the row:
// going below it again and again would push the row down the page a few twips a call.
TEST(EtxTableRows, AFrameTheRowStartsWithLeavesTheRowWhereItIs) {
    Doc d(kHead + "\\pard Before.\\par\\pard\\pvpara\\posy0\\absw2000\\absh-400 Framed\\par\\pard\\plain\\fs24 " +
          Rows(0, 3) + "\\pard After.\\par}");
    ASSERT_TRUE(d.doc);
    EXPECT_EQ(d.Sheets(), 1);
    std::map<std::string, int32_t> top;
    for (const Piece& p : d.Page(0)) top.emplace(std::get<2>(p), std::get<1>(p));
    ASSERT_TRUE(top.count("r0b") && top.count("r2b") && top.count("After.")) << Words(d.Page(0));
    EXPECT_LT(top["r0b"], 1440 + 4 * 276);
    EXPECT_LT(top["r2b"], 1440 + 8 * 276);
}

// In a spreadsheet a kept row taller than a page, cut at the top of a fresh page, goes on
// being cut below the header rows of the pages after: every line shows once.
TEST(EtxTableHeaders, ASpreadsheetRowCutOnAFreshPageGoesOnBeingCut) {
    std::string lines;
    for (int i = 0; i < 120; ++i) lines += (i ? "\\line w" : "w") + std::to_string(i);
    const std::string rtf = kHead + Row({3000, 6000}, {"HeadA", "HeadB"}, "\\trhdr") +
                            Row({3000, 6000}, {lines, "b"}, "\\trkeep") + "\\pard after\\par}";
    EtxSource* s = ReadRtf(rtf);
    ASSERT_TRUE(s);
    EtxFmtDoc* doc = EtxFmtDocCreate(s, 0x322F0000u, 1);
    ASSERT_TRUE(doc);
    std::map<std::string, int> seen;
    int sheets = 0;
    for (; sheets < 12; ++sheets) {
        EEL_OBJECT* page = nullptr;
        if (EtxFmtDocSheet(doc, sheets, &page) != 1 || !page) break;
        std::vector<Piece> pieces;
        Pieces(page, 0, 0, pieces);
        EEL_DestroyObject(page);
        for (const Piece& p : pieces) ++seen[std::get<2>(p)];
    }
    EXPECT_GE(sheets, 2);
    EXPECT_LT(sheets, 12);
    for (int i = 0; i < 120; ++i) EXPECT_EQ(seen["w" + std::to_string(i)], 1) << "w" << i;
    // Every page of the row shows the header row.
    EXPECT_GE(seen["HeadA"], sheets - 1);
    EtxFmtDocRelease(doc);
}

// Upright lines of a colour in a group, at any depth: their x and length in twips.
void ColouredUprights(const EEL_OBJECT* e, uint32_t colour, std::vector<std::pair<int32_t, int32_t>>& out) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) ColouredUprights(e->u.group.first, colour, out);
        else if (cls == EEL_CLASS_LINE && e->u.line.line.colour == colour && e->u.line.start.x == e->u.line.end.x)
            out.emplace_back(int32_t(int64_t(e->u.line.start.x) * 1440 / EtxToElement(1440, 1)),
                             int32_t(int64_t(std::abs(e->u.line.end.y - e->u.line.start.y)) * 1440 / EtxToElement(1440, 1)));
    }
}

// A row holding changed text shows one revision bar as tall as the row, in the settings'
// colour, left of the row, right of it, or by the page for the outside mark; none without
// changed text or with the mark 0.
TEST(EtxTableRows, ChangedTextShowsTheRowsRevisionBar) {
    struct Case {
        const char* name;
        int32_t mark;
        bool changed;
        uint16_t printedPage;
        uint32_t docFlags;
        bool bar;
        int32_t x;  // from the row's left edge
    } cases[] = {
        {"left", 8, true, 1, 0, true, -250},
        {"right", 9, true, 1, 0, true, 6000 + 300},
        {"outside, facing pages, odd page", 10, true, 1, 1, true, 6000 + 300},
        {"outside, facing pages, even page", 10, true, 2, 1, true, -250},
        {"outside without facing pages", 10, true, 1, 0, true, -250},
        {"no mark", 0, true, 1, 0, false, 0},
        {"nothing changed", 8, false, 1, 0, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        etxtest::TrackedChanges shown(k.mark, 0x00FF00);
        Table t(kHead + Row({3000, 6000}, {k.changed ? "plain {\\revised new} text" : "plain text", "b"}) +
                "\\pard after\\par}");
        ASSERT_TRUE(t.walker);
        EtxLayoutState& st = t.context->state;
        st.printedPage = k.printedPage;
        st.docFlags = k.docFlags;
        st.flags |= 32u;
        EtxBox e{};
        EEL_OBJECT* g = nullptr;
        ASSERT_EQ(EtxTableLayout(t.walker, 9360, 12960, &e, &st, &g), 0);
        ASSERT_TRUE(g);
        std::vector<std::pair<int32_t, int32_t>> bars;
        ColouredUprights(g, 0x00FF00, bars);
        EEL_DestroyObject(g);
        if (!k.bar) {
            EXPECT_TRUE(bars.empty());
            continue;
        }
        ASSERT_EQ(bars.size(), 1u);
        // The row stands left by its first cell's gap (108); the bar is as tall as the row
        // (the extent adds the last row's bottom border below it).
        EXPECT_NEAR(bars[0].first, k.x - 108, 2);
        EXPECT_NEAR(bars[0].second, e.ascent - 10, 3);
    }
}

// The dark pixels' box inside a rectangle of a page image (x0, y0, x1, y1); all -1 when none.
std::array<int, 4> InkBox(const etxtest::Gray& g, int x0, int y0, int x1, int y1) {
    std::array<int, 4> b{-1, -1, -1, -1};
    for (int y = std::max(0, y0); y < std::min(g.h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(g.w, x1); ++x)
            if (g.Dark(x, y)) {
                if (b[0] < 0 || x < b[0]) b[0] = x;
                if (b[1] < 0 || y < b[1]) b[1] = y;
                b[2] = std::max(b[2], x);
                b[3] = std::max(b[3], y);
            }
    return b;
}

// Text turned upwards (\cltxbtlr) and downwards (\cltxtbrl) stands in its cell where
// LibreOffice draws it: the ink of the turned word within 4 pixels at 100 dpi; the cell's
// vertical alignment goes across the cell, from the side the text's top faces.
TEST(EtxTablePeer, TurnedTextStandsWhereLibreOfficeDrawsIt) {
    if (etxtest::Output("command -v soffice pdftoppm").empty()) GTEST_SKIP() << "no soffice or poppler";
    struct Case {
        const char* name;
        const char* words;
    } cases[] = {{"upwards", "\\cltxbtlr"},
                 {"downwards", "\\cltxtbrl"},
                 {"upwards at the bottom", "\\clvertalb\\cltxbtlr"},
                 {"downwards at the bottom", "\\clvertalb\\cltxtbrl"},
                 {"upwards centred", "\\clvertalc\\cltxbtlr"}};
    std::vector<std::string> docs;
    for (const Case& c : cases)
        docs.push_back(kHead + "\\pard Before\\par " +
                       Row({3000, 6000}, {"Turned", "plain"}, "\\trrh-2880",
                           std::string("\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                                       "\\clbrdrr\\brdrs\\brdrw10") + c.words) +
                       "\\pard After\\par}");
    const std::string dir = etxtest::TempDir("etx-turned");
    ASSERT_FALSE(dir.empty());
    etxtest::ConvertToPdf(dir, docs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string n = "in" + std::to_string(i);
        etxtest::Output("cd " + dir + " && pdftoppm -r 100 -gray -f 1 -l 1 -singlefile " + n + ".pdf " + n + " >/dev/null 2>&1");
        const etxtest::Gray peer = etxtest::ReadPgm(dir + "/" + n + ".pgm");
        if (peer.px.empty()) GTEST_SKIP() << "LibreOffice made no page";
        Doc d(docs[i], 100);
        ASSERT_TRUE(d.doc);
        EEL_OBJECT* page = nullptr;
        ASSERT_EQ(EtxFmtDocSheet(d.doc, 0, &page), 1);
        const etxtest::Gray ours = etxtest::Draw(page);
        EEL_DestroyObject(page);
        // The first cell's inside: between its vertical borders and its horizontal ones.
        auto cellOf = [](const etxtest::Gray& g) {
            const std::vector<double> v = etxtest::Bands(etxtest::Lines(g, false, 100));
            const std::vector<double> h = etxtest::Bands(etxtest::Lines(g, true, 200));
            return std::array<int, 4>{v.size() > 1 ? int(v[0]) + 3 : 0, h.size() > 1 ? int(h[0]) + 3 : 0,
                                      v.size() > 1 ? int(v[1]) - 3 : 0, h.size() > 1 ? int(h[1]) - 3 : 0};
        };
        const auto pc = cellOf(peer), oc = cellOf(ours);
        ASSERT_GT(pc[2], pc[0]);
        ASSERT_GT(oc[2], oc[0]);
        const auto pb = InkBox(peer, pc[0], pc[1], pc[2], pc[3]), ob = InkBox(ours, oc[0], oc[1], oc[2], oc[3]);
        ASSERT_GE(pb[0], 0);
        ASSERT_GE(ob[0], 0) << "no turned text in our cell";
        SCOPED_TRACE(::testing::Message() << "peer cell " << pc[0] << "," << pc[1] << " ink " << pb[0] << "," << pb[1] << "-"
                                          << pb[2] << "," << pb[3] << " ours cell " << oc[0] << "," << oc[1] << " ink "
                                          << ob[0] << "," << ob[1] << "-" << ob[2] << "," << ob[3]);
        // Taller than wide: the word is turned.
        EXPECT_GT(ob[3] - ob[1], 2 * (ob[2] - ob[0]));
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(ob[k] - oc[k % 2], pb[k] - pc[k % 2], 4) << k;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// Horizontal lines of a group in drawing order, at any depth: colour, y and length in twips.
void Horizontals(const EEL_OBJECT* e, std::vector<std::tuple<uint32_t, int32_t, int32_t>>& out) {
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) Horizontals(e->u.group.first, out);
        else if (cls == EEL_CLASS_LINE && e->u.line.start.y == e->u.line.end.y)
            out.emplace_back(e->u.line.line.colour, int32_t(int64_t(e->u.line.start.y) * 1440 / EtxToElement(1440, 1)),
                             int32_t(int64_t(std::abs(e->u.line.end.x - e->u.line.start.x)) * 1440 / EtxToElement(1440, 1)));
    }
}

// The row below a double bottom border draws its own top border over it, then the white
// middle of the border above again, so that it still shows as two lines.
TEST(EtxTableRows, BorderedParagraphsAcrossCellsAndRowsJoinNoFreedLines) {
    // Paragraphs with the same borders in merged and plain cells, in a header row and after
    // the table: each frame would join the one before, whose row may already be gone.
    const std::string para = "\\brdrt\\brdrs\\brdrw20\\brdrb\\brdrs\\brdrw20\\brdrbtw\\brdrs\\brdrw10 ";
    std::string rows;
    for (int r = 0; r < 40; ++r) {
        const std::string merge = r % 3 == 0 ? "\\clvmgf" : "\\clvmrg";
        rows += "\\trowd\\trgaph108" + std::string(r < 2 ? "\\trhdr" : "") + merge + "\\cellx3000\\cellx6000 ";
        rows += "\\pard\\intbl" + para + "a" + std::to_string(r) + "\\par\\pard\\intbl" + para + "b\\cell ";
        rows += "\\pard\\intbl" + para + "c\\par\\pard\\intbl" + para + "d\\cell \\row ";
    }
    for (int16_t resolution : {1, 4}) {
        Doc d(kHead + rows + "\\pard" + para + "after\\par\\pard" + para + "more\\par}", resolution);
        ASSERT_NE(d.doc, nullptr);
        const int sheets = d.Sheets();
        EXPECT_GE(sheets, 1);
        std::string all;
        for (int i = 0; i < sheets; ++i) all += Words(d.Page(i));
        EXPECT_NE(all.find("after"), std::string::npos);
    }
}

TEST(EtxTableRows, TheRowBelowKeepsTheDoubleBorderAboveItSplit) {
    const std::string doubleBottom = "\\clbrdrb\\brdrdb\\brdrw20", singleTop = "\\clbrdrt\\brdrs\\brdrw30";
    Table t(kHead + Row({3000, 6000}, {"a", "b"}, "", doubleBottom) + Row({3000, 6000}, {"c", "d"}, "", singleTop) +
            "\\pard after\\par}");
    ASSERT_TRUE(t.walker);
    EtxLayoutState& st = t.context->state;
    st.flags |= 32u;
    EtxBox e1{}, e2{};
    EEL_OBJECT* g1 = nullptr;
    ASSERT_EQ(EtxTableLayout(t.walker, 9360, 12960, &e1, &st, &g1), 0);
    EEL_DestroyObject(g1);
    st.flags &= ~32u;
    EtxTableAdvance(t.walker);
    EEL_OBJECT* g2 = nullptr;
    ASSERT_EQ(EtxTableLayout(t.walker, 9360, 12960 - e1.ascent, &e2, &st, &g2), 0);
    ASSERT_TRUE(g2);
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> lines;
    Horizontals(g2, lines);
    EEL_DestroyObject(g2);
    // The black top border (stored as 0xFFFFFF) first, then white (0) middles at the double
    // border's centre, (3 x 20 + 1) / 2 twips below the row's top, as long as the cells.
    int black = -1, white = -1;
    for (size_t k = 0; k < lines.size(); ++k) {
        const auto& [colour, y, length] = lines[k];
        if (colour == 0xFFFFFFu && black < 0) black = int(k);
        if (colour == 0 && std::abs(y - 30) <= 2 && length >= 2800) white = int(k);
    }
    ASSERT_GE(black, 0);
    ASSERT_GE(white, 0);
    EXPECT_GT(white, black);
}

}  // namespace
