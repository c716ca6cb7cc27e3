// Opening a PDF file (trailer, cross-reference data, page tree) beside pdfinfo on the same
// file, in one run: a 2,000-page file made with qpdf from pstoedit's manual, classic and with
// object streams. Prints each time and ours / peer.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "interp/FFs.h"
#include "interp/pdf.h"
#include "interp/ps.h"
#include "os/folders.h"

namespace {
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
int openOnce(const std::string& path) {
    PsContext* c = PS_NewContext();
    int pages = -1;
    if (c && pdf_StartInterpreter(c, 1) == 0) {
        PsStream* s = PS_OpenFileStream(path.c_str(), 1);
        PdfFileRecord* r = s ? pdf_OpenFileRecord(s) : nullptr;
        if (r) {
            pdf_AttachReader(r);
            if (pdf_RunTrailerExtent(r) == 0 && pdf_ReadTrailer(c, s, "", 0) == 0 && pdf_ReadPageTree(c) == 0)
                pages = g_pdf.pageCount;
            pdf_FreeLayer();
            pdf_FreeFileRecord(r);
        }
        if (s) PS_ReleaseStream(s);
    }
    if (c) PS_EndContext(c);
    return pages;
}
}  // namespace

int main() {
    const char* manual = "/usr/share/doc/pstoedit/pstoedit.pdf";
    if (::access(manual, R_OK) != 0 || ::access("/usr/bin/qpdf", X_OK) != 0 || ::access("/usr/bin/pdfinfo", X_OK) != 0) {
        std::printf("needs pstoedit's manual, qpdf and pdfinfo\n");
        return 0;
    }
    os::folders::SetEngine(VX_ENGINE_DIR);
    char dir[] = "/tmp/pdfbenchXXXXXX";
    if (!::mkdtemp(dir)) return 1;
    const std::string base = std::string(dir) + "/big.pdf", os = std::string(dir) + "/big_os.pdf";
    // 23 pages x 87 copies, cut to 2,000.
    std::string cmd = "qpdf --empty --pages";
    for (int k = 0; k < 87; ++k) cmd += std::string(" ") + manual;
    cmd += " -- " + std::string(dir) + "/all.pdf && qpdf --empty --pages " + dir + "/all.pdf 1-2000 -- " + base +
           " && qpdf --object-streams=generate " + base + " " + os;
    if (std::system(cmd.c_str()) != 0) return 1;
    for (const std::string& f : {base, os}) {
        const int runs = 5;
        int pages = 0;
        double t0 = now();
        for (int i = 0; i < runs; ++i) pages = openOnce(f);
        const double ours = (now() - t0) / runs;
        t0 = now();
        for (int i = 0; i < runs; ++i) std::system(("pdfinfo '" + f + "' > /dev/null").c_str());
        const double peer = (now() - t0) / runs;
        std::printf("%s: %d pages, ours %.4f s, pdfinfo %.4f s, ours / peer %.2f\n", f.c_str(), pages, ours, peer,
                    ours / peer);
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return 0;
}
