// The engine's own control words as the office readers write them, by token id, into a text
// source: what each leaves in the objects that hold it.
#include "etx_reader_util.h"
#include "etxofont.h"
#include "etxofntt.h"
#include "etxopgh.h"
#include "etxorow.h"
#include "etxosect.h"
#include "etxospc.h"
#include "etxotab.h"
#include "etxotext.h"
#include "etxsrc.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::Word;

// A source fed a token stream written as words inside one outer group: "{" and "}" are groups, "\name" a control word
// without a number, "\name=N" one with N, anything else text.
struct Stream {
    EtxSource* s = nullptr;
    explicit Stream(const std::string& words) {
        std::vector<std::string> texts;
        std::vector<EtxToken> tokens;
        // The readers open one outer group, as an RTF file does.
        std::istringstream in("{ " + words + " }");
        std::vector<std::string> items;
        // Words are split at white space alone, so a brace opens or closes a group only when it
        // stands by itself; "{x" would go in as text.
        for (std::string w; in >> w;) items.push_back(w);
        // The tokens keep raw pointers into these strings. Reserving room for the largest possible
        // count keeps push_back from moving them; a reallocation would leave the earlier pointers
        // dangling, above all for short strings stored inside the string object.
        texts.reserve(items.size());
        for (const std::string& w : items) {
            if (w == "{") {
                tokens.push_back({ETX_TOKEN_GROUP_START, nullptr, 0, -1, 0});
            } else if (w == "}") {
                tokens.push_back({ETX_TOKEN_GROUP_END, nullptr, 0, -1, 0});
            } else if (w[0] == '\\') {
                const size_t eq = w.find('=');
                // For "\fs=20" the "=" is at index 3, so the name is the 2 characters from index
                // 1, "fs", and the number is 20. Without "=" the rest of the word is the name and
                // the number stays -1.
                const std::string name = w.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
                const int16_t n = eq == std::string::npos ? int16_t(-1) : int16_t(std::stoi(w.substr(eq + 1)));
                tokens.push_back({Word(name.c_str()), nullptr, 0, n, 0});
            } else {
                texts.push_back(w);
                tokens.push_back({ETX_TOKEN_TEXT, texts.back().data(), int32_t(texts.back().size()), -1, 0});
            }
        }
        s = EtxSrcCreate(nullptr, 0x32050000);
        if (!s) return;
        // Both appends must run before the constructor returns, because the token pointers lead
        // into its local strings. The empty append comes after all the data.
        EtxSrcAppendTokens(s, tokens.data(), int32_t(tokens.size()));
        EtxSrcAppendTokens(s, nullptr, 0);
    }
    ~Stream() { EtxSrcDestroy(s); }
    // Gives the objects of one kind in walk order, so that a test can index them by their place in
    // the stream. The root itself is not looked at, a null source gives an empty list, and the
    // pointers are good only while this Stream lives.
    std::vector<EtxObject*> Of(int32_t kind) const {
        std::vector<EtxObject*> out;
        for (EtxObject* o = s ? etxobj_WalkNextRaw(s->root) : nullptr; o; o = etxobj_WalkNextRaw(o))
            if (o->kind == kind) out.push_back(o);
        return out;
    }
    // Finds the first text run that contains the given text, not one that equals it, so a case
    // needs a letter that no earlier run has. The result is null when no run matches.
    const EtxCharFormat* FormatOfText(const char* text) const {
        for (EtxObject* o : Of(kTextRun)) {
            int32_t n = 0;
            const char* t = EtxTextRunText(o, &n, nullptr);
            if (t && std::string(t, size_t(n)).find(text) != std::string::npos) return etxofont_Format(TextRunOf(o)->font);
        }
        return nullptr;
    }
};

// Each row compares only the bits under its masks: with mask 3 and flags 1, bit 1 must be set and
// bit 2 clear, and other bits are ignored. \quorelfstw gives the size in twips as it stands, and
// it wins over the \fs 20 before it, which would be 200.
TEST(EtxEngineWords, CharacterFormats) {
    struct Case {
        const char* stream;
        uint32_t sizeMask, sizeFlags;
        uint32_t styleMask, styleFlags;
        int32_t sizeTwips;  // -1: not checked
    } cases[] = {
        {"{ \\quorellarge x }", 4, 4, 0, 0, -1},  // without a number the default 1
        {"{ \\quorellarge=0 x }", 4, 0, 0, 0, -1},
        {"{ \\quorelfine=1 \\quorelsmall=2 x }", 3, 1, 0, 0, -1},  // any number but 1 clears
        {"{ \\quorelvlarge \\quorelxlarge x }", 24, 24, 0, 0, -1},
        {"{ \\super x }", 0, 0, 2, 2, -1},
        {"{ \\super \\quorelnosuper x }", 0, 0, 2, 0, -1},
        {"{ \\super \\quorelnosuper \\super x }", 0, 0, 2, 2, -1},
        {"{ \\sub \\quorelnosub x }", 0, 0, 1, 0, -1},
        {"{ \\quorelascii x }", 0, 0, 1u << 14, 1u << 14, -1},
        {"{ \\quorelfstw=333 x }", 0, 0, 0, 0, 333},
        {"{ \\fs=20 \\quorelfstw=333 x }", 0, 0, 0, 0, 333},
        {"{ x }", 0, 0, 0, 0, 240},  // unset means 240
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        Stream st(c.stream);
        ASSERT_TRUE(st.s);
        const EtxCharFormat* f = st.FormatOfText("x");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->sizeFlags & c.sizeMask, c.sizeFlags);
        EXPECT_EQ(f->styleFlags & c.styleMask, c.styleFlags);
        if (c.sizeTwips >= 0) {
            EXPECT_EQ(f->sizeTwips, c.sizeTwips);
        }
    }
    // Text fill and rotation.
    Stream fill("{ \\quoreltextfillstyle=5 x } \\quoreltextrot=450 y \\par");
    // The fill word stands inside a group with x, the rotation word outside it with y. The first
    // is therefore looked up through the text's own format and the second through the paragraph's.
    const EtxCharFormat* f = fill.FormatOfText("x");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->fillStyle, 5) << "stored unchanged";
    auto paras = fill.Of(kParagraph);
    ASSERT_FALSE(paras.empty());
    // The number counts tenths of a degree: 450 gives 45.0.
    EXPECT_FLOAT_EQ(EtxParaFormatOf(paras[0])->rotation, 45.0f);
}

// Each word is followed by two tabs in most rows; the second must come out as 0, which shows that
// the word was used up by the first. The last row has one tab and no indents, so its flag stays 0.
TEST(EtxEngineWords, TheNextTabWordsActOnOneTab) {
    struct Case {
        const char* stream;
        std::vector<uint32_t> kinds, flags;
    } cases[] = {
        {"a \\quorellineqc \\tab b \\tab c \\par", {1, 0}, {0, 0}},  // only the first is centred
        {"a \\quorellineqr \\tab b \\tab c \\par", {2, 0}, {0, 0}},
        {"a \\quoreltabmargin \\tab b \\tab c \\par", {0, 0}, {1, 0}},
        {"a \\quoreltabboth \\tab b \\tab c \\par", {0, 0}, {2, 0}},
        {"a \\quoreltabrelease \\tab b \\tab c \\par", {0, 0}, {4, 0}},
        {"\\li=720 \\fi=-360 a \\quoreltabindent \\tab b \\tab c \\par", {0, 0}, {8, 0}},
        {"a \\quoreltabindent \\tab b \\par", {0}, {0}},  // no indents: no indent tab
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        Stream st(c.stream);
        ASSERT_TRUE(st.s);
        std::vector<uint32_t> kinds, flags;
        // Kind and flags are pushed together, so both lists have one entry for each tab, in stream
        // order, and a missing or extra tab fails the comparison as well.
        for (EtxObject* t : st.Of(kTab)) kinds.push_back(TabOf(t)->kind), flags.push_back(TabOf(t)->flags);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(flags, c.flags);
    }
}

// Reads the tab stops of the first paragraph from the indents in its format object, in their
// stored order. Without a paragraph the list is empty.
std::vector<int32_t> Stops(const Stream& st) {
    std::vector<int32_t> out;
    auto paras = st.Of(kParagraph);
    if (paras.empty()) return out;
    const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(paras[0])->format)->indents;
    for (int32_t i = 0; i < it.tabCount; ++i) out.push_back(it.tabs[i].position);
    return out;
}

// \quoreltabclose sets how near a stop must be to be deleted. With 100, deleting at 210 removes
// 200 (10 away) and 300 (90 away) but leaves 100 (110 away). \quoreltabd drops the stops set so
// far, and later ones still count.
TEST(EtxEngineWords, TabStopsClearedAndDeleted) {
    struct Case {
        const char* stream;
        std::vector<int32_t> stops;
    } cases[] = {
        {"\\tx=100 \\tx=200 \\tx=300 \\quoreltabdel=200 a \\par", {100, 300}},  // no tolerance: exactly at it
        {"\\tx=100 \\tx=200 \\tx=300 \\quoreltabdel=210 a \\par", {100, 200, 300}},
        {"\\tx=100 \\tx=200 \\tx=300 \\quoreltabclose=100 \\quoreltabdel=210 a \\par", {100}},
        {"\\tx=100 \\tx=200 \\quoreltabd \\tx=500 a \\par", {500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        Stream st(c.stream);
        ASSERT_TRUE(st.s);
        EXPECT_EQ(Stops(st), c.stops);
    }
}

TEST(EtxEngineWords, ParagraphsCellsPagesAndSpecials) {
    {
        Stream st("\\quorelqa a \\par \\pard \\qc b \\par");
        auto p = st.Of(kParagraph);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(EtxParaFormatOf(p[0])->alignment, 3);
        EXPECT_EQ(EtxParaFormatOf(p[1])->alignment, 2);
    }
    {
        // The factor is given in thousandths, so 1500 is 1.5 lines.
        Stream st("\\quorelslf=1500 a \\par \\pard \\quorelslf=0 b \\par");
        auto p = st.Of(kParagraph);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_FLOAT_EQ(EtxParaFormatOf(p[0])->lineFactor1, 1.5f);
        EXPECT_FLOAT_EQ(EtxParaFormatOf(p[1])->lineFactor1, 1.0f) << "0 means 1.0";
    }
    {
        // The row defines three cells, and each span word stands just before the text of its own
        // cell. A number out of range falls back to 1, while 3 is taken as given.
        Stream st("\\trowd \\cellx=1000 \\cellx=2000 \\cellx=3000 \\quorelcellspan=0 a \\cell \\quorelcellspan=300 b "
                  "\\cell \\quorelcellspan=3 c \\cell \\row");
        auto cells = st.Of(kTableCell);
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(EtxCellSpan(cells[0]), 1) << "0 spans one cell";
        EXPECT_EQ(EtxCellSpan(cells[1]), 1) << "300 spans one cell";
        EXPECT_EQ(EtxCellSpan(cells[2]), 3);
    }
    struct Page {
        const char* stream;
        int32_t width;
    } pages[] = {
        {"\\quorelpgwsxnp=600 x \\sect", 12000},
        {"x \\sect", 12240},
        {"\\pgwsxn=9000 \\quorelpgwsxnp=600 x \\sect", 9000},
    };
    // The width word counts points: 600 * 20 = 12000 twips. Without it the width is 12240. An
    // explicit \pgwsxn 9000 wins, although the other word comes after it.
    for (const Page& p : pages) {
        SCOPED_TRACE(p.stream);
        Stream st(p.stream);
        auto sec = st.Of(kSection);
        ASSERT_FALSE(sec.empty());
        EXPECT_EQ(EtxSectionPropsOf(sec[0])->pageWidth, p.width);
    }
    // Any value of the expansion words lets the page grow across (flag 16) or down (32).
    struct Expand {
        const char* stream;
        uint32_t flags;
    } expands[] = {
        {"\\quorelpgexpandx=0 x \\sect", 16},
        {"\\quorelpgexpandy=5 x \\sect", 32},
        {"\\quorelpgexpandx=1 \\quorelpgexpandy=1 x \\sect", 48},
        {"\\quorelpgexpandx \\quorelpgexpandy x \\sect", 0},  // their default is "unset"
        {"x \\sect", 0},
    };
    for (const Expand& e : expands) {
        SCOPED_TRACE(e.stream);
        Stream st(e.stream);
        auto sec = st.Of(kSection);
        ASSERT_FALSE(sec.empty());
        // Only bits 16 and 32 are compared, so other section flags cannot disturb the result.
        EXPECT_EQ(EtxSectionPropsOf(sec[0])->flags & 48u, e.flags);
    }
}

}  // namespace

namespace {

// \quorelunicodebin announces bytes read as 16-bit characters, in whole or in pieces of any
// size; an odd final byte is no character.
TEST(EtxEngineWords, UnicodeBinaryText) {
    // The explicit lengths 6 and 3 are needed because the data holds zero bytes, at which a plain
    // C string would end. The number after the word counts bytes: 6 bytes are b, c and d, low byte
    // first; 3 bytes are f and a lone "g", which is dropped. The "h" after it must be read as
    // ordinary text again.
    const std::string rtf = std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\pard\\plain a\\quorelunicodebin6 ") +
                            std::string("b\0c\0d\0", 6) + "e\\quorelunicodebin3 " + std::string("f\0g", 3) + "h\\par}";
    // 16-bit runs go through the complex-script module.
    etx::etxofont_UnbindUniscribe();
    // Unbinding first makes the test start from a fresh binding, whatever ran before it.
    etx::etxofont_BindUniscribe();
    // Pieces of 1 byte part every 16-bit character between its two bytes, and pieces of 5 put the
    // cuts at changing places, so the reader has to carry a half character over to the next piece.
    for (size_t piece : {size_t(0), size_t(1), size_t(2), size_t(5)}) {
        SCOPED_TRACE(piece);
        etx::EtxSource* s = etxtest::ReadRtf(rtf, piece);
        ASSERT_TRUE(s);
        EXPECT_EQ(etxtest::Normalised(etxtest::TreeText(s)), "abcdefh");
        etx::EtxSrcDestroy(s);
    }
    etx::etxofont_UnbindUniscribe();
}

}  // namespace
