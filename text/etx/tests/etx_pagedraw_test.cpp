// A laid-out page drawn through the element library into a memory context at 100 dpi, its
// paragraph border lines where LibreOffice's rendering of the same file puts them.
#include "etxegf.h"
#include "etxfdoc.h"
#include "etxopage.h"

#include "etx_draw_util.h"
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace etx;
namespace gdi = os::gdi;

using etxtest::kW;
using etxtest::kH;
using etxtest::Gray;
using etxtest::Lines;
using etxtest::Bands;
using etxtest::ReadPgm;
using etxtest::Draw;

// Page 1 of each RTF file as LibreOffice renders it at 100 dpi in grey; an empty picture
// where it made none.
std::vector<Gray> LibreOfficePages(const std::vector<std::string>& rtfs, const char* tag) {
    const std::string dir = etxtest::TempDir(tag);
    if (dir.empty()) return std::vector<Gray>(rtfs.size());
    std::string names;
    for (size_t i = 0; i < rtfs.size(); ++i) {
        etxtest::WriteAll(dir + "/in" + std::to_string(i) + ".rtf", rtfs[i]);
        names += " in" + std::to_string(i) + ".rtf";
    }
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir " + dir + names + " >/dev/null 2>&1");
    std::vector<Gray> pages;
    for (size_t i = 0; i < rtfs.size(); ++i) {
        const std::string n = "in" + std::to_string(i);
        etxtest::Output("cd " + dir + " && pdftoppm -r 100 -gray -f 1 -l 1 -singlefile " + n + ".pdf " + n +
                        " >/dev/null 2>&1");
        pages.push_back(ReadPgm(dir + "/" + n + ".pgm"));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return pages;
}

TEST(EtxPageDrawing, BorderLinesLieWhereLibreOfficeDrawsThem) {
    if (etxtest::Output("command -v soffice pdftoppm").empty()) GTEST_SKIP() << "no soffice or pdftoppm";
    const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24"
                             "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 ";
    struct Case {
        const char* name;
        std::string rtf;
        size_t rows, columns;
    } cases[] = {
        {"paragraph box",
         head + "\\pard\\li720\\ri1440\\brdrt\\brdrs\\brdrw30\\brsp80\\brdrb\\brdrs\\brdrw30\\brsp80"
                "\\brdrl\\brdrs\\brdrw30\\brdrr\\brdrs\\brdrw30 "
                "boxed text that runs over two lines because it is long enough to reach the right indent of the "
                "box and on\\par \\pard\\sb600 plain\\par}",
         2, 2},
        {"page border",
         head + "\\sectd\\pgbrdrt\\brdrs\\brdrw30\\pgbrdrl\\brdrs\\brdrw30\\pgbrdrb\\brdrs\\brdrw30"
                "\\pgbrdrr\\brdrs\\brdrw30 text on a bordered page\\par}",
         2, 2},
        {"boxed positioned frame",
         head + "\\pard plain text above the frame\\par \\pard\\pvpg\\phpg\\posx6480\\posy4320\\absw3600"
                "\\dxfrtext180\\dfrmtxtx180\\dfrmtxty0\\brdrt\\brdrs\\brdrw30\\brdrb\\brdrs\\brdrw30"
                "\\brdrl\\brdrs\\brdrw30\\brdrr\\brdrs\\brdrw30 "
                "framed text in a box that runs over a few lines inside the frame's width\\par \\pard after\\par}",
         2, 2},
    };
    std::vector<std::string> rtfs;
    for (const Case& c : cases) rtfs.push_back(c.rtf);
    const std::vector<Gray> peers = LibreOfficePages(rtfs, "etx-pagedraw");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const Gray& peer = peers[i];
        if (peer.px.empty()) GTEST_SKIP() << "LibreOffice made no page";
        EtxFmtDoc* d = EtxFmtDocCreate(etxtest::ReadRtf(c.rtf), 0x32050000u, 100);
        ASSERT_TRUE(d);
        EEL_OBJECT* page = nullptr;
        ASSERT_EQ(EtxFmtDocSheet(d, 0, &page), 1);
        ASSERT_TRUE(page);
        const Gray ours = Draw(page);
        EEL_DestroyObject(page);
        EtxFmtDocRelease(d);
        // Border lines: dark runs longer than any word.
        const std::vector<double> peerH = Bands(Lines(peer, true, 200)), oursH = Bands(Lines(ours, true, 200));
        const std::vector<double> peerV = Bands(Lines(peer, false, 30)), oursV = Bands(Lines(ours, false, 30));
        auto show = [](const std::vector<double>& v) {
            std::string s;
            for (double x : v) s += std::to_string(x) + " ";
            return s;
        };
        SCOPED_TRACE("peer rows " + show(peerH) + "ours " + show(oursH) + "; peer columns " + show(peerV) + "ours " +
                     show(oursV));
        ASSERT_EQ(peerH.size(), c.rows);
        ASSERT_EQ(oursH.size(), peerH.size());
        for (size_t k = 0; k < peerH.size(); ++k) EXPECT_NEAR(oursH[k], peerH[k], 2.0) << k;
        ASSERT_EQ(peerV.size(), c.columns);
        ASSERT_EQ(oursV.size(), peerV.size());
        for (size_t k = 0; k < peerV.size(); ++k) EXPECT_NEAR(oursV[k], peerV[k], 2.0) << k;
    }
}

// Pixels of a page's top band (where a first paragraph lies) darker than 128, those within 6
// levels of a grey, and those lighter than 200 inside the dark ones' box, with that box's size.
struct Band {
    int dark = 0, grey = 0, lightInDark = 0, box = 0;
};
Band BandOf(const Gray& g, int level) {
    Band b;
    int x1 = kW, y1 = kH, x2 = -1, y2 = -1;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < kW; ++x) {
            const int v = g.px[size_t(y) * kW + size_t(x)];
            b.grey += std::abs(v - level) <= 6;
            if (v < 128) ++b.dark, x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
        }
    if (x2 < 0) return b;
    b.box = (x2 - x1 + 1) * (y2 - y1 + 1);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) b.lightInDark += g.px[size_t(y) * kW + size_t(x)] > 200;
    return b;
}

// Page 1 of an RTF file drawn while its document lives: its text elements draw through the
// document's fonts.
Gray DrawnPage(const std::string& rtf) {
    EtxFmtDoc* d = EtxFmtDocCreate(etxtest::ReadRtf(rtf), 0x32050000u, 100);
    if (!d) return {};
    EEL_OBJECT* page = nullptr;
    Gray g;
    if (EtxFmtDocSheet(d, 0, &page) == 1 && page) g = Draw(page);
    if (page) EEL_DestroyObject(page);
    EtxFmtDocRelease(d);
    return g;
}

// A paragraph's background colour is drawn as that colour: white (LibreOffice's light
// shading) as the page's white under visible text, never as a black box, and black as black.
TEST(EtxPageDrawing, ParagraphBackgroundsAreDrawnInTheirOwnColours) {
    const std::string table = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}}{\\colortbl;"
                              "\\red255\\green255\\blue255;\\red217\\green217\\blue217;\\red0\\green0\\blue0;}\\fs48 ";
    struct Case {
        const char* name;
        std::string rtf;
        int level;  // the band's background grey
        bool box;   // the background is dark: a box with light text in it
    } cases[] = {
        {"white", "{\\rtf1{\\colortbl;\\red255\\green255\\blue255;}\n\\pard\\cbpat1 Hello white shading\\par\n}\n", 255,
         false},
        {"light grey", table + "\\pard\\cbpat2 Shaded words\\par}", 217, false},
        {"20 % black over white", table + "\\pard\\cbpat1\\cfpat3\\shading2000 Shaded words\\par}", 204, false},
        {"black under white text", table + "\\pard\\cbpat3\\cf1 Shaded words\\par}", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Gray page = DrawnPage(c.rtf);
        ASSERT_FALSE(page.px.empty());
        const Band b = BandOf(page, c.level);
        if (c.box) {
            EXPECT_GT(b.dark, 10000);
            EXPECT_GT(b.lightInDark, 100);
            continue;
        }
        // The text's strokes: some dark pixels, far fewer than their box holds.
        EXPECT_GT(b.dark, 50);
        EXPECT_LT(b.dark * 3, b.box);
        EXPECT_GT(b.grey, c.level == 255 ? 100000 : 10000);
    }
}

// Text in the automatic colour on a dark paragraph or cell background shows white; text
// given a colour of its own keeps it there.
TEST(EtxPageDrawing, AutomaticTextOnDarkShadingIsDrawnLight) {
    const std::string table = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Liberation Sans;}}{\\colortbl;"
                              "\\red255\\green255\\blue255;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\\fs48 ";
    struct Case {
        const char* name;
        std::string rtf;
        bool light;  // the words show white in the dark box; else red
    } cases[] = {
        {"automatic text on a black paragraph", table + "\\pard\\cbpat2 Shaded words\\par}", true},
        {"colour 0 on a black paragraph", table + "\\pard\\cbpat2\\cf0 Shaded words\\par}",
         true},
        {"automatic text in a black cell",
         table + "\\trowd\\trgaph108\\clcbpat2\\cellx6000 \\pard\\intbl Shaded cell\\cell\\row \\pard\\par}", true},
        {"red text on a black paragraph", table + "\\pard\\cbpat2\\cf3 Shaded words\\par}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Gray page = DrawnPage(c.rtf);
        ASSERT_FALSE(page.px.empty());
        const Band b = BandOf(page, 85);
        EXPECT_GT(b.dark, 10000);
        if (c.light) {
            EXPECT_GT(b.lightInDark, 300);
        } else {
            // Red reads as grey 85: the words keep their colour and none of them turns white.
            EXPECT_LT(b.lightInDark, 20);
            EXPECT_GT(b.grey, 100);
        }
    }
}

// LibreOffice's own Word-family RTF of paragraphs shaded white and light grey: their
// words show, on white and on the grey.
TEST(EtxPageDrawing, LibreOfficesLightShadingLeavesTheTextSeen) {
    if (etxtest::Output("command -v soffice").empty()) GTEST_SKIP() << "no soffice";
    const std::string dir = etxtest::TempDir("etx-shading");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/in.html",
                      "<html><body><p style=\"background:#ffffff;font-size:24pt\">White shaded words</p>"
                      "<p style=\"background:#d9d9d9;font-size:24pt\">Grey shaded words</p></body></html>\n");
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --infilter=\"HTML (StarWriter)\" --convert-to \"rtf:Rich Text Format\" "
                    "--outdir " + dir + "/lo " + dir + "/in.html >/dev/null 2>&1");
    const std::string rtf = etxtest::ReadAll(dir + "/lo/in.rtf");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (rtf.empty()) GTEST_SKIP() << "LibreOffice made no RTF";
    ASSERT_NE(rtf.find("\\red255\\green255\\blue255"), std::string::npos);
    ASSERT_NE(rtf.find("\\cbpat"), std::string::npos);
    const Gray page = DrawnPage(rtf);
    ASSERT_FALSE(page.px.empty());
    const Band b = BandOf(page, 217);
    EXPECT_GT(b.dark, 100);
    EXPECT_LT(b.dark * 3, b.box);
    EXPECT_GT(b.grey, 5000);
}

// The bounding box of the ink in a region of a page, in pixels; empty when there is none.
struct Box {
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
    bool Empty() const { return x2 < 0; }
};
Box Ink(const Gray& g, int x1, int y1, int x2, int y2) {
    Box b;
    for (int y = std::max(0, y1); y < std::min(g.h, y2); ++y)
        for (int x = std::max(0, x1); x < std::min(g.w, x2); ++x)
            if (g.Dark(x, y)) b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y), b.x2 = std::max(b.x2, x), b.y2 = std::max(b.y2, y);
    return b;
}

TEST(EtxPageDrawing, HeaderFooterAndColumnBoxesLieWhereLibreOfficeDrawsThem) {
    if (etxtest::Output("command -v soffice pdftoppm").empty()) GTEST_SKIP() << "no soffice or pdftoppm";
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24"
                      "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\\widowctrl "
                      "{\\header \\pard\\qc Running head of the page\\par}{\\footer \\pard\\qr Foot of the page\\par}"
                      "\\sectd\\cols2\\colsx720 ";
    for (int i = 0; i < 80; ++i)
        // No descenders: a column's ink ends on its last baseline whichever words end it.
        rtf += "P" + std::to_string(i) + " a common error as we move across some ocean areas near seven warm rivers\\par ";
    rtf += "}";
    const std::string dir = etxtest::TempDir("etx-pagebox");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/in.rtf", rtf);
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir " + dir + " in.rtf >/dev/null 2>&1 && "
                    "pdftoppm -r 100 -gray -f 1 -l 1 -singlefile in.pdf in >/dev/null 2>&1");
    const Gray peer = ReadPgm(dir + "/in.pgm");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (peer.px.empty()) GTEST_SKIP() << "LibreOffice made no page";
    EtxFmtDoc* d = EtxFmtDocCreate(etxtest::ReadRtf(rtf), 0x32050000u, 100);
    ASSERT_TRUE(d);
    EEL_OBJECT* page = nullptr;
    ASSERT_EQ(EtxFmtDocSheet(d, 0, &page), 1);
    const Gray ours = Draw(page);
    EEL_DestroyObject(page);
    EtxFmtDocRelease(d);
    struct Region {
        const char* name;
        int x1, y1, x2, y2;
    } regions[] = {{"header", 0, 0, kW, 100}, {"footer", 0, 1000, kW, kH},
                   {"left column", 0, 100, kW / 2, 1000}, {"right column", kW / 2, 100, kW, 1000}};
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        const Box a = Ink(ours, r.x1, r.y1, r.x2, r.y2), b = Ink(peer, r.x1, r.y1, r.x2, r.y2);
        ASSERT_FALSE(b.Empty());
        ASSERT_FALSE(a.Empty());
        SCOPED_TRACE("ours " + std::to_string(a.x1) + "," + std::to_string(a.y1) + " " + std::to_string(a.x2) + "," +
                     std::to_string(a.y2) + " peer " + std::to_string(b.x1) + "," + std::to_string(b.y1) + " " +
                     std::to_string(b.x2) + "," + std::to_string(b.y2));
        EXPECT_NEAR(a.x1, b.x1, 3);
        EXPECT_NEAR(a.y1, b.y1, 3);
        EXPECT_NEAR(a.x2, b.x2, 3);
        // A column of 12-point lines ends lower in LibreOffice's rendering: the font library's
        // line heights are about two twips a line smaller.
        EXPECT_NEAR(a.y2, b.y2, r.y1 == 100 ? 10 : 3);
    }
}

// Underlined and struck-through words carry their lines across the words, at the heights
// LibreOffice draws them; a plain word has none.
TEST(EtxPageDrawing, DecorationLinesLieWhereLibreOfficeDrawsThem) {
    if (etxtest::Output("command -v soffice pdftoppm").empty()) GTEST_SKIP() << "no soffice or pdftoppm";
    const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs48"
                             "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440 plain ";
    struct Case {
        const char* name;
        std::string rtf;
        size_t lines;
    } cases[] = {
        {"underline", head + "{\\ul underlined words here} after\\par}", 1},
        {"double underline", head + "{\\uldb underlined words here} after\\par}", 2},
        {"strike-through", head + "{\\strike struck words here} after\\par}", 1},
        {"none", head + "words without lines here after\\par}", 0},
    };
    std::vector<std::string> rtfs;
    for (const Case& c : cases) rtfs.push_back(c.rtf);
    const std::vector<Gray> peers = LibreOfficePages(rtfs, "etx-decoration");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (peers[i].px.empty()) GTEST_SKIP() << "LibreOffice made no page";
        const Gray ours = DrawnPage(c.rtf);
        ASSERT_FALSE(ours.px.empty());
        // A line: a dark run longer than any letter's stroke, in the first line of text.
        auto lines = [](const Gray& g) {
            std::vector<double> b;
            for (double y : Bands(Lines(g, true, 80)))
                if (y < 200) b.push_back(y);
            return b;
        };
        const std::vector<double> peer = lines(peers[i]), mine = lines(ours);
        std::string shown = "peer";
        for (double y : peer) shown += " " + std::to_string(y);
        shown += " ours";
        for (double y : mine) shown += " " + std::to_string(y);
        SCOPED_TRACE(shown);
        ASSERT_EQ(peer.size(), c.lines);
        ASSERT_EQ(mine.size(), peer.size());
        for (size_t k = 0; k < peer.size(); ++k) EXPECT_NEAR(mine[k], peer[k], 2.0) << k;
    }
}

}  // namespace

namespace {

// A spreadsheet page draws its columns' letters as raised tabs in a band above the page; a
// page without a row of columns draws none.
TEST(EtxPageDrawing, SpreadsheetPagesDrawTheirColumnLettersAboveThePage) {
    EtxSource* s = etxtest::ReadRtf(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs20 "
        "\\trowd\\cellx1440\\cellx2880\\cellx4320\\intbl a\\cell b\\cell c\\cell\\row }");
    ASSERT_TRUE(s);
    EtxObject* row = nullptr;
    for (EtxObject* o = etxobj_FirstChild(s->root); o && !row; o = etxobj_WalkNext(o))
        if (o->kind == kTableRow) row = o;
    ASSERT_TRUE(row);
    EtxPageColumns columns{};
    columns.spreadsheet = 1, columns.count = 3, columns.left = 0;
    columns.right[0] = 1440, columns.right[1] = 2880, columns.right[2] = 4320;
    const EtxBox extent{0, 12240, 12240, 15840, 0, 0};
    auto draw = [&](bool withRow, int32_t letters) {
        EEL_OBJECT* g = etxegf_NewGroup(0);
        EEL_InitMer(&g->u.group.mer);
        EtxObject* page = EtxPageCreate(g, nullptr, withRow ? row : nullptr, withRow ? &columns : nullptr, 0, 0, 0,
                                        &extent, 1, nullptr);
        etxtest::Canvas c;
        ISL_SetViewProperty(nullptr, c.layer, DOC_VIEW_ROWS_AND_COLUMNS, VXLPARAM(letters));
        // 200 pixels down (4096 extended work units a pixel here): the band above the page shows.
        const EtxPlacement at{0, 4096 * 200, 1.0f, 1.0f, 1.0f, 0};
        etxobj_Routines()[kPage].render(page, nullptr, c.layer, &c.gui, &c.dsp, &at);
        Gray out = c.Read();
        etxobj_Release(page);
        return out;
    };
    // Pixels above the page (about 200 pixels down) that are not white: the tabs' faces and edges.
    auto marked = [](const Gray& g) {
        int n = 0;
        for (int y = 0; y < 195; ++y)
            for (int x = 0; x < kW; ++x) n += g.px[size_t(y) * kW + size_t(x)] < 250;
        return n;
    };
    const Gray sheet = draw(true, 1);
    // The ink spans the three columns (an inch each at 100 dpi) in a band of about 13 pixels
    // (512 units) right above the page.
    int minx = kW, miny = kH, maxx = -1, maxy = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (sheet.px[size_t(y) * kW + size_t(x)] < 250)
                minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
    EXPECT_LE(minx, 2);
    EXPECT_NEAR(maxx, 300, 3);
    EXPECT_NEAR(miny, 200 - 13, 2);
    EXPECT_LE(maxy, 200);
    const int drawn = marked(sheet);
    EXPECT_GT(drawn, 200);
    // Each tab has its own left edge: the columns at 0, 1440 and 2880 twips from the page's
    // left start three tabs in a row.
    int tabs = 0;
    for (int y = 0; y < 195 && !tabs; ++y) {
        int edges = 0;
        bool in = false;
        for (int x = 0; x < kW; ++x) {
            const bool grey = sheet.px[size_t(y) * kW + size_t(x)] < 250;
            if (grey && !in) ++edges;
            in = grey;
        }
        if (edges >= 3) tabs = edges;
    }
    EXPECT_GE(tabs, 3);
    EXPECT_EQ(marked(draw(false, 1)), 0);  // no row: no letters
    EXPECT_EQ(marked(draw(true, 0)), 0);   // the view shows no headings
    EtxSrcDestroy(s);
}

}  // namespace
