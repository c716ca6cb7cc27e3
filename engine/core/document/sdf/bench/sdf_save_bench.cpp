// Saving a 200-page 300-dpi G4 document as the compressed native file and reading it back,
// beside tiffcp copying the same pages, in one run. Prints both times, the ratio (ours /
// tiffcp), per round the save and reload's own peak memory and the resident memory left over
// the start (which should stay flat), and whether the reload read
// any layer body (it should read none).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "document/doc/bench/doc_bench_util.h"
#include "document/doc/doc_internal.h"
#include "document/sdf/sdf_internal.h"
#include "os/folders.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace {

using docbench::Now;
using docbench::ResidentKB;
using docbench::Run;

// 200 letter pages at 300 dpi: tiffcp repeats one G4 page of ruled text-like strokes.
bool MakePages(const std::string& dir, const std::string& out) {
    std::string draw;
    for (int y = 200; y < 3100; y += 45) draw += " -draw 'rectangle 200," + std::to_string(y) + " 2350," + std::to_string(y + 12) + "'";
    return docbench::RepeatG4Page(dir, out, "-size 2550x3300 xc:white -fill black" + draw + " -draw 'circle 1275,1650 1275,2400'",
                                  300, 200);
}

OBJ_Object* Storage(const std::string& dir, const std::string& name) {
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
    return FLR_CreateFileStorage(&spec, 0, 0);
}

// Opens the TIFF, saves it as the native file, reads that back: the pages read back, and
// how many layers the reload left unread.
int OurRound(const std::string& dir, double& save, double& load, int& unread) {
    OBJ_Object* source = Storage(dir, "pages.tif");
    OBJ_Object* doc = DOC_CreateDocumentObj(nullptr, "Pages", source, 0);
    OBJ_DestroyObjectTrace(source, VX_HERE);
    if (!doc) return 0;
    ISL_SetProperty(doc, DOC_PROP_TARGET, VXLPARAM(Storage(dir, "pages.smf")));
    ISL_SetProperty(doc, DOC_PROP_SAVE_FORMAT, FMT_MPAGE_SMF_V30);
    double t0 = Now();
    VXSTATUS r = DOC_SaveDocument(doc, 2, 0);
    double t1 = Now();
    OBJ_DestroyObjectTrace(doc, VX_HERE);
    if (r != 0) return 0;
    OBJ_Object* target = Storage(dir, "pages.smf");
    VXSTATUS status = 0;
    double t2 = Now();
    OBJ_Object* again = vx::doc::openNative(nullptr, "Again", target, &status);
    double t3 = Now();
    OBJ_DestroyObjectTrace(target, VX_HERE);
    save = t1 - t0;
    load = t3 - t2;
    int pages = 0;
    unread = 0;
    for (OBJ_Object* p = again ? OBJ_GetFirstChildTrace(again, VX_HERE) : nullptr; p; p = OBJ_GetNextSiblingTrace(p, VX_HERE)) {
        ++pages;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(p, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            unread += ISL_GetProperty(l, DOC_PROP_RASTER_DATA) == 0;
    }
    if (again) OBJ_DestroyObjectTrace(again, VX_HERE);
    return pages;
}

} // namespace

int main(int argc, char** argv) {
    docbench::StartEngine(argc, argv);
    FMT_BuildFormatList();
    std::string dir = "/tmp/sdf_save_bench." + std::to_string(getpid()), tif = dir + "/pages.tif";
    docbench::RemoveAtExit removeDir{dir};
    if (!MakePages(dir, tif)) {
        printf("could not make the 200-page document\n");
        return 1;
    }
    const int rounds = 3;
    double ours = 1e9, peer = 1e9, saveBest = 1e9, loadBest = 1e9;
    int pages = 0, unread = 0;
    const long start = ResidentKB();
    for (int r = 0; r < rounds; r++) {
        double save = 0, load = 0;
        docbench::ResetPeak();
        const long before = docbench::PeakKB();   // what was resident at the reset
        pages = OurRound(dir, save, load, unread);
        // The kernel's counters lag by a few pages, which can put the peak just under the start.
        const long peak = std::max(0L, docbench::PeakKB() - before);
        double t0 = Now();
        Run("tiffcp " + tif + " " + dir + "/copy.tif");
        double t1 = Now();
        ours = std::min(ours, save + load);
        saveBest = std::min(saveBest, save);
        loadBest = std::min(loadBest, load);
        peer = std::min(peer, t1 - t0);
        printf("round %d: save and reload's peak +%ld KB, resident %+ld KB over the start\n", r + 1, peak,
               ResidentKB() - start);
    }
    printf("pages read back %d, layers left unread by the reload %d\n", pages, unread);
    printf("save %.1f ms + reload %.1f ms = %.1f ms; tiffcp %.1f ms; ratio %.2f (best of %d)\n", saveBest * 1e3,
           loadBest * 1e3, ours * 1e3, peer * 1e3, ours / peer, rounds);
    return pages == 200 && unread == 200 ? 0 : 1;
}
