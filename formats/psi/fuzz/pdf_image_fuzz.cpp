// A fixed one-page PDF drawing an image XObject whose dictionary entries and data come from
// the input, and the same entries and data as an inline image, through the PDF reader's page
// run with a reduced budget; then the same file opened as a document and its page loaded,
// so that the raster engine reads the image's coded data through the driver; and opened once
// more while another handle writes it, which pre-scans its image objects by their text and
// loads the page's images from that table; fills and strokes in an ICCBased space whose profile
// is the data, under colour management, as are the document's pages (an Indexed space over
// that ICCBased space among the resources); a Separation fill whose tint transform's samples
// are the data; Lab and CalRGB fills and strokes whose spaces' dictionaries hold the entries (a
// WhitePoint, Range, Gamma and Matrix among them). Input: the dictionary entries, a NUL byte,
// then the data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.h"
#include "FFs.h"
#include "exec.h"
#include "pdfrun.h"
#include "ps.h"
#include "os/clock.h"
#include "os/folders.h"
#include "os/journal.h"
#include "pdfdyna.h"
#include "psidyna.h"
#include "temp_dir.h"
#include "tests/pdf_make_util.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace {
// A page's budget here, far below a document's: an input that loops or recurses ends in
// milliseconds, so that a run tries many inputs. The steps bound the work; the time only
// stops a page whose steps are dear.
constexpr int64_t kSteps = 20000, kMilliseconds = 25;
int quietDevice(int32_t, void*) { return 0; }

using psi_pdf::stream;

std::string buildPdf(const std::string& entries, const std::string& data) {
    const std::string content = "q 100 0 0 100 10 10 cm /Im Do Q q 50 0 0 -50 0 100 cm /Im Do Q q 20 0 0 20 0 0 cm BI " +
                                entries + " ID " + data +
                                "\nEI Q 0 0 5 5 re f /CS1 cs 0.2 0.4 0.6 sc 0 0 5 5 re f /CS1 CS 0.1 0.2 0.3 SCN 0 0 5 5 re S"
                                " /CS3 cs 0.7 scn q 0.3 scn Q 0 0 5 5 re f /CS4 cs 50 20 -30 sc q /CS4 CS 70 -90 140 SC"
                                " 0 0 5 5 re B Q 0 0 5 5 re f /CS5 cs 0.8 0.2 0.1 sc q /CS5 CS 0.3 0.6 0.9 SC 0 0 5 5 re B"
                                " Q 0 0 5 5 re f";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> /ColorSpace << /CS0 "
        "[/Indexed /DeviceRGB 1 6 0 R] /CS1 [/ICCBased 7 0 R] /CS2 [/Indexed [/ICCBased 7 0 R] 1 6 0 R] /CS3 [/Separation /Spot /DeviceRGB 8 0 R] /CS4 [/Lab << " + entries + " >>] /CS5 [/CalRGB << " + entries + " >>] >> >> >>",
        stream("", content),
        stream("/Type /XObject /Subtype /Image " + entries, data),
        stream("", "\xff\x00\x00\x00\x00\xff"),
        stream("/N 3 /Alternate /DeviceRGB", data),
        stream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [16] /BitsPerSample 8", data),
    };
    return psi_pdf::makePdf(objects);
}
// The input's file, written once for both loads; false when it could not be.
bool writeInput(const std::string& pdf, FLR_FileSpec* spec) {
    static const std::string folder = [] {
        DOC_InstallObjectHooks();
        HEL_OpenHeaderLib();
        psdrv_SetPageBudget(kSteps, kMilliseconds);
        // The document's pages under colour management with embedded profiles, so that the
        // driver's palettes, paste transforms and profiles see the input too.
        auto* settings = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        const char* srgb = "/usr/share/color/icc/colord/sRGB.icc";
        std::FILE* probe = settings ? std::fopen(srgb, "rb") : nullptr;
        if (probe) {
            std::fclose(probe);
            settings->pdfColorManagement = 1;
            settings->pdfUseEmbeddedProfile = 1;
            std::snprintf(settings->pdfSelectedRgbProfile, sizeof settings->pdfSelectedRgbProfile, "%s", srgb);
        }
        // Reads of a shared file wait for its writer on this clock: at once.
        os::clock::UseVirtualClock();
        return vxtest::MakeProcessTempDir("pdfimgfuzz");
    }();
    if (folder.empty()) return false;
    const std::string path = folder + "/image.pdf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
    if (std::fclose(f) != 0 || !written) return false;
    *spec = FLR_FileSpec{};
    std::snprintf(spec->folder, sizeof spec->folder, "%s", folder.c_str());
    std::snprintf(spec->name, sizeof spec->name, "%s", "image.pdf");
    return true;
}
// The file as a document: its first page loaded into a layer and dropped again; `shared`
// holds a writer on the file meanwhile.
void loadAsDocument(FLR_FileSpec spec, bool shared) {
    OBJ_Object* writer = nullptr;
    if (shared) {
        FLR_FileSpec w = spec;
        if (FLR_OpenFile(&w, FLR_READWRITE, &writer) != 0) return;
    }
    PdfDocument* doc = pdf_CreateDocument(&spec, 100);
    if (!doc) {
        if (writer) FLR_Close(writer);
        return;
    }
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    MPL_Map* map = MPL_AllocMap();
    if (layer && map) {
        ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
        PsiPageRequest r{0, layer, nullptr};
        if (pdf_PageCallback(3, doc, reinterpret_cast<intptr_t>(&r)) == 0) pdf_PageCallback(4, doc, 0);
    }
    if (layer) OBJ_DestroyObjectTrace(layer, "pdf_image_fuzz", __LINE__);
    pdf_PageCallback(1, doc, 0);
    if (writer) FLR_Close(writer);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    std::string parts[2];
    psi_pdf::splitAtNuls(data, size, parts, 2);
    const std::string pdf = buildPdf(parts[0], parts[1]);
    auto* c = static_cast<PsContext*>(PS_Calloc(sizeof(PsContext)));
    if (!c) return 0;
    c->deviceCall = quietDevice;
    // Colour management to sRGB when the system has the profile: the ICCBased space's profile
    // (the input's data) is set up for the fills and strokes in it.
    static void* const output = PIL_OpenColorProfileFromFile("/usr/share/color/icc/colord/sRGB.icc");
    if (pdf_StartInterpreter(c, 1) == 0) {
        c->colorManaged = output ? 1 : 0;
        c->outputProfile = output;
        c->calOutputProfile = output;
        PsStream* s = PS_OpenStringStream(pdf.data(), int32_t(pdf.size()));
        PdfFileRecord* r = s ? pdf_OpenFileRecord(s) : nullptr;
        if (r) {
            pdf_AttachReader(r);
            if (pdf_RunTrailerExtent(r) == 0 && pdf_ReadTrailer(c, s, "", 0) == 0 && pdf_ReadPageTree(c) == 0) {
                c->stepLimit = c->totalSteps + kSteps;
                c->deadlineMs = PS_ClockMs() + kMilliseconds;
                pdf_RunPage(c, 0);
            }
            pdf_FreeLayer();
            pdf_AttachReader(nullptr);
            pdf_FreeFileRecord(r);
        }
        if (s) PS_ReleaseStream(s);
    }
    pdf_EndInterpreter(c);
    PS_EndContext(c);
    FLR_FileSpec spec;
    if (writeInput(pdf, &spec)) {
        loadAsDocument(spec, false);
        loadAsDocument(spec, true);
    }
    // The boxes a damaged document shows are journalled: kept from one input to the next
    // they would read as a leak, and every input with new coverage would be checked again.
    os::journal::Clear();
    return 0;
}
