// The area as an enhanced metafile for the clipboard: the page drawn into a recording
// context whose origin is the area's top-left window pixel, so that the picture played at
// one to one is the area as the window shows it.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "edt_cutcopy.h"
#include "edt_tools.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/gmem.h"
#include "os/metafile.h"
#include "vx/rndr.h"

namespace vx::edt {

namespace mf = os::metafile;
namespace gm = os::gmem;

os::gmem::HGLOBAL MetafileBlock(Ctx& c, const MPL_Rect& disp) {
    if (!c.gui || !c.gui->hwnd || !c.docwin || !c.page) return 0;
    const int32_t width = std::abs(disp.x2 - disp.x1) + 1, height = std::abs(disp.y2 - disp.y1) + 1;
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 26)) return 0;
    WindowDc dc(c.gui);
    if (!dc.dc()) return 0;
    // The frame in hundredths of a millimetre from the screen's size in pixels and in mm.
    const int hres = os::bitmap::GetDeviceCaps(dc.dc(), os::gdi::HORZRES);
    const int vres = os::bitmap::GetDeviceCaps(dc.dc(), os::gdi::VERTRES);
    const int hsize = os::bitmap::GetDeviceCaps(dc.dc(), os::gdi::HORZSIZE);
    const int vsize = os::bitmap::GetDeviceCaps(dc.dc(), os::gdi::VERTSIZE);
    if (hres <= 0 || vres <= 0 || hsize <= 0 || vsize <= 0) return 0;
    const mf::Rect frame{0, 0, int32_t(int64_t(width) * hsize * 100 / hres),
                         int32_t(int64_t(height) * vsize * 100 / vres)};
    // The application name, an empty picture name and the closing NUL.
    static const char kDescription[] = "VEXILOR\0";
    const mf::HDC rec = mf::CreateEnhMetaFileA(dc.dc(), nullptr, &frame, kDescription);
    if (!rec) return 0;
    const int32_t x0 = std::min(disp.x1, disp.x2), y0 = std::min(disp.y1, disp.y2);
    os::gdi::SetWindowOrgEx(rec, x0, y0, nullptr);
    const os::gdi::Rect clipTo{x0, y0, x0 + width, y0 + height};
    os::gdi::IntersectClipRect(rec, clipTo.left, clipTo.top, clipTo.right, clipTo.bottom);
    const bool drawn = RNDR_WinPageMetafile(VXHANDLE(c.gui->hwnd), VXHANDLE(rec), c.docwin, c.page) == 0;
    const mf::HENHMETAFILE made = mf::CloseEnhMetaFile(rec);
    if (!made) return 0;
    gm::HGLOBAL block = 0;
    if (drawn) {
        std::vector<uint8_t> bits(mf::GetEnhMetaFileBits(made, 0, nullptr));
        if (!bits.empty() && mf::GetEnhMetaFileBits(made, uint32_t(bits.size()), bits.data()) == bits.size())
            block = gm::FromBytes(gm::GMEM_MOVEABLE | gm::GMEM_DDESHARE, bits.data(), bits.size());
    }
    mf::DeleteEnhMetaFile(made);
    return block;
}

} // namespace vx::edt
