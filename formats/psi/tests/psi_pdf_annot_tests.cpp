// PDF annotations: the reader's edge cases on small dictionaries, the elements each kind makes
// for files written with pikepdf (also encrypted by qpdf) against mutool's view of the same
// dictionaries, word wrapping and default appearances, and the appearance streams drawn where
// pdftoppm draws them.
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "driver.h"
#include "exec.h"
#include "pdfannot.h"
#include "pdfrun.h"
#include "pdf_context_util.h"
#include "pdf_make_util.h"
#include "pdfdyna.h"
#include "psi_document_util.h"
#include "psi_peer_util.h"
#include "recording_device.h"
#include "vx/eel.h"
#include "vx/obj.h"

using namespace psi_doc;
using psi_pdf::makePdf;
using psi_pdf::stream;

namespace {
// Element coordinates in these tests are divided by this to compare them with PDF points. Vertical
// positions are also negated, because an element's y runs opposite to the page's.
constexpr double kWorkPerPoint = 22755.5546875;

using psi_peer::have;
using psi_peer::slurp;
const std::string kPeer = std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_annots.py";
using psi_peer::havePikepdf;

// The fixture holds every test to a balanced block count: SetUp takes the count and TearDown
// expects the same number again. A test that opens a document therefore has to end it, with
// pdf_PageCallback(1, d, 0), before its body returns.
class PsiPdfAnnot : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The plug-in bound, the settings read and the font library's faces made once, before
        // the block counts.
        psi_peer::PeerTempDir warm("psi_annot_warm_");
        // makePdf numbers its strings from 1, so "3 0 R" is the third string, the page. The two
        // free texts name different fonts, so both faces are loaded here and not inside a counted
        // test.
        const std::string path = write(warm.path, "warm.pdf", makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R /Annots [4 0 R 5 0 R] >>",
            "<< /Subtype /FreeText /Rect [0 0 50 50] /DA (/Helv 12 Tf) /Contents (Warm words) >>",
            "<< /Subtype /FreeText /Rect [0 0 50 50] /DA (/Cour 9 Tf) /Contents (Warm words) >>"}));
        const FLR_FileSpec s = specOf(path);
        // If the warm-up file does not open, nothing is reported here. Blocks that are made once
        // would then be charged to whichever test makes them first.
        if (PdfDocument* d = pdf_CreateDocument(&s, 1200)) {
            // The descriptor is dropped on purpose: building the page is what triggers the
            // one-time loading.
            page(d, 0);
            pdf_DestroyDocument(d);
        }
    }
    void SetUp() override {
        blocksBefore = blocksInUse();
        folder = std::make_unique<psi_peer::PeerTempDir>("psi_annot_");
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use folder
        // without checking it.
        ASSERT_FALSE(folder->path.empty());
    }
    void TearDown() override { EXPECT_EQ(blocksInUse(), blocksBefore) << "blocks not freed after the documents"; }
    int32_t blocksBefore = 0;
    std::string file(const std::string& name, const std::string& bytes) { return write(folder->path, name, bytes); }
    PdfDocument* open(const std::string& path) {
        const FLR_FileSpec s = specOf(path);
        return pdf_CreateDocument(&s, 1200);
    }
    static OBJ_Object* page(PdfDocument* d, int32_t n) {
        // The request is passed as an integer and is filled in by the callback. It ends with this
        // function, while the descriptor it received stays in use until the caller ends the
        // document. Null stands for a page that could not be made.
        PsiPageRequest r{n, nullptr, nullptr};
        return pdf_PageCallback(3, d, reinterpret_cast<intptr_t>(&r)) == 0 ? r.descriptor : nullptr;
    }
    std::unique_ptr<psi_peer::PeerTempDir> folder;
};

// A context over a PDF whose objects are read as annotations, the requests recorded.
struct Reader : psi_pdf::RecordedContext {
    using RecordedContext::RecordedContext;
    // Reads object n as an annotation. The result -1 means the object could not be fetched or is
    // no dictionary, and the record is then left as the caller passed it. Otherwise the result is
    // the reader's own: 0 for an annotation taken, 1 for one passed over.
    int read(int32_t n, PdfAnnotRecord* r) {
        const Entered entered(*this);
        c->mode = 2;
        pdf_OpBeginPage(0);
        // Cleared after the page has begun, so that fillAspect measures just what this
        // annotation's appearance paints and nothing from an earlier read.
        psi_rec::requests().clear();
        PsObject* o = pdf_FetchObject(c, n, 0);
        if (!o || o->type != PS_TDICT) return -1;
        // The reader gets a local copy, so its dictionary does not depend on the fetched cell
        // staying as it is while further references are followed.
        const PsObject d = *o;
        return pdf_ReadAnnotation(&d, r, c, n, 0);
    }
};

// Any type other than integer or real gives NaN. NaN compares equal to nothing, so a check on a
// missing or mistyped coordinate fails instead of passing as 0.
double num(const PsObject& o) { return o.type == PS_TINT ? o.v.i : o.type == PS_TREAL ? o.v.r : NAN; }

// The extent of the fills the device was sent (device units): width over height.
double fillAspect() {
    // The extent starts inside out, so the first point sets both ends. With no fills it stays that
    // way and the result is 0, which the callers read as "nothing painted". A fill without width
    // or height gives 0 too.
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
    for (const psi_rec::Request* q : psi_rec::byCode(6))
        for (size_t i = 0; i + 1 < q->xy.size(); i += 2) {
            // xy holds x and y in turn, hence the step of two and the bound that ignores a
            // coordinate without its partner.
            x0 = std::min(x0, q->xy[i]), x1 = std::max(x1, q->xy[i]);
            y0 = std::min(y0, q->xy[i + 1]), y1 = std::max(y1, q->xy[i + 1]);
        }
    return x1 > x0 && y1 > y0 ? (x1 - x0) / (y1 - y0) : 0;
}
}  // namespace

// Each case is one dictionary written as an object of a single PDF, then read through Reader with
// its result and record checked. A null check means that just the result matters.
TEST_F(PsiPdfAnnot, ReaderEdgeCases) {
    // A million numbers pass the operand stack's bound: the object is refused whole. Within it
    // the record keeps its own bound.
    std::string quads = "[", million = "[";
    // The number at index 0 is 2.5, as is every tenth after it, so the check on values[0] shows
    // that the list is kept from its start when it is cut at the bound.
    for (int i = 0; i < 99000; ++i) quads += i % 10 ? "1 " : "2.5 ";
    for (int i = 0; i < 1000000; ++i) million += "1 ";
    quads += "]";
    million += "]";
    struct Case {
        const char* name;
        std::string dict;
        int result;
        std::function<void(const PdfAnnotRecord&)> check;
    };
    const std::string box = "/Rect [10 20 110 220]";
    // Several cases put a value of the wrong type before another key. The expected records show
    // that reading stops there and keeps what it had: with /Open 1 the later /Name /Key is not
    // taken and the icon stays 6, yet the result is still 0.
    const std::vector<Case> cases = {
        {"without Type", "<< /Subtype /Square " + box + " >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.kind, PDF_ANNOT_SQUARE); }},
        {"another Type", "<< /Type /Foo /Subtype /Square " + box + " >>", 1, nullptr},
        {"Link", "<< /Type /Annot /Subtype /Link " + box + " >>", 1,
         [](const PdfAnnotRecord&) { EXPECT_EQ(g_pdfRun->annotKind, 0); }},
        {"Popup itself", "<< /Subtype /Popup " + box + " >>", 1, nullptr},
        {"without Rect", "<< /Subtype /Square >>", 1, nullptr},
        {"Rect not an array", "<< /Subtype /Square /Rect 5 >>", 1, nullptr},
        {"F 2 hidden", "<< /Subtype /Square " + box + " /F 2 >>", 1, nullptr},
        {"F 4 print", "<< /Subtype /Square " + box + " /F 4 >>", 0,
         [](const PdfAnnotRecord& r) {
             // Flags are kept as written. The hidden case above, with F 2, gives 1 instead and so
             // makes no annotation.
             EXPECT_EQ(r.flags, 4);
             EXPECT_EQ(g_pdfRun->annotKind, PDF_ANNOT_SQUARE);
         }},
        {"no BS", "<< /Subtype /Square " + box + " >>", 0,
         [](const PdfAnnotRecord& r) {
             // Without BS the record still gets a border: width 1, style S.
             EXPECT_EQ(r.borderWidth, 1);
             EXPECT_EQ(r.borderStyle, 'S');
             EXPECT_DOUBLE_EQ(num(r.rect[3]), 220);
         }},
        {"BS W 2.7 S D", "<< /Subtype /Square " + box + " /BS << /W 2.7 /S /D >> >>", 0,
         [](const PdfAnnotRecord& r) {
             // The width is cut to a whole number, not rounded: 2.7 gives 2.
             EXPECT_EQ(r.borderWidth, 2);
             EXPECT_EQ(r.borderStyle, 'D');
         }},
        {"C 1 0 0", "<< /Subtype /Square " + box + " /C [1 0 0] >>", 0,
         [](const PdfAnnotRecord& r) {
             // Components are scaled to 0..255 and cut: 1 gives 255, and the 0.5 of the next case
             // gives 127.5, kept as 127.
             EXPECT_EQ(r.colour[0], 255);
             EXPECT_EQ(r.colour[1], 0);
             EXPECT_EQ(r.colour[2], 0);
         }},
        {"C 0.5 grey", "<< /Subtype /Square " + box + " /C [0.5 0.5 0.5] >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.colour[0] + r.colour[1] + r.colour[2], 3 * 127); }},
        {"C with a name", "<< /Subtype /Square " + box + " /C [/x 1 1] >>", 0,
         [](const PdfAnnotRecord& r) {
             // A component that is no number counts as 0 and the ones after it are still read, so
             // [/x 1 1] gives 0, 255, 255.
             EXPECT_EQ(r.colour[0], 0);
             EXPECT_EQ(r.colour[1], 255);
             EXPECT_EQ(r.colour[2], 255);
         }},
        {"M of ten characters", "<< /Subtype /Square " + box + " /M (D:20240102) /T (Me) >>", 0,
         [](const PdfAnnotRecord& r) {
             // The "D:" prefix is dropped and the digits stay as text. Ten characters, the prefix
             // and eight digits, are the shortest date accepted: the nine of the next case leave
             // the date null.
             ASSERT_NE(r.date, nullptr);
             EXPECT_STREQ(r.date, "20240102");
             EXPECT_STREQ(r.title, "Me");
         }},
        {"M of nine characters", "<< /Subtype /Square " + box + " /M (D:2024010) >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.date, nullptr); }},
        {"Text Paragraph", "<< /Subtype /Text " + box + " /Name /Paragraph /Open true >>", 0,
         [](const PdfAnnotRecord& r) {
             EXPECT_EQ(r.icon, 7);
             EXPECT_EQ(r.open, 1);
         }},
        {"Text Circle icon", "<< /Subtype /Text " + box + " /Name /Circle >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.icon, 6); }},
        {"Text without Name", "<< /Subtype /Text " + box + " /Contents (Hi) >>", 0,
         [](const PdfAnnotRecord& r) {
             // A missing Name gives the same icon as /Circle, so the record alone does not tell
             // the two apart.
             EXPECT_EQ(r.icon, 6);
             EXPECT_STREQ(r.contents, "Hi");
         }},
        {"Text placed at its pop-up", "<< /Subtype /Text " + box + " /Popup << /Rect [10 10 200 100] >> >>", 0,
         [](const PdfAnnotRecord& r) {
             // For a Text annotation the pop-up's Rect replaces its own, 10 20 110 220 here, and
             // no separate pop-up record is made. The Square in the next case keeps its Rect and
             // gets a pop-up record instead.
             EXPECT_DOUBLE_EQ(num(r.rect[0]), 10);
             EXPECT_DOUBLE_EQ(num(r.rect[1]), 10);
             EXPECT_DOUBLE_EQ(num(r.rect[2]), 200);
             EXPECT_DOUBLE_EQ(num(r.rect[3]), 100);
             EXPECT_EQ(r.popup, nullptr);
         }},
        {"Square with a pop-up", "<< /Subtype /Square " + box + " /Popup << /Rect [1 2 3 4] /F 28 /Open true >> >>", 0,
         [](const PdfAnnotRecord& r) {
             // The assertion guards the lines below it, which read through the pointer.
             ASSERT_NE(r.popup, nullptr);
             EXPECT_DOUBLE_EQ(num(r.popup->rect[3]), 4);
             EXPECT_EQ(r.popup->flags, 28);
             EXPECT_EQ(r.popup->open, 1);
         }},
        {"Text with Open of a wrong type", "<< /Subtype /Text " + box + " /Open 1 /Name /Key >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.icon, 6); }},
        {"Stamp TopSecret", "<< /Subtype /Stamp " + box + " /Name /TopSecret >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.stamp, 14); }},
        {"Stamp Ordered", "<< /Subtype /Stamp " + box + " /Name /Ordered >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.stamp, 5); }},
        {"Stamp without Name", "<< /Subtype /Stamp " + box + " >>", 0,
         [](const PdfAnnotRecord& r) {
             // 0 is the stamp value when no Name is given; the named stamps above it give 14 and
             // 5. The appearance is 0 because the dictionary has no AP.
             EXPECT_EQ(r.stamp, 0);
             EXPECT_EQ(r.appearance, 0);
         }},
        {"QuadPoints empty", "<< /Subtype /Highlight " + box + " /QuadPoints [] >>", 0,
         [](const PdfAnnotRecord& r) {
             // An empty array allocates nothing: the count is 0 and the pointer null, so code that
             // uses the values has to go by the count.
             EXPECT_EQ(r.valueCount, 0);
             EXPECT_EQ(r.values, nullptr);
         }},
        {"QuadPoints with a name", "<< /Subtype /Underline " + box + " /QuadPoints [1 2 /x 4] >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.valueCount, 2); }},
        {"QuadPoints of 99,000 numbers", "<< /Subtype /StrikeOut " + box + " /QuadPoints " + quads + " >>", 0,
         [](const PdfAnnotRecord& r) {
             // The list is cut at the record's bound and still accepted, unlike the million
             // numbers of the next case, where the object is not fetched and the result is -1.
             EXPECT_EQ(r.valueCount, PDF_ANNOT_VALUES_MAX);
             ASSERT_NE(r.values, nullptr);
             EXPECT_DOUBLE_EQ(r.values[0], 2.5);
         }},
        {"QuadPoints of a million numbers", "<< /Subtype /StrikeOut " + box + " /QuadPoints " + million + " >>", -1, nullptr},
        {"InkList", "<< /Subtype /Ink " + box + " /InkList [[1 2 3 4] [5 6] 7] >>", 0,
         [](const PdfAnnotRecord& r) {
             // Each path starts with its own count: [1 2 3 4] is stored as 4, 1, 2, 3, 4 and [5 6]
             // as 2, 5, 6, so paths[1][2] is 6. The trailing 7 is no array and adds no path. In
             // the next case the name inside the second path drops that path whole.
             ASSERT_EQ(r.pathCount, 2);
             EXPECT_DOUBLE_EQ(r.paths[0][0], 4);
             EXPECT_DOUBLE_EQ(r.paths[1][2], 6);
         }},
        {"InkList path with a name", "<< /Subtype /Ink " + box + " /InkList [[1 2] [3 /y]] >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.pathCount, 1); }},
        {"Line", "<< /Subtype /Line " + box + " /L [1 2 3.5 4] /Contents 7 >>", 0,
         [](const PdfAnnotRecord& r) {
             // Contents of a wrong type ends the reading before L.
             EXPECT_EQ(r.line[0].type, PS_TNULL);
         }},
        {"FreeText with DA", "<< /Subtype /FreeText " + box + " /DA (/Helv 12 Tf 1 0 0 rg) /Contents () >>", 0,
         [](const PdfAnnotRecord& r) {
             // The default appearance is kept as the raw string; psdrv_ParseDefaultAppearance
             // takes it apart later. An empty Contents string becomes null, the same as a missing
             // one.
             EXPECT_STREQ(r.defaultAppearance, "/Helv 12 Tf 1 0 0 rg");
             EXPECT_EQ(r.contents, nullptr);
             EXPECT_EQ(r.appearance, 0);
         }},
        {"UTF-16 contents", "<< /Subtype /Square " + box + " /Contents <FEFF00480069002000E9> >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_STREQ(r.contents, "Hi \xE9"); }},
        {"AS copied", "<< /Subtype /Square " + box + " /AS /On >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_STREQ(r.appearanceState, "On"); }},
        {"Widget by reference MK", "<< /Subtype /Widget " + box + " /MK 2 0 R >>", 0,
         [](const PdfAnnotRecord& r) { EXPECT_EQ(r.widgetRotation, 0); }},
    };
    // Object 2 serves twice: the catalog names it as Pages, and the last case points its MK at it.
    // The rotation expected there is 0 although R is 90, while AppearanceStreams gives MK directly
    // in the widget and expects the turn.
    std::vector<std::string> o = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /R 90 >>"};
    // With two objects in front and numbering from 1, case i becomes object i + 3. Another object
    // put before the cases would shift the number used in the read below.
    for (const Case& k : cases) o.push_back(k.dict);
    const std::string path = file("cases.pdf", makePdf(o));
    Reader p(path);
    ASSERT_NE(p.c, nullptr);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The record has to start zeroed: with a result of -1 the reader is not called, and the
        // record still goes to pdf_FreeAnnotRecord.
        PdfAnnotRecord r{};
        EXPECT_EQ(p.read(int32_t(i + 3), &r), cases[i].result);
        if (cases[i].check) cases[i].check(r);
        // Freed whatever the result was. The two checks after it show that freeing also resets the
        // record, so no stale pointer or kind is left in it.
        pdf_FreeAnnotRecord(&r);
        EXPECT_EQ(r.values, nullptr);
        EXPECT_EQ(r.kind, 0);
    }
}

// Reading an annotation also runs its appearance stream, so the recorded fills show how the form's
// box was fitted to the Rect. The ratio of width to height is enough to tell a turned box from a
// squeezed one.
TEST_F(PsiPdfAnnot, AppearanceStreams) {
    // Rect 30 wide and 80 high, box 80 by 30: a widget turned by MK R 90 takes the box across
    // the Rect (80 by 30 after the scale), an upright one squeezes it into the Rect.
    const std::string form = stream("/Type /XObject /Subtype /Form /BBox [0 0 80 30]", "0 0 80 30 re f");
    // The box has no width but the form fills 10 by 30. Painted unscaled, that gives the ratio 10
    // / 30 expected for object 9.
    const std::string zero = stream("/Type /XObject /Subtype /Form /BBox [0 0 0 30]", "0 0 10 30 re f");
    // The positions in this list are the object numbers used below: 3 is the form, 4 to 7 are
    // annotations, 8 is the form without width, and 9 and 10 are annotations again.
    const std::vector<std::string> o = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< >>",
        form,
        "<< /Subtype /Widget /Rect [100 100 130 180] /MK << /R 90 >> /AP << /N 3 0 R >> >>",
        "<< /Subtype /Widget /Rect [100 100 130 180] /AP << /N 3 0 R >> >>",
        // N a dictionary without an entry for AS: found, nothing painted.
        "<< /Subtype /FreeText /Rect [0 0 10 10] /AS /Off /AP << /N << /On 3 0 R >> >> >>",
        // The entry for AS chosen.
        "<< /Subtype /Widget /Rect [100 100 130 180] /AS /On /AP << /N << /On 3 0 R >> >> >>",
        zero,
        // A box without width paints unscaled.
        "<< /Subtype /Widget /Rect [100 100 200 200] /AP << /N 8 0 R >> >>",
        "<< /Subtype /Widget /Rect [100 100 130 180] /AP 5 >>",
    };
    Reader p(file("ap.pdf", makePdf(o)));
    ASSERT_NE(p.c, nullptr);
    struct Case {
        int32_t object;
        // 1 once AP leads to an N entry, even if nothing is painted, as for object 6 whose state
        // Off has no stream. Object 10, with a number for AP, gives 0.
        int32_t appearance;
        double aspect;  // 0: nothing filled
    } cases[] = {{4, 1, 80.0 / 30}, {5, 1, 30.0 / 80}, {6, 1, 0}, {7, 1, 30.0 / 80}, {9, 1, 10.0 / 30}, {10, 0, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object);
        PdfAnnotRecord r{};
        ASSERT_EQ(p.read(k.object, &r), 0);
        EXPECT_EQ(r.appearance, k.appearance);
        EXPECT_NEAR(fillAspect(), k.aspect, 0.01);
        pdf_FreeAnnotRecord(&r);
    }
}

// The helpers are called directly first, for default appearances, dates and number lists. Wrapping
// is then checked through whole pages, where the Rect's width and the font decide the breaks.
TEST_F(PsiPdfAnnot, WordWrapAndDefaultAppearance) {
    // No text gives null, not an empty string, and the null outputs are left alone.
    EXPECT_EQ(psdrv_WrapAnnotText(nullptr, 0, 100, 0, 0, nullptr, nullptr), nullptr);
    EEL_TextParms parms{};
    std::snprintf(parms.fontName, sizeof parms.fontName, "Helvetica");
    // The height starts at 10, a value that neither string below sets, so 12 and then 9 must come
    // from the parsing.
    parms.height = EEL_MEAS{6, 0, 10};
    psdrv_ParseDefaultAppearance("/Helv 12 Tf 1 0 0 rg", &parms);
    EXPECT_STREQ(parms.fontName, "Helvetica");
    EXPECT_DOUBLE_EQ(parms.height.value, 12);
    EXPECT_EQ(parms.height.unit, 6u);
    // Three bits from bit 21 upwards form one field, and it has to hold 1 after the parse.
    EXPECT_EQ(parms.textFlags & (7u << 21), 1u << 21);
    // The colour may also come first, in brackets. 0 0 1 gives 0x0000FF, so blue is the low byte.
    psdrv_ParseDefaultAppearance("[0 0 1] /Cour 9 Tf", &parms);
    EXPECT_STREQ(parms.fontName, "Courier");
    EXPECT_EQ(parms.colour, 0x0000FFu);
    EXPECT_DOUBLE_EQ(parms.height.value, 9);
    // Left open: no "/" with two tokens, short or broken colours. Nothing is read past the end.
    for (const char* da : {"", "/", "/Helv", "[1 0", "[", "0 g", "/Helv x Tf", "[a b c] /TiRo"}) {
        // Each string starts from a fresh copy whose height is 9, so a partial change made by one
        // broken string cannot hide in the next.
        EEL_TextParms q = parms;
        psdrv_ParseDefaultAppearance(da, &q);
        EXPECT_DOUBLE_EQ(q.height.value, 9) << da;
    }
    // Dates: eight digits give the day; short ones and letters leave the time.
    std::tm t{};
    // 99 is a marker: a date that is refused must leave it untouched.
    t.tm_year = 99;
    PdfAnnotRecord r{};
    // The record borrows these local arrays, so it must not go to pdf_FreeAnnotRecord. "2024" is
    // too short, and the ten letters are long enough but hold no digits.
    char full[] = "20240315101500", shorter[] = "2024", letters[] = "abcdefghij";
    r.date = shorter;
    psdrv_AnnotDate(&r, &t);
    EXPECT_EQ(t.tm_year, 99);
    r.date = letters;
    psdrv_AnnotDate(&r, &t);
    EXPECT_EQ(t.tm_year, 99);
    r.date = full;
    psdrv_AnnotDate(&r, &t);
    // The fields follow std::tm: 20240315 gives year 2024 - 1900 = 124, month 2 counted from 0,
    // and day 15. The time digits behind them are not checked here.
    EXPECT_EQ(t.tm_year, 124);
    EXPECT_EQ(t.tm_mon, 2);
    EXPECT_EQ(t.tm_mday, 15);
    float four[4];
    PsObject cells[4];
    PS_MakeInteger(&cells[0], 1);
    PS_MakeReal(&cells[1], 2.5);
    PS_MakeInteger(&cells[2], 3);
    PS_MakeName(&cells[3], "x");
    // The result is 1 as soon as one of the four cells is no number, here the name in the last
    // one, and 0 on success. Integers and reals may be mixed.
    EXPECT_EQ(psdrv_ReadFourNumbers(cells, four), 1);
    PS_MakeInteger(&cells[3], 4);
    EXPECT_EQ(psdrv_ReadFourNumbers(cells, four), 0);
    EXPECT_FLOAT_EQ(four[1], 2.5f);

    // Two words in a box narrower than both but wider than the first: Helvetica 12 "Hello" is
    // about 29 pt, "Hello World" about 63.
    const std::vector<std::string> o = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        "<< /Type /Page /Parent 2 0 R /Annots [4 0 R 5 0 R 6 0 R] >>",
        "<< /Subtype /FreeText /Rect [10 200 55 240] /DA (/Helv 12 Tf) /Contents (Hello World) >>",
        "<< /Subtype /FreeText /Rect [10 100 200 140] /DA (/Helv 12 Tf) /Contents (Hello World) >>",
        "<< /Subtype /FreeText /Rect [10 10 20 40] /DA (/Helv 12 Tf) /Contents (Unbreakable words\rnext) >>",
    };
    PdfDocument* d = open(file("wrap.pdf", makePdf(o)));
    ASSERT_NE(d, nullptr);
    OBJ_Object* data = page(d, 0);
    ASSERT_NE(data, nullptr);
    std::vector<std::string> texts;
    // The texts arrive in the order of the page's Annots array, which is what lets the checks
    // below go by index.
    walk(rootOf(data), [&](EEL_OBJECT* e, int) {
        if (e->type == EEL_TYPE_TEXT && e->u.text.text) texts.push_back(e->u.text.text);
    });
    ASSERT_EQ(texts.size(), 3u);
    // The Rect is 55 - 10 = 45 points wide: "Hello" at about 29 fits, both words at about 63 do
    // not, so the space becomes a line break. The second Rect is 190 wide and keeps one line.
    EXPECT_EQ(texts[0], "Hello\r\nWorld");
    EXPECT_EQ(texts[1], "Hello World");
    // No word fits in 10 points. Each one then gets its own line and sticks out, without being
    // split, and the single \r of the source comes out as \r\n like the breaks that wrapping adds.
    EXPECT_EQ(texts[2], "Unbreakable\r\nwords\r\nnext");
    pdf_PageCallback(1, d, 0);
}

namespace {
// What the peer reports for one annotation. A Rect counts as present just when it has four
// numbers, so check the size before indexing.
struct PeerAnnot {
    std::string subtype, contents, title;
    std::vector<double> rect, popupRect;
};
// Words are split at blanks, so a bracket is skipped when it stands alone, as in "[ 50 650 ]". A
// word that is no number becomes 0, which is why an answer such as "null" yields one value and not
// an empty list.
std::vector<double> numbers(const std::string& s) {
    std::vector<double> v;
    std::istringstream in(s);
    for (std::string w; in >> w;) {
        if (w == "[" || w == "]") continue;
        v.push_back(std::atof(w.c_str()));
    }
    return v;
}
std::string literal(const std::string& s) {
    // mutool prints (text) with escapes for the few characters the tests use none of.
    const size_t a = s.find('('), b = s.rfind(')');
    // Taken from the first "(" to the last ")", so brackets inside the text are kept: "(a (b))"
    // gives "a (b)". Output without a string gives "".
    return a == std::string::npos || b == std::string::npos || b < a ? "" : s.substr(a + 1, b - a - 1);
}
// The page's annotations as mutool shows them: subtype, contents, title, Rect, pop-up Rect.
std::vector<PeerAnnot> mutoolAnnots(const std::string& path, const std::string& password = "") {
    const std::string pw = password.empty() ? "" : " -p " + password;
    auto show = [&](const std::string& what) {
        return psi_peer::shell("mutool show" + pw + " '" + path + "' '" + what + "' 2>/dev/null");
    };
    std::vector<PeerAnnot> out;
    const std::string refs = show("Root/Pages/Kids/1/Annots");
    // Finds the references in the array's order, and this order is later matched with the order of
    // the elements. References with a generation other than 0 are not found.
    std::regex ref("([0-9]+) 0 R");
    for (auto it = std::sregex_iterator(refs.begin(), refs.end(), ref); it != std::sregex_iterator(); ++it) {
        const std::string n = (*it)[1];
        PeerAnnot a;
        a.subtype = show(n + "/Subtype");
        // Cuts up to and including the slash, "/Square" to "Square". Without a slash, npos + 1
        // wraps to 0 and nothing is cut. The line end that mutool prints is removed below.
        a.subtype.erase(0, a.subtype.find('/') + 1);
        while (!a.subtype.empty() && std::isspace(static_cast<unsigned char>(a.subtype.back()))) a.subtype.pop_back();
        a.contents = literal(show(n + "/Contents"));
        a.title = literal(show(n + "/T"));
        a.rect = numbers(show(n + "/Rect"));
        a.popupRect = numbers(show(n + "/Popup/Rect"));
        out.push_back(a);
    }
    return out;
}
}  // namespace

// The same checks run over three files, so rewriting, encryption and indirect values must not
// change the elements made. mutool's answers for each file give the expected texts and boxes.
TEST_F(PsiPdfAnnot, ElementsPerKindAgainstMutool) {
    if (!havePikepdf() || !have("qpdf") || !have("mutool")) GTEST_SKIP() << "no pikepdf, qpdf or mutool";
    const std::string made = folder->path + "/kinds.pdf", qdf = folder->path + "/kinds_qdf.pdf",
                      locked = folder->path + "/kinds_rc4.pdf", indirect = folder->path + "/kinds_indirect.pdf";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + kPeer + " kinds " + made).c_str()), 0);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + kPeer + " indirect " + indirect).c_str()), 0);
    ASSERT_EQ(std::system(("qpdf --qdf '" + made + "' '" + qdf + "'").c_str()), 0);
    // Strings of an encrypted file are decrypted once, under the annotation's own object.
    ASSERT_EQ(std::system(("qpdf --allow-weak-crypto --encrypt '' owner 128 --use-aes=n -- '" + made + "' '" + locked + "'").c_str()), 0);
    // The locked file has an empty user password, so both mutool and open read it without being
    // given one.
    for (const std::string& f : {qdf, locked, indirect}) {
        SCOPED_TRACE(f);
        const std::vector<PeerAnnot> peer = mutoolAnnots(f);
        ASSERT_GE(peer.size(), 13u);
        PdfDocument* d = open(f);
        ASSERT_NE(d, nullptr);
        OBJ_Object* data = page(d, 0);
        ASSERT_NE(data, nullptr);
        // These point into the page's own tree and are valid until pdf_PageCallback(1, d, 0) at
        // the end of the loop.
        std::vector<EEL_OBJECT*> hot, notes, annotations, texts;
        walk(rootOf(data), [&](EEL_OBJECT* e, int) {
            if (e->type == EEL_TYPE_GROUP && e->u.group.name && std::strncmp(e->u.group.name, "PDF_ANNOT_HS", 12) == 0)
                hot.push_back(e);
            if (e->type == 28) notes.push_back(e);
            if (e->type == EEL_TYPE_ANNOTATION) annotations.push_back(e);
            if (e->type == EEL_TYPE_TEXT) texts.push_back(e);
        });
        // Line, Square, Circle, Highlight, Underline, StrikeOut, Ink, Stamp; the widget, the
        // link and the hidden square make nothing.
        ASSERT_EQ(hot.size(), 8u);
        ASSERT_EQ(notes.size(), 8u);
        ASSERT_EQ(annotations.size(), 1u);
        ASSERT_EQ(texts.size(), 1u);
        const char* kinds[] = {"Line", "Square", "Circle", "Highlight", "Underline", "StrikeOut", "Ink", "Stamp"};
        std::vector<const PeerAnnot*> marking;
        // Keeps the page's order, which pairs marking[i] with hot[i] below. The hidden square is
        // told apart by its contents because its subtype is an ordinary one. The pointers refer
        // into peer, which must not change meanwhile.
        for (const PeerAnnot& a : peer)
            for (const char* k : kinds)
                if (a.subtype == k && a.contents != "Hidden") marking.push_back(&a);
        ASSERT_EQ(marking.size(), 8u);
        for (size_t i = 0; i < hot.size(); ++i) {
            SCOPED_TRACE(marking[i]->subtype);
            EXPECT_STREQ(hot[i]->u.group.name, "PDF_ANNOT_HS0");
            EXPECT_EQ(EEL_GROUP_MOV(hot[i]->u.group.groupFlags), 1u);
            EXPECT_EQ(EEL_GROUP_SCL(hot[i]->u.group.groupFlags), 1u);
            EXPECT_EQ(EEL_GROUP_HOT(hot[i]->u.group.groupFlags), 1u);
            EXPECT_EQ(EEL_FLAG_STA(hot[i]->flags), 1u);
            // The mark first, then the note.
            std::vector<EEL_OBJECT*> members;
            // Members hang on a chain of next pointers. The note is the last one, so everything
            // before it belongs to the mark.
            for (EEL_OBJECT* e = hot[i]->u.group.first; e; e = e->next) members.push_back(e);
            ASSERT_GE(members.size(), 2u);
            // The type of the first member and a count. For a group the count is of the elements
            // inside it, so Highlight is one member holding two. For other types it is the members
            // before the note, so Ink has two polylines.
            const std::map<std::string, std::pair<OBJTYPE, size_t>> mark = {
                {"Line", {EEL_TYPE_LINE, 1}},      {"Square", {EEL_TYPE_POLYGON, 1}},   {"Circle", {EEL_TYPE_ELLIPSE, 1}},
                {"Highlight", {EEL_TYPE_GROUP, 2}}, {"Underline", {EEL_TYPE_GROUP, 1}}, {"StrikeOut", {EEL_TYPE_GROUP, 1}},
                {"Ink", {EEL_TYPE_POLYLINE, 2}},    {"Stamp", {EEL_TYPE_POLYGON, 1}}};
            const auto& want = mark.at(marking[i]->subtype);
            EXPECT_EQ(members[0]->type, want.first);
            const size_t marks = members.size() - 1;
            if (want.first == EEL_TYPE_GROUP) {
                EXPECT_EQ(marks, 1u);
                size_t inner = 0;
                for (EEL_OBJECT* e = members[0]->u.group.first; e; e = e->next) ++inner;
                EXPECT_EQ(inner, want.second);
            } else {
                EXPECT_EQ(marks, want.second);
            }
            EEL_OBJECT* note = members.back();
            ASSERT_EQ(note->type, 28);
            EXPECT_EQ(EEL_FLAG_MSK(note->flags), 1u);
            const EEL_EXTENDED& x = note->u.extended;
            // A missing string may be null in the element and "" from the peer, and the two count
            // as equal.
            EXPECT_STREQ(x.string1 ? x.string1 : "", marking[i]->contents.c_str());
            EXPECT_STREQ(x.string2 ? x.string2 : "", marking[i]->title.c_str());
            const std::vector<double>& b =
                marking[i]->popupRect.size() == 4 && marking[i]->subtype != "Stamp" ? marking[i]->popupRect : marking[i]->rect;
            ASSERT_EQ(b.size(), 4u);
            // x and y are the box's upper left corner: y, negated, matches the Rect's upper edge
            // b[3], and the height then reaches down to b[1].
            EXPECT_NEAR(x.x / kWorkPerPoint, b[0], 0.01);
            EXPECT_NEAR(-x.y / kWorkPerPoint, b[3], 0.01);
            EXPECT_NEAR(x.width.value / kWorkPerPoint, b[2] - b[0], 0.01);
            EXPECT_NEAR(x.height.value / kWorkPerPoint, b[3] - b[1], 0.01);
            EXPECT_EQ(x.width.unit, 6u);
        }
        // The line's date; the others' today.
        EXPECT_EQ(notes[0]->u.extended.date[5], 123);
        // The array is laid out like std::tm: index 5 holds the years since 1900, 4 the month
        // counted from 0 and 3 the day, so these values are 1 December 2023.
        EXPECT_EQ(notes[0]->u.extended.date[4], 11);
        EXPECT_EQ(notes[0]->u.extended.date[3], 1);
        // The sticky note at its pop-up's corner with its text; the free text in its DA's font.
        const EEL_ANNOTATION& a = annotations[0]->u.annotation;
        EXPECT_STREQ(a.text, "A sticky note");
        // The anchor is the upper left corner of the pop-up's Rect, because a Text annotation
        // takes that Rect over its own.
        EXPECT_NEAR(a.anchor.x / kWorkPerPoint, 300, 0.01);
        EXPECT_NEAR(-a.anchor.y / kWorkPerPoint, 750, 0.01);
        EXPECT_NE(a.parms.textFlags & (1u << 17), 0u);  // closed
        const EEL_TEXT& t = texts[0]->u.text;
        EXPECT_STREQ(t.text, "Free text words");
        EXPECT_STREQ(t.parms.fontName, "Helvetica");
        EXPECT_DOUBLE_EQ(t.parms.height.value, 12);
        EXPECT_NEAR(t.anchor.x / kWorkPerPoint, 50, 0.01);
        EXPECT_NEAR(-t.anchor.y / kWorkPerPoint, 640, 0.01);
        pdf_PageCallback(1, d, 0);
    }
}

namespace {
// The ink (grey below 128) bounding box inside a region of a picture (pixels, y down).
bool inkBox(const psi_rec::Picture& p, int x0, int y0, int x1, int y1, int out[4]) {
    // The box starts inside out. If no dark pixel is found, out[2] stays -1 and the result is
    // false, with the values in out meaningless.
    out[0] = out[1] = 1 << 30;
    out[2] = out[3] = -1;
    // The region is clamped to the picture, so callers may pass margins that reach past its edges.
    // x1 and y1 are excluded from the search, while the box in out includes its last column and
    // row.
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x)
            if (p.grey[size_t(y) * size_t(p.width) + size_t(x)] < 128) {
                out[0] = std::min(out[0], x), out[1] = std::min(out[1], y);
                out[2] = std::max(out[2], x), out[3] = std::max(out[3], y);
            }
    return out[2] >= 0;
}
}  // namespace

// Both programs draw the page at 100 dpi in grey. The ink's box is compared around each
// annotation, then the ink of the whole page.
TEST_F(PsiPdfAnnot, AppearancesDrawnWherePdftoppmDraws) {
    if (!havePikepdf() || !have("pdftoppm")) GTEST_SKIP() << "no pikepdf or pdftoppm";
    const std::string pdf = folder->path + "/appearances.pdf";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + kPeer + " appearances " + pdf).c_str()), 0);
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    const std::string ours = folder->path + "/o.pgm";
    ASSERT_EQ(std::system((render + " '" + pdf + "' 1 -r 100 " + ours).c_str()), 0);
    // The exit status is not looked at here; a failed run shows when p.pgm is read below. With
    // -singlefile the name carries no page number.
    psi_peer::shell("pdftoppm -r 100 -gray -singlefile '" + pdf + "' " + folder->path + "/p");
    psi_rec::Picture a, b;
    ASSERT_TRUE(psi_rec::readPgm(slurp(ours), &a));
    ASSERT_TRUE(psi_rec::readPgm(slurp(folder->path + "/p.pgm"), &b));
    // Pixel positions can be compared directly only if both pictures have the same size.
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // Each annotation's Rect (points), a margin around it.
    struct Area {
        const char* name;
        double rect[4];
    } areas[] = {{"free text", {50, 650, 250, 690}},   {"widget with AS", {50, 550, 200, 580}},
                 {"widget box twice its Rect", {300, 550, 450, 580}}, {"widget turned by MK R 90", {50, 380, 80, 460}},
                 {"stamp", {300, 300, 500, 380}}};
    const double k = 100.0 / 72;
    for (const Area& r : areas) {
        SCOPED_TRACE(r.name);
        const int x0 = int(r.rect[0] * k) - 10, x1 = int(r.rect[2] * k) + 10;
        // PDF's y runs up and the picture's runs down, so the Rect's top edge gives the smaller
        // row. For the free text, 792 - 690 = 102 points is row 141, less the margin 131; the
        // lower edge, 142 points, is row 197, plus the margin 207.
        const int y0 = int((792 - r.rect[3]) * k) - 10, y1 = int((792 - r.rect[1]) * k) + 10;
        int mine[4], theirs[4];
        ASSERT_TRUE(inkBox(b, x0, y0, x1, y1, theirs));
        ASSERT_TRUE(inkBox(a, x0, y0, x1, y1, mine));
        std::printf("  %-26s ours %d,%d-%d,%d pdftoppm %d,%d-%d,%d\n", r.name, mine[0], mine[1], mine[2], mine[3], theirs[0],
                    theirs[1], theirs[2], theirs[3]);
        // Two pixels at 100 dpi are about 1.4 points, enough for different edge smoothing but not
        // for a box scaled or turned wrongly.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(mine[i], theirs[i], 2) << i;
    }
    // Covers the whole page, so ink drawn outside the listed areas counts as well.
    EXPECT_GE(psi_rec::inkOverlap(a, b, 1), 0.97);
}

namespace {
// A UTF-16 string as mutool shows it (<FEFF...>), its ASCII characters.
std::string fromHex(const std::string& shown) {
    // The digits start five characters on, behind "<FEFF", and each four make one character:
    // "<FEFF00480069>" gives "Hi". Anything without that mark is read as a plain string in round
    // brackets.
    const size_t a = shown.find("<FEFF"), b = shown.find('>', a == std::string::npos ? 0 : a);
    if (a == std::string::npos || b == std::string::npos) return literal(shown);
    std::string out;
    for (size_t i = a + 5; i + 4 <= b; i += 4) out.push_back(char(std::stoi(shown.substr(i, 4), nullptr, 16)));
    return out;
}
}  // namespace

// A document with two comments is converted by LibreOffice, and each comment has to become one
// annotation element with the text and corner that mutool reports.
TEST_F(PsiPdfAnnot, LibreOfficeCommentsBecomeNotes) {
    if (!have("soffice") || !have("mutool")) GTEST_SKIP() << "no LibreOffice or mutool";
    const std::string doc = file("c.fodt", R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
<text:p>Hello <office:annotation><dc:creator>Reviewer</dc:creator><text:p>First comment text</text:p></office:annotation>world.</text:p>
<text:p>Second <office:annotation><dc:creator>Other</dc:creator><text:p>Another remark</text:p></office:annotation>line.</text:p>
</office:text></office:body></office:document>
)");
    // HOME is the test's own folder, so the user's LibreOffice profile is neither read nor
    // changed. The time limit ends a conversion that hangs.
    const std::string convert = "cd '" + folder->path + "' && HOME='" + folder->path +
                                "' timeout 180 soffice --headless --convert-to "
                                "'pdf:writer_pdf_Export:{\"ExportNotes\":{\"type\":\"boolean\",\"value\":\"true\"}}' c.fodt "
                                ">/dev/null 2>&1";
    const std::string pdf = folder->path + "/c.pdf";
    // A conversion that fails or writes no file skips the test, since nothing of the reader has
    // been tried yet.
    if (std::system(convert.c_str()) != 0 || !std::ifstream(pdf)) GTEST_SKIP() << "LibreOffice made no PDF";
    // mutool's sticky notes: Rect and contents.
    struct Peer {
        std::vector<double> rect;
        std::string contents;
    };
    std::vector<Peer> peer;
    const std::string refs = psi_peer::shell("mutool show '" + pdf + "' Root/Pages/Kids/1/Annots 2>/dev/null");
    std::regex ref("([0-9]+) 0 R");
    for (auto it = std::sregex_iterator(refs.begin(), refs.end(), ref); it != std::sregex_iterator(); ++it) {
        const std::string n = (*it)[1];
        // Annots may hold other kinds as well, such as pop-ups; only the sticky notes have an
        // element to be matched with.
        if (psi_peer::shell("mutool show '" + pdf + "' " + n + "/Subtype").find("/Text") == std::string::npos) continue;
        peer.push_back({numbers(psi_peer::shell("mutool show '" + pdf + "' " + n + "/Rect")),
                        fromHex(psi_peer::shell("mutool show '" + pdf + "' " + n + "/Contents"))});
    }
    ASSERT_EQ(peer.size(), 2u);
    // Loads the same file once before the count is taken again. What stays loaded after the first
    // use, for fonts the warm-up did not need, would otherwise look like a leak in TearDown.
    psi_pdf::loadFirstPage(pdf);
    blocksBefore = blocksInUse();
    PdfDocument* d = open(pdf);
    ASSERT_NE(d, nullptr);
    OBJ_Object* data = page(d, 0);
    ASSERT_NE(data, nullptr);
    std::vector<EEL_OBJECT*> notes;
    walk(rootOf(data), [&](EEL_OBJECT* e, int) {
        if (e->type == EEL_TYPE_ANNOTATION) notes.push_back(e);
    });
    ASSERT_EQ(notes.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(peer[i].contents);
        const EEL_ANNOTATION& a = notes[i]->u.annotation;
        // LibreOffice's Rect is a twentieth of a point wide: each word is a line of its own.
        std::string wrapped;
        // Every space turns into a line break: "First comment text" is expected as
        // "First\r\ncomment\r\ntext".
        for (char ch : peer[i].contents) wrapped += ch == ' ' ? std::string("\r\n") : std::string(1, ch);
        EXPECT_STREQ(a.text, wrapped.c_str());
        ASSERT_EQ(peer[i].rect.size(), 4u);
        // The corner is expected with its fraction cut off, so a Rect starting at 56.8 would give
        // an anchor at 56.
        EXPECT_NEAR(a.anchor.x / kWorkPerPoint, std::trunc(peer[i].rect[0]), 0.01);
        EXPECT_NEAR(-a.anchor.y / kWorkPerPoint, std::trunc(peer[i].rect[3]), 0.01);
    }
    pdf_PageCallback(1, d, 0);
}
