// The Word 6 reader: documents written by w6make.py, first shown to give their intended text
// in LibreOffice, then read through officecat beside LibreOffice's text and PDF; the modifier
// table's edge cases as tokens; a FIB cut short and a Word 97 file handed to this reader.
#include "run_cache.h"
#include "txt_script.h"
#include "wrd.h"
#include "wrd97ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

using namespace txttest;
using txt::w97::ids::Id;
namespace fs = std::filesystem;

// Each name serves three times: as the argument to w6make.py, as the base name of the .doc it
// writes, and as the name of LibreOffice's text and PDF. A kind added here is converted in
// SetUpTestSuite and checked by both tests that loop over this list.
const char* const kKinds[] = {"plain", "complex", "styles", "table", "notes", "picture", "drawn", "numbered", "outline", "objectpool", "annotated"};

// The path `command -v` prints is thrown away, so the output starts with "yes" only when the shell
// finds the tool; empty output gives npos, which is not 0.
bool Have(const std::string& tool) { return etxtest::Output("command -v " + tool + " >/dev/null && echo yes").find("yes") == 0; }

// Lines without blank ones, white space runs as one space, a page's form feed dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string norm;
        for (unsigned char c : line) {
            // Drops the bytes of a UTF-8 byte order mark one by one, wherever they stand in a
            // line. Other characters may hold the same bytes, so a comparison is fair only when
            // both texts pass through here. A form feed is dropped before the white space test and
            // so leaves no space of its own.
            if (c == 0xEF || c == 0xBB || c == 0xBF || c == '\f' || c == '\r') continue;
            if (std::isspace(c)) {
                // A space is added only after something that is not one, which also removes
                // leading blanks: "  a \t b " becomes "a b" once the loop below has cut the last
                // space.
                if (!norm.empty() && norm.back() != ' ') norm += ' ';
            } else {
                norm += char(c);
            }
        }
        while (!norm.empty() && norm.back() == ' ') norm.pop_back();
        if (!norm.empty()) out.push_back(norm);
    }
    return out;
}

// The fixtures once for the suite: each document, its intended text, LibreOffice's text and PDF.
class Word6 : public ScriptedEtx {
protected:
    // Made once a run: LibreOffice's text and PDF of each fixture take seconds.
    static void SetUpTestSuite() {
        // Leaves dir empty, which the tests that need the fixtures take as their sign to skip.
        if (!Have("soffice")) return;
        dir = etxtest::TempDir("wrd6");
        const std::string maker = VX_TEST_SOURCE_DIR "/w6make.py";
        std::error_code ec;
        // The script's size in bytes is part of the key, so a w6make.py of another size asks for a
        // set under another key.
        const std::string key = "wrd6-fixtures-" + std::to_string(fs::file_size(maker, ec));
        const bool made = vxtest::FromRunCache(key, dir, [&] {
            std::string kinds;
            for (const char* k : kKinds) {
                etxtest::Output("/usr/bin/python3 " + maker + " " + k + " " + dir + "/" + k + ".doc");
                kinds += std::string(" ") + k + ".doc";
            }
            // This one stays out of `kinds`, so LibreOffice does not convert it here; it serves
            // the tests of a refused document.
            etxtest::Output("/usr/bin/python3 " + maker + " shortfib " + dir + "/shortfib.doc");
            // A profile of its own under dir keeps this run apart from the user's LibreOffice
            // settings and from an instance already running on them. All kinds go into one command
            // line, so the program starts once per output format.
            const std::string lo = "cd " + dir + " && timeout 180 soffice -env:UserInstallation=file://" + dir + "/lo --headless ";
            etxtest::Output(lo + "--convert-to 'txt:Text (encoded):UTF8' --outdir lotxt" + kinds + " >/dev/null 2>&1");
            etxtest::Output(lo + "--convert-to pdf --outdir lopdf" + kinds + " >/dev/null 2>&1");
            // The profile is only needed while converting; it goes before the fixtures are handed
            // over.
            fs::remove_all(dir + "/lo", ec);
            // The first kind's text and PDF stand for the whole set. A single other kind that
            // failed to convert shows up later, as an empty text in its own test.
            return fs::exists(dir + "/lotxt/plain.txt") && fs::exists(dir + "/lopdf/plain.pdf");
        });
        if (!made) dir.clear();
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // A file that is not there reads as an empty string, since cat's complaint is thrown away.
    // Callers have to rule that case out themselves.
    static std::string Read(const std::string& path) { return etxtest::Output("cat " + path + " 2>/dev/null"); }
    static std::string dir;
};
std::string Word6::dir;

TEST_F(Word6, EveryFixtureGivesItsIntendedTextInLibreOffice) {
    if (dir.empty()) GTEST_SKIP() << "LibreOffice missing";
    for (const char* k : kKinds) {
        SCOPED_TRACE(k);
        const std::vector<std::string> want = Lines(Read(dir + "/" + k + ".doc.txt"));
        // Without this, a missing expected text and a missing LibreOffice text would both be empty
        // and compare equal.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Lines(Read(dir + "/lotxt/" + k + ".txt")), want);
    }
}

// Ours may add what LibreOffice's text leaves out (footnote texts at the page's foot, a
// table row's end): its paragraphs are LibreOffice's, in order, with nothing between them
// but such lines.
TEST_F(Word6, OfficecatGivesLibreOfficesParagraphsAndPages) {
    if (dir.empty()) GTEST_SKIP() << "LibreOffice missing";
    for (const char* k : kKinds) {
        SCOPED_TRACE(k);
        const std::string doc = dir + "/" + k + ".doc";
        // Standard error is taken in as well, because the "pages: " line is searched for below;
        // the tests that compare the text alone discard it.
        const std::string ours = etxtest::Output("timeout 60 " VX_ENGINE_DIR "/officecat " + doc + " 2>&1");
        const std::vector<std::string> lo = Lines(Read(dir + "/lotxt/" + k + ".txt"));
        std::vector<std::string> mine = Lines(ours);
        size_t at = 0;
        // `at` moves on only when our line equals the LibreOffice line awaited, so extra lines are
        // passed over while order still counts. With LibreOffice's A, B: ours A, x, B ends at 2
        // and passes; ours B, A ends at 1 and fails.
        for (const std::string& line : mine)
            if (at < lo.size() && line == lo[at]) ++at;
        EXPECT_EQ(at, lo.size()) << ours;
        const std::string pages = etxtest::Output("pdfinfo " + dir + "/lopdf/" + k + ".pdf 2>/dev/null | sed -n 's/^Pages: *//p'");
        const size_t p = ours.find("pages: ");
        ASSERT_NE(p, std::string::npos);
        // The 7 skips the length of "pages: ", and atoi stops at the first character after the
        // number. One page of difference is allowed, and the check is left out when pdfinfo
        // printed nothing.
        if (!pages.empty()) EXPECT_LE(std::abs(std::atoi(ours.c_str() + p + 7) - std::atoi(pages.c_str())), 1);
    }
}

TEST_F(Word6, HeadersAndFootersStandWhereLibreOfficeHasThem) {
    if (dir.empty()) GTEST_SKIP() << "LibreOffice missing";
    const std::string ours = etxtest::Output("timeout 60 " VX_ENGINE_DIR "/officecat --headers " + dir + "/notes.doc 2>/dev/null");
    const std::string lo = etxtest::Output("pdftotext -f 1 -l 1 " + dir + "/lopdf/notes.pdf - 2>/dev/null");
    for (const char* line : {"Running header", "Running footer"}) {
        // LibreOffice's page is checked first, so a fixture without the header or footer is told
        // apart from a reader that loses it.
        EXPECT_NE(lo.find(line), std::string::npos) << lo;
        EXPECT_NE(ours.find(line), std::string::npos) << ours;
    }
    // the header above the text, the footer below it
    EXPECT_LT(ours.find("Running header"), ours.find("Text with a note"));
    // A footer that was not found would give npos, the largest value, and pass here; the loop
    // above has already failed the test in that case.
    EXPECT_GT(ours.find("Running footer"), ours.find("The second paragraph"));
}

TEST_F(Word6, ParagraphNumbersAreLibreOffices) {
    if (dir.empty()) GTEST_SKIP() << "LibreOffice missing";
    for (const char* k : {"numbered", "outline"}) {
        SCOPED_TRACE(k);
        const std::string doc = dir + "/" + k + ".doc";
        // Full equality this time, not the in-order match used for the other kinds: the numbers
        // are part of the lines, and an extra line or a different number on our side fails.
        EXPECT_EQ(Lines(etxtest::Output("timeout 60 " VX_ENGINE_DIR "/officecat " + doc + " 2>/dev/null")),
                  Lines(Read(dir + "/lotxt/" + k + ".txt")));
    }
}

TEST_F(Word6, AShortFibGivesMinusOneAndAWord97FileNoCrash) {
    if (dir.empty()) GTEST_SKIP() << "LibreOffice missing";
    FLR_FileSpec spec{};
    FLR_SplitPath((dir + "/shortfib.doc").c_str(), spec.folder, spec.name);
    EXPECT_EQ(iTXT_WrdSrcRead(&g_source, &spec, nullptr), -1);
    // The refusal has to come before anything is sent, otherwise a caller that goes on to another
    // reader would already hold part of a document.
    EXPECT_TRUE(g.tokens.empty());
    // A Word 97 document read as Word 6: whatever it gives, it ends.
    Write("w97.txt", "A Word 97 document.\n");
    etxtest::Output("cd " + dir_ + " && timeout 120 soffice -env:UserInstallation=file://" + dir_ +
                    "/lo --headless --convert-to 'doc:MS Word 97' w97.txt >/dev/null 2>&1");
    ASSERT_TRUE(fs::exists(dir_ + "/w97.doc"));
    FLR_SplitPath((dir_ + "/w97.doc").c_str(), spec.folder, spec.name);
    const int32_t read = iTXT_WrdSrcRead(&g_source, &spec, nullptr);
    EXPECT_TRUE(read == 0 || read == -1);
}

// Read within the entry, the document ends with its group and no empty append; paused after
// the first append, the rest comes batch by batch and the paragraphs are all there.
TEST_F(Word6, APausedReadGoesOnWhereItStopped) {
    if (dir.empty()) GTEST_SKIP() << "LibreOffice missing";
    const std::string doc = dir_ + "/big.doc";
    etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/w6make.py big " + doc);
    FLR_FileSpec spec{};
    FLR_SplitPath(doc.c_str(), spec.folder, spec.name);
    // First a read without a pause, to get the paragraph and token counts that the paused read is
    // measured against.
    ASSERT_EQ(iTXT_WrdSrcRead(&g_source, &spec, nullptr), 0);
    ASSERT_FALSE(g.tokens.empty());
    EXPECT_EQ(g.tokens.back().id, ETX_TOKEN_GROUP_END);
    EXPECT_EQ(g.emptyAppends, 0);
    // No pause was asked for, so the reader must not have left a continue function behind.
    EXPECT_EQ(g.next, nullptr);
    const auto pars = [](const std::vector<Token>& t) { return std::count_if(t.begin(), t.end(), [](const Token& k) { return k.id == ETX_TOKEN_PAR; }); };
    const auto whole = pars(g.tokens);
    EXPECT_EQ(whole, 4000);
    const size_t all = g.tokens.size();
    // Clears the first read's tokens; otherwise they would be counted again below. A delayAfter of
    // 0 then asks for the pause at the very first append.
    g = Script{};
    g.delayAfter = 0;
    ASSERT_EQ(iTXT_WrdSrcRead(&g_source, &spec, nullptr), 0);
    ASSERT_NE(g.next, nullptr) << "no pause";
    EXPECT_EQ(g.appends, 1);
    std::vector<int> batches;
    // From here the document is in two parts: g.tokens holds what came before the pause, `rest`
    // what the continue calls gave.
    std::vector<Token> rest = Drain(g.state, g.next, &batches);
    EXPECT_GT(batches.size(), 10u);
    EXPECT_EQ(pars(g.tokens) + pars(rest), whole);
    // The sum must match exactly: a token lost or sent twice where two batches meet would change
    // it, even if the paragraph count still agreed.
    EXPECT_EQ(g.tokens.size() + rest.size(), all);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().id, ETX_TOKEN_GROUP_END);
}

TEST_F(Word6, FieldMarksNestAndStrayOnesAreLeftOut) {
    const std::string doc = dir_ + "/fields.doc";
    etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/w6make.py fields " + doc);
    FLR_FileSpec spec{};
    FLR_SplitPath(doc.c_str(), spec.folder, spec.name);
    ASSERT_EQ(iTXT_WrdSrcRead(&g_source, &spec, nullptr), 0);
    // `lowest` starts at the value it must keep. For { a { b } } the depths after each token are 1
    // 1 2 2 1 0; the last token is left out, since it rightly closes the document's group, and the
    // minimum stays 1. An end mark too many earlier on would bring it to 0.
    int depth = 0, lowest = 1;
    for (const Token& t : g.tokens) {
        depth += t.id == ETX_TOKEN_GROUP_START ? 1 : t.id == ETX_TOKEN_GROUP_END ? -1 : 0;
        if (&t != &g.tokens.back()) lowest = std::min(lowest, depth);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_GE(lowest, 1) << "the document's group closed early";
    // { field { fldinst ... } { fldrslt flddirty ... } }
    const auto at = std::find_if(g.tokens.begin(), g.tokens.end(), [](const Token& t) { return t.id == Id("field"); });
    ASSERT_NE(at, g.tokens.end());
    EXPECT_EQ((at + 1)->id, ETX_TOKEN_GROUP_START);
    EXPECT_EQ((at + 2)->id, Id("fldinst"));
    EXPECT_NE(g.text.find("Stray  end  marks."), std::string::npos) << g.text;
}

TEST_F(Word6, FirstPageStoriesNeedThreeCharactersAndSeparatorsATable) {
    const auto read = [&](const char* kind) {
        // Each call starts from an empty script, so g.text afterwards belongs to the kind just
        // read; checks on it must come before the next call. The ids are returned as a copy for
        // the same reason.
        g = Script{};
        const std::string doc = dir_ + "/" + kind + ".doc";
        etxtest::Output("/usr/bin/python3 " VX_TEST_SOURCE_DIR "/w6make.py " + std::string(kind) + " " + doc);
        FLR_FileSpec spec{};
        FLR_SplitPath(doc.c_str(), spec.folder, spec.name);
        EXPECT_EQ(iTXT_WrdSrcRead(&g_source, &spec, nullptr), 0);
        return std::vector<int32_t>(g.ids);
    };
    // Counts a control word by its name, looked up in kWords. A name that is not in the table
    // leaves the id at -1, so a misspelt word would make an expected count of 0 pass without
    // testing anything.
    const auto has = [](const std::vector<int32_t>& ids, const char* word) {
        int32_t id = -1;
        for (const EtxControlWord& w : txt::w97::ids::kWords)
            if (std::strcmp(w.name, word) == 0) id = w.tokenId;
        return std::count(ids.begin(), ids.end(), id);
    };
    std::vector<int32_t> ids = read("titlepage");
    EXPECT_EQ(has(ids, "header"), 1);
    EXPECT_EQ(has(ids, "headerf"), 0) << "a story of two characters";
    EXPECT_EQ(has(ids, "footerf"), 1);
    EXPECT_NE(g.text.find("First footer"), std::string::npos);
    EXPECT_EQ(has(ids, "info"), 1);
    // With no info group expected, the three tables must still be written, once each.
    ids = read("separators");
    EXPECT_EQ(has(ids, "info"), 0);
    for (const char* word : {"colortbl", "fonttbl", "stylesheet"}) EXPECT_EQ(has(ids, word), 1) << word;
    EXPECT_NE(g.text.find("Only text."), std::string::npos);
}

TEST_F(Word6, AnAnnotationIsHiddenTextAndAnEndnoteANoteApart) {
    if (dir.empty()) GTEST_SKIP() << "LibreOffice missing";
    FLR_FileSpec spec{};
    FLR_SplitPath((dir + "/annotated.doc").c_str(), spec.folder, spec.name);
    ASSERT_EQ(iTXT_WrdSrcRead(&g_source, &spec, nullptr), 0);
    // Gives the first token whose text contains s, or the end iterator. The comparisons below use
    // these positions as the order in the document.
    const auto text = [&](const char* s) {
        return std::find_if(g.tokens.begin(), g.tokens.end(), [&](const Token& t) { return t.text.find(s) != std::string::npos; });
    };
    // { v 1 ... the comment ... } at its reference
    auto comment = text("The comment.");
    ASSERT_NE(comment, g.tokens.end());
    // The reversed search starts at the token just before the comment and walks back, so it finds
    // the nearest `v` ahead of it and not the first one in the document.
    auto v = std::find_if(std::make_reverse_iterator(comment), g.tokens.rend(), [](const Token& t) { return t.id == Id("v"); });
    ASSERT_NE(v, g.tokens.rend());
    EXPECT_EQ(v->number, 1);
    EXPECT_LT(text("Text with a comment"), comment);
    EXPECT_LT(comment, text(" and an endnote"));
    // { footnote ftnalt pard plain { ... } }
    const auto note = std::find_if(g.tokens.begin(), g.tokens.end(), [](const Token& t) { return t.id == Id("footnote"); });
    ASSERT_NE(note, g.tokens.end());
    // In RTF, ftnalt right after footnote is what makes the note an endnote.
    EXPECT_EQ((note + 1)->id, Id("ftnalt"));
    EXPECT_LT(note, text("The endnote."));
    EXPECT_LT(text("The endnote."), text("The last paragraph."));
}

// The hub tries the bridge when this reader gives -1: with the converter present, LibreOffice runs.
TEST_F(Word6, TheHubTriesTheBridgeForAShortFib) {
    if (dir.empty()) GTEST_SKIP() << "LibreOffice missing";
    // The same file gives -1 when read directly, so a page count here shows that the hub still got
    // a document by another way.
    const std::string out = etxtest::Output("timeout 120 " VX_ENGINE_DIR "/officecat " + dir + "/shortfib.doc 2>&1");
    EXPECT_NE(out.find("pages:"), std::string::npos) << out;
}

// A reader over a document with a style sheet of its own, writing into its array only.
class Word6Modifiers : public ScriptedEtx {
protected:
    void SetUp() override {
        ScriptedEtx::SetUp();
        doc_.stream = nullptr;
        r_.doc = &doc_;
        r_.tokens = tokens_;
        r_.arena = &arena_;
        // A vector that grows moves its bytes. The room reserved up front keeps addresses into the
        // arena valid for the first 65,536 bytes.
        arena_.reserve(65536);
        r_.source = &g_source;
        txt::wrd::Wrd_ResetCounters(&r_);
        std::memset(r_.numbers.formats, 255, sizeof r_.numbers.formats);
    }
    // Parses raw modifier bytes, each a code followed by its operand, into the list the tests
    // apply. The flag bits the parser also reports are dropped here.
    static txt::wrd::WrdSprmList List(std::vector<uint8_t> grpprl) {
        txt::wrd::WrdSprmList l;
        uint8_t bits = 0;
        txt::wrd::Wrd_ReadModifierList(grpprl.data(), int32_t(grpprl.size()), &l, nullptr, nullptr, &bits);
        return l;
    }
    // The words written, "name" or "name=value".
    std::vector<std::string> Words() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < r_.count; ++i) {
            const EtxToken& t = tokens_[i];
            std::string s;
            for (const EtxControlWord& w : txt::w97::ids::kWords)
                if (w.tokenId == t.id && w.name[0]) s = w.name;
            if (t.id == ETX_TOKEN_GROUP_START) s = "{";
            if (t.id == ETX_TOKEN_GROUP_END) s = "}";
            // The `else` on the following line belongs to this `if`: a text token shows its
            // characters only, while any other token, a group mark included, also shows its number
            // unless that is kNoValue. The text is taken by its length, not up to a zero byte.
            if (t.id == ETX_TOKEN_TEXT) s = "'" + std::string(static_cast<const char*>(t.text), size_t(t.length)) + "'";
            else if (t.number != txt::wrd::kNoValue) s += "=" + std::to_string(t.number);
            out.push_back(s);
        }
        // Emptying the array makes each call return only what was written since the last one. A
        // call whose result is ignored is therefore a way to discard words.
        r_.count = 0;
        return out;
    }
    txt::wrd::WrdDocument doc_{};
    txt::wrd::WrdReader r_{};
    EtxToken tokens_[txt::wrd::kTokens];
    std::vector<char> arena_;
};

TEST_F(Word6Modifiers, EdgeCasesAsTokens) {
    using V = std::vector<std::string>;
    // Operands are low byte first: 0xA0 0x05 is 0x05A0, the 1440 of tx, and 0xD0 0x02 is 720. In
    // "shading with colours" the low byte 0x21 holds 1 in its low five bits and 1 in the bits
    // above, giving cfpat and cbpat, while the pattern 2 starts at bit 10. "sign and magnitude"
    // reads 0x8010 as a sign bit and 16, hence -16, where two's complement would give -32752.
    const struct {
        const char* name;
        std::vector<uint8_t> grpprl;
        V words;
    } cases[] = {
        {"shading 62", {47, 0x00, 62 << 2}, V{"shading=9700"}},
        {"shading 61", {47, 0x00, 61 << 2}, V{"shading=9750"}},
        {"shading with colours", {47, 0x21, 2 << 2}, V{"shading=500", "cfpat=1", "cbpat=1"}},
        {"border 0xFFFF", {38, 0xFF, 0xFF}, V{"brdrt", "brdrw=0"}},
        {"border 0", {40, 0x00, 0x00}, V{"brdrb", "brdrw=-1"}},
        {"single border", {39, 0x09, 0x00}, V{"brdrl", "brdrs", "brdrw=15"}},
        // added count 2, but room for one stop only
        {"short tab operand", {15, 5, 0, 2, 0xA0, 0x05, 0x01}, V{"quoreltabclose=0", "tqc", "tx=1440"}},
        {"tab change", {15, 7, 1, 0xD0, 0x02, 1, 0xA0, 0x05, 0x09}, V{"quoreltabclose=0", "quoreltabdel=720", "tqc", "tldot", "tx=1440"}},
        {"sprm 23 short", {23, 9, 1, 0xD0, 0x02, 0x10, 0x00, 2, 0xA0, 0x05, 0x02},
         V{"quoreltabclose=16", "quoreltabdel=720", "tqr", "tx=1440"}},
        {"bold and size", {85, 1, 99, 24, 0}, V{"b=1", "fs=24"}},
        {"sign and magnitude", {45, 0x10, 0x80}, V{"absh=-16"}},
        {"justify", {5, 3}, V{"qj"}},
        {"past the list", {93, 2}, V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const txt::wrd::WrdSprmList l = List(c.grpprl);
        txt::wrd::Wrd_ApplyList(&r_, &l, 0);
        EXPECT_EQ(Words(), c.words);
    }
}

TEST_F(Word6Modifiers, ACharacterStyleOverRunModifiersResetsFirst) {
    txt::wrd::WrdStyle normal{0, 1, 4095, 0, {0}, List({99, 24, 0})};
    txt::wrd::WrdStyle emphasis{1, 2, 4095, 1, {0}, List({86, 1})};
    doc_.styles = {normal, emphasis};
    const uint8_t bits = txt::wrd::Wrd_ApplyStyle(&r_, 1);
    // Throws away the words the style itself wrote, so that the next call shows the run's words
    // alone.
    Words();
    const txt::wrd::WrdSprmList run = List({85, 1});
    txt::wrd::Wrd_ApplyList(&r_, &run, bits);
    // The run's bold comes after a reset: plain and the size 20, then the 24 from the first
    // style's list. The italic of the character style is not written again.
    EXPECT_EQ(Words(), (std::vector<std::string>{"plain", "fs=20", "fs=24", "b=1"}));
    // a style based on itself applies once
    doc_.styles[1].base = 1;
    txt::wrd::Wrd_ApplyStyle(&r_, 1);
    EXPECT_EQ(Words().size(), 4u);  // plain, fs 20, fs 24 (the reset) and i
}

TEST_F(Word6Modifiers, OutlineLevelTwelveWithoutTextsWritesNothing) {
    // One length byte, then the 52 bytes it announces; the indexes set further down count from
    // that length byte.
    std::vector<uint8_t> anld(1 + 52, 0);
    anld[0] = 52;
    // Set to something other than 0 so that the check below can see the call reset it.
    r_.numbers.since = 5;
    r_.outlineLevel = 12;
    txt::wrd::Wrd_ParagraphNumber(&r_, anld.data(), int32_t(anld.size()));
    EXPECT_TRUE(Words().empty());
    EXPECT_EQ(r_.numbers.since, 0);
    // a decimal level-10 number with "." after it, twice: 1 then 2
    anld[3] = 1, anld[11] = 1, anld[21] = '.';
    r_.outlineLevel = 10;
    txt::wrd::Wrd_ParagraphNumber(&r_, anld.data(), int32_t(anld.size()));
    EXPECT_EQ(Words(), (std::vector<std::string>{"{", "pntext", "f=0", "'1'", "'.'", "tab", "}"}));
    // Clearing the flag lets the next call write a number again, as for a new paragraph; the count
    // itself is kept, which is why 2 follows.
    r_.numbers.written = false;
    txt::wrd::Wrd_ParagraphNumber(&r_, anld.data(), int32_t(anld.size()));
    // Index 3 is the number's text, after the group start, pntext and f=0.
    EXPECT_EQ(Words()[3], "'2'");
    // an operand cut short reads no further than its length byte
    std::vector<uint8_t> cut = {3, 0, 0, 1};
    r_.numbers.written = false;
    txt::wrd::Wrd_ParagraphNumber(&r_, cut.data(), int32_t(cut.size()));
    EXPECT_FALSE(Words().empty());
}

TEST_F(Word6Modifiers, OperandSizesStayInsideTheirList) {
    // In the long tab form, 255 is no length: the size follows from the counts. One deleted stop
    // takes 4 bytes and one added stop 3, so with the two count bytes 1 + 4 + 1 + 3 = 9 bytes
    // follow, just what the list holds. Three deleted stops would need 12 bytes where one is left,
    // so that modifier is dropped. After the unknown code 250, the length 2 leads straight to the
    // next modifier, 85.
    const struct { std::vector<uint8_t> grpprl; size_t count; } cases[] = {
        {{85, 1, 86, 1}, 2},
        {{85}, 0},               // operand past the end
        {{12, 60, 1, 2}, 0},     // a length byte beyond the list
        {{0, 0, 85, 1}, 1},      // zero bytes skipped
        {{23, 255, 1, 0, 0, 0, 0, 1, 0, 0, 0}, 1},  // the long tab form: 1 deleted, 1 added
        {{23, 255, 3, 0}, 0},
        {{250, 2, 1, 1, 85, 0}, 2},  // unknown: a length byte
    };
    for (const auto& c : cases) EXPECT_EQ(List(c.grpprl).sprms.size(), c.count);
}

TEST_F(Word6Modifiers, OldBordersAndTableRows) {
    EXPECT_EQ(txt::wrd::Wrd_OldBorder(0x0040), 9);
    // the single hairline form takes 3 below the type
    EXPECT_EQ(txt::wrd::Wrd_OldBorder(0x0049), 25);
    EXPECT_EQ(txt::wrd::Wrd_OldBorder(0), 0);
    // a row of two cells with the row end: the row, then its end
    std::vector<uint8_t> def = {190, 0, 0, 2, 0, 0, 0x40, 0x0B, 0x80, 0x16};
    for (int i = 0; i < 2; ++i)
        for (uint16_t v : {0, 9, 9, 9, 9}) def.push_back(uint8_t(v)), def.push_back(uint8_t(v >> 8));
    // The stored length is one more than the bytes that follow its two-byte field: 30 bytes in
    // all, 27 after the field, 28 written. It has to be set before the insertion below, which
    // shifts the field away from index 1.
    def[1] = uint8_t(def.size() - 2);
    def.insert(def.begin(), {24, 1});
    const txt::wrd::WrdSprmList row = List(def);
    ASSERT_EQ(row.sprms.size(), 2u);
    // Follows the order the row's words are expected in: the table words are checked as intbl
    // first and trleft second, and the row end comes only from Wrd_TableMark.
    txt::wrd::Wrd_Tables(&r_, &row, nullptr);
    txt::wrd::Wrd_ApplyList(&r_, &row, 0);
    r_.state = 0x01;
    txt::wrd::Wrd_TableMark(&r_);
    const std::vector<std::string> w = Words();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0], "intbl=1");
    EXPECT_EQ(w[1], "trleft=0");
    // The definition holds three edges, 0, 0x0B40 and 0x1680. The first is the row's left side;
    // the other two are the cells' right edges, 2880 and 5760, each written once.
    EXPECT_EQ(std::count(w.begin(), w.end(), "cellx=2880"), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), "cellx=5760"), 1);
    EXPECT_EQ(w.back(), "row");  // the next paragraph is not in the table: no trowd
}

}  // namespace
