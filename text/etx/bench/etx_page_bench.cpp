// Laying out every page of a generated 300-page RTF (paragraphs, two-column sections,
// headers) with output, beside LibreOffice converting the same file to PDF, in one run.
// LibreOffice's start-up, measured on an empty file, is printed beside its time.
//
//   etx_page_bench [pages]
#include "etxfdoc.h"
#include "etxsrc.h"

#include "vx/eel.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "vx/fmt.h"

namespace {

// Builds a repeatable RTF text in memory, times the etx library laying it out sheet by sheet, then
// times soffice converting the same text from a scratch directory. Both input files are written
// before the first clock starts, so the library's time covers reading from memory, layout and
// sheet creation, while the converter's also covers process start and file access. The sheet count
// and the PDF's page count are printed together, since the two layouts need not agree. A failed
// conversion of the document ends the run with exit code 1.
std::string Rtf(int pages) {
    std::string r = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\fs24\\widowctrl"
                    "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440"
                    "{\\header\\pard\\qc Raster page header\\par}{\\footer\\pard\\qc footer\\par}\n";
    const char* words[] = {"imaging", "drawing", "raster", "vector", "engine", "scan", "layer", "page", "sheet", "plot"};
    uint32_t seed = 12345;
    // About three pages of text per section, a two-column section every other one.
    const int sections = std::max(1, pages / 3);
    for (int s = 0; s < sections; ++s) {
        // The first section has nothing before it to close, so it carries no \sect. With 300 pages
        // there are 100 sections, and the 50 with odd s get two columns.
        r += s % 2 ? "\\sect\\sectd\\sbkpage\\cols2 " : (s ? "\\sect\\sectd\\sbkpage " : "\\sectd ");
        for (int k = 0; k < 18; ++k) {
            r += k % 5 == 0 ? "\\pard\\qj\\keepn " : "\\pard\\qj ";
            for (int w = 0; w < 80; ++w) {
                // The fixed seed and wrapping unsigned arithmetic give the same words on every
                // run. The index comes from the high bits because the low bits of such a generator
                // repeat quickly.
                seed = seed * 1103515245u + 12345u;
                r += words[(seed >> 16) % 10];
                r += ' ';
            }
            r += "\\par\n";
        }
    }
    return r + "}\n";
}

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

double Convert(const std::string& dir, const std::string& name) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string cmd = "cd " + dir + " && timeout 900 soffice -env:UserInstallation=file://" + dir +
                            "/profile --headless --convert-to pdf " + name + " >/dev/null 2>&1";
    // A non-zero status, also the one timeout gives when it expires, becomes -1, which no real
    // duration can be.
    if (std::system(cmd.c_str()) != 0) return -1;
    return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, and max raises that to one page.
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    char tmpl[] = "/tmp/etx-page-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    const std::string rtf = Rtf(pages);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // soffice opens it.
    std::ofstream(dir + "/doc.rtf") << rtf;
    std::ofstream(dir + "/empty.rtf") << "{\\rtf1 }";

    const auto t0 = std::chrono::steady_clock::now();
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    etx::EtxSrcAppendRtf(s, rtf.data(), int32_t(rtf.size()));
    etx::EtxSrcAppendRtf(s, nullptr, 0);
    etx::EtxFmtDoc* d = etx::EtxFmtDocCreate(s, FMT_RTF, 1);
    int laid = 0;
    for (; laid < 100000; ++laid) {
        EEL_OBJECT* e = nullptr;
        if (!etx::EtxFmtDocSheet(d, laid, &e)) break;
        if (e) EEL_DestroyObject(e);
    }
    // The document owns its source, so s is released here and must not be destroyed separately.
    etx::EtxFmtDocRelease(d);
    const double ours = Seconds(t0);

    Convert(dir, "empty.rtf");  // the profile is made once, outside both measures
    const double startup = Convert(dir, "empty.rtf");
    const double peer = Convert(dir, "doc.rtf");
    std::string info;
    // This has to run before the directory is removed. Without pdfinfo the string stays empty and
    // the count prints as 0.
    if (FILE* p = popen(("pdfinfo " + dir + "/doc.pdf 2>/dev/null | sed -n 's/^Pages: *//p'").c_str(), "r")) {
        char line[64] = {};
        if (fgets(line, sizeof line, p)) info = line;
        pclose(p);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (peer <= 0) {
        std::fprintf(stderr, "LibreOffice did not convert the file\n");
        return 1;
    }
    std::printf("pages: ours %d, LibreOffice %d\n", laid, std::atoi(info.c_str()));
    std::printf("ours %.3f s, LibreOffice %.3f s (start-up %.3f s)\n", ours, peer, startup);
    std::printf("ours / LibreOffice: %.3f\n", ours / peer);
    return 0;
}
