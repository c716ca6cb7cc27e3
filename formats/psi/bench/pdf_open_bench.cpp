// Opening a PDF file (trailer, cross-reference data, page tree) beside pdfinfo on the same
// file, in one run: a 2,000-page file made with qpdf from pstoedit's manual, classic and with
// object streams. Both sides are whole processes printing the page count (ours: this program
// again with --open), taking turns, fastest of five. Prints each time and ours / peer.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../../../engine/core/testsupport/child_run.h"
#include "interp/FFs.h"
#include "interp/pdf.h"
#include "interp/ps.h"
#include "os/folders.h"

namespace {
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

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) {
        os::folders::SetEngine(VX_ENGINE_DIR);
        const int pages = openOnce(argv[2]);
        std::printf("Pages: %d\n", pages);
        return pages > 0 ? 0 : 1;
    }
    const char* manual = "/usr/share/doc/pstoedit/pstoedit.pdf";
    if (::access(manual, R_OK) != 0 || ::access("/usr/bin/qpdf", X_OK) != 0 || ::access("/usr/bin/pdfinfo", X_OK) != 0) {
        std::printf("needs pstoedit's manual, qpdf and pdfinfo\n");
        return 0;
    }
    char dir[] = "/tmp/pdfbenchXXXXXX";
    if (!::mkdtemp(dir)) return 1;
    const std::string base = std::string(dir) + "/big.pdf", os = std::string(dir) + "/big_os.pdf";
    // 23 pages x 87 copies, cut to 2,000.
    std::string cmd = "qpdf --empty --pages";
    for (int k = 0; k < 87; ++k) cmd += std::string(" ") + manual;
    cmd += " -- " + std::string(dir) + "/all.pdf && qpdf --empty --pages " + dir + "/all.pdf 1-2000 -- " + base +
           " && qpdf --object-streams=generate " + base + " " + os;
    if (std::system(cmd.c_str()) != 0) return 1;
    const std::string self = "/proc/self/exe";
    for (const std::string& f : {base, os}) {
        double ours = 1e9, peer = 1e9;
        long oursKb = 0, peerKb = 0;
        for (int i = 0; i < 5; ++i) {
            const vxtest::ChildRun a = vxtest::RunChild({self, "--open", f});
            const vxtest::ChildRun b = vxtest::RunChild({"/usr/bin/pdfinfo", f});
            if (a.seconds < 0 || b.seconds < 0) {
                std::printf("%s: %s failed\n", f.c_str(), a.seconds < 0 ? "ours" : "pdfinfo");
                break;
            }
            ours = std::min(ours, a.seconds), peer = std::min(peer, b.seconds);
            oursKb = std::max(oursKb, a.peakKb), peerKb = std::max(peerKb, b.peakKb);
        }
        std::printf("%s: ours %.4f s (%ld KB), pdfinfo %.4f s (%ld KB), ours / peer %.2f\n", f.c_str(), ours, oursKb,
                    peer, peerKb, ours / peer);
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return 0;
}
