// A job ticket's text of pipe stages, "Mirror() Deskew(0.7) Despeckle(4,2) Crop(SizeA4,0)",
// run on an A0 drawing at 400 dpi beside libtiff decoding and re-encoding the same G4 strips,
// in one run. Prints both times and the ratio; the text reads and writes the raster once.
#include <tiffio.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/doc/bench/doc_bench_util.h"
#include "os/folders.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/csl_rasterize.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace win = os::window;

namespace {

// An A0 sheet at 400 dpi (13,244 x 18,724) with a drawing's grid lines and boxes, written
// by numpy (ImageMagick's pixel cache refuses sheets this large).
bool MakeDrawing(const std::string& dir, const std::string& tif) {
    const std::string pbm = dir + "/a0.pbm", py = dir + "/a0.py";
    FILE* f = nullptr;
    if (docbench::Run("mkdir -p " + dir) != 0 || !(f = fopen(py.c_str(), "w"))) return false;
    // All marks stay inside the sheet: at i = 39, x is 12390 and y is 17560, so the box ends at
    // column 12640 and row 17860. packbits puts eight pixels in a byte and pads each row, here
    // 13244 pixels to 1656 bytes, as a P4 file requires.
    fputs("import sys, numpy as np\n"
          "w, h = 13244, 18724\n"
          "a = np.zeros((h, w), np.uint8)\n"
          "for i in range(40):\n"
          "    x, y = 300 + i * 310, 400 + i * 440\n"
          "    a[300:18400, x:x + 5] = 1\n"
          "    a[y:y + 5, 300:12900] = 1\n"
          "    a[y + 100:y + 300, x + 100:x + 104] = 1\n"
          "    a[y + 100:y + 104, x + 100:x + 250] = 1\n"
          "open(sys.argv[1], 'wb').write(b'P4\\n%d %d\\n' % (w, h) + np.packbits(a, axis=1).tobytes())\n",
          f);
    // Closing flushes the script to disk before python3 opens it.
    fclose(f);
    return docbench::Run("/usr/bin/python3 " + py + " " + pbm) == 0 &&
           docbench::Run("ppm2tiff -c g4 -R 400 " + pbm + " " + tif + " 2>/dev/null") == 0;
}

// Returns the seconds spent in BTCH_ProcessOperations alone, or -1 when the page cannot be made,
// the result has the wrong size or the call reports an error. Each call builds a new page from the
// file, so no round starts from an already processed raster.
double Ours(OBJ_Object* docwin, const std::string& tif) {
    FLR_FileSpec spec{};
    // The path is cut at its last slash: "/tmp/x/a0.tif" gives the folder "/tmp/x" and the name
    // "a0.tif".
    const size_t slash = tif.rfind('/');
    snprintf(spec.folder, sizeof spec.folder, "%s", tif.substr(0, slash).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", tif.substr(slash + 1).c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* page = storage ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 0) : nullptr;
    // Given up before the page is checked, so the early return below does not leave it behind.
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (!page) return -1;
    VIW_BindDocToDocwin(docwin, page);
    VIW_DisplayComponent(docwin);
    DOC_LoadAllData(page);
    // Binding, displaying and loading are done by now and stay out of the measured time.
    const double t0 = docbench::Now();
    int16_t step = 0;
    OBJ_Object* rw = nullptr;
    OBJ_Object* tw = nullptr;
    const int32_t r = BTCH_ProcessOperations(docwin, page, "Mirror() Deskew(0.7) Despeckle(4,2) Crop(SizeA4,0)", &rw,
                                             &tw, &step);
    const double t = docbench::Now() - t0;
    // The result is an A4 sheet at 400 dpi, or the run did not do its work.
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
    const Header* h = layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER))) : nullptr;
    // 210 x 297 mm at 400 dpi is 210 / 25.4 * 400 = 3307 by 297 / 25.4 * 400 = 4677 pixels.
    // Without this check a run that skipped the crop could still report a time.
    if (!h || h->width != 3307 || h->length != 4677) {
        printf("unexpected result %d x %d\n", h ? h->width : -1, h ? h->length : -1);
        return -1;
    }
    return r == 0 ? t : -1;
}

// libtiff reads every G4 strip and writes it again as G4.
double Peer(const std::string& tif, const std::string& out) {
    // The clock starts before the files are opened, so this side's time includes opening and
    // closing them, unlike the time taken in Ours.
    const double t0 = docbench::Now();
    TIFF* in = TIFFOpen(tif.c_str(), "r");
    TIFF* o = TIFFOpen(out.c_str(), "w");
    if (!in || !o) return -1;
    uint32_t w = 0, h = 0, rps = 0;
    TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
    // The output takes over the input's rows per strip, so strip s of one file covers the same
    // rows as strip s of the other and the loop can copy them one to one.
    TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rps);
    TIFFSetField(o, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(o, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(o, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(o, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(o, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(o, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(o, TIFFTAG_ROWSPERSTRIP, rps);
    // Sized for one full decoded strip. The last strip may hold fewer rows, so the write passes on
    // n, the bytes really decoded, instead of the buffer's size.
    std::vector<uint8_t> buf(TIFFStripSize(in));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(in); s++) {
        const tsize_t n = TIFFReadEncodedStrip(in, s, buf.data(), tsize_t(buf.size()));
        if (n < 0 || TIFFWriteEncodedStrip(o, s, buf.data(), n) < 0) return -1;
    }
    TIFFClose(in);
    // Closing writes out the pending data and the TIFF directory, so it has to come before the
    // final clock reading.
    TIFFClose(o);
    return docbench::Now() - t0;
}

} // namespace

int main(int argc, char** argv) {
    docbench::StartEngine(argc, argv);
    // Keeps libtiff's warnings out of the bench's output; its error handler stays in place.
    TIFFSetWarningHandler(nullptr);
    DOC_InstallObjectHooks();
    CSL_CreateCommandList();
    CFG_UIsetConfigure(26, 1);
    const std::string dir = "/tmp/btch_bench." + std::to_string(getpid()), tif = dir + "/a0.tif";
    // Declared before the first step that can fail, so its scope covers every return below.
    docbench::RemoveAtExit removeDir{dir};
    if (!MakeDrawing(dir, tif)) {
        printf("could not make the A0 drawing (convert and ppm2tiff)\n");
        return 1;
    }
    win::RegisterClass("VxBenchPlain", nullptr);
    const VXHANDLE plain = win::CreateWindow("VxBenchPlain", "", 0, 0, win::Rect{0, 0, 800, 600});
    OBJ_Object* docwin = nullptr;
    if (VIW_CreateDocwin(plain, &docwin) != 0) return 1;
    // Start values far above a real run, so the first round replaces both.
    double ours = 1e9, peer = 1e9;
    // The two sides take turns and each keeps its fastest of three rounds, so a passing load on
    // the machine distorts the ratio less. One failed run on either side ends the bench.
    for (int round = 0; round < 3; round++) {
        const double a = Ours(docwin, tif), b = Peer(tif, dir + "/copy.tif");
        if (a < 0 || b < 0) {
            printf("a run failed (ours %.3f, libtiff %.3f)\n", a, b);
            return 1;
        }
        ours = std::min(ours, a), peer = std::min(peer, b);
    }
    // The target is only printed: a ratio of 2.50 still exits with 0, and a nonzero exit means
    // that the setup or a run failed.
    printf("batch text on A0 at 400 dpi: ours %.3f s, libtiff decode+encode %.3f s, ratio %.2f (target <= 2)\n", ours,
           peer, ours / peer);
    return 0;
}
