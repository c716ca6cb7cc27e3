// Opening a 1,000-page G4 fax as a document (one page per image, nothing decoded) beside
// libtiff walking the same file's directories, in one run. Prints both times, the ratio
// (ours / libtiff) and per round the open's own peak memory and the resident memory left
// over the start, which should stay flat.
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "doc_bench_util.h"
#include "os/folders.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace {

using docbench::Now;
using docbench::ResidentKB;
using docbench::Run;

// 1,000 pages: tiffcp repeats one G4 page of a letter at 200 dpi.
bool MakeFax(const std::string& dir, const std::string& out) {
    return docbench::RepeatG4Page(dir, out,
                                  "-size 1700x2200 xc:white -fill black -draw 'rectangle 100,100 1600,140' "
                                  "-draw 'circle 850,1100 850,1500'",
                                  200, 1000);
}

int OurOpen(const std::string& dir) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "fax1000.tif");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* doc = DOC_CreateDocumentObj(nullptr, "Fax", storage, 0);
    int pages = 0;
    // Counting without loading: the pages are in memory already, their layers hold headers.
    for (OBJ_Object* p = doc ? OBJ_GetFirstChildTrace(doc, VX_HERE) : nullptr; p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
        ++pages;
    if (doc) OBJ_DestroyObjectTrace(doc, VX_HERE);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return pages;
}

int TiffWalk(const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return 0;
    int n = 0;
    do {
        uint32_t w = 0, h = 0;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        n += w && h;
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    docbench::StartEngine(argc, argv);
    TIFFSetWarningHandler(nullptr);
    std::string dir = "/tmp/doc_open_bench." + std::to_string(getpid()), tif = dir + "/fax1000.tif";
    docbench::RemoveAtExit removeDir{dir};
    if (!MakeFax(dir, tif)) {
        printf("could not make the 1,000-page fax\n");
        return 1;
    }
    const int rounds = 5;
    double ours = 1e9, peer = 1e9;
    int ourPages = 0, peerPages = 0;
    const long start = ResidentKB();
    for (int r = 0; r < rounds; r++) {
        docbench::ResetPeak();
        const long before = docbench::PeakKB();   // what was resident at the reset
        double t0 = Now();
        ourPages = OurOpen(dir);
        double t1 = Now();
        // The kernel's counters lag by a few pages, which can put the peak just under the start.
        const long peak = std::max(0L, docbench::PeakKB() - before);
        peerPages = TiffWalk(tif);
        double t2 = Now();
        ours = std::min(ours, t1 - t0);
        peer = std::min(peer, t2 - t1);
        printf("round %d: open's peak +%ld KB, resident %+ld KB over the start\n", r + 1, peak, ResidentKB() - start);
    }
    printf("pages: ours %d, libtiff %d\n", ourPages, peerPages);
    printf("open 1,000 pages: ours %.2f ms, libtiff directory walk %.2f ms, ratio %.2f (best of %d)\n",
           ours * 1e3, peer * 1e3, ours / peer, rounds);
    return ourPages == peerPages ? 0 : 1;
}
