// Outside bytes as metafile bits: both handle makers, the palette and header readers, the
// player into a small context (at one to one and turned), and both conversions. Objects
// and handles never outlive the run.
#include "os/font.h"
#include "os/metafile.h"

#include <cstdint>
#include <vector>

using namespace os::gdi;
using namespace os::metafile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Text is drawn in the one family the dialog and default fonts map onto: a scan of every
    // installed face would cost the first run more than its time limit.
    static bool once = [] {
        os::font::SetFontFolders({"/usr/share/fonts/truetype/dejavu"});
        return true;
    }();
    (void)once;
    static const size_t baseline = ObjectCount();
    if (size > UINT32_MAX) return 0;
    uint32_t n = static_cast<uint32_t>(size);
    HDC dc = CreateCompatibleDC(0);
    HDC screen = GetDC(0);
    HBITMAP bm = os::bitmap::CreateCompatibleBitmap(screen, 64, 48);
    ReleaseDC(0, screen);
    HBITMAP old = SelectObject(dc, bm);
    Rect r{0, 0, 64, 48};
    if (HENHMETAFILE emf = SetEnhMetaFileBits(n, data)) {
        EnhMetaHeader h;
        GetEnhMetaFileHeader(emf, sizeof h, &h);
        PaletteEntry pal[256];
        GetEnhMetaFilePaletteEntries(emf, 256, pal);
        PlayEnhMetaFile(dc, emf, &r);
        SetGraphicsMode(dc, GM_ADVANCED);
        XForm turn{0.6f, 0.8f, -0.8f, 0.6f, 20, -5};
        SetWorldTransform(dc, &turn);
        PlayEnhMetaFile(dc, emf, &r);
        ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
        uint32_t k = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, 0);
        if (k && k < (1u << 24)) {
            std::vector<uint8_t> w(k);
            GetWinMetaFileBits(emf, k, w.data(), MM_ANISOTROPIC, 0);
        }
        DeleteEnhMetaFile(emf);
    }
    if (HMETAFILE wmf = SetMetaFileBitsEx(n, data)) {
        PlayMetaFile(dc, wmf);
        MetaFilePict pict{MM_ANISOTROPIC, 64, 48, 0};
        if (HENHMETAFILE e = SetWinMetaFileBits(n, data, 0, &pict)) {
            PlayEnhMetaFile(dc, e, &r);
            DeleteEnhMetaFile(e);
        }
        DeleteMetaFile(wmf);
    }
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    if (ObjectCount() != baseline || MetaFileCount() != 0) __builtin_trap();
    return 0;
}
