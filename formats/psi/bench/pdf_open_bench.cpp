// Opening a PDF file (trailer, cross-reference data, page tree) beside pdfinfo on the same
// file, in one run: a 2,000-page file made with qpdf from pstoedit's manual, classic and with
// object streams, and a 1,611-page text document made by pdfTeX (object streams, a page tree
// of its own shape). Both sides are whole processes printing the page count (ours: this
// program again with --open), pinned to the same two cores, taking turns, eleven pairs.
// Prints each side's median and peak memory, and the median and range of ours / peer.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../engine/core/testsupport/child_run.h"
#include "FFs.h"
#include "pdf.h"
#include "ps.h"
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
    const std::string d = dir;
    const std::string base = d + "/big.pdf", os = d + "/big_os.pdf", tex = d + "/pdftex.pdf";
    // 23 pages x 87 copies, cut to 2,000.
    std::string cmd = "qpdf --empty --pages";
    for (int k = 0; k < 87; ++k) cmd += std::string(" ") + manual;
    cmd += " -- " + d + "/all.pdf && qpdf --empty --pages " + d + "/all.pdf 1-2000 -- " + base +
           " && qpdf --object-streams=generate " + base + " " + os;
    if (std::system(cmd.c_str()) != 0) return 1;
    std::vector<std::string> files = {base, os};
    // Plain pdfTeX with everything but streams in object streams, as a LaTeX run writes it.
    if (::access("/usr/bin/pdftex", X_OK) == 0) {
        std::FILE* f = std::fopen((d + "/pdftex.tex").c_str(), "w");
        if (f) {
            std::fputs("\\pdfobjcompresslevel=2 \\pdfminorversion=5 \\count255=0\n"
                       "\\def\\para{The page tree of a long document is walked as far as the page asked for. }\n"
                       "\\long\\def\\onepage{\\noindent Page \\the\\count255. \\para\\para\\para\\par\\vfill\\eject}\n"
                       "\\loop\\ifnum\\count255<1611 \\advance\\count255 by 1 \\onepage\\repeat\n\\bye\n",
                       f);
            std::fclose(f);
            if (std::system(("cd '" + d + "' && pdftex -interaction=batchmode pdftex.tex >/dev/null 2>&1").c_str()) == 0)
                files.push_back(tex);
        }
    }
    if (files.size() < 3) std::printf("pdftex is missing or failed: no pdfTeX row\n");
    // Its own path: under taskset, /proc/self/exe would name taskset.
    char exe[4096];
    const ssize_t got = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (got <= 0) return 1;
    const std::string self(exe, size_t(got));
    for (const std::string& f : files) {
        vxtest::PairedRuns runs;
        for (int i = 0; i < 11 && runs.ok; ++i) {
            const vxtest::ChildRun a = vxtest::RunChild(vxtest::Pinned(vxtest::BenchCores("13,14"), {self, "--open", f}));
            const vxtest::ChildRun b = vxtest::RunChild(vxtest::Pinned(vxtest::BenchCores("13,14"), {"/usr/bin/pdfinfo", f}));
            runs.Take(a, b);
        }
        std::printf("%s: %s (target 1.0)\n", f.c_str(), runs.Line("pdfinfo").c_str());
    }
    std::system(("rm -rf '" + d + "'").c_str());
    return 0;
}
