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

#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    for (; e; e = e->next) {
        const int32_t cls = EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e));
        if (cls == EEL_CLASS_GROUP) {
            Pieces(e->u.group.first, dx, dy, out, res);
        } else if (cls == EEL_CLASS_FTEXT) {
            auto* o = static_cast<EtxObject*>(e->u.ftext.textObject);
            if (EtxPage* p = EtxPageOf(o)) {
                Pieces(p->group, dx + e->u.ftext.position.x, dy + e->u.ftext.position.y, out, res);
                continue;
            }
            int16_t n = 0, second = 0;
            const char* t = etxobj_GetText(o, &n, &second);
            const int32_t unit = EtxToElement(1440, res);
            std::string text = t && n > 0 ? std::string(t, size_t(n)) : std::string();
            if (text.find_first_not_of(" \t\r\n") != std::string::npos)
                out.emplace_back(int32_t(int64_t(dx + e->u.ftext.position.x) * 1440 / unit),
                                 int32_t(int64_t(dy + e->u.ftext.position.y) * 1440 / unit), text);
        }
    }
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
    // Every writer is installed with the tests' packages.
    EXPECT_EQ(cases.size(), 6u);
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

}  // namespace
