// The pages of a PDF document run one after another in one context: the elements of every page
// equal those of the page drawn alone in a document of its own, whatever the order, with two
// documents of the same file interleaved, and with the context made afresh after every page;
// fonts are loaded once per document, the context keeps to its bound and everything is freed
// when the document goes. psi-render's pages of one run equal its pages drawn alone.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pdfrun.h"
#include "pdf_make_util.h"
#include "pdfdyna.h"
#include "psi_document_util.h"

using namespace psi_doc;

namespace {
using psi_peer::have;
using psi_peer::slurp;

// Every drawn element of a page with what it shows: kind, flags, box, points, attributes, text.
std::string elementsOf(OBJ_Object* data) {
    std::ostringstream o;
    walk(rootOf(data), [&](EEL_OBJECT* e, int depth) {
        o << depth << ' ' << e->type << ' ' << e->flags << ' ' << e->attribute << ':';
        auto points = [&](const EEL_POINT* p, uint32_t n) {
            for (uint32_t i = 0; p && i < n; ++i) o << ' ' << p[i].x << ',' << p[i].y;
        };
        auto mer = [&](const EEL_MER& m) { o << " [" << m.x1 << ' ' << m.x2 << ' ' << m.y1 << ' ' << m.y2 << ']'; };
        switch (e->type) {
        case EEL_TYPE_GROUP: mer(e->u.group.mer), o << ' ' << e->u.group.groupFlags; break;
        case EEL_TYPE_POLYGON: {
            const EEL_POLYGON& p = e->u.polygon;
            mer(p.mer);
            o << ' ' << p.area.lineColour << ' ' << p.area.fillColour << ' ' << p.area.lineStyle << ' ' << p.area.areaFlags
              << ' ' << p.area.width.value << ' ' << p.fillRule << ' ' << p.curveFlags << ' ' << p.hatchStyle << ' ' << p.rop
              << ' ' << p.rendererWord << ' ' << p.open5 << ' ' << p.partCount << ' ' << p.clipMode;
            points(p.points, p.pointCount);
            break;
        }
        case EEL_TYPE_POLYLINE: {
            const EEL_POLYLINE& p = e->u.polyline;
            mer(p.mer);
            o << ' ' << p.line.colour << ' ' << p.line.lineStyle << ' ' << p.line.lineFlags << ' ' << p.line.width.value
              << ' ' << p.open3;
            points(p.points, p.pointCount);
            break;
        }
        case EEL_TYPE_TEXT: {
            const EEL_TEXT& t = e->u.text;
            mer(t.mer);
            o << ' ' << t.anchor.x << ',' << t.anchor.y << " '" << (t.text ? t.text : "") << "' " << t.parms.fontName << ' '
              << t.parms.colour << ' ' << t.parms.faceFlags << ' ' << t.parms.height.value << ' ' << t.parms.width.value
              << ' ' << t.parms.angle << ' ' << int(t.parms.charset);
            break;
        }
        case EEL_TYPE_PASTE: mer(e->u.paste.rect), o << ' ' << e->u.paste.rotation; break;
        default: break;
        }
        o << '\n';
    });
    return o.str();
}

PdfDocument* openPdf(const std::string& path) {
    const FLR_FileSpec s = specOf(path);
    return pdf_CreateDocument(&s, 1200);
}

// The elements of page n of the document (the page unloaded after), "" when it did not load.
std::string drawn(PdfDocument* d, int32_t n) {
    PsiPageRequest r{n, nullptr, nullptr};
    if (pdf_PageCallback(3, d, reinterpret_cast<intptr_t>(&r)) != 0 || !r.descriptor) return "";
    const std::string e = elementsOf(r.descriptor);
    pdf_PageCallback(4, d, n);
    return e;
}

// Page n drawn in a document of its own.
std::string alone(const std::string& path, int32_t n) {
    PdfDocument* d = openPdf(path);
    if (!d) return "";
    const std::string e = drawn(d, n);
    pdf_DestroyDocument(d);
    return e;
}

// The lines of pdffonts' table: the fonts the document holds.
int32_t peerFontCount(const std::string& path) {
    std::istringstream in(psi_peer::shell("pdffonts '" + path + "' 2>/dev/null"));
    int32_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.empty() ? 0 : 1;
    return n > 2 ? n - 2 : 0;
}
// The context's bytes counted entry by entry, as the bound is meant to see them.
int64_t walkedBytes(const PsContext* c) {
    int64_t n = c->vmGlobal.bytes + c->vmLocal.bytes;
    const auto* r = static_cast<const PdfRunState*>(c->driverFields[15]);
    if (!r) return n;
    for (const PdfFont* f : r->fonts) {
        n += int64_t(sizeof(PdfFont) + f->program.size());
        auto add = [&n](const auto& cache) {
            for (const auto& entry : cache)
                n += int64_t(sizeof entry + entry.second.xy.size() * sizeof(float) + entry.second.kinds.size());
        };
        add(f->outlines);
        add(f->sizedOutlines);
    }
    return n;
}
}  // namespace

TEST(PsiPdfContext, PagesRunInOneContextEqualPagesDrawnAlone) {
    psi_peer::PeerTempDir dir("psi_pdf_context_");
    ASSERT_FALSE(dir.path.empty());
    // State a page could leave: a colour and width set outside q, a clip, a font chosen, an open
    // text object, text operators made known; the next page shows without a font and without
    // text resources (undefined), and paints in the default colour.
    std::vector<std::string> o = {"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 /MediaBox [0 0 300 400] >>",
                                  "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F 9 0 R >> >> >>",
                                  psi_pdf::stream("", "1 0 0 rg 0 0 1 RG 7 w 0 0 100 100 re W n BT /F 30 Tf 2 Tr 10 10 Td "
                                                      "(Left) Tj 5 Tc 10 TL (open"),
                                  "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << >> >>",
                                  psi_pdf::stream("", "50 50 150 150 re f 0 0 m 200 300 l S BT 10 10 Td (Shown) Tj ET"),
                                  "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << /Font << /G 9 0 R >> >> >>",
                                  psi_pdf::stream("", "BT 20 20 Td (No font) Tj /G 12 Tf (Font) Tj T* (Line) Tj ET 10 10 50 50 re S"),
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::vector<std::string> files = {write(dir.path, "state.pdf", psi_pdf::makePdf(o))};
    if (have("groff")) {
        // Embedded Type 1 programs on six pages.
        const std::string man = dir.path + "/gzip.pdf";
        if (std::system(("zcat /usr/share/man/man1/gzip.1.gz 2>/dev/null | groff -Tpdf -P-e -man > '" + man + "' 2>/dev/null")
                            .c_str()) == 0)
            files.push_back(man);
    }
    // The installed manual, else the package's, fetched.
    const std::string installed = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
    const std::string debs = dir.path + "/debs";
    if (::access(installed.c_str(), R_OK) == 0) {
        files.push_back(installed);
    } else if (std::system(("mkdir -p '" + debs + "' && cd '" + debs +
                            "' && timeout 120 apt-get download libtasn1-doc >/dev/null 2>&1 && for d in *.deb; do dpkg -x $d x; done")
                               .c_str()) == 0) {
        const std::string manual = debs + "/x/usr/share/doc/libtasn1-doc/libtasn1.pdf";
        if (::access(manual.c_str(), R_OK) == 0) files.push_back(manual);
    }
    if (files.size() < 3) std::printf("[ note ] only %zu of the three files (groff, apt-get download)\n", files.size());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        PdfDocument* probe = openPdf(f);
        ASSERT_NE(probe, nullptr);
        const int32_t pages = std::min<int32_t>(probe->pageCount, 14);
        pdf_DestroyDocument(probe);
        std::vector<std::string> single;
        for (int32_t p = 0; p < pages; ++p) {
            single.push_back(alone(f, p));
            EXPECT_FALSE(single.back().empty()) << "page " << p;
        }
        // Counted once every page was drawn alone: the fonts a document defines stay in the
        // font library.
        const int32_t before = blocksInUse();
        // With the context kept, and with a bound that makes it afresh after every page.
        for (const bool bounded : {false, true}) {
            SCOPED_TRACE(bounded ? "context made afresh" : "context kept");
            if (bounded) pdf_SetContextBound(1, 1);
            // In order, and in another document at the same time last to first with a page twice.
            PdfDocument* forward = openPdf(f);
            PdfDocument* backward = openPdf(f);
            ASSERT_TRUE(forward && backward);
            std::vector<int32_t> order;
            for (int32_t p = pages - 1; p >= 0; --p) order.push_back(p);
            order.push_back(pages / 2);
            for (size_t i = 0; i < order.size(); ++i) {
                if (int32_t(i) < pages) {
                    EXPECT_EQ(drawn(forward, int32_t(i)), single[i]) << "page " << i << " in order";
                }
                EXPECT_EQ(drawn(backward, order[i]), single[size_t(order[i])]) << "page " << order[i] << " out of order";
                for (PdfDocument* d : {forward, backward}) {
                    if (bounded) {
                        EXPECT_EQ(d->context, nullptr);
                    }
                    if (!d->context) continue;
                    EXPECT_LE(pdf_ContextBytes(d->context), PDF_CONTEXT_BYTES);
                    EXPECT_EQ(pdf_ContextBytes(d->context), walkedBytes(d->context));
                    EXPECT_LE(pdf_ContextFonts(d->context), PDF_CONTEXT_FONTS);
                }
            }
            // One load of each font for the whole document: no more than the file holds (and
            // the substitute of a font the resources do not give).
            const int32_t peer = peerFontCount(f);
            if (!bounded && peer > 0 && pages == forward->pageCount) {
                ASSERT_NE(forward->context, nullptr);
                EXPECT_LE(pdf_ContextFonts(forward->context), peer + 1);
            }
            pdf_DestroyDocument(forward);
            pdf_DestroyDocument(backward);
            pdf_SetContextBound(0, 0);
        }
        EXPECT_EQ(blocksInUse(), before) << "blocks not freed with the documents";
    }
}

// The pixels: every page drawn by psi-render in one run over the document equals the page drawn
// alone by a run of its own.
TEST(PsiPdfContext, PagesDrawnInOneRunEqualPagesDrawnAlone) {
    if (!have("groff")) GTEST_SKIP() << "no groff";
    psi_peer::PeerTempDir dir("psi_pdf_context_");
    ASSERT_FALSE(dir.path.empty());
    const std::string man = dir.path + "/gzip.pdf";
    ASSERT_EQ(std::system(("zcat /usr/share/man/man1/gzip.1.gz 2>/dev/null | groff -Tpdf -P-e -man > '" + man + "' 2>/dev/null")
                              .c_str()),
              0);
    const std::string render = std::string(VX_ENGINE_DIR) + "/psi-render";
    ASSERT_EQ(std::system((render + " '" + man + "' 0 -r 100 '" + dir.path + "/all%d.pgm'").c_str()), 0);
    int32_t pages = 0;
    for (int32_t p = 1; ::access((dir.path + "/all" + std::to_string(p) + ".pgm").c_str(), R_OK) == 0; ++p) {
        const std::string one = dir.path + "/one.pgm";
        ASSERT_EQ(std::system((render + " '" + man + "' " + std::to_string(p) + " -r 100 '" + one + "'").c_str()), 0);
        EXPECT_EQ(slurp(dir.path + "/all" + std::to_string(p) + ".pgm"), slurp(one)) << "page " << p;
        ++pages;
    }
    EXPECT_GE(pages, 2);
}
