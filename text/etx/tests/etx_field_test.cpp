// Fields: the classification of instructions, what each code shows, linked pictures and their
// hand-off, ADVANCE, and form fields with their elements.
#include "etx_reader_util.h"
#include "etx_test_util.h"
#include "etxlayp.h"
#include "etxodate.h"
#include "etxofld.h"
#include "etxofont.h"
#include "etxopict.h"
#include "etxopgh.h"
#include "etxospc.h"
#include "etxotext.h"
#include "etxsrc.h"

#include "os/clock.h"
#include "vx/flr.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace etx;
using etxtest::ReadRtf;
using etxtest::Word;

// Opens the outer group and leaves it open, so whatever is appended has to end with the closing
// brace.
const char* kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\pard\\plain ";

// Follows only the sibling chain of the root's first child, so a field nested in another field's
// instruction is not counted. The loop ends at null or when the chain leads back to the root.
std::vector<EtxObject*> Fields(EtxSource* s) {
    std::vector<EtxObject*> out;
    for (EtxObject* o = etxobj_FirstChild(s->root); o && o != s->root; o = o->next)
        if (o->kind == kField) out.push_back(o);
    return out;
}

// The text below a field: its result's subtree only (the walk would go on past the field).
std::string ResultText(EtxObject* field) {
    std::string out;
    EtxObject* r = FieldOf(field)->result;
    // Climbs the parents from an object; it belongs to the result if the climb meets the result's
    // top object.
    auto inside = [r](EtxObject* o) {
        for (EtxObject* up = o; up; up = up->parent)
            if (up == r) return true;
        return false;
    };
    // The walk goes depth first and would run on into whatever follows the field, so it stops at
    // the first object outside the subtree. A field without a result gives an empty string, as the
    // loop does not start.
    for (EtxObject* o = r; o && inside(o); o = etxobj_WalkNext(o)) {
        if (o->kind == kGroup) continue;
        int16_t n = 0;
        const char* t = etxobj_GetText(o, &n, nullptr);
        // The text is taken by its length, not up to a terminating zero.
        if (t && n > 0) out.append(t, size_t(n));
    }
    return out;
}

// The argument is the rest of the instruction from the offset the classifier reports. The keywords
// are matched by prefix in a fixed order: "PAGEREF other" misses both PAGEREF forms, matches PAGE,
// and leaves "REF other". DATE and TIME count as dates only with a \@ format; without one they are
// stored fields whose argument is the whole instruction.
TEST(EtxFields, ClassificationInItsOrder) {
    struct Case {
        const char* instruction;
        uint32_t code;
        const char* argument;
    } cases[] = {
        {"page", kFieldPage, ""},
        {"  PAGE \\* MERGEFORMAT", kFieldPage, "\\* MERGEFORMAT"},
        {"SEITE", kFieldPage, ""},
        {"PAGEREF LASTPAGE", kFieldLastPage, ""},
        {"pageref _Toc123 \\h", kFieldPageRefToc, "123 \\h"},
        {"PAGEREF other", kFieldPage, "REF other"},  // after the two PAGEREF forms, PAGE decides
        {"TIME \\@ \"HH:mm\"", kFieldDate, "HH:mm\""},
        {"DATE \\@ \"dd.MM.yyyy\"", kFieldDate, "dd.MM.yyyy\""},
        {"DATE", kFieldStored, "DATE"},
        {"TIME", kFieldStored, "TIME"},
        {"CREATEDATE \\@ \"d\"", kFieldCreateDate, "\\@ \"d\""},
        {"SAVEDATE", kFieldSaveDate, ""},
        {"QUORELWPFTIME %1", kFieldDigitDate, "%1"},
        {"QUORELWPF6TIME x", kFieldCodePairDate, "x"},
        {"SYMBOL 65 \\f \"Symbol\"", kFieldSymbol, "65 \\f \"Symbol\""},
        {"INCLUDEPICTURE \"a.png\"", kFieldIncludePicture, "\"a.png\""},
        {"SET name 1", kFieldSet, "name 1"},
        {"PRINTDATE \\@ \"d\"", kFieldStored, "d\""},
        {"NUMPAGES", kFieldNumPages, ""},
        {"FILENAME \\p", kFieldFileName, "\\p"},
        {"DOCPROPERTY \"CreateTime\"", kFieldCreateDate, "\"CreateTime\""},
        {"DOCPROPERTY \\@ \x93" "dd\x94 \"CreateTime\"", kFieldCreateDate, "\\@ \"dd\" \"CreateTime\""},
        {"DOCPROPERTY Title", kFieldStored, "Title"},
        {"FORMCHECKBOX", kFieldCheckBox, ""},
        {"FORMDROPDOWN", kFieldDropDown, ""},
        {"FORMTEXT", kFieldFormText, ""},
        {"EMBED Equation.3", kFieldEquation, ".3"},
        {"EMBED Excel.Sheet.8", kFieldSpreadsheet, ".Sheet.8"},
        {"ADVANCE \\u 10", kFieldAdvance, "\\u 10"},
        {"HYPERLINK \"x\"", kFieldStored, "HYPERLINK \"x\""},
        {"", kFieldStored, ""},
    };
    for (const Case& c : cases) {
        // The classifier gets a writable copy because it changes the text: in the DOCPROPERTY row
        // with the quote bytes 0x93 and 0x94, both come back as plain quotes, and the argument is
        // read from the changed copy.
        std::string text = c.instruction;
        int32_t at = -1;
        EXPECT_EQ(EtxFieldClassify(text.data(), int32_t(text.size()), &at), c.code) << c.instruction;
        // The offset starts at -1 and must have been set before it is cast; a negative one would
        // become a huge size_t and substr would throw.
        ASSERT_GE(at, 0);
        EXPECT_EQ(text.substr(size_t(at)), c.argument) << c.instruction;
    }
}

TEST(EtxFields, WhatEachFieldShows) {
    // A fixed clock keeps the date and time fields independent of when the test runs.
    os::clock::UseVirtualClock(0, 1770123909);
    // A page field shows the page being laid out; an earlier layout may have left another.
    EtxSetCurrentPageNumber(1);
    // The backslashes of field switches are doubled once for C++ and once more for RTF, where "\\"
    // stands for one backslash, so the instruction itself holds a single "\h". The numbers at the
    // right are the indices into the list of fields below.
    EtxSource* s = ReadRtf(std::string(kHead) +
                           "{\\field{\\*\\fldinst page}{\\fldrslt 9}}"                                       // 0
                           "{\\field{\\*\\fldinst PAGEREF _Toc1 \\\\h}{\\fldrslt 7}}"                       // 1
                           "{\\field{\\*\\fldinst PAGEREF LASTPAGE}{\\fldrslt 3}}"                          // 2
                           "{\\field\\flddirty{\\*\\fldinst {\\field{\\*\\fldinst SYMBOL 66}{\\fldrslt x}}}"
                           "{\\fldrslt old}}"                                                               // 3
                           "{\\field\\fldpriv{\\*\\fldinst HYPERLINK x}{\\fldrslt gone}}"                   // 4
                           "{\\field{\\*\\fldinst SET a 1}{\\fldrslt set}}"                                 // 5
                           "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 12}}"                                 // 6
                           "{\\field{\\*\\fldinst FILENAME}{\\fldrslt name.doc}}"                           // 7
                           "{\\field{\\*\\fldinst SYMBOL 65 \\\\f \"Symbol\" \\\\s 12}{\\fldrslt }}"        // 8
                           "{\\field{\\*\\fldinst CREATEDATE \\\\@ \"d\"}{\\fldrslt 1.1.}}"                 // 9
                           "{\\field{\\*\\fldinst TIME \\\\@ \"HH:mm\"}{\\fldrslt 00:00}}"                  // 10
                           "{\\field{\\*\\fldinst QUORELWPFTIME %4}{\\fldrslt }}"                           // 11
                           "{\\field{\\*\\fldinst FORMTEXT}{\\fldrslt typed}}"                              // 12
                           "\\par}");
    ASSERT_TRUE(s);
    const std::vector<EtxObject*> f = Fields(s);
    // Field 3 has another field inside its instruction; that one is not in the list, so the count
    // is 13 and not 14.
    ASSERT_EQ(f.size(), 13u);
    const int32_t chpgn = Word("chpgn"), lastpage = Word("quorellastpage");
    EXPECT_EQ(FieldOf(f[0])->code, kFieldPage);
    ASSERT_TRUE(SpecialCharOf(FieldOf(f[0])->result)) << "lower-case page is PAGE";
    EXPECT_EQ(int32_t(EtxSpecialWord(FieldOf(f[0])->result)), chpgn);
    EXPECT_EQ(ResultText(f[1]), "7") << "PAGEREF _Toc keeps its text";
    ASSERT_TRUE(SpecialCharOf(FieldOf(f[2])->result));
    EXPECT_EQ(int32_t(EtxSpecialWord(FieldOf(f[2])->result)), lastpage);
    // The nested SYMBOL 66 is character 66, "B". It stands in for both its own stored "x" and the
    // outer field's "old".
    EXPECT_EQ(ResultText(f[3]), "B") << "a dirty field shows its nested field's result";
    EXPECT_EQ(FieldOf(f[4])->result, nullptr);
    EXPECT_EQ(FieldOf(f[5])->result, nullptr) << "SET shows nothing";
    EXPECT_EQ(ResultText(f[6]), "12") << "NUMPAGES in the body keeps the stored count";
    EXPECT_EQ(ResultText(f[7]), "name.doc");
    // SYMBOL 65 in the Symbol face at 12 points.
    TextRun* symbol = TextRunOf(FieldOf(f[8])->result);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(ResultText(f[8]), "A");
    const EtxCharFormat* sf = etxofont_Format(symbol->font);
    ASSERT_TRUE(sf);
    EXPECT_EQ(sf->sizeTwips, 240);
    EXPECT_STREQ(sf->faceName, "Symbol");
    EXPECT_EQ(ResultText(f[9]), "1.1.") << "CREATEDATE in the body keeps the stored date";
    EXPECT_EQ(FieldOf(f[10])->result->kind, kDateField);
    // TIME with a format becomes a date object that takes its time from the reader state's
    // creation time, not the stored "00:00".
    EXPECT_EQ(DateFieldOf(FieldOf(f[10])->result)->time, s->state->creationTime);
    EXPECT_STREQ(DateFieldOf(FieldOf(f[10])->result)->format, "HH:mm");
    EXPECT_EQ(DateFieldOf(FieldOf(f[11])->result)->style, kDateDigitCodes);
    EXPECT_EQ(ResultText(f[12]), "typed");
    // The tree shows the computed results.
    std::string text = etxtest::Normalised(etxtest::TreeText(s));
    // The first field gives the page number 1 set above in place of the stored 9, and the second
    // keeps its stored 7, hence "17".
    EXPECT_EQ(text.substr(0, 2), "17") << text;
    // This run of text crosses six fields: "B" from 3, nothing from 4 and 5, "12" from 6,
    // "name.doc" from 7, "A" from 8 and "1.1." from 9.
    EXPECT_NE(text.find("B12name.docA1.1."), std::string::npos) << text;
    EtxSrcDestroy(s);
    os::clock::UseVirtualClock();
}

// A field made in a header (the level's flag bit 0) from an instruction and a stored text.
EtxObject* HeaderField(EtxReaderState* st, const char* instruction, const char* stored) {
    EtxObject* in = etxgroup_Create();
    EtxObject* res = etxgroup_Create();
    etxobj_AppendChild(in, EtxTextRunCreate(instruction, int32_t(std::strlen(instruction)), EtxGetSlot(st, 6), 0));
    etxobj_AppendChild(res, EtxTextRunCreate(stored, int32_t(std::strlen(stored)), EtxGetSlot(st, 6), 0));
    // The header mark is set on a level pushed for this field alone, so popping it leaves the
    // state as it was for the next field. The field has to be created between the mark and the
    // pop, because that is when the level's flag is looked at.
    EtxPushLevel(st);
    EtxMarkHeaderFooter(st);
    EtxObject* f = EtxFieldCreate(in, res, st);
    EtxPopLevel(st);
    // The function gives up its own references to the two groups once the field is made.
    etxobj_Release(in);
    etxobj_Release(res);
    return f;
}

TEST(EtxFields, HeaderFieldsComputeCountsNamesAndDocumentDates) {
    // The file specification supplies the name that FILENAME should show. The text itself is
    // handed over through EtxSrcAppendRtf below.
    FLR_FileSpec spec{};
    std::strcpy(spec.name, "report.rtf");
    std::strcpy(spec.folder, "/nowhere");
    EtxSource* s = EtxSrcCreate(&spec, 0x32050000);
    ASSERT_TRUE(s);
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}"
                            "{\\info{\\creatim\\yr2024\\mo5\\dy6\\hr7\\min8\\sec9}}\\pard\\plain body\\par}";
    EtxSrcAppendRtf(s, rtf.data(), int32_t(rtf.size()));
    EtxSrcAppendRtf(s, nullptr, 0);
    EtxReaderState* st = s->state;
    // The fields are made only after the whole RTF has been read, since CREATEDATE takes its time
    // from the \creatim in the information group.
    EtxObject* f[5] = {HeaderField(st, "NUMPAGES", "12"), HeaderField(st, "FILENAME", "old.doc"),
                       HeaderField(st, "CREATEDATE \\@ \"dd.MM.yyyy HH:mm\"", "x"), HeaderField(st, "CREATEDATE", "x"),
                       HeaderField(st, "SAVEDATE", "kept")};
    ASSERT_TRUE(SpecialCharOf(FieldOf(f[0])->result));
    // In a header NUMPAGES becomes the computed page count, the same special character that
    // PAGEREF LASTPAGE gives; the stored "12" is not used.
    EXPECT_EQ(int32_t(EtxSpecialWord(FieldOf(f[0])->result)), Word("quorellastpage"));
    EXPECT_EQ(ResultText(f[1]), "report.rtf");
    ASSERT_TRUE(DateFieldOf(FieldOf(f[2])->result));
    char out[64];
    const EtxDateField* d = DateFieldOf(FieldOf(f[2])->result);
    // Formatting the stored time shows that the parts of \creatim landed in the right places:
    // month 5 and day 6 give "06.05.2024", and second 9 does not appear in this format.
    EtxDateFormat(d->time, d->style, d->format, 0, out, int32_t(sizeof out));
    EXPECT_STREQ(out, "06.05.2024 07:08");
    // Without a \@ switch the field gets this default format.
    EXPECT_STREQ(DateFieldOf(FieldOf(f[3])->result)->format, "MM/dd/yyyy h:mm AM/PM");
    EXPECT_EQ(ResultText(f[4]), "kept") << "no revision time in the information";
    // These fields were not appended to the tree, so the test releases them itself, while their
    // source still exists.
    for (EtxObject* o : f) etxobj_Release(o);
    EtxSrcDestroy(s);
}

// The hand-off to the picture objects, recorded.
struct LinkCall {
    std::string folder, name;
    bool hadStored;
};
// The hand-off is a plain function without a context argument, so its calls are collected in a
// global list that the test clears before use.
std::vector<LinkCall> gLinks;
// Returns a one-letter text run as the picture, so that the tests can tell from the field's text
// whether the hand-off was used.
EtxObject* RecordLink(EtxObject* stored, const char* folder, const char* name, EtxReaderState* st) {
    gLinks.push_back({folder, name, stored != nullptr});
    return EtxTextRunCreate("P", 1, EtxGetSlot(st, 6), 0);
}

TEST(EtxFields, LinkedPicturesOpenOnlyRegularFiles) {
    const std::string dir = etxtest::TempDir("etx-incpict");
    ASSERT_FALSE(dir.empty());
    // The content is not a real PNG: the test looks at the link to the file and not at an image.
    etxtest::WriteAll(dir + "/pic.png", "not really");
    // Opening a FIFO for reading can block until somebody writes to it, so a reader that opened
    // this one could hang the test. It has the same extension as the real file and differs only in
    // its type.
    ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0600), 0);
    SetEtxFieldPictureServices({RecordLink, nullptr});
    gLinks.clear();
    // A backslash in the path becomes four: RTF reads these as two, and the field instruction
    // reads the two as one. Other characters stay as they are.
    auto quoted = [](std::string p) {
        std::string out;
        for (char c : p) out += c == '\\' ? std::string("\\\\\\\\") : std::string(1, c);
        return out;
    };
    EtxSource* s = ReadRtf(std::string(kHead) +
                           "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + quoted(dir) + "/missing.png\"}{\\fldrslt kept}}"
                           "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + quoted(dir) + "/pipe.png\"}{\\fldrslt pipe}}"
                           "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + quoted(dir) + "/pic.png\" \\\\d}{\\fldrslt old}}"
                           "\\par}");
    // The services are shared by all readers, so the recorder is taken out before the first
    // assertion that could leave the test early. The second half also depends on this, as it reads
    // with the picture module's own function.
    SetEtxFieldPictureServices({});
    ASSERT_TRUE(s);
    const std::vector<EtxObject*> f = Fields(s);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(ResultText(f[0]), "kept") << "a missing file keeps the stored picture";
    EXPECT_EQ(ResultText(f[1]), "pipe") << "a FIFO opens nothing";
    EXPECT_EQ(ResultText(f[2]), "P") << "the picture module's picture";
    // One call for three fields: neither the missing file nor the FIFO reached the hand-off.
    ASSERT_EQ(gLinks.size(), 1u);
    EXPECT_EQ(gLinks[0].name, "pic.png");
    // The folder may be spelled differently, for instance with a doubled slash, so both paths are
    // normalised before they are compared.
    EXPECT_EQ(std::filesystem::path(gLinks[0].folder).lexically_normal().string() + "",
              std::filesystem::path(dir).lexically_normal().string());
    EtxSrcDestroy(s);
    // The picture module's own: a picture linked to the file, of goal size 1 at 100 %.
    s = ReadRtf(std::string(kHead) + "{\\field{\\*\\fldinst INCLUDEPICTURE \"" + quoted(dir) +
                "/pic.png\"}{\\fldrslt old}}\\par}");
    ASSERT_TRUE(s);
    const EtxObject* r = FieldOf(Fields(s).at(0))->result;
    ASSERT_TRUE(r && r->kind == kPicture);
    const EtxPicture* p = PictureOf(const_cast<EtxObject*>(r));
    // The link is kept as a file name and a folder in the load header.
    ASSERT_TRUE(p->loadHeader);
    EXPECT_STREQ(p->loadHeader->name, "pic.png");
    EXPECT_EQ(std::filesystem::path(p->loadHeader->folder).lexically_normal(), std::filesystem::path(dir).lexically_normal());
    EXPECT_EQ(p->goalWidth, 1);
    EXPECT_FLOAT_EQ(p->scaleX, 1.0f);
    EtxSrcDestroy(s);
    // With an error code remove_all does not throw, so trouble in cleaning up cannot fail the
    // test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(EtxFields, AdvanceExtents) {
    struct Case {
        const char* instruction;
        int32_t ascent, descent;
    } cases[] = {
        {"ADVANCE \\\\u 10", 0, 200},
        {"ADVANCE \\\\d 5", 100, 0},
        {"advance \\\\U 1", 0, 20},
        {"ADVANCE \\\\l 5", 0, 0},
        {"ADVANCE \\\\r 5", 0, 0},
        {"ADVANCE \\\\x 5", 0, 0},
        {"ADVANCE \\\\u -4", 0, 0},
        {"ADVANCE \\\\u 1000000000", 0, 32767 * 20},  // saturated
        {"ADVANCE \\\\d 99999999999999999999", 32767 * 20, 0},
        {"ADVANCE \\\\q 5", 0, 0},
        {"ADVANCE", 0, 0},
    };
    for (const Case& c : cases) {
        EtxSource* s = ReadRtf(std::string(kHead) + "{\\field{\\*\\fldinst " + c.instruction + "}{\\fldrslt r}}\\par}");
        ASSERT_TRUE(s);
        EtxObject* f = Fields(s).at(0);
        EXPECT_EQ(FieldOf(f)->code, kFieldAdvance) << c.instruction;
        EXPECT_EQ(FieldOf(f)->result, nullptr) << "ADVANCE has no result";
        // As there is no result object to measure, the extent comes from the instruction alone.
        const EtxBox* b = EtxFieldExtent(f, nullptr, 1, nullptr, nullptr);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->ascent, c.ascent) << c.instruction;
        EXPECT_EQ(b->descent, c.descent) << c.instruction;
        // An ADVANCE takes no width, whichever direction it names.
        EXPECT_EQ(b->width2, 0);
        EtxSrcDestroy(s);
    }
}

// The vertical positions of the text elements of a paragraph's first line, by their text.
std::vector<std::pair<std::string, int32_t>> LineElements(EtxSource* s, EtxBox* extent) {
    std::vector<std::pair<std::string, int32_t>> out;
    EtxLayoutContext* c = EtxLayoutContextCreate(etxobj_FirstChild(s->root), 1);
    EtxParaRange* r = EtxParaRangeCreate(etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    // Both null and kNoRange mean that there is nothing to lay out; the list is then empty.
    if (!r || r == kNoRange) return out;
    // The range is rewound first, because the line starts at its current position.
    EtxParaRangeRewind(r);
    const EtxParaFormat* f = EtxParaFormatOf(r->paragraph);
    const EtxIndentsTabs& it = ParaFormatObjectOf(ParagraphOf(r->paragraph)->format)->indents;
    EtxLineContext lc{r->paragraph, ParagraphOf(r->paragraph)->format, f, &it, 0, 0, 0, 0, 9000};
    EEL_OBJECT* group = nullptr;
    EtxLineLayout(&r->pos, r->end, 0, &lc, 0, extent, &c->state, &group, nullptr, nullptr);
    for (EEL_OBJECT* e = group ? group->u.group.first : nullptr; e; e = e->next) {
        // Other element classes are passed over: the union member read below is valid only for
        // text elements.
        if (EGF_GetObjectClass(e) != EEL_CLASS_FTEXT) continue;
        int16_t n = 0;
        const char* t = etxobj_GetText(static_cast<EtxObject*>(e->u.ftext.textObject), &n, nullptr);
        out.push_back({t && n > 0 ? std::string(t, size_t(n)) : std::string(), e->u.ftext.position.y});
    }
    // The strings and positions have been copied out by now, so the element group can be destroyed
    // before the range and the layout context are released.
    if (group) EEL_DestroyObject(group);
    EtxParaRangeRelease(r);
    EtxLayoutContextRelease(c);
    return out;
}

TEST(EtxFields, AdvanceUpRaisesTheFollowingText) {
    EtxSource* s = ReadRtf(std::string(kHead) + "\\fs24 low{\\field{\\*\\fldinst ADVANCE \\\\u 10}{\\fldrslt }}high\\par}");
    EtxSource* plain = ReadRtf(std::string(kHead) + "\\fs24 lowhigh\\par}");
    ASSERT_TRUE(s && plain);
    EtxBox raised{}, flat{};
    const auto e = LineElements(s, &raised);
    // Only the box matters here: it is the height of the same text at the same size without any
    // ADVANCE, against which both moves are measured.
    LineElements(plain, &flat);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].first, "low");
    EXPECT_EQ(e[1].first, "high");
    // y grows downwards, so the raised text has the smaller value. 10 points are 200 twips,
    // converted to element units as in the layout.
    EXPECT_EQ(e[0].second - e[1].second, EtxToElement(200, 1)) << "10 points up";
    EXPECT_EQ(e[1].second, 0) << "the raised text at the line's top";
    EXPECT_EQ(raised.ascent, flat.ascent + 200) << "the line makes room above";
    // Down moves the text after it below the baseline.
    EtxSource* down = ReadRtf(std::string(kHead) + "\\fs24 low{\\field{\\*\\fldinst ADVANCE \\\\d 5}{\\fldrslt }}deep\\par}");
    ASSERT_TRUE(down);
    EtxBox lowered{};
    const auto d = LineElements(down, &lowered);
    ASSERT_EQ(d.size(), 2u);
    // Downwards the first text keeps the line's top and the second moves: 5 points are 100 twips,
    // and the line grows by the same 100 below the baseline.
    EXPECT_EQ(d[0].second, 0);
    EXPECT_EQ(d[1].second, EtxToElement(100, 1));
    EXPECT_EQ(lowered.descent, flat.descent + 100);
    EtxSrcDestroy(down);
    EtxSrcDestroy(s);
    EtxSrcDestroy(plain);
}

TEST(EtxFormFields, CheckBoxesAndDropDowns) {
    EtxSource* s = ReadRtf(std::string(kHead) +
                           "\\cf1{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres25\\ffdefres1"
                           "\\ffhps20}}}}{\\fldrslt }}"
                           "{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres0\\ffhps24}}}}"
                           "{\\fldrslt }}"
                           "{\\field{\\*\\fldinst {FORMDROPDOWN {\\*\\formfield{\\fftype2\\ffres0}}}}{\\fldrslt }}"
                           "{\\field{\\*\\fldinst {FORMDROPDOWN {\\*\\formfield{\\fftype2\\ffres1{\\*\\ffl one}"
                           "{\\*\\ffl two}}}}}{\\fldrslt }}"
                           "{\\field{\\*\\fldinst {FORMTEXT {\\*\\formfield{\\fftype0}}}}{\\fldrslt typed}}"
                           "\\par}");
    ASSERT_TRUE(s);
    const std::vector<EtxObject*> f = Fields(s);
    ASSERT_EQ(f.size(), 5u);
    EtxObject* box = FieldOf(f[0])->result;
    ASSERT_TRUE(FormFieldOf(box));
    EXPECT_EQ(FormFieldOf(box)->flags & 1u, 1u) << "\\ffres 25 takes \\ffdefres 1";
    const EtxBox* b = etxobj_GetBox(box);
    // \ffhps counts half points: 20 are 10 points, or 200 twips, and the second box's 24 give 240.
    EXPECT_EQ(b->width, 200);
    EXPECT_EQ(b->width2, 200);
    EXPECT_EQ(b->ascent, 200) << "\\ffhps 20 is 200 twips";
    // Building returns 0 on success and leaves the element group in the form field, where
    // etxobj_GetStdObj then finds the same group rather than a new one.
    ASSERT_EQ(EtxFormFieldBuild(box, nullptr, nullptr), 0);
    EEL_OBJECT* g = FormFieldOf(box)->elements;
    ASSERT_TRUE(g);
    EXPECT_EQ(etxobj_GetStdObj(box, 0, nullptr), g);
    std::vector<EEL_OBJECT*> parts;
    for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) parts.push_back(e);
    // The first element is the square; the other two are the lines of the cross.
    ASSERT_EQ(parts.size(), 3u) << "the square and the cross";
    // Converts twips to element units, 4096 to 1440 twips, and cuts off the fraction: 15 gives
    // 42.67 and so 42, 185 gives 526.2 and so 526. Rounding instead would give 43 and break the
    // comparison.
    auto at = [](int32_t twips) { return int32_t(double(twips) * 4096.0 / 1440.0); };
    ASSERT_EQ(EGF_GetObjectClass(parts[1]), EEL_CLASS_LINE);
    // The cross keeps 15 twips from each edge of the 200 twip box, so it runs from 15 to 185. This
    // line goes from the top left to the bottom right, the next one starts at the right and ends
    // at the bottom.
    EXPECT_EQ(parts[1]->u.line.start.x, at(15));
    EXPECT_EQ(parts[1]->u.line.start.y, at(15));
    EXPECT_EQ(parts[1]->u.line.end.x, at(185));
    EXPECT_EQ(parts[1]->u.line.end.y, at(185));
    EXPECT_EQ(parts[2]->u.line.start.x, at(185));
    EXPECT_EQ(parts[2]->u.line.end.y, at(185));
    EXPECT_EQ(parts[1]->u.line.line.lineStyle, 7u);
    EXPECT_EQ(parts[1]->u.line.line.width.value, 15.0);
    // A second build must keep the group, since pointers handed out earlier would otherwise be
    // lost.
    EXPECT_EQ(EtxFormFieldBuild(box, nullptr, nullptr), 0) << "made once";
    EXPECT_EQ(FormFieldOf(box)->elements, g);
    // A copy has elements of its own.
    EtxObject* copy = etxobj_Copy(box);
    ASSERT_TRUE(FormFieldOf(copy));
    EXPECT_NE(FormFieldOf(copy)->elements, nullptr);
    EXPECT_NE(FormFieldOf(copy)->elements, g);
    etxobj_Release(copy);

    EtxObject* unchecked = FieldOf(f[1])->result;
    EXPECT_EQ(FormFieldOf(unchecked)->flags & 1u, 0u);
    EXPECT_EQ(etxobj_GetBox(unchecked)->width, 240);
    ASSERT_EQ(EtxFormFieldBuild(unchecked, nullptr, nullptr), 0);
    // Only the square is left when flag bit 0 is clear.
    int count = 0;
    for (EEL_OBJECT* e = FormFieldOf(unchecked)->elements->u.group.first; e; e = e->next) ++count;
    EXPECT_EQ(count, 1) << "no cross";

    EtxObject* empty = FieldOf(f[2])->result;
    ASSERT_TRUE(FormFieldOf(empty));
    // With no list entries there is no text to show, yet the build below still has to succeed.
    EXPECT_EQ(FormFieldOf(empty)->text, nullptr);
    ASSERT_EQ(EtxFormFieldBuild(empty, nullptr, nullptr), 0);
    count = 0;
    for (EEL_OBJECT* e = FormFieldOf(empty)->elements->u.group.first; e; e = e->next) ++count;
    EXPECT_EQ(count, 1) << "a drop-down without \\ffl draws only its box";

    EtxObject* list = FieldOf(f[3])->result;
    // \ffres counts the entries from 0, so 1 picks the second.
    EXPECT_STREQ(FormFieldOf(list)->text, "two");
    EXPECT_GT(etxobj_GetBox(list)->width2, 0) << "as wide as its text";
    ASSERT_EQ(EtxFormFieldBuild(list, nullptr, nullptr), 0);
    std::vector<int32_t> classes;
    for (EEL_OBJECT* e = FormFieldOf(list)->elements->u.group.first; e; e = e->next)
        classes.push_back(EGF_GetObjectClass(e));
    // The box is drawn first and the chosen entry's text comes after it.
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[1], EEL_CLASS_FTEXT);

    EXPECT_EQ(ResultText(f[4]), "typed") << "a text field keeps its stored result";
    EtxSrcDestroy(s);
}

}  // namespace

#include "etxfdoc.h"

namespace {

// A three-page document with page numbers and counts, fixed date, time and creation date, a
// file name, a text field and two check boxes, built by python3-odf and written to RTF by
// LibreOffice; that RTF printed to PDF and exported as text by LibreOffice again.
const char* kOdtScript = R"(import sys, zipfile
from odf.opendocument import OpenDocumentText
from odf.style import Style, ParagraphProperties
from odf.text import P, PageNumber, PageCount, Date, Time, FileName, CreationDate
doc = OpenDocumentText()
brk = Style(name="Brk", family="paragraph")
brk.addElement(ParagraphProperties(breakbefore="page"))
doc.automaticstyles.addElement(brk)
def para(label, field=None, text=None, style=None):
    p = P(stylename=style) if style else P()
    p.addText(label)
    if field is not None:
        if text: field.addText(text)
        p.addElement(field)
    doc.text.addElement(p)
    return p
for i in range(3):
    p = para("Page ", PageNumber(selectpage="current"), None, brk if i else None)
    p.addText(" of ")
    p.addElement(PageCount())
    para("Date ", Date(datevalue="2024-05-06T07:08:09", fixed="true"), "06.05.2024")
    para("Time ", Time(timevalue="2024-05-06T07:08:09", fixed="true"), "07:08:09")
    para("Created ", CreationDate(datevalue="2024-05-06", fixed="true"), "05/06/24")
    para("File ", FileName(display="name"), "x")
    para("FORMS")
doc.save(sys.argv[1])
z = zipfile.ZipFile(sys.argv[1]); items = {n: z.read(n) for n in z.namelist()}; z.close()
c = items["content.xml"].decode()
c = c.replace("<office:document-content ", '<office:document-content xmlns:field="urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0" ', 1)
box = '<field:fieldmark text:name="C%d" field:type="vnd.oasis.opendocument.field.FORMCHECKBOX"><field:param field:name="Checkbox_Checked" field:value="%s"/></field:fieldmark>'
c = c.replace("FORMS", '<field:fieldmark-start text:name="T1" field:type="vnd.oasis.opendocument.field.FORMTEXT"/>typed<field:fieldmark-end/>' + box % (1, "true") + box % (2, "false"))
items["content.xml"] = c.encode()
out = zipfile.ZipFile(sys.argv[1], "w")
out.writestr(zipfile.ZipInfo("mimetype"), items.pop("mimetype"))
for n, b in items.items(): out.writestr(n, b, zipfile.ZIP_DEFLATED)
out.close()
)";

// Compares the reader with LibreOffice on the same RTF: once as plain text from the object tree,
// then page by page against the printed PDF. It needs outside programs and skips itself where they
// are not there.
TEST(EtxFieldPeer, FieldsOfLibreOfficeRtfShowWhatLibreOfficeShows) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    // The error output is joined to the normal output, so a failed import shows up as a Python
    // message with "Error" in it.
    if (etxtest::Output("/usr/bin/python3 -c 'import odf' 2>&1").find("Error") != std::string::npos)
        GTEST_SKIP() << "no python3-odf";
    const std::string dir = etxtest::TempDir("etx-field-peer");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/mk.py", kOdtScript);
    // A profile inside the temporary folder keeps this run apart from any LibreOffice of the
    // user's, and the time limit ends a conversion that hangs.
    const std::string lo = "timeout 120 soffice -env:UserInstallation=file://" + dir + "/profile --headless ";
    // The order matters: the PDF and the text are both made from f.rtf, not from the ODT, so that
    // LibreOffice reads the very file the reader gets. The "&&" stops the chain at the first step
    // that fails.
    etxtest::Output("cd " + dir + " && /usr/bin/python3 mk.py f.odt && " + lo + "--convert-to rtf f.odt >/dev/null 2>&1 && " +
                    lo + "--convert-to pdf --outdir lo f.rtf >/dev/null 2>&1 && " + lo +
                    "--convert-to \"txt:Text (encoded):UTF8\" --outdir lo f.rtf >/dev/null 2>&1");
    const std::string rtf = etxtest::ReadAll(dir + "/f.rtf");
    const std::string txt = etxtest::Normalised(etxtest::ReadAll(dir + "/lo/f.txt"));
    std::vector<std::string> pdfPages;
    // The PDF is turned into text one page at a time, so each page can be compared with the sheet
    // of the same number.
    for (int p = 1; p <= 3; ++p)
        pdfPages.push_back(etxtest::Normal(etxtest::Output("pdftotext -f " + std::to_string(p) + " -l " +
                                                           std::to_string(p) + " " + dir + "/lo/f.pdf - 2>/dev/null")));
    std::error_code ec;
    // Everything needed is in strings by now, so the folder can go before the checks that may skip
    // or end the test.
    std::filesystem::remove_all(dir, ec);
    // Programs that are there but produce nothing also lead to a skip and not to a failure.
    if (rtf.empty() || txt.empty() || pdfPages[0].empty()) GTEST_SKIP() << "LibreOffice made no RTF, text or PDF";
    // The space before the name matters: without it "CREATEDATE" would pass for DATE and
    // "NUMPAGES" for PAGE. The check makes sure that the RTF really holds every kind of field the
    // test is about.
    for (const char* f : {"PAGE", "NUMPAGES", "DATE", "TIME", "CREATEDATE", "FILENAME", "FORMTEXT", "FORMCHECKBOX"})
        ASSERT_NE(rtf.find(std::string(" ") + f), std::string::npos) << f << " written by LibreOffice";

    // The text: every line but the page numbers (LibreOffice's text export has no pages) and
    // the file name (LibreOffice computes it again from the RTF's own name; the body keeps
    // the stored result).
    EtxSource* s = ReadRtf(rtf);
    ASSERT_TRUE(s);
    std::istringstream ours(etxtest::Normalised(etxtest::TreeText(s))), theirs(txt);
    std::vector<std::string> a, b;
    // rfind with position 0 looks only at the start of the line, so this is a test for a prefix.
    for (std::string l; std::getline(ours, l);)
        if (l.rfind("Page", 0) != 0 && l.rfind("File", 0) != 0) a.push_back(etxtest::Normal(l));
    for (std::string l; std::getline(theirs, l);) {
        // LibreOffice's own line must show the RTF's name, which confirms why it cannot be
        // compared with the stored one.
        if (l.rfind("File", 0) == 0) EXPECT_NE(l.find("f.rtf"), std::string::npos);
        else if (l.rfind("Page", 0) != 0) b.push_back(etxtest::Normal(l));
    }
    // Comparing whole lists also catches lines that are missing, added or out of order.
    EXPECT_EQ(a, b);
    EXPECT_NE(etxtest::TreeText(s).find("File f"), std::string::npos) << "the stored file name";
    EtxSrcDestroy(s);

    // The pages: the page numbers and counts LibreOffice prints, the fixed dates as stored.
    EtxFmtDoc* doc = nullptr;
    // The RTF is read anew because the first source is already destroyed. This source is passed to
    // the document, and the test itself releases only the document.
    if (EtxSource* src = ReadRtf(rtf)) doc = EtxFmtDocCreate(src, 0x32050000u, 1);
    ASSERT_TRUE(doc);
    int pages = 0;
    // Sheets are numbered from 0 and the loop ends at the first one that cannot be made. The limit
    // of 10 keeps a layout that never ends from hanging the test.
    for (; pages < 10; ++pages) {
        EEL_OBJECT* e = nullptr;
        if (!EtxFmtDocSheet(doc, pages, &e)) break;
        const std::vector<std::string> lines = etxtest::Lines(e);
        // The lines are copies, so the sheet can be destroyed before an assertion may leave the
        // test.
        EEL_DestroyObject(e);
        ASSERT_FALSE(lines.empty());
        const std::string want = "Page " + std::to_string(pages + 1) + " of 3";
        EXPECT_EQ(lines.front(), want);
        // A sheet beyond the third has no PDF text to compare with; the page count at the end
        // reports it.
        if (size_t(pages) < pdfPages.size()) {
            EXPECT_EQ(pdfPages[size_t(pages)].rfind(want, 0), 0u) << pdfPages[size_t(pages)];
            for (const std::string& l : lines) {
                if (l.rfind("Page", 0) != 0 && l.rfind("File", 0) != 0) {
                    // Each line need only occur somewhere on the PDF page, so differences in the
                    // order or breaking of the extracted text do not matter.
                    EXPECT_NE(pdfPages[size_t(pages)].find(l), std::string::npos) << l;
                }
            }
        }
    }
    EtxFmtDocRelease(doc);
    EXPECT_EQ(pages, 3);
}

}  // namespace
