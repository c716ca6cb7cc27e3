// Metafile elements with arbitrary bits (enhanced or Windows, turned or not) played into a
// 64 by 64 bitmap: bad bits give -1 and leave the context as it was.
#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/eel.h"
#include "vx/egf_gui.h"
#include "vx/rmm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace gdi = os::gdi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    auto bm = os::bitmap::CreateBitmap(64, 64, 1, (data[0] & 0x20) ? 1 : 32, nullptr);
    auto old = gdi::SelectObject(dc, bm);
    COM_GUI gui{};
    gui.dc = dc;
    MPL_Map* map = MPL_AllocMap();
    MPL_SetMap(0.25, 1.0, (data[0] >> 6) & 3, 0, map);
    SEL_DSP d{};
    d.more[0] = data[0] & 0x1;   // bilevel target
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_METAFILE);
    e->u.metafile.kind = (data[0] & 1) ? 1 : 0;
    e->u.metafile.mappingMode = 8;
    e->u.metafile.rotation = (data[0] & 0x10) ? int32_t(int8_t(data[1])) * 100 : 0;
    e->u.metafile.bitsSize = uint32_t(size - 2);
    e->u.metafile.bits = static_cast<uint8_t*>(RMM_AllocName(size - 2 + 1, 1, __FILE__, __LINE__));
    memcpy(e->u.metafile.bits, data + 2, size - 2);
    e->u.metafile.placement = EEL_MER{4096 * 8, 4096 * 56, 4096 * 8, 4096 * 56};
    int before = gdi::SaveDC(dc);
    size_t metafiles = os::metafile::MetaFileCount();
    int32_t r = EGF_DrwMetafile(&gui, e, nullptr, map, &d, 1);
    if (r != 0 && r != -1) abort();
    if (gdi::SaveDC(dc) != before + 1) abort();   // the state stack is as it was
    if (gdi::GetGraphicsMode(dc) != gdi::GM_COMPATIBLE) abort();
    if (os::metafile::MetaFileCount() != metafiles) abort();
    gdi::RestoreDC(dc, before);
    EEL_DestroyObject(e);
    MPL_FreeMap(map);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);
    return 0;
}
