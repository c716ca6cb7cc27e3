// Workbook cells as the host draws them, beside LibreOffice's page of the same workbook: shaped
// 16-bit text zooms with the Latin text beside it, and a cell whose text the reader splits into
// runs of several code pages is one line without gaps.
#include "txt_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace txttest;
namespace fs = std::filesystem;

struct Word {
    double x0, x1;
};
using Row = std::vector<Word>;

double Width(const Row& r) { return r.empty() ? 0 : r.back().x1 - r.front().x0; }

class ExcelPicture : public Folder {
protected:
    // A one-sheet workbook of the cells (one a row, column A 5 cm wide) through LibreOffice's
    // Excel 97 export; false when LibreOffice made none.
    bool Workbook(const std::string& name, const std::vector<std::string>& cells) {
        std::string rows;
        for (const std::string& c : cells)
            rows += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + c +
                    "</text:p></table:table-cell></table:table-row>";
        Write(name + ".fods",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
              "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
              "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:automatic-styles>"
              "<style:style style:name=\"co1\" style:family=\"table-column\"><style:table-column-properties "
              "style:column-width=\"5cm\"/></style:style></office:automatic-styles><office:body><office:spreadsheet>"
              "<table:table table:name=\"S\"><table:table-column table:style-name=\"co1\"/>" + rows +
                  "</table:table></office:spreadsheet></office:body></office:document>");
        etxtest::Output("cd " + dir_ + " && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                        "/profile --headless --norestore --convert-to 'xls:MS Excel 97' " + name + ".fods >/dev/null 2>&1");
        return fs::exists(dir_ + "/" + name + ".xls");
    }
    // The rows of inkwords.py's output (runs of ink), top to bottom, joined across gaps
    // narrower than a fifth of the tallest row's height (a space leaves more, letters less);
    // rows that begin past the first third of the picture (a page's centred header and footer)
    // stay out.
    static std::vector<Row> InkRows(const std::string& words, int pictureWidth) {
        std::map<int, Row> pieces;
        int tallest = 0;
        std::istringstream in(words);
        for (std::string line; std::getline(in, line);) {
            int y0 = 0, y1 = 0, x0 = 0, x1 = 0;
            if (std::sscanf(line.c_str(), "word %d %d %d %d", &y0, &y1, &x0, &x1) != 4) continue;
            pieces[y0].push_back({double(x0), double(x1)});
            tallest = std::max(tallest, y1 - y0);
        }
        std::vector<Row> rows;
        for (const auto& [y, row] : pieces) {
            if (row.front().x0 > pictureWidth / 3.0) continue;
            rows.emplace_back();
            for (const Word& w : row)
                if (!rows.back().empty() && w.x0 - rows.back().back().x1 < 0.2 * tallest) rows.back().back().x1 = w.x1;
                else rows.back().push_back(w);
        }
        return rows;
    }
    // The host's rows of ink of the workbook in a window of the size, under the column-letter
    // strip.
    std::vector<Row> Ours(const std::string& name, const std::string& size) {
        const std::string png = dir_ + "/" + name + "-" + size + ".png";
        etxtest::Output("cd " + dir_ + " && HOME=" + dir_ + " timeout 120 " VX_ENGINE_DIR "/vxhost --png " + png + " --size " +
                        size + " " + name + ".xls >/dev/null 2>&1");
        return InkRows(etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/inkwords.py " + png), std::stoi(size));
    }
    // LibreOffice's rows of ink of the workbook's printed page (its PDF at 300 pixels per inch).
    std::vector<Row> Theirs(const std::string& name) {
        etxtest::Output("cd " + dir_ + " && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                        "/profile --headless --norestore --convert-to pdf " + name + ".xls >/dev/null 2>&1 && pdftoppm -r 300 "
                        "-png -singlefile " + name + ".pdf " + name + "-lo");
        const std::string png = dir_ + "/" + name + "-lo.png";
        if (!fs::exists(png)) return {};
        // A letter-size or A4 page at 300 per inch.
        return InkRows(etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/inkwords.py --page " + png), 2480);
    }
};

// A Japanese run (16-bit, shaped) after a Latin word and a line of Japanese words: at every
// zoom the Japanese ink keeps its width against the Latin word's, as at 100 %, and the line's
// width against the Latin word's is LibreOffice's.
TEST_F(ExcelPicture, ShapedTextZoomsWithTheLatinTextBesideIt) {
    const std::string kana = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad";  // 日本語のテキ
    if (!Workbook("wide", {"Latin " + kana, kana + " " + kana})) GTEST_SKIP() << "LibreOffice made no workbook";
    struct Seen {
        std::string size;
        double latin, japanese, line;
    };
    std::vector<Seen> seen;
    for (const char* size : {"600x450", "900x700", "1800x1400"}) {
        const std::vector<Row> rows = Ours("wide", size);
        ASSERT_EQ(rows.size(), 2u) << size;
        ASSERT_GE(rows[0].size(), 2u) << size;
        const Row& first = rows[0];
        seen.push_back({size, first[0].x1 - first[0].x0, first.back().x1 - first[1].x0, Width(rows[1])});
    }
    const Seen& at100 = seen[1];
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.size);
        // A pixel or two, and the Latin word's own rounding carried over the wider run.
        const double japanese = s.latin * at100.japanese / at100.latin, line = s.latin * at100.line / at100.latin;
        EXPECT_NEAR(s.japanese, japanese, std::max(2.0, 0.02 * japanese));
        EXPECT_NEAR(s.line, line, std::max(2.0, 0.02 * line));
    }
    EXPECT_GT(seen[2].latin, 1.5 * seen[1].latin) << "the window's zoom";
    const std::vector<Row> theirs = Theirs("wide");
    ASSERT_EQ(theirs.size(), 2u);
    ASSERT_GE(theirs[0].size(), 2u);
    const double latin = theirs[0][0].x1 - theirs[0][0].x0, japanese = theirs[0].back().x1 - theirs[0][1].x0;
    EXPECT_NEAR(at100.japanese / at100.latin, japanese / latin, 0.06 * japanese / latin);
    EXPECT_NEAR(at100.line / at100.latin, Width(theirs[1]) / latin, 0.06 * Width(theirs[1]) / latin);
}

// A Polish cell goes as runs of three code pages (Western, Baltic and Central European variants
// of its font): its words are LibreOffice's, with the widths LibreOffice gives them against a
// Latin word, and no gap opens between the runs.
TEST_F(ExcelPicture, ACellInRunsOfSeveralCodePagesIsOneLineWithoutGaps) {
    if (!Workbook("polish", {"Za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 g\xc4\x99\xc5\x9bl\xc4\x85", "Latin"}))
        GTEST_SKIP() << "LibreOffice made no workbook";
    const std::vector<Row> theirs = Theirs("polish");
    ASSERT_EQ(theirs.size(), 2u);
    ASSERT_EQ(theirs[0].size(), 2u);
    const double latin = theirs[1][0].x1 - theirs[1][0].x0;
    for (const char* size : {"900x700", "1800x1400"}) {
        SCOPED_TRACE(size);
        const std::vector<Row> ours = Ours("polish", size);
        ASSERT_EQ(ours.size(), 2u);
        ASSERT_EQ(ours[0].size(), theirs[0].size()) << "a gap between runs splits a word";
        const double ourLatin = ours[1][0].x1 - ours[1][0].x0;
        for (size_t k = 0; k < ours[0].size(); ++k)
            EXPECT_NEAR((ours[0][k].x1 - ours[0][k].x0) / ourLatin, (theirs[0][k].x1 - theirs[0][k].x0) / latin, 0.08)
                << "word " << k;
        EXPECT_NEAR(Width(ours[0]) / ourLatin, Width(theirs[0]) / latin, 0.1);
    }
}

// A program run by a service has no home, or one that does not exist: the font listing and
// the code pages need none, so a Greek and Japanese workbook, and a Word file of the same
// text, are drawn as with a fresh empty home; a home that does not exist is not made for the
// settings (they are not saved then).
TEST_F(ExcelPicture, WithoutAHomeTheSamePicture) {
    const std::string greek = "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1",
                      japanese = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad";
    if (!Workbook("scripts", {greek, japanese, "Latin"})) GTEST_SKIP() << "LibreOffice made no workbook";
    Write("scripts.rtf", "{\\rtf1\\ansi\\uc1 Greek \\u922?\\u945?\\u955?\\u951?\\par Japanese \\u26085?\\u26412?\\u35486?\\par}");
    etxtest::Output("cd " + dir_ + " && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                    "/profile --headless --norestore --convert-to 'doc:MS Word 97' scripts.rtf >/dev/null 2>&1");
    for (const char* file : {"scripts.xls", "scripts.doc"}) {
        if (!fs::exists(dir_ + "/" + file)) continue;
        std::string pictures[3];
        // The first two without the test's configuration folder: the settings go to the home.
        const std::string homes[3] = {"-u XDG_CONFIG_HOME HOME=" + dir_ + "/home-" + file,
                                      "-u XDG_CONFIG_HOME HOME=" + dir_ + "/missing", "-u HOME"};
        fs::create_directories(dir_ + "/home-" + file);
        for (int i = 0; i < 3; ++i) {
            const std::string png = dir_ + "/" + file + std::to_string(i) + ".png";
            etxtest::Output("cd " + dir_ + " && env " + homes[i] + " timeout 120 " VX_ENGINE_DIR "/vxhost --size 900x700 --png " +
                            png + " " + file + " >/dev/null 2>&1");
            pictures[i] = etxtest::ReadAll(png);
        }
        ASSERT_FALSE(pictures[0].empty()) << file;
        EXPECT_TRUE(pictures[1] == pictures[0]) << file << ": a home that does not exist changes the picture";
        EXPECT_TRUE(pictures[2] == pictures[0]) << file << ": no home changes the picture";
        EXPECT_TRUE(fs::exists(dir_ + "/home-" + file + "/.config/Quorel/image.ini")) << file;
        EXPECT_FALSE(fs::exists(dir_ + "/missing")) << file << ": a missing home was made";
    }
}

}  // namespace
