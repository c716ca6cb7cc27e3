// Check boxes of a worksheet's form controls drawn as pictures: an empty box, or a box with a
// tick, in an enhanced metafile of the object's size (twips).
#include "excel.h"

#include "os/gdi.h"
#include "os/metafile.h"
#include "vx/rmm.h"

namespace gdi = os::gdi;
namespace mf = os::metafile;

void XLS_DrawCheckBox(gdi::HDC dc, int32_t, int32_t height, ExcelControl* control) {
    const int32_t m = height / 2;
    XLS_ChartDrawRect(dc, 22, m - 90, 202, m + 90, gdi::PS_SOLID, 15, 0x000000, 0xFFFFFF);
    if (control->checkState & 1) {
        XLS_ChartDrawLine(dc, 52, m - 30, 82, m + 40, gdi::PS_SOLID, 22, 0x000000);
        XLS_ChartDrawLine(dc, 82, m + 40, 152, m - 50, gdi::PS_SOLID, 22, 0x000000);
    }
    control->margins[0] = 292;
}

uint32_t XLS_CheckBoxPicture(ExcelReader* r, int32_t width, int32_t height, ExcelControl* control) {
    const gdi::HDC dc = XLS_ChartMetafileCreate(1440, float(width), float(height));
    if (!dc) return 0;
    if (control->kind == 11) XLS_DrawCheckBox(dc, width, height, control);
    const mf::HENHMETAFILE picture = mf::CloseEnhMetaFile(dc);
    if (!picture) return 0;
    uint32_t size = mf::GetEnhMetaFileBits(picture, 0, nullptr);
    if (size) {
        RMM_Free(r->pictureBytes);
        r->pictureBytes = static_cast<uint8_t*>(RMM_Calloc(size, 1));
        if (!r->pictureBytes || mf::GetEnhMetaFileBits(picture, size, r->pictureBytes) != size) {
            RMM_Free(r->pictureBytes);
            r->pictureBytes = nullptr;
            size = 0;
        }
    }
    mf::DeleteEnhMetaFile(picture);
    return size;
}
