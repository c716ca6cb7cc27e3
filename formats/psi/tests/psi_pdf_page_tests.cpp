// PDF pages: the content operators' edge cases run through small content streams, page boxes
// and rotation against pdfinfo and qpdf, the document contract of the PDF entry, pages drawn
// against pdftoppm and mutool, text against pdftotext, fonts against pdffonts, and hostile
// content bounded by its budgets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "FFs.h"
#include "exec.h"
#include "pdfglyphs.h"
#include "pdfrun.h"
#include "pstype1.h"
#include "stdfonts.h"
#include "pdf_context_util.h"
#include "pdf_make_util.h"
#include "pdfdyna.h"
#include "psi_document_util.h"
#include "recording_device.h"
#include "vx/cfg.h"
#include "vx/fnt.h"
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

using psi_peer::have;
using psi_peer::slurp;

// A 300 x 200 page showing `codes` (hex) at 36 points in a Type 0 font under Identity-H, whose
// descendant is `descendant` (its subtype onwards) and whose program is `program`, the stream
// the descriptor names by `fontFileKey`.
std::string IdentityHPage(const std::string& name, const std::string& codes, const std::string& descendant,
                          const std::string& fontFileKey, const std::string& program) {
    return makePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F 5 0 R >> >> >>",
                    stream("", "BT /F 36 Tf 20 80 Td <" + codes + "> Tj ET"),
                    "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+" + name + " /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
                    "<< /Type /Font /Subtype " + descendant + " /BaseFont /ABCDEF+" + name + " /FontDescriptor 7 0 R >>",
                    "<< /Type /FontDescriptor /FontName /ABCDEF+" + name + " /Flags 4 /FontBBox [0 -300 1000 900] /ItalicAngle 0 "
                    "/Ascent 900 /Descent -300 /CapHeight 700 /StemV 80 " + fontFileKey + " 8 0 R >>",
                    program});
}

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
    // A page of 300 by 200 points per content, in a CIDFont whose FontFile3 is a plain CFF
    // program (glyph indexes as CIDs), the program taken from fonts-urw-base35's OpenType Nimbus
    // Roman by fontTools; "<G>" in a content is the string of "HelloWorld". Empty without them.
    std::string nimbusPdf(const std::string& name, const std::vector<std::string>& contents) {
        const std::string otf = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
        const std::string cffFile = folder->path + "/nimbus.cff";
        const std::string gids = fs::exists(otf) ? psi_peer::shell(
            "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" + otf + "'); open('" + cffFile +
            "', 'wb').write(f.reader['CFF ']); print(''.join('%04x' % f.getGlyphID(g) for g in ['H', 'e', 'l', 'l', 'o', "
            "'W', 'o', 'r', 'l', 'd']))\" 2>/dev/null") : "";
        if (gids.size() <= 40) return "";
        std::vector<std::string> o = {
            "<< /Type /Catalog /Pages 2 0 R >>", "",
            "<< /Type /Font /Subtype /Type0 /BaseFont /NimbusRoman-Regular /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusRoman-Regular /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /DW 600 /FontDescriptor 5 0 R >>",
            "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 /FontBBox [0 -300 1000 900] /FontFile3 6 0 R >>",
            stream("/Subtype /CIDFontType0C", slurp(cffFile))};
        std::string kids;
        for (std::string content : contents) {
            const size_t page = o.size() + 1;
            kids += std::to_string(page) + " 0 R ";
            o.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) +
                        " 0 R /Resources << /Font << /F 3 0 R >> >> >>");
            const size_t at = content.find("<G>");
            if (at != std::string::npos) content.replace(at, 3, "<" + gids.substr(0, 40) + ">");
            o.push_back(stream("", content));
        }
        o[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " /MediaBox [0 0 300 200] >>";
        return file(name, makePdf(o));
    }
    std::unique_ptr<psi_peer::PeerTempDir> folder;
    int32_t blocksBefore = 0;
};

// A context over a PDF file whose requests the recording device keeps.
struct RecordedPdf : psi_pdf::RecordedContext {
    using RecordedContext::RecordedContext;
    // Runs content with resources given in PDF syntax (empty: none), in a state of its own.
    int run(const std::string& content, const std::string& resources = "") {
        const Entered entered(*this);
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

namespace {
// A PDF that LibreOffice makes of a UTF-8 text file in folder; "" without LibreOffice.
std::string officePdf(const std::string& folder, const std::string& name, const std::string& text) {
    if (!have("soffice")) return "";
    write(folder, name + ".txt", text);
    const std::string cmd = "cd '" + folder + "' && HOME='" + folder +
                            "' timeout 180 soffice --headless --infilter='Text (encoded):UTF8,LF,,,' --convert-to pdf " +
                            name + ".txt >/dev/null 2>&1";
    const std::string pdf = folder + "/" + name + ".pdf";
    return std::system(cmd.c_str()) == 0 && fs::exists(pdf) ? pdf : "";
}
// The peer files of the font tests, made here from the tools that are installed: LibreOffice
// text (embedded TrueType with ToUnicode), a groff man page (standard fonts with
// Differences), a PostScript Type 3 font through ps2pdf.
std::vector<std::string> fontPeerFiles(const std::string& folder) {
    // Codes beyond ASCII in WinAnsi, MacRoman and Differences fonts.
    std::vector<std::string> files = {write(
        folder, "codes.pdf",
        pagesPdf({"BT /A 12 Tf 20 300 Td <e9e8939480> Tj /B 12 Tf 0 -20 Td <8e8f87d2d3> Tj /C 12 Tf 0 -20 Td (ABC) Tj ET"},
                 "<< /Font << /A << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> "
                 "/B << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /MacRomanEncoding >> /C << /Type "
                 "/Font /Subtype /Type1 /BaseFont /Courier /Encoding << /Differences [65 /eacute /egrave /quotedblleft] "
                 ">> >> >> >>"))};
    const std::string lo = officePdf(folder, "latin", "Hello \u201cquoted\u201d words \u2014 caf\u00e9, na\u00efve, \u20ac 5.\n"
                                                      "The quick brown fox jumps over the lazy dog.\n");
    if (!lo.empty()) files.push_back(lo);
    if (have("groff")) {
        write(folder, "g.man", ".TH HELLO 1\n.SH NAME\nhello \\- print \\(lqquoted\\(rq words, na\\(:ive \\(Eu 5\n"
                               ".SH DESCRIPTION\nThe quick brown fox jumps over the lazy dog.\n");
        if (std::system(("groff -Tpdf -man '" + folder + "/g.man' > '" + folder + "/g.pdf' 2>/dev/null").c_str()) == 0)
            files.push_back(folder + "/g.pdf");
    }
    if (have("ps2pdf")) {
        write(folder, "t3.ps",
              "%!PS\n/T3 8 dict dup begin /FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] def\n"
              "/FontBBox [0 0 1000 1000] def /Encoding 256 array def 0 1 255 { Encoding exch /.notdef put } for\n"
              "Encoding 97 /a put Encoding 98 /b put Encoding 99 /c put Encoding 100 /d put Encoding 32 /space put\n"
              "/BuildChar { 1000 0 0 0 800 800 setcachedevice pop 100 100 moveto 700 100 lineto 700 700 lineto\n"
              "closepath fill } def end definefont pop\n"
              "/T3 findfont 20 scalefont setfont 72 700 moveto (abc dab cab) show 72 650 moveto (bad cad) show showpage\n");
        if (std::system(("ps2pdf '" + folder + "/t3.ps' '" + folder + "/t3.pdf'").c_str()) == 0) files.push_back(folder + "/t3.pdf");
    }
    return files;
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
    const RecordedPdf::Entered entered(p);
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

// A fill past the media box (a slide's background over its margins) is clipped to the page and
// leaves the page its media box; it once widened the page by all of itself.
TEST_F(PsiPdfPageTest, AFillPastThePageLeavesThePageItsBox) {
    const std::string f = file("past.pdf", pagesPdf({"0 g 0 0 300 400 re f", "0 g -40 -40 380 900 re f"}));
    PdfDocument* d = open(f);
    ASSERT_NE(d, nullptr);
    OBJ_Object* inside = page(d, 0);
    ASSERT_TRUE(inside && rootOf(inside));
    const EEL_MER box = rootOf(inside)->u.group.mer;
    OBJ_Object* past = page(d, 1);
    ASSERT_TRUE(past && rootOf(past));
    const EEL_MER mer = rootOf(past)->u.group.mer;
    // Within a hundredth of the page's width: the clip's outline and the fill round apart.
    const double slack = (double(box.x2) - box.x1) / 100;
    EXPECT_NEAR(mer.x1, box.x1, slack);
    EXPECT_NEAR(mer.x2, box.x2, slack);
    EXPECT_NEAR(mer.y1, box.y1, slack);
    EXPECT_NEAR(mer.y2, box.y2, slack);
    pdf_DestroyDocument(d);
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
    // Text in a CIDFont whose FontFile3 is a plain CFF program.
    const std::string cid = nimbusPdf("cidcff.pdf", {"BT /F 36 Tf 20 80 Td <G> Tj ET"});
    if (!cid.empty()) files.push_back({cid, 1});
    // Text in CID-keyed CFF and CID TrueType fonts (LuaTeX, texlive-base).
    const std::string lua = "/usr/share/doc/texlive-doc/luatex/hyph-utf8/luatex-hyphen.pdf";
    if (fs::exists(lua)) files.push_back({lua, 1});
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

TEST_F(PsiPdfPageTest, TilingPatternsLieWherePdftoppmAndMutoolPutThem) {
    if (!have("pdftoppm") || !have("mutool")) GTEST_SKIP() << "no poppler or mupdf tools";
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    // A cell with its ink away from the cell's corner, in pattern spaces moved, scaled and
    // spaced apart from the cell, filling areas that start between cells.
    // (Within every box: cells are not clipped to their box.)
    const std::string cell = "0 g 6 8 18 14 re f 26 5 m 40 20 l 40 5 l f";
    struct Case {
        const char* name;
        std::string pattern;  // the pattern's dictionary entries
        std::string fill;
        std::string pageExtra;
    } cases[] = {
        {"moved", "/BBox [0 0 40 40] /XStep 40 /YStep 40 /Matrix [1 0 0 1 7 3]", "33 41 217 259 re f", ""},
        {"spaced", "/BBox [0 0 40 40] /XStep 55 /YStep 47", "45 52 200 230 re f", ""},
        {"scaled", "/BBox [0 0 40 40] /XStep 40 /YStep 40 /Matrix [1.5 0 0 1.5 11 -5]",
         "20 30 m 280 60 l 200 370 l 40 300 l h f", ""},
        {"box away from the origin", "/BBox [5 5 45 45] /XStep 40 /YStep 40", "61 77 170 200 re f", ""},
        {"page turned", "/BBox [0 0 40 40] /XStep 40 /YStep 40 /Matrix [1 0 0 1 7 3]", "33 41 217 259 re f",
         "/Rotate 90"},
    };
    auto make = [&](const Case& k, const std::string& name) {
        return file(name, makePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
                                   "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + k.pageExtra +
                                       " /Resources << /Pattern << /P 5 0 R >> >> >>",
                                   stream("", "/Pattern cs /P scn " + k.fill),
                                   stream("/PatternType 1 /PaintType 1 /TilingType 1 /Resources << >> " + k.pattern, cell)}));
    };
    auto poppler = [&](const std::string& pdf, psi_rec::Picture* out) {
        psi_peer::shell("pdftoppm -r 72 -gray -singlefile '" + pdf + "' " + folder->path + "/p");
        return psi_rec::readPgm(slurp(folder->path + "/p.pgm"), out);
    };
    // The measure sees an offset: the same cells 9 points to the side do not match.
    psi_rec::Picture right, shifted;
    Case off = cases[0];
    off.pattern = "/BBox [0 0 40 40] /XStep 40 /YStep 40 /Matrix [1 0 0 1 16 3]";
    ASSERT_TRUE(poppler(make(cases[0], "tile.pdf"), &right));
    ASSERT_TRUE(poppler(make(off, "shifted.pdf"), &shifted));
    EXPECT_LT(psi_rec::inkOverlap(right, shifted, 1), 0.8);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string pdf = make(k, "tile.pdf");
        const std::string ours = folder->path + "/o.pgm";
        ASSERT_EQ(std::system((render + " '" + pdf + "' 1 -r 72 " + ours).c_str()), 0);
        psi_rec::Picture a, b, m;
        ASSERT_TRUE(psi_rec::readPgm(slurp(ours), &a));
        ASSERT_TRUE(poppler(pdf, &b));
        psi_peer::shell("mutool draw -q -r 72 -c gray -o " + folder->path + "/m.pgm '" + pdf + "' 1 2>/dev/null");
        ASSERT_TRUE(psi_rec::readPgm(slurp(folder->path + "/m.pgm"), &m));
        const double withPoppler = psi_rec::inkOverlap(a, b, 1), withMupdf = psi_rec::inkOverlap(a, m, 1);
        std::printf("tiling %s: ink overlap %.4f with pdftoppm, %.4f with mutool\n", k.name, withPoppler, withMupdf);
        EXPECT_GE(withPoppler, 0.97) << "pdftoppm";
        EXPECT_GE(withMupdf, 0.97) << "mutool";
    }
}

// Text in an embedded font is filled as the device draws an embedded font's glyphs: polygons,
// whose own edge keeps the hairlines, without the one-unit outline polylines of PostScript's
// show (strokes come only where the render mode asks). Against pdftoppm's dark pixels at 100
// dpi the text of pstoedit.pdf weighs 2.4 to 2.8 times theirs (3.1 to 3.4 with the polylines).
TEST_F(PsiPdfPageTest, EmbeddedTextIsFilledWithoutOutlinePolylines) {
    const std::string pdf = nimbusPdf("fill.pdf", {"BT /F 36 Tf 20 80 Td <G> Tj ET", "BT /F 36 Tf 2 Tr 20 80 Td <G> Tj ET"});
    if (pdf.empty()) GTEST_SKIP() << "no Nimbus Roman or fontTools";
    {
        RecordedPdf p(pdf);
        ASSERT_NE(p.c, nullptr);
        for (int32_t mode : {0, 2}) {
            SCOPED_TRACE(mode);
            psi_rec::requests().clear();
            pdf_RunPage(p.c, mode / 2);
            EXPECT_GT(p.count(6), 0);
            EXPECT_EQ(p.count(5) > 0, mode == 2);
        }
    }
    const std::string manual = "/usr/share/doc/pstoedit/pstoedit.pdf";
    if (!have("pdftoppm") || !fs::exists(manual)) GTEST_SKIP() << "no poppler or pstoedit's manual";
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    auto dark = [](const psi_rec::Picture& p) { return std::count_if(p.grey.begin(), p.grey.end(), [](uint8_t v) { return v < 128; }); };
    for (int32_t n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        const std::string ours = folder->path + "/o.pgm";
        ASSERT_EQ(std::system((render + " '" + manual + "' " + std::to_string(n) + " -r 100 " + ours).c_str()), 0);
        psi_peer::shell("pdftoppm -r 100 -gray -singlefile -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" +
                        manual + "' " + folder->path + "/p");
        psi_rec::Picture a, b;
        ASSERT_TRUE(psi_rec::readPgm(slurp(ours), &a));
        ASSERT_TRUE(psi_rec::readPgm(slurp(folder->path + "/p.pgm"), &b));
        ASSERT_GT(dark(b), 0);
        const double weight = double(dark(a)) / double(dark(b));
        std::printf("pstoedit.pdf page %d: %.2f times pdftoppm's dark pixels\n", n, weight);
        EXPECT_GE(weight, 1.0) << "no part of a glyph lost";
        EXPECT_LE(weight, 2.9) << "no outline drawn over the fill's edge";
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
    // Embedded TrueType (LibreOffice), standard fonts with Differences (groff), Type 3 (ps2pdf),
    // CID Type 0C and CID TrueType (LuaTeX's manual of texlive-base).
    for (const std::string& peer : fontPeerFiles(folder->path)) files.push_back(peer);
    const std::string lua = "/usr/share/doc/texlive-doc/luatex/hyph-utf8/luatex-hyphen.pdf";
    if (fs::exists(lua)) files.push_back(lua);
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
            const bool unnamed = !std::strcmp(font->kindName, "Type 3") && !std::strcmp(font->baseFont, font->resourceName);
            ours[unnamed ? "[none]" : font->baseFont] = std::string(font->kindName) + "|" + enc + "|" + (font->embedded ? "yes" : "no");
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

// An embedded Type 1 program is read by the font loader and an eexec filter over it: once the
// font is loaded neither is left open (they held a file and its buffer until the context ended),
// and everything goes with the context (the fixture counts the blocks).
TEST_F(PsiPdfPageTest, Type1ProgramLoadLeavesNoStreamOpen) {
    if (!have("groff")) GTEST_SKIP() << "no groff";
    const std::string man = folder->path + "/t1.pdf";
    write(folder->path, "t1.man", ".TH T1 1\n.SH NAME\nt1 \\- \\fBbold\\fP words\n");
    ASSERT_EQ(std::system(("groff -Tpdf -P-e -man '" + folder->path + "/t1.man' > '" + man + "' 2>/dev/null").c_str()), 0);
    RecordedPdf p(man);
    ASSERT_NE(p.c, nullptr);
    // The first font of the page's resources (groff puts them on the page tree), embedded.
    PsObject* page = pdf_FetchObject(p.c, pdf_PageObjectNumber(0), 0);
    ASSERT_NE(page, nullptr);
    PsObject parent, res, fonts, kv[2];
    ASSERT_TRUE(pdf_Get(page, "Resources", &res) || (pdf_Get(page, "Parent", &parent) && pdf_Get(&parent, "Resources", &res)));
    ASSERT_TRUE(pdf_Get(&res, "Font", &fonts));
    ASSERT_EQ(PS_DictGetByIndex(PS_DictOf(&fonts), 0, kv), 0);
    ASSERT_EQ(kv[1].type, PS_TREF);
    const std::string resources =
        "<< /Font << /F " + std::to_string(kv[1].v.ref[0]) + " " + std::to_string(kv[1].v.ref[1]) + " R >> >>";
    const std::string show = "BT /F 12 Tf 10 10 Td (ab) Tj ET";
    ASSERT_EQ(p.run(show, resources), 0);
    ASSERT_EQ(g_pdfRun->fonts.size(), 1u);
    ASSERT_NE(g_pdfRun->fonts[0]->record, nullptr) << "the program was not loaded";
    const int32_t loaded = PS_LiveObjectCount();
    // The same again with the font already loaded.
    ASSERT_EQ(p.run(show, resources), 0);
    EXPECT_EQ(PS_LiveObjectCount(), loaded);
    EXPECT_EQ(g_pdfRun->fonts.size(), 1u);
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

TEST_F(PsiPdfPageTest, SimpleFontCodesMapToPdftotextsCharacters) {
    if (!have("pdftotext")) GTEST_SKIP() << "no pdftotext";
    const std::vector<std::string> files = fontPeerFiles(folder->path);
    if (files.empty()) GTEST_SKIP() << "no LibreOffice, groff or ps2pdf";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        RecordedPdf p(f);
        ASSERT_NE(p.c, nullptr);
        std::string ours;
        g_pdfRun->textLog = &ours;
        pdf_RunPage(p.c, 0);
        g_pdfRun->textLog = nullptr;
        const std::string theirs = psi_peer::shell("pdftotext -raw -f 1 -l 1 '" + f + "' - 2>/dev/null");
        EXPECT_GE(multisetOverlap(words(ours), words(theirs)), 0.98) << ours << "\n---\n" << theirs;
    }
}

TEST_F(PsiPdfPageTest, JapaneseTextBecomesShiftJisTextElements) {
    if (!have("pdftotext") || !have("iconv")) GTEST_SKIP() << "no pdftotext or iconv";
    if (psi_peer::shell("fc-list :lang=ja").empty()) GTEST_SKIP() << "no font with Japanese glyphs";
    const std::string pdf = officePdf(folder->path, "ja", "日本語のテキストです。\n東京と大阪、漢字とかな。\n");
    if (pdf.empty()) GTEST_SKIP() << "no LibreOffice";
    // The font library keeps the faces of the script once it has measured with them.
    psi_pdf::loadFirstPage(pdf);
    blocksBefore = blocksInUse();
    PdfDocument* d = open(pdf);
    ASSERT_NE(d, nullptr);
    std::string ours;
    for (EEL_OBJECT* t : ofType(page(d, 0), EEL_TYPE_TEXT)) {
        EXPECT_EQ(t->u.text.parms.charset, 128) << t->u.text.text;
        ours += t->u.text.text;
    }
    pdf_PageCallback(1, d, 0);
    ASSERT_FALSE(ours.empty());
    const std::string sjis = file("ours.txt", ours);
    auto squeeze = [](std::string s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](char ch) { return std::isspace(uint8_t(ch)) || ch == '\f'; }), s.end());
        return s;
    };
    const std::string utf8 = psi_peer::shell("iconv -f SHIFT_JIS -t UTF-8 '" + sjis + "'");
    const std::string theirs = psi_peer::shell("pdftotext -raw '" + pdf + "' - 2>/dev/null");
    EXPECT_EQ(squeeze(utf8), squeeze(theirs));
}

TEST_F(PsiPdfPageTest, JapaneseTextDrawsItsGlyphsWherePopplerDoes) {
    if (!have("pdftotext") || !have("pdftoppm")) GTEST_SKIP() << "no pdftotext or pdftoppm";
    if (psi_peer::shell("fc-list :lang=ja").empty()) GTEST_SKIP() << "no font with Japanese glyphs";
    const std::string pdf = officePdf(folder->path, "jadraw", "日本語のテキストです。\n東京と大阪、漢字とかな。\n");
    if (pdf.empty()) GTEST_SKIP() << "no LibreOffice";
    psi_rec::Picture a, b;
    ASSERT_TRUE(psi_pdf::drawnBeside(pdf, folder->path, &a, &b));
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    auto dark = [](const psi_rec::Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        int32_t n = 0;
        for (int32_t y = std::max(0, y0); y < std::min(p.height, y1); ++y)
            for (int32_t x = std::max(0, x0); x < std::min(p.width, x1); ++x) n += p.grey[size_t(y) * size_t(p.width) + size_t(x)] < 128;
        return n;
    };
    // Poppler's word boxes cut into their characters (all of one width here), each grown by
    // 2 px: the ink in each is about as much as poppler's. Text drawn in the wrong width, or
    // not at all, leaves boxes empty.
    const std::string boxes = psi_peer::shell("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    size_t glyphs = 0;
    for (size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
        double x0, y0, x1, y1;
        ASSERT_EQ(std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1), 4);
        const size_t open = boxes.find('>', at) + 1, close = boxes.find("</word>", open);
        const std::string word = boxes.substr(open, close - open);
        const int32_t n = int32_t(std::count_if(word.begin(), word.end(), [](char ch) { return (uint8_t(ch) & 0xC0) != 0x80; }));
        const double k = 100.0 / 72.0;
        for (int32_t i = 0; i < n; ++i, ++glyphs) {
            const int32_t gx0 = int32_t(std::floor((x0 + (x1 - x0) * i / n) * k)) - 2;
            const int32_t gx1 = int32_t(std::ceil((x0 + (x1 - x0) * (i + 1) / n) * k)) + 2;
            const int32_t gy0 = int32_t(std::floor(y0 * k)) - 2, gy1 = int32_t(std::ceil(y1 * k)) + 2;
            const int32_t theirs = dark(b, gx0, gy0, gx1, gy1), mine = dark(a, gx0, gy0, gx1, gy1);
            ASSERT_GT(theirs, 0) << word << " " << i;
            EXPECT_GE(mine, 0.6 * theirs) << word << " character " << i;
            EXPECT_LE(mine, 1.6 * theirs) << word << " character " << i;
        }
    }
    EXPECT_EQ(glyphs, 23u) << boxes;
}

namespace {
// The font descriptions of code 18, kept beside the recording device's requests.
std::vector<PdfFontSpec>& descriptions() {
    static std::vector<PdfFontSpec> d;
    return d;
}
int describingDevice(int32_t code, void* request) {
    if (code == 18 && request) descriptions().push_back(*static_cast<const PdfFontSpec*>(request));
    return psi_rec::device(code, request);
}
const PdfFontSlot& slotOf(const PdfFont* f) { return g_pdfRun->slots[size_t(f->slot) + 1]; }
}  // namespace

TEST_F(PsiPdfPageTest, CodeMapTablesChangeWhereEncodingsDiffer) {
    struct Row {
        void (*table)(int32_t*);
        int32_t code, want;
    };
    const Row rows[] = {
        {pdf_StandardToWinAnsi, 0x27, 0x92}, {pdf_StandardToWinAnsi, 0x60, 0x91}, {pdf_StandardToWinAnsi, 0xD0, 0x97},
        {pdf_StandardToWinAnsi, 0xAE, 1},    {pdf_StandardToWinAnsi, 0xAF, 2},    {pdf_StandardToWinAnsi, 0x41, 0x41},
        {pdf_MacRomanToWinAnsi, 0x80, 0xC4}, {pdf_MacRomanToWinAnsi, 0xCA, 32},   {pdf_MacRomanToWinAnsi, 0xD0, 0x96},
        {pdf_MacRomanToWinAnsi, 0x61, 0x61}, {pdf_PdfDocToWinAnsi, 0x84, 0x97},   {pdf_PdfDocToWinAnsi, 0xA0, 0x80},
        {pdf_PdfDocToWinAnsi, 0x93, 1},      {pdf_PdfDocToWinAnsi, 0xE9, 0xE9},   {pdf_IdentityCodeMap, 0xD0, 0xD0},
    };
    for (const Row& r : rows) {
        int32_t map[256];
        for (int32_t c = 0; c < 256; ++c) map[c] = c;
        r.table(map);
        EXPECT_EQ(map[r.code], r.want) << std::hex << r.code;
    }
}

namespace {
#define PS_ENCODING(name, ...) const char* const k_##name[224] = {__VA_ARGS__};
#include "encodings.inc"
#undef PS_ENCODING
}  // namespace

// The named maps are worked out once per process: each, over any start, must change what a
// whole-encoding conversion of the same names says, no more, on the first call and later ones.
TEST_F(PsiPdfPageTest, NamedCodeMapsFollowTheWholeEncodingConversion) {
    struct Row {
        void (*table)(int32_t*);
        const char* const* names;
    };
    const Row rows[] = {{pdf_StandardToWinAnsi, k_StandardEncoding},
                        {pdf_MacRomanToWinAnsi, k_MacRomanEncoding},
                        {pdf_MacExpertToWinAnsi, k_MacExpertEncoding}};
    for (const Row& r : rows) {
        const char* names[256] = {};
        for (int32_t c = 32; c < 256; ++c) names[c] = r.names[c - 32];
        int32_t codes[256];
        PS_EncodingToWinAnsi(names, codes, 256);
        for (int pass = 0; pass < 2; ++pass) {
            int32_t map[256];
            for (int32_t c = 0; c < 256; ++c) map[c] = 1000 + c + pass;
            r.table(map);
            for (int32_t c = 0; c < 256; ++c) {
                const char* n = names[c];
                int32_t want = 1000 + c + pass;
                if (n && n[0] && n[0] != '.') {
                    if (!std::strcmp(n, "Euro")) want = 0x80;
                    else if (codes[c] != 32 || !std::strcmp(n, "space")) want = codes[c];
                }
                if (r.table == pdf_MacRomanToWinAnsi && c == 0xCA) want = 32;
                EXPECT_EQ(map[c], want) << "code " << c << " pass " << pass << " name " << (n ? n : "");
            }
        }
    }
}

TEST_F(PsiPdfPageTest, FontSlotsAndDescriptionsEdgeCases) {
    const std::string tt = slurp("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    const std::string fonts =
        "<< /Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
        "/C << /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding << /Differences [32 /space /a 65 /B] >> >> "
        "/S << /Type /Font /Subtype /Type1 /BaseFont /Foo /Encoding << /Differences [32 /space /a 65 /B] >> >> "
        "/M << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /MacRomanEncoding >> "
        "/N << /Type /Font /Subtype /Type1 /BaseFont /Bar /Encoding /MacRomanEncoding >> "
        "/W << /Type /Font /Subtype /Type1 /BaseFont /Baz /FirstChar 65 /LastChar 67 /Widths [600 700 800] "
        "/FontDescriptor << /Type /FontDescriptor /MissingWidth 250 /Flags 34 >> >> "
        "/Z << /Type /Font /Subtype /Type1 /BaseFont /Qux /FirstChar 65 /LastChar 65 /Widths [600] >> " +
        std::string(tt.empty() ? "" : "/T 5 0 R ") +
        ">> >>";
    std::vector<std::string> o = {"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
                                  "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources " + fonts + " >>",
                                  stream("", "BT /H 10 Tf /C 10 Tf /S 10 Tf /M 10 Tf /N 10 Tf /W 10 Tf /Z 10 Tf " +
                                                 std::string(tt.empty() ? "" : "/T 10 Tf ") + "ET")};
    if (!tt.empty()) {
        o.push_back("<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FontDescriptor 6 0 R >>");
        o.push_back("<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontFile2 7 0 R >>");
        o.push_back(stream("/Length1 " + std::to_string(tt.size()), tt));
    }
    // A FontFile3 that is no CFF program: message 1124, the text in the substitute.
    o[2].insert(o[2].size() - 9, "/R << /Type /Font /Subtype /Type1 /BaseFont /Bad /FontDescriptor << /FontFile3 " +
                                     std::to_string(o.size() + 1) + " 0 R >> >> ");
    o[3] = stream("", "BT /H 10 Tf /C 10 Tf /S 10 Tf /M 10 Tf /N 10 Tf /W 10 Tf /Z 10 Tf /R 10 Tf " +
                          std::string(tt.empty() ? "" : "/T 10 Tf ") + "ET");
    o.push_back(stream("/Subtype /Type1C", "not a font program"));
    MSG_SetLastError(0);
    RecordedPdf p(file("slots.pdf", makePdf(o)));
    ASSERT_NE(p.c, nullptr);
    p.c->deviceCall = describingDevice;
    descriptions().clear();
    pdf_RunPage(p.c, 0);
    std::map<std::string, const PdfFont*> by;
    for (const PdfFont* f : g_pdfRun->fonts) by[f->resourceName] = f;
    std::map<std::string, PdfFontSpec> spec;
    for (const PdfFontSpec& d : descriptions()) spec[std::string(d.fontName).substr(0, std::string(d.fontName).find("_Emb_"))] = d;
    ASSERT_EQ(by.size(), tt.empty() ? 8u : 9u);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1124);
    EXPECT_EQ(by["R"]->kind, int32_t(PDF_FONT_DEVICE));
    // Helvetica without Widths or Encoding: StandardEncoding, its own widths, no substitute,
    // codes 0 to 255; the Windows map moves quoteright, the font map keeps the codes.
    const PdfFontSlot& h = slotOf(by["H"]);
    EXPECT_STREQ(by["H"]->names[0x27], "quoteright");
    EXPECT_EQ(h.widths[size_t('A')], 667);
    EXPECT_EQ(h.winMap[0x27], 0x92);
    EXPECT_EQ(h.fontMap[0x27], 0x27);
    EXPECT_STREQ(h.name, "H");
    EXPECT_EQ(spec["Helvetica"].substitute, 0);
    EXPECT_EQ(spec["Helvetica"].firstChar, 0);
    EXPECT_EQ(spec["Helvetica"].lastChar, 255);
    // Differences [32 /space /a 65 /B]: a at 33 and B at 65; a substitute shows the code its
    // differences give the glyph of a code (a from 97 at 33).
    EXPECT_EQ(slotOf(by["C"]).winMap[33], 'a');
    EXPECT_EQ(slotOf(by["C"]).winMap[65], 'B');
    EXPECT_EQ(slotOf(by["C"]).fontMap[33], 33);
    EXPECT_EQ(slotOf(by["S"]).fontMap[97], 33);
    EXPECT_EQ(spec["Foo"].substitute, 1);
    EXPECT_EQ(spec["Foo"].differenceCount, 3);
    // MacRoman: Adieresis at 0x80 becomes 0xC4; the font map of a standard font keeps the
    // code, a substitute's is the Windows map.
    EXPECT_EQ(slotOf(by["M"]).winMap[0x80], 0xC4);
    EXPECT_EQ(slotOf(by["M"]).fontMap[0x80], 0x80);
    EXPECT_EQ(slotOf(by["N"]).fontMap[0x80], 0xC4);
    EXPECT_STREQ(spec["Bar"].encodingName, "MacRomanEncoding");
    // Widths with MissingWidth 250 outside 65 to 67; without MissingWidth 500 stands in.
    EXPECT_EQ(slotOf(by["W"]).widths[64], 250);
    EXPECT_EQ(slotOf(by["W"]).widths[66], 700);
    EXPECT_EQ(spec["Baz"].missingWidth, 250);
    EXPECT_EQ(spec["Baz"].serif, 1);
    EXPECT_EQ(spec["Baz"].nonsymbolic, 1);
    EXPECT_EQ(spec["Qux"].missingWidth, 500);
    EXPECT_EQ(slotOf(by["H"]).kind, int32_t(PDF_SLOT_SIMPLE));
    if (!tt.empty()) {
        // An embedded TrueType font: kind 9, no substitute, its name ends with _Emb_ and the
        // resource name, its program copied.
        const PdfFontSpec& t = spec["LiberationSans"];
        EXPECT_EQ(std::string(t.fontName), "LiberationSans_Emb_T");
        EXPECT_EQ(t.kind, PDF_SLOT_TRUETYPE);
        EXPECT_EQ(t.substitute, 0);
        EXPECT_EQ(t.embedded, 1);
        EXPECT_EQ(t.programSize, int32_t(tt.size()));
        EXPECT_EQ(slotOf(by["T"]).kind, int32_t(PDF_SLOT_TRUETYPE));
    }
}

TEST_F(PsiPdfPageTest, CompositeCodesWidthsAndCMaps) {
    // pdf_MapCIDCode: codes kept without a derived set, Japan1 CIDs through CMap 44, a ToUnicode
    // CMap's codes, codes past two bytes kept, nothing to decode with -1.
    PdfCIDInfo plain, japan, unicode, none;
    for (PdfCIDInfo* i : {&plain, &japan, &unicode, &none}) pdf_InitCIDInfo(i);
    japan.flags = 0x3;
    japan.cmapNumber = 44;
    const std::string cmap = "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <0041> <0042> endbfchar";
    ASSERT_EQ(pdf_LoadToUnicode(reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size(), &unicode, "Foo", nullptr), 0);
    none.flags = 0x11;
    struct Row {
        const PdfCIDInfo* info;
        uint32_t code;
        int32_t want;
    };
    const Row rows[] = {{&plain, 1234, 1234}, {&japan, 1, 32}, {&japan, 34, 65}, {&japan, 0x10000, 0x10000},
                        {&unicode, 0x41, 0x42}, {&none, 7, -1}};
    for (const Row& r : rows) EXPECT_EQ(pdf_MapCIDCode(r.info, r.code), r.want) << r.code;
    pdf_FreeCIDInfo(&unicode);
    // ToUnicode's character set: a Gothic face reads Shift-JIS, a private-use CMap is symbol.
    const std::string priv = "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> <F020> endbfrange";
    PdfCIDInfo gothic, symbol;
    pdf_InitCIDInfo(&gothic);
    pdf_InitCIDInfo(&symbol);
    ASSERT_EQ(pdf_LoadToUnicode(reinterpret_cast<const uint8_t*>(cmap.data()), cmap.size(), &gothic, "ABCDEF+IPAGothic", nullptr), 0);
    int privateUse = 0;
    ASSERT_EQ(pdf_LoadToUnicode(reinterpret_cast<const uint8_t*>(priv.data()), priv.size(), &symbol, "Wing", &privateUse), 0);
    EXPECT_EQ(gothic.charset, 128);
    EXPECT_EQ(gothic.flags & 0x10, 0x10);
    EXPECT_EQ(symbol.charset, 2);
    EXPECT_EQ(privateUse, 1);
    pdf_FreeCIDInfo(&gothic);
    pdf_FreeCIDInfo(&symbol);

    // W [1 [500 600] 10 20 700] with CMap 44: native codes 32 and 33, and 41 to 51. An embedded
    // CMap: one-byte codes 00 to 7F, two-byte 8140 to 9FFC, CIDs from its ranges.
    const std::string cidFont = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                                "/Ordering (Japan1) /Supplement 6 >> ";
    const std::string embedded = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test-H def "
                                 "2 begincodespacerange <00> <7F> <8140> <9FFC> endcodespacerange "
                                 "1 begincidrange <20> <7E> 1 endcidrange 1 begincidchar <8140> 633 endcidchar "
                                 "endcmap CMapName currentdict /CMap defineresource pop end end";
    std::vector<std::string> o = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /J << /Type /Font /Subtype /Type0 /BaseFont "
        "/X /Encoding /Identity-H /DescendantFonts [" + cidFont + "/W [1 [500 600] 10 20 700] >>] >> /E << /Type /Font "
        "/Subtype /Type0 /BaseFont /X /Encoding 5 0 R /DescendantFonts [" + cidFont + "/W [34 [111] 633 [222]] >>] >> "
        ">> >> >>",
        stream("", "BT /J 10 Tf ET BT /E 10 Tf (A\x81\x40) Tj ET"),
        stream("/Type /CMap /CMapName /Test-H", embedded)};
    RecordedPdf p(file("w.pdf", makePdf(o)));
    ASSERT_NE(p.c, nullptr);
    pdf_RunPage(p.c, 0);
    std::map<std::string, const PdfFont*> by;
    for (const PdfFont* f : g_pdfRun->fonts) by[f->resourceName] = f;
    ASSERT_EQ(by.size(), 2u);
    const PdfCIDInfo& w = by["J"]->cid;
    EXPECT_EQ(w.cmapNumber, 44);
    EXPECT_EQ(w.flags & 0x40, 0x40);
    for (int32_t code = 30; code < 54; ++code) {
        const int32_t want = code == 32 ? 500 : code == 33 ? 600 : code >= 41 && code <= 51 ? 700 : 500;
        EXPECT_EQ(w.widths[code], want) << code;
    }
    EXPECT_EQ(slotOf(by["J"]).cid.widths[33], 600);
    // "A" and 8140 are CIDs 34 and 633: 0.111 + 0.222 em at size 10.
    EXPECT_STREQ(by["E"]->encodingName, "Test-H");
    EXPECT_NEAR(g_pdfRun->textMatrix.m[4], 3.33f, 1e-3);
}

TEST_F(PsiPdfPageTest, StrokingRenderModesStrokeTheOutlinesOfFontsWithoutPrograms) {
    if (!fs::exists(std::string(VX_ENGINE_DIR) + "/fonts/helv.t1")) GTEST_SKIP() << "no standard outlines";
    struct Row {
        const char* content;
        int32_t strokes, texts;
    };
    const Row rows[] = {{"BT /H 10 Tf 10 10 Td (Hi) Tj ET", 0, 1},
                        {"BT /H 10 Tf 1 Tr 10 10 Td (Hi) Tj ET", 1, 0},
                        {"BT /H 10 Tf 2 Tr 10 10 Td (Hi) Tj ET", 1, 1},
                        {"BT /H 10 Tf 3 Tr 10 10 Td (Hi) Tj ET", 0, 0}};
    std::vector<std::string> contents;
    for (const Row& r : rows) contents.push_back(r.content);
    RecordedPdf p(file("tr.pdf", pagesPdf(contents, "<< /Font << /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>")));
    ASSERT_NE(p.c, nullptr);
    for (size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(rows[i].content);
        psi_rec::requests().clear();
        pdf_RunPage(p.c, int32_t(i));
        EXPECT_EQ(p.count(5) > 0, rows[i].strokes > 0);
        EXPECT_EQ(p.count(8), rows[i].texts);
        // The stroke advances as the text does: by the widths of H and i.
        EXPECT_NEAR(g_pdfRun->textMatrix.m[4], 10 + (722 + 222) / 100.0f, 1e-3);
    }
}

// Glyph outlines flattened for the size they are shown at: within half a device unit of the
// curve, never finer than a thirtieth of an em a chord, one outline per font, code and size
// bucket, and bounded for matrices without a size.
TEST(PsiPdfGlyphs, OutlinesFlattenForTheirSize) {
    auto font = std::make_unique<PdfFont>();
    // A quarter circle of radius 500 glyph units as one cubic.
    PdfFont::Outline quarter;
    quarter.scale = 0.001;
    const float k = 0.5523f * 500;
    quarter.xy = {500, 0, 500, k, k, 500, 0, 500};
    quarter.kinds = {PS_PT_MOVE, PS_PT_CURVE, PS_PT_CURVE, PS_PT_CURVE};
    auto chords = [](const PdfFont::Outline& o) { return int(o.kinds.size()) - 1; };
    auto scaled = [&](double deviceUnitsPerEm, uint32_t code) {
        const float s = float(deviceUnitsPerEm * quarter.scale);
        const PsMatrix m{{s, 0, 0, s, 100, 100}};
        return &pdf_SizedOutline(font.get(), code, quarter, m);
    };
    const struct {
        double perEm;   // device units an em
        int most;       // chords at most
    } sizes[] = {{10, 2}, {55, 5}, {400, 13}, {100000, 24}};
    for (const auto& c : sizes) {
        const PdfFont::Outline* o = scaled(c.perEm, 1);
        SCOPED_TRACE(c.perEm);
        ASSERT_GE(chords(*o), 1);
        EXPECT_LE(chords(*o), c.most);
        EXPECT_LE(chords(*o), 24);
        for (uint8_t kind : std::vector<uint8_t>(o->kinds.begin() + 1, o->kinds.end())) EXPECT_EQ(kind, PS_PT_LINE);
        EXPECT_FLOAT_EQ(o->xy[o->xy.size() - 2], 0);
        EXPECT_FLOAT_EQ(o->xy.back(), 500);
        // Each chord's middle lies within half a device unit of the circle (up to the cubic's
        // own distance from it), but where the chords run out first.
        const double unit = c.perEm * quarter.scale;
        for (size_t i = 0; chords(*o) < 24 && i + 3 < o->xy.size(); i += 2) {
            const double mx = (o->xy[i] + o->xy[i + 2]) / 2, my = (o->xy[i + 1] + o->xy[i + 3]) / 2;
            EXPECT_LE((500 - std::hypot(mx, my)) * unit, 0.5 + 0.3 * 500 * unit / 1000) << i;
        }
    }
    // The old bound at sizes where it is the coarser: a thirtieth of an em a chord.
    EXPECT_EQ(chords(*scaled(100000, 2)), 24);
    // One outline a bucket: a size a tenth of a percent larger is the same; twice the size not.
    EXPECT_EQ(scaled(55, 3), scaled(55.05, 3));
    EXPECT_NE(scaled(55, 3), scaled(110, 3));
    EXPECT_NE(scaled(55, 3), scaled(55, 4)) << "codes apart";
    // Matrices of no size or none finite still give an outline of bounded length.
    for (float bad : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        const PsMatrix m{{bad, 0, 0, bad, 0, 0}};
        const PdfFont::Outline& o = pdf_SizedOutline(font.get(), 9, quarter, m);
        EXPECT_LE(chords(o), 24);
        EXPECT_GE(chords(o), 1);
    }
}

namespace {
// The fonts of a PDF's first page as pikepdf reads them: resource name, then the base font,
// FirstChar and the Widths, one font a line.
std::map<std::string, std::vector<std::string>> pikepdfFonts(const std::string& pdf) {
    std::istringstream in(psi_peer::shell(
        "/usr/bin/python3 -c \"import pikepdf, sys\npdf = pikepdf.open(sys.argv[1])\n"
        "for k, f in pdf.pages[0].Resources.Font.items():\n"
        "    print(k[1:], str(f.BaseFont)[1:], int(f.get('/FirstChar', 0)), ' '.join(str(int(w)) for w in f.get('/Widths', [])))\" '" +
        pdf + "' 2>/dev/null"));
    std::map<std::string, std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::vector<std::string> fields;
        for (std::string w; l >> w;) fields.push_back(w);
        if (fields.size() >= 3) out[fields[0]] = std::vector<std::string>(fields.begin() + 1, fields.end());
    }
    return out;
}
}  // namespace

TEST_F(PsiPdfPageTest, EmbeddedFontsAreDefinedInTheFontLibraryUnderTheirEmbFaces) {
    if (!have("pdffonts")) GTEST_SKIP() << "no pdffonts";
    const std::string pdf = officePdf(folder->path, "emb", "Hello World from the office suite.\n");
    if (pdf.empty()) GTEST_SKIP() << "no LibreOffice";
    const auto fonts = pikepdfFonts(pdf);
    if (fonts.empty()) GTEST_SKIP() << "no pikepdf";
    ASSERT_TRUE(psi_peer::shell("pdffonts '" + pdf + "'").find("TrueType") != std::string::npos);
    // Defined once, the fonts are defined again in place by the next load of the page.
    ASSERT_TRUE(psi_pdf::loadFirstPage(pdf));
    blocksBefore = blocksInUse();
    ASSERT_TRUE(psi_pdf::loadFirstPage(pdf));
    for (const auto& [resource, f] : fonts) {
        SCOPED_TRACE(resource + " " + f[0]);
        char face[PDF_EMB_FACE_MAX + 1];
        pdf_EmbeddedFaceName(f[0].c_str(), resource.c_str(), face, sizeof face);
        EXPECT_EQ(std::string(face), f[0] + "_Emb_" + resource);
        FontDescription desc;
        ASSERT_EQ(FNT_GetFontDescription(face, &desc), 0);
        // TrueType data, installed, read in Windows ANSI; kind 9, or 11 when the library draws
        // the program itself.
        EXPECT_TRUE(desc.kind == 9 || desc.kind == 11) << int(desc.kind);
        EXPECT_EQ((desc.flags >> 10) & 3, 1u);
        EXPECT_EQ((desc.flags >> 14) & 0xF, 3u);
        EXPECT_GT(desc.embeddedLength, 1000u);
        EXPECT_EQ(desc.height, 1000);
        // The document's widths by code (an embedded font shows its codes unchanged), the
        // default width where the document gives none.
        const int32_t first = std::stoi(f[1]);
        ASSERT_GT(f.size(), 3u);
        for (size_t i = 2; i < f.size(); ++i) {
            const int32_t w = std::stoi(f[i]);
            EXPECT_EQ(desc.widths[first + int32_t(i) - 2], w != 0 ? w : desc.missingWidth) << i;
        }
    }
    // A font without a program is described under its own name, unless that name is a face
    // the library finds (its metrics stay the face's own).
    const std::string widths = "/FirstChar 65 /LastChar 66 /Widths [3 4]";
    const std::string named = file("named.pdf", pagesPdf({"BT /A 10 Tf (AB) Tj /N 10 Tf (AB) Tj ET"},
                                                         "<< /Font << /A << /Type /Font /Subtype /TrueType /BaseFont "
                                                         "/Arial " + widths + " >> /N << /Type /Font /Subtype /TrueType "
                                                         "/BaseFont /NoSuchFaceAnywhere " + widths + " >> >> >>"));
    ASSERT_TRUE(psi_pdf::loadFirstPage(named));
    blocksBefore = blocksInUse();
    ASSERT_TRUE(psi_pdf::loadFirstPage(named));
    FontDescription desc;
    ASSERT_EQ(FNT_GetFontDescription("NoSuchFaceAnywhere", &desc), 0);
    EXPECT_EQ(desc.widths[65], 3);
    EXPECT_EQ(desc.widths[66], 4);
    EXPECT_EQ(desc.kind, 8);
    if (FNT_QueryRemap("Arial", 0, nullptr, nullptr) == 0 && FNT_GetFontDescription("Arial", &desc) == 0)
        EXPECT_NE(desc.widths[65], 3);
    // A name too long for a text element's face keeps the resource name whole.
    char face[PDF_EMB_FACE_MAX + 1];
    pdf_EmbeddedFaceName(std::string(100, 'A').c_str(), "F12", face, sizeof face);
    EXPECT_EQ(std::string(face), std::string(PDF_EMB_FACE_MAX - 8, 'A') + "_Emb_F12");
}

TEST_F(PsiPdfPageTest, EncodingKeysAndWindowsDriverFonts) {
    // Each font's encoding under its resource name and "_Encoding": the name an Encoding names,
    // else the array of the font's glyph names.
    {
        RecordedPdf p(file("keys.pdf", pagesPdf({"BT /A 10 Tf (a) Tj /C 10 Tf (b) Tj /H 10 Tf (c) Tj ET"},
                                               "<< /Font << /A << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                               "/Encoding /WinAnsiEncoding >> /C << /Type /Font /Subtype /Type1 /BaseFont "
                                               "/Courier /Encoding << /Differences [65 /eacute] >> >> /H << /Type /Font "
                                               "/Subtype /Type1 /BaseFont /Helvetica >> >> >>")));
        ASSERT_NE(p.c, nullptr);
        pdf_RunPage(p.c, 0);
        auto key = [](const char* name, PsObject* out) {
            PsObject k;
            PS_MakeName(&k, name);
            return PS_Load(&k, out) == 0;
        };
        PsObject v;
        ASSERT_TRUE(key("A_Encoding", &v));
        ASSERT_EQ(v.type, PS_TNAME);
        EXPECT_EQ(std::string(v.v.text, size_t(v.length)), "WinAnsiEncoding");
        const struct {
            const char* key;
            int32_t code;
            const char* name;
        } cells[] = {{"C_Encoding", 65, "eacute"}, {"C_Encoding", 66, "B"}, {"H_Encoding", 0x27, "quoteright"},
                     {"H_Encoding", 0x41, "A"}};
        for (const auto& cell : cells) {
            ASSERT_TRUE(key(cell.key, &v)) << cell.key;
            ASSERT_EQ(v.type, PS_TARRAY) << cell.key;
            ASSERT_EQ(v.length, 256) << cell.key;
            const PsObject& e = PS_ArrayOf(&v)[cell.code];
            ASSERT_EQ(e.type, PS_TNAME);
            EXPECT_EQ(std::string(e.v.text, size_t(e.length)), cell.name) << cell.key << " " << cell.code;
        }
        g_ps->error = 0;
    }
    // A font of the Windows PostScript driver ("MSTT31" in its name) with a CFF program: its
    // encoding is the standard one under its Differences, its widths the document's, it sends
    // no description, and its text is drawn from the program as poppler and MuPDF draw it.
    if (!have("ps2pdf") || !have("pdftoppm") || !have("mutool")) GTEST_SKIP() << "no ps2pdf, pdftoppm or mutool";
    // A font of the URW set that Ghostscript embeds as a CFF program.
    const std::string src = file("urw.ps", "%!PS\n/NimbusRoman-Regular findfont 24 scalefont setfont 72 700 moveto "
                                           "(Hello Windows driver, quoted words) show 72 650 moveto (ABBA Bob) show\n"
                                           "/Helvetica findfont 12 scalefont setfont 72 600 moveto (plain) show showpage\n");
    const std::string plain = folder->path + "/plain.pdf", pdf = folder->path + "/mstt.pdf";
    ASSERT_EQ(std::system(("ps2pdf '" + src + "' " + plain).c_str()), 0);
    const std::string renamed = psi_peer::shell(
        "/usr/bin/python3 -c \"import pikepdf, sys\npdf = pikepdf.open(sys.argv[1])\n"
        "for k, f in pdf.pages[0].Resources.Font.items():\n"
        "    d = f.get('/FontDescriptor')\n"
        "    if d is not None and '/FontFile3' in d:\n"
        "        f.BaseFont = pikepdf.Name('/MSTT31c4a500'); d.FontName = pikepdf.Name('/MSTT31c4a500')\n"
        "        f.Encoding = pikepdf.Dictionary(Differences=[66, pikepdf.Name('/A')])\n"
        "        print(k[1:]); break\n"
        "pdf.save(sys.argv[2])\" '" + plain + "' '" + pdf + "' 2>/dev/null");
    if (renamed.empty()) GTEST_SKIP() << "no pikepdf or no CFF font";
    const std::string resource = renamed.substr(0, renamed.find_first_of("\r\n"));
    EXPECT_NE(psi_peer::shell("pdffonts '" + pdf + "'").find("MSTT31c4a500"), std::string::npos);
    {
        RecordedPdf p(pdf);
        ASSERT_NE(p.c, nullptr);
        p.c->deviceCall = describingDevice;
        descriptions().clear();
        pdf_RunPage(p.c, 0);
        const PdfFont* mstt = nullptr;
        for (const PdfFont* f : g_pdfRun->fonts)
            if (!std::strcmp(f->baseFont, "MSTT31c4a500")) mstt = f;
        ASSERT_NE(mstt, nullptr);
        EXPECT_STREQ(mstt->resourceName, resource.c_str());
        EXPECT_STREQ(mstt->kindName, "Type 1C");
        EXPECT_EQ(mstt->embedded, 1);
        EXPECT_TRUE(mstt->program.empty());
        EXPECT_STREQ(mstt->names[66], "A");
        EXPECT_STREQ(mstt->names[0x27], "quoteright");
        EXPECT_STREQ(mstt->names[65], "A");
        size_t described = 0;
        for (const PdfFontSpec& s : descriptions()) described += std::strstr(s.fontName, "MSTT31") != nullptr;
        // (Helvetica beside it is described.)
        EXPECT_EQ(described, 0u);
        EXPECT_GT(descriptions().size(), 0u);
        PsObject k, v;
        PS_MakeName(&k, (resource + "_Encoding").c_str());
        ASSERT_EQ(PS_Load(&k, &v), 0);
        EXPECT_EQ(v.type, PS_TARRAY);
        g_ps->error = 0;
    }
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    const std::string ours = folder->path + "/o.pgm";
    ASSERT_EQ(std::system((render + " '" + pdf + "' 1 -r 100 " + ours).c_str()), 0);
    psi_rec::Picture a, b, m;
    ASSERT_TRUE(psi_rec::readPgm(slurp(ours), &a));
    psi_peer::shell("pdftoppm -r 100 -gray -singlefile '" + pdf + "' " + folder->path + "/p");
    psi_peer::shell("mutool draw -q -r 100 -c gray -o " + folder->path + "/m.pgm '" + pdf + "' 1 2>/dev/null");
    ASSERT_TRUE(psi_rec::readPgm(slurp(folder->path + "/p.pgm"), &b));
    ASSERT_TRUE(psi_rec::readPgm(slurp(folder->path + "/m.pgm"), &m));
    EXPECT_GE(psi_rec::inkOverlap(a, b, 1), 0.97) << "pdftoppm";
    EXPECT_GE(psi_rec::inkOverlap(a, m, 1), 0.97) << "mutool";
}

TEST_F(PsiPdfPageTest, CompositeTextIsFittedToTheWidthsOfItsWArray) {
    if (!have("pdftotext")) GTEST_SKIP() << "no pdftotext";
    if (psi_peer::shell("fc-list :lang=ja").empty()) GTEST_SKIP() << "no font with Japanese glyphs";
    if (!fs::exists("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H")) GTEST_SKIP() << "no poppler-data";
    // Japanese text by CID in a font the system does not have: "AB", two kanji, "CD", and a
    // line with blanks between kanji; Latin letters 700 units wide, the kanji the default 1000.
    const struct {
        std::string cids;   // hex
        std::string words;  // what pdftotext reads
    } lines[] = {{"002200230CD40E8A00240025", "AB日本CD"}, {"0CD400010E8A0001002400250001", "日"}};
    std::string content = "BT /J 20 Tf";
    for (size_t i = 0; i < 2; ++i) content += " 1 0 0 1 20 " + std::to_string(300 - 60 * int(i)) + " Tm <" + lines[i].cids + "> Tj";
    content += " ET";
    const std::string pdf = file("cjk.pdf", makePdf({
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /J 5 0 R >> >> >>", stream("", content),
        "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Japan1) /Supplement 2 >> /DW 1000 /W [1 95 700] /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /MS-Mincho /Flags 6 /FontBBox [0 -141 1000 859] /Ascent 859 /Descent -141 "
        "/CapHeight 700 /ItalicAngle 0 /StemV 80 >>"}));
    // Poppler's word boxes: the first line's word is the widths' 4 x 700 + 2 x 1000 units.
    const std::string boxes = psi_peer::shell("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    auto box = [&](const std::string& word, double* x0, double* x1) {
        const size_t at = boxes.find(">" + word + "</word>");
        if (at == std::string::npos) return false;
        const size_t open = boxes.rfind("<word", at);
        return std::sscanf(boxes.c_str() + open, "<word xMin=\"%lf\" yMin=\"%*f\" xMax=\"%lf\"", x0, x1) == 2;
    };
    double x0 = 0, x1 = 0;
    ASSERT_TRUE(box(lines[0].words, &x0, &x1)) << boxes;
    EXPECT_NEAR(x1 - x0, 96.0, 0.5);
    psi_pdf::loadFirstPage(pdf);
    blocksBefore = blocksInUse();
    PdfDocument* d = open(pdf);
    ASSERT_NE(d, nullptr);
    std::vector<EEL_OBJECT*> texts = ofType(page(d, 0), EEL_TYPE_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    // The element of the first line (no blanks) is as wide as poppler's word.
    const double points = 72.0 / 400.0 / 4096.0;
    const EEL_TEXT& first = texts[0]->u.text;
    EXPECT_EQ(first.parms.charset, 128);
    EXPECT_NEAR((first.mer.x2 - first.mer.x1) * points, x1 - x0, 1.5);
    // The second line, kanji and Latin between blanks: as wide as its W and the width of its
    // blank (CID 1) make it.
    const EEL_TEXT& second = texts[1]->u.text;
    const double want = (1000 + 700 + 1000 + 700 + 700 + 700 + 700) * 20 / 1000.0;
    EXPECT_NEAR((second.mer.x2 - second.mer.x1) * points, want, 1.5);
    ASSERT_TRUE(box("CD", &x0, &x1)) << boxes;
    EXPECT_NEAR(x1 - 20, want - 14, 0.5);
    pdf_PageCallback(1, d, 0);
}

// Cross-reference layouts no section of their own reads whole: a classic table whose objects in
// an object stream only the /XRefStm stream lists, qpdf's two-section linearized form (the main
// section's trailer holds only /Size and /ID), a file whose offsets all point 57 bytes early, and
// an update whose /Prev comes after a long /ID.
TEST_F(PsiPdfPageTest, HybridLinearizedAndShiftedFilesHaveTheirPages) {
    if (!have("qpdf") || !have("mutool")) GTEST_SKIP() << "no qpdf or mupdf tools";
    const std::string dir = folder->path;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/pdf_xref_cases.py " + dir).c_str()), 0);
    ASSERT_EQ(std::system(("qpdf --linearize " + dir + "/plain.pdf " + dir + "/linear.pdf").c_str()), 0);
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    for (const char* name : {"hybrid.pdf", "linear.pdf", "shifted57.pdf", "lateprev.pdf"}) {
        SCOPED_TRACE(name);
        const std::string f = dir + "/" + name;
        PdfDocument* d = open(f);
        ASSERT_NE(d, nullptr);
        const int32_t pages = d->pageCount;
        EXPECT_EQ(pages, 2);
        OBJ_Object* first = page(d, 0);
        EXPECT_TRUE(first && rootOf(first)->u.group.first) << "page 1 has elements";
        pdf_DestroyDocument(d);
        ASSERT_EQ(std::system((render + " '" + f + "' 1 -r 100 " + dir + "/o.pgm").c_str()), 0);
        psi_peer::shell("mutool draw -q -r 100 -c gray -o " + dir + "/m.pgm '" + f + "' 1 2>/dev/null");
        psi_rec::Picture a, m;
        ASSERT_TRUE(psi_rec::readPgm(slurp(dir + "/o.pgm"), &a));
        ASSERT_TRUE(psi_rec::readPgm(slurp(dir + "/m.pgm"), &m));
        // The page is a hairline, all edge: its dark pixels each lie within a pixel of the
        // other picture's, both ways.
        ASSERT_EQ(a.width, m.width);
        ASSERT_EQ(a.height, m.height);
        auto beside = [](const psi_rec::Picture& p, const psi_rec::Picture& q, int32_t* count) {
            auto dark = [](const psi_rec::Picture& r, int32_t x, int32_t y) {
                return x >= 0 && y >= 0 && x < r.width && y < r.height &&
                       r.grey[size_t(y) * size_t(r.width) + size_t(x)] < 128;
            };
            int32_t n = 0, near = 0;
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 0; x < p.width; ++x) {
                    if (!dark(p, x, y)) continue;
                    ++n;
                    bool close = false;
                    for (int32_t dy = -1; dy <= 1 && !close; ++dy)
                        for (int32_t dx = -1; dx <= 1 && !close; ++dx) close = dark(q, x + dx, y + dy);
                    near += close;
                }
            *count = n;
            return n ? double(near) / n : 0.0;
        };
        int32_t ours = 0, theirs = 0;
        const double ourNear = beside(a, m, &ours), theirNear = beside(m, a, &theirs);
        ASSERT_GT(theirs, 50);
        EXPECT_GE(ourNear, 0.95);
        EXPECT_GE(theirNear, 0.95);
        EXPECT_GE(psi_rec::inkOverlap(a, m, 1), 0.97);
        std::printf("%s: %d pages; page 1: %.3f of our %d dark pixels beside mutool's, %.3f of its %d beside ours\n", name,
                    pages, ourNear, ours, theirNear, theirs);
    }
}

// The CIDs of a CID-keyed CFF program that a peer script writes to `cffFile` (its output, in
// hex); empty when the script cannot run.
std::string cidProgram(const char* script, const std::string& cffFile) {
    std::string cids = psi_peer::shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/peers/" + script + " " +
                                       cffFile + " 2>/dev/null");
    while (!cids.empty() && std::isspace(uint8_t(cids.back()))) cids.pop_back();
    return cids;
}

// Page 1 drawn by us and by mutool at 100 dpi in grey, and the share of their ink that meets.
static void InkOverlapWithMutool(const std::string& pdf, const std::string& dir, double* overlap) {
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    ASSERT_EQ(std::system((render + " '" + pdf + "' 1 -r 100 " + dir + "/o.pgm").c_str()), 0);
    psi_peer::shell("mutool draw -q -r 100 -c gray -o " + dir + "/m.pgm '" + pdf + "' 1 2>/dev/null");
    psi_rec::Picture a, m;
    ASSERT_TRUE(psi_rec::readPgm(slurp(dir + "/o.pgm"), &a));
    ASSERT_TRUE(psi_rec::readPgm(slurp(dir + "/m.pgm"), &m));
    *overlap = psi_rec::inkOverlap(a, m, 1);
}

// An embedded CID-keyed CFF program under Identity-H draws its glyphs by CID, in the Japanese
// and Chinese collections too (whose text would otherwise go to a substitute as characters):
// a Latin subset of Nimbus Roman, and six Japanese glyphs of IPA Gothic.
TEST_F(PsiPdfPageTest, CidKeyedCffProgramsDrawTheirGlyphsAsMutoolDoes) {
    if (!have("mutool")) GTEST_SKIP() << "no mupdf tools";
    const struct {
        const char* script;
        const char* font;
        size_t digits;
        const char* width;
        std::vector<const char*> orderings;
    } programs[] = {{"cid_keyed_cff.py", "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf", 40, "600",
                     {"Japan1", "GB1", "Identity"}},
                    {"cid_keyed_cjk.py", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 24, "1000", {"Japan1"}}};
    int drawn = 0;
    for (const auto& program : programs) {
        if (!fs::exists(program.font)) continue;
        const std::string cffFile = folder->path + "/cid.cff";
        const std::string cids = cidProgram(program.script, cffFile);
        if (cids.size() != program.digits) continue;  // no fontTools
        for (const char* ordering : program.orderings) {
            SCOPED_TRACE(std::string(program.script) + " " + ordering);
            const std::string pdf = file("cid.pdf", IdentityHPage("CidTest", cids,
                "/CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (" + std::string(ordering) +
                    ") /Supplement 2 >> /DW " + program.width,
                "/FontFile3", stream("/Subtype /CIDFontType0C", slurp(cffFile))));
            double overlap = 0;
            ASSERT_NO_FATAL_FAILURE(InkOverlapWithMutool(pdf, folder->path, &overlap));
            EXPECT_GE(overlap, 0.9);
            std::printf("%s %s: ink overlap with mutool %.4f\n", program.script, ordering, overlap);
            ++drawn;
        }
    }
    if (!drawn) GTEST_SKIP() << "no fontTools, Nimbus Roman or IPA Gothic";
}

// An embedded TrueType program under Identity-H draws the glyphs its CIDs name, in every
// collection: Korean, Japanese and Chinese text with no ToUnicode used to go to a substitute
// of the script, which took the glyph ids for characters (Hanja drawn as "ðá").
TEST_F(PsiPdfPageTest, CidTrueTypeProgramsDrawTheirGlyphsAsMutoolDoes) {
    const char* const font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    if (!have("mutool") || !fs::exists(font)) GTEST_SKIP() << "no mupdf tools or IPA Gothic";
    std::string gids = psi_peer::shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) +
                                       "/peers/ttf_glyph_ids.py " + font + " '日本語の文字' 2>/dev/null");
    while (!gids.empty() && std::isspace(uint8_t(gids.back()))) gids.pop_back();
    ASSERT_EQ(gids.size(), 24u);
    const std::string program = slurp(font);
    const struct {
        const char* ordering;
        const char* map;  // the descendant's CIDToGIDMap, if any
    } cases[] = {{"Korea1", ""}, {"Japan1", ""}, {"GB1", "/CIDToGIDMap /Identity "}, {"CNS1", ""}, {"Identity", ""}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.ordering);
        const std::string pdf = file("cidtt.pdf", IdentityHPage("IPAGothic", gids,
            "/CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (" + std::string(k.ordering) +
                ") /Supplement 1 >> " + k.map + "/DW 1000",
            "/FontFile2", stream("/Length1 " + std::to_string(program.size()), program)));
        double overlap = 0;
        ASSERT_NO_FATAL_FAILURE(InkOverlapWithMutool(pdf, folder->path, &overlap));
        EXPECT_GE(overlap, 0.9);
        std::printf("%s: ink overlap with mutool %.4f\n", k.ordering, overlap);
    }
}
