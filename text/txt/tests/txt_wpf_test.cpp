// WordPerfect 5 and 6 documents made by wpfmake.py from the formats' layouts: their tokens,
// the format state's tokens, hostile files, and their text beside wpd2text's.
#include "txt_test_util.h"
#include "wpf.h"
#include "wrd97ids.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace txt::wpf;

// The shell's "command -v" prints where a program is found and prints nothing when it is missing,
// so empty output is the whole answer. Tests skip on false, so a machine without the peer programs
// still passes.
bool HaveProgram(const char* program) { return !etxtest::Output(std::string("command -v ") + program).empty(); }

// Makes a document in the test's folder, runs a reader over it and flattens the token batches to
// one string, so that tests can look for token sequences with a plain substring search.
class WpfFiles : public txttest::Folder {
protected:
    // The file is named after the fixture, so making the same fixture again in one test replaces
    // the earlier file. The generator's output is dropped: a fixture that was not written shows up
    // later, as "no file" from Tokens. The tests of exact sequences in the full documents pass n
    // as 1; the comparisons with other programs keep 40.
    std::string Make(const std::string& fixture, int n = 40) {
        const std::string path = dir_ + "/" + fixture + ".wp";
        etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/wpfmake.py --fixture " + fixture + " " + path + " " +
                        std::to_string(n));
        return path;
    }
    // The tokens of a document as words: "name", "name value", "{", "}", "'text'".
    template <typename Source, typename Create, typename Next, typename Free>
    std::string Tokens(const std::string& path, Create create, Next next, Free free, int32_t* made = nullptr) {
        // Only the last part of the path is used, joined to dir_, so the document must lie
        // directly in the test's folder.
        FLR_FileSpec spec = txttest::Spec(dir_, std::filesystem::path(path).filename().string());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ, &h) != 0 || !h) return "no file";
        Source* src = create(h);
        // Tells the caller whether the reader accepted the document, which an empty token string
        // alone would not. When the file does not open, the return above leaves the caller's value
        // as it was.
        if (made) *made = src ? 0 : -1;
        std::string out;
        if (src) {
            const EtxToken* t = nullptr;
            int16_t n = 0;
            // Any nonzero result ends the stream. The tokens of a batch are turned into text
            // before the next call, so nothing here relies on the batch staying valid after it.
            while (next(src, &t, &n) == 0) {
                EXPECT_LE(n, kBlockTokens);
                // The blank goes before the token and one more closes the string, so words have a
                // blank on both sides. Looking for " row " then cannot match "trowd", and a stream
                // that ends by closing its group ends in " } ".
                for (int i = 0; i < n; ++i) out += " " + Name(t[i]);
            }
            // The source was created on the open file, so it is freed before the handle is closed.
            free(src);
        }
        FLR_Close(h);
        return out + " ";
    }
    // The source type is written out because it appears only inside the body of Tokens, where the
    // compiler cannot deduce it; the three functions' types are deduced from the arguments.
    std::string Tokens5(const std::string& path, int32_t* made = nullptr) {
        return Tokens<WpfSource>(path, WpfSrc_Create, WpfSrc_NextBatch, WpfSrc_Free, made);
    }
    std::string Tokens6(const std::string& path, int32_t* made = nullptr) {
        return Tokens<Wpf6Source>(path, Wpf6Src_Create, Wpf6Src_NextBatch, Wpf6Src_Free, made);
    }
    // Groups and text are told apart first, and the range is checked before the id indexes the
    // table of words. A number of -1 counts as no number: b with 1 gives "b 1", with 0 gives "b
    // 0", with -1 just "b". Text is taken by its length and put in quotes without any escaping.
    static std::string Name(const EtxToken& t) {
        if (t.id == ETX_TOKEN_GROUP_START) return "{";
        if (t.id == ETX_TOKEN_GROUP_END) return "}";
        if (t.id == ETX_TOKEN_TEXT) return "'" + std::string(static_cast<const char*>(t.text), size_t(t.length)) + "'";
        if (t.id < 0 || t.id >= ETX_NAMED_WORDS) return "?";
        const std::string name = txt::w97::ids::kWords[t.id].name;
        return t.number != -1 ? name + " " + std::to_string(t.number) : name;
    }
};

// Words of UTF-8 text, accented letters within them. The peer's letters that code page 1252
// lacks are the same letter without its accent in ours.
std::vector<std::string> Words(const std::string& s) { return txttest::WordsOf(s, true); }

// A character that code page 1252 can encode is kept. Any other is decomposed and only the first
// part stays: a with a macron becomes a plus a combining macron, and the plain a is written.
std::string AsCp1252(const std::string& path) {
    return etxtest::Output(
        "/usr/bin/python3 -c \"import sys,unicodedata\n"
        "t=open(sys.argv[1],encoding='utf-8').read()\n"
        "o=''.join(c if c.encode('cp1252','ignore') else unicodedata.normalize('NFKD',c)[0] for c in t)\n"
        "sys.stdout.write(o)\" " + path);
}

// The body must match the peer's words in order to a share of 0.95, while the running heads are
// looked up line by line in a second run with --headers. An accented letter is asked of our text
// only if the peer's output has it.
TEST_F(WpfFiles, BothVersionsGiveTheWordsOfWpd2text) {
    if (!HaveProgram("wpd2text")) GTEST_SKIP() << "wpd2text missing";
    for (const char* fixture : {"full5", "full6"}) {
        SCOPED_TRACE(fixture);
        const std::string doc = Make(fixture);
        const std::string peerText = dir_ + "/peer.txt";
        ASSERT_EQ(std::system(("wpd2text " + doc + " >" + peerText + " 2>/dev/null").c_str()), 0) << "the peer reads it";
        // The peer writes the headers and footers first; they are found apart from the body.
        std::string peerBody = AsCp1252(peerText);
        // The body is taken to begin at the first "The ". The search minds case, so "Running head
        // of the report" does not end the heads too early.
        const size_t body = peerBody.find("The ");
        ASSERT_NE(body, std::string::npos);
        const std::string running = peerBody.substr(0, body);
        peerBody.erase(0, body);
        const std::vector<std::string> peer = Words(peerBody);
        // Guards the share below: over a handful of words, a high share would prove little.
        ASSERT_GT(peer.size(), 400u);
        const std::string ours = etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + doc + " 2>/dev/null");
        EXPECT_GE(txttest::InOrderShare(peer, Words(ours)), 0.95) << ours;
        const std::string withHeaders =
            etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat --headers " + doc + " 2>/dev/null");
        // Takes the pieces that end in a newline. An empty line gives an empty string, which is
        // found in any text, so blank lines between the heads pass.
        for (size_t at = 0, end; (end = running.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_NE(withHeaders.find(running.substr(at, end - at)), std::string::npos) << running.substr(at, end - at);
        // Every accented letter of the fixture, in the peer's order.
        for (const char* accented : {"Á", "á", "â", "é", "ñ", "ß", "å", "ç", "ü"})
            if (etxtest::ReadAll(peerText).find(accented) != std::string::npos)
                EXPECT_NE(ours.find(accented), std::string::npos) << accented;
    }
}

// LibreOffice imports WordPerfect through libwpd: its PDF's pages and its tables' rows and
// cells beside ours.
TEST_F(WpfFiles, PagesAndTablesBesideLibreOffice) {
    if (!HaveProgram("soffice") || !HaveProgram("pdfinfo")) GTEST_SKIP() << "LibreOffice or pdfinfo missing";
    const std::string five = Make("full5"), six = Make("full6");
    // A profile inside the test's folder keeps the run apart from the user's own settings and from
    // a LibreOffice that is already open. The address needs dir_ to be an absolute path.
    const std::string lo = "timeout 300 soffice -env:UserInstallation=file://" + dir_ + "/lo --headless --norestore --convert-to ";
    const std::string out = " --outdir " + dir_ + "/out ";
    etxtest::Output(lo + "pdf" + out + five + " " + six + " >/dev/null 2>&1");
    etxtest::Output(lo + "html" + out + five + " " + six + " >/dev/null 2>&1");
    for (const std::string name : {"full5", "full6"}) {
        SCOPED_TRACE(name);
        const std::string info = etxtest::Output("pdfinfo " + dir_ + "/out/" + name + ".pdf 2>/dev/null");
        const size_t at = info.find("Pages:");
        ASSERT_NE(at, std::string::npos) << "LibreOffice made no PDF";
        // Skips the six characters of "Pages:"; atoi passes over the blanks that follow.
        const int theirs = std::atoi(info.c_str() + at + 6);
        // The order of the redirections matters: the error stream is sent to the pipe first and
        // only then is the standard output dropped. The page count is read from the error stream;
        // the other order would lose both.
        const std::string said = etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + dir_ + "/" + name + ".wp 2>&1 >/dev/null");
        const size_t p = said.find("pages: ");
        ASSERT_NE(p, std::string::npos) << said;
        const int ours = std::atoi(said.c_str() + p + 7);
        EXPECT_LE(theirs, 10);
        // One page either way is allowed for differences in layout: 6 against 7 passes, 5 against
        // 7 does not.
        EXPECT_LE(std::abs(ours - theirs), 1) << "ours " << ours << ", LibreOffice's " << theirs;
    }
    // Each document's table: rows and columns as LibreOffice counts them.
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    for (const std::string name : {"full5", "full6"}) {
        SCOPED_TRACE(name);
        const std::string html = etxtest::ReadAll(dir_ + "/out/" + name + ".html");
        // The counts of rows and cells below run over the whole page, so they describe the table
        // only if there is exactly one.
        ASSERT_EQ(count(html, "<table"), 1u);
        const size_t rows = count(html, "<tr");
        ASSERT_GT(rows, 0u);
        const std::string t = name == "full5" ? Tokens5(five) : Tokens6(six);
        // The added 1 keeps the blank before intbl, without which a " row " at the very end would
        // be missed. If " intbl 0" is not found, npos plus 1 wraps to 0 and the assertion below
        // fails, as it does when " trowd" is missing.
        const size_t from = t.find(" trowd"), to = t.find(" intbl 0") + 1;
        ASSERT_LT(from, to);
        const std::string table = t.substr(from, to - from);
        // Rows are compared directly, cells through an average per row definition. For 3 rows of 2
        // cells, version 5 gives 6 edges over 3 definitions and version 6 gives 2 over 1; both are
        // 2, like 6 cells over 3 rows in the HTML.
        EXPECT_EQ(count(table, " row "), rows);
        // A row definition's cell edges: every row's in one, the table's once in six.
        EXPECT_EQ(count(table, " cellx ") / count(table, " trowd"), count(html, "<td") / rows);
    }
}

TEST_F(WpfFiles, TheWordPerfect5PrologueTablesAndCodes) {
    const std::string t = Tokens5(Make("full5", 1));
    // An entry is one unbroken run of tokens, but the order of the entries in the stream is not
    // checked. Colours count from the empty entry 0, so black is 1 and red is 2, which is why the
    // red words stand between cf 2 and cf 1. Sizes are in half points: fs 36 is 18 points.
    const char* const kExpected[] = {
        (" { rtf 1 margl 1440 margr 1440 margt 1440 margb 1440 qj nocolbal 1 quorelabstabs 1 { info { title 'Report title' }"
         " { author 'Author' } { comment 'Abstract' } { subject 'Subject' } }"),
        " deff 0 { fonttbl f 0 fttruetype 'Times New Roman' ';' f 1 ftnil 'Courier New' ';' }",
        // The colour made last is numbered 1.
        " { colortbl ';' red 0 green 0 blue 0 ';' red 200 green 0 blue 0 ';' }",
        " cf 2 'Red words follow the colour change.' cf 1",
        " { f 0 '\xC1' }",
        " b 1 'Bold words' b 0",
        " fs 36 'large words' fs 24",
        " { field { fldinst 'QUORELWPFTIME ' '3 1, 4' } }",
        " { annotation 'A comment that the reader keeps apart' }",
        " { headerl plain 'Running head of the report'",
    };
    for (const char* e : kExpected) EXPECT_NE(t.find(e), std::string::npos) << e << "\nin" << t;
    EXPECT_EQ(t.substr(t.size() - 3), " } ") << "the document's group ends the stream";
}

// The format state's edge cases, as the token sequences they must give.
TEST_F(WpfFiles, TheFormatStateGivesItsTokenSequences) {
    // The sequences of a fixture are looked for separately, so a long stream can be pinned at
    // several places without spelling out what lies between.
    struct Case {
        const char* fixture;
        std::vector<std::string> sequences;
    };
    // Distances are in twips, 1440 to the inch, so the first two tab stops lie at 1 and 2 inches.
    // Words that describe a stop or a cell come before the tx or cellx that completes it: "tldot
    // tqc tx 7200" is one centred stop with a dot leader.
    const Case kCases[] = {
        {"newspaper5",
         {" sect sbknone", " cols 2 marglsxn 1728 colno 1 colw 4032 colsr 720 colno 2 colw 4320", " 'Left.' pard",
          " par column 'Right.'"}},
        {"parallel5",
         {" trowd trgaph 360 marglsxn 1368 cellx 6120 cellx 11160", " intbl 1", " cell 'Right.'",
          " cell row 'After.'"}},
        {"span5",
         {(" clbrdrt brdrs brdrw 15 clbrdrl brdrdot brdrw 15 clbrdrb brdrdb brdrw 15 clbrdrr brdrdash brdrw 15"
           " cellx 8640 ql 'Wide' pard")}},
        {"pagesame5", {" par page sectd", " pgwsxn 12240 pghsxn 15840 sect sbknone 'Two.'"}},
        {"pagechange5", {" pgwsxn 12240 pghsxn 15840 sect 'Two.'"}},
        {"header05", {" { headerl } { headerr } 'Body.'"}},
        {"tabs5", {" pard tx 1440 tqc tx 2880 tqr tx 4320 tqdec tx 5760 tldot tqc tx 7200 qj"}},
        {"sizes5", {" fs 48 'x' fs 24 fs 36 'x' fs 24 fs 29 'x' fs 24 fs 19 'x' fs 24 fs 15 'x' fs 24"}},
    };
    for (const Case& c : kCases) {
        const std::string t = Tokens5(Make(c.fixture));
        for (const std::string& s : c.sequences) EXPECT_NE(t.find(s), std::string::npos) << c.fixture << ": " << s << "\nin" << t;
    }
    // The counterpart of pagesame5, where the same page size keeps " par page" ahead of the new
    // section.
    const std::string changed = Tokens5(Make("pagechange5"));
    EXPECT_EQ(changed.find(" par page"), std::string::npos) << "a changed size drops the pending break";
    EXPECT_EQ(Tokens5(Make("header05")).find("Never shown"), std::string::npos);
}

TEST_F(WpfFiles, TheWordPerfect6PrologueTablesAndCodes) {
    const std::string t = Tokens6(Make("full6", 1));
    // The side margins start at 0 and the inch is carried by li and ri. A table or columns set
    // those to 0 and put the 1440 in trleft or margl instead, and "intbl 0 li 1440 ri 1440"
    // restores them after the table. Green is cf 1 here, as no other colour comes before it in the
    // table.
    const char* const kExpected[] = {
        (" { rtf 1 margl 0 margr 0 margt 1440 margb 1440 li 1440 ri 1440 headery 0 footery 0 quorelfstw 240 ql"
         " deff 1 quorelfstw 227 { fonttbl f 1 fswiss fcharset 0 'Arial' '(' ' Bold' ')' ';' }"
         " { colortbl ';' red 0 green 128 blue 0 ';' }"),
        " { headerl pard ql plain 'Running head six' par } { headerr pard ql plain 'Running head six' par }",
        " b 1 'Bold six' b 0",
        " cf 1 'Green words here.'",
        " 'Kept text.'",
        " { field { fldinst 'QUORELWPFTIME ' '3 1, 4' } { fldrslt 'today' } }",
        " quorelabstabs 1 tx 1728 tqc tx 3456",
        " trowd intbl 1 li 0 ri 0 trql trleft 1440",
        " cellx 4320",
        " trhdr 0 trrh 0 { ql quorelcellspan 1 'Six00 ' cell } { ql quorelcellspan 1 'Six01 '",
        " cell } row } intbl 0 li 1440 ri 1440",
        " sect sbknone margl 0 margr 0 margl 1440 margr 1440 li 0 ri 0 nocolbal 1 cols 2 colno 1 colw 4800 colsr 600"
        " colno 2 colw 4800 'Column text",
        " sect sbknone margl 0 margr 0 cols 0 'One column again.'",
        " { footerl pard ql plain 'Running head six' par }",
        " sect sbknone } ",
    };
    for (const char* e : kExpected) EXPECT_NE(t.find(e), std::string::npos) << e << "\nin" << t;
    EXPECT_EQ(t.find("Undone"), std::string::npos) << "text between undo codes";
    EXPECT_NE(t.find(std::string(" '\xE5' ' ' '\xE4'")), std::string::npos) << "0x01 and 0x05 with a blank (0x80) between";
}

// Documents written by a line of the generator's functions, and what their tokens must hold
// and must not.
TEST_F(WpfFiles, EdgeCasesOfBothReaders) {
    struct Case {
        const char* python;  // the document's bytes, in the generator's terms
        bool six;
        // Adjacent tokens prove that nothing came between: "'kept' par" also shows that the text
        // between the 0x8e codes is gone. The summary's fields come out in an order of their own:
        // the bytes hold title, subject, author, abstract and keywords, the tokens give title,
        // author, keywords, comment and subject.
        const char* holds;
        // Null where there is nothing to rule out.
        const char* lacks;
    } const kCases[] = {
        {"document5(paragraphs5(['Before.']) + b'\\0' + paragraphs5(['After.']))", false, "'Before.' par", "After."},
        {"document5(b'one\\x0dtwo\\x0a')", false, "'one' ' ' softline 'two' par", nullptr},
        {"document5(font5(7, 12) + b'x\\x0a', fonts=['Only'])", false, " f 0 fs 24 'x'", nullptr},
        {"document5(b'x\\x0a', summary=b'D' * 26 + b'Title'.ljust(68) + bytes(21) + b'Subj'.ljust(161) + "
         "b'Auth'.ljust(61) + bytes(61) + b'Abstract'.ljust(781) + bytes(161) + b'Keys'.ljust(161) + b'\\xff')",
         false, "{ info { title 'Title' } { author 'Auth' } { keywords 'Keys' } { comment 'Abstract' } { subject 'Subj' } }",
         nullptr},
        {"document5(b'')", false, " { fonttbl f 0 'Courier;' } } ", "colortbl"},
        {"document5(b'x\\x0a')", false, "'Courier;' } 'x' par", "colortbl"},
        {"document6(b'\\x80one\\x80two' + HRT6)", true, " ' ' 'one two' par", nullptr},
        {"document6(b'kept\\x8ehidden\\x8e\\x8dmore\\x8d' + HRT6)", true, "'kept' par", "more"},
        {"document6(run6('Found') + HRT6, [(0x55, 0, font6('Times'))], index_field=0)", true,
         "{ fonttbl f 1 fswiss fcharset 0 'Times' ';' }", nullptr},
        {"document6(var6(0xD4, 0x20) + run6('d') + var6(0xD4, 0x21))", true,
         "{ field { fldinst 'QUORELWPFTIME ' '3 1, 4' } { fldrslt 'd' } }", nullptr},
        {"document6(var6(0xD4, 0x2A, bytes(8)) + var6(0xD0, 11, bytes(2)) + run6('c'))", true,
         "'c' cell } row } sect sbknone } ", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.python);
        const std::string path = dir_ + "/edge.wp";
        // The expression passes through C++, then a double-quoted shell argument, then Python. A
        // byte is therefore written \\x80 in the table, and strings in it take single quotes,
        // since a double quote would end the argument. The change of folder lets Python import
        // wpfmake, and a Python error gives a nonzero status that stops the test.
        ASSERT_EQ(std::system(("cd " VX_TEST_SOURCE_DIR " && /usr/bin/python3 -c \"from wpfmake import *; import sys; "
                               "open(sys.argv[1], 'wb').write(" + std::string(c.python) + ")\" " + path).c_str()),
                  0);
        const std::string t = c.six ? Tokens6(path) : Tokens5(path);
        EXPECT_NE(t.find(c.holds), std::string::npos) << t;
        if (c.lacks) EXPECT_EQ(t.find(c.lacks), std::string::npos) << t;
    }
}

TEST_F(WpfFiles, EncryptedDocumentsAreNotReadAndLogOneLine) {
    for (const char* fixture : {"encrypted5", "encrypted6"}) {
        SCOPED_TRACE(fixture);
        const std::string doc = Make(fixture);
        txttest::ProcessLog::Get().Begin();
        FLR_FileSpec spec = txttest::Spec(dir_, std::string(fixture) + ".wp");
        char source = 0;
        // The word "encrypted" fills places 0 to 8, so place 9 holds the version digit that picks
        // the reader.
        const int32_t r = fixture[9] == '5' ? iTXT_WpfSrcRead(&source, &spec, nullptr) : iTXT_Wpf6SrcRead(&source, &spec, nullptr);
        const std::string log = txttest::ProcessLog::Get().End();
        EXPECT_EQ(r, -1);
        size_t lines = 0;
        // Counts the word rather than lines. A message that also named the file encrypted5.wp
        // would count twice and fail.
        for (size_t at = log.find("encrypted"); at != std::string::npos; at = log.find("encrypted", at + 1)) ++lines;
        EXPECT_EQ(lines, 1u) << log;
    }
}

TEST_F(WpfFiles, DamagedFilesGiveABoundedDocument) {
    // Codes cut short, codes claiming more than the file holds, a packet past the end, headers
    // nested twenty deep and an index block that points back to itself.
    int32_t made = -1;
    // Success means that the reader is still created, that the text ahead of the damage survives,
    // and that the stream comes to an end, since Tokens loops until the reader stops.
    const std::string t5 = Tokens5(Make("stress5"), &made);
    EXPECT_EQ(made, 0);
    EXPECT_NE(t5.find("'Before the damage.' par"), std::string::npos) << t5;
    const std::string t6 = Tokens6(Make("stress6"), &made);
    EXPECT_EQ(made, 0);
    EXPECT_NE(t6.find("'Before the damage.' par"), std::string::npos) << t6;
    EXPECT_NE(t6.find(" sect sbknone } "), std::string::npos);
    // Every prefix of a real document is a document too.
    const std::string full = etxtest::ReadAll(Make("full5", 2));
    // Tries lengths 0, 37, 74 and so on, beginning with an empty file. Even that must give a
    // closed group; the answer "no file" has no brace, so a file that fails to open is caught as
    // well.
    for (size_t cut = 0; cut < full.size(); cut += 37) {
        Write("cut.wp", full.substr(0, cut));
        EXPECT_NE(Tokens5(dir_ + "/cut.wp").find(" }"), std::string::npos) << cut;
    }
}

// Looks up pairs of set and character one at a time. Set 0 gives 'A' as itself, and several
// characters may share a byte, as 80 and 81 of set 1 both give '0'. A set with mapped characters
// can still have gaps: set 4 maps 75 but not 2.
TEST(WpfCharacters, TheMapOfExtendedCharacters) {
    struct Case {
        uint8_t set, character;
        int byte;  // -1: nothing written
    } const kCases[] = {
        {0, 'A', 'A'}, {1, 80, '0'}, {1, 81, '0'}, {1, 18, 0x02}, {1, 26, 0xC1}, {1, 137, 'i'}, {1, 140, 'J'},
        {1, 233, 'u'}, {1, 166, 0x8C}, {2, 1, 0x85}, {2, 12, '\''}, {3, 1, -1}, {4, 75, 0x89}, {4, 41, 0x99},
        {4, 2, -1}, {5, 6, 0x84}, {6, 220, '/'}, {6, 40, 0x83}, {12, 1, -1}, {1, 22, -1},
    };
    for (const Case& c : kCases) {
        const uint8_t* b = WpfSrc_MapCharacter(c.set, c.character);
        SCOPED_TRACE(std::to_string(c.set) + "/" + std::to_string(c.character));
        if (c.byte < 0) {
            EXPECT_EQ(b, nullptr);
        } else {
            // Stops the test before a null pointer would be read on the next line.
            ASSERT_NE(b, nullptr);
            // The byte is unsigned, so 0xC1 compares as 193 with the table's int and not as a
            // negative number.
            EXPECT_EQ(*b, c.byte);
        }
    }
}

}  // namespace
