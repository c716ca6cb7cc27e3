// The object kinds the reader makes: paragraph formats, tab stops and leaders, special
// characters and page numbers, strings, lists, document information, the document object
// and sections, rows and cells.
#include "etx_reader_util.h"
#include "etxodoc.h"
#include "etxofont.h"
#include "etxoinfo.h"
#include "etxolist.h"
#include "etxopgh.h"
#include "etxorow.h"
#include "etxosect.h"
#include "etxospc.h"
#include "etxostr.h"
#include "etxotab.h"
#include "etxotext.h"

#include "vx/cfg.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;
using etxtest::Word;

// Collects the objects of one kind in tree order, beginning after the root, so the tests can index
// the result by position in the RTF text. The pointers are borrowed from the source: none is
// released here, and they are stale once EtxSrcDestroy has run.
std::vector<EtxObject*> OfKind(EtxSource* s, int32_t kind) {
    std::vector<EtxObject*> out;
    for (EtxObject* o = etxobj_WalkNextRaw(s->root); o; o = etxobj_WalkNextRaw(o))
        if (o->kind == kind) out.push_back(o);
    return out;
}

TEST(EtxParagraphs, FormatRecordFromTheState) {
    // The sign of \sl picks the kind of spacing: -240 gives 240 to 240, an exact height, while 240
    // gives 240 to kLineUnbounded, a minimum. The flags add up from single words: \keep 1, \keepn
    // 2, \pagebb 4, \intbl 8, \slmult1 64, \rtlpar 128, \widctlpar 256. So \qj\keep\keepn yields
    // 3. \keepn0 adds nothing, and \widctlpar is not recorded beside \intbl, which leaves 8 and
    // not 264.
    struct Case {
        const char* rtf;
        int32_t min, max, alignment;
        uint32_t flags;
        int32_t before, after;
    } cases[] = {
        {"\\sl-240", 240, 240, 0, 0, 0, 0},
        {"\\sl240", 240, kLineUnbounded, 0, 0, 0, 0},
        {"", 0, kLineUnbounded, 0, 0, 0, 0},
        {"\\sl360\\slmult1\\qc\\sb120\\sa60", 360, kLineUnbounded, 2, 64, 120, 60},
        {"\\qj\\keep\\keepn", 0, kLineUnbounded, 4, 3, 0, 0},
        {"\\qr\\keepn0\\pagebb", 0, kLineUnbounded, 1, 4, 0, 0},
        {"\\intbl\\widctlpar", 0, kLineUnbounded, 0, 8, 0, 0},
        {"\\widctlpar", 0, kLineUnbounded, 0, 256, 0, 0},
        {"\\widctlpar\\nowidctlpar", 0, kLineUnbounded, 0, 0, 0, 0},
        {"\\rtlpar", 0, kLineUnbounded, 0, 128, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rtf);
        // The blank before x ends the last control word, also when the case adds no words and
        // \pard stands alone. The single \par is what makes paras[0] the one paragraph to look at.
        EtxSource* s = ReadRtf(std::string("{\\rtf1\\pard") + c.rtf + " x\\par}");
        auto paras = OfKind(s, kParagraph);
        ASSERT_EQ(paras.size(), 1u);
        const EtxParaFormat* f = EtxParaFormatOf(paras[0]);
        EXPECT_EQ(f->minLine, c.min);
        EXPECT_EQ(f->maxLine, c.max);
        EXPECT_EQ(f->alignment, c.alignment);
        EXPECT_EQ(f->flags, c.flags);
        EXPECT_EQ(f->spaceBefore, c.before);
        EXPECT_EQ(f->spaceAfter, c.after);
        EXPECT_FLOAT_EQ(f->lineFactor1, 1.0f);
        // Bit 1 of a border marks it as absent. No case names a border, so it has to be set on all
        // of them; a zeroed record would mean borders that are there.
        for (const EtxBorder& b : f->borders) EXPECT_EQ(b.flags & 1, 1u);
        EtxSrcDestroy(s);
    }
}

TEST(EtxParagraphs, BordersSharingAndCopies) {
    EtxSource* s = ReadRtf(
        "{\\rtf1\\pard\\brdrt\\brdrs\\brdrw20\\brsp40\\brdrcf2 a\\par b\\par\\pard\\box\\brdrdb\\brdrw10\\brdrdot c\\par"
        "\\pard\\li720 d\\par}");
    auto p = OfKind(s, kParagraph);
    ASSERT_EQ(p.size(), 4u);
    const EtxParaFormat* a = EtxParaFormatOf(p[0]);
    // Flags of 0 mean a border that is present with the plain \brdrs style. The side that was not
    // named, borders[1] below, carries the absent bit instead.
    EXPECT_EQ(a->borders[0].flags, 0u);
    EXPECT_EQ(a->borders[0].width, 20);
    EXPECT_EQ(a->borders[0].space, 40);
    EXPECT_EQ(a->borders[0].colour, 0x00FFFFu) << "colour 2 of the standard table, cyan";
    EXPECT_EQ(a->borders[1].flags, 1u);
    // Equal paragraphs share one format object; a change gives the next its own.
    EXPECT_EQ(ParagraphOf(p[0])->format, ParagraphOf(p[1])->format);
    EXPECT_NE(ParagraphOf(p[1])->format, ParagraphOf(p[2])->format);
    const EtxParaFormat* c = EtxParaFormatOf(p[2]);
    // One \box reaches the four outer sides alike, so the style words after it must show on
    // borders 0 to 3.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c->borders[k].flags, 2u) << k;
        EXPECT_EQ(c->borders[k].styleClass, 2) << k;
    }
    EXPECT_EQ(c->borders[4].flags, 1u) << "the between border never takes the box";
    // Indents live in the format object around the record that EtxParaFormatOf returns, hence the
    // other accessor here.
    EXPECT_EQ(ParaFormatObjectOf(ParagraphOf(p[3])->format)->indents.left, 720);
    // One border is enough for a frame: the first paragraph has only its top one. The last
    // paragraph follows a \pard, which drops the box set for the third.
    EXPECT_EQ(EtxParaHasFrame(a), 1);
    EXPECT_EQ(EtxParaHasFrame(EtxParaFormatOf(p[3])), 0);
    int16_t n = 0;
    EXPECT_STREQ(etxobj_GetText(p[0], &n, nullptr), "\r\n");
    EXPECT_EQ(n, 2);
    // Keep-with-next on one paragraph leaves its sharers alone.
    EXPECT_EQ(EtxParaSetKeepNext(p[0], 1), 0);
    EXPECT_EQ(EtxParaFormatOf(p[0])->flags & 2, 2u);
    EXPECT_EQ(EtxParaFormatOf(p[1])->flags & 2, 0u);
    // The mask 11 is 1 + 2 + 8: a spacer drops keep, keep-with-next and the table bit. Bit 2 was
    // set on p[0] just above, so its clearing is really put to the test. The mark shrinks to 10
    // twips, half a point, and the copy is the caller's to release.
    EtxObject* spacer = EtxParaSpacerCopy(p[0]);
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(EtxParaFormatOf(spacer)->flags & 11, 0u);
    EXPECT_EQ(etxofont_Format(ParagraphOf(spacer)->markFormat)->sizeTwips, 10);
    etxobj_Release(spacer);
    EtxSrcDestroy(s);
}

TEST(EtxParagraphs, RangesWalkToTheirEnds) {
    EtxSource* s = ReadRtf("{\\rtf1 a\\page b\\par c\\cell\\row d\\sect e}");
    EtxObject* first = etxobj_FirstChild(s->root);
    EtxParaRange* r = EtxParaRangeCreate(first, nullptr, nullptr, 0);
    ASSERT_NE(r, nullptr);
    // When a paragraph mark closes the range, end and paragraph are the same object.
    EXPECT_EQ(r->end->kind, kParagraph);
    EXPECT_EQ(r->paragraph, r->end);
    // The six ends in order: the mark put in after a, the \par after b, the cell of c, its row,
    // the section of d, and the document object behind e. The row is a range of its own although
    // no text stands between \cell and \row.
    std::vector<int32_t> ends;
    for (EtxParaRange* at = r; at != kNoRange; at = EtxParaRangeNext(at, nullptr, nullptr, 0)) ends.push_back(at->end->kind);
    // \page after text closes an empty paragraph first; the text after the last section
    // ends at the document object.
    EXPECT_EQ(ends, (std::vector<int32_t>{kParagraph, kParagraph, kTableCell, kTableRow, kSection, kPageSetup}));
    EtxSrcDestroy(s);
}

// A description whose '.' and ' ' advance 60 twips.
struct SixtyTwips {
    // Owns a reader state and borrows its font from slot 6. Only the state is released, so font
    // must not be used after the struct is gone.
    EtxReaderState* st = EtxReaderStateCreate(nullptr, 0x32050000);
    EtxObject* font = nullptr;
    SixtyTwips() {
        font = EtxGetSlot(st, 6);
        // The widths are asked for before two of them are overwritten. The other way round,
        // filling the table could undo the 60-twip values the leader counts depend on.
        etxofont_Widths(font);
        FontDescOf(font)->widths[uint8_t('.')] = 60;
        FontDescOf(font)->widths[uint8_t(' ')] = 60;
    }
    ~SixtyTwips() { EtxReaderStateRelease(st); }
};

TEST(EtxTabs, LeadersFillTheWidth) {
    SixtyTwips f;
    ASSERT_NE(f.font, nullptr);
    const uint32_t record[4] = {0, 0, 0, 0};
    EtxObject* tab = EtxTabCreateFrom(record, f.font);
    ASSERT_NE(tab, nullptr);
    // With p = 60, a blank has a = 0: 1000 / 60 + 1 = 17. A dot has a = 60: 940 / 60 + 1 = 16. At
    // width 30 the division -30 / 60 truncates to 0, so one dot still stands in a tab too narrow
    // for it. A negative width gets no leader at all, yet the tab's box keeps the -70.
    struct Case {
        const char* leader;
        int32_t width;
        int32_t length;
        char fill;
    } cases[] = {
        // n = (W - a) / p + 1: a blank has no visible part, a dot is all visible.
        {"tleq", 1000, 17, ' '}, {"tldot", 1000, 16, '.'}, {"tldot", 60, 1, '.'},
        {"tldot", 30, 1, '.'},   {"tlhyph", -70, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.leader) + " " + std::to_string(c.width));
        // One tab object is placed again for each case, as happens when a line is laid out anew. A
        // new placement must therefore replace the old leader, and the last case must clear it and
        // not leave the dot of the case before.
        ASSERT_EQ(EtxTabPlace(tab, c.width, uint16_t(Word(c.leader))), 0);
        EtxObject* leader = TabOf(tab)->leaderText;
        EXPECT_EQ(etxobj_GetBox(tab)->width, c.width);
        if (c.length == 0) {
            EXPECT_EQ(leader, nullptr);
            continue;
        }
        ASSERT_NE(leader, nullptr);
        int32_t n = 0, cs = 0;
        const char* t = EtxTextRunText(leader, &n, &cs);
        EXPECT_EQ(n, c.length);
        EXPECT_EQ(std::string(t, size_t(n)), std::string(size_t(c.length), c.fill));
    }
    int16_t n = 0;
    EXPECT_STREQ(etxobj_GetText(tab, &n, nullptr), "\t");
    etxobj_Release(tab);
}

TEST(EtxTabs, StopSearches) {
    EtxIndentsTabs it{};
    // Both kPropUnset and 0 stand for the default distance of 720 twips; the 0 set further down is
    // checked to come out as 720. The same record is changed between the three creations, so a
    // format has to take its values at the time of the call.
    it.defTab = kPropUnset;  // not set: 720
    EtxObject* plain = EtxParaFormatCreate(&it);
    it.defTab = 0;
    it.tabCount = 2;
    it.tabs[0] = {1000, uint16_t(Word("tqc")), uint16_t(Word("tldot"))};
    it.tabs[1] = {3000, kPropUnset, kPropUnset};
    EtxObject* stops = EtxParaFormatCreate(&it);
    it.flags = 2;  // \notabind
    EtxObject* noHang = EtxParaFormatCreate(&it);
    ASSERT_TRUE(plain && stops && noHang);
    EXPECT_EQ(ParaFormatObjectOf(stops)->indents.defTab, 720);
    // Default stops are multiples of 720. A hang of -1 means none; otherwise it acts as a stop
    // that counts as a default: 500 comes before the stop at 1000, and 1440 is taken in preference
    // to 720. With \notabind it is passed over. After the last set stop the defaults go on, 3000
    // to 3600. Searching back over defaults lands one step below the nearest multiple: 1500 gives
    // 720, not 1440, and 5000 gives 3600, not 4320.
    struct Case {
        EtxObject* format;
        bool next;
        int32_t x, hang, expect;
        int32_t isDefault;
    } cases[] = {
        {plain, true, 0, -1, 720, 1},       {plain, true, 720, -1, 1440, 1},  {plain, true, 1500, -1, 2160, 1},
        {plain, true, 0, 1440, 1440, 1},    {stops, true, 0, -1, 1000, 0},    {stops, true, 1000, -1, 3000, 0},
        {stops, true, 3000, -1, 3600, 1},   {stops, true, 0, 500, 500, 1},    {noHang, true, 0, 500, 1000, 0},
        {plain, false, 1500, -1, 720, 1},   {stops, false, 2999, -1, 1000, 0}, {stops, false, 5000, -1, 3600, 1},
        {stops, false, 2999, 2000, 2000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + (c.next ? " next" : " previous") + " h " + std::to_string(c.hang));
        // x goes in as the position to search from and comes back as the stop found. dflt starts
        // at -1, so a search that never writes it fails the comparison with 0 or 1.
        int32_t x = c.x, dflt = -1;
        uint16_t kind = 0, leader = 0;
        if (c.next) EtxNextTabStop(c.format, 0, c.hang, &x, &kind, &leader, &dflt);
        else EtxPrevTabStop(c.format, 0, c.hang, &x, &kind, &leader, &dflt);
        EXPECT_EQ(x, c.expect);
        EXPECT_EQ(dflt, c.isDefault);
        // Only the stop at 1000 was given a leader. A default stop has no entry in the table to
        // take a kind from, so it must report kPropUnset.
        if (!dflt && c.expect == 1000) EXPECT_EQ(leader, Word("tldot"));
        if (dflt) EXPECT_EQ(kind, kPropUnset);
    }
    etxobj_Release(plain);
    etxobj_Release(stops);
    etxobj_Release(noHang);
}

TEST(EtxTabs, FromTheReader) {
    EtxSource* s = ReadRtf(
        "{\\rtf1 {\\f1\\fcharset128 j\\tab}\\li1440\\fi-1440\\quoreltabindent x\\tab\\quorellineqr y\\tab"
        "\\quoreltabmargin z\\tab\\par}");
    auto tabs = OfKind(s, kTab);
    // The order is the tab inside the \f1 group, then those after x, y and z. The later checks
    // rely on it.
    ASSERT_EQ(tabs.size(), 4u);
    EXPECT_STREQ(etxofont_Format(TabOf(tabs[0])->font)->faceName, "Times New Roman") << "a Western leader font";
    EXPECT_EQ(etxofont_Format(TabOf(tabs[0])->font)->charset, 0);
    EXPECT_EQ(TabOf(tabs[1])->flags, 8u);
    // The hanging distance is the first-line indent with its sign turned: \fi-1440 is stored as
    // 1440.
    EXPECT_EQ(TabOf(tabs[1])->hanging, 1440);
    EXPECT_EQ(TabOf(tabs[2])->kind, 2u);
    EXPECT_EQ(TabOf(tabs[3])->flags, 1u) << "the indent word applied to one tab";
    EXPECT_EQ(TabOf(tabs[1])->leader, kPropUnset);
    // Reading leaves the fonts unmeasured; a tab's box, and that of a copy made before, then
    // carries its font's heights.
    for (EtxObject* tab : tabs) {
        // Looked at before the tab's box is asked for, since asking may measure it. The copy is
        // likewise made while the tab is still unmeasured, to show that it doesn't freeze an empty
        // box.
        EXPECT_EQ(TabOf(tab)->measured & 1, 0u);
        EtxObject* copy = etxobj_Copy(tab);
        ASSERT_NE(copy, nullptr);
        EtxBox font{};
        // An empty run has no width but still reports the font's ascent and descent, which are the
        // heights a tab's box should take over.
        ASSERT_EQ(etxofont_RunExtent(TabOf(tab)->font, "", 0, &font), 0);
        EXPECT_GT(font.ascent, 0);
        for (EtxObject* o : {tab, copy}) {
            EXPECT_EQ(etxobj_GetBox(o)->ascent, font.ascent);
            EXPECT_EQ(etxobj_GetBox(o)->descent, font.descent);
        }
        etxobj_Release(copy);
    }
    EtxSrcDestroy(s);
}

TEST(EtxSpecials, PageNumbersAndCounts) {
    // Letters repeat after z and do not count on in base 26: page 28 is letter (28 - 1) % 26 = 1,
    // B, written 27 / 26 + 1 = 2 times; page 53 gives three a's. Roman and letter formats begin
    // with a blank, decimal ones don't. Page 0 has no Roman form, so only the blank is left.
    struct Case {
        const char* format;
        int32_t page;
        const char* text;
    } cases[] = {
        {"pgnlcrm", 4, " iv"},   {"pgnucrm", 1994, " MCMXCIV"}, {"pgnucltr", 28, " BB"}, {"pgnlcltr", 53, " aaa"},
        {"pgnucltr", 26, " Z"},  {"pgndec", 7, "7"},           {"pgndec", 120, "120"}, {"pgnucrm", 0, " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EtxFormatPageNumber(uint16_t(Word(c.format)), c.page), c.text) << c.format << " " << c.page;
    // The longest result for a 16-bit page number: 32766 / 26 + 1 = 1261 letters behind the
    // leading blank, so no short fixed buffer would hold it.
    EXPECT_EQ(EtxFormatPageNumber(uint16_t(Word("pgnucltr")), 32767).size(), 1u + 1261u);
    // The arguments are the count, whether it is final, and the paging style. Only a count that is
    // not final under that style turns into "?"; without the style the number so far is shown.
    EXPECT_EQ(EtxFormatPageCount(120, 1, 1), "120");
    EXPECT_EQ(EtxFormatPageCount(120, 0, 1), "?");
    EXPECT_EQ(EtxFormatPageCount(9, 0, 0), "9");
}

TEST(EtxSpecials, CharactersByWord) {
    EtxSource* s = ReadRtf("{\\rtf1 \\chpgn\\-\\~\\'e9\\emspace\\zwj\\line\\quorellastpage\\par}");
    auto sp = OfKind(s, kSpecialChar);
    ASSERT_EQ(sp.size(), 7u) << "\\quorellastpage comes with its field";
    // The page number is shared state that \chpgn reads when its text is asked for, not when it is
    // parsed. It is put back to 1 further down so that later tests don't see page 4.
    EtxSetCurrentPageNumber(4);
    ASSERT_EQ(EtxSpecialSetPageFormat(sp[0], uint16_t(Word("pgnlcrm"))), 0);
    // Only a page number takes a page format; on the optional hyphen the call has to fail.
    EXPECT_EQ(EtxSpecialSetPageFormat(sp[1], uint16_t(Word("pgnlcrm"))), -1);
    int16_t n = 0;
    const char* t = etxobj_GetText(sp[0], &n, nullptr);
    EXPECT_EQ(std::string(t, size_t(n)), " iv");
    EXPECT_EQ(etxobj_GetBox(sp[1])->width2, 0) << "an optional hyphen takes no room";
    EXPECT_EQ(etxobj_GetBox(sp[2])->flags & 1, 1u) << "a non-breaking space joins";
    EXPECT_GT(etxobj_GetBox(sp[2])->width2, 0);
    t = etxobj_GetText(sp[3], &n, nullptr);
    EXPECT_EQ(std::string(t, size_t(n)), "\xe9");
    const int32_t em = etxobj_GetBox(sp[4])->width2;
    EXPECT_EQ(SpecialCharOf(sp[4])->display, nullptr) << "a fixed space keeps only its width";
    (void)em;
    EXPECT_EQ(etxobj_GetBox(sp[5])->width2, 0);
    EXPECT_EQ(etxobj_GetBox(sp[5])->flags & 1, 1u);
    EXPECT_EQ(SpecialCharOf(sp[6])->display, nullptr);
    EtxSetCurrentPageNumber(1);
    // A page count: "?" before the count is final under "Word Paging Style".
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(file, nullptr);
    // CFG_GetDefaults hands out settings shared by the whole process. The old value is kept here
    // and written back at the end, or tests run later would page differently.
    const int32_t kept = file->wordPagingStyle;
    file->wordPagingStyle = 1;
    const EtxToken last{Word("quorellastpage"), nullptr, 0, -1, 0};
    EtxObject* info = EtxDocInfoCreate(s->state);
    // Raising the count does not make it final; that takes EtxDocInfoMarkComplete. In between, the
    // text is "?" although 120 is already known.
    EtxDocInfoRaisePageCount(info, 120);
    EtxObject* count = EtxSpecialCharCreate(&last, EtxGetSlot(s->state, 6), info);
    t = etxobj_GetText(count, &n, nullptr);
    EXPECT_EQ(std::string(t, size_t(n)), "?");
    EtxDocInfoMarkComplete(info);
    // The "?" has already been produced for this object. Completing the information does not touch
    // the character, so it is marked stale to have the next request build the text from the final
    // count.
    EtxSpecialMarkStale(count);
    t = etxobj_GetText(count, &n, nullptr);
    EXPECT_EQ(std::string(t, size_t(n)), "120");
    file->wordPagingStyle = kept;
    etxobj_Release(count);
    etxobj_Release(info);
    EtxSrcDestroy(s);
}

TEST(EtxStrings, AppendAndLimit) {
    // A string made from nothing has a null text, not an empty one; a caller must check before
    // reading it. After the first append there is a text, and it is kept terminated.
    EtxObject* s = EtxStringCreateText(nullptr, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(EtxStringText(s), nullptr);
    EXPECT_EQ(EtxStringAppend(s, "hello", 5), 0);
    EXPECT_EQ(EtxStringLength(s), 5);
    EXPECT_EQ(EtxStringText(s)[5], '\0');
    // Together with the five characters of hello this fills the string to exactly kStringMax,
    // which still succeeds. One more character is refused and leaves the length as it was.
    const std::string big(kStringMax - 5, 'x');
    EXPECT_EQ(EtxStringAppend(s, big.data(), int32_t(big.size())), 0);
    EXPECT_EQ(EtxStringLength(s), kStringMax);
    EXPECT_EQ(EtxStringAppend(s, "y", 1), -1) << "the 16-bit limit";
    EXPECT_EQ(EtxStringLength(s), kStringMax);
    EtxObject* copy = etxobj_Copy(s);
    EXPECT_EQ(EtxStringLength(copy), kStringMax);
    for (EtxObject* o : {EtxStringCreateTitle("t", 1), EtxStringCreateAnnotationId("i", 1), EtxStringCreateAuthor("a", 1),
                         EtxStringCreateListEntry("l", 1)}) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(EtxStringLength(o), 1);
        etxobj_Release(o);
    }
    etxobj_Release(copy);
    etxobj_Release(s);
    // A joined text stops at the limit with the text so far.
    EtxSource* src = ReadRtf("{\\rtf1 " + std::string(20000, 'a') + "\\tab " + std::string(20000, 'b') + "}");
    EtxObject* joined = EtxListJoinText(src->root);
    EXPECT_EQ(EtxStringLength(joined), 20001);
    etxobj_Release(joined);
    EtxSrcDestroy(src);
}

TEST(EtxLists, JoinMeasureDetachAndMarks) {
    EtxSource* s = ReadRtf("{\\rtf1 one\\tab two\\par three\\par}");
    EtxObject* joined = EtxListJoinText(s->root);
    EXPECT_EQ(std::string(EtxStringText(joined)), "one\ttwo\r\nthree\r\n");
    etxobj_Release(joined);
    EXPECT_EQ(EtxListParagraphCount(s->root), 2);
    EXPECT_EQ(EtxListFirstParagraph(s->root)->kind, kParagraph);
    EtxBox b{};
    EXPECT_EQ(EtxListMeasure(s->root, &b), 0);
    EXPECT_GT(b.width2, 0);
    EXPECT_GT(b.ascent, 0);
    // Detaching unhooks the object from its parent and leaves the caller with the reference to
    // release. The last child of a source that was read is its document object.
    EtxObject* last = EtxListDetachLast(s->root);
    EXPECT_EQ(last->kind, kPageSetup);
    EXPECT_EQ(last->parent, nullptr);
    etxobj_Release(last);
    EtxObject* list = etxgroup_Create();
    EtxObject* only = EtxGapCreate(0, 0);
    EXPECT_EQ(etxobj_GetBox(only)->width2, 0);
    // The reference of the mark travels into the list and out again with EtxListDetachFirst, so it
    // is released once, through back. Taking out the only child must clear both ends of the list,
    // or its last pointer would still lead to the mark.
    EXPECT_EQ(EtxListInsertMark(list, only), 0);
    EtxObject* back = EtxListDetachFirst(list);
    EXPECT_EQ(back, only);
    EXPECT_EQ(etxobj_FirstChild(list), nullptr);
    EXPECT_EQ(etxobj_LastChild(list), nullptr);
    etxobj_Release(back);
    etxobj_Release(list);
    EtxSrcDestroy(s);
}

TEST(EtxDocument, PageSetupSnapshot) {
    EtxSource* s = ReadRtf("{\\rtf1 x}");
    EtxObject* doc = etxobj_LastChild(s->root);
    ASSERT_EQ(doc->kind, kPageSetup);
    const EtxPageSetup* p = PageSetupOf(doc);
    EXPECT_EQ(p->width, 12240);
    EXPECT_EQ(p->height, 15840);
    EXPECT_EQ(p->firstPage, 1);
    EXPECT_EQ(p->noteStart, 1);
    EXPECT_EQ(p->noteStyle, 328);
    EXPECT_EQ(DocInfoOf(p->docSettings)->pageCount, 1) << "no \\nofpages: 1";
    const EtxSectionProps* sp = EtxSectionPropsOf(p->section);
    EXPECT_EQ(sp->pageWidth, 12240);
    EXPECT_EQ(sp->columns, 1);
    // The paper width less two side margins of 1800 twips: 12240 - 3600 = 8640.
    EXPECT_EQ(sp->widths[0], 12240 - 3600);
    // The counts are taken first because the clone shares the section, the colour table and the
    // document settings instead of copying them: one more reference each, given back when it is
    // released.
    const int32_t refs[3] = {p->section->refCount, p->colourTable->refCount, p->docSettings->refCount};
    EtxObject* clone = etxPageSetupClone(doc);
    EXPECT_EQ(p->section->refCount, refs[0] + 1);
    EXPECT_EQ(p->colourTable->refCount, refs[1] + 1);
    EXPECT_EQ(p->docSettings->refCount, refs[2] + 1);
    etxPageSetupSetSection(clone, nullptr);
    EXPECT_EQ(etxPageSetupSection(clone), p->section) << "a 0 section keeps the old one";
    etxobj_Release(clone);
    EXPECT_EQ(p->section->refCount, refs[0]);
    EXPECT_EQ(p->docSettings->refCount, refs[2]);
    int16_t context[20] = {}, record[20] = {};
    record[17] = 77;
    etxLayoutTakeDefault(context, record);
    EXPECT_EQ(context[13], 77);
    EtxSrcDestroy(s);
}

// The note settings: footnote words unless \ftnalt gives endnote mode, numbering through the
// document unless a restart word is given.
TEST(EtxDocument, NoteSettingsFollowTheFootnoteOrEndnoteWords) {
    // Numbering adds 32 when it runs through the document, 16 when it restarts by section, and
    // nothing for \ftnrstpg. Without \ftnalt, \ftntj takes away the 2 that is set by default. Only
    // one family of words counts: the fourth case ignores \aftnrestart, and the last one, in
    // endnote mode, ignores \ftnrstpg and keeps 32. \ftnalt itself adds 1.
    struct Case {
        const char* words;
        uint32_t flags;
        uint16_t start, style;
    } cases[] = {
        {"", 2 | 32, 1, 328},
        {"\\ftntj\\ftnrstpg\\ftnstart4\\ftnnruc", 0, 4, 332},
        {"\\ftnbj\\ftnrestart\\ftnnalc", 2 | 16, 1, 327},
        {"\\ftnrstcont\\aftnrestart\\aendnotes", 2 | 32, 1, 328},
        {"\\ftnalt\\aendnotes\\aftnrestart\\aftnstart3\\aftnnrlc", 1 | 2 | 8 | 16, 3, 331},
        {"\\ftnalt\\aenddoc\\aftntj\\ftnrstpg", 1 | 12 | 32, 1, 328},
    };
    for (const Case& c : cases) {
        EtxSource* s = ReadRtf(std::string("{\\rtf1") + c.words + " x}");
        ASSERT_TRUE(s) << c.words;
        const EtxPageSetup* p = PageSetupOf(etxobj_LastChild(s->root));
        ASSERT_TRUE(p) << c.words;
        EXPECT_EQ(p->noteFlags, c.flags) << c.words;
        EXPECT_EQ(p->noteStart, c.start) << c.words;
        EXPECT_EQ(p->noteStyle, c.style) << c.words;
        EtxSrcDestroy(s);
    }
}

TEST(EtxDocument, SectionsColumnsAndFallbacks) {
    // Two equal columns share what the gap leaves: (8640 - 720) / 2 = 3960. 999 columns are cut to
    // 24, whose 23 gaps need 16560 twips, more than the text width, so the width falls back to 1
    // and never goes negative. Paper of 3000 twips is narrower than its margins and also gives 1.
    // \colw2000 changes the first column only; the second keeps its equal share of 3960.
    struct Case {
        const char* words;
        int16_t columns;
        int32_t width0, gap0, width1;
    } cases[] = {
        {"", 1, 8640, 720, 0},
        {"\\cols2\\colsx720", 2, 3960, 720, 3960},
        {"\\cols999", 24, 1, 720, 1},
        {"\\cols2\\colno1\\colw2000\\colsr500", 2, 2000, 500, (8640 - 720) / 2},
        {"\\paperw3000\\cols1", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EtxSource* s = ReadRtf(std::string("{\\rtf1") + c.words + " x\\sect}");
        auto sections = OfKind(s, kSection);
        ASSERT_FALSE(sections.empty());
        const EtxSectionProps* p = EtxSectionPropsOf(sections[0]);
        EXPECT_EQ(p->columns, c.columns);
        EXPECT_EQ(p->widths[0], c.width0);
        EXPECT_EQ(p->gaps[0], c.gap0);
        EXPECT_EQ(p->widths[1], c.width1);
        EXPECT_EQ(p->breakKind, Word("sbkpage"));
        EXPECT_EQ(p->marginTop, 1440);
        EXPECT_EQ(p->headerY, 720);
        EtxSrcDestroy(s);
    }
    EtxSource* s = ReadRtf("{\\rtf1\\trowd\\cellx1000\\cellx2000\\quorelcellspan999 a\\cell\\quorelcellspan0 b\\cell\\row}");
    auto cells = OfKind(s, kTableCell);
    auto rows = OfKind(s, kTableRow);
    ASSERT_EQ(cells.size(), 2u);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(EtxCellSpan(cells[0]), 1) << "past 256 a cell spans itself";
    EXPECT_EQ(EtxCellSpan(cells[1]), 1);
    EXPECT_EQ(RowOf(rows[0])->cellCount, 2);
    // The third word of a cell definition holds its right edge, as given by \cellx.
    EXPECT_EQ(RowOf(rows[0])->cells[1].words[2], 2000u);
    EtxObject* copy = etxobj_Copy(rows[0]);
    EXPECT_EQ(RowOf(copy)->cells[0].words[2], 1000u);
    etxobj_Release(copy);
    EtxSrcDestroy(s);
    // Rows of equal definitions share them; a row that differs has its own, and the rows
    // after it share that one. Each goes with the last row holding it (the sanitizer build).
    s = ReadRtf("{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row\\trowd\\cellx1000\\cellx2000 c\\cell d\\cell\\row"
                "\\trowd\\cellx1000\\cellx3000 e\\cell f\\cell\\row\\trowd\\cellx1000\\cellx3000 g\\cell h\\cell\\row}");
    // The old vector pointed into the source just destroyed, so it is filled again from the new
    // one before use.
    rows = OfKind(s, kTableRow);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(RowOf(rows[0])->cells, RowOf(rows[1])->cells);
    EXPECT_NE(RowOf(rows[1])->cells, RowOf(rows[2])->cells);
    EXPECT_EQ(RowOf(rows[2])->cells, RowOf(rows[3])->cells);
    EXPECT_EQ(RowOf(rows[1])->cells[1].words[2], 2000u);
    EXPECT_EQ(RowOf(rows[3])->cells[1].words[2], 3000u);
    // The copy adds a holder to the shared definitions. They must still be readable after the
    // source, and with it the original rows, has gone, which the read of 3000 below proves.
    copy = etxobj_Copy(rows[3]);
    EXPECT_EQ(RowOf(copy)->cells, RowOf(rows[3])->cells);
    EtxSrcDestroy(s);
    EXPECT_EQ(RowOf(copy)->cells[1].words[2], 3000u);
    etxobj_Release(copy);
    // A spreadsheet's cells share the paragraph they end in while its format, mark and
    // numbering are the same; a cell that differs has its own, and a plain table's cells each
    // keep their own. Each goes with the last cell holding it (the sanitizer build).
    const char* const sheetRows = "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl\\qr 1\\cell\\ql a\\cell\\qr 2\\cell\\row"
                                  "\\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl\\qr 3\\cell\\ql b\\cell\\qr\\b 4\\cell\\row";
    s = ReadRtf(std::string("{\\rtf1\\quorelspreadsht1") + sheetRows + "}");
    auto sheetCells = OfKind(s, kTableCell);
    ASSERT_EQ(sheetCells.size(), 6u);
    // sheetCells is captured by reference, so para follows the vector when it is filled from
    // another source later on. An index is only good for the source read last.
    const auto para = [&](size_t i) { return CellOf(sheetCells[i])->paragraph; };
    EXPECT_EQ(para(0), para(2)) << "right-aligned cells of one row";
    EXPECT_EQ(para(0), para(3)) << "and of the next row";
    EXPECT_EQ(para(1), para(4)) << "left-aligned ones";
    EXPECT_NE(para(0), para(1));
    // \b comes before the sixth cell only, so that cell agrees with the first in alignment but not
    // in its mark.
    EXPECT_NE(para(0), para(5)) << "a bold mark";
    EXPECT_EQ(EtxParaFormatOf(para(1))->alignment, 0);
    EXPECT_EQ(EtxParaFormatOf(para(5))->alignment, 1);
    for (size_t i = 0; i < sheetCells.size(); ++i) EXPECT_EQ(EtxParaGetCallerWord(para(i)), 0) << i;
    // As with the rows, a copied cell keeps its paragraph alive beyond the source and is released
    // on its own.
    copy = etxobj_Copy(sheetCells[5]);
    EtxSrcDestroy(s);
    EXPECT_EQ(EtxParaFormatOf(CellOf(copy)->paragraph)->alignment, 1);
    etxobj_Release(copy);
    s = ReadRtf(std::string("{\\rtf1") + sheetRows + "}");
    sheetCells = OfKind(s, kTableCell);
    ASSERT_EQ(sheetCells.size(), 6u);
    EXPECT_NE(para(0), para(2)) << "a word processor's cells";
    EtxSrcDestroy(s);
    s = ReadRtf("{\\rtf1\\quorelspreadsht1\\trowd\\cellx1000\\cellx2000\\qr 1\\cell\\qr 2\\cell\\row}");
    sheetCells = OfKind(s, kTableCell);
    ASSERT_EQ(sheetCells.size(), 2u);
    EXPECT_NE(para(0), para(1)) << "paragraphs a positioned frame could take (not in the table)";
    EtxSrcDestroy(s);
}

}  // namespace

namespace {

// Deleted tabs and paragraph marks by the tracked-change settings: hidden, or a sign.
TEST(EtxTabs, DeletedTabsAndMarks) {
    auto* file = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    ASSERT_NE(file, nullptr);
    const int32_t display = file->wordDisplayTrackedChanges, mark = file->wordDeletedTextMark;
    // The deleted group holds a tab and a paragraph mark, so a sign appears twice: 7 gives a##b.
    // Mark 5 leaves both as they are. With the display off they vanish, and a and b run together
    // into one paragraph.
    struct Case {
        int32_t display, mark;
        const char* text;
    } cases[] = {{1, 7, "a##b\r\n"}, {1, 6, "a^^b\r\n"}, {1, 0, "aHHb\r\n"}, {0, 7, "ab\r\n"}, {1, 5, "a\t\r\nb\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.display) + " " + std::to_string(c.mark));
        // Both settings are in place before the source is read and its text is taken. They belong
        // to the whole process and are restored after the loop.
        file->wordDisplayTrackedChanges = c.display;
        file->wordDeletedTextMark = c.mark;
        EtxSource* s = ReadRtf("{\\rtf1 a{\\deleted\\tab\\par}b\\par}");
        EXPECT_EQ(etxtest::TreeText(s), c.text);
        EtxSrcDestroy(s);
    }
    file->wordDisplayTrackedChanges = display;
    file->wordDeletedTextMark = mark;
}

}  // namespace

namespace {

// A column break after a list number moves before the number; a paragraph keeps only its
// last list text.
TEST(EtxParagraphs, RangesMoveBreaksBeforeListNumbersAndKeepTheLastListText) {
    EtxSource* s = ReadRtf("{\\rtf1 x\\par{\\listtext 1.\\tab}\\column item\\par{\\listtext a}{\\listtext b\\tab}c\\par}");
    // The text as read: \column has closed the number's paragraph early, so 1. and item stand on
    // separate lines, and both list texts, a and b, are still there.
    EXPECT_EQ(etxtest::TreeText(s), "x\r\n1.\t\r\nitem\r\nab\tc\r\n");
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    // Walking the ranges rearranges the tree, so this is no read-only pass. The second range now
    // starts with the column break, ahead of the number that came first in the text.
    r = EtxParaRangeNext(r, nullptr, nullptr, 0);
    ASSERT_NE(r, kNoRange);
    EXPECT_EQ(EtxSpecialWord(r->first), uint32_t(Word("column")));
    while (r != kNoRange) r = EtxParaRangeNext(r, nullptr, nullptr, 0);
    // The column break and its paragraph now stand before the number.
    EXPECT_EQ(etxtest::TreeText(s), "x\r\n\r\n1.\titem\r\nb\tc\r\n");
    EtxSrcDestroy(s);
}

}  // namespace

namespace {

// The text of a shape sized into its box: one line fills the width, several lines share the
// height; stretched lines get a description each.
TEST(EtxLists, ShapeTextFitsTheBox) {
    // Alignment 1 is tried with a single line and 0, the stretched one, with two lines of
    // different length, which need different fonts to reach the same width.
    for (int32_t alignment : {1, 0}) {
        SCOPED_TRACE(alignment);
        EtxSource* s = ReadRtf(alignment == 1 ? "{\\rtf1 Hello}" : "{\\rtf1 Hello\\par wide world\\par}");
        EtxObject* list = s->root;
        // The document object is taken out first, leaving only the text and its paragraph marks to
        // be fitted.
        EtxObject* doc = EtxListDetachLast(list);
        etxobj_Release(doc);
        const char16_t name[] = {0xFEFF, u'A', u'r', u'i', u'a', u'l', 0};
        EtxShapeText shape{};
        shape.fontName = name;
        // The length is in bytes and covers the leading byte order mark and the closing zero: 7
        // units of 2 bytes, 14. The face name must come out as Arial without the mark.
        shape.fontNameBytes = int32_t(sizeof name);
        shape.bold = 1;
        shape.alignment = alignment;
        shape.width = 6000;
        shape.height = 1200;
        shape.filled = 1;
        shape.fillColour = 0x0000FF;  // red in the shape's byte order
        ASSERT_EQ(EtxListFitShapeText(list, &shape), 0);
        auto runs = std::vector<EtxObject*>{};
        // The sibling loop stops at a null pointer or on coming back to the list itself.
        for (EtxObject* o = etxobj_FirstChild(list); o && o != list; o = o->next)
            if (o->kind == kTextRun) runs.push_back(o);
        ASSERT_FALSE(runs.empty());
        // The fit writes the number of lines it found back into the shape.
        EXPECT_EQ(shape.lineCount, alignment == 1 ? 1 : 2);
        for (EtxObject* run : runs) {
            EtxObject* font = TextRunOf(run)->font;
            const EtxCharFormat* f = etxofont_Format(font);
            EXPECT_STREQ(f->faceName, "Arial");
            EXPECT_EQ(f->styleFlags & (1u << 8), 1u << 8);
            // The shape's 0x0000FF has its red in the low byte, while the font description keeps
            // it in the high one, so the two outer bytes change places.
            EXPECT_EQ(FontDescOf(font)->colour, 0xFF0000u);
            int32_t n = 0, cs = 0;
            const char* t = EtxTextRunText(run, &n, &cs);
            EtxBox b{};
            // The run is measured afresh with the font it was given, so the check covers the real
            // extent and not a stored width. Sizes come in steps, hence the tolerance of 3
            // percent, 180 twips of 6000.
            ASSERT_EQ(etxofont_RunExtent(font, t, n, &b), 0);
            // Each line spans the shape's width.
            EXPECT_NEAR(b.width2, 6000, 6000 * 0.03) << std::string(t, size_t(n));
        }
        for (EtxObject* o = etxobj_FirstChild(list); o && o != list; o = o->next)
            if (o->kind == kParagraph) EXPECT_EQ(EtxParaFormatOf(o)->alignment, 2) << "centred and stretched both centre";
        EtxSrcDestroy(s);
    }
}

}  // namespace
