// The reader state driven by RTF: small documents written here as a table of cases, and
// real RTF written by LibreOffice at test time. The driver below stands in for the group
// reader: groups push and pop, flag and value words write their action property.
#include "etx_test_util.h"
#include "etxoctbl.h"
#include "etxofntt.h"
#include "etxofont.h"
#include "etxopgh.h"
#include "etxostyl.h"
#include "etxstate.h"
#include "rtfctlwd.h"
#include "rtfscan.h"

#include "vx/cfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace etx;

int32_t Id(const char* name) { return rtfparse_TokenLookupInfoByName(name, int32_t(strlen(name)))->tokenId; }
int32_t PropOf(const char* name) {
    return rtfparse_TokenLookupInfoByName(name, int32_t(strlen(name)))->propertyId;
}

struct Piece {
    std::string text;
    EtxCharFormat format, assoc;
};

struct Driver {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    std::vector<Piece> pieces;
    int32_t skipDepth = 0;  // inside a skipped destination: its depth
    int32_t depth = 0;
    bool star = false, colours = false;
    int32_t colourDepth = 0, r = 0, g = 0, b = 0;
    EtxObject* table = nullptr;
    int32_t maxCells = 0;
    ~Driver() {
        if (table) etxobj_Release(table);
        EtxReaderStateRelease(s);
    }

    void Border(int32_t word, int32_t part, uint16_t value) {
        uint16_t owner = EtxGetProperty(s, 41);
        const uint16_t* p = EtxBorderOwnerProperties(owner == kPropUnset ? Id("brdrt") : owner);
        if (!p) p = EtxBorderOwnerProperties(Id("brdrt"));
        if (part == 0 && (EtxGetProperty(s, p[1]) == kPropUnset || EtxGetProperty(s, p[1]) == 0))
            EtxSetProperty(s, p[1], 15);
        EtxSetProperty(s, p[part], value);
        (void)word;
    }

    void Token(const EtxToken& t) {
        if (t.id == ETX_TOKEN_GROUP_START) {
            ++depth;
            ASSERT_EQ(EtxPushLevel(s), 0);
            return;
        }
        if (t.id == ETX_TOKEN_GROUP_END) {
            if (colours && depth == colourDepth) {
                colours = false;
                EtxSetSlot(s, 3, table);
            }
            if (skipDepth == depth) skipDepth = 0;
            --depth;
            EtxPopLevel(s);
            return;
        }
        if (skipDepth) return;
        if (t.id == ETX_TOKEN_SYMBOL_STAR) {
            star = true;
            return;
        }
        const EtxControlWord* w = rtfparse_TokenLookupInfoById(t.id);
        const bool wasStar = star;
        star = false;
        if (colours) {
            if (t.id == Id("red")) r = t.number;
            if (t.id == Id("green")) g = t.number;
            if (t.id == Id("blue")) b = t.number;
            if (t.id == ETX_TOKEN_TEXT)
                for (int32_t i = 0; i < t.length; ++i)
                    if (static_cast<const char*>(t.text)[i] == ';') {
                        etxoctbl_AddRgb(ColourTableOf(table), r, g, b);
                        r = g = b = 0;
                    }
            return;
        }
        if (t.id == Id("colortbl")) {
            if (table) etxobj_Release(table);
            table = etxoctbl_Create();
            colours = true;
            colourDepth = depth;
            return;
        }
        if (t.id == ETX_TOKEN_UNKNOWN_DEST || (wasStar && t.id == ETX_TOKEN_UNKNOWN) ||
            (w && (w->kind == ETX_CW_DESTINATION || w->kind == ETX_CW_VALUED_DESTINATION))) {
            skipDepth = depth;
            return;
        }
        if (t.id == ETX_TOKEN_TEXT || t.id == ETX_TOKEN_CHAR) {
            Piece p;
            p.text = t.id == ETX_TOKEN_TEXT ? std::string(static_cast<const char*>(t.text), size_t(t.length))
                                            : std::string(1, char(t.number));
            EtxCopyCharFormat(s, &p.format, 0);
            EtxCopyCharFormat(s, &p.assoc, 1);
            if (!pieces.empty() && memcmp(&pieces.back().format, &p.format, sizeof p.format) == 0 &&
                memcmp(&pieces.back().assoc, &p.assoc, sizeof p.assoc) == 0)
                pieces.back().text += p.text;
            else
                pieces.push_back(p);
            return;
        }
        if (!w) return;
        const uint16_t value = uint16_t(t.number == -1 ? w->defaultParam : t.number);
        const char* n = w->name;
        if (!strcmp(n, "plain")) return EtxResetCharacter(s);
        if (!strcmp(n, "pard")) return EtxResetParagraph(s);
        if (!strcmp(n, "trowd")) return EtxResetRow(s);
        if (!strcmp(n, "sectd")) return EtxResetSection(s);
        if (!strcmp(n, "quoreltabd")) return EtxResetTabs(s);
        if (!strcmp(n, "brdrw")) return Border(t.id, 1, value);
        if (!strcmp(n, "brdrcf")) return Border(t.id, 2, value);
        if (!strcmp(n, "brsp")) return Border(t.id, 3, value);
        if (!strcmp(n, "brdrs") || !strcmp(n, "brdrth")) return Border(t.id, 0, uint16_t(t.id));
        if (!strcmp(n, "brdrsh")) return Border(t.id, 4, uint16_t(t.id));
        if (!strcmp(n, "brdrdb") || !strcmp(n, "brdrtriple")) return Border(t.id, 6, uint16_t(t.id));
        if (!strncmp(n, "brdr", 4) && w->kind == ETX_CW_SYMBOL) return Border(t.id, 5, uint16_t(t.id));
        if (w->kind == ETX_CW_FLAG) EtxSetProperty(s, w->propertyId, uint16_t(t.id));
        if (w->kind == ETX_CW_VALUE) EtxSetProperty(s, w->propertyId, value);
        if (s->top->cellCount > maxCells) maxCells = s->top->cellCount;
    }

    static int32_t Append(void* source, const EtxToken* t, int32_t count) {
        for (int32_t i = 0; i < count; ++i) static_cast<Driver*>(source)->Token(t[i]);
        return 0;
    }

    void Read(const std::string& rtf) {
        ScannerHooks hooks{Append, rtfparse_TokenLookupInfoByName};
        RtfScanner* sc = rtfparse_ScannerCreate(this, hooks);
        ASSERT_NE(sc, nullptr);
        // A line end finishes a control word that ends the input.
        const std::string text = rtf + "\n";
        rtfparse_ScannerAppend(sc, text.data(), int32_t(text.size()));
        rtfparse_ScannerFlush(sc);
        rtfparse_ScannerDestroy(sc);
    }

    const Piece* Find(const std::string& text) const {
        for (const Piece& p : pieces)
            if (p.text.find(text) != std::string::npos) return &p;
        return nullptr;
    }
    const EtxCellDef& Cell(int32_t i) const { return s->top->cells[i]; }
    const EtxBorder& CellBorder(int32_t cell, int32_t side) const {
        return *reinterpret_cast<const EtxBorder*>(&s->top->cells[cell].words[6 + 5 * side]);
    }
};

const char* kColours = "{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue255;\\red0\\green0\\blue0;}";

TEST(EtxState, CharacterFormats) {
    struct Case {
        std::string rtf, text;
        uint32_t styleFlags;
        int32_t sizeTwips, raising, lowering, charset, underline;
        uint32_t colour;
    };
    const Case cases[] = {
        // The level that holds \b is popped at the group end.
        {"{{\\b bold}after}", "after", 0, 240, 60, 60, 0, 0, 0xFFFFFF},
        {"{{\\b bold}after}", "bold", 1u << 8, 240, 60, 60, 0, 0, 0xFFFFFF},
        {"{\\b\\i\\fs40\\up3\\dn2\\ul x\\plain y}", "y", 0, 240, 0, 0, 0, 0, 0xFFFFFF},
        {"{\\b\\i\\fs40\\up3\\dn2\\uldb x\\plain y}", "x", (1u << 8) | (1u << 10), 400, 60, 40, 0, 2, 0xFFFFFF},
        {"{\\b\\b0 x}", "x", 0, 240, 60, 60, 0, 0, 0xFFFFFF},
        {"{\\quorelfstw333\\fs20 x}", "x", 0, 333, 60, 60, 0, 0, 0xFFFFFF},
        {"{\\fcharset163 x}", "x", 0, 240, 60, 60, 1, 0, 0xFFFFFF},
        {"{\\fcharset180 x}", "x", 0, 240, 60, 60, 178, 0, 0xFFFFFF},
        {"{\\fcharset181 x}", "x", 0, 240, 60, 60, 177, 0, 0xFFFFFF},
        {"{\\fcharset128 x}", "x", 0, 240, 60, 60, 128, 0, 0xFFFFFF},
        {"{\\sub\\strike\\ulw x}", "x", 1u | (1u << 12), 240, 60, 60, 0, 4, 0xFFFFFF},
        {"{\\super\\quorelnosuper\\rtlch x}", "x", 1u << 13, 240, 60, 60, 0, 0, 0xFFFFFF},
        // Colours by index from the document's table: red as its value, white 0, black 0xFFFFFF.
        {std::string("{") + kColours + "\\cf1 x}", "x", 0, 240, 60, 60, 0, 0, 0xFF0000},
        {std::string("{") + kColours + "\\cf2 x}", "x", 0, 240, 60, 60, 0, 0, 0},
        {std::string("{") + kColours + "\\cf3 x}", "x", 0, 240, 60, 60, 0, 0, 0xFFFFFF},
        // Without a table the standard 16 colours are used.
        {"{\\cf6 x}", "x", 0, 240, 60, 60, 0, 0, 0xFFFF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        Driver d;
        d.Read(c.rtf);
        const Piece* p = d.Find(c.text);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->format.styleFlags, c.styleFlags);
        EXPECT_EQ(p->format.sizeTwips, c.sizeTwips);
        EXPECT_EQ(p->format.raising, c.raising);
        EXPECT_EQ(p->format.lowering, c.lowering);
        EXPECT_EQ(p->format.charset, c.charset);
        EXPECT_EQ(p->format.underline, c.underline);
        EXPECT_EQ(p->format.colour, c.colour);
        EXPECT_EQ(d.s->depth, 1);
    }
}

TEST(EtxState, AssociatedFormatTakesTheAssociatedWords) {
    Driver d;
    d.Read("{\\b\\fs30\\af3\\afs40\\ai\\dn4 x}");
    const Piece* p = d.Find("x");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->format.styleFlags, 1u << 8);
    EXPECT_EQ(p->assoc.styleFlags, 1u << 10);
    EXPECT_EQ(p->format.sizeTwips, 300);
    EXPECT_EQ(p->assoc.sizeTwips, 400);
    EXPECT_EQ(p->assoc.fontNumber, 3);
    EXPECT_EQ(p->assoc.lowering, 80);  // shared from \dn upward
}

TEST(EtxState, TabStops) {
    Driver d;
    std::string rtf = "{\\tqr\\tldot\\tx100\\tqc\\tx100";
    for (int32_t i = 1; i <= 40; ++i) rtf += "\\tx" + std::to_string(100 + 50 * i);
    rtf += " x";
    Driver e;
    d.Read(rtf + "}");
    e.Read(rtf + "\\quoreltabclose60\\quoreltabdel200}");
    // Read inside the group, the values are those of the top level before the pop.
    EtxIndentsTabs t{};
    {
        Driver f;
        f.Read(rtf);
        t = f.s->top->indents;
        EXPECT_EQ(t.tabCount, 40);
        EXPECT_EQ(t.tabs[0].position, 100);
        EXPECT_EQ(t.tabs[0].kind, Id("tqc"));
        EXPECT_EQ(t.tabs[0].leader, kPropUnset);
        EXPECT_EQ(t.tabs[39].position, 100 + 50 * 39);  // the 41st is ignored
        EXPECT_EQ(EtxGetProperty(f.s, PropOf("tqc")), kPropUnset);
        f.Read("\\quoreltabclose60\\quoreltabdel200");
        EXPECT_EQ(f.s->top->indents.tabCount, 37);  // 150, 200 and 250 go
        f.Read("\\li300\\fi-100\\deftab360\\quorelabstabs1");
        EXPECT_EQ(f.s->top->indents.left, 300);
        EXPECT_EQ(f.s->top->indents.first, -100);
        EXPECT_EQ(f.s->top->indents.defTab, 360);
        EXPECT_EQ(f.s->top->indents.flags, 1u);
        f.Read("\\pard");
        EXPECT_EQ(f.s->top->indents.tabCount, 0);
        EXPECT_EQ(f.s->top->indents.left, 0);
    }
    EXPECT_EQ(d.s->top->indents.tabCount, 0);
    EXPECT_EQ(d.s->top->indents.defTab, 720);
}

TEST(EtxState, CellDefinitions) {
    Driver d;
    d.Read(std::string(kColours) + "\\trowd\\trgaph108"
           "\\clmgf\\clbrdrt\\brdrth\\brdrw10\\brdrcf1\\clbrdrb\\brdrs\\brdrhair\\brdrw30\\clbrdrl\\brdrdb\\brdrw20"
           "\\clbrdrr\\brdrs\\brdrdot\\brdrw15\\cellx1000"      // 0: merge start, borders
           "\\clmrg\\clbrdrr\\brdrs\\brdrw40\\cellx2000"        // 1: merged continuation
           "\\cltxbtlr\\cellx3000"                            // 2: bottom to top
           "\\quorelclorient-60\\cellx4000"                   // 3: -90 degrees by orientation
           "\\quorelclorient255\\cellx5000"                   // 4: flow 1
           "\\quorelgridlines1\\cellx6000"                  // 5: grid lines for absent borders
           "\\clcbpat1\\clshdng2500\\cellx7000");             // 6: shading colour
    ASSERT_EQ(d.s->top->cellCount, 7);
    const EtxCellDef& c0 = d.Cell(0);
    EXPECT_EQ(c0.words[0] & 3u, 1u);
    EXPECT_EQ(c0.words[1], 108u);
    EXPECT_EQ(c0.words[2], 1000u);
    EXPECT_EQ(c0.words[4], 0x80000000u);
    EXPECT_EQ(c0.words[5], 0x7FFFFFFFu);
    EXPECT_EQ(d.CellBorder(0, 0).width, 20);  // \brdrth doubles
    EXPECT_EQ(d.CellBorder(0, 0).colour, 0xFF0000u);
    EXPECT_EQ(d.CellBorder(0, 2).width, 1);  // hair line
    EXPECT_EQ(d.CellBorder(0, 1).flags, 2u);  // double
    EXPECT_EQ(d.CellBorder(0, 1).colour, 0xFFFFFFu);
    EXPECT_EQ(d.CellBorder(0, 3).styleClass, 2);
    const EtxCellDef& c1 = d.Cell(1);
    EXPECT_EQ(c1.words[0] & 3u, 2u);
    EXPECT_EQ(c1.words[2], 2000u);
    EXPECT_EQ(d.CellBorder(1, 0).width, 20);  // copied from the previous cell
    EXPECT_EQ(d.CellBorder(1, 3).width, 40);
    EXPECT_EQ(d.Cell(2).words[0] & 3u, 0u);  // the cell words were reset after \cellx
    // The cell words reset the main style but keep the width: no longer doubled.
    EXPECT_EQ(d.CellBorder(2, 0).width, 10);
    EXPECT_EQ(d.Cell(2).words[29] >> 16, 2u);
    EXPECT_EQ(int32_t(d.Cell(2).words[30]), 90);
    EXPECT_EQ(d.Cell(2).words[29] & 0xFFFF, uint32_t(Id("clvertalt")));
    EXPECT_EQ(d.Cell(3).words[29] >> 16, 3u);
    EXPECT_EQ(int32_t(d.Cell(3).words[30]), -90);
    EXPECT_EQ(d.Cell(4).words[29] >> 16, 1u);
    EXPECT_EQ(d.Cell(5).words[2], 6000u);  // \cellx before \quorelcellxp
    EXPECT_EQ(d.Cell(6).words[26], 0xFF0000u);
    EXPECT_EQ(d.Cell(6).words[27], uint32_t(kPropUnset));
    EXPECT_EQ(d.Cell(6).words[28] & 0xFFFF, 25u);
    EXPECT_EQ(d.Cell(5).words[0] & 16u, 16u);  // wrap by default outside spreadsheet rows
    d.Read("\\trowd");
    EXPECT_EQ(d.s->top->cellCount, 0);
    {
        // Absent borders, and light-grey lines in their place with grid lines on.
        Driver e;
        e.Read("\\trowd\\cellx100\\quorelgridlines1\\cellx200\\quorelgridlines0\\cellx300");
        ASSERT_EQ(e.s->top->cellCount, 3);
        for (int32_t side = 0; side < 4; ++side) {
            EXPECT_EQ(e.CellBorder(0, side).flags, 1u);
            EXPECT_EQ(e.CellBorder(1, side).flags, 0u);
            EXPECT_EQ(e.CellBorder(1, side).width, 1);
            EXPECT_EQ(e.CellBorder(1, side).colour, 0xC0C0C0u);
            EXPECT_EQ(e.CellBorder(2, side).flags, 1u);
        }
        // In header or footer content grid lines are not drawn.
        EtxMarkHeaderFooter(e.s);
        e.Read("\\quorelgridlines1\\cellx400");
        EXPECT_EQ(e.CellBorder(3, 0).flags, 1u);
    }
    // Without \\cellx the engine's own width word in points gives the edge.
    d.Read("\\quorelcellxp50");
    ASSERT_EQ(d.s->top->cellCount, 1);
    EXPECT_EQ(d.Cell(0).words[2], 1000u);
}

TEST(EtxState, SpreadsheetCellAlignment) {
    struct Case {
        const char* words;
        const char* valign;
        bool wrap;
    };
    const Case cases[] = {
        {"\\cellx100", "quorelclvertalb", false},
        {"\\quorelcellwrap1\\cellx100", "quorelclvertalb", true},
        {"\\ql\\cltxbtlr\\clvertalb\\cellx100", "clvertalt", false},
        {"\\ql\\cltxtbrl\\clvertalc\\cellx100", "clvertalb", false},
        {"\\qr\\cltxtbrl\\clvertalb\\cellx100", "clvertalt", false},
        {"\\qr\\cltxbtlr\\quorelclvertalj\\cellx100", "clvertalb", false},
        {"\\qc\\cltxbtlr\\clvertalt\\cellx100", "clvertalc", false},
        {"\\qj\\cltxtbrl\\cellx100", "clvertalc", true},
        {"\\qj\\cellx100", "quorelclvertalb", true},
        {"\\quorelqa\\quorelclvertalj\\cellx100", "clvertalb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        Driver d;
        d.Read(std::string("\\trowd\\quorelspreadsht1") + c.words);
        ASSERT_EQ(d.s->top->cellCount, 1);
        EXPECT_EQ(d.Cell(0).words[29] & 0xFFFF, uint32_t(Id(c.valign)));
        EXPECT_EQ((d.Cell(0).words[0] & 16u) != 0, c.wrap);
    }
}

// A table's cells make a paragraph format each from the same few properties: the state keeps
// the last ones made. Every step's format equals one made by a fresh state from the same words,
// and a colour number the table did not hold when a format was made is looked up again.
TEST(EtxState, ParagraphFormatsFollowTheirPropertiesWhenTheyRepeat) {
    const char* const steps[] = {"\\qc", "\\qr\\sb120", "\\qc\\sb0", "\\qr\\sb120", "\\intbl\\qc", "\\pard\\qc",
                                 "\\brdrt\\brdrs\\brdrw20", "\\brdrcf1", "\\pard\\qc", "\\quorelspreadsht1\\quorelclorient90\\qc",
                                 "\\clvertalc", "\\pard\\qc"};
    Driver d;
    d.Read(kColours);
    std::string words = kColours;
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        d.Read(step);
        words += step;
        Driver fresh;
        fresh.Read(words);
        EtxParaFormat got, want;
        EtxParaFormatFromState(d.s, &got);
        EtxParaFormatFromState(fresh.s, &want);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "alignment " << got.alignment << " against " << want.alignment;
    }
    EtxParaFormat f;
    d.Read("\\pard\\cbpat4");
    EtxParaFormatFromState(d.s, &f);
    EXPECT_EQ(f.backgroundColour, uint32_t(kPropUnset)) << "colour 4 is not in the table yet";
    ASSERT_EQ(etxoctbl_AddRgb(ColourTableOf(d.table), 0, 0, 255), 0);
    EtxParaFormatFromState(d.s, &f);
    EXPECT_EQ(f.backgroundColour, 0x0000FFu) << "the same properties, but the table now holds colour 4";
}

// A character format built again from the same words follows the colour table it reads: the
// formats kept by their words are not used once the table holds other colours.
TEST(EtxState, CharacterFormatsFollowTheColourTable) {
    Driver d;
    EtxCharFormat f;
    d.Read(kColours);
    d.Read("\\plain\\cf4 ");
    EtxCopyCharFormat(d.s, &f, 0);
    EXPECT_NE(f.colour, 0x0000FFu) << "colour 4 is not in the table yet";
    d.Read("\\plain\\cf1 ");
    EtxCopyCharFormat(d.s, &f, 0);
    ASSERT_EQ(etxoctbl_AddRgb(ColourTableOf(d.table), 0, 0, 255), 0);
    d.Read("\\plain\\cf4 ");
    EtxCopyCharFormat(d.s, &f, 0);
    EXPECT_EQ(f.colour, 0x0000FFu) << "the same words, but the table now holds colour 4";
    // Another state with the words of the first builds its own format.
    Driver e;
    e.Read(kColours);
    e.Read("\\plain\\cf4 ");
    EtxCopyCharFormat(e.s, &f, 0);
    EXPECT_NE(f.colour, 0x0000FFu);
}

TEST(EtxState, LimitsAndLevels) {
    Driver d;
    std::string many;
    for (int32_t i = 0; i < 300; ++i) many += "\\cellx" + std::to_string(10 * (i + 1));
    d.Read(many);
    EXPECT_EQ(d.s->top->cellCount, kMaxCellDefs);
    EXPECT_EQ(d.Cell(255).words[2], 2560u);
    // Nesting stops at the named depth; popping the bottom level is refused.
    EtxReaderState* s = d.s;
    int32_t pushed = 0;
    while (EtxPushLevel(s) == 0) ++pushed;
    EXPECT_EQ(pushed, kMaxLevels - 1);
    EXPECT_EQ(s->top->cellCount, kMaxCellDefs);
    for (int32_t i = 0; i < pushed; ++i) ASSERT_EQ(EtxPopLevel(s), 0);
    EXPECT_EQ(EtxPopLevel(s), -1);
    EXPECT_EQ(s->depth, 1);
    // The standard colours, in order, in stored form.
    const ColourTable* t = ColourTableOf(EtxGetSlot(s, 3));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->count, 16);
    const uint32_t want[16] = {0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0xFFFF00, 0,
                               0x000080, 0x008080, 0x008000, 0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0};
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(t->colours[i], want[i]) << i;
    EXPECT_EQ(EtxGetSlot(s, 40), nullptr);
    EXPECT_EQ(EtxGetSlot(s, -1), nullptr);
    EXPECT_EQ(EtxNextAnnotationNumber(s), 0);
    EXPECT_EQ(EtxNextAnnotationNumber(s), 1);
}

TEST(EtxState, StyleDefinitionRecordsGivenProperties) {
    Driver d;
    EtxPushLevel(d.s);
    EtxBeginStyleDefinition(d.s, 1);
    EtxSetProperty(d.s, PropOf("b"), 1);
    EtxSetProperty(d.s, PropOf("li"), 300);
    const EtxPropertySet* l = d.s->top;
    auto given = [&](int32_t id) { return (l->givenProps[id / 32] >> (id % 32)) & 1u; };
    EXPECT_EQ(given(PropOf("b")), 1u);
    EXPECT_EQ(given(PropOf("li")), 1u);
    EXPECT_EQ(given(PropOf("i")), 0u);
    EXPECT_EQ(l->givenSlots >> 6 & 1u, 1u);
    // Style-sheet mode writes to the level below the top and never walks past the bottom.
    EtxPushLevel(d.s);
    d.s->styleSheetDepth = 5;
    EtxSetProperty(d.s, PropOf("i"), 1);
    EXPECT_EQ(d.s->top->below->below->values[PropOf("i")], 1);
    d.s->styleSheetDepth = 1;
    EtxSetProperty(d.s, PropOf("caps"), 1);
    EXPECT_EQ(d.s->top->below->values[PropOf("caps")], 1);
    EXPECT_EQ(d.s->top->values[PropOf("caps")], kPropUnset);
    EtxPopLevel(d.s);
    EXPECT_EQ(d.s->styleSheetDepth, 1);
    EtxPopLevel(d.s);
    EXPECT_EQ(d.s->styleSheetDepth, 0);
}

TEST(EtxState, SnapshotsKeepWhatWasGiven) {
    Driver d;
    d.Read("\\fs30\\i");
    EtxPushLevel(d.s);
    EtxBeginStyleDefinition(d.s, 1);
    d.Read("\\b\\li300\\cf2");
    EtxPropertySet* snap = EtxSnapshot(d.s);
    ASSERT_NE(snap, nullptr);
    EtxPopLevel(d.s);
    EXPECT_EQ(snap->values[PropOf("b")], 1);
    EXPECT_EQ(snap->values[PropOf("li")], 300);
    EXPECT_EQ(snap->values[PropOf("fs")], kPropNotGiven);  // inherited, not given
    EXPECT_EQ(snap->values[PropOf("i")], kPropNotGiven);
    // Skipping the paragraph class leaves \\li out but applies the character words.
    EXPECT_EQ(EtxApplySnapshot(d.s, snap, 32), 0);
    EXPECT_EQ(EtxGetProperty(d.s, PropOf("b")), 1);
    EXPECT_EQ(EtxGetProperty(d.s, PropOf("li")), kPropUnset);
    EXPECT_EQ(EtxGetProperty(d.s, PropOf("fs")), 30);
    EtxCharFormat f;
    EtxCopyCharFormat(d.s, &f, 0);
    EXPECT_EQ(f.styleFlags, (1u << 8) | (1u << 10));
    EXPECT_EQ(f.colourIndex, 2);
    EXPECT_EQ(f.colour, 0x00FFFFu);
    EtxSnapshotRelease(snap);
}

TEST(EtxState, ResetsClearTheirLists) {
    struct Case {
        const char* set;
        const char* reset;
        const char* word;  // its property must be unset after the reset
        bool cleared;
    };
    const Case cases[] = {
        {"\\sbkodd\\cols2\\pgwsxn9000\\rtlsect\\vertalc\\pgnucrm", "\\sectd", "sbkpage", true},
        {"\\cols2", "\\sectd", "cols", true},
        {"\\rtlsect", "\\sectd", "rtlsect", true},
        {"\\pgnucrm", "\\sectd", "pgndec", true},
        {"\\pgwsxn9000", "\\sectd", "pgwsxn", true},
        {"\\pgwsxn9000", "\\pard", "pgwsxn", false},
        {"\\qc\\sb100\\keepn", "\\pard", "qj", true},
        {"\\keepn", "\\pard", "keepn", true},
        {"\\qc", "\\plain", "ql", false},
        {"\\trleft100\\trqc", "\\trowd", "trql", true},
        {"\\trleft100", "\\trowd", "trleft", true},
        {"\\clmgf", "\\trowd", "clmgf", true},
        {"\\b", "\\pard", "b", false},
        {"\\tqr", "\\quoreltabd", "tqc", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + c.reset + " " + c.word);
        Driver d;
        d.Read(std::string(c.set) + c.reset);
        EXPECT_EQ(EtxGetProperty(d.s, PropOf(c.word)) == kPropUnset, c.cleared);
    }
    // The page border owners' main style and width go with \\sectd.
    Driver d;
    d.Read("\\pgbrdrr\\brdrs\\brdrw30\\sectd");
    EXPECT_EQ(EtxGetProperty(d.s, 488), kPropUnset);
    EXPECT_EQ(EtxGetProperty(d.s, 492), kPropUnset);
}

TEST(EtxState, TrackedChangesOnlyForWordFormats) {
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(f, nullptr);
    for (uint32_t format : {0x32050000u, 0x320d0000u, 0x320e0000u, 0x320f0000u, 0x321a0000u, 0x32060000u, 0u}) {
        SCOPED_TRACE(format);
        EtxReaderState* s = EtxReaderStateCreate(nullptr, format);
        ASSERT_NE(s, nullptr);
        const bool word = format >= 0x32050000u && format != 0x32060000u;
        ASSERT_EQ(s->trackedChanges != nullptr, word);
        if (word) {
            EXPECT_EQ(s->trackedChanges[0], f->wordDisplayTrackedChanges ? 1 : 0);
            if (f->wordDisplayTrackedChanges) EXPECT_EQ(s->trackedChanges[2], f->wordInsertedTextColor);
            EXPECT_EQ(s->showHiddenText, f->wordShowHiddenText);
            EXPECT_EQ(s->showHighlight, f->wordShowHighlight);
        } else {
            EXPECT_EQ(s->showHiddenText, 0);
            EXPECT_EQ(s->showHighlight, 0);
        }
        EXPECT_EQ(s->refCount, 1);
        EtxReaderStateAddRef(s);
        EtxReaderStateRelease(s);
        EXPECT_EQ(s->refCount, 1);
        EtxReaderStateRelease(s);
    }
}

TEST(EtxState, PropertyClassesFromTheTable) {
    EXPECT_TRUE(EtxPropertyClass(PropOf("b")) & 1);
    EXPECT_TRUE(EtxPropertyClass(PropOf("ab")) & 1);
    EXPECT_TRUE(EtxPropertyClass(180) & 1);
    EXPECT_TRUE(EtxPropertyClass(PropOf("li")) & 2);
    EXPECT_TRUE(EtxPropertyClass(PropOf("li")) & 32);
    EXPECT_EQ(EtxPropertyClass(PropOf("tx")), 4u);
    EXPECT_EQ(EtxPropertyClass(PropOf("quoreltabdel")), 8u);
    EXPECT_EQ(EtxPropertyClass(PropOf("cellx")), 16u);
    EXPECT_TRUE(EtxPropertyClass(PropOf("posx")) & 128);
    EXPECT_TRUE(EtxPropertyClass(133) & 64);   // main style of \brdrt
    EXPECT_TRUE(EtxPropertyClass(492) & 64);   // width of the right page border
    EXPECT_FALSE(EtxPropertyClass(490) & 64);  // width of the bottom page border
    EXPECT_EQ(EtxPropertyClass(695), 0u);
    EXPECT_EQ(EtxPropertyClass(-1), 0u);
    const uint16_t* clr = EtxBorderOwnerProperties(Id("clbrdrr"));
    ASSERT_NE(clr, nullptr);
    EXPECT_EQ(clr[0], 149);
    EXPECT_EQ(clr[6], 98);
    EXPECT_EQ(EtxBorderOwnerProperties(Id("b")), nullptr);
}

// The committed tables are what the generator writes from its inputs today.
TEST(EtxState, GeneratedTablesAreCurrent) {
    const std::string root = std::string(VX_TEST_SOURCE_DIR) + "/../../..";
    const std::string dir = etxtest::TempDir("etx-gen");
    ASSERT_FALSE(dir.empty());
    etxtest::Output("/usr/bin/python3 " + root + "/tools/etxgen/gen_ctlwords.py " + root +
                    "/tools/etxgen/ctlwords.txt " + dir + "/ctlwd.inc " + root + "/tools/etxgen/propclasses.txt " +
                    dir + "/propcls.inc");
    EXPECT_EQ(etxtest::ReadAll(dir + "/ctlwd.inc"), etxtest::ReadAll(root + "/text/etx/rtf/etxctlwd.inc"));
    const std::string classes = etxtest::ReadAll(dir + "/propcls.inc");
    EXPECT_FALSE(classes.empty());
    EXPECT_EQ(classes, etxtest::ReadAll(root + "/text/etx/reader/etxpropcls.inc"));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

// LibreOffice's RTF of an HTML page with bold, italic, red text and a two-cell table.
TEST(EtxState, RealFileFromLibreOffice) {
    const etxtest::Sample* lo = nullptr;
    for (const auto& f : etxtest::SampleFiles())
        if (f.name == "lo/in.rtf") lo = &f;
    if (!lo) GTEST_SKIP() << "LibreOffice wrote no RTF";
    Driver d;
    d.Read(lo->bytes);
    EXPECT_EQ(d.s->depth, 1);
    EXPECT_EQ(d.depth, 0);
    const Piece* bold = d.Find("bold");
    const Piece* italic = d.Find("italic");
    const Piece* red = d.Find("Red");
    ASSERT_TRUE(bold && italic && red);
    EXPECT_TRUE(bold->format.styleFlags & (1u << 8));
    EXPECT_FALSE(bold->format.styleFlags & (1u << 10));
    EXPECT_TRUE(italic->format.styleFlags & (1u << 10));
    EXPECT_FALSE(italic->format.styleFlags & (1u << 8));
    EXPECT_EQ(red->format.colour, 0xFF0000u);
    EXPECT_EQ(d.Find("under")->format.underline, 1);
    EXPECT_GE(d.maxCells, 2);
}

}  // namespace

namespace {

// Rows keep their cell definitions in the state's style store: equal definitions share an id,
// and fetching the ids gives the same definitions back.
TEST(EtxState, CellDefinitionsThroughTheStyleStore) {
    Driver d;
    d.Read("\\trowd\\clbrdrt\\brdrs\\brdrw10\\cellx1000\\cellx2000\\clbrdrt\\brdrs\\brdrw10\\cellx1000");
    ASSERT_EQ(d.s->top->cellCount, 3);
    const std::vector<EtxCellDef> before(d.s->top->cells, d.s->top->cells + 3);
    uint16_t ids[3] = {};
    ASSERT_EQ(EtxCollectStyleRecords(d.s, ids), 3);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(ids[0], ids[2]);
    uint16_t again[3] = {};
    ASSERT_EQ(EtxCollectStyleRecords(d.s, again), 3);
    EXPECT_EQ(std::vector<uint16_t>(again, again + 3), std::vector<uint16_t>(ids, ids + 3));
    d.Read("\\trowd");
    ASSERT_EQ(d.s->top->cellCount, 0);
    const uint16_t order[2] = {ids[1], ids[0]};
    ASSERT_EQ(EtxFetchStyleRecords(d.s, order, 2), 0);
    ASSERT_EQ(d.s->top->cellCount, 2);
    EXPECT_EQ(std::memcmp(&d.s->top->cells[0], &before[1], sizeof(EtxCellDef)), 0);
    EXPECT_EQ(std::memcmp(&d.s->top->cells[1], &before[0], sizeof(EtxCellDef)), 0);
    // An id the store does not hold changes nothing.
    const uint16_t bad[2] = {ids[0], 999};
    EXPECT_EQ(EtxFetchStyleRecords(d.s, bad, 2), -1);
    EXPECT_EQ(d.s->top->cellCount, 2);
    EXPECT_EQ(EtxFetchStyleRecords(d.s, ids, 257), -1);
}

}  // namespace

namespace {

// A font table put into slot 4 takes the descriptions of the old one with it: the old table
// is gone once no level holds it, and the next description comes from the new table.
TEST(EtxState, ReplacingTheFontTableDropsItsDescriptions) {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(EtxGetSlot(s, 6), nullptr);
    EtxObject* table = etxofntt_Create(kPropUnset, kPropUnset, nullptr);
    EtxSetSlot(s, 4, table);
    etxobj_Release(table);
    EXPECT_EQ(s->top->slots[6], nullptr);
    EtxObject* d = EtxGetSlot(s, 6);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(FontDescOf(d)->fontTable, table);
    EXPECT_NE(etxofont_Widths(d), nullptr);
    // The object given may be one the new table takes with it, held by that slot alone: it
    // is held first.
    EtxObject* other = etxofntt_Create(kPropUnset, kPropUnset, nullptr);
    EtxSetSlot(s, 6, other);
    etxobj_Release(other);
    EtxSetSlot(s, 4, other);
    EXPECT_EQ(s->top->slots[4], other);
    EXPECT_EQ(s->top->slots[6], nullptr);
    EtxReaderStateRelease(s);
}

// Slots are set in the level and the one below it: an object the first level drops, held by
// that slot alone (a description put back into its own slot where the level's table is not
// its own), is still there for the second.
TEST(EtxState, AnObjectTheTopLevelDropsIsStillThereForTheLevelBelow) {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    EtxPushLevel(s);
    ASSERT_NE(s->top->below, nullptr);
    EtxObject* d = EtxGetSlot(s, 6);
    ASSERT_NE(d, nullptr);
    EtxSetSlot(s, 4, d);  // no font table in slot 4: no description is the level's own
    EtxObject* mine = EtxGetSlot(s, 7);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->refCount, 1);
    EtxSetSlot(s, 7, mine);
    EXPECT_EQ(s->top->slots[7], nullptr);
    EXPECT_EQ(s->top->below->slots[7], nullptr);
    EtxReaderStateRelease(s);
}

// A frame goes in the frame's slot alone: put into the colour table's, the page the frame
// is laid out in would hold the frame that holds the page, and neither would ever go.
TEST(EtxState, AFrameGoesInNoSlotButItsOwn) {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    EtxSetProperty(s, PropOf("absw"), 2000);
    EtxObject* frame = EtxGetSlot(s, 34);
    ASSERT_NE(frame, nullptr);
    EtxObject* table = EtxGetSlot(s, 3);
    EtxSetSlot(s, 3, frame);
    EXPECT_EQ(s->top->slots[3], table);
    EtxSetProperty(s, PropOf("absw"), 3000);
    EXPECT_NE(EtxGetSlot(s, 34), nullptr);
    EtxReaderStateRelease(s);
}

// A style's snapshot holds the slots its definition gave, a framed one its frame, and the
// frame's page holds the colour table of its slot. The sheet that holds the style is held in
// no slot but its own, so no snapshot reaches it and both go with the state.
TEST(EtxState, AStyleSnapshotNeverHoldsTheSheetThatHoldsTheStyle) {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    EtxObject* sheet = EtxGetSlot(s, 2);
    ASSERT_NE(sheet, nullptr);
    const int32_t held = sheet->refCount;
    for (int32_t slot : {3, 9, 34, 38}) {
        EtxSetSlot(s, slot, sheet);
        EXPECT_NE(s->top->slots[slot], sheet) << slot;
    }
    EtxObject* style = etxostyl_Create(s, "x", 1);
    ASSERT_NE(style, nullptr);
    EtxSetSlot(s, 5, style);
    EXPECT_EQ(s->top->slots[5], nullptr) << "a style goes in a sheet, not a slot";
    etxobj_Release(style);
    EtxSetSlot(s, 3, sheet);
    EtxBeginStyleDefinition(s, 1);
    EtxSetProperty(s, PropOf("absw"), 2000);
    EtxObject* framed = etxostyl_Create(s, "framed", 6);
    ASSERT_NE(framed, nullptr);
    ASSERT_EQ(etxostyl_Add(sheet, framed), 0);
    EtxBeginStyleDefinition(s, 0);
    ASSERT_NE(EtxGetSlot(s, 34), nullptr);   // the frame gets its page, which holds slot 3
    EXPECT_EQ(sheet->refCount, held);
    EtxReaderStateRelease(s);   // LeakSanitizer: nothing of the sheet or its styles is left
}

}  // namespace

#include "etxlayp.h"

#include <cstdlib>

namespace {

// A Hebrew or Arabic locale makes this a right-to-left system, which the right-to-left library
// decides once per process (each test runs in its own): the font table gains "Miriam" (254),
// and Hebrew text in a face without Hebrew letters is described in it. The plain format and a
// Hebrew face keep theirs.
TEST(EtxState, RightToLeftSystemsDescribeHebrewTextInMiriam) {
    setenv("LC_ALL", "he_IL.UTF-8", 1);
    // The locale goes with the test on every way out: programs the later tests start inherit it.
    struct Unset {
        ~Unset() { unsetenv("LC_ALL"); }
    } unset;
    if (!EtxSystemIsBidi()) GTEST_SKIP() << "this process asked for the system's direction before the locale was set";
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    EtxObject* table = EtxGetSlot(s, 4);
    ASSERT_NE(table, nullptr);
    ASSERT_NE(etxofntt_Entry(table, 255), nullptr);
    EtxFontEntry* miriam = etxofntt_Entry(table, 254);
    ASSERT_NE(miriam, nullptr);
    EXPECT_STREQ(miriam->font.face, "Miriam");

    EtxSetProperty(s, PropOf("fcharset"), 177);
    EtxObject* assoc = EtxGetSlot(s, 7);
    ASSERT_NE(assoc, nullptr);
    EXPECT_STREQ(etxofont_Format(assoc)->faceName, "Miriam");
    EXPECT_EQ(etxofont_Format(assoc)->fontNumber, 254);
    EXPECT_STRNE(etxofont_Format(EtxGetSlot(s, 6))->faceName, "Miriam");

    // A face of the table that has Hebrew letters keeps its name.
    EtxFontRecord r{};
    r.number = 3;
    r.charset = 177;
    etxofntt_CopyFace(r.face, "DejaVu Sans");
    etxofntt_AddFont(table, &r);
    EtxPushLevel(s);
    EtxSetProperty(s, PropOf("af"), 3);
    EtxSetProperty(s, PropOf("fcharset"), 177);
    EXPECT_STREQ(etxofont_Format(EtxGetSlot(s, 7))->faceName, "DejaVu Sans");
    EtxPopLevel(s);
    EtxReaderStateRelease(s);
    unsetenv("LC_ALL");
}

}  // namespace

#include "etxodoc.h"
#include "etxofrm.h"
#include "etxosect.h"

namespace {

int32_t FrameWidthPage(EtxReaderState* s) {
    EtxObject* frame = EtxGetSlot(s, 34);
    if (!FrameOf(frame) || !FrameOf(frame)->document) return -1;
    EtxPageSetup* page = PageSetupOf(FrameOf(frame)->document);
    EtxSection* section = page ? SectionOf(page->section) : nullptr;
    if (!section) return -1;
    EXPECT_EQ(section->props.marginLeft, 0);
    EXPECT_EQ(section->props.marginRight, 0);
    EXPECT_EQ(section->props.columns, 1);
    EXPECT_NE(section->props.flags & 16u, 0u) << "the page grows in width";
    return section->props.pageWidth;
}

// The positioned-frame words fill the level's frame description: offsets unset their
// alignment, a negative height is exact, an unset width is ignored; a group's words end with
// the group and \pard empties the slot.
TEST(EtxState, FrameWordsFillTheLevelsFrame) {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(EtxGetSlot(s, 34), nullptr);
    EtxSetProperty(s, PropOf("absw"), 3000);
    EtxSetProperty(s, PropOf("absh"), uint16_t(-720));
    EtxSetProperty(s, PropOf("posx"), 500);
    EtxSetProperty(s, PropOf("posyc"), uint16_t(Id("posyc")));
    EtxSetProperty(s, PropOf("phpg"), uint16_t(Id("phpg")));
    EtxSetProperty(s, PropOf("nowrap"), 1);
    EtxSetProperty(s, PropOf("dfrmtxtx"), 144);
    EtxSetProperty(s, PropOf("absw"), kPropUnset);
    EtxFrame* f = FrameOf(EtxGetSlot(s, 34));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 3000);
    EXPECT_EQ(f->height, 720);
    EXPECT_EQ(f->flags & 0xBu, 0xBu);
    EXPECT_EQ(f->hOffset, 500);
    EXPECT_EQ(f->hAlignment, kPropUnset);
    EXPECT_EQ(f->vAlignment, Id("posyc"));
    EXPECT_EQ(f->hReference, Id("phpg"));
    EXPECT_EQ(f->vReference, Id("pvpara"));
    EXPECT_EQ(f->distanceX, 144);

    EtxPushLevel(s);
    EtxSetProperty(s, PropOf("posxr"), uint16_t(Id("posxr")));
    EXPECT_EQ(FrameOf(EtxGetSlot(s, 34))->hAlignment, Id("posxr"));
    EtxPopLevel(s);
    EXPECT_EQ(FrameOf(EtxGetSlot(s, 34))->hAlignment, kPropUnset);

    EtxResetParagraph(s);
    EXPECT_EQ(EtxGetSlot(s, 34), nullptr);
    EtxReaderStateRelease(s);
}

// The pending frame is laid out in a page as wide as the frame: its own width, a cell's
// right edge inside a table, else the page less its margins.
TEST(EtxState, PendingFrameTakesAPageOfItsWidth) {
    struct Case {
        std::vector<std::pair<const char*, int32_t>> words;
        int32_t width;
    } cases[] = {
        {{{"absw", 4000}}, 4000},
        {{{"absh", 500}}, 12240 - 3600},
        {{{"absh", 500}, {"paperw", 11000}, {"margl", 1000}}, 11000 - 1000 - 1800},
        {{{"absh", 500}, {"pgwsxn", 10000}, {"marglsxn", 500}, {"margrsxn", 700}, {"margl", 2000}}, 8800},
        {{{"absh", 500}, {"quorelpgwsxnp", 600}}, 12000 - 3600},
        {{{"absw", 0}, {"intbl", 1}, {"cellx", 2500}, {"trleft", 100}}, 2600},
        {{{"absh", 500}, {"cellx", 2500}}, 12240 - 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
        ASSERT_NE(s, nullptr);
        for (const auto& [word, value] : c.words) EtxSetProperty(s, PropOf(word), uint16_t(value));
        const int32_t depth = s->depth;
        EXPECT_EQ(FrameWidthPage(s), c.width);
        EXPECT_EQ(s->depth, depth);
        EXPECT_EQ(EtxGetProperty(s, PropOf("quorelpgexpandx")), kPropUnset) << "the page's level is popped";
        EtxReaderStateRelease(s);
    }
}

}  // namespace
