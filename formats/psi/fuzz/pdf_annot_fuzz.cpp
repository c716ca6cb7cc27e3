// An annotation dictionary, an appearance stream (its dictionary entries and content) and a
// pop-up dictionary from the input, on a one-page PDF opened through the document entry: the
// page loaded with a small budget, so that the reader and the driver make their elements, and
// the document released; nothing may stay allocated. Input: the four parts separated by NUL
// bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver.h"
#include "pdfdyna.h"
#include "tests/pdf_make_util.h"
#include "vx/rmm.h"

namespace {
int32_t blocks() {
    int32_t n, all, peak, r1, r2;
    RMM_GetRMMStatistics(&n, &all, &peak, &r1, &r2);
    return n;
}

std::string buildPdf(const std::string parts[4]) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 300] >>",
        "<< /Type /Page /Parent 2 0 R /Annots [4 0 R 4 0 R] >>",
        parts[0],
        "<< /Type /XObject /Subtype /Form " + parts[1] + " /Length " + std::to_string(parts[2].size()) + " >>\nstream\n" +
            parts[2] + "\nendstream",
        parts[3],
        "<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
    };
    return psi_pdf::makePdf(objects);
}

void run(const FLR_FileSpec& spec) {
    PdfDocument* d = pdf_CreateDocument(&spec, 1200);
    if (!d) return;
    PsiPageRequest r{0, nullptr, nullptr};
    pdf_PageCallback(3, d, reinterpret_cast<intptr_t>(&r));
    pdf_PageCallback(1, d, 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 17)) return 0;
    static const std::string folder = [] {
        const char* t = std::getenv("TMPDIR");
        return std::string(t && *t ? t : "/tmp");
    }();
    static const std::string name = "pdf_annot_fuzz_" + std::to_string(getpid()) + ".pdf";
    psdrv_SetPageBudget(200000, 3000);
    std::string parts[4];
    psi_pdf::splitAtNuls(data, size, parts, 4);
    const std::string pdf = buildPdf(parts);
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
    std::fclose(f);
    FLR_FileSpec spec{};
    std::snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
    if (written) {
        // The first run fills the settings and font caches that live for the process; the
        // same document again must leave nothing behind.
        run(spec);
        const int32_t before = blocks();
        run(spec);
        if (blocks() != before) std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
