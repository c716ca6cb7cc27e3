// Paragraph numbering: section-level definitions read into their slots, paragraph numbers
// made over them, and the labels counted per level with deeper levels restarting; the
// numbers LibreOffice writes before its list paragraphs read back as it prints them.
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "etxonum.h"
#include "etxofont.h"
#include "etxotab.h"
#include "etxotext.h"
#include "rtfctlwd.h"

#include "os/folders.h"
#include "vx/msg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

using namespace etx;

namespace {

int32_t Prop(const char* n) { return rtfparse_TokenLookupInfoByName(n, int32_t(std::strlen(n)))->propertyId; }

struct Src {
    EtxSource* s;
    explicit Src(const std::string& rtf) : s(etxtest::ReadRtf(rtf)) {}
    ~Src() { EtxSrcDestroy(s); }
    EtxObject* Slot(int n) const { return s->state->top->slots[n]; }
};

// The label's text without its tab, and whether it ends in a tab.
std::string Text(EtxObject* label, bool* tab = nullptr) {
    std::string out;
    if (label) EtxTreeText(label, &out);
    std::string kept;
    for (char c : out)
        if (c != '\t') kept += c;
    if (tab) *tab = label && etxobj_LastChild(label) && etxobj_LastChild(label)->kind == kTab;
    return kept;
}

// A paragraph number as a paragraph reading `words` (control words, no braces) gets it.
EtxObject* Number(EtxReaderState* st, const std::vector<std::pair<const char*, int>>& words,
                  EtxObject* before = nullptr) {
    EtxPushLevel(st);
    for (auto& [w, v] : words) {
        const EtxControlWord* cw = rtfparse_TokenLookupInfoByName(w, int32_t(std::strlen(w)));
        // Flags carry their own id, values their parameter.
        EtxSetProperty(st, cw->propertyId, uint16_t(v < 0 ? cw->tokenId : v));
    }
    EtxObject* n = EtxParaNumberCreate(st, before, nullptr, EtxGetSlot(st, 6));
    EtxPopLevel(st);
    return n;
}

const char* kOutline =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
    "{\\*\\pnseclvl1\\pnucrm\\pnstart1994\\pnindent720\\pnhang{\\pntxta .}}"
    "{\\*\\pnseclvl2\\pnucltr\\pnstart26\\pnindent720{\\pntxta )}}"
    "{\\*\\pnseclvl3\\pndec\\pnstart5\\pnprev1\\pnsp120{\\pntxtb (}}"
    "{\\*\\pnseclvl10\\pnlcrm}{\\*\\pnseclvl99\\pnlcrm}"
    "\\pard\\plain body\\par}";

TEST(EtxNumbering, OutlineLevelsCountAndRestart) {
    Src r(kOutline);
    ASSERT_TRUE(r.s);
    for (int slot = 25; slot <= 27; ++slot) ASSERT_TRUE(NumberLevelOf(r.Slot(slot))) << slot;
    EXPECT_EQ(NumberLevelOf(r.Slot(25))->format.start, 1994);
    EXPECT_EQ(NumberLevelOf(r.Slot(25))->format.flags & 4u, 4u) << "\\pnhang";
    EXPECT_EQ(NumberLevelOf(r.Slot(27))->format.flags & 16u, 16u) << "\\pnprev";
    // Levels outside 1 to 9 are made and let go: slot 0 stays \atnid's.
    EXPECT_FALSE(NumberLevelOf(r.Slot(0)));
    EXPECT_FALSE(NumberLevelOf(r.Slot(24)));

    EtxReaderState* st = r.s->state;
    const char* expected[] = {"(5", "(6", "(7", "MCMXCIV.", "Z)", "AA)", "AB)", "AB)(5", "AB)(6", "MCMXCV.", "Z)", "Z)(5"};
    const int levels[] = {3, 3, 3, 1, 2, 2, 2, 3, 3, 1, 2, 3};
    EtxNumberCounters counters{};
    std::vector<EtxObject*> numbers;
    for (size_t i = 0; i < std::size(levels); ++i) {
        EtxObject* n = Number(st, {{"pnlvl", levels[i]}});
        ASSERT_TRUE(ParaNumberOf(n));
        EXPECT_EQ(ParaNumberOf(n)->level, uint32_t(levels[i]));
        numbers.push_back(n);  // the counters point at them
        bool tab = false;
        EtxObject* label = EtxNumberLabel(n, &counters);
        EXPECT_EQ(Text(label, &tab), expected[i]) << "paragraph " << i;
        EXPECT_TRUE(tab) << "paragraph " << i;
        etxobj_Release(label);
    }
    // The tab carries the text on by the spacing beyond the number's width.
    EtxNumberCounters again{};
    EtxObject* label = EtxNumberLabel(numbers[0], &again);
    ASSERT_TRUE(label);
    EXPECT_EQ(TabOf(etxobj_LastChild(label))->hanging, 120 + [&] {
        EtxObject* text = EtxNumberText(numbers[0], &again);
        EtxBox box{};
        EtxListMeasure(text, &box);
        etxobj_Release(text);
        return box.width;
    }());
    EXPECT_EQ(TabOf(etxobj_LastChild(label))->flags & 8u, 8u) << "an indent tab";
    etxobj_Release(label);
    for (EtxObject* n : numbers) etxobj_Release(n);
}

TEST(EtxNumbering, StylesBulletsAndPlainLevels) {
    // The word lists load once, from a language file of a few words.
    const etxtest::LanguageFolder lang("etx-lang");
    ASSERT_FALSE(lang.Dir().empty());
    etxtest::WriteLanguageFile(lang.Dir(), {{1206, "three"}, {1164, "2nd"}, {1180, "fifth"}});
    ASSERT_TRUE(lang.Load());
    Src r("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Sans;}}{\\*\\pntext x}\\pard\\plain p\\par}");
    ASSERT_TRUE(r.s);
    EtxReaderState* st = r.s->state;
    struct Case {
        std::vector<std::pair<const char*, int>> words;
        const char* label;  // NULL: no label
        bool tab;
    } cases[] = {
        {{{"pnlvlbody", -1}, {"pncard", -1}, {"pnstart", 3}}, "three", false},
        {{{"pnlvlbody", -1}, {"pncard", -1}, {"pnstart", 21}}, "", false},
        {{{"pnlvlbody", -1}, {"pnord", -1}, {"pnstart", 2}, {"pnindent", 360}}, "2nd", true},
        {{{"pnlvlbody", -1}, {"pnordt", -1}, {"pnstart", 5}}, "fifth", false},
        {{{"pnlvlbody", -1}, {"pnlcltr", -1}, {"pnstart", 53}}, "ba", false},
        {{{"pnlvlbody", -1}, {"pnlcrm", -1}, {"pnstart", 14}}, "xiv", false},
        {{{"pnlvlbody", -1}, {"pnstart", 7}}, "7", false},
        {{{"pnindent", 0}}, nullptr, false},
        {{{"pnindent", 720}}, "", true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EtxNumberCounters c{};
        EtxObject* n = Number(st, cases[i].words);
        EtxObject* label = EtxNumberLabel(n, &c);
        if (!cases[i].label) {
            EXPECT_EQ(label, nullptr) << i;
        } else {
            bool tab = false;
            EXPECT_EQ(Text(label, &tab), cases[i].label) << i;
            EXPECT_EQ(tab, cases[i].tab) << i;
        }
        etxobj_Release(label);
        etxobj_Release(n);
    }
    // A bullet shows its text before and the tab, never a number.
    EtxObject* bullet = etxgroup_Create();
    etxobj_AppendChild(bullet, EtxTextRunCreate("\x95", 1, EtxGetSlot(st, 6), 0));
    EtxNumberCounters c{};
    EtxObject* n = Number(st, {{"pnlvlblt", -1}, {"pnindent", 360}, {"pnstart", 4}}, bullet);
    etxobj_Release(bullet);
    for (int k = 0; k < 2; ++k) {
        bool tab = false;
        EtxObject* label = EtxNumberLabel(n, &c);
        EXPECT_EQ(Text(label, &tab), "\x95");
        EXPECT_TRUE(tab);
        etxobj_Release(label);
    }
    etxobj_Release(n);
}

// A paragraph's own values win over its level's; what it does not give comes from the level.
TEST(EtxNumbering, ParagraphValuesOverTheLevel) {
    Src r("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}{\\*\\pnseclvl2\\pnucrm\\pnstart4{\\pntxtb [}{\\pntxta ]}}"
          "\\pard\\plain p\\par}");
    ASSERT_TRUE(r.s);
    EtxNumberCounters c{};
    EtxObject* plain = Number(r.s->state, {{"pnlvl", 2}});
    EtxObject* own = Number(r.s->state, {{"pnlvl", 2}, {"pndec", -1}});
    EtxObject* a = EtxNumberLabel(plain, &c);
    EtxObject* b = EtxNumberLabel(own, &c);
    EXPECT_EQ(Text(a), "[IV]");
    EXPECT_EQ(Text(b), "[5]");
    for (EtxObject* o : {a, b, plain, own}) etxobj_Release(o);
    // Copies share the texts and format; releasing both frees them once.
    EtxObject* n = Number(r.s->state, {{"pnlvl", 2}});
    EtxObject* copy = etxobj_Copy(n);
    ASSERT_TRUE(ParaNumberOf(copy));
    EXPECT_EQ(ParaNumberOf(copy)->before, ParaNumberOf(n)->before);
    EXPECT_EQ(ParaNumberOf(copy)->format.start, 4);
    etxobj_Release(n);
    etxobj_Release(copy);
    (void)Prop;
}

// The level's character words format its texts before and after as the same words would
// format body text.
TEST(EtxNumbering, LevelCharacterWordsFormatItsTexts) {
    Src r("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}{\\f1 Liberation Mono;}}{\\colortbl;\\red255\\green0\\blue0;}"
          "{\\*\\pnseclvl1\\pnb\\pni\\pnf1\\pnfs40\\pncf1\\pnuldb{\\pntxtb A}{\\pntxta B}}"
          "\\pard\\plain {\\b\\i\\f1\\fs40\\cf1\\uldb C}D\\par}");
    ASSERT_TRUE(r.s);
    EtxNumberLevel* l = NumberLevelOf(r.Slot(25));
    ASSERT_TRUE(l);
    auto formatOf = [](EtxObject* o) -> const EtxCharFormat* {
        for (; o; o = etxobj_WalkNext(o))
            if (o->kind == kTextRun) return etxofont_Format(etxobj_GetFont(o));
        return nullptr;
    };
    const EtxCharFormat* body = formatOf(etxobj_WalkNext(r.s->root));
    ASSERT_TRUE(body);
    for (EtxObject* text : {l->before, l->after}) {
        const EtxCharFormat* f = formatOf(etxobj_FirstChild(text));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->styleFlags, body->styleFlags);
        EXPECT_EQ(f->underline, body->underline);
        EXPECT_EQ(f->fontNumber, 1);
        EXPECT_EQ(f->sizeTwips, body->sizeTwips);
        EXPECT_EQ(f->colour, body->colour);
    }
    // The words stay inside the level's group: the body after it is plain.
    Src plain("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}{\\*\\pnseclvl1\\pnb{\\pntxtb A}}\\pard\\plain D\\par}");
    Src ref("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Sans;}}\\pard\\plain D\\par}");
    EXPECT_EQ(formatOf(etxobj_WalkNext(plain.s->root))->styleFlags, formatOf(etxobj_WalkNext(ref.s->root))->styleFlags);
}

// Numbered and nested lists written by LibreOffice: the number before each list paragraph
// is the one LibreOffice's own text export prints.
TEST(EtxNumbering, ListNumbersEqualLibreOffice) {
    if (etxtest::Output("command -v soffice").empty()) GTEST_SKIP() << "no soffice";
    const std::string dir = etxtest::TempDir("etx-lists");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/l.html",
                      "<html><body><ol><li>one</li><li>two<ol type='a'><li>two a</li><li>two b</li></ol></li>"
                      "<li>three</li></ol><ol type='I' start='4'><li>four</li><li>five</li></ol>"
                      "<ol start='9'><li>nine</li><li>ten<ol type='i'><li>ten i</li><li>ten ii</li>"
                      "<li>ten iii</li></ol></li><li>eleven</li></ol><p>end</p></body></html>\n");
    etxtest::HtmlToRtfAndText(dir, "l");
    const std::string rtf = etxtest::ReadAll(dir + "/lo/l.rtf"), txt = etxtest::ReadAll(dir + "/lo/l.txt");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (rtf.empty() || txt.empty()) GTEST_SKIP() << "LibreOffice made no RTF or text";
    // LibreOffice's lines: indent, number, space, text.
    std::vector<std::pair<std::string, std::string>> want;
    std::istringstream lines(txt);
    const std::regex item("^\\s*([0-9A-Za-z]+\\.)\\s+(.*\\S)\\s*$");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        std::smatch m;
        if (std::regex_match(line, m, item)) want.push_back({m[1], m[2]});
    }
    ASSERT_EQ(want.size(), 13u) << txt;
    Src r(rtf);
    ASSERT_TRUE(r.s);
    // Ours: the paragraphs' texts, the list text before the tab.
    std::vector<std::pair<std::string, std::string>> got;
    std::string para;
    for (EtxObject* o = etxobj_WalkNext(r.s->root); o; o = etxobj_WalkNext(o)) {
        if (o->kind == kTab) para += '\t';
        if (o->kind == kParagraph) {
            const size_t tab = para.find('\t');
            auto trim = [](std::string s) {
                while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
                    s.erase(0, 1);
                while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
                return s;
            };
            if (tab != std::string::npos) got.push_back({trim(para.substr(0, tab)), trim(para.substr(tab + 1))});
            para.clear();
            continue;
        }
        int16_t n = 0;
        const char* t = o->kind == kGroup ? nullptr : etxobj_GetText(o, &n, nullptr);
        if (t && n > 0) para.append(t, size_t(uint16_t(n)));
    }
    EXPECT_EQ(got, want);
}

}  // namespace
