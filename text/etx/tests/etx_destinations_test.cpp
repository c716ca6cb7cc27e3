// The destination readers: colour and font tables, style sheets and information against
// what a python3 parser reads from LibreOffice's RTF, headers against LibreOffice's PDF,
// and the plain-text, bookmark, annotation, field and ASCII85 cases.
#include "etx_reader_util.h"
#include "etx_test_util.h"

#include "etxlays.h"
#include "etxoctbl.h"
#include "etxofntt.h"
#include "etxofld.h"
#include "etxoinfo.h"
#include "etxospc.h"
#include "etxostr.h"
#include "etxostyl.h"
#include "etxrdest.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

using namespace etx;

namespace {

// Reads a document and owns the source for the length of a test. What Slot returns belongs to the
// source, so tests do not release it and must not keep it after the Src is gone.
struct Src {
    EtxSource* s;
    explicit Src(const std::string& rtf, size_t piece = 0) : s(etxtest::ReadRtf(rtf, piece)) {}
    ~Src() { EtxSrcDestroy(s); }
    // Slots of the topmost reader state. The tests below find the style sheet in 2, the colours in
    // 3, the fonts in 4, headers and footers from 8 to 23 and the document information in 38.
    EtxObject* Slot(int n) const { return s->state->top->slots[n]; }
};

// A null list gives an empty string, so missing content shows up as a failed comparison and not as
// a crash.
std::string Content(EtxObject* list) {
    std::string out;
    if (list) EtxTreeText(list, &out);
    return out;
}

// One document with all four tables and a single body word. Fonts 1 and 2 differ in the capital of
// "Courier", and the last colour names only its blue part, to reach the special cases checked
// below.
const char* kTables =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fmodern\\fprq1 Courier;}"
    "{\\f2\\fmodern courier;}{\\f3\\fswiss\\fcharset238{\\*\\falt Arial CE}Arial;}}"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;\\blue255;}"
    "{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 Heading 1;}{\\*\\cs10\\i Emphasis;}}"
    "{\\info{\\title Ti}{\\creatim\\yr2004\\mo3\\dy1}}"
    "\\pard\\plain Body\\par}";

TEST(EtxDestinations, TablesInfoAndTheirSlots) {
    Src r(kTables);
    ASSERT_TRUE(r.s);
    // The colour table: the empty first entry and one per semicolon, unset parts kept.
    ColourTable* c = ColourTableOf(r.Slot(3));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->count, 4);
    ColourTable expected{};
    EtxObject* e = etxoctbl_Create();
    // The last entry sets blue alone, so red 0 and green 128 carry over from the one before and
    // give (0,128,255). Passing the expected values through etxoctbl_AddRgb applies the same
    // exchange of black and white as in the table under test.
    for (auto rgb : {std::array<int, 3>{0, 0, 0}, {255, 0, 0}, {0, 128, 0}, {0, 128, 255}})
        etxoctbl_AddRgb(ColourTableOf(e), rgb[0], rgb[1], rgb[2]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c->colours[i], ColourTableOf(e)->colours[i]) << i;
    etxobj_Release(e);
    (void)expected;
    // Fonts: "Courier" exactly becomes "Courier New"; the alternate name is kept.
    EtxObject* fonts = r.Slot(4);
    EXPECT_EQ(std::string(etxofntt_Entry(fonts, 0)->font.face), "Times New Roman");
    EXPECT_EQ(std::string(etxofntt_Entry(fonts, 1)->font.face), "Courier New");
    // The comparison with "Courier" is exact, so the lower-case name stays as written.
    EXPECT_EQ(std::string(etxofntt_Entry(fonts, 2)->font.face), "courier");
    EXPECT_EQ(std::string(etxofntt_Entry(fonts, 3)->font.face), "Arial");
    EXPECT_EQ(std::string(etxofntt_Entry(fonts, 3)->font.altFace), "Arial CE");
    EXPECT_EQ(etxofntt_Entry(fonts, 3)->font.charset, 238);
    // The families are stored as numbers: \froman gives 16 and \fswiss gives 32.
    EXPECT_EQ(etxofntt_Family(fonts, 0), 16);
    EXPECT_EQ(etxofntt_Family(fonts, 3), 32);
    EXPECT_EQ(etxofntt_Entry(fonts, 1)->font.pitch, 1);
    // Styles by type and number.
    EtxObject* sheet = r.Slot(2);
    ASSERT_TRUE(SheetOf(sheet));
    // Paragraph and character styles are looked up by type and number together, which is why \cs10
    // has to be asked for as a character style.
    EtxObject* h1 = etxostyl_Find(sheet, kParagraphStyle, 1);
    ASSERT_TRUE(h1);
    // strnlen bounds the read, because a name can fill the whole field and leave no terminator.
    EXPECT_EQ(std::string(StyleOf(h1)->name, strnlen(StyleOf(h1)->name, kStyleNameBytes)), "Heading 1");
    EXPECT_TRUE(etxostyl_Find(sheet, kCharacterStyle, 10));
    EXPECT_TRUE(etxostyl_Find(sheet, kParagraphStyle, 0));
    // Information: the creation date with hour and minute unset and seconds 0, the title.
    EtxObject* info = r.Slot(38);
    // Item 8 of the information is the creation date, and item 39, read further down, is the
    // title.
    const EtxDateTime* d = EtxDateTimeOf(EtxDocInfoGetItem(info, 8));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year, 2004);
    EXPECT_EQ(d->month, 3);
    EXPECT_EQ(d->day, 1);
    EXPECT_EQ(d->hour, kPropUnset);
    EXPECT_EQ(d->minute, kPropUnset);
    EXPECT_EQ(d->second, 0);
    // A copy is its own object of the same kind and values.
    EtxObject* copy = etxobj_Copy(EtxDocInfoGetItem(info, 8));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->kind, 8);
    EXPECT_NE(copy, EtxDocInfoGetItem(info, 8));
    EXPECT_EQ(EtxDateTimeOf(copy)->year, 2004);
    EXPECT_EQ(EtxDateTimeOf(copy)->day, 1);
    // The copy belongs to the test and is released here; the original stays with the source.
    etxobj_Release(copy);
    EXPECT_EQ(std::string(EtxStringText(EtxDocInfoGetItem(info, 39))), "Ti");
    // None of the tables' text reaches the body.
    EXPECT_EQ(etxtest::TreeText(r.s), "Body\r\n");
}

TEST(EtxDestinations, LongNamesAreCut) {
    const std::string face(120, 'f'), style(300, 's');
    // Both names are far longer than their fields. The face must be cut to kFontNameMax, and the
    // table must still close properly so that "x" is read as body text.
    Src r("{\\rtf1{\\fonttbl{\\f0 " + face + ";}}{\\stylesheet{\\s3 " + style + ";}}x\\par}");
    ASSERT_TRUE(r.s);
    EXPECT_EQ(std::string(etxofntt_Entry(r.Slot(4), 0)->font.face), face.substr(0, kFontNameMax));
    EtxObject* st = etxostyl_Find(r.Slot(2), kParagraphStyle, 3);
    ASSERT_TRUE(st);
    EXPECT_EQ(StyleOf(st)->name[0], 's');
    EXPECT_EQ(etxtest::TreeText(r.s), "x\r\n");
}

TEST(EtxDestinations, PlainTextBookmarksAnnotationsAndFields) {
    // A 16-bit title of plain letters reads as the 8-bit title.
    {
        // The tokens are written by hand because the 16-bit text has to arrive as one
        // ETX_TOKEN_UNICODE, whose length of 2 counts characters and not bytes. Three group starts
        // and three group ends keep the nesting balanced.
        const uint16_t wide[2] = {'T', 'i'};
        const EtxToken tokens[] = {{ETX_TOKEN_GROUP_START, nullptr, 0, 0, 0}, {ETX_TOKEN_GROUP_START, nullptr, 0, 0, 0},
                                   {etxtest::Word("info"), nullptr, 0, -1, 0}, {ETX_TOKEN_GROUP_START, nullptr, 0, 0, 0},
                                   {etxtest::Word("title"), nullptr, 0, -1, 0}, {ETX_TOKEN_UNICODE, wide, 2, 0, 0},
                                   {ETX_TOKEN_GROUP_END, nullptr, 0, 0, 0}, {ETX_TOKEN_GROUP_END, nullptr, 0, 0, 0},
                                   {ETX_TOKEN_GROUP_END, nullptr, 0, 0, 0}};
        EtxSource* s = EtxSrcCreate(nullptr, 0x32050000);
        ASSERT_TRUE(s);
        EtxSrcAppendTokens(s, tokens, int32_t(sizeof tokens / sizeof tokens[0]));
        EtxObject* title = EtxDocInfoGetItem(s->state->top->slots[38], 39);
        ASSERT_TRUE(title);
        EXPECT_EQ(std::string(EtxStringText(title)), "Ti");
        EtxSrcDestroy(s);
    }

    // A page field shows the page being laid out; an earlier layout may have left another.
    EtxSetCurrentPageNumber(1);
    // Single letters stand between the groups, so the body text shows where each group left
    // something behind. The invalid \pnseclvl10 comes before the second annotation, whose id must
    // still come out right.
    Src r("{\\rtf1 a{\\*\\bkmkstart mark}b{\\*\\bkmkend mark}c"
          "{\\*\\atnid JD}{\\*\\atnauthor Jane}\\chatn{\\*\\annotation \\pard note text}"
          "{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}d{\\pnseclvl10\\pndec}{\\pnseclvl2\\pnlcrm}"
          "{\\*\\atnid K}{\\*\\annotation second}e\\par}");
    ASSERT_TRUE(r.s);
    std::vector<std::pair<int, std::string>> marks;
    std::vector<EtxObject*> notes;
    for (EtxObject* o = etxobj_WalkNext(r.s->root); o; o = etxobj_WalkNext(o)) {
        if (o->kind == kBookmark) marks.push_back({EtxBookmarkIsEnd(o), EtxBookmarkName(o)});
        // Annotation objects without content are passed over, so only the two real notes are
        // counted.
        if (o->kind == kAnnotation && EtxAnnotationContent(o)) notes.push_back(o);
    }
    EXPECT_EQ(marks, (std::vector<std::pair<int, std::string>>{{0, "mark"}, {1, "mark"}}));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(std::string(EtxAnnotationId(notes[0])), "JD");
    EXPECT_EQ(std::string(EtxAnnotationAuthor(notes[0])), "Jane");
    EXPECT_EQ(Content(EtxAnnotationContent(notes[0])), "note text");
    // A level outside 1-9 does not take the id's slot: the next annotation's id is a string.
    EXPECT_EQ(std::string(EtxAnnotationId(notes[1])), "K");
    EXPECT_EQ(Content(EtxAnnotationContent(notes[1])), "second");
    // Field instructions and the notes' text stay out of the body; a PAGE field shows the page
    // number, not the stored 7.
    const std::string body = etxtest::TreeText(r.s);
    EXPECT_EQ(body.find("PAGE"), std::string::npos);
    // The field stands directly before "d", so "1d" proves that the page number appears at the
    // field's own place.
    EXPECT_NE(body.find("1d"), std::string::npos) << body;
    EXPECT_EQ(body.find("note"), std::string::npos);
    // Bookmarks leave objects in the tree but no text, so the letters around them join up.
    EXPECT_EQ(body.substr(0, 3), "abc");
    EXPECT_NE(body.find("de"), std::string::npos);
    // Every field that was entered has been left again; a value other than 0 would mean that the
    // reader still believes it is inside one.
    EXPECT_EQ(r.s->state->inField, 0);
}

// The text of a list's own children (a field's result is linked below the field).
std::string Children(EtxObject* list) {
    std::string out;
    // The children form a ring that leads back to the list itself, so the loop stops there as well
    // as at null. Unlike Content, it does not go below the first level.
    for (EtxObject* o = list ? etxobj_FirstChild(list) : nullptr; o && o != list; o = o->next) {
        int16_t n = 0;
        const char* t = etxobj_GetText(o, &n, nullptr);
        // The length is a signed 16-bit number; it is tested for being positive before the cast to
        // an unsigned size.
        if (t && n > 0) out.append(t, size_t(uint16_t(n)));
    }
    return out;
}

// The objects of fields, form fields and footnotes, in the tree where their groups stood.
TEST(EtxDestinations, FieldsFormFieldsAndFootnotes) {
    // The letters a to g mark where each field or note stood. In turn there is a link, a private
    // field, a field with two instructions and no result, a drop-down list, a check box and a
    // footnote.
    Src r("{\\rtf1{\\fonttbl{\\f0 Liberation Sans;}}\\pard\\plain "
          "a{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}"
          "b{\\field\\fldpriv{\\*\\fldinst X}{\\fldrslt hidden}}"
          "c{\\field{\\*\\fldinst first}{\\*\\fldinst second}}"
          "d{\\field{\\*\\fldinst {FORMDROPDOWN {\\*\\formfield{\\fftype2\\ffres2{\\*\\ffl one}{\\*\\ffl two}"
          "{\\*\\ffl three}}}}}{\\fldrslt }}"
          "e{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres25\\ffdefres1}}}}{\\fldrslt }}"
          "f\\chftn{\\footnote \\pard\\plain {\\up6\\chftn} note {\\b text}}g\\par}");
    ASSERT_TRUE(r.s);
    // Only the link shows its text; the private field, the form fields and the note's text add
    // nothing between the letters.
    EXPECT_EQ(etxtest::TreeText(r.s).substr(0, 11), "alinkbcdefg") << etxtest::TreeText(r.s);
    std::vector<EtxObject*> fields, forms, notes;
    // Follows the ring of the root's direct children, so objects inside instructions or notes are
    // not collected.
    for (EtxObject* o = etxobj_FirstChild(r.s->root); o && o != r.s->root; o = o->next) {
        if (o->kind == kField) fields.push_back(o);
        if (o->kind == kFootnote) notes.push_back(o);
    }
    ASSERT_EQ(fields.size(), 5u);
    EXPECT_EQ(Content(FieldOf(fields[0])->instruction), "HYPERLINK \"x\"");
    EXPECT_EQ(Children(FieldOf(fields[0])->result), "link");
    // The lowest flag bit comes from \fldpriv.
    EXPECT_EQ(FieldOf(fields[1])->flags & 1u, 1u);
    EXPECT_EQ(FieldOf(fields[1])->result, nullptr) << "a private field shows nothing";
    EXPECT_EQ(Content(FieldOf(fields[2])->instruction), "second") << "the second instruction replaces the first";
    EXPECT_EQ(Children(FieldOf(fields[2])->result), "") << "no result stored: an empty one";
    // The form field leaves the instruction and becomes the field's result.
    for (int i : {3, 4}) {
        // Walks the whole instruction, not just its direct children, since the form field was read
        // inside nested groups.
        for (EtxObject* o = etxobj_WalkNext(FieldOf(fields[size_t(i)])->instruction); o; o = etxobj_WalkNext(o))
            EXPECT_NE(o->kind, kFormField);
        forms.push_back(FieldOf(fields[size_t(i)])->result);
    }
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(FormFieldOf(forms[0])->type, 2);
    // The entries count from 0, so \ffres2 picks the third of "one", "two" and "three".
    EXPECT_STREQ(FormFieldOf(forms[0])->text, "three") << "the entry \\ffres selects";
    EXPECT_EQ(FormFieldOf(forms[1])->type, 1);
    EXPECT_EQ(FormFieldOf(forms[1])->flags & 1u, 1u) << "\\ffres 25 takes \\ffdefres";
    ASSERT_EQ(notes.size(), 1u);
    // The note ends with a paragraph of its own.
    EXPECT_EQ(Content(FootnoteOf(notes[0])->text), " note text\r\n");
    EXPECT_EQ(FootnoteOf(notes[0])->flags & 2u, 2u) << "an automatic number";
    // Copies are whole: the copy's result hangs below the copy.
    EtxObject* copy = etxobj_Copy(fields[0]);
    ASSERT_TRUE(FieldOf(copy));
    // If the parent still pointed at the original, releasing one of the two would leave the
    // other's result hanging from a freed object.
    EXPECT_EQ(etxobj_FirstChild(copy)->parent, copy);
    EXPECT_EQ(Children(FieldOf(copy)->result), "link");
    etxobj_Release(copy);
    // For these kinds the test checks that a copy can be made and released while the original
    // stays in the tree.
    for (EtxObject* o : {forms[0], notes[0]}) {
        EtxObject* c = etxobj_Copy(o);
        ASSERT_TRUE(c);
        etxobj_Release(c);
    }
    EXPECT_EQ(r.s->state->inField, 0);
}

// Hyperlinks and other fields that LibreOffice writes show the text LibreOffice prints.
TEST(EtxDestinations, FieldResultsEqualLibreOfficeText) {
    if (etxtest::Output("command -v soffice").empty()) GTEST_SKIP() << "no soffice";
    const std::string dir = etxtest::TempDir("etx-fields");
    ASSERT_FALSE(dir.empty());
    etxtest::WriteAll(dir + "/f.html",
                      "<html><body><p>Before <a href='http://example.org/a'>the first link</a> between "
                      "<a href='#x'>second</a> after.</p><p><a href='mailto:a@b.c'>mail</a> end</p></body></html>\n");
    etxtest::HtmlToRtfAndText(dir, "f");
    // Both files are read before the directory is removed, and the removal comes before the skip,
    // so a skipped run leaves nothing behind.
    const std::string rtf = etxtest::ReadAll(dir + "/lo/f.rtf"), txt = etxtest::ReadAll(dir + "/lo/f.txt");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (rtf.empty() || txt.empty()) GTEST_SKIP() << "LibreOffice made no RTF or text";
    // Without this, RTF that held its links as plain text would pass and no field would be tested.
    ASSERT_NE(rtf.find("\\field"), std::string::npos) << "LibreOffice writes links as fields";
    // Line breaks and blanks are placed differently by the two sides, so all white space is
    // dropped before the comparison, and then the UTF-8 byte order mark at the start. The cast is
    // needed because isspace is undefined for negative characters.
    auto squeeze = [](const std::string& t) {
        std::string out;
        for (char c : t)
            if (!isspace(static_cast<unsigned char>(c))) out += c;
        if (out.rfind("\xEF\xBB\xBF", 0) == 0) out.erase(0, 3);
        return out;
    };
    Src r(rtf);
    ASSERT_TRUE(r.s);
    EXPECT_EQ(squeeze(etxtest::TreeText(r.s)), squeeze(txt));
}

TEST(EtxDestinations, HeadersTakeTheirSlots) {
    // A general header and the left and right ones exclude each other, and the later wins: \header
    // after \headerl and \headerr leaves slot 8 alone, while \headerl after \header leaves slot
    // 10. The same holds for \footer and \footerr. \quorelalt sends the left header to slot 18
    // instead of 10.
    struct Case {
        const char* groups;
        std::map<int, std::string> slots;  // slot: text; others empty
    } cases[] = {
        {"{\\headerl L}{\\headerr R}{\\header A}", {{8, "A"}}},
        {"{\\header A}{\\headerl L}", {{10, "L"}}},
        {"{\\headerf F}{\\footer B}{\\footerr BR}", {{9, "F"}, {15, "BR"}}},
        {"{\\quorelalt\\headerl AL}", {{18, "AL"}}},
    };
    for (const Case& c : cases) {
        Src r(std::string("{\\rtf1 ") + c.groups + "x\\par}");
        ASSERT_TRUE(r.s);
        // Goes through all sixteen slots, so a header that was replaced but left behind in its old
        // slot is found too.
        for (int slot = 8; slot <= 23; ++slot) {
            EtxObject* o = r.Slot(slot);
            auto it = c.slots.find(slot);
            if (it == c.slots.end()) {
                EXPECT_FALSE(o) << c.groups << " slot " << slot;
                continue;
            }
            ASSERT_TRUE(o) << c.groups << " slot " << slot;
            // The object keeps its own type, counted from 0, which must match the slot it was put
            // in: a left header in slot 10 has type 2.
            EXPECT_EQ(EtxHeaderFooterType(o), slot - 8) << c.groups;
            EXPECT_EQ(Content(EtxHeaderFooterContent(o)), it->second) << c.groups;
            // The outermost group of the content ends with a document object.
            EtxObject* last = etxobj_LastChild(EtxHeaderFooterContent(o));
            EXPECT_TRUE(last && last->kind == kPageSetup) << c.groups;
        }
        EXPECT_EQ(etxtest::TreeText(r.s), "x\r\n") << c.groups;
    }
}

TEST(EtxDestinations, Ascii85) {
    auto decode = [](const std::string& in) {
        // A single "z" stands for four zero bytes, so the output can be four times as long as the
        // input.
        std::vector<uint8_t> out(in.size() * 4 + 4);
        const int32_t n = EtxAscii85Decode(in.data(), int32_t(in.size()), out.data());
        return std::string(reinterpret_cast<char*>(out.data()), size_t(n));
    };
    // The first five characters give the four bytes "Hell", and the two left over give the one
    // byte "o".
    EXPECT_EQ(decode("87cURDZ"), "Hello");
    EXPECT_EQ(decode("87cUR DZ\n"), "Hello");  // whitespace ignored
    EXPECT_EQ(decode("zz"), std::string(8, '\0'));
    EXPECT_EQ(decode("87cURD]i,\"Ebo80"), "Hello World!");
    EXPECT_EQ(decode("87cUR!"), "Hell");  // a final single character gives nothing
    // These characters lie outside the alphabet and are passed over without ending the decoding.
    EXPECT_EQ(decode("~~~{}"), "");
    // In the body while \asciidecode is 85.
    Src r("{\\rtf1{\\asciidecode85 87cURDZ}!\\par}");
    EXPECT_EQ(etxtest::TreeText(r.s), "Hello!\r\n");
}

// LibreOffice's RTF of a document with several fonts, colours and styles, and what a python3
// parser reads from its tables.
const char* kParser = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read().decode('latin-1')
def group(word):
    i = data.find('{\\' + word)
    if i < 0: return ''
    d = 0
    for j in range(i, len(data)):
        if data[j] == '{': d += 1
        elif data[j] == '}':
            d -= 1
            if d == 0: return data[i:j+1]
    return ''
fam = {'fnil':0,'froman':16,'fswiss':32,'fmodern':48,'fscript':64,'fdecor':80,'ftech':0,'fbidi':0}
ft = group('fonttbl')
for m in re.finditer(r'\{\\f(\d+)((?:\\[a-z]+-?\d* ?)*)((?:\{\\\*\\falt [^}]*\})?)([^;{}]*);\}', ft):
    words = re.findall(r'\\([a-z]+)(-?\d*)', m.group(2))
    f = 0; cs = 0
    for w, n in words:
        if w in fam: f = fam[w]
        if w == 'fcharset': cs = int(n)
    print('F|%s|%d|%d|%s' % (m.group(1), cs, f, m.group(4).strip()))
ct = group('colortbl')[len('{\\colortbl'):-1]
r = g = b = 0
for entry in ct.split(';')[:-1]:
    for w, n in re.findall(r'\\(red|green|blue)(\d+)', entry):
        if w == 'red': r = int(n)
        if w == 'green': g = int(n)
        if w == 'blue': b = int(n)
    print('C|%d|%d|%d' % (r, g, b))
ss = group('stylesheet')
for m in re.finditer(r'\{(?:\\\*)?\\(s|cs)(\d+)([^{};]*);\}', ss):
    name = re.sub(r'\\[a-z]+-?\d* ?', '', m.group(3)).strip()
    print('S|%s|%s|%s' % (m.group(1), m.group(2), name))
)PY";

// Several font families, three colours and two heading levels, so that the converted file has
// enough entries to meet the lower bounds at the end of the test.
const char* kStyledHtml =
    "<html><head><style>h1{font-family:'Liberation Serif'} .m{font-family:'Liberation Mono'}</style></head>"
    "<body><h1>Heading</h1><h2>Second</h2><p><font face='DejaVu Sans' color='#ff0000'>red sans</font> "
    "<span class='m' style='color:#0000ff'>blue mono</span> <em>stress</em> <strong>strong</strong>"
    " <font color='#00ff00'>green</font></p></body></html>\n";

TEST(EtxDestinations, TablesEqualLibreOfficeRtf) {
    if (etxtest::Output("command -v soffice").empty()) GTEST_SKIP() << "no soffice";
    const std::string dir = etxtest::TempDir("etx-tables");
    etxtest::WriteAll(dir + "/in.html", kStyledHtml);
    etxtest::WriteAll(dir + "/p.py", kParser);
    // LibreOffice gets a profile inside the temporary directory, which keeps it apart from the
    // user's own settings and from an instance already running. The time limit stops a hanging
    // conversion from blocking the tests.
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --infilter=\"HTML (StarWriter)\" --convert-to \"rtf:Rich Text Format\" "
                    "--outdir " + dir + "/lo " + dir + "/in.html >/dev/null 2>&1");
    const std::string rtf = etxtest::ReadAll(dir + "/lo/in.rtf");
    const std::string parsed = etxtest::Output("/usr/bin/python3 " + dir + "/p.py " + dir + "/lo/in.rtf");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (rtf.empty()) GTEST_SKIP() << "LibreOffice made no RTF";
    Src r(rtf);
    ASSERT_TRUE(r.s);
    std::istringstream lines(parsed);
    int fonts = 0, colours = 0, styles = 0;
    ColourTable* c = ColourTableOf(r.Slot(3));
    ASSERT_TRUE(c);
    // A scratch table that turns each parsed colour into its stored form, so the exchange of black
    // and white need not be repeated here.
    EtxObject* probe = etxoctbl_Create();
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, '|');) f.push_back(part);
        // The number of parts is checked because getline gives no part for an empty last field, so
        // an entry without a name comes out shorter and is skipped.
        if (f[0] == "F" && f.size() == 5) {
            const EtxFontEntry* e = etxofntt_Entry(r.Slot(4), std::stoi(f[1]));
            ASSERT_TRUE(e) << line;
            EXPECT_EQ(e->font.number, std::stoi(f[1])) << line;
            EXPECT_EQ(int(e->font.charset), std::stoi(f[2])) << line;
            EXPECT_EQ(int(e->font.family), std::stoi(f[3])) << line;
            // The reader renames exactly "Courier", so the parser's answer has to be changed in
            // the same way.
            EXPECT_EQ(std::string(e->font.face), f[4] == "Courier" ? "Courier New" : f[4]) << line;
            ++fonts;
        } else if (f[0] == "C" && f.size() == 4) {
            // Setting the count back puts every colour into entry 0. It also keeps a colour that
            // was tried before from being refused as a duplicate.
            ColourTableOf(probe)->count = 0;
            etxoctbl_AddRgb(ColourTableOf(probe), std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]));
            // Stops the test before a surplus line could index past the entries the table holds.
            ASSERT_LT(colours, c->count) << line;
            EXPECT_EQ(c->colours[colours], ColourTableOf(probe)->colours[0]) << line;
            ++colours;
        } else if (f[0] == "S" && f.size() == 4) {
            EtxObject* s = etxostyl_Find(r.Slot(2), f[1] == "cs" ? kCharacterStyle : kParagraphStyle,
                                         uint16_t(std::stoi(f[2])));
            ASSERT_TRUE(s) << line;
            EXPECT_EQ(std::string(StyleOf(s)->name, strnlen(StyleOf(s)->name, kStyleNameBytes)),
                      f[3].substr(0, kStyleNameBytes))
                << line;
            ++styles;
        }
    }
    etxobj_Release(probe);
    // Colours must match in number as well as in value. Fonts and styles get only a lower bound,
    // because lines without a name are skipped above.
    EXPECT_EQ(colours, c->count);
    EXPECT_GE(fonts, 3);
    EXPECT_GE(colours, 3);
    EXPECT_GE(styles, 3);
}

// First-page, left and right headers: the texts LibreOffice prints on each page are the ones
// the section chooses for that page.
TEST(EtxDestinations, HeadersAgainstLibreOfficePdf) {
    if (etxtest::Output("command -v soffice pdftotext").empty()) GTEST_SKIP() << "no soffice or pdftotext";
    std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\facingp\\titlepg"
        "{\\headerf \\pard FIRSTHEAD\\par}{\\headerl \\pard LEFTHEAD\\par}{\\headerr \\pard RIGHTHEAD\\par}"
        "\\pard\\plain";
    // Page breaks stand between the pages only; the fourth ends with \par, so no empty fifth page
    // is made.
    for (int p = 1; p <= 4; ++p) rtf += "Page " + std::to_string(p) + (p < 4 ? "\\page " : "\\par");
    rtf += "}";
    const std::string dir = etxtest::TempDir("etx-headers");
    etxtest::WriteAll(dir + "/h.rtf", rtf);
    etxtest::Output("cd " + dir + " && timeout 120 soffice -env:UserInstallation=file://" + dir +
                    "/profile --headless --convert-to pdf --outdir " + dir + " " + dir + "/h.rtf >/dev/null 2>&1");
    // The text is taken page by page, because the test has to know which header was printed on
    // which page.
    std::vector<std::string> pages;
    for (int p = 1; p <= 4; ++p)
        pages.push_back(etxtest::Output("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " " +
                                        dir + "/h.pdf - 2>/dev/null"));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (pages[0].empty()) GTEST_SKIP() << "LibreOffice made no PDF";
    Src r(rtf);
    ASSERT_TRUE(r.s);
    EtxObject* section = nullptr;
    for (EtxObject* o = etxobj_WalkNext(r.s->root); o && !section; o = etxobj_WalkNext(o))
        if (o->kind == kSection || o->kind == kPageSetup) section = o;
    // The headers in force at the end of the body are the ones the document's section takes.
    auto head = [&](int page) -> std::string {
        std::string t = Content(EtxHeaderFooterContent(r.Slot(page == 1 ? 9 : page % 2 == 0 ? 10 : 11)));
        while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
        return t;
    };
    // Each header is looked for on all pages, and wherever LibreOffice printed it the slot chosen
    // for that page must hold the same text.
    for (const char* h : {"FIRSTHEAD", "LEFTHEAD", "RIGHTHEAD"}) {
        int found = 0;
        for (int p = 1; p <= 4; ++p)
            if (pages[size_t(p - 1)].find(h) != std::string::npos) {
                EXPECT_EQ(head(p), h) << "page " << p;
                ++found;
            }
        // A header that was found nowhere would otherwise pass without a single comparison.
        EXPECT_GE(found, 1) << h;
    }
}

}  // namespace

#include "etxlabel.h"
#include "vx/rmm.h"

namespace {

// Letter labels have no zero digit: 26 is "Z", 27 "AA", 52 "AZ" and 53 "ba". Roman 4001 comes out
// as "I", the part above 4000. The symbols repeat after four, doubled, so 5 gives "**". For 0 the
// decimal label is an empty string but the Roman one is null, so a caller has to expect both.
TEST(EtxDestinations, NumberLabels) {
    struct Case {
        char* (*fn)(int16_t);
        int16_t n;
        const char* label;  // NULL: no label
    } cases[] = {
        {EtxLabelDecimal, 9, "9"},          {EtxLabelDecimal, 1234, "1234"},   {EtxLabelDecimal, 0, ""},
        {EtxLabelUpperLetters, 26, "Z"},    {EtxLabelUpperLetters, 27, "AA"},  {EtxLabelUpperLetters, 28, "AB"},
        {EtxLabelUpperLetters, 52, "AZ"},   {EtxLabelLowerLetters, 53, "ba"},  {EtxLabelLowerLetters, -3, ""},
        {EtxLabelUpperRoman, 1994, "MCMXCIV"}, {EtxLabelUpperRoman, 3888, "MMMDCCCLXXXVIII"},
        {EtxLabelLowerRoman, 14, "xiv"},    {EtxLabelUpperRoman, 4001, "I"},   {EtxLabelUpperRoman, 0, nullptr},
        {EtxLabelSymbols, 1, "*"},          {EtxLabelSymbols, 4, "\xA7"},      {EtxLabelSymbols, 5, "**"},
    };
    for (const Case& c : cases) {
        char* got = c.fn(c.n);
        // The null case is split off because EXPECT_STREQ would otherwise need a label to compare
        // with.
        if (!c.label) {
            EXPECT_EQ(got, nullptr) << c.n;
        } else {
            ASSERT_TRUE(got) << c.n;
            EXPECT_STREQ(got, c.label) << c.n;
        }
        // The label functions return memory that the caller owns and gives back through RMM_Free.
        RMM_Free(got);
    }
}

}  // namespace
