// The office readers as a user meets them through officecat: the engine folder's plug-ins
// read and lay out a file, and its paragraphs are compared with those of Debian's tools.
#include "txt_test_util.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string RunOfficecat(const std::string& args) {
    return etxtest::Output(std::string("timeout 120 ") + VX_ENGINE_DIR "/officecat " + args + " 2>/dev/null");
}

// The paragraphs of a text file: CR LF, CR and LF each end one.
std::vector<std::string> TextParagraphs(std::string s) {
    if (s.rfind("\xef\xbb\xbf", 0) == 0) s.erase(0, 3);
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out.push_back(cur);
            cur.clear();
        } else {
            cur += s[i];
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// officecat's paragraphs, pages run together; a page that holds nothing is the empty
// paragraph that LibreOffice keeps between two page breaks.
std::vector<std::string> OfficecatParagraphs(const std::string& s) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t ff; (ff = s.find('\f', at)) != std::string::npos; at = ff + 1) {
        const std::string page = s.substr(at, ff - at);
        if (page.empty()) {
            out.emplace_back();
            continue;
        }
        for (const std::string& p : TextParagraphs(page)) out.push_back(p);
    }
    return out;
}

class Officecat : public txttest::Folder {
protected:
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // LibreOffice's text export (UTF-8) of the files, made in one start with a private profile.
    void LibreOfficeText(const std::vector<std::string>& names) {
        std::string list;
        for (const std::string& n : names) list += " " + Path(n);
        etxtest::Output("cd " + dir_ + " && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                        "/profile --headless --norestore --convert-to \"txt:Text (encoded):UTF8\" --outdir " + dir_ +
                        "/lo" + list + " >/dev/null 2>&1");
    }
};

// Line ends, blank lines, tabs inside and at the start of a line, a long line that wraps, and page breaks by form
// feed, one after another too.
const char* const kPlainCases[][2] = {
    {"crlf", "First line\r\nSecond line\r\n\r\nAfter a blank line\r\nlast line without an end"},
    {"lf", "one\ntwo\n\n\nthree after two blank lines\n"},
    {"tabs", "name\tvalue\tmore\r\nleft\t\tafter two tabs\r\n\tafter a tab\r\n\t\tafter two\tand one\r\nflush left\r\n"},
    {"formfeed", "page one\fpage two\r\nstill two\f\fafter an empty page\r\n"},
    {"wrap", "A long line that keeps going with plenty of words to wrap across the page width, that keeps "
             "going with plenty of words to wrap across the page width, that keeps going with plenty of words "
             "to wrap across the page width, and ends here.\r\nshort\r\n"},
};

TEST_F(Officecat, PlainTextGivesLibreOfficesParagraphs) {
    std::vector<std::string> names;
    for (const auto& c : kPlainCases) {
        names.push_back(std::string(c[0]) + ".txt");
        Write(names.back(), c[1]);
    }
    LibreOfficeText(names);
    for (const auto& c : kPlainCases) {
        SCOPED_TRACE(c[0]);
        const std::string lo = etxtest::ReadAll(Path("lo/" + std::string(c[0]) + ".txt"));
        if (lo.empty()) GTEST_SKIP() << "LibreOffice made no text";
        EXPECT_EQ(OfficecatParagraphs(RunOfficecat(Path(std::string(c[0]) + ".txt"))), TextParagraphs(lo));
    }
}

// UTF-16 in both byte orders, as iconv writes a text that opens with a byte-order mark.
TEST_F(Officecat, Utf16InEitherByteOrderGivesTheText) {
    const std::string text = "Caf\xc3\xa9 cr\xc3\xa8me \xe2\x80\x94 \xe2\x82\xac 5\r\nNa\xc3\xafve \xc2\xabquoted\xc2\xbb\r\n\r\n"
                             "tab\there\r\nend";
    Write("marked.txt", "\xef\xbb\xbf" + text);
    Write("bare.txt", text);
    for (const char* from : {"marked", "bare"})
        for (const char* order : {"UTF-16LE", "UTF-16BE"}) {
            SCOPED_TRACE(std::string(from) + " " + order);
            const std::string out = Path(std::string(from) + order + ".txt");
            etxtest::Output(std::string("iconv -f UTF-8 -t ") + order + " " + Path(std::string(from) + ".txt") + " > " + out);
            const std::string bytes = etxtest::ReadAll(out);
            ASSERT_GT(bytes.size(), 2u);
            const std::string mark = order[6] == 'L' ? "\xff\xfe" : "\xfe\xff";
            ASSERT_EQ(bytes.substr(0, 2) == mark, std::string(from) == "marked");
            EXPECT_EQ(OfficecatParagraphs(RunOfficecat(out)), TextParagraphs(text));
        }
}

// Paragraphs as the text exports write them, blanks folded: a run of blanks (tabs and the
// Unicode spaces) is one space, none at either end, and a non-breaking hyphen is a hyphen.
std::vector<std::string> Folded(const std::vector<std::string>& paragraphs) {
    std::vector<std::string> out;
    for (const std::string& p : paragraphs) {
        std::string f;
        bool blank = false;
        for (size_t i = 0; i < p.size();) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            size_t n = 1;
            bool isBlank = c == ' ' || c == '\t';
            if (c == 0xC2 && i + 1 < p.size() && static_cast<unsigned char>(p[i + 1]) == 0xA0) n = 2, isBlank = true;
            if (c == 0xE2 && i + 2 < p.size() && static_cast<unsigned char>(p[i + 1]) == 0x80) {
                const unsigned char d = static_cast<unsigned char>(p[i + 2]);
                if (d <= 0x8B) n = 3, isBlank = true;
                if (d == 0x91) {
                    if (blank && !f.empty()) f += ' ';
                    f += '-';
                    blank = false;
                    i += 3;
                    continue;
                }
            }
            if (isBlank) {
                blank = true;
            } else {
                if (blank && !f.empty()) f += ' ';
                blank = false;
                f.append(p, i, n);
            }
            i += n;
        }
        out.push_back(f);
    }
    return out;
}

// The words of a text: letters and digits between blanks and punctuation.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        bool alnum = false;
        for (char c : cur) alnum = alnum || isalnum(static_cast<unsigned char>(c));
        if (alnum) out.push_back(cur);
        cur.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Dashes and Unicode blanks separate; other letters belong to the word.
            if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
                flush();
                i += 2;
            } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
                flush();
                ++i;
            } else {
                cur += char(c);
            }
        } else if (isalnum(c)) {
            cur += char(c);
        } else {
            flush();
        }
    }
    flush();
    return out;
}

// unrtf's text in UTF-8 without its own notes: its banner, its comment lines and the file
// names it gives pictures. It writes the pictures where it runs: in the file's own folder.
std::string UnrtfText(const std::string& rtf) {
    const std::string folder = std::filesystem::path(rtf).parent_path().string();
    const std::string raw = etxtest::Output("cd '" + folder + "' && unrtf --text '" + rtf +
                                            "' 2>/dev/null | iconv -f latin1 -t utf-8");
    std::string out;
    std::istringstream in(raw);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("###", 0) == 0 || line.rfind("-----", 0) == 0) continue;
        if (line.rfind("pict", 0) == 0 && line.find(".png") != std::string::npos) continue;
        out += line + "\n";
    }
    return out;
}

bool InOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& w : part) {
        while (at < whole.size() && whole[at] != w) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

// A document of headings, emphasis, both kinds of list, a table, a footnote and a picture,
// as pandoc writes it and LibreOffice turns it into RTF.
const char* const kPandocDoc =
    "# Heading One\n\nA first paragraph with *emphasis* and **strong** words, caf\xc3\xa9 cr\xc3\xa8me.\n\n"
    "## Heading Two\n\n- item one\n- item two\n\n1. first\n2. second\n\n"
    "| Col A | Col B |\n|-------|-------|\n| a1    | b1    |\n| a2    | b2    |\n\n"
    "Text with a footnote.[^1]\n\n![a picture](img.png)\n\n> A quoted paragraph.\n\nLast paragraph.\n\n"
    "[^1]: The footnote text.\n";

TEST_F(Officecat, RtfGivesTheTextOfUnrtfAndOfLibreOffice) {
    Write("doc.md", kPandocDoc);
    etxtest::Output("cd " + dir_ + " && convert -size 40x30 xc:red img.png 2>/dev/null && pandoc -s doc.md -o doc.odt 2>/dev/null");
    ASSERT_FALSE(etxtest::ReadAll(Path("doc.odt")).empty()) << "pandoc wrote no document";
    etxtest::Output("cd " + dir_ + " && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                    "/profile --headless --norestore --convert-to rtf --outdir " + dir_ + " doc.odt >/dev/null 2>&1");
    const std::string dame = "/usr/share/doc/librtf-writer-perl/examples/la_dame.rtf";
    ASSERT_TRUE(fs::exists(dame));
    fs::copy_file(dame, Path("la_dame.rtf"));
    if (etxtest::ReadAll(Path("doc.rtf")).empty()) GTEST_SKIP() << "LibreOffice made no RTF";
    LibreOfficeText({"doc.rtf", "la_dame.rtf"});
    for (const char* name : {"doc", "la_dame"}) {
        SCOPED_TRACE(name);
        const std::string rtf = Path(std::string(name) + ".rtf");
        const std::string ours = RunOfficecat(rtf);
        std::string lo = etxtest::ReadAll(Path("lo/" + std::string(name) + ".txt"));
        ASSERT_FALSE(lo.empty());
        if (lo.rfind("\xef\xbb\xbf", 0) == 0) lo.erase(0, 3);
        // LibreOffice's export leaves out the footnote, which ends our page.
        if (std::string(name) == "doc") lo += "\n1 The footnote text.\n";
        EXPECT_EQ(Words(ours), Words(lo));
        // unrtf loses a group whose control word runs into punctuation ("{\\i(n.m.)}") and
        // writes no footnote; every word it gives is ours, in its order.
        const std::vector<std::string> unrtf = Words(UnrtfText(rtf));
        EXPECT_GT(unrtf.size(), 20u);
        EXPECT_TRUE(InOrder(unrtf, Words(ours)));
    }
    // Paragraph for paragraph beside LibreOffice's export, which leaves out the footnote that
    // ends our page.
    std::vector<std::string> ours = Folded(OfficecatParagraphs(RunOfficecat(Path("doc.rtf"))));
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours.back(), "1 The footnote text.");
    ours.pop_back();
    EXPECT_EQ(ours, Folded(TextParagraphs(etxtest::ReadAll(Path("lo/doc.txt")))));
    // The poem's lines end in line breaks, each followed by the blanks that indent the next.
    EXPECT_EQ(Folded(OfficecatParagraphs(RunOfficecat(Path("la_dame.rtf")))),
              Folded(TextParagraphs(etxtest::ReadAll(Path("lo/la_dame.txt")))));
}

// A workbook's text in each national script of an ANSI font: the reader sends it in the
// font's variant ("Arial Greek"), whose run keeps the default set, and the text is read in
// the code page the variant draws it in. Beside it an RTF run in such a variant, and the
// Western and Japanese cells that need no variant.
TEST_F(Officecat, TextInANationalVariantOfItsFontGivesItsLetters) {
    static const char* const kCells[] = {
        "Καλημέρα κόσμε", "Привет мир", "Zażółć gęślą", "Győr őszi", "Iğdır ve Şişli", "Rīga un Ģirts",
        "Café crème", "日本語のテキスト",
    };
    std::string rows;
    for (const char* c : kCells)
        rows += std::string("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>") + c +
                "</text:p></table:table-cell></table:table-row>";
    Write("scripts.fods",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" "
          "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body><office:spreadsheet>"
          "<table:table table:name=\"Scripts\">" + rows + "</table:table></office:spreadsheet></office:body></office:document>");
    etxtest::Output("cd " + dir_ + " && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                    "/profile --headless --norestore --convert-to 'xls:MS Excel 97' --outdir " + dir_ +
                    " scripts.fods >/dev/null 2>&1");
    if (etxtest::ReadAll(Path("scripts.xls")).empty()) GTEST_SKIP() << "LibreOffice made no workbook";
    std::vector<std::string> theirs;
    for (const std::string& line : TextParagraphs(etxtest::Output("xls2csv -d utf-8 " + Path("scripts.xls"))))
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') theirs.push_back(line.substr(1, line.size() - 2));
    ASSERT_EQ(theirs, std::vector<std::string>(std::begin(kCells), std::end(kCells)));
    // One cell a paragraph; laid out, a row's line may hold the next row's cell after a tab.
    std::vector<std::string> plain = OfficecatParagraphs(RunOfficecat(Path("scripts.xls"))), laid;
    while (!plain.empty() && plain.back().empty()) plain.pop_back();
    EXPECT_EQ(plain, theirs);
    std::istringstream lines(RunOfficecat("--lines " + Path("scripts.xls")));
    for (std::string piece; std::getline(lines, piece, '\n');)
        for (std::istringstream cells(piece); std::getline(cells, piece, '\t');)
            if (piece != "\f") laid.push_back(piece);
    EXPECT_EQ(laid, theirs);
    Write("variant.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset161 Arial Greek;}}"
                         "\\f0\\fs24 Plain {\\f1 \\'ca\\'e1\\'eb\\'e7\\'ec\\'dd\\'f1\\'e1}\\par}");
    LibreOfficeText({"variant.rtf"});
    const std::vector<std::string> lo = TextParagraphs(etxtest::ReadAll(Path("lo/variant.txt")));
    if (lo.empty()) GTEST_SKIP() << "LibreOffice made no text";
    ASSERT_EQ(lo, std::vector<std::string>{"Plain Καλημέρα"});
    EXPECT_EQ(OfficecatParagraphs(RunOfficecat(Path("variant.rtf"))), lo);
}

// What officecat says of each file: its exit status and the last line on standard error.
TEST_F(Officecat, ExitsAndSaysWhatItRead) {
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs24 ";
    for (int i = 0; i < 3000; ++i) rtf += "Paragraph " + std::to_string(i) + " of a long file.\\par ";
    rtf += "Last\\par}";
    Write("long.rtf", rtf);
    Write("plain.txt", "just text\r\n");
    const struct {
        std::string args, said;
        int status;
    } cases[] = {
        {"--tokens " + Path("long.rtf"), "tokens read", 0},
        {Path("long.rtf"), "pages: ", 0},
        {"--tokens " + Path("plain.txt"), "--tokens reads RTF, Word 6, Word 97, Excel and WordPerfect only", 1},
        {Path("missing.rtf"), "no such file", 1},
        {"--bogus " + Path("plain.txt"), "usage: officecat", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string err = Path("err.txt");
        const int r = std::system((std::string(VX_ENGINE_DIR "/officecat ") + c.args + " >/dev/null 2>" + err).c_str());
        ASSERT_TRUE(WIFEXITED(r));
        EXPECT_EQ(WEXITSTATUS(r), c.status);
        EXPECT_NE(etxtest::ReadAll(err).find(c.said), std::string::npos) << etxtest::ReadAll(err);
    }
    // Every page laid out: the last paragraph is on the last page.
    const std::string text = RunOfficecat(Path("long.rtf"));
    EXPECT_NE(text.find("Paragraph 2999 of a long file.\nLast\n\f"), std::string::npos);
    EXPECT_GT(std::count(text.begin(), text.end(), '\f'), 40);
}

}  // namespace
