// A fixed one-page PDF whose content stream, extra resources, font dictionary entries and
// font program (FontFile, FontFile2 or FontFile3, or a ToUnicode or embedded CMap) come from
// the input, run through the PDF reader's page run with a reduced budget; shown text is decoded
// as the driver decodes it, fonts are defined in the font library as the driver defines them,
// and the page runs a second time in the same context as a document's next page does. Input:
// a selector byte, then the content, the resources, the font entries and the program,
// separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver.h"
#include "FFs.h"
#include "exec.h"
#include "pdfrun.h"
#include "ps.h"
#include "os/journal.h"
#include "tests/pdf_make_util.h"

namespace {
// A page's budget here, far below a document's: an input that loops or recurses ends in
// milliseconds, so that a run tries many inputs. The steps bound the work; the time only
// stops a run whose steps are dear (a glyph procedure each), which the steps alone would let
// run ten times as long as a plain page.
constexpr int64_t kSteps = 20000, kMilliseconds = 25;
// The second run is there for the state the first leaves, which its first operators meet.
constexpr int64_t kSecondSteps = 5000, kSecondMilliseconds = 10;
int quietDevice(int32_t code, void* request) {
    if (code == 8 && request && g_pdfCurrentSlot) {
        const auto* r = static_cast<const PsTextRequest*>(request);
        uint8_t charset = 0;
        char face[64];
        psdrv_PdfText(*g_pdfCurrentSlot, r->bytes, r->length, &charset, face, sizeof face);
    }
    // Descriptions (with the programs the input brings) go to the font library as the driver
    // defines them.
    if (code == 18 && request) psdrv_DefinePdfFont(nullptr, static_cast<PdfFontSpec*>(request));
    return 0;
}

using psi_pdf::stream;

std::string buildPdf(uint8_t selector, const std::string& content, const std::string& resources, const std::string& entries,
                     const std::string& program) {
    static const char* const kFiles[] = {"FontFile", "FontFile2", "FontFile3"};
    static const char* const kSubtypes[] = {"Type1", "TrueType", "Type1", "Type0", "Type3"};
    const int kind = selector % 5;
    const char* file = kFiles[(selector / 5) % 3];
    std::string font;
    if (kind == 3) {
        // Bit 0x80 takes the program as an embedded CMap, bit 0x20 a named CMap of the Shift-JIS family.
        const char* encoding = selector & 0x80 ? "9 0 R" : selector & 0x20 ? "/90ms-RKSJ-H" : "/Identity-H";
        font = "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding " + std::string(encoding) +
               " /DescendantFonts [<< /Type /Font "
               "/Subtype /" +
               std::string(selector & 0x40 ? "CIDFontType2" : "CIDFontType0") +
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /FontDescriptor 7 0 R " + entries +
               " >>] /ToUnicode 9 0 R >>";
    } else if (kind == 4) {
        font = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1000 1000] /CharProcs "
               "<< /a 8 0 R /b 4 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths [500 "
               "600] " + entries + " /Resources << /Font << /F1 6 0 R >> >> >>";
    } else {
        // Bit 0x80 adds the program as ToUnicode (a Gothic face reads it in Shift-JIS).
        font = "<< /Type /Font /Subtype /" + std::string(kSubtypes[kind]) + " /BaseFont /ABCDEF+FuzzGothic /FirstChar 32 "
               "/LastChar 126 /FontDescriptor 7 0 R " + entries + (selector & 0x80 ? " /ToUnicode 9 0 R" : "") + " >>";
    }
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 5 0 R >>",
        stream("", content),
        "<< /Font << /F1 6 0 R >> /XObject << /X 10 0 R >> " + resources + " >>",
        font,
        "<< /Type /FontDescriptor /FontName /Fuzz /Flags 4 /" + std::string(file) + " 8 0 R >>",
        stream("/Length1 " + std::to_string(program.size()) + " /Length2 0 /Length3 0" +
                   (std::strcmp(file, "FontFile3") == 0 ? std::string(" /Subtype /Type1C") : std::string()),
               program),
        stream("", program),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources 5 0 R", content),
    };
    return psi_pdf::makePdf(objects);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    std::string parts[4];
    psi_pdf::splitAtNuls(data + 1, size - 1, parts, 4);
    const std::string pdf = buildPdf(data[0], parts[0], parts[1], parts[2], parts[3]);
    auto* c = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
    if (!c) return 0;
    c->deviceCall = quietDevice;
#ifdef PSI_DATA_DIR
    std::snprintf(c->fontsFolder, sizeof c->fontsFolder, "%s", PSI_DATA_DIR);
#endif
    if (pdf_StartInterpreter(c, 1) == 0) {
        PsStream* s = PS_OpenStringStream(pdf.data(), int32_t(pdf.size()));
        PdfFileRecord* r = s ? pdf_OpenFileRecord(s) : nullptr;
        if (r) {
            pdf_AttachReader(r);
            if (pdf_RunTrailerExtent(r) == 0 && pdf_ReadTrailer(c, s, "", 0) == 0 && pdf_ReadPageTree(c) == 0) {
                // The page's budget, reduced: steps and time.
                c->stepLimit = c->totalSteps + kSteps;
                c->deadlineMs = PS_ClockMs() + kMilliseconds;
                pdf_RunPage(c, 0);
                // Again in the same context, as a document's next page runs: after whatever
                // state the first run left.
                pdf_ResetPageRun(c);
                const bool saved = PS_GSave() == 0;
                c->stepLimit = c->totalSteps + kSecondSteps;
                c->deadlineMs = PS_ClockMs() + kSecondMilliseconds;
                pdf_RunPage(c, 0);
                if (saved) PS_GRestore();
            }
            pdf_FreeLayer();
            pdf_AttachReader(nullptr);
            pdf_FreeFileRecord(r);
        }
        if (s) PS_ReleaseStream(s);
    }
    pdf_EndInterpreter(c);
    PS_EndContext(c);
    // The boxes a damaged font or page shows are journalled: kept from one input to the next
    // they grow without end and make every input look like a leak to be checked again.
    os::journal::Clear();
    return 0;
}
