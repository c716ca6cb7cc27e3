// The group reader over real RTF: the joined text of the tree against LibreOffice's text
// export of the same files, and a file against LibreOffice's own RTF of it; then the reader's
// edge cases as one table of small documents.
#include "etx_reader_util.h"
#include "etx_test_util.h"
#include "etxodoc.h"
#include "etxofont.h"
#include "etxopgh.h"
#include "etxosect.h"
#include "etxospc.h"
#include "etxotab.h"
#include "etxotext.h"
#include "etxrdr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace etx;
using etxtest::Normalised;
using etxtest::ReadRtf;
using etxtest::TreeText;
using etxtest::Utf8From1252;

const char* kLatex =
    "\\documentclass{article}\\begin{document}\\section{Intro}Plain text with \\textbf{bold} and "
    "\\emph{italic} words.\n\nA second paragraph.\\end{document}\n";
const char* kPerl =
    "use RTF::Writer; my $r = RTF::Writer->new_to_file($ARGV[0]); $r->prolog('title' => 'x');"
    "$r->paragraph(\\'\\b', 'Bold start', \\'\\b0', ' then plain.'); $r->paragraph('Second line {braces}');"
    "$r->paragraph(\\'\\qc', 'Centred'); $r->close;";

struct Peer {
    std::string name, rtf, text, rewritten;
};

// Every RTF file of the writers with LibreOffice's text of each (`text`) or LibreOffice's
// RTF of each, made with one run of LibreOffice.
std::vector<Peer> Peers(bool text) {
    std::vector<Peer> out;
    const std::string dir = etxtest::TempDir("etx-peers");
    if (dir.empty()) return out;
    namespace fs = std::filesystem;
    fs::create_directories(dir + "/in");
    int n = 0;
    auto add = [&](const std::string& name, const std::string& bytes) {
        if (bytes.empty()) return;
        const std::string file = "f" + std::to_string(n++) + ".rtf";
        etxtest::WriteAll(dir + "/in/" + file, bytes);
        out.push_back({name + " (" + file + ")", bytes, "", ""});
    };
    for (const auto& s : etxtest::SampleFiles()) add(s.name, s.bytes);
    etxtest::WriteAll(dir + "/doc.tex", kLatex);
    etxtest::Output("cd " + dir + " && timeout 60 latex2rtf -o latex.rtf doc.tex >/dev/null 2>&1");
    add("latex2rtf", etxtest::ReadAll(dir + "/latex.rtf"));
    etxtest::WriteAll(dir + "/w.pl", kPerl);
    etxtest::Output("cd " + dir + " && timeout 60 perl w.pl perl.rtf >/dev/null 2>&1");
    add("RTF::Writer", etxtest::ReadAll(dir + "/perl.rtf"));
    const std::string lo = "cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                           "/profile --headless ";
    std::string files;
    for (int i = 0; i < n; ++i) files += " in/f" + std::to_string(i) + ".rtf";
    if (text)
        etxtest::Output(lo + "--convert-to \"txt:Text (encoded):UTF8\" --outdir " + dir + "/out" + files +
                        " >/dev/null 2>&1");
    else
        etxtest::Output(lo + "--convert-to \"rtf:Rich Text Format\" --outdir " + dir + "/out" + files +
                        " >/dev/null 2>&1");
    for (int i = 0; i < n; ++i) {
        std::string made = etxtest::ReadAll(dir + "/out/f" + std::to_string(i) + (text ? ".txt" : ".rtf"));
        (text ? out[size_t(i)].text : out[size_t(i)].rewritten) = made;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return out;
}

// The first character of UTF-8 text.
long CodePoint(const std::string& u) {
    if (u.empty()) return -1;
    const auto c = uint8_t(u[0]);
    if (c < 0x80) return c;
    if ((c & 0xE0) == 0xC0 && u.size() >= 2) return (c & 0x1F) << 6 | (u[1] & 0x3F);
    if ((c & 0xF0) == 0xE0 && u.size() >= 3) return (c & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F);
    return -1;
}

// The file without its header and footer groups, which the reader skips and LibreOffice's
// text leaves out alike.
std::string WithoutHeaders(const std::string& rtf) {
    std::string out;
    for (size_t i = 0; i < rtf.size(); ++i) {
        const bool header = rtf.compare(i, 8, "{\\header") == 0 || rtf.compare(i, 8, "{\\footer") == 0;
        if (!header) {
            out += rtf[i];
            continue;
        }
        int depth = 0;
        for (; i < rtf.size(); ++i) {
            if (rtf[i] == '\\') ++i;
            else if (rtf[i] == '{') ++depth;
            else if (rtf[i] == '}' && --depth == 0) break;
        }
    }
    return out;
}

// What fields, notes, pictures, shapes and list labels hold is read by readers of their own,
// so files are compared only when the tree holds all of their text. A Unicode character
// reads as its fallback, which is right when the fallback is the character in code page
// 1252 and not a question mark.
bool PlainOnly(const std::string& file) {
    const std::string rtf = WithoutHeaders(file);
    for (const char* w : {"\\field", "\\footnote", "\\pict", "\\shp", "\\pn"})
        for (size_t at = rtf.find(w); at != std::string::npos; at = rtf.find(w, at + 1)) {
            const size_t end = at + std::strlen(w);
            if (end >= rtf.size() || !std::isalpha(uint8_t(rtf[end]))) return false;
        }
    if (rtf.find("\\listtext") != std::string::npos) return false;  // labels LibreOffice writes its own way
    for (size_t at = rtf.find("\\u"); at != std::string::npos; at = rtf.find("\\u", at + 1)) {
        size_t i = at + 2;
        const bool negative = i < rtf.size() && rtf[i] == '-';
        if (negative) ++i;
        if (i >= rtf.size() || !std::isdigit(uint8_t(rtf[i]))) continue;
        long code = 0;
        while (i < rtf.size() && std::isdigit(uint8_t(rtf[i]))) code = code * 10 + (rtf[i++] - '0');
        if (negative) code = 65536 - code;
        if (i < rtf.size() && rtf[i] == ' ') ++i;
        if (rtf.compare(i, 2, "\\'") != 0 || i + 4 > rtf.size()) return false;
        const std::string fallback(1, char(std::stoi(rtf.substr(i + 2, 2), nullptr, 16)));
        if (CodePoint(Utf8From1252(fallback)) != code) return false;
    }
    return true;
}

TEST(EtxReaderPeers, JoinedTextEqualsLibreOfficeText) {
    const auto peers = Peers(true);
    if (peers.empty()) GTEST_SKIP() << "no RTF writer";
    int compared = 0;
    for (const Peer& p : peers) {
        SCOPED_TRACE(p.name);
        if (p.text.empty() || !PlainOnly(p.rtf)) continue;
        EtxSource* s = ReadRtf(p.rtf);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->stack, nullptr) << "the stream ended";
        std::string joined = etxtest::TreeTextWithLines(s, true);
        EXPECT_EQ(Normalised(Utf8From1252(joined)), Normalised(p.text));
        EtxSrcDestroy(s);
        ++compared;
    }
    EXPECT_GE(compared, 4);
}

// Paragraph by paragraph: its text, alignment and indents, and its runs of equal format.
struct Para {
    std::string text;
    int32_t alignment = 0, first = 0, left = 0, right = 0;
    std::vector<std::string> runs;  // "bold italic underline size colour: text"
    bool operator==(const Para& o) const {
        return text == o.text && alignment == o.alignment && first == o.first && left == o.left &&
               right == o.right && runs == o.runs;
    }
};

// The colour table group of a file, as written.
std::string ColourTable(const std::string& rtf) {
    const size_t at = rtf.find("{\\colortbl");
    return at == std::string::npos ? std::string() : rtf.substr(at, rtf.find('}', at) - at);
}

std::vector<Para> Paragraphs(EtxSource* s, bool colours) {
    std::vector<Para> out(1);
    std::string key;
    auto run = [&](const std::string& k, const std::string& t) {
        auto& runs = out.back().runs;
        if (!runs.empty() && k == key) runs.back() += t;
        else runs.push_back(k + ": " + t);
        key = k;
    };
    for (EtxObject* o = etxobj_WalkNext(s->root); o; o = etxobj_WalkNext(o)) {
        if (o->kind == kParagraph) {
            const EtxParaFormat* f = EtxParaFormatOf(o);
            const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(o)->format)->indents;
            out.back().alignment = f->alignment;
            out.back().first = it.first;
            out.back().left = it.left;
            out.back().right = it.right;
            out.emplace_back();
            key.clear();
            continue;
        }
        if (o->kind != kTextRun && o->kind != kSpecialChar && o->kind != kTab) continue;
        int16_t n = 0;
        const char* t = etxobj_GetText(o, &n, nullptr);
        const std::string text = t ? std::string(t, size_t(n)) : std::string();
        const EtxCharFormat* f = etxofont_Format(etxobj_GetFont(o));
        std::string k;
        if (f) {
            k = std::to_string((f->styleFlags >> 8) & 1) + " " + std::to_string((f->styleFlags >> 10) & 1) + " " +
                std::to_string(f->underline) + " " + std::to_string(f->sizeTwips) +
                (colours ? " " + std::to_string(f->colour) : std::string());
        }
        out.back().text += text;
        // Blanks take no visible format: they join the run before them.
        if (text.find_first_not_of(' ') == std::string::npos && !out.back().runs.empty()) {
            out.back().runs.back() += text;
            continue;
        }
        run(k, text);
    }
    // Empty paragraphs carry no text to compare.
    std::vector<Para> kept;
    for (auto& p : out)
        if (!p.text.empty()) kept.push_back(p);
    return kept;
}

TEST(EtxReaderPeers, ReadRewriteReadKeepsParagraphsAndRuns) {
    const auto peers = Peers(false);
    if (peers.empty()) GTEST_SKIP() << "no RTF writer";
    int compared = 0;
    for (const Peer& p : peers) {
        SCOPED_TRACE(p.name);
        if (p.rewritten.empty() || !PlainOnly(p.rtf) || !PlainOnly(p.rewritten)) continue;
        EtxSource* a = ReadRtf(p.rtf);
        EtxSource* b = ReadRtf(p.rewritten, 977);
        ASSERT_TRUE(a && b);
        // Colour numbers are compared as colours when both files number them alike: the
        // colour table is read by a reader of its own, until then the standard table stands.
        const bool colours = ColourTable(p.rtf) == ColourTable(p.rewritten);
        const auto pa = Paragraphs(a, colours), pb = Paragraphs(b, colours);
        ASSERT_EQ(pa.size(), pb.size());
        for (size_t i = 0; i < pa.size(); ++i) {
            EXPECT_EQ(pa[i].text, pb[i].text) << i;
            EXPECT_EQ(pa[i].alignment, pb[i].alignment) << pa[i].text;
            EXPECT_EQ(pa[i].first, pb[i].first) << pa[i].text;
            EXPECT_EQ(pa[i].left, pb[i].left) << pa[i].text;
            EXPECT_EQ(pa[i].right, pb[i].right) << pa[i].text;
            EXPECT_EQ(pa[i].runs, pb[i].runs) << pa[i].text;
        }
        EtxSrcDestroy(a);
        EtxSrcDestroy(b);
        ++compared;
    }
    EXPECT_GE(compared, 2);
}

// The kinds of the root's children, one letter each: P paragraph, T text, S special, B tab,
// C cell, R row, X section, D document.
std::string Kinds(EtxSource* s) {
    std::string k;
    for (EtxObject* o = etxobj_FirstChild(s->root); o && o != s->root; o = o->next) {
        switch (o->kind) {
        case kParagraph: k += 'P'; break;
        case kTextRun: k += 'T'; break;
        case kSpecialChar: k += 'S'; break;
        case kTab: k += 'B'; break;
        case kTableCell: k += 'C'; break;
        case kTableRow: k += 'R'; break;
        case kSection: k += 'X'; break;
        case kPageSetup: k += 'D'; break;
        case kPicture: k += 'I'; break;
        default: k += '?'; break;
        }
    }
    return k;
}

TEST(EtxReaderEdges, DocumentsAsTable) {
    struct Case {
        const char* rtf;
        const char* kinds;
        const char* text;
    } cases[] = {
        {"{\\rtf1 a{}b\\par}", "TTPD", "ab\r\n"},
        {"{\\rtf1 a{\\*\\unknownword {\\b x} text}b\\par}", "TTPD", "ab\r\n"},
        {"{\\rtf1 a{\\*\\fldinst HYPER}b}", "TTD", "ab"},
        {"{\\rtf1 x\\tab y\\cell z\\cell\\row}", "TBTCTCRD", "x\ty\tz\t\r\n"},
        {"{\\rtf1 caf\\'e9\\par}", "TSPD", "caf\xe9\r\n"},
        {"{\\rtf1 \\lquote q\\rquote\\emdash\\bullet\\par}", "STSSSPD", "\x91q\x92\x97\x95\r\n"},
        {"{\\rtf1 a\\sect b\\par}", "TXTPD", "ab\r\n"},
        {"{\\rtf1 a\\page b}", "TPSTD", "a\r\nb"},
        {"{\\rtf1 {\\v hidden}shown\\par}", "TPD", "shown\r\n"},
        {"{\\rtf1 {\\listtext 1.\\tab}item\\par}", "TBTPD", "1.\titem\r\n"},
        {"{\\rtf1 {\\pict\\wmetafile8 0123abcd}after\\par}", "ITPD", "after\r\n"},
        {"{\\rtf1 open {\\b never closed", "TTD", "open never closed"},
        {"{\\rtf1 \\{\\}\\\\\\~\\_\\-\\:\\par}", "SSSSSSSPD", "{}\\ --:\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        EtxSource* s = ReadRtf(c.rtf);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Kinds(s), c.kinds);
        EXPECT_EQ(TreeText(s), c.text);
        EXPECT_EQ(s->stack, nullptr);
        EtxSrcDestroy(s);
    }
}

// A byte 13 at the start of a text token ends a paragraph; the rest of it is text.
TEST(EtxReaderEdges, CarriageReturnRunIsParagraph) {
    EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
    const EtxToken t[] = {{ETX_TOKEN_GROUP_START, nullptr, 0, 0, 0},
                          {ETX_TOKEN_TEXT, "one", 3, 0, 0},
                          {ETX_TOKEN_TEXT, "\rtwo", 4, 0, 0},
                          {ETX_TOKEN_UNICODE + 11, nullptr, 0, 0, 0},  // outside the table: no effect
                          {-5, nullptr, 0, 0, 0},
                          {ETX_TOKEN_GROUP_END, nullptr, 0, 0, 0}};
    EXPECT_EQ(EtxSrcAppendTokens(s, t, 6), 0);
    EXPECT_EQ(Kinds(s), "TPTD");
    EXPECT_EQ(TreeText(s), "one\r\ntwo");
    EXPECT_EQ(EtxSrcAppendTokens(s, t, 6), -1) << "the stream has ended";
    EtxSrcDestroy(s);
}

// What the control words leave in the state, read at the end of the outermost group.
struct Probe {
    EtxSource* s;
    explicit Probe(const std::string& body) {
        s = EtxSrcCreate(nullptr, 0x32050000);
        const std::string rtf = "{\\rtf1 " + body;  // left open: the state is looked at before the end
        EtxSrcAppendRtf(s, rtf.data(), int32_t(rtf.size()));
    }
    ~Probe() { EtxSrcDestroy(s); }
    uint16_t P(int32_t id) const { return EtxGetProperty(s->state, id); }
};

TEST(EtxReaderEdges, ControlWordDispatch) {
    // \chbrdr then \brdrs: the character border's style, width 15 when none was set.
    {
        Probe p("\\chbrdr\\brdrs ");
        EXPECT_EQ(p.P(46), etxtest::Word("brdrs"));
        EXPECT_EQ(p.P(47), 15);
    }
    {
        Probe p("\\chbrdr\\brdrw30\\brdrs ");
        EXPECT_EQ(p.P(47), 15) << "no style before: 15 over the width given";
    }
    {
        Probe p("\\chbrdr\\brdrs\\brdrw40\\brdrs ");
        EXPECT_EQ(p.P(47), 40) << "the second style keeps the width";
    }
    // \colw by \colno: 25 is outside 1 to 24 and writes the first column; 21 has no property.
    {
        Probe p("\\colno25\\colw500 ");
        EXPECT_EQ(p.P(245), 500);
    }
    {
        Probe p("\\colno21\\colw500 ");
        for (int32_t i = 245; i <= 264; ++i) EXPECT_EQ(p.P(i), kPropUnset) << i;
    }
    {
        Probe p("\\colno3\\colsr100\\colno2\\quorelcolwf250 ");
        EXPECT_EQ(p.P(198), 100);
        EXPECT_EQ(p.P(270), 250);
    }
    // No owner: the top border's properties.
    {
        Probe p("\\brdrdot\\brdrsh\\brdrdb\\brsp20\\brdrcf2 ");
        EXPECT_EQ(p.P(99), etxtest::Word("brdrdot"));
        EXPECT_EQ(p.P(116), etxtest::Word("brdrsh"));
        EXPECT_EQ(p.P(82), etxtest::Word("brdrdb"));
        EXPECT_EQ(p.P(161), 20);
        EXPECT_EQ(p.P(75), 2);
    }
    {
        Probe p("\\super\\nosupersub ");
        EXPECT_EQ(p.P(660), kPropUnset);
        EXPECT_EQ(p.P(662), kPropUnset);
    }
    {
        Probe p("\\s7\\cs3\\ds2 ");
        EXPECT_EQ(p.P(659), 7);
        EXPECT_EQ(p.P(179), 3);
        EXPECT_EQ(p.P(577), 2);
    }
    // A bold in a skipped destination does not reach the text after it.
    {
        Probe p("{\\*\\unknownword\\b x}");
        EXPECT_EQ(p.P(etx::rtfparse_TokenLookupInfoById(etxtest::Word("b"))->propertyId), kPropUnset);
    }
}

TEST(EtxReaderEdges, SectionBreakKindFromFollowingTokens) {
    struct Case {
        const char* rtf;
        const char* breaks;
    } cases[] = {
        {"{\\rtf1 a\\sect\\sbknone b\\sect c}", "608 608"},
        {"{\\rtf1 a\\sbkodd\\sect b\\sect\\sectd c}", "610 610"},
        {"{\\rtf1 a\\sect\\pard\\plain\\sbkcol b\\sect c\\sect}", "606 606 606"},
        {"{\\rtf1 a\\sect\\pard\\plain\\b\\i\\ul\\f0\\fs20\\cf1\\sbkcol b}", "606"},
        {"{\\rtf1 a\\sect\\pard\\plain\\b\\i\\ul\\f0\\fs20\\cf1\\strike\\sbkcol b}", "610"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        EtxSource* s = ReadRtf(c.rtf);
        std::string got;
        for (EtxObject* o = etxobj_FirstChild(s->root); o && o != s->root; o = o->next)
            if (o->kind == kSection) got += (got.empty() ? "" : " ") + std::to_string(EtxSectionBreak(o));
        EXPECT_EQ(got, c.breaks);
        EtxSrcDestroy(s);
    }
}

}  // namespace

namespace {

// Hostile input stays bounded: deep nesting is refused at the state's depth limit, a huge
// \bin swallows the rest, counts past the arrays' room are clipped.
TEST(EtxReaderEdges, HostileInputIsBounded) {
    {
        const std::string rtf = "{\\rtf1 a" + std::string(100000, '{') + "b";
        EtxSource* s = ReadRtf(rtf, 4096);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->stack, nullptr) << "the end closes what it can";
        EXPECT_LE(s->state->depth, kMaxLevels);
        EtxSrcDestroy(s);
    }
    {
        EtxSource* s = ReadRtf("{\\rtf1 a\\bin2147483647 xyz\\par}");
        EXPECT_EQ(TreeText(s), "a");
        EtxSrcDestroy(s);
    }
    {
        std::string rtf = "{\\rtf1\\trowd";
        for (int i = 0; i < 300; ++i) rtf += "\\cellx" + std::to_string(i * 50 + 50);
        rtf += " a\\cell\\row";
        for (int i = 0; i < 100; ++i) rtf += "\\tx" + std::to_string(i * 100 + 100);
        rtf += " b\\par}";
        EtxSource* s = ReadRtf(rtf);
        EXPECT_EQ(TreeText(s), "a\t\r\nb\r\n");
        EtxSrcDestroy(s);
    }
}

}  // namespace

namespace {

// One text token longer than a run holds becomes several runs.
TEST(EtxReaderEdges, LongTextTokensAreCut) {
    const std::string text(100000, 'x');
    const EtxToken t[] = {{ETX_TOKEN_GROUP_START, nullptr, 0, 0, 0},
                          {ETX_TOKEN_TEXT, text.data(), int32_t(text.size()), 0, 0},
                          {ETX_TOKEN_GROUP_END, nullptr, 0, 0, 0}};
    EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
    EXPECT_EQ(EtxSrcAppendTokens(s, t, 3), 0);
    EXPECT_EQ(Kinds(s), "TTTTD");
    EXPECT_EQ(TreeText(s), text);
    EtxSrcDestroy(s);
}

}  // namespace
