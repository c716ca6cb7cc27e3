// PDF pages: the content operators' edge cases run through small content streams, page boxes
// and rotation against pdfinfo and qpdf, the document contract of the PDF entry, pages drawn
// against pdftoppm and mutool, text against pdftotext, fonts against pdffonts, and hostile
// content bounded by its budgets.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "interp/FFs.h"
#include "interp/exec.h"
#include "interp/pdfrun.h"
#include "pdf_context_util.h"
#include "pdf_make_util.h"
#include "pdfdyna.h"
#include "psi_document_util.h"
#include "recording_device.h"
#include "vx/cfg.h"
#include "vx/isl.h"
#include "vx/lst.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace fs = std::filesystem;
using namespace psi_doc;
using psi_pdf::makePdf;
using psi_pdf::stream;

namespace {
// A PDF of the objects given (object n is objects[n - 1]), its cross-reference table made here.
// One page per content over a Pages node with a media box; resources shared.
std::string pagesPdf(const std::vector<std::string>& contents, const std::string& resources = "<< >>",
                     const std::string& pageExtra = "") {
    std::vector<std::string> o = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t i = 0; i < contents.size(); ++i) {
        const size_t page = 3 + 2 * i;
        kids += std::to_string(page) + " 0 R ";
        o.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R /Resources " + resources +
                    " " + pageExtra + " >>");
        o.push_back(stream("", contents[i]));
    }
    o[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " /MediaBox [0 0 300 400] >>";
    return makePdf(o);
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
bool have(const char* tool) { return !psi_peer::shell(std::string("command -v ") + tool).empty(); }

class PsiPdfPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The plug-in bound and the settings read once, before the block counts.
        FLR_FileSpec s = specOf("/usr/share/doc/pstoedit/pstoedit.pdf");
        if (PdfDocument* d = pdf_CreateDocument(&s, 1200)) pdf_DestroyDocument(d);
        if (void* r = PDF_CreateDynaLoadResource(&s, 1200)) OBJ_DestroyObjectTrace(static_cast<OBJ_Object*>(r), "test", 0);
        // The font library keeps the faces text elements measured with, and the element
        // library its tables for turning: both made once here.
        psi_peer::PeerTempDir warm("psi_pdf_warm_");
        const std::string turned = write(warm.path, "turned.pdf",
                                         pagesPdf({"BT /F 10 Tf 10 10 Td (Warm Text) Tj ET"},
                                                  "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
                                                  "/Rotate 90"));
        FLR_FileSpec t = specOf(turned);
        for (const char* e : {"figtext.ps", "textmat.ps", "largetextspace.ps"}) {
            const std::string pdf = warm.path + "/" + e + ".pdf";
            if (std::system(("ps2pdf /usr/share/doc/pstoedit/examples/" + std::string(e) + " " + pdf + " 2>/dev/null").c_str()) != 0)
                continue;
            FLR_FileSpec w = specOf(pdf);
            if (PdfDocument* d = pdf_CreateDocument(&w, 1200)) {
                for (int32_t n = 0; n < d->pageCount; ++n) page(d, n);
                pdf_DestroyDocument(d);
            }
        }
        if (PdfDocument* d = pdf_CreateDocument(&t, 1200)) {
            page(d, 0);
            pdf_DestroyDocument(d);
        }
    }
    void SetUp() override {
        blocksBefore = blocksInUse();
        folder = std::make_unique<psi_peer::PeerTempDir>("psi_pdf_");
        ASSERT_FALSE(folder->path.empty());
    }
    void TearDown() override {
        psdrv_SetPageBudget(0, 0);
        EXPECT_EQ(blocksInUse(), blocksBefore) << "blocks not freed after the documents";
    }
    std::string file(const std::string& name, const std::string& bytes) { return write(folder->path, name, bytes); }
    PdfDocument* open(const std::string& path) {
        const FLR_FileSpec s = specOf(path);
        return pdf_CreateDocument(&s, 1200);
    }
    static OBJ_Object* page(PdfDocument* d, int32_t n) {
        PsiPageRequest r{n, nullptr, nullptr};
        return pdf_PageCallback(3, d, reinterpret_cast<intptr_t>(&r)) == 0 ? r.descriptor : nullptr;
    }
    std::unique_ptr<psi_peer::PeerTempDir> folder;
    int32_t blocksBefore = 0;
};

// A context over a PDF file whose requests the recording device keeps.
struct RecordedPdf : psi_pdf::RecordedContext {
    using RecordedContext::RecordedContext;
    // Runs content with resources given in PDF syntax (empty: none), in a state of its own.
    int run(const std::string& content, const std::string& resources = "") {
        psdrv_LoadInterpState(&state);
        c->mode = 2;
        PsObject res;
        PS_MakeNull(&res);
        if (!resources.empty()) {
            PsStream* s = PS_OpenStringStream(resources.data(), int32_t(resources.size()));
            const int32_t depth = PS_StackCount(&c->ostack);
            pdf_ParseRun(s);
            if (PS_StackCount(&c->ostack) > depth) res = *PS_StackAt(&c->ostack, 0);
            PS_Pop(PS_StackCount(&c->ostack) - depth);
            PS_ReleaseStream(s);
        }
        pdf_OpBeginPage(0);
        psi_rec::requests().clear();
        const int r = pdf_RunContentBytes(reinterpret_cast<const uint8_t*>(content.data()), int32_t(content.size()),
                                          resources.empty() ? nullptr : &res);
        return r == 0 ? g_pdfRun->lastError : -1;
    }
    int32_t count(int32_t code) const { return int32_t(psi_rec::byCode(code).size()); }
};

std::string pdfinfoBoxes(const std::string& path, int32_t page) {
    return psi_peer::shell("pdfinfo -box -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + path +
                           "' 2>/dev/null");
}
// "Page    1 MediaBox:     0.00     0.00   300.00   400.00" as four numbers.
bool peerBox(const std::string& info, const std::string& which, float out[4]) {
    const size_t at = info.find(which + ":");
    if (at == std::string::npos) return false;
    std::istringstream in(info.substr(at + which.size() + 1));
    return bool(in >> out[0] >> out[1] >> out[2] >> out[3]);
}

std::map<std::string, int> words(const std::string& text) {
    std::map<std::string, int> m;
    std::istringstream in(text);
    for (std::string w; in >> w;) ++m[w];
    return m;
}
double multisetOverlap(const std::map<std::string, int>& a, const std::map<std::string, int>& b) {
    int both = 0, total = 0;
    for (const auto& [w, n] : a) {
        auto it = b.find(w);
        both += it == b.end() ? 0 : std::min(n, it->second);
        total += n;
    }
    for (const auto& [w, n] : b) total += n;
    return total ? 2.0 * both / total : 1.0;
}
}  // namespace

TEST_F(PsiPdfPageTest, OperatorEdgeCases) {
    const std::string path = file("one.pdf", pagesPdf({""}));
    RecordedPdf p(path);
    ASSERT_NE(p.c, nullptr);
    const std::string gs = "<< /ExtGState << /M << /BM /Multiply /CA 0.5 >> /X << /BM /Bogus >> /L << /LC 3 >> >> >>";
    const std::string font = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    const std::string cid =
        "<< /Font << /C << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type "
        "/Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 "
        ">> /W [1 [500 600] 10 20 700] /DW 1000 >>] >> >> >>";
    struct Case {
        const char* name;
        std::string content, resources;
        int error;
        std::function<void(const RecordedPdf&)> check;
    };
    auto gsOf = [] { return PS_GS(); };
    const std::vector<Case> cases = {
        {"dash 3 -1", "[3 -1] 0 d", "", PSE_RANGECHECK, nullptr},
        {"empty dash is solid", "[2 2] 0 d [] 0 d 0 0 m 10 10 l S", "", 0,
         [](const RecordedPdf& r) {
             ASSERT_EQ(r.count(5), 1);
             EXPECT_EQ(psi_rec::byCode(5)[0]->dashCount, 0);
         }},
        {"17 dashes", "[1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1] 0 d", "", PSE_LIMITCHECK, nullptr},
        {"flatness 0.05", "0.05 i", "", 0, [&](const RecordedPdf&) { EXPECT_FLOAT_EQ(gsOf()->flatness, 0.2f); }},
        {"flatness 500", "500 i", "", 0, [&](const RecordedPdf&) { EXPECT_FLOAT_EQ(gsOf()->flatness, 100.0f); }},
        {"cap 3", "3 J", "", PSE_RANGECHECK, nullptr},
        {"miter 0.5", "0.5 M", "", PSE_RANGECHECK, nullptr},
        {"gs BM Multiply", "/M gs", gs, 0,
         [&](const RecordedPdf&) {
             EXPECT_EQ(gsOf()->blendMode, 2);
             EXPECT_FLOAT_EQ(gsOf()->strokeAlpha, 0.5f);
         }},
        {"gs BM unknown keeps", "/M gs /X gs", gs, 0, [&](const RecordedPdf&) { EXPECT_EQ(gsOf()->blendMode, 2); }},
        {"gs LC 3", "/L gs", gs, PSE_RANGECHECK, nullptr},
        {"W n clips the path before", "0 0 m 100 0 l 100 100 l h W n 0 0 10 10 re f", "", 0,
         [](const RecordedPdf& r) {
             EXPECT_GE(r.count(4), 1);
             EXPECT_EQ(r.count(6), 1);
         }},
        {"n alone only empties", "0 0 m 100 0 l 100 100 l n f", "", 0,
         [](const RecordedPdf& r) {
             EXPECT_EQ(r.count(4), 0);
             EXPECT_EQ(r.count(6), 0);
         }},
        {"re is closed", "10 10 50 60 re f", "", 0,
         [](const RecordedPdf& r) {
             ASSERT_EQ(r.count(6), 1);
             EXPECT_GE(psi_rec::byCode(6)[0]->kinds.size(), 4u);
         }},
        {"v without a point", "1 2 3 4 v", "", PSE_NOCURRENTPOINT, nullptr},
        {"B fills and strokes", "0 0 m 50 0 l 50 50 l h B", "", 0,
         [](const RecordedPdf& r) {
             EXPECT_EQ(r.count(6), 1);
             EXPECT_EQ(r.count(5), 1);
         }},
        {"Tj in mode 3 paints nothing", "BT /F1 10 Tf 3 Tr 10 10 Td (abc) Tj ET", font, 0,
         [](const RecordedPdf& r) {
             EXPECT_EQ(r.count(8), 0);
             EXPECT_EQ(r.count(6), 0);
         }},
        {"Tj shows text", "BT /F1 10 Tf 10 10 Td (abc) Tj ET", font, 0,
         [](const RecordedPdf& r) { EXPECT_EQ(r.count(8), 1); }},
        {"TJ 120 moves -1.2", "BT /F1 10 Tf [120] TJ ET", font, 0,
         [](const RecordedPdf&) { EXPECT_NEAR(g_pdfRun->textMatrix.m[4], -1.2f, 1e-4); }},
        {"quote with 2 1", "BT /F1 10 Tf 2 1 (x) \" ET", font, 0,
         [](const RecordedPdf&) {
             EXPECT_FLOAT_EQ(g_pdfRun->text.wordSpacing, 2.0f);
             EXPECT_FLOAT_EQ(g_pdfRun->text.charSpacing, 1.0f);
         }},
        {"Tf of an unknown font", "BT /Nope 12 Tf ET", font, 0,
         [](const RecordedPdf&) {
             ASSERT_NE(g_pdfRun->text.font, nullptr);
             EXPECT_STREQ(g_pdfRun->text.font->substitute, "Times-Roman");
         }},
        {"named colour space", "/CS0 cs 1 0 0 sc 0 0 5 5 re f", "<< /ColorSpace << /CS0 /DeviceRGB >> >>", 0,
         [&](const RecordedPdf& r) {
             EXPECT_EQ(r.count(6), 1);
             ASSERT_NE(gsOf()->fillColorSpace, nullptr);
             EXPECT_EQ(static_cast<PsColorSpace*>(gsOf()->fillColorSpace)->family, PS_CS_RGB);
         }},
        {"CID widths by W and DW", "BT /C 10 Tf <0001> Tj <0002> Tj <000F> Tj <0030> Tj ET", cid, 0,
         // 5 + 6 + 7 + 10 units at size 10.
         [](const RecordedPdf&) { EXPECT_NEAR(g_pdfRun->textMatrix.m[4], 28.0f, 1e-3); }},
        {"inline image passed over", std::string("BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI 0 0 5 5 re f", 50), "",
         0, [](const RecordedPdf& r) { EXPECT_EQ(r.count(6), 1); }},
        {"marked content pops its operands", "/Tag <</MCID 0>> BDC /P BMC EMC EMC 0 0 5 5 re f", "", 0,
         [](const RecordedPdf& r) { EXPECT_EQ(r.count(6), 1); }},
        {"unbalanced q leaves nothing", "q q 2 0 0 2 0 0 cm", "", 0,
         [](const RecordedPdf&) { EXPECT_TRUE(g_pdfRun->saved.empty()); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PS_GSave();
        EXPECT_EQ(p.run(k.content, k.resources), k.error);
        if (k.check) k.check(p);
        PS_GRestore();
    }
    // d0 leaves its two operands, d1 the first two of six.
    psdrv_LoadInterpState(&p.state);
    for (const auto& [content, left] : {std::pair<std::string, int>{"7 8 d0", 2}, {"1 2 3 4 5 6 d1", 2}}) {
        PsStream* s = PS_OpenStringStream(content.data(), int32_t(content.size()));
        PsObject f;
        PS_MakeFile(&f, s);
        f.attr = PS_AEXEC;
        const int32_t before = PS_StackCount(&p.c->ostack);
        p.c->mode = 9;
        PS_ExecuteObject(&f);
        p.c->mode = 2;
        EXPECT_EQ(PS_StackCount(&p.c->ostack) - before, left) << content;
        PS_Pop(PS_StackCount(&p.c->ostack) - before);
        PS_ReleaseStream(s);
    }
}

TEST_F(PsiPdfPageTest, TextOperatorsNeedTextResources) {
    // The text operators exist once a page declares text: before, Tj ends the content.
    RecordedPdf p(file("one.pdf", pagesPdf({""})));
    ASSERT_NE(p.c, nullptr);
    EXPECT_EQ(p.run("BT (x) Tj ET", "<< >>"), PSE_UNDEFINED);
    EXPECT_EQ(p.run("BT (x) Tj ET", "<< /ProcSet [/PDF /Text] >>"), 0);
}

TEST_F(PsiPdfPageTest, PageBoxesAndRotationAgreeWithPdfinfoAndQpdf) {
    const std::string draw = "0 g 20 20 100 50 re f 20 300 m 60 380 l 100 300 l f";
    std::vector<std::string> o = {"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 /MediaBox [0 0 300 400] /Rotate 0 >>",
                                  "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>", stream("", draw),
                                  "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /CropBox [10 20 200 300] /Resources << >> >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 200] >>"};
    const std::string path = file("boxes.pdf", makePdf(o));
    // The Pages node's Rotate is not the page's.
        {
            std::vector<std::string> n = o;
            n[1] = "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 /MediaBox [0 0 300 400] /Rotate 90 >>";
            RecordedPdf q(file("node.pdf", makePdf(n)));
            ASSERT_NE(q.c, nullptr);
            PdfPageGeometry g;
            ASSERT_TRUE(pdf_PageGeometry(q.c, 0, &g));
            EXPECT_EQ(g.hasRotate, 0);
        }
    {
        RecordedPdf p(path);
        ASSERT_NE(p.c, nullptr);
        for (int32_t n = 0; n < 3; ++n) {
            SCOPED_TRACE(n);
            PdfPageGeometry g;
            ASSERT_TRUE(pdf_PageGeometry(p.c, n, &g));
            EXPECT_EQ(g.hasRotate, 0);
            if (!have("pdfinfo")) continue;
            float media[4], crop[4];
            const std::string info = pdfinfoBoxes(path, n + 1);
            ASSERT_TRUE(peerBox(info, "MediaBox", media) && peerBox(info, "CropBox", crop)) << info;
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(g.media[i], media[i], 0.01) << "media " << i;
                EXPECT_NEAR(g.crop[i], crop[i], 0.01) << "crop " << i;
            }
        }
        // Neither Contents nor Annots: the page box is all that is reported.
        psi_rec::requests().clear();
        EXPECT_EQ(pdf_RunPage(p.c, 2), 0);
        EXPECT_GE(p.count(17), 1);
        EXPECT_EQ(p.count(5) + p.count(6) + p.count(8), 0);
    }
    if (!have("qpdf") || !have("pdftoppm")) GTEST_SKIP() << "no qpdf or pdftoppm";
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    for (int angle : {90, 180, 270}) {
        SCOPED_TRACE(angle);
        const std::string turned = folder->path + "/turned" + std::to_string(angle) + ".pdf";
        ASSERT_EQ(std::system(("qpdf --rotate=+" + std::to_string(angle) + ":1 '" + path + "' '" + turned + "'").c_str()), 0);
        PdfDocument* d = open(turned);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(page(d, 0), nullptr);
        const EEL_MER b = d->pageBoxes[0];
        const double w = (double(b.x2) - b.x1) / 22755.5546875, h = (double(b.y2) - b.y1) / 22755.5546875;
        EXPECT_NEAR(w, angle == 180 ? 300 : 400, 0.5);
        EXPECT_NEAR(h, angle == 180 ? 400 : 300, 0.5);
        pdf_PageCallback(1, d, 0);
        const std::string ours = folder->path + "/o.pgm", theirs = folder->path + "/p";
        ASSERT_EQ(std::system((render + " '" + turned + "' 1 -r 100 " + ours).c_str()), 0);
        psi_peer::shell("pdftoppm -r 100 -gray -singlefile -f 1 -l 1 '" + turned + "' " + theirs);
        psi_rec::Picture a, pb;
        ASSERT_TRUE(psi_rec::readPgm(slurp(ours), &a));
        ASSERT_TRUE(psi_rec::readPgm(slurp(theirs + ".pgm"), &pb));
        EXPECT_GE(psi_rec::inkOverlap(a, pb, 1), 0.97);
    }
}

TEST_F(PsiPdfPageTest, DocumentContract) {
    char prefix[8];
    pdf_MakeFontPrefix("a.pdf", prefix);
    EXPECT_STREQ(prefix, "    61+");
    PdfDocument* d = open(file("six.pdf", pagesPdf({"0 0 1 1 re f", "", "", "", "", "1 1 5 5 re f"})));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pageCount, 6);
    EXPECT_STREQ(d->fontPrefix, [] {
        static char p[8];
        pdf_MakeFontPrefix("six.pdf", p);
        return p;
    }());
    char named[64];
    EXPECT_EQ(pdf_PrefixFontName(d, "ABCDEF+Font", named, sizeof named), 0);
    EXPECT_STREQ(named, "ABCDEF+Font");
    EXPECT_EQ(pdf_PrefixFontName(d, "Font", named, sizeof named), 1);
    EXPECT_EQ(std::string(named), std::string(d->fontPrefix) + "Font");
    // Page 5 first: six slots, only the sixth filled.
    OBJ_Object* five = page(d, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(LST_Count(d->pages), 6);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(d->pages[i], nullptr);
    EXPECT_EQ(pdf_PageCallback(5, d, 0), 0);
    // Unloaded and loaded again: run again into a descriptor of its own.
    EXPECT_EQ(pdf_PageCallback(4, d, 5), 0);
    EXPECT_EQ(pdf_PageCallback(4, d, 5), -1);
    EXPECT_NE(page(d, 5), nullptr);
    // A call while another runs is refused.
    d->busy = 1;
    EXPECT_EQ(pdf_PageCallback(5, d, 0), -1);
    d->busy = 0;
    // A page out of memory: logging only until the next page name.
    const int32_t mode = MSG_GetCurMode();
    d->lastStatus = -6403;
    int32_t status = 0;
    EXPECT_EQ(pdf_PageCallback(8, d, reinterpret_cast<intptr_t>(&status)), 0);
    EXPECT_EQ(status, -6403);
    EXPECT_EQ(MSG_GetCurMode() & 4, 4);
    EXPECT_EQ(pdf_PageCallback(7, d, 0), -1);
    EXPECT_EQ(MSG_GetCurMode(), mode);
    int16_t next = 0;
    EXPECT_EQ(pdf_PageCallback(2, d, reinterpret_cast<intptr_t>(&next)), 0);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(pdf_PageCallback(9, d, 0), -1);
    EXPECT_EQ(pdf_PageCallback(1, d, 0), 0);
    // Count 0: one page; one page: no page names.
    d = open(file("none.pdf", makePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pageCount, 1);
    EXPECT_EQ(pdf_PageCallback(5, d, 0), -1);
    EXPECT_EQ(pdf_PageCallback(1, d, 0), 0);
    EXPECT_EQ(pdf_PageCallback(1, nullptr, 0), -1);
    // Not a PDF: no document.
    EXPECT_EQ(open(file("junk.pdf", "%PDF-1.4\njunk\n")), nullptr);
    // Through the core's stub, with the File setting that sends PDF here.
    FLR_FileSpec s = specOf(folder->path + "/six.pdf");
    void* r = PDF_CreateDynaLoadResource(&s, 1200);
    ASSERT_NE(r, nullptr);
    OBJ_DestroyObjectTrace(static_cast<OBJ_Object*>(r), "test", __LINE__);
}

TEST_F(PsiPdfPageTest, PasswordAttributeUsesThirtyTwoBytes) {
    if (!have("qpdf")) GTEST_SKIP() << "no qpdf";
    const std::string plain = file("plain.pdf", pagesPdf({"0 0 10 10 re f"}));
    const std::string locked = folder->path + "/locked.pdf";
    const std::string pw(32, 'k');
    ASSERT_EQ(std::system(("qpdf --allow-weak-crypto --encrypt " + pw + " owner 128 --use-aes=n -- '" + plain + "' '" + locked + "'").c_str()), 0);
    const std::string attribute = pw + "EXTRAEXT";
    ASSERT_EQ(ISL_SetUserAttribute(nullptr, "*** PDF User Password ***", int32_t(attribute.size()), attribute.data()), 0);
    PdfDocument* d = open(locked);
    ISL_DeleteUserAttribute(nullptr, "*** PDF User Password ***");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->passwordLength, 32);
    EXPECT_NE(page(d, 0), nullptr);
    EXPECT_EQ(pdf_PageCallback(1, d, 0), 0);
}

TEST_F(PsiPdfPageTest, PagesMatchPdftoppmAndMutool) {
    if (!have("pdftoppm") || !have("mutool")) GTEST_SKIP() << "no poppler or mupdf tools";
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    std::vector<std::pair<std::string, int32_t>> files;
    // Drawings: the tiger through Inkscape and through ps2pdf; text in embedded Type 1 fonts.
    const std::string tiger = "/usr/share/inkscape/examples/tiger.svgz";
    if (fs::exists(tiger) && have("inkscape")) {
        const std::string pdf = folder->path + "/tiger.pdf", ps = folder->path + "/tiger.ps";
        if (std::system(("inkscape '" + tiger + "' --export-type=pdf --export-filename=" + pdf + " >/dev/null 2>&1").c_str()) == 0)
            files.push_back({pdf, 1});
        if (have("ps2pdf") &&
            std::system(("inkscape '" + tiger + "' --export-type=ps --export-filename=" + ps + " >/dev/null 2>&1").c_str()) == 0 &&
            std::system(("ps2pdf " + ps + " " + folder->path + "/tiger_gs.pdf").c_str()) == 0)
            files.push_back({folder->path + "/tiger_gs.pdf", 1});
    }
    if (fs::exists("/usr/share/doc/pstoedit/pstoedit.pdf"))
        for (int32_t p : {1, 2, 5}) files.push_back({"/usr/share/doc/pstoedit/pstoedit.pdf", p});
    // Text in an embedded TrueType font (LibreOffice).
    if (have("soffice")) {
        const std::string txt = file("lo.txt", "Hello World from the office suite.\nThe quick brown fox jumps over the lazy dog.\n");
        if (std::system(("cd '" + folder->path + "' && HOME='" + folder->path +
                         "' timeout 180 soffice --headless --convert-to pdf lo.txt >/dev/null 2>&1")
                            .c_str()) == 0 &&
            fs::exists(folder->path + "/lo.pdf"))
            files.push_back({folder->path + "/lo.pdf", 1});
    }
    ASSERT_FALSE(files.empty());
    for (const auto& [f, p] : files) {
        SCOPED_TRACE(f + " page " + std::to_string(p));
        const std::string ours = folder->path + "/o.pgm";
        ASSERT_EQ(std::system((render + " '" + f + "' " + std::to_string(p) + " -r 100 " + ours).c_str()), 0);
        psi_rec::Picture a, b, m;
        ASSERT_TRUE(psi_rec::readPgm(slurp(ours), &a));
        psi_peer::shell("pdftoppm -r 100 -gray -singlefile -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + f +
                        "' " + folder->path + "/p");
        psi_peer::shell("mutool draw -q -r 100 -c gray -o " + folder->path + "/m.pgm '" + f + "' " + std::to_string(p) +
                        " 2>/dev/null");
        ASSERT_TRUE(psi_rec::readPgm(slurp(folder->path + "/p.pgm"), &b));
        ASSERT_TRUE(psi_rec::readPgm(slurp(folder->path + "/m.pgm"), &m));
        EXPECT_GE(psi_rec::inkOverlap(a, b, 1), 0.97) << "pdftoppm";
        EXPECT_GE(psi_rec::inkOverlap(a, m, 1), 0.97) << "mutool";
    }
}

TEST_F(PsiPdfPageTest, TextInSystemFontsSpellsPdftotextsWords) {
    if (!have("ps2pdf") || !have("pdftotext")) GTEST_SKIP() << "no ps2pdf or pdftotext";
    for (const char* e : {"figtext.ps", "textmat.ps", "largetextspace.ps"}) {
        const std::string src = std::string("/usr/share/doc/pstoedit/examples/") + e;
        if (!fs::exists(src)) continue;
        SCOPED_TRACE(e);
        const std::string pdf = folder->path + "/t.pdf";
        ASSERT_EQ(std::system(("ps2pdf '" + src + "' " + pdf).c_str()), 0);
        PdfDocument* d = open(pdf);
        ASSERT_NE(d, nullptr);
        std::string ours;
        for (int32_t n = 0; n < d->pageCount; ++n)
            for (EEL_OBJECT* t : ofType(page(d, n), EEL_TYPE_TEXT)) ours += std::string(t->u.text.text) + " ";
        pdf_PageCallback(1, d, 0);
        const std::string theirs = psi_peer::shell("pdftotext -raw '" + pdf + "' - 2>/dev/null");
        // Letters placed one by one are one word to us and a line each to pdftotext: their
        // characters are compared.
        const bool byLetter = std::strcmp(e, "textmat.ps") == 0;
        auto letters = [](const std::string& t) {
            std::string spaced;
            for (char ch : t) spaced += ch == ' ' || ch == '\n' ? std::string() : std::string(1, ch) + " ";
            return spaced;
        };
        const double o = byLetter ? multisetOverlap(words(letters(ours)), words(letters(theirs)))
                                  : multisetOverlap(words(ours), words(theirs));
        EXPECT_GE(o, 0.98) << ours << "\n---\n" << theirs;
    }
}

TEST_F(PsiPdfPageTest, FontsAgreeWithPdffonts) {
    if (!have("pdffonts")) GTEST_SKIP() << "no pdffonts";
    std::vector<std::string> files;
    if (fs::exists("/usr/share/doc/pstoedit/pstoedit.pdf")) files.push_back("/usr/share/doc/pstoedit/pstoedit.pdf");
    if (have("ps2pdf") && std::system(("ps2pdf /usr/share/doc/pstoedit/examples/figtext.ps " + folder->path + "/f.pdf").c_str()) == 0)
        files.push_back(folder->path + "/f.pdf");
    // A font of each simple encoding kind, made here: WinAnsi, MacRoman and Differences.
    files.push_back(file("enc.pdf", pagesPdf({"BT /A 10 Tf (a) Tj /B 10 Tf (b) Tj /C 10 Tf (c) Tj ET"},
                                             "<< /Font << /A << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                             "/Encoding /WinAnsiEncoding >> /B << /Type /Font /Subtype /Type1 /BaseFont "
                                             "/Times-Roman /Encoding /MacRomanEncoding >> /C << /Type /Font /Subtype /Type1 "
                                             "/BaseFont /Courier /Encoding << /Differences [32 /space /a 65 /B] >> >> >> >>")));
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        // The fonts of the first page as pdffonts lists them: name, type, encoding, embedded.
        std::istringstream peer(psi_peer::shell("pdffonts -f 1 -l 1 '" + f + "' 2>/dev/null"));
        std::map<std::string, std::string> theirs;
        std::string line;
        std::getline(peer, line);
        std::getline(peer, line);
        while (std::getline(peer, line)) {
            if (line.size() < 80) continue;
            auto trim = [](std::string s) {
                s.erase(s.find_last_not_of(' ') + 1);
                return s;
            };
            theirs[trim(line.substr(0, 37))] = trim(line.substr(37, 18)) + "|" + trim(line.substr(55, 17)) + "|" +
                                               trim(line.substr(72, 4));
        }
        RecordedPdf p(f);
        ASSERT_NE(p.c, nullptr);
        pdf_RunPage(p.c, 0);
        std::map<std::string, std::string> ours;
        for (const PdfFont* font : g_pdfRun->fonts) {
            std::string enc = font->encodingName;
            if (enc == "WinAnsiEncoding") enc = "WinAnsi";
            else if (enc == "MacRomanEncoding") enc = "MacRoman";
            else if (enc == "StandardEncoding" || (enc.empty() && !font->embedded)) enc = "Standard";
            else if (enc.empty()) enc = "Builtin";
            ours[font->baseFont] = std::string(font->kindName) + "|" + enc + "|" + (font->embedded ? "yes" : "no");
        }
        EXPECT_EQ(ours, theirs);
        // Differences [32 /space /a 65 /B]: a at 33, B at 65.
        for (const PdfFont* font : g_pdfRun->fonts)
            if (f.find("enc.pdf") != std::string::npos && !std::strcmp(font->baseFont, "Courier")) {
                EXPECT_STREQ(font->names[32], "space");
                EXPECT_STREQ(font->names[33], "a");
                EXPECT_STREQ(font->names[65], "B");
            }
    }
}

TEST_F(PsiPdfPageTest, WidthsOutsideFirstAndLastTakeMissingWidth) {
    const std::string path = file("w.pdf", pagesPdf({"BT /F 10 Tf (A) Tj ET"},
                                                   "<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 65 "
                                                   "/LastChar 67 /Widths [600 700 800] /Encoding << /Differences [66 "
                                                   "/abcdefghijklmnopqrstuvwxyzabcdefghijklmn] >> /FontDescriptor << "
                                                   "/Type /FontDescriptor /MissingWidth 250 /Flags 32 >> >> >> >>"));
    RecordedPdf p(path);
    ASSERT_NE(p.c, nullptr);
    pdf_RunPage(p.c, 0);
    ASSERT_EQ(g_pdfRun->fonts.size(), 1u);
    const PdfFont* f = g_pdfRun->fonts[0];
    for (int32_t c = 0; c < 256; ++c) {
        const float want = c == 65 ? 600 : c == 66 ? 700 : c == 67 ? 800 : 250;
        EXPECT_FLOAT_EQ(f->widths[c], want) << c;
    }
    // A glyph name past 32 characters is cut there.
    EXPECT_EQ(std::strlen(f->names[66]), size_t(PDF_GLYPH_NAME_MAX));
    EXPECT_EQ(std::string(f->names[66]), std::string("abcdefghijklmnopqrstuvwxyzabcdefghijklmn").substr(0, 32));
    // Shown once: the text matrix moved by the width of A at size 10.
    EXPECT_NEAR(g_pdfRun->textMatrix.m[4], 6.0f, 1e-4);
}

TEST_F(PsiPdfPageTest, HostileContentEndsWithinItsBudgets) {
    psdrv_SetPageBudget(2000000, 20000);
    const std::string type3 =
        "<< /Font << /T << /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
        "/CharProcs << /a 5 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
        "/Resources << /Font << /T 6 0 R >> >> >> >> /XObject << /X 7 0 R >> >>";
    std::vector<std::string> o = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources " + type3 + " >>",
        stream("", "BT /T 10 Tf (a) Tj ET /X Do"),
        // A glyph showing itself, and a form drawing itself twice.
        stream("", "1000 0 d0 0 0 10 10 re f BT /T 10 Tf (aa) Tj ET"),
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] "
        "/CharProcs << /a 5 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X 7 0 R >> >>",
               "0 0 5 5 re f /X Do /X Do"),
    };
    PdfDocument* d = open(file("hostile.pdf", makePdf(o)));
    ASSERT_NE(d, nullptr);
    OBJ_Object* data = page(d, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(ofType(data, EEL_TYPE_POLYGON).empty());
    pdf_PageCallback(1, d, 0);
    // Endless content: a long run of operators ends at the step budget, its elements kept.
    psdrv_SetPageBudget(20000, 20000);
    std::string endless;
    for (int i = 0; i < 40000; ++i) endless += "0 0 1 1 re f\n";
    d = open(file("long.pdf", pagesPdf({endless})));
    ASSERT_NE(d, nullptr);
    data = page(d, 0);
    ASSERT_NE(data, nullptr);
    const size_t drawn = ofType(data, EEL_TYPE_POLYGON).size();
    EXPECT_GT(drawn, 0u);
    EXPECT_LT(drawn, 40000u);
    int32_t status = -1;
    pdf_PageCallback(8, d, reinterpret_cast<intptr_t>(&status));
    EXPECT_EQ(status, 0);
    pdf_PageCallback(1, d, 0);
}

// A content stream of 258 bytes under three Flate filters that inflates to 4 GiB of zeros:
// the page loads without it in bounded memory, and under the core's allocation limit its load
// status is the out-of-memory one.
TEST_F(PsiPdfPageTest, FlateBombEndsInBoundedMemory) {
    const std::string bomb = folder->path + "/bomb.bin";
    const std::string make =
        "/usr/bin/python3 -c \"import zlib,sys\n"
        "z=bytes(1<<24); c=zlib.compressobj(9)\n"
        "first=c.compress(z)+c.flush(zlib.Z_FULL_FLUSH); mid=c.compress(z)+c.flush(zlib.Z_FULL_FLUSH)\n"
        "n=256<<24; a=first+mid*255+bytes([3,0])+((((n%65521)<<16)|1).to_bytes(4,'big'))\n"
        "open(sys.argv[1],'wb').write(zlib.compress(zlib.compress(a,9),9))\" " + bomb;
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string data = slurp(bomb);
    ASSERT_LT(data.size(), 1024u);
    const std::string path = file("bomb.pdf", makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                       "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
                                                       "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                                                       stream("/Filter [/FlateDecode /FlateDecode /FlateDecode]", data)}));
    auto hwm = [] {
        std::ifstream f("/proc/self/status");
        for (std::string line; std::getline(f, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0L;
    };
    const long before = hwm();
    for (bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "allocation limit" : "no limit");
        PdfDocument* d = open(path);
        ASSERT_NE(d, nullptr);
        if (limited) {
            int32_t inUse = 0, allocations = 0, peak = 0, r1 = 0, r2 = 0;
            RMM_GetRMMStatistics(&inUse, &allocations, &peak, &r1, &r2);
            RMM_SetAllocLimit(inUse / 1048576 + 8, 0);
        }
        OBJ_Object* data = page(d, 0);
        RMM_SetAllocLimit(0, 0);
        EXPECT_NE(data, nullptr);
        int32_t status = 1;
        pdf_PageCallback(8, d, reinterpret_cast<intptr_t>(&status));
        EXPECT_EQ(status, limited ? -6403 : 0);
        pdf_PageCallback(1, d, 0);
    }
    const long after = hwm();
    std::printf("  VmHWM %ld kB before, %ld kB after the bomb\n", before, after);
    // The inflated data are held to their 64 MB cap, at most twice over while they grow (the
    // address sanitizer's quarantine keeps freed blocks resident, so its build only prints).
    bool sanitized = false;
#if defined(__SANITIZE_ADDRESS__)
    sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    sanitized = true;
#endif
#endif
    if (!sanitized) EXPECT_LT(after - before, 200L * 1024);
}

TEST_F(PsiPdfPageTest, CompositeCharacterSetsAndCMaps) {
    struct Row {
        const char* name;
        int32_t charset, cmap, noTable;
    };
    // By the CMap name's letters (a Unicode name's fourth and fifth).
    const Row names[] = {
        {"90pv-RKSJ-H", 128, 31, 0}, {"90ms-RKSJ-H", 128, 58, 1}, {"GBpc-EUC-H", 134, 2, 0},  {"GBK-EUC-V", 134, 7, 0},
        {"GB-EUC-H", 134, 4, 0},     {"KSCpc-EUC-H", 129, 52, 0}, {"B5pc-H", 136, 58, 1},      {"ETen-B5-H", 136, 58, 1},
        {"HKscs-B5-H", 136, 58, 1},  {"CNS-EUC-H", 136, 58, 1},   {"UniGB-UCS2-H", 134, 10, 0}, {"UniKS-UCS2-H", 129, 53, 0},
        {"UniCNS-UCS2-H", 136, 23, 0}, {"UniJIS-UCS2-H", 128, 40, 0}, {"Add-RKSJ-H", 128, 32, 0}, {"EUC-H", 128, 34, 0},
        {"Ext-RKSJ-H", 128, 36, 0},  {"H", 128, 38, 0},
    };
    for (const Row& r : names) {
        SCOPED_TRACE(r.name);
        PdfCIDInfo info;
        pdf_InitCIDInfo(&info);
        pdf_CharsetFromCMapName(r.name, &info);
        EXPECT_EQ(info.charset, r.charset);
        EXPECT_EQ(info.cmapNumber, r.cmap);
        EXPECT_EQ((info.flags & 0x4) != 0, r.noTable != 0);
    }
    // Through whole fonts: Identity-H by the ordering, WinCharSet over every rule.
    const std::string cidFont = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                                "/Ordering (Japan1) /Supplement 6 >> ";
    const std::string fonts = "<< /Font << /J << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
                              "/DescendantFonts [" + cidFont + ">>] >> /W << /Type /Font /Subtype /Type0 /BaseFont /X "
                              "/Encoding /Identity-H /DescendantFonts [" + cidFont + "/WinCharSet 134 >>] >> /N << /Type "
                              "/Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
                              "/Subtype /CIDFontType0 >>] >> >> >>";
    RecordedPdf p(file("cid.pdf", pagesPdf({""})));
    ASSERT_NE(p.c, nullptr);
    EXPECT_EQ(p.run("BT /J 10 Tf /W 10 Tf /N 10 Tf ET", fonts), 0);
    std::map<std::string, const PdfFont*> by;
    for (const PdfFont* f : g_pdfRun->fonts) by[f->resourceName] = f;
    ASSERT_EQ(by.size(), 3u);
    EXPECT_EQ(by["J"]->cid.charset, 128);
    EXPECT_EQ(by["J"]->cid.cmapNumber, 44);
    EXPECT_EQ(by["J"]->cid.ordering, 4);
    EXPECT_EQ(by["J"]->cid.supplement, 6);
    EXPECT_EQ(by["J"]->cid.registryFlag, 0);
    EXPECT_EQ(by["W"]->cid.charset, 134);
    EXPECT_EQ(by["W"]->cid.flags & 0x6, 0x6);
    // Without CIDSystemInfo the composite part is not read: the font shows in a substitute.
    EXPECT_EQ(by["N"]->cid.charset, 0);
    EXPECT_EQ(by["N"]->kind, int32_t(PDF_FONT_DEVICE));
}
