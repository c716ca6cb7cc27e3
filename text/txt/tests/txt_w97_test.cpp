// The Word 97 reader: documents LibreOffice writes from pandoc's, read through officecat beside
// catdoc and antiword; the FIB's stream choice and the files it refuses; and delays.
#include "txt_script.h"
#include "wrd97.h"

#include "vx/msg.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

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
    EXPECT_NE(g.wideText.find("One paragraph of text."), std::string::npos) << g.wideText;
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

}  // namespace
