// PDF page writing beside img2pdf: a 100-page Group 4 TIFF written as a PDF by copying its
// coded strips (header, strip, rewrite per page), and img2pdf on the same file, in one run.
// Both sides are whole processes writing a PDF of the same pages into the same folder (ours
// is this program's --write mode), three runs each, alternately; the fastest counts, and
// each side's peak is its child's. Both PDFs are checked by qpdf after the clock.
//   build-*/engine/mark_pdf_bench [pages]
//   build-*/engine/mark_pdf_bench --write OUT.pdf IN.tif   (our side alone)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../core/testsupport/child_run.h"
#include "mark_headers.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace {

FLR_FileSpec Spec(const std::string& path) {
    FLR_FileSpec s{};
    const size_t slash = path.rfind('/');
    snprintf(s.folder, sizeof s.folder, "%s", path.substr(0, slash).c_str());
    snprintf(s.name, sizeof s.name, "%s", path.substr(slash + 1).c_str());
    return s;
}

// Our side: read the TIFF's pages, write each page's strip into the PDF.
bool WriteOurs(const std::string& tif, const std::string& pdf) {
    FLR_FileSpec in = Spec(tif), out = Spec(pdf);
    OBJ_Object* src = nullptr;
    if (FLR_OpenFile(&in, FLR_READ | FLR_RANDOM, &src) != 0) return false;
    OBJ_Object* first = HEL_AllocateHeader();
    if (HEL_ReadSpecialFormatHeader(first, 768, src) != 0) return false;
    int32_t total = 0;
    for (OBJ_Object* o = first; o; o = HEL_QueryNext(o)) ++total;
    OBJ_Object* dst = nullptr;
    if (FLR_OpenFile(&out, FLR_CREATE, &dst) != 0) return false;
    OBJ_Object* pageObj = HEL_AllocateHeader();
    Header* page = HEL_Data(pageObj);
    std::vector<uint8_t> strip;
    bool ok = true;
    int32_t index = 0;
    for (OBJ_Object* o = first; o && ok; o = HEL_QueryNext(o), ++index) {
        const Header* h = HEL_Data(o);
        page->format = 32768 | (h->format & 0xFF);
        page->width = h->width, page->length = h->length;
        page->xres = h->xres, page->yres = h->yres;
        page->negative = h->negative;
        page->colours = h->colours;
        page->pageNumber = index;
        memcpy(page->formatArea, &total, 4);
        int32_t high = 0;
        const int32_t start = FLR_Seek(dst, 0, &high, FLR_SEEK_CUR);
        ok = helpdf_WriteHeader(page, dst) == 0;
        strip.resize(h->stripByteCounts[0]);
        high = 0;
        FLR_Seek(src, int32_t(h->stripOffsets[0]), &high, FLR_SEEK_SET);
        ok = ok && FLR_Read(src, strip.data(), int32_t(strip.size())) == int32_t(strip.size());
        ok = ok && FLR_HugeWrite(dst, strip.data(), int32_t(strip.size())) == int32_t(strip.size());
        ok = ok && ihel_ReWritePDF(page, dst, start) == 0;
    }
    page->colours = nullptr;
    ihel_DestroyPDFObjects(&page->pdfObjects);
    OBJ_DestroyObjectTrace(pageObj, VX_HERE);
    OBJ_DestroyObjectTrace(first, VX_HERE);
    FLR_Close(dst);
    FLR_Close(src);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--write") == 0) {
        MSG_Login(nullptr, MSG_MODE_QUIET);
        HEL_OpenHeaderLib();
        return WriteOurs(argv[3], argv[2]) ? 0 : 1;
    }
    const int pages = argc > 1 ? atoi(argv[1]) : 100;
    if (pages < 1) return 1;
    const std::string d = std::filesystem::temp_directory_path().string() + "/vx_pdf_bench_" + std::to_string(getpid());
    // The folder goes on every way out.
    struct RemoveAtExit {
        std::string dir;
        ~RemoveAtExit() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } removeDir{d};
    std::filesystem::create_directories(d);
    const std::string tif = d + "/pages.tif";
    // One letter page of text at 300 dpi, repeated into a 100-page file.
    // Lines of text drawn by PIL at letter size, as a scanned page would carry.
    const std::string py = "from PIL import Image, ImageDraw, ImageFont\n"
                           "im = Image.new('1', (2550, 3300), 1)\n"
                           "dr = ImageDraw.Draw(im)\n"
                           "try:\n"
                           "    f = ImageFont.truetype('DejaVuSans.ttf', 30)\n"
                           "except OSError:\n"
                           "    f = ImageFont.load_default()\n"
                           "for i in range(70):\n"
                           "    dr.text((200, 200 + 40 * i), 'Line %d of the sample letter: the quick brown fox jumps over the lazy dog, 0123456789.' % i, font=f, fill=0)\n"
                           "im.save('" + d + "/one.png')\n";
    {
        FILE* t = fopen((d + "/page.py").c_str(), "w");
        if (!t) return 1;
        fputs(py.c_str(), t);
        fclose(t);
    }
    if (system(("/usr/bin/python3 " + d + "/page.py").c_str()) != 0) return 1;
    const std::string cmd = "convert " + d + "/one.png -density 300 -units PixelsPerInch -monochrome -compress Group4 "
                            "-define tiff:rows-per-strip=4000 " + d + "/one.tif";
    if (system(cmd.c_str()) != 0) return 1;
    std::string list;
    for (int i = 0; i < pages; ++i) list += " " + d + "/one.tif";
    if (system(("tiffcp" + list + " " + tif).c_str()) != 0) return 1;

    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string ours = d + "/ours.pdf", theirs = d + "/img2pdf.pdf";
    vxtest::ChildRun a, b;
    for (int i = 0; i < 3; ++i) {
        // Each run writes a new file, as the other side's did.
        std::filesystem::remove(ours);
        std::filesystem::remove(theirs);
        const vxtest::ChildRun x = vxtest::RunChild({self, "--write", ours, tif});
        const vxtest::ChildRun y = vxtest::RunChild({"img2pdf", "-o", theirs, tif});
        if (x.seconds < 0 || y.seconds < 0) {
            printf("pdf write, %d G4 pages: %s failed\n", pages, x.seconds < 0 ? "ours" : "img2pdf");
            return 1;
        }
        a.seconds = i ? std::min(a.seconds, x.seconds) : x.seconds;
        b.seconds = i ? std::min(b.seconds, y.seconds) : y.seconds;
        a.peakKb = std::max(a.peakKb, x.peakKb);
        b.peakKb = std::max(b.peakKb, y.peakKb);
    }
    // Both files are read back whole: a fast writer of a broken file is no figure.
    const bool okOurs = vxtest::RunChild({"qpdf", "--check", ours}).seconds >= 0;
    const bool okTheirs = vxtest::RunChild({"qpdf", "--check", theirs}).seconds >= 0;
    const auto size = [](const std::string& p) { return double(std::filesystem::file_size(p)); };
    printf("pdf write, %d G4 pages, both whole processes: ours %.3f s (%s, peak %.1f MiB), img2pdf %.3f s (%s, peak %.1f MiB); "
           "time ours/img2pdf %.2fx; size ours %.0f B, img2pdf %.0f B (%+.2f%%)\n",
           pages, a.seconds, okOurs ? "qpdf ok" : "qpdf FAILED", a.peakKb / 1024.0, b.seconds,
           okTheirs ? "qpdf ok" : "qpdf FAILED", b.peakKb / 1024.0, a.seconds / b.seconds, size(ours), size(theirs),
           100.0 * (size(ours) / size(theirs) - 1));
    return okOurs ? 0 : 1;
}
