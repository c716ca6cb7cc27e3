// The Word 97 reader: documents LibreOffice writes from pandoc's, read through officecat beside
// catdoc and antiword; the FIB's stream choice and the files it refuses; and delays.
#include "txt_script.h"
#include "wrd97.h"
#include "wrd97ids.h"

#include "vx/msg.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace txttest;

int32_t BlocksInUse() {
    int32_t inUse = 0, allocations = 0, peak = 0;
    RMM_GetRMMStatistics(&inUse, &allocations, &peak, nullptr, nullptr);
    return inUse;
}
namespace fs = std::filesystem;

// A document with headings, a tab, non-breaking space and hyphen, a page break, a long line
// and a second section, as pandoc writes it and LibreOffice saves it as Word 97.
const char* const kDocument =
    "# A heading\n\nFirst paragraph with some words and a non-breaking\xc2\xa0space and a non\xe2\x80\x91" "breaking hyphen.\n\n"
    "```{=openxml}\n<w:p><w:r><w:t xml:space=\"preserve\">Before</w:t></w:r><w:r><w:tab/></w:r>"
    "<w:r><w:t xml:space=\"preserve\">after the tab.</w:t></w:r></w:p>\n```\n\n"
    "```{=openxml}\n<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>\n```\n\n"
    "## Second heading\n\nAfter the page break comes a long line: LONG\n\n"
    "```{=openxml}\n<w:p><w:pPr><w:sectPr><w:type w:val=\"nextPage\"/></w:sectPr></w:pPr></w:p>\n```\n\n"
    "The last section's paragraph.\n";

std::string LongLine() {
    std::string s;
    for (int i = 0; i < 12; ++i) s += "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu ";
    return s + "omega.";
}

class Word97 : public ScriptedEtx {
protected:
    // The document as LibreOffice saves it from pandoc's; empty when the tools are missing.
    std::string Make(const std::string& name, std::string markdown) {
        if (etxtest::Output("command -v pandoc >/dev/null && command -v soffice >/dev/null && echo yes").find("yes") ==
            std::string::npos)
            return {};
        for (size_t at; (at = markdown.find("LONG")) != std::string::npos;) markdown.replace(at, 4, LongLine());
        Write(name + ".md", markdown);
        etxtest::Output("cd " + dir_ + " && pandoc " + name + ".md -o " + name + ".docx && timeout 120 soffice -env:UserInstallation=file://" +
                        dir_ + "/lo --headless --convert-to 'doc:MS Word 97' " + name + ".docx >/dev/null 2>&1");
        const std::string doc = dir_ + "/" + name + ".doc";
        return fs::exists(doc) ? doc : std::string();
    }
    // A flat ODF text with these styles and body, saved by LibreOffice as Word 97; with `pdf`,
    // LibreOffice's PDF of that Word 97 file beside it.
    std::string MakeFodt(const std::string& name, const std::string& styles, const std::string& automatic,
                         const std::string& body, bool pdf = false) {
        if (etxtest::Output("command -v soffice >/dev/null && echo yes").find("yes") == std::string::npos) return {};
        Write(name + ".fodt",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document "
              "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
              "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
              "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
              "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
              "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
              "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" "
              "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:font-face-decls><style:font-face "
              "style:name=\"Times New Roman\" svg:font-family=\"'Times New Roman'\" style:font-family-generic=\"roman\"/>"
              "</office:font-face-decls><office:styles>" + styles +
              "</office:styles><office:automatic-styles>" + automatic +
              "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Standard\" "
              "style:page-layout-name=\"pm1\"/></office:master-styles><office:body><office:text>" + body +
              "</office:text></office:body></office:document>\n");
        const std::string lo = "timeout 120 soffice -env:UserInstallation=file://" + dir_ + "/lo --headless ";
        etxtest::Output("cd " + dir_ + " && " + lo + "--convert-to 'doc:MS Word 97' " + name + ".fodt >/dev/null 2>&1");
        const std::string doc = dir_ + "/" + name + ".doc";
        if (pdf && fs::exists(doc)) etxtest::Output("cd " + dir_ + " && " + lo + "--convert-to pdf " + name + ".doc >/dev/null 2>&1");
        return fs::exists(doc) ? doc : std::string();
    }
    // The number of the first word with this id and parameter, or -1.
    static ptrdiff_t Find(int32_t id, int32_t number, size_t from = 0) {
        for (size_t i = from; i < g.tokens.size(); ++i)
            if (g.tokens[i].id == id && g.tokens[i].number == number) return ptrdiff_t(i);
        return -1;
    }
    int32_t Read(const std::string& path) {
        FLR_FileSpec spec{};
        FLR_SplitPath(path.c_str(), spec.folder, spec.name);
        return iW97_ReadFile(&g_source, &spec, nullptr);
    }
    // Runs olefile over the document: the script gets the file as `path`.
    std::string Python(const std::string& path, const std::string& script) {
        Write("script.py", "import olefile, struct, sys\npath = sys.argv[1]\n" + script);
        return etxtest::Output("/usr/bin/python3 " + dir_ + "/script.py " + path + " 2>&1");
    }
};

TEST_F(Word97, TextGivesTheWordsOfCatdocAndAntiword) {
    const std::string doc = Make("w", kDocument);
    if (doc.empty()) GTEST_SKIP() << "pandoc or LibreOffice missing";
    const std::string ours =
        etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + doc + " 2>/dev/null");
    const std::vector<std::string> words = WordsOf(ours);
    const std::vector<std::string> catdoc = WordsOf(etxtest::Output("catdoc -w " + doc));
    ASSERT_GT(catdoc.size(), 150u);
    EXPECT_GE(InOrderShare(catdoc, words), 0.99);
    EXPECT_GE(InOrderShare(words, catdoc), 0.99);
    const std::vector<std::string> antiword = WordsOf(etxtest::Output("antiword -w 0 " + doc + " 2>/dev/null"));
    if (!antiword.empty()) EXPECT_GE(InOrderShare(antiword, words), 0.99);
    // Paragraph for paragraph: the tab, the long line whole, the section break's page.
    EXPECT_NE(ours.find("Before\tafter the tab.\n"), std::string::npos) << ours;
    EXPECT_NE(ours.find("After the page break comes a long line: " + LongLine() + "\n"), std::string::npos);
    EXPECT_NE(ours.find("\fThe last section"), std::string::npos) << "the second section starts a page";
}

TEST_F(Word97, TheFibChoosesTheTableStreamAndRefusals) {
    const std::string doc = Make("s", "One paragraph of text.\n\nAnother one.\n");
    if (doc.empty()) GTEST_SKIP() << "pandoc or LibreOffice missing";
    // LibreOffice writes "1Table" and sets the bit that names it; no "Data" without pictures.
    EXPECT_EQ(Python(doc, "o = olefile.OleFileIO(path)\n"
                          "w = o.openstream('WordDocument').read()\n"
                          "print((struct.unpack('<H', w[10:12])[0] >> 9) & 1, o.exists('1Table'), o.exists('0Table'), o.exists('Data'))\n"),
              "1 True False False\n");
    ASSERT_EQ(Read(doc), 0);
    // Its 16-bit pieces come as code-page text.
    EXPECT_NE(g.text.find("One paragraph of text."), std::string::npos) << g.text;
    EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), 814), std::count(g.ids.begin(), g.ids.end(), 815));
    EXPECT_EQ(g.emptyAppends, 0) << "the reader makes no empty append of its own";

    // The same file with the bit cleared asks for "0Table", which it lacks, like a Word 6 file;
    // with the encrypted bit set it is not read as text.
    const std::string flip = "o = olefile.OleFileIO(path, write_mode=True)\n"
                             "w = bytearray(o.openstream('WordDocument').read())\n"
                             "f = struct.unpack('<H', w[10:12])[0]\n"
                             "w[10:12] = struct.pack('<H', f ^ int(sys.argv[2]))\n"
                             "o.write_stream('WordDocument', bytes(w))\n";
    Write("flip.py", "import olefile, struct, sys\npath = sys.argv[1]\n" + flip);
    for (const char* c : {"noTable", "encrypted"}) fs::copy_file(doc, dir_ + "/" + c + ".doc");
    etxtest::Output("/usr/bin/python3 " + dir_ + "/flip.py " + dir_ + "/noTable.doc 512");
    etxtest::Output("/usr/bin/python3 " + dir_ + "/flip.py " + dir_ + "/encrypted.doc 256");
    ProcessLog::Get().Begin();
    g = Script{};
    EXPECT_EQ(Read(dir_ + "/noTable.doc"), -1);
    EXPECT_EQ(Read(dir_ + "/encrypted.doc"), -1);
    EXPECT_EQ(Read(dir_ + "/encrypted.doc"), -1);
    EXPECT_EQ(Read(dir_ + "/missing.doc"), -1);
    Write("plain.doc", std::string(600, 'x'));
    EXPECT_EQ(Read(dir_ + "/plain.doc"), -1) << "not a storage";
    EXPECT_EQ(iW97_ReadFile(nullptr, nullptr, nullptr), -1);
    const std::string logged = ProcessLog::Get().End();
    EXPECT_TRUE(g.ids.empty()) << "nothing is appended for a refused file";
    const size_t at = logged.find("encrypted.doc is encrypted");
    EXPECT_NE(at, std::string::npos) << logged;
    EXPECT_EQ(logged.find("encrypted.doc is encrypted", at + 1), std::string::npos) << "logged once";
}

TEST_F(Word97, ADelayResumesToTheSameTokensAndAnEarlyCloseFreesAll) {
    std::string md;
    for (int i = 0; i < 60; ++i) md += "Paragraph " + std::to_string(i) + " with *some* words.\n\n";
    const std::string doc = Make("d", md);
    if (doc.empty()) GTEST_SKIP() << "pandoc or LibreOffice missing";
    ASSERT_EQ(Read(doc), 0);
    const std::vector<int32_t> whole = g.ids;
    ASSERT_GT(g.appends, 40);

    const auto resume = [] {
        int batches = 0;
        for (;;) {
            const EtxToken* t = nullptr;
            int16_t n = 0;
            if (g.next(g.state, &t, &n) != 0) break;
            g.pausedNow = false;
            if (n > 0) ScriptAppend(nullptr, t, n);
            ++batches;
        }
        return batches;
    };
    g = Script{};
    g.delayAfter = 0;
    ASSERT_EQ(Read(doc), 0);
    ASSERT_TRUE(g.state) << "the delay object holds the reader";
    EXPECT_GT(resume(), 0);
    g.close(g.state);
    EXPECT_EQ(g.ids, whole);

    // Closed after 3 batches: every block the reader took is given back.
    const int32_t before = BlocksInUse();
    g = Script{};
    g.delayAfter = 0;
    ASSERT_EQ(Read(doc), 0);
    ASSERT_TRUE(g.state);
    for (int i = 0; i < 3; ++i) {
        const EtxToken* t = nullptr;
        int16_t n = 0;
        ASSERT_EQ(g.next(g.state, &t, &n), 0);
    }
    g.close(g.state);
    EXPECT_EQ(BlocksInUse(), before);
}

using txt::w97::ids::Id;

// Page layout, a style based on a style, justification, a page break before, sizes and
// toggles: the control words the reader writes for LibreOffice's Word 97 properties.
TEST_F(Word97, PropertiesOfParagraphsRunsAndSectionsBecomeControlWords) {
    const std::string doc = MakeFodt(
        "f",
        "<style:style style:name=\"Base\" style:family=\"paragraph\"><style:text-properties fo:font-size=\"14pt\" "
        "fo:font-weight=\"bold\"/></style:style>"
        "<style:style style:name=\"Big\" style:family=\"paragraph\" style:parent-style-name=\"Base\">"
        "<style:paragraph-properties fo:text-align=\"center\"/><style:text-properties fo:font-size=\"20pt\"/></style:style>",
        "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"15cm\" fo:page-height=\"20cm\" "
        "fo:margin-top=\"2cm\" fo:margin-bottom=\"2cm\" fo:margin-left=\"3cm\" fo:margin-right=\"3cm\"/></style:page-layout>"
        "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties fo:text-align=\"justify\" "
        "fo:break-before=\"page\" fo:margin-left=\"1cm\" fo:margin-bottom=\"0.5cm\"/></style:style>"
        "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\" "
        "fo:font-size=\"9pt\"/></style:style>"
        "<style:style style:name=\"T2\" style:family=\"text\"><style:text-properties fo:font-weight=\"normal\"/></style:style>",
        "<text:p text:style-name=\"Big\">Big bold title <text:span text:style-name=\"T2\">not bold</text:span></text:p>"
        "<text:p text:style-name=\"P1\">Body text and <text:span text:style-name=\"T1\">small italic</text:span> words.</text:p>");
    if (doc.empty()) GTEST_SKIP() << "LibreOffice missing";
    ASSERT_EQ(Read(doc), 0);
    // Page 15 x 20 cm with 3 cm sides and 2 cm top and bottom, in twips.
    for (auto [id, value] : {std::pair{Id("pgwsxn"), 8504}, {Id("pghsxn"), 11339}, {Id("marglsxn"), 1701},
                             {Id("margrsxn"), 1701}, {Id("margtsxn"), 1134}, {Id("margbsxn"), 1134}})
        EXPECT_GE(Find(id, value), 0) << id << " " << value;
    // The title's run: the base style's bold and the derived style's size, in that order.
    ptrdiff_t run = -1;
    for (size_t i = 0; i < g.tokens.size() && run < 0; ++i)
        if (g.tokens[i].id == ETX_TOKEN_TEXT && g.tokens[i].text.find("Big bold title") == 0) run = ptrdiff_t(i);
    ASSERT_GE(run, 0);
    ptrdiff_t start = run;
    while (start > 0 && g.tokens[size_t(start)].id != ETX_TOKEN_GROUP_START) --start;
    const ptrdiff_t bold = Find(Id("b"), 1, size_t(start)), big = Find(Id("fs"), 40, size_t(start));
    EXPECT_TRUE(bold > start && bold < big && big < run) << bold << " " << big << " " << run;
    // The paragraph marks: the title centred, the body justified with its page break before,
    // left indent and space after; the body's run small and italic; "not bold" not bold.
    EXPECT_GE(Find(Id("qc"), txt::w97::kNoParameter), 0);
    const ptrdiff_t justified = Find(Id("qj"), txt::w97::kNoParameter);
    EXPECT_GE(justified, 0);
    EXPECT_GE(Find(Id("pagebb"), 1), 0);
    EXPECT_GE(Find(Id("li"), 567), 0);
    EXPECT_GE(Find(Id("sa"), 283), 0);
    EXPECT_GE(Find(Id("fs"), 18), 0);
    EXPECT_GE(Find(Id("i"), 1), 0);
    EXPECT_GE(Find(Id("b"), 0), 0);
}

// Laid out by officecat, a document of several sizes, margins and page breaks has
// LibreOffice's page count.
TEST_F(Word97, PageCountsMatchLibreOffice) {
    std::string body;
    for (int i = 0; i < 60; ++i) {
        const char* style = i % 10 == 0 ? "Head" : i % 3 ? "Body" : "Small";
        body += std::string("<text:p text:style-name=\"") + style + "\">";
        for (int w = 0; w < (i % 10 == 0 ? 4 : 90); ++w) body += w % 7 ? "lorem " : "ipsum dolor ";
        body += "</text:p>";
    }
    const std::string doc = MakeFodt(
        "pages",
        "<style:style style:name=\"Body\" style:family=\"paragraph\"><style:paragraph-properties fo:text-align=\"justify\" "
        "fo:margin-bottom=\"0.3cm\"/><style:text-properties fo:font-size=\"13pt\"/></style:style>"
        "<style:style style:name=\"Small\" style:family=\"paragraph\" style:parent-style-name=\"Body\">"
        "<style:text-properties fo:font-size=\"9pt\"/></style:style>"
        "<style:style style:name=\"Head\" style:family=\"paragraph\"><style:paragraph-properties fo:break-before=\"page\" "
        "fo:margin-bottom=\"1cm\"/><style:text-properties fo:font-size=\"24pt\" fo:font-weight=\"bold\"/></style:style>",
        "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"14.8cm\" fo:page-height=\"21cm\" "
        "fo:margin-top=\"1.5cm\" fo:margin-bottom=\"1.5cm\" fo:margin-left=\"2cm\" fo:margin-right=\"2cm\"/></style:page-layout>",
        body, true);
    if (doc.empty() || !fs::exists(dir_ + "/pages.pdf")) GTEST_SKIP() << "LibreOffice missing";
    const std::string info = etxtest::Output("pdfinfo " + dir_ + "/pages.pdf | sed -n 's/^Pages: *//p'");
    const int theirs = std::atoi(info.c_str());
    ASSERT_GT(theirs, 10);
    const std::string pages = etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + doc + " 2>&1 >/dev/null");
    const int ours = std::atoi(pages.substr(pages.find("pages: ") + 7).c_str());
    EXPECT_LE(std::abs(ours - theirs), std::max(1, theirs / 50)) << ours << " against " << theirs;
}

}  // namespace

namespace {

using txt::w97::ids::Id;
using txt::w97::kNoParameter;

// Modifiers applied to a reader of no document: the words each one writes.
class Word97Modifiers : public txttest::ScriptedEtx {
protected:
    void SetUp() override {
        ScriptedEtx::SetUp();
        r_.buffer = txt::w97::BufCreate(&txttest::g_source);
        ASSERT_TRUE(r_.buffer);
    }
    void TearDown() override {
        txt::w97::BufFree(r_.buffer);
        ScriptedEtx::TearDown();
    }
    // (id, parameter) of every word the group writes in this class.
    std::vector<std::pair<int32_t, int32_t>> Apply(std::vector<uint8_t> bytes, int32_t cls) {
        txt::w97::Grpprl g{};
        g.length = int32_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), g.bytes);
        txttest::g = txttest::Script{};
        txt::w97::W97_ApplyGroup(&r_, &g, cls);
        txt::w97::Flush(&r_);
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& t : txttest::g.tokens) out.emplace_back(t.id, t.number);
        return out;
    }
    txt::w97::Reader r_{};
};

TEST_F(Word97Modifiers, EachModifierWritesItsWords) {
    using W = std::vector<std::pair<int32_t, int32_t>>;
    const int32_t n = kNoParameter;
    struct Case {
        const char* what;
        std::vector<uint8_t> group;
        int32_t cls;
        W words;
    };
    const Case cases[] = {
        {"justification, page break before", {0x03, 0x24, 3, 0x07, 0x24, 1}, 1, {{Id("qj"), n}, {Id("pagebb"), 1}}},
        {"shading pattern 1, foreground 2", {0x2D, 0x44, 0x02, 0x04}, 1, {{Id("shading"), 10000}, {Id("cfpat"), 2}}},
        {"shading pattern 62", {0x2D, 0x44, 0x00, 62 << 2}, 1, {{Id("shading"), 9700}}},
        {"border of width 0", {0x24, 0x64, 0, 1, 0, 0}, 1, {{Id("brdrt"), n}, {Id("brdrw"), 0}}},
        {"double border with shadow, spacing, colour",
         {0x26, 0x64, 8, 3, 6, 0x22},
         1,
         {{Id("brdrb"), n}, {Id("brdrdb"), n}, {Id("brdrsh"), n}, {Id("brdrw"), 20}, {Id("brsp"), 40}, {Id("brdrcf"), 6}}},
        {"tabs: a deletion, a dotted centre tab and a bar tab",
         {0x0D, 0xC6, 10, 1, 0xD0, 0x02, 2, 0x40, 0x06, 0xA0, 0x0F, 0x09, 0x04},
         1,
         {{Id("quoreltabdel"), 720}, {Id("tldot"), n}, {Id("tqc"), n}, {Id("tx"), 1600}, {Id("tb"), 4000}}},
        {"indents and spacing", {0x0F, 0x84, 0x40, 0x02, 0x11, 0x84, 0x10, 0xFF, 0x14, 0xA4, 0x78, 0x00}, 1,
         {{Id("li"), 576}, {Id("fi"), -240}, {Id("sa"), 120}}},
        {"size, explicit bold, underline, colour, super",
         {0x43, 0x4A, 24, 0, 0x35, 0x08, 1, 0x3E, 0x2A, 3, 0x42, 0x2A, 6, 0x48, 0x2A, 1},
         2,
         {{Id("fs"), 24}, {Id("b"), 1}, {Id("uldb"), n}, {Id("cf"), 6}, {Id("super"), n}}},
        {"raised and lowered", {0x45, 0x48, 0xFA, 0xFF, 0x45, 0x48, 6, 0}, 2, {{Id("dn"), 6}, {Id("up"), 6}}},
        {"size and position", {0x3F, 0xEA, 28, 0, 0xFD}, 2, {{Id("fs"), 28}, {Id("dn"), 3}}},
        {"a paragraph modifier in a character pass writes nothing", {0x03, 0x24, 1}, 2, {}},
        {"page size, margins, columns, break kind",
         {0x1F, 0xB0, 0xF0, 0x2E, 0x21, 0xB0, 0xA0, 0x05, 0x0B, 0x50, 1, 0, 0x09, 0x30, 2},
         4,
         {{Id("pgwsxn"), 12016}, {Id("marglsxn"), 1440}, {Id("cols"), 2}, {Id("sbkpage"), n}}},
        {"an operand past the group's end ends the walk", {0x03, 0x24, 1, 0x24, 0x64, 8}, 1, {{Id("qc"), n}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Apply(c.group, c.cls), c.words) << c.what;

    // Inside a table a right indent stays at most 360; in a header story the main text's
    // saved page width is written instead of a differing one.
    r_.inTable = true;
    EXPECT_EQ(Apply({0x0E, 0x84, 0xE8, 0x03}, 1), (W{{Id("ri"), 360}}));
    r_.inTable = false;
    r_.inHeader = true;
    r_.savedPage[0] = 11906;
    EXPECT_EQ(Apply({0x1F, 0xB0, 0xF0, 0x2E}, 4), (W{{Id("pgwsxn"), 11906}}));
    r_.inHeader = false;
}

// Toggles of 128 and 129 take the style's value, found through its base styles; a style
// based on itself ends its walk.
TEST_F(Word97Modifiers, TogglesResolveThroughTheStyleChain) {
    txt::w97::Style styles[3] = {};
    txt::w97::Grpprl bold{}, none{};
    bold.length = 3, bold.bytes[0] = 0x35, bold.bytes[1] = 0x08, bold.bytes[2] = 1;
    styles[0] = {1, 0xFFF, 1, 0, nullptr, &bold};  // bold
    styles[1] = {1, 0, 1, 0, nullptr, &none};      // based on it
    styles[2] = {1, 2, 1, 0, nullptr, &bold};      // based on itself
    txt::w97::StyleSheet sheet{3, 10, 0, styles};
    r_.styles = &sheet;
    EXPECT_EQ(txt::w97::W97_StyleToggleValue(&sheet, 0x0835, 1), 1);
    EXPECT_EQ(txt::w97::W97_StyleToggleValue(&sheet, 0x0835, 2), 1);
    EXPECT_EQ(txt::w97::W97_StyleToggleValue(&sheet, 0x0835, 7), 0) << "beyond the sheet";
    txt::w97::Grpprl run{};
    run.style = 1, run.length = 6;
    const uint8_t bytes[] = {0x35, 0x08, 129, 0x36, 0x08, 128};
    std::copy(std::begin(bytes), std::end(bytes), run.bytes);
    for (auto [cls, b] : {std::pair{2, 0}, {6, 1}}) {
        txttest::g = txttest::Script{};
        txt::w97::W97_ApplyGroup(&r_, &run, cls);
        txt::w97::Flush(&r_);
        ASSERT_EQ(txttest::g.tokens.size(), 2u);
        EXPECT_EQ(txttest::g.tokens[0].number, b) << "129 in class " << cls;
        EXPECT_EQ(txttest::g.tokens[1].id, Id("i"));
        EXPECT_EQ(txttest::g.tokens[1].number, 0) << "italic in no style";
    }
    txttest::g = txttest::Script{};
    txt::w97::W97_CharacterStyleChain(&r_, 2);
    txt::w97::Flush(&r_);
    EXPECT_EQ(txttest::g.tokens.size(), 1u) << "the self-based style applies once";
    r_.styles = nullptr;
}

// A character style chain applied again and again gives each time the words, fonts, hint and
// language that walking its groups gives from the same state: its East Asian font sets the
// font in force only under an East Asian language, and hidden text reads the frame flag.
TEST_F(Word97Modifiers, StyleChainsAppliedAgainWriteWhatTheirGroupsWrite) {
    auto group = [](std::vector<uint8_t> bytes, uint16_t style) {
        auto* g = static_cast<txt::w97::Grpprl*>(RMM_Calloc(1, sizeof(txt::w97::Grpprl)));
        g->style = style, g->length = int32_t(bytes.size());
        std::copy(bytes.begin(), bytes.end(), g->bytes);
        return g;
    };
    auto* sheet = static_cast<txt::w97::StyleSheet*>(RMM_Calloc(1, sizeof(txt::w97::StyleSheet)));
    sheet->count = 4;
    sheet->styles = static_cast<txt::w97::Style*>(RMM_Calloc(5, sizeof(txt::w97::Style)));
    // 0: bold and font 3; 1 on it: East Asian font 7, size 24; 2 on 1: language 1041, then
    // East Asian font 8 and hint 1; 3 on 0: hidden.
    sheet->styles[0] = {1, 0xFFF, 2, 0, nullptr, group({0x35, 0x08, 1, 0x4F, 0x4A, 3, 0}, 0)};
    sheet->styles[1] = {1, 0, 2, 0, nullptr, group({0x50, 0x4A, 7, 0, 0x43, 0x4A, 24, 0}, 1)};
    sheet->styles[2] = {2, 1, 1, 0, nullptr, group({0x6D, 0x48, 0x11, 0x04, 0x50, 0x4A, 8, 0, 0x6F, 0x28, 1}, 2)};
    sheet->styles[3] = {1, 0, 2, 0, nullptr, group({0x3C, 0x08, 1}, 3)};
    r_.styles = sheet;
    struct State {
        std::vector<std::pair<int32_t, int32_t>> words;
        int16_t font, classFonts[3];
        uint8_t hint;
        uint16_t language;
        bool operator==(const State&) const = default;
    };
    auto state = [&] {
        txt::w97::Flush(&r_);
        State s{{}, r_.buffer->font, {r_.buffer->classFonts[0], r_.buffer->classFonts[1], r_.buffer->classFonts[2]},
                r_.buffer->hint, r_.language};
        for (const auto& t : txttest::g.tokens) s.words.emplace_back(t.id, t.number);
        return s;
    };
    auto enter = [&](uint16_t language, bool frame) {
        txttest::g = txttest::Script{};
        r_.language = language, r_.frame = frame, r_.buffer->hint = 0;
        r_.buffer->font = 1, r_.buffer->classFonts[0] = r_.buffer->classFonts[1] = r_.buffer->classFonts[2] = 1;
    };
    const struct {
        int32_t style;
        uint16_t language;
        bool frame;
    } uses[] = {{1, 1033, false}, {1, 1033, false}, {1, 1033, false}, {1, 1041, false}, {1, 1041, false},
                {1, 1033, false}, {2, 1033, false}, {2, 1033, false}, {2, 1041, false}, {2, 1033, false},
                {3, 1033, false}, {3, 1033, false}, {3, 1033, true}, {3, 1033, false}, {0, 1033, false},
                {0, 1041, false}, {0, 1033, false}};
    for (const auto& u : uses) {
        std::vector<int32_t> chain;
        for (int32_t s = u.style; s != 0xFFF; s = sheet->styles[s].base) chain.insert(chain.begin(), s);
        enter(u.language, u.frame);
        for (int32_t s : chain) txt::w97::W97_ApplyGroup(&r_, sheet->styles[s].chars, 6);
        const State walked = state();
        enter(u.language, u.frame);
        txt::w97::W97_CharacterStyleChain(&r_, u.style);
        const State applied = state();
        EXPECT_TRUE(applied == walked) << "style " << u.style << " under " << u.language << (u.frame ? " in a frame" : "")
                                       << ": " << applied.words.size() << " words, font " << applied.font << " against "
                                       << walked.words.size() << ", font " << walked.font;
    }
    r_.styles = nullptr;
    txt::w97::W97_FreeStyleSheet(sheet);
}

}  // namespace

namespace {

// One ANSI font gives six entries, 0 and 2 to 6, the variants with their character sets and
// suffixes; an East Asian font keeps its 16-bit name and has no variants.
TEST_F(Word97Modifiers, TheFontTableGivesFiveVariantsOfAnAnsiFont) {
    txt::w97::Font fonts[2] = {};
    const char* name = "Serif";
    for (int k = 0; name[k]; ++k) fonts[0].name[k] = uint16_t(name[k]);
    std::strcpy(fonts[0].narrow[0], "Serif");
    for (int k = 1; k < 6; ++k)
        std::strcpy(fonts[0].narrow[k], (std::string("Serif") + std::array{"", " CE", " Cyr", " Greek", " Tur", " Baltic"}[k]).c_str());
    fonts[0].family = 1, fonts[0].trueType = 1, fonts[0].pitch = 2;
    fonts[1].charset = 128, fonts[1].name[0] = 0x660E, fonts[1].name[1] = 0x671D;
    txt::w97::FontTable table{2, fonts};
    txttest::g = txttest::Script{};
    txt::w97::W97_WriteFontTable(&r_, &table);
    txt::w97::Flush(&r_);
    std::vector<std::pair<int32_t, int32_t>> entries;  // (f, fcharset)
    std::vector<std::string> names;
    for (size_t i = 0; i < txttest::g.tokens.size(); ++i) {
        const auto& t = txttest::g.tokens[i];
        if (t.id == Id("f")) entries.emplace_back(t.number, -1);
        if (t.id == Id("fcharset")) entries.back().second = t.number;
        if (t.id == ETX_TOKEN_TEXT && t.text != ";") names.push_back(t.text);
        if (t.id == ETX_TOKEN_UNICODE) names.push_back("wide " + std::to_string(t.length));
    }
    EXPECT_EQ(entries, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {3, 238}, {4, 204}, {5, 161}, {6, 162}, {7, 186}, {1, 128}}));
    EXPECT_EQ(names, (std::vector<std::string>{"Serif", "Serif CE", "Serif Cyr", "Serif Greek", "Serif Tur", "Serif Baltic", "wide 2"}));
    EXPECT_EQ(r_.buffer->classFonts[1], 1) << "the first East Asian font is the class font";
    EXPECT_EQ(r_.buffer->fontCount, 2);

    // 16-bit text in ANSI font 0 of a one-font table: ASCII as it is, Greek as code page 1253
    // in variant 4, an arrow of the symbol font as a SYMBOL field.
    table.count = 1;
    txttest::g = txttest::Script{};
    txt::w97::W97_WriteFontTable(&r_, &table);
    txt::w97::Flush(&r_);
    std::vector<int32_t> numbers;
    for (const auto& t : txttest::g.tokens)
        if (t.id == Id("f")) numbers.push_back(t.number);
    EXPECT_EQ(numbers, (std::vector<int32_t>{0, 2, 3, 4, 5, 6})) << "one font: entries 0 and 2 to 6";
    r_.fonts = &table;
    r_.buffer->font = 0;
    const char16_t units[] = {u'a', u' ', 0x0395, 0x03BB, u' ', 0x2192, 0};
    uint8_t bytes[14];
    for (int k = 0; k < 7; ++k) bytes[2 * k] = uint8_t(units[k]), bytes[2 * k + 1] = uint8_t(units[k] >> 8);
    txttest::g = txttest::Script{};
    txt::w97::W97_EmitWideText(&r_, bytes, 0, true);
    std::string seen;
    for (const auto& t : txttest::g.tokens)
        seen += t.id == ETX_TOKEN_TEXT ? "'" + t.text + "' "
                : t.id == Id("f")      ? "f" + std::to_string(t.number) + " "
                : t.id == ETX_TOKEN_GROUP_START ? "{ " : t.id == ETX_TOKEN_GROUP_END ? "} " : "w" + std::to_string(t.id) + " ";
    EXPECT_EQ(seen.find("'a ' { f4 '\xc5\xeb"), 0u) << seen;
    EXPECT_NE(seen.find("w" + std::to_string(Id("fldinst")) + " 'SYMBOL 174 \\f \"Symbol\""), std::string::npos) << seen;
    r_.fonts = nullptr;
}

// 16-bit text of every length up to 40 with a unit outside ASCII (a Baltic letter, code page
// 1257's 0xE0) or a zero unit at each place: the ASCII before it is read eight, four or one
// unit at a time, and the text is the letters' bytes up to a zero unit.
TEST_F(Word97Modifiers, WideTextFindsItsFirstUnitOutsideAsciiAtEveryPlace) {
    for (int32_t length = 1; length <= 40; ++length)
        for (int32_t at = -1; at < length; ++at)
            for (const uint16_t odd : {uint16_t(0x0105), uint16_t(0)}) {
                if (at < 0 && odd == 0) continue;
                std::vector<uint8_t> bytes;
                std::string want;
                for (int32_t k = 0; k < length; ++k) {
                    const uint16_t u = k == at ? odd : uint16_t('a' + k % 26);
                    bytes.push_back(uint8_t(u)), bytes.push_back(uint8_t(u >> 8));
                    if (at < 0 || k < at || odd != 0) want += k == at ? '\xE0' : char(u);
                }
                txttest::g = txttest::Script{};
                txt::w97::W97_EmitWideText(&r_, bytes.data(), length, false);
                txt::w97::Flush(&r_);
                std::string seen;
                for (const auto& t : txttest::g.tokens)
                    if (t.id == ETX_TOKEN_TEXT) seen += t.text;
                EXPECT_EQ(seen, want) << "length " << length << ", unit " << odd << " at " << at;
            }
}

}  // namespace

namespace {

// Greek in LibreOffice's Word 97 file: code page 1253 bytes, in the Greek variant of its font
// when the font is ANSI and else in the font itself (LibreOffice gives its fonts character
// set 1), whose entry the font table holds.
TEST_F(Word97, GreekTextComesAsCodePage1253InItsFont) {
    const std::string doc = MakeFodt("greek", "", "<style:page-layout style:name=\"pm1\"/><style:style style:name=\"T\" "
                                     "style:family=\"paragraph\"><style:text-properties style:font-name=\"Times New Roman\"/></style:style>",
                                     "<text:p text:style-name=\"T\">Plain and \xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac words.</text:p>");
    if (doc.empty()) GTEST_SKIP() << "LibreOffice missing";
    ASSERT_EQ(Read(doc), 0);
    const std::string greek = "\xc5\xeb\xeb\xe7\xed\xe9\xea\xdc";
    ptrdiff_t at = -1;
    for (size_t i = 0; i < g.tokens.size(); ++i)
        if (g.tokens[i].id == ETX_TOKEN_TEXT && g.tokens[i].text.find(greek) == 0) at = ptrdiff_t(i);
    ASSERT_GE(at, 1) << g.text;
    ASSERT_EQ(g.tokens[size_t(at - 1)].id, Id("f"));
    const int32_t font = g.tokens[size_t(at - 1)].number;
    const ptrdiff_t entry = Find(Id("f"), font);
    ASSERT_GE(entry, 0);
    EXPECT_LT(entry, at) << "the font table comes first";
    ASSERT_EQ(g.tokens[size_t(entry + 2)].id, Id("fcharset"));
    const int32_t charset = g.tokens[size_t(entry + 2)].number;
    EXPECT_TRUE(charset == 161 || charset != 0) << font << " " << charset;
    EXPECT_NE(g.text.find("Plain and "), std::string::npos) << "ASCII stays plain text";
}

}  // namespace

namespace {

using txt::w97::ids::Id;
using txt::w97::kNoParameter;

// The cells of each row as the tokens give them: the text between cell marks, rows at `row`,
// with each row's right edges.
struct Rows {
    std::vector<std::vector<std::string>> cells;
    std::vector<std::vector<int32_t>> edges;
};

Rows RowsOf(const std::vector<txttest::Token>& tokens) {
    Rows out;
    std::vector<std::string> row;
    std::vector<int32_t> edges;
    std::string cell;
    for (const auto& t : tokens) {
        if (t.id == ETX_TOKEN_TEXT) cell += t.text;
        else if (t.id == Id("par")) cell.clear();
        else if (t.id == Id("cell")) row.push_back(cell), cell.clear();
        else if (t.id == Id("cellx")) edges.push_back(t.number);
        else if (t.id == Id("row")) {
            out.cells.push_back(row), out.edges.push_back(edges);
            row.clear(), edges.clear(), cell.clear();
        }
    }
    return out;
}

// The lines of a text between two lines that start with these words.
std::vector<std::string> Between(const std::string& text, const std::string& from, const std::string& to) {
    std::vector<std::string> lines;
    bool in = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("\xef\xbb\xbf", 0) == 0) line.erase(0, 3);
        if (line.find(to) == 0) break;
        if (in) lines.push_back(line);
        if (line.find(from) == 0) in = true;
    }
    return lines;
}

const char* const kTableStyles =
    "<style:page-layout style:name=\"pm1\"/>"
    "<style:style style:name=\"C1\" style:family=\"table-cell\"><style:table-cell-properties fo:background-color=\"#ff0000\" "
    "fo:border=\"0.5pt solid #000000\"/></style:style>"
    "<style:style style:name=\"C2\" style:family=\"table-cell\"><style:table-cell-properties fo:background-color=\"#00ff00\" "
    "fo:border=\"1.5pt solid #0000ff\"/></style:style>";

std::string Cell(const char* style, const char* text, const char* span = "") {
    return std::string("<table:table-cell table:style-name=\"") + style + "\" " + span + "><text:p>" + text + "</text:p></table:table-cell>";
}

// A 3 x 4 table: a header row, a cell across two columns and one down two rows, red and green
// cells with black and blue borders.
const std::string kTable =
    "<text:p>Before the table.</text:p><table:table table:name=\"T1\"><table:table-column table:number-columns-repeated=\"4\"/>"
    "<table:table-header-rows><table:table-row>" + Cell("C1", "H1") + Cell("C1", "H2") + Cell("C1", "H3") + Cell("C1", "H4") +
    "</table:table-row></table:table-header-rows><table:table-row>" + Cell("C2", "A12", "table:number-columns-spanned=\"2\"") +
    "<table:covered-table-cell/>" + Cell("C2", "A3", "table:number-rows-spanned=\"2\"") + Cell("C2", "A4") +
    "</table:table-row><table:table-row>" + Cell("C1", "B1") + Cell("C1", "B2") + "<table:covered-table-cell/>" + Cell("C1", "B4") +
    "</table:table-row></table:table><text:p>After the table.</text:p>";

TEST_F(Word97, ATableGivesLibreOfficesCellsInRowOrderWithItsMergesAndShading) {
    const std::string doc = MakeFodt("table", "", kTableStyles, kTable, true);
    if (doc.empty() || !fs::exists(dir_ + "/table.pdf")) GTEST_SKIP() << "LibreOffice missing";
    ASSERT_EQ(Read(doc), 0);
    const Rows rows = RowsOf(g.tokens);
    ASSERT_EQ(rows.cells.size(), 3u);
    // LibreOffice's own text export: a line per cell in row order, the covered cell empty.
    etxtest::Output("cd " + dir_ + " && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                    "/lo --headless --convert-to txt:Text --outdir lotext table.doc >/dev/null 2>&1");
    const std::vector<std::string> lo = Between(etxtest::ReadAll(dir_ + "/lotext/table.txt"), "Before", "After");
    std::vector<std::string> ours;
    for (const auto& r : rows.cells) ours.insert(ours.end(), r.begin(), r.end());
    EXPECT_EQ(ours, lo);
    // pdftotext's picture of LibreOffice's PDF: three rows, four columns; ours: three rows whose
    // right edges make four columns.
    const std::vector<std::string> pdf =
        Between(etxtest::Output("pdftotext -layout " + dir_ + "/table.pdf -"), "Before", "After");
    ASSERT_EQ(pdf.size(), 3u);
    std::vector<int32_t> columns;
    for (const auto& e : rows.edges) columns.insert(columns.end(), e.begin(), e.end());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    EXPECT_EQ(WordsOf(pdf[0]).size(), columns.size());
    EXPECT_EQ(rows.edges[0].size(), 4u);
    // Laid out by officecat, the rows stand as pdftotext shows LibreOffice's: row by row, each
    // row's cells side by side.
    const std::vector<std::string> laid =
        Between(etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat --lines " + doc + " 2>/dev/null"), "Before", "After");
    ASSERT_EQ(laid.size(), pdf.size());
    for (size_t i = 0; i < laid.size(); ++i) {
        EXPECT_EQ(WordsOf(laid[i]), WordsOf(pdf[i])) << i;
        EXPECT_EQ(size_t(std::count(laid[i].begin(), laid[i].end(), '\t')) + 1, WordsOf(pdf[i]).size()) << laid[i];
    }
    // Each row's definition follows its cells: the header row's mark, the cell down two rows
    // opened in the second row and continued in the third, red and green (colour-table numbers
    // 6 and 4) backgrounds, and the blue 1.5 pt borders of the green cells.
    std::vector<ptrdiff_t> ends;
    for (ptrdiff_t at = -1; (at = Find(Id("row"), kNoParameter, size_t(at + 1))) >= 0;) ends.push_back(at);
    ASSERT_EQ(ends.size(), 3u);
    const auto within = [&](int32_t id, int32_t value, size_t row) {
        const ptrdiff_t at = Find(id, value, row ? size_t(ends[row - 1]) : 0);
        return at >= 0 && at < ends[row];
    };
    EXPECT_TRUE(within(Id("trhdr"), 1, 0));
    EXPECT_FALSE(within(Id("trhdr"), 1, 1));
    EXPECT_TRUE(within(Id("clvmgf"), 1, 1));
    EXPECT_TRUE(within(Id("clvmrg"), 1, 2));
    EXPECT_TRUE(within(Id("clcbpat"), 6, 0));
    EXPECT_FALSE(within(Id("clcbpat"), 4, 0));
    EXPECT_TRUE(within(Id("clcbpat"), 4, 1));
    // The pattern colour LibreOffice leaves automatic names no colour: read as black (entry 1)
    // it drew black over every cell.
    EXPECT_LT(Find(Id("clcfpat"), 1, 0), 0);
    const ptrdiff_t wide = Find(Id("brdrw"), 30, size_t(ends[0]));
    ASSERT_GT(wide, 0);
    EXPECT_EQ(g.tokens[size_t(wide + 1)].id, Id("brdrcf"));
    EXPECT_EQ(g.tokens[size_t(wide + 1)].number, 2);
}

}  // namespace

namespace {

using txt::w97::ids::Id;

void Put16(std::vector<uint8_t>& b, int32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, int32_t(v & 0xFFFF)), Put16(b, int32_t(v >> 16)); }

// A single border of this width in eighths of a point.
uint32_t Border(int32_t eighths) { return uint32_t(eighths) | (1u << 8); }

// A row-end paragraph of three cells in a table whose six default borders have the widths
// 20 (top), 40 (left), 60 (bottom), 80 (right), 100 (inside horizontal) and 120 (inside
// vertical); the first cell's bottom is "none", the second's top its own 140, and the third has
// no descriptor. Each case: the row's place in the table, and the four widths of each cell.
TEST_F(Word97Modifiers, CellBordersFallBackToTheTablesDefaultsByPosition) {
    std::vector<uint8_t> g = {0x16, 0x24, 1, 0x17, 0x24, 1};
    Put16(g, 0xD605);
    g.push_back(24);
    for (int32_t k = 1; k <= 6; ++k) Put32(g, Border(8 * k));
    Put16(g, 0xD608);
    const int32_t c = 3, descriptors = 2;
    Put16(g, 2 * c + 4 + 20 * descriptors);
    g.push_back(uint8_t(c));
    for (int32_t k = 0; k <= c; ++k) Put16(g, 1000 * k);
    const uint32_t given[2][4] = {{0, 0, 0xFFFFFFFFu, 0}, {Border(56), 0, 0, 0}};
    for (const auto& d : given) {
        Put16(g, 0), Put16(g, 0);
        for (uint32_t b : d) Put32(g, b);
    }
    struct Case {
        uint8_t inTable, tableState;
        std::vector<int32_t> widths;  // top, left, bottom, right of each cell
    };
    const Case cases[] = {
        {1, 0, {20, 40, 0, 120, 140, 120, 100, 120, 20, 120, 100, 80}},   // the first row
        {2, 0, {100, 40, 0, 120, 140, 120, 100, 120, 100, 120, 100, 80}}, // a middle row
        {2, 3, {100, 40, 0, 120, 140, 120, 60, 120, 100, 120, 60, 80}},   // the table's last paragraph
    };
    for (const Case& k : cases) {
        txt::w97::Story story{};
        story.para.length = int32_t(g.size());
        std::copy(g.begin(), g.end(), story.para.bytes);
        story.para.inTable = story.para.rowEnd = 1;
        story.inTable = k.inTable, story.tableState = k.tableState;
        r_.story = &story;
        txttest::g = txttest::Script{};
        txt::w97::W97_CellMark(&r_, &story);
        txt::w97::Flush(&r_);
        r_.story = nullptr;
        std::vector<int32_t> widths, edges;
        bool cells = false;
        for (const auto& t : txttest::g.tokens) {
            cells = cells || t.id == Id("clbrdrt");
            if (cells && t.id == Id("brdrw")) widths.push_back(t.number);
            if (t.id == Id("cellx")) edges.push_back(t.number);
        }
        EXPECT_EQ(widths, k.widths) << int(k.inTable) << " " << int(k.tableState);
        EXPECT_EQ(edges, (std::vector<int32_t>{1000, 2000, 3000}));
        EXPECT_EQ(txttest::g.tokens.back().id, Id("trowd"));
        EXPECT_EQ(story.inTable, 2) << "a row is written";
        EXPECT_EQ(story.para.rowEnd, 0);
    }
    txt::w97::FreeRow(r_.row);
    r_.row = nullptr;

    // Descriptor flags: the first of a horizontally merged range writes `clmgf`, the others
    // `clmrg`; vertical ranges likewise; vertical text and its direction, the alignment.
    std::vector<uint8_t> m = {0x16, 0x24, 1, 0x17, 0x24, 1};
    Put16(m, 0xD608);
    Put16(m, 2 * 4 + 4 + 20 * 4);
    m.push_back(4);
    for (int32_t k = 0; k <= 4; ++k) Put16(m, 1000 * k);
    for (uint16_t f : {uint16_t(1 | 64 | (1 << 7)), uint16_t(2 | 32 | (2 << 7)), uint16_t(2 | 4), uint16_t(4 | 8)}) {
        Put16(m, f), Put16(m, 0);
        for (int k = 0; k < 4; ++k) Put32(m, 0);
    }
    txt::w97::Story story{};
    story.para.length = int32_t(m.size());
    std::copy(m.begin(), m.end(), story.para.bytes);
    story.para.inTable = story.para.rowEnd = 1;
    story.inTable = 1;
    r_.story = &story;
    txttest::g = txttest::Script{};
    txt::w97::W97_CellMark(&r_, &story);
    txt::w97::Flush(&r_);
    r_.story = nullptr;
    std::vector<std::string> cells(1);
    for (const auto& t : txttest::g.tokens) {
        static const std::pair<int32_t, const char*> kWords[] = {
            {Id("clmgf"), "clmgf"},       {Id("clmrg"), "clmrg"},       {Id("clvmgf"), "clvmgf"},       {Id("clvmrg"), "clvmrg"},
            {Id("cltxtbrl"), "cltxtbrl"}, {Id("cltxbtlr"), "cltxbtlr"}, {Id("clvertalc"), "clvertalc"}, {Id("clvertalb"), "clvertalb"}};
        for (const auto& [id, w] : kWords)
            if (t.id == id) cells.back() += std::string(w) + " ";
        if (t.id == Id("cellx")) cells.emplace_back();
    }
    cells.pop_back();
    EXPECT_EQ(cells, (std::vector<std::string>{"clmgf clvmgf clvertalc ", "clmrg clvmrg clvertalb ", "clmrg cltxtbrl ", "cltxbtlr "}));
    txt::w97::FreeRow(r_.row);
    r_.row = nullptr;
}

// A cell mark in a paragraph that ends no row writes `cell`; in a file that is not complex a
// cell mark with the special flag writes nothing; merges, splits and deletions of cells act
// only in a complex file.
TEST_F(Word97Modifiers, CellMarksAndTheComplexOnlyModifiers) {
    txt::w97::Story story{};
    story.para.inTable = 1;
    txttest::g = txttest::Script{};
    txt::w97::W97_CellMark(&r_, &story);
    txt::w97::Flush(&r_);
    EXPECT_EQ(txttest::g.tokens.back().id, Id("cell"));
    story.special = true;
    txttest::g = txttest::Script{};
    txt::w97::W97_CellMark(&r_, &story);
    txt::w97::Flush(&r_);
    EXPECT_TRUE(txttest::g.tokens.empty());

    std::vector<uint8_t> def = {};
    Put16(def, 4 * 2 + 4);
    def.push_back(4);
    for (int32_t k = 0; k <= 4; ++k) Put16(def, 500 * k);
    const auto flags = [&](bool complex, std::vector<uint8_t> op, uint16_t code) {
        r_.fib.flags = complex ? 4 : 0;
        txt::w97::W97_TableModifier(&r_, 0xD608, def.data(), int32_t(def.size()));
        txt::w97::W97_TableModifier(&r_, code, op.data(), int32_t(op.size()));
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < r_.row->count; ++i) out.push_back(r_.row->cells[i].flags);
        return out;
    };
    EXPECT_EQ(flags(false, {1, 3}, 0x5624), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(flags(true, {1, 3}, 0x5624), (std::vector<uint32_t>{0, 12, 8, 0}));
    EXPECT_EQ(flags(true, {1, 200}, 0x5624), (std::vector<uint32_t>{0, 12, 8, 8})) << "limit clamped to the count";
    EXPECT_EQ(flags(true, {9, 12}, 0x5624), (std::vector<uint32_t>{0, 0, 0, 0})) << "first beyond the count";
    EXPECT_EQ(flags(true, {1, 3}, 0x5622).size(), 2u);
    EXPECT_EQ(flags(true, {3, 9}, 0x5622).size(), 4u) << "a limit beyond the count deletes nothing";
    EXPECT_EQ(flags(true, {3, 2, 3}, 0xD62B), (std::vector<uint32_t>{0, 0, 48, 0}));
    txt::w97::FreeRow(r_.row);
    r_.row = nullptr;
    r_.fib.flags = 0;
}

}  // namespace

namespace {

std::string ListItem(const std::string& text, const std::string& inner = "") {
    return "<text:list-item><text:p>" + text + "</text:p>" + inner + "</text:list-item>";
}
std::string List(const std::string& attributes, const std::string& items) { return "<text:list " + attributes + ">" + items + "</text:list>"; }

// Without blanks, and the symbol font's bullet as the bullet LibreOffice's text shows.
std::string Squeezed(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "\xc2\xb7") == 0) out += "\xe2\x80\xa2", ++i;
        else if (!std::isspace(static_cast<unsigned char>(line[i]))) out += line[i];
    }
    return out;
}

// Numbered, bulleted and three-level lists (decimal, roman, letters with the levels above),
// a list continued after a table, one restarted by an override, ordinals and numbers in words:
// laid out by officecat, each paragraph's number is the one of LibreOffice's text export.
TEST_F(Word97, ListNumbersAreThoseOfLibreOfficesTextExport) {
    const std::string styles =
        "<style:page-layout style:name=\"pm1\"/>"
        "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" style:num-suffix=\".\"/>"
        "<text:list-level-style-number text:level=\"2\" style:num-format=\"i\" style:num-suffix=\")\"/>"
        "<text:list-level-style-number text:level=\"3\" style:num-format=\"a\" style:num-suffix=\".\" text:display-levels=\"3\"/></text:list-style>"
        "<text:list-style style:name=\"L2\"><text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\xe2\x80\xa2\"/></text:list-style>"
        "<text:list-style style:name=\"L3\"><text:list-level-style-number text:level=\"1\" style:num-format=\"A\" style:num-suffix=\".\"/></text:list-style>"
        "<text:list-style style:name=\"L4\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1st\" style:num-suffix=\" \"/></text:list-style>"
        "<text:list-style style:name=\"L5\"><text:list-level-style-number text:level=\"1\" style:num-format=\"One\" style:num-suffix=\":\"/></text:list-style>"
        "<text:list-style style:name=\"L6\"><text:list-level-style-number text:level=\"1\" style:num-format=\"First\" style:num-suffix=\":\"/></text:list-style>";
    const std::string deep = List("", ListItem("Deep one") + ListItem("Deep two"));
    const std::string body =
        "<text:p>Lists follow.</text:p>" +
        List("xml:id=\"a\" text:style-name=\"L1\"",
             ListItem("One") + ListItem("Two", List("", ListItem("Two sub one") + ListItem("Two sub two", deep))) +
                 ListItem("Three", List("", ListItem("Three sub one")))) +
        "<table:table table:name=\"T1\"><table:table-column table:number-columns-repeated=\"2\"/><table:table-row>"
        "<table:table-cell><text:p>cell a</text:p></table:table-cell><table:table-cell><text:p>cell b</text:p></table:table-cell>"
        "</table:table-row></table:table>" +
        List("text:continue-list=\"a\" text:style-name=\"L1\"", ListItem("Four after the table")) +
        List("text:style-name=\"L2\"", ListItem("Bullet one") + ListItem("Bullet two")) +
        List("text:style-name=\"L3\"", ListItem("Letter one") + ListItem("Letter two")) + "<text:p>Between.</text:p>" +
        List("text:style-name=\"L3\"", "<text:list-item text:start-value=\"1\"><text:p>Letter restarted</text:p></text:list-item>" +
                                           ListItem("Letter again")) +
        List("text:style-name=\"L4\"", ListItem("Ordinal one") + ListItem("Ordinal two")) +
        List("text:style-name=\"L5\"", ListItem("Cardinal one") + ListItem("Cardinal two")) +
        List("text:style-name=\"L6\"", ListItem("Words one") + ListItem("Words two")) + "<text:p>End.</text:p>";
    const std::string doc = MakeFodt("lists", "", styles, body);
    if (doc.empty()) GTEST_SKIP() << "LibreOffice missing";
    etxtest::Output("cd " + dir_ + " && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                    "/lo --headless --convert-to txt:Text --outdir lotext lists.doc >/dev/null 2>&1");
    std::vector<std::string> lo = Between(etxtest::ReadAll(dir_ + "/lotext/lists.txt"), "Lists follow.", "End.");
    std::vector<std::string> ours = Between(etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + doc + " 2>/dev/null"), "Lists follow.", "End.");
    ASSERT_EQ(lo.size(), 24u);
    for (auto* lines : {&lo, &ours})
        for (auto& line : *lines) line = Squeezed(line);
    EXPECT_EQ(ours, lo);
    EXPECT_EQ(lo[5], "2.ii.b.Deeptwo") << "the levels above stand in the number";
    EXPECT_EQ(lo[10], "4.Fourafterthetable");
}

}  // namespace

namespace {

using txt::w97::ids::Id;

// A list table of one nine-level list in a table stream: level 0 decimal followed by a tab,
// level 1 upper letters with "(", the level-1 number and ")", followed by a space, level 2 lower
// roman, not restarted by the levels above, followed by nothing; one override of the list.
std::vector<uint8_t> ListStream(bool cut = false, uint32_t firstStart = 1) {
    std::vector<uint8_t> b;
    Put16(b, 1);
    Put32(b, 77), Put32(b, 0);
    for (int k = 0; k < 9; ++k) Put16(b, 0x0FFF);
    b.push_back(0), b.push_back(0);
    const uint8_t formats[9] = {0, 3, 2, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 9; ++k) {
        Put32(b, k ? 1 : firstStart);
        b.push_back(formats[k]);
        b.push_back(k == 2 ? 8 : 0);  // no restart
        const uint8_t places[9] = {uint8_t(k == 1 ? 2 : 1), 0, 0, 0, 0, 0, 0, 0, 0};
        b.insert(b.end(), places, places + 9);
        b.push_back(uint8_t(std::min(k, 2)));  // follow: tab, space, nothing
        Put32(b, 0), Put32(b, 0);
        b.push_back(0), b.push_back(0), b.push_back(0), b.push_back(0);
        if (k == 1) Put16(b, 3), Put16(b, '('), Put16(b, 1), Put16(b, ')');
        else Put16(b, 1), Put16(b, uint16_t(k));
    }
    const size_t overrides = b.size();
    Put32(b, 1);
    Put32(b, 77), Put32(b, 0), Put32(b, 0), Put32(b, 0);
    Put32(b, 0xFFFFFFFFu);
    if (cut) b.resize(overrides - 40);
    return b;
}

TEST_F(Word97Modifiers, ListCountersRestartDeeperLevelsAndFollowCharacters) {
    std::vector<uint8_t> bytes = ListStream();
    OBJ_Object* stream = nullptr;
    ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &stream), 0);
    const uint32_t overrides = uint32_t(bytes.size() - 24);
    r_.lists = txt::w97::W97_ReadListTables(stream, 0, 30, overrides, 20);
    ASSERT_TRUE(r_.lists);
    ASSERT_EQ(r_.lists->listCount, 1);
    ASSERT_EQ(r_.lists->overrideCount, 1);
    // Each call: the number's text and what follows it.
    const auto number = [&](int32_t level, int32_t override) {
        txttest::g = txttest::Script{};
        txt::w97::W97_WriteListNumber(&r_, level, override);
        txt::w97::Flush(&r_);
        std::string seen;
        for (const auto& t : txttest::g.tokens)
            if (t.id == ETX_TOKEN_TEXT) seen += t.text;
            else if (t.id == Id("tab")) seen += "<tab>";
        return seen;
    };
    EXPECT_EQ(number(0, 1), "1<tab>");
    EXPECT_EQ(number(1, 1), "(A) ");
    EXPECT_EQ(number(1, 1), "(B) ");
    EXPECT_EQ(number(2, 1), "i");
    EXPECT_EQ(number(0, 1), "2<tab>");
    EXPECT_EQ(number(1, 1), "(A) ") << "restarted by the level above";
    EXPECT_EQ(number(2, 1), "ii") << "a no-restart level goes on";
    EXPECT_TRUE(r_.lists->pending);
    for (auto [level, override] : {std::pair{0, 0}, {0, 2}, {9, 1}}) EXPECT_EQ(number(level, override), "") << level << " " << override;
    txt::w97::W97_FreeListTables(r_.lists);
    r_.lists = nullptr;
    FLR_Close(stream);

    // A list table cut inside its levels keeps no list and reads no further.
    bytes = ListStream(true);
    ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &stream), 0);
    r_.lists = txt::w97::W97_ReadListTables(stream, 0, 30, uint32_t(bytes.size()), 20);
    ASSERT_TRUE(r_.lists);
    EXPECT_EQ(r_.lists->listCount, 0);
    EXPECT_EQ(number(0, 1), "");
    txt::w97::W97_FreeListTables(r_.lists);
    r_.lists = nullptr;
    FLR_Close(stream);
    // Starts at the ends of the 32-bit range count without overflowing (found by the fuzzer):
    // the highest number stays the highest.
    for (const uint32_t start : {0x80000000u, 0x7FFFFFFFu}) {
        bytes = ListStream(false, start);
        ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &stream), 0);
        r_.lists = txt::w97::W97_ReadListTables(stream, 0, 30, uint32_t(bytes.size() - 24), 20);
        ASSERT_TRUE(r_.lists);
        const std::string first = number(0, 1), second = number(0, 1);
        if (start == 0x7FFFFFFFu) EXPECT_EQ(first + second, "2147483647<tab>2147483647<tab>");
        else EXPECT_FALSE(first.empty());
        txt::w97::W97_FreeListTables(r_.lists);
        r_.lists = nullptr;
        FLR_Close(stream);
    }
    // Overrides whose level overrides are cut away keep none (a hostile file's counts freed
    // nothing that was never read).
    bytes = ListStream();
    bytes.resize(bytes.size() - 24);
    Put32(bytes, 2);
    for (int k = 0; k < 2; ++k) Put32(bytes, 77), Put32(bytes, 0), Put32(bytes, 0), Put32(bytes, 3);
    ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &stream), 0);
    r_.lists = txt::w97::W97_ReadListTables(stream, 0, 30, uint32_t(bytes.size() - 36), 36);
    ASSERT_TRUE(r_.lists);
    EXPECT_EQ(r_.lists->overrideCount, 2);
    EXPECT_EQ(r_.lists->overrides[1].count, 0);
    EXPECT_EQ(number(0, 2), "1<tab>") << "the list itself still numbers";
    txt::w97::W97_FreeListTables(r_.lists);
    r_.lists = nullptr;
    FLR_Close(stream);
    // A list level above 9 writes a zero left indent.
    EXPECT_EQ(Apply({0x0A, 0x26, 10}, 1), (std::vector<std::pair<int32_t, int32_t>>{{Id("li"), 0}}));
}

}  // namespace

namespace {

using txt::w97::ids::Id;

// Eight paragraphs of distinct words, each long enough for antiword to take the file.
std::string EightParagraphs() {
    static const char* const names[] = {"First", "Second", "Third", "Fourth", "Fifth", "Sixth", "Seventh", "Eighth"};
    std::string body;
    for (const char* n : names) {
        body += std::string("<text:p>") + n + " paragraph";
        for (int k = 0; k < 60; ++k) body += " " + std::string(1, char(std::tolower(n[0]))) + std::string(n + 1) + std::to_string(k);
        body += ".</text:p>";
    }
    return body;
}

std::string Make97(const std::string& mode, const std::string& in, const std::string& out, const std::string& extra = "") {
    return etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/w97make.py " + mode + " " + in + " " + out + " " + extra + " 2>&1");
}

// LibreOffice's "MS Word 97" filter writes every file whole (one piece, the complex bit clear),
// so the quick-saved variant is LibreOffice's file given an edit round in its piece table: a
// piece per paragraph, the third deleted (its bytes stay), the fifth and sixth swapped, the
// seventh made bold by a property group of the piece table, a paragraph typed after the first
// as 8-bit text at the stream's end. antiword reads it as we do.
TEST_F(Word97, AQuickSavedFileReadsAsItsPieceTableSays) {
    const std::string doc = MakeFodt("whole", "", "<style:page-layout style:name=\"pm1\"/>", EightParagraphs());
    if (doc.empty()) GTEST_SKIP() << "LibreOffice missing";
    const std::string quick = dir_ + "/quick.doc";
    ASSERT_EQ(Make97("complex", doc, quick), "");
    EXPECT_EQ(Python(quick, "o = olefile.OleFileIO(path)\n"
                            "w = o.openstream('WordDocument').read()\n"
                            "t = o.openstream('1Table').read()\n"
                            "fc, lcb = struct.unpack('<II', w[0x1A2:0x1AA])\n"
                            "at = 3 + struct.unpack('<H', t[fc + 1:fc + 3])[0]\n"
                            "n = (struct.unpack('<I', t[fc + at + 1:fc + at + 5])[0] - 4) // 12\n"
                            "pcds = [struct.unpack('<I', t[fc + at + 5 + 4 * (n + 1) + 8 * k + 2:][:4])[0] for k in range(n)]\n"
                            "print((struct.unpack('<H', w[10:12])[0] >> 2) & 1, t[fc], n >= 8, sum(p >> 30 & 1 for p in pcds))\n"),
              "1 1 True 1\n") << "complex, a property group, a piece per paragraph, one of 8-bit text";
    const std::string ours = etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + quick + " 2>/dev/null");
    const std::string theirs = etxtest::Output("antiword -w 0 " + quick + " 2>/dev/null");
    ASSERT_NE(theirs.find("sixth59"), std::string::npos) << "antiword reads the quick-saved file";
    const std::vector<std::string> words = WordsOf(ours), antiword = WordsOf(theirs);
    EXPECT_GE(InOrderShare(antiword, words), 0.99);
    EXPECT_GE(InOrderShare(words, antiword), 0.99);
    EXPECT_EQ(ours.find("Third"), std::string::npos) << "the deleted paragraph stays deleted";
    EXPECT_EQ(theirs.find("Third"), std::string::npos);
    EXPECT_LT(ours.find("Sixth paragraph"), ours.find("Fifth paragraph"));
    EXPECT_LT(ours.find("Fourth paragraph"), ours.find("Sixth paragraph"));
    // The typed paragraph's 8-bit text, which no property page covers, stands after the first.
    const size_t typed = ours.find("\nTyped in the edit round.\n");
    EXPECT_TRUE(typed != std::string::npos && typed < ours.find("Second paragraph") && typed > ours.find("first59")) << ours;
    EXPECT_EQ(WordsOf(etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + doc + " 2>/dev/null")).size(), words.size() + 62 - 5);

    // The piece's property group makes its run bold, and only its run.
    ASSERT_EQ(Read(quick), 0);
    for (size_t i = 0; i < g.tokens.size(); ++i) {
        if (g.tokens[i].id != ETX_TOKEN_TEXT || g.tokens[i].text.find(" paragraph ") == std::string::npos) continue;
        size_t start = i;
        while (start > 0 && g.tokens[start].id != ETX_TOKEN_GROUP_START) --start;
        bool bold = false;
        for (size_t k = start; k < i; ++k) bold = bold || (g.tokens[k].id == Id("b") && g.tokens[k].number == 1);
        EXPECT_EQ(bold, g.tokens[i].text.find("Seventh") == 0) << g.tokens[i].text.substr(0, 20);
    }
}

// A storage written anew keeps the text; a FIB cut inside its first 32 bytes is refused, and
// a file without its "Data" stream still gives its text.
TEST_F(Word97, RewrittenStoragesCutFibsAndALeftOutDataStream) {
    // A picture puts a "Data" stream beside the table stream.
    const std::string png = etxtest::Output("convert -size 16x16 xc:red png:- 2>/dev/null | base64 -w 0");
    const std::string doc = MakeFodt(
        "pic", "", "<style:page-layout style:name=\"pm1\"/>",
        "<text:p>Text before the picture.</text:p><text:p><draw:frame xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
        "svg:width=\"2cm\" svg:height=\"2cm\" text:anchor-type=\"as-char\"><draw:image><office:binary-data>" + png +
            "</office:binary-data></draw:image></draw:frame></text:p><text:p>Text after the picture.</text:p>");
    if (doc.empty() || png.empty()) GTEST_SKIP() << "LibreOffice or ImageMagick missing";
    const std::string listed = etxtest::Output("gsf list " + doc + " 2>&1");
    ASSERT_NE(listed.find("1Table"), std::string::npos) << listed;
    ASSERT_NE(listed.find("Data"), std::string::npos) << listed;
    ASSERT_EQ(Make97("drop", doc, dir_ + "/same.doc", "NONE"), "");
    ASSERT_EQ(Make97("drop", doc, dir_ + "/nodata.doc", "Data"), "");
    EXPECT_EQ(etxtest::Output("gsf list " + dir_ + "/nodata.doc 2>&1").find("Data"), std::string::npos);
    for (const char* name : {"same", "nodata"}) {
        g = Script{};
        ASSERT_EQ(Read(dir_ + "/" + name + ".doc"), 0) << name;
        EXPECT_NE(g.text.find("Text before the picture."), std::string::npos) << name;
        EXPECT_NE(g.text.find("Text after the picture."), std::string::npos) << name;
    }
    g = Script{};
    for (const char* n : {"0", "20", "31"}) {
        const std::string cut = dir_ + "/cut" + n + ".doc";
        ASSERT_EQ(Make97("cut", doc, cut, n), "");
        EXPECT_EQ(Python(cut, "print(len(olefile.OleFileIO(path).openstream('WordDocument').read()))\n"), std::string(n) + "\n");
        EXPECT_EQ(Read(cut), -1) << n;
    }
    EXPECT_TRUE(g.ids.empty());
}

}  // namespace

namespace {

// A run of the filler words from a place in their list.
std::string Filler(int n, int seed) {
    static const char* const w[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do",
                                    "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna", "aliqua"};
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(i ? " " : "") + w[(seed * 7 + i * 3) % 19];
    return out;
}

std::string Span(const char* style, const std::string& text) {
    return std::string("<text:span text:style-name=\"") + style + "\">" + text + "</text:span>";
}

// Styles on styles (11 pt; 13 pt justified and indented; that in italic), hanging and first-line
// indents, spacing and a line height of 150 %, a bordered and shaded paragraph with Greek and
// Japanese, tabs of every alignment with leaders; bold, three underlines, colour on a
// highlight, super- and subscript. Laid out by officecat beside LibreOffice's PDF of the same
// Word 97 file: the page count, the text of antiword, and the line ends.
TEST_F(Word97, FormattingLaysOutAsLibreOfficesPdf) {
    const std::string styles =
        "<style:style style:name=\"Base\" style:family=\"paragraph\"><style:paragraph-properties fo:margin-bottom=\"0.2cm\"/>"
        "<style:text-properties fo:font-family=\"'Liberation Serif'\" fo:font-size=\"11pt\"/></style:style>"
        "<style:style style:name=\"Derived\" style:family=\"paragraph\" style:parent-style-name=\"Base\"><style:paragraph-properties "
        "fo:margin-left=\"1cm\" fo:text-align=\"justify\"/><style:text-properties fo:font-size=\"13pt\"/></style:style>"
        "<style:style style:name=\"Third\" style:family=\"paragraph\" style:parent-style-name=\"Derived\"><style:text-properties "
        "fo:font-style=\"italic\"/></style:style>";
    const std::string automatic =
        "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"21cm\" fo:page-height=\"29.7cm\" "
        "fo:margin-top=\"2cm\" fo:margin-bottom=\"2cm\" fo:margin-left=\"2.5cm\" fo:margin-right=\"2.5cm\"/></style:page-layout>"
        "<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Base\"><style:paragraph-properties "
        "fo:margin-left=\"2cm\" fo:text-indent=\"-1cm\"/><style:text-properties fo:font-size=\"10pt\"/></style:style>"
        "<style:style style:name=\"P2\" style:family=\"paragraph\" style:parent-style-name=\"Base\"><style:paragraph-properties "
        "fo:text-indent=\"1.5cm\" fo:margin-top=\"0.4cm\" fo:line-height=\"150%\"/><style:text-properties fo:font-size=\"14pt\"/></style:style>"
        "<style:style style:name=\"P3\" style:family=\"paragraph\" style:parent-style-name=\"Base\"><style:paragraph-properties "
        "fo:border=\"0.5pt solid #000000\" fo:padding=\"0.1cm\" fo:background-color=\"#e0e0e0\"/><style:text-properties "
        "fo:font-size=\"12pt\"/></style:style>"
        "<style:style style:name=\"P4\" style:family=\"paragraph\" style:parent-style-name=\"Base\"><style:paragraph-properties><style:tab-stops>"
        "<style:tab-stop style:position=\"3cm\"/><style:tab-stop style:position=\"7cm\" style:type=\"center\" style:leader-style=\"dotted\" "
        "style:leader-text=\".\"/><style:tab-stop style:position=\"11cm\" style:type=\"right\" style:leader-style=\"solid\" "
        "style:leader-text=\"_\"/><style:tab-stop style:position=\"14cm\" style:type=\"char\" style:char=\".\"/></style:tab-stops>"
        "</style:paragraph-properties></style:style>"
        "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
        "<style:style style:name=\"T2\" style:family=\"text\"><style:text-properties style:text-underline-style=\"solid\"/></style:style>"
        "<style:style style:name=\"T3\" style:family=\"text\"><style:text-properties style:text-underline-style=\"solid\" "
        "style:text-underline-type=\"double\"/></style:style>"
        "<style:style style:name=\"T4\" style:family=\"text\"><style:text-properties style:text-underline-style=\"dotted\"/></style:style>"
        "<style:style style:name=\"T5\" style:family=\"text\"><style:text-properties fo:color=\"#ff0000\" fo:background-color=\"#ffff00\"/></style:style>"
        "<style:style style:name=\"T6\" style:family=\"text\"><style:text-properties style:text-position=\"super 58%\"/></style:style>"
        "<style:style style:name=\"T7\" style:family=\"text\"><style:text-properties style:text-position=\"sub 58%\"/></style:style>"
        "<style:style style:name=\"T8\" style:family=\"text\"><style:text-properties fo:font-size=\"16pt\" fo:font-style=\"italic\"/></style:style>";
    std::string body;
    const auto para = [&](const char* style, const std::string& text) { body += std::string("<text:p text:style-name=\"") + style + "\">" + text + "</text:p>"; };
    for (int k = 0; k < 6; ++k) {
        para("Base", Filler(20, k) + " " + Span("T1", Filler(5, k + 1)) + " " + Filler(15, k + 2) + " " + Span("T2", Filler(4, k + 3)) + " " + Filler(25, k + 4));
        para("Derived", Filler(30, k) + " " + Span("T3", Filler(3, k + 1)) + " " + Filler(20, k + 2) + " " + Span("T4", Filler(4, k + 3)) + " " + Filler(20, k + 4));
        para("Third", Filler(35, k + 5) + " " + Span("T5", Filler(6, k)) + " " + Filler(30, k + 6));
        para("P1", Filler(30, k + 7) + " x" + Span("T6", "2") + " " + Filler(20, k) + " H" + Span("T7", "2") + "O " + Filler(20, k + 1));
        para("P2", Filler(40, k + 2) + " " + Span("T8", Filler(5, k)) + " " + Filler(30, k + 3));
        para("P3", Filler(25, k + 4) + " \xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \xce\xba\xce\xb5\xce\xaf\xce\xbc\xce\xb5\xce\xbd\xce\xbf " +
                       Filler(20, k + 5) + " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e " + Filler(20, k));
        para("P4", "Left<text:tab/>Centre<text:tab/>Right<text:tab/>12.5");
    }
    const std::string doc = MakeFodt("fmt", styles, automatic, body, true);
    if (doc.empty() || !fs::exists(dir_ + "/fmt.pdf")) GTEST_SKIP() << "LibreOffice missing";
    const int theirs = std::atoi(etxtest::Output("pdfinfo " + dir_ + "/fmt.pdf | sed -n 's/^Pages: *//p'").c_str());
    const std::string pages = etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat --lines " + doc + " 2>&1 >" + dir_ + "/ours.txt");
    const int ours = std::atoi(pages.substr(pages.find("pages: ") + 7).c_str());
    ASSERT_GT(theirs, 3);
    EXPECT_EQ(ours, theirs);
    const std::string laid = etxtest::ReadAll(dir_ + "/ours.txt");
    const std::vector<std::string> words = WordsOf(laid);
    const std::vector<std::string> antiword = WordsOf(etxtest::Output("antiword -w 0 " + doc + " 2>/dev/null"));
    EXPECT_GE(InOrderShare(antiword, words), 0.99);
    // The Japanese and Greek words stand whole in every shaded paragraph, as LibreOffice shows them.
    const auto count = [&](const std::string& word) {
        size_t n = 0;
        for (size_t at = laid.find(word); at != std::string::npos; at = laid.find(word, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"), 6u);
    EXPECT_EQ(count("\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \xce\xba\xce\xb5\xce\xaf\xce\xbc\xce\xb5\xce\xbd\xce\xbf"), 6u);
    // The line ends: italic lines measured in the italic face with its kerning pairs (the
    // document kerns), Japanese and Greek kept as 16-bit text.
    etxtest::Output("pdftotext -layout " + dir_ + "/fmt.pdf " + dir_ + "/theirs.txt");
    std::istringstream share(etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/linebreaks.py " + dir_ + "/theirs.txt " + dir_ + "/ours.txt"));
    int theirLines = 0, ourLines = 0;
    double same = 0;
    share >> theirLines >> ourLines >> same;
    EXPECT_EQ(ourLines, theirLines);
    EXPECT_GE(same, 0.95);
    RecordProperty("same_line_ends", std::to_string(same));
    std::printf("line ends as LibreOffice's: %.3f of %d\n", same, theirLines);
}

}  // namespace

namespace {

// A font whose name holds a double quote and a backslash (the font table rewritten in place,
// the name's length kept): the file reads, the name stands whole as the font table's text and
// the text lays out.
TEST_F(Word97, AFontNameWithAQuoteAndABackslashIsOnlyText) {
    const std::string doc = MakeFodt("quoted", "", "<style:page-layout style:name=\"pm1\"/><style:style style:name=\"T\" "
                                     "style:family=\"paragraph\"><style:text-properties style:font-name=\"Times New Roman\"/></style:style>",
                                     "<text:p text:style-name=\"T\">Words in a font of an odd name.</text:p>");
    if (doc.empty()) GTEST_SKIP() << "LibreOffice missing";
    EXPECT_EQ(Python(doc, "o = olefile.OleFileIO(path, write_mode=True)\n"
                          "w = o.openstream('WordDocument').read()\n"
                          "name = '1Table' if struct.unpack('<H', w[10:12])[0] & 0x200 else '0Table'\n"
                          "t = bytearray(o.openstream(name).read())\n"
                          "fc, lcb = struct.unpack('<II', w[0x112:0x11A])\n"
                          "old, new = 'Times New Roman'.encode('utf-16-le'), 'Times\"New\\\\Roman'.encode('utf-16-le')\n"
                          "at = t.find(old, fc, fc + lcb)\n"
                          "t[at:at + len(old)] = new\n"
                          "o.write_stream(name, bytes(t))\n"
                          "print(at > 0)\n"),
              "True\n");
    ASSERT_EQ(Read(doc), 0);
    bool named = false;
    for (const auto& t : g.tokens) named = named || (t.id == ETX_TOKEN_TEXT && t.text == "Times\"New\\Roman");
    EXPECT_TRUE(named);
    EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_START), std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_END));
    EXPECT_EQ(Find(Id("fldinst"), kNoParameter), -1) << "no field comes of a name";
    EXPECT_NE(etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + doc + " 2>/dev/null").find("Words in a font of an odd name."),
              std::string::npos);
}

// The fields of the tokens in order: each one's instruction and result text (the text of
// fields nested in them left out), and its form-field words.
struct SeenField {
    std::string instruction, result;
    int32_t enclosing = -1;
    std::vector<std::pair<int32_t, int32_t>> form;
    std::vector<std::string> items;
};

std::vector<SeenField> FieldsOf(const std::vector<Token>& tokens) {
    std::vector<SeenField> out;
    enum Kind { kOther, kField, kInstruction, kResult, kForm, kItem };
    struct Frame {
        Kind kind;
        int32_t field;
    };
    std::vector<Frame> stack;
    auto owner = [&](Kind want) -> Frame* {
        for (auto f = stack.rbegin(); f != stack.rend(); ++f) {
            if (f->kind == kField) return nullptr;
            if (f->kind == want) return &*f;
        }
        return nullptr;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.id == ETX_TOKEN_GROUP_START) {
            int32_t field = stack.empty() ? -1 : stack.back().field;
            Kind kind = kOther;
            size_t k = i + 1;
            if (k < tokens.size() && tokens[k].id == ETX_TOKEN_SYMBOL_STAR) ++k;
            const int32_t id = k < tokens.size() ? tokens[k].id : 0;
            if (id == Id("field")) kind = kField, out.emplace_back().enclosing = field, field = int32_t(out.size() - 1);
            else if (id == Id("fldinst")) kind = kInstruction;
            else if (id == Id("fldrslt")) kind = kResult;
            else if (id == Id("formfield")) kind = kForm;
            else if (id == Id("ffl")) kind = kItem;
            stack.push_back({kind, field});
            continue;
        }
        if (t.id == ETX_TOKEN_GROUP_END) {
            if (!stack.empty()) stack.pop_back();
            continue;
        }
        if (stack.empty() || stack.back().field < 0) continue;
        SeenField& f = out[size_t(stack.back().field)];
        if (t.id == ETX_TOKEN_TEXT) {
            if (owner(kItem)) f.items.back() += t.text;
            else if (owner(kInstruction)) f.instruction += t.text;
            else if (owner(kResult)) f.result += t.text;
        } else if (owner(kItem) && t.id == Id("ffl")) {
            f.items.emplace_back();
        } else if (owner(kForm) && t.id != Id("formfield")) {
            f.form.emplace_back(t.id, t.number);
        }
    }
    return out;
}

std::string OneSpaced(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Page number, date, table of contents, a hyperlink, a page number nested in a hyperlink's
// result, the page number inside an IF whose instruction LibreOffice keeps as hidden text, a
// check box and a drop-down: the instructions equal those of LibreOffice's RTF export of the
// same file, and the form fields its words.
TEST_F(Word97, FieldsAndFormFieldsAreThoseOfLibreOfficesRtfExport) {
    const std::string fields =
        "# Heading one\n\n```{=openxml}\n"
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" \\h </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>Heading one 1</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>\n"
        "<w:p><w:r><w:t xml:space=\"preserve\">Page </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t xml:space=\"preserve\"> dated </w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> DATE \\@ \"yyyy-MM-dd\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
        "<w:r><w:t>2026-12-31</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>\n"
        "<w:p><w:r><w:t xml:space=\"preserve\">A link: </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> HYPERLINK \"https://example.org/\" </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>example site</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>\n"
        "<w:p><w:r><w:t xml:space=\"preserve\">Link: </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> HYPERLINK \"https://example.org/two\" </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t xml:space=\"preserve\">see page </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>\n"
        "<w:p><w:r><w:t xml:space=\"preserve\">Nested: </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> IF </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> = 1 \"first\" \"other\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
        "<w:r><w:t>first</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>\n"
        "<w:p><w:r><w:t xml:space=\"preserve\">Check: </w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"Check1\"/><w:enabled/>"
        "<w:calcOnExit w:val=\"0\"/><w:checkBox><w:sizeAuto/><w:default w:val=\"1\"/></w:checkBox></w:ffData></w:fldChar></w:r><w:r><w:instrText xml:space=\"preserve\"> FORMCHECKBOX </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t xml:space=\"preserve\"> choose: </w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"Drop1\"/><w:enabled/><w:calcOnExit w:val=\"0\"/><w:ddList><w:result w:val=\"1\"/>"
        "<w:listEntry w:val=\"Red\"/><w:listEntry w:val=\"Green\"/><w:listEntry w:val=\"Blue\"/></w:ddList></w:ffData></w:fldChar></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> FORMDROPDOWN </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>\n```\n";
    const std::string doc = Make("fields", fields);
    if (doc.empty()) GTEST_SKIP() << "pandoc or LibreOffice missing";
    etxtest::Output("cd " + dir_ + " && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                    "/lo --headless --convert-to rtf --outdir rtf fields.doc >/dev/null 2>&1");
    // LibreOffice's instructions: each fldinst group's text, nested groups' words dropped.
    Write("fields.py", "import re, sys\nrtf = open(sys.argv[1], encoding='latin-1').read()\n"
                       "for m in re.finditer(r'\\\\\\*\\\\fldinst', rtf):\n"
                       "    i, depth, text = m.end(), 1, ''\n"
                       "    while depth and i < len(rtf):\n"
                       "        c = rtf[i]\n"
                       "        if c == '{': depth += 1; i += 1\n"
                       "        elif c == '}': depth -= 1; i += 1\n"
                       "        elif c == '\\\\' and rtf[i + 1] in '\\\\{}': text += rtf[i + 1]; i += 2\n"
                       "        elif c == '\\\\':\n"
                       "            w = re.match(r'\\\\[a-z]+-?\\d* ?|\\\\\\*|\\\\.', rtf[i:]).group(0); i += len(w)\n"
                       "            if w.startswith('\\\\*') or w.startswith('\\\\formfield'):\n"
                       "                d = 1\n"
                       "                while d and i < len(rtf): d += {'{': 1, '}': -1}.get(rtf[i], 0); i += 1\n"
                       "                depth -= 1\n"
                       "        elif c in '\\r\\n': i += 1\n"
                       "        else: text += c; i += 1\n"
                       "    print(' '.join(text.split()))\n");
    const std::string rtfPath = dir_ + "/rtf/fields.rtf";
    const std::string theirs = etxtest::Output("/usr/bin/python3 " + dir_ + "/fields.py " + rtfPath);
    ASSERT_EQ(Read(doc), 0);
    std::vector<SeenField> ours = FieldsOf(g.tokens);
    std::string mine;
    for (const SeenField& f : ours) mine += OneSpaced(f.instruction) + "\n";
    ASSERT_GE(std::count(theirs.begin(), theirs.end(), '\n'), 9) << theirs;
    EXPECT_EQ(mine, theirs);
    ASSERT_EQ(ours.size(), 9u);
    EXPECT_EQ(ours[1].result, "1");
    EXPECT_EQ(ours[3].result, "example site");
    // A field in a field's result: inside it, and the text around it the outer field's.
    EXPECT_EQ(ours[5].enclosing, 4);
    EXPECT_EQ(ours[4].enclosing, -1);
    EXPECT_EQ(ours[4].result, "see page ");
    EXPECT_EQ(ours[5].result, "1");
    ours.erase(ours.begin() + 4, ours.begin() + 6);
    // The check box as the file holds it (checked), the drop-down as LibreOffice's export has it.
    using Words = std::vector<std::pair<int32_t, int32_t>>;
    const int32_t star = ETX_TOKEN_SYMBOL_STAR;
    EXPECT_EQ(ours[5].form, (Words{{star, kNoParameter}, {Id("fftype"), 1}, {Id("ffhps"), 0}, {Id("ffres"), 1}, {Id("ffdefres"), 0}}));
    EXPECT_EQ(Python(rtfPath, "import re\nprint(re.search(r'\\\\fftype(\\d+).*?\\\\ffres(\\d+)', open(path).read()).groups())\n"), "('2', '1')\n");
    EXPECT_EQ(ours[6].form, (Words{{star, kNoParameter}, {Id("fftype"), 2}, {Id("ffres"), 1}, {Id("ffdefres"), 0},
                                   {star, kNoParameter}, {star, kNoParameter}, {star, kNoParameter}}));
    EXPECT_EQ(ours[6].items, (std::vector<std::string>{"Red", "Green", "Blue"}));
    EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_START), std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_END));
}

// First-page, left and right headers and footers in three sections, 30 footnotes and 5
// endnotes, as LibreOffice saves them in Word 97: officecat gives each page the header and
// footer lines and the footnotes LibreOffice's PDF has on it, and the endnotes after the last
// text of the document (the file asks for them at the end).
TEST_F(Word97, HeadersFootersAndNotesStandOnLibreOfficesPages) {
    if (etxtest::Output("command -v soffice >/dev/null && command -v pdftotext >/dev/null && echo yes").find("yes") == std::string::npos)
        GTEST_SKIP() << "LibreOffice or poppler missing";
    Write("notes.py", R"PY(import sys
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')
def hf(kind, right, left=None):
    s = f'<style:{kind}><text:p>{right}</text:p></style:{kind}>'
    if left: s += f'<style:{kind}-left><text:p>{left}</text:p></style:{kind}-left>'
    return s
layout = ('<style:page-layout style:name="pm1" style:page-usage="mirrored"><style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" '
          'fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" fo:margin-right="2cm"/>'
          '<style:header-style><style:header-footer-properties fo:min-height="0.5cm" fo:margin-bottom="0.3cm"/></style:header-style>'
          '<style:footer-style><style:header-footer-properties fo:min-height="0.5cm" fo:margin-top="0.3cm"/></style:footer-style></style:page-layout>')
masters = ('<style:master-page style:name="First" style:page-layout-name="pm1" style:next-style-name="Main">' + hf('header','First page header') + hf('footer','First page footer') + '</style:master-page>'
           '<style:master-page style:name="Main" style:page-layout-name="pm1">' + hf('header','Right page header','Left page header') + hf('footer','Right page footer','Left page footer') + '</style:master-page>'
           '<style:master-page style:name="Second" style:page-layout-name="pm1">' + hf('header','Second right header','Second left header') + hf('footer','Second right footer','Second left footer') + '</style:master-page>')
auto = ''.join(f'<style:style style:name="S{m}" style:family="paragraph" style:master-page-name="{m}"><style:paragraph-properties style:page-number="auto"/></style:style>' for m in ('First','Second','Main'))
body = []
fn = 0; en = 0
sections = ['First','Second','Main']
words = 'alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon '
for si, m in enumerate(sections):
    for p in range(36):
        note = ''
        if (p % 4 == 1) and fn < 30:
            fn += 1
            note = f'<text:note text:id="f{fn}" text:note-class="footnote"><text:note-citation>{fn}</text:note-citation><text:note-body><text:p>Footnote text number {fn}.</text:p></text:note-body></text:note>'
        elif p % 21 == 7 and en < 5:
            en += 1
            note = f'<text:note text:id="e{en}" text:note-class="endnote"><text:note-citation>{en}</text:note-citation><text:note-body><text:p>Endnote text number {en}.</text:p></text:note-body></text:note>'
        st = f' text:style-name="S{m}"' if p == 0 else ''
        body.append(f'<text:p{st}>Section {si+1} paragraph {p+1}{note} {words*3}</text:p>')
while fn < 30:
    fn += 1
    body.append(f'<text:p>Extra{fn}<text:note text:id="f{fn}" text:note-class="footnote"><text:note-citation>{fn}</text:note-citation><text:note-body><text:p>Footnote text number {fn}.</text:p></text:note-body></text:note></text:p>')
while en < 5:
    en += 1
    body.append(f'<text:p>More{en}<text:note text:id="e{en}" text:note-class="endnote"><text:note-citation>{en}</text:note-citation><text:note-body><text:p>Endnote text number {en}.</text:p></text:note-body></text:note></text:p>')
open(sys.argv[1],'w').write(f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {NS} office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">'
  f'<office:automatic-styles>{layout}{auto}</office:automatic-styles><office:master-styles>{masters}</office:master-styles>'
  f'<office:body><office:text>{"".join(body)}</office:text></office:body></office:document>\n')
)PY");
    const std::string lo = "timeout 120 soffice -env:UserInstallation=file://" + dir_ + "/lo --headless ";
    etxtest::Output("cd " + dir_ + " && /usr/bin/python3 notes.py notes.fodt && " + lo + "--convert-to 'doc:MS Word 97' notes.fodt >/dev/null 2>&1 && " +
                    lo + "--convert-to pdf notes.doc >/dev/null 2>&1");
    const std::string doc = dir_ + "/notes.doc";
    ASSERT_TRUE(fs::exists(doc) && fs::exists(dir_ + "/notes.pdf"));
    // Per page: the header and footer lines, and the numbers of the notes whose text is there,
    // each with the mark that leads it (footnotes and endnotes are counted apart).
    auto marks = [](const std::string& page) {
        std::vector<std::string> out;
        std::istringstream in(page);
        for (std::string line; std::getline(in, line);) {
            if (line.find(" header") != std::string::npos || line.find(" footer") != std::string::npos) out.push_back(OneSpaced(line));
            for (const std::string kind : {"Foot", "End"})
                for (size_t at = 0; (at = line.find(kind + "note text number ", at)) != std::string::npos; ++at) {
                    size_t mark = at;
                    while (mark > 0 && (line[mark - 1] == ' ' || line[mark - 1] == '\t')) --mark;
                    size_t from = mark;
                    while (from > 0 && std::isalnum(static_cast<unsigned char>(line[from - 1]))) --from;
                    out.push_back(kind + std::to_string(std::atoi(line.c_str() + at + kind.size() + 17)) + ":" + line.substr(from, mark - from));
                }
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::string ours = etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat --headers " + doc + " 2>/dev/null");
    std::vector<std::string> pages;
    for (size_t from = 0, at; (at = ours.find('\f', from)) != std::string::npos; from = at + 1) pages.push_back(ours.substr(from, at - from));
    const int32_t count = std::atoi(etxtest::Output("pdfinfo " + dir_ + "/notes.pdf | sed -n 's/^Pages: *//p'").c_str());
    ASSERT_GT(count, 8);
    EXPECT_EQ(int32_t(pages.size()), count);
    int32_t footnotes = 0;
    std::vector<std::string> endnotes;
    for (int32_t p = 1; p <= count && p <= int32_t(pages.size()); ++p) {
        const std::string theirs = etxtest::Output("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) + " " + dir_ + "/notes.pdf -");
        std::vector<std::string> want = marks(theirs), got = marks(pages[size_t(p - 1)]);
        for (const std::string& m : got)
            if (m.starts_with("End")) {
                endnotes.push_back(m);
                EXPECT_EQ(p, int32_t(pages.size())) << m << " stands before the last page";
            }
        // LibreOffice draws the endnotes under a page's footnotes; they are compared below.
        std::erase_if(want, [](const std::string& m) { return m.starts_with("End"); });
        std::erase_if(got, [](const std::string& m) { return m.starts_with("End"); });
        footnotes += int32_t(std::count_if(want.begin(), want.end(), [](const std::string& m) { return m.starts_with("Foot"); }));
        EXPECT_EQ(got, want) << "page " << p;
    }
    EXPECT_EQ(footnotes, 30);
    // The endnotes, numbered apart as LibreOffice numbers them, stand after the document's last
    // text, in order, each once.
    std::vector<std::string> theirEndnotes = marks(etxtest::Output("pdftotext -layout " + dir_ + "/notes.pdf -"));
    std::erase_if(theirEndnotes, [](const std::string& m) { return !m.starts_with("End"); });
    std::sort(endnotes.begin(), endnotes.end());
    EXPECT_EQ(endnotes, theirEndnotes);
    EXPECT_EQ(endnotes.size(), 5u);
    ASSERT_FALSE(pages.empty());
    const std::string& last = pages.back();
    size_t at = last.find("Extra30");
    ASSERT_NE(at, std::string::npos) << "the document's last text";
    for (int32_t k = 1; k <= 5; ++k) {
        const size_t next = last.find("Endnote text number " + std::to_string(k) + ".");
        ASSERT_NE(next, std::string::npos) << k;
        EXPECT_GT(next, at) << k;
        at = next;
        EXPECT_EQ(ours.find("Endnote text number " + std::to_string(k) + "."), ours.rfind("Endnote text number " + std::to_string(k) + "."));
    }
    // The endnotes come as notes of their own kind, each once, in order.
    ASSERT_EQ(Read(doc), 0);
    EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), Id("ftnalt")), 5);
    EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), Id("footnote")), 35);
    for (int32_t k = 1; k <= 5; ++k) EXPECT_NE(g.text.find("Endnote text number " + std::to_string(k) + "."), std::string::npos);
    EXPECT_LT(g.text.find("Endnote text number 1."), g.text.find("Endnote text number 5."));
    // The first section's stories in the state stack's order (the last pushed read first): the
    // left and right pairs, the first page's, then the note separators LibreOffice writes.
    const std::vector<int32_t> stories = {Id("footerl"), Id("headerl"), Id("footerr"), Id("headerr"), Id("footerf"), Id("headerf"),
                                          Id("ftnsep"), Id("ftnsepc"), Id("ftncn"), Id("aftnsep"), Id("aftnsepc"), Id("aftncn")};
    std::vector<int32_t> first;
    for (size_t i = 0; i < g.tokens.size() && g.text.size() && first.size() < 6; ++i)
        if (std::find(stories.begin(), stories.end(), g.tokens[i].id) != stories.end()) first.push_back(g.tokens[i].id);
    EXPECT_EQ(first, std::vector<int32_t>(stories.begin(), stories.begin() + 6));
    EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_START), std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_END));
}

// A picture of mapping mode 100 in "Data": its shape's crop properties and the compressed
// metafile of its picture-store entry; the metafile is inflated to the size its record gives,
// a size beyond the bounds is refused before anything is allocated, and a header too short or
// of mapping mode 0 writes nothing.
TEST_F(Word97Modifiers, APictureWalksToItsBlipAndBoundsWhatItInflates) {
    auto le16 = [](uint32_t v) { return std::string{char(v & 255), char((v >> 8) & 255)}; };
    auto le32 = [&](uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    auto rec = [&](uint16_t word, uint16_t type, const std::string& body) { return le16(word) + le16(type) + le32(uint32_t(body.size())) + body; };
    static const uint8_t kDeflated[] = {0x78, 0xda, 0xcb, 0x4d, 0x2d, 0x49, 0x4c, 0xcb, 0xcc, 0x49,
                                        0xcd, 0x1d, 0xa5, 0xc9, 0xa2, 0x01, 0x3a, 0x6e, 0x83, 0x19};
    std::string raw;
    for (int k = 0; k < 40; ++k) raw += "metafile";
    auto picture = [&](uint16_t length, uint16_t mode, uint32_t uncompressed) {
        const std::string deflated(reinterpret_cast<const char*>(kDeflated), sizeof kDeflated);
        const std::string blip = rec(0x3D40, 0xF01A, std::string(16, 'u') + le32(uncompressed) + std::string(16, '\0') + le32(0) + le32(0) +
                                                         le32(uint32_t(deflated.size())) + std::string(1, '\0') + std::string(1, '\xFE') + deflated);
        const std::string entry = rec(0x0002, 0xF007, std::string(1, '\2') + std::string(1, '\4') + std::string(16, 'u') + le16(0) +
                                                          le32(uint32_t(blip.size())) + le32(1) + le32(0) + std::string(4, '\0') + blip);
        // Crop a quarter of the height from the top and an eighth of the width from the left.
        const std::string options = le16(256) + le32(0x4000) + le16(258) + le32(0x2000);
        const std::string shape = rec(0x000F, 0xF004, rec(75 << 4 | 2, 0xF00A, le32(1025) + le32(0xA00)) + rec(0x0033, 0xF00B, options) +
                                                          rec(0, 0xF010, le32(0)));
        std::string head = le32(0) + le16(length) + le16(mode) + le16(1000) + le16(500) + std::string(16, '\0') + le16(1440) + le16(720) +
                           le16(1000) + le16(1000) + std::string(8, '\0') + le16(0) + std::string(22, '\0');
        std::string all = head + shape + entry;
        all.replace(0, 4, le32(uint32_t(all.size())));
        return all;
    };
    struct Case {
        uint16_t length, mode;
        uint32_t uncompressed;
        bool pict, data;
    } cases[] = {{68, 100, 320, true, true}, {68, 100, 0xFFFFFFFFu, true, false}, {68, 100, 320 * 1000, true, false},
                 {67, 100, 320, false, false}, {68, 0, 320, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.mode << " " << c.uncompressed);
        const std::string bytes = picture(c.length, c.mode, c.uncompressed);
        OBJ_Object* data = nullptr;
        ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &data), 0);
        r_.data = data;
        txttest::g = txttest::Script{};
        const int32_t result = txt::w97::W97_Picture(&r_, 0);
        txt::w97::Flush(&r_);
        r_.data = nullptr;
        FLR_Close(data);
        const auto& t = txttest::g.tokens;
        const auto at = [&](int32_t id) {
            for (const auto& k : t)
                if (k.id == id) return int32_t(k.number);
            return -1;
        };
        EXPECT_EQ(std::count(txttest::g.ids.begin(), txttest::g.ids.end(), ETX_TOKEN_GROUP_START),
                  std::count(txttest::g.ids.begin(), txttest::g.ids.end(), ETX_TOKEN_GROUP_END));
        if (!c.pict) {
            EXPECT_TRUE(t.empty());
            EXPECT_EQ(result, -1);
            continue;
        }
        EXPECT_EQ(at(Id("picw")), 1000);
        EXPECT_EQ(at(Id("pichgoal")), 720);
        EXPECT_EQ(at(Id("piccropt")), 180);
        EXPECT_EQ(at(Id("piccropl")), 180);
        EXPECT_EQ(at(Id("piccropr")), 0);
        EXPECT_EQ(at(Id("picscalex")), 114) << "the stored scale over what the crops leave";
        EXPECT_EQ(at(Id("picscaley")), 133);
        EXPECT_NE(std::find(txttest::g.ids.begin(), txttest::g.ids.end(), Id("emfblip")), txttest::g.ids.end());
        const auto bin = std::find_if(t.begin(), t.end(), [](const auto& k) { return k.id == ETX_TOKEN_BIN; });
        if (c.data) {
            ASSERT_NE(bin, t.end());
            EXPECT_EQ(bin->text, raw);
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(bin, t.end());
            EXPECT_EQ(result, -1);
        }
    }
}

// One drawn object of the tokens: its anchor words, its named properties and its pictures.
struct SeenShape {
    std::map<int32_t, int32_t> words;
    std::map<std::string, std::string> properties;
    std::vector<std::pair<int32_t, std::string>> pictures;  // blip word, bytes
    std::vector<std::string> types;                         // every shapeType, the group's children's too
    std::string text;                                       // the text box's
};

std::vector<SeenShape> ShapesOf(const std::vector<Token>& tokens) {
    std::vector<SeenShape> out;
    int32_t depth = 0, shapeDepth = -1;
    std::string name, *value = nullptr;
    int32_t blip = -1;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.id == ETX_TOKEN_GROUP_START) {
            ++depth;
            if (shapeDepth < 0 && i + 1 < tokens.size() && (tokens[i + 1].id == Id("shp") || tokens[i + 1].id == Id("shpgrp")))
                shapeDepth = depth, out.emplace_back();
            continue;
        }
        if (t.id == ETX_TOKEN_GROUP_END) {
            if (depth-- == shapeDepth) shapeDepth = -1;
            value = nullptr;
            continue;
        }
        if (shapeDepth < 0) continue;
        SeenShape& s = out.back();
        if (t.id == Id("sn") && i + 1 < tokens.size()) name = tokens[i + 1].text, value = nullptr, ++i;
        else if (t.id == Id("sv") && name == "shapeType") value = &s.types.emplace_back();
        else if (t.id == Id("sv")) value = &s.properties[name];
        else if (t.id == ETX_TOKEN_TEXT && value) *value += t.text;
        else if (t.id == ETX_TOKEN_TEXT) s.text += t.text;
        else if (t.id == Id("pngblip") || t.id == Id("jpegblip") || t.id == Id("emfblip") || t.id == Id("wmetafile")) blip = t.id;
        else if (t.id == ETX_TOKEN_BIN && blip >= 0) s.pictures.emplace_back(blip, t.text), blip = -1;
        else if (!s.words.count(t.id)) s.words[t.id] = t.number;
    }
    return out;
}

// PNG, JPEG, EMF and WMF pictures (the PNG cropped and all scaled to their frames) saved by
// LibreOffice in Word 97: each comes as its blip kind with the source's bytes, and its laid-out
// size is LibreOffice's PDF's within 1 %.
TEST_F(Word97, PicturesDecodeToTheirSourcesAtLibreOfficesSizes) {
    if (etxtest::Output("command -v soffice >/dev/null && command -v convert >/dev/null && command -v mutool >/dev/null && echo yes").find("yes") ==
        std::string::npos)
        GTEST_SKIP() << "LibreOffice, ImageMagick or mupdf missing";
    const std::string lo = "timeout 120 soffice -env:UserInstallation=file://" + dir_ + "/lo --headless ";
    Write("c.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"150\" viewBox=\"0 0 300 150\"><rect x=\"10\" y=\"10\" "
                   "width=\"280\" height=\"130\" fill=\"#3080c0\"/><circle cx=\"150\" cy=\"75\" r=\"50\" fill=\"#f0c020\"/></svg>\n");
    Write("pics.py", R"PY(import base64, sys
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink"')
# name, file, width, height (cm), clip (top right bottom left, cm) or None
pics = [('png', 'a.png', 6.0, 3.0, '0.2cm, 0.5cm, 0.1cm, 0.4cm'), ('jpeg', 'b.jpg', 4.0, 3.0, None),
        ('emf', 'c.emf', 5.0, 2.5, None), ('wmf', 'c.wmf', 8.0, 4.0, None)]
styles = ''.join(f'<style:style style:name="G{i}" style:family="graphic"><style:graphic-properties style:wrap="none" style:vertical-pos="top" style:vertical-rel="baseline"'
                 + (f' fo:clip="rect({c})"' if c else '') + '/></style:style>' for i, (_, _, _, _, c) in enumerate(pics))
body = ''
for i, (name, f, w, h, c) in enumerate(pics):
    data = base64.b64encode(open(f, 'rb').read()).decode()
    body += (f'<text:p>Picture {name}: <draw:frame draw:style-name="G{i}" draw:name="P{i}" text:anchor-type="as-char" svg:width="{w}cm" svg:height="{h}cm">'
             f'<draw:image><office:binary-data>{data}</office:binary-data></draw:image></draw:frame> after.</text:p>')
open(sys.argv[1], 'w').write(f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {NS} office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">'
    f'<office:automatic-styles>{styles}</office:automatic-styles><office:body><office:text>{body}</office:text></office:body></office:document>\n')
)PY");
    etxtest::Output("cd " + dir_ + " && convert -size 200x100 gradient:red-blue -draw 'fill yellow circle 50,50 60,60' a.png && "
                    "convert -size 160x120 -seed 3 plasma:fractal b.jpg && " + lo + "--convert-to emf c.svg >/dev/null 2>&1 && " + lo +
                    "--convert-to wmf c.svg >/dev/null 2>&1 && /usr/bin/python3 pics.py pics.fodt && " + lo +
                    "--convert-to 'doc:MS Word 97' pics.fodt >/dev/null 2>&1 && " + lo + "--convert-to pdf pics.doc >/dev/null 2>&1");
    const std::string doc = dir_ + "/pics.doc";
    ASSERT_TRUE(fs::exists(doc) && fs::exists(dir_ + "/pics.pdf"));
    ASSERT_EQ(Read(doc), 0);
    const std::vector<SeenShape> shapes = ShapesOf(g.tokens);
    ASSERT_EQ(shapes.size(), 4u);
    const int32_t kinds[] = {Id("pngblip"), Id("jpegblip"), Id("emfblip"), Id("wmetafile")};
    const char* const names[] = {"a.png", "b.jpg", "c.emf", "c.wmf"};
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(shapes[k].pictures.size(), 1u) << k;
        EXPECT_EQ(shapes[k].pictures[0].first, kinds[k]);
        Write(std::string("got") + char('0' + k), shapes[k].pictures[0].second);
    }
    // The bytes decode to the sources: the pixels of the PNG and the JPEG, the metafiles'
    // records (the store keeps a WMF without its placeable header).
    EXPECT_EQ(Python(doc, "from PIL import Image\nimport os\nd = os.path.dirname(path)\n"
                          "f = lambda n: os.path.join(d, n)\n"
                          "same = lambda a, b: Image.open(f(a)).convert('RGB').tobytes() == Image.open(f(b)).convert('RGB').tobytes()\n"
                          "print(same('got0', 'a.png'), same('got1', 'b.jpg'), Image.open(f('got0')).size, Image.open(f('got1')).size)\n"
                          "emf, wmf = open(f('c.emf'), 'rb').read(), open(f('c.wmf'), 'rb').read()\n"
                          "print(open(f('got2'), 'rb').read() == emf, Image.open(f('got2')).size == Image.open(f('c.emf')).size)\n"
                          "print(open(f('got3'), 'rb').read() == wmf[22:])\n"),
              "True True (200, 100) (160, 120)\nTrue True\nTrue\n");
    // Laid-out sizes in twips: the anchor's, over what the crops leave of the picture.
    auto full = [&](const SeenShape& s, bool across) {
        const double shown = across ? s.words.at(Id("shpright")) - s.words.at(Id("shpleft")) : s.words.at(Id("shpbottom")) - s.words.at(Id("shptop"));
        auto crop = [&](const char* n) { return s.properties.count(n) ? std::atof(s.properties.at(n).c_str()) / 65536.0 : 0.0; };
        return shown / (1.0 - (across ? crop("cropFromLeft") + crop("cropFromRight") : crop("cropFromTop") + crop("cropFromBottom")));
    };
    // The raster pictures as the PDF draws them (points), the metafiles at their frames.
    const std::string trace = etxtest::Output("mutool trace " + dir_ + "/pics.pdf 2>/dev/null | grep fill_image");
    std::vector<std::pair<double, double>> drawn;
    for (size_t at = 0; (at = trace.find("transform=\"", at)) != std::string::npos; ++at) {
        double a = 0, b = 0, c = 0, d = 0;
        std::sscanf(trace.c_str() + at + 11, "%lf %lf %lf %lf", &a, &b, &c, &d);
        drawn.emplace_back(a * 20, d * 20);
    }
    ASSERT_EQ(drawn.size(), 2u) << trace;
    drawn.emplace_back(5.0 / 2.54 * 1440, 2.5 / 2.54 * 1440);
    drawn.emplace_back(8.0 / 2.54 * 1440, 4.0 / 2.54 * 1440);
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_NEAR(full(shapes[k], true), drawn[k].first, drawn[k].first * 0.01);
        EXPECT_NEAR(full(shapes[k], false), drawn[k].second, drawn[k].second * 0.01);
    }
    EXPECT_GT(std::stod(shapes[0].properties.at("cropFromLeft")), 0);
}

// A rectangle, an ellipse, a group of two shapes and text boxes anchored to a paragraph and to
// the page, as LibreOffice saves them in Word 97: each anchored shape's anchor words are those
// of its anchor record, its type and its group's children's types those of its shape records,
// and a text box's text stands inside it; a shape marked deleted writes nothing.
TEST_F(Word97, ShapesAndTextBoxesAreThoseOfTheirDrawingRecords) {
    if (etxtest::Output("command -v soffice >/dev/null && echo yes").find("yes") == std::string::npos) GTEST_SKIP() << "LibreOffice missing";
    Write("shapes.py", R"PY(import sys
NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"')
styles = ('<style:style style:name="gr1" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#3080c0" style:wrap="none"/></style:style>'
          '<style:style style:name="fr1" style:family="graphic"><style:graphic-properties style:wrap="none" fo:border="0.5pt solid #000000"/></style:style>')
body = ('<text:p>Shapes follow.'
        '<draw:rect draw:style-name="gr1" text:anchor-type="paragraph" svg:x="1cm" svg:y="1cm" svg:width="4cm" svg:height="2cm"/>'
        '<draw:ellipse draw:style-name="gr1" text:anchor-type="paragraph" svg:x="6cm" svg:y="1cm" svg:width="3cm" svg:height="2cm"/>'
        '<draw:g text:anchor-type="paragraph"><draw:rect draw:style-name="gr1" svg:x="1cm" svg:y="4cm" svg:width="2cm" svg:height="1cm"/>'
        '<draw:ellipse draw:style-name="gr1" svg:x="4cm" svg:y="4.5cm" svg:width="2cm" svg:height="1.5cm"/></draw:g>'
        '<draw:frame draw:style-name="fr1" text:anchor-type="paragraph" svg:x="10cm" svg:y="1cm" svg:width="5cm" svg:height="2cm"><draw:text-box><text:p>Text in a paragraph box</text:p></draw:text-box></draw:frame>'
        '</text:p>'
        '<text:p>Second paragraph.<draw:frame draw:style-name="fr1" text:anchor-type="page" text:anchor-page-number="1" svg:x="3cm" svg:y="20cm" svg:width="6cm" svg:height="2cm"><draw:text-box><text:p>Text in a page box</text:p></draw:text-box></draw:frame></text:p>'
        '<text:p>Last paragraph.</text:p>')
open(sys.argv[1], 'w').write(f'<?xml version="1.0" encoding="UTF-8"?>\n<office:document {NS} office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">'
    f'<office:automatic-styles>{styles}</office:automatic-styles><office:body><office:text>{body}</office:text></office:body></office:document>\n')
)PY");
    etxtest::Output("cd " + dir_ + " && /usr/bin/python3 shapes.py shapes.fodt && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                    "/lo --headless --convert-to 'doc:MS Word 97' shapes.fodt >/dev/null 2>&1");
    const std::string doc = dir_ + "/shapes.doc";
    ASSERT_TRUE(fs::exists(doc));
    // Our own walk of the records: per anchor its position and flags; per shape record its
    // type, flags and the types of the shapes its group holds.
    const std::string walk =
        "w = o.openstream('WordDocument').read()\nt = o.openstream('1Table').read()\n"
        "fc, lcb = struct.unpack_from('<II', w, 0x1DA)\nn = (lcb - 4) // 30\nspa = t[fc:fc + lcb]\n"
        "shapes, groups = {}, []\n"
        "def records(at, end, group):\n"
        "    while at + 8 <= end:\n"
        "        word, kind, length = struct.unpack_from('<HHI', t, at)\n"
        "        if kind in (0xF000, 0xF002, 0xF004): records(at + 8, at + 8 + length, group)\n"
        "        elif kind == 0xF003:\n"
        "            inner = []\n"
        "            records(at + 8, at + 8 + length, inner)\n"
        "            groups.append(inner)\n"
        "        elif kind == 0xF00A:\n"
        "            spid, flags = struct.unpack_from('<II', t, at + 8)\n"
        "            shapes[spid] = (word >> 4, flags)\n"
        "            if group is not None: group.append(spid)\n"
        "        at += 8 + length\n"
        "dg, dl = struct.unpack_from('<II', w, 0x22A)\nat = dg\n"
        "while at + 8 <= dg + dl:\n"
        "    word, kind, length = struct.unpack_from('<HHI', t, at)\n"
        "    if kind not in (0xF000, 0xF002): at += 1; continue\n"
        "    records(at, at + 8 + length, None)\n"
        "    at += 8 + length\n"
        "for i in range(n):\n"
        "    spid, l, tp, r, b, f = struct.unpack_from('<IiiiiH', spa, 4 * (n + 1) + 26 * i)\n"
        "    kind, flags = shapes[spid]\n"
        "    inner = [g for g in groups if g and g[0] == spid]\n"
        "    children = [str(shapes[c][0]) for c in inner[0][1:]] if inner else []\n"
        "    print(l, tp, r, b, (f >> 1) & 3, (f >> 3) & 3, kind if not flags & 1 else 'group', ' '.join(children))\n";
    const std::string theirs = Python(doc, "o = olefile.OleFileIO(path)\n" + walk);
    ASSERT_EQ(Read(doc), 0);
    std::vector<SeenShape> shapes = ShapesOf(g.tokens);
    auto line = [](const SeenShape& s) {
        std::ostringstream out;
        auto word = [&](std::initializer_list<int32_t> ids) {
            for (size_t k = 0; k < ids.size(); ++k)
                if (s.words.count(ids.begin()[k])) return int32_t(k);
            return 3;
        };
        out << s.words.at(Id("shpleft")) << " " << s.words.at(Id("shptop")) << " " << s.words.at(Id("shpright")) << " "
            << s.words.at(Id("shpbottom")) << " " << word({Id("shpbxmargin"), Id("shpbxpage"), Id("shpbxcolumn")}) << " "
            << word({Id("shpbymargin"), Id("shpbypage"), Id("shpbypara")}) << " ";
        const bool group = s.properties.count("groupLeft");
        out << (group ? "group" : s.types.at(0)) << " ";
        for (size_t k = 0; group && k < s.types.size(); ++k) out << (k ? " " : "") << s.types[k];
        return out.str();
    };
    std::string ours;
    for (const SeenShape& s : shapes) ours += line(s) + "\n";
    ASSERT_EQ(shapes.size(), 5u) << theirs;
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(shapes[2].types.size(), 2u) << "the group's two children";
    EXPECT_TRUE(shapes[2].properties.count("relLeft"));
    EXPECT_NE(shapes[3].text.find("Text in a paragraph box"), std::string::npos);
    EXPECT_NE(shapes[4].text.find("Text in a page box"), std::string::npos);
    const ptrdiff_t box = Find(Id("shptxt"), kNoParameter);
    EXPECT_GT(box, 0);
    EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_START), std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_END));

    // The ellipse's shape record marked deleted: it writes nothing, the others stay.
    EXPECT_EQ(Python(doc, "o = olefile.OleFileIO(path, write_mode=True)\n" + walk.substr(0, walk.find("for i in range(n)")) +
                              "spid = struct.unpack_from('<I', spa, 4 * (n + 1) + 26)[0]\n"
                              "t = bytearray(t)\nat = t.find(struct.pack('<I', spid) + struct.pack('<I', shapes[spid][1]), dg)\n"
                              "t[at + 4] |= 8\no.write_stream('1Table', bytes(t))\nprint(shapes[spid][0])\n"),
              "3\n");
    g = txttest::Script{};
    ASSERT_EQ(Read(doc), 0);
    shapes = ShapesOf(g.tokens);
    ASSERT_EQ(shapes.size(), 4u);
    for (const SeenShape& s : shapes) EXPECT_NE(s.types.at(0), "3");
}

// A style whose character group names a character style (its own, found by the fuzzer) is
// applied a bounded number of times, not until the stack runs out.
TEST_F(Word97, AStyleNamingItselfIsAppliedABoundedNumberOfTimes) {
    ASSERT_EQ(Read(VX_TEST_SOURCE_DIR "/../fuzz/corpus/word97/style_self_reference.doc"), 0);
    EXPECT_FALSE(g.tokens.empty());
    EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_START), std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_END));
}

// A document whose "Data" stream holds pictures and form fields, read with that stream
// rewritten: bytes flipped, lengths, header sizes and mapping modes set to extremes. Every
// variant reads (or is refused) with its groups balanced.
TEST_F(Word97, MutatedDataStreamsReadWithTheirGroupsBalanced) {
    if (etxtest::Output("command -v convert >/dev/null && echo yes").find("yes") == std::string::npos) GTEST_SKIP() << "ImageMagick missing";
    etxtest::Output("cd " + dir_ + " && convert -size 40x20 gradient:red-blue a.png && convert -size 30x30 plasma: b.jpg");
    const std::string doc = Make("data", "A picture ![png](a.png) and ![jpeg](b.jpg).\n\n"
                                         "```{=openxml}\n<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"D\"/><w:ddList>"
                                         "<w:listEntry w:val=\"One\"/><w:listEntry w:val=\"Two\"/></w:ddList></w:ffData></w:fldChar></w:r>"
                                         "<w:r><w:instrText> FORMDROPDOWN </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                                         "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>\n```\n");
    if (doc.empty()) GTEST_SKIP() << "pandoc or LibreOffice missing";
    const std::string variants = Python(doc, R"PY(import random, shutil
o = olefile.OleFileIO(path)
data = o.openstream('Data').read()
o.close()
rnd = random.Random(7)
# Where the pictures and form fields start: a length, then a header length of 68.
starts = [i for i in range(len(data) - 8) if data[i + 4:i + 6] == b'\x44\x00' and struct.unpack_from('<I', data, i)[0] <= len(data)]
assert starts, 'no picture or form field in Data'
made = 0
for k in range(48):
    d = bytearray(data)
    at = rnd.choice(starts)
    kind = k % 6
    if kind == 0: d[at:at + 4] = struct.pack('<I', rnd.choice([0, 0xFFFFFFFF, 0x7FFFFFFF, 69, len(data) * 4]))
    elif kind == 1: d[at + 4:at + 6] = struct.pack('<H', rnd.choice([0, 67, 0xFFFF, 200]))
    elif kind == 2: d[at + 6:at + 8] = struct.pack('<H', rnd.choice([0, 1, 8, 94, 98, 99, 100, 0xFFFF]))
    elif kind == 3:
        for _ in range(8): d[rnd.randrange(at, len(d))] = rnd.randrange(256)
    elif kind == 4:
        for i in range(at + 68, len(d) - 4, 4):
            if rnd.random() < 0.2: d[i:i + 4] = struct.pack('<I', rnd.choice([0xFFFFFFFF, 0x80000000, 0xFFFF]))
    else: d[at + 68:] = bytes(rnd.randrange(256) for _ in range(len(d) - at - 68))
    name = path[:-4] + '-%d.doc' % k
    shutil.copy(path, name)
    w = olefile.OleFileIO(name, write_mode=True)
    w.write_stream('Data', bytes(d))
    w.close()
    made += 1
print(made)
)PY");
    ASSERT_EQ(variants, "48\n");
    for (int k = 0; k < 48; ++k) {
        SCOPED_TRACE(k);
        g = txttest::Script{};
        const int32_t before = BlocksInUse();
        EXPECT_EQ(Read(dir_ + "/data-" + std::to_string(k) + ".doc"), 0);
        EXPECT_EQ(std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_START), std::count(g.ids.begin(), g.ids.end(), ETX_TOKEN_GROUP_END));
        EXPECT_EQ(BlocksInUse(), before);
    }
}

// 260 sections, each with the next of three page styles and its header: past the 255th
// section every page still shows its own section's header.
TEST_F(Word97, HeadersOfMoreThan255SectionsStayTheirSections) {
    if (etxtest::Output("command -v soffice >/dev/null && echo yes").find("yes") == std::string::npos) GTEST_SKIP() << "LibreOffice missing";
    std::string masters, automatic = "<style:page-layout style:name=\"pm1\"/>", body;
    for (char c : std::string("ABC")) {
        masters += std::string("<style:master-page style:name=\"M") + c + "\" style:page-layout-name=\"pm1\"><style:header><text:p>Head " + c +
                   "</text:p></style:header></style:master-page>";
        automatic += std::string("<style:style style:name=\"S") + c + "\" style:family=\"paragraph\" style:master-page-name=\"M" + c + "\"/>";
    }
    for (int i = 0; i < 260; ++i) body += std::string("<text:p text:style-name=\"S") + "ABC"[i % 3] + "\">Section " + std::to_string(i + 1) + "</text:p>";
    Write("many.fodt", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                       "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                       "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:automatic-styles>" + automatic +
                       "</office:automatic-styles><office:master-styles>" + masters + "</office:master-styles><office:body><office:text>" + body +
                       "</office:text></office:body></office:document>\n");
    etxtest::Output("cd " + dir_ + " && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                    "/lo --headless --convert-to 'doc:MS Word 97' many.fodt >/dev/null 2>&1");
    const std::string doc = dir_ + "/many.doc";
    ASSERT_TRUE(fs::exists(doc));
    const std::string ours = etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat --headers " + doc + " 2>/dev/null");
    std::vector<std::string> pages;
    for (size_t from = 0, at; (at = ours.find('\f', from)) != std::string::npos; from = at + 1) pages.push_back(ours.substr(from, at - from));
    ASSERT_EQ(pages.size(), 260u);
    int wrong = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string want = std::string("Head ") + "ABC"[i % 3] + "\nSection " + std::to_string(i + 1) + "\n";
        if (pages[i] != want && ++wrong < 4) ADD_FAILURE() << "page " << i + 1 << ": " << pages[i];
    }
    EXPECT_EQ(wrong, 0);
}

// A field table read from its positions and descriptors: nesting gives depths, the search
// finds a field before and after the current one, a table that breaks off keeps the fields
// read so far, nesting stops at 64, and a begin in no table is not followed.
TEST_F(Word97Modifiers, FieldTablesNestBreakOffAndAreSearchedBothWays) {
    auto table = [](const std::vector<std::pair<uint32_t, uint8_t>>& marks) {
        std::string b;
        auto le32 = [&](uint32_t v) { for (int k = 0; k < 4; ++k) b += char((v >> (8 * k)) & 255); };
        for (const auto& m : marks) le32(m.first);
        le32(marks.empty() ? 0 : marks.back().first + 1);
        for (const auto& m : marks) b += char(m.second), b += char(m.second == 19 ? 37 : m.second == 21 ? 0x04 : 0);
        return b;
    };
    struct Stream {
        std::string bytes;
        OBJ_Object* h = nullptr;
        explicit Stream(std::string b) : bytes(std::move(b)) { FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &h); }
        ~Stream() { FLR_Close(h); }
    };
    // An outer field holding an inner one, a second top-level field, then a stray mark.
    Stream nested(table({{10, 19}, {12, 19}, {14, 20}, {16, 21}, {18, 20}, {20, 21}, {30, 19}, {31, 20}, {32, 21}, {40, 7}, {41, 19}}));
    txt::w97::FieldTable* t = txt::w97::W97_ReadFieldTable(nested.h, 0, uint32_t(nested.bytes.size()), 100);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->count, 3) << "the stray mark ends the table; the fields before it stay";
    EXPECT_EQ(t->fields[1].depth, 1);
    EXPECT_EQ(t->fields[1].enclosing, 0);
    EXPECT_EQ(t->fields[0].cp[2], 120u) << "positions carry the table's base";
    r_.fieldTables[0] = t;
    txt::w97::Story s{};
    // The last field first, then back to the first: both directions of the ring.
    EXPECT_EQ(txt::w97::W97_FieldCharacter(&r_, &s, 130, 0), 1);
    EXPECT_EQ(t->current, 2);
    EXPECT_EQ(txt::w97::W97_FieldCharacter(&r_, &s, 110, 0), 1);
    EXPECT_EQ(r_.fieldDepth, 1);
    EXPECT_EQ(r_.fieldTypes[1], 37);
    EXPECT_EQ(txt::w97::W97_FieldCharacter(&r_, &s, 112, 0), 1);
    EXPECT_EQ(r_.fieldDepth, 2);
    EXPECT_EQ(r_.fieldFlags, 0x04) << "the end's flags: result dirty";
    EXPECT_EQ(txt::w97::W97_FieldCharacter(&r_, &s, 141, 0), 0) << "a begin in no table";
    // The third field's begin was taken: its second begin is not; a separator of a field
    // whose begin was never written is not followed either.
    EXPECT_EQ(txt::w97::W97_FieldCharacter(&r_, &s, 130, 0), 0);
    t->fields[1].open = false;
    EXPECT_EQ(txt::w97::W97_FieldCharacter(&r_, &s, 114, 1), 0);
    r_.fieldTables[0] = nullptr;
    txt::w97::W97_FreeFieldTable(t);

    std::vector<std::pair<uint32_t, uint8_t>> deep;
    for (uint32_t i = 0; i < 70; ++i) deep.emplace_back(i, 19);
    Stream tooDeep(table(deep));
    t = txt::w97::W97_ReadFieldTable(tooDeep.h, 0, uint32_t(tooDeep.bytes.size()), 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count, 64);
    EXPECT_EQ(t->fields[63].depth, 63);
    txt::w97::W97_FreeFieldTable(t);
    Stream empty(std::string(4, '\0'));
    EXPECT_EQ(txt::w97::W97_ReadFieldTable(empty.h, 0, 4, 0), nullptr);
}

// Embedded objects of "ObjectPool" in a storage of our own: a linked picture becomes an
// INCLUDEPICTURE field, a metafile a `wmetafile` picture with the object's sizes, scales and
// crops, and a metafile wrapping a Macintosh picture that picture alone; a missing object
// writes nothing.
TEST_F(Word97Modifiers, EmbeddedObjectsBecomeTheirPicturesAndLinkedOnesAField) {
    const std::string path = dir_ + "/objects.stg";
    ASSERT_EQ(Make97("objects", path, ""), "");
    OBJ_Object* storage = nullptr;
    ASSERT_EQ(FLR_OpenOleStorageFile(path.c_str(), FLR_READ, &storage), 0);
    OBJ_Object* pool = nullptr;
    ASSERT_EQ(FLR_OpenOleStorageInStorageFile(storage, "ObjectPool", FLR_READ, &pool), 0);
    r_.objectPool = pool;
    auto object = [&](uint32_t id, int32_t* result) {
        txttest::g = txttest::Script{};
        *result = txt::w97::W97_OleObject(&r_, id);
        txt::w97::Flush(&r_);
        return txttest::g.tokens;
    };
    auto value = [](const std::vector<Token>& t, int32_t id) {
        for (const auto& k : t)
            if (k.id == id) return int32_t(k.number);
        return -1;
    };
    auto balanced = [](const std::vector<Token>& t) {
        return std::count_if(t.begin(), t.end(), [](const Token& k) { return k.id == ETX_TOKEN_GROUP_START; }) ==
               std::count_if(t.begin(), t.end(), [](const Token& k) { return k.id == ETX_TOKEN_GROUP_END; });
    };
    int32_t result = 0;
    std::vector<Token> t = object(1, &result);
    EXPECT_EQ(result, 0);
    ASSERT_GE(t.size(), 5u);
    EXPECT_EQ(t[1].id, Id("field"));
    EXPECT_EQ(t[3].id, Id("fldinst"));
    EXPECT_EQ(t[4].text, "INCLUDEPICTURE ");
    EXPECT_EQ(value(t, Id("picw")), 300);
    EXPECT_EQ(value(t, Id("pich")), 200);
    EXPECT_GE(value(t, Id("picbpp")), 0);
    EXPECT_TRUE(balanced(t));

    t = object(2, &result);
    EXPECT_EQ(t[1].id, Id("pict"));
    for (auto [id, want] : {std::pair{Id("picw"), 640}, {Id("pich"), 480}, {Id("picwgoal"), 2880}, {Id("pichgoal"), 1440},
                            {Id("picscalex"), 100}, {Id("picscaley"), 100}, {Id("piccropl"), 10}, {Id("piccropt"), 30},
                            {Id("piccropr"), 40}, {Id("piccropb"), 50}, {Id("wmetafile"), 8}})
        EXPECT_EQ(value(t, id), want) << id;
    EXPECT_NE(std::find_if(t.begin(), t.end(), [](const Token& k) { return k.id == Id("picbmp"); }), t.end());
    const auto bin = std::find_if(t.begin(), t.end(), [](const Token& k) { return k.id == ETX_TOKEN_BIN; });
    ASSERT_NE(bin, t.end());
    EXPECT_EQ(bin->length, 108) << "the whole data stream";
    EXPECT_TRUE(balanced(t));

    t = object(3, &result);
    EXPECT_NE(std::find_if(t.begin(), t.end(), [](const Token& k) { return k.id == Id("macpict"); }), t.end());
    EXPECT_EQ(value(t, Id("wmetafile")), -1);
    const auto pict = std::find_if(t.begin(), t.end(), [](const Token& k) { return k.id == ETX_TOKEN_BIN; });
    ASSERT_NE(pict, t.end());
    EXPECT_EQ(pict->text, "PICTDATA");
    EXPECT_TRUE(balanced(t));

    t = object(4, &result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(t.empty());
    r_.objectPool = nullptr;
    FLR_Close(pool);
    FLR_Close(storage);
}

}  // namespace
